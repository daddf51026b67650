/*
 * Gives a direction its text; an undecided one falls out of the switch to the empty text.
 */
#include "scoring/EvaluationState.h"

namespace korvane {

std::string_view DirectionText(TDirection direction) {
    switch (direction) {
        case TDirection::Up:
            return "Up";
        case TDirection::Down:
            return "Down";
        case TDirection::None:
            break;
    }
    return "";
}

}  // namespace korvane

/*
 * Turns the drop-down's text into a limit and stores it.
 */
#include "search/PointLimit.h"

#include "data/NumberFormat.h"

namespace korvane {

void PointLimit::Select(std::string_view entry) {
    Set(entry.empty() ? Default : ParseInt(entry));
}

}  // namespace korvane

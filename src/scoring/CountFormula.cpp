/*
 * Reads count labels character by character, relying on one-digit point numbers that stand
 * directly before their "<" or ">" mark. PointStatesOf checks the digits it uses and throws on a
 * bad one; the first and last wave lookups check nothing and need a label with a digit in those
 * places.
 */
#include "scoring/CountFormula.h"

#include <string>

#include "data/Errors.h"
#include "data/TextCodec.h"
#include "scoring/EvaluationState.h"

namespace korvane {
namespace {

// The point number written at `position` of a count label, at least `lowest`. A position past
// the end, also one that wrapped below 0, holds none.
int PointDigit(std::string_view formula, std::size_t position, int lowest) {
    // For a mark at index 0 the caller's position wraps to the largest size_t; '\0' then fails the
    // digit test below and throws.
    const char c = position < formula.size() ? formula[position] : '\0';
    if (c < '0' + lowest || c > '5') {
        throw ConversionError("count label " + QuoteText(formula) + " has no point number " +
                              std::to_string(lowest) + "..5 where one is needed");
    }
    return c - '0';
}

// Whether digit k of the label is followed by `mark`.
bool WaveMarked(std::string_view formula, int k, char mark) {
    const char digit = static_cast<char>('0' + k);
    for (std::size_t i = 0; i + 1 < formula.size(); ++i) {
        if (formula[i] == digit && formula[i + 1] == mark) return true;
    }
    return false;
}

}  // namespace

std::array<std::int32_t, 6> PointStatesOf(std::string_view formula) {
    std::array<std::int32_t, 6> states;
    states.fill(PointAbsent);
    int b = 0;
    if (const std::size_t open = formula.find('<'); open != std::string_view::npos) {
        // At least 1, since point d - 1 is written next.
        const int d = PointDigit(formula, open - 1, 1);
        states[static_cast<std::size_t>(d)] = PointFixed;
        states[static_cast<std::size_t>(d - 1)] = PointOpen;
        b = d + 1;
    }
    int c;
    if (const std::size_t running = formula.find('>'); running != std::string_view::npos) {
        const int e = PointDigit(formula, running - 1, 0);
        states[static_cast<std::size_t>(e)] = PointOpen;
        c = e - 1;
    } else {
        c = PointDigit(formula, formula.size() - 1, 0);
    }
    // "1<-2-3>" arrives with b = 2 and c = 2, giving 0, 1, 1, 0, -1, -1; "1-2-3" has b = 0 and c =
    // 3, so points 0 to 3 are fixed.
    for (int k = b; k <= c; ++k) {
        states[static_cast<std::size_t>(k)] = PointFixed;
    }
    return states;
}

int FirstWaveOf(std::string_view formula) {
    return formula.front() - '0';
}

int LastWaveOf(std::string_view formula) {
    // The search passes over a closing mark: "1<-2-3>" gives 3.
    return formula[formula.find_last_of("0123456789")] - '0';
}

bool WaveStartsOpen(std::string_view formula, int k) {
    return WaveMarked(formula, k, '<');
}

bool WaveRuns(std::string_view formula, int k) {
    return WaveMarked(formula, k, '>');
}

}  // namespace korvane

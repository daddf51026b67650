/*
 * Turns a pattern's target expressions into prices for one wave. Each expression is parsed into a
 * base point, a signed factor and a wave, then priced from the evaluation state, which must
 * already describe the candidate. The first Min and Max prices form the zone, and Prob prices are
 * kept only inside it.
 */
#include "scoring/Targets.h"

#include <optional>
#include <string>

#include "data/Errors.h"
#include "data/NumberFormat.h"

namespace korvane {
namespace {

std::string Quoted(std::string_view expression) {
    return "target expression \"" + std::string(expression) + "\"";
}

// The price of an expression; none unless its base point and its wave are fixed.
std::optional<double> PriceOf(std::string_view expression, const EvaluationState& state) {
    // Parsing comes before the fixed-point check, so a malformed expression throws even when it
    // could give no price.
    const TTargetExpression target = ParseTargetExpression(expression, state.Direction);
    if (state.PointState[static_cast<std::size_t>(target.BasePoint)] != PointFixed ||
        !state.IsWaveFixed(target.Wave)) {
        return std::nullopt;
    }
    // With point 4 at 120 and wave 1 of length 50, "4+0.618*1" gives 120 + 30.9 = 150.9 in an "Up"
    // count.
    return state.PointValue[static_cast<std::size_t>(target.BasePoint)] +
           target.Factor * state.WaveLength[target.Wave];
}

}  // namespace

TTargetExpression ParseTargetExpression(std::string_view expression, TDirection direction) {
    if (expression.empty() || expression[0] < '0' || expression[0] > '9') {
        throw ConversionError(Quoted(expression) + " does not start with a point number");
    }
    TTargetExpression target;
    target.BasePoint = expression[0] - '0';
    // The search starts behind the sign, so a "*" in the sign's place is not taken as the
    // separator. Finding one also guarantees that the sign and ratio positions exist.
    const std::size_t star = expression.find('*', 2);
    if (expression.size() < 2 || star == std::string_view::npos) {
        throw ConversionError(Quoted(expression) + " has no \"*\" after its sign");
    }
    const char sign = expression[1];
    const bool along = direction == TDirection::Up ? sign == '+' : sign == '-';
    WithErrorContext([&] { return Quoted(expression); },
                     [&] {
                         const double ratio = ParseDouble(expression.substr(2, star - 2));
                         target.Factor = along ? ratio : -ratio;
                         target.Wave = ParseInt(expression.substr(star + 1));
                     });
    // Digits 6 to 9 pass the first check and are rejected here.
    if (target.BasePoint > 5) {
        throw RangeError(Quoted(expression) + ": point number " + std::to_string(target.BasePoint) +
                         " outside 0..5");
    }
    if (target.Wave < 1 || target.Wave > 5) {
        throw RangeError(Quoted(expression) + ": wave number " + std::to_string(target.Wave) +
                         " outside 1..5");
    }
    return target;
}

void BuildTargets(std::vector<double>& prices, const TTargets& targets, int j, const EvaluationState& state) {
    const std::vector<std::string>& min = targets.Min[j];
    const std::vector<std::string>& max = targets.Max[j];
    if (min.empty() || max.empty()) return;
    // A missing price becomes 0, so one test below covers both cases. Only the first Min and Max
    // entries are read.
    const double minPrice = PriceOf(min.front(), state).value_or(0);
    const double maxPrice = PriceOf(max.front(), state).value_or(0);
    if (minPrice == 0 || maxPrice == 0) {
        // Also drops whatever the list held before this call.
        prices.clear();
        return;
    }
    prices.push_back(minPrice);
    prices.push_back(maxPrice);
    const bool rises = state.WaveRises(j);
    for (const std::string& probable : targets.Prob[j]) {
        const std::optional<double> price = PriceOf(probable, state);
        // Unlike Min and Max, an unpriced Prob entry is just skipped and the zone stays.
        if (!price) continue;
        const double t = *price;
        // A falling wave has its Max price below its Min: with Min 90 and Max 60, a target of 75
        // is kept and 95 is dropped.
        if (rises ? minPrice <= t && t <= maxPrice : maxPrice <= t && t <= minPrice) {
            prices.push_back(t);
        }
    }
}

}  // namespace korvane

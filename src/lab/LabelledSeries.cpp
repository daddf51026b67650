#include "lab/LabelledSeries.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <stdexcept>
#include <utility>

namespace korvane {
namespace {

constexpr int PatternCount = 15;
constexpr int MinLegBars = 2;
constexpr int MaxLegBars = 40;
constexpr double FirstDay = 40000;  // 6 July 2009

// Draws from the raw engine output, the same on every platform. In centre mode every draw
// gives the centre it names and every choice its first option: the textbook case.
class Draws {
public:
    explicit Draws(std::uint32_t seed, bool centre = false) : engine_(seed), centre_(centre) {}

    double Uniform(double low, double high) { return low + (high - low) * Unit(); }
    // Anywhere from `low` to `high`; `centre` in centre mode.
    double Around(double low, double centre, double high) { return centre_ ? centre : Uniform(low, high); }
    // One of `options` by its weight.
    std::string Pick(const std::vector<std::pair<const char*, double>>& options) {
        if (centre_) return options.front().first;
        double total = 0;
        for (const auto& option : options) total += option.second;
        double draw = Unit() * total;
        for (const auto& option : options) {
            draw -= option.second;
            if (draw < 0) return option.first;
        }
        return options.back().first;
    }
    bool Chance(double p) { return centre_ ? p >= 0.5 : Unit() < p; }
    int Index(int count) {
        return centre_ ? 0 : static_cast<int>(engine_() % static_cast<std::uint32_t>(count));
    }

private:
    double Unit() { return centre_ ? 0.5 : static_cast<double>(engine_()) / 4294967296.0; }

    std::mt19937 engine_;
    bool centre_;
};

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&name](const char* other) { return name == other; });
}

// Five alternating waves, each a drawn share of the one before.
std::vector<double> EachAShareOfTheOneBefore(double low, double centre, double high, Draws& draws) {
    std::vector<double> shape{1};
    for (int k = 2; k <= 5; ++k) shape.push_back(-shape.back() * draws.Around(low, centre, high));
    return shape;
}

// The signed moves of a pattern's waves with wave 1 as +1, drawn until they obey the pattern's
// rules. A wave that will sit inside a larger one (`nested`) never lets a subwave pass its own
// start, so the flats' B stays inside A there.
std::vector<double> DrawShape(const std::string& pattern, bool nested, Draws& draws) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (pattern == "Impulse") {
            const double r2 = draws.Around(0.382, 0.618, 0.786);
            const double r3 = draws.Around(1.1, 1.618, 2.8);
            const double r4 = draws.Around(0.236, 0.382, 0.5) * r3;
            const double r5 = draws.Around(0.618, 1, 1.7);
            // Wave 4 stays out of wave 1's territory; wave 5 passes the end of wave 3.
            if (r3 - r4 > r2 + 0.02 && r5 > r4 + 0.02) return {1, -r2, r3, -r4, r5};
        } else if (pattern == "LeadingDiagonal" || pattern == "EndingDiagonal") {
            const double r2 = draws.Around(0.5, 0.618, 0.886);
            const double r3 = draws.Around(0.6, 0.786, 0.95);
            const double r4 = draws.Around(0.5, 0.786, 0.95) * r3;
            const double r5 = draws.Around(0.5, 0.786, 0.95) * r3;
            // Contracting, wave 4 overlapping wave 1 and shorter than wave 2.
            if (r3 > r2 + 0.02 && r3 - r4 < r2 - 0.02 && r4 < r2 - 0.02 && r5 > r4 + 0.02)
                return {1, -r2, r3, -r4, r5};
        } else if (pattern == "ExpandingDiagonal") {
            const double r2 = draws.Around(0.618, 0.786, 0.95);
            const double r3 = draws.Around(1.1, 1.272, 1.5);
            const double r4 = draws.Around(0.7, 0.786, 0.95) * r3;
            const double r5 = draws.Around(1.1, 1.272, 1.5) * r3;
            if (r3 - r4 < r2 - 0.02 && r4 > r2 + 0.02) return {1, -r2, r3, -r4, r5};
        } else if (pattern == "Zigzag" || pattern == "DoubleZigzag") {
            const double b = draws.Around(0.382, 0.618, 0.786);
            const double c = draws.Around(0.618, 1, 1.618);
            if (c > b + 0.05) return {1, -b, c};
        } else if (pattern == "Flat") {
            const double b = nested ? draws.Around(0.91, 0.95, 0.99) : draws.Around(0.91, 1, 1.04);
            const double c = draws.Around(1, 1.05, 1.382);
            if (c > b + 0.02) return {1, -b, c};
        } else if (pattern == "ExpandedFlat") {
            const double b = draws.Around(1.08, 1.236, 1.45);
            const double c = draws.Around(1.3, 1.618, 2.2);
            if (c > b + 0.1) return {1, -b, c};
        } else if (pattern == "RunningFlat") {
            const double b = draws.Around(1.08, 1.236, 1.4);
            const double c = draws.Around(0.5, 0.618, 1);
            // C ends short of A's end and the whole still moves A's way.
            if (c < b - 0.05 && c > b - 0.85) return {1, -b, c};
        } else if (pattern == "ContractingTriangle") {
            return EachAShareOfTheOneBefore(0.55, 0.786, 0.92, draws);
        } else if (pattern == "BarrierTriangle") {
            const double b = draws.Around(0.55, 0.786, 0.92);
            const double c = draws.Around(0.55, 0.618, 0.85) * b;
            const double d = draws.Around(0.965, 1, 1.035) * c;
            const double e = draws.Around(0.5, 0.618, 0.85) * d;
            return {1, -b, c, -d, e};
        } else if (pattern == "ExpandingTriangle") {
            return EachAShareOfTheOneBefore(1.1, 1.272, 1.4, draws);
        } else if (pattern == "TripleZigzag") {
            const double x = draws.Around(0.382, 0.618, 0.786);
            const double y = draws.Around(0.618, 1, 1.382);
            const double x2 = draws.Around(0.382, 0.618, 0.786) * y;
            const double z = draws.Around(0.618, 1, 1.382) * y;
            if (y > x + 0.05 && z > x2 + 0.05) return {1, -x, y, -x2, z};
        } else if (pattern == "DoubleThree") {
            const double x = draws.Around(0.618, 0.786, 0.95);
            const double y = draws.Around(0.618, 1, 1.3);
            // Sideways: Y shorter than 1.618 X; inside a larger wave Y still ends beyond W.
            if (y < 1.58 * x && (!nested || y > x + 0.02)) return {1, -x, y};
        } else if (pattern == "TripleThree") {
            const double x = draws.Around(0.618, 0.786, 0.95);
            const double y = draws.Around(0.618, 1, 1.2);
            const double x2 = draws.Around(0.618, 0.786, 0.95) * y;
            const double z = draws.Around(0.618, 1, 1.2) * y;
            if (y < 1.58 * x && z < 1.58 * x2 && (!nested || (y > x + 0.02 && z > x2 + 0.02)))
                return {1, -x, y, -x2, z};
        } else {
            throw std::logic_error("no shape for pattern " + pattern);
        }
    }
    throw std::logic_error("no shape drawn for pattern " + pattern);
}

using Options = std::vector<std::pair<const char*, double>>;

const Options& SharpCorrections() {
    static const Options options{{"Zigzag", 0.7}, {"DoubleZigzag", 0.2}, {"TripleZigzag", 0.1}};
    return options;
}
const Options& SidewaysCorrections() {
    static const Options options{{"Flat", 0.65}, {"DoubleThree", 0.25}, {"TripleThree", 0.1}};
    return options;
}
// Any correction that fits inside a larger wave. Triangles do not: their first wave reaches
// beyond their end, so the wave they would form does not end at its extreme.
const Options& InnerCorrections() {
    static const Options options{
        {"Zigzag", 0.5}, {"Flat", 0.3}, {"DoubleZigzag", 0.12}, {"DoubleThree", 0.08}};
    return options;
}

// The patterns of the waves of `pattern`, drawn from the forms each wave takes in the
// textbook; in an impulse, waves 2 and 4 mostly alternate between sharp and sideways.
std::vector<std::string> DrawSubPatterns(const std::string& pattern, int waves, Draws& draws) {
    static const Options firstMotive{{"Impulse", 0.8}, {"LeadingDiagonal", 0.2}};
    static const Options lastMotive{{"Impulse", 0.8}, {"EndingDiagonal", 0.2}};
    static const Options threes{{"Zigzag", 0.85}, {"DoubleZigzag", 0.15}};
    static const Options triangleWave{{"Zigzag", 0.6}, {"DoubleZigzag", 0.2}, {"Flat", 0.2}};
    static const Options zigzagOnly{{"Zigzag", 1}};
    static const Options flatWave{
        {"Zigzag", 0.5}, {"Flat", 0.25}, {"DoubleZigzag", 0.15}, {"DoubleThree", 0.1}};
    static const Options threeStart{{"Zigzag", 0.6}, {"Flat", 0.4}};
    static const Options threeEnd{{"Flat", 0.6}, {"Zigzag", 0.4}};

    std::vector<std::string> subs;
    if (pattern == "Impulse") {
        const bool sharpTwo = draws.Chance(0.7);
        const bool sharpFour = draws.Chance(0.8) ? !sharpTwo : sharpTwo;
        subs = {draws.Pick(firstMotive),
                sharpTwo ? draws.Pick(SharpCorrections()) : draws.Pick({{"Flat", 0.7}, {"DoubleThree", 0.3}}),
                "Impulse", draws.Pick(sharpFour ? SharpCorrections() : SidewaysCorrections()),
                draws.Pick(lastMotive)};
    } else if (pattern == "LeadingDiagonal") {
        // 5-3-5-3-5 as a rule, 3-3-3-3-3 now and then.
        const bool fives = draws.Chance(0.75);
        for (int k = 1; k <= waves; ++k) subs.push_back(fives && k % 2 == 1 ? "Impulse" : draws.Pick(threes));
    } else if (pattern == "EndingDiagonal" || pattern == "ExpandingDiagonal") {
        for (int k = 1; k <= waves; ++k) subs.push_back(draws.Pick(threes));
    } else if (pattern == "Zigzag") {
        subs = {draws.Pick(firstMotive), draws.Pick(InnerCorrections()), draws.Pick(lastMotive)};
    } else if (IsOneOf(pattern, {"Flat", "ExpandedFlat", "RunningFlat"})) {
        subs = {draws.Pick(flatWave), draws.Pick(flatWave), draws.Pick(lastMotive)};
    } else if (IsOneOf(pattern, {"ContractingTriangle", "BarrierTriangle", "ExpandingTriangle"})) {
        for (int k = 1; k <= waves; ++k) subs.push_back(draws.Pick(triangleWave));
    } else if (pattern == "DoubleZigzag" || pattern == "TripleZigzag") {
        for (int k = 1; k <= waves; ++k)
            subs.push_back(draws.Pick(k % 2 == 1 ? zigzagOnly : InnerCorrections()));
    } else if (pattern == "DoubleThree" || pattern == "TripleThree") {
        for (int k = 1; k <= waves; ++k) {
            const Options& odd = k == 1 ? threeStart : k == waves ? threeEnd : flatWave;
            subs.push_back(draws.Pick(k % 2 == 1 ? odd : InnerCorrections()));
        }
    }
    return subs;
}

// Lays out waves as a list of pivots (relative prices); a true wave's Bars hold pivot
// indexes until the legs get their bars.
class Layout {
public:
    explicit Layout(Draws& draws) : draws_(draws) {}

    // Lays `pattern` from the current end, its net move `move`, `degrees` degrees deep.
    TrueWave Lay(const std::string& pattern, double move, int degrees, bool nested) {
        const std::vector<double> shape = DrawShape(pattern, nested, draws_);
        const int waves = static_cast<int>(shape.size());
        const std::vector<std::string> subs =
            degrees > 1 ? DrawSubPatterns(pattern, waves, draws_) : std::vector<std::string>{};
        double net = 0;
        for (const double ratio : shape) net += ratio;
        TrueWave wave;
        wave.Pattern = pattern;
        wave.Bars.push_back(End());
        for (int k = 0; k < waves; ++k) {
            const double sub = shape[static_cast<std::size_t>(k)] * move / net;
            if (degrees > 1) {
                wave.Waves.push_back(Lay(subs[static_cast<std::size_t>(k)], sub, degrees - 1, true));
            } else {
                Leg(sub);
            }
            wave.Bars.push_back(End());
        }
        return wave;
    }

    void Leg(double move) { pivots_.push_back(pivots_.back() + move); }
    void Pivot(double price) { pivots_.push_back(price); }
    std::int32_t End() const { return static_cast<std::int32_t>(pivots_.size()) - 1; }
    std::vector<double>& Pivots() { return pivots_; }

private:
    Draws& draws_;
    std::vector<double> pivots_{0};
};

// Replaces pivot indexes by bars and fills in the prices.
void PlaceOnBars(TrueWave& wave, const std::vector<std::int32_t>& pivotBars,
                 const std::vector<double>& pivots, std::int32_t shift) {
    for (std::int32_t& point : wave.Bars) {
        const auto pivot = static_cast<std::size_t>(point + shift);
        wave.Prices.push_back(pivots[pivot]);
        point = pivotBars[pivot];
    }
    for (TrueWave& sub : wave.Waves) PlaceOnBars(sub, pivotBars, pivots, shift);
}

double RoundToCents(double price) {
    return std::round(price * 100) / 100;
}

// The bars of the legs between `pivots`: the pivots' prices are the legs' extremes; the bars
// between wander around the straight line by up to `noise` times the leg's move (times
// `typicalMove` for longer legs, so that a long context leg does not swing more than the
// structure's own legs), strictly inside the leg's range.
std::vector<TBar> RenderBars(const std::vector<double>& pivots, const std::vector<std::int32_t>& pivotBars,
                             double noise, double typicalMove, Draws& draws) {
    std::vector<TBar> bars(static_cast<std::size_t>(pivotBars.back()) + 1);
    for (std::size_t i = 0; i < bars.size(); ++i) bars[i].DateTime = FirstDay + static_cast<double>(i);
    const double first = pivots.front();
    bars[0].Open = bars[0].High = bars[0].Low = bars[0].Close = first;
    for (std::size_t leg = 0; leg + 1 < pivots.size(); ++leg) {
        const double from = pivots[leg];
        const double to = pivots[leg + 1];
        const double low = RoundToCents(std::min(from, to) + 0.01);
        const double high = RoundToCents(std::max(from, to) - 0.01);
        const auto clamp = [low, high](double price) { return std::clamp(RoundToCents(price), low, high); };
        const double size = std::min(std::abs(to - from), typicalMove);
        const std::int32_t start = pivotBars[leg];
        const std::int32_t steps = pivotBars[leg + 1] - start;
        for (std::int32_t step = 1; step <= steps; ++step) {
            TBar& bar = bars[static_cast<std::size_t>(start + step)];
            const double previous = bars[static_cast<std::size_t>(start + step - 1)].Close;
            const double wick = noise * size * draws.Uniform(0, 0.5);
            bar.Open = clamp(previous);
            if (step == steps) {
                bar.Close = to;
                bar.High = to > from ? to : clamp(std::max(bar.Open, to) + wick);
                bar.Low = to > from ? clamp(std::min(bar.Open, to) - wick) : to;
                continue;
            }
            const double line = from + (to - from) * step / steps;
            bar.Close = clamp(line + noise * size * draws.Uniform(-1, 1));
            bar.High = clamp(std::max(bar.Open, bar.Close) + wick);
            bar.Low = clamp(std::min(bar.Open, bar.Close) - wick);
        }
    }
    return bars;
}

LabelledSeries Generate(const std::string& pattern, bool rising, int depth, SeriesContext before,
                        SeriesContext after, Draws& draws) {
    LabelledSeries series;
    series.Depth = depth;
    series.Before = before;
    series.After = after;

    Layout layout(draws);
    TrueWave structure = layout.Lay(pattern, 1, depth, false);
    std::vector<double> shape = layout.Pivots();
    const auto [lowest, highest] = std::minmax_element(shape.begin(), shape.end());
    const double range = *highest - *lowest;
    const double lastMove =
        shape.back() - shape[static_cast<std::size_t>(structure.Bars[structure.Bars.size() - 2])];

    // Context, in units of the structure's range, with the structure rising from 0.
    // With nothing before it, one bar still precedes the start: a file's first bar turns no
    // swing, so no count could start there.
    std::vector<double> lead;
    if (series.Before == SeriesContext::Nothing) {
        lead.push_back(0.02 * range);
    } else if (series.Before == SeriesContext::Trend) {
        lead.push_back(draws.Around(0.6, 1, 1.4) * range);
    } else if (series.Before == SeriesContext::Sideways) {
        const int swings = 1 + 2 * draws.Index(2);
        for (int i = 0; i < swings; ++i)
            lead.push_back((i % 2 == 0 ? draws.Uniform(0.25, 0.4) : draws.Uniform(0.06, 0.15)) * range);
    }
    std::vector<double> trail;
    const double end = shape.back();
    if (series.After == SeriesContext::Trend) {
        trail.push_back(end - draws.Around(0.3, 0.45, 0.6) * lastMove);
    } else if (series.After == SeriesContext::Sideways) {
        const int swings = 2 + 2 * draws.Index(2);
        for (int i = 0; i < swings; ++i)
            trail.push_back(end -
                            (i % 2 == 0 ? draws.Uniform(0.25, 0.4) : draws.Uniform(0.05, 0.15)) * lastMove);
    }
    std::vector<double> pivots = lead;
    pivots.insert(pivots.end(), shape.begin(), shape.end());
    pivots.insert(pivots.end(), trail.begin(), trail.end());

    // Prices: the structure spans 100 to 300, mirrored for a falling one, from about 1000.
    const double scale = draws.Around(100, 200, 300) / range * (rising ? 1 : -1);
    const double base = draws.Around(800, 1000, 1200);
    for (double& pivot : pivots) pivot = RoundToCents(base + pivot * scale);

    // Durations: each leg's bars follow its move, within a factor drawn per leg.
    double meanMove = 0;
    for (std::size_t i = 0; i + 1 < pivots.size(); ++i) meanMove += std::abs(pivots[i + 1] - pivots[i]);
    meanMove /= static_cast<double>(pivots.size() - 1);
    const double barsPerLeg = draws.Around(3, 5, 7);
    std::vector<std::int32_t> pivotBars{0};
    for (std::size_t i = 0; i + 1 < pivots.size(); ++i) {
        const double bars =
            barsPerLeg * std::abs(pivots[i + 1] - pivots[i]) / meanMove * draws.Around(0.6, 1, 1.6);
        const bool leadBar = i == 0 && series.Before == SeriesContext::Nothing;
        pivotBars.push_back(
            pivotBars.back() +
            (leadBar ? 1 : std::clamp(static_cast<std::int32_t>(std::lround(bars)), MinLegBars, MaxLegBars)));
    }
    PlaceOnBars(structure, pivotBars, pivots, static_cast<std::int32_t>(lead.size()));
    series.Structure = std::move(structure);

    series.History.Bars = RenderBars(pivots, pivotBars, draws.Around(0, 0, 0.25), meanMove, draws);
    series.History.PriceDigits = 2;
    return series;
}

}  // namespace

const char* ContextName(SeriesContext context) {
    switch (context) {
        case SeriesContext::Nothing:
            return "nothing";
        case SeriesContext::Trend:
            return "trend";
        case SeriesContext::Sideways:
            return "sideways";
    }
    return "";
}

const std::vector<std::string>& GeneratedPatterns() {
    static const std::vector<std::string> patterns{"Impulse",
                                                   "LeadingDiagonal",
                                                   "EndingDiagonal",
                                                   "ExpandingDiagonal",
                                                   "Zigzag",
                                                   "Flat",
                                                   "ExpandedFlat",
                                                   "RunningFlat",
                                                   "ContractingTriangle",
                                                   "BarrierTriangle",
                                                   "ExpandingTriangle",
                                                   "DoubleZigzag",
                                                   "TripleZigzag",
                                                   "DoubleThree",
                                                   "TripleThree"};
    return patterns;
}

LabelledSeries GenerateLabelledSeries(std::uint32_t seed) {
    const std::string& pattern = GeneratedPatterns()[seed % PatternCount];
    const bool rising = (seed / PatternCount) % 2 == 0;
    Draws draws(seed);
    const int depth = 1 + draws.Index(3);
    const auto before = static_cast<SeriesContext>(draws.Index(3));
    const auto after = static_cast<SeriesContext>(draws.Index(3));
    // Some draws let a wave pass its start or end (a combination's Y short of W's end inside a
    // larger wave, rounding to cents): such a draw is drawn anew.
    for (int attempt = 0; attempt < 100; ++attempt) {
        LabelledSeries series = Generate(pattern, rising, depth, before, after, draws);
        if (AnyWaveLeavesItsSpan(series.Structure, series.History.Bars)) continue;
        series.Seed = seed;
        series.History.SymbolFileName = "LAB" + std::to_string(seed) + ".csv";
        return series;
    }
    throw std::logic_error("no valid series for seed " + std::to_string(seed));
}

LabelledSeries TextbookImpulse() {
    Draws centre(0, true);
    LabelledSeries series =
        Generate("Impulse", true, 2, SeriesContext::Trend, SeriesContext::Nothing, centre);
    series.History.SymbolFileName = "TEXTBOOK.csv";
    return series;
}

std::vector<TBar> RandomWalkBars(std::uint32_t seed, int length) {
    Draws draws(seed);
    std::vector<TBar> bars;
    double close = 1000;
    for (int i = 0; i < length; ++i) {
        const double open = close;
        close = open + static_cast<double>(draws.Index(11) - 5);
        const double wick = static_cast<double>(draws.Index(3));
        bars.push_back(
            {FirstDay + i, open, std::max(open, close) + wick, std::min(open, close) - wick, close});
    }
    return bars;
}

std::vector<TBar> StructurelessBars(std::uint32_t seed, int length, double meanMove, Structureless kind) {
    Draws draws(seed);
    std::vector<TBar> bars;
    double close = 1000;
    // A step of Uniform(-1, 1) has mean size 1/2. The clustered walk scales it by a volatility
    // whose logarithm follows a mean-reverting walk, normalised so that the mean of exp(v) is 1.
    constexpr double Persistence = 0.95;
    constexpr double Shock = 0.25;
    const double logMean = -Shock * Shock / (2 * (1 - Persistence * Persistence));
    double logVolatility = 0;
    for (int i = 0; i < length; ++i) {
        double scale = 2 * meanMove;
        if (kind == Structureless::Clustered) {
            logVolatility = Persistence * logVolatility + Shock * draws.Uniform(-1.7320508, 1.7320508);
            scale *= std::exp(logVolatility + logMean);
        }
        const double open = close;
        close = std::max(RoundToCents(open + scale * draws.Uniform(-1, 1)), 1.0);
        const double wick = RoundToCents(draws.Uniform(0, 0.3) * scale);
        bars.push_back(
            {FirstDay + i, open, std::max(open, close) + wick, std::min(open, close) - wick, close});
    }
    return bars;
}

bool AnyWaveLeavesItsSpan(const TrueWave& wave, const std::vector<TBar>& bars) {
    for (std::size_t k = 1; k < wave.Bars.size(); ++k) {
        const double low = std::min(wave.Prices[k - 1], wave.Prices[k]);
        const double high = std::max(wave.Prices[k - 1], wave.Prices[k]);
        for (std::int32_t bar = wave.Bars[k - 1] + 1; bar <= wave.Bars[k]; ++bar) {
            const TBar& b = bars[static_cast<std::size_t>(bar)];
            if (b.Low < low || b.High > high) return true;
        }
    }
    return std::any_of(wave.Waves.begin(), wave.Waves.end(),
                       [&bars](const TrueWave& sub) { return AnyWaveLeavesItsSpan(sub, bars); });
}

}  // namespace korvane

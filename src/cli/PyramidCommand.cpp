// korvane-cli pyramid: the swing pyramid of a price file, every level with its points, as JSON.
// The document is written level by level, so a million-bar file never has the whole of it in
// memory; --levels A..B writes only those levels.

#include <CLI/CLI.hpp>
#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "cli/CliAnalysis.h"
#include "data/TextCodec.h"
#include "swings/SwingPyramid.h"

namespace korvane {
namespace {

struct LevelSlice {
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// "A..B" with 0 <= A <= B, both whole numbers; nothing when the text is anything else.
std::optional<LevelSlice> ReadLevelSlice(const std::string& text) {
    const std::size_t dots = text.find("..");
    if (dots == std::string::npos) return std::nullopt;
    auto number = [](const char* begin, const char* end) -> std::optional<std::int32_t> {
        std::int32_t value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (begin == end || *begin == '-' || error != std::errc() || stop != end) return std::nullopt;
        return value;
    };
    const std::optional<std::int32_t> first = number(text.data(), text.data() + dots);
    const std::optional<std::int32_t> last = number(text.data() + dots + 2, text.data() + text.size());
    if (!first || !last || *first > *last) return std::nullopt;
    return LevelSlice{*first, *last};
}

// Writes the document with the keys in the order a whole nlohmann dump gives them.
void WritePyramid(std::ostream& out, const SwingPyramid& pyramid, int priceDigits,
                  const std::optional<LevelSlice>& slice) {
    using nlohmann::json;
    std::int32_t first = 0;
    std::int32_t last = pyramid.LevelCount() - 1;
    if (slice) {
        first = slice->first;
        last = std::min(last, slice->last);
        out << "{\"first_level\":" << first << ",";
    } else {
        out << "{";
    }
    out << "\"format\":\"korvane-pyramid/1\",\"levels\":[";
    for (std::int32_t k = first; k <= last; ++k) {
        const TZigZagArr level = pyramid.Points(k);
        if (k > first) out << ",";
        out << json{{"L", pyramid.LevelMultiple(k)}, {"bars", level.iZigZag}, {"prices", level.vZigZag}}
                   .dump();
    }
    out << "],\"price_digits\":" << priceDigits << "}\n";
}

}  // namespace

void AddPyramidCommand(CLI::App& app, CliStreams& io) {
    auto priceFile = std::make_shared<std::string>();
    auto levels = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("pyramid", "Print the swing pyramid of a price file as JSON");
    command->add_option("FILE", *priceFile, "Price file exported by the terminal")->required();
    command
        ->add_option("--levels", *levels,
                     "Only levels A to B (0 is the finest), as A..B; the document then names its first_level")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return ReadLevelSlice(text) ? std::string()
                                            : "--levels takes A..B with A <= B, not " + QuoteText(text);
            },
            "A..B"));
    command->callback([priceFile, levels, &io] {
        PriceHistory history;
        LoadCliPriceFile(*priceFile, history, io);
        SwingPyramid pyramid(history.Bars, history.PriceDigits);
        pyramid.BuildSwingPyramid(nullptr);
        const std::optional<LevelSlice> slice = ReadLevelSlice(*levels);
        if (slice && slice->first >= pyramid.LevelCount()) {
            throw CliFailure("--levels " + *levels + ": the pyramid has " +
                             (pyramid.LevelCount() == 0
                                  ? std::string("no levels")
                                  : "levels 0 to " + std::to_string(pyramid.LevelCount() - 1)));
        }
        WritePyramid(io.out, pyramid, history.PriceDigits, slice);
    });
}

}  // namespace korvane

// korvane-cli pyramid: the swing pyramid of a price file, every level with its points, as JSON.

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliAnalysis.h"
#include "swings/SwingPyramid.h"

namespace korvane {
namespace {

nlohmann::json PyramidDump(const SwingPyramid& pyramid, int priceDigits) {
    using nlohmann::json;
    json levels = json::array();
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        const TZigZagArr& level = pyramid.Level(k);
        levels.push_back(
            {{"L", pyramid.LevelMultiple(k)}, {"bars", level.iZigZag}, {"prices", level.vZigZag}});
    }
    return {{"format", "korvane-pyramid/1"}, {"price_digits", priceDigits}, {"levels", levels}};
}

}  // namespace

void AddPyramidCommand(CLI::App& app, CliStreams& io) {
    auto priceFile = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("pyramid", "Print the swing pyramid of a price file as JSON");
    command->add_option("FILE", *priceFile, "Price file exported by the terminal")->required();
    command->callback([priceFile, &io] {
        PriceHistory history;
        LoadCliPriceFile(*priceFile, history, io);
        SwingPyramid pyramid(history.Bars, history.PriceDigits);
        pyramid.BuildSwingPyramid(nullptr);
        io.out << PyramidDump(pyramid, history.PriceDigits).dump() << "\n";
    });
}

}  // namespace korvane

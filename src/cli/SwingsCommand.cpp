// korvane-cli swings: the swing points of a price file, each with the pyramid levels that hold
// it, so that a wave start or end can be picked on a swing point.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <string>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "data/PriceHistory.h"
#include "run/AnalysisRun.h"
#include "swings/SwingPoints.h"

namespace korvane {
namespace {

// Upper bound of --level: the pyramid halves its points from level to level, so no file has
// nearly this many.
constexpr int MaxLevelOption = 1000;

// How many points --near shows on either side of the date.
constexpr std::ptrdiff_t PointsAroundDate = 5;

struct SwingsOptions {
    std::string priceFile;
    std::string near;  // "yyyymmddhhnn", or empty
    int level = -1;    // a level index, or -1 for every level
};

// "0-3,5": level indexes, runs of consecutive ones joined.
std::string LevelList(const std::vector<std::int32_t>& levels) {
    std::string text;
    for (std::size_t i = 0; i < levels.size();) {
        std::size_t j = i;
        while (j + 1 < levels.size() && levels[j + 1] == levels[j] + 1) ++j;
        if (!text.empty()) text += ",";
        text += std::to_string(levels[i]);
        if (j > i) text += "-" + std::to_string(levels[j]);
        i = j + 1;
    }
    return text;
}

void ListSwings(const SwingsOptions& options, CliStreams& io) {
    PriceHistory history;
    LoadCliPriceFile(options.priceFile, history, io);
    SwingPyramid pyramid(history.Bars, history.PriceDigits);
    const std::int32_t levels = pyramid.BuildSwingPyramid(nullptr);
    if (options.level >= levels) {
        throw CliFailure("--level " + std::to_string(options.level) + ": the pyramid has " +
                         (levels == 0 ? "no levels (the file has too few bars to swing)"
                                      : "levels 0 to " + std::to_string(levels - 1)));
    }
    std::vector<SwingPoint> points = ListSwingPoints(pyramid);
    if (options.level >= 0) {
        std::erase_if(points, [&](const SwingPoint& point) {
            return !std::binary_search(point.Levels.begin(), point.Levels.end(), options.level);
        });
    }
    auto first = points.begin();
    auto last = points.end();
    if (!options.near.empty()) {
        const TDateTime near = *ReadRangeEdit(options.near);
        const auto at = std::lower_bound(
            points.begin(), points.end(), near, [&](const SwingPoint& point, TDateTime time) {
                return history.Bars[static_cast<std::size_t>(point.Bar)].DateTime < time;
            });
        first = at - std::min(PointsAroundDate, at - points.begin());
        last = at + std::min(PointsAroundDate, points.end() - at);
    }
    io.out << "date time price kind levels\n";
    for (auto point = first; point != last; ++point) {
        io.out << FormatDateTime(history.Bars[static_cast<std::size_t>(point->Bar)].DateTime,
                                 "yyyy.mm.dd hh:nn")
               << " " << FormatGeneral(point->Price) << " " << (point->Peak ? "high" : "low") << " "
               << LevelList(point->Levels) << "\n";
    }
}

}  // namespace

void AddSwingsCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<SwingsOptions>();
    CLI::App* command = app.add_subcommand(
        "swings", "List the swing points of a price file with the pyramid levels (0 finest) that hold them");
    command->add_option("FILE", options->priceFile, "Price file exported by the terminal")->required();
    TakeDateTimes(
        command->add_option("--near", options->near, "Only the points around this time, yyyymmddhhnn"));
    command->add_option("--level", options->level, "Only the points of this level")
        ->check(CLI::Range(0, MaxLevelOption));
    command->callback([options, &io] { ListSwings(*options, io); });
}

}  // namespace korvane

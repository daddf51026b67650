// korvane-cli frames: the loaded file's time frame and the higher frames made from its bars (or
// read from other exports of the symbol), each analysed, one line each, with whether each
// frame's count agrees with the next higher frame's.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "data/DateTime.h"
#include "data/FrameAggregation.h"
#include "data/NumberFormat.h"
#include "run/FrameSummary.h"
#include "workspace/Workspace.h"

namespace korvane {
namespace {

struct FramesOptions {
    CliAnalysisOptions analysis;
    std::vector<std::string> frames;      // the higher frames asked for; empty: every one offered
    std::vector<std::string> otherFiles;  // more exports of the symbol
    bool json = false;
    // hardware_concurrency may return 0 when the number is not known, and no worker would then be
    // started. The maximum makes that 1.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
};

// The frames to analyse: the file's own and those asked for, or every one offered. Throws
// CliFailure for a frame asked for that is not offered, saying why.
std::vector<FrameHistory> ChooseFrames(const std::vector<FrameHistory>& offered,
                                       const std::vector<std::string>& asked) {
    // The first offered frame is taken to be the file's own, so the list must not be empty
    // whenever frames are asked for.
    if (asked.empty()) return offered;
    std::vector<FrameHistory> chosen{offered.front()};
    // Each offered frame once, however often it is asked for, in the order offered.
    for (std::size_t i = 1; i < offered.size(); ++i) {
        // The search starts behind the file's own frame, which is already in the list, so asking
        // for that one by name does not add it twice.
        if (std::find(asked.begin(), asked.end(), offered[i].Frame.Name) != asked.end())
            chosen.push_back(offered[i]);
    }
    for (const std::string& name : asked) {
        // The value is taken without a test because --frames accepts only names from
        // TimeFrameNames. Another caller would have to check its names first, or value() throws.
        const TimeFrame wanted = FindTimeFrame(name).value();
        // Asking for the file's own frame counts as found. One name that is not offered refuses
        // the whole request, even when the others could be shown.
        bool found = wanted == offered.front().Frame;
        for (const FrameHistory& frame : offered) found = found || frame.Frame == wanted;
        if (found) continue;
        const FrameHistory& own = offered.front();
        // Three causes are told apart: the file's own frame is unknown, the wanted frame fits but
        // would have too few bars, or it does not fit at all. A 30-minute frame asked of an hourly
        // file gets the last one.
        throw CliFailure(name + " is not offered for " + own.History->SymbolFileName + " (" +
                         (own.Frame.Name.empty() ? std::string("its time frame cannot be told from its bars")
                                                 : std::string(own.Frame.Name) + ": " +
                                                       (IsWholeMultiple(wanted, own.Frame)
                                                            ? "it would leave fewer than " +
                                                                  std::to_string(MinFrameBars) + " bars"
                                                            : "it is not a whole multiple of it above it")) +
                         ")");
    }
    return chosen;
}

// The options of one frame's run: a range names the bars of the file's own frame, so a derived
// frame takes the bars that hold those times.
CliAnalysisOptions FrameOptions(const CliAnalysisOptions& options, const FrameHistory& frame,
                                WeekStart weekStart) {
    // The work is done on a copy, because the workers of AddFramesCommand read the same options at
    // the same time.
    CliAnalysisOptions own = options;
    // A frame read from a file, the command's own or another export, keeps the times as they were
    // typed.
    if (!frame.Derived) return own;
    for (std::string& edge : own.range) {
        // Each edge becomes the start time of the bar that holds it, since a run names its range
        // by bar times. A TO in the middle of a higher bar therefore takes in that whole bar.
        // Reading the edge without a test relies on TakeDateTimes having checked it.
        const TDateTime start = FrameBarStart(ReadRangeEdit(edge).value(), frame.Frame, weekStart);
        edge = FormatDateTime(start, "yyyymmddhhnn");
    }
    return own;
}

// Keeps a frame together with the result its summary was made from. The unique_ptr makes it
// movable but not copyable.
struct AnalysedFrame {
    FrameHistory Frame;
    std::unique_ptr<AnalysisResult> Result;
};

std::string DirectionText(bool rises) {
    return rises ? "up" : "down";
}

// `analysed` and `summaries` run in parallel: entry i of both is the same frame, and entry i + 1
// is the next higher one.
void PrintFrames(std::ostream& out, const std::string& symbol, const std::vector<AnalysedFrame>& analysed,
                 const std::vector<FrameSummary>& summaries) {
    out << symbol << ":";
    for (const AnalysedFrame& frame : analysed) {
        out << " " << frame.Frame.Frame.Name << " ("
            << (frame.Frame.Derived ? "made from its bars" : frame.Frame.History->SymbolFileName) << ")";
    }
    out << "\n";
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const FrameSummary& s = summaries[i];
        out << s.Frame.Name << "  bars " << s.Bars;
        // A frame without a count has no levels, targets or running wave to print, but still gets
        // its line and its comparison with the next frame.
        if (s.Primary == nullptr) {
            out << "  no counts";
        } else {
            const TWaves_5& w = *s.Primary->Ptr;
            out << "  " << s.Primary->Text << " " << w.Formula;
            if (s.Running) {
                out << "  running wave " << s.Running->Label << " " << DirectionText(s.Running->Rises);
            } else {
                out << "  every wave ended";
            }
            const int digits = analysed[i].Frame.History->PriceDigits;
            if (s.Breaks) out << "  breaks " << InvalidationLevelsText(*s.Breaks, digits);
            if (s.NearestTarget) out << "  target " << FormatPrice(*s.NearestTarget, digits);
            if (s.TargetsPassed) out << "  every target passed";
        }
        // The last frame has no higher neighbour, so its line ends without a verdict.
        if (i + 1 < summaries.size()) {
            const std::string higher(summaries[i + 1].Frame.Name);
            switch (s.Agreement) {
                case FrameAgreement::SameWay:
                // Both verdicts count as agreement, and the name in brackets tells which one it
                // is.
                case FrameAgreement::CorrectionInside:
                    out << "  agrees with " << higher << " (" << AgreementName(s.Agreement) << ")";
                    break;
                case FrameAgreement::Disagrees:
                    out << "  disagrees with " << higher;
                    break;
                case FrameAgreement::Unknown:
                    out << "  cannot be compared with " << higher;
                    break;
            }
        }
        out << "\n";
    }
}

// Builds one object per frame, in the order of `summaries`. What is not there is written as null
// instead of being left out, so these keys are present in each frame; only "confidence" inside
// "primary" depends on the search mode.
nlohmann::json FramesDump(const std::string& symbol, const std::vector<AnalysedFrame>& analysed,
                          const std::vector<FrameSummary>& summaries) {
    using nlohmann::json;
    // Both branches are turned into json explicitly, because a conditional expression needs one
    // common type and a double and a null have none.
    auto side = [](const std::optional<double>& level) { return level ? json(*level) : json(nullptr); };
    json frames = json::array();
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const FrameSummary& s = summaries[i];
        const AnalysisResult& result = *analysed[i].Result;
        json primary = nullptr;
        if (s.Primary != nullptr) {
            const TWaves_5& w = *s.Primary->Ptr;
            primary = {{"pattern", w.s}, {"formula", w.Formula}, {"score", w.PatternScore}};
            if (result.Search == SearchMode::Extended) primary["confidence"] = w.Confidence;
        }
        const json running = s.Running ? json{{"wave", s.Running->Wave},
                                              {"label", s.Running->Label},
                                              {"direction", DirectionText(s.Running->Rises)}}
                                       : json(nullptr);
        const json breaks = s.Breaks
                                ? json{{"below", side(s.Breaks->Below)}, {"above", side(s.Breaks->Above)}}
                                : json(nullptr);
        // As in PrintFrames, the verdict belongs to the pair of this frame and the next, so the
        // last frame gets null.
        const json agreement = i + 1 < summaries.size() ? json{{"with", summaries[i + 1].Frame.Name},
                                                               {"verdict", AgreementName(s.Agreement)},
                                                               {"agrees", Agrees(s.Agreement)}}
                                                        : json(nullptr);
        frames.push_back({{"frame", s.Frame.Name},
                          {"file", analysed[i].Frame.History->SymbolFileName},
                          {"derived", analysed[i].Frame.Derived},
                          {"bars", s.Bars},
                          {"range", json::array({result.Range.FirstBar, result.Range.LastBar})},
                          {"primary", primary},
                          {"running_wave", running},
                          {"invalidation", breaks},
                          {"nearest_target", side(s.NearestTarget)},
                          {"targets_passed", s.TargetsPassed},
                          {"agreement", agreement}});
    }
    return {{"format", "korvane-frames/1"}, {"symbol", symbol}, {"frames", frames}};
}

}  // namespace

void AddFramesCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<FramesOptions>();
    CLI::App* command =
        app.add_subcommand("frames", "Count the waves of a price file on its own and on higher time frames");
    AddAnalysisOptions(*command, options->analysis);
    command
        ->add_option("--frames", options->frames,
                     "Higher frames to show besides the file's own, comma-separated (default: every one "
                     "that is a whole multiple of it and leaves at least 100 bars)")
        ->delimiter(',')
        ->check(CLI::IsMember(TimeFrameNames()));
    command->add_option("--file", options->otherFiles,
                        "Another export of the same symbol, read as its frame instead of making it");
    command->add_flag("--json", options->json, "Print the frames as JSON");
    command->add_option("--jobs", options->jobs, "Frames analysed at the same time (default: one per core)")
        ->check(CLI::Range(1u, 256u));
    // Everything is loaded and chosen on this thread, the frames are analysed by workers, and
    // summaries and printing follow after the join. Output to io.out comes last, so a frame that
    // fails leaves it empty.
    command->callback([options, &io] {
        PriceHistory loaded;
        LoadCliPriceFile(options->analysis.priceFile, loaded, io);
        // The frames the window's chart offers: the workspace's.
        Workspace work(std::filesystem::current_path());
        // The loaded prices are moved away here, so from now on they are reached through the
        // workspace only.
        work.Load(std::move(loaded), options->analysis.priceFile);
        for (const std::string& file : options->otherFiles) {
            auto other = std::make_shared<PriceHistory>();
            LoadCliPriceFile(file, *other, io);
            // A note about an extra file is passed on and the command goes on with the frames it
            // has.
            if (const std::string note = work.AddFrameFile(other); !note.empty())
                io.err << "korvane-cli: note: " << note << "\n";
        }
        // The choice is made before the rules are loaded, so a frame that is not offered is
        // refused without that work. It comes after the extra files, because those can change what
        // is offered.
        const std::vector<FrameHistory> frames = ChooseFrames(work.Frames(), options->frames);
        work.AdoptLibrary(LoadCliRuleLibrary(options->analysis.rulesFile, io.err),
                          options->analysis.rulesFile);
        // These pointers lead into `work`, which lives to the end of the callback and so outlasts
        // the workers.
        const RuleLibrary* library = &work.Library();
        const PriceHistory* history = &work.History();
        const WeekStart weekStart = FirstWeekStart(history->Bars);
        // The frames are analysed side by side, the file's own (the longest) first; what each
        // says on stderr comes out in the frames' order, and the first frame that fails ends the
        // command after what the frames before it said, as one after another would.
        std::vector<std::unique_ptr<AnalysisResult>> results(frames.size());
        std::vector<std::ostringstream> said(frames.size());
        std::vector<std::exception_ptr> failed(frames.size());
        std::atomic<std::size_t> next{0};
        auto analyseFrames = [&] {
            // The atomic counter hands out each index once. With three frames and two workers,
            // they draw 0 and 1, whoever is done first draws 2, and the next draws of 3 and 4 end
            // both loops.
            for (std::size_t i = next++; i < frames.size(); i = next++) {
                // An exception that left the thread function would end the whole process, so it is
                // stored and thrown again on the main thread.
                try {
                    // Progress is off because the messages go into a string that is shown later,
                    // where a line rewriting itself makes no sense.
                    results[i] = AnalyseHistory(FrameOptions(options->analysis, frames[i], weekStart),
                                                frames[i].History, *library, said[i], false);
                } catch (...) {
                    failed[i] = std::current_exception();
                }
            }
        };
        std::vector<std::thread> workers;
        // More workers than frames would find nothing to do: --jobs 8 with three frames starts
        // three.
        for (std::size_t j = 0; j < std::min<std::size_t>(options->jobs, frames.size()); ++j)
            workers.emplace_back(analyseFrames);
        // The slots may be read only after the join, which also makes the workers' writes visible
        // here.
        for (std::thread& worker : workers) worker.join();
        std::vector<AnalysedFrame> analysed;
        std::vector<FrameSummary> summaries;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // The messages of the failing frame come out before its exception goes on, while those
            // of later frames are dropped.
            io.err << said[i].str();
            if (failed[i]) std::rethrow_exception(failed[i]);
            // The summary has to be made before the result is moved in the next step. Moving the
            // unique_ptr leaves the result at its address, so pointers into it stay valid.
            summaries.push_back(SummariseFrame(frames[i].Frame, *results[i]));
            analysed.push_back({frames[i], std::move(results[i])});
        }
        // Agreement compares a frame with the next higher one, so it can be set only when all
        // summaries exist.
        SetAgreements(summaries);
        const std::string symbol = ExportSymbol(history->SymbolFileName);
        if (options->json) {
            io.out << FramesDump(symbol, analysed, summaries).dump() << "\n";
        } else {
            PrintFrames(io.out, symbol, analysed, summaries);
        }
    });
}

}  // namespace korvane

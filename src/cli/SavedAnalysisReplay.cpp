/*
 * Repeats the runs of a saved analysis on the files it names and prints what came of them.
 * ReplaySavedAnalysis reads the save, insists that both input files are there, warns when they
 * changed, then loads the prices and rules into a workspace of its own that carries out the runs.
 * The replayed runs point to results that workspace keeps, so it has to live as long as they are
 * used. PrintReplayedAnalysis only reads the filled object and calculates nothing that is stored
 * back.
 */
#include "cli/SavedAnalysisReplay.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "cli/CliAnalysis.h"
#include "data/DateTime.h"
#include "data/FileAccess.h"
#include "data/TextCodec.h"
#include "data/TimeFrame.h"
#include "documents/SavedAnalysisFile.h"
#include "results/ExportPath.h"
#include "results/PrimaryCount.h"
#include "results/WaveLabel.h"
#include "scoring/EvaluationState.h"

namespace korvane {
namespace {

// An empty kind does not settle the matter, as it is also what a missing file gives; FileExists
// tells the two apart. A non-empty kind goes into the message, so something present but not a
// regular file is not reported as missing.
void RequireFile(const std::filesystem::path& file, const char* what, const std::string& savedPath) {
    const std::string kind = NonRegularFileKind(file.string());
    if (kind.empty() && FileExists(file.string())) return;
    throw CliFailure(std::string(what) + " " + QuoteFileName(file.string()) + " of the saved analysis " +
                     QuoteFileName(savedPath) + " is " +
                     (kind.empty() ? "missing" : kind + ", not a regular file"));
}

std::string FingerprintText(const FileFingerprint& print) {
    return std::to_string(print.Size) + " bytes, checksum " + ChecksumText(print.Checksum);
}

// "Impulse > wave 3 > Zigzag": the chosen path as the result tree's items name it.
std::string PathText(const std::vector<TNode*>& path) {
    std::string text;
    const TNode* parent = nullptr;
    for (const TNode* node : path) {
        if (!text.empty()) text += " > ";
        // A position's label depends on the pattern it belongs to, so it is asked of the parent
        // node, the one before it in the path. In "Impulse > wave 3 > Zigzag" the middle node is a
        // position labelled through Impulse, while the outer two give their own text. A position
        // that opens the path has no parent here and falls back to its text.
        text += node->IsPosition() && parent != nullptr
                    ? "wave " + MarkedWaveLabel(*parent->Ptr, node->WaveNumber())
                    : node->Text;
        parent = node;
    }
    return text;
}

// `bars` must not be empty: the upper bound would be -1, below the lower one, which std::clamp
// does not allow. Otherwise a bar outside the file takes the nearest end: with 100 bars, 120 reads
// bar 99 and -5 reads bar 0.
std::string BarTime(const std::vector<TBar>& bars, std::int32_t bar) {
    const auto last = static_cast<std::int32_t>(bars.size()) - 1;
    return FormatDateTime(bars[static_cast<std::size_t>(std::clamp(bar, 0, last))].DateTime,
                          "yyyy.mm.dd hh:nn");
}

}  // namespace

std::unique_ptr<ReplayedAnalysis> ReplaySavedAnalysis(const std::string& path, CliStreams& io) {
    auto replayed = std::make_unique<ReplayedAnalysis>();
    replayed->Path = path;
    replayed->Saved = ReadSavedAnalysis(path);
    const SavedAnalysis& saved = replayed->Saved;
    // Both files are checked before they are fingerprinted or loaded, so that the failure can name
    // the saved analysis that wants them.
    RequireFile(saved.PriceFile, "the price file", path);
    RequireFile(saved.RuleFile, "the rule library", path);
    // A changed file is only a warning: the replay goes on with the present contents, and its
    // counts may differ from those saved.
    for (const InputChange& change :
         ChangedInputs(saved, FingerprintOf(saved.PriceFile), FingerprintOf(saved.RuleFile))) {
        io.err << "korvane-cli: warning: " << (change.RuleLibrary ? "the rule library " : "the price file ")
               << change.File.string() << " changed since the analysis was saved ("
               << FingerprintText(change.Then) << " then; " << FingerprintText(change.Now)
               << " now); counting the present one\n";
    }
    // Shared, because the replayed runs and the later check of the trader's own count work on the
    // same bars.
    auto history = std::make_shared<PriceHistory>();
    LoadCliPriceFile(saved.PriceFile.string(), *history, io);
    // What the window shows of it, without touching the window's history.
    replayed->Work = std::make_unique<Workspace>(std::filesystem::current_path());
    Workspace& work = *replayed->Work;
    work.Policy.KeepHistory = false;
    // The library has to be in the workspace before the replay is prepared, since `run` takes it
    // from there.
    work.AdoptLibrary(LoadCliRuleLibrary(saved.RuleFile.string(), io.err), saved.RuleFile);
    // Each run repeats with its own saved settings and point limit, not with the command line's.
    // The lambda holds `work` and `io` by reference, so it must not be kept beyond this function.
    const auto run = [&](const SavedRun& savedRun, std::shared_ptr<const PriceHistory> bars) {
        return AnalyseWithSettings(savedRun.Settings, savedRun.MaxPoints, std::move(bars), work.Library(),
                                   io.err, ShowsProgress(io.err));
    };
    const ReplayOutcome outcome = work.AdoptReplay(std::move(*work.PrepareReplay(saved, run, history)));
    replayed->Frame = outcome.Frame;
    // A save without a chart names no frame, so there is nothing to report as unavailable.
    if (saved.Chart && outcome.FrameUnavailable) {
        io.err << "korvane-cli: the saved frame " << QuoteText(saved.Chart->Frame)
               << " is not available; showing " << replayed->Frame << "\n";
    }
    // Results and saved runs are paired by index, which relies on the outcome listing its added
    // results in the order of saved.Runs.
    for (std::size_t i = 0; i < outcome.Added.size(); ++i) {
        ReplayedRun& again = replayed->Runs.emplace_back();
        again.Saved = saved.Runs[i];
        again.Result = outcome.Added[i];
        // Chosen stays empty both when no path was saved and when the new tree lacks it; the
        // printing tells these apart by looking at the saved path first.
        if (!again.Saved.ChosenPath.empty())
            again.Chosen = CountPathNodes(*again.Result->Position, again.Saved.ChosenPath);
    }
    if (saved.TraderCount) {
        // As the window checks it: against the run whose count the chart shows, the one with a
        // chosen count, else the whole file as a run starts by default.
        const ReplayedRun* shown = nullptr;
        // The first run with a saved path wins, even if that path was not found again: with paths
        // in the second and third runs, the second is used. The pointer stays good because Runs no
        // longer grows.
        for (const ReplayedRun& candidate : replayed->Runs) {
            if (shown == nullptr && !candidate.Saved.ChosenPath.empty()) shown = &candidate;
        }
        const AnalysisSettings settings = shown != nullptr ? shown->Result->Settings : AnalysisSettings{};
        const PointLimit limit(shown != nullptr ? shown->Result->MaxPoints : PointLimit::Default);
        // A count that cannot be checked does not spoil the replay: the reason is kept for
        // printing and the runs remain. Other exceptions still pass to the caller.
        try {
            replayed->Own =
                CheckOwnCount(history, replayed->Work->Library(), settings, limit, *saved.TraderCount,
                              shown != nullptr ? shown->Result->Pyramid : nullptr);
        } catch (const OwnCountError& error) {
            replayed->OwnProblem = error.Message();
        }
    }
    return replayed;
}

void PrintReplayedAnalysis(const ReplayedAnalysis& replayed, std::ostream& out) {
    const SavedAnalysis& saved = replayed.Saved;
    const std::vector<TBar>& bars = replayed.Work->History().Bars;
    out << "saved analysis " << QuoteFileName(replayed.Path) << ", saved " << QuoteFileName(saved.SavedAt)
        << "\n";
    out << "price file " << QuoteFileName(saved.PriceFile.string()) << ", rule library "
        << QuoteFileName(saved.RuleFile.string()) << "\n";
    int number = 0;
    for (const ReplayedRun& run : replayed.Runs) {
        const AnalysisResult& result = *run.Result;
        out << "run " << ++number << ": " << result.Caption << "\n";
        out << "bars " << result.Range.FirstBar << ".." << result.Range.LastBar << ", "
            << (result.Range.WaveStart ? "from a wave start" : "open at both ends") << ", at most "
            << result.MaxPoints << " points per window, " << SearchModeName(result.Search) << " search\n";
        EvaluationState state(bars);
        const std::vector<std::string> lines = PrimaryCountLines(
            ChoosePrimaryAndAlternates(result.Position->Child, state), result.Search, *result.History);
        if (lines.empty()) out << NoCountsText << "\n";
        for (const std::string& line : lines) out << line << "\n";
        // The saved path is tested before the found one, so "nothing" means none was chosen and
        // "unavailable" means it was chosen but is gone.
        if (run.Saved.ChosenPath.empty()) {
            out << "chosen: nothing\n";
        } else if (run.Chosen) {
            out << "chosen: " << PathText(*run.Chosen) << "\n";
        } else {
            out << "chosen: unavailable, the tree has no such count now\n";
        }
    }
    if (saved.Chart && !bars.empty()) {
        // The view may start and end inside a bar, and bars partly in view count. From 10.5 with a
        // span of 20, first is 10 and last is ceil(30.5) - 1 = 30; from 10 exactly, last is 29.
        // BarTime then limits both to the bars there are.
        const auto first = static_cast<std::int32_t>(std::floor(saved.Chart->FirstBar));
        const auto last =
            static_cast<std::int32_t>(std::ceil(saved.Chart->FirstBar + saved.Chart->BarSpan)) - 1;
        out << "chart: frame " << QuoteFileName(replayed.Frame) << ", bars " << BarTime(bars, first) << " .. "
            << BarTime(bars, last) << " in view, " << saved.Chart->ShownDegrees
            << (saved.Chart->ShownDegrees == 1 ? " degree" : " degrees") << " shown\n";
    }
    // At most one of these lines appears: the check's result, or the reason there is none. Without
    // a trader's count in the save, both are left out.
    if (replayed.Own) {
        out << "own count: ";
        PrintOwnCountCheck(out, *replayed.Own, replayed.Work->History());
    } else if (saved.TraderCount) {
        out << "own count: " << saved.TraderCount->Pattern << " " << saved.TraderCount->Formula
            << ", cannot be checked: " << replayed.OwnProblem << "\n";
    }
}

}  // namespace korvane

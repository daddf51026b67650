#pragma once
// A saved analysis: what reopens a window's work later. It names the price file and the rule
// library with their size and checksum (so a changed file is told), every run's settings and
// the count chosen in its result tree, and how the chart showed it. Runs are deterministic, so
// the counts themselves are not kept: opening runs them again. The file format is
// documents/SavedAnalysisFile's; this is the model, without any file format.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/AnalysisRun.h"
#include "run/OwnCount.h"
#include "search/CandidateTree.h"

namespace korvane {

// The size and the 64-bit FNV-1a checksum of a file's bytes: enough to tell that a file
// changed, not to guard against anyone forging one.
struct FileFingerprint {
    std::uint64_t Size = 0;
    std::uint64_t Checksum = 0;
    bool operator==(const FileFingerprint&) const = default;
};

// FNV-1a over `bytes`, continuing from `hash` (the offset basis starts a new one).
inline constexpr std::uint64_t Fnv1aOffsetBasis = 14695981039346656037ULL;
std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash = Fnv1aOffsetBasis);

// The fingerprint of the file at `path`. Throws IoError naming the file when it cannot be read.
FileFingerprint FingerprintOf(const std::filesystem::path& path);

// One run as the window started it, and the count chosen in its result tree.
struct SavedRun {
    AnalysisSettings Settings;
    int MaxPoints = PointLimit::Default;
    // The right click's path from the top counts down: the index of a top count, then, in
    // turn, the index of a wave among its count's waves and of a count among that wave's
    // counts (0-based, the tree's order). Empty when nothing was chosen in this tree.
    std::vector<int> ChosenPath;
};

// The views a chart can hold, in bars and prices: no series is longer than a 32-bit bar number
// counts, the chart's narrowest view spans a few bars, and prices beyond MaxViewPrice lose every
// digit a chart shows. Anything beyond is no view the window made, and arithmetic on it overflows.
inline constexpr double MaxViewBar = 1e9;
inline constexpr double MinViewSpan = 1e-3;
inline constexpr double MaxViewPrice = 1e15;

// How the chart showed the chosen count.
struct SavedChart {
    std::string Frame;  // the terminal's name of the frame shown, such as "H1"
    // The view, as the chart's geometry holds it: the left edge and the span in bars, and the
    // prices at the bottom and the top edge.
    double FirstBar = 0;
    double BarSpan = 1;
    double PriceLow = 0;
    double PriceHigh = 1;
    int ShownDegrees = 2;
};

inline constexpr const char* SavedAnalysisFormat = "korvane-session/1";

struct SavedAnalysis {
    std::filesystem::path PriceFile;  // absolute
    FileFingerprint PriceFingerprint;
    std::filesystem::path RuleFile;  // absolute
    FileFingerprint RuleFingerprint;
    std::vector<SavedRun> Runs;  // in the order they were run
    std::optional<SavedChart> Chart;
    // The trader's own count, checked against the run of its range (OwnCount.h); the file's
    // "own_count", absent in files saved before there was one.
    std::optional<OwnCount> TraderCount;
    std::string SavedAt;  // local time, "yyyy.mm.dd hh:nn:ss"
};

// The checksum as 16 lower-case hexadecimal digits.
std::string ChecksumText(std::uint64_t checksum);

// A file that differs now from when the analysis was saved.
struct InputChange {
    bool RuleLibrary = false;  // else the price file
    std::filesystem::path File;
    FileFingerprint Then;
    FileFingerprint Now;
};

// The files of `saved` that differ from those present now: the price file first, then the rule
// library; empty when neither changed.
std::vector<InputChange> ChangedInputs(const SavedAnalysis& saved, const FileFingerprint& presentPrices,
                                       const FileFingerprint& presentRules);

// The indexes of `path` (nodes from a top count down, as ChooseCountPath takes them) in the tree
// under `position` (a result's position node), as SavedRun::ChosenPath keeps them. Empty when the
// path does not start at one of its counts or a node is not a child of the one before it.
std::vector<int> CountPathIndexes(const TNode& position, const std::vector<TNode*>& path);

// The nodes `indexes` name under `position`, or nothing when the tree has no such path (the
// run found other counts, for instance on changed prices).
std::optional<std::vector<TNode*>> CountPathNodes(const TNode& position, const std::vector<int>& indexes);

// The frame to show of a saved `frame` name, of the frames the series offers (`available`, the
// file's own first): the saved one when offered, else the file's own; `frame` when none is offered.
std::string FrameToShow(const std::string& frame, const std::vector<std::string>& available);

}  // namespace korvane

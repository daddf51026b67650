/*
 * Turns the files folders found by a terminal search into a listing of history files, going from
 * each folder up to its terminal and down through history and the server folders. Each file is
 * summarised separately, so one that cannot be read becomes an entry with a fault text instead of
 * ending the listing. A single counter across the terminals limits how many files are opened, and
 * each terminal's entries are sorted once they are collected.
 */
#include "results/TerminalHistories.h"

#include <algorithm>
#include <tuple>

#include "data/Errors.h"
#include "data/TimeFrame.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Where `path` leads once its links are followed lies inside `realPrefix`.
bool Inside(const fs::path& realPrefix, const fs::path& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error) return false;
    // A path outside the prefix starts with ".." when written relative to it; both sides have
    // their links resolved, so the comparison is between real places.
    const fs::path relative = real.lexically_relative(realPrefix);
    return !relative.empty() && *relative.begin() != "..";
}

// The entries of `folder` sorted by name; none when it cannot be read.
std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error))
        entries.push_back(entry->path());
    // The order matters beyond display: it decides which files are listed before the limit is
    // reached.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

std::string TerminalHistoryFile::PeriodName() const {
    if (!Summary) return Path.filename().string();
    for (const TimeFrame& frame : TerminalTimeFrames()) {
        if (frame.Minutes == Summary->Header.Period) return std::string(frame.Name);
    }
    // For example, a period of 7 minutes that matches no terminal frame is shown as "M7".
    return "M" + std::to_string(Summary->Header.Period);
}

TerminalHistoryListing ListTerminalHistories(const fs::path& prefix, const TerminalSearch& search,
                                             std::size_t maxFiles) {
    TerminalHistoryListing listing;
    std::error_code prefixError;
    const fs::path realPrefix = fs::canonical(prefix, prefixError);
    if (prefixError) return listing;
    std::size_t listed = 0;
    for (const fs::path& filesFolder : search.Folders) {
        // The files folder is <terminal>/MQL4/Files, so two steps up lead to the terminal.
        TerminalHistories terminal{filesFolder.parent_path().parent_path(), filesFolder, {}};
        for (const fs::path& server : Entries(terminal.Terminal / "history")) {
            std::error_code error;
            if (!fs::is_directory(server, error) || !Inside(realPrefix, server)) continue;
            for (const fs::path& file : Entries(server)) {
                if (!IsHistoryFileName(file.string()) || !fs::is_regular_file(file, error) ||
                    !Inside(realPrefix, file))
                    continue;
                // The flag rises only when one more history file is met, so exactly maxFiles files
                // leave it unset. The break ends this server only; later servers stop at their
                // first such file, and later terminals are still listed, with no files.
                if (listed == maxFiles) {
                    listing.FilesReached = true;
                    break;
                }
                ++listed;
                TerminalHistoryFile entry{file, server.filename().string(), std::nullopt, {}};
                try {
                    entry.Summary = SummariseHistoryFile(file.string());
                } catch (const KorvaneError& failure) {
                    // The entry is kept without a Summary and still counts towards maxFiles.
                    entry.Fault = failure.Message();
                }
                terminal.Files.push_back(std::move(entry));
            }
        }
        // Within a server by symbol and period, unreadable files last.
        std::stable_sort(terminal.Files.begin(), terminal.Files.end(),
                         [](const TerminalHistoryFile& a, const TerminalHistoryFile& b) {
                             const auto key = [](const TerminalHistoryFile& f) {
                                 // False sorts before true, so !Summary puts unread files at the
                                 // end of their server. Their keys are equal there, and the stable
                                 // sort keeps them in name order.
                                 return std::make_tuple(f.Server, !f.Summary,
                                                        f.Summary ? f.Summary->Header.Symbol : std::string(),
                                                        f.Summary ? f.Summary->Header.Period : 0);
                             };
                             return key(a) < key(b);
                         });
        listing.Terminals.push_back(std::move(terminal));
    }
    return listing;
}

}  // namespace korvane

#pragma once
// The history files of the terminals found in the Wine prefix: for each terminal its servers,
// symbols and periods with their bar counts and last bar times, what "Открыть из терминала..."
// and `korvane-cli terminals` list.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/HistoryFile.h"
#include "results/TerminalFolder.h"

namespace korvane {

struct TerminalHistoryFile {
    std::filesystem::path Path;
    std::string Server;                         // the folder below history/
    std::optional<HistoryFileSummary> Summary;  // none when the file cannot be read as one
    std::string Fault;                          // why not, when it cannot

    // "H1", "D1", ... for a terminal frame, else "M" and the minutes; the file's name when unread.
    std::string PeriodName() const;
};

struct TerminalHistories {
    std::filesystem::path Terminal;          // the terminal's data folder, above MQL4 and history
    std::filesystem::path FilesFolder;       // its MQL4/Files, where the result file goes
    std::vector<TerminalHistoryFile> Files;  // by server, symbol and period
};

struct TerminalHistoryListing {
    std::vector<TerminalHistories> Terminals;  // in the order of the search's folders
    bool FilesReached = false;                 // MaxFiles history files were listed; others not
};

// The history files of each terminal whose files folder `search` found in `prefix`: every
// *.hst file in a folder of <terminal>/history. Only the header and the last record of each are
// read. A folder or file whose links lead out of the prefix is passed over, and at most
// `maxFiles` files are listed in all.
TerminalHistoryListing ListTerminalHistories(const std::filesystem::path& prefix,
                                             const TerminalSearch& search, std::size_t maxFiles = 5000);

}  // namespace korvane

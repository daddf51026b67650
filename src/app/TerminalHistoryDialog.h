#pragma once
// "Открыть из терминала...": the history files of the terminals found in the Wine prefix, by
// terminal and server, each with its symbol, period, bars and last bar time; the one chosen is
// opened as the price file, and its terminal's files folder receives the result file.

#include <QDialog>
#include <filesystem>
#include <optional>

#include "results/TerminalHistories.h"

class QDialogButtonBox;
class QLabel;
class QTreeWidget;

namespace korvane {

struct TerminalHistoryChoice {
    std::filesystem::path HistoryFile;
    std::filesystem::path FilesFolder;  // the terminal's MQL4/Files
};

class TerminalHistoryDialog : public QDialog {
    Q_OBJECT

public:
    // Lists `listing`; `note` (a search that did not look everywhere) stands under the list.
    TerminalHistoryDialog(const TerminalHistoryListing& listing, const QString& note,
                          QWidget* parent = nullptr);

    // The file chosen in the list, nothing while no readable file is.
    std::optional<TerminalHistoryChoice> Chosen() const;

    // Chooses the row of `historyFile`; false when the list has no readable row of it.
    bool Choose(const std::filesystem::path& historyFile);

    QTreeWidget* Files;  // terminals, their servers, their files
    QLabel* Note;        // what was not searched, or that nothing was found
    QDialogButtonBox* Buttons;
};

}  // namespace korvane

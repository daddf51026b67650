// The window opening a terminal's own history file: "Файл › Открыть из терминала...".

#include <QDir>
#include <QLineEdit>
#include <cstdlib>

#include "app/TForm1.h"
#include "app/TerminalHistoryDialog.h"
#include "app/TerminalSearchDialog.h"
#include "app/WindowDialogs.h"
#include "results/TerminalHistories.h"

namespace korvane {

void TForm1::N10Click() {
    const TerminalSearchLimits limits;
    const TerminalSearch search = SearchTerminalFoldersWithProgress(this, limits);
    const std::string prefix = WinePrefixFolder(std::getenv("WINEPREFIX"), std::getenv("HOME"));
    const TerminalHistoryListing listing =
        prefix.empty() ? TerminalHistoryListing{} : ListTerminalHistories(prefix, search);
    QString note = QString::fromStdString(TerminalSearchNote(search, limits));
    if (listing.FilesReached) note += QStringLiteral(" Показаны не все файлы истории.");
    TerminalHistoryDialog dialog(listing, note.trimmed(), this);
    if (!dialogs_.RunDialog(dialog)) return;
    const std::optional<TerminalHistoryChoice> chosen = dialog.Chosen();
    if (!chosen) return;
    // The result file goes where the indicator on that terminal's chart reads it.
    Edit2->setText(QString::fromStdString(chosen->FilesFolder.string()) + QLatin1Char('/'));
    Button2Click();
    StopRun();
    LoadInBackground(chosen->HistoryFile.string(), QDir::currentPath());
}

}  // namespace korvane

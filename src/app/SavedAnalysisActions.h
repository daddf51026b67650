#pragma once
// "Файл › Сохранить анализ...", "Открыть анализ..." and "Отчёт...": the window's runs, the count
// chosen in their trees and the chart's view written to a saved-analysis file and read back, and
// the chosen count's one-page report. Opening loads the price file and repeats every run before
// it touches the window, so a file that cannot be opened leaves the window as it was.

#include <QString>
#include <optional>

#include "run/SavedAnalysis.h"

namespace korvane {

class TForm1;
class WindowDialogs;

class SavedAnalysisActions {
public:
    // `form` and `dialogs` must outlive this.
    SavedAnalysisActions(TForm1& form, WindowDialogs& dialogs);

    // Ask for a file through the dialogs, then do the same as the calls below.
    void SaveClick();
    void OpenClick();
    void ReportClick();

    // Writes the window's analysis to `path`; false, with a message, when there is none or the
    // file cannot be written.
    bool Save(const QString& path);
    // Opens the saved analysis at `path`; false, with a message and the window unchanged, when it
    // cannot be opened or the user keeps the saved choice unavailable after a change of files.
    bool Open(const QString& path);
    // Writes the chosen count's report to `path` (.pdf or .png); false, with a message, when no
    // count is chosen or the file cannot be written.
    bool Report(const QString& path);

    // Whether Save and Report have something to write: a loaded file; a count chosen by a right
    // click and drawn on the chart.
    bool CanSave() const;
    bool CanReport() const;

    // The window's analysis as it would be saved, or nothing with `problem` saying why.
    std::optional<SavedAnalysis> Collect(QString& problem) const;

private:
    std::optional<QString> ChooseTarget(const QString& caption, const QString& filter, const QString& suffix,
                                        bool save);

    TForm1& form_;
    WindowDialogs& dialogs_;
};

}  // namespace korvane

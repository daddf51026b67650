#pragma once
// "Файл › Проверка на шум...": the noise test of the analysis whose tree was clicked last (else
// the newest), on a thread of its own behind a progress dialog that can cancel it. Each result
// keeps its test's line, which the details of its counts and its report show, beside the
// walk-forward's verdict where `evaluate --save` left one for the file.

#include <QString>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/AnalysisRun.h"
#include "run/NoiseTest.h"

namespace korvane {

class TForm1;
class WindowDialogs;

class NoiseTestAction {
public:
    // `form`, `dialogs` and `workingFolder` (the folder of the files' histories, which may be set
    // later) must outlive this.
    NoiseTestAction(TForm1& form, WindowDialogs& dialogs, const std::filesystem::path& workingFolder);

    // Runs the test with `settings` (50 copies by default), the dialog showing the copies done;
    // false, with a message, when there is no analysis or the test fails.
    bool Run(const NoiseTestSettings& settings = NoiseTestSettings{});

    // The lines the window and the report show under a count of `result`: its noise test, when
    // one was run, and the walk-forward's verdict on its file, when one was saved.
    std::vector<std::string> NotesFor(const AnalysisResult& result) const;

private:
    TForm1& form_;
    WindowDialogs& dialogs_;
    const std::filesystem::path& workingFolder_;
    // By the result tested, with the time it finished: a result dropped from the tree may leave
    // its address to a later one, which must not inherit its verdict.
    struct KeptTest {
        TDateTime FinishedAt = 0;
        NoiseTestResult Test;
    };
    std::map<const AnalysisResult*, KeptTest> tests_;
};

}  // namespace korvane

/*
 * Runs a noise test on a worker thread while the window thread handles events, so that the dialog
 * paints and can be cancelled. The two share three atomics: the copy counter and `finished` tell
 * the window how far the worker is, `cancel` goes the other way. The test's result and a caught
 * exception are plain variables, read only after the join. A completed test is kept by its
 * result's address and finish time, from which NotesFor later takes its line.
 */
#include "app/NoiseTestAction.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTreeWidget>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "app/TForm1.h"
#include "app/WindowDialogs.h"
#include "history/EvaluationVerdict.h"

namespace korvane {
namespace {

// Counts the copies for the window thread, which reads it between its events.
class CopyCounter : public NoiseTestProgress {
public:
    void CopyDone(int done, int) override { done_ = done; }
    int Done() const { return done_; }

private:
    std::atomic<int> done_{0};
};

// The result of the tree last clicked, else of the newest tree.
const AnalysisResult* ChosenResult(const TForm1& form) {
    // Climbs from the clicked item to the root of its tree, which is asked for the result; a root
    // with none falls through to the newest.
    const QTreeWidgetItem* item = form.LastClickedItem;
    while (item != nullptr && item->parent() != nullptr) item = item->parent();
    if (const AnalysisResult* result = item ? TForm1::ResultOf(item) : nullptr) return result;
    return form.Results.empty() ? nullptr : form.Results.back().get();
}

}  // namespace

NoiseTestAction::NoiseTestAction(TForm1& form, WindowDialogs& dialogs,
                                 const std::filesystem::path& workingFolder)
    : form_(form), dialogs_(dialogs), workingFolder_(workingFolder) {}

bool NoiseTestAction::Run(const NoiseTestSettings& asked) {
    const AnalysisResult* result = ChosenResult(form_);
    if (result == nullptr) {
        dialogs_.ShowMessage(&form_, QStringLiteral("Проверка на шум не начата: сначала выполните анализ."));
        return false;
    }
    NoiseTestSettings settings = asked;
    // hardware_concurrency may return 0 when it cannot tell; the test then gets one worker.
    settings.Workers = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    QProgressDialog dialog(QStringLiteral("Проверка на шум: копии анализируются..."),
                           QStringLiteral("Отмена"), 0, settings.Copies, &form_);
    dialog.setObjectName(QStringLiteral("NoiseTestProgress"));
    dialog.setWindowTitle(QStringLiteral("Проверка на шум"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setValue(0);

    // The test runs on its own thread; the window thread keeps painting and reads the counter.
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    CopyCounter counter;
    NoiseTestResult test;
    std::exception_ptr failure;
    const NoiseTestSubject subject = NoiseTestSubjectOf(*result);
    std::thread worker([&] {
        try {
            test = RunNoiseTest(subject, form_.Library, settings, &counter, &cancel);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is carried to
            // the window thread.
            failure = std::current_exception();
        }
        finished = true;
    });
    while (!finished) {
        // Handles events for at most 50 ms, then looks at the flags again. After a cancel the loop
        // goes on until the worker has ended.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (dialog.wasCanceled()) cancel = true;
        if (!dialog.wasCanceled()) dialog.setValue(counter.Done());
    }
    worker.join();
    dialog.reset();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            dialogs_.ShowMessage(
                &form_, QStringLiteral("Проверка на шум не удалась: ") + QString::fromUtf8(error.what()));
        }
        return false;
    }
    form_.StatusBar1->showMessage(QString::fromStdString(NoiseTestText(test)));
    // A cancelled test is reported in the status bar but not kept; an earlier test of the same
    // result stays.
    if (!test.Cancelled) tests_[result] = {result->FinishedAt, test};
    return true;
}

std::vector<std::string> NoiseTestAction::NotesFor(const AnalysisResult& result) const {
    std::vector<std::string> notes;
    if (const auto kept = tests_.find(&result);
        kept != tests_.end() && kept->second.FinishedAt == result.FinishedAt)
        notes.push_back(NoiseTestText(kept->second.Test));
    if (const std::optional<std::string> verdict =
            EvaluationVerdictLine(EvaluationFileOf(workingFolder_, result.History->SymbolFileName),
                                  result.History->SymbolFileName, result.Search, result.Range.WaveStart))
        notes.push_back(*verdict);
    return notes;
}

}  // namespace korvane

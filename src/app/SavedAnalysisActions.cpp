/*
 * Moves an analysis between the window and a file in three ways: saving collects it from the form,
 * opening rebuilds it, and a report prints the chosen count. A saved file holds settings and index
 * paths rather than counts, so opening has to run each analysis again and look the chosen path up
 * in the new tree. Opening therefore works in two stages: checks, loading and runs fill local
 * objects, and only then are they handed to the form. Errors from the files and from the runs end
 * as a message and a false return.
 */
#include "app/SavedAnalysisActions.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSpinBox>
#include <QStatusBar>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ChartWindow.h"
#include "app/NoiseTestAction.h"
#include "app/TForm1.h"
#include "app/WindowDialogs.h"
#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/FrameAggregation.h"
#include "data/PriceHistory.h"
#include "data/TimeFrame.h"
#include "documents/ReportPainter.h"
#include "documents/SavedAnalysisFile.h"
#include "results/ResultFile.h"

namespace korvane {
namespace {

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

QString PathText(const std::filesystem::path& path) {
    return ToQString(path.string());
}

// "1200 байт, контрольная сумма 0123456789abcdef"
QString FingerprintText(const FileFingerprint& print) {
    return QString::number(print.Size) + QStringLiteral(" байт, контрольная сумма ") +
           ToQString(ChecksumText(print.Checksum));
}

// Gives one line of the question asked on opening: which input changed, with its size and checksum
// at saving and now.
QString ChangeText(const InputChange& change) {
    return (change.RuleLibrary ? QStringLiteral("библиотека правил ") : QStringLiteral("файл цен ")) +
           PathText(change.File) + QStringLiteral(": было ") + FingerprintText(change.Then) +
           QStringLiteral("; теперь ") + FingerprintText(change.Now);
}

// The result root above `item`, or null for an item outside every result.
QTreeWidgetItem* RootOf(QTreeWidgetItem* item) {
    while (item != nullptr && item->parent() != nullptr) item = item->parent();
    // A top-level item need not be a result: the one shown while an analysis is running carries
    // none, and gives null here.
    return item != nullptr && TForm1::ResultOf(item) != nullptr ? item : nullptr;
}

// The item of the tree under `root` that `indexes` name, opening the items on the way.
QTreeWidgetItem* ItemAt(QTreeWidgetItem* root, const std::vector<int>& indexes) {
    // The tree is filled lazily: a result starts with its direct children only, and expanding an
    // item makes the form fill the children of its children. For the path 2, 0 the root is
    // expanded, child 2 taken, that child expanded, and its child 0 returned. Without the
    // expanding, a deeper index would find no children.
    QTreeWidgetItem* item = root;
    for (const int index : indexes) {
        item->setExpanded(true);  // fills the children's children
        // An index that the tree does not have gives null, which the caller treats as nothing
        // chosen.
        if (index < 0 || index >= item->childCount()) return nullptr;
        item = item->child(index);
    }
    return item;
}

// A saved run repeated before the window is touched.
struct RepeatedRun {
    // Owned here until the form takes it over; if a later run fails, it is dropped with the list.
    std::unique_ptr<AnalysisResult> Result;
    std::vector<int> ChosenPath;  // empty when nothing was chosen or the tree has no such path now
    bool ChoiceLost = false;      // a choice was saved, but the new tree has no such path
};

}  // namespace

SavedAnalysisActions::SavedAnalysisActions(TForm1& form, WindowDialogs& dialogs)
    : form_(form), dialogs_(dialogs) {}

std::optional<QString> SavedAnalysisActions::ChooseTarget(const QString& caption, const QString& filter,
                                                          const QString& suffix, bool save) {
    // The dialog starts in the folder of the loaded price file.
    QFileDialog dialog(&form_, caption, QFileInfo(PathText(form_.PriceFilePath)).absolutePath(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Added by Qt to a name typed without an extension, so "week" is saved as "week.json".
    dialog.setDefaultSuffix(suffix);
    return dialogs_.ChooseFile(dialog);
}

void SavedAnalysisActions::SaveClick() {
    if (const std::optional<QString> path =
            ChooseTarget(QStringLiteral("Сохранить анализ"), QStringLiteral("Анализ Korvane (*.json)"),
                         QStringLiteral("json"), true))
        Save(*path);
}

void SavedAnalysisActions::OpenClick() {
    if (const std::optional<QString> path =
            ChooseTarget(QStringLiteral("Открыть анализ"), QStringLiteral("Анализ Korvane (*.json)"),
                         QStringLiteral("json"), false))
        Open(*path);
}

void SavedAnalysisActions::ReportClick() {
    if (const std::optional<QString> path = ChooseTarget(
            QStringLiteral("Отчёт"), QStringLiteral("PDF (*.pdf);;PNG (*.png)"), QStringLiteral("pdf"), true))
        Report(*path);
}

std::optional<SavedAnalysis> SavedAnalysisActions::Collect(QString& problem) const {
    if (form_.PriceFilePath.empty()) {
        problem = QStringLiteral("Сохранять нечего: файл цен не открыт.");
        return std::nullopt;
    }
    SavedAnalysis saved;
    // Either file may fail to be read, so nothing is collected until both have their fingerprints.
    try {
        saved.PriceFile = form_.PriceFilePath;
        saved.PriceFingerprint = FingerprintOf(saved.PriceFile);
        // Made absolute so that the saved path does not depend on the folder the program is
        // started from.
        saved.RuleFile = std::filesystem::absolute(form_.RuleFilePath());
        saved.RuleFingerprint = FingerprintOf(saved.RuleFile);
    } catch (const KorvaneError& error) {
        problem = QStringLiteral("Анализ не сохранён: ") + ToQString(error.what());
        return std::nullopt;
    }
    saved.SavedAt = FormatDateTime(LocalNow(), "yyyy.mm.dd hh:nn:ss");
    // Null when nothing has been right-clicked or the item lies outside the results; then no run
    // gets a chosen path.
    QTreeWidgetItem* chosenRoot = RootOf(form_.LastClickedItem);
    for (int i = 0; i < form_.TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = form_.TreeView1->topLevelItem(i);
        const AnalysisResult* result = TForm1::ResultOf(root);
        // Runs of an earlier file are not this file's analysis.
        if (result == nullptr || result->History->Bars != form_.History.Bars) continue;
        SavedRun run;
        run.Settings = result->Settings;
        run.MaxPoints = result->MaxPoints;
        // Node pointers mean nothing in another session, so the path is stored as child indexes.
        // The walk goes from the clicked item up, and inserting at the front puts the topmost
        // count first. If the result itself was clicked, the walk takes no step and the path is
        // empty.
        if (root == chosenRoot) {
            std::vector<TNode*> path;
            for (QTreeWidgetItem* item = form_.LastClickedItem; item != root; item = item->parent())
                path.insert(path.begin(), TForm1::NodeOf(item));
            run.ChosenPath = CountPathIndexes(*result->Position, path);
        }
        saved.Runs.push_back(std::move(run));
    }
    // The view is saved even when no run was kept, so an opened file can still bring back the time
    // frame and the number of degrees.
    const ChartWidget& chart = *form_.Chart->Chart;
    SavedChart view;
    view.Frame = std::string(form_.Chart->SelectedFrame().Name);
    view.FirstBar = chart.Geometry().FirstBar();
    view.BarSpan = chart.Geometry().BarSpan();
    view.PriceLow = chart.Geometry().PriceLow();
    view.PriceHigh = chart.Geometry().PriceHigh();
    view.ShownDegrees = chart.ShownDegrees();
    saved.Chart = view;
    return saved;
}

// Nothing is written unless the whole analysis could be collected; each way of failing shows its
// own message.
bool SavedAnalysisActions::Save(const QString& path) {
    QString problem;
    const std::optional<SavedAnalysis> saved = Collect(problem);
    if (!saved) {
        dialogs_.ShowMessage(&form_, problem);
        return false;
    }
    try {
        WriteSavedAnalysis(path.toStdString(), *saved);
    } catch (const KorvaneError& error) {
        dialogs_.ShowMessage(&form_, QStringLiteral("Анализ не сохранён: ") + ToQString(error.what()));
        return false;
    }
    form_.StatusBar1->showMessage(QStringLiteral("Анализ сохранён: ") + path);
    return true;
}

bool SavedAnalysisActions::Open(const QString& path) {
    // The common end of every refusal: it shows the reason and returns false, so it may be used
    // only while the window is still unchanged.
    const auto refuse = [&](const QString& why) {
        dialogs_.ShowMessage(&form_, QStringLiteral("Анализ ") + path + QStringLiteral(" не открыт: ") + why);
        return false;
    };
    SavedAnalysis saved;
    try {
        saved = ReadSavedAnalysis(path.toStdString());
    } catch (const SavedAnalysisError& error) {
        // Caught ahead of the general error to tell a file from a newer program apart from one
        // that cannot be read.
        if (error.Newer) {
            return refuse(QStringLiteral("он сохранён более новой версией Korvane. ") +
                          ToQString(error.what()));
        }
        return refuse(ToQString(error.what()));
    } catch (const KorvaneError& error) {
        return refuse(ToQString(error.what()));
    }
    // Taking an error code keeps the check from throwing: a path that cannot be examined counts as
    // a missing file.
    std::error_code missing;
    if (!std::filesystem::is_regular_file(saved.PriceFile, missing))
        return refuse(QStringLiteral("нет файла цен ") + PathText(saved.PriceFile) + QStringLiteral("."));
    if (!form_.Library.HasPatterns()) return refuse(QString::fromUtf8(NoPatternsText));

    std::vector<InputChange> changes;
    try {
        // The library's file may be gone since start-up: the window counts with the library it read.
        FileFingerprint rules;
        if (std::filesystem::is_regular_file(form_.RuleFilePath(), missing))
            rules = FingerprintOf(form_.RuleFilePath());
        changes = ChangedInputs(saved, FingerprintOf(saved.PriceFile), rules);
    } catch (const KorvaneError& error) {
        return refuse(ToQString(error.what()));
    }
    if (!changes.empty()) {
        QStringList lines;
        for (const InputChange& change : changes) lines << ChangeText(change);
        const QString question =
            QStringLiteral("С сохранения анализа изменились:\n") + lines.join(QLatin1Char('\n')) +
            QStringLiteral(
                "\n\nПересчитать на новых данных? При ответе «Нет» анализ не открывается и "
                "сохранённый выбор остаётся недоступным.");
        // Answering no is the user's own decision, so it returns without a further message.
        if (!dialogs_.Ask(&form_, question)) return false;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Its destructor puts the cursor back on every way out below, including the early refusals.
    struct CursorBack {
        ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    // Shared because each repeated run is given this same history; the form later receives a copy
    // of it.
    auto history = std::make_shared<PriceHistory>();
    try {
        LoadPriceFile(saved.PriceFile.string(), *history);
    } catch (const KorvaneError& error) {
        return refuse(ToQString(error.what()));
    }

    std::vector<RepeatedRun> runs;
    for (const SavedRun& run : saved.Runs) {
        PointLimit limit(run.MaxPoints);
        ResultKeepingObserver observer;
        AnalysisRun analysis(history, form_.Library, run.Settings, limit, observer);
        analysis.Execute();
        // One failed run refuses the whole file. Results of the runs before it are still local, so
        // none of them shows in the window.
        if (!observer.result) return refuse(ToQString(observer.error));
        // The reference holds only until the next emplace_back, which may move the elements.
        RepeatedRun& repeated = runs.emplace_back();
        repeated.Result = std::move(observer.result);
        if (!run.ChosenPath.empty()) {
            // The indexes are tried on the new tree before use, since changed prices or rules can
            // give other counts. A path that no longer fits is noted and the opening goes on.
            if (CountPathNodes(*repeated.Result->Position, run.ChosenPath)) {
                repeated.ChosenPath = run.ChosenPath;
            } else {
                repeated.ChoiceLost = true;
            }
        }
    }

    // Everything is ready: from here on the window changes.
    form_.AdoptPriceFile(*history, saved.PriceFile);
    QStringList notes;
    QTreeWidgetItem* chosen = nullptr;
    // Numbers the runs from 1 in the saved order for the notes, counting those without a lost
    // choice too.
    int number = 0;
    for (RepeatedRun& run : runs) {
        ++number;
        // The form takes the result over and makes its root the current item, so the saved choice
        // has to wait until all the results are in.
        QTreeWidgetItem* root = form_.AddResult(std::move(run.Result));
        if (run.ChoiceLost)
            notes << QStringLiteral("Выбранный счёт расчёта %1 недоступен: в новом дереве его нет.")
                         .arg(number);
        if (!run.ChosenPath.empty()) chosen = ItemAt(root, run.ChosenPath);
    }
    // Passing false marks the count and draws it on the chart, but writes no result file for the
    // terminal.
    if (chosen != nullptr) form_.ChooseItem(chosen, false);
    if (saved.Chart) {
        std::vector<std::string> offered;
        for (const FrameHistory& frame : form_.Chart->Frames()) offered.emplace_back(frame.Frame.Name);
        // The offered frames are read after the price file was adopted, so they belong to the
        // reloaded bars.
        const std::string shown = FrameToShow(saved.Chart->Frame, offered);
        if (shown != saved.Chart->Frame) {
            notes << QStringLiteral("Период ") + ToQString(saved.Chart->Frame) +
                         QStringLiteral(" недоступен; показан период файла ") + ToQString(shown) +
                         QStringLiteral(".");
        }
        if (const std::optional<TimeFrame> frame = FindTimeFrame(shown)) form_.Chart->SelectFrame(*frame);
        form_.Chart->Degrees->setValue(saved.Chart->ShownDegrees);
        // The saved bar and price limits are applied last, after the frame and degrees, and only
        // when the saved count could be chosen again.
        if (chosen != nullptr) {
            form_.Chart->Chart->SetView(saved.Chart->FirstBar, saved.Chart->BarSpan, saved.Chart->PriceLow,
                                        saved.Chart->PriceHigh);
        }
    }
    // Adopting the price file put its own text in the status bar; this one replaces it.
    form_.StatusBar1->showMessage(QStringLiteral("Открыт анализ ") + path);
    // Lost choices or a replaced frame are reported, yet the analysis counts as opened.
    if (!notes.isEmpty()) dialogs_.ShowMessage(&form_, notes.join(QLatin1Char('\n')));
    return true;
}

bool SavedAnalysisActions::Report(const QString& path) {
    QTreeWidgetItem* root = RootOf(form_.LastClickedItem);
    const ChartWidget& chart = *form_.Chart->Chart;
    // A click on the result's own row chooses no count, so it is refused like no click at all.
    // This also guarantees that the climb below meets the root.
    if (root == nullptr || root == form_.LastClickedItem || chart.Counts().empty()) {
        dialogs_.ShowMessage(
            &form_, QStringLiteral("Отчёт не записан: выберите счёт правым щелчком в дереве результатов."));
        return false;
    }
    // Climbs to the count directly under the result: for a wave clicked at result, A, B, C it
    // stops at A.
    QTreeWidgetItem* topItem = form_.LastClickedItem;
    while (topItem->parent() != root) topItem = topItem->parent();
    const AnalysisResult& result = *TForm1::ResultOf(root);
    ReportInput input;
    // Only borrowed: the form owns the result, and the input is used up within this call.
    input.Result = &result;
    input.Top = TForm1::NodeOf(topItem);
    input.Counts = chart.Counts();
    input.ShownDegrees = chart.ShownDegrees();
    input.FirstBar = chart.Geometry().FirstBar();
    input.BarSpan = chart.Geometry().BarSpan();
    // Taken from the bars the run analysed, not from the frame selected in the chart window.
    input.Frame = InferTimeFrame(result.History->Bars);
    input.Notes = form_.NoiseTests->NotesFor(result);
    // A result may come from a file loaded earlier; the form's path names the current file only,
    // so such a result uses the name kept in its own history.
    input.PriceFile = result.History->Bars == form_.History.Bars ? form_.PriceFilePath.string()
                                                                 : result.History->SymbolFileName;
    try {
        // Building the page and writing it share one handler, so a failure in either is reported
        // as a report not written.
        WriteReport(BuildReportPage(input), path.toStdString());
    } catch (const KorvaneError& error) {
        dialogs_.ShowMessage(&form_, QStringLiteral("Отчёт не записан: ") + ToQString(error.what()));
        return false;
    }
    form_.StatusBar1->showMessage(QStringLiteral("Отчёт записан: ") + path);
    return true;
}

}  // namespace korvane

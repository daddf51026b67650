#include "app/SavedAnalysisActions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSpinBox>
#include <QStatusBar>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ChartWindow.h"
#include "app/NoiseTestAction.h"
#include "app/OwnCountPanel.h"
#include "app/TForm1.h"
#include "app/WindowDialogs.h"
#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/FileAccess.h"
#include "data/FrameAggregation.h"
#include "data/PriceHistory.h"
#include "data/TimeFrame.h"
#include "documents/OwnCountReport.h"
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

QString ChangeText(const InputChange& change) {
    return (change.RuleLibrary ? QStringLiteral("библиотека правил ") : QStringLiteral("файл цен ")) +
           PathText(change.File) + QStringLiteral(": было ") + FingerprintText(change.Then) +
           QStringLiteral("; теперь ") + FingerprintText(change.Now);
}

// The result root above `item`, or null for an item outside every result.
QTreeWidgetItem* RootOf(QTreeWidgetItem* item) {
    while (item != nullptr && item->parent() != nullptr) item = item->parent();
    return item != nullptr && TForm1::ResultOf(item) != nullptr ? item : nullptr;
}

}  // namespace

SavedAnalysisActions::SavedAnalysisActions(TForm1& form, WindowDialogs& dialogs)
    : form_(form), dialogs_(dialogs) {}

std::optional<QString> SavedAnalysisActions::ChooseTarget(const QString& caption, const QString& filter,
                                                          const QString& suffix, bool save) {
    QFileDialog dialog(&form_, caption, QFileInfo(PathText(form_.Work->PriceFile())).absolutePath(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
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
    if (!form_.Work->HasFile()) {
        problem = QStringLiteral("Сохранять нечего: файл цен не открыт.");
        return std::nullopt;
    }
    const ChartWidget& chart = *form_.Chart->Chart;
    SavedChart view;
    view.Frame = std::string(form_.Chart->SelectedFrame().Name);
    view.FirstBar = chart.Geometry().FirstBar();
    view.BarSpan = chart.Geometry().BarSpan();
    view.PriceLow = chart.Geometry().PriceLow();
    view.PriceHigh = chart.Geometry().PriceHigh();
    view.ShownDegrees = chart.ShownDegrees();
    try {
        SavedAnalysis saved = form_.Work->Collect(view, FormatDateTime(LocalNow(), "yyyy.mm.dd hh:nn:ss"));
        if (const OwnCountPanel* own = form_.Chart->OwnCount; own != nullptr && !own->Count().Bars.empty())
            saved.TraderCount = own->Count();
        return saved;
    } catch (const KorvaneError& error) {
        problem = QStringLiteral("Анализ не сохранён: ") + ToQString(error.what());
        return std::nullopt;
    }
}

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
    const auto refuse = [&](const QString& why) {
        dialogs_.ShowMessage(&form_, QStringLiteral("Анализ ") + path + QStringLiteral(" не открыт: ") + why);
        return false;
    };
    SavedAnalysis saved;
    try {
        saved = ReadSavedAnalysis(path.toStdString());
    } catch (const SavedAnalysisError& error) {
        if (error.Newer) {
            return refuse(QStringLiteral("он сохранён более новой версией Korvane. ") +
                          ToQString(error.what()));
        }
        return refuse(ToQString(error.what()));
    } catch (const KorvaneError& error) {
        return refuse(ToQString(error.what()));
    }
    const std::optional<SavedChart> savedChart = saved.Chart;
    std::error_code missing;
    if (const std::string kind = NonRegularFileKind(saved.PriceFile.string()); !kind.empty()) {
        return refuse(QStringLiteral("файл цен ") + PathText(saved.PriceFile) +
                      QStringLiteral(" не обычный файл (") + QString::fromStdString(kind) +
                      QStringLiteral(")."));
    }
    if (!std::filesystem::is_regular_file(saved.PriceFile, missing))
        return refuse(QStringLiteral("нет файла цен ") + PathText(saved.PriceFile) + QStringLiteral("."));
    Workspace& work = *form_.Work;
    if (!work.Library().HasPatterns()) return refuse(QString::fromUtf8(NoPatternsText));

    std::vector<InputChange> changes;
    try {
        // The library's file may be gone since start-up: the window counts with the library it read.
        FileFingerprint rules;
        if (std::filesystem::is_regular_file(work.RuleFile(), missing))
            rules = FingerprintOf(work.RuleFile());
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
        if (!dialogs_.Ask(&form_, question)) return false;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct CursorBack {
        ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    // The replay takes the saved analysis; the own count is marked once the window has its bars.
    const std::optional<OwnCount> traderCount = saved.TraderCount;
    // Every run is repeated before the window is touched, off the window's thread, which keeps
    // drawing and shows a progress bar when they take long; "Отмена" leaves the window as it was.
    const int runs = static_cast<int>(saved.Runs.size());
    std::atomic<int> done{0};
    std::atomic<bool> cancelled{false};
    const Workspace::ReplayRun run = [&](const SavedRun& savedRun, std::shared_ptr<const PriceHistory> bars) {
        if (cancelled) throw KorvaneError("cancelled");
        PointLimit limit(savedRun.MaxPoints);
        ResultKeepingObserver observer;
        AnalysisRun analysis(std::move(bars), work.Library(), savedRun.Settings, limit, observer);
        analysis.Execute();
        if (!observer.result) throw KorvaneError(observer.error);
        ++done;
        return std::move(observer.result);
    };
    std::future<std::unique_ptr<PreparedReplay>> worker =
        std::async(std::launch::async, [&] { return work.PrepareReplay(std::move(saved), run); });
    QProgressDialog progress(QStringLiteral("Расчёты анализа ") + path + QStringLiteral("..."),
                             QStringLiteral("Отмена"), 0, runs, &form_);
    progress.setWindowModality(Qt::WindowModal);
    while (worker.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready) {
        progress.setValue(done);
        QCoreApplication::processEvents();
        if (progress.wasCanceled()) cancelled = true;
    }
    std::unique_ptr<PreparedReplay> replay;
    try {
        replay = worker.get();
    } catch (const KorvaneError& error) {
        if (cancelled) return false;
        return refuse(ToQString(error.what()));
    }
    if (cancelled) return false;

    // Everything is ready: from here on the window changes.
    form_.StopRunAndLoad();
    form_.UnmarkChosenPath();
    const ReplayOutcome outcome = work.AdoptReplay(std::move(*replay));
    form_.FileTaken();
    QStringList notes;
    for (const AnalysisResult* result : outcome.Added) form_.AddResultItem(*result);
    for (const int number : outcome.ChoicesLost)
        notes << QStringLiteral("Выбранный счёт расчёта %1 недоступен: в новом дереве его нет.").arg(number);
    QTreeWidgetItem* chosen = nullptr;
    if (const AnalysisResult* result = work.ChosenResult()) {
        for (int i = 0; i < form_.TreeView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem* root = form_.TreeView1->topLevelItem(i);
            if (TForm1::ResultOf(root) == result)
                chosen = TForm1::ItemAt(root, CountPathIndexes(*result->Position, work.ChosenPath()));
        }
    }
    if (chosen != nullptr) form_.ChooseItem(chosen, false);
    // A reopened analysis is counted again, after new bars too, with its own settings.
    if (const AnalysisResult* followed = work.Followed())
        form_.ShowSettings(followed->Settings, followed->MaxPoints);
    if (savedChart) {
        if (outcome.FrameUnavailable) {
            notes << QStringLiteral("Период ") + ToQString(savedChart->Frame) +
                         QStringLiteral(" недоступен; показан период файла ") + ToQString(outcome.Frame) +
                         QStringLiteral(".");
        }
        if (const std::optional<TimeFrame> frame = FindTimeFrame(outcome.Frame))
            form_.Chart->SelectFrame(*frame);
        form_.Chart->Degrees->setValue(savedChart->ShownDegrees);
        if (chosen != nullptr) {
            form_.Chart->Chart->SetView(savedChart->FirstBar, savedChart->BarSpan, savedChart->PriceLow,
                                        savedChart->PriceHigh);
        }
    }
    if (!outcome.HistoryError.empty()) notes << ToQString(outcome.HistoryError);
    if (traderCount && form_.Chart->OwnCount != nullptr) form_.Chart->OwnCount->SetCount(*traderCount);
    form_.StatusBar1->showMessage(QStringLiteral("Открыт анализ ") + path);
    if (!notes.isEmpty()) dialogs_.ShowMessage(&form_, notes.join(QLatin1Char('\n')));
    return true;
}

bool SavedAnalysisActions::CanSave() const {
    return form_.Work->HasFile();
}

bool SavedAnalysisActions::CanReport() const {
    return RootOf(form_.LastClickedItem) != nullptr && !form_.Chart->Chart->Counts().empty();
}

bool SavedAnalysisActions::Report(const QString& path) {
    const ChartWidget& chart = *form_.Chart->Chart;
    // While the trader marks a count of their own, the report is that count's.
    if (const OwnCountPanel* own = form_.Chart->OwnCount; own != nullptr && own->IsActive() &&
                                                          own->Check() != nullptr &&
                                                          own->Check()->Verdict.Node != nullptr) {
        const OwnCountCheck& check = *own->Check();
        try {
            // As deep as an export goes by default; the chart draws the degrees it shows.
            ReportInput ownInput = OwnCountReportInput(check, ExportDepthLimit{}.MaxLevel,
                                                       InferTimeFrame(check.Run->History->Bars),
                                                       form_.Work->PriceFile().string());
            ownInput.ShownDegrees = chart.ShownDegrees();
            ownInput.FirstBar = chart.Geometry().FirstBar();
            ownInput.BarSpan = chart.Geometry().BarSpan();
            ReportPage page = BuildReportPage(ownInput);
            AddOwnCountLines(page, check.Verdict);
            WriteReport(page, path.toStdString());
        } catch (const KorvaneError& error) {
            dialogs_.ShowMessage(&form_, QStringLiteral("Отчёт не записан: ") + ToQString(error.what()));
            return false;
        }
        form_.StatusBar1->showMessage(QStringLiteral("Отчёт записан: ") + path);
        return true;
    }
    std::optional<ReportInput> input;
    if (CanReport()) {
        try {
            const ExportDepthLimit limit = form_.ExportDepthLimitChosen();
            input = form_.Work->ChosenReport(
                limit,
                ReportView{chart.Geometry().FirstBar(), chart.Geometry().BarSpan(), chart.ShownDegrees()});
        } catch (const KorvaneError& error) {
            dialogs_.ShowMessage(&form_, QStringLiteral("Отчёт не записан: ") + ToQString(error.what()));
            return false;
        }
    }
    if (!input) {
        dialogs_.ShowMessage(
            &form_, QStringLiteral("Отчёт не записан: выберите счёт правым щелчком в дереве результатов."));
        return false;
    }
    input->Notes = form_.NoiseTests->NotesFor(*input->Result);
    try {
        WriteReport(BuildReportPage(*input), path.toStdString());
    } catch (const KorvaneError& error) {
        dialogs_.ShowMessage(&form_, QStringLiteral("Отчёт не записан: ") + ToQString(error.what()));
        return false;
    }
    form_.StatusBar1->showMessage(QStringLiteral("Отчёт записан: ") + path);
    return true;
}

}  // namespace korvane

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
        return form_.Work->Collect(view, FormatDateTime(LocalNow(), "yyyy.mm.dd hh:nn:ss"));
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
    // Every run is repeated before the window is touched.
    std::unique_ptr<PreparedReplay> replay;
    try {
        replay = work.PrepareReplay(std::move(saved));
    } catch (const KorvaneError& error) {
        return refuse(ToQString(error.what()));
    }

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
    form_.StatusBar1->showMessage(QStringLiteral("Открыт анализ ") + path);
    if (!notes.isEmpty()) dialogs_.ShowMessage(&form_, notes.join(QLatin1Char('\n')));
    return true;
}

bool SavedAnalysisActions::Report(const QString& path) {
    const ChartWidget& chart = *form_.Chart->Chart;
    std::optional<ReportInput> input;
    if (RootOf(form_.LastClickedItem) != nullptr && !chart.Counts().empty()) {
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

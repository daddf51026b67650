// The window following its price file: new bars, the re-count in place of the result it
// re-counts, and what changed in the count. The decisions are the workspace's; this binds them
// to the menu items, the tree, the chart and the status line.

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTreeWidget>

#include "app/ChartWidget.h"
#include "app/ChartWindow.h"
#include "app/PriceFileFollower.h"
#include "app/TForm1.h"
#include "app/WindowDialogs.h"
#include "data/DateTime.h"
#include "data/Errors.h"
#include "results/CountComparison.h"

namespace korvane {
namespace {

const QString RecountSettingKey = QStringLiteral("recount_on_new_bars");
const QString AlertSettingKey = QStringLiteral("alert_on_changes");

}  // namespace

void TForm1::CreateLiveControls() {
    N1->addSeparator();
    N8 = N1->addAction(QStringLiteral("Пересчитывать при новых барах"));
    N8->setObjectName(QStringLiteral("N8"));
    N8->setCheckable(true);
    N9 = N1->addAction(QStringLiteral("Сообщать об изменениях"));
    N9->setObjectName(QStringLiteral("N9"));
    N9->setCheckable(true);
    connect(N8, &QAction::triggered, this, &TForm1::N8Click);
    connect(N9, &QAction::triggered, this, &TForm1::N9Click);
    // Checked in code as well as by a click: the policy follows the item.
    connect(N8, &QAction::toggled, this, [this](bool on) { Work->Policy.RecountOnNewBars = on; });
    connect(N9, &QAction::toggled, this, [this](bool on) { Work->Policy.ReportChanges = on; });
    Follower = new PriceFileFollower(Work->History(), this);
    connect(Follower, &PriceFileFollower::BarsChanged, this, &TForm1::NewBarsArrived);
    connect(Follower, &PriceFileFollower::FollowFailed, this, &TForm1::ShowLiveNote);
}

void TForm1::LoadLiveSettings() {
    const QSettings saved(WindowSettingsPath(), QSettings::IniFormat);
    N8->setChecked(saved.value(RecountSettingKey, false).toBool());
    N9->setChecked(saved.value(AlertSettingKey, false).toBool());
}

void TForm1::SaveLiveSetting(const QString& key, bool on) {
    QSettings saved(WindowSettingsPath(), QSettings::IniFormat);
    saved.setValue(key, on);
    saved.sync();
    if (saved.status() != QSettings::NoError)
        dialogs_.ShowMessage(this, QStringLiteral("Не удалось записать настройку в ") + saved.fileName());
}

void TForm1::N8Click() {
    SaveLiveSetting(RecountSettingKey, N8->isChecked());
}

void TForm1::N9Click() {
    SaveLiveSetting(AlertSettingKey, N9->isChecked());
}

void TForm1::NewBarsArrived(const std::shared_ptr<LoadedPriceFile>& loaded, SeriesChange change) {
    if (loader_) return;  // another file is being opened: it replaces this one anyway
    const std::optional<std::string> rangeEnd =
        CheckBox1->isChecked() ? std::optional<std::string>(MaskedText(MaskEdit2)) : std::nullopt;
    NewBarsOutcome outcome = Work->TakeNewBars(std::move(loaded->History), change, rangeEnd);
    states_.erase(nullptr);
    ShowLiveNote(change == SeriesChange::Appended
                     ? QStringLiteral("Новых баров: ") + QString::number(outcome.Added) +
                           QStringLiteral(", всего ") + QString::number(outcome.Bars)
                     : QStringLiteral("Файл заменён: баров ") + QString::number(outcome.Bars));
    if (outcome.RangeEnd) MaskEdit2->setText(QString::fromStdString(*outcome.RangeEnd));
    // Every frame is made anew from the bars; the chart keeps the frame shown and redraws the
    // chosen count over the new bars until a re-count replaces it.
    Chart->HistoryChanged();
    if (QTreeWidgetItem* chosen = LastClickedItem) {
        QTreeWidgetItem* root = chosen;
        while (root->parent() != nullptr) root = root->parent();
        const std::vector<TNode*>& path = Work->ChosenPath();
        if (!path.empty()) ExportChosenPath(path.front(), root, false);
    }
    if (!outcome.Recount || Button3->isEnabled() || Button4->isEnabled())
        return;  // nothing to re-count, or a run goes on
    ShowSettings(outcome.Recount->Settings, outcome.Recount->MaxPoints);
    StartRun(outcome.Recount->Settings, outcome.Recount->Replaces);
}

void TForm1::FinishRecount(const AnalysisResult* replaces, std::unique_ptr<AnalysisResult> fresh) {
    QTreeWidgetItem* oldRoot = nullptr;
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        if (ResultOf(TreeView1->topLevelItem(i)) == replaces) oldRoot = TreeView1->topLevelItem(i);
    }
    const int index = oldRoot != nullptr ? TreeView1->indexOfTopLevelItem(oldRoot) : -1;
    // The old tree's items go with it; the choice stays with the workspace, which chooses the
    // same story in the new tree.
    for (const QTreeWidgetItem* item = LastClickedItem; item != nullptr; item = item->parent()) {
        if (item == oldRoot) LastClickedItem = nullptr;
    }
    if (selectedResult_ == replaces) {
        SelectedNode = nullptr;
        selectedResult_ = nullptr;
    }
    states_.erase(replaces);
    if (primaryShown_ == replaces) primaryShown_ = nullptr;
    if (oldRoot != nullptr) DeleteItem(oldRoot);
    const RecountOutcome outcome = Work->ReplaceResult(replaces, std::move(fresh));
    QTreeWidgetItem* root = AddResultItem(*outcome.Result, index);
    QString text =
        QString::fromStdString(ComparisonTextRu(outcome.Comparison, outcome.Primary, outcome.PriceDigits));
    if (outcome.ChoiceFound) {
        const std::vector<int> indexes = CountPathIndexes(*outcome.Result->Position, Work->ChosenPath());
        if (QTreeWidgetItem* item = ItemAt(root, indexes)) MarkChosenPath(item, choiceWroteFile_);
    } else if (outcome.HadChoice) {
        text += QStringLiteral("; выбранного счёта в новом дереве нет");
    }
    ShowLiveNote(text);
    if (!outcome.HistoryError.empty()) ShowError(KorvaneError(outcome.HistoryError));
    if (Work->Policy.ReportChanges && outcome.Comparison.Notable()) dialogs_.ShowMessage(this, text);
}

void TForm1::ShowLiveNote(const QString& text) {
    StatusBar1->showMessage(text);
    Memo2->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss ")) + text);
}

}  // namespace korvane

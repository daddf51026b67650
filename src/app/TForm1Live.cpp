// The window following its price file: new bars, the re-count and what changed in the count.

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

#include "app/ChartWidget.h"
#include "app/ChartWindow.h"
#include "app/OwnCountPanel.h"
#include "app/PriceFileFollower.h"
#include "app/TForm1.h"
#include "app/WindowDialogs.h"
#include "data/DateTime.h"
#include "data/Errors.h"
#include "history/CountHistory.h"

namespace korvane {
namespace {

const QString RecountSettingKey = QStringLiteral("recount_on_new_bars");
const QString AlertSettingKey = QStringLiteral("alert_on_changes");

QString BarTimeEditText(const std::vector<TBar>& bars) {
    return QString::fromStdString(FormatDateTime(bars.back().DateTime, "yyyymmddhhnn"));
}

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
    Follower = new PriceFileFollower(History, this);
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
    const QString oldEnd = History.Bars.empty() ? QString() : BarTimeEditText(History.Bars);
    const std::size_t added = loaded->History.Bars.size() - History.Bars.size();
    History = std::move(loaded->History);
    runBars_.Loaded(History);
    Chart->Chart->HistoryChanged();
    // The trader's own count is followed as the primary is: its targets and its invalidation.
    if (Chart->OwnCount != nullptr) {
        const OwnCountPanel::News news = Chart->OwnCount->FollowNewBars();
        if (!news.Text.isEmpty()) ShowLiveNote(news.Text);
        if (N9->isChecked() && news.Notable) dialogs_.ShowMessage(this, news.Text);
    }
    ShowLiveNote(change == SeriesChange::Appended
                     ? QStringLiteral("Новых баров: ") + QString::number(added) + QStringLiteral(", всего ") +
                           QString::number(History.Bars.size())
                     : QStringLiteral("Файл заменён: баров ") + QString::number(History.Bars.size()));
    // A range that ended at the last bar follows it; its start, a wave start too, keeps its bar.
    if (CheckBox1->isChecked() && QString::fromStdString(MaskedText(MaskEdit2)) == oldEnd) {
        MaskEdit2->setText(BarTimeEditText(History.Bars));
    }
    if (!N8->isChecked() || !ranSinceLoad_ || Button3->isEnabled())
        return;  // nothing counted, or a run goes on
    recounting_ = true;
    Button1Click();
}

void TForm1::KeepPrimaryCount(const AnalysisResult& result) {
    ranSinceLoad_ = true;
    const std::optional<CountRecord> primary = PrimaryRecordOf(result);
    if (recounting_) {
        recounting_ = false;
        const CountComparison comparison = CompareCounts(lastPrimary_, primary, result.History->Bars);
        const QString text = QString::fromStdString(ComparisonTextRu(comparison, primary));
        ShowLiveNote(text);
        if (N9->isChecked() && comparison.Notable()) dialogs_.ShowMessage(this, text);
    }
    lastPrimary_ = primary;
    if (!primary) return;
    try {
        AppendCountHistory(HistoryFileOf(startFolder_, result.History->SymbolFileName), *primary);
    } catch (const KorvaneError& error) {
        ShowError(error);
    }
}

void TForm1::ShowLiveNote(const QString& text) {
    StatusBar1->showMessage(text);
    Memo2->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss ")) + text);
}

}  // namespace korvane

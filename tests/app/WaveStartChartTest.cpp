// The chart's context menu on a swing point puts a wave's start or end into the date edits.

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/ChartWindow.h"
#include "data/DateTime.h"

namespace korvane::testing {
namespace {

// Hourly bars from 2024.01.01 00:00 in straight legs between swing points at bars 5 (low),
// 10, 14, 22, 26 and 32, ending at bar 39.
std::vector<TBar> LegBars() {
    const std::vector<std::pair<int, double>> pivots{{0, 1.05},  {5, 1.00},  {10, 1.20}, {14, 1.10},
                                                     {22, 1.50}, {26, 1.35}, {32, 1.60}, {39, 1.45}};
    return HourlyLegBars(pivots);
}

// Opens the chart's context menu at `bar` and triggers the action with `caption` (or none when
// empty); returns the captions the menu offered.
QStringList ChooseFromChartMenu(ChartWidget* chart, int bar, const QString& caption) {
    QStringList offered;
    // The menu runs its own event loop: act on it once it is up.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMenu* menu = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QMenu*>(widget); shown != nullptr && shown->isVisible())
                menu = shown;
        }
        if (menu == nullptr) return;
        poll.stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) offered << action->text();
            if (action->text() == caption) chosen = action;
        }
        if (chosen != nullptr) {
            chosen->trigger();
            menu->close();
        } else {
            menu->close();
        }
    });
    poll.start();
    const QPoint at(static_cast<int>(chart->Geometry().BarToX(bar)), chart->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, chart->mapToGlobal(at));
    QApplication::sendEvent(chart, &event);
    return offered;
}

}  // namespace

class WaveStartChartTest : public QObject {
    Q_OBJECT

private slots:
    void theChartMenuPutsAWaveStartOrEndIntoTheDateEdits();
};

void WaveStartChartTest::theChartMenuPutsAWaveStartOrEndIntoTheDateEdits() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    PriceHistory legs;
    legs.Bars = LegBars();
    legs.PriceDigits = 2;
    form.Work->Load(legs, "LEGS.csv");
    ChartWidget* chart = form.Chart->Chart;
    chart->HistoryChanged();
    form.CheckBox1->setChecked(false);
    form.CheckBox3->setChecked(false);
    form.N3Click();
    QVERIFY(QTest::qWaitForWindowExposed(form.Chart));
    chart->FitAll();

    // Between swing points the menu offers only the view's own actions.
    const QStringList between = ChooseFromChartMenu(chart, 18, QString());
    QVERIFY2(!between.isEmpty(), "no menu");
    QVERIFY(!between.contains(QStringLiteral("Начало волны здесь")));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit1), std::string());

    // On the low at bar 5: the start there, the end the last bar, both boxes ticked.
    const QStringList onLow = ChooseFromChartMenu(chart, 5, QStringLiteral("Начало волны здесь"));
    QVERIFY(onLow.contains(QStringLiteral("Конец здесь")));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit1), std::string("202401010500"));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit2), std::string("202401021500"));
    QVERIFY(form.CheckBox1->isChecked() && form.CheckBox3->isChecked());
    QVERIFY(form.MaskEdit1->isEnabled());

    // The end on the peak at bar 32 keeps the start.
    form.CheckBox3->setChecked(false);
    ChooseFromChartMenu(chart, 32, QStringLiteral("Конец здесь"));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit1), std::string("202401010500"));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit2), std::string("202401020800"));
    QVERIFY(!form.CheckBox3->isChecked());
}

}  // namespace korvane::testing

static korvane::testing::RegisterAppTest<korvane::testing::WaveStartChartTest> registerWaveStartChartTest;

#include "WaveStartChartTest.moc"

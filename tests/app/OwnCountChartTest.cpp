// "Свой счёт": marking the trader's own count on the chart, snapped to swing points or, with
// Shift, to a bar's High or Low, dragging a point, and keeping the count with a saved analysis.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "app/ChartWindow.h"
#include "app/OwnCountPanel.h"
#include "app/SavedAnalysisActions.h"
#include "data/DateTime.h"
#include "documents/SavedAnalysisFile.h"
#include "workspace/Workspace.h"

namespace korvane::testing {
namespace {

// Hourly bars from 2024.01.01 00:00 in straight legs: an impulse from the low at bar 5 through
// 10, 14, 22 and 26, its fifth wave running to the end; each bar's High 0.01 above and Low 0.01
// below its close.
std::vector<TBar> ImpulseBars() {
    const std::vector<std::pair<int, double>> pivots{{0, 1.05},  {5, 1.00},  {10, 1.20}, {14, 1.10},
                                                     {22, 1.50}, {26, 1.35}, {32, 1.60}, {39, 1.55}};
    return HourlyLegBars(pivots, 0.01);
}

QByteArray CsvOf(const std::vector<TBar>& bars) {
    QByteArray bytes;
    for (const TBar& bar : bars) {
        bytes += QByteArray::fromStdString(FormatDateTime(bar.DateTime, "yyyy.mm.dd,hh:nn")) + ',' +
                 QByteArray::number(bar.Open, 'f', 4) + ',' + QByteArray::number(bar.High, 'f', 4) + ',' +
                 QByteArray::number(bar.Low, 'f', 4) + ',' + QByteArray::number(bar.Close, 'f', 4) + ",1\r\n";
    }
    return bytes;
}

QPoint At(const ChartWidget& chart, double bar, double price, int dx = 0) {
    return {static_cast<int>(chart.Geometry().BarToX(bar)) + dx,
            static_cast<int>(chart.Geometry().PriceToY(price))};
}

}  // namespace

class OwnCountChartTest : public QObject {
    Q_OBJECT

private slots:
    void clicksSnapToSwingPointsOrWithShiftToTheBar();
    void aDraggedPointIsCheckedAgain();
    void theCountIsSavedWithTheAnalysis();
    void newBarsThatBreakTheCountAreTold();
    void theReportIsTheOwnCountsWhileItIsMarked();
    void theCountGoesToTheTerminalAsAChosenCountDoes();

private:
    // A window with the shipped library, the impulse's bars loaded and the own count's mode on.
    struct Window {
        WorkFolder folder;
        RecordingDialogs dialogs;
        std::unique_ptr<TForm1> form;
        bool Open() {
            if (!folder.CopyRuleLibrary()) return false;
            form = std::make_unique<TForm1>(dialogs);
            form->Edit2->setText(folder.Path() + QLatin1Char('/'));
            dialogs.FilesToChoose.push_back(
                folder.Write(QStringLiteral("IMPULSE60.csv"), CsvOf(ImpulseBars())));
            if (!OpenFile(*form)) return false;
            form->N3Click();
            if (!QTest::qWaitForWindowExposed(form->Chart)) return false;
            Chart().FitAll();
            if (form->Chart->OwnCountButton == nullptr) return false;
            form->Chart->OwnCountButton->setChecked(true);
            Panel().Pattern->setCurrentText(QStringLiteral("Impulse"));
            Panel().Label->setCurrentText(QStringLiteral("1-2-3-4-5>"));
            return Chart().Mode() == &Panel();
        }
        ChartWidget& Chart() { return *form->Chart->Chart; }
        OwnCountPanel& Panel() { return *form->Chart->OwnCount; }
        // Clicks near each swing point of the impulse, a few pixels off.
        void MarkImpulse() {
            for (const auto& [bar, price] : std::vector<std::pair<int, double>>{
                     {5, 0.99}, {10, 1.21}, {14, 1.09}, {22, 1.51}, {26, 1.34}})
                QTest::mouseClick(&Chart(), Qt::LeftButton, Qt::NoModifier, At(Chart(), bar, price, 3));
        }
    };
};

void OwnCountChartTest::clicksSnapToSwingPointsOrWithShiftToTheBar() {
    Window window;
    QVERIFY(window.Open());
    OwnCountPanel& panel = window.Panel();
    ChartWidget& chart = window.Chart();
    // Between swing points a click picks nothing; with Shift the bar's High or Low, the nearer.
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, At(chart, 18, 1.30));
    QCOMPARE(panel.Count().Bars.size(), std::size_t{0});
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::ShiftModifier, At(chart, 18, 1.25));
    QCOMPARE(panel.Count().Bars, std::vector<std::int32_t>{18});
    QCOMPARE(panel.Count().Prices, std::vector<double>{ImpulseBars()[18].Low});
    panel.Clear();

    window.MarkImpulse();
    const OwnCount count = panel.Count();
    QCOMPARE(count.Bars, (std::vector<std::int32_t>{5, 10, 14, 22, 26}));
    const std::vector<TBar> bars = ImpulseBars();
    QCOMPARE(count.Prices,
             (std::vector<double>{bars[5].Low, bars[10].High, bars[14].Low, bars[22].High, bars[26].Low}));
    // Checked at once: every rule holds, and the verdict says where it ranks.
    QVERIFY(panel.Check() != nullptr);
    QVERIFY(!panel.Check()->Verdict.Breaks());
    QVERIFY2(panel.VerdictText().startsWith(QStringLiteral("ваш счёт")), qPrintable(panel.VerdictText()));
    // A further click adds nothing: the label has all its points.
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, At(chart, 32, 1.61, 2));
    QCOMPARE(panel.Count().Bars.size(), std::size_t{5});
}

void OwnCountChartTest::aDraggedPointIsCheckedAgain() {
    Window window;
    QVERIFY(window.Open());
    OwnCountPanel& panel = window.Panel();
    ChartWidget& chart = window.Chart();
    window.MarkImpulse();
    QVERIFY(panel.Check() != nullptr && !panel.Check()->Verdict.Breaks());
    // Point 4 dragged with Shift down to a bar inside wave 1's territory: that rule breaks.
    const std::vector<TBar> bars = ImpulseBars();
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, At(chart, 26, bars[26].Low));
    QMouseEvent move(QEvent::MouseMove, At(chart, 12, bars[12].Low),
                     chart.mapToGlobal(At(chart, 12, bars[12].Low)), Qt::NoButton, Qt::LeftButton,
                     Qt::ShiftModifier);
    QApplication::sendEvent(&chart, &move);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::ShiftModifier, At(chart, 12, bars[12].Low));
    QCOMPARE(panel.Count().Bars[4], 12);
    // Out of time order now: the check names the point.
    QVERIFY(panel.Check() == nullptr);
    QVERIFY2(panel.VerdictText().contains(QStringLiteral("point 4")), qPrintable(panel.VerdictText()));
    // Dragged back onto the swing point at bar 26.
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, At(chart, 12, bars[12].Low));
    QMouseEvent back(QEvent::MouseMove, At(chart, 26, 1.3, 2), chart.mapToGlobal(At(chart, 26, 1.3, 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &back);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, At(chart, 26, 1.3, 2));
    QCOMPARE(panel.Count().Bars[4], 26);
    QVERIFY(panel.Check() != nullptr && !panel.Check()->Verdict.Breaks());
}

void OwnCountChartTest::theCountIsSavedWithTheAnalysis() {
    Window window;
    QVERIFY(window.Open());
    window.MarkImpulse();
    const OwnCount marked = window.Panel().Count();
    const QString saved = window.folder.File(QStringLiteral("saved.json"));
    QVERIFY(window.form->SavedAnalyses->Save(saved));
    QVERIFY(ReadSavedAnalysis(saved.toStdString()).TraderCount == marked);

    auto again = std::make_unique<TForm1>(window.dialogs);
    again->Edit2->setText(window.folder.Path() + QLatin1Char('/'));
    QVERIFY(again->SavedAnalyses->Open(saved));
    QVERIFY(again->Chart->OwnCount != nullptr);
    QVERIFY(again->Chart->OwnCount->Count() == marked);
    QVERIFY(again->Chart->OwnCount->Check() != nullptr);
}

void OwnCountChartTest::newBarsThatBreakTheCountAreTold() {
    Window window;
    QVERIFY(window.Open());
    window.MarkImpulse();
    const OwnCountCheck* check = window.Panel().Check();
    QVERIFY(check != nullptr && check->Verdict.Invalidation && check->Verdict.Invalidation->Below);
    const double below = *check->Verdict.Invalidation->Below;
    // New bars reach the window as the live loop hands them over.
    const auto append = [&window](const TBar& bar) {
        PriceHistory grown = window.form->Work->History();
        grown.Bars.push_back(bar);
        window.form->Work->TakeNewBars(std::move(grown), SeriesChange::Appended, std::nullopt);
        window.Chart().HistoryChanged();
    };
    // A bar that stays at the last close: nothing to tell.
    TBar quiet = window.form->Work->History().Bars.back();
    quiet.DateTime += 1.0 / 24;
    quiet.Open = quiet.High = quiet.Low = quiet.Close;
    append(quiet);
    QCOMPARE(window.Panel().FollowNewBars().Text, QString());
    // A bar whose Low goes beneath the count's invalidation.
    TBar drop = quiet;
    drop.DateTime += 1.0 / 24;
    drop.Low = below - 0.05;
    append(drop);
    const OwnCountPanel::News news = window.Panel().FollowNewBars();
    QVERIFY(news.Notable);
    QVERIFY2(news.Text.contains(QStringLiteral("отмена ниже")), qPrintable(news.Text));
}

void OwnCountChartTest::theReportIsTheOwnCountsWhileItIsMarked() {
    Window window;
    QVERIFY(window.Open());
    window.MarkImpulse();
    QVERIFY(window.Panel().Check() != nullptr);
    const QString report = window.folder.File(QStringLiteral("own.png"));
    // No right click in a result tree: only the own count has a report.
    QVERIFY(window.form->SavedAnalyses->Report(report));
    QVERIFY(QFileInfo(report).size() > 0);
    window.form->Chart->OwnCountButton->setChecked(false);
    QVERIFY(!window.form->SavedAnalyses->Report(window.folder.File(QStringLiteral("none.png"))));
}

void OwnCountChartTest::theCountGoesToTheTerminalAsAChosenCountDoes() {
    Window window;
    QVERIFY(window.Open());
    QVERIFY(!window.Panel().ExportButton->isEnabled());
    window.MarkImpulse();
    QVERIFY(window.Panel().ExportButton->isEnabled());
    window.Panel().ExportButton->click();
    QFile file(window.folder.File(QStringLiteral("ResultAnalysisIMPULSE60.csv")));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(window.dialogs.Messages.join(QLatin1Char('|'))));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.size() > 1);
    QVERIFY(lines[0].startsWith("//Modify: "));
    // The count itself first, chosen, with its points at their bars.
    QVERIFY2(lines[1].contains(" Impulse 0 ") && lines[1].contains(" Select"), lines[1].constData());
    QVERIFY2(lines[1].contains("2024.01.01 05:00"), lines[1].constData());
}

}  // namespace korvane::testing

static korvane::testing::RegisterAppTest<korvane::testing::OwnCountChartTest> registerOwnCountChartTest;

#include "OwnCountChartTest.moc"

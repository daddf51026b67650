// Real runs of the shipped rule library through the window: the finished tree, the date range
// verdicts, pausing and resuming, opening another file during a run, closing during a run and
// a run that ends by an error.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "AppTestSupport.h"
#include "app/ChartWindow.h"
#include "app/QueuedAnalysisObserver.h"
#include "data/DateTime.h"
#include "results/CountSummary.h"
#include "results/PrimaryCount.h"

namespace korvane::testing {
namespace {

constexpr int RunTimeoutMs = 300000;

// The sample's prices repeated `repetitions` times on consecutive hours. Eight repetitions make a
// run long enough to be interrupted (about 2 seconds optimised).
QByteArray RepeatedSample(int repetitions) {
    const QList<QByteArray> lines = SampleLines(100000).split('\n');
    QDateTime time(QDate(2024, 1, 1), QTime(0, 0));
    QByteArray bytes;
    for (int r = 0; r < repetitions; ++r) {
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.trimmed().split(',');
            if (fields.size() < 6) continue;
            bytes += time.toString(QStringLiteral("yyyy.MM.dd,HH:mm")).toLatin1();
            for (int f = 2; f < fields.size(); ++f) bytes += ',' + fields[f];
            bytes += "\r\n";
            time = time.addSecs(3600);
        }
    }
    return bytes;
}

// Hourly bars of a random walk around 1.1 with five decimals, the same on every call. 150,000 bars
// make a run of several seconds optimised, long enough for the clock to tick twice around a pause.
QByteArray RandomWalk(int bars) {
    std::minstd_rand random(7);
    std::uniform_int_distribution<int> step(-100, 100);
    std::uniform_int_distribution<int> wick(0, 50);
    QDateTime time(QDate(2010, 1, 1), QTime(0, 0));
    int close = 110000;  // in points of 0.00001
    QByteArray bytes;
    for (int i = 0; i < bars; ++i) {
        const int open = close;
        close = std::max(1000, open + step(random));
        const int high = std::max(open, close) + wick(random);
        const int low = std::min(open, close) - wick(random);
        bytes += time.toString(QStringLiteral("yyyy.MM.dd,HH:mm")).toLatin1();
        for (const int price : {open, high, low, close})
            bytes += ',' + QByteArray::number(price / 100000.0, 'f', 5);
        bytes += ",100\r\n";
        time = time.addSecs(3600);
    }
    return bytes;
}

QTreeWidgetItem* LastTopItem(const TForm1& form) {
    const int count = form.TreeView1->topLevelItemCount();
    return count == 0 ? nullptr : form.TreeView1->topLevelItem(count - 1);
}

QString LastTopText(const TForm1& form) {
    const QTreeWidgetItem* item = LastTopItem(form);
    return item == nullptr ? QString() : item->text(0);
}

// What the window shows above the tree for `result`: its primary count and alternates.
QString PrimaryText(const AnalysisResult& result) {
    EvaluationState state(result.History->Bars);
    QStringList lines;
    for (const std::string& line :
         PrimaryCountLines(ChoosePrimaryAndAlternates(result.Position->Child, state), result.Search))
        lines << QString::fromStdString(line);
    return lines.join(QLatin1Char('\n'));
}

// A window in its own folder with the shipped rule library.
class RunFixture {
public:
    RunFixture() : form_(nullptr) {}
    bool Open() {
        if (!folder.CopyRuleLibrary()) return false;
        Reopen();
        return true;
    }
    // A new window in the same folder, as at the next start of the program.
    void Reopen() {
        form_.reset();
        form_ = std::make_unique<TForm1>(dialogs);
    }
    TForm1& Form() { return *form_; }
    void Load(const QString& name, const QByteArray& bytes) {
        dialogs.FilesToChoose.push_back(folder.Write(name, bytes));
        QVERIFY(OpenFile(*form_));
    }
    void CloseWindow() { form_.reset(); }

    WorkFolder folder;
    RecordingDialogs dialogs;

private:
    std::unique_ptr<TForm1> form_;
};

// The window side of a run that notes the reports it receives.
class RecordingWindowSide : public ResultKeepingObserver {
public:
    void Progress(const std::string& text) override { Calls << QStringLiteral("progress ") + ToQ(text); }
    void RunStarted(const AnalysisRange& range) override {
        Calls << QStringLiteral("verdict ") + ToQ(range.RangeVerdict);
    }
    QStringList Calls;

private:
    static QString ToQ(const std::string& text) { return QString::fromStdString(text); }
};

}  // namespace

class AnalysisThreadTest : public QObject {
    Q_OBJECT

private slots:
    void aCompleteRunFillsTheTree();
    void progressWaitsInTheQueueOnceWithItsLatestText();
    void aMatchedDateRangeStartingAWaveCountsTheResults();
    void aNewResultIsSelectedInViewAndItsCountsTellTheirSummary();
    void pausingStopsTheClockAndResumingContinuesIt();
    void openingAFileDuringARunAbandonsIt();
    void closingTheWindowDuringAPausedRunEndsPromptly();
    void aRunThatFailsShowsTheErrorAndOffersNoPause();
    void aCountOfAnEarlierFileIsExportedWithThatFilesBars();
    void runsOfTheSameBarsKeepOneCopyOfThem();
    void aFinishedRunIsCountedAgainWithoutReopeningTheFile();
    void aTypedStartWithoutAnEndCountsToTheLastBarStartedFromTheChart();
    void aDroppedResultIsFreedAndItsItemsForgotten();
    void theRunSearchesAsChosenAndThePrimaryCountOfTheCurrentResultShows();
};

void AnalysisThreadTest::aCompleteRunFillsTheTree() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    QVERIFY(fixture.dialogs.Messages.isEmpty());
    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));
    form.Button1Click();
    QVERIFY(!form.Button1->isEnabled());
    QVERIFY(form.Button3->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(LastTopText(form), QStringLiteral("The Elliott's Waves (SMALL60.csv)"),
                              RunTimeoutMs);
    QCOMPARE(form.TreeView1->topLevelItemCount(), 1);  // "Идет анализ..." is gone
    QVERIFY(fixture.dialogs.Messages.isEmpty());
    QVERIFY(form.Button1->isEnabled());  // the same bars may be counted again
    QVERIFY(!form.Button3->isEnabled());
    QVERIFY(!form.Button4->isEnabled());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.Panel3->text(), QString());
    QVERIFY(!form.Panel1->text().isEmpty());  // the last pyramid level

    QCOMPARE(form.Results.size(), std::size_t{1});
    const TNode* position = form.Results.back()->Position;
    QTreeWidgetItem* root = LastTopItem(form);
    QVERIFY(!position->Child.empty());
    QCOMPARE(root->childCount(), static_cast<int>(position->Child.size()));
    for (int i = 0; i < root->childCount(); ++i) {
        QCOMPARE(TForm1::NodeOf(root->child(i)), position->Child[static_cast<std::size_t>(i)]);
        QCOMPARE(root->child(i)->text(0),
                 QString::fromStdString(position->Child[static_cast<std::size_t>(i)]->Text));
    }
    root->setExpanded(true);
    QTreeWidgetItem* first = root->child(0);
    QCOMPARE(first->childCount(), static_cast<int>(TForm1::NodeOf(first)->Child.size()));
}

void AnalysisThreadTest::progressWaitsInTheQueueOnceWithItsLatestText() {
    QObject context;
    RecordingWindowSide side;
    QueuedAnalysisObserver observer(context, side);
    // A window too busy to take anything while a run reports level after level.
    for (int level = 1; level <= 1000; ++level) observer.Progress(std::to_string(level));
    AnalysisRange range;
    range.RangeVerdict = "v";
    observer.RunStarted(range);
    observer.Progress("1001");
    QCoreApplication::processEvents();
    QCOMPARE(side.Calls, (QStringList{QStringLiteral("progress 1001"), QStringLiteral("verdict v")}));

    // Once taken, the next text is posted again, not held back.
    observer.Progress("");
    QCoreApplication::processEvents();
    QCOMPARE(side.Calls.last(), QStringLiteral("progress "));

    // From the run's own thread while the window takes them: the last text always arrives.
    side.Calls.clear();
    std::atomic<bool> reported{false};
    std::thread run([&observer, &reported] {
        for (int level = 1; level <= 20000; ++level) observer.Progress(std::to_string(level));
        reported = true;
    });
    while (!reported) QCoreApplication::processEvents();
    run.join();
    QCoreApplication::processEvents();
    QCOMPARE(side.Calls.last(), QStringLiteral("progress 20000"));
}

void AnalysisThreadTest::aMatchedDateRangeStartingAWaveCountsTheResults() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    form.CheckBox1->setChecked(true);
    fixture.Load(QStringLiteral("RANGE60.csv"), SampleLines(200));
    form.MaskEdit1->setText(QStringLiteral("202401010500"));  // a bar time
    form.Button1Click();

    QTRY_COMPARE_WITH_TIMEOUT(LastTopText(form), QStringLiteral("The Elliott's Waves (RANGE60.csv)"),
                              RunTimeoutMs);
    QCOMPARE(form.Panel3->text(), QStringLiteral("Правильная дата/ Анализ части графика"));
    const std::size_t found = form.Results.back()->Position->Child.size();
    QCOMPARE(form.Results.back()->Range.FirstBar, 5);
    // Bar 5 lies before the first swing point of these bars: the run says where a wave can start.
    const AnalysisResult& result = *form.Results.back();
    QVERIFY(result.WaveStart.Refused() || found > 0);
    QCOMPARE(form.Panel1->text(),
             result.WaveStart.Refused()
                 ? QString::fromStdString(WaveStartNote(result.WaveStart, result.History->Bars))
                 : QStringLiteral("Проанализировано волн: %1").arg(found));

    // A start that is no bar time: the whole series, and the verdict says so.
    fixture.Load(QStringLiteral("RANGE60.csv"), SampleLines(200));
    form.MaskEdit1->setText(QStringLiteral("202401010530"));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{2}, RunTimeoutMs);
    QCOMPARE(form.TreeView1->topLevelItemCount(), 2);
    QCOMPARE(form.Panel3->text(), QStringLiteral("Неправильная дата/ Анализ всего графика"));
    QCOMPARE(form.Results.back()->Range.FirstBar, 0);
}

void AnalysisThreadTest::aNewResultIsSelectedInViewAndItsCountsTellTheirSummary() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{1}, RunTimeoutMs);
    // The first result opened two levels deep fills more than the view.
    QTreeWidgetItem* first = LastTopItem(form);
    first->setExpanded(true);
    for (int i = 0; i < first->childCount(); ++i) first->child(i)->setExpanded(true);
    form.TreeView1->scrollToTop();
    QVERIFY(form.TreeView1->visualItemRect(first->child(first->childCount() - 1)).top() >
            form.TreeView1->viewport()->height());

    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{2}, RunTimeoutMs);
    QTreeWidgetItem* second = LastTopItem(form);
    QCOMPARE(form.TreeView1->currentItem(), second);
    QVERIFY(second->isSelected());
    QVERIFY(form.TreeView1->viewport()->rect().contains(form.TreeView1->visualItemRect(second)));

    // Each count item tells its summary; a wave item has none.
    second->setExpanded(true);
    QVERIFY(second->childCount() > 0);
    for (int i = 0; i < second->childCount(); ++i) {
        QTreeWidgetItem* count = second->child(i);
        QStringList expected;
        for (const std::string& line : CountSummaryLines(*TForm1::NodeOf(count)->Ptr, form.History.Bars))
            expected << QString::fromStdString(line);
        QCOMPARE(count->toolTip(0), expected.join(QLatin1Char('\n')));
        QVERIFY(count->child(0)->toolTip(0).isEmpty());
    }
}

void AnalysisThreadTest::pausingStopsTheClockAndResumingContinuesIt() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    fixture.Load(QStringLiteral("WALK60.csv"), RandomWalk(150000));

    // Paused before its first check: the run holds, and so does the clock.
    form.Button1Click();
    form.Button3Click();
    QVERIFY(!form.Button3->isEnabled());
    QVERIFY(form.Button4->isEnabled());
    QTest::qWait(1500);
    QVERIFY(form.Results.empty());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.Panel4->text(), QString());
    QCOMPARE(form.ElapsedSeconds, 0);

    form.Button4Click();
    QVERIFY(form.Timer1->isActive());
    QVERIFY(form.Button3->isEnabled());
    QVERIFY(!form.Button4->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(form.Panel4->text(), QStringLiteral("Прошло: 00 мин. 00 сек."), 3000);

    form.Button3Click();
    const int stoppedAt = form.ElapsedSeconds;
    QTest::qWait(2200);
    if (!form.Results.empty())
        QSKIP("the run ended before it could be paused again; this machine needs a longer file");
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.ElapsedSeconds, stoppedAt);
    QCOMPARE(form.Panel4->text(), QStringLiteral("Прошло: 00 мин. 00 сек."));

    form.Button4Click();
    const QString next = QStringLiteral("Прошло: 00 мин. 01 сек.");
    QTRY_VERIFY_WITH_TIMEOUT(form.Panel4->text() == next || !form.Results.empty(), 3000);
    if (form.Panel4->text() != next)
        QSKIP("the run ended before the clock ticked again; this machine needs a longer file");
    QCOMPARE(form.ElapsedSeconds, stoppedAt + 1);
}

void AnalysisThreadTest::openingAFileDuringARunAbandonsIt() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    fixture.Load(QStringLiteral("LONG60.csv"), RepeatedSample(8));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(LastTopText(form), QStringLiteral("Идет анализ..."), RunTimeoutMs);
    QTRY_VERIFY(form.Timer1->isActive());

    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));
    QCOMPARE(form.TreeView1->topLevelItemCount(), 0);
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(!form.Button3->isEnabled());
    QVERIFY(!form.Button4->isEnabled());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.Panel1->text(), QString());
    QCOMPARE(form.Panel4->text(), QString());
    QCOMPARE(form.History.SymbolFileName, std::string("SMALL60.csv"));
    // Nothing the abandoned run had issued reaches the window any more.
    QTest::qWait(1000);
    QCOMPARE(form.TreeView1->topLevelItemCount(), 0);
    QVERIFY(form.Results.empty());
    QCOMPARE(form.Panel1->text(), QString());

    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(LastTopText(form), QStringLiteral("The Elliott's Waves (SMALL60.csv)"),
                              RunTimeoutMs);
    QCOMPARE(form.TreeView1->topLevelItemCount(), 1);
    QCOMPARE(form.Results.size(), std::size_t{1});
}

void AnalysisThreadTest::closingTheWindowDuringAPausedRunEndsPromptly() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    fixture.Load(QStringLiteral("LONG60.csv"), RepeatedSample(8));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(LastTopText(form), QStringLiteral("Идет анализ..."), RunTimeoutMs);
    form.Button3Click();

    // The close suspends the run; releasing the window abandons it and waits for its thread,
    // which a paused run must not block.
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QVERIFY(form.AnalysisThread->Suspended());
    fixture.CloseWindow();
}

void AnalysisThreadTest::aRunThatFailsShowsTheErrorAndOffersNoPause() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    // A rule that names point 7 fails the first candidate that checks it.
    QByteArray rules = ReadBytes(fixture.folder.File(QStringLiteral("modern75.rls")));
    const qsizetype rule = rules.indexOf("Fibonacci: ImpW2Start {");
    QVERIFY(rule >= 0);
    const qsizetype slot = rules.indexOf("2; 0; val", rule);
    QVERIFY(slot > rule);
    rules.replace(slot, 1, "7");
    fixture.folder.Write(QStringLiteral("modern75.rls"), rules);
    fixture.Reopen();
    TForm1& form = fixture.Form();
    fixture.dialogs.Messages.clear();
    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));

    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.dialogs.Messages.size(), 1, RunTimeoutMs);
    QVERIFY2(fixture.dialogs.Messages[0].contains(QStringLiteral("point number 7")),
             qPrintable(fixture.dialogs.Messages[0]));
    QVERIFY(form.Button1->isEnabled());  // the bars are still there to count again
    QVERIFY(!form.Button3->isEnabled());
    QVERIFY(!form.Button4->isEnabled());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.TreeView1->topLevelItemCount(), 0);
    QVERIFY(form.Results.empty());
}

void AnalysisThreadTest::aCountOfAnEarlierFileIsExportedWithThatFilesBars() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(LastTopText(form), QStringLiteral("The Elliott's Waves (SMALL60.csv)"),
                              RunTimeoutMs);
    fixture.Load(QStringLiteral("TINY60.csv"), SampleLines(20));
    QCOMPARE(form.History.Bars.size(), std::size_t{20});

    form.Edit2->setText(fixture.folder.Path() + QLatin1Char('/'));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidgetItem* root = LastTopItem(form);
    root->setExpanded(true);
    QVERIFY(root->childCount() > 0);
    form.TreeView1ContextPopup(form.TreeView1->visualItemRect(root->child(0)).center());

    // The earlier run's bar numbers reach past the 20 bars loaded now; its counts go into the
    // earlier file's result file, with that file's bar times.
    QVERIFY2(fixture.dialogs.Messages.isEmpty(), qPrintable(fixture.dialogs.Messages.join(QLatin1Char('|'))));
    QVERIFY(QFile::exists(fixture.folder.File(QStringLiteral("ResultAnalysisSMALL60.csv"))));
    QVERIFY(!QFile::exists(fixture.folder.File(QStringLiteral("ResultAnalysisTINY60.csv"))));
    const QByteArray written = ReadBytes(fixture.folder.File(QStringLiteral("ResultAnalysisSMALL60.csv")));
    const TWaves_5& count = *TForm1::NodeOf(root->child(0))->Ptr;
    const std::vector<TBar>& analysedBars = form.Results.back()->History->Bars;
    for (std::size_t k = 0; k < count.VWave.size(); ++k) {
        if (count.VWave[k] == 0) continue;
        const TBar& bar = analysedBars.at(static_cast<std::size_t>(count.IWave[k]));
        QVERIFY(
            written.contains(QByteArray::fromStdString(FormatDateTime(bar.DateTime, "yyyy.mm.dd hh:nn"))));
    }
}

void AnalysisThreadTest::runsOfTheSameBarsKeepOneCopyOfThem() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    form.Edit2->setText(fixture.folder.Path() + QLatin1Char('/'));
    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{1}, RunTimeoutMs);
    QTreeWidgetItem* root = LastTopItem(form);
    root->setExpanded(true);
    QVERIFY(root->childCount() > 0);
    form.TreeView1ContextPopup(form.TreeView1->visualItemRect(root->child(0)).center());
    QVERIFY(!form.Chart->Chart->Counts().empty());

    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{2}, RunTimeoutMs);
    QVERIFY(form.Results[0]->History == form.Results[1]->History);
    QVERIFY(*form.Results[0]->History == form.History);
    QCOMPARE(form.Results[1]->Levels, form.Results[0]->Levels);
    // The chart shows the new run's bars afresh, though they are the earlier run's too.
    QVERIFY(form.Chart->Chart->Counts().empty());

    // Other bars get a copy of their own, and a pyramid of their own; the kept runs keep theirs.
    fixture.Load(QStringLiteral("TINY60.csv"), SampleLines(20));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{3}, RunTimeoutMs);
    QVERIFY(form.Results[2]->History != form.Results[0]->History);
    QCOMPARE(form.Results[2]->History->Bars.size(), std::size_t{20});
    QCOMPARE(form.Results[0]->History->Bars.size(), std::size_t{300});
    SwingPyramid own(form.History.Bars, form.History.PriceDigits);
    own.BuildSwingPyramid(nullptr);
    std::vector<std::pair<std::int64_t, std::int32_t>> ownLevels;
    for (std::int32_t k = 0; k < own.LevelCount(); ++k)
        ownLevels.emplace_back(own.LevelMultiple(k), own.Level(k).Size());
    QCOMPARE(form.Results[2]->Levels, ownLevels);
    QVERIFY(form.Results[2]->Levels != form.Results[0]->Levels);
    // The window keeps one pyramid for the bars, not one with each result.
    for (const auto& result : form.Results) QVERIFY(result->Pyramid == nullptr);
}

void AnalysisThreadTest::aTypedStartWithoutAnEndCountsToTheLastBarStartedFromTheChart() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));
    form.CheckBox1->setChecked(true);
    form.CheckBox3->setChecked(true);
    form.MaskEdit1->setText(QStringLiteral("202401050300"));
    form.MaskEdit2->clear();
    // Ctrl+R reaches the window while the chart has the focus.
    form.N3Click();
    QVERIFY(QTest::qWaitForWindowExposed(form.Chart));
    QTest::keyClick(form.Chart->Chart, Qt::Key_R, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{1}, RunTimeoutMs);
    const TDateTime last = form.History.Bars.back().DateTime;
    QCOMPARE(TForm1::MaskedText(form.MaskEdit2), FormatDateTime(last, "yyyymmddhhnn"));
    QVERIFY(form.Results[0]->Range.WaveStart);
    QCOMPARE(form.Results[0]->Range.LastBar, 299);
    QCOMPARE(form.StatusBar1->currentMessage(),
             QStringLiteral("Конец не задан: счёт до последнего бара ") +
                 QString::fromStdString(FormatDateTime(last, "yyyy.mm.dd hh:nn")));
}

void AnalysisThreadTest::aFinishedRunIsCountedAgainWithoutReopeningTheFile() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{1}, RunTimeoutMs);
    QVERIFY(form.Button1->isEnabled());
    const SwingPyramid* pyramid = form.RunBars().KeptPyramid();
    QVERIFY(pyramid != nullptr);

    // Another range and point limit, started with Enter in the end date: the same pyramid is
    // searched, not built again, and the tree keeps the first result.
    form.CheckBox1->setChecked(true);
    form.CheckBox3->setChecked(false);
    form.MaskEdit2->setText(QStringLiteral("202401101200"));
    form.ComboBox1->setCurrentIndex(1);
    form.MaskEdit2->setFocus();
    QTest::keyClick(form.MaskEdit2, Qt::Key_Return);
    QVERIFY(!form.Button1->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{2}, RunTimeoutMs);
    QCOMPARE(form.RunBars().KeptPyramid(), pyramid);
    QCOMPARE(form.Results[1]->Levels, form.Results[0]->Levels);
    QCOMPARE(form.Results[1]->MaxPoints, 10);
    QVERIFY(form.Results[1]->Range.LastBar < form.Results[0]->Range.LastBar);
    QCOMPARE(form.TreeView1->topLevelItemCount(), 2);
    // The two results of one file tell their ranges and point limits apart beside their caption.
    QTreeWidgetItem* first = form.TreeView1->topLevelItem(0);
    QTreeWidgetItem* second = form.TreeView1->topLevelItem(1);
    for (const QTreeWidgetItem* root : {first, second}) {
        QCOMPARE(root->text(0), QStringLiteral("The Elliott's Waves (SMALL60.csv)"));
        QCOMPARE(root->text(1), QStringLiteral("открытый"));
        QCOMPARE(root->text(2), QStringLiteral("2024.01.01 00:00"));
    }
    QCOMPARE(first->text(7), QStringLiteral("до 16 точек"));
    QCOMPARE(second->text(3), QStringLiteral("2024.01.10 12:00"));
    QCOMPARE(second->text(7), QStringLiteral("до 10 точек"));
    QVERIFY2(second->toolTip(0).startsWith(
                 QStringLiteral("Бары 2024.01.01 00:00 – 2024.01.10 12:00, открытый счёт, до 10 точек")),
             qPrintable(second->toolTip(0)));

    // Ctrl+R counts once more; Enter in the point-limit box as well, but not while a run goes on.
    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(!form.Button1->isEnabled());
    form.ComboBox1->setFocus();
    QTest::keyClick(form.ComboBox1, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{3}, RunTimeoutMs);
    QCOMPARE(form.TreeView1->topLevelItemCount(), 3);
    QVERIFY(form.Button1->isEnabled());
    QCOMPARE(form.RunBars().KeptPyramid(), pyramid);
}

void AnalysisThreadTest::aDroppedResultIsFreedAndItsItemsForgotten() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    form.Edit2->setText(fixture.folder.Path() + QLatin1Char('/'));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const QString& name : {QStringLiteral("FIRST60.csv"), QStringLiteral("SECOND60.csv")}) {
        fixture.Load(name, SampleLines(300));
        form.Button1Click();
        QTRY_COMPARE_WITH_TIMEOUT(LastTopText(form), QStringLiteral("The Elliott's Waves (%1)").arg(name),
                                  RunTimeoutMs);
    }
    QCOMPARE(form.Results.size(), std::size_t{2});
    QTreeWidgetItem* first = form.TreeView1->topLevelItem(0);
    QTreeWidgetItem* second = form.TreeView1->topLevelItem(1);
    const AnalysisResult* kept = form.Results[1].get();
    const auto rightClick = [&form](QTreeWidgetItem* item) {
        form.TreeView1ContextPopup(form.TreeView1->visualItemRect(item).center());
    };

    // A count of the first result chosen, then its root's menu closed without a choice.
    first->setExpanded(true);
    QVERIFY(first->childCount() > 0);
    rightClick(first->child(0));
    QCOMPARE(form.SelectedNode, TForm1::NodeOf(first->child(0)));
    QVERIFY(fixture.dialogs.MenusOffered.empty());  // a count offers no menu
    rightClick(first);
    QCOMPARE(fixture.dialogs.MenusOffered, (std::vector<QStringList>{{QStringLiteral("Удалить результат")}}));
    QCOMPARE(form.Results.size(), std::size_t{2});

    fixture.dialogs.MenuChoices.push_back(QStringLiteral("Удалить результат"));
    rightClick(first);
    QCOMPARE(form.Results.size(), std::size_t{1});
    QCOMPARE(form.Results[0].get(), kept);
    QCOMPARE(form.TreeView1->topLevelItemCount(), 1);
    QCOMPARE(form.TreeView1->topLevelItem(0), second);
    QCOMPARE(form.LastClickedItem, nullptr);
    QCOMPARE(form.SelectedNode, nullptr);
    // The dropped result was the current one: the kept one's primary count shows instead.
    QCOMPARE(form.Memo1->toPlainText(), PrimaryText(*kept));

    // The other result goes on working: its count is chosen and written.
    second->setExpanded(true);
    QVERIFY(second->childCount() > 0);
    rightClick(second->child(0));
    QCOMPARE(form.SelectedNode, TForm1::NodeOf(second->child(0)));
    QVERIFY2(fixture.dialogs.Messages.isEmpty(), qPrintable(fixture.dialogs.Messages.join(QLatin1Char('|'))));
    QVERIFY(QFile::exists(fixture.folder.File(QStringLiteral("ResultAnalysisSECOND60.csv"))));
}

void AnalysisThreadTest::theRunSearchesAsChosenAndThePrimaryCountOfTheCurrentResultShows() {
    RunFixture fixture;
    QVERIFY2(fixture.Open(), "the shipped rules/modern75.rls could not be copied");
    TForm1& form = fixture.Form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300));
    QVERIFY(form.Memo1->toPlainText().isEmpty());

    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{1}, RunTimeoutMs);
    form.CheckBox4->setChecked(false);  // read at the next start only
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{2}, RunTimeoutMs);
    const AnalysisResult& extended = *form.Results[0];
    const AnalysisResult& literal = *form.Results[1];
    QCOMPARE(extended.Search, SearchMode::Extended);
    QCOMPARE(literal.Search, SearchMode::Literal);
    QVERIFY(!extended.Position->Child.empty() && !literal.Position->Child.empty());

    // The finished run is the current result: its first count is the primary, without a
    // confidence in a literal run.
    const QStringList lines = form.Memo1->toPlainText().split(QLatin1Char('\n'));
    const TNode& first = *literal.Position->Child.front();
    QVERIFY2(lines[0].startsWith(
                 QStringLiteral("Основной: %1 %2")
                     .arg(QString::fromStdString(first.Text), QString::fromStdString(first.Ptr->Formula))),
             qPrintable(lines[0]));
    QVERIFY(!lines[0].contains(QStringLiteral("уверенность")));
    QCOMPARE(form.Memo1->toPlainText(), PrimaryText(literal));

    // Any item of the earlier result brings its primary back, ranked by evidence.
    QTreeWidgetItem* earlier = form.TreeView1->topLevelItem(0);
    earlier->setExpanded(true);
    form.TreeView1->setCurrentItem(earlier->child(0));
    QCOMPARE(form.Memo1->toPlainText(), PrimaryText(extended));
    QVERIFY(form.Memo1->toPlainText().startsWith(QStringLiteral("Основной: ")));
    QVERIFY(form.Memo1->toPlainText().contains(QStringLiteral("уверенность")));
    form.TreeView1->setCurrentItem(form.TreeView1->topLevelItem(1));
    QCOMPARE(form.Memo1->toPlainText(), PrimaryText(literal));
    // The whole tree stays below.
    QCOMPARE(form.TreeView1->topLevelItem(1)->childCount(), static_cast<int>(literal.Position->Child.size()));
}

}  // namespace korvane::testing

static korvane::testing::RegisterAppTest<korvane::testing::AnalysisThreadTest> registerAnalysisThreadTest;

#include "AnalysisThreadTest.moc"

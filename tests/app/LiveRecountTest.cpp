// The window following its price file: bars appended on disk are loaded after the settle time,
// the run repeats with the same settings, and the new primary count is compared with the one
// before; a file that shrinks or goes leaves the results as they were.

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/ChartWidget.h"
#include "app/ChartWindow.h"
#include "app/PriceFileFollower.h"
#include "app/SavedAnalysisActions.h"

namespace korvane::testing {

class LiveRecountTest : public QObject {
    Q_OBJECT

private slots:
    void newBarsRepeatTheRunAndSayHowTheCountChanged();
    void theChosenStoryIsChosenAgainAndTheResultFileRewrittenUntilTheCountBreaks();
    void aReopenedWaveStartAnalysisRecountsAsAWaveStartRun();
    void newBarsGrowEveryFrameAndKeepTheFrameShown();
    void aFileThatShrinksOrGoesKeepsTheResults();
};

namespace {

constexpr int RunTimeoutMs = 60000;

// Hourly bars from 2009.01.02 00:00, each bar's prices all equal: from `from` to `to` in `count`
// steps, the first of them bar `first`.
QByteArray Leg(double from, double to, int count, int first) {
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) {
        const int bar = first + i - 1;
        const QByteArray price = QByteArray::number(from + (to - from) * i / count, 'g', 10);
        bytes += QStringLiteral("2009.01.%1,%2:00,")
                     .arg(2 + bar / 24, 2, 10, QLatin1Char('0'))
                     .arg(bar % 24, 2, 10, QLatin1Char('0'))
                     .toLatin1() +
                 price + ',' + price + ',' + price + ',' + price + ",1\r\n";
    }
    return bytes;
}

// A decline into 100, an impulse up to 175 and a decline to 120 with a bounce to 130: 33 bars.
QByteArray ImpulseBars() {
    const double points[] = {150, 100, 130, 112, 160, 145, 175, 120, 130};
    QByteArray bytes = Leg(150, 150, 1, 0);
    for (int p = 1; p < 9; ++p) bytes += Leg(points[p - 1], points[p], 4, 1 + 4 * (p - 1));
    return bytes;
}

void Append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Opens IMPULSE60.csv in a window with a short settle time and counts it once.
bool OpenAndCount(const WorkFolder& folder, RecordingDialogs& dialogs, TForm1& form) {
    form.Follower->SetSettleTime(100);
    dialogs.FilesToChoose.push_back(folder.Write(QStringLiteral("IMPULSE60.csv"), ImpulseBars()));
    if (!OpenFile(form)) return false;
    form.Button1Click();
    return QTest::qWaitFor([&] { return form.Work->Results().size() == 1; }, RunTimeoutMs);
}

// With KORVANE_SCREENSHOTS naming a folder, the window and the chart as they look now, as
// NAME-window.png and NAME-chart.png there (to be looked at; the test asserts nothing of them).
void Picture(TForm1& form, const char* name) {
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty()) return;
    form.N3Click();
    QTest::qWait(200);
    form.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("-window.png"));
    form.Chart->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("-chart.png"));
}

// The same, counted from the first bar as a wave start to the last bar.
bool OpenAndCountWaveStart(const WorkFolder& folder, RecordingDialogs& dialogs, TForm1& form) {
    form.Follower->SetSettleTime(100);
    dialogs.FilesToChoose.push_back(folder.Write(QStringLiteral("IMPULSE60.csv"), ImpulseBars()));
    if (!OpenFile(form)) return false;
    form.CheckBox1->setChecked(true);
    form.CheckBox1Click();
    form.CheckBox3->setChecked(true);
    form.MaskEdit1->setText(QStringLiteral("200901020000"));
    form.MaskEdit2->setText(QStringLiteral("200901030800"));
    form.Button1Click();
    return QTest::qWaitFor([&] { return form.Work->Results().size() == 1; }, RunTimeoutMs);
}

}  // namespace

void LiveRecountTest::newBarsRepeatTheRunAndSayHowTheCountChanged() {
    WorkFolder folder;
    QVERIFY(folder.CopyRuleLibrary());
    RecordingDialogs dialogs;
    {
        TForm1 form(dialogs);
        form.N8->setChecked(true);
        form.N8Click();
        form.N9->setChecked(true);
        form.N9Click();
    }
    TForm1 form(dialogs);  // both items come back checked from the settings
    QVERIFY(form.N8->isChecked());
    QVERIFY(form.N9->isChecked());
    // A range from the first bar as a wave start (the window's default) to the last bar.
    form.CheckBox1->setChecked(true);
    form.CheckBox1Click();
    QVERIFY(form.CheckBox3->isChecked());
    QVERIFY(OpenAndCount(folder, dialogs, form));
    form.MaskEdit1->setText(QStringLiteral("200901020000"));
    form.MaskEdit2->setText(QStringLiteral("200901030800"));  // the last bar
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Work->Results().size(), std::size_t{2}, RunTimeoutMs);
    QVERIFY2(form.Memo1->toPlainText().startsWith(QStringLiteral("Основной: RunningFlat 1-2-3>")),
             qPrintable(form.Memo1->toPlainText()));
    dialogs.Messages.clear();

    // Its primary count is a running flat whose wave C runs, with a target at 136.066. Four
    // bars up to 133: the same count, its wave C gone on; nothing to alert about. The re-count
    // takes the place of the run it re-counts.
    const AnalysisResult* counted = form.Work->Results().back().get();
    Append(folder.File(QStringLiteral("IMPULSE60.csv")), Leg(130, 133, 4, 33));
    QTRY_VERIFY_WITH_TIMEOUT(form.Work->Results().back().get() != counted, RunTimeoutMs);
    QCOMPARE(form.Work->Results().size(), std::size_t{2});
    QCOMPARE(form.TreeView1->topLevelItemCount(), 2);
    QCOMPARE(form.Work->History().Bars.size(), std::size_t{37});
    QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("Тот же счёт, волна C продолжилась"));
    QVERIFY2(form.Memo2->toPlainText().contains(QStringLiteral("Новых баров: 4, всего 37")),
             qPrintable(form.Memo2->toPlainText()));
    QVERIFY(form.Memo2->toPlainText().contains(QStringLiteral("Тот же счёт, волна C продолжилась")));
    // The range followed the last bar; its start stayed.
    QCOMPARE(TForm1::MaskedText(form.MaskEdit2), std::string("200901031200"));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit1), std::string("200901020000"));
    QCOMPARE(form.Work->Results().back()->Range.LastBar, 36);
    QCOMPARE(form.Work->Results().back()->Range.FirstBar, 0);
    QVERIFY(dialogs.Messages.isEmpty());

    // On to 140: wave C runs down from 175 and passed its target 136.066 on its way to 120,
    // before these bars; a bounce through it again is no target reached, and nothing alerts.
    counted = form.Work->Results().back().get();
    Append(folder.File(QStringLiteral("IMPULSE60.csv")), Leg(133, 140, 4, 37));
    QTRY_VERIFY_WITH_TIMEOUT(form.Work->Results().back().get() != counted, RunTimeoutMs);
    QCOMPARE(form.Work->Results().size(), std::size_t{2});
    QVERIFY2(!form.StatusBar1->currentMessage().contains(QStringLiteral("цель")),
             qPrintable(form.StatusBar1->currentMessage()));
    QVERIFY2(dialogs.Messages.isEmpty(), qPrintable(dialogs.Messages.join(QLatin1Char('|'))));

    // Every run kept its primary count in the history beside the settings, with the kind of run;
    // the second run, the first one's count of the same bars again, added no duplicate.
    const QList<QByteArray> history =
        ReadBytes(folder.File(QStringLiteral("history/IMPULSE60.csv.jsonl"))).trimmed().split('\n');
    QCOMPARE(history.size(), 3);
    QVERIFY(history.back().contains("\"time\":\"2009.01.03 16:00\""));
    QVERIFY2(history.back().contains("\"kind\":\"wave-start\""), history.back().constData());
}

void LiveRecountTest::theChosenStoryIsChosenAgainAndTheResultFileRewrittenUntilTheCountBreaks() {
    WorkFolder folder;
    QVERIFY(folder.CopyRuleLibrary());
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    form.Edit2->setText(folder.Path() + QLatin1Char('/'));
    form.N8->setChecked(true);
    QVERIFY(OpenAndCountWaveStart(folder, dialogs, form));
    QVERIFY(form.Work->Results().back()->Range.WaveStart);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A right click on the primary count writes the terminal's file and draws it.
    QTreeWidgetItem* root = form.TreeView1->topLevelItem(0);
    root->setExpanded(true);
    form.TreeView1->scrollToItem(root->child(0));
    form.TreeView1ContextPopup(form.TreeView1->visualItemRect(root->child(0)).center());
    const QString resultFile = folder.File(QStringLiteral("ResultAnalysisIMPULSE60.csv"));
    QVERIFY(QFile::exists(resultFile));
    QVERIFY(ReadBytes(resultFile).contains("RunningFlat"));
    QVERIFY(!form.Chart->Chart->Counts().empty());
    QVERIFY(QFile::remove(resultFile));
    const std::size_t barsBefore = form.Chart->Chart->Series().Bars.size();

    // A quiet append: the chart grows, the same story is chosen in the new tree, drawn again,
    // and the terminal's file is written anew with it.
    const AnalysisResult* counted = form.Work->Results().back().get();
    Append(folder.File(QStringLiteral("IMPULSE60.csv")), Leg(130, 133, 4, 33));
    QTRY_VERIFY_WITH_TIMEOUT(form.Work->Results().back().get() != counted, RunTimeoutMs);
    QCOMPARE(form.TreeView1->topLevelItemCount(), 1);
    QCOMPARE(form.Chart->Chart->Series().Bars.size(), barsBefore + 4);
    QVERIFY(form.LastClickedItem != nullptr);
    QCOMPARE(form.LastClickedItem->text(0), QStringLiteral("RunningFlat"));
    QVERIFY(form.LastClickedItem->font(0).bold());
    QCOMPARE(form.Work->ChosenResult(), form.Work->Results().back().get());
    QVERIFY(!form.Chart->Chart->Counts().empty());
    QTRY_VERIFY(QFile::exists(resultFile));
    QVERIFY(ReadBytes(resultFile).contains("RunningFlat"));
    Picture(form, "quiet-append");

    // Up through the running flat's start: the count breaks, which is told first; the story is
    // gone from the new tree, and the status bar says so.
    counted = form.Work->Results().back().get();
    Append(folder.File(QStringLiteral("IMPULSE60.csv")), Leg(133, 190, 6, 37));
    QTRY_VERIFY_WITH_TIMEOUT(form.Work->Results().back().get() != counted, RunTimeoutMs);
    const QString said = form.StatusBar1->currentMessage();
    QVERIFY2(said.startsWith(QStringLiteral("счёт сломан: выше ")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("(бар 2009.01.03 ")), qPrintable(said));
    Picture(form, "breaking-append");
}

void LiveRecountTest::aReopenedWaveStartAnalysisRecountsAsAWaveStartRun() {
    WorkFolder folder;
    QVERIFY(folder.CopyRuleLibrary());
    RecordingDialogs dialogs;
    const QString saved = folder.File(QStringLiteral("saved.json"));
    {
        TForm1 form(dialogs);
        QVERIFY(OpenAndCountWaveStart(folder, dialogs, form));
        QVERIFY(form.SavedAnalyses->Save(saved));
    }
    TForm1 form(dialogs);
    form.Follower->SetSettleTime(100);
    form.N8->setChecked(true);
    QVERIFY(!form.CheckBox1->isChecked());  // the window's own settings: a whole-file run
    QVERIFY(form.SavedAnalyses->Open(saved));
    QVERIFY(form.CheckBox1->isChecked());  // the controls show the reopened run's settings
    QVERIFY(form.CheckBox3->isChecked());
    const QByteArray historyBefore = ReadBytes(folder.File(QStringLiteral("history/IMPULSE60.csv.jsonl")));
    QCOMPARE(historyBefore.count('\n'), 1);  // reopening added no duplicate
    const AnalysisResult* reopened = form.Work->Results().back().get();
    Append(folder.File(QStringLiteral("IMPULSE60.csv")), Leg(130, 133, 4, 33));
    QTRY_VERIFY_WITH_TIMEOUT(form.Work->Results().back().get() != reopened, RunTimeoutMs);
    QVERIFY(form.Work->Results().back()->Range.WaveStart);
    QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("Тот же счёт, волна C продолжилась"));
}

void LiveRecountTest::newBarsGrowEveryFrameAndKeepTheFrameShown() {
    WorkFolder folder;
    QVERIFY(folder.CopyRuleLibrary());
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    form.Follower->SetSettleTime(100);
    const QByteArray walk = ReadBytes(QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/prices/WALK60.csv"));
    qsizetype cut = 0;  // after 1200 of its 1500 hourly bars
    for (int line = 0; line < 1200; ++line) cut = walk.indexOf('\n', cut) + 1;
    dialogs.FilesToChoose.push_back(folder.Write(QStringLiteral("WALK60.csv"), walk.left(cut)));
    QVERIFY(OpenFile(form));
    form.N3Click();
    QVERIFY(QTest::qWaitForWindowExposed(form.Chart));
    QCOMPARE(form.Chart->Frames().size(), std::size_t{2});  // H1 and H4
    QVERIFY(form.Chart->SelectFrame(form.Chart->Frames()[1].Frame));
    const std::size_t h4Bars = form.Chart->Frames()[1].History->Bars.size();

    Append(folder.File(QStringLiteral("WALK60.csv")), walk.mid(cut));
    QTRY_COMPARE_WITH_TIMEOUT(form.Work->History().Bars.size(), std::size_t{1500}, 10000);
    QCOMPARE(form.Chart->Frames()[0].History->Bars.size(), std::size_t{1500});
    QCOMPARE(form.Chart->Frames()[1].History->Bars.size(), h4Bars + 75);  // 300 hours more
    QCOMPARE(form.Chart->SelectedFrame().Name, std::string_view("H4"));
    QCOMPARE(form.Chart->ShownChart()->Series().Bars.size(), h4Bars + 75);
    QCOMPARE(form.Chart->Chart->Series().Bars.size(), std::size_t{1500});
}

void LiveRecountTest::aFileThatShrinksOrGoesKeepsTheResults() {
    WorkFolder folder;
    QVERIFY(folder.CopyRuleLibrary());
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    form.N8->setChecked(true);
    QVERIFY(OpenAndCount(folder, dialogs, form));
    const QString path = folder.File(QStringLiteral("IMPULSE60.csv"));

    // Caught half way through an export: fewer bars.
    folder.Write(QStringLiteral("IMPULSE60.csv"), Leg(150, 100, 5, 0));
    QTRY_VERIFY_WITH_TIMEOUT(form.StatusBar1->currentMessage().contains(QStringLiteral("меньше баров")),
                             10000);
    QVERIFY2(form.StatusBar1->currentMessage().endsWith(QStringLiteral("; результаты прежние")),
             qPrintable(form.StatusBar1->currentMessage()));
    QCOMPARE(form.Work->History().Bars.size(), std::size_t{33});

    QVERIFY(QFile::remove(path));
    QTRY_VERIFY_WITH_TIMEOUT(form.StatusBar1->currentMessage().contains(QStringLiteral("файл исчез")), 10000);
    QCOMPARE(form.Work->History().Bars.size(), std::size_t{33});
    QCOMPARE(form.Work->Results().size(), std::size_t{1});
    QVERIFY(dialogs.Messages.isEmpty());
}

static RegisterAppTest<LiveRecountTest> registered;

}  // namespace korvane::testing

#include "LiveRecountTest.moc"

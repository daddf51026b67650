// The window following its price file: bars appended on disk are loaded after the settle time,
// the run repeats with the same settings, and the new primary count is compared with the one
// before; a file that shrinks or goes leaves the results as they were.

#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>

#include "AppTestSupport.h"
#include "app/PriceFileFollower.h"

namespace korvane::testing {

class LiveRecountTest : public QObject {
    Q_OBJECT

private slots:
    void newBarsRepeatTheRunAndSayHowTheCountChanged();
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
    return QTest::qWaitFor([&] { return form.Results.size() == 1; }, RunTimeoutMs);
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
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{2}, RunTimeoutMs);
    QVERIFY2(form.Memo1->toPlainText().startsWith(QStringLiteral("Основной: RunningFlat 1-2-3>")),
             qPrintable(form.Memo1->toPlainText()));
    dialogs.Messages.clear();

    // Its primary count is a running flat whose wave C runs, with a target at 136.066. Four
    // bars up to 133: the same count, its wave C gone on; nothing to alert about.
    Append(folder.File(QStringLiteral("IMPULSE60.csv")), Leg(130, 133, 4, 33));
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{3}, RunTimeoutMs);
    QCOMPARE(form.History.Bars.size(), std::size_t{37});
    QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("Тот же счёт, волна C продолжилась"));
    QVERIFY2(form.Memo2->toPlainText().contains(QStringLiteral("Новых баров: 4, всего 37")),
             qPrintable(form.Memo2->toPlainText()));
    QVERIFY(form.Memo2->toPlainText().contains(QStringLiteral("Тот же счёт, волна C продолжилась")));
    // The range followed the last bar; its start stayed.
    QCOMPARE(TForm1::MaskedText(form.MaskEdit2), std::string("200901031200"));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit1), std::string("200901020000"));
    QCOMPARE(form.Results.back()->Range.LastBar, 36);
    QCOMPARE(form.Results.back()->Range.FirstBar, 0);
    QVERIFY(dialogs.Messages.isEmpty());

    // On to 140: the target of the count before is reached, and the user asked to hear of it.
    Append(folder.File(QStringLiteral("IMPULSE60.csv")), Leg(133, 140, 4, 37));
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{4}, RunTimeoutMs);
    QVERIFY2(form.StatusBar1->currentMessage().endsWith(QStringLiteral("; цель 136.066 достигнута")),
             qPrintable(form.StatusBar1->currentMessage()));
    QCOMPARE(dialogs.Messages.size(), 1);
    QCOMPARE(dialogs.Messages[0], form.StatusBar1->currentMessage());

    // Every run kept its primary count in the history beside the settings.
    const QList<QByteArray> history =
        ReadBytes(folder.File(QStringLiteral("history/IMPULSE60.csv.jsonl"))).trimmed().split('\n');
    QCOMPARE(history.size(), 4);
    QVERIFY(history.back().contains("\"time\":\"2009.01.03 16:00\""));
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
    QCOMPARE(form.History.Bars.size(), std::size_t{33});

    QVERIFY(QFile::remove(path));
    QTRY_VERIFY_WITH_TIMEOUT(form.StatusBar1->currentMessage().contains(QStringLiteral("файл исчез")), 10000);
    QCOMPARE(form.History.Bars.size(), std::size_t{33});
    QCOMPARE(form.Results.size(), std::size_t{1});

    // Replaced by a FIFO: said, never opened (the follower waited for a writer for good), and
    // the file that replaces the FIFO is followed again.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QTRY_VERIFY_WITH_TIMEOUT(form.StatusBar1->currentMessage().contains(QStringLiteral("a FIFO")), 10000);
    QCOMPARE(form.History.Bars.size(), std::size_t{33});
    QVERIFY(QFile::remove(path));
    folder.Write(QStringLiteral("IMPULSE60.csv"), ImpulseBars() + Leg(130, 140, 3, 33));
    QTRY_COMPARE_WITH_TIMEOUT(form.History.Bars.size(), std::size_t{36}, 10000);
    QVERIFY(dialogs.Messages.isEmpty());
}

static RegisterAppTest<LiveRecountTest> registered;

}  // namespace korvane::testing

#include "LiveRecountTest.moc"

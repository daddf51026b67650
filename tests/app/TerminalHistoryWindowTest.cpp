// "Файл › Открыть из терминала...": the history files of the terminals in a fake Wine prefix
// that HistoryFileWriter.h wrote, one opened with its terminal's files folder, and the live
// loop on it, where only closed bars count.

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <fstream>

#include "AppTestSupport.h"
#include "HistoryFileWriter.h"
#include "app/PriceFileFollower.h"
#include "app/TerminalHistoryDialog.h"

namespace korvane::testing {

// Opens MetaTrader 4 history files through the window and checks what the list offers, what gets
// loaded and when a followed file is counted again. The first test lays fake terminals into a work
// folder, points WINEPREFIX at them and drives the dialog from the OnDialog hook. The second loads
// one file and then changes its bytes on disk while the window follows it. Each builds its own
// folder, dialogs and window; the environment variable is process-wide, so a guard object puts it
// back.
class TerminalHistoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opensAHistoryFileAndPointsTheResultAtItsTerminal();
    void aFollowedHistoryFileRecountsWhenABarCloses();
};

namespace {

constexpr int RunTimeoutMs = 60000;

// $WINEPREFIX for one test.
class WinePrefix {
public:
    // The initialisers read the old value before the body overwrites it. Whether it was set is
    // kept apart, because qgetenv gives an empty array for an unset variable as well as for an
    // empty one.
    explicit WinePrefix(const QString& prefix)
        : had_(qEnvironmentVariableIsSet("WINEPREFIX")), old_(qgetenv("WINEPREFIX")) {
        qputenv("WINEPREFIX", prefix.toLocal8Bit());
    }
    // A failed QVERIFY returns from the test function, and the destructor restores the variable on
    // that way out too.
    ~WinePrefix() {
        if (had_)
            qputenv("WINEPREFIX", old_);
        else
            qunsetenv("WINEPREFIX");
    }

private:
    bool had_;
    QByteArray old_;
};

// The rows of the dialog's list as "terminal / server / symbol period bars last".
QStringList Rows(const QTreeWidget& files) {
    QStringList rows;
    // The iterator accepts only a non-const tree; nothing is changed through it. It visits a
    // parent before its children.
    for (QTreeWidgetItemIterator item(const_cast<QTreeWidget*>(&files)); *item; ++item) {
        QStringList path;
        for (const QTreeWidgetItem* up = *item; up; up = up->parent()) path.prepend(up->text(0));
        // Empty columns still add their spaces: a terminal or server row ends in three, and an
        // unreadable file's row in two after its message.
        rows << path.join(QStringLiteral(" / ")) + QLatin1Char(' ') + (*item)->text(1) + QLatin1Char(' ') +
                    (*item)->text(2) + QLatin1Char(' ') + (*item)->text(3);
    }
    return rows;
}

}  // namespace

void TerminalHistoryWindowTest::opensAHistoryFileAndPointsTheResultAtItsTerminal() {
    WorkFolder folder;
    QVERIFY(folder.CopyRuleLibrary());
    const std::filesystem::path prefix = std::filesystem::path(folder.Path().toStdString()) / "wine";
    const FakeTerminals terminals = WriteFakeTerminals(prefix);
    const WinePrefix wine(QString::fromStdString(prefix.string()));
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    QCOMPARE(form.N10->text(), QStringLiteral("Открыть из терминала..."));

    const std::filesystem::path eurusd =
        terminals.ProgramFilesTerminal / "history" / "Broker-Demo" / "EURUSD60.hst";
    QStringList rows;
    // Starts as true, so the check after the load also fails if the dialog never came up.
    bool openBefore = true;
    // QVERIFY returns no value and cannot be used in a lambda that returns bool. A failed step
    // returns false instead, which cancels the dialog, and the comparisons after it then fail.
    dialogs.OnDialog = [&](QDialog& shown) {
        auto& dialog = static_cast<TerminalHistoryDialog&>(shown);
        rows = Rows(*dialog.Files);
        QPushButton* open = dialog.findChild<QPushButton*>(QStringLiteral("Open"));
        openBefore = open->isEnabled();
        // An unreadable file cannot be chosen; a readable one can.
        if (dialog.Choose(terminals.ProgramFilesTerminal / "history" / "Broker-Demo" / "BROKEN60.hst"))
            return false;
        if (!dialog.Choose(eurusd) || !open->isEnabled()) return false;
        // Only with this variable set is a picture of the dialog saved, to the path it holds; the
        // outcome of the test does not depend on it.
        if (const QByteArray picture = qgetenv("KORVANE_DIALOG_PICTURE"); !picture.isEmpty()) {
            dialog.resize(dialog.sizeHint().expandedTo(QSize(640, 420)));
            dialog.grab().save(QString::fromLocal8Bit(picture));
        }
        return true;
    };
    form.N10Click();
    QVERIFY(WaitForLoad(form));
    QVERIFY(!openBefore);
    const QString program = QString::fromStdString(terminals.ProgramFilesTerminal.string());
    const QString appData = QString::fromStdString(terminals.AppDataTerminal.string());
    QCOMPARE(rows, (QStringList{
                       program + QStringLiteral("   "),
                       program + QStringLiteral(" / Broker-Demo   "),
                       program + QStringLiteral(" / Broker-Demo / EURUSD H1 120 2024.03.04 21:00"),
                       program + QStringLiteral(" / Broker-Demo / GBPUSD D1 30 2024.03.29 00:00"),
                       program + QStringLiteral(" / Broker-Demo / BROKEN60.hst не читается  "),
                       appData + QStringLiteral("   "),
                       appData + QStringLiteral(" / Other-Server   "),
                       appData + QStringLiteral(" / Other-Server / USDJPY M15 1 2024.02.29 00:00"),
                   }));

    QCOMPARE(form.History.Bars.size(), std::size_t{120});
    QCOMPARE(form.History.PriceDigits, 5);
    QCOMPARE(form.History.SymbolFileName, std::string("EURUSD60.csv"));
    QCOMPARE(form.StatusBar1->currentMessage(),
             QStringLiteral("EURUSD60.csv: MetaTrader 4 history, баров: 120"));
    // The file came from the terminal's history folder, but the edit must point to MQL4/Files of
    // the same terminal.
    QCOMPARE(form.Edit2->text(),
             QString::fromStdString((terminals.ProgramFilesTerminal / "MQL4" / "Files").string()) +
                 QLatin1Char('/'));
    QVERIFY2(dialogs.Messages.isEmpty(), qPrintable(dialogs.Messages.join('\n')));

    // Cancelled: nothing changes.
    dialogs.OnDialog = [](QDialog&) { return false; };
    form.N10Click();
    QCOMPARE(form.History.Bars.size(), std::size_t{120});
}

void TerminalHistoryWindowTest::aFollowedHistoryFileRecountsWhenABarCloses() {
    WorkFolder folder;
    QVERIFY(folder.CopyRuleLibrary());
    HistoryFileSpec spec{401, "EURUSD", 60, 5, SampleHistoryBars(121)};
    // The last of 121 bars is held back, so the file starts with 120 and this one can be appended
    // later as the new bar.
    const HistoryBar next = spec.Bars.back();
    spec.Bars.pop_back();
    const QString path =
        folder.Write(QStringLiteral("EURUSD60.hst"), QByteArray::fromStdString(HistoryFileBytes(spec)));
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    form.N8->setChecked(true);
    form.Follower->SetSettleTime(100);
    dialogs.FilesToChoose.push_back(path);
    QVERIFY(OpenFile(form));
    form.Button1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{1}, RunTimeoutMs);

    // The terminal rewrites the forming bar's record at each tick: no re-count.
    const auto rewriteLast = [&](double close) {
        // Works on a copy, so each rewrite starts from the bar as first written; the high is
        // raised where the new close would exceed it.
        HistoryBar last = spec.Bars.back();
        last.Close = close;
        last.High = std::max(last.High, close);
        // Opening for both reading and writing keeps the content; writing alone would empty the
        // file.
        std::fstream file(path.toStdString(), std::ios::in | std::ios::out | std::ios::binary);
        // Skips 148 bytes and then 60 for each earlier bar: with 120 bars the last record starts
        // at 148 + 60 * 119 = 7288.
        file.seekp(static_cast<std::streamoff>(148 + 60 * (spec.Bars.size() - 1)));
        file << HistoryRecordBytes(401, last);
    };
    for (const double close : {1.1, 1.2, 1.15}) {
        rewriteLast(close);
        QTest::qWait(150);
    }
    // Gives a late re-count time to show itself before the check that there was none.
    QTest::qWait(400);
    QCOMPARE(form.Results.size(), std::size_t{1});
    QCOMPARE(form.History.Bars.size(), std::size_t{120});

    // A new record: the bar before it closed, and the file is counted again.
    {
        // The block closes the stream, so the record is on disk before the wait begins.
        std::ofstream file(path.toStdString(), std::ios::app | std::ios::binary);
        file << HistoryRecordBytes(401, next);
    }
    QTRY_COMPARE_WITH_TIMEOUT(form.Results.size(), std::size_t{2}, RunTimeoutMs);
    QCOMPARE(form.History.Bars.size(), std::size_t{121});
    // Index 119 is the bar that was still forming; it must carry the last close written to it, not
    // the one first loaded.
    QCOMPARE(form.History.Bars[119].Close, 1.15);
    QVERIFY2(form.Memo2->toPlainText().contains(QStringLiteral("Новых баров: 1, всего 121")),
             qPrintable(form.Memo2->toPlainText()));
}

static RegisterAppTest<TerminalHistoryWindowTest> registered;

}  // namespace korvane::testing

#include "TerminalHistoryWindowTest.moc"

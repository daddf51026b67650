// "Проверка на шум..." in the window: the test runs behind a progress dialog that can cancel
// it, and its verdict, with the walk-forward's where one was saved, shows under a top count.

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/NoiseTestAction.h"

namespace korvane::testing {

// Drives one window through three calls of the noise test in a fixed order: refused before a price
// file is counted, run to its end with few copies, then cancelled with many. The verdict text is
// taken from the status bar after the second call and is the thread through the rest: it must
// appear as a line of the details under the top count, and must still be the stored note after the
// cancelled call.
class NoiseTestWindowTest : public QObject {
    Q_OBJECT

private slots:
    void theVerdictShowsUnderTheTopCountAndACancelledTestKeepsNone();
};

void NoiseTestWindowTest::theVerdictShowsUnderTheTopCountAndACancelledTestKeepsNone() {
    WorkFolder folder;
    QVERIFY(folder.CopyRuleLibrary());
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    form.Edit2->setText(folder.Path() + QLatin1Char('/'));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.N11->text(), QStringLiteral("Проверка на шум..."));
    // With no file loaded and nothing counted, the call returns false and tells why in exactly one
    // message.
    QVERIFY(!form.NoiseTests->Run());
    QCOMPARE(dialogs.Messages.size(), 1);
    QVERIFY(dialogs.Messages.front().startsWith(QStringLiteral("Проверка на шум не начата")));

    dialogs.FilesToChoose.push_back(folder.Write(QStringLiteral("SMALL60.csv"), SampleLines(300)));
    QVERIFY(OpenFile(form));
    form.Button1Click();
    QVERIFY(QTest::qWaitFor([&] { return form.Results.size() == 1; }, 300000));
    // A walk-forward saved for this file, as `evaluate --save` leaves it.
    QDir(folder.Path()).mkpath(QStringLiteral("history"));
    folder.Write(QStringLiteral("history/SMALL60.csv.evaluation.json"),
                 R"({"symbol_file": "SMALL60.csv", "variant": "open-both", "searches": [{"search": "extended",
                 "groups": [{"kind": "all", "anchors": 10, "targets": 3, "random_walk_targets": 4.2}]}]})");

    NoiseTestSettings settings;
    settings.Copies = 4;
    QVERIFY(form.NoiseTests->Run(settings));
    // Kept as a copy, since the cancelled run below puts its own text in the status bar.
    const QString verdict = form.StatusBar1->currentMessage();
    // With 4 copies the number beaten can only be 0 to 4, and either outcome passes.
    QVERIFY2(verdict.contains(QRegularExpression(QStringLiteral("^(не )?сильнее шума: [0-4] из 4"))),
             qPrintable(verdict));
    QTreeWidgetItem* root = form.TreeView1->topLevelItem(0);
    // The item must be expanded and scrolled into view first, because visualItemRect gives an
    // empty rectangle for a hidden item and the click would miss it.
    root->setExpanded(true);
    QTreeWidgetItem* top = root->child(0);
    form.TreeView1->scrollToItem(top);
    form.TreeView1ContextPopup(form.TreeView1->visualItemRect(top).center());
    const QStringList details = form.Memo2->toPlainText().split(QLatin1Char('\n'));
    QVERIFY2(details.contains(verdict), qPrintable(details.join(QLatin1Char('|'))));
    // The shares come from the saved groups: 3 targets of 10 anchors is 30 %, and 4.2 of 10 is 42
    // %.
    QVERIFY(details.contains(QStringLiteral(
        "на истории файла цели пришли раньше отмены в 30 % случаев; у случайного блуждания 42 %")));

    // The dialog's cancel button stops a long test; the earlier verdict stays the one kept.
    QTimer press;
    // Run returns only when the test has ended, so the press has to come from a timer firing while
    // it is under way; ticks that find no dialog do nothing.
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto* dialog = form.findChild<QProgressDialog*>(QStringLiteral("NoiseTestProgress"))) {
            if (!qEnvironmentVariableIsEmpty("KORVANE_SCREENSHOT_DIR")) {
                form.grab().save(qEnvironmentVariable("KORVANE_SCREENSHOT_DIR") + "/noise-window.png");
                dialog->grab().save(qEnvironmentVariable("KORVANE_SCREENSHOT_DIR") + "/noise-dialog.png");
            }
            dialog->cancel();
        }
    });
    press.start(200);
    settings.Copies = 5000;
    // A cancelled run still returns true, unlike one that could not start.
    QVERIFY(form.NoiseTests->Run(settings));
    press.stop();
    QVERIFY2(form.StatusBar1->currentMessage().startsWith(QStringLiteral("проверка на шум прервана: ")),
             qPrintable(form.StatusBar1->currentMessage()));
    QCOMPARE(form.NoiseTests->NotesFor(*form.Results.front()).front(), verdict.toStdString());
}

}  // namespace korvane::testing

static korvane::testing::RegisterAppTest<korvane::testing::NoiseTestWindowTest> registerNoiseTestWindowTest;

#include "NoiseTestWindowTest.moc"

// Opening price files: the status line names the loaded file's format, and a load runs off the
// window thread, showing its progress when it is slow.

#include <sys/stat.h>

#include <QAction>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>

#include "AppTestSupport.h"
#include "data/DateTime.h"

namespace korvane::testing {

class PriceLoadTest : public QObject {
    Q_OBJECT

private slots:
    void theStatusLineNamesTheFormatOfTheLoadedFile();
    void aSlowLoadShowsItsProgressWhileTheWindowGoesOn();
    void closingTheWindowAbandonsALoad();
};

namespace {

// Minute bars from 2024.01.01 as the terminal exports them.
std::string MinuteBars(int count) {
    std::string bytes;
    for (int minute = 0; minute < count; ++minute) {
        bytes += FormatDateTime(EncodeDateTime(2024, 1, 1, 0, 0, 0) + minute / 1440.0, "yyyy.mm.dd,hh:nn") +
                 ",1.10001,1.10002,1.10000,1.10001,7\r\n";
    }
    return bytes;
}

// A named pipe in `folder`: the loader gets from it only what a test writes.
QString Pipe(const WorkFolder& folder, const QString& name) {
    const QString pipe = folder.File(name);
    return ::mkfifo(pipe.toLocal8Bit().constData(), 0600) == 0 ? pipe : QString();
}

}  // namespace

void PriceLoadTest::theStatusLineNamesTheFormatOfTheLoadedFile() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    dialogs.Messages.clear();
    const QString formats = QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/prices/formats/");
    const std::pair<QString, QString> files[] = {
        {folder.Write(QStringLiteral("GOOD60.csv"), SampleLines(20)),
         QStringLiteral("GOOD60.csv: MetaTrader 4, баров: 20")},
        {formats + QStringLiteral("MT5WALK60.csv"),
         QStringLiteral("MT5WALK60.csv: MetaTrader 5, баров: 120")},
        {formats + QStringLiteral("VENDOR1440.csv"), QStringLiteral("VENDOR1440.csv: CSV, баров: 80")},
    };
    for (const auto& [file, status] : files) {
        dialogs.FilesToChoose.push_back(file);
        QVERIFY(OpenFile(form));
        QCOMPARE(form.StatusBar1->currentMessage(), status);
    }
    QVERIFY(dialogs.Messages.isEmpty());

    // A file that fails leaves the loaded one and its line.
    dialogs.FilesToChoose.push_back(
        folder.Write(QStringLiteral("BAD.csv"), "Date,Open,High,Low,Close\r\n2024-01-01,1.1,x,1.0,1.05\r\n"));
    QVERIFY(OpenFile(form));
    QCOMPARE(dialogs.Messages.size(), 1);
    QVERIFY2(dialogs.Messages[0].contains(QStringLiteral("BAD.csv:2:")), qPrintable(dialogs.Messages[0]));
    QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("VENDOR1440.csv: CSV, баров: 80"));
    QCOMPARE(form.Work->History().SymbolFileName, std::string("VENDOR1440.csv"));
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(form.N2->isEnabled());
}

void PriceLoadTest::aSlowLoadShowsItsProgressWhileTheWindowGoesOn() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    dialogs.FilesToChoose.push_back(folder.Write(QStringLiteral("GOOD60.csv"), SampleLines(20)));
    QVERIFY(OpenFile(form));
    QVERIFY(form.Button1->isEnabled());

    // A pipe hands the loader the file as slowly as this test writes it.
    const QString pipe = Pipe(folder, QStringLiteral("SLOW1.csv"));
    QVERIFY(!pipe.isEmpty());
    constexpr int Bars = 20000;
    const std::string bytes = MinuteBars(Bars);
    // The writer hands over half the file, then the rest once the window has shown the progress
    // (or after half a minute, so that a load on the window thread ends too, and fails here).
    std::atomic<bool> goOn{false};
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::ofstream out(pipe.toStdString(), std::ios::binary);  // waits for the loader to open it
        out << bytes.substr(0, bytes.size() / 2) << std::flush;
        for (int wait = 0; wait < 3000 && !goOn; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        out << bytes.substr(bytes.size() / 2);
        written = true;
    });
    bool halfWritten = false;
    bool openingOrCountingOffered = true;
    std::string historyDuringLoad;
    bool progressShown = false;
    // Runs on the window thread while the load goes on.
    QTimer::singleShot(0, &form, [&] {
        openingOrCountingOffered = form.N2->isEnabled() || form.Button1->isEnabled();
        historyDuringLoad = form.Work->History().SymbolFileName;
        const auto shown = [&] {
            return form.StatusBar1->currentMessage().startsWith(QStringLiteral("Загрузка SLOW1.csv: ")) &&
                   form.StatusBar1->currentMessage().endsWith(QStringLiteral(" КБ"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 20000);
        progressShown = true;
        halfWritten = !written;
        goOn = true;
    });
    dialogs.FilesToChoose.push_back(pipe);
    QVERIFY(OpenFile(form));
    goOn = true;
    writer.join();

    QVERIFY(progressShown);
    QVERIFY(halfWritten);
    QVERIFY(!openingOrCountingOffered);
    QCOMPARE(historyDuringLoad, std::string("GOOD60.csv"));
    QCOMPARE(form.Work->History().Bars.size(), std::size_t{Bars});
    QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("SLOW1.csv: MetaTrader 4, баров: 20000"));
    QVERIFY(form.N2->isEnabled());
    QVERIFY(form.Button1->isEnabled());
}

void PriceLoadTest::closingTheWindowAbandonsALoad() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    dialogs.Messages.clear();
    dialogs.FilesToChoose.push_back(folder.Write(QStringLiteral("GOOD60.csv"), SampleLines(20)));
    QVERIFY(OpenFile(form));
    const QString pipe = Pipe(folder, QStringLiteral("SLOW1.csv"));
    QVERIFY(!pipe.isEmpty());

    // The writer hands over a part of the file, the rest once the window is closed, until the
    // abandoned load stops reading (a pipe without a reader fails the write instead of ending
    // the process).
    const std::string bytes = MinuteBars(40000);
    std::atomic<bool> closed{false};
    void (*const previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        std::ofstream out(pipe.toStdString(), std::ios::binary);
        out << bytes.substr(0, 300000) << std::flush;
        for (int wait = 0; wait < 3000 && !closed; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        out << bytes.substr(300000);
    });
    bool loadingWhenClosed = false;
    QTimer::singleShot(0, &form, [&] {
        loadingWhenClosed = !form.N2->isEnabled();
        form.close();
        closed = true;
    });
    dialogs.FilesToChoose.push_back(pipe);
    QVERIFY(OpenFile(form));
    closed = true;
    writer.join();
    std::signal(SIGPIPE, previous);

    QVERIFY(loadingWhenClosed);
    QCOMPARE(form.Work->History().SymbolFileName, std::string("GOOD60.csv"));
    QCOMPARE(form.Work->History().Bars.size(), std::size_t{20});
    QCOMPARE(form.StatusBar1->currentMessage(), QStringLiteral("GOOD60.csv: MetaTrader 4, баров: 20"));
    QVERIFY(dialogs.Messages.isEmpty());
}

}  // namespace korvane::testing

static korvane::testing::RegisterAppTest<korvane::testing::PriceLoadTest> registerPriceLoadTest;

#include "PriceLoadTest.moc"

// The chart window's time frames: the frames offered for a loaded file, switching between them
// with each frame's own count drawn a degree apart, the agreement in the title, and another
// export of the symbol read as one more frame.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <algorithm>

#include "AppTestSupport.h"
#include "app/ChartWindow.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"

namespace korvane::testing {
namespace {

// Drops whatever the rule reader reports, so a library that failed to load shows up only through
// the checks of the tests.
class NoMessages : public MessageSink {
public:
    void Message(const std::string&) override {}
};

QString Fixture(const char* name) {
    return QStringLiteral(KORVANE_SOURCE_DIR "/tests/fixtures/prices/") + QLatin1String(name);
}

QStringList FrameNames(const ChartWindow& window) {
    QStringList names;
    // The length is passed along with the data, so the conversion does not rely on a terminating
    // zero.
    for (const FrameHistory& frame : window.Frames())
        names << QString::fromUtf8(frame.Frame.Name.data(), static_cast<qsizetype>(frame.Frame.Name.size()));
    return names;
}

QStringList ButtonTexts(const ChartWindow& window) {
    QStringList texts;
    for (const QAbstractButton* button : window.FrameButtons->buttons()) texts << button->text();
    return texts;
}

}  // namespace

class ChartFramesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so a test may cut history_ down without
    // affecting the next one. The windows are locals of the tests and are gone before the library
    // and the history are replaced here.
    void init() {
        library_ = std::make_unique<RuleLibrary>();
        NoMessages sink;
        LoadRuleFile(*library_, KORVANE_SOURCE_DIR "/rules/modern75.rls", sink);
        history_ = PriceHistory{};
        LoadPriceFile(Fixture("WALK60.csv").toStdString(), history_);
    }

    void switchingAFrameShowsItsOwnCountADegreeApart() {
        ChartWindow window(history_, nullptr, library_.get());
        QCOMPARE(FrameNames(window), QStringList({"H1", "H4"}));
        QCOMPARE(ButtonTexts(window), QStringList({"H1", "H4"}));
        QCOMPARE(window.SelectedFrame().Name, "H1");
        QCOMPARE(window.ShownChart(), window.Chart);
        QCOMPARE(window.Chart->DegreeOffset(), 0);
        window.show();

        // Button ids follow the order of the frames: 0 is H1, 1 is H4.
        window.FrameButtons->button(1)->click();
        QCOMPARE(window.SelectedFrame().Name, "H4");
        ChartWidget* h4 = window.ShownChart();
        QVERIFY(h4 != window.Chart);
        QCOMPARE(h4->Series().Bars.size(), std::size_t{375});
        QCOMPARE(h4->DegreeOffset(), 2);
        // The counts arrive some time after the switch, so the check is repeated while events are
        // processed. It must pass before front() below may be called.
        QTRY_VERIFY_WITH_TIMEOUT(!h4->Counts().empty(), 60000);
        // H4 writes its top count one degree above H1's (1): its waves' labels are in brackets.
        const ChartCount& top = h4->Counts().front();
        QVERIFY(top.TopCount);
        QStringList topLabels;
        for (const ChartPoint& point : top.Points) {
            // Point 0 is where the count starts, not the end of a wave, so it has no wave label to
            // look for.
            if (point.Point > 0) topLabels << QStringLiteral("[%1]").arg(QString::fromStdString(point.Label));
        }
        int bracketed = 0;
        for (const ChartWidget::Label& label : h4->ComposeLabels())
            bracketed += topLabels.contains(label.Text);
        // One match is enough: ComposeLabels need not return a label for every point, for instance
        // for those out of view.
        QVERIFY(bracketed > 0);
        // H4 is the last of the two frames, so there is no higher one to agree with and the text
        // names it the highest period instead.
        QVERIFY(window.windowTitle().endsWith(QStringLiteral(" — H4: старший период")));
        QCOMPARE(window.AgreementLine->text(), QStringLiteral("H4: старший период"));
        QVERIFY(window.CountTable->rowCount() > 0);

        // Selecting in code must bring back the original chart widget and also move the checked
        // button.
        QVERIFY(window.SelectFrame(*FindTimeFrame("H1")));
        QCOMPARE(window.ShownChart(), window.Chart);
        QVERIFY(window.FrameButtons->button(0)->isChecked());
        // `korvane-cli frames` says the same of this file: both running waves fall.
        QTRY_VERIFY_WITH_TIMEOUT(
            window.windowTitle().endsWith(QStringLiteral("H1 согласуется с H4: волны идут в одну сторону")),
            60000);
        // D1 is a known time frame but is not offered for this file, so the call is refused and H1
        // stays selected.
        QVERIFY(!window.SelectFrame(*FindTimeFrame("D1")));
        QCOMPARE(window.SelectedFrame().Name, "H1");
    }

    void aWaveStartPickedOnAHigherFrameLandsOnTheLoadedBarOfItsExtreme() {
        ChartWindow window(history_, nullptr, library_.get());
        window.show();
        window.FrameButtons->button(1)->click();
        ChartWidget* h4 = window.ShownChart();
        // The spies watch the loaded file's chart while the signals below are emitted on the H4
        // chart, so a recorded signal proves that the window translated the bar and passed it on.
        QSignalSpy starts(window.Chart, &ChartWidget::WaveStartChosen);
        QSignalSpy ends(window.Chart, &ChartWidget::WaveEndChosen);
        const std::vector<TBar>& fours = h4->Series().Bars;
        const std::vector<TBar>& hours = history_.Bars;
        // The H4 bar of the file's lowest low, picked as a trough: the hour that made that low.
        const auto lowest = std::min_element(fours.begin(), fours.end(),
                                             [](const TBar& a, const TBar& b) { return a.Low < b.Low; });
        const auto frameBar = static_cast<std::int32_t>(lowest - fours.begin());
        // The flag tells a peak (true) from a trough (false), and so whether the High or the Low
        // of the H4 bar is traced to its hour.
        emit h4->WaveStartChosen(frameBar, false);
        QCOMPARE(starts.count(), 1);
        const auto hour = starts.at(0).at(0).value<std::int32_t>();
        QCOMPARE(hours[static_cast<std::size_t>(hour)].Low, lowest->Low);
        QVERIFY(hours[static_cast<std::size_t>(hour)].DateTime >= lowest->DateTime);
        // Dates count in days, so 4.0 / 24 is four hours. For an H4 bar starting at 08:00 the
        // hours 08:00 to 11:00 pass and 12:00 does not.
        QVERIFY(hours[static_cast<std::size_t>(hour)].DateTime < lowest->DateTime + 4.0 / 24);
        QVERIFY2(window.StatusLine->text().startsWith(QStringLiteral("Начало волны: бар H1 ")),
                 qPrintable(window.StatusLine->text()));
        QVERIFY(window.StatusLine->text().contains(QStringLiteral("минимум бара H4")));
        // An end on a peak: the hour of that bar's high.
        emit h4->WaveEndChosen(0, true);
        QCOMPARE(ends.count(), 1);
        QCOMPARE(hours[static_cast<std::size_t>(ends.at(0).at(0).value<std::int32_t>())].High, fours[0].High);
        // Still the one from before: choosing an end must not be reported as a start too.
        QCOMPARE(starts.count(), 1);
    }

    void anotherExportOfTheSymbolIsOneMoreFrame() {
        ChartWindow window(history_, nullptr, library_.get());
        // An empty string means the file was accepted; otherwise the text says why not. An
        // accepted frame also becomes the selected one, as checked below.
        QCOMPARE(window.AddFrameFile(Fixture("WALK1440.csv")), QString());
        QCOMPARE(FrameNames(window), QStringList({"H1", "H4", "D1"}));
        QCOMPARE(window.SelectedFrame().Name, "D1");
        QCOMPARE(window.ShownChart()->Series().Bars.size(), std::size_t{1200});
        QCOMPARE(window.Chart->DegreeOffset(), 0);
        // D1 has offset 1 here while H4 has 2 in the first test, so the offset does not simply
        // grow with the length of the frame.
        QCOMPARE(window.ShownChart()->DegreeOffset(), 1);

        // A file of another symbol is refused with a text naming both files, and the frames stay
        // as they were.
        const QString error = window.AddFrameFile(Fixture("INDEX1440.csv"));
        QVERIFY2(
            error.contains(QStringLiteral("INDEX1440.csv")) && error.contains(QStringLiteral("WALK60.csv")),
            qPrintable(error));
        QCOMPARE(FrameNames(window), QStringList({"H1", "H4", "D1"}));

        // A new file starts afresh with its own frames.
        history_.Bars.resize(50);
        // The window reads history_ itself but has to be told that it changed. Fifty hours make
        // only about 13 four-hour bars, and H4 is no longer offered; the added D1 goes as well.
        window.HistoryChanged();
        QCOMPARE(FrameNames(window), QStringList({"H1"}));
        QVERIFY(window.FrameButtons->buttons().isEmpty());
        QCOMPARE(window.ShownChart(), window.Chart);
        QCOMPARE(window.Chart->DegreeOffset(), 0);
    }

    // The same file offers H4 in the first test, so it is the missing library, not a lack of bars,
    // that leaves H1 alone here.
    void withoutARuleLibraryOnlyTheFilesFrameIsOffered() {
        ChartWindow window(history_);
        QCOMPARE(FrameNames(window), QStringList({"H1"}));
        QVERIFY(window.FrameButtons->buttons().isEmpty());
        QVERIFY(window.AgreementText().isEmpty());
    }

private:
    // Held by pointer so that init can swap in an empty library before loading the rules; the
    // windows get only a plain pointer to it.
    std::unique_ptr<RuleLibrary> library_;
    PriceHistory history_;
};

namespace {
// Its constructor adds the class to AppTests() before main runs; nothing else uses the object.
const RegisterAppTest<ChartFramesTest> registered;
}

}  // namespace korvane::testing

#include "ChartFramesTest.moc"

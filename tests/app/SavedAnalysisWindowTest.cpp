// "Сохранить анализ...", "Открыть анализ..." and "Отчёт..." in the window: a round trip restores
// the tree, the chosen count and the chart; a changed price file is asked about; a file that
// cannot be opened leaves the window as it was.

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/ChartWindow.h"
#include "app/SavedAnalysisActions.h"
#include "documents/SavedAnalysisFile.h"

namespace korvane::testing {
namespace {

// Drives the window through saving, reopening and reporting an analysis, with file choices and
// answers fed in by a dialog recorder. SessionFixture keeps one work folder and one recorder while
// its window is replaced, so what the next window shows can have come only from disk. Each test
// loads price lines, counts, saves, and then compares a fresh window with what was noted from the
// earlier one. The tree is compared as lists of texts, because its items die with their window.
// Open has to succeed before the window is used, since the other helpers dereference it.
constexpr int RunTimeoutMs = 300000;

// A window in its own folder with the shipped rule library, a price file loaded and one run done.
class SessionFixture {
public:
    // Returns false when the rule library cannot be copied; no window exists then, so a caller
    // must stop there.
    bool Open() {
        if (!folder.CopyRuleLibrary()) return false;
        Reopen();
        return true;
    }
    void Reopen() {
        // The old window is destroyed first. Assigning the new one directly would build it while
        // the old one still lived, because the assignment frees the old object last.
        form_.reset();
        form_ = std::make_unique<TForm1>(dialogs);
        // A window without a settings file starts with a default terminal path, so the work folder
        // is put in its place here.
        form_->Edit2->setText(folder.Path() + QLatin1Char('/'));
    }
    TForm1& Form() { return *form_; }
    // The path is queued before the open command runs, because the dialog takes its answer from
    // FilesToChoose; an empty queue acts as a cancel.
    bool Load(const QString& name, const QByteArray& bytes) {
        dialogs.FilesToChoose.push_back(folder.Write(name, bytes));
        return OpenFile(*form_);
    }
    // Runs the analysis and waits for its result.
    bool Count() {
        // The size is taken before the click, so the wait is for one more result whether or not
        // earlier runs left some. qWaitFor keeps handling events, which lets the run's result
        // reach the window.
        const std::size_t before = form_->Work->Results().size();
        form_->Button1Click();
        return QTest::qWaitFor([&] { return form_->Work->Results().size() == before + 1; }, RunTimeoutMs);
    }
    void RightClick(QTreeWidgetItem* item) {
        // visualItemRect answers in viewport coordinates, so the item is brought into view before
        // its centre is taken. The handler is called directly, without a mouse event.
        form_->TreeView1->scrollToItem(item);
        form_->TreeView1ContextPopup(form_->TreeView1->visualItemRect(item).center());
    }

    WorkFolder folder;
    RecordingDialogs dialogs;

private:
    // Declared last and so destroyed first: the window goes before the dialogs it was built with
    // and the folder it works in.
    std::unique_ptr<TForm1> form_;
};

// The texts from the result root down to `item`.
QStringList PathTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (; item != nullptr; item = item->parent()) texts.prepend(item->text(0));
    return texts;
}

// Every item's text under `item` that is filled in, depth first, indented by depth.
QStringList TreeTexts(const QTreeWidgetItem* item, int depth = 0) {
    // A star marks bold text, so comparing two lists also compares which items are bold. A bold
    // "X" two levels down becomes "  X*".
    QStringList texts{QString(depth, QLatin1Char(' ')) + item->text(0) + (item->font(0).bold() ? "*" : "")};
    for (int i = 0; i < item->childCount(); ++i) texts << TreeTexts(item->child(i), depth + 1);
    return texts;
}

}  // namespace

class SavedAnalysisWindowTest : public QObject {
    Q_OBJECT

private slots:
    void aSavedAnalysisReopensWithTheSameTreeChoiceAndChart();
    void aChangedPriceFileIsAskedAboutAndNoLeavesTheWindowAsItWas();
    void aFileThatCannotBeOpenedIsNamedAndChangesNothing();
    void theReportIsWrittenOfTheChosenCount();
};

void SavedAnalysisWindowTest::aSavedAnalysisReopensWithTheSameTreeChoiceAndChart() {
    SessionFixture fixture;
    QVERIFY(fixture.Open());
    QVERIFY(fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300)));
    TForm1& form = fixture.Form();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(fixture.Count());
    QVERIFY(fixture.Count());  // a second tree, which keeps no choice
    QTreeWidgetItem* root = form.TreeView1->topLevelItem(0);
    root->setExpanded(true);
    QVERIFY(root->childCount() > 0);
    // A count below a wave of the first top count: the path goes two degrees down.
    QTreeWidgetItem* top = root->child(0);
    top->setExpanded(true);
    QTreeWidgetItem* chosen = nullptr;
    // Takes the first wave that has counts below it, and then the last of those, so that a path
    // restored with first children only would not match.
    for (int k = 0; k < top->childCount() && chosen == nullptr; ++k) {
        if (top->child(k)->childCount() > 0) chosen = top->child(k)->child(top->child(k)->childCount() - 1);
    }
    QVERIFY(chosen != nullptr);
    fixture.RightClick(chosen);
    form.Chart->Degrees->setValue(3);
    // Four different fractional values, so a bound that was swapped, rounded or left at its
    // default shows up after reopening.
    form.Chart->Chart->SetView(12.5, 140.25, 1.0801, 1.1302);
    const QStringList chosenPath = PathTexts(form.LastClickedItem);
    const QStringList tree = TreeTexts(root);
    const std::size_t counts = form.Chart->Chart->Counts().size();
    const QString saved = fixture.folder.File(QStringLiteral("saved.json"));
    QVERIFY(form.SavedAnalyses->Save(saved));

    // From here on form, root, top and chosen refer to a destroyed window; only the copied texts
    // and numbers may be used.
    fixture.Reopen();
    TForm1& again = fixture.Form();
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY(again.SavedAnalyses->Open(saved));
    QVERIFY2(fixture.dialogs.Messages.isEmpty(), qPrintable(fixture.dialogs.Messages.join(QLatin1Char('|'))));
    // The price file and the rules are as they were when saved, so there is nothing to ask about.
    QVERIFY(fixture.dialogs.Questions.isEmpty());
    QCOMPARE(again.Work->PriceFile().string(),
             fixture.folder.File(QStringLiteral("SMALL60.csv")).toStdString());
    QCOMPARE(again.Work->History().Bars.size(), std::size_t{300});
    QCOMPARE(again.TreeView1->topLevelItemCount(), 2);
    QCOMPARE(PathTexts(again.LastClickedItem), chosenPath);
    QCOMPARE(TreeTexts(again.TreeView1->topLevelItem(0)), tree);
    QVERIFY(again.TreeView1->topLevelItem(1)->font(0).bold() == false);
    QCOMPARE(again.Chart->Degrees->value(), 3);
    QCOMPARE(again.Chart->Chart->ShownDegrees(), 3);
    QCOMPARE(again.Chart->Chart->Counts().size(), counts);
    const ChartGeometry& view = again.Chart->Chart->Geometry();
    QCOMPARE(view.FirstBar(), 12.5);
    QCOMPARE(view.BarSpan(), 140.25);
    QCOMPARE(view.PriceLow(), 1.0801);
    QCOMPARE(view.PriceHigh(), 1.1302);
    // Saved again, the analysis is the same file but for the time of saving.
    const QString resaved = fixture.folder.File(QStringLiteral("resaved.json"));
    QVERIFY(again.SavedAnalyses->Save(resaved));
    SavedAnalysis first = ReadSavedAnalysis(saved.toStdString());
    SavedAnalysis second = ReadSavedAnalysis(resaved.toStdString());
    // The two files were saved at different moments. With the time made equal, the texts must
    // match in everything else they hold.
    second.SavedAt = first.SavedAt;
    QCOMPARE(SavedAnalysisText(second), SavedAnalysisText(first));
    QCOMPARE(first.Runs.size(), std::size_t{2});
    // The path leaves out the root: top count, wave and chosen count make 3, while PathTexts gives
    // 4 texts for the same item.
    QCOMPARE(first.Runs[0].ChosenPath.size(), std::size_t{3});
    QVERIFY(first.Runs[1].ChosenPath.empty());
}

void SavedAnalysisWindowTest::aChangedPriceFileIsAskedAboutAndNoLeavesTheWindowAsItWas() {
    SessionFixture fixture;
    QVERIFY(fixture.Open());
    QVERIFY(fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300)));
    QVERIFY(fixture.Count());
    const QString saved = fixture.folder.File(QStringLiteral("saved.json"));
    QVERIFY(fixture.Form().SavedAnalyses->Save(saved));
    // One line fewer under the same name, written after saving, makes the file differ from the one
    // the analysis was counted on.
    fixture.folder.Write(QStringLiteral("SMALL60.csv"), SampleLines(299));

    fixture.Reopen();
    TForm1& form = fixture.Form();
    // Three different sizes tell the outcomes apart: 100 bars mean the window was left alone, 299
    // the changed file, 300 the file as it was saved.
    QVERIFY(fixture.Load(QStringLiteral("OTHER60.csv"), SampleLines(100)));
    QVERIFY(fixture.Count());
    fixture.dialogs.Answers = {false};
    QVERIFY(!form.SavedAnalyses->Open(saved));
    QCOMPARE(fixture.dialogs.Questions.size(), 1);
    const QString question = fixture.dialogs.Questions.front();
    QVERIFY2(
        question.contains(QStringLiteral("файл цен ") + fixture.folder.File(QStringLiteral("SMALL60.csv")) +
                          QStringLiteral(": было ")),
        qPrintable(question));
    // The rule library was not touched, so the question must name the price file alone.
    QVERIFY2(!question.contains(QStringLiteral("библиотека правил")), qPrintable(question));
    QCOMPARE(form.Work->History().Bars.size(), std::size_t{100});
    QCOMPARE(form.TreeView1->topLevelItemCount(), 1);
    QCOMPARE(form.Work->PriceFile().filename().string(), std::string("OTHER60.csv"));

    fixture.dialogs.Answers = {true};
    QVERIFY(form.SavedAnalyses->Open(saved));
    QCOMPARE(form.Work->History().Bars.size(), std::size_t{299});
    // The saved file holds one run and the tree goes from one root to two, so opening adds to the
    // results already there.
    QCOMPARE(form.TreeView1->topLevelItemCount(), 2);
    // The restored result carries the history as the file is now, not the 300 bars it was first
    // counted on.
    QCOMPARE(form.Work->Results().back()->History->Bars.size(), std::size_t{299});
}

void SavedAnalysisWindowTest::aFileThatCannotBeOpenedIsNamedAndChangesNothing() {
    SessionFixture fixture;
    QVERIFY(fixture.Open());
    QVERIFY(fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300)));
    QVERIFY(fixture.Count());
    const QString saved = fixture.folder.File(QStringLiteral("saved.json"));
    QVERIFY(fixture.Form().SavedAnalyses->Save(saved));
    const QByteArray text = ReadBytes(saved);
    // Each spoiled file is made from a valid one with a single change, so it can fail for that
    // reason only. The copy is needed because replace edits the array in place.
    const QString newer = fixture.folder.Write(
        QStringLiteral("newer.json"), QByteArray(text).replace("korvane-session/1", "korvane-session/2"));
    const QString damaged = fixture.folder.Write(QStringLiteral("damaged.json"), text.left(50));
    const QString gone = fixture.folder.Write(
        QStringLiteral("gone.json"),
        QByteArray(text).replace(QFile::encodeName(fixture.folder.File(QStringLiteral("SMALL60.csv"))),
                                 QFile::encodeName(fixture.folder.File(QStringLiteral("GONE60.csv")))));

    fixture.Reopen();
    TForm1& form = fixture.Form();
    QVERIFY(fixture.Load(QStringLiteral("OTHER60.csv"), SampleLines(100)));
    QVERIFY(fixture.Count());
    const QStringList tree = TreeTexts(form.TreeView1->topLevelItem(0));
    // The last case names a file that was never written; its message need only contain the name.
    const struct {
        QString file;
        QString says;
    } cases[] = {
        {newer, QStringLiteral("более новой версией Korvane")},
        {damaged, QStringLiteral("not a readable saved analysis")},
        {gone, QStringLiteral("нет файла цен ") + fixture.folder.File(QStringLiteral("GONE60.csv"))},
        {fixture.folder.File(QStringLiteral("none.json")), QStringLiteral("none.json")},
    };
    for (const auto& c : cases) {
        // Cleared in each round, so a size of 1 means one message for this case alone.
        fixture.dialogs.Messages.clear();
        QVERIFY(!form.SavedAnalyses->Open(c.file));
        QCOMPARE(fixture.dialogs.Messages.size(), 1);
        const QString message = fixture.dialogs.Messages.front();
        QVERIFY2(message.startsWith(QStringLiteral("Анализ ") + c.file + QStringLiteral(" не открыт: ")),
                 qPrintable(message));
        QVERIFY2(message.contains(c.says), qPrintable(message));
        QCOMPARE(form.Work->History().Bars.size(), std::size_t{100});
        QCOMPARE(form.TreeView1->topLevelItemCount(), 1);
        QCOMPARE(TreeTexts(form.TreeView1->topLevelItem(0)), tree);
    }
}

void SavedAnalysisWindowTest::theReportIsWrittenOfTheChosenCount() {
    SessionFixture fixture;
    QVERIFY(fixture.Open());
    QVERIFY(fixture.Load(QStringLiteral("SMALL60.csv"), SampleLines(300)));
    TForm1& form = fixture.Form();
    QVERIFY(fixture.Count());
    const QString picture = fixture.folder.File(QStringLiteral("report.png"));
    // A count was made but none is chosen: the report is refused with a message, and no file may
    // be left behind.
    QVERIFY(!form.SavedAnalyses->Report(picture));
    QCOMPARE(fixture.dialogs.Messages.size(), 1);
    QVERIFY(fixture.dialogs.Messages.front().contains(QStringLiteral("выберите счёт")));
    QVERIFY(!QFile::exists(picture));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeWidgetItem* root = form.TreeView1->topLevelItem(0);
    root->setExpanded(true);
    fixture.RightClick(root->child(0));
    QVERIFY(form.SavedAnalyses->Report(picture));
    const QImage page(picture);
    QVERIFY(!page.isNull());
    // Ink on the page: the bars, the count and the text are there.
    int dark = 0;
    // Every second pixel both ways samples a quarter of the page, and more than 1 in 200 samples
    // must be dark. A page of 1000 by 800 gives 200000 samples and needs over 1000 dark ones.
    for (int y = 0; y < page.height(); y += 2) {
        for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 160 ? 1 : 0;
    }
    QVERIFY2(dark > page.width() * page.height() / 4 / 200, qPrintable(QString::number(dark)));
    // The suffix decides the format: the same call with .pdf must give a file that begins with the
    // PDF signature.
    QVERIFY(form.SavedAnalyses->Report(fixture.folder.File(QStringLiteral("report.pdf"))));
    QVERIFY(ReadBytes(fixture.folder.File(QStringLiteral("report.pdf"))).startsWith("%PDF"));
}

}  // namespace korvane::testing

static korvane::testing::RegisterAppTest<korvane::testing::SavedAnalysisWindowTest>
    registerSavedAnalysisWindowTest;

#include "SavedAnalysisWindowTest.moc"

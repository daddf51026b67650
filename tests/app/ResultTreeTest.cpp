// The result tree and the right click, on a small hand-made candidate tree: lazy filling,
// wave labels, shared nodes, the marked path, the export and the details.

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <array>
#include <string>

#include "AppTestSupport.h"
#include "app/ChartWindow.h"
#include "data/DateTime.h"
#include "rules/RuleLibrary.h"
#include "search/CandidateTree.h"

namespace korvane::testing {
namespace {

// The top count C1 "Impulse" (1<-2-3-4-5>) with Z4 under its waves 1 and 3 (one shared node)
// and Z1, Z2, Z3 under its wave 2; a second top count C2 without subdivisions. Bars are hourly
// from 2024.01.01 00:00.
struct SampleTree {
    // The rule library's texts, which the counts' rule lines point to.
    const std::array<std::string, 4> ruleTexts{"Волна 3 не самая короткая", "", "Wave 5 truncation", "B < A"};

    // Builds the tree from the top down, because each Add needs its parent node. Position nodes, a
    // start or a wave number with a null description, alternate with count nodes, which carry a
    // TWaves_5. The rule lines keep the addresses of this object's own ruleTexts, so they hold
    // only while this SampleTree stays alive where it is.
    SampleTree() {
        // Twelve bars, hours 0 to 11, so a bar index in IWave equals the hour in the expected
        // times. Every price is 1, which keeps the bars below both targets of C1, 1.7 and 1.85.
        for (int hour = 0; hour < 12; ++hour)
            history.Bars.push_back(TBar{EncodeDateTime(2024, 1, 1, hour, 0, 0), 1, 1, 1, 1});
        history.SymbolFileName = "TEST.csv";
        history.PriceDigits = 2;
        const TPatternDescription* impulse = tree.Keep(Pattern("Impulse", {"1", "2", "3", "4", "5"}));
        const TPatternDescription* zigzag = tree.Keep(Pattern("Zigzag", {"A", "B", "C"}));

        // The unnamed root only carries the position. The tests hand `position` to the window, and
        // its children are the top counts C1 and C2.
        TNode* root = tree.NewNode("", nullptr);
        position = root->Add(tree, "1", nullptr);

        // Points 0 and 5 stay at value 0 and bar 0, matching the open ends "1<" and "5>" of the
        // formula. The fixed points 1 to 4 lie on bars 2, 4, 6 and 8. This difference lets the
        // tests tell the first fixed point (02:00) from the start of the range (00:00).
        TWaves_5 top;
        top.s = "Impulse";
        top.Formula = "1<-2-3-4-5>";
        top.VWave = {0, 1.2, 1.1, 1.5, 1.3, 0};
        top.IWave = {0, 2, 4, 6, 8, 0};
        top.WaveArr = impulse;
        // The scores have more digits than are displayed, so the tests also pin the rounding to
        // two decimals: 123.456 becomes 123.46 and 0.125 becomes 0.13.
        top.PatternScore = 123.456;
        top.PatternProbability = 40;
        top.ValueFibo = 1.5;
        top.TimeFibo = 2.25;
        top.ProportionFibo = 0.125;
        top.Fibonacci = 3.75;
        // The flag selects the sign before a rule in the details: false gives "V", true gives "?".
        // The two empty texts, one for each flag, must produce no line at all.
        top.RlsStr = {
            {&ruleTexts[0], false}, {&ruleTexts[1], false}, {&ruleTexts[1], true}, {&ruleTexts[2], true}};
        top.Targets = {"1.7", "1.85"};
        c1 = position->Add(tree, "Impulse", tree.Keep(std::move(top)));
        // The index is the wave number, so waves[0] stays null and waves[2] is wave 2.
        for (int k = 1; k <= 5; ++k) waves[k] = c1->Add(tree, std::to_string(k), nullptr);

        // Builds a zigzag of four points on consecutive bars. With start 1.3 and startBar 3 the
        // prices are 1.3, 1.31, 1.28 and 1.33 on bars 3 to 6. The expected export lines below are
        // worked out from these offsets, so a change here has to be carried over to them.
        auto zig = [&](const char* formula, double start, int startBar) {
            TWaves_5 w;
            w.s = "Zigzag";
            w.Formula = formula;
            w.VWave = {start, start + 0.01, start - 0.02, start + 0.03, 0, 0};
            w.IWave = {startBar, startBar + 1, startBar + 2, startBar + 3, 0, 0};
            w.WaveArr = zigzag;
            w.RlsStr = {{&ruleTexts[3], false}};
            return tree.Keep(std::move(w));
        };
        z4 = waves[1]->Add(tree, "Zigzag", zig("1-2-3", 1.0, 0));
        waves[3]->Child.push_back(z4);  // a memo hit: the same node under two waves
        z1 = waves[2]->Add(tree, "Zigzag", zig("1-2-3", 1.2, 2));
        z2 = waves[2]->Add(tree, "Zigzag", zig("1-2-3>", 1.25, 2));
        z3 = waves[2]->Add(tree, "Zigzag", zig("1<-2-3", 1.3, 3));
        // z4 is listed once although it hangs under two waves; a second round would give the
        // shared node its three waves twice.
        for (TNode* z : {z1, z2, z3, z4}) {
            for (const char* k : {"1", "2", "3"}) z->Add(tree, k, nullptr);
        }

        // No points are set for C2, so its export line is just "0 5 Impulse", with " Select" when
        // it is chosen. That keeps the tests that only care about the file's place short.
        TWaves_5 second;
        second.s = "Impulse";
        second.Formula = "1-2-3-4-5";
        second.WaveArr = impulse;
        c2 = position->Add(tree, "Impulse", tree.Keep(std::move(second)));
        for (const char* k : {"1", "2", "3", "4", "5"}) c2->Add(tree, k, nullptr);
    }

    // The node pointers below refer to nodes made through this tree. Nothing here deletes them,
    // and they must not be used after the sample is gone.
    CandidateTree tree;
    PriceHistory history;
    TNode* position = nullptr;
    TNode* c1 = nullptr;
    TNode* c2 = nullptr;
    TNode* waves[6] = {};
    TNode *z1 = nullptr, *z2 = nullptr, *z3 = nullptr, *z4 = nullptr;
};

// Reads the first column of the direct children in their displayed order. It opens nothing, so it
// shows just what has been filled so far.
QStringList ChildTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
}

// A shown window with the sample's result root, like the one a finished run appends.
struct ShownTree {
    // Messages from the form's construction are cleared so that the tests count only their own.
    // The history is set by hand because no run has loaded one; its file name ends up in the name
    // of the result file. The form keeps working with `dialogs` and the sample's nodes, so both
    // have to outlive this object.
    explicit ShownTree(RecordingDialogs& dialogs, SampleTree& sample) : form(dialogs) {
        dialogs.Messages.clear();
        form.History = sample.history;
        root = new QTreeWidgetItem(form.TreeView1,
                                   QStringList{QStringLiteral("The Elliott's Waves (TEST.csv)")});
        form.PopulateItem(root, sample.position);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    // Opens the path to `item` so that it can be clicked, and right-clicks it.
    void RightClick(QTreeWidgetItem* item) {
        // Items inside closed parents have no visible rectangle to click. Expanding the ancestors
        // also fires the lazy filling, but the item itself is left as it is, because the right
        // click toggles it and the tests check the outcome.
        for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
            parent->setExpanded(true);
        }
        // visualItemRect gives viewport coordinates, so the item is scrolled into view before its
        // centre is taken. The handler is called directly with that point; no mouse event is sent.
        form.TreeView1->scrollToItem(item);
        form.TreeView1ContextPopup(form.TreeView1->visualItemRect(item).center());
    }

    // The form's tree widget owns `root` as its top-level item, so the pointer is not deleted here
    // and is valid only as long as the form.
    TForm1 form;
    QTreeWidgetItem* root = nullptr;
};

// The sample tree shown, its result files going into a folder of their own.
struct ExportingTree {
    // The member order matters: `shown` is built from references to `dialogs` and `sample`, so it
    // is declared after them and destroyed before them. The folder text ends in a separator here;
    // the form without one has its own test.
    ExportingTree() : shown(dialogs, sample) { shown.form.Edit2->setText(folder.Path() + QLatin1Char('/')); }

    WorkFolder folder;
    RecordingDialogs dialogs;
    SampleTree sample;
    ShownTree shown;
};

// The file ends each line with CR LF, so splitting leaves an empty piece after the last one, which
// is dropped. An empty file gives an empty list.
QStringList ResultLines(const QString& path) {
    QStringList lines = QString::fromUtf8(ReadBytes(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The count lines of a result file: after the time stamp, before the lines about their levels.
QStringList CountLines(const QString& path) {
    // Comment lines are removed from the end only. One that stood between two counts would stay in
    // the list and make the comparison fail.
    QStringList lines = ResultLines(path).mid(1);
    while (!lines.isEmpty() && lines.last().startsWith(QStringLiteral("//"))) lines.removeLast();
    return lines;
}

// The leading depth number is missing on purpose, since it depends on the export: the tests
// prepend "1" when subdivisions follow and "0" when the depth limit cuts them off. The open points
// 0 and 5 do not appear, only points 1 to 4, and the targets close the line.
const QString C1Line = QStringLiteral(
    " 5 Impulse 1 1.2 2024.01.01 02:00 2 1.1 2024.01.01 04:00 3 1.5 2024.01.01 06:00 4 1.3 2024.01.01 08:00"
    " Targets 1.7 1.85");
// Made from zig("1-2-3", 1.0, 0): all four points are fixed, on bars 0 to 3. The leading 0 says
// that no deeper counts follow.
const QString Z4Line = QStringLiteral(
    "0 3 Zigzag 0 1 2024.01.01 00:00 A 1.01 2024.01.01 01:00 B 0.98 2024.01.01 02:00 C 1.03 2024.01.01 "
    "03:00");
// Made from zig("1<-2-3", 1.3, 3). The ending " Select" belongs to the chosen count alone, so this
// constant fits only an export made while Z3 is selected and collected.
const QString Z3Line = QStringLiteral(
    "0 3 Zigzag 0 1.3 2024.01.01 03:00 A 1.31 2024.01.01 04:00 B 1.28 2024.01.01 05:00 C 1.33 2024.01.01 "
    "06:00"
    " Select");

}  // namespace

// Qt Test runs the private slots as test functions. Each one builds its own sample and window, so
// marks, choices and files do not carry over between them. The class is declared in a .cpp file,
// which is why its .moc file has to be included at the end.
class ResultTreeTest : public QObject {
    Q_OBJECT

private slots:
    void itemsAreFilledOneLevelAheadWithoutDuplicates();
    void rightClickOnACountMarksItsPathExportsAndShowsIt();
    void theDepthLimitAndMaximumLevelBoundTheExport();
    void rightClickOnAPositionItemExportsButKeepsTheDetails();
    void rightClickOnAResultRootOnlyUnmarksAndToggles();
    void aMissingFolderIsSaidAtSavingAndAtTheFirstExportOnly();
    void aFolderTextWithoutSeparatorTakesTheFileInside();
    void aDriveLetterFolderIsWrittenInsideTheWinePrefix();
    void selectingACountShowsItWithoutChoosingOrWriting();
    void columnsTellEachCountAndEveryControlSaysWhatItDoes();
    void theConfidenceColumnMarksThePanelsCountsAndSortsThem();
};

// The window is not shown here, because filling depends on the expansion alone. PopulateItem adds
// one level of children; expanding an item then fills the children of its children, so that an
// expand button is known before it is needed.
void ResultTreeTest::itemsAreFilledOneLevelAheadWithoutDuplicates() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    SampleTree sample;
    TForm1 form(dialogs);
    auto* root =
        new QTreeWidgetItem(form.TreeView1, QStringList{QStringLiteral("The Elliott's Waves (TEST.csv)")});
    form.PopulateItem(root, sample.position);
    QCOMPARE(ChildTexts(root), (QStringList{"Impulse", "Impulse"}));
    QCOMPARE(TForm1::NodeOf(root->child(0)), sample.c1);
    QCOMPARE(TForm1::NodeOf(root->child(1)), sample.c2);
    QCOMPARE(root->child(0)->childCount(), 0);

    // Opening the root gives each count its waves, labelled as the pattern names them.
    for (int round = 0; round < 2; ++round) {
        // The second round opens the same item again. Had the filling run twice, the lists would
        // show each wave double.
        root->setExpanded(true);
        QTreeWidgetItem* c1 = root->child(0);
        // The nodes are named "1" to "5"; the marks "<" and ">" come from the count's formula,
        // "1<-2-3-4-5>". C2, whose formula has no open ends, shows the plain numbers.
        QCOMPARE(ChildTexts(c1), (QStringList{"1<", "2", "3", "4", "5>"}));
        QCOMPARE(ChildTexts(root->child(1)), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(TForm1::NodeOf(c1->child(1)), sample.waves[2]);
        QCOMPARE(c1->child(1)->childCount(), 0);
        root->setExpanded(false);
    }

    // Opening a count gives its waves their counts; a shared count shows under both waves.
    QTreeWidgetItem* c1 = root->child(0);
    // The loop above left the root closed. Its waves are already filled, so opening it again must
    // not change them.
    root->setExpanded(true);
    for (int round = 0; round < 2; ++round) {
        c1->setExpanded(true);
        QCOMPARE(ChildTexts(c1->child(0)), (QStringList{"Zigzag"}));
        QCOMPARE(ChildTexts(c1->child(1)), (QStringList{"Zigzag", "Zigzag", "Zigzag"}));
        QCOMPARE(TForm1::NodeOf(c1->child(1)->child(2)), sample.z3);
        // Z4 is one node shown by two separate items, under wave 1 and under wave 3, so NodeOf
        // gives the same pointer for both.
        QCOMPARE(TForm1::NodeOf(c1->child(0)->child(0)), sample.z4);
        QCOMPARE(TForm1::NodeOf(c1->child(2)->child(0)), sample.z4);
        // Waves without counts get no expand button.
        QCOMPARE(c1->child(3)->childCount(), 0);
        QCOMPARE(c1->child(3)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
        c1->setExpanded(false);
    }
    QVERIFY(!root->font(0).bold());
}

// Follows one right click through everything it touches: the choice in the nodes, the bold path,
// the selection, the exported file and the details. A second click on C1 then shows that the first
// path is taken back.
void ResultTreeTest::rightClickOnACountMarksItsPathExportsAndShowsIt() {
    ExportingTree exporting;
    auto& [folder, dialogs, sample, shown] = exporting;
    TForm1& form = shown.form;

    shown.root->setExpanded(true);
    QTreeWidgetItem* c1 = shown.root->child(0);
    c1->setExpanded(true);
    QTreeWidgetItem* z3 = c1->child(1)->child(2);
    shown.RightClick(z3);

    QVERIFY(dialogs.Messages.isEmpty());
    // Select is the zero-based index of the chosen count among a wave's children: Z1 is 0, Z2 is 1
    // and Z3 is 2.
    QCOMPARE(sample.waves[2]->Select, 2);
    QVERIFY(z3->font(0).bold());
    QVERIFY(c1->font(0).bold());
    // Only the counts on the path turn bold. The wave between C1 and Z3 and the result root stay
    // plain.
    QVERIFY(!c1->child(1)->font(0).bold());
    QVERIFY(!shown.root->font(0).bold());
    QCOMPARE(form.SelectedNode, sample.z3);
    QCOMPARE(form.LastClickedItem, z3);
    QCOMPARE(form.TreeView1->currentItem(), z3);
    QVERIFY(z3->isExpanded());
    QCOMPARE(form.Export.MaxDepth, 2);
    QVERIFY(form.Export.ExportList.empty());

    const QStringList lines = ResultLines(folder.File(QStringLiteral("ResultAnalysisTEST.csv")));
    QVERIFY2(lines[0].startsWith(QStringLiteral("//Modify: ")), qPrintable(lines[0]));
    // The order is C1, then one count for each wave that has any: Z4 for wave 1, the chosen Z3 for
    // wave 2, Z4 again for wave 3. Waves 4 and 5 have no counts and add no line.
    QCOMPARE(lines.mid(1, 4), (QStringList{QStringLiteral("1") + C1Line, Z4Line, Z3Line, Z4Line}));
    // Then what the terminal may draw of the levels: C1's targets, neither reached by the bars.
    QVERIFY2(lines.mid(5).contains(QStringLiteral("//Passed 2 0 0")), qPrintable(lines.join('|')));

    // The lines the window has always shown, then the label, times, targets and levels.
    QCOMPARE(form.Memo2->toPlainText(),
             QStringLiteral("Zigzag\n\nScore: 0.00\n\nProbability: 0.00\nFiboPriceScore: "
                            "0.00\nFiboTimeScore: 0.00\nFiboProportionalScore: "
                            "0.00\nFibonacci: 0.00\nПравила:\nV B < A\n\nМетка: 1<-2-3\nНачало: 2024.01.01 "
                            "03:00\nКонец: 2024.01.01 06:00"));
    shown.RightClick(c1);
    // Both times are 00:00 because points 0 and 5 of C1 hold bar 0. The two empty rule texts leave
    // no line. Only the beginning is compared, so what follows the targets is not pinned here.
    QVERIFY2(form.Memo2->toPlainText().startsWith(QStringLiteral(
                 "Impulse\n\nScore: 123.46\n\nProbability: 40.00\nFiboPriceScore: 1.50\nFiboTimeScore: "
                 "2.25\nFiboProportionalScore: 0.13\nFibonacci: 3.75\nПравила:\nV Волна 3 не самая "
                 "короткая\n? Wave 5 truncation\n\nМетка: 1<-2-3-4-5>\nНачало: 2024.01.01 00:00\nКонец: "
                 "2024.01.01 00:00\nЦели волны 5:\n  1.70 — не пройдена\n  1.85 — не пройдена")),
             qPrintable(form.Memo2->toPlainText()));
    // The earlier path is unmarked: its choice went back to the first count.
    QCOMPARE(sample.waves[2]->Select, 0);
    QVERIFY(!z3->font(0).bold());
    QVERIFY(c1->font(0).bold());
    QCOMPARE(form.SelectedNode, sample.c1);
}

// With the limit text at 1 only the top count is collected; the check box then overrides the limit
// while the text still says 1.
void ResultTreeTest::theDepthLimitAndMaximumLevelBoundTheExport() {
    ExportingTree exporting;
    auto& [folder, dialogs, sample, shown] = exporting;
    TForm1& form = shown.form;
    const QString resultFile = folder.File(QStringLiteral("ResultAnalysisTEST.csv"));
    shown.root->setExpanded(true);
    QTreeWidgetItem* c1 = shown.root->child(0);
    c1->setExpanded(true);
    QTreeWidgetItem* z1 = c1->child(1)->child(0);

    form.MaskEdit3->setText(QStringLiteral("1"));
    shown.RightClick(z1);
    // Z1 lies on the second count level, below the limit, so C1 is the whole export. Its leading
    // number becomes 0 because no subdivisions follow it.
    QCOMPARE(form.Export.MaxDepth, 1);
    // The clicked count is not collected, so nothing is marked " Select".
    QCOMPARE(CountLines(resultFile), (QStringList{QStringLiteral("0") + C1Line}));

    form.CheckBox2->setChecked(true);
    shown.RightClick(c1->child(1)->child(2));
    QCOMPARE(form.Export.MaxDepth, 2);
    QCOMPARE(CountLines(resultFile), (QStringList{QStringLiteral("1") + C1Line, Z4Line, Z3Line, Z4Line}));
}

void ResultTreeTest::rightClickOnAPositionItemExportsButKeepsTheDetails() {
    ExportingTree exporting;
    auto& [folder, dialogs, sample, shown] = exporting;
    TForm1& form = shown.form;
    shown.root->setExpanded(true);
    QTreeWidgetItem* c1 = shown.root->child(0);
    c1->setExpanded(true);
    // This click also opens wave 2, the parent of Z3, which the toggle check further down relies
    // on.
    shown.RightClick(c1->child(1)->child(2));
    const QString details = form.Memo2->toPlainText();

    QTreeWidgetItem* wave2 = c1->child(1);
    shown.RightClick(wave2);
    // Marking a new path first takes the old one back, so wave 2 returns to its first count. C1
    // stays bold since it also lies on the path to wave 2.
    QCOMPARE(sample.waves[2]->Select, 0);
    QVERIFY(c1->font(0).bold());
    QVERIFY(!wave2->font(0).bold());
    QVERIFY(!wave2->child(2)->font(0).bold());
    QCOMPARE(form.Memo2->toPlainText(), details);
    // A wave carries no count of its own, so the click leaves both the selected node and its
    // details at Z3.
    QCOMPARE(form.SelectedNode, sample.z3);
    QVERIFY(!wave2->isExpanded());  // it was open; the click closed it
    // Z3, still the selected count, is not collected any more: no " Select".
    const QString z1Line = QStringLiteral(
        "0 3 Zigzag 0 1.2 2024.01.01 02:00 A 1.21 2024.01.01 03:00 B 1.18 2024.01.01 04:00 C 1.23 2024.01.01 "
        "05:00");
    // Wave 2 chooses index 0 again, so Z1 replaces Z3 in the export: start 1.2 on bar 2 gives 1.2,
    // 1.21, 1.18 and 1.23 from 02:00 to 05:00.
    QCOMPARE(CountLines(folder.File(QStringLiteral("ResultAnalysisTEST.csv"))),
             (QStringList{QStringLiteral("1") + C1Line, Z4Line, z1Line, Z4Line}));
}

void ResultTreeTest::rightClickOnAResultRootOnlyUnmarksAndToggles() {
    ExportingTree exporting;
    auto& [folder, dialogs, sample, shown] = exporting;
    TForm1& form = shown.form;
    shown.root->setExpanded(true);
    QTreeWidgetItem* c1 = shown.root->child(0);
    c1->setExpanded(true);
    shown.RightClick(c1->child(1)->child(2));
    const QString details = form.Memo2->toPlainText();
    const QString resultFile = folder.File(QStringLiteral("ResultAnalysisTEST.csv"));
    // The first click wrote the file. It is removed so that its absence later proves that the
    // click on the root writes nothing.
    QVERIFY(QFile::remove(resultFile));

    shown.RightClick(shown.root);
    QCOMPARE(sample.waves[2]->Select, 0);
    QVERIFY(!c1->font(0).bold());
    QVERIFY(!c1->child(1)->child(2)->font(0).bold());
    QVERIFY(!QFile::exists(resultFile));
    QCOMPARE(form.Memo2->toPlainText(), details);
    QCOMPARE(form.SelectedNode, sample.z3);
    // With the root closed a single row is left in the tree, so a point near the lower edge of the
    // viewport hits no item in the next step.
    QVERIFY(!shown.root->isExpanded());
    QCOMPARE(form.LastClickedItem, shown.root);

    // A click on an empty part of the tree changes nothing more.
    form.TreeView1ContextPopup(QPoint(5, form.TreeView1->viewport()->height() - 5));
    QCOMPARE(form.LastClickedItem, shown.root);
    QVERIFY(dialogs.Messages.isEmpty());
}

// Saving reports the missing folder each time it is asked for here, while the export reports a
// given folder text once and stays silent on later clicks. The message count goes 1 after saving,
// 2 after the first export, 3 after another text.
void ResultTreeTest::aMissingFolderIsSaidAtSavingAndAtTheFirstExportOnly() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    SampleTree sample;
    ShownTree shown(dialogs, sample);
    TForm1& form = shown.form;
    const QString missing = folder.File(QStringLiteral("no-such-folder/"));
    form.Edit2->setText(missing);
    form.Button2Click();
    QCOMPARE(dialogs.Messages, QStringList{QStringLiteral("Папка терминала не найдена: ") + missing});
    shown.root->setExpanded(true);
    QTreeWidgetItem* c1 = shown.root->child(0);
    shown.RightClick(c1);
    QCOMPARE(dialogs.Messages.size(), 2);
    QCOMPARE(dialogs.Messages[1], dialogs.Messages[0]);
    // The count is chosen all the same; only the file is not written.
    QVERIFY(form.Export.ExportList.empty());
    QVERIFY(c1->font(0).bold());
    QCOMPARE(form.SelectedNode, sample.c1);
    QVERIFY(form.Memo2->toPlainText().startsWith(QStringLiteral("Impulse\n")));
    QVERIFY(form.Memo2->toPlainText().contains(QStringLiteral("\nМетка: 1<-2-3-4-5>\n")));
    QCOMPARE(form.Edit2->text(), missing);

    // Two more clicks, on different counts, with the folder text unchanged: the count of messages
    // must stay at 2.
    shown.RightClick(shown.root->child(1));
    shown.RightClick(c1);
    QCOMPARE(dialogs.Messages.size(), 2);
    // Another text is said once again; once the folder is there the file goes into it.
    const QString other = folder.File(QStringLiteral("other"));
    form.Edit2->setText(other);
    // The first click reports the new text, the second stays silent, so the two together add one
    // message.
    shown.RightClick(c1);
    shown.RightClick(c1);
    QCOMPARE(dialogs.Messages.size(), 3);
    QVERIFY(dialogs.Messages[2].endsWith(other));
    QVERIFY(QDir(folder.Path()).mkdir(QStringLiteral("other")));
    // The text has not changed since the failure, yet the file is written now. The folder has to
    // be looked up again at each export, not remembered as missing.
    shown.RightClick(c1);
    QCOMPARE(dialogs.Messages.size(), 3);
    QVERIFY(QFile::exists(folder.File(QStringLiteral("other/ResultAnalysisTEST.csv"))));
}

void ResultTreeTest::aFolderTextWithoutSeparatorTakesTheFileInside() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    SampleTree sample;
    ShownTree shown(dialogs, sample);
    QVERIFY(QDir(folder.Path()).mkdir(QStringLiteral("Files")));
    shown.form.Edit2->setText(folder.File(QStringLiteral("Files")));
    shown.form.Button2Click();
    shown.root->setExpanded(true);
    shown.RightClick(shown.root->child(1));

    QVERIFY(dialogs.Messages.isEmpty());
    QCOMPARE(CountLines(folder.File(QStringLiteral("Files/ResultAnalysisTEST.csv"))),
             (QStringList{QStringLiteral("0 5 Impulse Select")}));
    // Plain joining of the folder text and the file name would have put the file beside the folder
    // under this name.
    QVERIFY(!QFile::exists(folder.File(QStringLiteral("FilesResultAnalysisTEST.csv"))));
}

// Wine keeps drive C: in the folder drive_c of its prefix, so the work folder plays the prefix and
// "C:\MT4\experts\files\" has to lead to drive_c/MT4/experts/files inside it.
void ResultTreeTest::aDriveLetterFolderIsWrittenInsideTheWinePrefix() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    SampleTree sample;
    ShownTree shown(dialogs, sample);
    TForm1& form = shown.form;
    QVERIFY(QDir(folder.Path()).mkpath(QStringLiteral("drive_c/MT4/experts/files")));
    // Whether the variable was set is noted separately, so that a variable set to an empty text is
    // restored as such and not removed.
    const bool hadPrefix = qEnvironmentVariableIsSet("WINEPREFIX");
    const QByteArray previous = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", folder.Path().toLocal8Bit());
    form.Edit2->setText(QStringLiteral("C:\\MT4\\experts\\files\\"));
    shown.root->setExpanded(true);
    shown.RightClick(shown.root->child(1));
    // The environment is put back before the first check, because a failed QCOMPARE leaves the
    // function at once and later tests would run with the changed prefix.
    if (hadPrefix) {
        qputenv("WINEPREFIX", previous);
    } else {
        qunsetenv("WINEPREFIX");
    }

    QVERIFY(dialogs.Messages.isEmpty());
    QCOMPARE(CountLines(folder.File(QStringLiteral("drive_c/MT4/experts/files/ResultAnalysisTEST.csv"))),
             (QStringList{QStringLiteral("0 5 Impulse Select")}));
    // The translated path is used for writing only; the edit field keeps what was typed.
    QCOMPARE(form.Edit2->text(), QStringLiteral("C:\\MT4\\experts\\files\\"));
}

void ResultTreeTest::selectingACountShowsItWithoutChoosingOrWriting() {
    ExportingTree exporting;
    auto& [folder, dialogs, sample, shown] = exporting;
    TForm1& form = shown.form;
    const QString resultFile = folder.File(QStringLiteral("ResultAnalysisTEST.csv"));
    shown.root->setExpanded(true);
    QTreeWidgetItem* c1 = shown.root->child(0);
    c1->setExpanded(true);
    // The mouse click below is a real event at the item's rectangle, so wave 2 has to be open for
    // Z3 to have one.
    c1->child(1)->setExpanded(true);
    QTreeWidgetItem* z3 = c1->child(1)->child(2);

    // A left click: the details show; nothing is chosen, marked or written, and the chart stays
    // shut.
    form.TreeView1->setFocus();
    QTest::mouseClick(form.TreeView1->viewport(), Qt::LeftButton, {},
                      form.TreeView1->visualItemRect(z3).center());
    QCOMPARE(form.TreeView1->currentItem(), z3);
    QVERIFY(form.Memo2->toPlainText().contains(QStringLiteral("\nМетка: 1<-2-3\n")));
    QCOMPARE(sample.waves[2]->Select, 0);
    // No right click has happened in this window yet, so there is no selected node, unlike in the
    // tests where Z3 stays selected.
    QCOMPARE(form.SelectedNode, nullptr);
    QVERIFY(!z3->font(0).bold() && !c1->font(0).bold());
    QVERIFY(!QFile::exists(resultFile));
    QVERIFY(!form.Chart->isVisible());
    QVERIFY(dialogs.Messages.isEmpty());

    // With the chart open the arrow keys draw each count there with its subdivisions.
    form.N3Click();
    QTest::keyClick(form.TreeView1, Qt::Key_Up);  // z2
    QTest::keyClick(form.TreeView1, Qt::Key_Up);  // z1
    QCOMPARE(TForm1::NodeOf(form.TreeView1->currentItem()), sample.z1);
    QVERIFY(form.Memo2->toPlainText().contains(QStringLiteral("\nМетка: 1-2-3\n")));
    const ChartWidget& chart = *form.Chart->Chart;
    QCOMPARE(chart.Counts().size(), std::size_t{1});
    // Z1 starts on bar 2, where Z3 starts on bar 3. Z2 starts on bar 2 as well, so it is the node
    // check above that rules it out.
    QCOMPARE(chart.ChosenCount()->Points.front().Bar, 2);
    form.TreeView1->setCurrentItem(c1);
    QCOMPARE(chart.Counts().size(), std::size_t{4});  // C1, Z4, Z1 (wave 2's first), Z4 again
    QVERIFY(chart.Counts().front().Chosen);
    QVERIFY(!QFile::exists(resultFile));

    // The right click alone chooses and writes.
    shown.RightClick(z3);
    QCOMPARE(form.SelectedNode, sample.z3);
    QVERIFY(QFile::exists(resultFile));
    QCOMPARE(CountLines(resultFile), (QStringList{QStringLiteral("1") + C1Line, Z4Line, Z3Line, Z4Line}));
    // The chart shows the chosen path, not the clicked count alone.
    QCOMPARE(chart.Counts().size(), std::size_t{4});
    // The drawn counts follow the export order C1, Z4, Z3, Z4, so index 2 is the clicked Z3 under
    // wave 2.
    QVERIFY(chart.Counts()[2].Chosen);
}

void ResultTreeTest::columnsTellEachCountAndEveryControlSaysWhatItDoes() {
    RecordingDialogs dialogs;
    SampleTree sample;
    ShownTree shown(dialogs, sample);
    TForm1& form = shown.form;
    QTreeWidget& tree = *form.TreeView1;
    QCOMPARE(tree.columnCount(), 8);
    QStringList headers;
    for (int column = 0; column < tree.columnCount(); ++column) headers << tree.headerItem()->text(column);
    QCOMPARE(headers,
             (QStringList{"Счёт", "Метка", "Начало", "Конец", "Оценка", "Уверенность", "Идёт", "Отмена"}));
    // All of them fit the tree's width at the window's size, without a scroll bar.
    int widths = 0;
    // The widths are summed and compared with the viewport, not the widget, since the viewport is
    // what is left for columns beside the frame and scroll bars.
    for (int column = 0; column < tree.columnCount(); ++column) widths += tree.columnWidth(column);
    QVERIFY2(widths <= tree.viewport()->width(), qPrintable(QString::number(widths)));

    shown.root->setExpanded(true);
    QTreeWidgetItem* c1 = shown.root->child(0);
    c1->setExpanded(true);
    const auto columns = [](const QTreeWidgetItem* item) {
        QStringList texts;
        for (int column = 1; column < 8; ++column) texts << item->text(column);
        return texts;
    };
    // The times are those of the first and last fixed points, not the range's ends.
    const QStringList c1Columns = columns(c1);
    // Only the columns 1 to 6 are compared; the last one is merely checked for its fit below. The
    // "5" names the wave still open, from "5>" in the formula.
    QCOMPARE(c1Columns.mid(0, 6),
             (QStringList{"1<-2-3-4-5>", "2024.01.01 02:00", "2024.01.01 08:00", "123.46", "", "5"}));
    // Z3's range begins on bar 3, but "1<" leaves that point open, so the first fixed point is A
    // on bar 4, 04:00.
    QCOMPARE(columns(c1->child(1)->child(2)),
             (QStringList{"1<-2-3", "2024.01.01 04:00", "2024.01.01 06:00", "0.00", "", "", ""}));
    // Here the end is open: the last fixed point is B on bar 4, and the wave in progress appears
    // under the pattern's name "C", not as the "3" of the formula.
    QCOMPARE(columns(c1->child(1)->child(1)),
             (QStringList{"1-2-3>", "2024.01.01 02:00", "2024.01.01 04:00", "0.00", "", "C", ""}));
    // A wave's item tells nothing beside its label.
    QCOMPARE(columns(c1->child(1)), (QStringList{"", "", "", "", "", "", ""}));
    // A result's caption fits; every other text fits its column or its tooltip holds it whole.
    const int caption =
        tree.fontMetrics().horizontalAdvance(QStringLiteral("The Elliott's Waves (EURUSD60.csv)"));
    // The measured caption has a longer file name than the sample's, so the check covers a usual
    // symbol file too. The indentation and 6 pixels of margin are added to the text.
    QVERIFY2(caption + tree.indentation() + 6 <= tree.columnWidth(0), qPrintable(QString::number(caption)));
    for (const QTreeWidgetItem* item : {c1, c1->child(1)->child(1)}) {
        for (int column = 1; column < 8; ++column) {
            const bool fits =
                tree.fontMetrics().horizontalAdvance(item->text(column)) + 6 <= tree.columnWidth(column);
            QVERIFY2(fits || item->toolTip(column) == item->text(column), qPrintable(item->text(column)));
        }
    }
    // The dates and the label, which tell the counts apart, always fit.
    for (int column = 1; column <= 3; ++column)
        QVERIFY2(tree.fontMetrics().horizontalAdvance(c1->text(column)) + 6 <= tree.columnWidth(column),
                 qPrintable(c1->text(column)));

    // The list type is spelled out because the controls have different pointer types, from which
    // no common element type could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{
             form.Button1, form.Button3, form.Button4, form.Panel1, form.Panel4, form.CheckBox2,
             form.MaskEdit3, form.Edit2, form.Button2, form.ComboBox1, form.CheckBox1, form.MaskEdit1,
             form.MaskEdit2, form.CheckBox3, form.Panel3, form.CheckBox4, form.Memo1, form.TreeView1,
             form.Memo2}) {
        QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
    }
    QCOMPARE(form.Button3->toolTip(), QStringLiteral("Приостановить анализ"));
    QCOMPARE(form.Button4->toolTip(), QStringLiteral("Продолжить приостановленный анализ"));
}

void ResultTreeTest::theConfidenceColumnMarksThePanelsCountsAndSortsThem() {
    RecordingDialogs dialogs;
    SampleTree sample;
    // The run's order puts C1 first; a lower confidence shows what a sort by it does.
    sample.c1->Ptr->Confidence = 20.4;
    sample.c2->Ptr->Confidence = 61.5;
    // The window is built after the confidences are set, so that the items are filled with them.
    ShownTree shown(dialogs, sample);
    shown.root->setExpanded(true);
    QTreeWidget& tree = *shown.form.TreeView1;
    const int confidence = 5;
    QCOMPARE(tree.headerItem()->text(confidence), QStringLiteral("Уверенность"));
    QCOMPARE(ChildTexts(shown.root), (QStringList{"Impulse", "Impulse"}));
    // The values are shown rounded to whole percent: 20.4 gives 20 and 61.5 gives 62. C1 carries
    // "осн." despite its lower value, so the mark does not go to the higher confidence here.
    QCOMPARE(shown.root->child(0)->text(confidence), QStringLiteral("20 % осн."));
    QCOMPARE(shown.root->child(1)->text(confidence), QStringLiteral("62 % альт."));
    // Compares nodes instead of texts, because both top counts read "Impulse".
    const auto order = [&] {
        QList<TNode*> nodes;
        for (int i = 0; i < shown.root->childCount(); ++i) nodes << TForm1::NodeOf(shown.root->child(i));
        return nodes;
    };
    QHeaderView& header = *tree.header();
    // The first click on the header is a real mouse event, 5 pixels inside the column, and sorts
    // the highest confidence first: 61.5 before 20.4.
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(confidence) + 5, header.height() / 2));
    QCOMPARE(order(), (QList<TNode*>{sample.c2, sample.c1}));
    QCOMPARE(header.sortIndicatorOrder(), Qt::DescendingOrder);
    // A moved count keeps its waves in order.
    QCOMPARE(shown.root->child(1)->childCount(), 5);
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(TForm1::NodeOf(shown.root->child(1)->child(k - 1)), sample.waves[k]);
    // Emitting the header's signal directly reaches the same handling as a click. Each repeat on
    // the same column turns the order round: ascending now, descending at the next.
    header.sectionClicked(confidence);
    QCOMPARE(order(), (QList<TNode*>{sample.c1, sample.c2}));
    QCOMPARE(header.sortIndicatorOrder(), Qt::AscendingOrder);
    header.sectionClicked(confidence);
    QCOMPARE(order(), (QList<TNode*>{sample.c2, sample.c1}));
    // "Счёт" brings back the run's order.
    header.sectionClicked(0);
    QCOMPARE(order(), (QList<TNode*>{sample.c1, sample.c2}));
    // In the run's order no column is sorted, so the indicator has to disappear as well.
    QVERIFY(!header.isSortIndicatorShown());
}

}  // namespace korvane::testing

// A static object, so the registration takes place during static initialisation, before main runs
// the tests.
static korvane::testing::RegisterAppTest<korvane::testing::ResultTreeTest> registerResultTreeTest;

#include "ResultTreeTest.moc"

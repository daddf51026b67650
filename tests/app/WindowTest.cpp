// The window without a run: its controls, start-up, the settings file, opening price files,
// the check boxes, the elapsed-time display and SynMsg.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <thread>

#include "AppTestSupport.h"
#include "app/QtTranslations.h"

namespace korvane::testing {
namespace {

// Builds the window in a fresh work folder and checks how it starts, lays out its controls, keeps
// its settings and takes price files, with no analysis run to its end. The folder object has to
// exist before the window, which reads and writes AdrFiles.txt and Korvane.ini there.
// RecordingDialogs supplies the file choices queued beforehand and keeps the messages, so a test
// queues first, acts, and then reads. Tests that count messages usually clear the list after
// construction, because a missing rule file is reported at start-up. Persistence is checked by
// building another window over the same folder.
const QString DefaultFolder = QStringLiteral("C:/Program Files/MetaTrader - Alpari/experts/files/");

// Push buttons and check boxes are both matched by the QAbstractButton cast. A widget of another
// kind gives an empty string, which is what the control table expects for the tree.
QString TextOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(widget)) return memo->toPlainText();
    return QString();
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void startUpWithoutSettingsFileCreatesItAndShowsEveryControl();
    void everyCaptionAndAWholeDateFitTheirControls();
    void startUpReadsTheSettingsFileAndReportsRuleFilePositions();
    void saveWritesTheSettingsFileInTheStartUpFolder();
    void theSearchModeIsKeptForTheNextStartAndIsExtendedUnlessSavedLiteral();
    void openingAFileProposesTheDateRangeAndEnablesCounting();
    void theOpenDialogStartsEmptyInTheLastFilesFolderAndLeavesNoPopUp();
    void qtTextsAreInRussian();
    void theTerminalFolderIsChosenAmongTheWineTerminals();
    void aFileThatFailsToLoadChangesNothing();
    void pricesAtOrBelowZeroAreReportedOnceAtLoading();
    void countingWithoutPatternsSaysSoAndStartsNoRun();
    void theDateBoxesEnableTheirEdits();
    void theTimerShowsMinutesAndSecondsWithTwoDigits();
    void synMsgFromAnotherThreadWaitsForTheWindowThread();
};

void WindowTest::startUpWithoutSettingsFileCreatesItAndShowsEveryControl() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);

    // The path is plain ASCII, so its UTF-8 bytes are also what a one-byte Cyrillic encoding would
    // write; the encoding itself is checked by the tests that use Cyrillic paths.
    QCOMPARE(ReadBytes(folder.File(QStringLiteral("AdrFiles.txt"))), DefaultFolder.toUtf8() + "\r\n");
    QCOMPARE(form.Edit2->text(), DefaultFolder);
    // No rule file in this folder: the window says so and opens all the same.
    QCOMPARE(dialogs.Messages.size(), 1);
    QVERIFY2(dialogs.Messages[0].contains(QStringLiteral("modern75.rls")), qPrintable(dialogs.Messages[0]));

    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Korvane"));
    QCOMPARE(form.centralWidget()->size(), QSize(862, 649));
    // Equal limits are what make the window's size fixed.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form.font().pointSize(), 8);
    QCOMPARE(form.menuBar()->actions().size(), 1);
    QCOMPARE(form.menuBar()->actions()[0]->text(), QStringLiteral("Файл"));
    // The file's items, then, after a separator, the re-count's two, unchecked without settings.
    const QList<QAction*> items = form.N1->actions();
    // Eight file items, the separator and the two re-count items make 11. The slices below compare
    // pointers, so order counts as well as presence.
    QCOMPARE(items.size(), 11);
    QCOMPARE(items.mid(0, 8),
             (QList<QAction*>{form.N2, form.N10, form.N5, form.N6, form.N7, form.N11, form.N4, form.N3}));
    QVERIFY(items[8]->isSeparator());
    QCOMPARE(items.mid(9), (QList<QAction*>{form.N8, form.N9}));
    QCOMPARE(form.N10->text(), QStringLiteral("Открыть из терминала..."));
    QCOMPARE(form.N8->text(), QStringLiteral("Пересчитывать при новых барах"));
    QCOMPARE(form.N9->text(), QStringLiteral("Сообщать об изменениях"));
    QVERIFY(form.N8->isCheckable() && !form.N8->isChecked());
    QVERIFY(form.N9->isCheckable() && !form.N9->isChecked());
    QCOMPARE(form.N2->text(), QStringLiteral("Открыть..."));
    QCOMPARE(form.N2->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(form.N5->text(), QStringLiteral("Сохранить анализ..."));
    QCOMPARE(form.N5->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(form.N6->text(), QStringLiteral("Открыть анализ..."));
    QCOMPARE(form.N6->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    QCOMPARE(form.N7->text(), QStringLiteral("Отчёт..."));
    QCOMPARE(form.N4->text(), QStringLiteral("Папка терминала..."));
    QCOMPARE(form.N3->text(), QStringLiteral("График"));
    QCOMPARE(form.N2->objectName(), QStringLiteral("N2"));

    // One row of expectations for each control, walked by the loop after the table. The kind is
    // tested with inherits, so a subclass of the named widget passes as well.
    struct Control {
        const char* name;
        QWidget* widget;
        const char* kind;
        QString text;
        QRect geometry;  // an empty size: a label sized to its text
        bool enabled;
    };
    // The date edits read as two dots, five spaces and a colon because text() drops the mask's
    // blank positions but keeps its separators. The start button is off as no prices are loaded,
    // pause and resume as no run exists, and the date edits as their box is unticked.
    const Control controls[] = {
        {"Button1", form.Button1, "QPushButton", QStringLiteral("Считать"), {4, 4, 73, 29}, false},
        {"Button3", form.Button3, "QPushButton", QStringLiteral("||"), {84, 4, 29, 29}, false},
        {"Button4", form.Button4, "QPushButton", QStringLiteral("|>"), {120, 4, 29, 29}, false},
        {"Panel1", form.Panel1, "QLabel", QString(), {155, 4, 279, 29}, true},
        {"Panel4", form.Panel4, "QLabel", QString(), {440, 4, 185, 29}, true},
        {"CheckBox2",
         form.CheckBox2,
         "QCheckBox",
         QStringLiteral("Максимальный уровень"),
         {661, 10, 145, 20},
         true},
        {"MaskEdit3", form.MaskEdit3, "QLineEdit", QStringLiteral("9"), {812, 13, 42, 21}, true},
        {"Label2", form.Label2, "QLabel", QStringLiteral("Адрес папки files MT4:"), {4, 44, 0, 0}, true},
        {"Edit2", form.Edit2, "QLineEdit", DefaultFolder, {121, 39, 313, 21}, true},
        {"Button2", form.Button2, "QPushButton", QStringLiteral("Сохранить"), {440, 37, 75, 29}, true},
        {"Label3",
         form.Label3,
         "QLabel",
         QStringLiteral("Максимальное число точек для определения волны:"),
         {538, 44, 0, 0},
         true},
        {"ComboBox1", form.ComboBox1, "QComboBox", QStringLiteral("16"), {812, 40, 45, 21}, true},
        {"CheckBox1", form.CheckBox1, "QCheckBox", QStringLiteral("Дата"), {4, 72, 49, 20}, true},
        {"Label9", form.Label9, "QLabel", QStringLiteral("Начало:"), {74, 75, 0, 0}, true},
        {"MaskEdit1", form.MaskEdit1, "QLineEdit", QStringLiteral("..     :"), {120, 70, 104, 21}, false},
        {"Label16", form.Label16, "QLabel", QStringLiteral("Конец:"), {245, 75, 0, 0}, true},
        {"MaskEdit2", form.MaskEdit2, "QLineEdit", QStringLiteral("..     :"), {285, 70, 104, 21}, false},
        {"CheckBox3",
         form.CheckBox3,
         "QCheckBox",
         QStringLiteral("Начало - старт волны"),
         {415, 72, 134, 20},
         false},
        {"Panel3", form.Panel3, "QLabel", QString(), {575, 68, 282, 29}, true},
        {"CheckBox4",
         form.CheckBox4,
         "QCheckBox",
         QStringLiteral("Расширенный поиск"),
         {4, 101, 130, 20},
         true},
        {"Memo1", form.Memo1, "QPlainTextEdit", QString(), {4, 124, 850, 92}, true},
        // The tree is wider than first laid out, for its columns; the details pane narrower.
        {"TreeView1", form.TreeView1, "QTreeWidget", QString(), {4, 222, 676, 421}, true},
        {"Memo2", form.Memo2, "QPlainTextEdit", QString(), {684, 222, 170, 421}, true},
    };
    for (const Control& c : controls) {
        QCOMPARE(c.widget->objectName(), QString::fromLatin1(c.name));
        // Looking the control up by name must lead to the same object, so a second widget that
        // took the name and was found first would fail here.
        QCOMPARE(form.findChild<QWidget*>(QString::fromLatin1(c.name)), c.widget);
        QVERIFY2(c.widget->inherits(c.kind), c.name);
        QCOMPARE(TextOf(c.widget), c.text);
        QCOMPARE(c.widget->pos(), c.geometry.topLeft());
        // A label sized to its text depends on the font in use, so only its position is compared.
        if (!c.geometry.size().isEmpty()) QCOMPARE(c.widget->size(), c.geometry.size());
        QCOMPARE(c.widget->isEnabled(), c.enabled);
    }
    QVERIFY(form.Button3->font().bold());
    QVERIFY(form.Button4->font().bold());
    QCOMPARE(form.Panel4->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(!form.CheckBox1->isChecked());
    QVERIFY(!form.CheckBox2->isChecked());
    // Ticked although it is disabled: the choice is already made when the date box turns it on.
    QVERIFY(form.CheckBox3->isChecked());
    QVERIFY(form.CheckBox4->isChecked());
    QVERIFY(form.Memo1->isReadOnly());
    QCOMPARE(form.MaskEdit1->inputMask(), QStringLiteral("9999.99.99     99:99;_"));
    QCOMPARE(form.MaskEdit1->displayText(), QStringLiteral("____.__.__     __:__"));
    // The mask has 20 positions: 4 + 1 + 2 + 1 + 2 for the date, 5 spaces, and 2 + 1 + 2 for the
    // time.
    QCOMPARE(form.MaskEdit1->maxLength(), 20);
    // An untouched date edit reads as an empty string, not as separators or blanks; filling in the
    // dates on loading relies on this difference.
    QCOMPARE(TForm1::MaskedText(form.MaskEdit1), std::string());
    QCOMPARE(form.MaskEdit3->maxLength(), 1);
    QStringList entries;
    for (int i = 0; i < form.ComboBox1->count(); ++i) entries << form.ComboBox1->itemText(i);
    // The list ends with an empty entry, which belongs to the expected choices.
    QCOMPARE(entries, (QStringList{"8", "10", "12", "14", "16", ""}));
    QVERIFY(!form.ComboBox1->isEditable());
    QCOMPARE(form.MaxPoints.Read(), 16);
    // The limit is read from the current entry of the box: index 0 is "8", so Read must follow at
    // once from 16 to 8.
    form.ComboBox1->setCurrentIndex(0);
    QCOMPARE(form.MaxPoints.Read(), 8);
    QCOMPARE(form.TreeView1->indentation(), 19);
    QCOMPARE(form.TreeView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(form.Memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!form.Timer1->isActive());
    // One tick a second, matching the handler, which adds one to ElapsedSeconds each time.
    QCOMPARE(form.Timer1->interval(), 1000);
}

void WindowTest::everyCaptionAndAWholeDateFitTheirControls() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    // The window has to be on screen: isVisible is false for every child of a hidden window, so
    // the scroll bar checks further down would pass whatever the text.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // A button's or a check box's caption within the room its style leaves beside the frame or
    // the indicator.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             form.Button1, form.Button3, form.Button4, form.Button2, form.CheckBox2, form.CheckBox1,
             form.CheckBox3, form.CheckBox4}) {
        // initFrom copies the widget's state, rectangle and font metrics but not its caption, so
        // the text is set separately. The style is then asked for the room that it really leaves
        // in this control.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QStyle::SubElement contents = qobject_cast<QCheckBox*>(button) != nullptr
                                                ? QStyle::SE_CheckBoxContents
                                                : QStyle::SE_PushButtonContents;
        const int room = button->style()->subElementRect(contents, &option, button).width();
        const int width = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(
            width <= room,
            qPrintable(QStringLiteral("%1: %2 px in %3 px").arg(button->objectName()).arg(width).arg(room)));
    }
    // A label takes its text's width; it must end before the control that follows it on its row.
    const std::pair<QLabel*, QWidget*> rows[] = {{form.Label2, form.Edit2},
                                                 {form.Label3, form.ComboBox1},
                                                 {form.Label9, form.MaskEdit1},
                                                 {form.Label16, form.MaskEdit2}};
    for (const auto& [label, next] : rows) {
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
        // right() is the last pixel inside the label, x + width - 1, so a strict comparison lets
        // the two touch but not overlap. Label2 starts at 4 and Edit2 at 121: the label may be at
        // most 117 wide, ending at 120.
        QVERIFY2(label->geometry().right() < next->x(),
                 qPrintable(QStringLiteral("%1 ends at %2, %3 starts at %4")
                                .arg(label->objectName())
                                .arg(label->geometry().right())
                                .arg(next->objectName())
                                .arg(next->x())));
    }
    // The primary count, three long alternates and both takeovers show whole, without scrolling.
    const QString alternate = QStringLiteral(
        "Альтернатива 12: ExpandingDiagonal 1<-2-3-4-5>  уверенность 33 %  волна 4 идёт  отмена ниже "
        "1.19189 или выше 1.23485");
    // Four long lines stand for the primary count and its alternates, and two more for the
    // takeovers, six in all.
    form.Memo1->setPlainText(QStringList{alternate, alternate, alternate, alternate,
                                         QStringLiteral("Ниже 1.19189: вступает альтернатива 12"),
                                         QStringLiteral("Выше 1.23485: ни одна альтернатива не устоит")}
                                 .join(QLatin1Char('\n')));
    // Pending layout work is done first, so the scroll bars are in their final state when asked.
    QApplication::processEvents();
    QVERIFY(!form.Memo1->verticalScrollBar()->isVisible());
    QVERIFY(!form.Memo1->horizontalScrollBar()->isVisible());
    // A whole date shows in a date edit: with the cursor at its end, nothing has scrolled away
    // on the left, so the cursor lies one text's width from where it stood at the start.
    for (QLineEdit* edit : {form.MaskEdit1, form.MaskEdit2}) {
        // The date box is unticked in this window, so the edits are enabled by hand.
        edit->setEnabled(true);
        // Twelve digits fill the mask completely and show as 2018.07.13, five spaces and 15:00,
        // the widest content the edit has to hold.
        edit->setText(QStringLiteral("201807131500"));
        edit->setCursorPosition(0);
        // QLineEdit settles its scroll offset while painting. Painting at once makes the cursor
        // rectangle read next a current one.
        edit->repaint();
        const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        edit->end(false);
        edit->repaint();
        const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        const int width = edit->fontMetrics().horizontalAdvance(edit->displayText());
        // If the text did not fit, the edit would scroll and the cursor would travel less than the
        // text's width. A 110 px text with only 100 px of room would move it by about 100.
        QVERIFY2(end - start == width,
                 qPrintable(QStringLiteral("%1: the cursor moved %2 px over a %3 px text")
                                .arg(edit->objectName())
                                .arg(end - start)
                                .arg(width)));
    }
}

void WindowTest::startUpReadsTheSettingsFileAndReportsRuleFilePositions() {
    WorkFolder folder;
    // The path is stored as Windows-1251 bytes and must come out as Cyrillic in the edit. The
    // second line shows that only the first is taken as the folder.
    folder.Write(QStringLiteral("AdrFiles.txt"), "D:\\\xD2\xE5\xF0\xEC\xE8\xED\xE0\xEB\\\r\nsecond line\r\n");
    // Two words that start no definition: each is shown as a position message, and reading
    // goes on after the first.
    folder.Write(QStringLiteral("modern75.rls"), "Bogus\r\nWords\r\n");
    RecordingDialogs dialogs;
    TForm1 form(dialogs);

    QCOMPARE(form.Edit2->text(), QStringLiteral("D:\\Терминал\\"));
    // The whole list is compared, so the two messages must come in file order with nothing before
    // or after them.
    QCOMPARE(dialogs.Messages, (QStringList{"Ошибка в позиции 1-6", "Ошибка в позиции 2-7"}));
    QVERIFY(!form.Button1->isEnabled());
}

void WindowTest::saveWritesTheSettingsFileInTheStartUpFolder() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    {
        // The block ends this window's life before the file is read and the next window is built,
        // so the next one can know the path only from disk.
        TForm1 form(dialogs);
        form.Edit2->setText(QStringLiteral("/srv/терминал/files/"));
        // A price file opened from another folder does not move the settings file.
        WorkFolder elsewhere;
        // The second folder is created after the window and disappears with this block. The click
        // must still write to the folder the window started in.
        form.Button2Click();
        QVERIFY(!QFile::exists(elsewhere.File(QStringLiteral("AdrFiles.txt"))));
    }
    // The Cyrillic part is written in Windows-1251, one byte a letter, with a closing CR LF; this
    // is the same form that start-up reads.
    QCOMPARE(ReadBytes(folder.File(QStringLiteral("AdrFiles.txt"))),
             QByteArray("/srv/\xF2\xE5\xF0\xEC\xE8\xED\xE0\xEB/files/\r\n"));
    TForm1 next(dialogs);
    QCOMPARE(next.Edit2->text(), QStringLiteral("/srv/терминал/files/"));

    // Without "Сохранить" an edit is lost at the next start.
    next.Edit2->setText(QStringLiteral("/lost/"));
    // Built while the window with the unsaved edit is still alive, so its text can only come from
    // the file.
    TForm1 third(dialogs);
    QCOMPARE(third.Edit2->text(), QStringLiteral("/srv/терминал/files/"));
}

void WindowTest::theSearchModeIsKeptForTheNextStartAndIsExtendedUnlessSavedLiteral() {
    // Only the word "literal" under the key search switches the extended mode off; an unknown
    // word, a different key or a missing file all leave it on.
    const struct {
        const char* name;
        std::optional<QByteArray> file;  // Korvane.ini; none: no file
        bool extended;
    } cases[] = {
        {"no file", std::nullopt, true},
        {"literal", "[General]\nsearch=literal\n", false},
        {"extended", "[General]\nsearch=extended\n", true},
        {"another word", "[General]\nsearch=fast\n", true},
        {"no key", "[General]\nother=literal\n", true},
        {"not a settings file", "\xFF\x00\x01 search literal", true},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps a settings file written by one case from being read by
        // the next.
        WorkFolder folder;
        if (c.file) folder.Write(QStringLiteral("Korvane.ini"), *c.file);
        RecordingDialogs dialogs;
        TForm1 form(dialogs);
        // The case's name goes into the failure text, since the line number is the same for all
        // rows.
        QVERIFY2(form.CheckBox4->isChecked() == c.extended, c.name);
        // Start-up leaves the terminal folder's file as it was: one line.
        QCOMPARE(ReadBytes(folder.File(QStringLiteral("AdrFiles.txt"))), DefaultFolder.toUtf8() + "\r\n");
    }

    WorkFolder folder;
    RecordingDialogs dialogs;
    {
        TForm1 form(dialogs);
        // No click on the save button follows: changing the box is enough for the choice to be
        // found in Korvane.ini once the window is gone.
        form.CheckBox4->setChecked(false);
    }
    QVERIFY(ReadBytes(folder.File(QStringLiteral("Korvane.ini"))).contains("search=literal"));
    {
        TForm1 next(dialogs);
        QVERIFY(!next.CheckBox4->isChecked());
        // Switching back covers the other direction: a saved "literal" has to be replaced, not
        // merely left out.
        next.CheckBox4->setChecked(true);
    }
    TForm1 third(dialogs);
    QVERIFY(third.CheckBox4->isChecked());
    // The mode lives in its own file; after both changes the terminal folder's file still holds
    // its single line.
    QCOMPARE(ReadBytes(folder.File(QStringLiteral("AdrFiles.txt"))), DefaultFolder.toUtf8() + "\r\n");
}

void WindowTest::openingAFileProposesTheDateRangeAndEnablesCounting() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    dialogs.Messages.clear();
    const QString first = folder.Write(QStringLiteral("FIRST60.csv"), SampleLines(30));
    const QString second = folder.Write(QStringLiteral("SECOND60.csv"), SampleLines(50));

    // A cancelled dialog changes nothing.
    QVERIFY(OpenFile(form));
    QVERIFY(!form.Button1->isEnabled());

    form.Panel1->setText(QStringLiteral("3"));
    form.Panel3->setText(QStringLiteral("x"));
    form.Panel4->setText(QStringLiteral("y"));
    dialogs.FilesToChoose.push_back(first);
    QVERIFY(OpenFile(form));
    QVERIFY(dialogs.Messages.isEmpty());
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(!form.Button3->isEnabled());
    QVERIFY(!form.Button4->isEnabled());
    QCOMPARE(form.History.Bars.size(), std::size_t{30});
    QCOMPARE(form.History.SymbolFileName, std::string("FIRST60.csv"));
    QCOMPARE(form.Panel1->text(), QString());
    QCOMPARE(form.Panel3->text(), QString());
    QCOMPARE(form.Panel4->text(), QString());
    QCOMPARE(TForm1::MaskedText(form.MaskEdit1), std::string("202401010000"));
    QCOMPARE(form.MaskEdit1->displayText(), QStringLiteral("2024.01.01     00:00"));
    // Thirty hourly bars from 1 January 00:00 end 29 hours later, on 2 January at 05:00.
    QCOMPARE(TForm1::MaskedText(form.MaskEdit2), std::string("202401020500"));
    // Opening a file must not move the process to another folder, since relative paths depend on
    // it.
    QCOMPARE(QDir::currentPath(), folder.Path());

    // "Дата" checked and a start typed: only the empty end edit takes the new file's time.
    form.CheckBox1->setChecked(true);
    form.MaskEdit1->setText(QStringLiteral("202401010300"));
    form.MaskEdit2->clear();
    dialogs.FilesToChoose.push_back(second);
    QVERIFY(OpenFile(form));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit1), std::string("202401010300"));
    // Fifty hourly bars end 49 hours after the start, on 3 January at 01:00. The typed start
    // stays, although the new file begins three hours earlier.
    QCOMPARE(TForm1::MaskedText(form.MaskEdit2), std::string("202401030100"));

    // A date typed in part is no empty edit: it stays as typed, its gaps read as blanks.
    form.MaskEdit2->clear();
    // Position 8 is the first digit of the day: four for the year, a dot, two for the month and
    // another dot come before it.
    form.MaskEdit2->setCursorPosition(8);
    QTest::keyClicks(form.MaskEdit2, QStringLiteral("01"));
    QCOMPARE(form.MaskEdit2->displayText(), QStringLiteral("____.__.01     __:__"));
    // Separators are left out and each gap becomes a space: six for year and month, the two typed
    // digits, then four for the time, twelve characters in all.
    QCOMPARE(TForm1::MaskedText(form.MaskEdit2), std::string("      01    "));
    dialogs.FilesToChoose.push_back(second);
    QVERIFY(OpenFile(form));
    QCOMPARE(form.MaskEdit2->displayText(), QStringLiteral("____.__.01     __:__"));

    // Checked and then unchecked: both edits are overwritten.
    form.CheckBox1->setChecked(false);
    dialogs.FilesToChoose.push_back(first);
    QVERIFY(OpenFile(form));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit1), std::string("202401010000"));
    QCOMPARE(TForm1::MaskedText(form.MaskEdit2), std::string("202401020500"));
}

void WindowTest::theOpenDialogStartsEmptyInTheLastFilesFolderAndLeavesNoPopUp() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    form.show();
    QApplication::setActiveWindow(&form);
    // Shortcuts are delivered only to the active window, so the key press below must wait for
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(QDir(folder.Path()).mkdir(QStringLiteral("prices")));
    const QString file = folder.Write(QStringLiteral("prices/GOOD60.csv"), SampleLines(20));

    // What each dialog showed; then the user types a name and leaves its completion list open.
    QStringList folders, names;
    // A failed QVERIFY leaves only this lambda, not the test function, though the failure is still
    // recorded.
    dialogs.OnFileDialog = [&](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr && name->completer() != nullptr);
        folders << dialog.directory().absolutePath();
        // The name is noted before the hook types into it, so this is what the dialog itself
        // started with.
        names << name->text();
        name->setText(QStringLiteral("GOOD"));
        name->completer()->popup()->show();
    };

    dialogs.FilesToChoose.push_back(file);
    // Goes through the shortcut and the menu action rather than calling the handler, so the load
    // is waited for separately.
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(WaitForLoad(form));
    QCOMPARE(folders, QStringList{folder.Path()});
    QVERIFY(form.Button1->isEnabled());
    // A completion list left open would take the next mouse press for itself, and the click below
    // would not reach the check box.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // The next click in the window reaches its control.
    QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
    QVERIFY(form.CheckBox1->isChecked());

    QVERIFY(OpenFile(form));  // cancelled
    QVERIFY(OpenFile(form));
    // The first dialog starts in the work folder and both later ones in the folder of the loaded
    // file, so a cancel does not change where the next one starts.
    QCOMPARE(folders, (QStringList{folder.Path(), folder.File(QStringLiteral("prices")),
                                   folder.File(QStringLiteral("prices"))}));
    // "GOOD" was typed into each dialog, yet every one starts with an empty name.
    QCOMPARE(names, (QStringList{QString(), QString(), QString()}));
}

void WindowTest::qtTextsAreInRussian() {
    // A null result means that the translation could not be installed, which is reported as such
    // instead of as wrong captions.
    QTranslator* translator = InstallQtTranslations(*QCoreApplication::instance());
    QVERIFY2(translator != nullptr, "Qt's Russian translations are not installed");
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    // The captions are copied while the translator is installed, and compared only after it is
    // removed. A failed comparison returns from the test at once and would otherwise leave the
    // Russian texts on for later tests.
    QString open = buttons.button(QDialogButtonBox::Open)->text();
    QString cancel = buttons.button(QDialogButtonBox::Cancel)->text();
    QCoreApplication::removeTranslator(translator);
    delete translator;
    // The caption may hold an ampersand for its access key. remove edits the string in place,
    // which is why the copies are not const.
    QCOMPARE(open.remove(QLatin1Char('&')), QStringLiteral("Открыть"));
    QCOMPARE(cancel.remove(QLatin1Char('&')), QStringLiteral("Отмена"));
}

void WindowTest::theTerminalFolderIsChosenAmongTheWineTerminals() {
    WorkFolder folder;
    const QString prefix = folder.File(QStringLiteral("wine"));
    // Two layouts of a terminal in a Wine prefix: one beside the program and one under the user's
    // AppData. The empty folders are enough for both to be offered.
    const QString first = prefix + QStringLiteral("/drive_c/Program Files/MetaTrader 4/MQL4/Files");
    const QString second =
        prefix + QStringLiteral("/drive_c/users/trader/AppData/Roaming/MetaQuotes/Terminal/ABC/MQL4/Files");
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
    // Remembered apart from the value, so that a variable that was unset before is unset again
    // rather than left empty.
    const bool hadPrefix = qEnvironmentVariableIsSet("WINEPREFIX");
    const QByteArray previous = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", prefix.toLocal8Bit());
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    // Copies of what each dialog showed, taken inside the hook so that the checks can run after
    // the dialogs are done.
    struct Shown {
        QString folder;
        QStringList offered;
        QList<QUrl> places;
        bool foldersOnly;
    };
    std::vector<Shown> shown;
    dialogs.OnFileDialog = [&](QFileDialog& dialog) {
        shown.push_back(
            {dialog.directory().absolutePath(), dialog.history(), dialog.sidebarUrls(),
             dialog.fileMode() == QFileDialog::Directory && dialog.testOption(QFileDialog::ShowDirsOnly)});
    };

    // The default folder is not in this prefix: the dialog starts at the first terminal.
    dialogs.FilesToChoose.push_back(second);
    // This first pass goes through the menu action and the second calls the handler directly. The
    // chosen folder gets a closing slash in the edit.
    form.N4->trigger();
    QCOMPARE(form.Edit2->text(), second + QLatin1Char('/'));
    // Now the folder exists: the dialog starts there; a cancel keeps the text.
    form.N4Click();
    if (hadPrefix) {
        qputenv("WINEPREFIX", previous);
    } else {
        qunsetenv("WINEPREFIX");
    }

    QCOMPARE(shown.size(), std::size_t{2});
    QCOMPARE(shown[0].folder, first);
    QCOMPARE(shown[0].offered, (QStringList{first, second}));
    // Only the last two places are compared; those before them come from Qt or the system and may
    // differ between machines.
    QCOMPARE(shown[0].places.mid(shown[0].places.size() - 2),
             (QList<QUrl>{QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
    QVERIFY(shown[0].foldersOnly);
    QCOMPARE(shown[1].folder, second);
    QCOMPARE(form.Edit2->text(), second + QLatin1Char('/'));
    // Qt keeps a dialog's side bar for the next one: the terminals are not left in it.
    const QFileDialog next;
    QVERIFY(!next.sidebarUrls().contains(QUrl::fromLocalFile(first)));
}

void WindowTest::aFileThatFailsToLoadChangesNothing() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    dialogs.Messages.clear();
    // Time and the other fields are valid; only the fifth, "abc", is no number, and the message
    // must quote it.
    const QString bad = folder.Write(QStringLiteral("BAD.csv"), "2024.01.01,00:00,1.1,1.2,abc,1.15,10\r\n");
    // Here not one line gives a bar, so nothing could be counted even if the lines were skipped.
    const QString onlyInvalid =
        folder.Write(QStringLiteral("INVALID.csv"), "invalid time,1,2\r\ninvalid time\r\n");

    // Directly after start-up: the start button stays off.
    dialogs.FilesToChoose.push_back(onlyInvalid);
    QVERIFY(OpenFile(form));
    QCOMPARE(dialogs.Messages.size(), 1);
    QVERIFY(!form.Button1->isEnabled());

    // After a good load the start button stays on, and the loaded bars stay.
    dialogs.FilesToChoose.push_back(folder.Write(QStringLiteral("GOOD60.csv"), SampleLines(20)));
    QVERIFY(OpenFile(form));
    QVERIFY(form.Button1->isEnabled());
    // A hand-made item stands for an earlier result; the tree owns it through the parent argument.
    // The pointer is compared afterwards, so clearing and rebuilding the tree would be noticed.
    auto* earlierResult =
        new QTreeWidgetItem(form.TreeView1, QStringList{QStringLiteral("The Elliott's Waves (x)")});
    dialogs.FilesToChoose.push_back(bad);
    QVERIFY(OpenFile(form));
    // One message from each failed file; the good load between them adds none.
    QCOMPARE(dialogs.Messages.size(), 2);
    QVERIFY2(dialogs.Messages[1].contains(QStringLiteral("abc")), qPrintable(dialogs.Messages[1]));
    QVERIFY(form.Button1->isEnabled());
    QCOMPARE(form.History.Bars.size(), std::size_t{20});
    QCOMPARE(form.History.SymbolFileName, std::string("GOOD60.csv"));
    QCOMPARE(form.TreeView1->topLevelItemCount(), 1);
    QCOMPARE(form.TreeView1->topLevelItem(0), earlierResult);
    QCOMPARE(QDir::currentPath(), folder.Path());
}

void WindowTest::pricesAtOrBelowZeroAreReportedOnceAtLoading() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    dialogs.Messages.clear();
    dialogs.FilesToChoose.push_back(
        folder.Write(QStringLiteral("SPREAD60.csv"),
                     "2024.01.01,00:00,0.1,0.2,-0.1,0,10\r\n2024.01.01,01:00,0,0.2,0,0.1,10\r\n"));
    QVERIFY(OpenFile(form));
    QCOMPARE(dialogs.Messages.size(), 1);
    QVERIFY2(
        dialogs.Messages[0].startsWith(QStringLiteral("SPREAD60.csv: 2 bars hold a price at or below 0")),
        qPrintable(dialogs.Messages[0]));
    // The message is only a warning: both bars are kept and counting is allowed.
    QVERIFY(form.Button1->isEnabled());
    QCOMPARE(form.History.Bars.size(), std::size_t{2});

    dialogs.FilesToChoose.push_back(folder.Write(QStringLiteral("GOOD60.csv"), SampleLines(20)));
    QVERIFY(OpenFile(form));
    // Still the one message from before, so a clean file loaded afterwards does not raise it
    // again.
    QCOMPARE(dialogs.Messages.size(), 1);
}

void WindowTest::countingWithoutPatternsSaysSoAndStartsNoRun() {
    // A null array means no rule file at all; the other file holds a Channel but no pattern to
    // count with. Both must end in the same message.
    for (const QByteArray& rules : {QByteArray(), QByteArray("Channel : A { ; ; ; ; ; }\r\n")}) {
        WorkFolder folder;
        if (!rules.isNull()) folder.Write(QStringLiteral("modern75.rls"), rules);  // else missing
        RecordingDialogs dialogs;
        TForm1 form(dialogs);
        dialogs.FilesToChoose.push_back(folder.Write(QStringLiteral("GOOD60.csv"), SampleLines(20)));
        QVERIFY(OpenFile(form));
        // Drops whatever start-up reported about the rules, so the list can be compared with the
        // single text of the refused start.
        dialogs.Messages.clear();
        form.Button1Click();
        QCOMPARE(dialogs.Messages, QStringList{QString::fromUtf8(NoPatternsText)});
        // The start button stays usable, and the pause button, the timer and the tree show no
        // trace of a run.
        QVERIFY(form.Button1->isEnabled());
        QVERIFY(!form.Button3->isEnabled());
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.TreeView1->topLevelItemCount(), 0);
    }
}

void WindowTest::theDateBoxesEnableTheirEdits() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    form.CheckBox1->setChecked(true);
    QVERIFY(form.MaskEdit1->isEnabled() && form.MaskEdit2->isEnabled() && form.CheckBox3->isEnabled());
    form.CheckBox1->setChecked(false);
    QVERIFY(!form.MaskEdit1->isEnabled() && !form.MaskEdit2->isEnabled() && !form.CheckBox3->isEnabled());
    form.CheckBox2->setChecked(true);
    // This box works the other way round from the date box: ticking it turns its edit off, since a
    // maximum level leaves no number to enter.
    QVERIFY(!form.MaskEdit3->isEnabled());
    form.CheckBox2->setChecked(false);
    QVERIFY(form.MaskEdit3->isEnabled());
}

void WindowTest::theTimerShowsMinutesAndSecondsWithTwoDigits() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    const std::pair<int, QString> cases[] = {
        {0, QStringLiteral("Прошло: 00 мин. 00 сек.")},
        {75, QStringLiteral("Прошло: 01 мин. 15 сек.")},
        {600, QStringLiteral("Прошло: 10 мин. 00 сек.")},
        {6000, QStringLiteral("Прошло: 100 мин. 00 сек.")},
    };
    // The handler is called directly, so no real time passes. It shows the current value and then
    // adds one: 75 gives 01 min 15 sec and leaves 76. Minutes are padded to two digits but not cut
    // or turned into hours, so 6000 shows as 100.
    for (const auto& [seconds, text] : cases) {
        form.ElapsedSeconds = seconds;
        form.Timer1Timer();
        QCOMPARE(form.Panel4->text(), text);
        QCOMPARE(form.ElapsedSeconds, seconds + 1);
    }
}

void WindowTest::synMsgFromAnotherThreadWaitsForTheWindowThread() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    dialogs.Messages.clear();
    dialogs.MessageThreads.clear();

    // Called on the window's own thread, it has to show the box directly; waiting for that same
    // thread to answer would never end.
    form.AnalysisThread->SynMsg("direct");
    // Written by the worker and read by the window thread, hence atomic.
    std::atomic<bool> returned = false;
    std::thread worker([&] {
        form.AnalysisThread->SynMsg("from the run");
        returned = true;  // only after the window thread has shown the box
    });
    // The wait keeps handling events, which lets the window thread serve the worker's message.
    // Joining first would block both: the worker waits for the box while this thread waits for the
    // worker.
    QTRY_VERIFY(returned);
    worker.join();
    QCOMPARE(dialogs.Messages, (QStringList{"direct", "from the run"}));
    // Both boxes must have been shown on the thread that runs this test, whichever thread asked
    // for them.
    QCOMPARE(dialogs.MessageThreads[0], QThread::currentThread());
    QCOMPARE(dialogs.MessageThreads[1], QThread::currentThread());
}

}  // namespace korvane::testing

static korvane::testing::RegisterAppTest<korvane::testing::WindowTest> registerWindowTest;

#include "WindowTest.moc"

// The window's controls: their names, captions and places, their tips and their handlers.

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/ChartWindow.h"
#include "app/NoiseTestAction.h"
#include "app/PriceFileFollower.h"
#include "app/ResultTreeOrder.h"
#include "app/SavedAnalysisActions.h"
#include "app/TForm1.h"
#include "app/TerminalSearchDialog.h"
#include "app/WindowDialogs.h"
#include "app/WindowFont.h"
#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "results/CandidateDetails.h"
#include "results/ChartCounts.h"
#include "results/CountColumns.h"
#include "results/CountSummary.h"
#include "results/PrimaryCount.h"
#include "results/ResultFile.h"
#include "results/TerminalFolder.h"
#include "results/WaveLabel.h"
#include "rules/RuleFileReader.h"
#include "run/ResultSummary.h"

namespace korvane {
namespace {

// Builds the window's widgets from a table of names, captions and rectangles, sets their starting
// state and connects their signals to the handlers. CreateControls drives the work: menu first,
// then the client area group by group, tips, centring and connections. The later steps dereference
// the control pointers that the earlier ones fill, so the order of calls is part of the design. A
// control's place and caption are changed in the table, which NewControl reads through SpecOf; its
// behaviour is changed in the Create function that makes it. The widgets belong to their Qt
// parents, while SavedAnalyses and NoiseTests are owned through unique_ptr members.
constexpr int ClientWidth = 862;
constexpr int ClientHeight = 649;
const QColor LightGreen(0xC0, 0xDC, 0xC0);
// The result tree's columns: the item's text, then CountColumnHeaders. Together they fill the
// tree's width without a scroll bar; a text wider than its column is elided, its tooltip whole.
constexpr std::array<int, 1 + CountColumnHeaders.size()> TreeColumnWidths{206, 80, 92, 92, 42, 60, 30, 50};
// The controls of the client area in the order they are created: name, caption and
// rectangle. A label has no size of its own: it takes its text's.
struct ControlSpec {
    // Serves both as the key SpecOf searches for and as the widget's objectName. It is converted
    // with fromLatin1, so it has to stay within Latin-1.
    const char* name;
    // Read up to its terminating zero, so the data() of DefaultTerminalFolder in Edit2's row has
    // to end in one as well.
    const char* caption;  // UTF-8; a line edit's initial text
    // Pixels within the client area, not the window. A width of 0 is the mark for "size from the
    // text", and the height is then ignored.
    int left, top, width, height;
};

// Right and bottom edges have to stay inside 862 by 649, since nothing scrolls or stretches. For
// example, TreeView1 ends at 4 + 676 = 680, four pixels before Memo2 at 684, and Memo2 ends at 684
// + 170 = 854.
constexpr ControlSpec ClientControls[] = {
    {"Button1", "Считать", 4, 4, 73, 29},
    {"Button3", "||", 84, 4, 29, 29},
    {"Button4", "|>", 120, 4, 29, 29},
    {"Panel1", "", 155, 4, 279, 29},
    {"Panel4", "", 440, 4, 185, 29},
    {"CheckBox2", "Максимальный уровень", 661, 10, 145, 20},
    {"MaskEdit3", "", 812, 13, 42, 21},
    {"Label2", "Адрес папки files MT4:", 4, 44, 0, 0},
    {"Edit2", DefaultTerminalFolder.data(), 121, 39, 313, 21},
    {"Button2", "Сохранить", 440, 37, 75, 29},
    {"Label3", "Максимальное число точек для определения волны:", 538, 44, 0, 0},
    {"ComboBox1", "", 812, 40, 45, 21},
    {"CheckBox1", "Дата", 4, 72, 49, 20},
    {"Label9", "Начало:", 74, 75, 0, 0},
    {"MaskEdit1", "", 120, 70, 104, 21},
    {"Label16", "Конец:", 245, 75, 0, 0},
    {"MaskEdit2", "", 285, 70, 104, 21},
    {"CheckBox3", "Начало - старт волны", 415, 72, 134, 20},
    {"Panel3", "", 575, 68, 282, 29},
    {"CheckBox4", "Расширенный поиск", 4, 101, 130, 20},
    {"Memo1", "", 4, 124, 850, 92},
    {"TreeView1", "", 4, 222, 676, 421},
    {"Memo2", "", 684, 222, 170, 421},
};

// Searches the table from the top, comparing the text of the names, so the first row wins if a
// name occurs twice. The table has static lifetime, so the returned reference stays valid.
const ControlSpec& SpecOf(std::string_view name) {
    for (const ControlSpec& spec : ClientControls) {
        if (name == spec.name) return spec;
    }
    // A misspelled name compiles and shows up here, while the window is being built.
    throw std::logic_error("no control named " + std::string(name));
}

// Creates the control `name` of the table as a T on `parent`, with its caption and rectangle.
template <class T>
T* NewControl(QWidget* parent, std::string_view name) {
    // The row is looked up before the widget is allocated, so an unknown name throws without
    // leaving a widget behind.
    const ControlSpec& spec = SpecOf(name);
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(spec.name));
    // Decided at compile time for T: labels, buttons, check boxes and line edits have setText.
    // QComboBox, QPlainTextEdit and QTreeWidget do not, so a caption in their rows would be
    // silently ignored.
    if constexpr (requires { control->setText(QString()); })
        control->setText(QString::fromUtf8(spec.caption));
    // adjustSize measures the text in the current font, so the caption must already be set and the
    // window must already have its font.
    if (spec.width == 0) {
        control->move(spec.left, spec.top);
        control->adjustSize();
    } else {
        control->setGeometry(spec.left, spec.top, spec.width, spec.height);
    }
    return control;
}

// A panel: a raised frame with a centred caption.
QLabel* NewPanel(QWidget* parent, std::string_view name) {
    auto* panel = NewControl<QLabel>(parent, name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}

// Line edits paint their background with Base, while a combo box that is not editable may use
// Button, depending on the style. Setting both roles lets one function serve both, and working on
// a copy of the palette keeps the other roles.
void SetBaseColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Button, color);
    widget->setPalette(palette);
}

// The date edits show year.month.day, five blanks, hour:minute; twelve digits are required.
constexpr const char* DateMask = "9999.99.99     99:99;_";

}  // namespace

// Must run once, before anything touches a control pointer: most of those members have no value
// until the matching Create function has run. The font is set ahead of the client controls because
// the captions without a width are measured in it.
void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvane"));
    // CustomizeWindowHint drops the default title bar hints, so the window gets just the ones
    // listed. There is no maximize button, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());

    N1 = menuBar()->addMenu(QStringLiteral("Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = N1->addAction(QStringLiteral("Открыть..."));
    N2->setObjectName(QStringLiteral("N2"));
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    N10 = N1->addAction(QStringLiteral("Открыть из терминала..."));
    N10->setObjectName(QStringLiteral("N10"));
    N5 = N1->addAction(QStringLiteral("Сохранить анализ..."));
    N5->setObjectName(QStringLiteral("N5"));
    N5->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    N6 = N1->addAction(QStringLiteral("Открыть анализ..."));
    N6->setObjectName(QStringLiteral("N6"));
    N6->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    N7 = N1->addAction(QStringLiteral("Отчёт..."));
    N7->setObjectName(QStringLiteral("N7"));
    N11 = N1->addAction(QStringLiteral("Проверка на шум..."));
    N11->setObjectName(QStringLiteral("N11"));
    N4 = N1->addAction(QStringLiteral("Папка терминала..."));
    N4->setObjectName(QStringLiteral("N4"));
    N3 = N1->addAction(QStringLiteral("График"));
    N3->setObjectName(QStringLiteral("N3"));
    // The chart is a window of its own: the file menu's keys work while it has the focus too.
    for (QAction* keyed : {N2, N5, N6}) keyed->setShortcutContext(Qt::ApplicationShortcut);
    // The client controls do not exist yet at this point, so CreateLiveControls must not use
    // Button1, CheckBox4, Memo2 or their neighbours.
    CreateLiveControls();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Qt's default tab order follows the order in which widgets are created, so swapping these
    // calls also changes how Tab moves through the window.
    CreateRunControls(client);
    CreateSettingsControls(client);
    CreateRangeControls(client);
    CreateResultViews(client);
    SetToolTips();

    // Fixed size, centred on the desktop.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Brings the window to its final size first, because the centring below works from size().
    adjustSize();
    // Without a screen the window keeps its default position. availableGeometry leaves out areas
    // such as the task bar.
    if (const QScreen* desktop = screen()) {
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), desktop->availableGeometry()));
    }
    // Connected last so that the starting values set above, such as the ticks of CheckBox3 and
    // CheckBox4 and the entry of ComboBox1, do not run handlers. As a result MaxPoints does not
    // receive the preset entry through its signal.
    ConnectHandlers();
}

// Dereferences each listed control, so it has to follow the Create functions. The list holds
// QWidget pointers, so a menu's QAction cannot be added to it.
void TForm1::SetToolTips() {
    const std::pair<QWidget*, const char*> tips[] = {
        {Button1,
         "Считать волны загруженного файла с выбранным диапазоном, стартом и числом точек "
         "(Enter в поле даты или числа точек, Ctrl+R)"},
        {Button3, "Приостановить анализ"},
        {Button4, "Продолжить приостановленный анализ"},
        {Panel1, "Ход анализа: строящийся уровень пирамиды, затем число найденных вариантов"},
        {Panel4, "Время, прошедшее с начала анализа"},
        {CheckBox2,
         "Максимальный уровень: передавать в терминал все уровни выбранного счёта, без "
         "ограничения глубины"},
        {MaskEdit3, "Сколько уровней выбранного счёта передавать в терминал (1 — только сам счёт)"},
        {Edit2, "Папка MQL4\\Files терминала, куда пишется файл результата"},
        {Button2, "Запомнить папку терминала в AdrFiles.txt"},
        {ComboBox1, "Наибольшее число точек, по которым ищется одна волна: больше — дольше и подробнее"},
        {CheckBox1, "Считать только бары между датами начала и конца"},
        {MaskEdit1, "Первый бар диапазона (Enter — считать)"},
        {MaskEdit2, "Последний бар диапазона (Enter — считать)"},
        {CheckBox3, "Первый бар диапазона — начало волны: счёт идёт от него"},
        {Panel3, "Как понят диапазон дат"},
        {CheckBox4, "Расширенный поиск: варианты упорядочены по совокупности признаков, с уверенностью"},
        {Memo1, "Основной вариант текущего результата и его альтернативы"},
        {TreeView1,
         "Результаты: выбор строки показывает подробности и график, правый щелчок выбирает "
         "счёт и пишет файл для терминала"},
        {Memo2, "Подробности выбранного счёта"},
    };
    for (const auto& [control, tip] : tips) control->setToolTip(QString::fromUtf8(tip));
}

void TForm1::CreateRunControls(QWidget* client) {
    QFont bold = font();
    bold.setBold(true);
    Button1 = NewControl<QPushButton>(client, "Button1");
    // The run buttons start disabled, as a new window has neither a loaded file nor a run to pause
    // or resume.
    Button1->setEnabled(false);
    Button3 = NewControl<QPushButton>(client, "Button3");
    Button3->setFont(bold);
    Button3->setEnabled(false);
    Button4 = NewControl<QPushButton>(client, "Button4");
    Button4->setFont(bold);
    Button4->setEnabled(false);
    Panel1 = NewPanel(client, "Panel1");
    Panel1->setWordWrap(true);  // a refused wave start explains itself on two lines
    Panel4 = NewPanel(client, "Panel4");
    // A QLabel draws its text in the WindowText role. Starting from the panel's own palette leaves
    // its frame and background colours as they were.
    QPalette blueText = Panel4->palette();
    blueText.setColor(QPalette::WindowText, Qt::blue);
    Panel4->setPalette(blueText);
    CheckBox2 = NewControl<QCheckBox>(client, "CheckBox2");
    MaskEdit3 = NewControl<QLineEdit>(client, "MaskEdit3");
    // The mask admits a single digit, so a depth typed here cannot exceed 9, which is also the
    // preset. The mask is set before the text so that the text is fitted to it.
    MaskEdit3->setInputMask(QStringLiteral("9;_"));
    MaskEdit3->setText(QStringLiteral("9"));
}

void TForm1::CreateSettingsControls(QWidget* client) {
    Label2 = NewControl<QLabel>(client, "Label2");
    Edit2 = NewControl<QLineEdit>(client, "Edit2");
    SetBaseColor(Edit2, LightGreen);
    Button2 = NewControl<QPushButton>(client, "Button2");
    Label3 = NewControl<QLabel>(client, "Label3");
    ComboBox1 = NewControl<QComboBox>(client, "ComboBox1");
    // Limits the choice to the listed entries, so free text cannot reach MaxPoints.
    ComboBox1->setEditable(false);
    ComboBox1->addItems({QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"),
                         QStringLiteral("14"), QStringLiteral("16"), QString()});
    // The index counts from zero: 0 is "8", 1 is "10", 2 is "12", 3 is "14" and 4 is "16".
    // Inserting an entry before "16" would change the default.
    ComboBox1->setCurrentIndex(4);
    SetBaseColor(ComboBox1, LightGreen);
}

void TForm1::CreateRangeControls(QWidget* client) {
    CheckBox1 = NewControl<QCheckBox>(client, "CheckBox1");
    // A line edit's frame and margins take more than the form was laid out for: half a point
    // less lets a whole "yyyy.mm.dd     hh:nn" show.
    QFont dateFont = font();
    dateFont.setPointSizeF(7.5);
    const auto newDateEdit = [client, &dateFont](const char* name) {
        auto* edit = NewControl<QLineEdit>(client, name);
        edit->setFont(dateFont);
        edit->setInputMask(QString::fromLatin1(DateMask));
        // Equals the length of DateMask: 10 characters of date, 5 blanks and 5 of time. While a
        // mask is set Qt takes the length from the mask, so a longer mask would not be cut by this
        // value.
        edit->setMaxLength(20);
        // Matches CheckBox1, which starts unticked. Its toggled signal fires on a change, so
        // nothing else would bring the edits into this state at start-up.
        edit->setEnabled(false);
        return edit;
    };
    Label9 = NewControl<QLabel>(client, "Label9");
    MaskEdit1 = newDateEdit("MaskEdit1");
    Label16 = NewControl<QLabel>(client, "Label16");
    MaskEdit2 = newDateEdit("MaskEdit2");
    CheckBox3 = NewControl<QCheckBox>(client, "CheckBox3");
    CheckBox3->setChecked(true);
    // Ticked yet disabled: the tick is the default the user finds once the box is enabled.
    CheckBox3->setEnabled(false);
    Panel3 = NewPanel(client, "Panel3");
    Panel3->setWordWrap(true);  // so does a moved one
}

void TForm1::CreateResultViews(QWidget* client) {
    CheckBox4 = NewControl<QCheckBox>(client, "CheckBox4");
    CheckBox4->setChecked(true);
    Memo1 = NewControl<QPlainTextEdit>(client, "Memo1");
    Memo1->setReadOnly(true);
    // Long lines scroll sideways instead of breaking, so each count keeps to its own line in this
    // low box.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    TreeView1 = NewControl<QTreeWidget>(client, "TreeView1");
    QStringList headers{QStringLiteral("Счёт")};
    for (const char* header : CountColumnHeaders) headers << QString::fromUtf8(header);
    // Also sets the number of columns, so the loop over columnCount below has to come after it.
    TreeView1->setHeaderLabels(headers);
    // The array's size follows CountColumnHeaders, but its values do not: a header added there
    // without a width here would compile and get width 0.
    for (int column = 0; column < TreeView1->columnCount(); ++column)
        TreeView1->setColumnWidth(column, TreeColumnWidths[static_cast<std::size_t>(column)]);
    TreeView1->setIndentation(19);
    // Score and confidence sort a result's counts (best first, a second click worst first);
    // "Счёт" brings back the run's order.
    TreeView1->header()->setSectionsClickable(true);
    connect(TreeView1->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        const bool again = TreeView1->header()->isSortIndicatorShown() &&
                           TreeView1->header()->sortIndicatorSection() == column &&
                           TreeView1->header()->sortIndicatorOrder() == Qt::DescendingOrder;
        const Qt::SortOrder order = again ? Qt::AscendingOrder : Qt::DescendingOrder;
        // Column 0 stands for the run's own order, which has no direction to show, so the arrow is
        // hidden.
        TreeView1->header()->setSortIndicatorShown(column != 0);
        // The tree's own sorting is not enabled, so this merely places the arrow; SortCounts does
        // the reordering.
        TreeView1->header()->setSortIndicator(column, order);
        SortCounts(*TreeView1, column, order);
    });
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes a right click emit customContextMenuRequested, which ConnectHandlers ties to
    // TreeView1ContextPopup. Under the default policy that signal is not sent and no count could
    // be chosen this way.
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    Memo2 = NewControl<QPlainTextEdit>(client, "Memo2");
    // A permanent bar keeps the text width constant, so lines do not wrap anew when the details
    // outgrow the box.
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Sets the interval without starting the timer; it ticks once start is called on it.
    Timer1->setInterval(1000);
    Chart = new ChartWindow(Work->History(), this, &Work->Library(), Work.get());
}

// To be called once, after the controls and the chart exist: a second call would connect the
// handlers again and run them twice per signal.
void TForm1::ConnectHandlers() {
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(N10, &QAction::triggered, this, &TForm1::N10Click);
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(N4, &QAction::triggered, this, &TForm1::N4Click);
    // Made before its menu items are connected, because the lambdas below reach it through the
    // member at the moment of the click.
    SavedAnalyses = std::make_unique<SavedAnalysisActions>(*this, dialogs_);
    connect(N5, &QAction::triggered, this, [this] { SavedAnalyses->SaveClick(); });
    connect(N6, &QAction::triggered, this, [this] { SavedAnalyses->OpenClick(); });
    connect(N7, &QAction::triggered, this, [this] { SavedAnalyses->ReportClick(); });
    NoiseTests = std::make_unique<NoiseTestAction>(*this, dialogs_, startFolder_);
    connect(N11, &QAction::triggered, this, [this] { NoiseTests->Run(); });
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    // toggled, unlike clicked, also fires when code changes the tick, so a setChecked elsewhere
    // runs these handlers unless signals are blocked.
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TForm1::CheckBox4Click);
    // Passes the entry as text, so choosing "12" calls Select with "12", and MaxPoints follows the
    // box without waiting for a run.
    connect(ComboBox1, &QComboBox::currentTextChanged, this,
            [this](const QString& entry) { MaxPoints.Select(entry.toStdString()); });
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    // A filter sees Enter in a date edit even while its mask is incomplete, when QLineEdit holds
    // back returnPressed; QComboBox has no such signal. The casts give the braced list one element
    // type.
    for (QWidget* startsRun : {static_cast<QWidget*>(MaskEdit1), static_cast<QWidget*>(MaskEdit2),
                               static_cast<QWidget*>(ComboBox1)})
        startsRun->installEventFilter(this);
    auto* countAgain = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    // Lets Ctrl+R work from the chart window too, which a shortcut limited to this window would
    // not.
    countAgain->setContext(Qt::ApplicationShortcut);
    connect(countAgain, &QShortcut::activated, this, &TForm1::StartRunIfOffered);
    // Also fires when code expands an item, so children are filled in that case as well.
    connect(TreeView1, &QTreeWidget::itemExpanded, this, &TForm1::TreeView1Expanding);
    connect(TreeView1, &QTreeWidget::customContextMenuRequested, this, &TForm1::TreeView1ContextPopup);
    // Slots run in the order they were connected, so Memo1 is brought up to date before
    // TreeView1Change handles the same item. The signal carries the current and the previous item;
    // a slot may take fewer arguments.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TForm1::ShowPrimaryCount);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TForm1::TreeView1Change);
    // Needs the chart window made in CreateResultViews; the signals come from the chart widget
    // inside it, not from the window itself.
    connect(Chart->Chart, &ChartWidget::WaveStartChosen, this, &TForm1::ChartWaveStartChosen);
    connect(Chart->Chart, &ChartWidget::WaveEndChosen, this, &TForm1::ChartWaveEndChosen);
}

}  // namespace korvane

#include "app/TForm1.h"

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
#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/ChartWindow.h"
#include "app/NoiseTestAction.h"
#include "app/PriceFileFollower.h"
#include "app/ResultTreeOrder.h"
#include "app/SavedAnalysisActions.h"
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

constexpr int ClientWidth = 862;
constexpr int ClientHeight = 649;
// A result root keeps its run's AnalysisResult here (its node role holds nothing).
constexpr int ResultRole = Qt::UserRole + 1;
const QColor LightGreen(0xC0, 0xDC, 0xC0);

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// The result tree's columns: the item's text, then CountColumnHeaders. Together they fill the
// tree's width without a scroll bar; a text wider than its column is elided, its tooltip whole.
constexpr std::array<int, 1 + CountColumnHeaders.size()> TreeColumnWidths{206, 80, 92, 92, 42, 60, 30, 50};

// The window's own settings beside the terminal folder's file, whose one line is taken: the
// search mode, as SearchModeName spells it.
constexpr const char* WindowSettingsFile = "Korvane.ini";
const QString SearchSettingKey = QStringLiteral("search");

// A load shows its progress only when it takes longer than this.
constexpr int LoadProgressDelayMs = 500;

// The controls of the client area in the order they are created: name, caption and
// rectangle. A label has no size of its own: it takes its text's.
struct ControlSpec {
    const char* name;
    const char* caption;  // UTF-8; a line edit's initial text
    int left, top, width, height;
};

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

const ControlSpec& SpecOf(std::string_view name) {
    for (const ControlSpec& spec : ClientControls) {
        if (name == spec.name) return spec;
    }
    throw std::logic_error("no control named " + std::string(name));
}

// Creates the control `name` of the table as a T on `parent`, with its caption and rectangle.
template <class T>
T* NewControl(QWidget* parent, std::string_view name) {
    const ControlSpec& spec = SpecOf(name);
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(spec.name));
    if constexpr (requires { control->setText(QString()); })
        control->setText(QString::fromUtf8(spec.caption));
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

void SetBaseColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Button, color);
    widget->setPalette(palette);
}

// The date edits show year.month.day, five blanks, hour:minute; twelve digits are required.
constexpr const char* DateMask = "9999.99.99     99:99;_";

// "Прошло: 01 мин. 15 сек.": minutes and seconds with at least two digits each.
QString ElapsedText(int seconds) {
    const auto twoDigits = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("Прошло: ") + twoDigits(seconds / 60) + QStringLiteral(" мин. ") +
           twoDigits(seconds % 60) + QStringLiteral(" сек.");
}

// Rule-file position messages, each shown through the analysis thread's message box.
class SynMsgSink : public MessageSink {
public:
    explicit SynMsgSink(TNewThread& thread) : thread_(thread) {}
    void Message(const std::string& text) override { thread_.SynMsg(text); }

private:
    TNewThread& thread_;
};

// The last item of the whole tree walked depth first, opened or not.
QTreeWidgetItem* LastItem(QTreeWidget* tree) {
    if (tree->topLevelItemCount() == 0) return nullptr;
    QTreeWidgetItem* item = tree->topLevelItem(tree->topLevelItemCount() - 1);
    while (item->childCount() > 0) item = item->child(item->childCount() - 1);
    return item;
}

}  // namespace

TForm1::TForm1(WindowDialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
    CreateControls();
    FormCreate();
}

TForm1::~TForm1() {
    // The run reads the history, the library and the point limit: stop it first.
    AnalysisThread.reset();
}

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Korvane"));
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
    CreateLiveControls();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    CreateRunControls(client);
    CreateSettingsControls(client);
    CreateRangeControls(client);
    CreateResultViews(client);
    SetToolTips();

    // Fixed size, centred on the desktop.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen* desktop = screen()) {
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), desktop->availableGeometry()));
    }
    ConnectHandlers();
}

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
    QPalette blueText = Panel4->palette();
    blueText.setColor(QPalette::WindowText, Qt::blue);
    Panel4->setPalette(blueText);
    CheckBox2 = NewControl<QCheckBox>(client, "CheckBox2");
    MaskEdit3 = NewControl<QLineEdit>(client, "MaskEdit3");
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
    ComboBox1->setEditable(false);
    ComboBox1->addItems({QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"),
                         QStringLiteral("14"), QStringLiteral("16"), QString()});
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
        edit->setMaxLength(20);
        edit->setEnabled(false);
        return edit;
    };
    Label9 = NewControl<QLabel>(client, "Label9");
    MaskEdit1 = newDateEdit("MaskEdit1");
    Label16 = NewControl<QLabel>(client, "Label16");
    MaskEdit2 = newDateEdit("MaskEdit2");
    CheckBox3 = NewControl<QCheckBox>(client, "CheckBox3");
    CheckBox3->setChecked(true);
    CheckBox3->setEnabled(false);
    Panel3 = NewPanel(client, "Panel3");
    Panel3->setWordWrap(true);  // so does a moved one
}

void TForm1::CreateResultViews(QWidget* client) {
    CheckBox4 = NewControl<QCheckBox>(client, "CheckBox4");
    CheckBox4->setChecked(true);
    Memo1 = NewControl<QPlainTextEdit>(client, "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    TreeView1 = NewControl<QTreeWidget>(client, "TreeView1");
    QStringList headers{QStringLiteral("Счёт")};
    for (const char* header : CountColumnHeaders) headers << QString::fromUtf8(header);
    TreeView1->setHeaderLabels(headers);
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
        TreeView1->header()->setSortIndicatorShown(column != 0);
        TreeView1->header()->setSortIndicator(column, order);
        SortCounts(*TreeView1, column, order);
    });
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    Memo2 = NewControl<QPlainTextEdit>(client, "Memo2");
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Chart = new ChartWindow(History, this, &Library);
}

void TForm1::ConnectHandlers() {
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(N10, &QAction::triggered, this, &TForm1::N10Click);
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(N4, &QAction::triggered, this, &TForm1::N4Click);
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
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TForm1::CheckBox4Click);
    connect(ComboBox1, &QComboBox::currentTextChanged, this,
            [this](const QString& entry) { MaxPoints.Select(entry.toStdString()); });
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    for (QWidget* startsRun : {static_cast<QWidget*>(MaskEdit1), static_cast<QWidget*>(MaskEdit2),
                               static_cast<QWidget*>(ComboBox1)})
        startsRun->installEventFilter(this);
    auto* countAgain = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    countAgain->setContext(Qt::ApplicationShortcut);
    connect(countAgain, &QShortcut::activated, this, &TForm1::StartRunIfOffered);
    connect(TreeView1, &QTreeWidget::itemExpanded, this, &TForm1::TreeView1Expanding);
    connect(TreeView1, &QTreeWidget::customContextMenuRequested, this, &TForm1::TreeView1ContextPopup);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TForm1::ShowPrimaryCount);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TForm1::TreeView1Change);
    connect(Chart->Chart, &ChartWidget::WaveStartChosen, this, &TForm1::ChartWaveStartChosen);
    connect(Chart->Chart, &ChartWidget::WaveEndChosen, this, &TForm1::ChartWaveEndChosen);
}

void TForm1::FormCreate() {
    // The price-text settings need no installing: the core reads and writes numbers and dates
    // in the program's one fixed form, whatever the locale.
    startFolder_ = std::filesystem::current_path();
    NewAnalysisThread();
    try {
        Edit2->setText(ToQString(LoadTerminalFolderSetting(startFolder_ / TerminalFolderSettingsFile)));
    } catch (const KorvaneError& error) {
        ShowError(error);
    }
    // A missing or unreadable file, or any other word, leaves the extended search.
    const QSettings saved(WindowSettingsPath(), QSettings::IniFormat);
    CheckBox4->setChecked(saved.value(SearchSettingKey).toString() !=
                          QLatin1String(SearchModeName(SearchMode::Literal)));
    LoadLiveSettings();
    Export = ExportCollection{};
    SynMsgSink sink(*AnalysisThread);
    try {
        LoadPatternLibrary(Library, startFolder_, sink);
    } catch (const KorvaneError& error) {
        AnalysisThread->SynMsg(error.what());
    }
}

void TForm1::FormClose() {
    // A paused run holds nothing the window needs; the window's destruction abandons it.
    if (AnalysisThread) AnalysisThread->Suspend();
    if (loader_) AbandonLoad();
    Chart->close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::NewAnalysisThread() {
    AnalysisThread.reset();  // abandons the old run; its queued effects go with it
    AnalysisObserver& windowSide = *this;
    AnalysisThread = std::make_unique<TNewThread>(Library, MaxPoints, windowSide, dialogs_, *this);
}

void TForm1::NewOpenDialog(const QString& folder) {
    // A used dialog keeps the last name in its name field: each opening gets a new one.
    delete OpenDialog1;
    OpenDialog1 = new QFileDialog(this, QString(), folder);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
}

void TForm1::N2Click() {
    const QString folder = QDir::currentPath();
    NewOpenDialog(lastFileFolder_.isEmpty() ? folder : lastFileFolder_);
    const std::optional<QString> chosen = dialogs_.ChooseFile(*OpenDialog1);
    // Enter in the name field accepts the dialog but may leave the completer's pop-up open,
    // which would take the next click in the window for itself.
    for (QCompleter* completer : OpenDialog1->findChildren<QCompleter*>()) completer->popup()->hide();
    if (!chosen) {
        QDir::setCurrent(folder);
        return;
    }
    lastFileFolder_ = QFileInfo(*chosen).absolutePath();
    StopRun();
    LoadInBackground(chosen->toStdString(), folder);
}

void TForm1::StopRun() {
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    NewAnalysisThread();
    Timer1->stop();
    Panel1->clear();
    Panel3->clear();
    Panel4->clear();
    if (QTreeWidgetItem* last = LastItem(TreeView1);
        last && last->text(0) == QString::fromUtf8(AnalysisActiveText)) {
        DeleteItem(last);
    }
}

void TForm1::AdoptPriceFile(PriceHistory loaded, const std::filesystem::path& path) {
    StopRun();
    if (loader_) AbandonLoad();
    TakeHistory(std::move(loaded), path);
}

void TForm1::TakeHistory(PriceHistory loaded, const std::filesystem::path& path) {
    History = std::move(loaded);
    states_.erase(nullptr);  // items outside a result read the loaded bars
    PriceFilePath = path;
    runBars_.Loaded(History);
    Follower->Follow(ToQString(path.string()));
    ranSinceLoad_ = false;
    lastPrimary_.reset();
    StatusBar1->showMessage(ToQString(LoadedFileText(History)));
    Chart->HistoryChanged();
    Button1->setEnabled(true);
}

std::filesystem::path TForm1::RuleFilePath() const {
    return startFolder_ / RuleFileName;
}

void TForm1::LoadInBackground(const std::string& path, const QString& folder) {
    runBars_.StopBuildingAhead();  // the cores go to the loading
    if (loader_) AbandonLoad();
    loadCouldCount_ = Button1->isEnabled();
    loadStatus_ = StatusBar1->currentMessage();
    loadFolder_ = folder;
    Button1->setEnabled(false);
    N2->setEnabled(false);
    loadPath_ = path;
    loader_ = std::make_unique<PriceFileLoader>(path);
    loadPath_ = path;
    PriceFileLoader* loader = loader_.get();
    // The progress shows once the load has taken longer than the delay, and then as it comes.
    struct Shown {
        bool showing = false;
        std::uint64_t bytesRead = 0;
        std::uint64_t fileBytes = 0;
    };
    auto shown = std::make_shared<Shown>();
    const std::string fileName = std::filesystem::path(path).filename().string();
    const auto show = [this, shown, fileName] {
        if (shown->showing)
            StatusBar1->showMessage(
                ToQString(LoadProgressText(fileName, shown->bytesRead, shown->fileBytes)));
    };
    QTimer::singleShot(LoadProgressDelayMs, loader, [this, loader, shown, show] {
        if (loader_.get() != loader) return;  // ended or abandoned
        shown->showing = true;
        show();
    });
    connect(loader, &PriceFileLoader::BytesRead, this, [shown, show](std::uint64_t read, std::uint64_t size) {
        shown->bytesRead = read;
        shown->fileBytes = size;
        show();
    });
    connect(loader, &PriceFileLoader::Finished, this, &TForm1::FileLoaded);
}

void TForm1::AbandonLoad() {
    loader_->Abandon();
    // Its thread stops at the load's next report; the window does not wait for that.
    endedLoader_ = std::move(loader_);
    N2->setEnabled(true);
    Button1->setEnabled(loadCouldCount_);
    StatusBar1->showMessage(loadStatus_);
}

void TForm1::FileLoaded(const std::shared_ptr<LoadedPriceFile>& loaded) {
    // Kept, not destroyed: this call comes from the loader's own event.
    endedLoader_ = std::move(loader_);
    N2->setEnabled(true);
    try {
        if (loaded->Failure) {
            Button1->setEnabled(loadCouldCount_);
            StatusBar1->showMessage(loadStatus_);
            std::rethrow_exception(loaded->Failure);
        }
        TakeHistory(std::move(loaded->History), std::filesystem::absolute(loadPath_));
        const std::string typedStart = MaskedText(MaskEdit1);
        const std::string typedEnd = MaskedText(MaskEdit2);
        std::string start = typedStart;
        std::string end = typedEnd;
        ApplyProposedDateRange(loaded->Range, CheckBox1->isChecked(), start, end);
        // A kept edit is left alone: writing its blanks back would move the digits after them.
        if (start != typedStart) MaskEdit1->setText(ToQString(start));
        if (end != typedEnd) MaskEdit2->setText(ToQString(end));
        for (const std::string& warning : PriceFileWarnings(History))
            dialogs_.ShowMessage(this, ToQString(warning));
    } catch (const KorvaneError& error) {
        ShowError(error);
    }
    QDir::setCurrent(loadFolder_);
}

void TForm1::N3Click() {
    Chart->PlaceBeside(frameGeometry());
    Chart->show();
    Chart->raise();
    Chart->activateWindow();
}

void TForm1::N4Click() {
    QFileDialog dialog(this, QStringLiteral("Папка терминала"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog: the desktop's may not show the terminals offered below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The terminals' files folders in the Wine prefix, offered in the folder list and the side
    // bar. Qt keeps both for the next dialog: they are put back as they were afterwards, so the
    // terminals found now are not offered again when they are gone.
    const QList<QUrl> places = dialog.sidebarUrls();
    const QStringList history = dialog.history();
    QStringList terminals;
    QList<QUrl> offered = places;
    const TerminalSearchLimits limits;
    const TerminalSearch search = SearchTerminalFoldersWithProgress(this, limits);
    if (const std::string note = TerminalSearchNote(search, limits); !note.empty())
        StatusBar1->showMessage(ToQString(note));
    for (const std::filesystem::path& folder : search.Folders) {
        terminals << QString::fromStdString(folder.string());
        offered << QUrl::fromLocalFile(terminals.back());
    }
    dialog.setHistory(terminals);
    dialog.setSidebarUrls(offered);
    const QString current = ToQString(ResolveTerminalFolder(Edit2->text().toStdString()));
    if (!current.isEmpty() && QFileInfo(current).isDir()) {
        dialog.setDirectory(current);
    } else if (!terminals.isEmpty()) {
        dialog.setDirectory(terminals.front());
    }
    const std::optional<QString> chosen = dialogs_.ChooseFolder(dialog);
    dialog.setSidebarUrls(places);
    dialog.setHistory(history);
    if (!chosen) return;
    Edit2->setText(chosen->endsWith(QLatin1Char('/')) ? *chosen : *chosen + QLatin1Char('/'));
}

void TForm1::Button1Click() {
    // The library is read only at start-up; a run without patterns would end with nothing.
    if (!Library.HasPatterns()) {
        dialogs_.ShowMessage(this, QString::fromUtf8(NoPatternsText));
        return;
    }
    AnalysisSettings settings;
    settings.UseDateRange = CheckBox1->isChecked();
    settings.RangeStart = MaskedText(MaskEdit1);
    // A start typed without an end counts up to the last bar, rather than dropping the start
    // for the whole chart.
    if (settings.UseDateRange && !settings.RangeStart.empty() && MaskedText(MaskEdit2).empty() &&
        !History.Bars.empty()) {
        ShowBarInDateEdit(MaskEdit2, static_cast<std::int32_t>(History.Bars.size()) - 1);
        StatusBar1->showMessage(QStringLiteral("Конец не задан: счёт до последнего бара ") +
                                ToQString(FormatDateTime(History.Bars.back().DateTime, "yyyy.mm.dd hh:nn")));
    }
    settings.RangeEnd = MaskedText(MaskEdit2);
    settings.RangeStartsWave = CheckBox3->isChecked();
    settings.Search = SearchModeChosen();
    PyramidCache::RunInput input = runBars_.ForRun(History);
    AnalysisThread->Start(std::move(input.History), std::move(input.Pyramid), std::move(settings));
    Button3->setEnabled(true);
    Button1->setEnabled(false);
}

void TForm1::StartRunIfOffered() {
    if (Button1->isEnabled()) Button1Click();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a date edit or the point-limit box counts with what was just typed or chosen.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (watched == MaskEdit1 || watched == MaskEdit2 || watched == ComboBox1)) {
            StartRunIfOffered();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::Button2Click() {
    const std::string folderText = Edit2->text().toStdString();
    try {
        SaveTerminalFolderSetting(startFolder_ / TerminalFolderSettingsFile, folderText);
    } catch (const KorvaneError& error) {
        ShowError(error);
    }
    if (const std::optional<std::string> missing = MissingTerminalFolder(folderText))
        dialogs_.ShowMessage(this, ToQString(*missing));
}

void TForm1::Button3Click() {
    AnalysisThread->Suspend();
    Timer1->stop();
    Button4->setEnabled(true);
    Button3->setEnabled(false);
}

void TForm1::Button4Click() {
    AnalysisThread->Resume();
    Timer1->start();
    Button4->setEnabled(false);
    Button3->setEnabled(true);
}

void TForm1::CheckBox1Click() {
    const bool on = CheckBox1->isChecked();
    MaskEdit1->setEnabled(on);
    MaskEdit2->setEnabled(on);
    CheckBox3->setEnabled(on);
}

void TForm1::CheckBox2Click() {
    MaskEdit3->setEnabled(!CheckBox2->isChecked());
}

void TForm1::CheckBox4Click() {
    QSettings saved(WindowSettingsPath(), QSettings::IniFormat);
    saved.setValue(SearchSettingKey, QLatin1String(SearchModeName(SearchModeChosen())));
    saved.sync();
    if (saved.status() != QSettings::NoError)
        dialogs_.ShowMessage(this, QStringLiteral("Не удалось записать настройку в ") + saved.fileName());
}

SearchMode TForm1::SearchModeChosen() const {
    return CheckBox4->isChecked() ? SearchMode::Extended : SearchMode::Literal;
}

QString TForm1::WindowSettingsPath() const {
    return ToQString((startFolder_ / WindowSettingsFile).string());
}

void TForm1::Timer1Timer() {
    Panel4->setText(ElapsedText(ElapsedSeconds));
    ++ElapsedSeconds;
}

void TForm1::ShowBarInDateEdit(QLineEdit* edit, std::int32_t bar) {
    edit->setText(
        ToQString(FormatDateTime(History.Bars[static_cast<std::size_t>(bar)].DateTime, "yyyymmddhhnn")));
}

void TForm1::ChartWaveStartChosen(std::int32_t bar) {
    ShowBarInDateEdit(MaskEdit1, bar);
    if (MaskedText(MaskEdit2).empty())
        ShowBarInDateEdit(MaskEdit2, static_cast<std::int32_t>(History.Bars.size()) - 1);
    CheckBox1->setChecked(true);
    CheckBox3->setChecked(true);
}

void TForm1::ChartWaveEndChosen(std::int32_t bar) {
    ShowBarInDateEdit(MaskEdit2, bar);
    if (MaskedText(MaskEdit1).empty()) ShowBarInDateEdit(MaskEdit1, 0);
    CheckBox1->setChecked(true);
}

void TForm1::TreeView1Expanding(QTreeWidgetItem* Node) {
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem* child = Node->child(i);
        if (child->childCount() == 0) PopulateItem(child, NodeOf(child));
    }
}

void TForm1::PopulateItem(QTreeWidgetItem* item, TNode* node) {
    if (node == nullptr) return;
    const PriceHistory& history = HistoryOf(item);
    // The result's own counts say which of them the panel above shows.
    std::optional<PrimaryAndAlternates> chosen;
    if (item->parent() == nullptr) {
        EvaluationState state(history.Bars);
        chosen = ChoosePrimaryAndAlternates(node->Child, state);
    }
    for (TNode* c : node->Child) {
        const std::string label =
            c->Text.size() == 1 ? MarkedWaveLabel(*node->Ptr, c->WaveNumber()) : c->Text;
        auto* child = new QTreeWidgetItem(item, QStringList{ToQString(label)});
        child->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(c)));
        child->setData(0, SortKeyRole, item->childCount());
        if (!c->IsPosition()) {
            QStringList lines;
            for (const std::string& line : CountSummaryLines(*c->Ptr, history.Bars)) lines << ToQString(line);
            child->setToolTip(0, lines.join(QLatin1Char('\n')));
            const CountRole role = chosen ? RoleIn(*chosen, c) : CountRole::Other;
            SetColumnTexts(child, CountColumnTexts(*c->Ptr, history, StateOf(item), role));
            child->setData(static_cast<int>(ScoreColumn) + 1, SortKeyRole, c->Ptr->PatternScore);
            if (c->Ptr->Confidence > 0)
                child->setData(static_cast<int>(ConfidenceColumn) + 1, SortKeyRole, c->Ptr->Confidence);
        }
    }
}

void TForm1::SetColumnTexts(QTreeWidgetItem* item, const CountColumns& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A narrow column elides its text; the tooltip keeps it whole.
        item->setText(static_cast<int>(i) + 1, ToQString(texts[i]));
        item->setToolTip(static_cast<int>(i) + 1, ToQString(texts[i]));
    }
}

EvaluationState& TForm1::StateOf(const QTreeWidgetItem* item) {
    while (item->parent() != nullptr) item = item->parent();
    const AnalysisResult* result = ResultOf(item);
    std::unique_ptr<EvaluationState>& state = states_[result];
    if (!state) state = std::make_unique<EvaluationState>(HistoryOf(item).Bars);
    return *state;
}

const PriceHistory& TForm1::HistoryOf(const QTreeWidgetItem* item) const {
    while (item->parent() != nullptr) item = item->parent();
    // The counts belong to the series their run analysed, which need not be the one loaded now.
    const AnalysisResult* result = ResultOf(item);
    return result != nullptr ? *result->History : History;
}

void TForm1::SetItemBold(QTreeWidgetItem* item, bool on) {
    QFont font = item->font(0);
    font.setBold(on);
    item->setFont(0, font);
}

TNode* TForm1::NodeOf(const QTreeWidgetItem* item) {
    return reinterpret_cast<TNode*>(item->data(0, Qt::UserRole).value<quintptr>());
}

const AnalysisResult* TForm1::ResultOf(const QTreeWidgetItem* item) {
    return reinterpret_cast<const AnalysisResult*>(item->data(0, ResultRole).value<quintptr>());
}

std::string TForm1::MaskedText(const QLineEdit* edit) {
    // The masks here hold input characters and literals only (no escapes, no case marks).
    static const QString inputCharacters = QStringLiteral("AaNnXx90DdHhBb#");
    const QString mask = edit->inputMask().section(QLatin1Char(';'), 0, 0);
    const QString shown = edit->displayText();
    std::string text;
    bool typed = false;
    for (qsizetype i = 0; i < mask.size() && i < shown.size(); ++i) {
        if (!inputCharacters.contains(mask[i])) continue;
        const bool blank = shown[i] == QLatin1Char('_');
        typed = typed || !blank;
        text += blank ? std::string(" ") : QString(shown[i]).toStdString();
    }
    return typed ? text : std::string();
}

void TForm1::TreeView1ContextPopup(const QPoint& MousePos) {
    UnmarkChosenPath();
    QTreeWidgetItem* item = TreeView1->itemAt(MousePos);
    if (item == nullptr) return;
    if (ResultOf(item) != nullptr && OfferResultMenu(item, MousePos)) return;
    MarkChosenPath(item, true);
}

void TForm1::ChooseItem(QTreeWidgetItem* item, bool writeResultFile) {
    UnmarkChosenPath();
    MarkChosenPath(item, writeResultFile);
}

void TForm1::UnmarkChosenPath() {
    std::vector<TNode*> previous;
    for (QTreeWidgetItem* item = LastClickedItem; item != nullptr && item->parent() != nullptr;
         item = item->parent()) {
        previous.push_back(NodeOf(item));
        SetItemBold(item, false);
    }
    ClearCountPath(previous);
}

void TForm1::MarkChosenPath(QTreeWidgetItem* item, bool writeResultFile) {
    TNode* clicked = NodeOf(item);
    // Mark the new path: its counts bold, and each wave on it records the count chosen below it.
    std::vector<TNode*> path;
    QTreeWidgetItem* pathItem = item;
    for (; pathItem->parent() != nullptr; pathItem = pathItem->parent()) {
        TNode* node = NodeOf(pathItem);
        path.insert(path.begin(), node);
        if (!node->IsPosition()) SetItemBold(pathItem, true);
    }
    ChooseCountPath(path);
    TNode* top = path.empty() ? nullptr : path.front();
    const bool clickedCount = clicked != nullptr && !clicked->IsPosition();
    if (clickedCount) {
        SelectedNode = clicked;
        selectedResult_ = ResultOf(pathItem);
    }
    if (top != nullptr) ExportChosenPath(top, pathItem, writeResultFile);
    if (clickedCount && !chartShown_) {
        chartShown_ = true;
        N3Click();
    }

    LastClickedItem = item;
    {
        // The chart keeps the chosen path: selecting the item shows no preview of it alone.
        const QScopedValueRollback<bool> choosing(choosing_, true);
        TreeView1->setCurrentItem(item);
    }
    item->setExpanded(!item->isExpanded());
    if (clickedCount) ShowDetails(item);
}

void TForm1::ShowDetails(QTreeWidgetItem* item) {
    Memo2->clear();
    for (const std::string& line : CandidateDetailLines(*NodeOf(item)->Ptr, HistoryOf(item), StateOf(item)))
        Memo2->appendPlainText(ToQString(line));
    // A top count also tells what the noise test and the walk-forward found.
    if (item->parent() != nullptr && item->parent()->parent() == nullptr &&
        ResultOf(item->parent()) != nullptr) {
        for (const std::string& note : NoiseTests->NotesFor(*ResultOf(item->parent())))
            Memo2->appendPlainText(ToQString(note));
    }
    Memo2->moveCursor(QTextCursor::Start);
}

void TForm1::TreeView1Change(QTreeWidgetItem* item) {
    if (choosing_ || item == nullptr) return;
    const TNode* node = NodeOf(item);
    if (node == nullptr || node->IsPosition()) return;
    ShowDetails(item);
    if (!Chart->isVisible()) return;
    // The count with its chosen subdivisions, as an export of it would collect them; nothing is
    // chosen, marked or written.
    ExportCollection preview;
    try {
        CollectExportPath(NodeOf(item), 1, ExportDepthLimitChosen(), preview);
    } catch (const KorvaneError& error) {
        ShowError(error);
        return;
    }
    const QTreeWidgetItem* root = item;
    while (root->parent() != nullptr) root = root->parent();
    ShowOnChart(root, preview, NodeOf(item));
}

ExportDepthLimit TForm1::ExportDepthLimitChosen() const {
    ExportDepthLimit limit;
    limit.Unlimited = CheckBox2->isChecked();
    if (!limit.Unlimited) limit.MaxLevel = ParseInt(MaskEdit3->text().toStdString());
    return limit;
}

void TForm1::ShowOnChart(const QTreeWidgetItem* root, const ExportCollection& counts, const TNode* chosen) {
    const AnalysisResult* result = ResultOf(root);
    const PriceHistory& analysed = HistoryOf(root);
    Chart->Chart->ShowSeries(analysed);
    if (result != nullptr) Chart->Chart->SetAnalysedRange(result->Range.FirstBar, result->Range.LastBar);
    Chart->Chart->ShowCounts(BuildChartCounts(counts, analysed, chosen));
}

void TForm1::ExportChosenPath(TNode* top, const QTreeWidgetItem* root, bool writeResultFile) {
    try {
        const ExportDepthLimit limit = ExportDepthLimitChosen();
        Export.MaxDepth = 0;
        CollectExportPath(top, 1, limit, Export);
        const PriceHistory& analysed = HistoryOf(root);
        // The chart shows the collection before the result file uses it up.
        ShowOnChart(root, Export, SelectedNode);
        if (!writeResultFile) {
            Export.ExportList.clear();
            return;
        }
        const std::string folderText = Edit2->text().toStdString();
        if (const std::optional<std::string> missing = MissingTerminalFolder(folderText)) {
            // Said at the first right click for each text, not at every one.
            if (folderText != missingFolderSaid_) {
                missingFolderSaid_ = folderText;
                dialogs_.ShowMessage(this, ToQString(*missing));
            }
            Export.ExportList.clear();
            return;
        }
        missingFolderSaid_.clear();
        WriteResultFile(ResolveTerminalFolder(folderText), analysed, Export, SelectedNode, LocalNow());
    } catch (const KorvaneError& error) {
        ShowError(error);
    }
}

bool TForm1::OfferResultMenu(QTreeWidgetItem* root, const QPoint& MousePos) {
    QMenu menu(TreeView1);
    const QAction* drop = menu.addAction(QStringLiteral("Удалить результат"));
    if (dialogs_.ChooseMenuAction(menu, TreeView1->viewport()->mapToGlobal(MousePos)) != drop) return false;
    DropResult(root);
    return true;
}

void TForm1::DropResult(QTreeWidgetItem* root) {
    const AnalysisResult* result = ResultOf(root);
    for (const QTreeWidgetItem* item = LastClickedItem; item != nullptr; item = item->parent()) {
        if (item == root) LastClickedItem = nullptr;
    }
    if (selectedResult_ == result) {
        SelectedNode = nullptr;
        selectedResult_ = nullptr;
    }
    DeleteItem(root);
    if (primaryShown_ == result) {
        primaryShown_ = nullptr;
        Memo1->clear();
    }
    states_.erase(result);
    std::erase_if(Results,
                  [result](const std::unique_ptr<AnalysisResult>& kept) { return kept.get() == result; });
    ShowPrimaryCount();
}

void TForm1::ShowPrimaryCount() {
    const QTreeWidgetItem* root = TreeView1->currentItem();
    while (root != nullptr && root->parent() != nullptr) root = root->parent();
    const AnalysisResult* result = root != nullptr ? ResultOf(root) : nullptr;
    // An item outside every result, such as "Идет анализ...", leaves the shown one.
    if (result == nullptr || result == primaryShown_) return;
    primaryShown_ = result;
    Memo1->clear();
    try {
        EvaluationState state(result->History->Bars);
        const PrimaryAndAlternates chosen = ChoosePrimaryAndAlternates(result->Position->Child, state);
        for (const std::string& line : PrimaryCountLines(chosen, result->Search))
            Memo1->appendPlainText(ToQString(line));
    } catch (const KorvaneError& error) {
        ShowError(error);
    }
    Memo1->moveCursor(QTextCursor::Start);
}

void TForm1::DeleteItem(QTreeWidgetItem* item) {
    if (item == activeItem_) activeItem_ = nullptr;
    if (item == LastClickedItem) LastClickedItem = nullptr;
    delete item;
}

void TForm1::ShowError(const std::exception& error) {
    dialogs_.ShowMessage(this, QString::fromStdString(error.what()));
}

void TForm1::RunStarted(const AnalysisRange& range) {
    Panel3->setText(ToQString(range.RangeVerdict));
    Panel4->clear();
    ElapsedSeconds = 0;
    // A run paused before its start reached the window stays paused, and so does its clock.
    if (!AnalysisThread->Suspended()) Timer1->start();
}

void TForm1::Progress(const std::string& text) {
    Panel1->setText(ToQString(text));
}

void TForm1::StartMoved(const std::string& usedStart, const std::string& note) {
    MaskEdit1->setText(ToQString(usedStart));
    Panel3->setText(ToQString(note));
}

void TForm1::SearchStarted() {
    activeItem_ = new QTreeWidgetItem(TreeView1, QStringList{ToQString(AnalysisActiveText)});
}

void TForm1::RunEnded() {
    Timer1->stop();
    if (activeItem_ != nullptr) DeleteItem(activeItem_);
    // The same bars may be counted again with another range, start or point limit; the next
    // run searches the pyramid this one left.
    Button1->setEnabled(!History.Bars.empty() && !loader_);
}

void TForm1::RunFinished(std::unique_ptr<AnalysisResult> result) {
    RunEnded();
    AddResult(std::move(result));
    Button3->setEnabled(false);
}

QTreeWidgetItem* TForm1::AddResult(std::unique_ptr<AnalysisResult> result) {
    auto* root = new QTreeWidgetItem(TreeView1, QStringList{ToQString(result->Caption)});
    root->setData(0, ResultRole, QVariant::fromValue(reinterpret_cast<quintptr>(result.get())));
    SetColumnTexts(root, ResultRootColumns(*result));
    const QString summary = ToQString(ResultRootSummary(*result));
    for (int column = 0; column < TreeView1->columnCount(); ++column) root->setToolTip(column, summary);
    PopulateItem(root, result->Position);
    Chart->Chart->ShowSeries(*result->History);
    Chart->Chart->SetAnalysedRange(result->Range.FirstBar, result->Range.LastBar);
    runBars_.KeepPyramidOf(*result);
    KeepPrimaryCount(*result);
    Results.push_back(std::move(result));
    // The run has ended: its result is where the eye goes next (the current item is scrolled
    // into view).
    TreeView1->setCurrentItem(root);
    return root;
}

void TForm1::RunFailed(const std::string& message) {
    recounting_ = false;
    // The thread no longer runs: nothing to pause or resume.
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    RunEnded();
    dialogs_.ShowMessage(this, ToQString(message));
}

}  // namespace korvane

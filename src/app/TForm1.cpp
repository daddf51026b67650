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
#include <QSignalBlocker>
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

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// The window's own settings beside the terminal folder's file, whose one line is taken: the
// search mode, as SearchModeName spells it.
constexpr const char* WindowSettingsFile = "Korvane.ini";
const QString SearchSettingKey = QStringLiteral("search");

// A load shows its progress only when it takes longer than this.
constexpr int LoadProgressDelayMs = 500;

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

TForm1::TForm1(WindowDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      Work(std::make_unique<Workspace>(std::filesystem::current_path())),
      dialogs_(dialogs) {
    Work->SetBuildAhead(true);
    CreateControls();
    FormCreate();
}

TForm1::~TForm1() {
    // The runs (the window's and the chart's frames') read the workspace's bars and library:
    // they stop before it goes.
    AnalysisThread.reset();
    delete Chart;
    delete Follower;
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
        Work->SetRuleFile(RuleFilePath());
        LoadPatternLibrary(Work->Library(), startFolder_, sink);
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
    AnalysisThread = std::make_unique<TNewThread>(Work->Library(), MaxPoints, windowSide, dialogs_, *this);
    recountOf_ = nullptr;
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

void TForm1::StopRunAndLoad() {
    StopRun();
    if (loader_) AbandonLoad();
}

void TForm1::FileTaken() {
    states_.erase(nullptr);  // items outside a result read the loaded bars
    Follower->Follow(ToQString(Work->PriceFile().string()));
    StatusBar1->showMessage(ToQString(LoadedFileText(Work->History())));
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
        Work->Load(std::move(loaded->History), std::filesystem::absolute(loadPath_));
        FileTaken();
        const std::string typedStart = MaskedText(MaskEdit1);
        const std::string typedEnd = MaskedText(MaskEdit2);
        std::string start = typedStart;
        std::string end = typedEnd;
        ApplyProposedDateRange(loaded->Range, CheckBox1->isChecked(), start, end);
        // A kept edit is left alone: writing its blanks back would move the digits after them.
        if (start != typedStart) MaskEdit1->setText(ToQString(start));
        if (end != typedEnd) MaskEdit2->setText(ToQString(end));
        for (const std::string& warning : PriceFileWarnings(Work->History()))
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
    if (!Work->Library().HasPatterns()) {
        dialogs_.ShowMessage(this, QString::fromUtf8(NoPatternsText));
        return;
    }
    // A start typed without an end counts up to the last bar, rather than dropping the start
    // for the whole chart.
    const std::vector<TBar>& bars = Work->History().Bars;
    if (CheckBox1->isChecked() && !MaskedText(MaskEdit1).empty() && MaskedText(MaskEdit2).empty() &&
        !bars.empty()) {
        ShowBarInDateEdit(MaskEdit2, static_cast<std::int32_t>(bars.size()) - 1);
        StatusBar1->showMessage(QStringLiteral("Конец не задан: счёт до последнего бара ") +
                                ToQString(FormatDateTime(bars.back().DateTime, "yyyy.mm.dd hh:nn")));
    }
    StartRun(SettingsChosen(), nullptr);
}

AnalysisSettings TForm1::SettingsChosen() const {
    AnalysisSettings settings;
    settings.UseDateRange = CheckBox1->isChecked();
    settings.RangeStart = MaskedText(MaskEdit1);
    settings.RangeEnd = MaskedText(MaskEdit2);
    settings.RangeStartsWave = CheckBox3->isChecked();
    settings.Search = SearchModeChosen();
    return settings;
}

void TForm1::ShowSettings(const AnalysisSettings& settings, int maxPoints) {
    CheckBox1->setChecked(settings.UseDateRange);
    CheckBox1Click();
    MaskEdit1->setText(ToQString(settings.RangeStart));
    MaskEdit2->setText(ToQString(settings.RangeEnd));
    CheckBox3->setChecked(settings.RangeStartsWave);
    {
        // The run's search, not the user's choice for the next session: Korvane.ini keeps that.
        const QSignalBlocker keepSetting(CheckBox4);
        CheckBox4->setChecked(settings.Search == SearchMode::Extended);
    }
    const int entry = ComboBox1->findText(QString::number(maxPoints));
    if (entry >= 0) ComboBox1->setCurrentIndex(entry);
}

void TForm1::StartRun(const AnalysisSettings& settings, const AnalysisResult* replaces) {
    PyramidCache::RunInput input = Work->ForRun();
    AnalysisThread->Start(std::move(input.History), std::move(input.Pyramid), settings);
    recountOf_ = replaces;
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
    edit->setText(ToQString(
        FormatDateTime(Work->History().Bars[static_cast<std::size_t>(bar)].DateTime, "yyyymmddhhnn")));
}

void TForm1::ChartWaveStartChosen(std::int32_t bar) {
    ShowBarInDateEdit(MaskEdit1, bar);
    if (MaskedText(MaskEdit2).empty())
        ShowBarInDateEdit(MaskEdit2, static_cast<std::int32_t>(Work->History().Bars.size()) - 1);
    CheckBox1->setChecked(true);
    CheckBox3->setChecked(true);
}

void TForm1::ChartWaveEndChosen(std::int32_t bar) {
    ShowBarInDateEdit(MaskEdit2, bar);
    if (MaskedText(MaskEdit1).empty()) ShowBarInDateEdit(MaskEdit1, 0);
    CheckBox1->setChecked(true);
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
    Button1->setEnabled(!Work->History().Bars.empty() && !loader_);
}

void TForm1::RunFinished(std::unique_ptr<AnalysisResult> result) {
    RunEnded();
    const AnalysisResult* replaces = std::exchange(recountOf_, nullptr);
    const bool kept =
        std::any_of(Work->Results().begin(), Work->Results().end(),
                    [replaces](const std::unique_ptr<AnalysisResult>& r) { return r.get() == replaces; });
    if (replaces != nullptr && kept) {
        FinishRecount(replaces, std::move(result));
    } else {
        AddResult(std::move(result));
    }
    Button3->setEnabled(false);
}

QTreeWidgetItem* TForm1::AddResult(std::unique_ptr<AnalysisResult> result) {
    const AnalysisResult& kept = *result;
    const std::string historyError = Work->AddResult(std::move(result));
    QTreeWidgetItem* root = AddResultItem(kept);
    if (!historyError.empty()) dialogs_.ShowMessage(this, ToQString(historyError));
    return root;
}

void TForm1::RunFailed(const std::string& message) {
    recountOf_ = nullptr;
    // The thread no longer runs: nothing to pause or resume.
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    RunEnded();
    dialogs_.ShowMessage(this, ToQString(message));
}

}  // namespace korvane

#pragma once
// The main window: every control, the window's event handlers, the result tree and the right
// click that chooses a count. Decisions that are not about widgets live in the core; the
// handlers read the controls, call the core and show what it returns.

#include <QMainWindow>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PriceFileLoader.h"
#include "app/TNewThread.h"
#include "data/BarSeriesChange.h"
#include "data/PriceHistory.h"
#include "results/CountColumns.h"
#include "results/CountComparison.h"
#include "results/ExportPath.h"
#include "rules/RuleLibrary.h"
#include "run/AnalysisRun.h"
#include "run/PyramidCache.h"
#include "search/PointLimit.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvane {

class ChartWindow;
class PriceFileFollower;
class NoiseTestAction;
class SavedAnalysisActions;
class WindowDialogs;

class TForm1 : public QMainWindow, private AnalysisObserver {
    Q_OBJECT

public:
    // Builds the controls and runs FormCreate in the current folder of the process, which
    // becomes the folder of the settings file and the rule file. Every message box and the
    // file-open dialog go through `dialogs`, which must outlive the window.
    explicit TForm1(WindowDialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Event handlers, named as the window's events bind them.
    void FormCreate();    // settings file, rule library, a suspended analysis thread
    void FormClose();     // abandons the run and a load
    void N2Click();       // "Открыть...": loads a price file
    void N3Click();       // "График": shows the chart window
    void N4Click();       // "Папка терминала...": chooses the files folder
    void N10Click();      // "Открыть из терминала...": opens a terminal's history file
    void Button1Click();  // "Считать": starts a run
    // Enter in a date edit or the point-limit box, and Ctrl+R: "Считать" when it is on.
    void StartRunIfOffered();
    void Button2Click();    // "Сохранить": writes the files-folder path into the settings file
    void Button3Click();    // "||": pauses the run
    void Button4Click();    // "|>": resumes it
    void CheckBox1Click();  // "Дата": enables the date edits
    void CheckBox2Click();  // "Максимальный уровень": enables the export depth edit
    void CheckBox4Click();  // "Расширенный поиск": keeps the search mode in the window's settings file
    void N8Click();  // "Пересчитывать при новых барах": kept in the window's settings file
    void N9Click();  // "Сообщать об изменениях": kept there too
    // The followed price file holds other bars: they replace the loaded ones, the status line
    // says how, a date range that ended at the old last bar ends at the new one, and with N8
    // checked, after a run of the old bars, the run is made again.
    void NewBarsArrived(const std::shared_ptr<LoadedPriceFile>& loaded, SeriesChange change);
    void Timer1Timer();                                  // once a second: the elapsed time
    void TreeView1Expanding(QTreeWidgetItem* Node);      // fills an item's children lazily
    void TreeView1ContextPopup(const QPoint& MousePos);  // right click: chooses a count
    // The current item changed (a left click, the arrow keys): a count's details show in Memo2
    // and, while the chart window is open, the count with its subdivisions on the chart. Nothing
    // is chosen and no file is written.
    void TreeView1Change(QTreeWidgetItem* item);
    // The current item changed: Memo1 shows the primary count and the alternates of the result
    // it belongs to.
    void ShowPrimaryCount();
    // The chart's "Начало волны здесь": the range starts a wave at `bar`; the end is kept, or
    // the last bar when the end edit is empty.
    void ChartWaveStartChosen(std::int32_t bar);
    // The chart's "Конец здесь": the range ends at `bar`; the start is kept, or the first bar.
    void ChartWaveEndChosen(std::int32_t bar);

    // What a saved analysis needs of the window (SavedAnalysisActions).
    // Stops the run and the load under way and makes `loaded`, read from `path`, the loaded file.
    void AdoptPriceFile(PriceHistory loaded, const std::filesystem::path& path);
    // Shows a finished run's result as a new root of the tree and keeps it; returns the root.
    QTreeWidgetItem* AddResult(std::unique_ptr<AnalysisResult> result);
    // What a right click on `item` does, without its menu: the previous path unmarked, this one
    // chosen and shown on the chart; the result file is written only when `writeResultFile`.
    void ChooseItem(QTreeWidgetItem* item, bool writeResultFile);
    // The rule file the window's library was read from.
    std::filesystem::path RuleFilePath() const;

    // Appends to `item` one child item per child of `node`, in order: a count by its pattern
    // name with its summary as tooltip, a wave by its label with "<" or ">" when the count
    // leaves it open.
    void PopulateItem(QTreeWidgetItem* item, TNode* node);
    // The series the counts under `item` were found on: its result root's, else the loaded one.
    const PriceHistory& HistoryOf(const QTreeWidgetItem* item) const;
    static void SetItemBold(QTreeWidgetItem* item, bool on);
    // The node an item shows; null for a result root and for "Идет анализ...".
    static TNode* NodeOf(const QTreeWidgetItem* item);
    // The run's result that a result root shows; null for every other item.
    static const AnalysisResult* ResultOf(const QTreeWidgetItem* item);
    // What the program reads from and writes into a masked edit: the characters of its input
    // positions without the mask's separators ("yyyymmddhhnn" for a complete date edit), an
    // unfilled position as a blank, and the empty text when nothing has been typed.
    static std::string MaskedText(const QLineEdit* edit);

    // Controls.
    QMenu* N1;             // "Файл"
    QAction* N2;           // "Открыть...": the price file
    QAction* N4;           // "Папка терминала...": the files folder
    QAction* N10;          // "Открыть из терминала...": a history file of a terminal found
    QAction* N3;           // "График": the chart window
    QAction* N5;           // "Сохранить анализ..."
    QAction* N6;           // "Открыть анализ..."
    QAction* N7;           // "Отчёт..."
    QAction* N11;          // "Проверка на шум..."
    QPushButton* Button1;  // "Считать": starts a run
    QPushButton* Button3;  // "||": pause
    QPushButton* Button4;  // "|>": resume
    QLabel* Panel1;        // progress: pyramid level, counts found
    QLabel* Panel4;        // elapsed time
    QCheckBox* CheckBox2;  // "Максимальный уровень": limits the export depth
    QLineEdit* MaskEdit3;  // the export depth
    QLabel* Label2;        // "Адрес папки files MT4:"
    QLineEdit* Edit2;      // the terminal's files folder
    QPushButton* Button2;  // "Сохранить": keeps Edit2 in the settings file
    QAction* N8;  // "Пересчитывать при новых барах": re-count when the file gets new bars
    QAction* N9;  // "Сообщать об изменениях": a message box when a re-count changes the count
    PriceFileFollower* Follower;  // the loaded file on disk
    QLabel* Label3;  // "Максимальное число точек для определения волны:"
    QComboBox* ComboBox1;    // the point limit of a swing window
    QCheckBox* CheckBox1;    // "Дата": analyse the date range only
    QLabel* Label9;          // "Начало:"
    QLineEdit* MaskEdit1;    // range start, "yyyy.mm.dd hh:nn"
    QLabel* Label16;         // "Конец:"
    QLineEdit* MaskEdit2;    // range end
    QCheckBox* CheckBox3;    // "Начало - старт волны": the range start begins a wave
    QLabel* Panel3;          // verdict on the date range
    QCheckBox* CheckBox4;    // "Расширенный поиск": the extended search, else the literal one
    QPlainTextEdit* Memo1;   // the primary count and its alternates of the current result
    QTreeWidget* TreeView1;  // the result tree
    QPlainTextEdit* Memo2;   // details of the chosen count
    QFileDialog* OpenDialog1 = nullptr;  // the price-file dialog, made anew for each opening
    QTimer* Timer1;                      // one-second clock of the elapsed time
    ChartWindow* Chart;                  // "График", a window of its own
    QStatusBar* StatusBar1;              // the loaded file and its format; a long load's progress

    // The window's state.
    std::unique_ptr<TNewThread> AnalysisThread;
    int ElapsedSeconds = 0;
    PriceHistory History;                 // Bars, PriceDigits, SymbolFileName
    std::filesystem::path PriceFilePath;  // where History was read from; empty before a file
    RuleLibrary Library;                  // RuleList, PatternTable, PatternLibrary
    PointLimit MaxPoints;                 // follows ComboBox1; the search reads it
    ExportCollection Export;              // ExportList and MaxDepth
    TNode* SelectedNode = nullptr;
    QTreeWidgetItem* LastClickedItem = nullptr;
    // The trees of finished runs: the result items refer to their nodes.
    std::vector<std::unique_ptr<AnalysisResult>> Results;
    std::unique_ptr<SavedAnalysisActions>
        SavedAnalyses;  // "Сохранить анализ...", "Открыть анализ...", "Отчёт..."
    std::unique_ptr<NoiseTestAction> NoiseTests;  // "Проверка на шум..." and what it found

    // The bars of the loaded file as the runs share them, with the pyramid the next run searches.
    const PyramidCache& RunBars() const { return runBars_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The run's reports, on the window thread (TNewThread carries them here): progress in
    // Panel1, the range verdict in Panel3, the elapsed time in Panel4 counted by Timer1, the
    // searching run as a tree item, pausing through Button3.
    void RunStarted(const AnalysisRange& range) override;
    void Progress(const std::string& text) override;
    void StartMoved(const std::string& usedStart, const std::string& note) override;
    void SearchStarted() override;
    void RunFinished(std::unique_ptr<AnalysisResult> result) override;
    void RunFailed(const std::string& message) override;
    // The run no longer goes on: the clock stops, its "Идет анализ..." item goes.
    void RunEnded();

    void CreateControls();
    void CreateRunControls(QWidget* client);       // run buttons, progress and time, export depth
    void CreateSettingsControls(QWidget* client);  // files folder, point limit
    void CreateRangeControls(QWidget* client);     // date range and wave start
    // The search mode, the primary count, tree, memo, file dialog, clock, chart.
    void CreateResultViews(QWidget* client);
    void ConnectHandlers();
    void SetToolTips();                   // what each control does
    SearchMode SearchModeChosen() const;  // CheckBox4's
    QString WindowSettingsPath() const;   // the search mode's file in the start-up folder
    // The re-count's menu items and the follower of the loaded file (TForm1Live.cpp).
    void CreateLiveControls();
    void LoadLiveSettings();
    void SaveLiveSetting(const QString& key, bool on);
    // Keeps the primary count of a finished run in the history; after a re-count, says how it
    // differs from the one before.
    void KeepPrimaryCount(const AnalysisResult& result);
    // A line in the status bar and in Memo2, the details.
    void ShowLiveNote(const QString& text);
    void NewAnalysisThread();
    void NewOpenDialog(const QString& folder);
    // Starts loading `path` on a thread of its own and returns; the window goes on with its
    // events, showing the progress of a load that takes longer than half a second. Meanwhile
    // no other file can be opened and no run started. FileLoaded takes the outcome; closing
    // the window abandons the load. `folder` becomes the current folder again when it ends.
    void LoadInBackground(const std::string& path, const QString& folder);
    // The end of a load: the loaded file replaces History, or its error is shown and nothing
    // changes.
    void FileLoaded(const std::shared_ptr<LoadedPriceFile>& loaded);
    // Gives up the load under way without waiting for it; the window is as before it.
    void AbandonLoad();
    void DeleteItem(QTreeWidgetItem* item);
    void ShowError(const std::exception& error);
    void ShowBarInDateEdit(QLineEdit* edit, std::int32_t bar);
    void ExportChosenPath(TNode* top, const QTreeWidgetItem* root, bool writeResultFile);
    // The last chosen path: its counts no longer bold, its choices forgotten.
    void UnmarkChosenPath();
    // Marks the path down to `item` (a right click's, after UnmarkChosenPath).
    void MarkChosenPath(QTreeWidgetItem* item, bool writeResultFile);
    // The run under way, if any, abandoned and its traces gone from the window.
    void StopRun();
    // `loaded`, read from `path`, becomes History.
    void TakeHistory(PriceHistory loaded, const std::filesystem::path& path);
    // The export depth of CheckBox2 and MaskEdit3.
    ExportDepthLimit ExportDepthLimitChosen() const;
    // The series of result `root` with `counts` on the chart, the count of `chosen` marked.
    void ShowOnChart(const QTreeWidgetItem* root, const ExportCollection& counts, const TNode* chosen);
    // Memo2: the details of the count that `item` shows.
    void ShowDetails(QTreeWidgetItem* item);
    static void SetColumnTexts(QTreeWidgetItem* item, const CountColumns& texts);
    // The evaluation state over the bars of the result that holds `item`, made once per result.
    EvaluationState& StateOf(const QTreeWidgetItem* item);
    // The context menu of a result root; true when it dropped the result.
    bool OfferResultMenu(QTreeWidgetItem* root, const QPoint& MousePos);
    // Removes a result root with its items and frees the run's result it shows.
    void DropResult(QTreeWidgetItem* root);

    WindowDialogs& dialogs_;
    std::filesystem::path startFolder_;  // the settings file and the rule file live here
    QString lastFileFolder_;             // where the last price file was chosen
    std::string missingFolderSaid_;      // the files-folder text last reported missing
    // The bars the runs share and the pyramid a run of them, whatever its range, searches.
    PyramidCache runBars_;
    QTreeWidgetItem* activeItem_ = nullptr;           // the current run's "Идет анализ..."
    std::unique_ptr<PriceFileLoader> loader_;         // the load under way
    std::unique_ptr<PriceFileLoader> endedLoader_;    // ended or abandoned: its thread ends by itself
    bool loadCouldCount_ = false;                     // Button1 before the load
    QString loadStatus_;                              // the status line before the load
    QString loadFolder_;                              // the current folder before the dialog
    std::string loadPath_;                            // the file being loaded
    bool chartShown_ = false;                         // the first right click on a count shows the chart
    const AnalysisResult* selectedResult_ = nullptr;  // the result that holds SelectedNode
    const AnalysisResult* primaryShown_ = nullptr;    // the result whose primary Memo1 shows
    bool choosing_ = false;                           // a right click selects the item it chose
    std::map<const AnalysisResult*, std::unique_ptr<EvaluationState>> states_;
    bool ranSinceLoad_ = false;               // new bars re-count only what was counted
    bool recounting_ = false;                 // the run under way is a re-count
    std::optional<CountRecord> lastPrimary_;  // of the last run of the loaded file
};

}  // namespace korvane

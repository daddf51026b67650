#pragma once
// The main window: every control, the window's event handlers, the result tree and the right
// click that chooses a count. Decisions that are not about widgets live in the core; the
// handlers read the controls, call the core and show what it returns.

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "run/AnalysisRun.h"
#include "app/TNewThread.h"
#include "data/PriceHistory.h"
#include "results/ExportPath.h"
#include "rules/RuleLibrary.h"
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
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvane {

class ChartWindow;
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
    void FormCreate();
    void FormClose();
    void N2Click();
    void N3Click();  // "График": shows the chart window
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void Timer1Timer();
    void TreeView1Expanding(QTreeWidgetItem* Node);
    void TreeView1ContextPopup(const QPoint& MousePos);

    // Appends to `item` one child item per child of `node`, in order: a count by its pattern
    // name, a wave by its label with "<" or ">" when the count leaves it open.
    void PopulateItem(QTreeWidgetItem* item, TNode* node);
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
    QMenu* N1;
    QAction* N2;
    QAction* N3;
    QPushButton* Button1;
    QPushButton* Button3;
    QPushButton* Button4;
    QLabel* Panel1;
    QLabel* Panel4;
    QCheckBox* CheckBox2;
    QLineEdit* MaskEdit3;
    QLabel* Label2;
    QLineEdit* Edit2;
    QPushButton* Button2;
    QLabel* Label3;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox1;
    QLabel* Label9;
    QLineEdit* MaskEdit1;
    QLabel* Label16;
    QLineEdit* MaskEdit2;
    QCheckBox* CheckBox3;
    QLabel* Panel3;
    QTreeWidget* TreeView1;
    QPlainTextEdit* Memo2;
    QFileDialog* OpenDialog1;
    QTimer* Timer1;
    ChartWindow* Chart;  // "График", a window of its own

    // The window's state.
    std::unique_ptr<TNewThread> AnalysisThread;
    int ElapsedSeconds = 0;
    PriceHistory History;     // Bars, PriceDigits, SymbolFileName
    RuleLibrary Library;      // RuleList, PatternTable, PatternLibrary
    PointLimit MaxPoints;     // follows ComboBox1; the search reads it
    ExportCollection Export;  // ExportList and MaxDepth
    TNode* SelectedNode = nullptr;
    QTreeWidgetItem* LastClickedItem = nullptr;
    // The trees of finished runs: the result items refer to their nodes.
    std::vector<std::unique_ptr<AnalysisResult>> Results;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The run's effects, on the window thread (TNewThread carries them here).
    void SetPanel1(const std::string& text) override;
    void SetPanel3(const std::string& text) override;
    void SetPanel4(const std::string& text) override;
    void ResetElapsedSeconds() override;
    void SetTimer1Enabled(bool enabled) override;
    void AddActiveItem(const std::string& text) override;
    void RemoveActiveItem() override;
    void PublishResult(std::unique_ptr<AnalysisResult> result) override;
    void SetButton3Enabled(bool enabled) override;
    void RunFailed(const std::string& message) override;

    void CreateControls();
    void NewAnalysisThread();
    void DeleteItem(QTreeWidgetItem* item);
    void ShowError(const std::exception& error);
    void ExportChosenPath(TNode* top, const QTreeWidgetItem* root);
    // The context menu of a result root; true when it dropped the result.
    bool OfferResultMenu(QTreeWidgetItem* root, const QPoint& MousePos);
    // Removes a result root with its items and frees the run's result it shows.
    void DropResult(QTreeWidgetItem* root);

    WindowDialogs& dialogs_;
    std::filesystem::path startFolder_;      // the settings file and the rule file live here
    QTreeWidgetItem* activeItem_ = nullptr;  // the current run's "Идет анализ..."
    bool chartShown_ = false;                // the first right click on a count shows the chart
    const AnalysisResult* selectedResult_ = nullptr;  // the result that holds SelectedNode
};

}  // namespace korvane

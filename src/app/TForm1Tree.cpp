// The result tree: its items, the right click that chooses a count, the chart and the result
// file it writes, the primary count of the current result.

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
#include "app/OwnCountPanel.h"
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

// A result root keeps its run's AnalysisResult here (its node role holds nothing).
constexpr int ResultRole = Qt::UserRole + 1;

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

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
        try {
            EvaluationState state(history.Bars);
            chosen = ChoosePrimaryAndAlternates(node->Child, state);
        } catch (const KorvaneError&) {
            // Counts whose levels cannot be settled are marked as nothing; the panel says why.
        }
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
    return result != nullptr ? *result->History : Work->History();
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
    Work->ClearChoice();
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
    Work->Choose(ResultOf(pathItem), path);
    choiceWroteFile_ = writeResultFile;
    TNode* top = path.empty() ? nullptr : path.front();
    const bool clickedCount = clicked != nullptr && !clicked->IsPosition();
    // A clicked wave leaves the selected count as it was.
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
    OfferFileActions();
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
    // Bars appended since the run: the chart shows them too, with the count where it was.
    const std::vector<TBar>& loaded = Work->History().Bars;
    const bool grown = analysed.Bars.size() < loaded.size() &&
                       std::equal(analysed.Bars.begin(), analysed.Bars.end(), loaded.begin());
    Chart->Chart->ShowSeries(grown ? Work->History() : analysed);
    if (result != nullptr) Chart->Chart->SetAnalysedRange(result->Range.FirstBar, result->Range.LastBar);
    Chart->Chart->ShowCounts(BuildChartCounts(counts, analysed, chosen));
    // The own count is checked against the run the chart shows.
    if (result != nullptr && Chart->OwnCount != nullptr) Chart->OwnCount->SetRun(*result);
    if (result != nullptr) {
        EvaluationState state(analysed.Bars);
        Chart->Chart->ShowAlternates(
            AlternateChartCounts(ChoosePrimaryAndAlternates(result->Position->Child, state), analysed));
    }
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
    Work->DropResult(result);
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
        for (const std::string& line : PrimaryCountLines(chosen, result->Search, *result->History))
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

QTreeWidgetItem* TForm1::AddResultItem(const AnalysisResult& result, int index) {
    auto* root = new QTreeWidgetItem(QStringList{ToQString(result.Caption)});
    if (index < 0) {
        TreeView1->addTopLevelItem(root);
    } else {
        TreeView1->insertTopLevelItem(index, root);
    }
    root->setData(0, ResultRole, QVariant::fromValue(reinterpret_cast<quintptr>(&result)));
    SetColumnTexts(root, ResultRootColumns(result));
    const QString summary = ToQString(ResultRootSummary(result));
    for (int column = 0; column < TreeView1->columnCount(); ++column) root->setToolTip(column, summary);
    PopulateItem(root, result.Position);
    Chart->Chart->ShowSeries(*result.History);
    Chart->Chart->SetAnalysedRange(result.Range.FirstBar, result.Range.LastBar);
    // The run has ended: its result is where the eye goes next (the current item is scrolled
    // into view).
    TreeView1->setCurrentItem(root);
    return root;
}

QTreeWidgetItem* TForm1::ItemAt(QTreeWidgetItem* root, const std::vector<int>& indexes) {
    QTreeWidgetItem* item = root;
    for (const int index : indexes) {
        item->setExpanded(true);  // fills the children's children
        if (index < 0 || index >= item->childCount()) return nullptr;
        item = item->child(index);
    }
    return item;
}

}  // namespace korvane

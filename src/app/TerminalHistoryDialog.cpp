/*
 * Builds a three-level tree of terminals, servers and history files, with a note and an Open
 * button below it, and turns the selected row back into a pair of paths. The constructor stores
 * both paths in each file row, and Chosen reads them from there, so the listing is not needed once
 * the constructor returns. The button, the double click and the caller share Chosen as the one
 * test of whether a usable file is selected.
 */
#include "app/TerminalHistoryDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/DateTime.h"

namespace korvane {
namespace {

// Where a file row keeps its paths.
constexpr int HistoryFileRole = Qt::UserRole;
// Both roles are set on column 0 of file rows only; heading rows have neither, which is how Chosen
// tells them apart.
constexpr int FilesFolderRole = Qt::UserRole + 1;

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

TerminalHistoryDialog::TerminalHistoryDialog(const TerminalHistoryListing& listing, const QString& note,
                                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TerminalHistoryDialog"));
    setWindowTitle(QStringLiteral("Открыть из терминала"));
    Files = new QTreeWidget(this);
    Files->setObjectName(QStringLiteral("Files"));
    Files->setColumnCount(4);
    Files->setHeaderLabels({QStringLiteral("Терминал, сервер, символ"), QStringLiteral("Период"),
                            QStringLiteral("Баров"), QStringLiteral("Последний бар")});
    Files->setRootIsDecorated(true);
    Files->setUniformRowHeights(true);
    for (const TerminalHistories& terminal : listing.Terminals) {
        auto* terminalItem = new QTreeWidgetItem(Files, {PathText(terminal.Terminal)});
        terminalItem->setFirstColumnSpanned(true);
        terminalItem->setToolTip(0, QStringLiteral("Файлы результата: ") + PathText(terminal.FilesFolder));
        // Enabled but not selectable: the heading can be expanded and collapsed, yet never counts
        // as a choice.
        terminalItem->setFlags(Qt::ItemIsEnabled);
        // Starts anew for each terminal, so a server name that also occurred under the previous
        // terminal still gets its own heading here.
        QTreeWidgetItem* serverItem = nullptr;
        if (terminal.Files.empty()) {
            auto* none = new QTreeWidgetItem(terminalItem, {QStringLiteral("нет файлов истории")});
            none->setFlags(Qt::NoItemFlags);
        }
        for (const TerminalHistoryFile& file : terminal.Files) {
            // A new heading starts whenever the server differs from the row before, so files of
            // one server must stand together: servers A, A, B give two headings, while A, B, A
            // would give three.
            if (!serverItem || serverItem->text(0) != QString::fromStdString(file.Server)) {
                serverItem = new QTreeWidgetItem(terminalItem, {QString::fromStdString(file.Server)});
                serverItem->setFirstColumnSpanned(true);
                serverItem->setFlags(Qt::ItemIsEnabled);
            }
            auto* row = new QTreeWidgetItem(serverItem);
            row->setData(0, HistoryFileRole, PathText(file.Path));
            row->setData(0, FilesFolderRole, PathText(terminal.FilesFolder));
            row->setToolTip(0, PathText(file.Path));
            if (!file.Summary) {
                row->setText(0, QString::fromStdString(file.Path.filename().string()));
                row->setText(1, QStringLiteral("не читается"));
                row->setToolTip(0, QString::fromStdString(file.Fault));
                row->setToolTip(1, QString::fromStdString(file.Fault));
                // The row already carries its paths at this point; clearing the flags is what
                // keeps it from being chosen, by the mouse or through Choose.
                row->setFlags(Qt::NoItemFlags);
                continue;
            }
            row->setText(0, QString::fromStdString(file.Summary->Header.Symbol));
            row->setText(1, QString::fromStdString(file.PeriodName()));
            row->setText(2, QString::number(file.Summary->Bars));
            row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            // Without a last bar time the fourth column stays empty.
            if (file.Summary->LastBarTime)
                row->setText(3, QString::fromStdString(
                                    FormatDateTime(*file.Summary->LastBarTime, "yyyy.mm.dd hh:nn")));
        }
    }
    Files->expandAll();
    for (int column = 0; column < Files->columnCount(); ++column) Files->resizeColumnToContents(column);
    Files->setMinimumSize(560, 300);

    Note = new QLabel(this);
    Note->setObjectName(QStringLiteral("Note"));
    Note->setWordWrap(true);
    Note->setText(listing.Terminals.empty() ? QStringLiteral("Терминалы не найдены.") +
                                                  (note.isEmpty() ? QString() : QLatin1Char(' ') + note)
                                            : note);
    Note->setVisible(!Note->text().isEmpty());

    Buttons = new QDialogButtonBox(this);
    QPushButton* open = Buttons->addButton(QStringLiteral("Открыть"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("Open"));
    open->setEnabled(false);
    Buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Files, &QTreeWidget::itemSelectionChanged, this,
            [this, open] { open->setEnabled(Chosen().has_value()); });
    // A double click on a heading finds nothing chosen and leaves the dialog open.
    connect(Files, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (Chosen()) accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Files);
    layout->addWidget(Note);
    layout->addWidget(Buttons);
}

std::optional<TerminalHistoryChoice> TerminalHistoryDialog::Chosen() const {
    const QList<QTreeWidgetItem*> selected = Files->selectedItems();
    // The role check rejects headings and the flag check rejects unreadable files; an empty
    // selection is tested first because front() needs an element.
    if (selected.isEmpty() || !selected.front()->data(0, HistoryFileRole).isValid() ||
        !(selected.front()->flags() & Qt::ItemIsSelectable))
        return std::nullopt;
    const QTreeWidgetItem* row = selected.front();
    return TerminalHistoryChoice{row->data(0, HistoryFileRole).toString().toStdString(),
                                 row->data(0, FilesFolderRole).toString().toStdString()};
}

bool TerminalHistoryDialog::Choose(const std::filesystem::path& historyFile) {
    // The iterator visits selectable items only, so headings and unreadable files are skipped.
    // Making the row current also selects it, and the selection signal then enables the Open
    // button.
    for (QTreeWidgetItemIterator item(Files, QTreeWidgetItemIterator::Selectable); *item; ++item) {
        if ((*item)->data(0, HistoryFileRole).toString() == PathText(historyFile)) {
            Files->setCurrentItem(*item);
            return true;
        }
    }
    return false;
}

}  // namespace korvane

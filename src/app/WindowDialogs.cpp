/*
 * Forwards each dialog request to the matching blocking Qt call and reduces its outcome to a plain
 * value. Both choosers share one helper, since the caller has already set up the dialog it passes
 * in.
 */
#include "app/WindowDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

namespace korvane {

void QtWindowDialogs::ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

namespace {

std::optional<QString> ChooseOne(QFileDialog& dialog) {
    // Accepting without any selected file counts as a cancel, so constFirst has an element to
    // return.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace

std::optional<QString> QtWindowDialogs::ChooseFile(QFileDialog& dialog) {
    return ChooseOne(dialog);
}

std::optional<QString> QtWindowDialogs::ChooseFolder(QFileDialog& dialog) {
    return ChooseOne(dialog);
}

QAction* QtWindowDialogs::ChooseMenuAction(QMenu& menu, const QPoint& globalPosition) {
    return menu.exec(globalPosition);
}

bool QtWindowDialogs::Ask(QWidget* parent, const QString& text) {
    // No is the default button, so pressing Enter at once declines.
    return QMessageBox::question(parent, QApplication::applicationName(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool QtWindowDialogs::RunDialog(QDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace korvane

#pragma once
// The window's modal dialogs behind an interface, so that tests drive the window without
// blocking on a message box or a file dialog.

#include <QString>
#include <optional>

class QAction;
class QDialog;
class QFileDialog;
class QMenu;
class QPoint;
class QWidget;

namespace korvane {

class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;
    // The simple message box: one OK button, the application title as caption. Returns when
    // the user has closed it.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // Shows the file-open dialog; the chosen file, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseFile(QFileDialog& dialog) = 0;
    // Shows a folder dialog; the chosen folder, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseFolder(QFileDialog& dialog) = 0;
    // Shows a context menu at `globalPosition`; the chosen action, or null when none was chosen.
    virtual QAction* ChooseMenuAction(QMenu& menu, const QPoint& globalPosition) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool Ask(QWidget* parent, const QString& text) = 0;
    // Shows one of the window's own modal dialogs; true when the user accepted it.
    virtual bool RunDialog(QDialog& dialog) = 0;
};

// The real dialogs.
class QtWindowDialogs : public WindowDialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    std::optional<QString> ChooseFile(QFileDialog& dialog) override;
    std::optional<QString> ChooseFolder(QFileDialog& dialog) override;
    QAction* ChooseMenuAction(QMenu& menu, const QPoint& globalPosition) override;
    bool Ask(QWidget* parent, const QString& text) override;
    bool RunDialog(QDialog& dialog) override;
};

}  // namespace korvane

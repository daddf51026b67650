#pragma once
// What the window tests share: dialogs that record instead of blocking, a working folder of
// its own for each test, price files, and a registry of the test classes of this binary.

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/TForm1.h"
#include "app/WindowDialogs.h"

namespace korvane::testing {

// Records each message with the thread that showed it, answers the file and the folder
// dialog from a queue (an empty queue cancels) after handing them to OnFileDialog when that is
// set, and a context menu with the
// action named next in MenuChoices (none when the queue is empty), recording the actions each menu offered.
class RecordingDialogs : public WindowDialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    std::optional<QString> ChooseFile(QFileDialog& dialog) override;
    std::optional<QString> ChooseFolder(QFileDialog& dialog) override { return ChooseFile(dialog); }
    QAction* ChooseMenuAction(QMenu& menu, const QPoint& globalPosition) override;
    // Records the question and answers it from Answers (No when the queue is empty).
    bool Ask(QWidget* parent, const QString& text) override;
    // Hands the dialog to OnDialog, which answers it (cancelled without one).
    bool RunDialog(QDialog& dialog) override { return OnDialog && OnDialog(dialog); }

    QStringList Messages;
    QStringList Questions;
    std::deque<bool> Answers;
    std::vector<QThread*> MessageThreads;
    std::deque<QString> FilesToChoose;
    std::function<void(QFileDialog&)> OnFileDialog;  // sees the dialog as the user would
    std::function<bool(QDialog&)> OnDialog;          // sees the window's own dialogs, true accepts
    std::deque<QString> MenuChoices;
    std::vector<QStringList> MenusOffered;
};

// A fresh temporary folder made the process's current folder for the test's lifetime.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    QString Path() const { return dir_.path(); }
    // `name` inside the folder.
    QString File(const QString& name) const { return dir_.filePath(name); }
    // Writes raw bytes to `name` inside the folder and returns the file's path.
    QString Write(const QString& name, const QByteArray& bytes) const;
    // Copies the shipped rule library into the folder; false when that fails (a test that needs
    // the library fails then: the repository holds it).
    bool CopyRuleLibrary() const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

QByteArray ReadBytes(const QString& path);

// Waits until a price file's load under way has ended (loaded, failed or abandoned); false
// when it has not ended within a minute.
bool WaitForLoad(TForm1& form);
// "Открыть...": opens the file the dialogs answer with and waits for its load.
bool OpenFile(TForm1& form);

// The first `count` lines of the repository's sample price file (hourly bars from 2024.01.01).
QByteArray SampleLines(int count);

// Hourly bars from 2024.01.01 00:00 in straight legs between `pivots` (bar, price), from the
// first pivot's bar to the last's; each bar's High `spread` above and Low `spread` below its close.
std::vector<TBar> HourlyLegBars(const std::vector<std::pair<int, double>>& pivots, double spread = 0);

// A pattern with one subwave line per label (each holding only its label), as counts need.
std::unique_ptr<TPatternDescription> Pattern(const char* name, std::vector<std::string> labels);

// The registry: each test class of this binary registers itself once.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TestFactory>& AppTests();

template <typename Test>
struct RegisterAppTest {
    RegisterAppTest() {
        AppTests().push_back([] { return std::make_unique<Test>(); });
    }
};

}  // namespace korvane::testing

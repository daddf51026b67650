/*
 * Answers the dialogs a window under test would otherwise wait on, and makes the data it works
 * with. A test fills the answer queues before acting on the window; each call takes the front
 * entry, and messages, questions and menus are also logged for checking afterwards. The rest
 * supplies folders, bars, patterns and the list of test factories.
 */
#include "AppTestSupport.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "data/DateTime.h"

namespace korvane::testing {

void RecordingDialogs::ShowMessage(QWidget* /*parent*/, const QString& text) {
    Messages.append(text);
    MessageThreads.push_back(QThread::currentThread());
}

std::optional<QString> RecordingDialogs::ChooseFile(QFileDialog& dialog) {
    // Runs before the queue is looked at, so the handler also sees a dialog that is then
    // cancelled, and can still queue a file for it.
    if (OnFileDialog) OnFileDialog(dialog);
    if (FilesToChoose.empty()) return std::nullopt;
    QString file = FilesToChoose.front();
    FilesToChoose.pop_front();
    return file;
}

QAction* RecordingDialogs::ChooseMenuAction(QMenu& menu, const QPoint& /*globalPosition*/) {
    QStringList offered;
    QAction* chosen = nullptr;
    for (QAction* action : menu.actions()) {
        offered << action->text();
        if (!MenuChoices.empty() && action->text() == MenuChoices.front()) chosen = action;
    }
    MenusOffered.push_back(offered);
    // The choice is used up even when no action bears that text: the caller gets null and the next
    // menu takes the next choice.
    if (!MenuChoices.empty()) MenuChoices.pop_front();
    return chosen;
}

bool RecordingDialogs::Ask(QWidget* /*parent*/, const QString& text) {
    Questions.append(text);
    if (Answers.empty()) return false;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
}

WorkFolder::WorkFolder() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

WorkFolder::~WorkFolder() {
    // Runs before dir_ is destroyed, so the process has left the folder by the time it is removed.
    QDir::setCurrent(previous_);
}

QString WorkFolder::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = File(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    return path;
}

bool WorkFolder::CopyRuleLibrary() const {
    const QString source = QStringLiteral(KORVANE_SOURCE_DIR "/rules/modern75.rls");
    return QFile::exists(source) && QFile::copy(source, File(QStringLiteral("modern75.rls")));
}

bool WaitForLoad(TForm1& form) {
    // The menu item is off while a load goes on.
    return QTest::qWaitFor([&form] { return form.N2->isEnabled(); }, 60000);
}

bool OpenFile(TForm1& form) {
    form.N2Click();
    return WaitForLoad(form);
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<TBar> HourlyLegBars(const std::vector<std::pair<int, double>>& pivots, double spread) {
    std::vector<TBar> bars;
    for (std::size_t p = 1; p < pivots.size(); ++p) {
        const auto [fromBar, fromPrice] = pivots[p - 1];
        const auto [toBar, toPrice] = pivots[p];
        // Neighbouring legs share a pivot, so only the first adds its starting bar. Pivots (0,
        // 1.0), (4, 2.0), (6, 1.0) give bars 0 to 4, then 5 and 6, with 1.25 at bar 1. Pivot bars
        // must rise, as the price divides by their distance.
        for (int i = p == 1 ? fromBar : fromBar + 1; i <= toBar; ++i) {
            const double price = fromPrice + (toPrice - fromPrice) * (i - fromBar) / (toBar - fromBar);
            bars.push_back(TBar{EncodeDateTime(2024, 1, 1, 0, 0, 0) + i / 24.0, price, price + spread,
                                price - spread, price});
        }
    }
    return bars;
}

QByteArray SampleLines(int count) {
    const QList<QByteArray> lines =
        ReadBytes(QStringLiteral(KORVANE_SOURCE_DIR "/examples/SAMPLE60.csv")).split('\n');
    QByteArray bytes;
    for (int i = 0; i < count && i < lines.size(); ++i) bytes += lines[i] + '\n';
    return bytes;
}

std::vector<TestFactory>& AppTests() {
    // Built on the first call, so registrations during static initialisation find it ready
    // whatever the order of the source files.
    static std::vector<TestFactory> tests;
    return tests;
}

std::unique_ptr<TPatternDescription> Pattern(const char* name, std::vector<std::string> labels) {
    auto pattern = std::make_unique<TPatternDescription>();
    pattern->PatternName = name;
    pattern->NumWave = static_cast<int>(labels.size());
    for (int k = 1; k <= pattern->NumWave; ++k)
        pattern->Subwaves[k] = {labels[static_cast<std::size_t>(k - 1)]};
    return pattern;
}

}  // namespace korvane::testing

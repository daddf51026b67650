// korvane-screenshot: drives the real window through one analysis for the documentation's
// pictures. Opens the price file named on the command line, runs the analysis, opens the
// result and right-clicks its first count; then prints "ready x y width height" (the window's
// frame on the screen) and keeps the window up until it is ended. With --chart the frame is
// that of the chart window "График", which the right click brought up; without it the chart
// window is put away so that the main window shows alone. With --range FROM TO (twelve digits
// each, yyyymmddhhnn) the run analyses those bars only, open at both ends. With --pick-start
// (and --chart) the cursor then rests on a swing low a third into the chart and the chart's
// context menu is open there, as when a wave start is picked. With --frame NAME (and --chart)
// the chart shows that time frame once its analysis and the next higher frame's have ended.
// With --again FROM TO a second run of the same bars analyses that range once the first has
// ended, and its result is the one clicked. With --zoom N (and --chart) the chart is then zoomed
// in by N presses of "+". Messages go to stderr.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>

#include "app/ChartSwingMarks.h"
#include "app/ChartWidget.h"
#include "app/ChartWindow.h"
#include "app/QtTranslations.h"
#include "app/TForm1.h"
#include "app/WindowDialogs.h"
#include "data/TimeFrame.h"

namespace {

class ScriptedDialogs : public korvane::WindowDialogs {
public:
    explicit ScriptedDialogs(QString file) : file_(std::move(file)) {}
    void ShowMessage(QWidget* /*parent*/, const QString& text) override {
        std::cerr << text.toStdString() << '\n';
    }
    std::optional<QString> ChooseFile(QFileDialog& /*dialog*/) override { return file_; }
    std::optional<QString> ChooseFolder(QFileDialog& /*dialog*/) override { return std::nullopt; }
    QAction* ChooseMenuAction(QMenu& /*menu*/, const QPoint& /*globalPosition*/) override { return nullptr; }
    bool Ask(QWidget* /*parent*/, const QString& /*text*/) override { return false; }
    bool RunDialog(QDialog& /*dialog*/) override { return false; }

private:
    QString file_;
};

// Rests the cursor just below the trough nearest to a third of the chart's width, and opens
// the chart's context menu there; `ready` is called once the menu shows. Below a trough the
// menu, which opens down from the cursor, leaves the point's ring in view.
void PickStart(korvane::ChartWidget& chart, const korvane::PriceHistory& history,
               const std::function<void()>& ready) {
    korvane::ChartSwingMarks marks(history);
    const korvane::ChartGeometry& geometry = chart.Geometry();
    const double x = chart.width() / 3.0;
    std::vector<korvane::SwingPoint> troughs = marks.Near(geometry, x);
    std::erase_if(troughs, [](const korvane::SwingPoint& point) { return point.Peak; });
    if (troughs.empty()) {
        std::cerr << "no trough near the cursor\n";
        QApplication::exit(1);
        return;
    }
    const korvane::SwingPoint& point =
        *std::min_element(troughs.begin(), troughs.end(), [&](const auto& a, const auto& b) {
            return std::abs(geometry.BarToX(a.Bar) - x) < std::abs(geometry.BarToX(b.Bar) - x);
        });
    const QPoint at(static_cast<int>(geometry.BarToX(point.Bar)),
                    static_cast<int>(geometry.PriceToY(point.Price)) + 14);
    QCursor::setPos(chart.mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    // The menu runs its own event loop: the picture is taken while it is open.
    QTimer::singleShot(800, ready);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, chart.mapToGlobal(at));
    QApplication::sendEvent(&chart, &menu);
}

// Shows the frame named `name` in the chart window and calls `ready` once the title tells
// the frame's agreement, that is once the analyses it needs have ended.
void ShowFrame(korvane::ChartWindow& window, const std::string& name, const std::function<void()>& ready) {
    const std::optional<korvane::TimeFrame> frame = korvane::FindTimeFrame(name);
    if (!frame || !window.SelectFrame(*frame)) {
        std::cerr << "the chart offers no frame " << name << "\n";
        QApplication::exit(1);
        return;
    }
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&window, poll, ready] {
        if (window.AgreementText().contains(QStringLiteral("идёт анализ"))) return;
        poll->deleteLater();
        QTimer::singleShot(500, ready);
    });
    poll->start(100);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    korvane::InstallQtTranslations(application);
    const QStringList arguments = QApplication::arguments().mid(1);
    bool chart = false;
    bool pickStart = false;
    QString frameName;
    QStringList range;
    QStringList again;
    int zoom = 0;
    bool usage = arguments.isEmpty();
    for (qsizetype i = 1; i < arguments.size() && !usage; ++i) {
        if (arguments[i] == QStringLiteral("--chart")) {
            chart = true;
        } else if (arguments[i] == QStringLiteral("--pick-start")) {
            pickStart = true;
        } else if (arguments[i] == QStringLiteral("--frame") && i + 1 < arguments.size()) {
            frameName = arguments[++i];
        } else if (arguments[i] == QStringLiteral("--range") && i + 2 < arguments.size()) {
            range = arguments.mid(i + 1, 2);
            i += 2;
        } else if (arguments[i] == QStringLiteral("--again") && i + 2 < arguments.size()) {
            again = arguments.mid(i + 1, 2);
            i += 2;
        } else if (arguments[i] == QStringLiteral("--zoom") && i + 1 < arguments.size()) {
            zoom = arguments[++i].toInt(&usage);
            usage = !usage;
        } else {
            usage = true;
        }
    }
    if (usage || ((pickStart || zoom > 0 || !frameName.isEmpty()) && !chart)) {
        std::cerr
            << "usage: korvane-screenshot PRICE-FILE [--chart [--pick-start | --frame NAME] [--zoom N]] "
               "[--range FROM TO] [--again FROM TO]\n";
        return 2;
    }
    ScriptedDialogs dialogs(arguments[0]);
    korvane::TForm1 form(dialogs);
    form.show();

    form.N2Click();
    // The menu item is off while the file loads.
    while (!form.N2->isEnabled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!form.Button1->isEnabled()) return 1;
    if (!range.isEmpty()) {
        form.CheckBox1->setChecked(true);
        form.CheckBox3->setChecked(false);
        form.MaskEdit1->setText(range[0]);
        form.MaskEdit2->setText(range[1]);
    }
    form.Button1Click();

    const std::size_t runs = again.isEmpty() ? 1 : 2;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (form.Results.size() == 1 && runs == 2 && form.Button1->isEnabled()) {
            // The same bars once more, over another range, without opening the file again.
            form.CheckBox1->setChecked(true);
            form.MaskEdit1->setText(again[0]);
            form.MaskEdit2->setText(again[1]);
            form.Button1Click();
            return;
        }
        if (form.Results.size() < runs) {
            if (!form.Button3->isEnabled() && !form.Timer1->isActive() &&
                form.TreeView1->topLevelItemCount() == 0) {
                QApplication::exit(1);  // the run failed; its message went to stderr
            }
            return;
        }
        poll.stop();
        QTreeWidgetItem* root = form.TreeView1->topLevelItem(form.TreeView1->topLevelItemCount() - 1);
        root->setExpanded(true);
        if (root->childCount() == 0) {
            std::cerr << "the analysis found no count\n";
            QApplication::exit(1);
            return;
        }
        form.TreeView1ContextPopup(form.TreeView1->visualItemRect(root->child(0)).center());
        if (chart) {
            form.Chart->setGeometry(0, 0, 1000, 620);
        } else {
            form.Chart->hide();
        }
        const auto ready = [&] {
            const QRect frame = chart ? form.Chart->frameGeometry() : form.frameGeometry();
            std::printf("ready %d %d %d %d\n", frame.x(), frame.y(), frame.width(), frame.height());
            std::fflush(stdout);
        };
        QTimer::singleShot(1000, [&, ready] {
            for (int press = 0; press < zoom; ++press) {
                QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
                QApplication::sendEvent(form.Chart->Chart, &plus);
            }
            if (pickStart) {
                PickStart(*form.Chart->Chart, form.History, ready);
            } else if (!frameName.isEmpty()) {
                ShowFrame(*form.Chart, frameName.toStdString(), ready);
            } else {
                ready();
            }
        });
    });
    poll.start(100);
    return QApplication::exec();
}

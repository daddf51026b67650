// korvane-screenshot: drives the real window through one analysis for the documentation's
// pictures. Opens the price file named on the command line, runs the analysis, opens the
// result and right-clicks its first count; then prints "ready x y width height" (the window's
// frame on the screen) and keeps the window up until it is ended. With --chart after the file
// the frame is that of the chart window "График", which the right click brought up; without
// it the chart window is put away so that the main window shows alone. With --range FROM TO
// (twelve digits each, yyyymmddhhnn) the run analyses those bars only. Messages go to stderr.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <iostream>

#include "app/ChartWindow.h"
#include "app/QtTranslations.h"
#include "app/TForm1.h"
#include "app/WindowDialogs.h"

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

private:
    QString file_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    korvane::InstallQtTranslations(application);
    const QStringList arguments = QApplication::arguments().mid(1);
    const bool chart = arguments.size() >= 2 && arguments[1] == QStringLiteral("--chart");
    const qsizetype rangeAt = chart ? 2 : 1;
    const bool range = arguments.size() == rangeAt + 3 && arguments[rangeAt] == QStringLiteral("--range");
    if (arguments.size() != rangeAt + (range ? 3 : 0)) {
        std::cerr << "usage: korvane-screenshot PRICE-FILE [--chart] [--range FROM TO]\n";
        return 2;
    }
    ScriptedDialogs dialogs(arguments[0]);
    korvane::TForm1 form(dialogs);
    form.show();

    form.N2Click();
    if (!form.Button1->isEnabled()) return 1;
    if (range) {
        form.CheckBox1->setChecked(true);
        form.MaskEdit1->setText(arguments[rangeAt + 1]);
        form.MaskEdit2->setText(arguments[rangeAt + 2]);
    }
    form.Button1Click();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (form.Results.empty()) {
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
        QTimer::singleShot(1000, [&] {
            const QRect frame = chart ? form.Chart->frameGeometry() : form.frameGeometry();
            std::printf("ready %d %d %d %d\n", frame.x(), frame.y(), frame.width(), frame.height());
            std::fflush(stdout);
        });
    });
    poll.start(100);
    return QApplication::exec();
}

// Korvane: the window program.

#include <QApplication>

#include "app/TForm1.h"
#include "app/WindowDialogs.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    korvane::QtWindowDialogs dialogs;
    korvane::TForm1 Form1(dialogs);
    Form1.show();
    return QApplication::exec();
}

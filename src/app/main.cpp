// Korvane: the window program.

#include <QApplication>

#include "app/QtTranslations.h"
#include "app/TForm1.h"
#include "app/WindowDialogs.h"
#include "data/Errors.h"
#include "run/WorkingFolder.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    korvane::InstallQtTranslations(application);
    korvane::QtWindowDialogs dialogs;
    try {
        // The installed rule library lies at a fixed place relative to the program.
        korvane::EnterWorkingFolder(QApplication::applicationDirPath().toStdString() + "/" +
                                    KORVANE_SHIPPED_RULES_FROM_PROGRAM);
    } catch (const korvane::KorvaneError& error) {
        // The window starts in the current folder and reports the rule library it misses there.
        dialogs.ShowMessage(nullptr, QString::fromStdString(error.what()));
    }
    korvane::TForm1 Form1(dialogs);
    Form1.show();
    return QApplication::exec();
}

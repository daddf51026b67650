// Runs every registered window test class offscreen, in a temporary folder of its own (a window
// writes its settings and the terminal folder's file into the current folder). "--class NAME"
// runs that class alone (CTest runs each class as its own test); test function names given on
// the command line select the classes that have them, so one function of one class can be run
// alone.

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "AppTestSupport.h"

namespace {

bool HasAnyFunction(const QObject& test, const QStringList& functions) {
    for (const QString& function : functions) {
        const QByteArray signature = function.section(QLatin1Char(':'), 0, 0).toLatin1() + "()";
        if (test.metaObject()->indexOfMethod(signature.constData()) >= 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    // The file dialogs keep their state in the user's settings: not the developer's.
    QStandardPaths::setTestModeEnabled(true);
    // Windows closed by a test must not end the event processing of the next one.
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) return 1;
    QStringList functions;
    QString onlyClass;
    std::vector<char*> arguments{argv[0]};  // QTest's, without "--class NAME"
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--class" && i + 1 < argc) {
            onlyClass = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        arguments.push_back(argv[i]);
        if (argv[i][0] != '-') functions << QString::fromLocal8Bit(argv[i]);
    }
    int status = 0;
    bool ran = false;
    for (const korvane::testing::TestFactory& factory : korvane::testing::AppTests()) {
        const std::unique_ptr<QObject> test = factory();
        const QString name =
            QString::fromLatin1(test->metaObject()->className()).section(QStringLiteral("::"), -1);
        if (!onlyClass.isEmpty() && name != onlyClass) continue;
        if (!functions.isEmpty() && !HasAnyFunction(*test, functions)) continue;
        ran = true;
        status |= QTest::qExec(test.get(), static_cast<int>(arguments.size()), arguments.data());
    }
    return ran ? status : 1;  // a class asked for that is not here fails
}

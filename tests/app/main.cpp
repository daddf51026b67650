// Runs every registered window test class offscreen. Test function names given on the command
// line select the classes that have them, so one function of one class can be run alone.

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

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
    QStringList functions;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') functions << QString::fromLocal8Bit(argv[i]);
    }
    int status = 0;
    for (const korvane::testing::TestFactory& factory : korvane::testing::AppTests()) {
        const std::unique_ptr<QObject> test = factory();
        if (!functions.isEmpty() && !HasAnyFunction(*test, functions)) continue;
        status |= QTest::qExec(test.get(), argc, argv);
    }
    return status;
}

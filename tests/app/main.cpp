// Runs every registered window test class offscreen.

#include <QApplication>
#include <QTest>

#include "AppTestSupport.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    int status = 0;
    for (const korvane::testing::TestFactory& factory : korvane::testing::AppTests()) {
        const std::unique_ptr<QObject> test = factory();
        status |= QTest::qExec(test.get(), argc, argv);
    }
    return status;
}

#include "documents/OffscreenGui.h"

namespace korvane {
namespace {

// Qt's own notes (a missing runtime folder and the like) are no business of the command's user.
void IgnoreQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

std::unique_ptr<OffscreenGui> OffscreenApplication() {
    if (QGuiApplication::instance() != nullptr) return nullptr;
    qInstallMessageHandler(IgnoreQtMessage);
    auto gui = std::make_unique<OffscreenGui>();
    gui->application = std::make_unique<QGuiApplication>(gui->argc, gui->argv);
    return gui;
}

}  // namespace korvane

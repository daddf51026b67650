#pragma once
// Painting text needs a GUI application, which a command-line process has not: one is made on
// the offscreen platform while a picture or a report is painted.

#include <QGuiApplication>
#include <memory>

namespace korvane {

// Keeps the arguments, which Qt requires to outlive the application.
struct OffscreenGui {
    int argc = 3;
    char name[12] = "korvane-cli";
    char platformOption[10] = "-platform";
    char platform[10] = "offscreen";
    char* argv[4] = {name, platformOption, platform, nullptr};
    std::unique_ptr<QGuiApplication> application;
};

// An offscreen application when the process has none yet (Qt's own notes then go nowhere),
// else nullptr: the window's application serves.
std::unique_ptr<OffscreenGui> OffscreenApplication();

}  // namespace korvane

#pragma once
// Qt's own texts (the buttons of message boxes, the file dialog) in Russian, like the rest of
// the window.

class QCoreApplication;
class QTranslator;

namespace korvane {

// Loads Qt's Russian translations from Qt's translations folder and installs them in
// `application`, which owns the translator. Returns it, or null when they are not installed
// (then Qt's texts stay in English).
QTranslator* InstallQtTranslations(QCoreApplication& application);

}  // namespace korvane

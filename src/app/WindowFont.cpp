/*
 * Builds the window font from families tried in order, with a sans-serif hint as the fallback.
 */
#include "app/WindowFont.h"

#include <QStringList>

namespace korvane {

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

}  // namespace korvane

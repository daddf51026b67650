/*
 * Turns a count's degree, or an alternate's index, into the colours, pen width and label brackets
 * it is drawn with; each function depends on its arguments alone.
 */
#include "documents/CountStyle.h"

#include <algorithm>
#include <array>

namespace korvane {

QColor DegreeColor(int degreesBelowTop) {
    static const std::array<QColor, 6> palette{QColor(0x00, 0x5A, 0xFF), QColor(0xE0, 0x00, 0x00),
                                               QColor(0x00, 0xA0, 0x00), QColor(0xC8, 0x00, 0xC8),
                                               QColor(0xFF, 0x8C, 0x00), QColor(0x00, 0xA0, 0xA0)};
    // A negative distance counts as the top degree, and colours repeat after six: 7 degrees below
    // the top gives index 1 again.
    const auto index = static_cast<std::size_t>(std::max(degreesBelowTop, 0)) % palette.size();
    return palette[index];
}

QColor AlternateColor(std::size_t index) {
    static const std::array<QColor, 3> palette{QColor(0xA0, 0x5A, 0x2C), QColor(0x80, 0x80, 0x00),
                                               QColor(0x70, 0x40, 0xC0)};
    return palette[index % palette.size()];
}

double CountWidth(const ChartCount& count) {
    // Degrees outside 0..4 are clamped, so widths run from 1 to 6: degree 4 as the top count gives
    // 1 + 4 + 1.
    return 1.0 + std::clamp(count.Degree, 0, 4) + (count.TopCount ? 1.0 : 0.0);
}

QString DegreeLabel(const std::string& label, int degreesBelowTop) {
    const QString text = QString::fromStdString(label);
    // The remainder picks the brackets, so 3 degrees below the top is written (1) again.
    switch (std::max(degreesBelowTop, 0) % DegreeNotations) {
        case 0:
            return QLatin1Char('(') + text + QLatin1Char(')');
        case 1:
            return text;
        default:
            return QLatin1Char('[') + text + QLatin1Char(']');
    }
}

}  // namespace korvane

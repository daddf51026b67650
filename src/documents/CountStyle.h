#pragma once
// How a count is drawn, the same on the chart and in the report: a colour per degree counted
// down from the top count, and wider pens for higher degrees.

#include <QColor>
#include <QString>
#include <cstddef>
#include <string>

#include "results/ChartCounts.h"

namespace korvane {

// Saturated colours that the bars, the grid and the shade never use; 0 is the top count's degree.
QColor DegreeColor(int degreesBelowTop);
// The colour of the alternate at `index` (0 for the first), drawn over the primary: none of the
// first degrees' colours.
QColor AlternateColor(std::size_t index);
// Higher degrees draw wider, the top count widest.
double CountWidth(const ChartCount& count);
// The notations of degrees, which repeat below the third: (1), 1, [1].
constexpr int DegreeNotations = 3;
// A wave label written as its degree is, counted down from the top count: (1), 1, [1].
QString DegreeLabel(const std::string& label, int degreesBelowTop);

}  // namespace korvane

#pragma once
// The face of Korvane's windows.

#include <QFont>

namespace korvane {

// The control sizes were laid out for a face with Arial's widths at 8 points; these faces share
// them, while the usual sans-serif default is wide enough to clip the captions.
QFont WindowFont();

}  // namespace korvane

#pragma once
// The one-page report painted with Qt: the title, the chart of the chosen count at its zoom with
// the degrees shown, its table, confidence and invalidation, the primary count with its
// alternates, and where the analysis came from, on a landscape A4 page.

#include <string>

#include "documents/ReportPage.h"

class QPainter;
class QRectF;

namespace korvane {

// Paints `page` into `area` of `painter`'s device, scaled to it.
void PaintReport(QPainter& painter, const QRectF& area, const ReportPage& page);

// Writes `page` to `path`: a PDF when the name ends in ".pdf", a PNG when in ".png" (either
// case). Works without a display. Throws IoError naming the file when it cannot be written or
// its name has neither ending.
void WriteReport(const ReportPage& page, const std::string& path);

}  // namespace korvane

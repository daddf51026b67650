#pragma once
// The picture of a walk-forward evaluation, painted offscreen with Qt. Kept in a library of its
// own so that only the commands that draw need Qt's GUI module.

#include <string>
#include <vector>

#include "lab/WalkForward.h"

namespace korvane {

// Draws, over the evaluated anchors in time order, the cumulative number of Korvane's targets
// and invalidations, the 95 % band for each of the first bootstrap null model (`nullName`, as
// the legend names it), and the mirrored forecast's targets, into the PNG file `path`. Throws
// IoError naming the file when it cannot be written.
void PlotWalkForward(const std::vector<AnchorRecord>& records, const std::string& nullName,
                     const std::string& title, const std::string& path);

}  // namespace korvane

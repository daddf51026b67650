#pragma once
// The loaded bars as the runs of one file share them, and the pyramid over them that the next
// run searches instead of building its own: the pyramid depends on the bars alone.

#include <memory>

#include "data/PriceHistory.h"
#include "run/AnalysisRun.h"
#include "run/PyramidAhead.h"
#include "swings/SwingPyramid.h"

namespace korvane {

// Reuses one copy of the bars while they equal the loaded ones. A new file replaces both the
// bars and their pyramid and starts building that pyramid ahead of the first run; a finished
// pre-build of the same bars is taken, an unfinished one is stopped; a run's pyramid is kept
// only when it is over the current bars. Used from one thread.
class PyramidCache {
public:
    // What a new run analyses: the shared bars, and the pyramid over them or null when the run
    // must build its own.
    struct RunInput {
        std::shared_ptr<const PriceHistory> History;
        std::shared_ptr<const SwingPyramid> Pyramid;
    };

    // A file has been loaded: its bars replace the kept ones and their pyramid, whose build
    // starts now on a thread of its own.
    void Loaded(const PriceHistory& loaded);
    // Stops an unfinished pre-build, so that the cores go to other work (a load).
    void StopBuildingAhead();
    // For a run of `loaded`: the kept bars while they equal it, else a new copy without a
    // pyramid. A finished pre-build of those bars becomes the kept pyramid; the pre-build ends.
    RunInput ForRun(const PriceHistory& loaded);
    // Takes the pyramid out of a finished run's `result` and keeps it when it is over the
    // current bars: one pyramid for the bars, not one with every result.
    void KeepPyramidOf(AnalysisResult& result);
    // Whether a run of the current bars now would search a ready pyramid.
    bool PyramidReady() const;
    // The pyramid kept for the current bars, or null before a run or a pre-build handed one over.
    const SwingPyramid* KeptPyramid() const { return pyramid_.get(); }

private:
    std::shared_ptr<const PriceHistory> history_;
    std::shared_ptr<const SwingPyramid> pyramid_;
    std::unique_ptr<PyramidAhead> ahead_;  // from loading the bars to their first run
};

}  // namespace korvane

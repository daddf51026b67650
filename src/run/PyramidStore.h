#pragma once
// Pyramids kept on disk between runs of the same bars. Building the pyramid of a long file is
// most of a short run's work, and the pyramid depends on nothing but the bars' highs and lows
// and the price digits, so a later process that loads the same bars reads it back instead.
//
// A kept pyramid is one file in the folder, named after a hash of what the pyramid depends on
// and the build's version (SwingPyramid::LevelsVersion). Nothing in a file is trusted: one
// that is damaged, cut short, of another version, of other bars or not ours at all is not used,
// and the pyramid is built and written anew.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "data/PriceHistory.h"
#include "swings/SwingPyramid.h"

namespace korvane {

struct PyramidStoreSettings {
    // Empty: pyramids are neither read nor kept.
    std::filesystem::path Folder;
    // The folder is trimmed to this, least recently used first, after each pyramid written.
    std::uintmax_t MaxBytes = std::uintmax_t{512} << 20;
    // Shorter series build faster than their file is read.
    std::size_t MinBars = 5000;

    // $XDG_CACHE_HOME/korvane, or ~/.cache/korvane without it (an absolute XDG_CACHE_HOME only,
    // as the convention asks); off when KORVANE_NO_CACHE is set to anything but "" or "0", or
    // when there is no home folder to keep them in.
    static PyramidStoreSettings FromEnvironment();
};

// The file that keeps the pyramid of `history`'s bars under `settings`.
std::filesystem::path KeptPyramidPath(const PyramidStoreSettings& settings, const PriceHistory& history);

// The kept pyramid of `history`'s bars, or null when there is no sound one. The pyramid reads
// `history.Bars`, which must outlive it.
std::shared_ptr<SwingPyramid> LoadKeptPyramid(const PyramidStoreSettings& settings,
                                              const PriceHistory& history);

// Keeps `pyramid`, which was built over `history`'s bars: written to a new file and renamed over
// the old one, so that another process reads either whole; then trims the folder. A pyramid
// that cannot be written is simply not kept.
void KeepPyramid(const PyramidStoreSettings& settings, const PriceHistory& history,
                 const SwingPyramid& pyramid);

// The pyramid of `history`'s bars: the kept one, its levels then reported to `progress` (may be
// null) at once as a build would report them, or else one built now (which may throw what
// `progress` throws) and kept.
std::shared_ptr<SwingPyramid> LoadOrBuildPyramid(const PyramidStoreSettings& settings,
                                                 const PriceHistory& history, SwingProgress* progress);

}  // namespace korvane

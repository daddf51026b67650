#pragma once
// The search for the terminals' files folders in the Wine prefix, run off the window thread
// while a progress note with a cancel button keeps the window alive.

#include "results/TerminalFolder.h"

class QWidget;

namespace korvane {

// Searches this process's Wine prefix under `limits` on a thread of its own and returns when
// the search has ended: found everything, reached a limit, or was cancelled from the note,
// which appears over `parent` when the search takes longer than a moment.
TerminalSearch SearchTerminalFoldersWithProgress(QWidget* parent, const TerminalSearchLimits& limits);

}  // namespace korvane

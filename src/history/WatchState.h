#pragma once
// The watchlist's state: per price file, what the last `watch` call saw in it and its primary
// count then. JSON Lines, one file a line, replaced whole at each call.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "results/CountComparison.h"

namespace korvane {

inline constexpr const char* WatchStateFormat = "korvane-watch";
inline constexpr int WatchStateVersion = 1;

struct WatchEntry {
    std::string File;                    // as the call named it
    std::uint64_t ContentHash = 0;       // of the file's bytes when it was analysed
    std::string Settings;                // the analysis options it was analysed with
    std::optional<CountRecord> Primary;  // none when the analysis found no count
    // The bars the file held when it was last read: a file that holds fewer has shrunk.
    std::size_t Bars = 0;
};

// A 64-bit FNV-1a hash of `bytes`: tells a file read again from the one analysed before.
std::uint64_t ContentHashOf(std::string_view bytes);

// The entries of `stateFile`; none when it does not exist. Throws ConversionError naming the
// file and the line of a damaged line or one written by a newer version, IoError for a file
// that cannot be read (a FIFO or a symbolic link loop among them).
std::vector<WatchEntry> ReadWatchState(const std::filesystem::path& stateFile);

// Replaces `stateFile` atomically by `entries`; a link at its path is refused (a state kept
// elsewhere through a link would silently stop being updated). Hold a FileLock on it from the
// read to the write. Throws IoError.
void WriteWatchState(const std::filesystem::path& stateFile, const std::vector<WatchEntry>& entries);

}  // namespace korvane

// The count history's and the watchlist state's readers on arbitrary bytes as a file: entries or
// a KorvaneError naming the file, never a crash, a wrapped number or an escaping exception;
// an append to a damaged history leaves it unchanged.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "data/Errors.h"
#include "history/CountHistory.h"
#include "history/WatchState.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
    static const fs::path folder = [] {
        const fs::path made =
            fs::temp_directory_path() / ("korvane-historyfuzz-" + std::to_string(::getpid()));
        fs::remove_all(made);
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

std::string Contents(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const fs::path file = Folder() / "fuzz.jsonl";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const auto checkError = [&file](const KorvaneError& error) {
        if (error.Place().File != file.string() || error.Place().Line < 1) __builtin_trap();
    };
    bool damaged = false;
    try {
        for (const CountRecord& record : ReadCountHistory(file)) {
            if (record.Bars > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
                record.RunningWave < 0 || record.RunningWave > 5)
                __builtin_trap();
        }
    } catch (const KorvaneError& error) {
        checkError(error);
        damaged = true;
    }
    try {
        ReadWatchState(file);
    } catch (const KorvaneError& error) {
        checkError(error);
    }
    if (damaged) {
        try {
            AppendCountHistory(file, CountRecord{});
            __builtin_trap();  // appended to a file it could not read
        } catch (const KorvaneError&) {
        }
        if (Contents(file) != bytes) __builtin_trap();
    }
    return 0;
}

// libFuzzer target: any bytes as a command line (one argument per line) for korvane-cli, run
// in a scratch folder that holds a small price file and the shipped rule library; after a line
// "@@", the contents of the file "f" there, which is also standard input (a list for "-"). Every input
// ends with status 0, 1 or 2 (watch also 3) and a message for a failure: no crash, no escaping exception.
// `evaluate` runs with at most MaxNullPaths null paths. Arguments holding "/" or ".." are skipped, so the
// target never reads or writes outside its folder. The folder becomes the current one before libFuzzer reads
// its corpus: give the corpus and artifact paths absolute (CTest does).

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliCommands.h"
#include "data/TextCodec.h"

namespace {

constexpr std::size_t MaxArguments = 16;
constexpr int MaxNullPaths = 100;

void Fail(const std::string& what, const std::vector<std::string>& args) {
    std::cerr << "CliFuzz: " << what << "; arguments:";
    for (const std::string& arg : args) std::cerr << " [" << arg << "]";
    std::cerr << "\n";
    std::abort();
}

// A fresh folder of this process, made current: a 13-bar price file "a.csv" and the rule
// library "modern75.rls", which every command finds by default.
void EnterScratchFolder() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("korvane-clifuzz-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "rules" / "modern75.rls", folder / "modern75.rls");
    std::ofstream prices(folder / "a.csv", std::ios::binary);
    const double closes[] = {1.1, 1.2, 1.15, 1.3, 1.25, 1.4, 1.35, 1.2, 1.3, 1.1, 1.25, 1.05, 1.15};
    int hour = 0;
    for (const double close : closes) {
        prices << "2024.01.01," << (hour < 10 ? "0" : "") << hour << ":00," << close << "," << close + 0.01
               << "," << close - 0.01 << "," << close << ",10\r\n";
        ++hour;
    }
    fs::current_path(folder);
}

// Whether every --null-paths of `args` is written as at most MaxNullPaths in plain digits (the
// default is 100).
bool FewNullPaths(const std::vector<std::string>& args) {
    constexpr std::string_view Option = "--null-paths";
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view value;
        if (args[i] == Option && i + 1 < args.size()) {
            value = args[i + 1];
        } else if (args[i].starts_with(std::string(Option) + "=")) {
            value = std::string_view(args[i]).substr(Option.size() + 1);
        } else {
            continue;
        }
        const bool few =
            !value.empty() && value.size() <= 3 &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            std::stoi(std::string(value)) <= MaxNullPaths;
        if (!few) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // What follows a line "@@" is the file "f" of the folder and standard input.
    const std::size_t contentsAt = input.starts_with("@@\n") ? 0 : input.find("\n@@\n");
    const std::string argumentText = input.substr(0, contentsAt);
    const std::string contents = contentsAt == std::string::npos
                                     ? std::string()
                                     : input.substr(contentsAt + (contentsAt == 0 ? 3 : 4));
    std::istringstream lines(argumentText);
    for (std::string line; std::getline(lines, line);) {
        if (line.find('/') != std::string::npos || line.find("..") != std::string::npos) return 0;
        if (args.size() == MaxArguments) return 0;
        args.push_back(line);
    }
    // A list read from standard input names files too: none outside the folder.
    const bool readsList = std::find(args.begin(), args.end(), "-") != args.end();
    if (readsList && (contents.find('/') != std::string::npos || contents.find("..") != std::string::npos))
        return 0;
    std::ofstream("f", std::ios::binary | std::ios::trunc) << contents;
    std::istringstream in(contents);
    // The quality lab analyses hundreds of generated series by design: under the fuzzer's
    // instrumentation one call outlasts the timeout, and its input is generated, not read.
    if (!args.empty() && args.front() == "quality") return 0;
    // evaluate on the small file, with few null paths: thousands of paths per anchor are
    // ordinary work that would only outlast the timeout.
    if (!args.empty() && args.front() == "evaluate" && !FewNullPaths(args)) return 0;
    std::ostringstream out;
    std::ostringstream err;
    const int status = korvane::RunCli(args, out, err, in);
    // watch says by 3 that something changed.
    const int highest = !args.empty() && args.front() == "watch" ? 3 : 2;
    if (status < 0 || status > highest) Fail("status " + std::to_string(status), args);
    if (status != 0 && out.str().empty() && err.str().empty()) Fail("a failure without a message", args);
    if (status == 2 && err.str().rfind("korvane-cli: ", 0) != 0)
        Fail("a usage error without the program name", args);
    // A usage error names its range plainly, not as a 309-digit double; the digits may only come
    // from the arguments themselves, which messages quote (an escape such as \x11 before
    // "7976..." makes them too).
    const std::string_view maxDouble = "17976931348623157";
    const bool typed = std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
        return arg.find(maxDouble) != std::string::npos ||
               korvane::QuoteText(arg).find(maxDouble) != std::string::npos ||
               korvane::QuoteFileText(arg).find(maxDouble) != std::string::npos;
    });
    if (!typed && err.str().find(maxDouble) != std::string::npos) Fail("an unreadable range", args);
    return 0;
}

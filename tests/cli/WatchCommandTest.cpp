// korvane-cli watch and history: what changed between two calls, the exit status that tells a
// timer, the state and the history they keep.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "CliTestFixture.h"
#include "data/FileAccess.h"
#include "history/WatchState.h"

namespace korvane {
namespace {

// Hourly bars going from `from` to `to` in `count` steps after 2009.01.03 08:00, the last bar of
// ImpulseBars, each bar's prices all equal.
std::string MoreBars(double from, double to, int count, int after = 33) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) {
        // Bars are numbered by hours from 2009.01.02 00:00. With after = 33 the first new bar is
        // 33: day 2 + 33 / 24 = 3, hour 33 % 24 = 9, so 2009.01.03 09:00. The month is fixed,
        // which limits the numbers to 719, the last hour of the 31st.
        const int bar = after - 1 + i;
        char line[96];
        // The value `from` is not written itself, while `to` is the last bar. 130 to 100 in 6
        // steps gives 125, 120, 115, 110, 105, 100.
        const double price = from + (to - from) * i / count;
        std::snprintf(line, sizeof line, "2009.01.%02d,%02d:00,%g,%g,%g,%g,1\r\n", 2 + bar / 24, bar % 24,
                      price, price, price, price);
        bytes += line;
    }
    return bytes;
}

std::string FirstLines(const std::string& text, int count) {
    std::size_t end = 0;
    // Each pass moves end just past the next line break. The text needs at least count of them:
    // after a failed find, npos + 1 is 0 and the scan would begin again at the top.
    for (int i = 0; i < count; ++i) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

// Gives each test its own data folder and state file, so that neither the user's history nor
// another test's counts can change what a call reports.
class WatchCommandTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // The history goes beside the settings: in this test's folder.
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied into a string before setenv, as the pointer from getenv may not outlive the
        // change.
        oldDataHome_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        state_ = (folder_ / "state.jsonl").string();
    }
    void TearDown() override {
        // Puts the variable back as it was, or removes it if it was unset, before the base class
        // does its own clean-up.
        if (oldDataHome_)
            setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        CliTest::TearDown();
    }
    // Runs watch with this test's state and settings. The list goes in before those options and
    // may itself end with options, such as --jobs. The input is what a file named "-" reads.
    int Watch(std::vector<std::string> files, const std::string& input = "") {
        std::vector<std::string> args{"watch"};
        args.insert(args.end(), files.begin(), files.end());
        args.insert(args.end(), {"--state", state_, "--rules", Rules});
        // The streams would otherwise still hold the last call's text, and many tests expect an
        // exact or an empty output.
        out_.str("");
        err_.str("");
        std::istringstream in(input);
        return RunCli(args, out_, err_, in);
    }

    // Read at each call of Watch, so a test can point the next call to another state by assigning
    // to it.
    std::string state_;
    // Holds no value when XDG_DATA_HOME was unset before the test.
    std::optional<std::string> oldDataHome_;
};

TEST_F(WatchCommandTest, ExitsThreeWhenSomethingChangedAndZeroWhenNothingDid) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    // A file that the state does not know counts as changed, so its first count gives 3.
    ASSERT_EQ(Watch({file}), 3) << err_.str();
    EXPECT_EQ(out_.str(), file + ": first count ExpandingDiagonal 1<-2-3-4-5>\n");
    // The same bytes again: status 0 and no output at all, which lets a timer stay silent.
    EXPECT_EQ(Watch({file}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "");

    // The count breaks below 120 on the new bars.
    std::ofstream(file, std::ios::binary | std::ios::app) << MoreBars(130, 100, 6);
    // The stream above is a temporary, closed at the end of its statement, so the six bars are in
    // the file by now. Their prices are 125, 120, 115 and on down to 100. The bar at 120 only
    // touches the limit, and the third, bar 35 or 2009.01.03 11:00, is the first below it.
    EXPECT_EQ(Watch({file}), 3) << err_.str();
    EXPECT_NE(out_.str().find(file + ": "), std::string::npos);
    // The break leads, with the bar that broke it, in the file's digits.
    EXPECT_EQ(
        out_.str().rfind(
            file +
                ": count broken: below 120.00 (bar 2009.01.03 11:00); alternate 3 takes over; new primary ",
            0),
        0u)
        << out_.str();
    EXPECT_EQ(Watch({file}), 0);

    // Both analyses went into the history; the calls that found the file unchanged did not.
    ASSERT_EQ(Run({"history", file}), 0) << err_.str();
    std::istringstream lines(out_.str());
    std::vector<std::string> entries;
    for (std::string line; std::getline(lines, line);) entries.push_back(line);
    // Four calls of Watch, but only the two that found new bars left an entry.
    ASSERT_EQ(entries.size(), 2u) << out_.str();
    EXPECT_EQ(entries[0].rfind("2009.01.03 08:00  33 bars  ExpandingDiagonal 1<-2-3-4-5>  confidence ", 0),
              0u)
        << entries[0];
    // 33 + 6 = 39 bars, and the last one, bar 38, is at 38 % 24 = 14 hours on 3 January.
    EXPECT_EQ(entries[1].rfind("2009.01.03 14:00  39 bars  ", 0), 0u) << entries[1];
    // Each entry names its run, and the history filters by it: watch counts the whole file.
    EXPECT_NE(
        entries[0].find("  [open from 2009.01.02 00:00 to 2009.01.03 08:00, extended search, 16 points]"),
        std::string::npos)
        << entries[0];
    ASSERT_EQ(Run({"history", file, "--kind", "open"}), 0) << err_.str();
    const std::string open = out_.str();
    // Each entry is one line, so the line breaks count the entries: both runs are of the kind
    // "open".
    EXPECT_EQ(std::count(open.begin(), open.end(), '\n'), 2) << open;
    ASSERT_EQ(Run({"history", file, "--kind", "wave-start"}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "");
}

TEST_F(WatchCommandTest, FilesWatchedSideBySideGiveWhatOneAtATimeGives) {
    // Two files of one name (one count history), a file named twice, one that cannot be read.
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    std::filesystem::create_directories(folder_ / "other");
    // The same file name in another folder and with six more bars, so the two files give different
    // analyses that go into one history.
    const std::string sameName = Write("other/IMPULSE60.csv", ImpulseBars() + MoreBars(130, 100, 6));
    const std::string broken = Write("BROKEN60.csv", "2009.01.01,00:00,x\r\n");
    // Every file the call writes beside the settings: the state and the count histories.
    auto written = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            // The extension selects what watch writes and leaves out the price files. The contents
            // are kept with the paths, so two runs can be compared byte for byte.
            if (entry.path().extension() == ".jsonl")
                files[entry.path().string()] = ReadFileBytes(entry.path().string());
        }
        return files;
    };
    auto removeWritten = [&] {
        // written() has finished its walk and returned a map before the first removal, so nothing
        // is deleted under a running directory iterator.
        for (const auto& [path, bytes] : written()) std::filesystem::remove(path);
    };
    const std::vector<std::string> files{file, sameName, broken, file};
    std::vector<std::string> alone = files;
    // One job handles the files one after another. Its status, output and files are the reference
    // for the runs below.
    alone.insert(alone.end(), {"--jobs", "1"});
    const int status = Watch(alone);
    ASSERT_EQ(status, 3) << err_.str();
    const std::string out = out_.str();
    const std::string err = err_.str();
    const auto kept = written();
    // The state and a single history: the two files of one name share it, and the broken file
    // leaves none.
    ASSERT_EQ(kept.size(), 2u);
    for (const char* jobs : {"2", "4"}) {
        SCOPED_TRACE(std::string(jobs) + " jobs");
        // Each run must start without a state, or it would find nothing changed and report
        // nothing.
        removeWritten();
        std::vector<std::string> together = files;
        together.insert(together.end(), {"--jobs", jobs});
        EXPECT_EQ(Watch(together), status);
        // The messages must come in the order of the arguments, whichever job finishes first.
        EXPECT_EQ(out_.str(), out);
        EXPECT_EQ(err_.str(), err);
        EXPECT_EQ(written(), kept);
    }
}

TEST_F(WatchCommandTest, AFileThatCannotBeReadIsReportedAndKeepsItsLastCount) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Watch({file}), 3);
    // The state after a good count. No failure below may change a byte of it.
    const std::string kept = ReadFileBytes(state_);
    const struct {
        const char* name;
        std::string bytes;  // empty: the file is gone
        std::string says;
    } cases[] = {
        {"gone", "", ": unreadable: "},
        {"damaged", "2009.01.02,00:00,abc\r\n", ": unreadable: "},
        {"a FIFO", "", ": unreadable: " + file + ": is a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        // Clears whatever the last case left, since mkfifo fails if the name is taken.
        std::filesystem::remove(file);
        if (!c.bytes.empty()) Write("IMPULSE60.csv", c.bytes);
        if (std::string(c.name) == "a FIFO") {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        }
        // An unreadable file gives 3, as a change does, so a timer hears about it. The state is
        // not touched, so the next case starts from the same last count.
        EXPECT_EQ(Watch({file}), 3) << c.name;
        EXPECT_EQ(out_.str().rfind(file + c.says, 0), 0u) << c.name << ": " << out_.str();
        EXPECT_EQ(ReadFileBytes(state_), kept) << c.name;
    }
    // The FIFO has to go first: opening one for writing waits for a reader, and there is none.
    std::filesystem::remove(file);
    Write("IMPULSE60.csv", ImpulseBars());
    // With the first bytes back, the kept count still fits. The failures in between have not made
    // the file look new or changed.
    EXPECT_EQ(Watch({file}), 0) << out_.str();
}

TEST_F(WatchCommandTest, ADamagedOrNewerStateIsAnErrorNamingItsLine) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Watch({file}), 3);
    const std::string state = ReadFileBytes(state_);
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"half written", state.substr(0, state.size() / 2), ":1: not a JSON object; the file is damaged"},
        {"newer", state + R"({"format":"korvane-watch/7"})" + "\n",
         ":2: written by a newer version of Korvane"},
    };
    for (const auto& c : cases) {
        Write("state.jsonl", c.text);
        // Status 1 and not 3: without a usable state the call cannot tell what changed.
        EXPECT_EQ(Watch({file}), 1) << c.name;
        EXPECT_NE(err_.str().find(state_ + c.message), std::string::npos) << c.name << ": " << err_.str();
        EXPECT_EQ(ReadFileBytes(state_), c.text) << c.name;  // never reset
    }
}

TEST_F(WatchCommandTest, TakesTheFileListFromStdinAndPrintsJsonLines) {
    const std::string a = Write("A60.csv", ImpulseBars());
    const std::string b = Write("B60.csv", ImpulseBars());
    std::vector<std::string> args{"watch", "-", "--jsonl", "--state", state_, "--rules", Rules};
    // A Windows line end after the first name and an empty line before the second. The first must
    // not become part of the name, and the second must not count as a file.
    std::istringstream in(a + "\r\n\n" + b + "\n");
    ASSERT_EQ(RunCli(args, out_, err_, in), 3) << err_.str();
    std::istringstream lines(out_.str());
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 2u);
    // The objects come in the order of the list.
    EXPECT_EQ(objects[0]["file"], a);
    EXPECT_EQ(objects[1]["file"], b);
    EXPECT_EQ(objects[1]["change"], "first");
    EXPECT_EQ(objects[1]["primary"]["label"], "1<-2-3-4-5>");
}

TEST_F(WatchCommandTest, AnalyzeKeepsHistoryOnlyWhenAsked) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Run({"analyze", file, "--rules", Rules}), 0);
    // A file without a history is no error: status 0 and no lines.
    ASSERT_EQ(Run({"history", file}), 0);
    EXPECT_EQ(out_.str(), "");
    ASSERT_EQ(Run({"analyze", file, "--rules", Rules, "--history"}), 0);
    ASSERT_EQ(Run({"history", file, "--jsonl"}), 0);
    // Parsing the whole output as one value also shows that there is exactly one entry.
    const nlohmann::json entry = nlohmann::json::parse(out_.str());
    EXPECT_EQ(entry["pattern"], "ExpandingDiagonal");
    EXPECT_EQ(entry["invalidation"]["below"], 120);
    // Below XDG_DATA_HOME, which SetUp points to the test's folder, and named after the file
    // without its path.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "korvane" / "history" / "IMPULSE60.csv.jsonl"));
}

TEST_F(WatchCommandTest, AShrunkFileIsReportedOnceAndThenCountedAsItIs) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Watch({file}), 3);
    // Five lines are five bars, as the file has no header.
    Write("IMPULSE60.csv", FirstLines(ImpulseBars(), 5));
    EXPECT_EQ(Watch({file}), 3);
    EXPECT_EQ(out_.str(), file + ": the file shrank to 5 bars from 33; keeping the last count\n");
    // Still five bars, but the shrinking has been told, so the call is silent although the last
    // count was kept.
    EXPECT_EQ(Watch({file}), 0) << out_.str();
    // Grown again, shorter and then longer than it was: counted, not called shrunk.
    for (const std::string& bytes : {FirstLines(ImpulseBars(), 20), ImpulseBars() + MoreBars(130, 100, 6)}) {
        // First 20 bars, more than the 5 last seen but fewer than the 33 counted before, then 39.
        // The length to compare with is therefore the last one seen, not the longest.
        Write("IMPULSE60.csv", bytes);
        // The status is left open, because it depends on whether the new count differs. Only the
        // message matters here.
        Watch({file});
        EXPECT_EQ(out_.str().find("shrank"), std::string::npos) << out_.str();
        EXPECT_EQ(err_.str(), "");
    }
}

// A FIFO never blocks a call: named as a file, through "-", or as the state.
TEST_F(WatchCommandTest, AFifoIsRefusedAndTheOtherFilesAreHandled) {
    const std::string good = Write("GOOD60.csv", ImpulseBars());
    const std::string fifo = (folder_ / "FIFO60.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // If the FIFO were opened in the ordinary way, this call would wait for a writer that never
    // comes. The good file behind it in the list must still be counted.
    ASSERT_EQ(Watch({"-"}, fifo + "\n" + good + "\n"), 3) << err_.str();
    EXPECT_EQ(out_.str(), fifo + ": unreadable: " + fifo + ": is a FIFO, not a regular file\n" + good +
                              ": first count ExpandingDiagonal 1<-2-3-4-5>\n");
    // Only the good file has an entry, as the FIFO never had a count to keep.
    EXPECT_EQ(ReadWatchState(state_).size(), 1u);

    state_ = fifo;
    // A state that cannot be used fails the whole call with 1, while an unreadable price file is
    // only reported among the others.
    EXPECT_EQ(Watch({good}), 1);
    EXPECT_EQ(err_.str(), "korvane-cli: " + fifo + ": is a FIFO, not a regular file\n");
    // The refusal must also leave the FIFO in place and not put a regular file there.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(WatchCommandTest, ALinkAsTheStateIsRefusedBeforeAnyWork) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Watch({file}), 3);
    const std::string kept = ReadFileBytes(state_);
    const std::string link = (folder_ / "link.jsonl").string();
    std::filesystem::create_symlink(state_, link);
    const std::string loop = (folder_ / "loop.jsonl").string();
    // A link to itself leads nowhere, so following it fails. The check has to look at the link and
    // not at its target.
    std::filesystem::create_symlink(loop, loop);
    for (const std::string& path : {link, loop}) {
        state_ = path;
        EXPECT_EQ(Watch({file}), 1) << path;
        EXPECT_NE(err_.str().find(path + ": is a symbolic link to "), std::string::npos) << err_.str();
        // Writing by renaming a new file into place would replace the link. That it is still a
        // link shows that nothing was written there.
        EXPECT_TRUE(std::filesystem::is_symlink(path));
    }
    // state_ names a link by now, so the real state is read by its own path.
    EXPECT_EQ(ReadFileBytes((folder_ / "state.jsonl").string()), kept);
}

// Two calls at once on one state each keep their file: the second waits for the first.
TEST_F(WatchCommandTest, ConcurrentCallsOnOneStateLoseNoFile) {
    const std::string a = Write("A60.csv", ImpulseBars());
    const std::string b = Write("B60.csv", ImpulseBars());
    // Sized beforehand, so each thread writes its own element and needs no lock.
    std::vector<int> statuses(2);
    std::vector<std::thread> calls;
    for (int i = 0; i < 2; ++i) {
        calls.emplace_back([&, i] {
            // Streams of its own for each thread. Watch would have both calls clear and fill the
            // fixture's out_ and err_ at once.
            std::ostringstream out;
            std::ostringstream err;
            std::istringstream in;
            statuses[static_cast<std::size_t>(i)] =
                RunCli({"watch", i == 0 ? a : b, "--state", state_, "--rules", Rules}, out, err, in);
        });
    }
    // All threads must have ended before the statuses and the state are read.
    for (std::thread& call : calls) call.join();
    EXPECT_EQ(statuses, (std::vector<int>{3, 3}));
    EXPECT_EQ(ReadWatchState(state_).size(), 2u);
    // Both counts are in the state, so a later call finds nothing new. A lost one would come back
    // as a first count with status 3.
    EXPECT_EQ(Watch({a, b}), 0) << out_.str();
}

// What a call killed between its history and its state leaves: the temporary file of an unfinished
// write, and a history entry whose state is missing. The next call clears the first and does not
// repeat the second.
TEST_F(WatchCommandTest, WhatAKilledCallLeftIsClearedAndNotRepeated) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Watch({file}), 3) << err_.str();
    std::filesystem::remove(state_);  // cut off after the history, before the state
    // Named like the state file, with a dot before it and a number and .tmp behind it, which is
    // how the next call recognises it.
    const std::string leftOver = Write(".state.jsonl.123456.tmp", std::string(1000, 'x'));
    // Without a state the file is new again, so the first count is reported once more with 3.
    ASSERT_EQ(Watch({file}), 3) << err_.str();
    EXPECT_FALSE(std::filesystem::exists(leftOver));
    ASSERT_EQ(Run({"history", file}), 0);
    const std::string entries = out_.str();
    // One line, although two calls analysed the file: the second found its entry already there.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), 1) << entries;
}

TEST_F(WatchCommandTest, HistoryQuotesControlBytesOfAHandEditedEntry) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Run({"analyze", file, "--rules", Rules, "--history"}), 0) << err_.str();
    const std::string history = (folder_ / "korvane" / "history" / "IMPULSE60.csv.jsonl").string();
    std::string text = ReadFileBytes(history);
    // An escape sequence put before the pattern's name, whichever pattern came first.
    const std::string key = "\"pattern\":\"";
    // The first character of the pattern's name, just past the opening quote.
    const std::size_t name = text.find(key) + key.size();
    // Taken before the insertion below, which would make the escape sequence part of the name.
    const std::string pattern = text.substr(name, text.find('"', name) - name);
    // Written as a JSON escape, so the entry stays valid and the control byte appears only once it
    // is parsed.
    text.insert(name, "\\u001b[2J");
    WriteFileAtomically(history, text);
    ASSERT_EQ(Run({"history", file}), 0) << err_.str();
    // A raw escape byte would let the entry steer the terminal it is printed on, here to clear the
    // screen.
    EXPECT_EQ(out_.str().find('\x1b'), std::string::npos);
    // The name is still shown in full, quoted and with the byte written out as \x1B, so the reader
    // can see what the entry holds.
    EXPECT_NE(out_.str().find("\"\\x1B[2J" + pattern + "\""), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace korvane

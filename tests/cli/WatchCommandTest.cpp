// korvane-cli watch and history: what changed between two calls, the exit status that tells a
// timer, the state and the history they keep.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "CliTestFixture.h"
#include "data/FileAccess.h"

namespace korvane {
namespace {

// Hourly bars going from `from` to `to` in `count` steps after 2009.01.03 08:00, the last bar of
// ImpulseBars, each bar's prices all equal.
std::string MoreBars(double from, double to, int count, int after = 33) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) {
        const int bar = after - 1 + i;
        char line[96];
        const double price = from + (to - from) * i / count;
        std::snprintf(line, sizeof line, "2009.01.%02d,%02d:00,%g,%g,%g,%g,1\r\n", 2 + bar / 24, bar % 24,
                      price, price, price, price);
        bytes += line;
    }
    return bytes;
}

std::string FirstLines(const std::string& text, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count; ++i) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

class WatchCommandTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // The history goes beside the settings: in this test's folder.
        const char* old = std::getenv("XDG_DATA_HOME");
        oldDataHome_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        state_ = (folder_ / "state.jsonl").string();
    }
    void TearDown() override {
        if (oldDataHome_)
            setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        CliTest::TearDown();
    }
    int Watch(std::vector<std::string> files, const std::string& input = "") {
        std::vector<std::string> args{"watch"};
        args.insert(args.end(), files.begin(), files.end());
        args.insert(args.end(), {"--state", state_, "--rules", Rules});
        out_.str("");
        err_.str("");
        std::istringstream in(input);
        return RunCli(args, out_, err_, in);
    }

    std::string state_;
    std::optional<std::string> oldDataHome_;
};

TEST_F(WatchCommandTest, ExitsThreeWhenSomethingChangedAndZeroWhenNothingDid) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Watch({file}), 3) << err_.str();
    EXPECT_EQ(out_.str(), file + ": first count TripleZigzag 1<-2-3-4-5>\n");
    EXPECT_EQ(Watch({file}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "");

    // The count breaks below 120 on the new bars.
    std::ofstream(file, std::ios::binary | std::ios::app) << MoreBars(130, 100, 6);
    EXPECT_EQ(Watch({file}), 3) << err_.str();
    EXPECT_NE(out_.str().find(file + ": "), std::string::npos);
    EXPECT_NE(out_.str().find("; broke below 120\n"), std::string::npos) << out_.str();
    EXPECT_EQ(Watch({file}), 0);

    // Both analyses went into the history; the calls that found the file unchanged did not.
    ASSERT_EQ(Run({"history", file}), 0) << err_.str();
    std::istringstream lines(out_.str());
    std::vector<std::string> entries;
    for (std::string line; std::getline(lines, line);) entries.push_back(line);
    ASSERT_EQ(entries.size(), 2u) << out_.str();
    EXPECT_EQ(entries[0].rfind("2009.01.03 08:00  33 bars  TripleZigzag 1<-2-3-4-5>  confidence ", 0), 0u)
        << entries[0];
    EXPECT_EQ(entries[1].rfind("2009.01.03 14:00  39 bars  ", 0), 0u) << entries[1];
}

TEST_F(WatchCommandTest, FilesWatchedSideBySideGiveWhatOneAtATimeGives) {
    // Two files of one name (one count history), a file named twice, one that cannot be read.
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    std::filesystem::create_directories(folder_ / "other");
    const std::string sameName = Write("other/IMPULSE60.csv", ImpulseBars() + MoreBars(130, 100, 6));
    const std::string broken = Write("BROKEN60.csv", "2009.01.01,00:00,x\r\n");
    // Every file the call writes beside the settings: the state and the count histories.
    auto written = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            if (entry.path().extension() == ".jsonl")
                files[entry.path().string()] = ReadFileBytes(entry.path().string());
        }
        return files;
    };
    auto removeWritten = [&] {
        for (const auto& [path, bytes] : written()) std::filesystem::remove(path);
    };
    const std::vector<std::string> files{file, sameName, broken, file};
    std::vector<std::string> alone = files;
    alone.insert(alone.end(), {"--jobs", "1"});
    const int status = Watch(alone);
    ASSERT_EQ(status, 3) << err_.str();
    const std::string out = out_.str();
    const std::string err = err_.str();
    const auto kept = written();
    ASSERT_EQ(kept.size(), 2u);
    for (const char* jobs : {"2", "4"}) {
        SCOPED_TRACE(std::string(jobs) + " jobs");
        removeWritten();
        std::vector<std::string> together = files;
        together.insert(together.end(), {"--jobs", jobs});
        EXPECT_EQ(Watch(together), status);
        EXPECT_EQ(out_.str(), out);
        EXPECT_EQ(err_.str(), err);
        EXPECT_EQ(written(), kept);
    }
}

TEST_F(WatchCommandTest, AFileThatCannotBeReadIsReportedAndKeepsItsLastCount) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Watch({file}), 3);
    const std::string kept = ReadFileBytes(state_);
    const struct {
        const char* name;
        std::string bytes;  // empty: the file is gone
        std::string says;
    } cases[] = {
        {"gone", "", ": unreadable: "},
        {"damaged", "2009.01.02,00:00,abc\r\n", ": unreadable: "},
        {"shrunk", FirstLines(ImpulseBars(), 5),
         ": the file shrank to 5 bars from 33; keeping the last count"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        if (!c.bytes.empty()) Write("IMPULSE60.csv", c.bytes);
        EXPECT_EQ(Watch({file}), 3) << c.name;
        EXPECT_EQ(out_.str().rfind(file + c.says, 0), 0u) << c.name << ": " << out_.str();
        EXPECT_EQ(ReadFileBytes(state_), kept) << c.name;
    }
    Write("IMPULSE60.csv", ImpulseBars());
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
        EXPECT_EQ(Watch({file}), 1) << c.name;
        EXPECT_NE(err_.str().find(state_ + c.message), std::string::npos) << c.name << ": " << err_.str();
        EXPECT_EQ(ReadFileBytes(state_), c.text) << c.name;  // never reset
    }
}

TEST_F(WatchCommandTest, TakesTheFileListFromStdinAndPrintsJsonLines) {
    const std::string a = Write("A60.csv", ImpulseBars());
    const std::string b = Write("B60.csv", ImpulseBars());
    std::vector<std::string> args{"watch", "-", "--jsonl", "--state", state_, "--rules", Rules};
    std::istringstream in(a + "\r\n\n" + b + "\n");
    ASSERT_EQ(RunCli(args, out_, err_, in), 3) << err_.str();
    std::istringstream lines(out_.str());
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]["file"], a);
    EXPECT_EQ(objects[1]["file"], b);
    EXPECT_EQ(objects[1]["change"], "first");
    EXPECT_EQ(objects[1]["primary"]["label"], "1<-2-3-4-5>");
}

TEST_F(WatchCommandTest, AnalyzeKeepsHistoryOnlyWhenAsked) {
    const std::string file = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Run({"analyze", file, "--rules", Rules}), 0);
    ASSERT_EQ(Run({"history", file}), 0);
    EXPECT_EQ(out_.str(), "");
    ASSERT_EQ(Run({"analyze", file, "--rules", Rules, "--history"}), 0);
    ASSERT_EQ(Run({"history", file, "--jsonl"}), 0);
    const nlohmann::json entry = nlohmann::json::parse(out_.str());
    EXPECT_EQ(entry["pattern"], "TripleZigzag");
    EXPECT_EQ(entry["invalidation"]["below"], 120);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "korvane" / "history" / "IMPULSE60.csv.jsonl"));
}

}  // namespace
}  // namespace korvane

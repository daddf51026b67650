// Folders, devices, pipes and files in another encoding given where a price or rule file is
// expected: a clear message and a failure status, never an abort.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliTestFixture.h"
#include "data/FileAccess.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

using namespace std::string_literals;

class HostileInputTest : public CliTest {
protected:
    // Runs korvane-cli while a writer feeds `bytes` into a pipe named `name`.
    int RunOnPipe(const std::string& name, const std::string& bytes, std::vector<std::string> args) {
        const std::string fifo = (folder_ / name).string();
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opening a FIFO for writing blocks until a reader opens it, so the write needs its own
        // thread; done inline, it would hang before the command starts.
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
        // The pipe's path goes last, so `args` must hold the command and any options that come
        // before the file.
        args.push_back(fifo);
        const int status = Run(args);
        // The thread holds references to `fifo` and `bytes`, so it must end before this function
        // returns. The join also means that this helper suits only commands that do open the pipe:
        // with no reader the writer would wait for ever.
        writer.join();
        return status;
    }
};

TEST_F(HostileInputTest, FoldersDevicesAndForeignEncodingsAreClearErrors) {
    const std::string folder = folder_.string();
    // The `s` suffix keeps the embedded NUL bytes; as a plain C string the text would end after
    // the first C. The mark is a literal of its own because C is a hexadecimal digit and would
    // otherwise be taken into the \xFE escape.
    const std::string utf16 = Write("utf16.rls",
                                    "\xFF\xFE"
                                    "C\0h\0a\0n\0"s);
    const std::string bom = Write("bom.csv",
                                  "\xEF\xBB\xBF"
                                  "2009.01.02,13:45,1,2,0.5,1.5\r\n");
    // Each row's `part` is searched for within the output, so text around it may change freely.
    // /dev/zero never yields a line end, so its rows show that the length limit, not the end of
    // the file, stops the reading.
    const struct {
        std::vector<std::string> args;
        bool onOut;  // check-rules reports on out, the other commands on err
        std::string part;
    } cases[] = {
        {{"check-rules", folder}, true, folder + ": error: cannot read the file: Is a directory"},
        {{"check-rules", "/dev/zero"}, true, "/dev/zero: error: line 1 is longer than 1048576 bytes"},
        {{"check-rules", utf16}, true, utf16 + ": error: the file is UTF-16 text"},
        {{"pyramid", folder}, false, "korvane-cli: " + folder + ": cannot read the file: Is a directory"},
        {{"pyramid", "/dev/zero"}, false, "korvane-cli: /dev/zero: line 1 is longer than 1048576 bytes"},
        {{"pyramid", bom}, false, bom + ": the file starts with a UTF-8 byte-order mark"},
        {{"analyze", bom}, false, bom + ": the file starts with a UTF-8 byte-order mark"},
        {{"analyze", Write("ok.csv", "2009.01.02,13:45,1,2,0.5,1.5\r\n"), "--rules", folder},
         false,
         folder + ": cannot read the file: Is a directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), 1) << c.args[0] << " " << c.args[1];
        const std::string shown = (c.onOut ? out_ : err_).str();
        EXPECT_NE(shown.find(c.part), std::string::npos) << shown;
    }
}

TEST_F(HostileInputTest, ARuleFileBehindAUtf8MarkLoadsWithOneMessageNamingIt) {
    const std::string file = Write("bom.rls",
                                   "\xEF\xBB\xBF"
                                   "Channel : A { ; ; ; ; ; }\r\n");
    // The whole output is pinned, with its order: the warning about the library first, then the
    // error at 1:1, then the totals. The two are counted apart, the mark as the 1 message and the
    // absent pattern as the 1 warning.
    EXPECT_EQ(Run({"check-rules", file}), 1);
    // The rule behind the mark is read; the library still has no pattern.
    EXPECT_EQ(out_.str(), file + ": warning: no pattern: an analysis with this library finds no count\n" +
                              file +
                              ":1:1: error: the file starts with a UTF-8 byte-order mark; save it as ANSI "
                              "(Windows-1251) text\n" +
                              file + ": 1 rule, 0 patterns, 1 message, 1 warning\n");
}

TEST_F(HostileInputTest, RuleFilesAreReadFromPipesAndPriceFilesAreNot) {
    // Read whole: the one rule arrives, and the library without a pattern is reported.
    EXPECT_EQ(RunOnPipe("rules", "Channel : A { ; ; ; ; ; }\r\n", {"check-rules"}), 1) << out_.str();
    // With 0 messages the status is still 1: a library without a pattern fails the check on its
    // warning alone.
    EXPECT_NE(out_.str().find(": 1 rule, 0 patterns, 0 messages, 1 warning"), std::string::npos)
        << out_.str();
    // A price FIFO that no one writes would block for ever: refused before it is opened.
    const std::string fifo = (folder_ / "prices.csv").string();
    // Nothing ever writes to this FIFO, so a command that opened it for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> commands[] = {{"analyze", fifo, "--rules", Rules},
                                                 {"export", fifo, "--rules", Rules, "--top", "1"},
                                                 {"evaluate", fifo, "--rules", Rules},
                                                 {"pyramid", fifo},
                                                 {"swings", fifo}};
    for (const std::vector<std::string>& args : commands) {
        EXPECT_EQ(Run(args), 1) << args[0];
        EXPECT_EQ(err_.str(),
                  "korvane-cli: " + fifo + " is a FIFO, not a regular file; save the prices in a file\n")
            << args[0];
    }
}

TEST_F(HostileInputTest, ControlBytesInFileNamesReachNoTerminalRaw) {
    // The name holds ESC and BEL, which together form a terminal sequence that sets the window
    // title. A message that printed them raw would act on the user's terminal, so the expected
    // text shows them as \x1B and \x07 within quotes.
    const std::string name = "no\x1B]0;X\a.csv";
    // The file does not exist yet, which gives the "cannot open" messages here and for
    // check-rules; it is written further down for the scans.
    EXPECT_EQ(Run({"analyze", (folder_ / name).string(), "--rules", Rules}), 1);
    EXPECT_EQ(err_.str().find('\x1B'), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("no\\x1B]0;X\\x07.csv\": cannot open the file"), std::string::npos)
        << err_.str();
    EXPECT_EQ(Run({"check-rules", (folder_ / name).string()}), 1);
    EXPECT_EQ(out_.str().find('\x1B'), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("no\\x1B]0;X\\x07.csv\": error: cannot open the file"), std::string::npos)
        << out_.str();

    const std::string file = Write(name, ImpulseBars());
    const std::string plain = Write("plain.csv", ImpulseBars());
    // The quoted form includes its surrounding quotation marks. The plain name beside it in the
    // table must stay unquoted, so quoting applies just where a name needs it.
    const std::string quotedName = QuoteFileName(name);
    EXPECT_EQ(Run({"scan", file, plain, "--rules", Rules}), 0) << err_.str();
    EXPECT_EQ(out_.str().find('\x1B'), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("\n" + quotedName + "  "), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("\nplain.csv  "), std::string::npos) << out_.str();
    // With --paths the quotation marks go around the whole path, not around the file name within
    // it.
    EXPECT_EQ(Run({"scan", file, plain, "--rules", Rules, "--paths"}), 0) << err_.str();
    EXPECT_NE(out_.str().find("\n" + QuoteFileName(file) + "  "), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("\n" + plain + "  "), std::string::npos) << out_.str();
    EXPECT_EQ(Run({"scan", file, "--rules", Rules, "--csv"}), 0) << err_.str();
    EXPECT_EQ(out_.str().find('\x1B'), std::string::npos) << out_.str();
    // CSV doubles a quotation mark inside a quoted field. The marks of `quotedName` are therefore
    // cut off and three put at either end: one that delimits the field and two that stand for the
    // name's own mark.
    EXPECT_NE(out_.str().find("\n\"\"\"" + quotedName.substr(1, quotedName.size() - 2) + "\"\"\","),
              std::string::npos)
        << out_.str();
    // JSON escapes the name its own way and keeps it whole.
    EXPECT_EQ(Run({"scan", file, "--rules", Rules, "--json"}), 0) << err_.str();
    // Parsing undoes the escapes, so this shows that a program reading the JSON gets the exact
    // path back, control bytes included.
    EXPECT_EQ(nlohmann::json::parse(out_.str())[0]["file"], file);
    EXPECT_NE(out_.str().find("no\\u001b]0;X\\u0007.csv"), std::string::npos) << out_.str();
}

TEST_F(HostileInputTest, PricesAtOrBelowZeroAreAWarning) {
    const std::string file =
        Write("SPREAD.csv", "2009.01.02,13:45,1,2,0.5,1.5\r\n2009.01.02,14:45,0,2,-0.5,1.5\r\n");
    // The status stays 0 because this is a warning. The second bar has two such prices, an open of
    // 0 and a low of -0.5, yet counts as 1 bar: bars are counted, not prices.
    EXPECT_EQ(Run({"pyramid", file}), 0);
    EXPECT_EQ(
        err_.str(),
        "korvane-cli: warning: SPREAD.csv: 1 bar holds a price at or below 0 (the first at 2009.01.02 "
        "14:45); the result file writes 0 for an absent point, so the terminal cannot tell such a price "
        "from one\n");
}

// A list on standard input is bounded and its read errors fail: neither an endless line nor a
// folder is an empty list that succeeds.
TEST_F(HostileInputTest, AListOnStandardInputIsBoundedAndAFolderFails) {
    for (const char* command : {"scan", "watch"}) {
        // The text is 10 bytes over the limit and has no line end, so the reader must give up by
        // length; NUL bytes must not pass for an empty list.
        std::istringstream endless(std::string(MaxLineBytes + 10, '\0'));
        EXPECT_EQ(RunCli({command, "-", "--rules", Rules}, out_, err_, endless), 1) << command;
        EXPECT_EQ(err_.str(), "korvane-cli: standard input: line 1 is longer than 1048576 bytes\n")
            << command;
        // These calls go to RunCli directly to hand it an input stream, so the error text is
        // emptied here; otherwise the next exact comparison would see both messages.
        err_.str("");
    }
    // The process's own standard input, opened on a folder as a shell's "< folder" does.
    const int saved = ::dup(STDIN_FILENO);
    // O_DIRECTORY makes the open fail on anything but a folder. Reading from the descriptor then
    // fails with "Is a directory", the error expected below.
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ::dup2(folder, STDIN_FILENO);
    // Without a stream argument RunCli reads the process's own input. The status is kept and
    // checked only after descriptor 0 is restored, so a failed expectation cannot leave later
    // tests reading from the folder.
    const int status = RunCli({"scan", "-", "--rules", Rules}, out_, err_);
    ::dup2(saved, STDIN_FILENO);
    ::close(folder);
    ::close(saved);
    // std::cin is shared by the whole test process, and error flags left by the failed read would
    // make later reads from it fail at once.
    std::cin.clear();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err_.str(), "korvane-cli: standard input: cannot read the file: Is a directory\n");
}

}  // namespace
}  // namespace korvane

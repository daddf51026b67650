// korvane-cli terminals on a fake Wine prefix whose history files HistoryFileWriter.h wrote.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "CliTestFixture.h"
#include "HistoryFileWriter.h"

namespace korvane {
namespace {

// Sets $WINEPREFIX for one test.
class WinePrefix {
public:
    // Copy the old value before setenv, because the pointer that getenv returns need not survive a
    // change of the environment.
    explicit WinePrefix(const std::string& prefix) {
        if (const char* old = std::getenv("WINEPREFIX")) previous_ = old;
        ::setenv("WINEPREFIX", prefix.c_str(), 1);
    }
    // An unset variable and an empty one are different states, so a variable that was unset is
    // removed again instead of being set to "". This also runs when an ASSERT leaves the test
    // early.
    ~WinePrefix() {
        if (previous_)
            ::setenv("WINEPREFIX", previous_->c_str(), 1);
        else
            ::unsetenv("WINEPREFIX");
    }

private:
    // Holds no value when WINEPREFIX was unset before the test.
    std::optional<std::string> previous_;
};

class TerminalsCommandTest : public CliTest {};

TEST_F(TerminalsCommandTest, ListsEachTerminalsServersSymbolsAndPeriods) {
    const std::filesystem::path prefix = folder_ / "wine";
    const testing::FakeTerminals terminals = testing::WriteFakeTerminals(prefix);
    const WinePrefix wine(prefix.string());
    ASSERT_EQ(Run({"terminals"}), 0) << err_.str();
    // The folder of the first terminal's good and broken histories, spelt out once because three
    // expected lines share it.
    const std::string demo = (terminals.ProgramFilesTerminal / "history" / "Broker-Demo").string();
    // Comparing the whole text also pins the order: the Program Files terminal comes before the
    // AppData one, and the unreadable BROKEN60.hst comes after the two good files of its server.
    EXPECT_EQ(out_.str(),
              terminals.ProgramFilesTerminal.string() +
                  " (result files: " + (terminals.ProgramFilesTerminal / "MQL4" / "Files").string() + ")\n" +
                  "  Broker-Demo  EURUSD  H1  120 bars  last 2024.03.04 21:00  " + demo + "/EURUSD60.hst\n" +
                  "  Broker-Demo  GBPUSD  D1  30 bars  last 2024.03.29 00:00  " + demo + "/GBPUSD1440.hst\n" +
                  "  Broker-Demo  " + demo +
                  "/BROKEN60.hst: byte 90: the header ends here; a history file's header has 148 bytes\n" +
                  terminals.AppDataTerminal.string() +
                  " (result files: " + (terminals.AppDataTerminal / "MQL4" / "Files").string() + ")\n" +
                  "  Other-Server  USDJPY  M15  1 bars  last 2024.02.29 00:00  " +
                  (terminals.AppDataTerminal / "history" / "Other-Server" / "USDJPY15.hst").string() + "\n");
    // A damaged history is part of the listing: it leaves the status at 0 and standard error
    // empty.
    EXPECT_EQ(err_.str(), "");

    ASSERT_EQ(Run({"terminals", "--json"}), 0) << err_.str();
    // Parsing works only if out_ holds this run alone, without the text listing of the run before.
    const nlohmann::json listing = nlohmann::json::parse(out_.str());
    EXPECT_EQ(listing["wine_prefix"], prefix.string());
    ASSERT_EQ(listing["terminals"].size(), 2u);
    const nlohmann::json& first = listing["terminals"][0]["histories"];
    // Two readable histories and the broken one, which keeps its place in the array and carries an
    // "error".
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]["server"], "Broker-Demo");
    EXPECT_EQ(first[0]["symbol"], "EURUSD");
    EXPECT_EQ(first[0]["period"], "H1");
    EXPECT_EQ(first[0]["minutes"], 60);
    EXPECT_EQ(first[0]["digits"], 5);
    EXPECT_EQ(first[0]["version"], 401);
    EXPECT_EQ(first[0]["bars"], 120);
    EXPECT_EQ(first[0]["last_bar"], "2024.03.04 21:00");
    // EURUSD is stored as version 401 and GBPUSD as 400, so both layouts are read in one listing.
    EXPECT_EQ(first[1]["version"], 400);
    EXPECT_TRUE(first[2].contains("error"));
    EXPECT_EQ(listing["note"], "");
}

TEST_F(TerminalsCommandTest, SaysSoWhenThePrefixHoldsNoTerminal) {
    // The test does not create this folder. An absent prefix counts as one without terminals, with
    // status 0, not as a failure.
    const WinePrefix wine((folder_ / "empty").string());
    ASSERT_EQ(Run({"terminals"}), 0);
    EXPECT_EQ(out_.str(), "No terminal found in the Wine prefix " + (folder_ / "empty").string() + "\n");
    ASSERT_EQ(Run({"terminals", "--json"}), 0);
    EXPECT_TRUE(nlohmann::json::parse(out_.str())["terminals"].empty());
}

}  // namespace
}  // namespace korvane

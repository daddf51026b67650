// korvane-cli analyze --session and report: a saved analysis repeated headless, and the one-page
// report written without a display and read back with poppler's tools.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "CliTestFixture.h"
#include "documents/SavedAnalysisFile.h"

namespace korvane {
namespace {

// Drives the analyze and report commands on small files in folder_ and judges them by exit status,
// by the text left in out_ and err_, and by the files they write. SetUp writes the impulse prices
// and learns from one plain analysis which pattern stands at the top, so that no test spells out
// the name. A test takes a SavedAnalysis from Saved, alters the fields it is about, stores it with
// WriteSaved and passes the path as --session. The two streams hold the last run's text, so they
// are checked before the next Run.
class SavedAnalysisCommandTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        prices_ = Write("IMPULSE60.csv", ImpulseBars());
        ASSERT_EQ(Run({"analyze", prices_, "--rules", Rules, "--json"}), 0) << err_.str();
        const nlohmann::json dump = nlohmann::json::parse(out_.str());
        // The dump's "top" holds indices into "nodes"; the first of them is the count that the
        // path {0} is expected to choose.
        const int top = dump["top"][0];
        topPattern_ = dump["nodes"][static_cast<std::size_t>(top)]["pattern"];
    }

    // A saved analysis of the impulse file with one run of the default settings.
    SavedAnalysis Saved(std::vector<int> chosen) const {
        // The argument is the path of the chosen count: {0} picks the top one, {} chooses nothing,
        // and {999} is a path that the tree cannot follow.
        SavedAnalysis saved;
        saved.PriceFile = prices_;
        // Both fingerprints are taken from the files as they stand at this call. A test that wants
        // a changed price file must therefore rewrite it afterwards.
        saved.PriceFingerprint = FingerprintOf(prices_);
        saved.RuleFile = Rules;
        saved.RuleFingerprint = FingerprintOf(Rules);
        saved.SavedAt = "2026.12.17 23:59:01";
        SavedRun run;
        run.ChosenPath = std::move(chosen);
        saved.Runs.push_back(run);
        saved.Chart = SavedChart{"H1", 2.5, 20, 90, 180, 3};
        return saved;
    }

    std::string WriteSaved(const SavedAnalysis& saved) {
        // The name is fixed, so a second call in one test overwrites the first session and returns
        // the same path.
        const std::string path = (folder_ / "saved.json").string();
        WriteSavedAnalysis(path, saved);
        return path;
    }

    std::string prices_;
    std::string topPattern_;
};

TEST_F(SavedAnalysisCommandTest, ASessionIsRunAgainAndShowsWhatTheWindowShows) {
    const std::string session = WriteSaved(Saved({0}));
    ASSERT_EQ(Run({"analyze", "--session", session}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    const std::string out = out_.str();
    // Searching backwards from position 0 can match at position 0 alone, so a result of 0 means
    // that the output starts with this text. It stops after the scenario's heading because the
    // wording that follows is not pinned here.
    EXPECT_EQ(out.rfind("saved analysis " + session + ", saved 2026.12.17 23:59:01\nprice file " + prices_ +
                            ", rule library " + Rules +
                            "\nrun 1: The Elliott's Waves (IMPULSE60.csv)\n"
                            "bars 0..32, open at both ends, at most 16 points per window, extended search\n"
                            "Основной: ",
                        0),
              0u)
        << out;
    // The line breaks on both sides make this a match of the whole line, so a longer pattern name
    // that merely contains the expected one would not pass.
    EXPECT_NE(out.find("\nchosen: " + topPattern_ + "\n"), std::string::npos) << out;
    EXPECT_NE(
        out.find("\nchart: frame H1, bars 2009.01.02 02:00 .. 2009.01.02 22:00 in view, 3 degrees shown\n"),
        std::string::npos)
        << out;
}

TEST_F(SavedAnalysisCommandTest, AChangedPriceFileIsSaidAndTheChoiceThatNoLongerFitsIsUnavailable) {
    // The session must be saved before the prices change below, or its fingerprint would already
    // be that of the new file and no warning would come.
    const std::string session = WriteSaved(Saved({999}));
    std::string changed = ImpulseBars();
    // The search text and its replacement are both 17 characters long, so the first flat bar at
    // 100 moves to 101 while the file keeps its length and its number of bars.
    changed.replace(changed.find(",100,100,100,100,"), 17, ",101,101,101,101,");
    Write("IMPULSE60.csv", changed);
    // A changed price file is a warning and a lost choice is a line of the output; neither makes
    // the command fail.
    ASSERT_EQ(Run({"analyze", "--session", session}), 0) << err_.str();
    EXPECT_NE(err_.str().find("korvane-cli: warning: the price file " + prices_ +
                              " changed since the analysis was saved ("),
              std::string::npos)
        << err_.str();
    // The message is checked in two pieces because the details in its parentheses, between "saved
    // (" and " now)", are left open.
    EXPECT_NE(err_.str().find(" now); counting the present one\n"), std::string::npos) << err_.str();
    EXPECT_NE(out_.str().find("\nchosen: unavailable, the tree has no such count now\n"), std::string::npos)
        << out_.str();
}

TEST_F(SavedAnalysisCommandTest, AnUnknownFrameFallsBackToTheFilesOwnWithANote) {
    SavedAnalysis saved = Saved({});
    // Chart is optional in a saved analysis and is reached through ->; Saved fills it, so the
    // frame can be changed directly.
    saved.Chart->Frame = "H7";
    const std::string session = WriteSaved(saved);
    ASSERT_EQ(Run({"analyze", "--session", session}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "korvane-cli: the saved frame \"H7\" is not available; showing H1\n");
    // With an empty path the chosen line reads "nothing", not "unavailable": no choice was made,
    // which differs from a choice that was lost.
    EXPECT_NE(out_.str().find("\nchosen: nothing\nchart: frame H1, "), std::string::npos) << out_.str();
}

TEST_F(SavedAnalysisCommandTest, ADerivedFrameTheFileOffersIsRestored) {
    // 1500 hourly bars offer H4 (375 bars) as the window's chart does; D1 leaves too few.
    const std::string walk =
        (std::filesystem::path(KORVANE_SOURCE_DIR) / "tests/fixtures/prices/WALK60.csv").string();
    SavedAnalysis saved = Saved({});
    saved.PriceFile = walk;
    // The fingerprint has to follow the path. Left at that of the impulse file, it would bring the
    // changed-file warning and break the check below that err_ is empty.
    saved.PriceFingerprint = FingerprintOf(walk);
    saved.Chart->Frame = "H4";
    std::string session = WriteSaved(saved);
    ASSERT_EQ(Run({"analyze", "--session", session}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    EXPECT_NE(out_.str().find("\nchart: frame H4, "), std::string::npos) << out_.str();
    // 1500 hours make about 62 days, so the same file that offers H4 falls back to H1 here, with
    // the same note as for a frame name that does not exist.
    saved.Chart->Frame = "D1";
    session = WriteSaved(saved);
    ASSERT_EQ(Run({"analyze", "--session", session}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "korvane-cli: the saved frame \"D1\" is not available; showing H1\n");
}

TEST_F(SavedAnalysisCommandTest, ASessionThatCannotBeRunAgainFailsNamingTheFile) {
    const std::string session = WriteSaved(Saved({0}));
    // This is the text of the same session, to be spoilt in two ways without touching the good
    // file, which the loop over the price paths still needs.
    const std::string text = SavedAnalysisText(Saved({0}));
    // The replacement works on a copy, so text itself stays intact for the damaged case. Both
    // format marks are 9 characters long and only the number differs.
    const std::string newer =
        Write("newer.json", std::string(text).replace(text.find("session/1"), 9, "session/7"));
    // Forty characters end inside the JSON object, so the parser meets the end of the text too
    // early.
    const std::string damaged = Write("damaged.json", text.substr(0, 40));
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {newer, "korvane-cli: " + newer +
                    ": saved in the newer format korvane-session/7; this Korvane reads "
                    "korvane-session/1\n"},
        {damaged, "korvane-cli: " + damaged + ": not a readable saved analysis: it is not JSON\n"},
        {(folder_ / "none.json").string(), (folder_ / "none.json").string()},
    };
    // The message is searched for, not compared whole, because for the absent file only its path
    // is expected and the reason is left open.
    for (const auto& c : cases) {
        EXPECT_EQ(Run({"analyze", "--session", c.file}), 1) << c.file;
        EXPECT_EQ(out_.str(), "");
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    }
    // What stands at the price file's path is named, and a FIFO is never opened.
    SavedAnalysis device = Saved({0});
    // Reading /dev/zero never reaches an end, so a command that read it as prices would not
    // return.
    device.PriceFile = "/dev/zero";
    const std::pair<std::string, std::string> paths[] = {{"", "is missing"},
                                                         {"fifo", "is a FIFO, not a regular file"},
                                                         {"folder", "is a folder, not a regular file"}};
    for (const auto& [kind, says] : paths) {
        // Clears what the previous round left at the path: first the price file itself, then
        // nothing, then the FIFO. The first kind creates nothing in its place and so tests a
        // missing file.
        std::filesystem::remove_all(prices_);
        if (kind == "fifo") {
            // Nobody writes to this FIFO, so a plain open for reading would wait and the test
            // would hang instead of failing.
            ASSERT_EQ(::mkfifo(prices_.c_str(), 0600), 0);
        }
        if (kind == "folder") std::filesystem::create_directory(prices_);
        EXPECT_EQ(Run({"analyze", "--session", session}), 1);
        EXPECT_EQ(err_.str(), "korvane-cli: the price file " + prices_ + " of the saved analysis " + session +
                                  " " + says + "\n");
    }
    // WriteSaved replaces saved.json with the device's session here, after the loop has finished
    // with the old content. The path stays the same, which is why the message below is compared
    // with session.
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_EQ(Run({"analyze", "--session", WriteSaved(device)}), 1);
        EXPECT_NE(err_.str().find("/dev/zero of the saved analysis " + session + " is a device"),
                  std::string::npos)
            << err_.str();
    }
}

// Nested 70,000 deep (140 KB): refused by the field's name, where printing the value crashed.
TEST_F(SavedAnalysisCommandTest, ADeeplyNestedSessionIsRefusedNamingTheField) {
    std::string text = SavedAnalysisText(Saved({0}));
    // The key with its quotes, colon and space is 15 characters, so path is the position of the
    // opening bracket of the list.
    const std::size_t path = text.find("\"chosen_path\": ") + 15;
    // The path {0} is a flat list, so the first closing bracket ends it. The whole list, both
    // brackets included, gives way to 70,000 opening and 70,000 closing ones, which is still
    // well-formed JSON.
    text.replace(path, text.find(']', path) + 1 - path, std::string(70000, '[') + std::string(70000, ']'));
    const std::string deep = Write("deep.json", text);
    // Both commands read sessions and must refuse this one with the same words.
    for (const char* command : {"analyze", "report"}) {
        std::vector<std::string> args{command, "--session", deep};
        if (std::string(command) == "report")
            args.insert(args.end(), {"--out", (folder_ / "r.pdf").string()});
        EXPECT_EQ(Run(args), 1);
        EXPECT_EQ(err_.str(),
                  "korvane-cli: " + deep +
                      ": not a readable saved analysis: the field \"chosen_path\" nests lists and "
                      "objects deeper than 16\n");
    }
}

TEST_F(SavedAnalysisCommandTest, ControlBytesOfASessionReachNoTerminalRaw) {
    SavedAnalysis saved = Saved({0});
    // The time is printed to out_ and the unknown frame is named in the note on err_, so one run
    // tests both streams. The first sequence would clear a terminal's screen, the second would set
    // its title.
    saved.SavedAt = "2026.12.17 \x1b[2J23:59:01";
    saved.Chart->Frame = "H\x1b]0;x\x07";
    const std::string session = WriteSaved(saved);
    EXPECT_EQ(Run({"analyze", "--session", session}), 0) << err_.str();
    EXPECT_EQ(out_.str().find('\x1b'), std::string::npos) << out_.str();
    EXPECT_EQ(err_.str().find('\x1b'), std::string::npos) << err_.str();
    // The bytes are not dropped: the time appears in quotes, with the escape byte spelt as the
    // four characters \x1B.
    EXPECT_NE(out_.str().find("saved \"2026.12.17 \\x1B[2J23:59:01\""), std::string::npos) << out_.str();
}

TEST_F(SavedAnalysisCommandTest, ASessionTakesNoPriceFileAndAnalyzeStillNeedsOne) {
    const std::string session = WriteSaved(Saved({}));
    EXPECT_EQ(Run({"analyze", prices_, "--session", session}), 2);
    EXPECT_NE(err_.str().find("excludes"), std::string::npos) << err_.str();
    // The saved analysis brings its own settings: none given beside it is silently ignored.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--rules", Rules},
                                                  {"--range", "202401010000", "202401020000"},
                                                  {"--json"},
                                                  {"--depth", "3"},
                                                  {"--history"},
                                                  {"--search", "literal"}}) {
        std::vector<std::string> args{"analyze", "--session", session};
        args.insert(args.end(), extra.begin(), extra.end());
        // Status 2 marks arguments that do not go together, as against 1 for a run that was
        // accepted and then failed.
        EXPECT_EQ(Run(args), 2) << extra.front();
        EXPECT_NE(err_.str().find("excludes"), std::string::npos) << err_.str();
    }
    EXPECT_EQ(Run({"analyze", "--rules", Rules}), 2);
    EXPECT_EQ(err_.str(), "korvane-cli: FILE is required\n");
}

// The output of `command`, or nothing when it could not be run.
std::optional<std::string> Output(const std::string& command) {
    // popen starts a shell, so a tool that is not installed still yields a pipe, and its error
    // text arrives through the callers' 2>&1. The null case is a failure to start the shell at
    // all. The deleter closes the pipe and drops the command's exit status.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return std::nullopt;
    std::string text;
    std::array<char, 4096> buffer;
    // The bytes are appended by count, not as a C string, because the page image fetched this way
    // may contain zero bytes.
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        text.append(buffer.data(), n);
    return text;
}

// The share of a grey-level page image (a binary PGM) that is not white.
double InkShare(const std::string& pgm) {
    std::istringstream in(pgm);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // One whitespace byte separates the header from the pixels. Left unread, it would count as the
    // first pixel and shift all the others.
    in.get();
    // Any error text in place of an image ends here. The result -1 lies below every real share, so
    // the caller's lower bound fails.
    if (magic != "P5" || width <= 0 || height <= 0) return -1;
    std::size_t ink = 0;
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < pixels; ++i) {
        const int level = in.get();
        if (level == EOF) return -1;
        // Levels from 200 up count as paper, so faint smoothing at the edges of lines adds no ink.
        // Four pixels of 0, 120, 230 and 255 give 2 / 4 = 0.5.
        if (level < 200) ++ink;
    }
    return static_cast<double>(ink) / static_cast<double>(pixels);
}

TEST_F(SavedAnalysisCommandTest, TheReportIsAPageWithTheTitleAndAChart) {
    const std::string pdf = (folder_ / "report.pdf").string();
    ASSERT_EQ(Run({"report", prices_, "--rules", Rules, "--out", pdf}), 0) << err_.str();
    EXPECT_EQ(out_.str(), pdf + "\n");
    // Poppler (poppler-utils, which scripts/setup.sh installs) reads the page as any viewer would.
    const std::optional<std::string> text = Output("pdftotext -layout '" + pdf + "' - 2>&1");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Волновой анализ IMPULSE60.csv, H1: " + topPattern_), std::string::npos) << *text;
    EXPECT_NE(text->find("Основной: "), std::string::npos) << *text;
    EXPECT_NE(text->find("Время анализа: "), std::string::npos) << *text;
    // The page names the file; its path, which names the machine, is in the metadata alone.
    EXPECT_NE(text->find("Файл: IMPULSE60.csv"), std::string::npos) << *text;
    EXPECT_EQ(text->find(folder_.string()), std::string::npos) << *text;
    const std::optional<std::string> meta = Output("pdfinfo -meta '" + pdf + "' 2>&1");
    ASSERT_TRUE(meta);
    EXPECT_NE(meta->find("<dc:source>" + std::filesystem::absolute(prices_).lexically_normal().string() +
                         "</dc:source>"),
              std::string::npos)
        << *meta;
    // No count's start reads as a wave "(0)".
    EXPECT_EQ(text->find("(0)"), std::string::npos) << *text;
    // Without an output name pdftoppm writes the image to standard output; 40 dots per inch is
    // coarse but enough to measure ink.
    const std::optional<std::string> page = Output("pdftoppm -r 40 -gray '" + pdf + "' 2>&1");
    ASSERT_TRUE(page);
    const double ink = InkShare(*page);
    // An empty page gives 0 and an unreadable image -1, and both fail here; the upper bound
    // catches a page that came out mostly dark.
    EXPECT_GT(ink, 0.01) << "a blank page, or no image: " << page->substr(0, 200);
    EXPECT_LT(ink, 0.5);
}

TEST_F(SavedAnalysisCommandTest, TheReportOfASessionAndAsAPicture) {
    const std::string session = WriteSaved(Saved({0}));
    // The upper-case ending shows that the format is chosen without regard to case.
    const std::string png = (folder_ / "report.PNG").string();
    ASSERT_EQ(Run({"report", "--session", session, "--out", png}), 0) << err_.str();
    std::ifstream file(png, std::ios::binary);
    // These eight bytes are the PNG signature. If the file is absent or shorter, the zeros remain
    // and the comparison fails.
    std::string head(8, '\0');
    file.read(head.data(), 8);
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");

    const std::string other = (folder_ / "report.txt").string();
    EXPECT_EQ(Run({"report", prices_, "--rules", Rules, "--out", other}), 1);
    EXPECT_EQ(err_.str(), "korvane-cli: cannot write the report " + other +
                              ": its name ends neither in .pdf nor in .png\n");
    EXPECT_FALSE(std::filesystem::exists(other));
}

// The report is written whole or not at all, and never over the prices, a FIFO, through a link
// or over a read-only file; each refusal says why.
TEST_F(SavedAnalysisCommandTest, TheReportRefusesWhatItMustNotReplace) {
    const std::string victim = Write("victim.pdf", "the user's");
    const std::string link = (folder_ / "link.pdf").string();
    std::filesystem::create_symlink(victim, link);
    const std::string fifo = (folder_ / "fifo.pdf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string readOnly = Write("read-only.png", "kept");
    ::chmod(readOnly.c_str(), 0444);
    // The name ends in .png so that the check of the ending lets it through and the refusal comes
    // from its being the price file.
    const std::string prices = Write("PRICES60.csv.png", ImpulseBars());
    const std::pair<std::string, std::string> cases[] = {
        {prices, prices + ": is the price file of the report; name another file for it"},
        {link, link + ": is a symbolic link to " + victim + "; not written through it: name the file itself"},
        {fifo, fifo + ": is a FIFO, not a regular file"},
        {readOnly, readOnly + ": cannot write the file: Permission denied"},
    };
    for (const auto& [out, message] : cases) {
        // Only the first case reads the file that it also names as output; the others read the
        // ordinary prices, so that the target alone is at fault.
        EXPECT_EQ(Run({"report", out == prices ? prices : prices_, "--rules", Rules, "--out", out}), 1)
            << out;
        EXPECT_EQ(err_.str(), "korvane-cli: " + message + "\n");
    }
    // A refusal must also leave the targets as they were, including the file behind the link.
    EXPECT_EQ(ReadFileBytes(prices), ImpulseBars());
    EXPECT_EQ(ReadFileBytes(victim), "the user's");
    EXPECT_EQ(ReadFileBytes(readOnly), "kept");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // A name with control bytes is printed quoted.
    const std::string odd = (folder_ / "odd\x1b[2J.pdf").string();
    // The file is really created under its raw name; the quoting concerns only what is printed.
    ASSERT_EQ(Run({"report", prices_, "--rules", Rules, "--out", odd}), 0) << err_.str();
    EXPECT_EQ(out_.str().find('\x1b'), std::string::npos) << out_.str();
    EXPECT_EQ(ReadFileBytes(odd).substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The trader's count kept in the session is checked again and shown as check-count shows it.
TEST_F(SavedAnalysisCommandTest, ASessionsOwnCountIsCheckedAgain) {
    SavedAnalysis saved = Saved({0});
    // The impulse of ImpulseBars from its low at bar 4, its third wave running to the end.
    saved.TraderCount = OwnCount{"Impulse", "1-2-3>", {4, 8, 12}, {100, 130, 112}};
    ASSERT_EQ(Run({"analyze", "--session", WriteSaved(saved)}), 0) << err_.str();
    const std::string text = out_.str();
    // The searches below start at this position, so rule marks and ranks of the counts printed
    // earlier cannot satisfy them.
    const std::size_t own = text.find("own count: Impulse 1-2-3>\n");
    ASSERT_NE(own, std::string::npos) << text;
    EXPECT_NE(text.find("rules:\n  V ", own), std::string::npos) << text;
    EXPECT_EQ(text.find("✗", own), std::string::npos) << text;
    EXPECT_NE(text.find("\nrank: ", own), std::string::npos) << text;

    // Bars and prices belong together by index, so both lists lose their last entry. Points are
    // numbered from 0: with points 0 and 1 given, the message names point 2.
    saved.TraderCount->Bars = {4, 8};  // a point short
    saved.TraderCount->Prices = {100, 130};
    // A count that cannot be checked is reported in the output and leaves the status at 0.
    ASSERT_EQ(Run({"analyze", "--session", WriteSaved(saved)}), 0) << err_.str();
    EXPECT_NE(
        out_.str().find("own count: Impulse 1-2-3>, cannot be checked: label \"1-2-3>\" needs 3 points; "
                        "point 2 is missing"),
        std::string::npos)
        << out_.str();
}

}  // namespace
}  // namespace korvane

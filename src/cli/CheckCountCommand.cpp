// korvane-cli check-count: the trader's own count, checked as the search checks a candidate,
// and its place among the counts the automatic run of the same range finds.

#include <CLI/CLI.hpp>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"
#include "data/TimeFrame.h"
#include "documents/OwnCountReport.h"
#include "documents/ReportPainter.h"
#include "results/ExportPath.h"
#include "results/ResultFile.h"
#include "results/WaveLabel.h"
#include "run/OwnCount.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

// Parses the check-count command line, checks the trader's count and prints the verdict as text or
// as JSON. ReadPoints turns the label and the --points text into an OwnCount of bar numbers and
// prices, and CheckOwnCount judges that against the price history and the rule library. The
// resulting OwnCountCheck feeds both VerdictJson and PrintOwnCountCheck, then the optional result
// file and the optional report. Input must be read before the check, and the verdict is printed
// before any file is written. The helpers that name absences and faults hold the wording the two
// outputs use.
struct CheckCountOptions {
    CliAnalysisOptions analysis;
    std::string pattern;
    std::string label;
    std::string points;
    bool json = false;
    std::string folder;  // write the result file there, as for a chosen count
    // Set when --export is given. The callback tests this flag, not the text of folder, to decide
    // whether to write the result file.
    bool exportCount = false;
    std::string report;  // a .pdf or .png
    int depth = 9;
};

// The exit status of a count that breaks a rule (or whose points make no count).
constexpr int BrokenCountStatus = 4;

// Strips spaces only; tabs stay. For " 2.5 " the first other character is at 1 and the last at 3,
// so three characters are taken: "2.5".
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A text that is empty or all spaces has to leave here, because substr throws when it starts
    // at npos.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The points of --points, "yyyy.mm.dd hh:nn" each, optionally "@price", separated by ",": each
// must be a bar time of the file. Without a price a point takes its bar's High or Low
// (ExtremePrices).
OwnCount ReadPoints(const CheckCountOptions& options, const std::vector<TBar>& bars) {
    // Bars and Prices start empty and are filled in the order of --points. The pattern name and
    // the label are passed on as typed.
    OwnCount count{options.pattern, options.label, {}, {}};
    // Stays empty when the label cannot be read. It then serves as a sign below: messages count
    // points by position, and no High or Low is looked up.
    std::vector<int> numbers;
    try {
        numbers = FixedPointsOf(options.label);
    } catch (const ConversionError&) {
        // The label is judged against the pattern's labels below.
    }
    std::vector<std::string> texts;
    // Yields one text more than there are commas. For "a,b" the first pass takes "a" and sets from
    // to 2; the second finds no comma, and substr cuts the huge length down to the rest, "b".
    for (std::size_t from = 0;;) {
        const std::size_t comma = options.points.find(',', from);
        texts.push_back(Trimmed(options.points.substr(from, comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    std::vector<double> given;
    bool allPriced = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Names the point for error messages by the label's own number where there is one. With
        // numbers {0, 1, 2} and four texts, the last is called "point 4 of --points".
        const std::string name = i < numbers.size() ? "point " + std::to_string(numbers[i])
                                                    : "point " + std::to_string(i + 1) + " of --points";
        std::string time = texts[i];
        // 0 marks a point given without a price; the merge at the end relies on it.
        double price = 0;
        // Splits at the first "@". The price is read before time is cut down to the part in front,
        // since the cut drops the price text. Spaces on either side of the "@" do no harm.
        if (const std::size_t at = time.find('@'); at != std::string::npos) {
            try {
                price = ParseDouble(Trimmed(time.substr(at + 1)));
            } catch (const ConversionError&) {
                // A ValidationError is a CLI11 parse error, so RunCli prints it as a usage error
                // and returns 2, as for a mistyped option.
                throw CLI::ValidationError("--points",
                                           name + ": " + QuoteText(time.substr(at + 1)) + " is not a price");
            }
            time = Trimmed(time.substr(0, at));
        } else {
            allPriced = false;
        }
        TDateTime moment = 0;
        try {
            moment = ParseDateTime(time);
        } catch (const ConversionError&) {
            throw CLI::ValidationError("--points",
                                       name + ": " + QuoteText(time) + " is not a time yyyy.mm.dd hh:nn");
        }
        // -1 means not found yet and also ends the scan at the first match. The time must equal a
        // bar's time exactly; a moment between two bars is refused, not rounded. The order of the
        // points is not looked at here.
        std::int32_t bar = -1;
        for (std::size_t b = 0; b < bars.size() && bar < 0; ++b) {
            if (bars[b].DateTime == moment) bar = static_cast<std::int32_t>(b);
        }
        if (bar < 0) throw CLI::ValidationError("--points", name + ": " + time + " is not a bar of the file");
        // Bars and given grow together, so index i means the same point in both.
        count.Bars.push_back(bar);
        given.push_back(price);
    }
    // A label that names no points is judged, with the pattern's labels, by the check.
    count.Prices = allPriced || numbers.empty() ? given : ExtremePrices(bars, options.label, count.Bars);
    // Typed prices win over the bar extremes. Given {1.25, 0, 1.31} and extremes {1.24, 1.30,
    // 1.29}, the result is {1.25, 1.30, 1.31}. Both sizes bound the loop because the two lists
    // come from different sources.
    for (std::size_t i = 0; i < given.size() && i < count.Prices.size(); ++i) {
        if (given[i] != 0) count.Prices[i] = given[i];
    }
    return count;
}

// The short names are values of "why_absent" in the JSON output, so scripts may depend on their
// spelling. A null pointer stands for no reason and becomes a JSON null.
const char* AbsenceName(OwnCountAbsence absence) {
    switch (absence) {
        case OwnCountAbsence::None:
            return nullptr;
        case OwnCountAbsence::NotTopLevel:
            return "label";
        case OwnCountAbsence::Geometry:
            return "points";
        case OwnCountAbsence::Rule:
            return "rule";
        case OwnCountAbsence::ShortWaveEnd:
            return "short wave end";
        case OwnCountAbsence::WindowSelection:
            return "window selection";
        case OwnCountAbsence::PointLimit:
            return "point limit";
        case OwnCountAbsence::NotSearched:
            return "no search";
    }
    return nullptr;
}

// The long form for the text output, worded to follow "not among the run's N counts: ". A new
// reason needs a case both here and in AbsenceName.
std::string AbsenceText(OwnCountAbsence absence) {
    switch (absence) {
        case OwnCountAbsence::None:
            return "";
        case OwnCountAbsence::NotTopLevel:
            return "its label is one only a wave inside a count has";
        case OwnCountAbsence::Geometry:
            return "its points make no count";
        case OwnCountAbsence::Rule:
            return "it breaks a rule";
        case OwnCountAbsence::ShortWaveEnd:
            return "one of its waves ends short of its own extreme, which the extended search does not show";
        case OwnCountAbsence::WindowSelection:
            return "no window the search selected for that stretch placed its points";
        case OwnCountAbsence::PointLimit:
            return "the windows that held its points were longer than the point limit";
        case OwnCountAbsence::NotSearched:
            return "the run searched nothing from that wave start";
    }
    return "";
}

// Covers only faults in the shape of the points. None and Rule give an empty text, and both
// callers sort these two out first, since broken rules are shown through the rule trace.
const char* FaultText(TCandidateFault fault) {
    switch (fault) {
        case TCandidateFault::Direction:
            return "its points do not alternate in one direction";
        case TCandidateFault::BeyondStart:
            return "a wave goes back beyond its start";
        case TCandidateFault::ZeroWave:
            return "a wave has no length or no duration";
        case TCandidateFault::None:
        case TCandidateFault::Rule:
            break;
    }
    return "";
}

nlohmann::json TermsJson(const EvidenceTerms& t) {
    // nlohmann::json makes an object of this list because every element is a pair that starts with
    // a string. One element of another shape would turn the whole into an array.
    return {{"prior", t.Prior},
            {"fibonacci", t.Fibonacci},
            {"rules_held", t.RulesHeld},
            {"rules_undecided", t.RulesUndecided},
            {"subdivisions", t.Subdivisions},
            {"waves_explained", t.WavesExplained},
            {"visible_waves", t.VisibleWaves},
            {"prominence", t.Prominence},
            {"ends_passed", t.EndsPassed},
            {"fixed_points", t.FixedPoints}};
}

nlohmann::json VerdictJson(const OwnCountCheck& check, EvaluationState& state) {
    using nlohmann::json;
    const OwnCountVerdict& v = check.Verdict;
    json node = CountNodeJson(v.Count, state);
    // Created as an array so that a count with no broken rule gives [] and not null.
    json broken = json::array();
    for (const OwnRuleLine& line : v.RuleTrace()) {
        if (line.Broken) broken.push_back(line.Line());
    }
    node["broken"] = broken;
    // Without a node there are no scores to give, so both evidence fields are null. Each branch is
    // wrapped in json because a conditional needs one common type.
    const bool scored = v.Node != nullptr;
    node["evidence_key"] = scored ? json(v.Count.EvidenceKey) : json(nullptr);
    node["evidence_terms"] = scored ? TermsJson(v.Terms) : json(nullptr);
    node["fault"] = v.Check.Fault == TCandidateFault::None || v.Check.Fault == TCandidateFault::Rule
                        ? json(nullptr)
                        : json(FaultText(v.Check.Fault));
    const char* why = AbsenceName(v.Absence);
    // As the dump gives a top-level count's: only a count the run ranked has one.
    node["confidence"] = v.Found != nullptr ? json(v.Count.Confidence) : json(nullptr);
    // With Rank 0, Of 12 and the absence Rule, this gives place null, of 12, why_absent "rule" and
    // the primary confidence. With Of 0 there is no primary count, so its confidence is null too.
    node["rank"] = {{"place", v.Rank > 0 ? json(v.Rank) : json(nullptr)},
                    {"of", v.Of},
                    {"why_absent", why != nullptr ? json(why) : json(nullptr)},
                    {"primary_confidence", v.Of > 0 ? json(v.PrimaryConfidence) : json(nullptr)}};
    return node;
}

}  // namespace

// A fault in the points replaces the rules, scores and targets with a single line. The running
// wave and the rank are printed in either case.
void PrintOwnCountCheck(std::ostream& out, const OwnCountCheck& check, const PriceHistory& history) {
    const OwnCountVerdict& v = check.Verdict;
    const TWaves_5& w = v.Count;
    // Bar numbers index this history without a check, so it must be the one the count was checked
    // against.
    const auto time = [&history](std::int32_t bar) {
        return FormatDateTime(history.Bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
    };
    out << w.s << " " << w.Formula << "\n";
    const std::array<std::int32_t, 6> states = PointStatesOf(w.Formula);
    for (std::size_t k = 0; k < 6; ++k) {
        // An absent point gets no line at all. An open one shows its time, but "open" in place of
        // a price.
        if (states[k] == PointAbsent) continue;
        out << "  point " << k << "  " << time(w.IWave[k]) << "  "
            << (states[k] == PointFixed ? FormatPrice(w.VWave[k], history.PriceDigits) : std::string("open"))
            << "\n";
    }
    if (v.Check.Fault != TCandidateFault::None && v.Check.Fault != TCandidateFault::Rule) {
        out << "not a count: " << FaultText(v.Check.Fault) << "\n";
    } else {
        out << "rules:\n";
        // Lists the whole trace, held rules as well as broken ones, whereas the JSON "broken"
        // field keeps only the broken ones.
        for (const OwnRuleLine& line : v.RuleTrace()) out << "  " << line.Line() << "\n";
        out << "time fibo " << FormatFixed2(w.TimeFibo) << "  value fibo " << FormatFixed2(w.ValueFibo)
            << "  proportion fibo " << FormatFixed2(w.ProportionFibo) << "  fibonacci "
            << FormatFixed2(w.Fibonacci) << "\n";
        out << "probability " << FormatFixed2(w.PatternProbability) << "  score "
            << FormatFixed2(w.PatternScore) << "  evidence key " << FormatGeneral(w.EvidenceKey) << "\n";
        const EvidenceTerms& t = v.Terms;
        out << "  evidence terms: prior " << FormatGeneral(t.Prior) << ", fibonacci "
            << FormatGeneral(t.Fibonacci) << ", rules held " << t.RulesHeld << ", undecided "
            << t.RulesUndecided << ", subdivisions " << FormatGeneral(t.Subdivisions) << ", waves explained "
            << t.WavesExplained << " of " << t.VisibleWaves << ", prominence " << FormatGeneral(t.Prominence)
            << ", ends passed " << t.EndsPassed << ", fixed points " << t.FixedPoints << "\n";
        // Targets are kept as text, so each is parsed back to a number to be printed with the
        // price digits of the history.
        if (!w.Targets.empty()) {
            out << "targets:";
            for (const std::string& target : w.Targets)
                out << " " << FormatPrice(ParseDouble(target), history.PriceDigits);
            out << "\n";
        }
    }
    if (v.Invalidation) {
        out << "running wave " << WaveLabel(*w.WaveArr, v.Invalidation->Wave) << "  breaks "
            << InvalidationLevelsText(*v.Invalidation, history.PriceDigits) << "\n";
    }
    // Found decides between a place and a reason for absence. The primary confidence is left out
    // when the run found no counts, as there is none to compare with.
    if (v.Found != nullptr) {
        out << "rank: " << v.Rank << " of " << v.Of << "  confidence " << FormatWholePercent(w.Confidence)
            << "  (primary " << FormatWholePercent(v.PrimaryConfidence) << ")\n";
    } else {
        out << "rank: not among the run's " << v.Of << " counts: " << AbsenceText(v.Absence);
        if (v.Of > 0) out << "  (primary confidence " << FormatWholePercent(v.PrimaryConfidence) << ")";
        out << "\n";
    }
}

void AddCheckCountCommand(CLI::App& app, CliStreams& io) {
    // Shared because CLI11 writes into these fields, and the callback reads them, after this
    // function has returned. The callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<CheckCountOptions>();
    CLI::App* command =
        app.add_subcommand("check-count", "Check a count of your own: its rules, scores, targets and rank");
    // Has to come before the removal below, which looks up an option that this call adds.
    AddAnalysisOptions(*command, options->analysis);
    // The label tells whether the count starts at a wave start.
    command->remove_option(command->get_option("--wave-start"));
    command->add_option("--pattern", options->pattern, "The pattern's name in the rule library")->required();
    command->add_option("--label", options->label, "The count's label, such as 1-2-3-4-5>")->required();
    command
        ->add_option("--points", options->points,
                     "The label's fixed points in order, \"yyyy.mm.dd hh:nn[@price]\" separated by \",\"")
        ->required();
    command->add_flag("--json", options->json,
                      "Print the count as a node of the analysis dump, with broken and rank");
    command
        ->add_option("--export", options->folder,
                     "Write the result file for the count (with the best count of every wave below it) "
                     "into this folder, as export does for a top count")
        ->each([options](const std::string&) { options->exportCount = true; });
    command->add_option("--report", options->report,
                        "Write the count's one-page report: a .pdf or a .png file");
    // One depth serves both the result file and the report. A value outside the range is refused
    // while parsing, before any file is read.
    command
        ->add_option("--depth", options->depth, "Degrees of counts below it to export and draw (default 9)")
        ->check(CLI::Range(1, MaxDepthOption));
    // Runs inside app.parse, so whatever it throws reaches the handlers in RunCli: a
    // ValidationError returns 2, a CliFailure 1.
    command->callback([options, &io] {
        RequireOrderedRange(options->analysis);
        auto history = std::make_shared<PriceHistory>();
        LoadCliPriceFile(options->analysis.priceFile, *history, io);
        const std::unique_ptr<RuleLibrary> library = LoadCliRuleLibrary(options->analysis.rulesFile, io.err);
        const OwnCount count = ReadPoints(*options, history->Bars);
        PointLimit limit(options->analysis.maxPoints);
        OwnCountCheck check;
        try {
            check = CheckOwnCount(history, *library, SettingsOf(options->analysis), limit, count);
        } catch (const OwnCountError& error) {
            // The start of the message picks the option to blame, so rewording those errors moves
            // the blame. Anything that matches neither prefix is put down to --points.
            const std::string& message = error.Message();
            const char* option = message.starts_with("the rule library") ? "--pattern"
                                 : message.starts_with("pattern")        ? "--label"
                                                                         : "--points";
            throw CLI::ValidationError(option, message);
        }
        // Built on the same bars as the check; only the JSON output uses it.
        EvaluationState state(history->Bars);
        if (options->json) {
            io.out << VerdictJson(check, state).dump() << "\n";
        } else {
            PrintOwnCountCheck(io.out, check, *history);
        }
        // The verdict is already printed at this point, so the user sees what is wrong with the
        // points even when the export is refused. That refusal also ends the command before the
        // report.
        if (options->exportCount) {
            if (check.Verdict.Node == nullptr)
                throw CliFailure("points that make no count cannot be exported");
            ExportCollection collection;
            TNode* node = check.Verdict.Node;
            CollectExportPath(node, 1, ExportDepthLimit{false, options->depth}, collection);
            const std::size_t lines = collection.ExportList.size();
            WriteResultFile(options->folder, *history, collection, node, LocalNow());
            // Notes about written files go to the error stream, which leaves the output stream
            // with the verdict alone, so --json output can be piped to a parser.
            io.err << QuoteFileName(ResultFilePath(options->folder, history->SymbolFileName)) << ": " << lines
                   << (lines == 1 ? " count\n" : " counts\n");
        }
        if (!options->report.empty()) {
            if (check.Verdict.Node == nullptr)
                throw CliFailure("points that make no count cannot be reported");
            // The page is built first, then the verdict's lines are added to it, and only then is
            // it written; lines added later would be missing from the file.
            ReportInput input = OwnCountReportInput(check, options->depth, InferTimeFrame(history->Bars),
                                                    options->analysis.priceFile);
            ReportPage page = BuildReportPage(input);
            AddOwnCountLines(page, check.Verdict);
            WriteReport(page, options->report);
            io.err << options->report << "\n";
        }
        if (check.Verdict.Breaks()) io.ExitStatus = BrokenCountStatus;
    });
}

}  // namespace korvane

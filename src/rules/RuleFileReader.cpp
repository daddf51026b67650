/*
 * Parses a rule file into an empty RuleLibrary by recursive descent. ReadRuleText deals with the
 * encoding, then ReadRuleFile takes one definition after another and hands it to ReadRule or
 * ReadPattern. These are built from slot methods, which read one value from the lexer's current
 * token and step over it, and from Separator, which expects a fixed text. The order of these calls
 * is the grammar of the file, so moving one changes what is accepted. Names are looked up in the
 * library while reading, so a rule must be defined before it is referred to. Values that cannot be
 * converted or lie out of range end the load with an exception.
 */
#include "rules/RuleFileReader.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "data/Errors.h"
#include "data/FileAccess.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"
#include "rules/RuleLexer.h"

namespace korvane {
namespace {

// Subwave lines are stored from index 1, so this is also the highest index used in Subwaves and
// IdealSubwaves.
constexpr int MaxSubwaveLines = 5;
// The highest wave number accepted as an index of the Fibonacci and target tables, which start at
// 1.
constexpr int MaxWave = 5;

// Reads one text once: the lexer uses up the bytes and PatternNumber only grows. Between calls the
// lexer holds one token of look-ahead; a reading method starts with its first token current and
// leaves the token behind its part current. The library and the observer are held by reference and
// must outlive the reader.
class RuleFileReader {
public:
    RuleFileReader(RuleLibrary& library, std::string bytes, std::string sourceName,
                   RuleLoadObserver& observer)
        : library_(library),
          observer_(observer),
          lexer_(std::move(bytes), observer),
          sourceName_(std::move(sourceName)) {}

    void ReadRuleFile();

private:
    // --- slots -------------------------------------------------------------------------
    ErrorPlace Here() const { return At({lexer_.LineNumber, lexer_.ColumnNumber}); }
    ErrorPlace At(RuleFilePosition where) const { return {sourceName_, where.Line, where.Column}; }
    // At the end of the input a slot reads nothing: it reports (once for the whole input)
    // instead of converting the stale text of the last token.
    bool AtEnd() {
        if (lexer_.TokenKind != RuleLexer::EndToken) return false;
        lexer_.ReportError();
        return true;
    }
    // Expects the text that the current token already has, so it simply moves on to the next
    // token.
    void StepOver() { lexer_.Expect(lexer_.TokenText); }
    // The kind is tested too, because at the end of the input TokenText still holds the last
    // token.
    bool CurrentIs(const char* text) const {
        return lexer_.TokenKind != RuleLexer::EndToken && lexer_.TokenText == text;
    }
    int ToInteger(const std::string& bytes) const;
    int IntegerSlot();
    double DecimalSlot();
    std::string RawTokenSlot();
    // Converts to UTF-8 at once; RawTokenSlot keeps the file's bytes for callers that join several
    // tokens first or drop the text.
    std::string TokenSlot() { return Cp1251ToUtf8(RawTokenSlot()); }
    std::string TextSlot() { return Cp1251ToUtf8(lexer_.ReadText()); }
    PRules ReferenceSlot();
    void Separator(const char* text) { lexer_.Expect(text); }

    // --- rules ---------------------------------------------------------------------------
    void ReadRule();
    void ReadRuleBody(const std::string& kind, TRule& rule);
    TRuleRetraceDescription ReadRetraceBody();
    TRuleFibonacciDescription ReadFibonacciBody();
    TRuleproportionDescription ReadProportionBody();
    template <class Description>
    void ReadTexts(Description& description);

    // --- patterns ------------------------------------------------------------------------
    void ReadPattern();
    void ReadPatternBody(TPatternDescription& pattern);
    void ReadReferenceSection(const char* keyword, std::vector<PRules>& list);
    void ReadRuleReferences(std::vector<PRules>& list);
    void ReadSubwaveLines(TPatternDescription& pattern);
    void ReadSubwaveItems(std::vector<std::string>& items);
    void AppendSubwaveItem(std::vector<std::string>& items, const std::string& joined, bool endsWithComma,
                           RuleFilePosition where);
    void ReadFiboTable(const char* keyword, const char* nextKeyword, TFibo& table);
    void ReadTargets(const char* keyword, const char* nextKeyword, TTargets& targets);
    void ReadTimeTargets(const char* keyword, const char* nextKeyword, TTimeTargets& targets);
    void ReadProportionTargets(const char* keyword, const char* nextKeyword);
    int TableIndex(const std::string& bytes, const char* what) const;

    RuleLibrary& library_;
    RuleLoadObserver& observer_;
    RuleLexer lexer_;
    std::string sourceName_;
    // The slot of PatternTable that the next pattern fills. Rules leave it unchanged.
    int PatternNumber = 1;
    RuleDefinitionSite site_;  // the definition being read, for the observer's notes
};

// --- slots -------------------------------------------------------------------------------

int RuleFileReader::ToInteger(const std::string& bytes) const {
    try {
        return ParseInt(bytes);
    } catch (const ConversionError&) {
        // The parser's own error knows no place in the file, so it is replaced by one that quotes
        // the text and carries the current position.
        throw ConversionError(QuoteFileText(bytes) + " is not a valid integer", Here());
    }
}

int RuleFileReader::IntegerSlot() {
    // The 0 only stands in at the end of the input. Table readers test EndReported before they use
    // such a value as an index.
    if (AtEnd()) return 0;
    // Converted before stepping over, since StepOver replaces TokenText and moves the position
    // that an error would name.
    const int value = ToInteger(lexer_.TokenText);
    StepOver();
    return value;
}

double RuleFileReader::DecimalSlot() {
    if (AtEnd()) return 0;
    double value = 0;
    try {
        value = ParseDouble(lexer_.TokenText);
    } catch (const ConversionError&) {
        throw ConversionError(QuoteFileText(lexer_.TokenText) + " is not a valid number", Here());
    }
    StepOver();
    return value;
}

std::string RuleFileReader::RawTokenSlot() {
    if (AtEnd()) return {};
    // Copied because StepOver puts the next token into TokenText.
    std::string text = lexer_.TokenText;
    StepOver();
    return text;
}

// An optional "!" attached to a rule name; resolves to the first rule of that name defined
// before this point. A name that resolves to nothing is dropped without a message.
PRules RuleFileReader::ReferenceSlot() {
    if (AtEnd()) return nullptr;
    // Place and spelling are saved before the "!" is cut off, so that a note about a dropped name
    // shows it as it stands in the file.
    const RuleFilePosition where = lexer_.TokenStart;
    const std::string written = lexer_.TokenText;
    // The value that the reference expects of its rule: "Abc" is stored with 1, "!Abc" with 0,
    // both pointing to the rule "Abc".
    int result = 1;
    if (!lexer_.TokenText.empty() && lexer_.TokenText.front() == '!') {
        result = 0;
        lexer_.TokenText.erase(0, 1);
    }
    const PRule rule = library_.FindRule(Cp1251ToUtf8(lexer_.TokenText));
    // Steps over the name before the null test, so a name that finds nothing is used up as well;
    // otherwise ReadRuleReferences would meet the same token again without end. The shortened text
    // still matches, because the "!" was removed from TokenText itself.
    StepOver();
    if (rule == nullptr) {
        observer_.ReferenceDropped(site_, Cp1251ToUtf8(written), where);
        return nullptr;
    }
    return library_.AddReference(result, rule);
}

// --- top level ---------------------------------------------------------------------------

bool IsRuleKind(const std::string& text) {
    // The comparison is case-sensitive. A kind added here needs a branch in ReadRuleBody too, or
    // its body is read by the last branch there, as a ConditionalStructure.
    static const char* const kinds[] = {"ForwardRetrace",
                                        "BackwardRetrace",
                                        "Channel",
                                        "Indicator",
                                        "ConditionalStructure",
                                        "Fibonacci",
                                        "OR",
                                        "AND",
                                        "yesno",
                                        "proportion"};
    for (const char* kind : kinds) {
        if (text == kind) return true;
    }
    return false;
}

void RuleFileReader::ReadRuleFile() {
    // Loads the first token; the slots and separators below rely on a current one.
    lexer_.TokenKind = lexer_.NextToken();
    while (lexer_.TokenKind != RuleLexer::EndToken) {
        // Tested before the kind of definition is known, so once the table is full a rule that
        // follows raises the error just as a pattern does.
        if (PatternNumber > RuleLibrary::MaxPatterns) {
            throw RangeError(QuoteFileText(lexer_.TokenText) +
                                 " starts a definition after the 27th pattern; the pattern table "
                                 "has 27 slots",
                             Here());
        }
        // Every definition gets a fresh, empty slot; only a pattern fills it and moves on.
        // A slot that is not null here still holds the empty description put there before
        // the previous definition (a rule, or a word that is none), so it is kept as it is:
        // a file of millions of rules then costs no allocation per rule.
        std::unique_ptr<TPatternDescription>& slot = library_.PatternTable[PatternNumber];
        if (slot == nullptr) slot = std::make_unique<TPatternDescription>();
        if (IsRuleKind(lexer_.TokenText)) {
            ReadRule();
        } else if (lexer_.TokenText == "Pattern") {
            ReadPattern();
        } else {
            // Not a definition: report it and go on with the next token.
            lexer_.ReportError();
            // Without this step the loop would stay on the same token.
            StepOver();
        }
    }
}

// --- rules -------------------------------------------------------------------------------

void RuleFileReader::ReadRule() {
    TRule rule;
    // Taken before stepping over, while the kind is still the current token.
    rule.RuleType = lexer_.TokenText;
    StepOver();
    Separator(":");
    // Kept for later: when AddRule fails, the lexer already stands behind the whole body, and the
    // error should point to the name.
    const RuleFilePosition nameAt = lexer_.TokenStart;
    rule.RuleName = TokenSlot();
    // Set before the body is read, so that notes about its references name this rule.
    site_ = {rule.RuleType, rule.RuleName};
    Separator("{");
    ReadRuleBody(rule.RuleType, rule);
    Separator("}");
    // Appended only now: a rule never refers to itself or to a later rule.
    PRule stored = nullptr;
    try {
        // The rule is moved into the library here, so the code below uses the stored one.
        stored = library_.AddRule(std::move(rule));
    } catch (KorvaneError& error) {
        // Adds the place to the caught object; the plain throw then passes on that same object
        // with its own type.
        error.AtPlace(At(nameAt));
        throw;
    }
    observer_.RuleDefined(*stored, nameAt);
}

template <class Description>
void RuleFileReader::ReadTexts(Description& description) {
    // The five texts come in this order, each closed by its own ";". Pointers to the members let
    // one loop serve the different description types.
    for (std::string* text :
         {&description.S1, &description.S2, &description.S3, &description.S4, &description.S5}) {
        *text = TextSlot();
        Separator(";");
    }
}

// Reads what stands between the braces; ReadRule takes the braces themselves. Each branch stores
// its own description type, so the kind determines which type RuleDescription holds.
void RuleFileReader::ReadRuleBody(const std::string& kind, TRule& rule) {
    if (kind == "ForwardRetrace" || kind == "BackwardRetrace") {
        rule.RuleDescription = ReadRetraceBody();
    } else if (kind == "Fibonacci") {
        rule.RuleDescription = ReadFibonacciBody();
    } else if (kind == "proportion") {
        rule.RuleDescription = ReadProportionBody();
    } else if (kind == "OR") {
        TRuleORDescription description;
        // An operand whose name finds no rule is stored as null and the rule is kept, so code that
        // uses the operands of OR, AND and yesno must expect null.
        description.OR1 = ReferenceSlot();
        Separator(";");
        description.OR2 = ReferenceSlot();
        Separator(";");
        ReadTexts(description);
        rule.RuleDescription = std::move(description);
    } else if (kind == "AND") {
        TRuleANDDescription description;
        description.AND1 = ReferenceSlot();
        Separator(";");
        description.AND2 = ReferenceSlot();
        Separator(";");
        ReadTexts(description);
        rule.RuleDescription = std::move(description);
    } else if (kind == "yesno") {
        TRuleyesnoDescription description;
        description.yesno = ReferenceSlot();
        Separator(";");
        ReadTexts(description);
        rule.RuleDescription = std::move(description);
    } else if (kind == "Channel") {
        TRuleChannelDescription description;
        ReadTexts(description);
        rule.RuleDescription = std::move(description);
    } else if (kind == "Indicator") {
        TRuleIndicatorDescription description;
        ReadTexts(description);
        rule.RuleDescription = std::move(description);
    } else {
        // ConditionalStructure is the one kind of IsRuleKind left at this point.
        TRuleConditionalStructureDescription description;
        ReadTexts(description);
        rule.RuleDescription = std::move(description);
    }
}

TRuleRetraceDescription RuleFileReader::ReadRetraceBody() {
    TRuleRetraceDescription description;
    description.Wave = IntegerSlot();
    Separator(";");
    description.Ratio = DecimalSlot();
    Separator(";");
    // Retrace rules have two texts, not the five that ReadTexts would demand.
    description.S1 = TextSlot();
    Separator(";");
    description.S2 = TextSlot();
    Separator(";");
    return description;
}

TRuleFibonacciDescription RuleFileReader::ReadFibonacciBody() {
    TRuleFibonacciDescription description;
    description.Wave1 = IntegerSlot();
    Separator(";");
    description.Wave2 = IntegerSlot();
    Separator(";");
    // P and IP are kept as text; their content is not checked here.
    description.P = TokenSlot();
    Separator(";");
    description.Ratio = DecimalSlot();
    Separator(";");
    description.IP = TokenSlot();
    Separator(";");
    ReadTexts(description);
    return description;
}

// Shaped like a Fibonacci table entry; the weight and the middle value are not kept.
TRuleproportionDescription RuleFileReader::ReadProportionBody() {
    TRuleproportionDescription description;
    // The entry "1:3=w*(a,m,b);" gives Wave1 1, Wave2 3, Ratio1 a and Ratio2 b.
    description.Wave1 = IntegerSlot();
    Separator(":");
    description.Wave2 = IntegerSlot();
    Separator("=");
    // Read as a raw token because it is dropped: the weight, like the middle value below, need not
    // be a number.
    RawTokenSlot();
    Separator("*");
    Separator("(");
    description.Ratio1 = DecimalSlot();
    Separator(",");
    RawTokenSlot();
    Separator(",");
    description.Ratio2 = DecimalSlot();
    Separator(")");
    Separator(";");
    description.S = TextSlot();
    Separator(";");
    return description;
}

// --- patterns ----------------------------------------------------------------------------

void RuleFileReader::ReadPattern() {
    // ReadRuleFile has made sure that the slot exists. The reference stays good for the whole
    // method, since the slot is not replaced while its pattern is read.
    TPatternDescription& pattern = *library_.PatternTable[PatternNumber];
    // The name is cleared first, so that notes about an unnamed pattern do not carry the name of
    // the definition before it.
    site_ = {"Pattern", ""};
    Separator("Pattern");
    Separator(":");
    if (lexer_.TokenKind == RuleLexer::WordToken) {
        const std::string name = Cp1251ToUtf8(lexer_.TokenText);
        // Each named pattern adds a pair, "-1" and its name. With the leading "-1" from
        // ReadRuleText, the patterns A and B give "-1", "-1", "A", "-1", "B".
        library_.PatternLibrary.push_back("-1");
        library_.PatternLibrary.push_back(name);
        pattern.PatternName = name;
        site_.Name = name;
        observer_.PatternNamed(name, PatternNumber, lexer_.TokenStart);
        StepOver();
    } else {
        // Unlisted and unnamed, but its body still fills the slot.
        lexer_.ReportError();
    }
    Separator("{");
    ReadPatternBody(pattern);
    Separator("}");
    // Moves on even for an unnamed pattern, so from then on the number of names in PatternLibrary
    // can be smaller than the number of filled slots.
    ++PatternNumber;
}

void RuleFileReader::ReadPatternBody(TPatternDescription& pattern) {
    pattern.PatternType = TokenSlot();
    Separator(";");

    Separator("Probability");
    Separator(":");
    const RuleFilePosition probabilityAt = lexer_.TokenStart;
    const double probability = DecimalSlot();
    // Stored in percent: 0.25 in the file becomes 25, while the observer gets the 0.25 as written.
    pattern.PatternProbability = probability * 100;
    observer_.ProbabilityRead(site_, probability, probabilityAt);
    Separator(";");

    pattern.PatternDescription = TextSlot();
    Separator(";");

    ReadReferenceSection("Rules", pattern.Rules);
    ReadReferenceSection("Guidelines", pattern.Guidelines);
    ReadSubwaveLines(pattern);

    // A table has no closing token of its own; it ends where the next section's keyword stands.
    // The second argument must therefore be the keyword that the following call expects.
    ReadFiboTable("TimeFibo", "ValueFibo", pattern.TimeFibo);
    ReadFiboTable("ValueFibo", "ProportionFibo", pattern.ValueFibo);
    ReadFiboTable("ProportionFibo", "ProportionFiboRequired", pattern.ProportionFibo);
    ReadFiboTable("ProportionFiboRequired", "Targets", pattern.ProportionFiboRequired);
    ReadTargets("Targets", "TimeTargets", pattern.Targets);
    ReadTimeTargets("TimeTargets", "ProportionTargets", pattern.TimeTargets);
    ReadProportionTargets("ProportionTargets", "Entrysignals");

    ReadReferenceSection("Entrysignals", pattern.Entrysignals);
    ReadReferenceSection("Exitsignals", pattern.Exitsignals);
    ReadReferenceSection("Confirmsignals", pattern.Confirmsignals);
    ReadReferenceSection("Stopsignals", pattern.Stopsignals);
    ReadReferenceSection("WaveSignals", pattern.WaveSignals);
}

void RuleFileReader::ReadReferenceSection(const char* keyword, std::vector<PRules>& list) {
    Separator(keyword);
    Separator(":");
    ReadRuleReferences(list);
    Separator(";");
}

// References up to the ";", which stays current; commas between them are optional.
void RuleFileReader::ReadRuleReferences(std::vector<PRules>& list) {
    while (lexer_.TokenKind != RuleLexer::EndToken && lexer_.TokenText != ";") {
        // A dropped name yields null and is left out, so these lists hold resolved references
        // only, unlike the operands of OR, AND and yesno.
        if (const PRules reference = ReferenceSlot()) list.push_back(reference);
        if (CurrentIs(",")) StepOver();
    }
}

void RuleFileReader::ReadSubwaveLines(TPatternDescription& pattern) {
    int lines = 0;
    // The keyword of the next section ends the lines, so "TimeFibo" cannot serve as a subwave
    // label.
    while (lexer_.TokenKind != RuleLexer::EndToken && lexer_.TokenText != "TimeFibo") {
        // Checked before the count goes up, so that the index below stays within 1 to 5.
        if (lines == MaxSubwaveLines) {
            throw RangeError(
                QuoteFileText(lexer_.TokenText) + " starts a sixth subwave line; a pattern has at most 5",
                Here());
        }
        // Raised before use: the first line fills index 1, and index 0 is left untouched.
        ++lines;
        std::vector<std::string>& items = pattern.Subwaves[lines];
        // The label becomes item 0. The pairs follow it, so items 1 and 2 are the weight and name
        // of the first alternative, items 3 and 4 those of the second.
        items.assign(1, TokenSlot());  // the label
        Separator(":");
        if (CurrentIs("-")) StepOver();  // a sign here changes nothing
        TIdealSubwaves& ideal = pattern.IdealSubwaves[lines];
        // The tokens 1 * 3 , 2 * 5 give LenRatio 1, LenSubwave 3, TimeRatio 2 and TimeSubwave 5.
        ideal.LenRatio = DecimalSlot();
        Separator("*");
        ideal.LenSubwave = IntegerSlot();
        Separator(",");
        ideal.TimeRatio = DecimalSlot();
        Separator("*");
        ideal.TimeSubwave = IntegerSlot();
        Separator(":");
        ReadSubwaveItems(items);
        Separator(";");
    }
    // The number of lines read, which is also the last index filled; 0 when the section is empty.
    pattern.NumWave = lines;
}

// Token texts are joined without separators up to the ";"; each "," closes one
// weight "*" name item. Every line adds at least one pair, possibly two empty texts.
void RuleFileReader::ReadSubwaveItems(std::vector<std::string>& items) {
    std::string joined;
    RuleFilePosition itemAt = lexer_.TokenStart;
    while (lexer_.TokenKind != RuleLexer::EndToken && lexer_.TokenText != ";") {
        // An empty text means that a new item begins, so its place is taken from this token.
        if (joined.empty()) itemAt = lexer_.TokenStart;
        joined += lexer_.TokenText;
        if (lexer_.TokenText == ",") {
            // The "," has been joined already; the flag tells AppendSubwaveItem to leave it out of
            // the name.
            AppendSubwaveItem(items, joined, true, itemAt);
            joined.clear();
        }
        StepOver();
    }
    if (joined.empty()) itemAt = lexer_.TokenStart;
    // The last item has no "," behind it and is added here. "1*A,2*B;" thus gives "1", "A", "2",
    // "B", and a comma directly before the ";" adds a pair of empty texts.
    AppendSubwaveItem(items, joined, false, itemAt);
}

// Splits at the first "*": the weight before it, the name after it (without the closing ",").
// Without a "*" the weight is empty and the whole item is the name.
void RuleFileReader::AppendSubwaveItem(std::vector<std::string>& items, const std::string& joined,
                                       bool endsWithComma, RuleFilePosition where) {
    // For "50*Abc," nameEnd is 6, the star is at 2 and nameStart is 3, which gives the weight "50"
    // and the name "Abc".
    const std::size_t nameEnd = joined.size() - (endsWithComma ? 1 : 0);
    const std::size_t star = joined.find('*');
    const std::size_t nameStart = star == std::string::npos ? 0 : star + 1;
    const std::string weight =
        star == std::string::npos ? std::string() : Cp1251ToUtf8(joined.substr(0, star));
    // In "50*," nameStart and nameEnd are both 3, so the name is empty.
    const std::string name =
        nameStart >= nameEnd ? std::string() : Cp1251ToUtf8(joined.substr(nameStart, nameEnd - nameStart));
    items.push_back(weight);
    items.push_back(name);
    observer_.SubwaveItemRead(site_, weight, name, where);
}

int RuleFileReader::TableIndex(const std::string& bytes, const char* what) const {
    const int index = ToInteger(bytes);
    // The tables are indexed directly with the result, so 0 and 6 must be stopped here.
    if (index < 1 || index > MaxWave) {
        throw RangeError(std::string(what) + " index " + std::to_string(index) + " outside 1..5", Here());
    }
    return index;
}

// Entries i ":" j "=" Weight "*" "(" Lower "," Middle "," Upper ")" ";" up to `nextKeyword`.
void RuleFileReader::ReadFiboTable(const char* keyword, const char* nextKeyword, TFibo& table) {
    // Starts from an empty table, so no zones are left from earlier content of the slot.
    table = TFibo{};
    Separator(keyword);
    Separator(":");
    while (lexer_.TokenKind != RuleLexer::EndToken && lexer_.TokenText != nextKeyword) {
        const RuleFilePosition entryAt = lexer_.TokenStart;
        const int i = IntegerSlot();
        Separator(":");
        const int j = IntegerSlot();
        Separator("=");
        TFiboZone zone;
        zone.Weight = DecimalSlot();
        Separator("*");
        Separator("(");
        zone.Lower = DecimalSlot();
        Separator(",");
        zone.Middle = DecimalSlot();
        Separator(",");
        zone.Upper = DecimalSlot();
        Separator(")");
        Separator(";");
        // At the end of the input the slots return 0, so a cut-off entry would otherwise fail the
        // range test below or be stored with made-up zeros.
        if (lexer_.EndReported()) return;  // cut off by the end of the file
        if (i < 1 || i > MaxWave || j < 1 || j > MaxWave) {
            throw RangeError(std::string(keyword) + " cell [" + std::to_string(i) + ", " + std::to_string(j) +
                                 "] outside 1..5",
                             Here());
        }
        // Zones for the same cell are collected in file order and do not replace one another: two
        // entries that start with "1:3" leave two zones in Scr[1][3].
        table.Scr[i][j].push_back(zone);
        observer_.FiboZoneRead(site_, keyword, i, j, zone, entryAt);
    }
}

// Entries "Fibo" "," kind ":" index "=" t1 t2 t3 "*" t5 ";"; kinds other than Reward, Prob,
// Max and Min are read and dropped.
void RuleFileReader::ReadTargets(const char* keyword, const char* nextKeyword, TTargets& targets) {
    Separator(keyword);
    Separator(":");
    targets = TTargets{};
    while (lexer_.TokenKind != RuleLexer::EndToken && lexer_.TokenText != nextKeyword) {
        Separator("Fibo");
        Separator(",");
        // Kind and index are kept as text until the whole entry has been read, so an incomplete
        // entry is dropped before either is used.
        const std::string kind = RawTokenSlot();
        Separator(":");
        const std::string index = RawTokenSlot();
        Separator("=");
        const RuleFilePosition valueAt = lexer_.TokenStart;
        // Joins the tokens without spaces: P + L * 2 becomes "P+L*2". The expression is stored as
        // text and not evaluated here.
        std::string value = RawTokenSlot();
        value += RawTokenSlot();
        value += RawTokenSlot();
        value += "*";
        Separator("*");
        value += RawTokenSlot();
        Separator(";");
        // Stops before a half-read text is stored or an empty index is converted.
        if (lexer_.EndReported()) return;
        OneBasedArray<std::vector<std::string>, 5>* table = kind == "Reward" ? &targets.Reward
                                                            : kind == "Prob" ? &targets.Prob
                                                            : kind == "Max"  ? &targets.Max
                                                            : kind == "Min"  ? &targets.Min
                                                                             : nullptr;
        // Skipped before TableIndex is called, so the index of an entry of another kind is not
        // checked.
        if (table == nullptr) continue;
        const std::string text = Cp1251ToUtf8(value);
        (*table)[TableIndex(index, "target")].push_back(text);
        observer_.TargetRead(site_, kind, text, valueAt);
    }
}

// Entries ";" alone, or "Fibo" ":" index "=" t1 t2 t3 "*" "(" t6 "-" t8 ")" ";".
void RuleFileReader::ReadTimeTargets(const char* keyword, const char* nextKeyword, TTimeTargets& targets) {
    Separator(keyword);
    Separator(":");
    targets = TTimeTargets{};
    while (lexer_.TokenKind != RuleLexer::EndToken && lexer_.TokenText != nextKeyword) {
        // A lone ";" is an empty entry; it is stepped over, which lets the section consist of
        // nothing else.
        if (lexer_.TokenText == ";") {
            StepOver();
            continue;
        }
        Separator("Fibo");
        Separator(":");
        const std::string index = RawTokenSlot();
        Separator("=");
        // The text is put together again in its written form but without spaces: P + T * ( 1 - 2 )
        // becomes "P+T*(1-2)".
        std::string value = RawTokenSlot();
        value += RawTokenSlot();
        value += RawTokenSlot();
        value += "*";
        Separator("*");
        value += "(";
        Separator("(");
        value += RawTokenSlot();
        value += "-";
        Separator("-");
        value += RawTokenSlot();
        value += ")";
        Separator(")");
        Separator(";");
        // A cut-off entry leaves here, before its index is converted.
        if (lexer_.EndReported()) return;
        // Several targets for one index are kept in file order.
        targets.Targets[TableIndex(index, "time-target")].push_back(Cp1251ToUtf8(value));
    }
}

// Free texts, each closed by ";", read and not kept.
void RuleFileReader::ReadProportionTargets(const char* keyword, const char* nextKeyword) {
    Separator(keyword);
    Separator(":");
    while (lexer_.TokenKind != RuleLexer::EndToken && lexer_.TokenText != nextKeyword) {
        // The result is dropped, but the call is needed to move the lexer past the text.
        lexer_.ReadText();
        Separator(";");
    }
}

// The window's plain message sink, seen as a loader observer without interest in notes.
class SinkObserver : public RuleLoadObserver {
public:
    // Keeps a reference, so the sink must outlive the observer.
    explicit SinkObserver(MessageSink& sink) : sink_(sink) {}
    void PositionMessage(const std::string& text, RuleFilePosition) override { sink_.Message(text); }

private:
    MessageSink& sink_;
};

}  // namespace

void ReadRuleText(RuleLibrary& library, std::string bytes, const std::string& sourceName,
                  RuleLoadObserver& observer) {
    // Pattern numbers start at 1 and names are searched in the whole library, so earlier content
    // would mix with the new file. Slot 1 is tested as well, because ReadRuleFile fills it with an
    // empty description at the first token, even when no rule or pattern follows.
    if (!library.RuleList.empty() || !library.PatternLibrary.empty() || library.PatternTable[1] != nullptr) {
        throw std::invalid_argument("a rule file is read into a new, empty library only");
    }
    if (const std::string cause = ForeignEncodingCause(bytes); !cause.empty()) {
        // Behind a UTF-8 mark the definitions still read; in UTF-16 nothing does.
        if (!bytes.starts_with("\xEF\xBB\xBF")) throw ConversionError(cause, {sourceName});
        // The user gets the message, but loading goes on, unlike the exception for other
        // encodings.
        observer.PositionMessage(cause, {1, 1});
        // Removes the three bytes of the mark, which would otherwise be read as part of the first
        // word.
        bytes.erase(0, 3);
    }
    // Heads the list even for a file without patterns. It also makes a second load into the same
    // library fail the test above.
    library.PatternLibrary.push_back("-1");
    // When reading throws, the library keeps what was stored up to then and cannot be loaded
    // again; the caller needs a new one.
    RuleFileReader(library, std::move(bytes), sourceName, observer).ReadRuleFile();
}

void LoadRuleFile(RuleLibrary& library, const std::filesystem::path& file, RuleLoadObserver& observer) {
    // The whole file is read into memory first; its path then serves as the source name in error
    // places.
    ReadRuleText(library, ReadFileBytes(file.string()), file.string(), observer);
}

void LoadRuleFile(RuleLibrary& library, const std::filesystem::path& file, MessageSink& sink) {
    SinkObserver observer(sink);
    // A SinkObserver is a RuleLoadObserver, so this calls the overload above and not itself. The
    // observer lives on the stack, which is enough because the load is finished when the call
    // returns.
    LoadRuleFile(library, file, observer);
}

const std::vector<std::string>& LoadPatternLibrary(RuleLibrary& library, const std::filesystem::path& folder,
                                                   MessageSink& sink) {
    LoadRuleFile(library, folder / RuleFileName, sink);
    // The reference points into the library and is valid only as long as that lives.
    return library.PatternLibrary;
}

}  // namespace korvane

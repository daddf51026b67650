/*
 * Turns a count's EvidenceParts into one line of text. The table Rows gives each known term a
 * function that words it, or names another term that tells it too. CountReasons first gathers the
 * terms told on their own, then adds the refining terms' shares to them, and only then picks the
 * two largest gains and the largest cost. Two passes let a refining term stand before or after the
 * one it joins. Contribution decides which terms are chosen and in what order; Value, Waves and
 * the count's own fields only shape the words.
 */
#include "results/CountReasons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/NumberFormat.h"
#include "results/WaveLabel.h"

namespace korvane {
namespace {

// The Russian noun form after the number n: 1, 21 one; 2 to 4, 22 to 24 another; the rest the third.
const char* RussianForm(long n, const char* one, const char* few, const char* many) {
    // The last two digits settle the exception: 11 and 111 take the third form although they end
    // in 1, while 21 and 101 take the first; 12 to 14 take the third, 22 to 24 the second. 0 takes
    // the third as well.
    const long lastTwo = n % 100;
    const long last = n % 10;
    if (last == 1 && lastTwo != 11) return one;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return few;
    return many;
}

// Rounds to the nearest whole number, so a tally held as a double such as 2.9999999 prints as 3,
// where a plain cast would give 2.
long Whole(double value) {
    return std::lround(value);
}

// Puts the rounded number before its noun. The English plural is passed before the singular, the
// reverse of the Russian order; the singular serves 1 alone, so 0 gives "0 rules held".
std::string Counted(const TEvidencePart& part, ReasonLanguage language, const char* one, const char* few,
                    const char* many, const char* english, const char* englishOne) {
    const long n = Whole(part.Value);
    if (language == ReasonLanguage::English) return std::to_string(n) + " " + (n == 1 ? englishOne : english);
    return std::to_string(n) + " " + RussianForm(n, one, few, many);
}

// Labels come from the count's pattern; a count without one shows bare wave numbers instead. The
// waves keep the order of part.Waves.
std::string WaveList(const TEvidencePart& part, const TWaves_5& count) {
    std::string text;
    for (const int wave : part.Waves) {
        if (!text.empty()) text += ", ";
        text += count.WaveArr ? WaveLabel(*count.WaveArr, wave) : std::to_string(wave);
    }
    return text;
}

// A row carries either Words or ToldWith. A term with ToldWith never becomes a reason of its own,
// so its Words may stay null. The lambdas in the table must capture nothing, or they would not
// convert to this plain function pointer.
struct ReasonRow {
    const char* Term;
    const char* ToldWith;  // the term whose words tell this one's share too; null for its own words
    std::string (*Words)(const TEvidencePart& part, const TWaves_5& count, ReasonLanguage language);
};

// The size must grow with each row added. If it were larger than the number of rows, the rest
// would have a null Term, which RowOf would pass to strcmp.
const std::array<ReasonRow, 10> Rows{{
    {"prior", nullptr,
     [](const TEvidencePart& part, const TWaves_5&, ReasonLanguage language) {
         // The value is a fraction and is scaled first: 0.25 reaches the formatter as 25.
         return std::string(language == ReasonLanguage::English ? "pattern probability "
                                                                : "вероятность паттерна ") +
                FormatWholePercent(100 * part.Value);
     }},
    {"fibonacci", nullptr,
     [](const TEvidencePart&, const TWaves_5& count, ReasonLanguage language) {
         const bool english = language == ReasonLanguage::English;
         // The largest of the three kinds of fit names it.
         const double largest = std::max({count.ValueFibo, count.TimeFibo, count.ProportionFibo});
         // Exact comparison works here because std::max returns one of the three values unchanged.
         // Ties go to price, then to time: fits of 0.5, 0.5 and 0.3 are told as price.
         if (largest == count.ValueFibo)
             return std::string(english ? "Fibonacci in price" : "Фибоначчи по цене");
         if (largest == count.TimeFibo)
             return std::string(english ? "Fibonacci in time" : "Фибоначчи по времени");
         return std::string(english ? "Fibonacci of proportions" : "Фибоначчи пропорций");
     }},
    {"rules_held", nullptr,
     [](const TEvidencePart& part, const TWaves_5&, ReasonLanguage language) {
         return Counted(part, language, "правило соблюдено", "правила соблюдены", "правил соблюдены",
                        "rules held", "rule held");
     }},
    {"rules_undecided", nullptr,
     [](const TEvidencePart& part, const TWaves_5&, ReasonLanguage language) {
         return Counted(part, language, "правило не решено", "правила не решены", "правил не решены",
                        "rules undecided", "rule undecided");
     }},
    {"subdivisions", nullptr,
     [](const TEvidencePart& part, const TWaves_5& count, ReasonLanguage language) {
         const bool one = part.Waves.size() == 1;
         if (language == ReasonLanguage::English)
             return std::string(one ? "count of wave " : "counts of waves ") + WaveList(part, count);
         return std::string(one ? "подсчёт волны " : "подсчёты волн ") + WaveList(part, count);
     }},
    {"waves_explained", "subdivisions", nullptr},
    {"visible_waves", nullptr,
     [](const TEvidencePart& part, const TWaves_5&, ReasonLanguage language) {
         return std::string(language == ReasonLanguage::English ? "visible waves: " : "видно волн: ") +
                std::to_string(Whole(part.Value));
     }},
    {"prominence", nullptr,
     [](const TEvidencePart& part, const TWaves_5&, ReasonLanguage language) {
         return std::string(language == ReasonLanguage::English ? "prominence of its smallest point "
                                                                : "заметность самой мелкой точки ") +
                FormatWholePercent(100 * part.Value);
     }},
    {"ends_passed", nullptr,
     [](const TEvidencePart& part, const TWaves_5&, ReasonLanguage language) {
         return std::string(language == ReasonLanguage::English ? "waves passed beyond their end: "
                                                                : "волн, пройденных за конец: ") +
                std::to_string(Whole(part.Value));
     }},
    {"fixed_points", nullptr,
     [](const TEvidencePart& part, const TWaves_5&, ReasonLanguage language) {
         return std::string(language == ReasonLanguage::English ? "fixed points: " : "точек с ценой: ") +
                std::to_string(Whole(part.Value));
     }},
}};

// Compares the characters, not the pointers, since equal terms may be stored at different
// addresses. Null means the term has no row, and callers must handle that.
const ReasonRow* RowOf(const char* term) {
    for (const ReasonRow& row : Rows)
        if (std::strcmp(row.Term, term) == 0) return &row;
    return nullptr;
}

}  // namespace

bool HasReasonWords(const char* term) {
    // A term told with another passes when that other term has a row of its own.
    const ReasonRow* row = RowOf(term);
    return row != nullptr && (row->Words != nullptr || (row->ToldWith && RowOf(row->ToldWith)));
}

std::string CountReasons(const TWaves_5& count, ReasonLanguage language) {
    // Each told term with its share, those told with another added to it.
    struct Reason {
        // Points into count.EvidenceParts, which stays unchanged for the whole call.
        const TEvidencePart* Part;
        const ReasonRow* Row;
        double Share;
    };
    std::vector<Reason> reasons;
    // A term without a row is kept with a null Row, so it still competes by its share and can be
    // told by its bare name.
    for (const TEvidencePart& part : count.EvidenceParts) {
        const ReasonRow* row = RowOf(part.Term);
        if (row && row->ToldWith) continue;
        reasons.push_back({&part, row, part.Contribution});
    }
    // With a share of 0.4 for subdivisions and -0.1 for waves_explained, the reason ends at 0.3
    // and counts as a lift. A refining term whose partner is not among the parts adds to nothing
    // and is not told.
    for (const TEvidencePart& part : count.EvidenceParts) {
        const ReasonRow* row = RowOf(part.Term);
        if (!row || !row->ToldWith) continue;
        for (Reason& reason : reasons)
            if (std::strcmp(reason.Part->Term, row->ToldWith) == 0) reason.Share += part.Contribution;
    }
    const auto words = [&](const Reason& reason) {
        if (reason.Row && reason.Row->Words) return reason.Row->Words(*reason.Part, count, language);
        return std::string(reason.Part->Term) + " " + FormatGeneral(reason.Part->Value);
    };
    // These pointers lead into `reasons`, which must not grow from here on, or they would dangle.
    std::vector<const Reason*> lifts;
    const Reason* cost = nullptr;
    for (const Reason& reason : reasons) {
        if (reason.Share > 0) lifts.push_back(&reason);
        // The strict comparison keeps the first of two equal costs. A share of exactly 0 is
        // neither a lift nor a cost.
        if (reason.Share < 0 && (!cost || reason.Share < cost->Share)) cost = &reason;
    }
    // Stable, so that terms with equal shares keep their order in EvidenceParts and the text does
    // not vary between runs.
    std::stable_sort(lifts.begin(), lifts.end(),
                     [](const Reason* a, const Reason* b) { return a->Share > b->Share; });
    if (lifts.size() > 2) lifts.resize(2);
    const bool english = language == ReasonLanguage::English;
    std::string text;
    for (const Reason* lift : lifts) {
        // The heading stands before the first lift only. Shares of 0.5, 0.3, 0.1 and -0.2 give two
        // lifts and the cost; the 0.1 was cut above.
        text += text.empty() ? (english ? "supported by: " : "подкреплена: ") : "; ";
        text += words(*lift);
    }
    if (cost) {
        if (!text.empty()) text += "; ";
        text += (english ? "weakest: " : "слабее всего: ") + words(*cost);
    }
    return text;
}

}  // namespace korvane

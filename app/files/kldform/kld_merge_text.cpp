/*
 * Rewrites the "&" tokens of a host form text as merge fields in double angle brackets. The date,
 * time and page symbols are replaced first over the whole text; then one pass from left to right
 * resolves the remaining tokens to columns, summaries or calculations through the form and the
 * document services. The pass records where each merge field stands and what formats it, which
 * MergeFieldFormats later turns into format ids.
 */
#include "kld_merge_text.h"

#include <cctype>

#include "form_expression.h"

namespace kldimport {
namespace {

using kldform::FormString;

// "&" is itself an end, so "&1&2" is read as two tokens.
constexpr char kTokenEnds[] = "&*()_-+=:;\"'/,. ";

bool AllDigits(const std::string& s) {
    // An empty name is no number, which leaves a lone "&" or a bare "CALC" in the text.
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

long Number(const std::string& digits) {
    long n = 0;
    for (char c : digits) {
        // Checked before each further digit, so n stays far below the limit of a 32-bit long:
        // 12345678 has reached 1234567 when the 8 comes up, and gives -1.
        if (n > 1000000) return -1;  // no form has such a column
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string Bracketed(const std::string& name) { return "<<" + name + ">>"; }

void ReplaceAll(std::string& text, const std::string& old, const std::string& with) {
    if (old.empty()) return;
    // The search goes on behind the inserted text, so a replacement that contains the old text
    // cannot loop for ever.
    for (size_t at = text.find(old); at != std::string::npos; at = text.find(old, at + with.size()))
        text.replace(at, old.size(), with);
}

// What a token's name stands for: the merge name and what formats it;
// an empty name for a token that stays.
struct Resolved {
    std::string name;
    const kldform::FormColumn* column = nullptr;
    const kldform::FormCalcField* calc = nullptr;
    uint32_t fieldId = 0;
};

// Tries a column number first, then a summary, then a calculation. Summary and calculation results
// leave fieldId at 0, and a count or deviation has no column either, so its merge field gets
// format 0.
Resolved Resolve(const std::string& name, const kldform::AKcfForm& form, kldform::FormDocumentServices& services) {
    Resolved r;
    if (AllDigits(name)) {
        const kldform::FormColumn* column = form.ColumnNumbered(Number(name));
        if (column && column->fieldId) {
            r.name = services.ColumnFieldName(static_cast<uint32_t>(column->fieldId));
            r.column = column;
            r.fieldId = static_cast<uint32_t>(column->fieldId);
        }
    } else if (long number = 0; const int code = kldform::FormSummaryCodeOf(FormString(name), number)) {
        // Three-letter summaries are over the column of that number, the
        // count and the deviation over the host result's column.
        if (code == kldform::kSummaryCount || code == kldform::kSummaryStdDev) {
            if (number >= 0 && number <= 0xFFFF)
                r.name = services.SummaryFieldName(code, kldform::FormColumnFieldId(number));
        } else if (const kldform::FormColumn* column = form.ColumnNumbered(number); column && column->fieldId) {
            r.name = services.SummaryFieldName(code, static_cast<uint32_t>(column->fieldId));
            r.column = column;
        }
    } else if (name.compare(0, 4, "CALC") == 0 && AllDigits(name.substr(4))) {
        const long id = Number(name.substr(4));
        for (const auto& calc : form.calcFields)
            if (calc->id == id && !calc->fieldName.Empty()) {
                r.name = calc->fieldName.Text();
                r.calc = calc.get();
                break;
            }
    }
    // A column whose name came back empty is dropped as well, so the token stays untouched.
    if (r.name.empty()) r = Resolved{};
    return r;
}

}  // namespace

MergeTextResult FormTextToMergeText(FormString& text, const MergeKeywords& keywords, const kldform::AKcfForm& form,
                                    kldform::FormDocumentServices& services) {
    MergeTextResult result;
    std::string s = text.Text();
    const std::string date = Bracketed(keywords.date), time = Bracketed(keywords.time),
                      page = Bracketed(keywords.page);
    // Marks already in the text count too, not only those made from the symbols below.
    result.hasDate = s.find(date) != std::string::npos;
    result.hasTime = s.find(time) != std::string::npos;
    result.hasPageNumber = s.find(page) != std::string::npos;
    const auto symbol = [&s](const char* host, const std::string& with, bool& flag) {
        if (s.find(host) == std::string::npos) return;
        ReplaceAll(s, host, with);
        flag = true;
    };
    // These replacements change the text's length, so they must be done before the pass below
    // records positions.
    symbol("&DATE", date, result.hasDate);
    symbol("&TIME", time, result.hasTime);
    symbol("&PAGE", page, result.hasPageNumber);

    // Left to right over every "&": the same token always names the same
    // thing, so each occurrence is replaced where it stands (a plain
    // replace of "&1" would also cut into "&10").
    size_t at = s.find('&');
    while (at != std::string::npos) {
        const size_t end = s.find_first_of(kTokenEnds, at + 1);
        const size_t tokenEnd = end == std::string::npos ? s.size() : end;
        const Resolved r = Resolve(s.substr(at + 1, tokenEnd - at - 1), form, services);
        size_t next = tokenEnd;
        if (!r.name.empty()) {
            const std::string merge = Bracketed(r.name);
            s.replace(at, tokenEnd - at, merge);
            // Positions count from 1. In "Sum &1" with column 1 named Qty, at is 4, the mark
            // "<<Qty>>" is 7 long, and the placeholder is stored as 5 and 7. Later replacements
            // lie to the right, so stored positions stay valid.
            result.placeholders.push_back({at + 1, merge.size(), r.column, r.calc, r.fieldId});
            // Going on behind the inserted mark keeps an "&" inside a field name from being read
            // as a token.
            next = at + merge.size();
        }
        if (next >= s.size()) break;
        at = s.find('&', next);
    }
    text = FormString(std::move(s));
    return result;
}

}  // namespace kldimport

/*
 * Rewrites names and find conditions so that they can stand in script text. Identifiers are
 * escaped one character at a time. Conditions are scanned for function calls that begin with an at
 * sign; NamesInCall locates the field names in each call, and these are put in doubled quotes
 * while the rest is copied unchanged.
 */
#include "macro_script_text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace macros {

namespace {

// Tests plain ASCII ranges, independent of the locale; accented letters and the bytes of multibyte
// characters count as neither letter nor digit.
bool AsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool AsciiDigit(char c) { return c >= '0' && c <= '9'; }

struct Match {
    size_t at;
    size_t length;
};

// The field names found in a call: the first occurrence of each; where two
// overlap (one name part of another) the longer one, then the earlier.
std::vector<Match> NamesInCall(const std::string& call, const std::vector<std::string>& names) {
    // With the names Name and Last Name, the call @F(Last Name) gives matches at 8 (length 4) and
    // 3 (length 9). The longer is taken first and the other overlaps it, so only Last Name is
    // kept. A name that occurs in two tables is likewise kept once.
    std::vector<Match> found;
    for (const auto& n : names) {
        if (n.empty()) continue;
        size_t at = call.find(n);
        if (at != std::string::npos) found.push_back({at, n.size()});
    }
    std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) {
        return a.length != b.length ? a.length > b.length : a.at < b.at;
    });
    std::vector<Match> kept;
    for (const auto& m : found) {
        bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const Match& k) {
            return m.at < k.at + k.length && k.at < m.at + m.length;
        });
        if (!overlaps) kept.push_back(m);
    }
    // Back to text order, because the caller copies the call from left to right between the
    // matches.
    std::sort(kept.begin(), kept.end(), [](const Match& a, const Match& b) { return a.at < b.at; });
    return kept;
}

}  // namespace

std::string MacScriptIdent(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool plain = i == 0 ? AsciiLetter(c) : (AsciiLetter(c) || AsciiDigit(c) || c == '_');
        if (!plain) out += '~';
        out += c;
    }
    return out;
}

std::string MacScriptFindCondition(const std::string& condition, const std::vector<std::string>& fieldNames) {
    std::string result;
    size_t pos = 0;
    for (;;) {
        size_t at = condition.find('@', pos);
        if (at == std::string::npos) {
            result.append(condition, pos, std::string::npos);
            return result;
        }
        // An odd number of apostrophes after the at sign: it is inside a
        // text literal.
        size_t quotes = static_cast<size_t>(std::count(condition.begin() + static_cast<long>(at), condition.end(), '\''));
        size_t close = condition.find(')', at);
        // Such an at sign is copied as plain text and the search resumes right behind it.
        if (quotes % 2 == 1 || close == std::string::npos) {
            result.append(condition, pos, at + 1 - pos);
            pos = at + 1;
            continue;
        }
        result.append(condition, pos, at - pos);
        std::string call = condition.substr(at, close + 1 - at);
        size_t from = 0;
        for (const Match& m : NamesInCall(call, fieldNames)) {
            result.append(call, from, m.at - from);
            // A name that already has a quote in front needs one more on each side, any other name
            // two. Both @Sum("Total") and @Sum(Total) become @Sum(""Total"").
            const char* q = m.at > 0 && call[m.at - 1] == '"' ? "\"" : "\"\"";
            result += q;
            result.append(call, m.at, m.length);
            result += q;
            from = m.at + m.length;
        }
        result.append(call, from, std::string::npos);
        pos = close + 1;
    }
}

}  // namespace macros

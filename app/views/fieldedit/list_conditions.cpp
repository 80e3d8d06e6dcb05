/*
 * Turns one find condition into the values it names and picked values back into one condition.
 * Splitting follows the quotes, cuts at separators outside them and reduces the pieces to bare
 * values. Joining first makes a condition of each value and then concatenates them.
 */
#include "list_conditions.h"

#include <vector>

#include "app_state.h"
#include "find_script.h"
#include "locale_settings.h"

namespace views {

namespace {

// Quotes are halved first, then the equals sign goes, and the enclosing pair comes off last:
// ='it''s' becomes ='it's', then 'it's', then it's.
std::string CleanItem(std::string item) {
    std::string single;
    for (size_t i = 0; i < item.size(); ++i) {
        single += item[i];
        if (item[i] == '\'' && i + 1 < item.size() && item[i + 1] == '\'') ++i;
    }
    if (!single.empty() && single[0] == '=') {
        single.erase(0, 1);
        if (!single.empty() && single[0] == ' ') single.erase(0, 1);
    }
    if (single.size() >= 2 && single.front() == '\'' && single.back() == '\'') single = single.substr(1, single.size() - 2);
    return single;
}

}  // namespace

std::vector<std::string> FldListSplitConditions(const std::string& text, char listSeparator) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled quote flips the state twice, so it needs no special case.
        if (text[i] == '\'') quoted = !quoted;
        if (quoted || text[i] != listSeparator) continue;
        // One character or none left after the separator: the rest is the
        // last item as it stands.
        if (text.size() - i <= 2) break;
        items.push_back(CleanItem(text.substr(start, i - start)));
        start = i + 2;
        // The loop's increment then lands on start: in "a; b" the separator is at 1 and the scan
        // resumes at 3.
        i = start - 1;
    }
    items.push_back(CleanItem(text.substr(start)));
    return items;
}

std::string FldListJoinConditions(const std::vector<std::string>& values) {
    std::vector<std::string> conditions;
    for (const std::string& value : values) {
        // Every quote may double, plus "=", two quotes and the NUL.
        std::vector<char> buffer(value.size() * 2 + 4);
        const int n = sorts::FindQuoteTextCondition(buffer.data(), static_cast<int>(buffer.size()), value.c_str());
        conditions.emplace_back(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
    }
    std::vector<const char*> texts;
    for (const std::string& c : conditions) texts.push_back(c.c_str());
    char* joined = app::StrJoinValueList(static_cast<int>(texts.size()), texts.data(), 4);
    if (!joined) return std::string();
    std::string out = joined;
    // The joined block is freed here, after its text is copied.
    app::MemFree(joined);
    return out;
}

}  // namespace views

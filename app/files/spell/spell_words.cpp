/*
 * Cuts a text into the words to be checked and turns language preferences into ids and names. The
 * caller keeps the position between calls, so a text is walked by calling again until no word is
 * left. Bytes are sorted by three tests: what cannot start a word, what ends one, and what is
 * trimmed from its end.
 */
#include "spell_words.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "VLMRES_ids.h"
#include "message_box.h"

namespace files {

namespace {

bool IsSeparator(unsigned char c) { return c <= 47 || (c >= 58 && c <= 63) || c == 127; }
// Narrower than IsSeparator, so marks inside a word stay: "don't" is one word, though an
// apostrophe cannot start one.
bool EndsWord(unsigned char c) { return c <= 32 || c == 127; }
bool IsTrailingMark(unsigned char c) { return (c >= 33 && c <= 47) || (c >= 58 && c <= 63); }

bool ReferenceAt(const std::string& text, size_t at) { return text.compare(at, 2, "<<") == 0; }

// Past a field reference starting at `at`; `at` itself when the reference
// is never closed (its text is then read as words).
size_t PastReference(const std::string& text, size_t at) {
    const size_t close = text.find(">>", at + 2);
    return close == std::string::npos ? at : close + 2;
}

// Several preference values share an id (0, 1 and 31 all give 1033), so an id cannot be turned
// back into its index.
constexpr int kLanguageTable[32] = {1033, 1033, 2057, 1036, 3084, 1040,  3082, 1031, 1043, 1044,  1053,
                                    1030, 2070, 1035, 33801, 2055, 1032, 1046, 3081, 1045, 1049, 1027,
                                    2068, 3091, 34825, 1029, 33817, 4105, 35849, 1038, 1027, 1033};

struct NameIndex {
    int id;
    int n;
};
// The indexes start at 1, which leaves 0 free to mean that an id has no name.
constexpr NameIndex kNameIndexes[] = {
    {1027, 2},   {1029, 3},   {1030, 4},   {1031, 26},  {1032, 31},  {1033, 8},   {1034, 42},  {1035, 20},
    {1036, 21},  {1038, 32},  {1040, 33},  {1043, 5},   {1044, 35},  {1045, 37},  {1046, 39},  {1049, 40},
    {1053, 58},  {1078, 1},   {2055, 27},  {2057, 9},   {2058, 43},  {2060, 22},  {2064, 34},  {2067, 6},
    {2068, 36},  {2070, 38},  {3079, 28},  {3081, 10},  {3082, 44},  {3084, 23},  {3091, 7},   {4103, 29},
    {4105, 11},  {4106, 45},  {4108, 24},  {5127, 30},  {5129, 12},  {5130, 46},  {5132, 25},  {6153, 13},
    {6154, 47},  {7177, 14},  {7178, 48},  {8201, 15},  {8202, 49},  {9225, 16},  {9226, 50},  {10250, 51},
    {11274, 52}, {12298, 53}, {13322, 54}, {14346, 55}, {15370, 56}, {16394, 57}, {33801, 17}, {33817, 41},
    {34825, 18}, {35849, 19},
};

}  // namespace

bool SpellNextWord(const std::string& text, int* position, SpellWord* word, const std::function<void()>& lineBreak) {
    size_t at = *position < 0 ? 0 : static_cast<size_t>(*position);
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        // An unclosed "<<" falls through to the separators, one '<' at a time. A closed reference
        // is jumped over whole, so line breaks inside it are not reported.
        if (ReferenceAt(text, at) && PastReference(text, at) != at) {
            at = PastReference(text, at);
            continue;
        }
        if (IsSeparator(c)) {
            if ((c == '\n' || c == '\r') && lineBreak) lineBreak();
            ++at;
            continue;
        }
        // The word runs to a blank, a control character or a reference;
        // only its first bytes are checked, the rest is passed over.
        const size_t start = at;
        while (at < text.size() && !EndsWord(static_cast<unsigned char>(text[at])) && !ReferenceAt(text, at)) ++at;
        // The position moves past the whole run, while the word is cut and trimmed: "(hello), x"
        // gives "hello" with start 1 and end 6, and the next search begins at 8. Of a run of 70
        // letters the last 6 are never returned.
        size_t end = std::min(at, start + kSpellWordMax);
        while (end > start && IsTrailingMark(static_cast<unsigned char>(text[end - 1]))) --end;
        if (end == start) continue;
        *position = static_cast<int>(at);
        word->text = text.substr(start, end - start);
        word->start = static_cast<int>(start);
        word->end = static_cast<int>(end);
        return true;
    }
    *position = static_cast<int>(text.size());
    return false;
}

int SpellLanguageOfPreference(uint32_t value) {
    return value < std::size(kLanguageTable) ? kLanguageTable[value] : static_cast<int>(value);
}

int SpellLanguageNameIndex(int language) {
    for (const NameIndex& e : kNameIndexes)
        if (e.id == language) return e.n;
    return 0;
}

std::string SpellLanguageName(int language) {
    char name[128] = {};
    const int n = SpellLanguageNameIndex(language);
    if (n && app::UtilLoadString(IDS_SPELL_LANGUAGE_NAMES + n, name, sizeof name) > 0) return name;
    char format[128] = {};
    app::UtilLoadString(IDS_SPELL_LANGUAGE_UNNAMED, format, sizeof format);
    // The format comes from the string resource and must take exactly one int.
    std::snprintf(name, sizeof name, format, language);
    return name;
}

}  // namespace files

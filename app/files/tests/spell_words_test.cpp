// The words the spelling check sees in a text, and its language tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spell_words.h"

namespace files {
namespace {

// Collects the words in order and checks on the way that each one's start and end offsets cut
// exactly that word out of the text. Line breaks are counted only when the caller passes a
// counter.
std::vector<std::string> Words(const std::string& text, int* lineBreaks = nullptr) {
    std::vector<std::string> out;
    int position = 0;
    SpellWord w;
    while (SpellNextWord(text, &position, &w, [&] { if (lineBreaks) ++*lineBreaks; })) {
        EXPECT_EQ(text.substr(static_cast<size_t>(w.start), static_cast<size_t>(w.end - w.start)), w.text);
        out.push_back(w.text);
    }
    return out;
}

TEST(SpellNextWord, FindsTheWordsOfTexts) {
    // Six characters longer than the 64 the scan keeps. The case below expects the 64 and then
    // "next", so the surplus is skipped and does not come back as a second word.
    const std::string longWord(70, 'x');
    const struct {
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  , ; ", {}},
        {"one two,three", {"one", "two,three"}},
        {"Hello, world!", {"Hello", "world"}},
        {"end.\"'", {"end"}},
        {"(quoted) [x]", {"quoted", "[x]"}},  // brackets are letters to the scan
        {"R2D2 don't", {"R2D2", "don't"}},
        {"Dear <<Name>>, welcome", {"Dear", "welcome"}},
        {"a<<First Name>>b", {"a", "b"}},
        {"open <<unclosed text", {"open", "unclosed", "text"}},
        {longWord + " next", {std::string(64, 'x'), "next"}},
        {"caf\xE9 na\xEF" "ve", {"caf\xE9", "na\xEF" "ve"}},
        {"tab\tand\x7F" "del", {"tab", "and", "del"}},
    };
    // Punctuation is dropped at a word's edges but kept inside it: "Hello," gives "Hello", while
    // "two,three" stays whole. A closed << >> field is passed over with its contents; without the
    // closing marks its words count as text.
    for (const auto& c : cases) EXPECT_EQ(Words(c.text), c.words) << c.text;
}

TEST(SpellNextWord, ReportsLineBreaksPassed) {
    int breaks = 0;
    EXPECT_EQ(Words("one\r\ntwo\nthree", &breaks), (std::vector<std::string>{"one", "two", "three"}));
    // The carriage return and the line feed of "\r\n" are reported separately, which with the
    // later "\n" makes three.
    EXPECT_EQ(breaks, 3);
}

TEST(SpellNextWord, SurvivesLongAndOddTexts) {
    const std::string big(10 * 1024, 'q');
    // Each 10,240-character run yields one shortened word, not a series of 64-character pieces.
    EXPECT_EQ(Words(big + " " + big).size(), 2u);
    EXPECT_EQ(Words("<<<<>>>>").size(), 0u);
    EXPECT_EQ(Words(std::string("\x81\x8D\x8F\x90\x9D", 5)).size(), 1u);
}

TEST(SpellLanguages, PreferenceValuesBelow32IndexTheTable) {
    const struct {
        uint32_t preference;
        int language;
    } cases[] = {{0, 1033}, {1, 1033}, {2, 2057}, {7, 1031}, {14, 33801}, {31, 1033}, {32, 32}, {1036, 1036}};
    // The boundary is 31 to 32: 31 still goes through the table and gives 1033, while 32 and 1036
    // come back unchanged as language ids.
    for (const auto& c : cases) EXPECT_EQ(SpellLanguageOfPreference(c.preference), c.language) << c.preference;
}

TEST(SpellLanguages, NameIndexes) {
    const struct {
        int language, index;
    } cases[] = {{1078, 1}, {1033, 8}, {2057, 9}, {1031, 26}, {1053, 58}, {35849, 19}, {1034, 42}, {9999, 0}, {0, 0}};
    // Index 0 means that the language has no name entry, as for 9999 and 0.
    for (const auto& c : cases) EXPECT_EQ(SpellLanguageNameIndex(c.language), c.index) << c.language;
}

}  // namespace
}  // namespace files

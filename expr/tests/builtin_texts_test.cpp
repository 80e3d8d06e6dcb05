// Built-in functions over texts and the exported text helpers.
#include <cstring>
#include <string>

#include "family_support.h"
#include "platform/win_text.h"
#include "text_matching.h"

namespace {

using familytest::Case;
using Texts = familytest::FamilyTest;

// Positions count from 1. Middle gives blank text for a start outside the text, whereas Position
// and Replace move a low start up to 1. Replace also moves a high start back to the last
// character, so start 99 in 'abcdef' overwrites the 'f'. Span counts the leading characters found
// in the set and stops at the first other one: 'aabxa' with 'ab' gives 3.
TEST_F(Texts, CuttingAndSearching) {
    ExpectAll({
        {"Middle('abcdef', 3, 2)", "'cd'"},   {"Middle('abcdef', 7, 2)", "blank text"},
        {"Middle('abcdef', 0, 2)", "blank text"}, {"Middle('abcdef', 5, 99)", "'ef'"},
        {"Middle(s, 1, 2)", "blank text"},    {"Middle('abc', -1, 2)", "blank text"},
        {"Right('abcdef', 2)", "'ef'"},        {"Right('abc', 10)", "'abc'"}, {"Right('abc', n)", "blank text"},
        {"Left('abcdef', 2)", "'ab'"},
        {"Position('banana', 'an', 1)", "2"},  {"Position('banana', 'an', 3)", "4"},
        {"Position('banana', 'an', -5)", "2"}, {"Position('banana', 'AN', 1)", "0"},
        {"Position('banana', 'x', 1)", "0"},   {"Position('banana', 'a', 99)", "0"},
        {"Position(s, 'a', 1)", "blank"},      {"Position('a', s, 1)", "blank"}, {"Position('a', 'a', n)", "blank"},
        {"Replace('abcdef', 2, 3, 'XY')", "'aXYef'"}, {"Replace('abcdef', 0, 1, 'X')", "'Xbcdef'"},
        {"Replace('abcdef', 99, 5, 'X')", "'abcdeX'"}, {"Replace('abcdef', 2, 3, s)", "'aef'"},
        {"Replace(s, 1, 1, 'X')", "'X'"},
        {"Span('aabxa', 'ab')", "3"},  {"Span('xyz', 'ab')", "0"},  {"Span(s, 'ab')", "0"},
        {"SpanNot('hello world', ' ')", "5"}, {"SpanNot('abc', 'x')", "3"},
        {"Length('')", "0"},
    });
}

// Char caps its code at 255, and Repeat caps its result: 3 * 30000 = 90000 characters are cut to
// 65535. Inside a formula text two single quotes stand for one. Translate deletes the listed
// characters when the replacement is blank, and changes nothing when the list itself is blank.
// Text made only of spaces counts as blank.
TEST_F(Texts, CodesCaseAndCleaning) {
    ExpectAll({
        {"Ascii('A')", "65"},          {"Ascii(s)", "0"},         {"Ascii(Char(233))", "233"},
        {"Char(65)", "'A'"},           {"Char(300)", "'\xff'"},   {"Char(n)", "blank text"},
        {"Repeat('ab', 3)", "'ababab'"}, {"Repeat('ab', 0)", "blank text"}, {"Repeat(s, 3)", "blank text"},
        {"Length(Repeat('abc', 30000))", "65535"},
        {"Lower('MiXeD \xc9T\xc9')", "'mixed \xe9t\xe9'"}, {"Upper('abc')", "'ABC'"},
        {"Proper('hello wORLD-x o''neil')", "'Hello World-X O'Neil'"},
        {"Capitalize('  hELLO wORLD')", "'  Hello world'"},
        {"Trim('  a b  ')", "'a b'"},  {"Trim('   ')", "blank text"},
        {"Translate('a-b-c', '-', '/')", "'a/b/c'"}, {"Translate('a-b-c', '-x', s)", "'abc'"},
        {"Translate('a-b', s, '/')", "'a-b'"},
        {"Exact('Abc', 'Abc')", "bool 1"}, {"Exact('Abc', 'abc')", "bool 0"},
        {"Exact(s, s)", "bool 1"},       {"Exact(s, 'a')", "bool 0"}, {"Exact(12, '12')", "bool 1"},
        {"IsBlank(s)", "bool 1"},        {"IsBlank('   ')", "bool 1"}, {"IsBlank(n)", "bool 1"},
        {"IsBlank(0)", "bool 0"},        {"IsBlank(' x')", "bool 0"},
    });
}

// Like ignores case and takes a backslash as an escape, which C++ source has to double. SqlLike
// uses % and _ instead, so * is an ordinary character there. Matching '*bc' against 'abcbc' needs
// a retry: the first 'bc' leaves text over, and only the second ends the match. StartsWith takes
// the prefix first.
TEST_F(Texts, PatternsAndPrefixes) {
    ExpectAll({
        {"Like('abc', 'a*c')", "bool 1"},   {"Like('abc', 'a\\*c')", "bool 0"}, {"Like('a*c', 'a\\*c')", "bool 1"},
        {"Like('ABC', 'a?c')", "bool 1"},   {"Like('abcd', 'a**')", "bool 1"},  {"Like('ab', 'a?c')", "bool 0"},
        {"Like(s, '*')", "bool 1"},          {"Like(s, '?')", "bool 0"},         {"Like('abcbc', '*bc')", "bool 1"},
        {"SqlLike('abbc', 'a%c')", "bool 1"}, {"SqlLike('abc', 'a_c')", "bool 1"}, {"SqlLike('a*c', 'a*c')", "bool 1"},
        {"SqlLike('abc', 'a*c')", "bool 0"},
        {"StartsWith('ab', 'ABC')", "bool 1"}, {"StartsWith('abcd', 'abc')", "bool 0"},
        {"StartsWith(s, s)", "bool 1"},         {"StartsWith(s, 'a')", "bool 0"}, {"StartsWith('a', s)", "bool 0"},
    });
}

TEST(TextHelpers, PrefixTestLeavesItsTextsAlone) {
    char prefix[] = "\xe9t\xe9";
    char text[] = "\xc9T\xc9 long";
    // Both texts hold accented letters in different case, so any case folding done in place would
    // show in the arrays after the call. All four mode combinations run on the same arrays, so a
    // change would also spoil the later rounds.
    for (int caseSensitive : {0, 1})
        for (int evaluator : {0, 1}) {
            const int match = CmpPrefix(prefix, 0, text, 0, caseSensitive, evaluator);
            EXPECT_EQ(match, caseSensitive ? 0 : 1);
            EXPECT_STREQ(prefix, "\xe9t\xe9");
            EXPECT_STREQ(text, "\xc9T\xc9 long");
        }
    // The number after each text marks it as blank. A blank prefix matches only a blank text,
    // whereas an empty prefix that is not marked blank matches any text.
    EXPECT_EQ(CmpPrefix("", 1, "", 1, 0, 0), 1);
    EXPECT_EQ(CmpPrefix("", 1, "x", 0, 0, 0), 0);
    EXPECT_EQ(CmpPrefix("ab", 0, "AB", 0, 1, 0), 0);
    EXPECT_EQ(CmpPrefix("AB", 0, "ABc", 0, 1, 0), 1);
}

// The prefix test as the collation and the OEM translation define it:
// the text's first characters compared whole against the prefix.
int PrefixByDefinition(const std::string& prefix, const std::string& text, bool caseSensitive) {
    // A prefix longer than the text cannot match, and this check also ensures that the substring
    // below has the full prefix length.
    if (prefix.size() > text.size()) return 0;
    std::string head = text.substr(0, prefix.size()), p = prefix;
    // Explicit lengths make the collation compare the two pieces whole, instead of stopping at a
    // zero byte.
    if (!caseSensitive)
        return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, p.data(), static_cast<int>(p.size()), head.data(),
                              static_cast<int>(head.size())) == CSTR_EQUAL;
    // Both copies are translated in place, which the ANSI form of the call permits. Comparing
    // afterwards makes characters equal when the OEM page has one byte for both.
    CharToOemBuffA(p.data(), p.data(), static_cast<DWORD>(p.size()));
    CharToOemBuffA(head.data(), head.data(), static_cast<DWORD>(head.size()));
    return p == head;
}

// Byte 0 is left out because it would end the C string. In the second pair the common starts
// differ in case, so the case-sensitive rounds must reject it whatever the last bytes are, while
// the other rounds reach the tested byte in the middle of a longer text.
TEST(TextHelpers, PrefixTestAgreesWithTheCollationForEveryPairOfCharacters) {
    for (int caseSensitive : {0, 1})
        for (int a = 1; a < 256; ++a)
            for (int b = 1; b < 256; ++b) {
                // One character, and the pair behind a common start and before a tail.
                const std::string prefixes[] = {std::string(1, char(a)), "ab" + std::string(1, char(a))};
                const std::string texts[] = {std::string(1, char(b)), "AB" + std::string(1, char(b)) + "tail"};
                for (int k = 0; k < 2; ++k)
                    ASSERT_EQ(CmpPrefix(prefixes[k].c_str(), 0, texts[k].c_str(), 0, caseSensitive, 0),
                              PrefixByDefinition(prefixes[k], texts[k], caseSensitive != 0) ? 1 : 0)
                        << "prefix byte " << a << ", text byte " << b << ", case-sensitive " << caseSensitive;
            }
}

// Ignoring case does not ignore accents: i-acute matches its capital but not a plain i. The prefix
// must fit completely, so "paris" does not match "PARI".
TEST(TextHelpers, PrefixTestOnLengthsAndTheOemPage) {
    const struct {
        const char *prefix, *text;
        int caseSensitive, expected;
    } cases[] = {
        {"paris", "PARIS", 0, 1},  {"paris", "Paris long", 0, 1}, {"paris", "PARI", 0, 0}, {"", "x", 0, 1},
        {"", "x", 1, 1},           {"par\xed", "PAR\xcds", 0, 1},  {"par\xeds", "paris", 0, 0},
        {"Paris", "paris", 1, 0},  {"Paris", "Paris", 1, 1},      {"Par", "Pa", 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CmpPrefix(c.prefix, 0, c.text, 0, c.caseSensitive, 0), c.expected)
            << c.prefix << " / " << c.text << " / " << c.caseSensitive;
    // Bytes that differ in ANSI but translate to one OEM byte count as the
    // same, on either OEM page.
    for (UINT page : {437u, 850u}) {
        // The code page is state shared beyond this test, and the expected value is translated
        // through it as well, so it must be switched before either side is computed.
        ASSERT_TRUE(platform::SetOemCodePage(page));
        // Bytes below 0x80 are plain ASCII and the same on both pages, so only the upper half can
        // differ.
        for (int a = 0x80; a < 256; ++a)
            for (int b = 0x80; b < 256; ++b) {
                const std::string p(1, char(a)), t(1, char(b));
                ASSERT_EQ(CmpPrefix(p.c_str(), 0, t.c_str(), 0, 1, 0), PrefixByDefinition(p, t, true) ? 1 : 0)
                    << "page " << page << ", bytes " << a << " and " << b;
            }
    }
    // Tests that run later in the same process find page 437 set again.
    platform::SetOemCodePage(437);
}

// The third argument of cmpLike selects SQL wildcards and the fourth makes it case-sensitive. The
// third call has a text with one backslash and a pattern with two, the first of which escapes the
// second. cmpLikeJpn reports no match even for equal texts.
TEST(TextHelpers, LikeModesAndCapitals) {
    EXPECT_EQ(cmpLike("ABC", "abc", 0, 1), 0);
    EXPECT_EQ(cmpLike("ABC", "abc", 0, 0), 1);
    EXPECT_EQ(cmpLike("a\\b", "a\\\\b", 0, 0), 1);
    EXPECT_EQ(cmpLike("a_c", "a\\_c", 1, 0), 0);  // no escape in SQL mode
    EXPECT_EQ(cmpLikeJpn("a", "a", 0, 0), 0);
    // A capital follows anything that is not a letter, digits included, which is why "2nd" becomes
    // "2Nd". The arrays are writable because these helpers take non-const text.
    char proper[] = "mARY-jANE o'BRIEN 2nd";
    EXPECT_STREQ(Proper(proper), "Mary-Jane O'Brien 2Nd");
    char lead[] = "123 hELLO";
    EXPECT_STREQ(Lead(lead), "123 Hello");
}

TEST_F(Texts, TextsLongerThanTheTokenBuffer) {
    // This entry supplies the field m. The marker at the end proves that nothing was cut: it
    // starts at 5001, and three copies joined have 3 * 5003 = 15009 characters.
    record_.texts[9] = std::string(5000, 'x') + "end";
    ExpectAll({
        {"Length(m)", "5003"},
        {"Right(m, 3)", "'end'"},
        {"Position(m, 'end', 1)", "5001"},
        {"Length(Concat(m, m, m))", "15009"},
    });
}

TEST_F(Texts, SoundsLike) {
    // Digits stay in the sound key, so rooms 12 and 13 differ although their words sound alike. A
    // blank text gives a blank answer, not false.
    ExpectAll({
        {"SoundsLike('Smith', 'Smyth')", "bool 1"}, {"SoundsLike('Philips', 'Phillipps')", "bool 1"},
        {"SoundsLike('Knight', 'Night')", "bool 1"}, {"SoundsLike('Phillips', 'Filips')", "bool 1"},
        {"SoundsLike('Cindy', 'Sindy')", "bool 1"}, {"SoundsLike('Psalm', 'Salm')", "bool 1"}, {"SoundsLike('Smith', 'Jones')", "bool 0"},
        {"SoundsLike('Room 12', 'Rum 12')", "bool 1"}, {"SoundsLike('Room 12', 'Rum 13')", "bool 0"},
        {"SoundsLike(s, 'a')", "blank bool"},
    });
    char key[64];
    // The returned length includes the terminating zero: "KNT" gives 4.
    const int length = MakeSound("Smith", key);
    EXPECT_EQ(length, static_cast<int>(std::strlen(key)) + 1);
    EXPECT_STREQ(key, "KNT");
    MakeSound("Lloyd 42", key);  // runs of one code become one
    EXPECT_STREQ(key, "LT42");
    MakeSound("", key);
    EXPECT_STREQ(key, "");
}

}  // namespace

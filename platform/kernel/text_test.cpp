/*
 * Checks the 1252 text functions through their Win32 entry points and a few platform helpers: OEM
 * conversion, collation, case mapping, character classes, string helpers, UTF-16 conversion and
 * wsprintf formatting. Many tests walk a table of cases in one loop, so a new case is a new row.
 * The chosen OEM page is state shared by the whole process; tests that change it use a fixture
 * that sets 437 again afterwards. A string literal is split in two where the next letter would
 * otherwise be read as part of a hex escape.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win_error.h"
#include "platform/win_text.h"

namespace {

// The call works by count and maps one byte to one byte, so the output has the input's size. A
// failed EXPECT in here fails the calling test but lets it run on.
std::string ToOem(const std::string& ansi)
{
    std::string out(ansi.size(), '\0');
    EXPECT_TRUE(CharToOemBuffA(ansi.data(), out.data(), static_cast<DWORD>(ansi.size())));
    return out;
}

std::string ToAnsi(const std::string& oem)
{
    std::string out(oem.size(), '\0');
    EXPECT_TRUE(OemToCharBuffA(oem.data(), out.data(), static_cast<DWORD>(oem.size())));
    return out;
}

class OemPage : public ::testing::Test {
protected:
    // Runs even when a failed ASSERT leaves the test early, so page 850 cannot leak into later
    // tests that read the OEM page.
    void TearDown() override { platform::SetOemCodePage(437); }
};

TEST_F(OemPage, KnownBytesAndBestFitPerPage)
{
    struct Case {
        UINT page;
        unsigned char ansi, oem;
    };
    const Case cases[] = {
        {437, 0xC4, 0x8E}, {437, 0xE9, 0x82}, {437, 0xDF, 0xE1}, {437, 0xA3, 0x9C}, {437, 0xE4, 0x84},
        {850, 0xC4, 0x8E}, {850, 0xE9, 0x82}, {850, 0xC3, 0xC7}, {850, 0xD8, 0x9D}, {850, 0xA9, 0xB8},
        // best fit where the page lacks the character
        {437, 0xC3, 'A'}, {437, 0xD8, 'O'}, {437, 0x8A, 'S'}, {437, 0xFD, 'y'}, {437, 0x93, '"'},
        {437, 0x96, '-'}, {437, 0x80, '?'}, {437, 0xA9, '?'}, {850, 0x80, '?'}, {850, 0x9F, 'Y'},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::SetOemCodePage(c.page));
        const std::string ansi(1, static_cast<char>(c.ansi));
        EXPECT_EQ(static_cast<unsigned char>(ToOem(ansi)[0]), c.oem) << c.page << " ansi " << int(c.ansi);
    }
}

TEST_F(OemPage, RoundTripsEveryCharacterBothPagesShare)
{
    for (UINT page : {437u, 850u}) {
        ASSERT_TRUE(platform::SetOemCodePage(page));
        int shared = 0;
        for (int c = 1; c < 256; ++c) {
            const std::string ansi(1, static_cast<char>(c));
            const std::string oem = ToOem(ansi);
            // a byte kept exactly goes back exactly; best-fit bytes are ASCII or '?'
            if (ToAnsi(oem) == ansi)
                ++shared;
            else
                EXPECT_LT(static_cast<unsigned char>(oem[0]), 0x80) << page << " " << c;
        }
        // Without this count, a table that turned everything into '?' would pass the loop. At
        // least 169 of the 255 bytes must survive, so even if all 127 ASCII bytes do, 42 higher
        // ones must too.
        EXPECT_GT(shared, 128 + 40) << page;
    }
    ASSERT_TRUE(platform::SetOemCodePage(437));
    char text[] = "\xC4rger \xFC" "ber \xE9t\xE9";  // "Ärger über été"
    const std::string original = text;
    // Source and target can be one buffer because each character stays one byte.
    ASSERT_TRUE(CharToOemA(text, text));  // in place
    EXPECT_EQ(std::string(text), "\x8Erger \x81" "ber \x82t\x82");
    ASSERT_TRUE(OemToCharA(text, text));
    EXPECT_EQ(std::string(text), original);
}

// A named page converts by its own chart whatever page is chosen; another
// page number falls back to the chosen one.
TEST_F(OemPage, NamedPageConvertsByItsOwnChart)
{
    const std::string ansi = "\xF8\xA2\xE9";  // o slash, cent, e acute
    struct Case {
        UINT chosen, named;
        const char* oem;
    };
    // Byte 0x9B tells the charts apart: it is o slash on 850 but cent on 437. Named page 0 and the
    // non-OEM page 1252 both use the chosen page, 850 in the third row and 437 in the fourth.
    const Case cases[] = {
        {437, 850, "\x9B\xBD\x82"}, {850, 437, "o\x9B\x82"}, {850, 0, "\x9B\xBD\x82"}, {437, 1252, "o\x9B\x82"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::SetOemCodePage(c.chosen));
        std::string oem(ansi.size(), '\0');
        platform::AnsiToOemPage(ansi.data(), oem.data(), ansi.size(), c.named);
        EXPECT_EQ(oem, c.oem) << c.chosen << " " << c.named;
        std::string back = oem;
        platform::OemPageToAnsi(back.data(), back.data(), back.size(), c.named);  // in place
        // On 437 the o slash was already flattened to 'o', and the way back cannot restore it; the
        // other two characters return exactly.
        const std::string kept = std::string(c.oem)[0] == 'o' ? "o\xA2\xE9" : ansi;
        EXPECT_EQ(back, kept) << c.chosen << " " << c.named;
    }
}

TEST_F(OemPage, OemOnlyCharactersBecomeNearestAnsi)
{
    EXPECT_EQ(ToAnsi("\xB3\xC4\xDA\xE1\xB0"), "|-+\xDF?");
    // A refused page must leave the current choice as it was.
    EXPECT_FALSE(platform::SetOemCodePage(1250));
    EXPECT_EQ(platform::GetOemCodePage(), 437u);
}

TEST(Collation, IgnoresCaseAndIsAFixedOrder)
{
    EXPECT_EQ(lstrcmpiA("Name", "NAME"), 0);
    EXPECT_EQ(lstrcmpiA("\xE9t\xE9", "\xC9T\xC9"), 0);         // été / ÉTÉ
    EXPECT_EQ(lstrcmpiA("\xFF\x9A\x9C", "\x9F\x8A\x8C"), 0);    // ÿšœ / ŸŠŒ
    EXPECT_NE(lstrcmpiA("e", "\xE9"), 0);
    // Strictly ascending with no two equal entries, since the loops derive the expected sign from
    // the indexes; insert new strings at their sorted place. Accents count only when the base
    // letters tie: "\xC4" "b" follows "ab" but precedes "b". Between accents the leftmost
    // difference decides, so "cot\xE9" comes before "c\xF4te". Sharp s sorts as a letter of its
    // own, after "\x8Ax" and before "t".
    const std::vector<std::string> sorted = {
        "", "!", "0", "9", "a", "ab", "\xC4" "b", "b", "cote", "cot\xE9", "c\xF4te", "c\xF4t\xE9",
        "e", "f", "ss", "\x8Ax", "\xDF", "t", "z", "\x8E", "\xFE"};
    for (size_t i = 0; i < sorted.size(); ++i) {
        for (size_t j = 0; j < sorted.size(); ++j) {
            const int expected = (i > j) - (i < j);
            EXPECT_EQ(lstrcmpiA(sorted[i].c_str(), sorted[j].c_str()), expected) << i << " vs " << j;
        }
        std::string upper = sorted[i];
        CharUpperA(upper.data());
        EXPECT_EQ(lstrcmpiA(upper.c_str(), sorted[i].c_str()), 0) << i;
    }
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(platform::AnsiCollationKey(static_cast<unsigned char>(c)),
                  platform::AnsiCollationKey(static_cast<unsigned char>(platform::AnsiUpper(static_cast<char>(c)))));
}

TEST(Collation, CaseSensitiveAndFlags)
{
    EXPECT_LT(lstrcmpA("a", "A"), 0);  // lower case first, only when all else is equal
    EXPECT_LT(lstrcmpA("A", "b"), 0);
    EXPECT_LT(lstrcmpA("ab", "Ac"), 0);
    EXPECT_EQ(lstrcmpA("abc", "abc"), 0);
    EXPECT_LT(lstrcmpiA(nullptr, "a"), 0);
    EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);

    struct Case {
        DWORD flags;
        const char* a;
        int countA;
        const char* b;
        int countB;
        int expected;
    };
    // A count of -1 means up to the NUL, and a NUL inside a counted string ends it too, so six
    // bytes of "abc\0zz" equal "ABC". With no flags '-' weighs less than a letter, which puts
    // "a-b" before "ab"; NORM_IGNORESYMBOLS skips such characters altogether.
    const Case cases[] = {
        {NORM_IGNORECASE, "Name", -1, "NAME", -1, CSTR_EQUAL},
        {0, "name", -1, "Name", -1, CSTR_LESS_THAN},
        {0, "b", -1, "A", -1, CSTR_GREATER_THAN},
        {NORM_IGNORECASE, "abcdef", 3, "ABCxyz", 3, CSTR_EQUAL},
        {NORM_IGNORECASE, "abc\0zz", 6, "ABC", -1, CSTR_EQUAL},
        {NORM_IGNORECASE | NORM_IGNORENONSPACE, "cot\xE9", -1, "COTE", -1, CSTR_EQUAL},
        {NORM_IGNORECASE, "cot\xE9", -1, "COTE", -1, CSTR_GREATER_THAN},
        {NORM_IGNORESYMBOLS, "a-b c", -1, "abc", -1, CSTR_EQUAL},
        {0, "a-b", -1, "ab", -1, CSTR_LESS_THAN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, c.flags, c.a, c.countA, c.b, c.countB), c.expected)
            << c.a << " / " << c.b;
    // Cleared first so that a stale code cannot satisfy the check below. The 0 returned for
    // failure differs from the three CSTR_ results, which start at 1.
    SetLastError(0);
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0x80000000u, "a", -1, "a", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(CaseMapping, LettersOf1252)
{
    struct Case {
        unsigned char lower, upper;
    };
    // No single offset links the cases: 0xE9 and 0xC9 are 0x20 apart, 0x9A and 0x8A only 0x10, and
    // 0xFF pairs with 0x9F, because 0xFF - 0x20 is sharp s.
    const Case pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE9, 0xC9}, {0xE0, 0xC0}, {0xFE, 0xDE},
                          {0xFF, 0x9F}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}};
    for (const Case& c : pairs) {
        EXPECT_EQ(static_cast<unsigned char>(platform::AnsiUpper(static_cast<char>(c.lower))), c.upper);
        EXPECT_EQ(static_cast<unsigned char>(platform::AnsiLower(static_cast<char>(c.upper))), c.lower);
        EXPECT_TRUE(IsCharLowerA(static_cast<CHAR>(c.lower)));
        EXPECT_TRUE(IsCharUpperA(static_cast<CHAR>(c.upper)));
    }
    // 0xF7 and 0xD7 are 0x20 apart like a letter pair, so mapping by range alone would turn the
    // division sign into the multiplication sign.
    for (unsigned char same : {0xDF, 0xB5, 0xAA, 0xF7, 0xD7, 0x31, 0x23})  // ß µ ª ÷ × have no other case
        EXPECT_EQ(static_cast<unsigned char>(platform::AnsiUpper(static_cast<char>(same))), same);

    char text[] = "stra\xDF" "e \xFF\x9A";
    EXPECT_EQ(CharUpperA(text), text);
    EXPECT_STREQ(text, "STRA\xDF" "E \x9F\x8A");
    EXPECT_STREQ(CharLowerA(text), "stra\xDF" "e \xFF\x9A");
    // a pointer with zero upper bits is one character
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t{0xE9}))), 0xC9u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t{'Q'}))), uintptr_t{'q'});
    char buffer[] = {'a', '\0', 'b', 'c'};
    EXPECT_EQ(CharUpperBuffA(buffer, 3), 3u);  // the count, not the NUL, ends it
    EXPECT_EQ(std::string(buffer, 4), std::string("A\0Bc", 4));
}

TEST(CharacterClasses, TableOfCharacters)
{
    struct Case {
        unsigned char c;
        WORD classes;
    };
    // Expected classes leave out C1_DEFINED, which is checked separately. Sharp s is lower case
    // although it has no upper form, and superscript two (0xB2) is punctuation, so it is not
    // alphanumeric.
    const Case cases[] = {
        {'A', C1_UPPER | C1_ALPHA | C1_XDIGIT},
        {'g', C1_LOWER | C1_ALPHA},
        {'5', C1_DIGIT | C1_XDIGIT},
        {' ', C1_SPACE | C1_BLANK},
        {'\t', C1_SPACE | C1_BLANK | C1_CNTRL},
        {'\n', C1_SPACE | C1_CNTRL},
        {0x01, C1_CNTRL},
        {'.', C1_PUNCT},
        {0xA0, C1_SPACE | C1_BLANK},
        {0xE9, C1_LOWER | C1_ALPHA},
        {0xC9, C1_UPPER | C1_ALPHA},
        {0xDF, C1_LOWER | C1_ALPHA},
        {0x8A, C1_UPPER | C1_ALPHA},
        {0x80, C1_PUNCT},
        {0xD7, C1_PUNCT},
        {0xB2, C1_PUNCT},
    };
    for (const Case& c : cases) {
        const char text[2] = {static_cast<char>(c.c), 0};
        WORD types[2] = {};
        ASSERT_TRUE(GetStringTypeA(LOCALE_USER_DEFAULT, CT_CTYPE1, text, 1, types));
        EXPECT_EQ(types[0] & ~C1_DEFINED, c.classes) << "char " << int(c.c);
        EXPECT_TRUE(types[0] & C1_DEFINED);
        // Both sides are reduced to true or false, since a BOOL may be any nonzero value and the
        // mask yields the class bit itself.
        EXPECT_EQ(IsCharAlphaA(text[0]) != 0, (c.classes & C1_ALPHA) != 0) << int(c.c);
        EXPECT_EQ(IsCharAlphaNumericA(text[0]) != 0, (c.classes & (C1_ALPHA | C1_DIGIT)) != 0) << int(c.c);
    }
    WORD types[3] = {};
    ASSERT_TRUE(GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, "a1", -1, types));
    EXPECT_EQ(types[2] & ~C1_DEFINED, C1_CNTRL);  // -1 counts the NUL
    EXPECT_FALSE(GetStringTypeA(LOCALE_USER_DEFAULT, 2, "a", 1, types));
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
}

TEST(StringHelpers, CopyConcatenateStep)
{
    char buffer[8];
    EXPECT_STREQ(lstrcpynA(buffer, "abcdefghij", 5), "abcd");
    EXPECT_STREQ(lstrcpynA(buffer, "ab", 8), "ab");
    buffer[0] = 'x';
    // A size of 0 leaves no room even for the NUL, so nothing is written and the old 'x' stays.
    EXPECT_EQ(lstrcpynA(buffer, "ab", 0), buffer);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_STREQ(lstrcatA(lstrcpyA(buffer, "ab"), "cd"), "abcd");
    EXPECT_EQ(lstrlenA(buffer), 4);
    EXPECT_EQ(lstrlenA(nullptr), 0);
    const char* s = "ab";
    EXPECT_EQ(CharNextA(s), s + 1);
    // At the NUL the step forward stays put, just as the step back below stops at the start of the
    // string.
    EXPECT_EQ(CharNextA(s + 2), s + 2);
    EXPECT_EQ(CharPrevA(s, s + 2), s + 1);
    EXPECT_EQ(CharPrevA(s, s), s);
}

TEST(WideConversion, CodePagesBothWays)
{
    WCHAR wide[16] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE9\x80\x81", 3, wide, 16), 3);
    EXPECT_EQ(wide[0], 0x00E9);
    EXPECT_EQ(wide[1], 0x20AC);
    EXPECT_EQ(wide[2], 0x0081);  // unassigned bytes survive the round trip
    char back[16] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 3, back, 16, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(back, 3), "\xE9\x80\x81");

    ASSERT_EQ(MultiByteToWideChar(CP_OEMCP, 0, "\x8E\xC4", 2, wide, 16), 2);
    EXPECT_EQ(wide[0], 0x00C4);
    EXPECT_EQ(wide[1], 0x2500);

    // "é€😀" in UTF-8, NUL counted
    const char* utf8 = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // An output size of 0 asks for the length needed: one unit each for the first two characters,
    // two surrogates for the emoji and one for the NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), 5);
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 16), 5);
    EXPECT_EQ(wide[2], 0xD83D);
    EXPECT_EQ(wide[3], 0xDE00);
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, 16, nullptr, nullptr), 10);
    EXPECT_STREQ(back, utf8);

    BOOL usedDefault = FALSE;
    const WCHAR omega[] = {0x03A9, 'x', 0};
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, omega, -1, back, 16, "#", &usedDefault), 3);
    EXPECT_STREQ(back, "#x");
    EXPECT_TRUE(usedDefault);

    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, wide, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // 0xC3 opens a two-byte sequence that the input cuts off. The strict call above fails on it;
    // without the flag it becomes one U+FFFD after the 'a'.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xC3", 2, wide, 16), 2);
    EXPECT_EQ(wide[1], 0xFFFD);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", 4, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(1250, 0, "a", 1, wide, 16), 0);
}

std::string Format(const char* format, ...)
{
    char out[1100];
    // Filled with a nonzero byte so that a missing terminator is not hidden by zeros: strlen would
    // then run on and disagree with the returned length.
    std::memset(out, 'Z', sizeof out);
    va_list args;
    va_start(args, format);
    const int n = wvsprintfA(out, format, args);
    va_end(args);
    EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
    return out;
}

TEST(Wsprintf, Win32Subset)
{
    EXPECT_EQ(Format("%d|%i|%u", -42, 7, 4294967295u), "-42|7|4294967295");
    // The width includes the sign, and zero padding goes between sign and digits: -42 in five
    // places is -0042.
    EXPECT_EQ(Format("[%5d][%-5d][%05d][%+d]", 42, 42, -42, 3), "[   42][42   ][-0042][+3]");
    EXPECT_EQ(Format("%x %X %#x %08lX %lx", 255, 255, 255, 0xBEEFu, 0xFFFFFFFFu), "ff FF 0xff 0000BEEF ffffffff");
    EXPECT_EQ(Format("%ld %lu", -1L, 3000000000u), "-1 3000000000");
    EXPECT_EQ(Format("%.3d %.0d|", 5, 0), "005 |");
    EXPECT_EQ(Format("<%s><%.2s><%6s><%-4s><%c>", "abc", "abc", "abc", "ab", 'x'), "<abc><ab><   abc><ab  ><x>");
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(Format("100%% %04X", 0x1Fu), "100% 001F");
    const WCHAR wide[] = {'h', 0x00E9, 0};
    EXPECT_EQ(Format("%ls", wide), "h\xE9");

    const std::string big(2000, 'q');
    char out[1100];
    // Output is capped at 1024 bytes with the NUL, so 2000 characters are cut to 1023 and the
    // terminator lands at index 1023.
    EXPECT_EQ(wsprintfA(out, "%s", big.c_str()), 1023);
    EXPECT_EQ(out[1023], '\0');
}

}  // namespace

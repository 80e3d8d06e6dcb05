// The comparer against a plain reference over the same tables: one weight
// look-up per byte, case decided at the first difference, as it stood before
// the fast paths. Many random strings, with long common runs, 1252 high
// characters, symbols and embedded NULs, under every flag combination.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "platform/win_text.h"
#include "text_tables.cpp"  // the tables themselves (internal to the library)

namespace {

using platform::detail::Ansi;

struct Reference {
    bool ignoreCase, ignoreAccents, ignoreSymbols;

    bool Skipped(unsigned char c) const
    {
        const uint16_t w = Ansi().collation[c];
        return ignoreSymbols && w >= platform::detail::kWeightSymbol && w < platform::detail::kWeightDigit;
    }

    int Compare(std::string_view a, std::string_view b) const
    {
        a = a.substr(0, a.find('\0'));
        b = b.substr(0, b.find('\0'));
        const auto& weights = ignoreAccents ? Ansi().primary : Ansi().collation;
        int caseOrder = 0;
        size_t i = 0, j = 0;
        for (;;) {
            while (i < a.size() && Skipped(static_cast<unsigned char>(a[i])))
                ++i;
            while (j < b.size() && Skipped(static_cast<unsigned char>(b[j])))
                ++j;
            if (i == a.size() || j == b.size())
                break;
            const auto ca = static_cast<unsigned char>(a[i++]);
            const auto cb = static_cast<unsigned char>(b[j++]);
            if (weights[ca] != weights[cb])
                return weights[ca] < weights[cb] ? -1 : 1;
            const bool upperA = (Ansi().ctype[ca] & C1_UPPER) != 0;
            if (caseOrder == 0 && upperA != ((Ansi().ctype[cb] & C1_UPPER) != 0))
                caseOrder = upperA ? 1 : -1;
        }
        if (i < a.size())
            return 1;
        if (j < b.size())
            return -1;
        return ignoreCase ? 0 : caseOrder;
    }
};

// Strings drawn from a small alphabet so that equal weights, case pairs and
// skipped symbols meet often; b is often a's copy with a few changes.
class Strings {
public:
    std::string Next()
    {
        const size_t length = rng_() % 12;
        std::string s;
        for (size_t i = 0; i < length; ++i)
            s.push_back(Char());
        return s;
    }
    std::string Variant(std::string s)
    {
        const int changes = static_cast<int>(rng_() % 3);
        for (int c = 0; c < changes; ++c) {
            const size_t at = s.empty() ? 0 : rng_() % (s.size() + 1);
            switch (rng_() % 4) {
            case 0: s.insert(s.begin() + static_cast<long>(at), Char()); break;
            case 1: if (at < s.size()) s.erase(at, 1); break;
            case 2: if (at < s.size()) s[at] = platform::AnsiUpper(s[at]); break;
            default: if (at < s.size()) s[at] = Char(); break;
            }
        }
        return s;
    }
    bool Coin() { return rng_() % 2 == 0; }

private:
    char Char()
    {
        static const std::string pool = "aAbBeEzZ09 -'._,\xe9\xc9\xe8\xe0\xc0\xe4\xc4\xdf\xe6\xc6\xfe\xde\xb5\xb2\xa0\x80\x9c\x8c\x01\x7f";
        if (rng_() % 8 == 0)
            return static_cast<char>(rng_() % 256);  // any byte, NUL included
        return pool[rng_() % pool.size()];
    }
    std::mt19937 rng_{20261213};
};

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CollationFastPath, SameOrderAsTheReferenceOnRandomStrings)
{
    Strings strings;
    const DWORD flagSets[] = {0,
                              NORM_IGNORECASE,
                              NORM_IGNORENONSPACE,
                              NORM_IGNORESYMBOLS,
                              NORM_IGNORECASE | NORM_IGNORENONSPACE,
                              NORM_IGNORECASE | NORM_IGNORESYMBOLS,
                              NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS};
    for (int round = 0; round < 40000; ++round) {
        const std::string a = strings.Next();
        const std::string b = strings.Coin() ? strings.Variant(a) : strings.Next();
        const std::string ta = a.substr(0, a.find('\0')), tb = b.substr(0, b.find('\0'));
        SCOPED_TRACE(testing::Message() << '"' << a << "\" vs \"" << b << '"');
        ASSERT_EQ(Sign(lstrcmpA(ta.c_str(), tb.c_str())), (Reference{false, false, false}.Compare(a, b)));
        ASSERT_EQ(Sign(lstrcmpiA(ta.c_str(), tb.c_str())), (Reference{true, false, false}.Compare(a, b)));
        for (DWORD flags : flagSets) {
            const Reference ref{(flags & NORM_IGNORECASE) != 0, (flags & NORM_IGNORENONSPACE) != 0,
                                (flags & NORM_IGNORESYMBOLS) != 0};
            const int expected = ref.Compare(a, b) + CSTR_EQUAL;
            ASSERT_EQ(CompareStringA(LOCALE_USER_DEFAULT, flags, a.data(), static_cast<int>(a.size()), b.data(),
                                     static_cast<int>(b.size())),
                      expected)
                << "flags " << flags;
            ASSERT_EQ(CompareStringA(LOCALE_USER_DEFAULT, flags, ta.c_str(), -1, tb.c_str(), -1), expected)
                << "flags " << flags;
        }
    }
}

TEST(CollationFastPath, CommonRunThenCaseOrWeightDecides)
{
    const struct {
        const char *a, *b;
        int sensitive, insensitive;
    } cases[] = {
        {"Smith", "Smith", 0, 0},
        {"Smith", "smith", 1, 0},        // case only at the first difference
        {"smithA", "Smitha", -1, 0},     // the first case difference decides, not the last
        {"Smith", "Smithe", -1, -1},     // the shorter string first
        {"abc\xe9", "abce", 1, 1},       // é after e
        {"abcE", "abc\xe9", -1, -1},     // E before é, whatever the case
        {"N0001", "N0002", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(Sign(lstrcmpA(c.a, c.b)), c.sensitive);
        EXPECT_EQ(Sign(lstrcmpiA(c.a, c.b)), c.insensitive);
    }
}

}  // namespace

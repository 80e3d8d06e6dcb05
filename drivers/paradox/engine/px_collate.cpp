/*
 * Compares keys under one of four sort orders and maps the settings' sort option to codes, names
 * and tags. The three language orders are kept as compact hex text, which TablesFor has parsed
 * once into a primary and a tie table per order. CompareKeys splits a key into fields and hands
 * alpha fields to CollateCompare, which walks both strings with a Cursor each. The first primary
 * difference decides at once, while the first tie difference counts only if the strings end
 * without a primary difference.
 */
#include "px_collate.h"

#include <cstring>
#include <string_view>

namespace lqpdx {

namespace {

// primary holds the main letter in the high byte and a second letter, or 0, in the low byte. Only
// character 0 has primary 0, which marks the end of a string.
struct SortTables {
    uint16_t primary[256];
    uint8_t tie[256];
};

// Characters that sort as another letter: "char letter" or "char letter+second".
constexpr std::string_view kIntlPrimary =
    "80 43;81 55+65;82 45;83 41;84 41+65;85 41;87 43;88 45;89 45;8A 45;8B 49;8C 49;8D 49;8E 41+45;90 45;93 4F;"
    "94 4F+65;95 4F;96 55;97 55;98 59;99 4F+45;9A 55+45;A0 41;A1 49;A2 4F;A3 55;A4 4E;A5 4E;E1 53+73";
constexpr std::string_view kNordanPrimary =
    "80 43;81 59;82 45;83 41;84 92;85 41;86 8F;87 43;88 45;89 45;8A 45;8B 49;8C 49;8D 49;8E 92;90 45;91 92;93 4F;"
    "94 9D;95 4F;96 55;97 55;98 59;99 9D;9A 59;9B 9D;A0 41;A1 49;A2 4F;A3 55;A4 4E;A5 4E";
constexpr std::string_view kSwedfinPrimary =
    "80 43;81 9A;82 45;83 41;84 8E;85 41;87 43;88 45;89 45;8A 45;8B 49;8C 49;8D 49;90 45;93 4F;94 99;95 4F;96 55;"
    "97 55;98 59;A0 41;A1 49;A2 4F;A3 55;A4 4E;A5 4E";

// Characters in ascending rank from rank 0x41 on; "a-b" is a run in order.
constexpr std::string_view kIntlTie =
    "61 84 A0 85 83 41 8E 62 42 63 87 43 80 64 44 65 89 82 8A 88 45 90 66 46 67 47 68 48 69 8B A1 8D 8C 49 6A 4A "
    "6B 4B 6C 4C 6D 4D 6E A4 4E A5 6F 94 A2 95 93 4F 99 70 50 71 51 72 52 73 E1 53 74 54 75 81 A3 97 96 55 9A 76 "
    "56 77 57 78 58 79 98 59 7A 5A 86 8F 5B 5C 5D 5E 5F 60 7B 7C 7D 7E 7F 91 92 9B 9C 9D 9E 9F A6 A7-E0";
constexpr std::string_view kNordanTie =
    "61 A0 85 83 41 62 42 63 87 43 80 64 44 65 89 82 8A 88 45 90 66 46 67 47 68 48 69 8B A1 8D 8C 49 6A 4A 6B 4B "
    "6C 4C 6D 4D 6E A4 4E A5 6F A2 95 93 4F 70 50 71 51 72 52 73 53 74 54 75 A3 97 96 55 76 56 77 57 78 58 79 81 "
    "98 59 9A 7A 5A 91 84 92 8E 9B 94 9D 99 86 8F 5B 5C 5D 5E 5F 60 7B 7C 7D 7E 7F 9C 9E 9F";
constexpr std::string_view kSwedfinTie =
    "61 A0 85 83 41 62 42 63 87 43 80 64 44 65 89 82 8A 88 45 90 66 46 67 47 68 48 69 8B A1 8D 8C 49 6A 4A 6B 4B "
    "6C 4C 6D 4D 6E A4 4E A5 6F A2 95 93 4F 70 50 71 51 72 52 73 53 74 54 75 A3 97 96 55 76 56 77 57 78 58 79 98 "
    "59 7A 5A 91 92 ED E8 86 8F 84 8E 94 99 81 9A 5B 5C 5D 5E 5F 60 7B 7C 7D 7E 7F 9B 9C 9D 9E 9F A6-E7 E9-EC";

// Takes uppercase hex digits only; lowercase ones would give wrong values.
int HexByte(std::string_view s, size_t at) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    return digit(s[at]) * 16 + digit(s[at + 1]);
}

SortTables BuildTables(std::string_view primary, std::string_view ties) {
    SortTables t{};
    for (int c = 1; c < 256; ++c) t.primary[c] = static_cast<uint16_t>(((c >= 0x61 && c <= 0x7A) ? c - 0x20 : c) << 8);
    for (size_t at = 0; at < primary.size();) {
        const int c = HexByte(primary, at);
        // For "81 55+65" the entry becomes 0x5565: five characters are read, then three more for
        // the second letter.
        int entry = HexByte(primary, at + 3) << 8;
        at += 5;
        if (at < primary.size() && primary[at] == '+') {
            entry |= HexByte(primary, at + 1);
            at += 3;
        }
        t.primary[c] = static_cast<uint16_t>(entry);
        at += 1;  // ';'
    }
    // Characters missing from the list keep their own code as rank. The listed ones count up from
    // 0x41, so INTL gives 61 rank 0x41 and 84 rank 0x42.
    for (int c = 0; c < 256; ++c) t.tie[c] = static_cast<uint8_t>(c);
    int rank = 0x41;
    for (size_t at = 0; at < ties.size();) {
        const int first = HexByte(ties, at);
        int last = first;
        at += 2;
        if (at < ties.size() && ties[at] == '-') {
            last = HexByte(ties, at + 1);
            at += 3;
        }
        for (int c = first; c <= last; ++c) t.tie[c] = static_cast<uint8_t>(rank++);
        at += 1;  // ' '
    }
    return t;
}

const SortTables* TablesFor(uint8_t code) {
    // All three orders are built on the first call, whatever the code, and stay for the life of
    // the program.
    static const SortTables intl = BuildTables(kIntlPrimary, kIntlTie);
    static const SortTables nordan = BuildTables(kNordanPrimary, kNordanTie);
    static const SortTables swedfin = BuildTables(kSwedfinPrimary, kSwedfinTie);
    switch (code) {
        case kSortIntl: return &intl;
        case kSortNordan: return &nordan;
        case kSortSwedfin: return &swedfin;
        default: return nullptr;
    }
}

// One side of a comparison: the current character and the bytes left.
struct Cursor {
    const uint8_t* p;
    size_t left;
    uint8_t c;

    Cursor(const uint8_t* s, size_t n) : p(s), left(n), c(n > 0 ? s[0] : 0) {}
    // When c holds a second letter, this is the call that finally consumes the expanded character.
    void Advance() {
        if (left > 0) --left;
        ++p;
        c = left > 0 ? *p : 0;
    }
};

}  // namespace

uint8_t SortCodeForOption(int option) {
    switch (option) {
        case 1: return kSortIntl;
        case 2: return kSortNordan;
        case 3: return kSortSwedfin;
        default: return kSortAscii;
    }
}

const char* SortNameForOption(int option) {
    switch (option) {
        case 1: return "intl";
        case 2: return "nordan";
        case 3: return "swedfin";
        default: return "ascii";
    }
}

int SortOptionForCode(uint8_t code) {
    for (int option = 1; option <= 3; ++option)
        if (SortCodeForOption(option) == code) return option;
    return 0;
}

uint8_t SortTagForCode(uint8_t code) {
    switch (code) {
        case kSortIntl: return 1;
        case kSortNordan:
        case kSortSwedfin: return 2;
        default: return 0;
    }
}

int CollateCompare(const uint8_t* a, const uint8_t* b, uint8_t code, size_t n) {
    const SortTables* t = TablesFor(code);
    // memcmp is skipped for n = 0, so the pointers do not matter then.
    if (t == nullptr) return n == 0 ? 0 : std::memcmp(a, b, n);
    Cursor x(a, n), y(b, n);
    int tieResult = 0;
    for (;;) {
        const uint16_t pa = t->primary[x.c], pb = t->primary[y.c];
        // Different main letters settle the comparison, but the sign comes from the ranks: in
        // INTL, a (0x41) against B (0x49) gives -8.
        if ((pa >> 8) != (pb >> 8)) return t->tie[x.c] - t->tie[y.c];
        if (pa == 0 && pb == 0) return tieResult;
        const uint8_t secondA = pa & 0xFF, secondB = pb & 0xFF;
        if (secondA == 0 && secondB == 0) {
            // Only the first tie difference counts: INTL "Ab" against "aB" gives 0x46 - 0x41 = 5,
            // and the later b against B is ignored.
            if (tieResult == 0) tieResult = t->tie[x.c] - t->tie[y.c];
            x.Advance();
            y.Advance();
            continue;
        }
        // Handles a character that stands for two letters. For INTL 0x81 against "ue", the left
        // side yields U and keeps e as its next character, while the right yields u and moves on
        // to e. The e's match, so the tie of U against u, which is 5, puts 0x81 after "ue".
        auto step = [](Cursor& s, uint16_t entry) {
            if ((entry & 0xFF) != 0) {
                s.c = static_cast<uint8_t>(entry & 0xFF);  // the second letter, no input consumed
                return static_cast<uint8_t>(entry >> 8);
            }
            const uint8_t tieChar = s.c;
            s.Advance();
            return tieChar;
        };
        const uint8_t tieA = step(x, pa), tieB = step(y, pb);
        if (tieResult == 0) tieResult = t->tie[tieA] - t->tie[tieB];
    }
}

int CompareKeys(const uint8_t* a, const uint8_t* b, const std::vector<PxKeyField>& fields, uint8_t code, size_t n) {
    size_t done = 0;
    for (const PxKeyField& f : fields) {
        if (done >= n) break;
        // The last field may be cut short: widths 4 and 8 with n = 6 compare 4 and then 2 bytes.
        const size_t w = f.width < n - done ? f.width : n - done;
        const int r = f.type == 1 ? CollateCompare(a + done, b + done, code, w) : std::memcmp(a + done, b + done, w);
        if (r != 0) return r;
        done += w;
    }
    return 0;
}

}  // namespace lqpdx

/*
 * Turns text keys into integers that compare like the texts, so that many key comparisons need no
 * collation call. BuildRanks derives one rank per byte value from lstrcmpiA, and
 * TextCollationRanks builds that table once, on first use. TextKeyPrefix packs the first eight
 * characters and TextKeyPrefixMore the next eight.
 */
#include "sort/text_prefix.h"

#include <algorithm>
#include <vector>

#include "expr_types.h"
#include "platform/win_text.h"

namespace qengine {
namespace {

int CompareOne(unsigned a, unsigned b) {
    const char x[2] = {static_cast<char>(a), 0};
    const char y[2] = {static_cast<char>(b), 0};
    return lstrcmpiA(x, y);
}

CollationRanks BuildRanks() {
    CollationRanks r;
    std::vector<unsigned> bytes;
    for (unsigned c = 1; c < 256; ++c) bytes.push_back(c);
    std::stable_sort(bytes.begin(), bytes.end(), [](unsigned a, unsigned b) { return CompareOne(a, b) < 0; });
    unsigned rank = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The rank rises only where the weight changes, so characters that compare equal share
        // one. Ranks start at 1, leaving 0 for the end of the text.
        if (i == 0 || CompareOne(bytes[i - 1], bytes[i]) != 0) ++rank;
        r.rank[bytes[i]] = static_cast<uint8_t>(rank);
    }
    r.usable = rank <= 254;  // the first character takes rank + 1 (1: an empty text)
    return r;
}

}  // namespace

const CollationRanks& TextCollationRanks() {
    static const CollationRanks ranks = BuildRanks();
    return ranks;
}

uint64_t TextKeyPrefix(const CollationRanks& ranks, const uint8_t* key, uint32_t room) {
    if (key[0] & kValueBlankFlag) return 0;
    const uint8_t* text = key + 1;
    if (room == 0 || text[0] == 0) return uint64_t{1} << 56;
    // The added 1 keeps a nonempty text above the empty one: its top byte is at least 2.
    uint64_t prefix = ranks.rank[text[0]] + 1u;
    const uint32_t end = std::min<uint32_t>(room, 8);
    uint32_t i = 1;
    for (; i < end && text[i] != 0; ++i) prefix = prefix << 8 | ranks.rank[text[i]];
    // Left-aligns short texts: two characters of ranks 5 and 9 give 0x0609, shifted by 48 bits to
    // 0x0609000000000000.
    return prefix << (8 * (8 - i));
}

uint64_t TextKeyPrefixMore(const CollationRanks& ranks, const uint8_t* key, uint32_t room) {
    if (key[0] & kValueBlankFlag) return 0;
    const uint8_t* text = key + 1;
    uint64_t more = 0;
    bool ended = false;
    for (uint32_t i = 0; i < 16; ++i) {
        // Once set, ended stays set, so nothing behind the NUL or the room is read. The scan
        // starts at 0 because the text may end within its first eight characters.
        ended = ended || i >= room || text[i] == 0;
        if (i >= 8) more = more << 8 | (ended ? 0 : ranks.rank[text[i]]);
    }
    return more;
}

}  // namespace qengine

// Case-blind text keys as bytes in their order.
#include "find/find_key_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "platform/win_text.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

// Set in the flag byte before a part when the part is blank; its text bytes are then ignored.
constexpr uint8_t kBlankFlag = 0x80;

// Sorts the characters as one-character strings and raises the rank only where two neighbours
// compare unequal, so if 'A' and 'a' compare equal they get one rank. Ranks start at 1, which
// leaves 0 for NUL and padding, and 255 characters cannot overflow a byte.
std::array<uint8_t, 256> RankCharacters() {
    std::array<uint8_t, 256> ranks{};
    std::array<char[2], 256> texts{};
    std::vector<int> chars(255);
    std::iota(chars.begin(), chars.end(), 1);
    for (int c : chars) texts[c][0] = static_cast<char>(c);
    std::stable_sort(chars.begin(), chars.end(), [&](int a, int b) { return lstrcmpiA(texts[a], texts[b]) < 0; });
    uint8_t rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || lstrcmpiA(texts[chars[i - 1]], texts[chars[i]]) != 0) ++rank;
        ranks[chars[i]] = rank;
    }
    return ranks;
}

}  // namespace

// The table is built on the first call and kept, so a later change of locale does not alter it.
const uint8_t* CaseBlindRanks() {
    static const std::array<uint8_t, 256> ranks = RankCharacters();
    return ranks.data();
}

// A zero size stands for a part that is not a text and leaves width_ at 0, which usable() reports.
// Texts of 11 and 5 bytes give a width of 12 + 6 = 18.
bool KeyOrder::Prepare(const std::vector<uint32_t>& textBytes) {
    parts_.clear();
    width_ = 0;
    for (const uint32_t bytes : textBytes)
        if (bytes == 0) return false;
    parts_ = textBytes;
    for (const uint32_t bytes : parts_) width_ += 1 + bytes;
    return true;
}

// A 4-byte part holding "ab" becomes 1, rank of a, rank of b, 0, 0. The leading 0 of a blank sorts
// it before an empty text, which begins with 1.
void KeyOrder::Make(const uint8_t* key, uint8_t* out) const {
    const uint8_t* ranks = CaseBlindRanks();
    for (const uint32_t bytes : parts_) {
        const bool blank = (key[0] & kBlankFlag) != 0;
        *out++ = blank ? 0 : 1;
        const uint8_t* text = key + 1;
        uint32_t i = 0;
        if (!blank)
            for (; i < bytes && text[i] != 0; ++i) out[i] = ranks[text[i]];
        // For a blank i is still 0, so the whole part is cleared and all blanks get the same form
        // whatever bytes follow the flag. Bytes after a text's NUL are dropped likewise.
        std::memset(out + i, 0, bytes - i);
        out += bytes;
        key += 1 + bytes;
    }
}

// The pointers in `order` point into `keys`, which must stay unchanged while they are used.
void SortDistinctKeys(const uint8_t* keys, size_t count, uint32_t keySize, const ExpressionList* keyList,
                      const KeyOrder& form, std::vector<const uint8_t*>* order, std::vector<uint8_t>* forms) {
    const auto byList = [&] {
        order->resize(count);
        for (size_t k = 0; k < count; ++k) (*order)[k] = keys + k * keySize;
        std::sort(order->begin(), order->end(),
                  [&](const uint8_t* a, const uint8_t* b) { return exprCmpValS(a, b, keyList) < 0; });
        order->erase(std::unique(order->begin(), order->end(),
                                 [&](const uint8_t* a, const uint8_t* b) { return exprCmpValS(a, b, keyList) == 0; }),
                     order->end());
        forms->clear();
    };
    // With fewer than two keys `forms` comes back empty even when the form is usable.
    if (!form.usable() || count < 2) return byList();
    const uint32_t width = form.width();
    std::vector<uint8_t> made(count * width);
    for (size_t k = 0; k < count; ++k) form.Make(keys + k * keySize, made.data() + k * width);
    std::vector<uint32_t> at(count);
    std::iota(at.begin(), at.end(), 0u);
    std::sort(at.begin(), at.end(), [&](uint32_t a, uint32_t b) {
        return std::memcmp(made.data() + size_t{a} * width, made.data() + size_t{b} * width, width) < 0;
    });
    // The neighbours in the list's own order: equal ones are one key; one
    // out of order means the forms do not follow the list, which then sorts.
    order->clear();
    order->reserve(count);
    forms->clear();
    forms->reserve(made.size());
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* key = keys + size_t{at[i]} * keySize;
        if (!order->empty()) {
            const int c = exprCmpValS(order->back(), key, keyList);
            // The last form in `forms` belongs to order->back(), so both comparisons judge the
            // same pair.
            if (c > 0 || (c == 0) != (std::memcmp(forms->data() + forms->size() - width,
                                                   made.data() + size_t{at[i]} * width, width) == 0)) {
                return byList();
            }
            if (c == 0) continue;
        }
        order->push_back(key);
        forms->insert(forms->end(), made.data() + size_t{at[i]} * width, made.data() + size_t{at[i] + 1} * width);
    }
}

}  // namespace qengine::find

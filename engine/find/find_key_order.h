// Join keys whose parts are all texts, in the case-blind order of their
// key list as plain bytes: each character is replaced by its rank in that
// order, so a gather of many keys sorts, and meets an index's entries, with
// memcmp instead of a comparison through the locale per character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ExpressionList;

namespace qengine::find {

class KeyOrder {
public:
    // The layout of a key: the value bytes of each part (a text's NUL
    // counted) and whether every part is a text. False when the keys have
    // no byte form (some part is not a text).
    bool Prepare(const std::vector<uint32_t>& textBytes);
    bool usable() const { return width_ != 0; }
    // Bytes of one key's form.
    uint32_t width() const { return width_; }
    // Writes the form of `key` (a key of the list, flag byte before each
    // part) to `out` (width() bytes): per part 0 for a blank, 1 and the
    // ranks of its characters, zeros after the text's end.
    void Make(const uint8_t* key, uint8_t* out) const;

private:
    std::vector<uint32_t> parts_;
    uint32_t width_ = 0;
};

// The ranks of the characters 1..255 in the case-blind order (0 for NUL):
// two characters the order holds equal share a rank.
const uint8_t* CaseBlindRanks();

// Puts in `order` pointers to `count` keys (of `keySize` bytes one after
// another at `keys`) sorted by `keyList`, each key once. With a usable
// `form` the keys are sorted by their byte forms, which `forms` receives in
// the same order (width() bytes each); the sorted neighbours are checked
// with the list's own comparison, and when that disagrees the keys are
// sorted by it instead and `forms` comes back empty.
void SortDistinctKeys(const uint8_t* keys, size_t count, uint32_t keySize, const ExpressionList* keyList,
                      const KeyOrder& form, std::vector<const uint8_t*>* order, std::vector<uint8_t>* forms);

}  // namespace qengine::find

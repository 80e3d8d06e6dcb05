/*
 * Turns typed passwords into fixed 17-byte values, packs two of them with their checks into the
 * table file's password block, and derives the byte transform from the table password. Parsing
 * accepts a value only if its check matches and its length byte is valid, and the comparisons then
 * work on those values. The same stored bytes feed the key, so the mask, the layout and the mixing
 * must stay as they are for existing files to remain readable. No state is kept between calls.
 */
#include "table_password.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "byte_order.h"
#include "own_index_layout.h"
#include "platform/win_text.h"

namespace lqdbf {
namespace {

constexpr uint8_t kCharacterMask = 0x5A;
constexpr char kBlockMarker[12] = "VLMR-PASSWD";   // 11 bytes in the block
constexpr uint32_t kMarkerSize = 11;
// The parts adjoin: marker 0-10, read-only check 11-28, read-only value 29-45, table check 46-63,
// table value 64-80, which makes 81 bytes.
constexpr uint32_t kReadOnlyCheckAt = 11;
constexpr uint32_t kReadOnlyAt = 29;
constexpr uint32_t kTableCheckAt = 46;
constexpr uint32_t kTableAt = 64;

bool HasCharacters(const PasswordValue& v) { return v[0] >= 1 && v[0] <= kPasswordMaxLength; }

uint8_t UpperPlain(uint8_t stored) {
    char c = static_cast<char>(stored ^ kCharacterMask);
    CharUpperBuffA(&c, 1);
    return static_cast<uint8_t>(c);
}

PasswordValue ReadChecked(const uint8_t* check, const uint8_t* value) {
    PasswordValue v;
    std::memcpy(v.data(), value, v.size());
    const auto expected = PasswordCheck(v);
    if (std::memcmp(expected.data(), check, expected.size()) != 0) return PasswordValue{};
    // The check does not cover the length byte, so it is tested on its own. A length such as 40
    // reads as unset, which keeps later loops inside the 17 bytes.
    if (v[0] != kPasswordUnset && v[0] != kPasswordEmpty && !HasCharacters(v)) return PasswordValue{};
    return v;
}

}  // namespace

PasswordValue MakePasswordValue(const std::string& text) {
    PasswordValue v{};
    const size_t n = std::min<size_t>(text.size(), kPasswordMaxLength);
    if (n == 0) {
        v[0] = kPasswordEmpty;
        return v;
    }
    v[0] = static_cast<uint8_t>(n);
    char upper[kPasswordMaxLength];
    std::memcpy(upper, text.data(), n);
    CharUpperBuffA(upper, static_cast<DWORD>(n));
    // "ab" gives length 2, then 0x41 ^ 0x5A = 0x1B and 0x42 ^ 0x5A = 0x18; the unused bytes stay
    // 0.
    for (size_t i = 0; i < n; ++i) v[i + 1] = static_cast<uint8_t>(upper[i]) ^ kCharacterMask;
    return v;
}

bool PasswordsEqual(const PasswordValue& a, const PasswordValue& b) {
    if (a[0] != b[0]) return false;
    if (!HasCharacters(a)) return true;
    for (uint32_t i = 1; i <= a[0]; ++i)
        if (UpperPlain(a[i]) != UpperPlain(b[i])) return false;
    return true;
}

bool PasswordOpens(const PasswordValue& stored, const PasswordValue& given) {
    return stored[0] != kPasswordUnset && PasswordsEqual(stored, given);
}

std::array<uint8_t, kPasswordCheckSize> PasswordCheck(const PasswordValue& value) {
    RecordChecksum sum{};
    // The checksum skips its first byte as it skips a record's deletion flag.
    AddToChecksum(sum, 0, value.data(), static_cast<uint32_t>(value.size()), +1);
    std::array<uint8_t, kPasswordCheckSize> out{};
    for (size_t i = 0; i < sum.size(); ++i) bytes::Put16(out.data() + 2 * i, sum[i]);
    return out;
}

TablePasswords ParsePasswordBlock(const uint8_t block[kPasswordBlockSize]) {
    TablePasswords p;
    if (std::memcmp(block, kBlockMarker, kMarkerSize) != 0) return p;
    p.readOnly = ReadChecked(block + kReadOnlyCheckAt, block + kReadOnlyAt);
    p.table = ReadChecked(block + kTableCheckAt, block + kTableAt);
    return p;
}

void BuildPasswordBlock(const TablePasswords& passwords, uint8_t block[kPasswordBlockSize]) {
    // An unset value is written with its own matching check, so it reads back as unset.
    std::memset(block, 0, kPasswordBlockSize);
    std::memcpy(block, kBlockMarker, kMarkerSize);
    const auto readOnlyCheck = PasswordCheck(passwords.readOnly);
    const auto tableCheck = PasswordCheck(passwords.table);
    std::memcpy(block + kReadOnlyCheckAt, readOnlyCheck.data(), kPasswordCheckSize);
    std::memcpy(block + kReadOnlyAt, passwords.readOnly.data(), passwords.readOnly.size());
    std::memcpy(block + kTableCheckAt, tableCheck.data(), kPasswordCheckSize);
    std::memcpy(block + kTableAt, passwords.table.data(), passwords.table.size());
}

ScrambleKey ScrambleKeyFor(const PasswordValue& tablePassword) {
    if (!HasCharacters(tablePassword)) return ScrambleKey{};
    // A fixed mixing of the length and the stored characters.
    uint32_t mix = 0x9E37u ^ tablePassword[0];
    for (uint32_t i = 1; i <= tablePassword[0]; ++i) mix = mix * 31u + tablePassword[i];
    ScrambleKey key;
    // For a stored length of 1 and byte 0x1B, mix is 0x1328A5: the mask is 0xA5 ^ 0x28 ^ 0x13 =
    // 0x9E and the rotation 1 + 1 = 2. Adding 1 keeps the rotation of a real password off 0, the
    // value for no transform.
    key.mask = static_cast<uint8_t>(mix ^ (mix >> 8) ^ (mix >> 16));
    key.rotation = static_cast<uint8_t>(1 + (mix >> 3) % 7);
    return key;
}

void Scramble(const ScrambleKey& key, uint8_t* bytes, size_t size) {
    if (key.rotation == 0) return;
    const unsigned r = key.rotation;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i] ^ key.mask;
        // With mask 0x0F and rotation 1, 0x81 becomes 0x8E and then 0x1D. Unscramble rotates back
        // first and removes the mask last.
        bytes[i] = static_cast<uint8_t>((b << r) | (b >> (8 - r)));
    }
}

void Unscramble(const ScrambleKey& key, uint8_t* bytes, size_t size) {
    if (key.rotation == 0) return;
    const unsigned r = key.rotation;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = static_cast<uint8_t>((bytes[i] >> r) | (bytes[i] << (8 - r)));
        bytes[i] = b ^ key.mask;
    }
}

}  // namespace lqdbf

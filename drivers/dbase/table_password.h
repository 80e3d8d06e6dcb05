// Table passwords: the 17-byte password value, the password block a
// password-protected table file carries after its field descriptors, and
// the byte transform that protects its records and memo text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lqdbf {

// Byte 0: number of characters (1-16), 255 for an empty entry, 0 for no
// password; bytes 1-16: the characters upper-cased and masked.
using PasswordValue = std::array<uint8_t, 17>;
inline constexpr uint8_t kPasswordUnset = 0;
inline constexpr uint8_t kPasswordEmpty = 255;
inline constexpr uint32_t kPasswordMaxLength = 16;

inline constexpr uint32_t kPasswordBlockSize = 81;
inline constexpr uint32_t kPasswordCheckSize = 18;

// The value of typed text (at most 16 characters are taken; none: empty entry).
PasswordValue MakePasswordValue(const std::string& text);
// Equal lengths, and either both unset, both empty, or the same characters
// regardless of case.
bool PasswordsEqual(const PasswordValue& a, const PasswordValue& b);
// A given value opens a stored password: never when none is stored, so that
// an unset password cannot be met by an unset or empty answer.
bool PasswordOpens(const PasswordValue& stored, const PasswordValue& given);
// The check value stored before a value in the password block.
std::array<uint8_t, kPasswordCheckSize> PasswordCheck(const PasswordValue& value);

struct TablePasswords {
    PasswordValue readOnly{};
    PasswordValue table{};
};
// Reads the block: a block without its marker holds no passwords, a value
// whose check value does not match reads as unset.
TablePasswords ParsePasswordBlock(const uint8_t block[kPasswordBlockSize]);
void BuildPasswordBlock(const TablePasswords& passwords, uint8_t block[kPasswordBlockSize]);

// The per-table transform: each protected byte is (plain XOR mask) rotated
// left by `rotation` (1-7) within its 8 bits.
struct ScrambleKey {
    uint8_t mask = 0;
    uint8_t rotation = 0;   // 0: no transform
};
ScrambleKey ScrambleKeyFor(const PasswordValue& tablePassword);
void Scramble(const ScrambleKey& key, uint8_t* bytes, size_t size);
void Unscramble(const ScrambleKey& key, uint8_t* bytes, size_t size);

}  // namespace lqdbf

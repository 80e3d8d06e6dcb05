// The byte layouts of memo values: soft line breaks, the value signature,
// block counts, block headers and the picture header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lqdbf {

enum class MemoLayout { Dbase3, Dbase4, Fox };

inline constexpr uint32_t kDbtBlockSize = 512;
inline constexpr uint32_t kSoftLineLimit = 65;
inline constexpr uint8_t kSoftBreak[2] = {0x8D, 0x0A};
inline constexpr uint32_t kPictureHeaderSize = 80;
inline constexpr uint32_t kBlockHeaderSize = 8;
inline constexpr uint32_t kDbase4PictureLength = 24;
inline constexpr uint32_t kFoxPictureLength = 16;
inline constexpr uint8_t kMemoEnd = 0x1A;

using MemoSignature = std::array<uint8_t, 16>;

// Breaks every line longer than 65 characters after its last blank or tab
// within the first 65 (after the 65th when there is none).
std::vector<uint8_t> InsertSoftBreaks(const uint8_t* text, uint32_t length);
// Removes every 0x8D 0x0A pair.
void RemoveSoftBreaks(std::vector<uint8_t>* text);

// Adds stored bytes to a text value's signature.
void AddToSignature(MemoSignature* signature, const uint8_t* bytes, size_t size);

// Blocks a value of `length` bytes needs (`length` with soft breaks for
// dBASE text).
uint32_t BlocksNeeded(MemoLayout kind, uint32_t blockSize, uint32_t length, bool picture);

struct PictureHeader {
    uint32_t block = 0;
    uint32_t length = 0;
    uint32_t blocks = 0;
    MemoSignature signature{};   // file time and mix: bytes 64..79
};
std::array<uint8_t, kPictureHeaderSize> BuildPictureHeader(uint32_t block, uint32_t length, uint32_t blocks);
// True when the tag (with the 0x1A unless FoxPro) and the block number match.
bool ParsePictureHeader(const uint8_t* bytes, MemoLayout kind, uint32_t block, PictureHeader* out);


}  // namespace lqdbf

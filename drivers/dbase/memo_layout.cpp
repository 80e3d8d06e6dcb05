/*
 * Converts memo values between plain bytes and their stored form, entirely in memory; reading and
 * writing the memo file is left to the callers. For dBASE text the soft breaks go in first,
 * because the block count must be taken from the lengthened text. A picture gets an 80-byte header
 * that the parser later checks and reads back, so the offsets in those two functions must change
 * together. The mix that goes into a picture's signature is the one thing kept between calls.
 */
#include "memo_layout.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "dbf_header.h"
#include "platform/win_system.h"

namespace lqdbf {
namespace {

constexpr char kPictureTag[] = "Vellomar Picture";
constexpr size_t kTagLength = 16;

uint32_t CeilDiv(uint64_t a, uint32_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

// One mix for the whole driver, renewed with every picture written.
uint32_t NextMix() {
    static uint32_t mix = 0;
    // Feeding the last mix back in makes two pictures stamped in the same tick normally differ;
    // the sum wraps at 32 bits.
    mix = GetTickCount() + 113u * mix;
    return mix;
}

}  // namespace

std::vector<uint8_t> InsertSoftBreaks(const uint8_t* text, uint32_t length) {
    std::vector<uint8_t> out;
    out.reserve(length + length / 32 + 2);
    uint32_t lineStart = 0;
    // Running on to i == length treats the end of the text as a line end, so a last line without a
    // newline is broken too.
    for (uint32_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '\n' && text[i] != '\r') continue;
        // The line is [lineStart, i); break it into pieces of at most 65.
        uint32_t at = lineStart;
        while (i - at > kSoftLineLimit) {
            uint32_t cut = at + kSoftLineLimit;
            // If the last blank of a 70-character line's first 65 is the 60th, the cut falls after
            // it and the remaining 10 characters fit. The blank is kept, so removing the pair
            // restores the line.
            for (uint32_t k = at + kSoftLineLimit; k > at; --k) {
                if (text[k - 1] == ' ' || text[k - 1] == '\t') {
                    cut = k;
                    break;
                }
            }
            out.insert(out.end(), text + at, text + cut);
            out.insert(out.end(), kSoftBreak, kSoftBreak + 2);
            at = cut;
        }
        out.insert(out.end(), text + at, text + std::min(i + 1, length));
        lineStart = i + 1;
    }
    return out;
}

void RemoveSoftBreaks(std::vector<uint8_t>* text) {
    std::vector<uint8_t>& t = *text;
    size_t w = 0;
    for (size_t r = 0; r < t.size(); ++r) {
        if (t[r] == kSoftBreak[0] && r + 1 < t.size() && t[r + 1] == kSoftBreak[1]) {
            ++r;
            continue;
        }
        t[w++] = t[r];
    }
    t.resize(w);
}

void AddToSignature(MemoSignature* signature, const uint8_t* bytes, size_t size) {
    MemoSignature& s = *signature;
    for (size_t i = 0; i < size; ++i) {
        // The oldest byte leaves the front, is added to the new one modulo 256 and goes to the
        // back. The result depends on the byte order, not on how the bytes are split over calls.
        const uint8_t first = s[0];
        std::memmove(s.data(), s.data() + 1, s.size() - 1);
        s[s.size() - 1] = static_cast<uint8_t>(first + bytes[i]);
    }
}

uint32_t BlocksNeeded(MemoLayout kind, uint32_t blockSize, uint32_t length, bool picture) {
    if (length == 0) return 0;
    switch (kind) {
        case MemoLayout::Dbase3:
            return CeilDiv(static_cast<uint64_t>(length) + (picture ? kPictureHeaderSize : 1), kDbtBlockSize);
        case MemoLayout::Dbase4:
            return CeilDiv(static_cast<uint64_t>(length) + (picture ? kPictureHeaderSize : 0) + kBlockHeaderSize,
                           blockSize);
        case MemoLayout::Fox:
            // Rounds up with the 8-byte block header included: at block size 64, 56 bytes give 63
            // / 64 + 1 = 1 block and 57 give 2. For a picture, 87 is 80 + 8 - 1.
            return static_cast<uint32_t>((static_cast<uint64_t>(length) + (picture ? 87 : 7)) / blockSize + 1);
    }
    return 0;
}

std::array<uint8_t, kPictureHeaderSize> BuildPictureHeader(uint32_t block, uint32_t length, uint32_t blocks) {
    std::array<uint8_t, kPictureHeaderSize> h{};
    std::memcpy(h.data(), kPictureTag, kTagLength);
    h[16] = kMemoEnd;
    bytes::Put32(&h[52], block);
    bytes::Put32(&h[56], length);
    bytes::Put32(&h[60], blocks);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME when{};
    // The conversion applies no time zone, so the stored file time is local time.
    SystemTimeToFileTime(&now, &when);
    bytes::Put32(&h[64], when.dwLowDateTime);
    bytes::Put32(&h[68], when.dwHighDateTime);
    bytes::Put32(&h[72], NextMix());
    return h;
}

bool ParsePictureHeader(const uint8_t* bytes, MemoLayout kind, uint32_t block, PictureHeader* out) {
    if (std::memcmp(bytes, kPictureTag, kTagLength) != 0) return false;
    if (kind != MemoLayout::Fox && bytes[16] != kMemoEnd) return false;
    // A header that names another block does not belong to this value. `out` is untouched whenever
    // the answer is false.
    if (bytes::Get32(bytes + 52) != block) return false;
    out->block = block;
    out->length = bytes::Get32(bytes + 56);
    out->blocks = bytes::Get32(bytes + 60);
    std::memcpy(out->signature.data(), bytes + 64, out->signature.size());
    return true;
}

}  // namespace lqdbf

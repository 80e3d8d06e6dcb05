/*
 * Scrambles and restores blocks in 256-byte units with three lookup tables and two key bytes, and
 * derives two 16-bit check words from a password. The functions ending in With do the work on the
 * tables they are given; the shorter names pass kFormatTables. Each encrypt and decrypt pair
 * computes the same positions and the same XOR bytes, so one undoes the other given equal keys
 * and, for blocks, an equal block number. Input and output must be separate buffers.
 */
#include "px_cipher.h"

#include <cstring>

#include "px_status.h"

namespace lqpdx {

namespace {

#include "px_cipher_tables.inc"

inline uint8_t TableAt(const uint8_t* table, int index) { return table[index & 0xFF]; }

// Anything under 256 bytes, even 0, counts as one full unit, so both buffers need at least 256
// bytes. A remainder is not processed: 700 gives 2 units.
size_t Units(size_t size) { return size < 256 ? 1 : size / 256; }

// One mixing step of the password derivation.
void Mix(const PxCipherTables& t, const uint8_t* p, const uint8_t positions[4], uint8_t* q) {
    const uint8_t a1 = p[positions[0]], a2 = p[positions[1]], a3 = p[positions[2]], a4 = p[positions[3]];
    // p is read at table-driven positions, so q must be another array.
    for (int i = 255; i >= 0; --i) {
        const uint8_t o = TableAt(t.t2, i + a4);
        q[i] = static_cast<uint8_t>(p[o] ^ TableAt(t.t1, o + a1) ^ TableAt(t.t2, i + a2) ^ TableAt(t.t3, i + a3));
    }
}

}  // namespace

bool PxCipherAvailable() { return kCipherDerived; }

const PxCipherTables& PxFormatCipherTables() { return kFormatTables; }

void PxEncryptBlockWith(const PxCipherTables& t, const uint8_t* in, uint8_t* out, size_t size, uint8_t kH, uint8_t kL,
                        uint32_t block) {
    for (size_t u = 0; u < Units(size); ++u) {
        const uint8_t* src = in + 256 * u;
        uint8_t* dst = out + 256 * u;
        for (int j = 0; j < 256; ++j) {
            // Byte j moves to p: with t3[j] = 10 and block 12, p is -2 & 0xFF = 254. t3 must be a
            // permutation, otherwise two bytes would land on one place and leave another
            // unwritten.
            const int p = (t.t3[j] - static_cast<int>(block)) & 0xFF;
            dst[p] = static_cast<uint8_t>(src[j] ^ TableAt(t.t3, static_cast<int>(u) + p) ^ TableAt(t.t2, p + kH) ^ TableAt(t.t1, kL + j));
        }
    }
}

void PxDecryptBlockWith(const PxCipherTables& t, const uint8_t* in, uint8_t* out, size_t size, uint8_t kH, uint8_t kL,
                        uint32_t block) {
    for (size_t u = 0; u < Units(size); ++u) {
        const uint8_t* src = in + 256 * u;
        uint8_t* dst = out + 256 * u;
        for (int j = 0; j < 256; ++j) {
            const int p = (t.t3[j] - static_cast<int>(block)) & 0xFF;
            dst[j] = static_cast<uint8_t>(src[p] ^ TableAt(t.t3, static_cast<int>(u) + p) ^ TableAt(t.t2, p + kH) ^ TableAt(t.t1, kL + j));
        }
    }
}

// The key bytes come as kL, kH here, the reverse of the block functions; a swapped call still
// compiles.
void PxEncryptMemoWith(const PxCipherTables& t, const uint8_t* in, uint8_t* out, size_t size, uint8_t kL, uint8_t kH) {
    for (size_t u = 0; u < Units(size); ++u) {
        const uint8_t* src = in + 256 * u;
        uint8_t* dst = out + 256 * u;
        for (int j = 0; j < 256; ++j) {
            const int c = t.t3[j];
            const int p = (c - kH - 1) & 0xFF;
            dst[p] = static_cast<uint8_t>(src[j] ^ TableAt(t.t3, kL + c - kH) ^ TableAt(t.t2, c - 1) ^ TableAt(t.t1, kL + j));
        }
    }
}

void PxDecryptMemoWith(const PxCipherTables& t, const uint8_t* in, uint8_t* out, size_t size, uint8_t kL, uint8_t kH) {
    for (size_t u = 0; u < Units(size); ++u) {
        const uint8_t* src = in + 256 * u;
        uint8_t* dst = out + 256 * u;
        for (int j = 0; j < 256; ++j) {
            const int c = t.t3[j];
            const int p = (c - kH - 1) & 0xFF;
            dst[j] = static_cast<uint8_t>(src[p] ^ TableAt(t.t3, kL + c - kH) ^ TableAt(t.t2, c - 1) ^ TableAt(t.t1, kL + j));
        }
    }
}

int PxPasswordWordsWith(const PxCipherTables& t, const std::string& password, uint16_t* second, uint16_t* first) {
    if (password.empty()) return PxFail(2011, kPxBadDefinition);
    if (password.size() > 15) return PxFail(2012, kPxBadArgument);
    const size_t len = password.size();
    uint8_t p[256], q[256], r[256];
    // Repeats the password over 256 bytes, so AB becomes ABAB and so on. The empty check above
    // ensures that p[i - len] is already filled.
    for (size_t i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i < len ? password[i] : p[i - len]);
    Mix(t, p, t.first, q);
    *first = static_cast<uint16_t>(q[0] | (q[1] << 8));
    // The loop overwrites q from the front, so q[i - len] already holds its new value and nothing
    // of the first mixing carries over. *first must therefore be taken before it.
    for (size_t i = 0; i < 256; ++i)
        q[i] = static_cast<uint8_t>(i < len ? password[i] : (i ^ t.t1[q[i - len]]));
    Mix(t, q, t.second, r);
    uint8_t even = 0, odd = 0;
    for (int i = 0; i < 256; i += 2) {
        even ^= r[i];
        odd ^= r[i + 1];
    }
    *second = static_cast<uint16_t>(odd << 8 | even);
    return kPxOk;
}

void PxEncryptBlock(const uint8_t* in, uint8_t* out, size_t size, uint8_t kH, uint8_t kL, uint32_t block) {
    PxEncryptBlockWith(kFormatTables, in, out, size, kH, kL, block);
}
void PxDecryptBlock(const uint8_t* in, uint8_t* out, size_t size, uint8_t kH, uint8_t kL, uint32_t block) {
    PxDecryptBlockWith(kFormatTables, in, out, size, kH, kL, block);
}
void PxEncryptMemo(const uint8_t* in, uint8_t* out, size_t size, uint8_t kL, uint8_t kH) {
    PxEncryptMemoWith(kFormatTables, in, out, size, kL, kH);
}
void PxDecryptMemo(const uint8_t* in, uint8_t* out, size_t size, uint8_t kL, uint8_t kH) {
    PxDecryptMemoWith(kFormatTables, in, out, size, kL, kH);
}

int PxPasswordWords(const std::string& password, uint16_t* second, uint16_t* first) {
    // Argument errors come first here too, so a bad password gets the same status with or without
    // tables.
    if (!kCipherDerived) {
        if (password.empty()) return PxFail(2011, kPxBadDefinition);
        if (password.size() > 15) return PxFail(2012, kPxBadArgument);
        return PxFail(2015, kPxCipherUnavailable);
    }
    return PxPasswordWordsWith(kFormatTables, password, second, first);
}

}  // namespace lqpdx

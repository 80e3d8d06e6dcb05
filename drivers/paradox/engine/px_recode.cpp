/*
 * Rewrites a table or memo file under another protection value: each block is read from the
 * source, decrypted with the old key bytes, encrypted with the new ones and written at the same
 * offset of a new target file. The source is only read. A guard object owns both handles and
 * deletes the target unless the copy runs to its end, so an early return leaves no half-written
 * file. A protection of 0 means plain blocks, so the same loops add, change or remove encryption.
 */
#include "px_recode.h"

#include <vector>

#include "byte_order.h"
#include "px_cipher.h"
#include "px_files.h"
#include "px_format.h"
#include "px_memo.h"
#include "px_status.h"

namespace lqpdx {
namespace {

// Both key bytes come from the low 16 bits: 0x12345678 gives 0x78 here and 0x56 from KeyHigh. The
// upper half never reaches the ciphers here.
uint8_t KeyLow(uint32_t protection) { return static_cast<uint8_t>(protection); }
uint8_t KeyHigh(uint32_t protection) { return static_cast<uint8_t>(protection >> 8); }

struct Files {
    HANDLE in = nullptr, out = nullptr;
    std::string target;
    // Set only by a successful Finish; until then the destructor treats an open target as
    // incomplete and deletes it.
    bool done = false;
    ~Files() {
        if (in) PxCloseFile(in);
        if (out) {
            PxCloseFile(out);
            if (!done) PxDeleteFile(target);
        }
    }
    int Open(const std::string& source, const std::string& to) {
        target = to;
        if (const int r = PxOpenFile(source, kOpenShared, &in)) return r;
        if (const int r = PxCreateFile(target, 0, &out)) {
            // With no handle the destructor leaves the target path alone: a file already there was
            // not created by this run.
            out = nullptr;
            return r;
        }
        return kPxOk;
    }
    int Finish() {
        const int r = PxCloseFile(out);
        // Cleared even when the close failed, so the destructor does not close the handle a second
        // time.
        out = nullptr;
        if (r != 0) PxDeleteFile(target);
        done = r == 0;
        return r == 0 ? kPxOk : PxFail(23504, kPxIoError);
    }
};

}  // namespace

int PxProtectionOfPassword(const std::string& password, uint32_t* protection) {
    uint16_t second = 0, first = 0;
    if (const int r = PxPasswordWords(password, &second, &first)) return r;
    *protection = static_cast<uint32_t>(first) | static_cast<uint32_t>(second) << 16;
    return kPxOk;
}

// The old protection comes from the table's own header, which is copied unencrypted with just that
// value replaced.
int PxRecodeTableFile(const std::string& source, const std::string& target, uint32_t protection) {
    Files f;
    if (const int r = f.Open(source, target)) return r;
    uint8_t fixed[hdr::kRefreshSize] = {};
    // A read shorter than the buffer is accepted from kFixedSize bytes up; the rest stays zero.
    if (PxReadAt(f.in, 0, fixed, sizeof fixed) < static_cast<int64_t>(hdr::kFixedSize)) return PxFail(23501, kPxBadArgument);
    const size_t headerSize = bytes::Get16(fixed + hdr::kHeaderSize);
    const size_t blockSize = size_t{fixed[hdr::kBlockSize]} * 1024;
    if (headerSize < hdr::kFixedSize || blockSize == 0 || blockSize > kMaxBlockSize) return PxFail(23502, kPxBadArgument);
    std::vector<uint8_t> head(headerSize);
    if (PxReadAt(f.in, 0, head.data(), static_cast<uint32_t>(headerSize)) != static_cast<int64_t>(headerSize))
        return PxFail(23503, kPxIoError);
    const size_t at = PxProtectionOffset(head.data());
    const uint32_t old = bytes::Get32(head.data() + at);
    bytes::Put32(head.data() + at, protection);
    if (PxWriteAt(f.out, 0, head.data(), static_cast<uint32_t>(headerSize)) != static_cast<int64_t>(headerSize))
        return PxFail(23505, kPxIoError);
    std::vector<uint8_t> block(blockSize), plain(blockSize);
    const int64_t size = PxFileSize(f.in);
    // Blocks count from 1, and the number enters the cipher, so a block must keep its position.
    // With a 2048-byte header and 4096-byte blocks, block 3 lies at 2048 + 2 * 4096 = 10240.
    for (uint32_t n = 1;; ++n) {
        const int64_t offset = static_cast<int64_t>(headerSize) + static_cast<int64_t>(n - 1) * static_cast<int64_t>(blockSize);
        if (offset >= size) break;
        const int64_t got = PxReadAt(f.in, offset, block.data(), static_cast<uint32_t>(blockSize));
        if (got <= 0) return PxFail(23506, kPxIoError);
        // A block cut short (nothing behind its last record) reads as zeros.
        std::fill(block.begin() + got, block.end(), 0);
        if (old != 0) PxDecryptBlock(block.data(), plain.data(), blockSize, KeyHigh(old), KeyLow(old), n);
        else plain = block;
        if (protection != 0) PxEncryptBlock(plain.data(), block.data(), blockSize, KeyHigh(protection), KeyLow(protection), n);
        else block = plain;
        if (PxWriteAt(f.out, offset, block.data(), static_cast<uint32_t>(blockSize)) != static_cast<int64_t>(blockSize))
            return PxFail(23507, kPxIoError);
    }
    return f.Finish();
}

// The caller must supply the old protection, as nothing here reads it from the memo file. The loop
// starts at offset 0, so the header block passes through the cipher too.
int PxRecodeMemoFile(const std::string& source, const std::string& target, uint32_t oldProtection,
                     uint32_t protection) {
    Files f;
    if (const int r = f.Open(source, target)) return r;
    std::vector<uint8_t> block(kMemoBlockSize), plain(kMemoBlockSize);
    const int64_t size = PxFileSize(f.in);
    for (int64_t offset = 0; offset < size; offset += kMemoBlockSize) {
        const int64_t got = PxReadAt(f.in, offset, block.data(), kMemoBlockSize);
        if (got <= 0) return PxFail(23601, kPxIoError);
        // A short last block is padded and written whole: a 5000-byte source gives an 8192-byte
        // target.
        std::fill(block.begin() + got, block.end(), 0);
        // The low key byte goes first here, the reverse of the table block calls.
        if (oldProtection != 0) PxDecryptMemo(block.data(), plain.data(), kMemoBlockSize, KeyLow(oldProtection), KeyHigh(oldProtection));
        else plain = block;
        if (protection != 0) PxEncryptMemo(plain.data(), block.data(), kMemoBlockSize, KeyLow(protection), KeyHigh(protection));
        else block = plain;
        if (PxWriteAt(f.out, offset, block.data(), kMemoBlockSize) != static_cast<int64_t>(kMemoBlockSize))
            return PxFail(23602, kPxIoError);
    }
    return f.Finish();
}

}  // namespace lqpdx

/*
 * Keeps values of varying length in a block file and reuses the blocks they give up. A write has
 * Allocate take blocks from the free list or the end of the file, then stores marker, lengths,
 * stamp and bytes as one record; reads and releases recognise a record by its marker. The list
 * lives only on disk: its head is the first four bytes of the file, read again for every
 * allocation and release. To replace a value, the caller writes the new one, updates its own
 * record and then releases the old block.
 */
#include "px_dbq.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "byte_order.h"
#include "platform/win_files.h"
#include "px_files.h"

namespace lqpdx {
namespace {

constexpr uint16_t kMarker = 0xFFFF;
constexpr size_t kRunRecordSize = 10;

// Adds the 24-byte header and rounds up: 488 bytes give 1023 / 512 = 1 block, 489 give 1024 / 512
// = 2. An empty value takes no block.
uint32_t BlocksFor(uint32_t length) { return length == 0 ? 0 : (length + kDbqBlockSize + 23) / kDbqBlockSize; }

int64_t BlockStart(uint32_t block) { return static_cast<int64_t>(block) * kDbqBlockSize; }

// Records are written without padding, so a partly filled last block counts as used: 636 bytes
// give 2. Block 0 holds the file header, hence at least 1.
uint32_t EndBlock(PxDbqFile* f) {
    const int64_t size = PxFileSize(f->file);
    return size <= 0 ? 1 : static_cast<uint32_t>((size + kDbqBlockSize - 1) / kDbqBlockSize);
}

bool ReadBytes(PxDbqFile* f, int64_t at, void* out, uint32_t size) { return PxReadAt(f->file, at, out, size) == size; }
bool WriteBytes(PxDbqFile* f, int64_t at, const void* in, uint32_t size) {
    return PxWriteAt(f->file, at, in, size) == size;
}

// A process-wide uniqueness value mixed into every stamp.
uint32_t NextUniqueness() {
    static uint32_t counter = 0;
    counter = counter * 113 + static_cast<uint32_t>(std::rand() & 0x7FFF);
    return counter;
}

void Stamp(uint8_t* out) {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::memset(out, 0, 16);
    bytes::Put32(out, static_cast<uint32_t>(now.tv_sec));
    bytes::Put16(out + 4, static_cast<uint32_t>(now.tv_usec / 1000));
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_gmtoff counts seconds east of UTC, so the sign is turned to give minutes west: 3600
    // becomes -60.
    bytes::Put16(out + 6, static_cast<uint32_t>(static_cast<int16_t>(-local.tm_gmtoff / 60)));
    bytes::Put16(out + 8, local.tm_isdst > 0 ? 1 : 0);
    bytes::Put32(out + 12, NextUniqueness());
}

// Blocks of the value record at `block`, or 0 when none starts there.
uint32_t RecordBlocks(PxDbqFile* f, uint32_t block) {
    uint8_t head[kDbqHeaderSize];
    if (block == 0 || !ReadBytes(f, BlockStart(block), head, sizeof head) || bytes::Get16(head) != kMarker) return 0;
    // The stored total includes the header, so this agrees with BlocksFor: a 1000-byte value has a
    // total of 1024 and 2 blocks.
    return (bytes::Get32(head + 4) + kDbqBlockSize - 1) / kDbqBlockSize;
}

// Freed runs go to the front of the list; they are never merged.
int FreeRun(PxDbqFile* f, uint32_t block, uint32_t count) {
    if (count == 0) return 0;
    uint8_t head[4];
    if (!ReadBytes(f, 0, head, 4)) return kDbqReadError;
    uint8_t run[kRunRecordSize] = {};
    bytes::Put32(run + 2, bytes::Get32(head));
    bytes::Put32(run + 6, count);
    // The run is written before the head points to it, so a failure here leaves the list's links
    // as they were. Its zero first word also overwrites the value's marker, so a second release of
    // the block finds no record and frees nothing.
    if (!WriteBytes(f, BlockStart(block), run, sizeof run)) return kDbqWriteError;
    bytes::Put32(head, block);
    return WriteBytes(f, 0, head, 4) ? 0 : kDbqWriteError;
}

// First fit along the list: a run of exactly `count` blocks leaves the list,
// a longer one gives its last blocks, the end of the file gives new ones.
// A list that runs in circles or out of the file answers a read error.
int Allocate(PxDbqFile* f, uint32_t count, uint32_t* block) {
    const uint32_t end = EndBlock(f);
    int64_t link = 0;  // where the link to the current run is kept
    uint8_t word[4];
    if (!ReadBytes(f, 0, word, 4)) return kDbqReadError;
    uint32_t cur = bytes::Get32(word);
    // Each run fills at least one block below `end`, so a sound list reaches its last link within
    // this many steps.
    for (uint32_t steps = 0; steps <= end + 1; ++steps) {
        if (cur == 0) return kDbqReadError;
        // Moving the last link on by `count` claims the new blocks. In a fresh file the link is 1,
        // so a 2-block value gets block 1 and the link becomes 3.
        if (cur >= end) {
            *block = cur;
            bytes::Put32(word, cur + count);
            return WriteBytes(f, link, word, 4) ? 0 : kDbqWriteError;
        }
        uint8_t run[kRunRecordSize];
        if (!ReadBytes(f, BlockStart(cur), run, sizeof run) || bytes::Get16(run) != 0) return kDbqReadError;
        const uint32_t next = bytes::Get32(run + 2), have = bytes::Get32(run + 6);
        if (have == count) {
            *block = cur;
            bytes::Put32(word, next);
            return WriteBytes(f, link, word, 4) ? 0 : kDbqWriteError;
        }
        // Taking the tail leaves the run's start and links alone, so only its count changes: 2
        // blocks from a run of 5 at block 10 give block 13 and leave 3.
        if (have > count) {
            *block = cur + have - count;
            bytes::Put32(word, have - count);
            return WriteBytes(f, BlockStart(cur) + 6, word, 4) ? 0 : kDbqWriteError;
        }
        link = BlockStart(cur) + 2;
        cur = next;
    }
    return kDbqReadError;
}

}  // namespace

int PxDbqCreate(const std::string& path, const std::string& baseName) {
    HANDLE file = nullptr;
    if (PxCreateFile(path, 0, &file) != 0) return kDbqCannotCreate;
    uint8_t head[kDbqHeaderSize] = {};
    bytes::Put32(head, 1);
    std::memcpy(head + 8, baseName.data(), std::min<size_t>(baseName.size(), 9));
    bytes::Put16(head + 18, 258);
    bytes::Put16(head + 20, kDbqBlockSize);
    const bool ok = PxWriteAt(file, 0, head, sizeof head) == sizeof head;
    PxCloseFile(file);
    if (!ok) {
        PxDeleteFile(path);
        return kDbqCannotCreate;
    }
    return 0;
}

int PxDbqOpen(const std::string& path, PxDbqFile** out) {
    *out = nullptr;
    auto* f = new PxDbqFile;
    if (PxOpenFile(path, 0, &f->file) != 0) {
        // When exclusive read and write access fails, a read-only handle is tried; writes and
        // releases then answer -6.
        f->file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f->file == INVALID_HANDLE_VALUE) {
            delete f;
            return kDbqNoFile;
        }
        f->readOnly = true;
    }
    uint8_t head[kDbqHeaderSize];
    if (!ReadBytes(f, 0, head, sizeof head) || bytes::Get16(head + 20) != kDbqBlockSize) {
        PxDbqClose(f);
        return kDbqNoFile;
    }
    *out = f;
    return 0;
}

void PxDbqClose(PxDbqFile* f) {
    if (!f) return;
    if (f->file) PxCloseFile(f->file);
    delete f;
}

int PxDbqRead(PxDbqFile* f, uint32_t block, std::vector<uint8_t>* value, bool* present, uint8_t* stamp) {
    value->clear();
    *present = false;
    uint8_t head[kDbqHeaderSize];
    if (block == 0 || !ReadBytes(f, BlockStart(block), head, sizeof head) || bytes::Get16(head) != kMarker) return 0;
    const uint32_t headerLength = bytes::Get16(head + 2), total = bytes::Get32(head + 4);
    if (headerLength < kDbqHeaderSize || total < headerLength) return kDbqReadError;
    const int64_t size = PxFileSize(f->file);
    // Checked before the buffer is sized, so a damaged length cannot ask for more memory than the
    // file has bytes.
    if (BlockStart(block) + total > size) return kDbqReadError;
    if (stamp) std::memcpy(stamp, head + 8, 16);
    value->resize(total - headerLength);
    if (!value->empty() && !ReadBytes(f, BlockStart(block) + headerLength, value->data(), static_cast<uint32_t>(value->size())))
        return kDbqReadError;
    *present = true;
    return 0;
}

int PxDbqWrite(PxDbqFile* f, const uint8_t* value, uint32_t length, uint32_t* newBlock) {
    if (f->readOnly) return -6;
    const uint32_t need = BlocksFor(length);
    uint32_t block = 0;
    // An empty value touches no block and is named by 0, which PxDbqRead answers as blank.
    int r = need > 0 ? Allocate(f, need, &block) : 0;
    if (r != 0) return r;
    if (need > 0) {
        std::vector<uint8_t> record(kDbqHeaderSize + length);
        bytes::Put16(record.data(), kMarker);
        bytes::Put16(record.data() + 2, kDbqHeaderSize);
        bytes::Put32(record.data() + 4, length + kDbqHeaderSize);
        Stamp(record.data() + 8);
        std::memcpy(record.data() + kDbqHeaderSize, value, length);
        if (!WriteBytes(f, BlockStart(block), record.data(), static_cast<uint32_t>(record.size()))) return kDbqWriteError;
    }
    *newBlock = block;
    return 0;
}

int PxDbqRelease(PxDbqFile* f, uint32_t block) {
    if (f->readOnly) return -6;
    return FreeRun(f, block, RecordBlocks(f, block));
}

}  // namespace lqpdx

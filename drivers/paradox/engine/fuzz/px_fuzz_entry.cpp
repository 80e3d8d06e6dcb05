/*
 * Runs one arbitrary input through the file code, choosing the path by the input's leading bytes.
 * A memo file has its values loaded, freed and stored; an index is paired with a fixed valid
 * table, then searched and changed; other input is opened read-only as a table and walked. The
 * fixed table and its indexes are built once, on first use, kept in memory and also handed out as
 * seeds. Inputs go through temporary files that are removed at the end of each run. Status codes
 * decide only how far a run goes, and PxFuzzOne returns 0 whatever the input.
 */
#include "px_fuzz_entry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_order.h"
#include "px_cache.h"
#include "px_create.h"
#include "px_format.h"
#include "px_memo.h"
#include "px_secondary.h"
#include "px_tree.h"
#include "px_tree_update.h"
#include "px_values.h"

using namespace lqpdx;

namespace {

// The process id keeps processes that run side by side from overwriting each other's files.
std::string FuzzPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/pxfuzz" + std::to_string(getpid()) + ".db";
}

// A table stem without extension: index member names are made from it.
std::string FuzzStem(const char* tag) {
    // Cuts the three characters of ".db": /tmp/pxfuzz42.db with tag "k" becomes /tmp/pxfuzz42k.
    // Code that appends to FuzzPath directly gets names such as /tmp/pxfuzz42.dbk.DB, so the two
    // sets do not collide.
    const std::string path = FuzzPath();
    return path.substr(0, path.size() - 3) + tag;
}

// Decodes entries straight from the input's memory, without a file or a cache. The header comes
// from the input too, so block size and offsets may have odd values; at most four blocks are
// tried.
void ReadIndexEntries(const uint8_t* data, size_t size, const PxHeader& h) {
    const size_t blockSize = h.BlockSize();
    for (uint32_t block = 1; block <= 4; ++block) {
        const int64_t at = h.BlockOffset(block);
        // The whole block must lie inside the input. The sign is tested first because a negative
        // offset would turn into a huge number in the cast.
        if (at < 0 || static_cast<size_t>(at) + blockSize > size) break;
        const uint8_t* b = data + at;
        const int count = PxBlockRecordCount(PxReadBlockHead(b).lastOffset, h);
        for (int slot = 0; slot < count; ++slot) {
            PxIndexEntry e;
            if (PxReadIndexEntry(b, blockSize, h, slot, &e) != 0) break;
            // Reads the last byte the entry claims for its key, so that a memory checker notices a
            // length that runs past the block. The volatile keeps the read from being optimised
            // away, and length 0 is kept from reading key[-1].
            volatile uint8_t sink = e.keyLength > 0 ? e.key[e.keyLength - 1] : 0;
            (void)sink;
        }
    }
}

constexpr int kKeyedRecords = 120;

// Returns an empty vector when the file cannot be opened, which the callers below take to mean
// that it was not made.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return bytes;
    uint8_t chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(in);
    return bytes;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
}

// Keys are the even numbers 0, 2, 4 up to 238, so k = -1 gives -2, below them all, and an odd
// number is a key not yet taken.
std::vector<uint8_t> KeyOf(int k) {
    std::vector<uint8_t> key(8);
    PutNumberField(k * 2.0, key.data());
    return key;
}

// A keyed table of 120 records (key N, value A200) and a three-level tree
// over it, made once: the table every index input is paired with.
struct KeyedPair {
    std::vector<uint8_t> table, index;
    std::vector<uint8_t> secondaryData, secondaryTree;  // index 2, on V
};

const KeyedPair& Keyed() {
    // The static is filled by the first call and only read after that. If creating or opening the
    // table fails, the vectors stay empty and the users of the pair return early.
    static const KeyedPair pair = [] {
        KeyedPair made;
        const std::string stem = FuzzPath() + "k";
        PxCreateRequest r;
        r.kindWord = kKindKeyed;
        r.path = stem + ".DB";
        r.count = 2;
        r.fields = {{"K", "N"}, {"V", "A200"}};
        r.keyList = {1};
        if (PxCreateTableFile(r) != 0) return made;
        PxFileContext* table = nullptr;
        if (PxOpenContext(r.path, PxOpenOptions{}, &table) != 0) return made;
        std::vector<uint8_t> row(table->RecordSize(), 0);
        for (int k = 0; k < kKeyedRecords; ++k) {
            PutNumberField(k * 2.0, row.data());
            // As text, "value 10" sorts before "value 2", so the secondary index has a different
            // order from the primary key.
            PutTextField("value " + std::to_string(k), 200, row.data() + 8);
            PxAppendRecord(table, row.data());
        }
        // The records are flushed before the two indexes are built from them.
        PxFlushTable(table);
        PxCreateRequest i;
        i.source = 1;
        i.kindWord = kKindPrimaryIndex;
        i.path = stem + ".PX";
        i.count = 1;
        i.table = &table->h;
        PxFileContext* index = nullptr;
        if (PxCreateTableFile(i) == 0 && PxOpenContext(i.path, PxOpenOptions{}, &index) == 0) {
            PxWritePrimaryTree(index, table, 3);
            PxCloseContext(index);
        }
        PxSecondary* secondary = nullptr;
        const std::string own = FuzzStem("k");
        if (PxCreateIndexFiles(own, table->h, 2, {1}, false, "", "") == 0 &&
            PxOpenSecondary(own, table->h, 2, PxOpenOptions{}, &secondary) == 0) {
            PxBuildSecondary(table, secondary);
            PxCloseSecondary(secondary);
        }
        PxCloseContext(table);
        // The files are read only after their contexts are closed, so the bytes kept are the
        // finished files. The files themselves are then no longer needed.
        made.table = ReadAll(r.path);
        made.index = ReadAll(i.path);
        made.secondaryData = ReadAll(own + ".X02");
        made.secondaryTree = ReadAll(own + ".Y02");
        std::remove(r.path.c_str());
        std::remove(i.path.c_str());
        std::remove((own + ".X02").c_str());
        std::remove((own + ".Y02").c_str());
        return made;
    }();
    return pair;
}

// An index input beside the fixed table: opened as the driver opens a keyed
// table, searched for every key, and changed by a delete and an add when it
// describes the table.
void FuzzIndex(const uint8_t* data, size_t size) {
    const KeyedPair& pair = Keyed();
    if (pair.table.empty()) return;
    const std::string stem = FuzzPath() + "i";
    WriteAll(stem + ".DB", pair.table.data(), pair.table.size());
    WriteAll(stem + ".PX", data, size);
    PxOpenOptions options;
    options.cacheSize = 4;
    PxFileContext* table = nullptr;
    PxFileContext* index = nullptr;
    // Each test depends on the one before: the index is opened only if the table was, and used
    // only if its header fits the table. The chain can stop with one context open, so each is
    // closed by its own test below.
    if (PxOpenContext(stem + ".DB", options, &table) == 0 && PxOpenContext(stem + ".PX", options, &index) == 0 &&
        PxIndexMatchesTable(index->h, table->h)) {
        const PxKeyOrder order = PxKeyOrderOf(table->h);
        int64_t total = 0;
        PxIndexRecordTotal(index, &total);
        // Takes 18 keys, from k = -1 to 118, which are the numbers -2 to 236 in steps of 14. The
        // step is odd, so the flag k % 2 == 0 changes from one search to the next.
        for (int k = -1; k <= kKeyedRecords; k += 7) {
            uint16_t block = 0;
            int64_t counted = 0;
            const std::vector<uint8_t> key = KeyOf(k);
            PxSearchIndex(index, table, order, key.data(), k % 2 == 0, &block, &counted);
        }
        // The tree is changed only if its counts add up to the table's records. Key 62 exists and
        // is deleted; 63 does not and is added, so both changes fall in the same place in the
        // order.
        if (total == table->h.recordCount) {
            std::vector<uint8_t> row(table->RecordSize(), 0);
            PutNumberField(31 * 2.0, row.data());
            PxDeleteKeyed(index, table, row.data());
            PutNumberField(31 * 2.0 + 1, row.data());
            PxInsertKeyed(index, table, row.data());
        }
    }
    if (index) PxCloseContext(index);
    if (table) PxCloseContext(table);
    std::remove((stem + ".DB").c_str());
    std::remove((stem + ".PX").c_str());
}

// A secondary index input beside the fixed table: a data file (kinds 5
// and 8) with the valid tree, or a tree (kind 4) with the valid data file;
// opened, walked both ways, sought and changed by one entry.
void FuzzSecondary(const uint8_t* data, size_t size, bool isTree) {
    const KeyedPair& pair = Keyed();
    if (pair.secondaryData.empty() || pair.secondaryTree.empty()) return;
    const std::string stem = FuzzStem("s");
    WriteAll(stem + ".DB", pair.table.data(), pair.table.size());
    // Only one of the two index files comes from the input; the other is the valid one, so the
    // input is met by a partner that matches the table.
    if (isTree) {
        WriteAll(stem + ".X02", pair.secondaryData.data(), pair.secondaryData.size());
        WriteAll(stem + ".Y02", data, size);
    } else {
        WriteAll(stem + ".X02", data, size);
        WriteAll(stem + ".Y02", pair.secondaryTree.data(), pair.secondaryTree.size());
    }
    PxOpenOptions options;
    options.cacheSize = 4;
    PxFileContext* table = nullptr;
    PxSecondary* s = nullptr;
    if (PxOpenContext(stem + ".DB", options, &table) == 0 &&
        PxOpenSecondary(stem, table->h, 2, options, &s) == 0) {
        for (int step : {1, -1}) {
            PxIndexPos pos;
            // The input's links may form a ring. Twice the number of records, 240 steps, bounds
            // the walk in each direction.
            for (int n = 0; n < 2 * kKeyedRecords && PxIndexStep(s, &pos, step) == 0; ++n) PxIndexAt(s, pos);
        }
        // The entry's size follows the record size in the opened index's header, which may come
        // from the input.
        std::vector<uint8_t> row(table->RecordSize(), 0), entry(s->data->RecordSize());
        for (int k = -1; k <= kKeyedRecords; k += 13) {
            PutTextField("value " + std::to_string(k), 200, row.data() + 8);
            PutNumberField(k * 2.0, row.data());
            PxMakeIndexEntry(table->h, *s, row.data(), 1, entry.data());
            PxIndexPos pos;
            PxIndexSeek(s, entry.data(), 1, k % 2 == 0, &pos);
        }
        // The entry still holds the last value of the loop, k = 116, which is a record of the
        // table. It is removed and put back only if the index claims as many entries as the table
        // has records.
        if (s->data->h.recordCount == table->h.recordCount) {
            PxSecondaryRemove(s, entry.data());
            PxSecondaryAdd(s, entry.data());
        }
    }
    PxCloseSecondary(s);
    if (table) PxCloseContext(table);
    for (const char* ext : {".DB", ".X02", ".Y02"}) std::remove((stem + ext).c_str());
}

}  // namespace

// A valid index to start from; the first call builds the fixed table and its indexes.
std::vector<uint8_t> PxFuzzIndexSeed() { return Keyed().index; }

std::vector<uint8_t> PxFuzzSecondarySeed(bool tree) {
    return tree ? Keyed().secondaryTree : Keyed().secondaryData;
}

namespace {

constexpr int kFuzzFieldWidth = 20;

// The references a memo file's own blocks suggest: every piece of a shared
// block and every block that says it starts a value.
std::vector<std::vector<uint8_t>> MemoFields(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> fields;
    // Starts behind the header block, and 16 bytes must remain for the fields read below. The cap
    // of 64 is tested between blocks, so the pieces of one shared block may go past it.
    for (size_t at = kMemoBlockSize; at + 16 <= size && fields.size() < 64; at += kMemoBlockSize) {
        std::vector<uint8_t> f(kFuzzFieldWidth, 0);
        PxBlobRef ref;
        if (data[at] == 2) {
            // The low byte of the offset tells the two forms apart: 255 for a value with blocks of
            // its own, the entry's number for a piece of a shared block.
            ref = {static_cast<uint32_t>(at) | 255, bytes::Get32(data + at + 3), bytes::Get16(data + at + 7)};
            PxPutBlobRef(ref, f.data(), kFuzzFieldWidth);
            fields.push_back(f);
        } else if (data[at] == 3) {
            for (int i = 0; i < kMemoPieceEntries && at + 12 + 5 * i + 5 <= size; ++i) {
                const uint8_t* e = data + at + 12 + 5 * i;
                if (e[0] == 0) continue;
                // e[1] counts units of 16 bytes and e[4] gives the bytes used in the last one, 0
                // meaning all of it. With e[1] = 3 and e[4] = 5 the length is 48 - 11 = 37.
                ref = {static_cast<uint32_t>(at) | static_cast<uint32_t>(i), e[1] * 16u - (e[4] ? 16u - e[4] : 0u),
                       bytes::Get16(e + 2)};
                PxPutBlobRef(ref, f.data(), kFuzzFieldWidth);
                fields.push_back(f);
            }
        }
    }
    return fields;
}

// A memo file: its values read, freed and new ones stored, through the
// header's free list and the blocks it names.
void FuzzMemo(const uint8_t* data, size_t size) {
    const std::string path = FuzzPath() + ".mb";
    WriteAll(path, data, size);
    PxMemoFile* mf = nullptr;
    if (PxMemoOpen(path, false, false, 0, 0, &mf) == 0) {
        const std::vector<std::vector<uint8_t>> fields = MemoFields(data, size);
        std::vector<uint8_t> value;
        for (const auto& f : fields) PxBlobLoad(mf, f.data(), kFuzzFieldWidth, &value);
        // Frees every other value, so freed space lies between values still in place when the new
        // ones look for room.
        for (size_t i = 0; i < fields.size(); i += 2) PxBlobRelease(mf, fields[i].data(), kFuzzFieldWidth);
        // Must be as long as the largest length below, since the store reads that many bytes from
        // it.
        const std::vector<uint8_t> fresh(5000, 0x5A);
        for (uint32_t length : {40u, 700u, 2100u, 5000u}) {
            std::vector<uint8_t> f(kFuzzFieldWidth, 0);
            if (PxBlobStore(mf, fresh.data(), length, kFuzzFieldWidth, f.data()) == 0)
                PxBlobLoad(mf, f.data(), kFuzzFieldWidth, &value);
        }
        PxMemoClose(mf);
    }
    std::remove(path.c_str());
}

// Needs nine bytes or more, so the bytes tested are there. PxFuzzOne asks this before it parses a
// table header, since a memo file has a different one.
bool LooksLikeMemoFile(const uint8_t* data, size_t size) {
    return size > 8 && data[0] == 0 && data[5] == 0x82 && data[6] == 0x73;
}

}  // namespace

std::vector<uint8_t> PxFuzzMemoSeed() {
    const std::string stem = FuzzPath() + "m";
    std::vector<uint8_t> bytes;
    // Takes the table's name, while the file it makes is the one opened below with the extension
    // .MB.
    if (PxCreateMemoFile(stem + ".DB") != 0) return bytes;
    PxMemoFile* mf = nullptr;
    if (PxMemoOpen(stem + ".MB", false, false, 0, 0, &mf) == 0) {
        const std::vector<uint8_t> value(9000, 0x33);
        std::vector<std::vector<uint8_t>> fields;
        for (uint32_t length : {11u, 100u, 2032u, 2033u, 9000u, 300u, 50u}) {
            fields.emplace_back(kFuzzFieldWidth, 0);
            PxBlobStore(mf, value.data(), length, kFuzzFieldWidth, fields.back().data());
        }
        // Frees the second and fifth values, of 100 and 9000 bytes, so the seed holds freed space
        // as well as live values.
        PxBlobRelease(mf, fields[1].data(), kFuzzFieldWidth);
        PxBlobRelease(mf, fields[4].data(), kFuzzFieldWidth);
        PxMemoClose(mf);
        bytes = ReadAll(stem + ".MB");
    }
    std::remove((stem + ".MB").c_str());
    return bytes;
}

int PxFuzzOne(const uint8_t* data, size_t size) {
    if (LooksLikeMemoFile(data, size)) {
        FuzzMemo(data, size);
        return 0;
    }
    PxHeader h;
    // A header that does not parse skips only this part. The kind byte is looked at again below,
    // so the file still reaches the open functions, which have to refuse it themselves.
    if (PxParseHeader(data, size, &h) == 0) {
        for (int i = 0; i < h.fieldCount; ++i) {
            const PxField* f;
            PxLookupField(h, i, &f);
        }
        ReadIndexEntries(data, size, h);
    }
    if (size > hdr::kKind && data[hdr::kKind] == kKindPrimaryIndex) {
        FuzzIndex(data, size);
        return 0;
    }
    if (size > hdr::kKind && (PxIsMaintainedKind(data[hdr::kKind]) || data[hdr::kKind] == kKindSecondaryTree)) {
        FuzzSecondary(data, size, data[hdr::kKind] == kKindSecondaryTree);
        return 0;
    }
    const std::string path = FuzzPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    PxOpenOptions options;
    options.cacheSize = 3;
    options.readOnly = true;
    PxFileContext* ctx = nullptr;
    if (PxOpenContext(path, options, &ctx) == 0) {
        long rows = 0;
        // Adds up the first byte of each record, so every record's memory is really read; rows is
        // a sum and not a count. The lambda captures nothing and gets its total through the void
        // pointer.
        PxWalkChain(ctx, [](const uint8_t* record, void* n) { *static_cast<long*>(n) += record[0]; }, &rows);
        PxCloseContext(ctx);
    }
    std::remove(path.c_str());
    return 0;
}

// The block cache and the record-block writes: splits, appends, deletes,
// write-back, flush and the change-counter refresh.
#include <gtest/gtest.h>

#include <cstring>

#include "byte_order.h"
#include "px_cache.h"
#include "px_fixture.h"
#include "px_status.h"
#include "px_values.h"

using namespace lqpdx;

namespace {

// A record of the test table (one A255 and one A26 field: 7 per 2 KB block)
// whose alpha field holds `text`.
std::vector<uint8_t> Row(const PxFileContext* ctx, const std::string& text) {
    // The buffer starts as zeros, so the second field, which no test fills, stays blank.
    std::vector<uint8_t> r(ctx->RecordSize(), 0);
    PutTextField(text, 255, r.data());
    return r;
}

// Collects the first field of every record in chain order. The lambda captures nothing and reaches
// the vector through the user pointer. A failed walk is recorded by EXPECT_EQ and the rows
// gathered so far are still returned.
std::vector<std::string> Walk(PxFileContext* ctx) {
    std::vector<std::string> rows;
    EXPECT_EQ(PxWalkChain(
                  ctx, [](const uint8_t* rec, void* user) {
                      static_cast<std::vector<std::string>*>(user)->push_back(GetTextField(rec, 255));
                  },
                  &rows),
              0);
    return rows;
}

// The caller owns the returned context and has to close it. The check is an EXPECT because gtest's
// ASSERT macros only work in functions returning void.
PxFileContext* SevenPerBlock(const PxTempFolder& folder, int cacheSize = 8) {
    // A record takes 255 + 26 = 281 bytes. A 2048-byte block less its 6-byte header leaves 2042
    // bytes, and 2042 / 281 gives 7 whole records.
    PxFileContext* ctx = CreateAndOpen(folder.File("T.DB"), {{"Text", "A255"}, {"More", "A26"}}, kKindUnkeyed, cacheSize);
    EXPECT_EQ(ctx->h.RecordsPerBlock(), 7);
    return ctx;
}

}  // namespace

// A full block has to split when a record goes into its middle. With r0 to r6 and position 5, r0
// to r3 stay and r4, new, r5, r6 form block 2.
TEST(PxCache, SplitOfSevenRecordsAtFive) {
    PxTempFolder folder;
    PxFileContext* ctx = SevenPerBlock(folder);
    for (int i = 0; i < 7; ++i) ASSERT_EQ(PxAppendRecord(ctx, Row(ctx, "r" + std::to_string(i)).data()), 0);
    ASSERT_EQ(ctx->h.totalBlocks, 1);
    // Makes block 1 the current block, so that currentDesc below describes the block to insert
    // into.
    ASSERT_EQ(PxReadDataBlock(ctx, 1, 1, 0), 0);
    PxInsertReport report;
    ASSERT_EQ(PxInsertIntoBlock(ctx, ctx->currentDesc, Row(ctx, "new").data(), 5, &report), 0);
    EXPECT_TRUE(report.newBlock);
    EXPECT_EQ(report.newBlockNumber, 2);
    EXPECT_EQ(report.targetCount, 4);  // four stay
    EXPECT_EQ(report.newCount, 4);     // three moved plus the new record
    EXPECT_EQ(ctx->currentBlock, 2);
    // The current position follows the inserted record into the new block: r4 is at offset 0, the
    // new record at offset 281.
    EXPECT_EQ(ctx->currentOffset, 1 * ctx->RecordSize());  // the new record at position 1
    EXPECT_EQ(Walk(ctx), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "new", "r5", "r6"}));
    EXPECT_EQ(ctx->h.lastBlock, 2);
    EXPECT_EQ(ctx->h.recordCount, 8);
    // Closing and opening again drops the cached state, so the checks that follow see what reached
    // the disk.
    ASSERT_EQ(PxCloseContext(ctx), 0);
    PxOpenOptions options;
    ASSERT_EQ(PxOpenContext(folder.File("T.DB"), options, &ctx), 0);
    EXPECT_EQ(ctx->h.recordCount, 8);
    EXPECT_EQ(ctx->h.blocksInUse, 2);
    EXPECT_EQ(Walk(ctx), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "new", "r5", "r6"}));
    PxCloseContext(ctx);
}

// Position 7 in a block of seven lies behind its last record. Instead of splitting four and four,
// the insert leaves the block alone and gives the new record a block of its own.
TEST(PxCache, AppendAfterAFullLastBlockMovesNothing) {
    PxTempFolder folder;
    PxFileContext* ctx = SevenPerBlock(folder);
    for (int i = 0; i < 7; ++i) ASSERT_EQ(PxAppendRecord(ctx, Row(ctx, "r" + std::to_string(i)).data()), 0);
    ASSERT_EQ(PxReadDataBlock(ctx, 1, 1, 0), 0);
    PxInsertReport report;
    ASSERT_EQ(PxInsertIntoBlock(ctx, ctx->currentDesc, Row(ctx, "r7").data(), 7, &report), 0);
    EXPECT_FALSE(report.targetChanged);
    EXPECT_EQ(report.newCount, 1);
    // The insert may have made another block current, so block 1 is read again before its count is
    // checked.
    ASSERT_EQ(PxReadDataBlock(ctx, 1, 1, 0), 0);
    EXPECT_EQ(PxCurrentDesc(ctx)->count, 7);
    EXPECT_EQ(Walk(ctx).size(), 8u);
    PxCloseContext(ctx);
}

TEST(PxCache, DeletesKeepTheFirstBlock) {
    PxTempFolder folder;
    PxFileContext* ctx = SevenPerBlock(folder);
    // Eight records fill block 1 with r0 to r6 and leave r7 alone in block 2.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(PxAppendRecord(ctx, Row(ctx, "r" + std::to_string(i)).data()), 0);
    ASSERT_EQ(ctx->h.totalBlocks, 2);
    // Empty the first block: block 2's records move under number 1, 2 is freed.
    PxDeleteReport report;
    for (int i = 0; i < 7; ++i) {
        // Block 1 is made current again on each pass, because the delete works on currentDesc.
        // Position 0 is deleted each time, so the records go in the order r0 to r6.
        ASSERT_EQ(PxReadDataBlock(ctx, 1, 1, 0), 0);
        ASSERT_EQ(PxDeleteFromBlock(ctx, ctx->currentDesc, 0, &report), 0);
    }
    // The report holds the result of the seventh delete, the one that took the last record out of
    // block 1.
    EXPECT_TRUE(report.emptied);
    EXPECT_EQ(report.freedBlock, 2);
    EXPECT_EQ(ctx->h.firstBlock, 1);
    EXPECT_EQ(ctx->h.lastBlock, 1);
    // The freed block heads the free list and no longer counts as in use, while the surviving
    // record is found under number 1.
    EXPECT_EQ(ctx->h.firstFree, 2);
    EXPECT_EQ(ctx->h.blocksInUse, 1);
    EXPECT_EQ(Walk(ctx), (std::vector<std::string>{"r7"}));
    // The last record of the table: count 0, no current block, block 1 stays.
    ASSERT_EQ(PxReadDataBlock(ctx, 1, 1, 0), 0);
    // With no second block to move down, the table becomes empty but keeps block 1 as its first
    // block. PxCurrentDesc then gives null, so callers must test it after a delete.
    ASSERT_EQ(PxDeleteFromBlock(ctx, ctx->currentDesc, 0, &report), 0);
    EXPECT_EQ(ctx->h.recordCount, 0);
    EXPECT_EQ(PxCurrentDesc(ctx), nullptr);
    EXPECT_EQ(ctx->h.firstBlock, 1);
    EXPECT_EQ(Walk(ctx).size(), 0u);
    PxCloseContext(ctx);
}

TEST(PxCache, SmallCacheWritesBackBeforeReuse) {
    PxTempFolder folder;
    PxFileContext* ctx = SevenPerBlock(folder, 3);
    // 28 records make four full blocks, one more than the three buffers asked for above.
    for (int i = 0; i < 28; ++i) ASSERT_EQ(PxAppendRecord(ctx, Row(ctx, "r" + std::to_string(i)).data()), 0);
    // Everything is written out first, so the change made below is the only one still waiting in
    // the cache.
    ASSERT_EQ(PxFlushTable(ctx), 0);
    ASSERT_EQ(ctx->h.totalBlocks, 4);
    ASSERT_EQ(PxReadDataBlock(ctx, 1, 1, 0), 0);
    std::memcpy(ctx->Record(*PxCurrentDesc(ctx), 0), Row(ctx, "changed").data(), ctx->RecordSize());
    // The memcpy goes straight into the buffer, past the insert and delete functions, so the block
    // has to be marked dirty by hand for the cache to know it needs writing.
    PxCurrentDesc(ctx)->state |= kBlockDirty;
    for (uint16_t b : {2, 3, 4}) ASSERT_EQ(PxReadDataBlock(ctx, kOrdinalUnknown, b, 0), 0);
    // Block 1's buffer went to block 4: its change is on disk already.
    const std::vector<uint8_t> file = folder.Read("T.DB");
    // The offset skips the file header and the 6-byte header of block 1 and lands on its first
    // record. The zero padding of the field ends the string. The context is still open here, so
    // neither a flush nor a close has written the change.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[ctx->h.headerSize + 6])), "changed");
    PxCloseContext(ctx);
}

// The first flush has an append to write and leaves both change counters at 1. The second finds
// nothing to do and must leave the file identical byte for byte, counters included, or other users
// would reread the table for nothing.
TEST(PxCache, FlushWithoutChangesWritesNothing) {
    PxTempFolder folder;
    PxFileContext* ctx = SevenPerBlock(folder);
    ASSERT_EQ(PxAppendRecord(ctx, Row(ctx, "a").data()), 0);
    ASSERT_EQ(PxFlushTable(ctx), 0);
    const std::vector<uint8_t> before = folder.Read("T.DB");
    ASSERT_EQ(PxFlushTable(ctx), 0);
    EXPECT_EQ(folder.Read("T.DB"), before);
    EXPECT_EQ(bytes::Get32(&before[hdr::kChangeCounter]), 1u);
    EXPECT_EQ(bytes::Get32(&before[hdr::kSecondCounter]), 1u);
    PxCloseContext(ctx);
}

TEST(PxCache, AnotherUsersChangeIsSeen) {
    PxTempFolder folder;
    PxFileContext* first = SevenPerBlock(folder);
    ASSERT_EQ(PxAppendRecord(first, Row(first, "a").data()), 0);
    ASSERT_EQ(PxCloseContext(first), 0);
    PxOpenOptions options;
    options.shared = true;
    // Two contexts on one file stand for two users, each with a header and cached blocks of its
    // own.
    PxFileContext *mine = nullptr, *theirs = nullptr;
    ASSERT_EQ(PxOpenContext(folder.File("T.DB"), options, &mine), 0);
    ASSERT_EQ(PxOpenContext(folder.File("T.DB"), options, &theirs), 0);
    // Block 1 is cached with one record before the other side appends, so there is an outdated
    // copy that the refresh has to replace.
    ASSERT_EQ(PxReadDataBlock(mine, 1, 1, 0), 0);
    // A result of 0 means the header on disk has not changed, 1 further down that it was read
    // again.
    EXPECT_EQ(PxRefreshTableHeader(mine, false), 0);
    ASSERT_EQ(PxAppendRecord(theirs, Row(theirs, "b").data()), 0);
    // The append alone stays in the other context's cache. The flush brings the record and the
    // raised counter to the file, where this side can notice them.
    ASSERT_EQ(PxFlushTable(theirs), 0);
    bool changed = false;
    ASSERT_EQ(PxTableChanged(mine, &changed), 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(PxRefreshTableHeader(mine, false), 1);
    EXPECT_EQ(mine->h.recordCount, 2);
    EXPECT_EQ(Walk(mine), (std::vector<std::string>{"a", "b"}));  // read again from the disk
    // The refresh took over the new counter, so the same comparison now finds no difference.
    ASSERT_EQ(PxTableChanged(mine, &changed), 0);
    EXPECT_FALSE(changed);
    PxCloseContext(theirs);
    PxCloseContext(mine);
}

TEST(PxCache, AutoIncrementFromTheHeader) {
    PxTempFolder folder;
    PxFileContext* ctx = CreateAndOpen(folder.File("A.DB"), {{"Id", "+"}, {"Name", "A10"}}, kKindUnkeyed);
    // An all-zero row has a blank Id, and the append fills in the next number.
    std::vector<uint8_t> row(ctx->RecordSize(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(PxAppendRecord(ctx, row.data()), 0);
    std::vector<int32_t> ids;
    ASSERT_EQ(PxWalkChain(
                  ctx, [](const uint8_t* rec, void* user) {
                      int32_t v = 0;
                      // Id is the first column, so its bytes start at the beginning of the record.
                      GetAutoIncField(rec, &v);
                      static_cast<std::vector<int32_t>*>(user)->push_back(v);
                  },
                  &ids),
              0);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4}));  // the header's value (1) plus one, and on
    ASSERT_EQ(PxCloseContext(ctx), 0);
    const std::vector<uint8_t> file = folder.Read("A.DB");
    // The header keeps the last number given out, not the next one: 4 after the ids 2, 3 and 4.
    EXPECT_EQ(bytes::Get32(&file[hdr::kCounter73]), 4u);
}

TEST(PxCache, BrokenChainsEndWithAStatus) {
    PxTempFolder folder;
    PxFileContext* ctx = SevenPerBlock(folder);
    // 15 records give three blocks of 7, 7 and 1, so block 2 has a neighbour on both sides.
    for (int i = 0; i < 15; ++i) ASSERT_EQ(PxAppendRecord(ctx, Row(ctx, "r").data()), 0);
    ASSERT_EQ(PxCloseContext(ctx), 0);
    std::vector<uint8_t> file = folder.Read("T.DB");
    // Block 2 starts after the 2048-byte header and the 2048 bytes of block 1. Its first word is
    // the number of the next block.
    const size_t block2 = 2048 + 2048;
    struct Case { const char* what; uint16_t next; };
    // A next block of 1 makes the chain run 1, 2, 1 and so on without end; 40 lies far beyond the
    // three blocks. The walk must stop with a status in both cases.
    for (const Case& c : {Case{"loop", 1}, Case{"past the file", 40}}) {
        // Each case damages a fresh copy, so the first fault is gone when the second is tested.
        std::vector<uint8_t> broken = file;
        bytes::Put16(&broken[block2], c.next);
        folder.Write("T.DB", broken);
        PxOpenOptions options;
        ASSERT_EQ(PxOpenContext(folder.File("T.DB"), options, &ctx), 0);
        int rows = 0;
        EXPECT_EQ(PxWalkChain(ctx, [](const uint8_t*, void* n) { ++*static_cast<int*>(n); }, &rows), kPxBadFile) << c.what;
        ctx->readOnly = true;
        PxCloseContext(ctx);
    }
    std::vector<uint8_t> badCount = file;
    bytes::Put16(&badCount[block2 + 4], 5);  // not a multiple of the record size
    folder.Write("T.DB", badCount);
    PxOpenOptions options;
    ASSERT_EQ(PxOpenContext(folder.File("T.DB"), options, &ctx), 0);
    // The block is asked for by number alone, without its place in the chain. Block numbers start
    // at 1, so 0 on the next line is refused with the same status.
    EXPECT_EQ(PxReadDataBlock(ctx, kOrdinalUnknown, 2, 0), kPxBadFile);
    EXPECT_EQ(PxReadDataBlock(ctx, kOrdinalUnknown, 0, 0), kPxBadFile);
    ctx->readOnly = true;
    PxCloseContext(ctx);
}

TEST(PxCache, IndexBlocksAndTheirFreeList) {
    PxTempFolder folder;
    PxFileContext* table = CreateAndOpen(folder.File("K.DB"), {{"Key", "A10"}, {"N", "N"}}, kKindKeyed);
    PxCreateRequest r;
    r.source = 1;
    r.kindWord = kKindPrimaryIndex;
    r.path = folder.File("K.PX");
    r.count = 1;
    // The request only points at the table's header, so the table stays open until the index file
    // has been created.
    r.table = &table->h;
    ASSERT_EQ(PxCreateTableFile(r), 0);
    PxCloseContext(table);
    PxOpenOptions options;
    options.cacheSize = 4;
    PxFileContext* index = nullptr;
    ASSERT_EQ(PxOpenContext(folder.File("K.PX"), options, &index), 0);
    ASSERT_TRUE(index->h.IsIndex());
    EXPECT_EQ(index->h.IndexKeyLength(), 10);
    PxBlockDesc* root = nullptr;
    ASSERT_EQ(PxReadIndexBlock(index, &index->path_[0], 1, &root), 0);
    EXPECT_EQ(root->count, 0);  // past the end of the file: an empty block
    // The other seven bytes are zero, which lets the key be compared as a C string after reading
    // it back.
    const uint8_t key[10] = {'m', 'i', 'd'};
    PxWriteIndexEntry(index->h, key, 1, 12, root->buffer + kBlockHeaderSize);
    root->count = 1;
    // The word at byte 4 is the offset of the last entry, 0 for a single one. It has to agree with
    // the count set in the descriptor.
    bytes::Put16(root->buffer + 4, 0);
    root->state |= kBlockDirty;
    // The header is edited directly, so headerDirty must be set as well for the close to write it.
    index->h.totalBlocks = 2;
    index->h.recordCount = 12;
    index->headerDirty = true;
    PxBlockDesc* second = nullptr;
    // A separate path entry is used for block 2, leaving path_[0] to the root.
    PxPathEntry entry;
    ASSERT_EQ(PxReadIndexBlock(index, &entry, 2, &second), 0);
    ASSERT_EQ(PxFreeIndexBlock(index, 2, second), 0);
    // The call on the root succeeds without freeing anything, so the free list still starts at 2.
    ASSERT_EQ(PxFreeIndexBlock(index, 1, root), 0);  // the root is never freed
    EXPECT_EQ(index->h.firstFree, 2);
    ASSERT_EQ(PxCloseContext(index), 0);

    ASSERT_EQ(PxOpenContext(folder.File("K.PX"), options, &index), 0);
    EXPECT_EQ(index->h.firstFree, 2);
    EXPECT_EQ(index->h.rootBlock, 1);
    ASSERT_EQ(PxReadIndexBlock(index, &index->path_[0], 1, &root), 0);
    ASSERT_EQ(root->count, 1);
    PxIndexEntry e;
    ASSERT_EQ(PxReadIndexEntry(root->buffer, index->h.BlockSize(), index->h, 0, &e), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.key)), "mid");
    EXPECT_EQ(e.child, 1);
    EXPECT_EQ(e.count, 12u);
    PxBlockDesc* taken = nullptr;
    ASSERT_EQ(PxTakeFreeIndexBlock(index, &taken), 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->block, 2);
    EXPECT_EQ(index->h.firstFree, 0);
    // An empty list is not an error: the status is 0 and the descriptor null, so a caller has to
    // test the pointer too.
    ASSERT_EQ(PxTakeFreeIndexBlock(index, &taken), 0);
    EXPECT_EQ(taken, nullptr);  // the list is empty
    PxCloseContext(index);
}

// Index blocks kept in memory for handles no other handle can change: reads
// are served from memory, the engine's own writes keep the kept bytes right,
// a failed write or IndexCacheForget drops them, shared handles keep nothing.
// Steps through a leaf a state still holds read nothing, until a write or
// IndexCacheForget says the file may have changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "index_fixture.h"
#include "platform/file_fault.h"

namespace {

constexpr uint32_t kNode = 512, kLeaf = 1024, kBlock = 4;

// Writes bytes straight to the file, past the engine (as a driver would).
void WriteRaw(HANDLE h, uint64_t offset, const std::vector<uint8_t>& bytes) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, &at));
}

std::vector<uint8_t> ReadRaw(HANDLE h, uint64_t offset, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    DWORD done = 0;
    EXPECT_TRUE(ReadFile(h, bytes.data(), length, &done, &at));
    return bytes;
}

std::vector<uint8_t> LeafRead(IndexFile& f) {
    EXPECT_EQ(direadLeaf(f.state(), kBlock), 0);
    return {f.state()->leafBuffer, f.state()->leafBuffer + kLeaf};
}

TEST(IndexBlockCache, ExclusiveHandleServesKeptBlocksAndFollowsEngineWrites) {
    IndexFile f(kIndexKeyRaw, 8, kNode, kLeaf);
    const std::vector<uint8_t> a(kLeaf, 'a'), b(kLeaf, 'b'), c(kNode, 'c');
    ASSERT_EQ(diwriteLeaf(f.state(), a.data(), kBlock), 0);
    EXPECT_EQ(LeafRead(f), a);  // read once from the file, now kept

    WriteRaw(f.handle(), kBlock * kNode, b);  // behind the engine's back
    EXPECT_EQ(LeafRead(f), a) << "the leaf should come from memory";
    IndexCacheForget(f.handle());
    EXPECT_EQ(LeafRead(f), b);

    // A node written over the first half of the kept leaf updates it.
    ASSERT_EQ(diwriteNode(f.state(), c.data(), kBlock), 0);
    std::vector<uint8_t> expected = b;
    std::fill(expected.begin(), expected.begin() + kNode, uint8_t('c'));
    EXPECT_EQ(LeafRead(f), expected);
    EXPECT_EQ(ReadRaw(f.handle(), kBlock * kNode, kLeaf), expected);
}

TEST(IndexBlockCache, FailedWriteForgetsTheFile) {
    IndexFile f(kIndexKeyRaw, 8, kNode, kLeaf);
    const std::vector<uint8_t> a(kLeaf, 'a'), b(kLeaf, 'b');
    ASSERT_EQ(diwriteLeaf(f.state(), a.data(), kBlock), 0);
    EXPECT_EQ(LeafRead(f), a);
    platform::SetWriteFaultAfter(100);  // the next write stops after 100 bytes
    EXPECT_NE(diwriteLeaf(f.state(), b.data(), kBlock), 0);
    platform::SetWriteFaultAfter(-1);
    EXPECT_EQ(LeafRead(f), ReadRaw(f.handle(), kBlock * kNode, kLeaf)) << "what the file holds, half written";
}

TEST(IndexBlockCache, SharedHandleKeepsNothing) {
    IndexFile f(kIndexKeyRaw, 8, kNode, kLeaf, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const std::vector<uint8_t> a(kLeaf, 'a'), b(kLeaf, 'b');
    ASSERT_EQ(diwriteLeaf(f.state(), a.data(), kBlock), 0);
    EXPECT_EQ(LeafRead(f), a);
    WriteRaw(f.handle(), kBlock * kNode, b);  // as another user's write would
    EXPECT_EQ(LeafRead(f), b);
}

TEST(IndexBlockCache, ManyKeysThroughTheCacheStayInOrder) {
    IndexFile f(kIndexKeyRaw, 8, kNode, kLeaf);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 3000; ++i) {
        const uint64_t key = (i * 7919ull) % 3000;
        uint8_t k[8];
        for (int j = 0; j < 8; ++j) k[j] = static_cast<uint8_t>(key >> (56 - 8 * j));
        ASSERT_EQ(f.Insert(k, i), 0) << i;
    }
    for (uint32_t i = 0; i < 3000; i += 7) {  // deletes move entries between kept leaves
        const uint64_t key = (i * 7919ull) % 3000;
        uint8_t k[8];
        for (int j = 0; j < 8; ++j) k[j] = static_cast<uint8_t>(key >> (56 - 8 * j));
        ASSERT_EQ(f.Delete(k, i), 0) << i;
    }
    // Every remaining key is found, from memory and again from the file.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < 3000; ++i) {
            const uint64_t key = (i * 7919ull) % 3000;
            uint8_t k[8];
            for (int j = 0; j < 8; ++j) k[j] = static_cast<uint8_t>(key >> (56 - 8 * j));
            void* data = nullptr;
            const int r = dseek(f.state(), k, &data);
            if (i % 7 == 0) EXPECT_NE(r, 0) << i;
            else EXPECT_EQ(r, 0) << i;
        }
        IndexCacheForget(f.handle());
    }
}

// Raw 8-byte keys 0, 2, 4 ... (count of them) with record id = key.
void FillEvenKeys(IndexFile& f, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t k[8] = {};
        k[6] = static_cast<uint8_t>((2 * i) >> 8);
        k[7] = static_cast<uint8_t>(2 * i);
        ASSERT_EQ(f.Insert(k, 2 * i), 0) << i;
    }
}

uint32_t Id(const void* data) {
    uint32_t id;
    std::memcpy(&id, data, 4);
    return id;
}

TEST(IndexHeldLeaf, StepsUseTheHeldLeafUntilAChangeIsPossible) {
    // Shared: no block is kept, so every read that happens goes to the file.
    IndexFile f(kIndexKeyRaw, 8, kNode, kLeaf, FILE_SHARE_READ | FILE_SHARE_WRITE);
    FillEvenKeys(f, 300);
    IndexState* s = f.state();
    void* data = nullptr;
    ASSERT_EQ(dtop_index(s, &data), 0);
    const int32_t first = s->lastBlock;
    // Another leaf's bytes, to put over the first leaf behind the engine.
    uint32_t otherFirstId = 0;
    while (s->lastBlock == first) ASSERT_EQ(dnext_index(s, &data), 0);
    const int32_t other = s->lastBlock;
    otherFirstId = Id(data);
    const std::vector<uint8_t> otherBytes = ReadRaw(f.handle(), uint64_t(other) * kNode, kLeaf);

    ASSERT_EQ(dtop_index(s, &data), 0);
    ASSERT_EQ(s->lastBlock, first);
    WriteRaw(f.handle(), uint64_t(first) * kNode, otherBytes);
    ASSERT_EQ(dnext_index(s, &data), 0);
    EXPECT_EQ(Id(data), 2u) << "a step inside the held leaf should not read it again";
    IndexCacheForget(f.handle());  // as a driver does when it takes an index lock
    ASSERT_EQ(dnext_index(s, &data), 0);
    EXPECT_EQ(Id(data), otherFirstId + 4) << "after IndexCacheForget the leaf should be read again";
}

TEST(IndexHeldLeaf, AnotherStatesWriteMakesTheNextStepReadAgain) {
    IndexFile f(kIndexKeyRaw, 8, kNode, kLeaf, FILE_SHARE_READ | FILE_SHARE_WRITE);
    FillEvenKeys(f, 20);  // one leaf
    IndexState* s = f.state();
    void* data = nullptr;
    ASSERT_EQ(dtop_index(s, &data), 0);
    ASSERT_EQ(Id(data), 0u);

    // A second state over the same file, with buffers of its own, adds key 1.
    std::vector<uint8_t> leaf(kLeaf), node(kNode);
    uint32_t* path = nullptr;
    uint32_t capacity = 0;
    IndexState writer = *s;
    writer.leafBuffer = leaf.data();
    writer.nodeBuffer = node.data();
    writer.searchPath = &path;
    writer.pathCapacity = &capacity;
    const uint8_t key[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    const uint32_t id = 1;
    int32_t at = -1;
    const int r = dfindLast(&writer, key, &id, &at);
    ASSERT_GE(r, 0);
    ASSERT_EQ(dadd_index(&writer, key, &id, r, at), 0);
    std::free(path);
    ASSERT_EQ(writer.rootBlock, s->rootBlock);

    ASSERT_EQ(dnext_index(s, &data), 0);
    EXPECT_EQ(Id(data), 1u) << "the write should have made the step read the leaf again";
}

TEST(IndexHeldLeaf, AStateSharingTheLeafBufferMakesTheNextStepReadAgain) {
    IndexFile f(kIndexKeyRaw, 8, kNode, kLeaf, FILE_SHARE_READ | FILE_SHARE_WRITE);
    FillEvenKeys(f, 300);
    IndexState* s = f.state();
    IndexState sharing = *s;  // same leaf buffer, position of its own
    void* data = nullptr;
    for (uint32_t step = 0; step < 300; ++step) {
        const int r = step == 0 ? dtop_index(s, &data) : dnext_index(s, &data);
        ASSERT_EQ(r, 0) << step;
        ASSERT_EQ(Id(data), 2 * step) << step;
        // The other state fills the buffer with the last leaf every few steps.
        if (step % 7 == 3) {
            ASSERT_EQ(dbottom_index(&sharing, &data), 0);
        }
    }
}

}  // namespace

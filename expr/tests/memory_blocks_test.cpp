// Blocks that carry their handle: zero fill, growth, freeing from the address
// alone, and freeing from another library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/win_memory.h"
#include "test_support.h"

namespace {

// Reads the 32-bit handle id stored in the four bytes directly before the block's address. The
// block must still be allocated.
HGLOBAL PrefixHandle(const void* block) {
    uint32_t id;
    std::memcpy(&id, static_cast<const char*>(block) - 4, 4);
    return U32ToHandle(id);
}

bool AllZero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i]) return false;
    }
    return true;
}

TEST(MemoryBlocks, GlobalBlockCarriesItsHandleAndIsZeroed) {
    const size_t before = platform::LiveMemoryBlockCount();
    // A request for zero bytes still gives a real block, which has to be freed like the others.
    void* empty = dallocGFixed(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(dfreeGFixed(empty), nullptr);
    EXPECT_EQ(dfreeGFixed(nullptr), nullptr);

    auto* block = static_cast<char*>(dallocGFixed(100));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllZero(block, 100));
    // Taken while the block lives, because the prefix can't be read after the free; the handle is
    // needed again below to show that the block is gone.
    HGLOBAL handle = PrefixHandle(block);
    EXPECT_EQ(GlobalSize(handle), 100 + kFixedBlockHeaderSize);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    // Locking returns the start of the whole allocation, one header before the address the caller
    // holds. The extra lock is undone right away.
    EXPECT_EQ(GlobalLock(handle), block - kFixedBlockHeaderSize);  // kept locked: the address stays valid
    GlobalUnlock(handle);
    dfreeGFixed(block);
    EXPECT_EQ(GlobalSize(handle), 0u);
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before);
}

TEST(MemoryBlocks, ReallocKeepsContentsZeroFillsAndFreesAtZero) {
    // Makes growth move the block, so the test also covers copying the old bytes and updating the
    // caller's pointer. The switch is global, so the previous value is put back at the end.
    const bool previous = platform::SetMemoryAlwaysMoves(true);
    const size_t before = platform::LiveMemoryBlockCount();
    void* block = dallocGFixed(16);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 16);
    // Takes the address of the pointer because the block may move. Pointers derived from the old
    // address are invalid afterwards, which is why bytes is set only after this call.
    ASSERT_EQ(dreallocGFixed(&block, 5000), 0);
    auto* bytes = static_cast<unsigned char*>(block);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(bytes[i], 0xAB);
    EXPECT_TRUE(AllZero(bytes + 16, 5000 - 16));
    EXPECT_EQ(GlobalSize(PrefixHandle(block)), 5000 + kFixedBlockHeaderSize);
    // Resizing to zero frees the block and clears the pointer, so no separate free follows.
    ASSERT_EQ(dreallocGFixed(&block, 0), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before);
    platform::SetMemoryAlwaysMoves(previous);
}

TEST(MemoryBlocks, LocalAndHandlePairsFreeCleanly) {
    const size_t before = platform::LiveMemoryBlockCount();
    void* fixed = dallocFixed(32);
    ASSERT_NE(fixed, nullptr);
    std::memset(fixed, 1, 32);
    EXPECT_EQ(dfreeFixed(fixed), nullptr);

    HGLOBAL g = nullptr;
    void* gp = nullptr;
    ASSERT_EQ(dallocG(&g, &gp, 64), 0);
    EXPECT_TRUE(AllZero(gp, 64));
    // Blocks made as a handle and address pair are freed through the handle, unlike the fixed
    // blocks above, which need only their address.
    EXPECT_EQ(dfreeG(g), 0);

    HLOCAL l = nullptr;
    void* lp = nullptr;
    ASSERT_EQ(dalloc(&l, &lp, 64), 0);
    std::memset(lp, 2, 64);
    EXPECT_EQ(dfree(l), 0);
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before);
}

TEST(MemoryBlocks, AnotherLibraryFreesAndMakesBlocks) {
    const std::string path = exprtest::BuildDir() + "/lib/vellomar/expr_block_probe.so";
    // RTLD_LOCAL keeps the probe's symbols out of the global lookup, so both functions are fetched
    // by name through dlsym.
    void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    auto freeBlock = reinterpret_cast<void (*)(void*)>(dlsym(probe, "ProbeFreeBlock"));
    auto allocBlock = reinterpret_cast<void* (*)(uint32_t)>(dlsym(probe, "ProbeAllocBlock"));
    ASSERT_NE(freeBlock, nullptr);
    ASSERT_NE(allocBlock, nullptr);

    const size_t before = platform::LiveMemoryBlockCount();
    void* ours = dallocGFixed(48);
    ASSERT_NE(ours, nullptr);
    HGLOBAL handle = PrefixHandle(ours);
    freeBlock(ours);
    // The handle was read before the probe freed the block; the invalid flag now shows that this
    // very block is gone, and the count confirms it.
    EXPECT_EQ(GlobalFlags(handle), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before);

    void* theirs = allocBlock(48);
    ASSERT_NE(theirs, nullptr);
    // The block made inside the probe shows up in this program's count, so both sides work on the
    // same block table.
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before + 1);
    dfreeGFixed(theirs);
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before);
    // Closed last, because freeBlock and allocBlock point into the library.
    dlclose(probe);
}

}  // namespace

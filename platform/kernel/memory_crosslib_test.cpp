// A block made by one shared library is freed by another: the handle table is
// one per process, not one per library.
#include "platform/mempool.h"
#include "platform/win_memory.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Without the variable the folder is found from the running program: for /b/x/y/test it is
// /b/x/y/../../lib, that is /b/lib.
std::filesystem::path LibDir()
{
    if (const char* build = std::getenv("VLMR_BUILD_DIR"))
        return std::filesystem::path(build) / "lib";
    return std::filesystem::canonical("/proc/self/exe").parent_path() / ".." / ".." / "lib";
}

// Owns one loaded library and unloads it at the end of the scope. RTLD_LOCAL keeps its symbols
// from serving libraries loaded later, and RTLD_NOW makes an unresolved function fail the load at
// once. A failed load leaves a null handle, so Loaded must be checked before Get.
class Library {
public:
    explicit Library(const std::string& name)
        : handle_(dlopen((LibDir() / name).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (handle_)
            dlclose(handle_);
    }
    bool Loaded() const { return handle_ != nullptr; }
    template <typename F>
    F* Get(const char* symbol) const
    {
        // The cast is unchecked: F has to be the exact function type behind the symbol.
        return reinterpret_cast<F*>(dlsym(handle_, symbol));
    }

private:
    void* handle_;
};

}  // namespace

TEST(MemoryAcrossLibraries, OneLibraryAllocatesAnotherFrees)
{
    Library allocator("libmemtest_alloc.so");
    Library freer("libmemtest_free.so");
    ASSERT_TRUE(allocator.Loaded()) << dlerror();
    ASSERT_TRUE(freer.Loaded()) << dlerror();
    auto allocCarrying = allocator.Get<void*(size_t)>("TestLibAllocCarrying");
    auto allocInPool = allocator.Get<void*(MEM_POOL, size_t)>("TestLibAllocInPool");
    auto freeCarrying = freer.Get<BOOL(void*)>("TestLibFreeCarrying");
    auto freeInPool = freer.Get<BOOL(void*)>("TestLibFreeInPool");
    ASSERT_TRUE(allocCarrying && allocInPool && freeCarrying && freeInPool);

    // Counts are compared with this starting value, since other blocks may already be live.
    size_t before = platform::LiveMemoryBlockCount();
    auto block = static_cast<BYTE*>(allocCarrying(100));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before + 1);
    // The pointer handed out lies 4 bytes into its block, hence the step back here and the size of
    // 104 for a request of 100.
    HGLOBAL mem = GlobalHandle(block - 4);  // this program sees the same block
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(GlobalSize(mem), 104u);
    EXPECT_TRUE(freeCarrying(block));
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before);
    // The handle is dead for this program too, although another library freed the block.
    EXPECT_EQ(GlobalSize(mem), 0u);

    MEM_POOL pool = MemPoolInit(MEM_POOL_SERIALIZE);
    void* pooled = allocInPool(pool, 40);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(MemPoolOfPtr(pooled), pool);
    EXPECT_TRUE(freeInPool(pooled));
    // The block must have left its pool before the pool itself is freed.
    EXPECT_EQ(MemPoolCount(pool), 0u);
    EXPECT_TRUE(MemPoolFree(pool));
}

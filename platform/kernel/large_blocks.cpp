#include "platform/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;

size_t Rounded(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

// Blocks of a large page or more are mapped one large page bigger and
// trimmed to a large-page boundary, so that whole large pages fit in them.
void* AllocateLargeBlock(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    const bool large = bytes >= kLargePage;
    const size_t size = Rounded(bytes, large ? kLargePage : 4096);
    const size_t mapped = large ? size + kLargePage : size;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (!large)
        return p;
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = Rounded(start, kLargePage);
    if (aligned > start)
        munmap(p, aligned - start);
    const uintptr_t end = start + mapped;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only: may be refused
    return reinterpret_cast<void*>(aligned);
}

void FreeLargeBlock(void* block, size_t bytes)
{
    if (!block)
        return;
    if (bytes == 0)
        bytes = 1;
    munmap(block, Rounded(bytes, bytes >= kLargePage ? kLargePage : 4096));
}

}  // namespace platform

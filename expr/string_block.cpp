/*
 * Packs language strings back to back in one memory block. Each text is recorded by its offset,
 * not its address, because growing may move the block. Extra room can be reserved behind the
 * texts, and finishing cuts the block to the bytes used; pointers should be taken only after that.
 */
#include "string_block.h"

#include "platform/win_resources.h"
#include "vlmrexpr.h"

namespace expr {
namespace {
constexpr size_t kGrowStep = 1024;
constexpr size_t kMinimumFree = 256;
}  // namespace

bool StringBlock::EnsureFree(size_t bytes) {
    while (capacity_ - used_ < bytes) {
        void* p = block_;
        if (dreallocGFixed(&p, static_cast<uint32_t>(capacity_ + kGrowStep)) != kExprOk) return false;
        block_ = static_cast<char*>(p);
        capacity_ += kGrowStep;
    }
    return true;
}

bool StringBlock::Add(HMODULE library, unsigned id) {
    // LoadStringA cuts a text to the room it is given, so a minimum is kept free.
    if (!EnsureFree(kMinimumFree)) return false;
    int length = LoadStringA(library, id, block_ + used_, static_cast<int>(capacity_ - used_));
    if (length < 0) length = 0;
    block_[used_ + length] = '\0';
    offsets_.push_back(used_);
    used_ += static_cast<size_t>(length) + 1;
    return true;
}

bool StringBlock::Reserve(size_t bytes, size_t* offset) {
    // Rounds up to the pointer size: with 8-byte pointers 13 becomes 16, and the 3 bytes of
    // padding count towards the room needed.
    size_t aligned = (used_ + alignof(void*) - 1) / alignof(void*) * alignof(void*);
    if (!EnsureFree(aligned - used_ + bytes)) return false;
    *offset = aligned;
    used_ = aligned + bytes;
    return true;
}

bool StringBlock::Finish() {
    if (used_ == 0) return true;
    void* p = block_;
    if (dreallocGFixed(&p, static_cast<uint32_t>(used_)) != kExprOk) return false;
    block_ = static_cast<char*>(p);
    capacity_ = used_;
    return true;
}

const char* StringBlock::Text(size_t index) const { return block_ + offsets_[index]; }
char* StringBlock::MutableText(size_t index) { return block_ + offsets_[index]; }

void StringBlock::Release() {
    dfreeGFixed(block_);
    block_ = nullptr;
    used_ = capacity_ = 0;
    offsets_.clear();
}

}  // namespace expr

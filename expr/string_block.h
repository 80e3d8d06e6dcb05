// One memory block holding the texts of a group of language strings, grown
// while it is filled and shrunk to fit at the end; the texts are addressed by
// their position once the block has stopped moving.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win_types.h"

namespace expr {

class StringBlock {
public:
    // Loads string `id`; a missing string becomes an empty text. False when
    // memory runs out.
    bool Add(HMODULE library, unsigned id);
    // Adds `bytes` of room after the texts (aligned for pointers); its offset
    // comes back in `offset`.
    bool Reserve(size_t bytes, size_t* offset);
    // Shrinks the block; afterwards Text(i) and Base() stay valid for good.
    bool Finish();
    const char* Text(size_t index) const;
    char* MutableText(size_t index);
    char* Base() const { return block_; }
    size_t Count() const { return offsets_.size(); }
    // Drops the block (for failure paths only).
    void Release();

private:
    bool EnsureFree(size_t bytes);
    char* block_ = nullptr;
    size_t used_ = 0;
    size_t capacity_ = 0;
    std::vector<size_t> offsets_;
};

}  // namespace expr

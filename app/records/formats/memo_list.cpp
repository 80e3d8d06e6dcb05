// The memo texts read during one evaluation.
#include <vector>

#include "calc_eval.h"
#include "platform/win_memory.h"

namespace records {
namespace {

// The list grows by this many entries at a time.
constexpr size_t kMemoListStep = 16;

std::vector<MemoEntry>& Entries() {
    static std::vector<MemoEntry> entries;
    return entries;
}

}  // namespace

const MemoEntry* MemoListFind(uint32_t fieldId) {
    for (const MemoEntry& e : Entries())
        if (e.fieldId == fieldId) return &e;
    return nullptr;
}

const MemoEntry* MemoListAdd(uint32_t fieldId, HGLOBAL handle, uint32_t length, uint32_t releaseMode) {
    if (!handle) return nullptr;
    std::vector<MemoEntry>& entries = Entries();
    if (entries.size() == entries.capacity()) entries.reserve(entries.size() + kMemoListStep);
    auto* text = static_cast<char*>(GlobalLock(handle));
    entries.push_back(MemoEntry{fieldId, text, handle, length, releaseMode});
    return &entries.back();
}

void MemoListFree() {
    for (MemoEntry& e : Entries()) {
        GlobalUnlock(e.handle);
        // Blocks of the row's own values stay with the row; read copies go.
        if (e.releaseMode == 0) GlobalFree(e.handle);
    }
    Entries().clear();
}

uint16_t MemoListCount() { return static_cast<uint16_t>(Entries().size()); }

}  // namespace records

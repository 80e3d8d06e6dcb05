/*
 * Creates elements, marks whole subtrees as detached and supplies the timestamps that new storages
 * carry.
 */
#include "element.h"

#include <chrono>

namespace platform::cfb {

ElementPtr NewStorage(std::u16string name) {
    auto e = std::make_shared<Element>();
    e->isStorage = true;
    e->name = std::move(name);
    e->created = e->modified = CurrentFileTime();
    return e;
}

ElementPtr NewStream(std::u16string name) {
    auto e = std::make_shared<Element>();
    e->name = std::move(name);
    // A new stream has no extents in the medium yet, so it must start as an empty memory copy.
    e->inMemory = true;
    return e;
}

void Detach(Element& element) {
    // An explicit stack keeps deeply nested storages from using up the call stack.
    std::vector<Element*> pending{&element};
    while (!pending.empty()) {
        Element* e = pending.back();
        pending.pop_back();
        e->detached = true;
        for (auto& [key, child] : e->children) pending.push_back(child.get());
    }
}

FILETIME CurrentFileTime() {
    // 100-nanosecond ticks since 1601-01-01.
    constexpr uint64_t kEpochDelta = 116444736000000000ull;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // The clock's nanoseconds since 1970 become 100 ns ticks, then shift to the 1601 epoch.
    uint64_t ticks = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100) +
                     kEpochDelta;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace platform::cfb

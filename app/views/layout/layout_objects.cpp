#include "layout/layout_objects.h"

#include "model/view_records.h"
#include "platform/win_memory.h"

namespace views {

namespace {

// The page as it stands: the current page lives in the layout's working
// entry until another page is selected.
const LayoutPageEntry& PageEntry(const LayoutRecord& l, uint16_t page) {
    return page == l.currentPage ? l.current : l.pages[page - 1];
}

// Visits the layout's objects in walk order until `visit` answers true;
// the number of the object it stopped at, 0 when it never did.
template <typename Visit>
uint32_t WalkObjects(HGLOBAL handle, Visit visit) {
    const auto* l = handle ? static_cast<const LayoutRecord*>(GlobalLock(handle)) : nullptr;
    if (!l) return 0;
    uint32_t k = 0;
    uint32_t found = 0;
    const uint16_t pages = l->pageCount < kMaxPages ? l->pageCount : kMaxPages;
    for (uint16_t p = 1; !found && p <= pages; ++p) {
        const LayoutPageEntry& page = PageEntry(*l, p);
        if (!page.objects) continue;
        // The bound keeps a damaged chain from looping.
        uint32_t steps = 0;
        for (uint16_t i = page.firstObject; i && i < page.capacity && steps++ < kMaxPageObjects;
             i = page.objects[i].next) {
            ++k;
            if (visit(k, LayoutObjectRef(p, i))) {
                found = k;
                break;
            }
        }
    }
    GlobalUnlock(handle);
    return found;
}

}  // namespace

uint32_t LayoutObjectAt(HGLOBAL layout, uint32_t k) {
    uint32_t object = 0;
    if (k == 0) return 0;
    WalkObjects(layout, [&](uint32_t n, uint32_t ref) {
        if (n != k) return false;
        object = ref;
        return true;
    });
    return object;
}

uint32_t LayoutObjectNumber(HGLOBAL layout, uint32_t object) {
    if (object == 0) return 0;
    return WalkObjects(layout, [&](uint32_t, uint32_t ref) { return ref == object; });
}

void LayoutEachObjectMacros(HGLOBAL layout, const std::function<void(uint16_t (&macros)[3])>& visit) {
    auto* l = layout ? static_cast<LayoutRecord*>(GlobalLock(layout)) : nullptr;
    if (!l) return;
    const uint16_t pages = l->pageCount < kMaxPages ? l->pageCount : kMaxPages;
    for (uint16_t p = 1; p <= pages; ++p) {
        LayoutPageEntry& page = p == l->currentPage ? l->current : l->pages[p - 1];
        if (!page.objects) continue;
        uint32_t steps = 0;
        for (uint16_t i = page.firstObject; i && i < page.capacity && steps++ < kMaxPageObjects;
             i = page.objects[i].next)
            visit(page.objects[i].macros);
    }
    GlobalUnlock(layout);
}

}  // namespace views

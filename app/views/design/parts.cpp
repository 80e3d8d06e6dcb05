/*
 * Builds and edits a layout's tree of panels and works out where each part lies. Band and body
 * rectangles are not stored with the panel but derived from its rectangle and the order, flags and
 * sizes of its bands. LayoutRecalcParts flattens the tree into the part table, which holds copies
 * of the rectangles and bare pointers to the panels; the editing functions here do not refresh it,
 * so the caller rebuilds it after a change. Point lookups read the table from its end, so children
 * are found before their parents. The active part is a one-based number into that table, 0 for
 * none, and a rebuild finds it again by code and panel.
 */
#include "design/parts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "design/drag_tracking.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "view_context.h"

namespace views {

namespace {

// A seed, not a code in use: PartNewBandCode counts up before it tests, so a new panel's first
// band gets 257.
constexpr uint16_t kFirstBandCode = 256;
// Both the first capacity of the part table and the step by which AddEntry grows it.
constexpr uint16_t kInitialPartTable = 35;
constexpr uint16_t kPartTableWord = 20;

uint16_t CurrentViewPage() {
    const auto* view = static_cast<const ViewInstance*>(app::CurrentView().view);
    return view ? view->currentPage : 1;
}

void StyleNone(ObjStyleBlock* s) {
    s->lineColour = s->fillColour = s->textColour = s->shadowColour = kColourNone;
    s->lineWidth = 320;
}

bool Horizontal(uint16_t flags) { return (flags & (kBandTop | kBandBottom)) != 0; }
bool Vertical(uint16_t flags) { return (flags & (kBandLeft | kBandRight)) != 0; }

// Returns -1 for an unknown code, since 0 is a valid index; callers must test the sign before
// indexing.
int BandIndex(const PartRecord* panel, uint16_t code) {
    for (int i = 0; i < panel->bandCount; ++i)
        if (panel->bands[i].code == code) return i;
    return -1;
}

// The height of a heading row ("T" in the reference DC), in layout units.
int32_t HeadingHeight() {
    HDC dc = app::CurrentView().referenceDC;
    SIZE size{0, 0};
    // With no DC or a failed measurement the height is 0, and PartComputeExtent then simply adds
    // nothing for the heading row.
    if (!dc || !GetTextExtentPoint32A(dc, "T", 1, &size)) return 0;
    return size.cy * 16;
}

// The rectangle of a band: the panel's rectangle with the bands before it
// taken off at their edges, then the band's own size at its edge.
LRect BandRect(const PartRecord* panel, uint16_t code) {
    // Each band passed on the way narrows r, so list order decides the nesting: earlier bands lie
    // further out. With a panel from 0 to 1000 down, a top band of 200 and then a bottom band of
    // 100, the bottom band gets 900 to 1000 and 200 to 900 is left.
    LRect r = panel->rect;
    for (int i = 0; i < panel->bandCount; ++i) {
        const BandEntry& b = panel->bands[i];
        if (b.code == code) {
            if (b.flags & kBandTop) return LRect{r.left, r.top, r.right, r.top + b.size};
            if (b.flags & kBandLeft) return LRect{r.left, r.top, r.left + b.size, r.bottom};
            if (b.flags & kBandRight) return LRect{r.right - b.size, r.top, r.right, r.bottom};
            return LRect{r.left, r.bottom - b.size, r.right, r.bottom};
        }
        if (b.flags & kBandTop) r.top += b.size;
        else if (b.flags & kBandLeft) r.left += b.size;
        else if (b.flags & kBandRight) r.right -= b.size;
        else if (b.flags & kBandBottom) r.bottom -= b.size;
    }
    // No band has this code, so r is what all the bands leave over. PanelBodyRect relies on this.
    return r;
}

// The body of a panel: its rectangle less all its bands; one row high for
// a panel with repeated rows.
LRect PanelBodyRect(const PartRecord* panel) {
    // Codes handed out by PartNewBandCode start at 257, so 0 matches none of them and the
    // remainder comes back.
    LRect r = BandRect(panel, 0);
    const uint32_t rows = panel->kind & 0xFF;
    // The low byte of kind is the row count; testing it first avoids a division by zero. A body
    // 1200 high with 4 rows gives a first row of 300.
    if ((panel->kind & kPartKindRepeated) && rows > 0) r.bottom = r.top + (r.bottom - r.top) / static_cast<int32_t>(rows);
    return r;
}

// Growing may move the table, so pointers to entries must not be held across a call. When memory
// runs out the old table stays valid and the entry is left out.
bool AddEntry(LayoutRecord* l, const LRect& rect, uint16_t sides, uint16_t code, PartRecord* part) {
    if (l->partCount >= l->partCapacity) {
        const uint16_t grown = static_cast<uint16_t>(l->partCapacity + kInitialPartTable);
        void* p = std::realloc(l->partTable, sizeof(PartTableEntry) * grown);
        if (!p) return false;
        l->partTable = static_cast<PartTableEntry*>(p);
        l->partCapacity = grown;
    }
    l->partTable[l->partCount++] = PartTableEntry{rect, sides, code, part};
    return true;
}

// Entry order matters to LayoutPartFromPoint, which searches backwards: the repeat block comes
// before the body it encloses, and the children come last so that they win over the panel beneath
// them.
void AddPanelEntries(LayoutRecord* l, PartRecord* panel, bool form, uint16_t mode) {
    const bool root = panel->parent == nullptr;
    if (panel->kind & kPartKindRepeated) AddEntry(l, panel->rect, 0, kPartRepeatBlock, panel);
    AddEntry(l, PanelBodyRect(panel), root && !form ? 2 : 15, kPartPanel, panel);
    for (int i = 0; i < panel->bandCount; ++i) {
        const BandEntry& b = panel->bands[i];
        uint16_t sides = 3;
        if (b.flags & kBandTop) sides = root ? 2 : 3;
        else if (b.flags & kBandLeft) sides = root ? 8 : 12;
        else if (b.flags & kBandRight) sides = root ? 4 : 12;
        else if (b.flags & kBandBottom) sides = (mode & kViewModeData) ? 2 : 3;
        AddEntry(l, BandRect(panel, b.code), sides, b.code, panel);
    }
    for (int i = 0; i < panel->childCount; ++i) AddPanelEntries(l, panel->children[i], form, mode);
}

// Counts each node on arrival, the wanted one included. For a root with children A and B, where A
// has a child C, the numbers are root 1, A 2, C 3, B 4.
bool FindInTree(const PartRecord* node, const PartRecord* wanted, int* visited) {
    if (!node) return false;
    ++*visited;
    if (node == wanted) return true;
    for (int i = 0; i < node->childCount; ++i)
        if (FindInTree(node->children[i], wanted, visited)) return true;
    return false;
}

}  // namespace

// Overwrites the text pointer without freeing it; the text must already be freed or belong to
// another slot.
void BandInit(BandEntry* band) {
    *band = BandEntry{};
    band->styleRef = StyleRef{};
}

// Resets the rectangle, the bands and the style reference and leaves the other fields as they are.
// Band texts are dropped, not freed.
void PartInit(PartRecord* record) {
    record->rect = LRect{};
    for (BandEntry& b : record->bands) BandInit(&b);
    record->styleRef = StyleRef{};
}

PartRecord* PartCreate(uint16_t code, uint32_t kind, PartRecord* parent, const LRect* rect) {
    // Tested before anything is allocated, so a full parent leaves nothing to undo.
    if (parent && parent->childCount >= kMaxChildPanels) return nullptr;
    auto* p = new (std::nothrow) PartRecord();
    // Without a rectangle the record returns before code, kind, page and parent are set, so the
    // caller has to fill them in.
    if (!p || !rect) return p;
    p->code = code;
    p->kind = kind;
    p->rect = *rect;
    StyleNone(&p->style);
    p->nextBandCode = kFirstBandCode;
    for (BandEntry& b : p->bands) b.styleRef = StyleRef{};
    p->page = CurrentViewPage();
    if (parent) {
        p->parent = parent;
        // The parent's list now owns the panel: PartFree on the parent frees it too.
        parent->children[parent->childCount++] = p;
    }
    return p;
}

// Does not touch the parent's list. If the parent lives on, the panel must be unlinked first, or
// the parent keeps a dangling child pointer.
void PartFree(PartRecord* panel) {
    if (!panel) return;
    for (int i = 0; i < panel->childCount; ++i) PartFree(panel->children[i]);
    for (int i = 0; i < panel->bandCount; ++i) std::free(panel->bands[i].text);
    std::free(panel->text);
    // The sort order is a global memory block, unlike the texts, which come from the C heap; each
    // must go back to its own allocator.
    if (panel->sortOrder) GlobalFree(panel->sortOrder);
    delete panel;
}

namespace {

// The buffer has at least `least` bytes, zeroed past the text. With 257, a text of 5 characters
// takes 6 bytes but still gets a buffer of 257.
char* CopyText(const char* text, size_t least) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::calloc(n > least ? n : least, 1));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Null means either no source block or no memory; PartDuplicate tells the two apart by looking at
// the source.
HGLOBAL CopyBlock(HGLOBAL block) {
    if (!block) return nullptr;
    const size_t size = GlobalSize(block);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    const void* from = GlobalLock(block);
    void* to = copy ? GlobalLock(copy) : nullptr;
    if (from && to) std::memcpy(to, from, size);
    if (to) GlobalUnlock(copy);
    GlobalUnlock(block);
    return copy;
}

// Takes a panel out of its parent's list of children.
void Unlink(PartRecord* panel) {
    PartRecord* parent = panel->parent;
    if (!parent) return;
    int at = 0;
    while (at < parent->childCount && parent->children[at] != panel) ++at;
    if (at == parent->childCount) return;
    // Closes the gap so the children stay contiguous and in order, as the loops up to childCount
    // expect.
    for (int i = at; i + 1 < parent->childCount; ++i) parent->children[i] = parent->children[i + 1];
    parent->children[--parent->childCount] = nullptr;
    panel->parent = nullptr;
}

}  // namespace

// Walks both trees in step by child position, so the answer is right only while the two have the
// same shape. The smaller child count bounds the walk when the copy is incomplete.
PartRecord* PartCounterpart(const PartRecord* source, PartRecord* copy, const PartRecord* target) {
    if (!source || !copy) return nullptr;
    if (source == target) return copy;
    const int n = std::min(source->childCount, copy->childCount);
    for (int i = 0; i < n; ++i)
        if (PartRecord* p = PartCounterpart(source->children[i], copy->children[i], target)) return p;
    return nullptr;
}

PartRecord* PartDuplicate(const PartRecord* panel, PartRecord* parent) {
    if (!panel) return nullptr;
    // Links the copy into the parent at once, so a later failure has to take it out again.
    PartRecord* copy = PartCreate(panel->code, panel->kind, parent, &panel->rect);
    if (!copy) return nullptr;
    *copy = *panel;
    // The assignment also brought over the source's parent and child pointers. Were the children
    // left in place, freeing the copy would free the source's children.
    copy->parent = parent;
    copy->childCount = 0;
    for (PartRecord*& child : copy->children) child = nullptr;
    // What the record owns is its own: texts and the sort order.
    copy->text = CopyText(panel->text, 0);
    // Band texts get buffers of at least 257 bytes, whatever the length of the present text.
    for (int i = 0; i < copy->bandCount; ++i) copy->bands[i].text = CopyText(panel->bands[i].text, 257);
    copy->sortOrder = CopyBlock(panel->sortOrder);
    // By now each owned pointer has been replaced by a copy or by null, so PartFree on the copy
    // cannot release the source's memory. A null counts as a failure only where the source had
    // something.
    bool complete = (!panel->text || copy->text) && (!panel->sortOrder || copy->sortOrder);
    for (int i = 0; i < copy->bandCount; ++i) complete = complete && (!panel->bands[i].text || copy->bands[i].text);
    for (int i = 0; complete && i < panel->childCount; ++i) complete = PartDuplicate(panel->children[i], copy) != nullptr;
    if (!complete) {
        // Must come before PartFree, which leaves the parent's list alone and would strand a
        // pointer to the deleted copy there.
        Unlink(copy);
        PartFree(copy);
        return nullptr;
    }
    return copy;
}

int ActivePartApplyStyle(LayoutRecord* layout, const ObjStyleBlock& style, uint32_t mask) {
    if (!layout || !layout->activePart) return 0;
    const PartRef ref = LayoutGetActivePart(layout);
    // A scratch record: PartGetStyle fills in the style fields, the mask merges the new values
    // over them, and PartSetStyle writes the result back, so unselected parts keep their values.
    PartRecord current;
    if (!PartGetStyle(layout, ref, &current)) return 0;
    CopyStyleMasked(&current.style, style, mask);
    PartSetStyle(layout, ref, current);
    LayoutMarkChanged(layout);
    if (HWND window = app::CurrentView().window) {
        const RECT r = DesignLayoutToDevice(LayoutGetPartRefRect(layout, ref));
        InvalidateRect(window, &r, TRUE);
    }
    return 1;
}

// nextBandCode holds the code last given, not the next free one. Counting on from it delays the
// reuse of a removed band's code until the numbers wrap.
uint16_t PartNewBandCode(PartRecord* panel) {
    uint16_t code = panel->nextBandCode;
    do {
        ++code;
        // Keeps codes within 257 to 511: after 511 comes 512, where 512 - 256 reaches 256, so the
        // count restarts at 257. The loop then skips codes the panel still uses.
        if (code - 256 >= 256) code = 257;
    } while (BandIndex(panel, code) >= 0);
    panel->nextBandCode = code;
    return code;
}

// The list is kept in rising order of level, and a new band normally goes after those of its own
// level. With levels 0, 1, 1, 2, a new level 1 band lands at index 3; a grand summary at the
// bottom or right lands at index 1, ahead of its equals.
int PartInsertBand(const LayoutRecord* layout, PartRef* ref, BandEntry* band) {
    if (!ref || !band) return 0;
    PartRecord* panel = ref->part;
    if (!panel || panel->bandCount >= kMaxBands) return 0;
    const uint16_t level = band->flags & kBandLevelMask;
    const bool nextToBody = (band->flags & kBandGrandSummary) && (band->flags & (kBandBottom | kBandRight));
    int at = panel->bandCount;
    for (int i = 0; i < panel->bandCount; ++i) {
        const uint16_t other = panel->bands[i].flags & kBandLevelMask;
        if (other > level || (nextToBody && other == level)) {
            at = i;
            break;
        }
    }
    // Runs from the end downwards so that no entry is overwritten before it has been moved.
    for (int i = panel->bandCount; i > at; --i) panel->bands[i] = panel->bands[i - 1];
    ++panel->bandCount;
    band->code = PartNewBandCode(panel);
    ref->code = band->code;
    // A plain copy, so the panel now holds the caller's text pointer and PartFree will free it.
    // The text must come from the C heap and the caller must not free it.
    panel->bands[at] = *band;
    // A horizontal band adds its own size to the panel's height, which leaves the body's height
    // alone. A vertical one takes its room from the body, and PartComputeExtent widens the panel
    // only if the bands no longer fit.
    if (Horizontal(band->flags)) panel->rect.bottom += band->size;
    PartComputeExtent(layout, panel, nullptr);
    return 1;
}

int LayoutInsertBand(LayoutRecord* layout, PartRef* ref, BandEntry* band) {
    if (!layout || !ref || !ref->part) return 0;
    PartRecord* panel = ref->part;
    // Rectangles are noted before the insertion because PartInsertBand changes the geometry and
    // also overwrites ref->code with the new band's code.
    std::map<uint16_t, LRect> before{{ref->code, LayoutGetPartRefRect(layout, {ref->code, panel})}};
    for (int i = 0; i < panel->bandCount; ++i)
        before[panel->bands[i].code] = LayoutGetPartRefRect(layout, {panel->bands[i].code, panel});
    if (!PartInsertBand(layout, ref, band)) return 0;
    LayoutPageEntry& page = layout->current;
    // Objects form a chain of indexes in which 0 ends the list, so slot 0 is never visited.
    for (uint16_t i = page.firstObject; page.objects && i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        const auto was = before.find(s.part.code);
        if (s.part.part != panel || was == before.end()) continue;
        const LRect now = LayoutGetPartRefRect(layout, {s.part.code, panel});
        // Objects move by the shift of their part's top left corner and keep their size. If a new
        // top band of 300 moves the body's top from 1000 to 1300, the body's objects move down by
        // 300.
        const int32_t dx = now.left - was->second.left, dy = now.top - was->second.top;
        s.rect.left += dx, s.rect.right += dx, s.rect.top += dy, s.rect.bottom += dy;
    }
    return 1;
}

int32_t LayoutTextHeight() { return HeadingHeight(); }

int PartRemoveBand(PartRef* ref) {
    if (!ref || !ref->part || !PartCodeIsBand(ref->code)) return 0;
    PartRecord* panel = ref->part;
    const int i = BandIndex(panel, ref->code);
    if (i < 0) return 0;
    BandEntry& b = panel->bands[i];
    if (Horizontal(b.flags)) {
        panel->rect.bottom -= b.size;
        // Leaves the panel at least as high as the removed band. A panel of 500 losing a band of
        // 300 would shrink to 200 and is set to 300 instead.
        if (panel->rect.bottom < panel->rect.top + b.size) panel->rect.bottom = panel->rect.top + b.size;
    }
    // Has to precede the shift: b refers to the slot, not to the band, and would name the
    // following band afterwards.
    std::free(b.text);
    for (int k = i; k + 1 < panel->bandCount; ++k) panel->bands[k] = panel->bands[k + 1];
    --panel->bandCount;
    // After the shift this slot still duplicates the last band, text pointer included; blanking it
    // leaves that text with one owner.
    BandInit(&panel->bands[panel->bandCount]);
    return 1;
}

// Horizontal bands add up in height and vertical ones in width, with one heading row counted for
// all the vertical bands together. Two horizontal bands of 300 and three vertical ones of 1000,
// with a heading of 256, need 3000 by 856.
void PartComputeExtent(const LayoutRecord* layout, PartRecord* panel, SIZE* out) {
    if (!panel) return;
    int32_t width = 0, height = 0;
    bool firstVertical = true;
    for (int i = 0; i < panel->bandCount; ++i) {
        const BandEntry& b = panel->bands[i];
        if (Horizontal(b.flags)) height += b.size;
        else if (Vertical(b.flags)) {
            width += b.size;
            if (firstVertical) height += HeadingHeight();
            firstVertical = false;
        }
    }
    if (out) {
        *out = SIZE{width, height};
        return;
    }
    if (panel->rect.right - panel->rect.left < width) panel->rect.right = panel->rect.left + width;
    if (panel->rect.bottom - panel->rect.top < height) panel->rect.bottom = panel->rect.top + height;
    // The cut comes after the growth and wins over it, so a panel can end up lower than its bands
    // need. An empty or inverted page body cuts nothing.
    if (layout) {
        const LRect body = LayoutGetBodyRect(layout, 0);
        const int32_t bodyHeight = body.bottom - body.top;
        if (bodyHeight > 0 && bodyHeight < panel->rect.bottom - panel->rect.top)
            panel->rect.bottom = panel->rect.top + bodyHeight;
    }
}

// The ordinal counts from 1, which leaves 0 free to mean that the panel is not in the tree.
int PartIsDescendant(const LayoutRecord* layout, const PartRecord* panel, int* ordinal) {
    int visited = 0;
    const bool found = layout && FindInTree(layout->root, panel, &visited);
    if (ordinal) *ordinal = found ? visited : 0;
    return found ? 1 : 0;
}

namespace {

// The style holder a reference names: an area record, a panel or a band.
struct StyleTarget {
    ObjStyleBlock* style = nullptr;
    uint16_t* frameFlags = nullptr;
    StyleRef* styleRef = nullptr;
};

StyleTarget TargetOf(LayoutRecord* layout, const PartRef& ref) {
    if (ref.code >= kPartAreaHeader && ref.code <= kPartAreaFooter2) {
        // Area codes map to areaParts by code - 1; ref.part plays no role for them.
        PartRecord& a = layout->areaParts[ref.code - 1];
        return {&a.style, &a.frameFlags, &a.styleRef};
    }
    PartRecord* panel = ref.part;
    // A page reference without a panel stands for the root panel's style.
    if (ref.code == kPartPage && !panel) panel = layout->root;
    if (!panel) return {};
    if (PartCodeIsBand(ref.code)) {
        const int i = BandIndex(panel, ref.code);
        if (i < 0) return {};
        BandEntry& b = panel->bands[i];
        return {&b.style, &b.frameFlags, &b.styleRef};
    }
    return {&panel->style, &panel->frameFlags, &panel->styleRef};
}

}  // namespace

// Writes three fields of `out` and leaves the rest, so `out` is no full copy of the part.
int PartGetStyle(LayoutRecord* layout, const PartRef& ref, PartRecord* out) {
    const StyleTarget t = TargetOf(layout, ref);
    if (!t.style || !out) return 0;
    out->style = *t.style;
    out->frameFlags = *t.frameFlags;
    out->styleRef = *t.styleRef;
    return 1;
}

int PartSetStyle(LayoutRecord* layout, const PartRef& ref, const PartRecord& in) {
    const StyleTarget t = TargetOf(layout, ref);
    if (!t.style) return 0;
    *t.style = in.style;
    *t.frameFlags = in.frameFlags;
    return 1;
}

LRect LayoutGetBodyRect(const LayoutRecord* layout, int which) {
    // Areas 2 and 3 bound the body for which = 0 with the area variant, or for which = 1 with kind
    // bit 0x1. Any other value, such as the 2 LayoutGetColumnRect passes, always takes areas 0 and
    // 1.
    const bool second = (which == 0 && (layout->kind & kKindAreaVariant)) || (which == 1 && (layout->kind & 0x1));
    const LRect& head = layout->areas[second ? 2 : 0];
    const LRect& foot = layout->areas[second ? 3 : 1];
    return LRect{layout->page.left, head.bottom, layout->page.right, foot.top};
}

LRect LayoutGetPartRefRect(const LayoutRecord* layout, const PartRef& ref) {
    if (ref.code >= kPartAreaHeader && ref.code <= kPartAreaFooter2) return layout->areas[ref.code - 1];
    // For codes that are neither panel, repeat block nor band, a part value up to 4095 is not
    // treated as an address, and the content rectangle is returned without dereferencing it.
    const bool pageLike = ref.code == kPartPage ||
                          (ref.code != kPartPanel && ref.code != kPartRepeatBlock && !PartCodeIsBand(ref.code) &&
                           reinterpret_cast<uintptr_t>(ref.part) <= 4095);
    if (pageLike || !ref.part) return layout->content;
    if (ref.code == kPartRepeatBlock || ref.code == kPartRootNoEntry) return ref.part->rect;
    if (ref.code == kPartPanel) return PanelBodyRect(ref.part);
    return BandRect(ref.part, ref.code);
}

// n divisions give n + 1 equal columns, so up to 10 starts are written. A body from 0 to 10000
// with n = 3 has a step of 2500 and starts at 0, 2500, 5000 and 7500; a remainder of the division
// stays at the right.
void LayoutSetColumns(LayoutRecord* layout, uint16_t n) {
    if (n > 9) n = 9;
    const LRect body = LayoutGetBodyRect(layout, 0);
    const int32_t step = (body.right - body.left) / (n + 1);
    layout->repeatColumns = n;
    for (int i = 0; i <= n; ++i) layout->columnStarts[i] = body.left + step * i;
}

bool LayoutPartTableInit(LayoutRecord* layout) {
    layout->partTable = static_cast<PartTableEntry*>(std::calloc(kInitialPartTable, sizeof(PartTableEntry)));
    // If the allocation fails the capacity is 0, and AddEntry can still create the table later,
    // because realloc of a null pointer allocates.
    layout->partCapacity = layout->partTable ? kInitialPartTable : 0;
    layout->partTableWord = kPartTableWord;
    layout->partCount = 0;
    return layout->partTable != nullptr;
}

void LayoutPartTableFree(LayoutRecord* layout) {
    std::free(layout->partTable);
    layout->partTable = nullptr;
    // The active number goes too, as it means nothing without the table.
    layout->partCapacity = layout->partCount = layout->activePart = 0;
}

void LayoutRecalcParts(LayoutRecord* l, uint16_t mode) {
    const bool hadActive = l->activePart > 0 && l->activePart <= l->partCount;
    PartRef active;
    // Taken down by code and panel before the table is refilled, since the same part may get
    // another number.
    if (hadActive) active = PartRef{l->partTable[l->activePart - 1].code, l->partTable[l->activePart - 1].part};
    l->partCount = 0;
    AddEntry(l, l->page, 15, kPartPage, nullptr);
    const bool form = (l->kind & kKindFormLike) != 0;
    const bool data = (mode & kViewModeData) != 0;
    if (!form) {
        // With the area variant the second pair is listed, joined by the first when data is shown.
        // Without it the first pair is always listed, joined by the second when data is shown and
        // kind bit 0x1 is set. Form-like layouts list neither.
        if ((l->kind & kKindAreaVariant) || (data && (l->kind & 0x1))) {
            AddEntry(l, l->areas[2], 2, kPartAreaHeader2, nullptr);
            AddEntry(l, l->areas[3], 1, kPartAreaFooter2, nullptr);
        }
        if (data || !(l->kind & kKindAreaVariant)) {
            AddEntry(l, l->areas[0], 2, kPartAreaHeader, nullptr);
            AddEntry(l, l->areas[1], 1, kPartAreaFooter, nullptr);
        }
    }
    if (l->root) AddPanelEntries(l, l->root, form, mode);
    if (hadActive) {
        const int i = LayoutPartIndexOf(l, active);
        // Index 0 can mean the first entry or no match, so entry 0 is compared itself. A part that
        // is gone leaves nothing active.
        const bool found = i > 0 || (l->partCount > 0 && l->partTable[0].code == active.code &&
                                     l->partTable[0].part == active.part);
        l->activePart = found ? static_cast<uint16_t>(i + 1) : 0;
    }
}

int LayoutPartIndexOf(const LayoutRecord* layout, const PartRef& ref) {
    for (int i = layout->partCount - 1; i >= 0; --i)
        if (layout->partTable[i].code == ref.code && layout->partTable[i].part == ref.part) return i;
    return 0;
}

PartRef LayoutGetActivePart(const LayoutRecord* layout) {
    if (layout->activePart > 0 && layout->activePart <= layout->partCount) {
        const PartTableEntry& e = layout->partTable[layout->activePart - 1];
        return PartRef{e.code, e.part};
    }
    // Nothing active: fall back to the root panel. If its body is not in the table the code
    // becomes kPartRootNoEntry, for which LayoutGetPartRefRect gives the whole panel rectangle
    // instead of the body.
    const PartRef rootRef{kPartPanel, layout->root};
    const int i = LayoutPartIndexOf(layout, rootRef);
    const bool listed = layout->partCount > 0 && layout->partTable[i].code == kPartPanel &&
                        layout->partTable[i].part == layout->root;
    return listed ? rootRef : PartRef{kPartRootNoEntry, layout->root};
}

int LayoutPartFromPoint(const LayoutRecord* layout, const ViewInstance* view, int32_t x, int32_t y, PartRef* out) {
    if (!layout || (layout->kind & kKindGrid) || (view && (view->mode & kViewModeGrid))) return 0;
    const uint16_t page = view ? view->currentPage : 1;
    for (int i = layout->partCount - 1; i >= 0; --i) {
        const PartTableEntry& e = layout->partTable[i];
        if (!RectContainsPoint(e.rect, x, y)) continue;
        // A part with page 0 or with no panel counts on all pages, and so does the root panel's
        // body. The root's bands are still tested against its page.
        const bool onPage = !e.part || e.part->page == 0 || e.part->page == page ||
                            (e.code == kPartPanel && !e.part->parent);
        if (!onPage) continue;
        if (out) *out = PartRef{e.code, e.part};
        return i + 1;
    }
    return 0;
}

int LayoutEnsureActivePart(LayoutRecord* layout, PartRef* out, bool activate) {
    if (layout->activePart == 0 && activate && layout->root) {
        const PartRef root{kPartPanel, layout->root};
        const int i = LayoutPartIndexOf(layout, root);
        if (layout->partCount > 0 && layout->partTable[i].code == kPartPanel && layout->partTable[i].part == layout->root)
            LayoutSetActivePart(layout, i, true);
    }
    // Filled even when the result is 0, with the root reference LayoutGetActivePart falls back to.
    if (out) *out = LayoutGetActivePart(layout);
    return layout->activePart;
}

int LayoutGetActivePartStyle(LayoutRecord* layout, PartRecord* out) {
    if (layout->activePart == 0) return 0;
    return PartGetStyle(layout, LayoutGetActivePart(layout), out);
}

LRect LayoutGetColumnRect(const LayoutRecord* layout, int which, int pagesAcross) {
    LRect r = LayoutGetBodyRect(layout, which);
    if (layout->repeatColumns > 0) {
        // The second start is where the first column ends, so the rectangle covers that one column
        // and pagesAcross is ignored.
        r.right = layout->columnStarts[1];
    } else if (pagesAcross > 0) {
        r.right += pagesAcross * (layout->page.right - layout->page.left);
    }
    if (which == 0) {
        const LRect full = LayoutGetBodyRect(layout, 2);
        // Only the height is borrowed; the top stays that of the body for which = 0.
        r.bottom = r.top + (full.bottom - full.top);
    }
    return r;
}

// `index` counts from 0 and is stored as index + 1. Switching off ignores it, clears whichever
// part is active and wipes the drag state, which switching on leaves alone.
void LayoutSetActivePart(LayoutRecord* layout, int index, bool on) {
    if (on) {
        if (layout->activePart == index + 1) return;
        layout->activePart = static_cast<uint16_t>(index + 1);
        return;
    }
    layout->activePart = 0;
    std::memset(layout->dragState, 0, sizeof layout->dragState);
}

}  // namespace views

/*
 * Changes the rectangle of one part and carries the change through the layout, and works out how
 * much room a record takes with some bands hidden. A change is sent by part code to an area, the
 * page, a panel or a band; the root panel is then refitted if the page body may have changed, and
 * child panels follow their parent. After that the parts are recalculated, stray objects are
 * pulled back and the window is redrawn. The old rectangles must be taken before anything is
 * changed, because the refitting steps compare old edges with new ones. The row functions leave
 * the panel as it is.
 */
#include "design/part_geometry.h"

#include <algorithm>
#include <cstdint>

#include "design/parts.h"
#include "design/selection.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "objects/pages_across.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {

namespace {

// Compared with <=, so a width of 640 drops the row body and 641 keeps it.
constexpr int32_t kNarrowestRowBody = 640;
constexpr uint16_t kBandSlideBits = 0x3000;

bool Horizontal(const BandEntry& b) { return (b.flags & (kBandTop | kBandBottom)) != 0; }
bool Vertical(const BandEntry& b) { return (b.flags & (kBandLeft | kBandRight)) != 0; }
// The remainder keeps the shift below 32, where it would be undefined; band 33 therefore shares
// bit 1 with band 1.
bool Shown(uint32_t mask, int index) { return (mask & (1u << (index % 32))) != 0; }

int32_t Width(const LRect& r) { return r.right - r.left; }
int32_t Height(const LRect& r) { return r.bottom - r.top; }

int BandIndexOf(const PartRecord* panel, uint16_t code) {
    for (int i = 0; i < panel->bandCount; ++i)
        if (panel->bands[i].code == code) return i;
    return -1;
}

// The low byte of kind counts rows only when the repeated bit is set. The result is at least 1, so
// callers can divide by it.
int RowCount(const PartRecord* panel) {
    const int rows = static_cast<int>(panel->kind & 0xFF);
    return (panel->kind & kPartKindRepeated) && rows > 0 ? rows : 1;
}

int32_t HorizontalBandsSize(const PartRecord* panel) {
    int32_t sum = 0;
    for (int i = 0; i < panel->bandCount; ++i)
        if (Horizontal(panel->bands[i])) sum += panel->bands[i].size;
    return sum;
}

// Every horizontal band scaled by height / sum, halves rounded up.
void RescaleBands(PartRecord* panel, int32_t height, int32_t sum) {
    for (int i = 0; i < panel->bandCount; ++i) {
        BandEntry& b = panel->bands[i];
        if (!Horizontal(b)) continue;
        const int64_t scaled = int64_t{b.size} * height;
        // Adding half the divisor rounds halves up, and 64 bits hold the product. Each band is
        // rounded on its own, so the total can miss the height: two bands of 5 fitted to 3 become
        // 2 each, together 4. The sum must not be 0.
        b.size = static_cast<int32_t>((2 * scaled + sum) / (2 * int64_t{sum}));
    }
}

// The body the root panel fills: the page body, over the pages across.
LRect BodyRect(const LayoutRecord* l) { return LayoutGetColumnRect(l, 0, LayoutPagesAcross(l)); }

// The pages across a report's objects reach: areas and root end at the
// last page's right edge (design and preview keep room for the margins
// between the pages).
void FitPagesToContent(LayoutRecord* l) {
    if (!(l->kind & kKindReportLike)) return;
    const int32_t width = LayoutPageWidth(l);
    // The 320 units added here are taken off again below, so a page without objects gives n = 0.
    int32_t right = l->page.left + 320;
    if (l->current.objects)
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            if (l->current.objects[i].proc) right = std::max(right, l->current.objects[i].rect.right);
    // n is the number of pages beyond the first, and an object may reach almost 320 units past an
    // edge before it needs another. At a width of 12000, a reach of 12319 gives 0 and 12320 gives
    // 1.
    const int n = std::max(0, (right - l->page.left - 320) / width);
    const ViewInstance* v = ObjCurrentView();
    const bool gaps = v && (v->mode & (kViewModeDesign | kViewModePreview));
    const int32_t margin = gaps ? 3 * (l->content.left - l->page.left) : 0;
    // With n = 1, a width of 12000 and a margin of 1500 the areas become 25500 wide.
    for (LRect& area : l->areas) area.right = area.left + n * margin + (n + 1) * width;
    if (l->root) l->root->rect.right = l->root->rect.left + n * margin + (n + 1) * width;
}

// Areas 0 and 2 hang from the top of the page and 1 and 3 stand on its bottom, each with its
// height kept. The page is stored first because FitPagesToContent measures from it.
void SetPage(LayoutRecord* l, const LRect& r) {
    l->page = r;
    for (int area : {0, 2}) {
        LRect& a = l->areas[area];
        const int32_t h = Height(a);
        a.top = r.top, a.bottom = r.top + h;
    }
    for (int area : {1, 3}) {
        LRect& a = l->areas[area];
        const int32_t h = Height(a);
        a.bottom = r.bottom, a.top = r.bottom - h;
    }
    FitPagesToContent(l);
    LayoutSetColumns(l, l->repeatColumns);
}

void SetPanelRect(LayoutRecord* l, PartRecord* panel, LRect r) {
    const int rows = RowCount(panel);
    // The rectangle given covers one row, while the panel's own covers all of them. With three
    // rows, a row going from 400 to 500 moves the bottom by 300.
    r.bottom = r.top + Height(r) * rows;
    LRect current = LayoutGetPartRefRect(l, PartRef{kPartPanel, panel});
    current.bottom = current.top + Height(current) * rows;
    const LRect old = panel->rect;
    // The edges move by the difference between the wanted and the reported rectangle instead of
    // being overwritten, so whatever the panel's own rectangle has beyond the reported one is
    // kept.
    panel->rect.left += r.left - current.left;
    panel->rect.top += r.top - current.top;
    panel->rect.right += r.right - current.right;
    panel->rect.bottom += r.bottom - current.bottom;
    PartComputeExtent(l, panel, nullptr);
    PartShiftChildren(panel, old);
}

void SetBandRect(LayoutRecord* l, PartRecord* panel, uint16_t code, const LRect& r) {
    const int i = BandIndexOf(panel, code);
    if (i < 0) return;
    BandEntry& b = panel->bands[i];
    const LRect current = LayoutGetPartRefRect(l, PartRef{code, panel});
    if (Horizontal(b)) {
        const int32_t change = Height(r) - b.size;
        b.size = Height(r);
        // An unchanged top means the lower edge was moved: the panel grows with the band, so 300
        // to 400 adds 100 to its bottom. If the top moved, the panel keeps its height and the
        // change comes out of the row body.
        if (r.top == current.top) panel->rect.bottom += change;
    } else if (Vertical(b)) {
        b.size = Width(r);
    }
}

void InvalidateView(bool erase) {
    if (HWND w = app::CurrentView().window) InvalidateRect(w, nullptr, erase ? TRUE : FALSE);
}

}  // namespace

void LayoutSetPartRefRect(LayoutRecord* l, const PartRef& ref, const LRect* rect, bool edgeDrag) {
    if (!l || !rect) return;
    const LRect oldBody = BodyRect(l);
    // A copy, so the values hold even if the caller's pointer leads into the layout that is being
    // changed.
    const LRect r = *rect;
    bool childPanel = false;
    if (ref.code >= kPartAreaHeader && ref.code <= kPartAreaFooter2) {
        l->areas[ref.code - 1] = r;
        LayoutRefitRoot(l, oldBody);
    } else if (ref.code == kPartPage) {
        SetPage(l, r);
        LayoutRefitRoot(l, oldBody);
    } else if (ref.code == kPartRepeatBlock && !edgeDrag && ref.part) {
        // Takes just the left and top from the given rectangle; width and height stay as they
        // were.
        PartRecord* p = ref.part;
        const LRect old = p->rect;
        p->rect = LRect{r.left, r.top, r.left + Width(old), r.top + Height(old)};
        PartShiftChildren(p, old);
        childPanel = true;
    } else if ((ref.code == kPartPanel || ref.code == kPartRepeatBlock) && ref.part) {
        SetPanelRect(l, ref.part, r);
        childPanel = ref.part != l->root;
    } else if (PartCodeIsBand(ref.code) && ref.part) {
        SetBandRect(l, ref.part, ref.code, r);
    }
    const ViewInstance* v = ObjCurrentView();
    const uint16_t mode = v ? v->mode : 0;
    // Must come before LayoutKeepObjectsInParts, which measures objects against the part
    // rectangles.
    LayoutRecalcParts(l, mode);
    // Without a current view the mode is 0, so the test ends before v is used.
    const bool design = (mode & kViewModeDesign) && !(v->options & kViewOptBlankLayout);
    if (design && (l->kind & (kKindReportLike | kKindLabelLike))) ObjDeselectAll(l);
    // A part set to no height leaves the objects where they are.
    if (Height(r) > 0) LayoutKeepObjectsInParts(l);
    LayoutMarkChanged(l);
    InvalidateView(ref.code == kPartRepeatBlock || childPanel || (v && (v->options & kViewOptBlankLayout)));
}

void LayoutRefitRoot(LayoutRecord* l, const LRect& oldBody) {
    PartRecord* root = l ? l->root : nullptr;
    if (!root) return;
    const LRect body = BodyRect(l);
    const LRect old = root->rect;
    const int32_t oldHeight = Height(old);
    root->rect.left = body.left;
    root->rect.top = body.top;
    root->rect.right = body.right;
    root->rect.bottom = std::min(body.top + oldHeight, body.bottom);
    // A root that reached the old body's bottom goes on reaching the new one; any other keeps its
    // height, cut at the body.
    if (old.bottom == oldBody.bottom) root->rect.bottom = body.bottom;
    PartShiftChildren(root, old);
    const int32_t height = Height(root->rect);
    const int32_t sum = HorizontalBandsSize(root);
    if (height <= 0 || sum == 0 || root->bandCount == 0) return;
    const bool filled = sum == oldHeight;
    // Bands that fit and did not fill the panel stay as they are. Bands of 400 and 600 that filled
    // 1000 become 600 and 900 at 1500; two of 400 in 1000 stay at a height of 900 but shrink to
    // 300 each at 600.
    if (height >= sum && !filled) return;
    RescaleBands(root, height, sum);
}

// The panel must already have its new rectangle when this is called.
void PartShiftChildren(PartRecord* panel, const LRect& oldRect) {
    if (!panel) return;
    const LRect& r = panel->rect;
    for (int i = 0; i < panel->childCount; ++i) {
        PartRecord* child = panel->children[i];
        if (!child) continue;
        const LRect old = child->rect;
        LRect c{r.left + old.left - oldRect.left, r.top + old.top - oldRect.top, 0, 0};
        c.right = c.left + Width(old);
        c.bottom = c.top + Height(old);
        // If a panel's bottom goes from 1000 to 1500, a child from 600 to 1000 stretches to 1500,
        // while one from 200 to 500 stays.
        if (c.bottom > r.bottom || old.bottom == oldRect.bottom) c.bottom = r.bottom;
        if (c.right > r.right || old.right == oldRect.right) c.right = r.right;
        child->rect = c;
        PartShiftChildren(child, old);
    }
}

int LayoutKeepObjectsInParts(LayoutRecord* l) {
    if (!l || !l->current.objects) return 0;
    int moved = 0;
    LayoutPageEntry& page = l->current;
    for (uint16_t i = page.lastObject; i && i < page.capacity; i = page.objects[i].previous) {
        ObjSlot& s = page.objects[i];
        if (!s.proc) continue;
        const LRect part = LayoutGetPartRefRect(l, s.part);
        int32_t dx = 0, dy = 0;
        if (Height(part) > 0) {
            // Objects that still overlap the part are left alone. In a part from 0 to 1000, an
            // object from 1200 to 1500 moves to 700 to 1000; one from 1200 to 2400 is too wide and
            // is set against the left edge.
            if (s.rect.left > part.right)
                dx = Width(s.rect) < Width(part) ? part.right - s.rect.right : part.left - s.rect.left;
            if (s.rect.top > part.bottom)
                dy = Height(s.rect) < Height(part) ? part.bottom - s.rect.bottom : part.top - s.rect.top;
        }
        if (!dx && !dy) continue;
        s.rect.left += dx, s.rect.right += dx, s.rect.top += dy, s.rect.bottom += dy;
        moved = 1;
    }
    return moved;
}

int32_t PartRowRectWith(const PartRecord* panel, uint32_t mask, const RowHeights& heights, LRect* rect) {
    if (!panel || !rect) return rect ? rect->bottom : 0;
    int32_t width = Width(panel->rect);
    int32_t shownBands = 0;
    for (int i = 0; i < panel->bandCount; ++i) {
        const BandEntry& b = panel->bands[i];
        // A band without a given height falls back to its design size.
        const int32_t size = i < heights.bandCount && heights.bands ? heights.bands[i] : b.size;
        if (!Shown(mask, i)) {
            if (Vertical(b)) width -= b.size;
        } else if (Horizontal(b)) {
            shownBands += size;
        }
    }
    // The width tested is the panel's less its hidden vertical bands: 5000 with a hidden band of
    // 4400 leaves 600, and the body counts as 0. The rectangle still gets the panel's full width.
    const int32_t body = width <= kNarrowestRowBody ? 0 : heights.body;
    rect->right = rect->left + Width(panel->rect);
    rect->bottom = rect->top + body + shownBands;
    return rect->bottom;
}

int32_t PartRowRect(const PartRecord* panel, uint32_t mask, LRect* rect) {
    if (!panel) return rect ? rect->bottom : 0;
    RowHeights h;
    // All horizontal bands come off the row, shown or not, so hiding one shortens the record. A
    // height of 3000 in three rows with bands of 200 and 300 gives a body of 500; without the
    // first band the record takes 800.
    h.body = Height(panel->rect) / RowCount(panel) - HorizontalBandsSize(panel);
    return PartRowRectWith(panel, mask, h, rect);
}

// Repeats the width rule of PartRowRectWith; the two must change together.
int32_t PartHiddenBandHeight(const PartRecord* panel, uint32_t mask) {
    if (!panel) return 0;
    int32_t width = Width(panel->rect);
    for (int i = 0; i < panel->bandCount; ++i)
        if (!Shown(mask, i) && Vertical(panel->bands[i])) width -= panel->bands[i].size;
    return width <= kNarrowestRowBody ? Height(panel->rect) / RowCount(panel) - HorizontalBandsSize(panel) : 0;
}

int32_t PartVerticalBandsWidth(const PartRecord* panel) {
    if (!panel) return 0;
    int32_t width = Width(panel->rect);
    for (int i = 0; i < panel->bandCount; ++i)
        if (Vertical(panel->bands[i])) width -= panel->bands[i].size;
    return width;
}

uint16_t PartSlideFlags(const PartRef& ref) {
    if (!ref.part) return 0;
    if (PartCodeIsBand(ref.code)) {
        const int i = BandIndexOf(ref.part, ref.code);
        return i < 0 ? 0 : static_cast<uint16_t>(ref.part->bands[i].flags & kBandSlideBits);
    }
    if (ref.code != kPartPanel && ref.code != kPartRepeatBlock) return 0;
    uint16_t bits = 0;
    // The kind bits cannot be passed on as they are, because 0x2000 in kind is a different slide
    // bit from 0x2000 in the result.
    if (ref.part->kind & 0x2000) bits |= 0x1000;
    if (ref.part->kind & 0x8000) bits |= 0x2000;
    return bits;
}

uint16_t LayoutActivePartSlideFlags(const LayoutRecord* layout) {
    if (!layout || !layout->activePart) return 0;
    return PartSlideFlags(LayoutGetActivePart(layout));
}

}  // namespace views

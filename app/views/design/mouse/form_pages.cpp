/*
 * Keeps a form's page array, the page numbers of its panels and its page buttons in step while
 * pages are inserted, deleted, copied or turned. The current page is worked on in `l->current`, a
 * copy of one entry of `l->pages`, so the editing functions write it back before they touch the
 * array. Page numbers count from 1: page p is `pages[p - 1]`. Insert and delete shift the entries,
 * renumber the panels to match, show the resulting page and send objects their new numbers. Clicks
 * on a page button arrive through PageButtonObjProc.
 */
#include "design/mouse/form_pages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "app_services.h"
#include "app_state.h"
#include "design/design_undo.h"
#include "design/parts.h"
#include "design/selection.h"
#include "layout/layouts.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/view_pane.h"
#include "trace.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

constexpr char kPageButtonName[] = "PageButton";
constexpr size_t kObjNameBlock = 257;

// The report-like bit rules a layout out even when the form-like bit is set too; null is no form
// either.
bool IsForm(const LayoutRecord* l) { return l && (l->kind & kKindFormLike) && !(l->kind & kKindReportLike); }

// The current page's entry written back, so that the page array holds every
// page as it is.
void KeepCurrentPage(LayoutRecord* l) {
    // With currentPage 0 no page is current and nothing is written, so an emptied `current` cannot
    // overwrite an entry.
    if (l->currentPage >= 1 && l->currentPage <= kMaxPages) l->pages[l->currentPage - 1] = l->current;
}

// Every panel under `panel` (children first-level and deeper) whose page is
// `page` or above moves by `delta`.
void RenumberPanels(PartRecord* panel, uint16_t page, int delta) {
    // The panel handed in keeps its own number; the recursion changes its descendants, each once.
    // With page 3 and delta 1, panels on pages 3 and 4 go to 4 and 5 while those on 1 and 2 stay.
    if (!panel) return;
    for (uint16_t c = 0; c < panel->childCount; ++c) {
        PartRecord* child = panel->children[c];
        if (!child) continue;
        if (child->page >= page) child->page = static_cast<uint16_t>(child->page + delta);
        RenumberPanels(child, page, delta);
    }
}

// The child panels of the root that live on `page` leave the tree.
void FreePanelsOfPage(PartRecord* root, uint16_t page) {
    if (!root) return;
    // From the last child down, because a removal moves the later children one place left; going
    // up, the child that slid into place c would be skipped.
    for (uint16_t c = root->childCount; c-- > 0;) {
        PartRecord* child = root->children[c];
        if (!child || child->page != page) continue;
        for (uint16_t k = c; k + 1 < root->childCount; ++k) root->children[k] = root->children[k + 1];
        root->children[--root->childCount] = nullptr;
        child->parent = nullptr;
        PartFree(child);
    }
}

// Message 112 to every object of pages `from` to the last, each told its
// page number, from the last page down.
void TellPageNumbers(LayoutRecord* l, uint16_t from) {
    // The loop makes one page after another current, so the page shown is remembered here and
    // selected again at the end.
    const uint16_t shown = l->currentPage;
    // The test against 1 stops the unsigned counter at 0 even if `from` is 0. When the last page
    // was deleted, `from` is above the page count and nothing is sent.
    for (uint16_t p = l->pageCount; p >= from && p >= 1; --p) {
        if (!LayoutSelectPage(l, p)) continue;
        LayoutPageEntry& page = l->current;
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
            ObjSend(&page.objects[i], kObjMsgPageNumber, kPageNumberSet, p);
    }
    if (shown) LayoutSelectPage(l, shown);
}

// Works on the current page alone, which is enough for FormDeletePage: it calls this when a single
// page is left and shown.
void RemovePageButtons(LayoutRecord* l) {
    if (!l->current.objects) return;
    for (uint16_t i = l->current.lastObject; i && i < l->current.capacity;) {
        // Read before the object may be removed, since the links in its slot cannot be relied on
        // afterwards.
        const uint16_t previous = l->current.objects[i].previous;
        if (ObjSend(&l->current.objects[i], OM_GETTYPE) == kObjPageButton) ObjRemoveFromLayout(l, i, false, true);
        i = previous;
    }
}

bool HasPageButton(const LayoutPageEntry& page) {
    for (uint16_t i = page.firstObject; page.objects && i && i < page.capacity; i = page.objects[i].next)
        if (ObjSend(&page.objects[i], OM_GETTYPE) == kObjPageButton) return true;
    return false;
}

// Closing step of an edit: the parts are recomputed for the view's mode, or for design when there
// is no view. A null pane skips the repaint but nothing else.
void Changed(LayoutRecord* l, HWND pane) {
    const ViewInstance* v = ObjCurrentView();
    LayoutRecalcParts(l, v ? v->mode : kViewModeDesign);
    LayoutMarkChanged(l);
    if (pane) InvalidateRect(pane, nullptr, TRUE);
    app::AppQueueBarRefresh();
}

// ---- The page button --------------------------------------------------------------------

intptr_t PageButtonCreate(ObjSlot* s, WPARAM w, LPARAM l) {
    // Default creation comes first; the rectangle and name set after it replace what it left in
    // the slot, so a rectangle in the create parameters has no effect.
    if (!ObjDefaultProc(s, OM_CREATE, w, l)) return 0;
    s->rect = kPageButtonRect;
    std::free(s->name);
    s->name = static_cast<char*>(std::calloc(1, kObjNameBlock));
    // The size counts the closing zero, so 11 bytes are copied. Without memory the name stays null
    // and creation still succeeds.
    if (s->name) std::memcpy(s->name, kPageButtonName, sizeof kPageButtonName);
    return 1;
}

// The inset on all sides is a quarter of the height. A left half 20 wide and 32 high gives inset
// 8: the tip at (8, 16) and the base at x 12 from y 8 to 24.
void Triangle(HDC dc, const RECT& half, bool pointsLeft) {
    const int inset = (half.bottom - half.top) / 4;
    const int midY = (half.top + half.bottom) / 2;
    const int tip = pointsLeft ? half.left + inset : half.right - inset;
    const int base = pointsLeft ? half.right - inset : half.left + inset;
    const POINT points[3] = {{tip, midY}, {base, half.top + inset}, {base, half.bottom - inset}};
    Polygon(dc, points, 3);
}

// A framed face with an arrow back in its left half and forward in its
// right half.
intptr_t PageButtonPaint(ObjSlot* s) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return 0;
    LRect lr;
    ObjSend(s, OM_GETRECT, 0x40, reinterpret_cast<LPARAM>(&lr));
    const RECT r{lr.left, lr.top, lr.right, lr.bottom};
    const int saved = SaveDC(dc);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, face);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    const int middle = (r.left + r.right) / 2;
    MoveToEx(dc, middle, r.top, nullptr);
    LineTo(dc, middle, r.bottom);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Triangle(dc, RECT{r.left, r.top, middle, r.bottom}, true);
    Triangle(dc, RECT{middle, r.top, r.right, r.bottom}, false);
    RestoreDC(dc, saved);
    // GDI does not delete a brush that is selected into a DC; RestoreDC has just taken it out.
    DeleteObject(face);
    // WindowFromDC gives null for a memory or printer DC, so painting there is not traced. The
    // corners are logged in device units.
    if (app::TraceEnabled() && WindowFromDC(dc)) {
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        LPtoDP(dc, corners, 2);
        app::Trace("page button painted %ld %ld %ld %ld", static_cast<long>(corners[0].x),
                   static_cast<long>(corners[0].y), static_cast<long>(corners[1].x), static_cast<long>(corners[1].y));
    }
    return 1;
}

// A click: the half under the release point chooses the way.
intptr_t PageButtonClick(ObjSlot* s) {
    const POINT at = PanePointer().released;
    const LRect r = ObjGetDrawRect(s);
    HWND pane = app::CurrentView().window;
    // A release exactly on the middle line counts as forward.
    const bool back = at.x < (r.left + r.right) / 2;
    if (!(back ? FormPrevPage(pane) : FormNextPage(pane))) app::UtilBeep(0);
    return 1;
}

}  // namespace

intptr_t PageButtonObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    // The cases match on the low word, while the default procedure gets the message whole.
    switch (message & 0xFFFF) {
        case OM_CREATE: return PageButtonCreate(s, w, l);
        case OM_PAINT: return PageButtonPaint(s);
        case OM_RUNMACRO: return PageButtonClick(s);
        case OM_GETTYPE: return kObjPageButton;
        case OM_GETFIELD: return 0;
        default: return ObjDefaultProc(s, message, w, l);
    }
}

uint16_t FormAddPageButton(LayoutRecord* l) {
    if (!l || !l->root) return 0;
    // The button is built in a local slot first, so that its place can be corrected before the
    // layout receives it.
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = PageButtonObjProc;
    ObjCreateParams p;
    p.rect = kPageButtonRect;
    if (!ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p))) return 0;
    // Inside a body narrower than its place: at the body's right edge, so
    // that browse shows it.
    const LRect body = LayoutGetPartRefRect(l, PartRef{kPartPanel, l->root});
    const int32_t width = t.rect.right - t.rect.left, height = t.rect.bottom - t.rect.top;
    // The button is 9600 units wide and ends at 180480. In a body from 0 to 160000 it moves to
    // 150400..160000; in a body narrower than the button it starts at the body's left edge.
    if (body.right > body.left && t.rect.right > body.right) {
        t.rect.left = std::max(body.left, body.right - width);
        t.rect.right = t.rect.left + width;
    }
    // The vertical place becomes relative to the body's top: with a body from 20000 to 90000 the
    // button runs from 21920 to 29840.
    if (body.bottom > body.top && (t.rect.top < body.top || t.rect.bottom > body.bottom)) {
        t.rect.top = body.top + kPageButtonRect.top;
        t.rect.bottom = t.rect.top + height;
    }
    const uint16_t made = ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
    // Index 0 means the layout did not take the object, so what the local slot holds is released
    // here.
    if (!made) {
        ObjSend(&t, OM_DESTROY, 0, 0);
        std::free(t.name);
    }
    return made;
}

int FormInsertPage(HWND pane) {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !IsForm(l) || l->pageCount >= kMaxPages || l->pageCount < 1) return 0;
    const uint16_t at = l->currentPage >= 1 ? l->currentPage : 1;
    ViewClearUndo();
    ObjDeselectAll(l);
    // Done before KeepCurrentPage, so that the entry written back already includes the first
    // page's button.
    if (l->pageCount == 1 && !HasPageButton(l->current)) FormAddPageButton(l);
    KeepCurrentPage(l);
    // Pages after the current one move up a place; the new one is empty.
    for (uint16_t p = l->pageCount; p > at; --p) l->pages[p] = l->pages[p - 1];
    // Emptied, not freed: objects that stood at this place now belong to the entry one place up.
    l->pages[at] = LayoutPageEntry{};
    // Place `at` in the array is page at + 1. Inserting after page 2 of 3 turns the panels of page
    // 3 into page 4 and leaves the new page 3 without panels.
    RenumberPanels(l->root, static_cast<uint16_t>(at + 1), 1);
    ++l->pageCount;
    if (!FormGotoPage(pane, static_cast<uint16_t>(at + 1))) return 0;
    FormAddPageButton(l);
    TellPageNumbers(l, static_cast<uint16_t>(at + 1));
    Changed(l, pane);
    return at + 1;
}

int FormDeletePage(HWND pane) {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !IsForm(l) || l->pageCount < 1) return 0;
    const uint16_t at = l->currentPage >= 1 ? l->currentPage : 1;
    ViewClearUndo();
    ObjDeselectAll(l);
    KeepCurrentPage(l);
    // `current` names the same objects as this entry, which is why it is emptied below before
    // another page is shown.
    LayoutFreePageObjects(&l->pages[at - 1]);
    for (uint16_t p = at; p < l->pageCount; ++p) l->pages[p - 1] = l->pages[p];
    l->pages[l->pageCount - 1] = LayoutPageEntry{};
    // The page entry shown was the one freed: none is current until the
    // page is shown again.
    l->current = LayoutPageEntry{};
    l->currentPage = 0;
    // The part table may name a panel of the page: it is rebuilt below.
    l->activePart = 0;
    // Must come before the renumbering: there the panels of the next page take the number `at` and
    // would then be freed with those of the deleted page.
    FreePanelsOfPage(l->root, at);
    RenumberPanels(l->root, static_cast<uint16_t>(at + 1), -1);
    if (--l->pageCount == 0) l->pageCount = 1;   // the empty page the form keeps
    // Deleting page 2 of 3 shows the former page 3 under number 2; deleting page 3 of 3 shows page
    // 2.
    const uint16_t shown = at > l->pageCount ? l->pageCount : at;
    // The page to show can have the same number as the one just deleted, so the view's old number
    // is cleared first.
    v->currentPage = 0;
    if (!FormGotoPage(pane, shown)) return 0;
    if (l->pageCount == 1) RemovePageButtons(l);
    TellPageNumbers(l, at);
    Changed(l, pane);
    return shown;
}

namespace {

// Every panel under `panel` that lives on page `from` moves to page `to`.
void MovePanelsToPage(PartRecord* panel, uint16_t from, uint16_t to) {
    // Unlike RenumberPanels, this includes the panel handed in, since the top panel of a copy has
    // to change page as well.
    if (panel->page == from) panel->page = to;
    for (uint16_t c = 0; c < panel->childCount; ++c)
        if (panel->children[c]) MovePanelsToPage(panel->children[c], from, to);
}

// An object of the page being copied: its script, procedure and panel.
struct CopiedObject {
    MemBuf script;
    ObjProc proc = nullptr;
    // Still names the panel on the source page; FormCopyPageParts swaps in the copy when it
    // creates the object.
    PartRef part;
    uint16_t partFlags = 0;
};

// Leaves the layout on `page`, so the caller has to show the page it wants afterwards. Objects
// that do not save are left out.
std::vector<CopiedObject> SaveObjectsOfPage(LayoutRecord* l, uint16_t page) {
    std::vector<CopiedObject> saved;
    if (!LayoutSelectPage(l, page)) return saved;
    const LayoutPageEntry& entry = l->current;
    for (uint16_t i = entry.firstObject; i && i < entry.capacity; i = entry.objects[i].next) {
        ObjSlot& source = entry.objects[i];
        if (ObjSend(&source, OM_GETTYPE) == kObjPageButton) continue;   // the page has its own
        CopiedObject o;
        if (!ObjSend(&source, OM_SAVE, 0, reinterpret_cast<LPARAM>(&o.script))) continue;
        o.proc = source.proc;
        o.part = source.part;
        o.partFlags = source.partFlags;
        saved.push_back(std::move(o));
    }
    return saved;
}

}  // namespace

int FormCopyPageParts(HWND pane, uint16_t from, uint16_t to) {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !IsForm(l) || !l->root || from == to || from < 1 || to < 1 || from > l->pageCount ||
        to > l->pageCount)
        return 0;
    // A body with exactly nine panels still passes.
    if (l->root->childCount > kMaxPanelsBeforeCopy) {
        app::ShowMessageId(kMsgPagePanelsFull, MB_OK | MB_ICONEXCLAMATION, {app::MsgArg(kMaxChildPanels)});
        return -1;
    }
    ViewClearUndo();
    ObjDeselectAll(l);
    KeepCurrentPage(l);
    // Panels first, each copy remembered beside its original so that the
    // objects can follow.
    std::vector<std::pair<PartRecord*, PartRecord*>> copies;
    // Counted once before the loop, so that copies added under the root are not taken for
    // originals.
    const uint16_t before = l->root->childCount;
    for (uint16_t c = 0; c < before; ++c) {
        PartRecord* original = l->root->children[c];
        if (!original || original->page != from) continue;
        PartRecord* copy = PartDuplicate(original, l->root);
        // Copies made so far are kept, and the objects still follow.
        if (!copy) break;
        MovePanelsToPage(copy, from, to);
        copies.emplace_back(original, copy);
    }
    std::vector<CopiedObject> saved = SaveObjectsOfPage(l, from);
    if (!FormGotoPage(pane, to)) return 0;
    LayoutRecalcParts(l, v->mode);
    for (CopiedObject& o : saved) {
        PartRef part = o.part;
        // The lookup uses the original panel throughout, never a mapped one. An object outside the
        // copied panels, such as one directly on the body, keeps its part.
        for (const auto& [original, copy] : copies)
            if (PartRecord* mapped = PartCounterpart(original, copy, o.part.part)) part.part = mapped;
        ObjSlot slot;
        ObjInitSlot(&slot);
        slot.proc = o.proc;
        // An object that fails to load is skipped, whereas a failed creation below ends the
        // copying.
        if (!ObjSend(&slot, OM_LOAD, 0, reinterpret_cast<LPARAM>(&o.script))) {
            ObjSend(&slot, OM_DESTROY, 0, 0);
            continue;
        }
        const uint16_t index = ObjCreateFromTemplate(l, &slot, kCreateCopy, part);
        if (!index) {
            ObjSend(&slot, OM_DESTROY, 0, 0);
            break;
        }
        l->current.objects[index].partFlags = o.partFlags;
        ObjSend(&l->current.objects[index], kObjMsgPageNumber, kPageNumberSet, to);
    }
    Changed(l, pane);
    // Panels are counted, not objects: a page with objects but no panels of its own gives 0
    // although the objects were copied.
    return static_cast<int>(copies.size());
}

int FormNextPage(HWND pane) {
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l || v->currentPage >= l->pageCount) return 0;
    return FormGotoPage(pane, static_cast<uint16_t>(v->currentPage + 1));
}

int FormPrevPage(HWND pane) {
    const ViewInstance* v = ObjCurrentView();
    if (!v || v->currentPage <= 1) return 0;
    return FormGotoPage(pane, static_cast<uint16_t>(v->currentPage - 1));
}

// True means the command belongs here, not that it worked: a refused insertion or a question
// answered No also returns true.
bool FormPageCommand(HWND pane, UINT command) {
    switch (command) {
        case kCmdAddPage: case kCmdInsertPage:
            FormInsertPage(pane);
            return true;
        case kCmdDeletePage:
            if (app::ShowMessageId(kMsgDeletePage, MB_YESNO | MB_ICONQUESTION, {}) == IDYES) FormDeletePage(pane);
            return true;
        default: return false;
    }
}

void InstallFormPages() { ObjRegisterProc(kObjPageButton, PageButtonObjProc); }

}  // namespace views

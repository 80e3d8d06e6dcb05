/*
 * Carries out menu commands on the current page's selection and on a layout's header, footer and
 * title page areas. The selection is held twice, as a flag on each slot and as the layout's
 * selectedCount, so code that changes one must set the other. The order, group and ungroup
 * commands share one path: check the selection, record it for Undo, take a list of the selected
 * slots, then change them and mark the layout changed. The area commands edit the layout's area
 * rectangles or kind bits first and recalculate the parts afterwards, since the part table follows
 * from them.
 */
#include "design/design_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app_state.h"
#include "design/design_undo.h"
#include "design/part_geometry.h"
#include "design/parts.h"
#include "design/selection.h"
#include "document_records.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "objects/pages_across.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "window_title.h"
#include "VLMRES_ids.h"

namespace views {

int ViewSelectAll(LayoutRecord* l, uint16_t tool) {
    if (!l || !l->current.objects) return 0;
    ObjDeselectAll(l);
    LayoutPageEntry& page = l->current;
    int selected = 0;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot* s = &page.objects[i];
        if (!s->proc) continue;
        // The answer is cut to 16 bits before the comparison because tool is a 16-bit type code.
        if (tool != kObjSelectTool && static_cast<uint16_t>(ObjSend(s, OM_GETTYPE)) != tool) continue;
        s->selected = 1;
        ObjInvalidateWithHandles(s);
        ++selected;
    }
    l->selectedCount = static_cast<int16_t>(selected);
    // ViewUndo deletes whatever is selected before it restores its record. A record kept past this
    // point would make the next Undo remove everything just selected.
    ViewClearUndo();
    return selected;
}

namespace {

enum class Walk { TopDown, BottomUp };

// Returns a copy of the slot indices, so callers can relink the drawing order while they go
// through it. The chain runs from firstObject at the bottom to lastObject at the top, and index 0
// ends it.
std::vector<uint16_t> SelectedObjects(const LayoutRecord* l, Walk walk) {
    std::vector<uint16_t> out;
    const LayoutPageEntry& page = l->current;
    uint16_t i = walk == Walk::TopDown ? page.lastObject : page.firstObject;
    while (i && i < page.capacity) {
        const ObjSlot& s = page.objects[i];
        if (s.proc && s.selected) out.push_back(i);
        i = walk == Walk::TopDown ? s.previous : s.next;
    }
    return out;
}

bool HasSelection(LayoutRecord* l) { return l && l->current.objects && SelCount(l) > 0; }

// Redraws what moved; the drawing order changes the layout.
int Moved(LayoutRecord* l, const std::vector<uint16_t>& moved) {
    for (uint16_t i : moved) ObjInvalidateWithHandles(&l->current.objects[i]);
    // A command that moved nothing leaves the layout's changed state alone.
    if (!moved.empty()) LayoutMarkChanged(l);
    return static_cast<int>(moved.size());
}

// One step for each selected object whose neighbour on the side it moves
// to is not selected; walking from that side lets a run of selected
// objects follow its leader.
int StepSelection(LayoutRecord* l, Walk walk, int (*step)(LayoutRecord*, uint16_t)) {
    if (!HasSelection(l)) return 0;
    // Recorded before any step, because the record holds each object's depth in the drawing order
    // and Undo puts it back at that depth.
    ViewRecordSelection(l);
    std::vector<uint16_t> moved;
    for (uint16_t i : SelectedObjects(l, walk)) {
        const ObjSlot& s = l->current.objects[i];
        const uint16_t ahead = walk == Walk::TopDown ? s.next : s.previous;
        // The neighbour is read afresh after earlier steps. With A B C D from the bottom and B, C
        // selected, Forward takes C first, giving A B D C; B now has D ahead and follows, giving A
        // D B C. If C is already on top, B finds it selected and stays, so the two never swap.
        if (ahead && l->current.objects[ahead].selected) continue;
        if (step(l, i)) moved.push_back(i);
    }
    return Moved(l, moved);
}

// Every selected object to one end, in the order that keeps the
// selection's own order there.
int SelectionToEnd(LayoutRecord* l, Walk walk, int (*toEnd)(LayoutRecord*, uint16_t)) {
    if (!HasSelection(l)) return 0;
    ViewRecordSelection(l);
    std::vector<uint16_t> moved;
    // Each object lands beyond the one before it, so the walk starts at the far end. With A B C D
    // and B, C selected, To Front sends B then C and gives A D B C; To Back sends C then B and
    // gives B C A D.
    for (uint16_t i : SelectedObjects(l, walk))
        if (toEnd(l, i)) moved.push_back(i);
    return Moved(l, moved);
}

}  // namespace

int ViewBringForward(LayoutRecord* l) { return StepSelection(l, Walk::TopDown, &ObjMoveUp); }
int ViewSendBackward(LayoutRecord* l) { return StepSelection(l, Walk::BottomUp, &ObjMoveDown); }
int ViewBringToFront(LayoutRecord* l) { return SelectionToEnd(l, Walk::BottomUp, &ObjMoveToTop); }
int ViewSendToBack(LayoutRecord* l) { return SelectionToEnd(l, Walk::TopDown, &ObjMoveToBottom); }

namespace {

constexpr UINT kOmGroup = 32;  // a group's own request: 0 dissolves it

// The part a group over `r` belongs to: the part under its top-left
// corner, else the part of its first member.
PartRef PartUnder(const LayoutRecord* l, const LRect& r, const ObjSlot& first) {
    PartRef part{};
    if (LayoutPartFromPoint(l, ObjCurrentView(), r.left, r.top, &part)) return part;
    return first.part;
}

}  // namespace

uint16_t ViewGroupSelection(LayoutRecord* l) {
    if (!HasSelection(l)) return 0;
    const std::vector<uint16_t> members = SelectedObjects(l, Walk::BottomUp);
    // Counted again from the list, which leaves out slots without a procedure and so can be
    // shorter than the selection count.
    if (members.size() < 2) return 0;
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjGroup, &t);
    if (!t.proc) return 0;
    // Starts from a real member, since an empty rectangle would pull the bounds to the origin.
    // Members (100,200,300,400) and (250,150,500,350) give (100,150,500,400).
    LRect bounds = l->current.objects[members.front()].rect;
    for (uint16_t i : members) {
        const LRect& r = l->current.objects[i].rect;
        bounds = LRect{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                       std::max(bounds.bottom, r.bottom)};
    }
    // Recorded after the early checks, so a refused command keeps the previous Undo record, and
    // before the group exists, so the record holds the separate members.
    ViewRecordSelection(l);
    ObjCreateParams params;
    params.rect = bounds;
    if (!ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&params))) return 0;
    // The group takes the selected objects of the page as its members.
    const uint16_t group =
        ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartUnder(l, bounds, l->current.objects[members.front()]));
    if (!group) {
        // The template was created but never reached the page, so it has to be destroyed here.
        ObjSend(&t, OM_DESTROY, 0, 0);
        return 0;
    }
    ObjSlot* g = &l->current.objects[group];
    g->selected = 1;
    l->selectedCount = 1;
    ObjInvalidateWithHandles(g);
    LayoutMarkChanged(l);
    return group;
}

namespace {

constexpr UINT kCmdShowHeader = 4510, kCmdShowFooter = 4511;
// Kind bit 0x1: the title page is on (its areas show on the first page).
constexpr uint16_t kKindTitlePageOn = 0x1;

bool ShowsTitleAreas(const LayoutRecord* l, const ViewInstance* v) {
    // In the blank layout the variant bit alone decides; elsewhere the title page must be on and
    // the view must start at its first row.
    if (v && (v->options & kViewOptBlankLayout)) return (l->kind & kKindAreaVariant) != 0;
    return (l->kind & kKindTitlePageOn) && v && v->firstRow <= 1;
}

}  // namespace

uint16_t LayoutShowHeaderFooter(LayoutRecord* l, UINT command) {
    if (!l || (command != kCmdShowHeader && command != kCmdShowFooter)) return 0;
    const bool header = command == kCmdShowHeader;
    const ViewInstance* v = ObjCurrentView();
    ObjDeselectAll(l);
    const bool title = ShowsTitleAreas(l, v);
    const uint16_t code = header ? (title ? kPartAreaHeader2 : kPartAreaHeader) : (title ? kPartAreaFooter2 : kPartAreaFooter);
    const PartRef ref{code, nullptr};
    // Area codes count from 1 and the array from 0. This is a copy, written back only when the
    // area had no height.
    LRect r = l->areas[code - 1];
    if (r.bottom <= r.top) {
        if (header) r.bottom = r.top + kShownAreaMinimum;
        else r.top = r.bottom - kShownAreaMinimum;
        const LayoutPageEntry& page = l->current;
        for (uint16_t i = page.firstObject; page.objects && i && i < page.capacity; i = page.objects[i].next) {
            const ObjSlot& s = page.objects[i];
            if (!s.proc || s.part.code != code) continue;
            // The minimum is already in place, so objects can only enlarge the area. A header at
            // top 0 starts with bottom 8000; an object ending at 12000 stretches it to 12000, one
            // ending at 5000 changes nothing.
            if (header) r.bottom = std::max(r.bottom, s.rect.bottom);
            else r.top = std::min(r.top, s.rect.top);
        }
        LayoutSetPartRefRect(l, ref, &r);
    }
    LayoutRecalcParts(l, v ? v->mode : kViewModeDesign);
    const int entry = LayoutPartIndexOf(l, ref);
    // The index is trusted only if it lies in the table and its entry carries the wanted code.
    if (l->areas[code - 1].bottom > l->areas[code - 1].top && entry < l->partCount && l->partTable[entry].code == code) {
        l->activePart = 0;
        LayoutSetActivePart(l, entry, true);
    }
    LayoutMarkChanged(l);
    if (HWND window = app::CurrentView().window) InvalidateRect(window, nullptr, TRUE);
    return code;
}

namespace {

// The view window's title: the document and the layout, and while the
// title page is on, the title page's name after them.
void TitleTheView(const LayoutRecord* l) {
    const app::CurrentViewContext& current = app::CurrentView();
    // The title belongs to the current view's window, so a layout shown elsewhere must not rename
    // it.
    if (!current.window || current.layout != l) return;
    std::string title = app::ViewWindowTitle(current.document, l->name);
    char page[64] = {};
    if ((l->kind & kKindAreaVariant) && app::UtilLoadString(VSTA_STR_FIRST_PAGE, page, sizeof page) > 0)
        title += std::string(" (") + page + ")";
    HWND child = GetParent(current.window);
    // When the view sits inside an MDI child, the caption is on that child; otherwise the view
    // window takes the text itself.
    SetWindowTextA(child && GetParent(child) == app::App().mdiClient ? child : current.window, title.c_str());
}

}  // namespace

uint16_t LayoutToggleTitlePage(LayoutRecord* l, UINT command) {
    if (!l || (command != kCmdTitlePage && command != kCmdTitlePageOff)) return 0;
    // The parts are laid out as the blank layout shows them, the title
    // areas among them.
    ViewInstance* v = ObjCurrentView();
    const uint16_t options = v ? v->options : 0;
    if (v) v->options |= kViewOptBlankLayout;
    ObjDeselectAll(l);
    // Taken before the kind bits change, because the refit below needs the body as it was.
    const LRect oldBody = LayoutGetColumnRect(l, 0, LayoutPagesAcross(l));
    if (command == kCmdTitlePageOff && (l->kind & kKindTitlePageOn)) {
        l->kind &= static_cast<uint16_t>(~(kKindTitlePageOn | kKindAreaVariant));
    } else {
        // Only the variant bit flips here. The title page bit, once set, stays through further
        // toggles until the Off branch clears both.
        l->kind ^= kKindAreaVariant;
        if ((l->kind & kKindAreaVariant) && !(l->kind & kKindTitlePageOn)) {
            // The copy is made once; the option bit then protects the title areas' own sizes when
            // the title page comes on again.
            if (!(l->options & kLayoutOptTitleAreasMade)) {
                l->areas[kPartAreaHeader2 - 1] = l->areas[kPartAreaHeader - 1];
                l->areas[kPartAreaFooter2 - 1] = l->areas[kPartAreaFooter - 1];
            }
            l->kind |= kKindTitlePageOn;
            l->options |= kLayoutOptTitleAreasMade;
        }
    }
    LayoutRefitRoot(l, oldBody);
    LayoutRecalcParts(l, v ? v->mode : kViewModeDesign);
    LayoutKeepObjectsInParts(l);
    if (v) {
        // The forced option was only for fitting the parts and objects, so the view's own options
        // return and the parts are laid out again to match.
        v->options = options;
        LayoutRecalcParts(l, v->mode);
    }
    LayoutMarkChanged(l);
    TitleTheView(l);
    if (HWND window = app::CurrentView().window) InvalidateRect(window, nullptr, TRUE);
    return l->kind;
}

int ViewUngroupSelection(LayoutRecord* l) {
    if (!HasSelection(l)) return 0;
    ViewRecordSelection(l);
    int dissolved = 0;
    // The list is fixed before the loop, so members released by a group are not themselves visited
    // in this call.
    for (uint16_t i : SelectedObjects(l, Walk::BottomUp)) {
        ObjSlot* s = &l->current.objects[i];
        if (static_cast<uint16_t>(ObjSend(s, OM_GETTYPE)) != kObjGroup) continue;
        const intptr_t answer = ObjSend(s, kOmGroup, 0, i);
        if (const int count = static_cast<int>((answer >> 16) & 0xFFFF); count > 0) {
            // The high word of the answer is the number of members released. They join the count
            // and the group leaves it: one selected group of three gives 1 + 3 - 1 = 3.
            l->selectedCount = static_cast<int16_t>(l->selectedCount + count - 1);
            ++dissolved;
        }
    }
    if (dissolved) {
        // Collected anew, since the selection now includes the released members.
        for (uint16_t i : SelectedObjects(l, Walk::BottomUp)) ObjInvalidateWithHandles(&l->current.objects[i]);
        LayoutMarkChanged(l);
    }
    return dissolved;
}

int ViewAlignCommand(LayoutRecord* l, UINT command) {
    // Left, centre, right, top, middle, bottom; bit 1 marks a request of
    // the menu's commands.
    static constexpr uint16_t kRequests[] = {kAlignLeft | 0x1, kAlignCentre | 0x1, kAlignRight | 0x1,
                                             kAlignTop | 0x1,  kAlignMiddle | 0x1, kAlignBottom | 0x1};
    // This range check also guards the table index below: 4274 - 4272 = 2 picks the right-edge
    // request.
    if (command < kCmdAlignFirst || command > kCmdAlignLast) return 0;
    if (!l || !l->current.objects || SelCount(l) < 2) return 0;
    return ObjAlignSelection(l, kRequests[command - kCmdAlignFirst]);
}

}  // namespace views

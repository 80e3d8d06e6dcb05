/*
 * Carries out the tab-order commands on the current page of the current layout. The dispatcher at
 * the end checks whether the labels are shown and hands the command to one of the functions above
 * it. Those that edit the chain follow one order: take a number still being typed, change the
 * chain, mark layout and document as changed, then refresh the labels. The chain belongs to the
 * layout page, while the display state is a bit in the view's mode, so the chain can change with
 * no label on screen.
 */
#include "tab_order_command.h"

#include "app_services.h"
#include "browse_state.h"
#include "design/design_undo.h"
#include "design/selection.h"
#include "document_records.h"
#include "fieldedit/tab_chain.h"
#include "fieldedit/tab_labels.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_user.h"

namespace browse {

namespace {

constexpr WPARAM kTabMarkSet = 0, kTabMarkClear = 1;

bool TabOrderShown() {
    const views::ViewInstance* v = CurrentInstance();
    return v && (v->mode & views::kViewModeTabOrder);
}

void MarkChanged(views::LayoutRecord* l) {
    views::LayoutMarkChanged(l);
    // A layout may stand without a document, so only the layout's own mark is certain to be set.
    if (l->document) l->document->changedFlags |= 0x03;
}

// Gives every object of the chain that shows none its label, and takes the
// label of every object that left the chain; then every number is redrawn.
void RefreshLabels(views::LayoutRecord* l) {
    if (!TabOrderShown()) return;
    views::LayoutPageEntry& p = l->current;
    // Follows the page's object links; link 0 ends the list, and the capacity test stops a link
    // that points outside the array.
    for (uint16_t i = p.firstObject; i && i < p.capacity; i = p.objects[i].next) {
        views::ObjSlot* s = &p.objects[i];
        // Empty slots, groups and objects that do not count for the tab order get no label.
        if (!s->proc || views::ObjIsGroup(s) || !views::TabOrderCounts(*s)) continue;
        const bool labelled = views::TabLabelWindow(i) != nullptr;
        const bool inChain = views::ObjIsInTabOrder(l, i);
        if (inChain && !labelled) views::ObjSend(s, views::OM_TABLABEL, views::kLabelCreate, i);
    }
    views::TabOrderLabelsRepaint(true);
}

// The first selected object of the page's object array, 0 when none.
uint16_t FirstSelected(const views::LayoutRecord* l) {
    // Scans the array from slot 1, as 0 is the answer for none, and so meets empty slots too;
    // hence the test of proc.
    for (uint16_t i = 1; i < l->current.capacity; ++i)
        if (l->current.objects[i].proc && l->current.objects[i].selected) return i;
    return 0;
}

}  // namespace

uint16_t ViewToggleTabOrder() {
    views::ViewInstance* v = CurrentInstance();
    views::LayoutRecord* l = CurrentLayout();
    if (!v || !l) return 0;
    views::ObjDeselectAll(l);
    views::ViewClearUndo();
    if (v->mode & views::kViewModeTabOrder) views::ViewHideTabOrder();
    else views::ViewShowTabOrder();
    app::AppQueueBarRefresh();
    // Read after the switch, so the caller sees the new state of the tab-order bit.
    return v->mode;
}

bool ViewClearTabOrder() {
    views::LayoutRecord* l = CurrentLayout();
    if (!l || !l->current.objects) return false;
    views::TabOrderLabelsCommit();   // a number being typed is taken first
    views::TabOrderClear(l);
    MarkChanged(l);
    RefreshLabels(l);
    return true;
}

int ViewAddSelectionToTabOrder() {
    views::LayoutRecord* l = CurrentLayout();
    if (!l || !l->current.objects) return 0;
    views::TabOrderLabelsCommit();
    // Measured after the commit and compared with the length at the end, so only objects that
    // really joined count: from 5 to 7 with three selected, one of them already in the chain,
    // gives 2.
    const int before = views::TabOrderLength(l);
    views::LayoutPageEntry& p = l->current;
    for (uint16_t i = p.firstObject; i && i < p.capacity; i = p.objects[i].next) {
        views::ObjSlot& s = p.objects[i];
        if (s.proc && s.selected && !views::ObjIsInTabOrder(l, i)) views::TabOrderIncludeObject(l, i);
    }
    const int added = views::TabOrderLength(l) - before;
    if (added > 0) MarkChanged(l);
    RefreshLabels(l);
    return added;
}

int ViewToggleButtonInTabOrder() {
    const views::ViewInstance* v = CurrentInstance();
    views::LayoutRecord* l = CurrentLayout();
    if (!v || !l || !l->current.objects || !(v->mode & views::kViewModeDesign) || views::SelCount(l) != 1) return -1;
    const uint16_t i = FirstSelected(l);
    views::ObjSlot* s = i ? &l->current.objects[i] : nullptr;
    if (!s || views::ObjSend(s, views::OM_GETTYPE) != views::kObjButton) return -1;
    views::TabOrderLabelsCommit();
    // Decided once before the chain changes; the mark and the result below both rely on this
    // value, as asking again would give the opposite answer.
    const bool joins = !views::ObjIsInTabOrder(l, i);
    if (joins) {
        views::TabOrderIncludeObject(l, i);
    } else {
        views::TabOrderRemove(l, i);
        // The label goes while the slot is at hand, before RefreshLabels redraws the remaining
        // numbers.
        if (TabOrderShown() && views::TabLabelWindow(i)) views::ObjSend(s, views::OM_TABLABEL, views::kLabelDestroy, i);
    }
    // The cached outside-the-chain mark follows the change.
    views::ObjSend(s, views::OM_TABMARK, joins ? kTabMarkClear : kTabMarkSet);
    MarkChanged(l);
    RefreshLabels(l);
    return joins ? 1 : 0;
}

bool ViewTabOrderCommand(UINT id, LRESULT* result) {
    const bool shown = TabOrderShown();
    switch (id) {
        case kCmdShowTabOrder:
            *result = ViewToggleTabOrder();
            return true;
        case kCmdTabOrderDone:
        case kCmdTabOrderEnter:
            // Returning false leaves the command, Enter above all, to other handlers, and the
            // result is not written.
            if (!shown) return false;
            *result = ViewToggleTabOrder();
            return true;
        case kCmdClearTabOrder:
            if (!shown) return false;
            *result = ViewClearTabOrder() ? 1 : 0;
            return true;
        case kCmdAddToTabOrder:
            if (!shown) return false;
            *result = ViewAddSelectionToTabOrder();
            return true;
        case kCmdButtonInTabOrder:
            *result = ViewToggleButtonInTabOrder();
            // Handled even when the selection is not one button; the -1 then travels in the
            // result.
            return true;
        default:
            return false;
    }
}

}  // namespace browse

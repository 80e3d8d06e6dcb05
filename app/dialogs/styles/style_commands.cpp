/*
 * Carries out the style commands of a layout view: picking a style from a list, defining one and
 * redefining one. Selected objects of the current page come first, and the active part is used
 * only when no object is selected. The entry point returns true for its own commands even when the
 * user cancels or nothing suitable is selected, and false for other commands or when there is no
 * layout or document.
 */
#include "style_commands.h"

#include "design/mouse/format_painter.h"
#include "design/parts.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_user.h"
#include "style_apply.h"
#include "style_dialogs.h"
#include "view_context.h"

namespace styles {
namespace {

// The one selected object of the current page; null with none or several.
views::ObjSlot* SingleSelected(views::LayoutRecord* layout) {
    views::ObjSlot* found = nullptr;
    views::LayoutPageEntry& page = layout->current;
    // The objects are chained by index through `next`. Index 0 ends the chain, so slot 0 is never
    // visited, and the capacity test stops at a link outside the array.
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        if (!page.objects[i].selected) continue;
        if (found) return nullptr;
        found = &page.objects[i];
    }
    return found;
}

bool AnySelected(views::LayoutRecord* layout) {
    views::LayoutPageEntry& page = layout->current;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
        if (page.objects[i].selected) return true;
    return false;
}

// The active part's record, read into `part`; false when none is active.
bool ActivePart(views::LayoutRecord* layout, views::PartRef* ref, views::PartRecord* part) {
    // On this exit neither output has been written, so callers read them only after true.
    if (!layout->activePart) return false;
    *ref = views::LayoutGetActivePart(layout);
    views::PartInit(part);
    return views::PartGetStyle(layout, *ref, part);
}

void ApplyChosen(views::LayoutRecord* layout, StyleRef chosen) {
    bool any = false;
    views::LayoutPageEntry& page = layout->current;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        if (!page.objects[i].selected) continue;
        views::ObjSend(&page.objects[i], views::OM_STYLEREF, views::kOmSet, static_cast<LPARAM>(chosen.Word()));
        views::ObjSend(&page.objects[i], views::OM_INVALIDATE, 256, 0);
        any = true;
    }
    views::PartRef ref;
    views::PartRecord part;
    // StyleApplyToPart works on the local copy, and PartSetStyle is what brings the change into
    // the layout.
    if (!any && ActivePart(layout, &ref, &part)) {
        StyleApplyToPart(chosen.Word(), &part);
        views::PartSetStyle(layout, ref, part);
        any = true;
    }
    // Without a selected object or an active part nothing was altered, and the layout is not
    // marked.
    if (any) views::LayoutMarkChanged(layout);
}

}  // namespace

bool StyleSurfaceCommand(HWND pane, UINT command) {
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    DocumentRecord* doc = app::CurrentView().document;
    if (!layout || !doc) return false;
    if (command == views::kCmdStyleList) {
        const StyleRef chosen = StyleListDialogRun(doc);
        if (!chosen.None()) ApplyChosen(layout, chosen);
    } else if (command == views::kCmdDefineStyle || command == views::kCmdRedefineStyle) {
        const bool define = command == views::kCmdDefineStyle;
        views::PartRef ref;
        views::PartRecord part;
        if (views::ObjSlot* slot = SingleSelected(layout)) {
            if ((define ? DefineStyleFromObject(doc, slot) : RedefineStyleFromObject(doc, slot)) == IDOK)
                views::LayoutMarkChanged(layout);
        } else if (!AnySelected(layout) && ActivePart(layout, &ref, &part)) {
            const INT_PTR done = define ? DefineStyleFromPart(doc, &part) : RedefineStyleFromPart(doc, &part);
            if (done == IDOK) {
                // The part's record is a local copy, written back only after OK; cancelling leaves
                // the layout as it was.
                views::PartSetStyle(layout, ref, part);
                views::LayoutMarkChanged(layout);
            }
        }
    } else {
        return false;
    }
    // Reached after a cancelled dialog too, so the pane is repainted for each handled command.
    if (pane) ::InvalidateRect(pane, nullptr, TRUE);
    return true;
}

void InstallStyleCommands() { views::InstallStyleCommandHandler(&StyleSurfaceCommand); }

}  // namespace styles

/*
 * Keeps one BrowseState per view in a map keyed by the view's address, and reads the current
 * view's instance, layout, row and modes from the global view context. An entry appears at the
 * first BrowseOf and owns its marks and panel rows until BrowseRelease.
 */
#include "browse_state.h"

#include <map>

#include "view_context.h"

namespace browse {

namespace {

std::map<const void*, BrowseState>& States() {
    static std::map<const void*, BrowseState> states;
    return states;
}

void FreeMarks(MarkList* marks) {
    if (!marks) return;
    for (Row* r : marks->entries) app::RecPosFree(r);
    delete marks;
}

}  // namespace

BrowseState& BrowseOf(const void* view) { return States()[view]; }

// Looks the view up with find, since BrowseOf would create the entry. The rows are freed before
// the erase because BrowseState has no destructor to do it; references from BrowseOf dangle
// afterwards.
void BrowseRelease(const void* view) {
    auto it = States().find(view);
    if (it == States().end()) return;
    FreeMarks(it->second.marks);
    for (PanelScrollState& p : it->second.panels) app::RecPosFree(p.firstRecord);
    States().erase(it);
}

BrowseState* CurrentBrowse() {
    const void* view = app::CurrentView().view;
    return view ? &BrowseOf(view) : nullptr;
}

bool& RecordMovedFlag() {
    static bool moved = false;
    return moved;
}

views::ViewInstance* CurrentInstance() { return static_cast<views::ViewInstance*>(app::CurrentView().view); }

views::LayoutRecord* CurrentLayout() { return static_cast<views::LayoutRecord*>(app::CurrentView().layout); }

Row* CurrentRow() {
    views::ViewInstance* v = CurrentInstance();
    return v ? static_cast<Row*>(v->recordState) : nullptr;
}

DocumentRecord* CurrentDocument() { return app::CurrentView().document; }

bool InFindMode() {
    const views::ViewInstance* v = CurrentInstance();
    return v && (v->mode & views::kViewModeFind);
}

bool InPageView() {
    const views::ViewInstance* v = CurrentInstance();
    // The page option can stay set during find mode, so the mode is tested too.
    return v && (v->options & views::kViewOptPageView) && !(v->mode & views::kViewModeFind);
}

bool LayoutIsForm() {
    const views::LayoutRecord* l = CurrentLayout();
    // Without a layout the answer is true.
    return !l || (l->kind & views::kKindFormLike) || (l->kind & views::kLayoutKindMask) == views::kKindForm;
}

}  // namespace browse

/*
 * Default answers to what the sort commands ask of their surroundings, taken from the current view
 * context, the neighbour interfaces and the main window. Callers go through Services(), which
 * returns whatever the shared pointer names: the default object here until InstallServices swaps
 * in another. A find runner installed separately is tried first by both run methods. The pointers
 * are plain globals without locking or ownership.
 */
#include "sort_services.h"

#include "app_state.h"
#include "find_services.h"
#include "neighbours.h"
#include "schema.h"
#include "view_bind_services.h"
#include "view_context.h"
#include "platform/win_user.h"

namespace sorts {
namespace {

SortServices defaultServices;
FindRunner findRunner = nullptr;
SortServices* installed = &defaultServices;

}  // namespace

bool SortServices::CurrentView(SortView* out) {
    *out = SortView{};
    finds::FindView view;
    if (!finds::Services().CurrentView(&view) || !view.doc) return false;
    const app::CurrentViewContext& c = app::CurrentView();
    out->doc = view.doc;
    out->layout = view.layout;
    out->findMode = view.findMode;
    // A main table of 0 in the find view means none was given there, so the view's data state is
    // asked instead.
    out->mainTable = view.mainTable ? view.mainTable : app::Neighbour().records->DataStateMainTable(c.view);
    out->options = c.view ? app::Neighbour().views->ViewFlags(c.view) : 0;
    // The list is borrowed, not copied. The summary order keys keep the null of the reset above,
    // so SortViewBySummaryOrder returns 0 with these defaults.
    out->foundSetSort = view.foundSetSort ? *view.foundSetSort : nullptr;
    return true;
}

int SortServices::FindRunForView(uint16_t find, const ExpressionList* sort, int flags) {
    // Without a runner the -1 counts as a failed run, so RunSort records no step and returns 0.
    return findRunner ? findRunner(find, sort, flags, nullptr) : -1;
}

int SortServices::RunFind(uint16_t find) {
    // Unlike the sorted run, this one still has the records neighbour to fall back on.
    return findRunner ? findRunner(find, nullptr, 0, nullptr) : app::Neighbour().records->FindRunForView(find, 0, 0, 0);
}

void SortServices::FrameCommand(int command) {
    // SendMessageA returns only after the frame has handled the command, so a caller must expect
    // its effects on return.
    if (HWND frame = app::App().mainWindow) SendMessageA(frame, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

bool SortServices::SortDialog(uint16_t table, const ExpressionList* start, ExpressionList** sort) {
    return app::Neighbour().dialogs->FldListDialogRun(kSortDialogTemplate, 1, table, start, sort) == IDOK;
}

bool SortServices::Recording() { return app::Neighbour().macros->MacRecorderIsRecording(); }

void SortServices::RecordStep(int kind, const void* value) {
    app::Neighbour().macros->MacRecorderAddStep(kind, value, nullptr);
}

uint32_t SortServices::PlacedInstance(DocumentRecord* doc, uint32_t fieldId, uint16_t part) {
    const app::CurrentViewContext& c = app::CurrentView();
    return schema::CalcInstanceFindOrAdd(doc, fieldId, viewbind::LayoutInstanceId(c.layoutHandle), part, 0);
}

void InstallFindRunner(FindRunner runner) { findRunner = runner; }

SortServices& Services() { return *installed; }

// The object stays the caller's and must outlive its installation.
void InstallServices(SortServices* services) { installed = services ? services : &defaultServices; }

}  // namespace sorts

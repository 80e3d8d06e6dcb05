/*
 * Carries the find code's requests to the rest of the program: each default body forwards to the
 * application core, the neighbour interfaces or the query-item functions. Callers come in through
 * Services(), so an installed subclass can replace single answers and inherit the others. View
 * state is fetched from the current view context on each call; between calls only the installed
 * object and the dialog runner are kept.
 */
#include "find_services.h"

#include "app_state.h"
#include "find_combo.h"
#include "message_box.h"
#include "neighbours.h"
#include "query_items.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "util_misc.h"
#include "view_activate.h"
#include "view_context.h"
#include "platform/vlmrsup.h"
#include "platform/win_user.h"

namespace finds {
namespace {

constexpr uint32_t kFindModeBit = 0x04;

FindServices defaultServices;
FormulaDialogRunner formulaDialogRunner = nullptr;
// Never null, since InstallServices puts the default back for null; Services() therefore
// dereferences it unchecked. The object is not owned and must outlive its installation.
FindServices* installed = &defaultServices;

}  // namespace

bool FindServices::CurrentView(FindView* out) {
    const app::CurrentViewContext& c = app::CurrentView();
    // On false, *out keeps its old contents, so the result must be tested before the view is read.
    if (!c.document) return false;
    *out = FindView{};
    out->doc = c.document;
    out->layout = c.layoutHandle;
    // Without a view the mode is off; a mode word of 0x06 gives true, 0x03 false.
    out->findMode = c.view && (app::Neighbour().views->ViewModeWord(c.view) & kFindModeBit);
    return true;
}

void FindServices::RefillFindCombo() { app::ToolBarRefillFindCombo(); }

int FindServices::RecCommitCurrent(int mode, int leave) { return app::RecCommitCurrent(mode, leave); }

int FindServices::FindRunForView(int find, int sort, int flags) {
    return app::Neighbour().records->FindRunForView(find, sort, flags, 0);
}

void FindServices::ViewPrepareBrowse() { app::ViewPrepareBrowse(); }

uint32_t FindServices::SummaryScopeOf(DocumentRecord*, uint32_t fieldId) {
    return app::Neighbour().records->CalcSummaryScope(fieldId, 0, nullptr);
}

// The items are the document's own stored form, read and written here
// whether or not the assistants are part of the program.
uint32_t FindServices::AssistantItemSize(const void* item) {
    return AsstQueryItemGetSize(static_cast<const AsstQueryItem*>(item));
}

int FindServices::AssistantItemWrite(const void* item) {
    return AsstQueryItemWrite(static_cast<const AsstQueryItem*>(item));
}

int FindServices::AssistantItemRead(void** item) {
    AsstQueryItem* read = nullptr;
    const int s = AsstQueryItemRead(&read);
    *item = read;
    return s;
}

void* FindServices::AssistantItemClone(const void* item) {
    return AsstQueryItemClone(static_cast<const AsstQueryItem*>(item));
}

void FindServices::AssistantItemDelete(void* item) { AsstQueryItemFree(static_cast<AsstQueryItem*>(item)); }

bool FindServices::FormulaDialog(DocumentRecord* doc, char* text, uint32_t size) {
    if (!formulaDialogRunner || !doc || !text || size == 0) return false;
    return formulaDialogRunner(doc, app::CurrentMainTable(), text, size);
}

void InstallFormulaDialogRunner(FormulaDialogRunner runner) { formulaDialogRunner = runner; }

bool FindServices::MayChangeDesign() {
    const app::CurrentViewContext& c = app::CurrentView();
    return app::ViewCheckDesignAccess(c.layout, 0) != 0;
}

void FindServices::InternalError() { VlmrSupInternalError(); }

int FindServices::ShowMessage(int id, UINT style, const char* text) {
    app::MsgArgs args;
    // Null text sends no argument at all, while an empty string still counts as one.
    if (text) args.push_back(app::MsgArg::Text(text));
    return app::ShowMessageId(id, style, args);
}

void FindServices::Beep() { MessageBeep(0); }

void FindServices::QueueMenuRefresh() { app::AppQueueMenuRefresh(0, 0); }

void FindServices::DocSetChanged(DocumentRecord* doc) {
    // The OR keeps the document's other flags; the icon bar is marked even for a null document.
    if (doc) doc->changedFlags |= 0x01;
    app::App().idle.iconBarContext = true;
}

void FindServices::PostEscape() {
    // Posted, not sent: the Escape character (27) waits in the queue until the message loop
    // fetches it.
    if (HWND frame = app::App().mainWindow) PostMessageA(frame, WM_CHAR, 27, 0);
}

FindServices& Services() { return *installed; }

void InstallServices(FindServices* services) { installed = services ? services : &defaultServices; }

DocumentRecord* CurrentDocument() {
    FindView view;
    return Services().CurrentView(&view) ? view.doc : nullptr;
}

}  // namespace finds

// The run queue, its process-wide flags, the step-command table and the
// ways a run starts (queue, menu or script, view event).
#include "macro_run.h"
#include "macro_old_table.h"
#include "macro_run_state.h"

#include <cstring>

#include "app_state.h"
#include "byte_order.h"
#include "browse_state.h"
#include "error_report.h"
#include "layout/view_instance.h"
#include "model/view_records.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace macros {
namespace {


// Gates adding to the queue only; entries already waiting are still run.
bool queueEnabled = true;
// Gates running the queue. While it is false, MacProcessRunQueue starts nothing and sets it again
// once the left mouse button is up.
bool queueReady = true;
int lastFindResult = 0;
// Null until a runner is installed; until then procedure numbers answer kRunNotFound.
ProcedureRunner procedureRunner = nullptr;

std::vector<std::pair<uint16_t, uint16_t>>*& CommandTable() {
    static std::vector<std::pair<uint16_t, uint16_t>>* table = nullptr;
    return table;
}


bool ViewIn(uint16_t modeBits) {
    const views::ViewInstance* v = View();
    return v && (v->mode & modeBits);
}

bool MacrosDisabled(const DocumentRecord* doc) { return doc && (doc->optionBits & kDocOptionNoMacros); }

// The view's current record position when it shows data (null otherwise).
const app::RecPosBuffer* ViewRow() { return ViewIn(views::kViewModeDesign) ? nullptr : browse::CurrentRow(); }

// The document of a window the message filter sees: the current document
// for the current view window (or a document child whose pane it is), else
// the document of the window's view state.
DocumentRecord* DocumentOfWindow(HWND window) {
    const app::CurrentViewContext& c = app::CurrentView();
    if (window && window == c.window) return c.document;
    if (HWND pane = window ? app::WndFindViewPane(window) : nullptr) {
        if (pane == c.window) return c.document;
        if (HGLOBAL state = views::ViewGetWindowState(pane)) {
            const auto* v = static_cast<const views::ViewInstance*>(GlobalLock(state));
            // The document pointer is read while the state is locked, as the view pointer must not
            // be used after the unlock.
            DocumentRecord* doc = v ? v->document : nullptr;
            GlobalUnlock(state);
            return doc;
        }
    }
    return nullptr;
}

HWND ViewWindowOf(HWND window) {
    HWND pane = app::WndFindViewPane(window);
    return pane ? pane : window;
}

}  // namespace

void RecPosFreeer::operator()(app::RecPosBufferData* key) const { app::RecPosFree(key); }

RecKey MacCopyKey(DocumentRecord* doc, const app::RecPosBuffer* key) {
    // Null stays null: a queued request without a key takes the view's row when it runs, not when
    // it was queued.
    if (!key) return nullptr;
    return RecKey(doc ? app::RecPosDuplicateFor(doc, key) : app::RecPosDuplicate(key));
}

// This setter and the next two return the old value, so a caller can change the state for a while
// and put it back.
bool MacSetQueueEnabled(DocumentRecord*, bool on) { return std::exchange(queueEnabled, on); }
bool MacSetQueueReady(bool on) { return std::exchange(queueReady, on); }
int MacSetFindResult(int code) { return std::exchange(lastFindResult, code); }
bool MacQueueEnabled() { return queueEnabled; }
bool MacQueueReady() { return queueReady; }
int MacFindResult() { return lastFindResult; }

const std::vector<std::pair<uint16_t, uint16_t>>& MacBuildCommandTable() {
    auto*& table = CommandTable();
    if (table) return *table;
    // The table exists before the resource is read, so a failed load leaves it empty and the error
    // is reported once rather than at each lookup.
    table = new std::vector<std::pair<uint16_t, uint16_t>>();
    HMODULE module = app::App().resources;
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCE(kResStepCommands), RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!data) {
        app::ErrorReportRecord report{};
        report.messageId = kMsgResourceMissing;
        app::ReportError(&report);
        return *table;
    }
    const size_t words = SizeofResource(module, found) / 2;
    // Entries are pairs of 16-bit words: i = 2 reads the words at bytes 4 and 6. The bound drops
    // an odd last word, so 5 words give two pairs.
    for (size_t i = 0; i + 1 < words; i += 2) {
        const uint16_t step = bytes::Get16(data + 2 * i), command = bytes::Get16(data + 2 * i + 2);
        if (step == 0 || command == 0) break;
        table->emplace_back(step, command);
    }
    return *table;
}

void MacFreeCommandTable() {
    delete CommandTable();
    // Null makes the next lookup load the table again instead of using freed memory.
    CommandTable() = nullptr;
    queueReady = false;
}

UINT MacStepCommand(int type) {
    for (const auto& [step, command] : MacBuildCommandTable())
        if (step == kStepCommandBase + type) return command;
    return 0;
}

int MacQueueRun(DocumentRecord* doc, int n, const app::RecPosBuffer* key) { return QueueRun(doc, n, key, false); }

int MacQueueDocumentCode(DocumentRecord* doc, int n) { return QueueRun(doc, n, nullptr, true); }

int QueueRun(DocumentRecord* doc, int n, const app::RecPosBuffer* key, bool documentCode) {
    AMacroArray* array = doc ? MacArrayEnsure(doc) : nullptr;
    if (!array) return 1;
    // A request made while the queue is disabled or the view is in find mode is dropped, not kept
    // for later; the answer is 1 either way.
    if (queueEnabled && !ViewIn(views::kViewModeFind)) {
        MacRunRequest request;
        request.macro = static_cast<int16_t>(n);
        // The request owns its own copy of the key, so the caller's may go before the queue is
        // processed.
        request.key = MacCopyKey(doc, key);
        request.startupCode = array->opening || documentCode;
        array->queue.push_back(std::move(request));
    }
    const views::ViewInstance* v = View();
    // Posted rather than sent, so queueing does not wait for the window to handle the message.
    if (v && (v->dialogFlags & 0x2) && app::CurrentView().window)
        PostMessageA(app::CurrentView().window, WM_ENABLE, 1, 0);
    return 1;
}

int MacProcessRunQueue(HWND window) {
    if (!queueReady) {
        // GetKeyState is negative while the button is down. Even when the flag is set here, this
        // call returns, and runs start with the next one.
        if (GetKeyState(VK_LBUTTON) >= 0) queueReady = true;
        return 0;
    }
    DocumentRecord* doc = DocumentOfWindow(window);
    AMacroArray* array = MacArray(doc);
    if (!array || array->queue.empty()) return 0;
    // The document has finished opening once its loop turns.
    array->opening = false;
    HWND previous = app::CurrentView().window;
    // RunInDoc and ViewRow work on the current view, so the window's view has to be made current
    // before the loop.
    app::ViewMakeCurrent(ViewWindowOf(window));
    int ran = 0;
    // Both conditions are tested again for each entry, since a run can close the view or queue
    // more macros; those added are run in this same call.
    while (app::CurrentView().view && !array->queue.empty()) {
        // The entry is taken out before it runs, so it stays alive if the list goes away and a
        // nested call cannot start it again.
        MacRunRequest request = std::move(array->queue.front());
        array->queue.pop_front();
        // Skipped entries are already off the queue, so they are lost and do not count in the
        // result.
        if (request.resumeStep != 0 || MacrosDisabled(doc)) continue;
        const app::RecPosBuffer* key = request.key ? request.key.get() : ViewRow();
        RunInDoc(doc, request.macro, key, request.startupCode);
        ++ran;
        // The run may have closed the document (a Close step posts only).
        array = MacArray(doc);
        if (!array) break;
    }
    // A run may have destroyed the earlier window, so it is made current again only if it still
    // exists.
    if (previous && IsWindow(previous)) app::ViewMakeCurrent(previous);
    return ran;
}

int MacRunInDoc(DocumentRecord* doc, int n, const app::RecPosBuffer* key) { return RunInDoc(doc, n, key, false); }

int RunInDoc(DocumentRecord* doc, int n, const app::RecPosBuffer* key, bool startupCode) {
    if (ViewIn(views::kViewModeDesign | views::kViewModeFind)) return 0;
    AMacroArray* array = MacArray(doc);
    // Macros are tried first; a number is taken as a procedure only when the list has no macro for
    // it.
    if (Macro30* macro = array ? array->At(n) : nullptr) {
        const views::ViewInstance* v = View();
        if ((Layout() && (Layout()->kind & views::kKindCrosstabBit)) && v && (v->options & views::kViewOptBlankLayout))
            return kRunNotFound;
        MacRunRequest request;
        request.macro = static_cast<int16_t>(n);
        request.key = MacCopyKey(doc, key);
        request.startupCode = startupCode;
        return RunMacro(doc, macro, &request);
    }
    // Procedure numbers start at kFirstProcedure, so kFirstProcedure + 2 is procedures[2] and
    // needs at least three entries.
    if (array && n >= kFirstProcedure && n - kFirstProcedure < static_cast<int>(array->procedures.size()))
        return procedureRunner ? procedureRunner(doc, array->procedures[static_cast<size_t>(n - kFirstProcedure)].c_str())
                               : kRunNotFound;
    return kRunNotFound;
}

void MacRunForView(int n) {
    const app::CurrentViewContext& c = app::CurrentView();
    HWND window = c.window;
    HWND previous = window;
    if (window) {
        app::ViewMakeCurrent(window);
        // Paints what is still pending, so that the macro starts with the window up to date.
        UpdateWindow(window);
    }
    // Read after ViewMakeCurrent, so that it belongs to the view the macro will run in.
    DocumentRecord* doc = app::CurrentView().document;
    if (!MacrosDisabled(doc)) MacRunInDoc(doc, n, ViewRow());
    if (previous && IsWindow(previous)) app::ViewMakeCurrent(previous);
}

void MacQueueUpdatePositions(DocumentRecord* doc, const app::RecPosBuffer* old, uint32_t) {
    AMacroArray* array = MacArray(doc);
    const app::RecPosBuffer* now = ViewRow();
    if (!array || !old || !now) return;
    for (MacRunRequest& request : array->queue) {
        // The walk ends at the first entry that has no key or another position. With keys old,
        // old, other, old, only the first two move to the current row.
        if (!request.key || !app::RecPosEqual(request.key.get(), old, app::kVariableTableId)) break;
        request.key = MacCopyKey(doc, now);
    }
}

void MacInstallProcedureRunner(ProcedureRunner runner) { procedureRunner = runner; }

}  // namespace macros

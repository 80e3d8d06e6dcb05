#include "browse_more_commands.h"

#include <functional>
#include <string>

#include "app_services.h"
#include "batch_reads.h"
#include "browse_commit.h"
#include "command_enabling.h"
#include "current_record.h"
#include "dispatcher.h"
#include "find_record.h"
#include "find_run.h"
#include "forwarding_services.h"
#include "insert_file.h"
#include "layout/view_instance.h"
#include "menu_services.h"
#include "pane/view_pane.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "platform/win_system.h"
#include "rec_navigation.h"
#include "record_commands.h"
#include "schema.h"
#include "table_transfer.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"
#include "view_helpers.h"

namespace browse {

namespace {

constexpr int kScopeBrowse = 1;
constexpr uint32_t kOleCopyFlags = 0x8000;

// A command whose subsystem did not run it tells the user with a beep,
// as any refused command does.
int RanOrBeep(bool ran) {
    if (!ran) MessageBeep(MB_ICONEXCLAMATION);
    return ran ? 1 : 0;
}

bool IsMenuCommand(HWND control) { return control == nullptr; }

// F1 to F12: the macro bound to the key runs; 0 when none is (F1 then
// shows help).
int RunFunctionKeyMacro(int key) {
    const int macro = app::MacFindByFunctionKey(CurrentDocument(), key);
    if (macro < 0) return 0;
    app::Neighbour().macros->MacRunForView(macro);
    return 1;
}

}  // namespace

bool BrowseCommandRefused(HWND pane, UINT id) {
    HWND child = app::ActiveDocumentChild();
    if (!pane || !child || GetParent(pane) != child) return false;
    const int enabled = app::IsCommandEnabled(id);
    // Availability makes the active window's view current; the command
    // goes on with the pane's.
    app::ViewMakeCurrent(pane);
    if (enabled) return false;
    VlmrSupInternalError();
    return true;
}

int ViewCopyToClipboard() {
    return RanOrBeep(app::Neighbour().script->OleRenderViewCopy(CurrentDocument(), false, kOleCopyFlags));
}

uint16_t ViewTogglePartLabels(UINT id) {
    views::ViewInstance* v = CurrentInstance();
    if (!v) return 0;
    if (id == kCmdTogglePartLabels) v->options ^= views::kViewOptPartLabels;
    else v->options &= static_cast<uint16_t>(~views::kViewOptPartLabels);
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, TRUE);
    app::AppQueueBarRefresh();
    return v->options;
}

namespace {

// The key of the record of the main table a row shows ("" when none).
std::string MainRecordKey(const Row* row) {
    DocumentRecord* doc = CurrentDocument();
    const uint16_t main = BrowseMainTable();
    const TableRecord* table = schema::DocGetTable(doc, main);
    const uint8_t* image = row && table ? app::RecPosImage(doc, row, main) : nullptr;
    if (!image || image[0] != app::kRowLoaded || table->recordImageSize < 2) return {};
    return rows::RecordKey(table, image + 1, table->recordImageSize - 1u);
}

// The main table's shape, to tell whether its fields changed.
struct TableShape {
    uint32_t imageSize = 0, fields = 0;
    bool operator==(const TableShape&) const = default;
};
TableShape MainTableShape() {
    const TableRecord* table = schema::DocGetTable(CurrentDocument(), BrowseMainTable());
    return table ? TableShape{table->recordImageSize, table->fieldCount} : TableShape{};
}

// The found set holds the records' images as the table was: made again
// from the table (its find and its sort), or every later read and commit
// would work on images of the old fields.
void RefindAfterRestructure() {
    const foundsets::ViewDataState* state = foundsets::ViewDataStateOf(app::CurrentView().view);
    if (!state || !state->foundSet || !app::ViewEndRecordState()) return;
    foundsets::FindRunForView(finds::kCurrentFind, nullptr, 0, nullptr);
    app::ViewPrepareBrowse();
    ViewSetPendingRecord(CurrentRow() && !app::RecIsMainEmpty(CurrentRow()) ? 1 : -1);
}

// The document's tables and fields change only from a view of a document
// that is not shared read-only (message 55599) and whose design the user
// may enter.
bool SchemaChangeRefused() {
    DocumentRecord* doc = CurrentDocument();
    const void* layout = app::CurrentView().layout;
    if (!CurrentInstance() || !doc || !layout) return true;
    if ((doc->flags & kDocShared) && (doc->flags & kDocReadOnly)) {
        app::ShowMessageId(kMsgDesignLocked, MB_OK | MB_ICONHAND, {});
        return true;
    }
    return !app::ViewCheckDesignAccess(layout, 1);
}

// The document's tables or fields change under the view: a find being
// typed is given up, the record committed and the rows let go (their
// layout follows the tables and fields); meanwhile the view shows its
// design, and afterwards it browses again on the record it showed. False
// when the record could not be committed.
bool WhileTheSchemaChanges(HWND pane, const std::function<void()>& change) {
    const std::string shown = InFindMode() || InPageView() ? std::string() : CurrentRecordKey();
    const TableShape before = MainTableShape();
    if (InFindMode()) ViewRevertRecord();
    if (!CommitCurrent(1, 0) || !app::ViewEndRecordState()) return false;
    if (pane && IsWindow(pane)) SendMessageA(pane, WM_COMMAND, views::kCmdDesign, 0);
    change();
    if (pane && IsWindow(pane)) {
        app::ViewMakeCurrent(pane);
        SendMessageA(pane, WM_COMMAND, views::kCmdBrowse, 0);
    }
    app::ViewPrepareBrowse();
    if (CurrentRow()) ViewSetPendingRecord(1);
    if (!(MainTableShape() == before)) RefindAfterRestructure();
    ShowRecordAgain(shown);
    if (pane && IsWindow(pane)) InvalidateRect(pane, nullptr, TRUE);
    RefreshPane(kPaneFoundCounts);
    return true;
}

// While the fields change the view's rows are let go and browsing starts
// again at the first record; the record that was shown is shown again.
class DefineFieldsKeepsRecord : public app::ForwardingCommandServices {
public:
    void DefineFieldsCommand(DocumentRecord* doc, uint32_t fieldId) override {
        const bool browsing = CurrentInstance() && !InFindMode() && !InPageView() && CurrentRow();
        const std::string key = browsing ? CurrentRecordKey() : std::string();
        const TableShape before = MainTableShape();
        Next().DefineFieldsCommand(doc, fieldId);
        if (key.empty()) return;
        if (!(MainTableShape() == before)) RefindAfterRestructure();
        ShowRecordAgain(key);
    }
};

}  // namespace

std::string CurrentRecordKey() { return MainRecordKey(CurrentRow()); }

void ShowRecordAgain(const std::string& key) {
    const uint16_t main = BrowseMainTable();
    DocumentRecord* doc = CurrentDocument();
    // Still on it: nothing changed, or it is the first.
    if (key.empty() || !main || !doc || !CurrentRow() || MainRecordKey(CurrentRow()) == key) return;
    Row* walk = app::RecPosAllocFor(doc, 0);
    if (!walk) return;
    int32_t n = 1;
    for (int ok = app::RecMoveFirst(walk, main); ok; ok = app::RecMoveNext(walk, main, 1), ++n) {
        if (MainRecordKey(walk) != key) continue;
        if (LayoutIsForm()) ViewSetCurrentRow(walk, true);
        else ViewShowRecord(walk, 0);
        ViewSetPendingRecord(n);
        break;
    }
    app::RecPosFree(walk);
    if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, TRUE);
    RefreshPane(kPaneRecordNumber);
}

void InstallDefineFieldsKeepsRecord() {
    static DefineFieldsKeepsRecord* installed = nullptr;
    if (installed) return;
    installed = new DefineFieldsKeepsRecord();
    installed->InstallInFront();
}

int DesignDefineFields(HWND pane) {
    DocumentRecord* doc = CurrentDocument();
    if (SchemaChangeRefused()) return 0;
    const uint32_t field = FieldInEditBoundField();
    return WhileTheSchemaChanges(pane, [&] { app::CommandNeighbours().DefineFieldsCommand(doc, field); }) ? 1 : 0;
}

int ViewMoveFieldsCommand(HWND pane) {
    DocumentRecord* doc = CurrentDocument();
    if (SchemaChangeRefused()) return 0;
    const uint16_t main = BrowseMainTable();
    uint16_t made = 0;
    // The view's rows cover every table of the document, and one is added.
    if (!WhileTheSchemaChanges(pane, [&] { made = records::TblMoveFieldsToNewTable(doc, main ? main : 1); })) return 0;
    return made ? 1 : 0;
}

bool ViewMoreBrowseCommand(HWND pane, UINT id, HWND control, LRESULT* result) {
    app::Neighbours& n = app::Neighbour();
    LRESULT r = 0;
    switch (id) {
        case kCmdSpelling: r = RanOrBeep(n.files->SpellRunCheck(kScopeBrowse)); break;
        case kCmdFindReplace: r = RanOrBeep(n.files->TextFindReplace(kScopeBrowse)); break;
        case kCmdDefineFields: r = DesignDefineFields(pane); break;
        case kCmdMoveFields: r = ViewMoveFieldsCommand(pane); break;
        case kCmdInsertFile: r = FldInsertFromFile(nullptr); break;
        case kCmdInsertObject: r = RanOrBeep(n.script->OleInsertObjectDialog()); break;
        case kCmdOleItem: r = RanOrBeep(n.script->OleItemCommand(id)); break;
        case kCmdTogglePartLabels: case kCmdHidePartLabels: r = ViewTogglePartLabels(id); break;
        case kCmdViewMacro: r = RanOrBeep(n.macros->MacRunViewMacro()); break;
        default:
            if (!IsMenuCommand(control)) return false;
            if (id >= kCmdOleVerbFirst && id <= kCmdOleVerbLast) {
                r = RanOrBeep(n.script->OleDoVerb(nullptr, static_cast<int>(id - kCmdOleVerbFirst)));
            } else if (id >= kCmdFunctionKeyFirst && id <= kCmdFunctionKeyLast && !InFindMode()) {
                r = RunFunctionKeyMacro(static_cast<int>(id - kCmdFunctionKeyFirst + 1));
            } else if (id >= kCmdMacroFirst && id <= kCmdMacroLast && !InFindMode()) {
                n.macros->MacRunForView(static_cast<int>(id - kCmdMacroFirst));
                r = 1;
            } else {
                return false;
            }
    }
    if (result) *result = r;
    return true;
}

}  // namespace browse

#include "browse_more_commands.h"

#include "app_services.h"
#include "browse_commit.h"
#include "command_enabling.h"
#include "current_record.h"
#include "dispatcher.h"
#include "insert_file.h"
#include "layout/view_instance.h"
#include "menu_services.h"
#include "pane/view_pane.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "platform/win_system.h"
#include "record_commands.h"
#include "view_activate.h"
#include "view_context.h"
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

int DesignDefineFields(HWND pane) {
    views::ViewInstance* v = CurrentInstance();
    DocumentRecord* doc = CurrentDocument();
    const void* layout = app::CurrentView().layout;
    if (!v || !doc || !layout) return 0;
    if ((doc->flags & kDocShared) && (doc->flags & kDocReadOnly)) {
        app::ShowMessageId(kMsgDesignLocked, MB_OK | MB_ICONHAND, {});
        return 0;
    }
    if (!app::ViewCheckDesignAccess(layout, 1)) return 0;
    const uint32_t field = FieldInEditBoundField();
    // A find being typed is given up; the record is committed and the rows
    // let go, since their layout follows the fields.
    if (InFindMode()) ViewRevertRecord();
    if (!CommitCurrent(1, 0) || !app::ViewEndRecordState()) return 0;
    // While the fields change the view shows its design, not records of
    // fields that may be going; browsing comes back afterwards.
    if (pane && IsWindow(pane)) SendMessageA(pane, WM_COMMAND, views::kCmdDesign, 0);
    app::CommandNeighbours().DefineFieldsCommand(doc, field);
    if (pane && IsWindow(pane)) {
        app::ViewMakeCurrent(pane);
        SendMessageA(pane, WM_COMMAND, views::kCmdBrowse, 0);
    }
    app::ViewPrepareBrowse();
    if (CurrentRow()) ViewSetPendingRecord(1);
    if (pane && IsWindow(pane)) InvalidateRect(pane, nullptr, TRUE);
    RefreshPane(kPaneFoundCounts);
    return 1;
}

bool ViewMoreBrowseCommand(HWND pane, UINT id, HWND control, LRESULT* result) {
    app::Neighbours& n = app::Neighbour();
    LRESULT r = 0;
    switch (id) {
        case kCmdSpelling: r = RanOrBeep(n.files->SpellRunCheck(kScopeBrowse)); break;
        case kCmdFindReplace: r = RanOrBeep(n.files->TextFindReplace(kScopeBrowse)); break;
        case kCmdDefineFields: r = DesignDefineFields(pane); break;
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

/*
 * Commands of a view outside design mode are first checked for refusal, then routed by id to a
 * record, find, sort or clipboard operation, or to the object of the field in edit. Field commands
 * travel as object messages, so the field's own procedure decides what they do. View, layout, row
 * and field are looked up afresh from the current context rather than passed along, so the view
 * meant must be current before a call. Page view changes some routes: navigation in a list layout
 * scrolls by page, and deleting does nothing.
 */
#include "browse_commands.h"

#include <algorithm>

#include <cstdio>
#include <string>
#include <utility>

#include "app_services.h"
#include "browse_commit.h"
#include "browse_more_commands.h"
#include "browse_state.h"
#include "current_record.h"
#include "finds/find_mode.h"
#include "formula_selection.h"
#include "layout/layouts.h"
#include "message_box.h"
#include "msg_args.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "pane/view_pane.h"
#include "record_commands.h"
#include "record_moves.h"
#include "scroll_position.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_helpers.h"

namespace browse {

namespace {

constexpr UINT kObjMsgCommand = 24;
constexpr UINT kObjMsgField49 = 49;
constexpr UINT kObjMsgFieldCommand110 = 110;
constexpr UINT kClipCut = 0x300, kClipCopy = 0x301, kClipPaste = 0x302, kClipClear = 0x303;
constexpr char kEndFieldNotProp[] = "FSEndFieldNot";

// The clipboard and undo commands of the field in edit: its procedure
// takes them as editing commands (the editor's own message numbers); one
// that leaves them has them go to its editor window.
LRESULT FieldEditorCommand(views::ObjSlot* field, UINT op) {
    views::ViewInstance* v = CurrentInstance();
    // A non-zero answer means the field's procedure did the work and is returned as is. After a
    // zero the editor window gets the same number as a plain window message, and the result is 1
    // whatever the editor replies.
    if (const intptr_t r = views::ObjSend(field, views::OM_EDITCMD, op, reinterpret_cast<LPARAM>(CurrentRow()))) return r;
    if (!v || !v->editWindow) return 0;
    SendMessageA(v->editWindow, op, 0, 0);
    return 1;
}

// The box typed into of a field's edit window: a list's edit box for a list.
HWND TypedBox(HWND edit) {
    HWND child = GetWindow(edit, GW_CHILD);
    return child ? child : edit;
}

// The text selected in an edit box.
void SelectedText(HWND edit, char* text, int size) {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The extra character is room for the terminator GetWindowTextA writes; the resize after it
    // cuts the string to the length really copied.
    std::string all(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
    all.resize(static_cast<size_t>(GetWindowTextA(edit, all.data(), static_cast<int>(all.size()))));
    if (start > end) std::swap(start, end);
    // substr throws when its start lies past the end, hence the test. With "A+B*C" and a selection
    // from 2 to 5 the result is "B*C"; a caret at the end gives an empty string.
    const std::string chosen = start < all.size() ? all.substr(start, end - start) : std::string();
    std::snprintf(text, static_cast<size_t>(size), "%s", chosen.c_str());
}

// A find-mode operator goes into the field in edit at its selection.
int InsertFindOperator(views::ObjSlot* field, UINT id) {
    HWND edit = CurrentInstance()->editWindow;
    if (!edit) return 0;
    char text[257] = {};
    // The text is worked out against the inner edit box, while the insert message below carries
    // the outer edit window. A result of 0 or less leaves the field as it was.
    if (FindOperatorForEdit(TypedBox(edit), id, BrowseMainTable(), text, sizeof text) <= 0) return 0;
    views::ObjSend(field, views::OM_INSERTTEXT, reinterpret_cast<WPARAM>(edit), reinterpret_cast<LPARAM>(text));
    return 1;
}

// Navigation in page view of a list layout pages through it instead:
// next and previous go to the top of the next printed page and of the
// page shown (of the one before when at its top already).
int NavigateOrPage(UINT id) {
    const views::ViewInstance* v = CurrentInstance();
    if (v && InPageView() && !LayoutIsForm()) {
        if (id == 4409 || id == 4410) {
            RowPos p = ViewScrollPosition();
            // The sum is made as an int, so row 65535 stays at 65535 instead of wrapping to 0.
            // Going back from row 5 with y at 120 first gives row 5 with y 0, and the next time
            // row 4; row 1 is the lowest it steps to.
            if (id == 4409) p.row = static_cast<uint16_t>(std::min<int>(p.row + 1, UINT16_MAX));
            else if (p.y <= 0 && p.row > 1) --p.row;
            p.y = 0;
            ViewScrollRowPos(p, 0);
            return 1;
        }
        // Indexed by id less 4411, so 4411 scrolls to the top and 4412 to the bottom; no other id
        // may reach this line.
        static constexpr int kCodes[] = {SB_TOP, SB_BOTTOM};
        if (HWND pane = app::CurrentView().window) SendMessageA(pane, WM_VSCROLL, kCodes[id - 4411], 0);
        return 1;
    }
    switch (id) {
        case 4409: return ViewNextRecord();
        case 4410: return ViewPrevRecord();
        case 4411: return ViewFirstRecord();
        default: return ViewLastRecord();
    }
}

int DeleteOrRevert(UINT id) {
    if (InPageView()) return 0;
    Row* row = CurrentRow();
    // In find mode each of these commands reverts. Outside it a new main record is reverted
    // instead of deleted, except under kCmdRevertRecord, which goes on to ViewDeleteRecord with
    // its id.
    if (InFindMode() || (id != kCmdRevertRecord && row && app::RecIsMainNew(row))) return ViewRevertRecord();
    const int result = ViewDeleteRecord(id, 0);
    RefreshPane(kPaneFoundCounts);
    return result;
}

}  // namespace

int FindOperatorForEdit(HWND edit, UINT id, uint16_t table, char* text, int size) {
    if (!edit || !text || size <= 0) return 0;
    text[0] = 0;
    // The selection must grow before it is read, since the selected text is what FindOperatorText
    // starts from. For the other ids it starts from an empty string.
    if (id == 3815) {
        views::FldEditSelectFormula(edit, CurrentDocument(), table);
        SelectedText(edit, text, size);
    }
    return finds::FindOperatorText(static_cast<int>(id), text, size);
}

int ViewTogglePageView(HWND window, uint32_t flags) {
    views::ViewInstance* v = CurrentInstance();
    views::LayoutRecord* l = CurrentLayout();
    if (!v || !l) return 0;
    // Copied before the record state ends, so that the same record can be shown again after the
    // switch. The copy is owned here and has to be freed on each way out from this point.
    Row* kept = CopyCurrentRow();
    int result = 1;
    if (v->options & views::kViewOptPageView) {
        // Tested before any option or mode bit changes, so a refusal leaves the view in page view
        // just as it was.
        if (views::LayoutBodyIsEmpty(l)) {
            app::ShowMessageId(kMsgEmptyBody, MB_OK | MB_ICONEXCLAMATION, {});
            app::RecPosFree(kept);
            return 0;
        }
        v->options &= static_cast<uint16_t>(~views::kViewOptPageView);
        v->mode &= static_cast<uint16_t>(~views::kViewModePreview);
        app::ViewEndRecordState();
        v->scale = 16;
    } else {
        v->options |= views::kViewOptPageView;
        v->mode |= views::kViewModePreview;
        // Flag 0x10000000 keeps the scale already set on entering; leaving page view resets it to
        // 16 regardless.
        if (!(flags & 0x10000000)) v->scale = 16;
        app::ViewEndRecordState();
    }
    app::ViewPrepareBrowse();
    // The current row is set again only when a kept, non-empty record could not be shown.
    if (kept && !app::RecIsMainEmpty(kept) && !ViewShowRecord(kept, 0) && CurrentRow())
        ViewSetCurrentRow(CurrentRow(), true);
    app::RecPosFree(kept);
    app::Neighbour().views->IconBarSetContext(v->mode);
    app::Neighbour().views->StatusRefreshPane(1);
    if (window) InvalidateRect(window, nullptr, TRUE);
    return result;
}

bool ViewBrowseCommand(HWND window, UINT id, HWND control, UINT code, LRESULT* result) {
    LRESULT r = 0;
    // A refused command counts as handled with result 0, so the caller does not pass it on, and no
    // refresh is queued.
    if (BrowseCommandRefused(window, id)) {
        if (result) *result = 0;
        return true;
    }
    views::ObjSlot* field = FieldInEditSlot();
    bool handled = true;
    switch (id) {
        case kCmdEnter: r = ViewEnterCommand(); break;
        case kCmdEndFieldEdit:
            if (!GetPropA(GetParent(window), kEndFieldNotProp)) r = ViewRefreshRecord(0, 1);
            break;
        case 4201: r = ViewUndoEdit(); break;
        case 4202: case 4203: case 4204: case 4211: {
            static constexpr UINT kClip[] = {kClipCut, kClipCopy, kClipPaste};
            // 4202 to 4204 index the table, giving 0x300 to 0x302; 4211 lies outside that run and
            // is mapped by itself. With no field in edit only 4203 does anything.
            const UINT op = id == 4211 ? kClipClear : kClip[id - 4202];
            if (field) r = FieldEditorCommand(field, op);
            else if (id == 4203) r = ViewCopyToClipboard();
            break;
        }
        case 4205: r = ViewSelectAllRecords(); break;
        case 4206:
            if (field) {
                uint8_t block[712] = {};
                std::memcpy(block, &CurrentInstance()->recordState, sizeof(void*));
                r = views::ObjSend(field, kObjMsgField49, 16, reinterpret_cast<LPARAM>(block));
            }
            break;
        case 4213:
            if (field) r = views::ObjSend(field, kObjMsgFieldCommand110);
            break;
        case kCmdTogglePageView: case kCmdLeavePageView: r = ViewTogglePageView(window, 0); break;
        case 4398: case 4399: r = ViewSortCommand(id, FieldInEditBoundField()); break;
        case 4401: case 4414: case 4423: r = ViewFindCommand(id); break;
        case 4403: case 4424: r = ViewShowAllRecords(); break;
        case 4404: r = ViewReopenData(); break;
        case 4405: case 4416: case 4421: r = ViewNewRecord(id, 0); break;
        case 4406: case 4407: case 4422: r = DeleteOrRevert(id); break;
        case 4408: r = ViewSortCommand(id, 0); break;
        case 4409: case 4410: case 4411: case 4412: r = NavigateOrPage(id); break;
        case 4413: r = ViewGotoRecordCommand(); break;
        case 4415: r = ViewReplaceFieldContents(); break;
        case 4417: r = ViewDeleteFoundRecords(true); break;
        case 4419: case 4420: r = ViewRefindCommand(); break;
        case 4006: r = ViewImportRecords(); break;
        case 4007: r = ViewExportCommand(); break;
        case 4609: case 4613: case 4614: r = FldInsertValueCommand(id); break;
        default:
            // Asked before the id ranges below, so a command it takes never reaches the field in
            // edit.
            if (ViewMoreBrowseCommand(window, id, control, &r)) break;
            if (id >= 3800 && id <= 3815 && field) {
                r = InsertFindOperator(field, id);
            } else if (field && id >= 5056 && id <= 5537) {
                // Packed as in WM_COMMAND, id in the low word and code in the high one: id 5056
                // with code 1 becomes 0x000113C0.
                r = views::ObjSend(field, kObjMsgCommand, MAKELONG(id, code), reinterpret_cast<LPARAM>(control));
            } else if (field && control && control == CurrentInstance()->editWindow) {
                // This catches messages from the edit window itself, whatever their id. They count
                // as handled even when the field answers 0, but only a non-zero answer refreshes
                // the record.
                r = views::ObjSend(field, kObjMsgCommand, MAKELONG(id, code), reinterpret_cast<LPARAM>(control));
                if (r) ViewRefreshRecord(0, 1);
            } else {
                handled = false;
            }
    }
    // Whatever a command changed, the status bar and the Propbox follow
    // at the next idle time.
    if (handled) app::AppSetRefreshPending();
    if (result) *result = r;
    return handled;
}

}  // namespace browse

// The central command dispatcher and the program's command path.
#include "dispatcher.h"
#include "command_state.h"

#include <cstdio>

#include "app_services.h"
#include "app_state.h"
#include "child_window.h"
#include "command_enabling.h"
#include "command_queries.h"
#include "find_combo.h"
#include "icon_bar_manager.h"
#include "message_box.h"
#include "name_maps.h"
#include "VLMRES_ids.h"
#include "neighbours.h"
#include "ole_helpers.h"
#include "platform/win_dialogs.h"
#include "platform/win_files.h"
#include "platform/win_gdi.h"
#include "platform/win_help.h"
#include "platform/win_mdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "program_scripts.h"
#include "prop_atoms.h"
#include "recent_menu.h"
#include "smart_butt_bar.h"
#include "startup_state.h"
#include "trace.h"
#include "util_misc.h"
#include "view_context.h"

namespace app {
namespace {

// Takes a command id from the frame's WM_COMMAND to whatever runs it. FrameDispatchCommand refuses
// disabled ids, then lets RunFrameCommand claim the id, and only after that tries the id ranges
// for recent files, the form dialog, the active child, the script side and charts. View commands
// are offered to the macro recorder before they are forwarded. The installed services and the
// pending script event word are shared by all these steps, and ExitStep uses up the pending bit at
// the end of a dispatch.
CommandServices* installedServices = nullptr;

constexpr char kNoStartupDialogProp[] = "NoWilkom";

// Recorder steps of forwarded view commands: kind, and the value recorded
// (-1: none, 0x10000: the command id itself).
struct RecordedCommand {
    // Both ends are inclusive; a single command has first equal to last.
    UINT first, last;
    int kind;
    int value;
};
// One above the largest 16-bit word, so it stays distinct from the small values listed in the
// table.
constexpr int kValueIsId = 0x10000;
// The ranges don't overlap, so the order of rows is free. For example, 4205 records kind 6 with
// value 4, while 4327 records kind 20 with value 4327.
constexpr RecordedCommand kRecorded[] = {
    {4322, 4322, 2, -1},   {4406, 4406, 4, 0},     {4422, 4422, 4, 0},     {4202, 4202, 6, 0},
    {4203, 4203, 6, 1},    {4204, 4204, 6, 2},     {4205, 4205, 6, 4},     {4212, 4212, 6, 3},
    {4349, 4349, 14, -1},  {4405, 4405, 15, 570},  {4407, 4407, 15, 580},  {4416, 4416, 15, 590},
    {4018, 4018, 19, -1},  {4326, 4328, 20, kValueIsId}, {4350, 4355, 20, kValueIsId},
    {4404, 4404, 9, 540},  {4403, 4403, 9, 530},
};

// Called before the command is forwarded, so a step is added whatever the child answers. An id
// without a row adds nothing.
void RecordViewCommand(UINT id) {
    MacroServices* macros = Neighbour().macros;
    if (!macros->MacRecorderIsRecording()) return;
    for (const RecordedCommand& r : kRecorded) {
        if (id < r.first || id > r.last) continue;
        int value = r.value == kValueIsId ? static_cast<int>(id) : r.value;
        // A negative value becomes a null pointer, so the step carries its kind alone; 0 is a real
        // value and is passed.
        macros->MacRecorderAddStep(r.kind, r.value < 0 ? nullptr : &value, nullptr);
        return;
    }
}

void RecordStep(int kind, int value) {
    MacroServices* macros = Neighbour().macros;
    if (macros->MacRecorderIsRecording()) macros->MacRecorderAddStep(kind, &value, nullptr);
}

// Rebuilds the WM_COMMAND word pair, id low and notification high. SendMessage waits, so the
// return value is the child's own answer.
LRESULT SendToChild(HWND child, UINT id, UINT code, LPARAM lParam) {
    return SendMessageA(child, WM_COMMAND, MAKEWPARAM(id, code), lParam);
}

// A nonzero answer from the child ends the job; 0 hands the printing to PrintView. askCode goes
// only to the child and flags only to PrintView.
void PrintThroughChild(HWND child, UINT askId, UINT askCode, int flags) {
    if (!child) return;
    if (SendToChild(child, askId, askCode, 0)) return;  // the child printed itself
    CommandNeighbours().PrintView(child, flags);
}

// Chart commands the active child answers; the others of 10000..10031 go
// to the chart objects of the current layout.
bool IsChildChartCommand(UINT id) {
    // Leaves out 10012 and 10028 to 10030, which FrameDispatchCommand then passes to ChartCommand.
    return (id >= 10000 && id <= 10011) || (id >= 10013 && id <= 10027) || id == 10031;
}

// The current view window, else the active child's view pane.
HWND CurrentViewWindow(HWND child) {
    HWND view = CurrentView().window;
    // The stored handle may outlive its window, so it is checked before use.
    if (view && IsWindow(view)) return view;
    return child ? WndFindViewPane(child) : nullptr;
}

void PrintSetup(HWND frame, HWND child) {
    if (child && SendToChild(child, kCmdPrintSetup, 0, 0)) return;  // the child did it
    // The repaint is needed only when the dialog reports a change, and only if there is a child to
    // repaint.
    if (CommandNeighbours().PrintSetupDialog(frame) && child) InvalidateRect(child, nullptr, TRUE);
}

void ToggleMacroRecording(HWND frame) {
    MacroServices* macros = Neighbour().macros;
    if (macros->MacRecorderIsRecording()) {
        macros->MacRecorderStop();
        AppQueueMenuRefresh(0, 0);
        return;
    }
    // Recording is already on when the macro dialog opens below, so the dialog and the queued menu
    // refresh both follow the new state.
    macros->MacRecorderStart();
    AppQueueMenuRefresh(0, 0);
    CommandNeighbours().MacroDialog(frame);
}

void ClickThenPropbox(HWND frame, HWND child) {
    if (HWND view = CurrentViewWindow(child)) {
        // lParam 0 puts the click at the top left corner of the client area. Both messages are
        // sent, not posted, so the view has dealt with the click before the Propbox command goes
        // out.
        SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(view, WM_LBUTTONUP, 0, 0);
    }
    SendMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdPropbox, 0), 0);
}

// Command 1540: notification 0xFFFF brings the open Propbox up to date;
// otherwise the Propbox follows the selection and, with notification 0, it
// opens (the focus goes into it, or back to the document when it was there
// already), unless the view is in design and its design may not be changed:
// then it closes.
void Propbox(UINT code) {
    PropertyPanelServices* panels = Neighbour().panels;
    if (code == 0xFFFF) {
        panels->PbxRefresh();
        return;
    }
    PropboxSyncSelection(code == 1 ? 1 : 0);
    // Notification 1, like any other nonzero code, ends here: the selection is followed but the
    // window is neither opened nor focused.
    if (code != 0) return;
    CurrentViewContext& c = CurrentView();
    // Without a view the mode is 0, so the access test below is skipped and the Propbox may open.
    const uint32_t mode = c.view ? Neighbour().views->ViewModeWord(c.view) : 0;
    if ((mode & 0x21) && c.layout && !ViewCheckDesignAccess(c.layout, 0)) {
        panels->PbxClose();
        return;
    }
    // Read before PbxOpen, so the test below sees where the focus was when the command came and
    // not where opening left it.
    HWND focus = GetFocus();
    panels->PbxOpen(0);
    HWND window = panels->PbxGetWindow();
    if (!window) return;
    // A focus on a control inside the Propbox counts as being in it. Repeating the command
    // therefore moves the focus back and forth between panel and document.
    if (focus && (focus == window || IsChild(window, focus))) {
        if (HWND child = ActiveDocumentChild()) SetFocus(child);
    } else {
        SetFocus(window);
    }
}

// Commands 4346 and 5547: the Propbox opens on the panel the command names.
void PropboxOnPanel(UINT firstPanel) {
    // The panel is opened first, then the selection is synchronised with 1, the same argument
    // Propbox uses for notification 1.
    Neighbour().panels->PbxOpen(firstPanel);
    PropboxSyncSelection(1);
}

// The active child's view shows its rulers or hides them, and keeps that
// in its ruler flag.
void ToggleRulers(HWND child) {
    constexpr uint32_t kViewOptionRulers = 0x0001;
    HWND pane = child ? WndFindViewPane(child) : nullptr;
    ViewsServices* views = Neighbour().views;
    HGLOBAL state = pane ? views->ViewGetWindowState(pane) : nullptr;
    void* view = state ? GlobalLock(state) : nullptr;
    // Covers a missing child, pane, state or failed lock at once; no lock is held here, so none
    // has to be released.
    if (!view) return;
    // The exclusive or flips the ruler bit alone: 0x0041 becomes 0x0040 and hides the rulers,
    // 0x0040 becomes 0x0041 and shows them.
    const uint32_t options = views->ViewOptionWord(view) ^ kViewOptionRulers;
    views->ViewSetOptionWord(view, options);
    views->ViewShowRulers(view, (options & kViewOptionRulers) != 0);
    // Balances the GlobalLock above; view must not be used after this.
    GlobalUnlock(state);
    AppQueueBarRefresh();
}

void HelpOnHelp(HWND frame) {
    // A missing help file is told once, by our message, not by the system.
    const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    const BOOL shown = WinHelpA(frame, kHelpOnHelpFile, HELP_CONTENTS, 0);
    // The error mode belongs to the whole process and the call above replaced it, so the former
    // value has to go back before anything else runs.
    SetErrorMode(previous);
    if (!shown) ShowMessageId(IDS_MSG_HELP_FILE_MISSING, MB_ICONHAND, {});
}

// Print preview on or off. Entering it, the child remembers whether the
// view came from design; leaving a preview entered from design goes back
// to design, any other toggles the view's page view.
LRESULT PreviewSwitch(HWND child) {
    if (!child) return 0;
    const CommandContext c = MakeCommandContext();
    constexpr uintptr_t kFromBrowse = 1, kFromDesign = 2;
    // Design is tested first, so a view in design counts as entering even if the preview bit is
    // set too.
    if (c.Design() || !c.Preview()) {
        // The property holds the plain number 1 or 2 in the place of a handle, so there is nothing
        // to free when it is removed.
        SetPropA(child, kSneakPreviewProp, reinterpret_cast<HANDLE>(c.Design() ? kFromDesign : kFromBrowse));
    } else if (reinterpret_cast<uintptr_t>(RemovePropA(child, kSneakPreviewProp)) == kFromDesign) {
        return SendToChild(child, 4321, 0, 0);
    }
    AppQueueMenuRefresh(0, 0);
    return SendToChild(child, kCmdPageView, 0, 0);
}

// The Internet component's commands: publish the view, open, save the
// document, its options.
void InternetCommand(HWND frame, UINT id) {
    // In-place editing ends before any of the four commands touches the document.
    OleDeactivateInPlace(frame);
    FilesServices* files = Neighbour().files;
    switch (id) {
    case kCmdNetPublish: files->NetPublishView(); break;
    case kCmdNetOpen: files->NetOpenDocument(); break;
    case kCmdNetSave: files->NetSaveDocument(); break;
    default: files->NetOptions(); break;
    }
    AppQueueMenuRefresh(0, 0);
}

// The frame's own commands; false when the id is not one of them.
bool RunFrameCommand(HWND frame, UINT id, LPARAM lParam, UINT code, LRESULT* result) {
    HWND child = ActiveDocumentChild();
    CommandServices& services = CommandNeighbours();
    *result = 0;
    switch (id) {
    case kCmdPrintNoDialogQuick:
        OleDeactivateInPlace(frame);
        PrintThroughChild(child, id, 1, 1);
        return true;
    case kCmdCloseAndDisconnect:
        // Sent and not posted, so the close command has returned before the extra connections are
        // closed.
        SendMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdCloseView, 0), 0);
        services.CloseExtraConnections(0);
        return true;
    case kCmdNewFromTemplate: services.StartupNewDlgShow(frame); return true;
    case kCmdNewDocument: services.NewDocument(frame); return true;
    case kCmdSave:
        // The step is recorded before saving and does not depend on there being a child.
        if (Neighbour().macros->MacRecorderIsRecording()) Neighbour().macros->MacRecorderAddStep(17, nullptr, nullptr);
        if (child) services.SaveDocument(frame);
        AppQueueMenuRefresh(0, 0);
        return true;
    case kCmdSaveAs:
        OleDeactivateInPlace(frame);
        if (child) services.SaveDocumentAs(frame);
        return true;
    case kCmdViewSaveAs:
        OleDeactivateInPlace(frame);
        if (child) services.ViewSaveAs(frame);
        return true;
    case kCmdOpen: services.OpenDialog(frame); return true;
    case kCmdOpenDataSource: services.OpenDataSource(frame, static_cast<int>(code)); return true;
    case kCmdDefineFields: services.DefineFieldsCommand(CurrentView().document, 0); return true;
    case kCmdFieldList: services.FieldListCommand(); return true;
    case kCmdJoins: services.JoinCommand(); return true;
    case kCmdDisplaySettings: services.AppPreferencesCommand(); return true;
    case kCmdAccessPrivileges: services.AccessPrivilegesCommand(); return true;
    case kCmdNamedItems: services.NamedItemsCommand(); return true;
    case kCmdPrint:
    // Both ids reach the child as kCmdPrint, so it needs to answer only that one.
    case kCmdPrintAgain: PrintThroughChild(child, kCmdPrint, 0, 0); return true;
    case kCmdPrintSetup: PrintSetup(frame, child); return true;
    case kCmdPrintQuiet: PrintThroughChild(child, id, 2, 2); return true;
    case kCmdMacroRecording: ToggleMacroRecording(frame); return true;
    case kCmdMacros: *result = Neighbour().macros->MacOpenMacrosDialog(CurrentView().document, -1); return true;
    case kCmdDial: *result = Neighbour().macros->MacDialCommand(); return true;
    case kCmdDocumentProperties: Neighbour().files->DocInfoDialog(CurrentView().document); return true;
    case kCmdMailView:
        OleDeactivateInPlace(frame);
        Neighbour().files->MailSendView(kCmdMailView);
        return true;
    case kCmdMailInboxFirst:
    case kCmdMailInboxLast: Neighbour().files->MailCheckInbox(static_cast<int>(id)); return true;
    case kCmdGroupwareCopy:
        OleDeactivateInPlace(frame);
        *result = Neighbour().files->VorloCopyDatabaseCommand();
        return true;
    case kCmdGroupwareNew:
        OleDeactivateInPlace(frame);
        *result = Neighbour().files->VorloNewDatabaseCommand();
        return true;
    case kCmdRouteNext:
        // Without a next routing step the command is still claimed, but no mail is sent.
        if (Neighbour().files->DocRoutingHasNextStep(CurrentView().document)) Neighbour().files->MailSendView(id);
        return true;
    case kCmdNetPublish:
    case kCmdNetOpen:
    case kCmdNetSave:
    case kCmdNetOptions: InternetCommand(frame, id); return true;
    case kCmdExit:
        RecordStep(7, 0);
        // Posted, so this dispatch and its ExitStep finish before the frame handles the close; the
        // macro step above is recorded by then.
        PostMessageA(frame, WM_CLOSE, 0, 0);
        return true;
    case kCmdCloseView:
        OleDeactivateInPlace(frame);
        // Sent, so the child has handled the close before the find combo and the menus are
        // refreshed below.
        if (child) SendMessageA(child, WM_CLOSE, 0, 0);
        Neighbour().records->FrameRefreshFindCombo();
        AppQueueMenuRefresh(0, 0);
        // Drops the pending event, so that ExitStep does not raise it after the view was asked to
        // close.
        PendingScriptEvents() &= ~kPendingEventAfterCommand;
        return true;
    case kCmdClickThenPropbox: ClickThenPropbox(frame, child); return true;
    case kCmdPropbox: Propbox(code); return true;
    case kCmdPropboxWindow: SendMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdPropbox, 0), 0); return true;
    case kCmdPropboxTarget:
        OleDeactivateInPlace(frame);
        // The target is asked for only after in-place editing has ended, since the argument is
        // evaluated after the call above.
        PropboxOnPanel(static_cast<UINT>(Neighbour().panels->PbxTargetCommandId()));
        return true;
    case kCmdPropboxText:
        OleDeactivateInPlace(frame);
        PropboxOnPanel(static_cast<UINT>(Neighbour().panels->PbxTargetTextCommandId()));
        return true;
    case kCmdRulers:
    case kCmdRulersToo: ToggleRulers(child); return true;
    // Below the view commands' range, but the view's design surface runs it.
    case kCmdSelectionStyle:
        *result = child ? SendToChild(child, id, code, lParam) : 0;
        return true;
    case kCmdDrawingBar:
    case kCmdDrawingBarToo: IconBarToggleDrawing(); return true;
    case kCmdStatusBar: Neighbour().dialogs->StatusBarSetShown(!CmdQueries().StatusBarShown()); return true;
    case kCmdButtonBar:
        if (ASmartButtBar* bar = MainToolBar(); bar && bar->m_hWnd) bar->ToggleVisible();
        return true;
    case kCmdIconBar:
        IconBarSetMainWanted(!IconBarIsMainBarVisible());
        if (TraceEnabled()) Trace("icon bar %s", IconBarIsMainBarVisible() ? "shown" : "hidden");
        return true;
    case kCmdStartupDialog:
        // The property holds back one request: this command removes it and shows nothing, and the
        // next one can reach the startup test below.
        if (GetPropA(frame, kNoStartupDialogProp)) RemovePropA(frame, kNoStartupDialogProp);
        else if (Startup().startedNormally && !Startup().startedForAutomation) services.AppShowStartupDialog(frame);
        return true;
    case kCmdCascade: SendMessageA(App().mdiClient, WM_MDICASCADE, 0, 0); return true;
    case kCmdTileVertical: SendMessageA(App().mdiClient, WM_MDITILE, MDITILE_VERTICAL, 0); return true;
    case kCmdTileHorizontal: SendMessageA(App().mdiClient, WM_MDITILE, MDITILE_HORIZONTAL, 0); return true;
    case 2017:
    case 2018:
    case 2019:
    case 2022:
        // The id selects the script file. If the file does not exist, the command is claimed
        // without effect.
        if (ProgramScriptFileExists(id)) services.RunScriptFile(ProgramScriptFile(id).c_str());
        return true;
    case kCmdHelpFinder: services.AppShowHelp(HELP_FINDER, 0); return true;
    case kCmdHelpIndex: services.AppShowHelp(HELP_CONTEXT, 1501); return true;
    case kCmdHelpOnHelp: HelpOnHelp(frame); return true;
    case 2000: services.AppShowHelp(HELP_PARTIALKEY, 0); return true;
    case 2001: services.AppShowHelp(HELP_CONTEXT, 12001); return true;
    case 2002: services.AppShowHelp(HELP_CONTEXT, 2); return true;
    case 2003: services.AppShowHelp(HELP_CONTEXT, 54273); return true;
    case 2004: services.AppShowHelp(HELP_CONTEXT, 12522); return true;
    case kCmdContextHelp: services.AppContextHelp(code); return true;
    case kCmdSqlAssistant:
        OleDeactivateInPlace(frame);
        if (child) Neighbour().assistants->AsstOpenSqlAssistant();
        return true;
    case kCmdNamedFindsAndSorts:
        OleDeactivateInPlace(frame);
        Neighbour().assistants->NamedFindSortDialogRun();
        AppQueueMenuRefresh(0, 0);
        return true;
    case kCmdFindAssistant:
        OleDeactivateInPlace(frame);
        if (child) Neighbour().assistants->AsstRunFindAssistant();
        return true;
    case kCmdAbout:
        Neighbour().dialogs->AboutDialogRun();
        return true;
    case kCmdPreview:
    case kCmdPreviewToo:
        OleDeactivateInPlace(frame);
        *result = PreviewSwitch(child);
        return true;
    case kCmdEscapeChild:
        if (child) {
            // 27 is the Escape character. It is posted, so the child already has been given the
            // focus when it reads the key.
            PostMessageA(child, WM_CHAR, 27, 0);
            SetFocus(child);
        }
        return true;
    case kCmdHelpKey: {
        // Kept in a local because the nested call below resets the shared result to 0; the child's
        // answer is written back at the end.
        const LRESULT answer = child ? SendToChild(child, id, code, lParam) : 0;
        // Context help runs only if the child answered 0 or there is none.
        if (!answer) RunFrameCommand(frame, kCmdContextHelp, 0, 0, result);
        if (Neighbour().macros->MacRecorderIsRecording()) {
            int values[2] = {112, 1};  // F1, a virtual key
            Neighbour().macros->MacRecorderSetVirtualKey();
            Neighbour().macros->MacRecorderAddStep(24, values, nullptr);
        }
        *result = answer;
        return true;
    }
    default:
        if (id >= kCmdCompanionFirst && id <= kCmdCompanionLast) {
            AppLaunchCompanion(static_cast<int>(id));
            return true;
        }
        // Claimed even without a child, with result 0. So 10005 with no document open does not
        // fall through to ChartCommand.
        if (IsChildChartCommand(id)) {
            *result = child ? SendToChild(child, id, code, lParam) : 0;
            return true;
        }
        return false;
    }
}

void ExitStep() {
    uint32_t& pending = PendingScriptEvents();
    if (!(pending & kPendingEventAfterCommand)) return;
    // Cleared before the event is raised, so a command dispatched from a script's handler does not
    // raise it again. The bit is also used up when no script engine runs or no view is current.
    pending &= ~kPendingEventAfterCommand;
    const CurrentViewContext& c = CurrentView();
    if (CommandNeighbours().ScriptEngineRunning() && c.document && c.window)
        CommandNeighbours().ScrRaiseObjectEvent(c.window, kEventAfterCommand);
}

}  // namespace

// Returns a reference, so callers set and clear bits in the one shared word; it starts at 0.
uint32_t& PendingScriptEvents() {
    static uint32_t word = 0;
    return word;
}

// Before anything is installed, callers get a default CommandServices object, so the reference is
// valid at any time.
CommandServices& CommandNeighbours() {
    static CommandServices fallback;
    return installedServices ? *installedServices : fallback;
}
// Keeps the pointer without taking ownership: the object must live as long as it is installed.
// Null brings the fallback back.
void InstallCommandServices(CommandServices* services) { installedServices = services; }

LRESULT FrameDispatchCommand(HWND frame, UINT id, LPARAM lParam, UINT code, bool* handled) {
    *handled = true;
    LRESULT result = 0;
    // Propbox notifications skip the enabled test, so a refresh with 0xFFFF gets through even
    // while the command is disabled. A refused id still counts as handled, with result 0, and
    // still runs ExitStep.
    if (!(id == kCmdPropbox && code != 0) && !IsCommandEnabled(id)) {
        ExitStep();
        return 0;
    }
    HWND child = ActiveDocumentChild();
    // Goes first, because some frame commands have ids inside the ranges below; chart command
    // 10005, for example, would otherwise reach ChartCommand.
    if (RunFrameCommand(frame, id, lParam, code, &result)) {
    } else if (id >= kCmdRecentFirst && id <= kCmdRecentLast) {
        FileOpenRecent(static_cast<int>(id));
    } else if (child && id >= 13701 && id <= 15700) {
        result = SendToChild(child, id, code, lParam);
    } else if (id >= 3001 && id <= 7999 && FormDialogFlag() == 2 && FormDialogViewWindow()) {
        // A view shown as a modal form dialog takes the view commands.
        RecordViewCommand(id);
        // Tested before the active child, so with both present the dialog's view gets the command.
        result = SendToChild(FormDialogViewWindow(), id, code, lParam);
    } else if (child && id >= 3001 && id <= 7999) {
        RecordViewCommand(id);
        result = SendToChild(child, id, code, lParam);
    } else if (child && id >= 1279 && id <= 1449) {
        result = CommandNeighbours().ScrHandleIdeCommand(child, id);
    } else if (id >= 10000 && id <= 10031) {
        // Of this range only 10012 and 10028 to 10030 get here, the rest having been claimed by
        // RunFrameCommand. No child is needed.
        result = CommandNeighbours().ChartCommand(id, lParam);
    } else {
        *handled = false;
    }
    // Also runs for ids nobody handled, so a pending event does not wait for the next command.
    ExitStep();
    return result;
}

bool ProgramCommandPath::DispatchCommand(HWND frame, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // WM_COMMAND carries the id in the low word of wParam and the notification code in the high
    // word.
    bool handled = false;
    *result = FrameDispatchCommand(frame, LOWORD(wParam), lParam, HIWORD(wParam), &handled);
    return handled;
}

// The app:: prefix is needed here and in the next methods: without it the name would find the
// member itself and recurse.
bool ProgramCommandPath::IsCommandEnabled(UINT id) { return app::IsCommandEnabled(id) != 0; }
bool ProgramCommandPath::IsCommandAvailable(UINT id) { return app::IsCommandAvailable(id) != 0; }
bool ProgramCommandPath::PopupHasAvailable(HMENU popup) { return app::MenuPopupHasAvailable(popup) != 0; }
bool ProgramCommandPath::IsCommandChecked(UINT id) { return app::IsCommandChecked(id) != 0; }
// Not a pure query: building the context makes the active child's view current.
bool ProgramCommandPath::CurrentViewInFindMode() { return MakeCommandContext().Find(); }

void ProgramCommandPath::PreparePopupMenu(HMENU menu) {
    // Other popups are left untouched; the recent files belong to the file menu alone.
    if (!IsFileMenu(menu)) return;
    MruFillMenu(menu);
    if (TraceEnabled()) Trace("file menu %d items", GetMenuItemCount(menu));
}

HWND ProgramCommandPath::OpenDocumentFile(const char* path, UINT flags) {
    // Without an opener set, the answer is null and no file is opened.
    return opener_ ? opener_(path, flags) : nullptr;
}

// The scripts' side hears the application's events through the command
// services.
void ProgramCommandPath::RaiseAppScriptEvent(int event, LPARAM value) { CommandNeighbours().ScrRaiseAppEvent(event, value); }

}  // namespace app

/*
 * Runs the top-level window around the script editor of one document: it creates the window, keeps
 * its title, size, menus and icon bar up to date, and carries out its commands. The window itself
 * holds the state, with the document in GWLP_USERDATA and the icon bar's manager and id in extra
 * window words, so a handler needs only the window handle. The editor is reached through numbered
 * entries that take the shared workspace and usually the document. Menu and accelerator commands
 * arrive as WM_COMMAND, pass through the command services and end in ScrHandleIdeCommand.
 * ScrInstallEditorFrame connects the window procedure, the debugger's key filter, the editor's
 * callback and the command handler.
 */
#include "script_editor_frame.h"

#include <cstdio>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "dispatcher.h"
#include "forwarding_services.h"
#include "icon_bar_manager.h"
#include "message_box.h"
#include "platform/win_menus.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "script_callbacks.h"
#include "script_editor_commands.h"
#include "script_debugger.h"
#include "script_editor_print.h"
#include "script_editor_run.h"
#include "script_editor_rules.h"
#include "script_document.h"
#include "script_editor_table.h"
#include "script_procedures.h"
#include "script_program.h"
#include "view_context.h"

namespace app::script {
namespace {

constexpr int kDefaultFrameWidth = 640;
constexpr int kStrObjectNamed = 8158, kStrGoToProcedureIn = 8159, kStrSaveNamed = 8160;
constexpr int kIconBarHeight = 28;
// Sent to the bar manager with the bar's id in wParam. The state and the side come back as the
// result; the rectangle is written through lParam.
constexpr UINT kIbmBarState = 1065, kIbmBarRect = 1066, kIbmBarSide = 1067;
constexpr LRESULT kBarVisible = 0x20;
// Editor entries the frame calls.
constexpr int kEntryTimeSlice = 5, kEntryResized = 8, kEntryMoving = 9, kEntryFocus = 12, kEntryCloseQuery = 38;
// The one result of the close query that makes MayClose ask the user.
constexpr uint32_t kCloseHasUncompiledWork = 2;
constexpr UINT kCmdOpenEditor = 1279, kCmdImportText = 1281, kCmdExportText = 1282, kCmdPrint = 1284,
               kCmdPrintSetup = 1285, kCmdEditorOptions = 1286, kCmdToggleIconBar = 1287, kCmdCustomizeIconBar = 1288,
               kCmdExportCode = 1283,
               kCmdCloseEditor = 1289, kCmdSave = 1280, kCmdGoToObject = 1321, kCmdGoToProcedure = 1322, kCmdReplace = 1310, kCmdNewSub = 1323, kCmdNewFunction = 1324,
               kCmdStartDebugger = 1359;

// Null until ScrCreateEditorFrame stores the document, so messages sent while CreateWindowExA is
// still running find no document here.
DocumentRecord* FrameDocument(HWND frame) {
    return reinterpret_cast<DocumentRecord*>(GetWindowLongPtrA(frame, GWLP_USERDATA));
}

// Calls editor entry `position` with the workspace and the document; 0
// without the entry.
uint32_t CallEntry(int position, const DocumentRecord* doc) {
    using EntryFn = uint32_t (*)(void*, const void*);
    auto entry = reinterpret_cast<EntryFn>(ScriptEditorEntry(position));
    // A missing entry cannot be told from a real 0: for the close query it means closing without a
    // question, for the editor flags it means that no bit is set.
    return entry ? entry(ScriptEditorWorkspace(), doc) : 0;
}

// The manager is in the extra window bytes at offset 0 and the bar's id one pointer further, at
// offset 8 in a 64-bit build. The window class has to reserve both.
HWND BarManager(HWND frame) { return reinterpret_cast<HWND>(GetWindowLongPtrA(frame, 0)); }
WPARAM BarId(HWND frame) { return static_cast<WPARAM>(GetWindowLongPtrA(frame, sizeof(LONG_PTR))); }

bool BarVisible(HWND frame) {
    HWND manager = BarManager(frame);
    return manager && (SendMessageA(manager, kIbmBarState, BarId(frame), 0) & kBarVisible);
}

// Fits the host child into the client area that the icon bar leaves free. WM_SIZE can come before
// the host exists, in which case there is nothing to place yet.
void PlaceHost(HWND frame) {
    HWND host = GetDlgItem(frame, kEditorHostId);
    if (!host) return;
    RECT client{};
    GetClientRect(frame, &client);
    RECT bar{};
    int side = kBarFloating;
    const bool visible = BarVisible(frame);
    // The bar is asked for its place only while it shows; otherwise the empty rectangle and the
    // floating side stand.
    if (visible) {
        SendMessageA(BarManager(frame), kIbmBarRect, BarId(frame), reinterpret_cast<LPARAM>(&bar));
        side = static_cast<int>(SendMessageA(BarManager(frame), kIbmBarSide, BarId(frame), 0));
    }
    const RECT place = ScrEditorHostRect(client, visible, bar, side);
    // MoveWindow wants a width and a height, not edges: left 0 and right 600 give a width of 600.
    MoveWindow(host, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
}

std::string DocumentFileName(DocumentRecord* doc) {
    // One more than the longest name, and zeroed, so the result is terminated and is empty when
    // the callback writes nothing.
    char name[kDocumentFileNameMax + 1] = {};
    ScrEngineCallback(nullptr, doc, kReqDocumentFileName, nullptr, name);
    return name;
}

void SetTitle(HWND frame) {
    const std::string title = ScrTextWithName(UtilLoadText(kStrEditorTitle), DocumentFileName(FrameDocument(frame)),
                                              UtilLoadText(kStrLongNameSuffix));
    SetWindowTextA(frame, title.c_str());
}

// Expects the four numbers that StoreRect writes, such as "10 20 650 500" for left, top, right and
// bottom. With fewer than four it returns false and leaves the rectangle untouched, and the caller
// then uses its default size.
bool ReadStoredRect(RECT* rect) {
    char text[80] = {};
    PrefGetString(kPrefEditorFrameRect, "", text, sizeof text);
    long l = 0, t = 0, r = 0, b = 0;
    if (std::sscanf(text, "%ld %ld %ld %ld", &l, &t, &r, &b) != 4) return false;
    *rect = RECT{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r), static_cast<LONG>(b)};
    return true;
}

void StoreRect(HWND frame) {
    RECT rect{};
    GetWindowRect(frame, &rect);
    // The maximised state is worked into the stored rectangle, and ScrStoredFrameMaximised reads
    // it back when the next frame is created.
    const RECT stored = ScrFrameRectToStore(rect, IsZoomed(frame));
    char text[80];
    std::snprintf(text, sizeof text, "%ld %ld %ld %ld", static_cast<long>(stored.left), static_cast<long>(stored.top),
                  static_cast<long>(stored.right), static_cast<long>(stored.bottom));
    PrefSetString(kPrefEditorFrameRect, text);
}

// Closing: unfinished work asks 8181 first; Cancel keeps the frame.
// The editor's time slice (entry 5) after the close question, whichever
// way it went: its status goes to the application's script flags.
bool MayClose(HWND frame) {
    // The message box comes up only when the query returns 2; with any other result the frame
    // closes without a question.
    const bool close = CallEntry(kEntryCloseQuery, FrameDocument(frame)) != kCloseHasUncompiledWork ||
                       ShowMessageId(kMsgUncompiledOnClose, MB_OKCANCEL | MB_ICONQUESTION, {}) == IDOK;
    using SliceFn = uint32_t (*)(void*);
    if (auto slice = reinterpret_cast<SliceFn>(ScriptEditorEntry(kEntryTimeSlice)))
        AppSetScriptState(static_cast<int>(slice(ScriptEditorWorkspace())));
    return close;
}

// Looks only at the menu's own items and stops at the first enabled one. Separators (id 0) and
// nested submenus (id -1) do not count, so a menu made up of just these gives false.
bool SubmenuEnabled(HMENU menu, bool hasDocument, uint32_t flags) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (id != static_cast<UINT>(-1) && id != 0 && ScrIdeCommandEnabled(static_cast<int>(id), hasDocument, flags))
            return true;
    }
    return false;
}

class EditorCommands final : public ForwardingCommandServices {
public:
    // The script:: qualifier picks the free function; without it the call would find this method
    // again and recurse without end.
    LRESULT ScrHandleIdeCommand(HWND window, UINT command) override { return script::ScrHandleIdeCommand(window, command); }
};

// Both tests are needed: the class name alone would also accept a frame whose document is not
// stored yet.
bool IsEditorFrame(HWND window) {
    char name[32] = {};
    return window && GetClassNameA(window, name, sizeof name) && std::string(name) == "ScrFrameWindow" &&
           FrameDocument(window);
}

// Tries the window itself, then the active window, then the frame of the current view's document.
// The result is null when none of them is an editor frame.
HWND EditorFrameFor(HWND window) {
    if (IsEditorFrame(window)) return window;
    if (HWND active = GetActiveWindow(); IsEditorFrame(active)) return active;
    return ScrFindEditorFrame(CurrentView().document);
}

// The context menu at the point of the message (the frame's corner for
// one from the keyboard).
void ShowEditMenu(HWND frame, LPARAM at) {
    // The casts keep the sign, since screen coordinates are negative on a monitor left of or above
    // the main one: a low word of 0xFFF6 is -10, not 65526.
    POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == -1) {
        point = POINT{0, 0};
        ClientToScreen(frame, &point);
    }
    ScrShowEditorContextMenu(frame, point);
}

// Sets item `command` (wherever it is in the menu) to `text`, keeping its
// id; its state is set afterwards by ScrAdjustEditorMenu.
void SetItemText(HMENU menu, UINT command, const std::string& text) {
    // A menu without the command stays as it is: ModifyMenuA fails and its result is not used.
    // That lets the same texts be applied to every popup.
    ModifyMenuA(menu, command, MF_BYCOMMAND | MF_STRING, command, text.c_str());
}

}  // namespace

void ScrSetEditorMenuTexts(HWND frame, HMENU menu) {
    DocumentRecord* doc = FrameDocument(frame);
    const std::string name = DocumentFileName(doc), suffix = UtilLoadText(kStrLongNameSuffix);
    const AScriptObject* object = ScrDocumentScriptObject(doc);
    SetItemText(menu, kCmdSave, ScrTextWithName(UtilLoadText(kStrSaveNamed), name, suffix));
    SetItemText(menu, kCmdGoToProcedure, ScrTextWithName(UtilLoadText(kStrGoToProcedureIn), name, suffix));
    // A document without a script object gets the text with an empty name.
    SetItemText(menu, kCmdGoToObject,
                ScrTextWithName(UtilLoadText(kStrObjectNamed), object ? object->ScriptName() : std::string(), ""));
}

uint32_t ScrEditorFlags(const DocumentRecord* doc) { return CallEntry(scriptengine::kEditorFlags, doc); }

const char* ScrEditorContextMenuName(uint32_t flags) {
    return (flags & kFlagDebugging) ? "IDMENU_SCRIPT_RIGHT_DEBUG_MENU" : "IDMENU_SCRIPT_RIGHT_EDIT_MENU";
}

void ScrShowEditorContextMenu(HWND frame, POINT at) {
    HMENU loaded = LoadMenuA(App().resources, ScrEditorContextMenuName(ScrEditorFlags(FrameDocument(frame))));
    // LoadMenuA gives a menu bar, while TrackPopupMenu needs a popup, so the first submenu is
    // shown.
    HMENU menu = loaded ? GetSubMenu(loaded, 0) : nullptr;
    if (menu) {
        // Texts come first, because replacing an item also resets its grey and check marks, which
        // the next call sets.
        ScrSetEditorMenuTexts(frame, menu);
        ScrAdjustEditorMenu(frame, menu);
        HWND owner = GetActiveWindow();
        // The choice reaches the owner as WM_COMMAND. If the active window is not an editor frame,
        // EditorFrameFor later finds the frame the command is meant for.
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, owner ? owner : frame, nullptr);
    }
    // Also frees the submenu shown, and runs even when the resource had no submenu.
    if (loaded) DestroyMenu(loaded);
}

// Flags and bar state are read once, so all items are judged by the same state. Items are
// addressed by position because a submenu has no command id to go by.
void ScrAdjustEditorMenu(HWND frame, HMENU menu) {
    const DocumentRecord* doc = FrameDocument(frame);
    const uint32_t flags = ScrEditorFlags(doc);
    const bool barVisible = BarVisible(frame);
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<UINT>(i);
        if (HMENU sub = GetSubMenu(menu, i)) {
            EnableMenuItem(menu, at, MF_BYPOSITION | (SubmenuEnabled(sub, doc != nullptr, flags) ? MF_ENABLED : MF_GRAYED));
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        const int command = static_cast<int>(id);
        CheckMenuItem(menu, at, MF_BYPOSITION | (ScrIdeCommandChecked(command, barVisible, flags) ? MF_CHECKED : MF_UNCHECKED));
        EnableMenuItem(menu, at,
                       MF_BYPOSITION | (ScrIdeCommandEnabled(command, doc != nullptr, flags) ? MF_ENABLED : MF_GRAYED));
    }
}

// Cases that break go on to DefWindowProcA, those that return 0 end here. WM_CLOSE relies on this:
// breaking lets the default handling destroy the frame, returning 0 keeps it open.
LRESULT CALLBACK ScrIdeFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        IconBarDetachScript(frame);
        ScrFreePrintProperties(frame);
        break;
    case WM_SIZE:
        PlaceHost(frame);
        if (wParam != SIZE_MINIMIZED) CallEntry(kEntryResized, FrameDocument(frame));
        return 0;
    case WM_ACTIVATE: ScrCompileScripts(ScriptEditorWorkspace(), FrameDocument(frame)); break;
    case WM_SETFOCUS: CallEntry(kEntryFocus, FrameDocument(frame)); break;
    case WM_WINDOWPOSCHANGING: CallEntry(kEntryMoving, FrameDocument(frame)); break;
    case WM_CLOSE:
        if (!MayClose(frame)) return 0;
        // The main window owns the frame and must be enabled before the frame goes, as a disabled
        // window cannot take over the activation.
        if (App().mainWindow) EnableWindow(App().mainWindow, TRUE);
        // Has to happen while the window still exists and has its final place.
        StoreRect(frame);
        break;
    case WM_COMMAND:
        // The low word is the command id; the high word only tells where the command came from.
        CommandNeighbours().ScrHandleIdeCommand(frame, LOWORD(wParam));
        break;
    case WM_INITMENUPOPUP:
        // A nonzero high word marks the window's system menu, which is left alone.
        if (!HIWORD(lParam)) {
            ScrSetEditorMenuTexts(frame, reinterpret_cast<HMENU>(wParam));
            ScrAdjustEditorMenu(frame, reinterpret_cast<HMENU>(wParam));
        }
        break;
    case kMsgSetFrameTitle: SetTitle(frame); return 0;
    case WM_CONTEXTMENU: ShowEditMenu(frame, lParam); return 0;
    default: break;
    }
    return DefWindowProcA(frame, message, wParam, lParam);
}

// Returns the host child in which the editor lives, not the frame, or null when either window
// cannot be made.
HWND ScrCreateEditorFrame(DocumentRecord* doc) {
    RECT rect{};
    const bool stored = ReadStoredRect(&rect);
    const bool maximised = stored && ScrStoredFrameMaximised(rect);
    if (stored) {
        rect = ScrStoredFrameRect(rect);
    } else {
        const int height = GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION) +
                           GetSystemMetrics(SM_CYBORDER) + kIconBarHeight + 33;
        // Here right and bottom hold a width and a height, unlike in a stored rectangle, where
        // they are edges. The lines computing width and height below tell the two apart: stored
        // edges 100 and 740 give 640, the default gives 640 as it stands.
        rect = RECT{CW_USEDEFAULT, CW_USEDEFAULT, kDefaultFrameWidth, height};
    }
    DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
    if (maximised) style |= WS_MAXIMIZE;
    const int width = stored ? rect.right - rect.left : rect.right;
    const int height = stored ? rect.bottom - rect.top : rect.bottom;
    HWND frame = CreateWindowExA(0, "ScrFrameWindow", "", style, rect.left, rect.top, width, height, App().mainWindow,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!frame) return nullptr;
    // Must come before the title message, because SetTitle takes the name from this document.
    SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(doc));
    SetWindowLongPtrA(frame, kFrameViewWindowWord, reinterpret_cast<LONG_PTR>(CurrentView().window));
    SendMessageA(frame, kMsgSetFrameTitle, 0, 0);
    IconBarAttachScript(frame);
    RECT client{};
    GetClientRect(frame, &client);
    // The id passed in the menu argument is what lets PlaceHost find the host with GetDlgItem.
    HWND host = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, client.right,
                                client.bottom, frame, reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditorHostId)),
                                GetModuleHandleA(nullptr), nullptr);
    if (!host) {
        // This sends WM_DESTROY, which detaches the icon bar attached above.
        DestroyWindow(frame);
        return nullptr;
    }
    if (maximised) ShowWindow(frame, SW_MAXIMIZE);
    // Now that the host exists, this places it beside the icon bar. Being posted, it runs after
    // this function has returned; its wParam of 0 is not SIZE_MINIMIZED, so the editor is told of
    // the size as well.
    PostMessageA(frame, WM_SIZE, 0, 0);
    return host;
}

HWND ScrFindEditorFrame(const DocumentRecord* doc) {
    struct Search {
        const DocumentRecord* doc;
        HWND found;
    } search{doc, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char name[32] = {};
            GetClassNameA(window, name, sizeof name);
            // TRUE goes on to the next top-level window; the first frame that matches ends the
            // search.
            if (std::string(name) != "ScrFrameWindow" || FrameDocument(window) != s->doc) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Gives 1 when the editor opened, and 0 without a document, design access or either entry.
int ScrOpenEditor(DocumentRecord* doc) {
    if (!doc || !ViewCheckDesignAccess(CurrentView().layout, 0)) return 0;
    using ObjectFn = uint32_t (*)(void*, void*, void*);
    using OpenFn = uint32_t (*)(void*, void*, uint32_t);
    auto give = reinterpret_cast<ObjectFn>(ScriptEditorEntry(kEditorEntryScriptObject));
    auto open = reinterpret_cast<OpenFn>(ScriptEditorEntry(kEditorEntryOpen));
    if (!give || !open) return 0;
    ScrDocumentWrapper(doc, true);
    give(ScriptEditorWorkspace(), doc, ScrDocumentScriptObject(doc));
    // The entry reports success as 0, so the result is turned round for the caller.
    return open(ScriptEditorWorkspace(), doc, 0) == 0 ? 1 : 0;
}

// Opening, debugging and help are handled first because they need no editor frame. All later paths
// return 1, even when no frame is found or the command is unknown, so 1 does not prove that
// something was done.
LRESULT ScrHandleIdeCommand(HWND window, UINT command) {
    if (command == kCmdOpenEditor) return ScrOpenEditor(CurrentView().document);
    if (command == kCmdStartDebugger) return ScrStartDebugger(CurrentView().document);
    if (command >= kCmdFirstHelp && command <= kCmdLastHelp) {
        ScrEditorHelp(static_cast<int>(command));
        return 1;
    }
    // The other commands work on the document of the editor frame they came
    // from; from the main frame (the icon bar, a key), on the active editor's.
    window = EditorFrameFor(window);
    DocumentRecord* doc = window ? FrameDocument(window) : nullptr;
    if (!doc) return 1;
    // Commands that hand the document to one editor entry.
    static constexpr struct {
        UINT command;
        int entry;
    } kEntryCommands[] = {{1300, 47}, {1301, 48}, {1302, 49}, {1303, 54}, {1304, 55},
                          {1305, 56}, {1306, 57}, {1307, 58}, {1309, 60}};
    // Command 1303, for example, calls entry 54. 1308 is not in the table and goes on to
    // ScrEditorRunCommand.
    for (const auto& c : kEntryCommands)
        if (c.command == command) {
            CallEntry(c.entry, doc);
            return 1;
        }
    // Gets the remaining commands before the switch; one it reports as handled never reaches the
    // cases below.
    if (ScrEditorRunCommand(window, doc, command)) return 1;
    switch (command) {
    // Posted, so this command finishes before the frame can be destroyed, and closing still goes
    // through the question in MayClose.
    case kCmdCloseEditor: PostMessageA(window, WM_CLOSE, 0, 0); break;
    case kCmdSave:
        ScrEditorSave(doc);
        // Runs whether or not the save succeeded, since its result is not looked at.
        ScrCompileScripts(ScriptEditorWorkspace(), doc);
        break;
    case kCmdImportText: ScrEditorImportText(window, doc); break;
    case kCmdExportText: ScrEditorExportText(window, doc); break;
    case kCmdExportCode: ScrEditorExportCode(window, doc); break;
    case kCmdToggleIconBar: IconBarToggleScriptBar(window); break;
    case kCmdCustomizeIconBar: IconBarCustomizeScriptBar(window); break;
    case kCmdPrint: ScrPrintScript(window, doc); break;
    case kCmdPrintSetup: ScrPrintSetup(window); break;
    case kCmdEditorOptions: ScrEditorOptionsDialog(window); break;
    case kCmdReplace: ScrReplaceDialog(window, doc); break;
    case kCmdNewSub: ScrNewProcedureDialog(window, doc, false); break;
    case kCmdNewFunction: ScrNewProcedureDialog(window, doc, true); break;
    default: break;
    }
    return 1;
}

void ScrInstallEditorFrame() {
    SetScriptFrameProc(ScrIdeFrameProc);
    SetScrDebuggerKeyFilter(&ScrDebuggerFilter);
    // Adapts the untyped document pointer of the callback to the DocumentRecord that
    // ScrEngineCallback takes.
    SetScriptEditorCallback([](void* context, void* document, int request, void* argument, void* result) {
        return ScrEngineCallback(context, static_cast<DocumentRecord*>(document), request, argument, result);
    });
    // Calling this function again sets the three hooks above anew, but the command handler goes
    // into the services only once. The handler is static so that it outlives this call.
    static bool commandsInstalled = false;
    if (commandsInstalled) return;
    commandsInstalled = true;
    static EditorCommands commands;
    commands.InstallInFront();
}

}  // namespace app::script

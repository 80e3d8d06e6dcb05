/*
 * Turns help requests into calls of the WinHelp engine. Context help asks the active window what
 * it wants, turns the answer, the command id or the window's title into a help command, and passes
 * it to AppShowHelp. That function picks a secondary window from a resource table, registers the
 * help file with the help owner and starts the engine. The owner is made on the first request and
 * then kept, with its file path shared with HelpSetFolder. InstallHelp connects both entry points
 * to the dispatcher and hands over the request that ends help.
 */
#include "help.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app_state.h"
#include "forwarding_services.h"
#include "message_box.h"
#include "platform/afx/afxobject.h"
#include "main_frame.h"
#include "outside_components.h"
#include "pending_services.h"
#include "platform/win_files.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "shared_components.h"
#include "startup_state.h"
#include "str_helpers.h"
#include "VLMRES_ids.h"

namespace app {
namespace {

constexpr uint32_t kHelpSwitch = 2;
constexpr UINT kHelpQuery = 1997;
constexpr LRESULT kFinderAnswer = 0xFFFF;
constexpr UINT kPickTemplateCommand = 32478;
constexpr uintptr_t kPickTemplateContext = 32469;
constexpr LRESULT kOldTableContext = 32608, kTableContext = 32693;
constexpr uintptr_t kSpellingContext = 333336, kInsertObjectContext = 333334;
constexpr int kTitleLength = 99;
constexpr int kDialogLibraryHelpOptions = 11;

std::string& HelpFolder() {
    static std::string folder;
    return folder;
}

// Stays empty until AppGetHelpOwner has fully succeeded, so a request after a failed load tries
// again.
std::unique_ptr<HelpOwner>& Owner() {
    static std::unique_ptr<HelpOwner> owner;
    return owner;
}

// The folder set by HelpSetFolder wins. The file name is appended without a separator, so a folder
// set there must end in one. When no folder is found the name stays relative.
std::string ProgramFolder() {
    if (!HelpFolder().empty()) return HelpFolder();
    char folder[261] = {};
    return AppGetProgramFolder(folder) ? std::string(folder) : std::string();
}

// With language code "EN" the name becomes QV1N60EN.HLP, appended to the folder.
std::string HelpFileName() {
    char name[64] = {};
    std::snprintf(name, sizeof name, "%sQV1N60%s.HLP", "", App().languageCode);
    return ProgramFolder() + name;
}

struct ContextWindow {
    int32_t context;
    int32_t window;
};

// The context table of the language bundle, read once.
const std::vector<ContextWindow>& ContextTable() {
    static std::vector<ContextWindow> table;
    static HINSTANCE readFrom = nullptr;
    // The table belongs to one resource module: another handle in App().resources makes it read
    // again, and so does a table that came out empty.
    if (readFrom == App().resources && !table.empty()) return table;
    table.clear();
    readFrom = App().resources;
    HRSRC found = readFrom ? FindResourceA(readFrom, MAKEINTRESOURCE(IDR_HELP_WINDOWS), RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(readFrom, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(readFrom, found) : 0;
    // Each record is two 32-bit values, context then window. The loop asks for the first four
    // bytes only, so a closing -1 needs no window value after it. With 20 bytes, records at 0 and
    // 8 are read; at 16 only a context fits, and since 16 + 8 exceeds 20 the loop ends without
    // adding it.
    for (DWORD at = 0; bytes && at + sizeof(int32_t) <= size; at += 2 * sizeof(int32_t)) {
        ContextWindow entry{};
        std::memcpy(&entry.context, bytes + at, sizeof entry.context);
        if (entry.context == -1 || at + 2 * sizeof(int32_t) > size) break;
        std::memcpy(&entry.window, bytes + at + sizeof(int32_t), sizeof entry.window);
        table.push_back(entry);
    }
    return table;
}

bool ShowHelpTitle(HWND window, int titleId) {
    char title[kTitleLength + 1] = {};
    char wanted[kTitleLength + 1] = {};
    GetWindowTextA(window, title, sizeof title);
    // The length test matters: without it a string that fails to load would equal the empty title
    // of an untitled window.
    return UtilLoadString(titleId, wanted, sizeof wanted) > 0 && std::strcmp(title, wanted) == 0;
}

// Help by the active window's title, when it answered nothing.
void HelpByTitle(HWND window) {
    // These three dialogs get no help at all, not even the finder.
    for (int id : {IDS_HELP_TITLE_FIND, IDS_HELP_TITLE_REPLACE, IDS_HELP_TITLE_FOLDER})
        if (window && ShowHelpTitle(window, id)) return;
    if (window && ShowHelpTitle(window, IDS_HELP_TITLE_SPELLING)) {
        AppShowHelp(HELP_CONTEXT, kSpellingContext);
        return;
    }
    if (window && ShowHelpTitle(window, IDS_HELP_TITLE_INSERT_OBJECT)) {
        AppShowHelp(HELP_CONTEXT, kInsertObjectContext);
        return;
    }
    AppShowHelp(HELP_FINDER, 0);
}

// An OLE user-interface dialog is open between its entry and exit messages.
bool OleDialogOpen() {
    HWND frame = App().mainWindow;
    return frame && GetPropA(frame, kOleUiDialogProp) != nullptr;
}

void ShowHelpUnavailable() {
    const DWORD previous = DlgLibSetOptions(kDialogLibraryHelpOptions);
    ShowMessageId(IDS_MSG_HELP_UNAVAILABLE, MB_ICONHAND, {});
    DlgLibSetOptions(previous);
}

// The calls are qualified with app:: because the plain names would find these members again and
// recurse without end.
class HelpCommands : public ForwardingCommandServices {
public:
    void AppShowHelp(UINT command, uintptr_t data) override { app::AppShowHelp(command, data); }
    void AppContextHelp(UINT id) override { app::AppContextHelp(id); }
};

}  // namespace

const char* HelpWindowForContext(uintptr_t context) {
    // The cast through uint32_t keeps a negative table value from being sign-extended to pointer
    // width, so it compares as its 32-bit pattern. Window 0 is "Steps", any other value
    // "Overview".
    for (const ContextWindow& entry : ContextTable())
        if (static_cast<uintptr_t>(static_cast<uint32_t>(entry.context)) == context)
            return entry.window == 0 ? kHelpWindowSteps : kHelpWindowOverview;
    return kHelpWindowOverview;
}

void HelpSetFolder(const char* folder) {
    HelpFolder() = folder ? folder : "";
    // An owner that already exists holds its own copy of the path, which would otherwise keep
    // pointing at the previous folder.
    if (Owner()) Owner()->helpFile = HelpFileName();
}

HelpOwner& AppGetHelpOwner() {
    std::unique_ptr<HelpOwner>& owner = Owner();
    if (owner) return *owner;
    HMODULE module = LoadSharedComponent(kHelpOwnerComponent);
    if (!module) AfxThrowFileException(CFileException::fileNotFound, -1, "qrhlpn31.dll");
    auto made = std::make_unique<HelpOwner>();
    made->module = module;
    made->registerOwningFile = reinterpret_cast<BOOL (*)(LPCSTR, HWND)>(GetProcAddress(module, "RegisterOwningFile"));
    if (!made->registerOwningFile) {
        // The owner is stored only further down, so this path gives the module back and leaves
        // nothing half made.
        FreeLibrary(module);
        AfxThrowFileException(CFileException::fileNotFound, -1, "RegisterOwningFile");
    }
    made->helpFile = HelpFileName();
    owner = std::move(made);
    return *owner;
}

bool HelpAvailable() { return (Startup().machineSwitches & kHelpSwitch) != 0; }

int AppShowHelp(UINT command, uintptr_t data) {
    if (data == kNoHelpData1 || data == kNoHelpData2) return 1;
    // Keeps the system from putting up its own boxes for missing files or critical errors while
    // the component and the help file are opened. The previous mode goes back at the end, also
    // after a caught CException.
    const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    HWND frame = App().mainWindow;
    BOOL result = FALSE;
    try {
        HelpOwner& owner = AppGetHelpOwner();
        // Quitting needs the file path alone: no window is named and no owner registered, and a
        // failure is not reported.
        if (command == HELP_QUIT) {
            result = WinHelpA(frame, owner.helpFile.c_str(), HELP_QUIT, 0);
        } else {
            // WinHelp takes "file>window" to choose a secondary window; context 1000 gives a name
            // ending in "QV1N60EN.HLP>Steps". The owner is registered under the bare path.
            const std::string file = owner.helpFile + ">" + HelpWindowForContext(data);
            owner.registerOwningFile(owner.helpFile.c_str(), frame);
            // A key search with no key given searches with an empty one.
            static const char kEmptyKey[] = "";
            const bool keyed = command == HELP_PARTIALKEY || command == HELP_KEY;
            // The engine reads the data of a key search as a string pointer, so zero is replaced
            // by the address of an empty string.
            const ULONG_PTR sent = keyed && !data ? reinterpret_cast<ULONG_PTR>(kEmptyKey) : data;
            result = WinHelpA(frame, file.c_str(), command, sent);
        }
    } catch (CException* e) {
        e->Delete();
        result = FALSE;
    }
    if (!result && command != HELP_QUIT) ShowMessageId(IDS_MSG_HELP_FILE_MISSING, MB_ICONHAND, {});
    SetErrorMode(previous);
    return result;
}

void AppContextHelp(UINT commandId) {
    HWND frame = App().mainWindow;
    // This comes before the availability test, so an open OLE dialog gets its help message even
    // when the help switch is off.
    if (OleDialogOpen()) {
        const UINT oleHelp = RegisterWindowMessageA("OLEUI_MSG_HELP");
        PostMessageA(frame, oleHelp, 0, 0);
        return;
    }
    if (!HelpAvailable()) {
        ShowHelpUnavailable();
        return;
    }
    HWND active = GetActiveWindow();
    LRESULT answer = active ? SendMessageA(active, kHelpQuery, 0, 0) : 0;
    char title[kTitleLength + 1] = {};
    if (active) GetWindowTextA(active, title, sizeof title);
    // Applies only when the window gave no answer: command 32478 in a window titled like the Open
    // dialog becomes context 32469.
    if (answer == 0 && commandId == kPickTemplateCommand && active && ShowHelpTitle(active, IDS_OPEN_TITLE))
        answer = static_cast<LRESULT>(kPickTemplateContext);
    if (answer == kOldTableContext) answer = kTableContext;
    // Must be tested before the next branch, since 0xFFFF is also greater than 1. Answers 0 and 1
    // name no context, so the command id is used, and with id 0 the title decides.
    if (answer == kFinderAnswer) {
        AppShowHelp(HELP_FINDER, 0);
    } else if (answer > 1) {
        AppShowHelp(HELP_CONTEXT, static_cast<uintptr_t>(answer));
    } else if (commandId) {
        AppShowHelp(HELP_CONTEXT, commandId);
    } else {
        HelpByTitle(active);
    }
}

void InstallHelp() {
    // Static, so the object outlives this call and stays valid while the dispatcher uses it.
    static HelpCommands commands;
    static bool installed = false;
    if (installed) return;
    installed = true;
    commands.InstallInFront();
    InstallHelpQuit([] { AppShowHelp(HELP_QUIT, 0); });
}

}  // namespace app

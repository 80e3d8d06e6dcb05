/*
 * Binds an external script debugger to the program and answers the calls it makes back.
 * ScrInitDebugger fetches the entry function, passes it a host record holding a table of
 * operations and keeps the interface it returns; the slots of the table lead into the switch in
 * HostOperation. Through these operations the debugger docks panes, runs modal loops and keeps
 * numbered streams in the current document's storage. Binding, pane list and nesting counter live
 * in one static state object, so the modal loop, the layout and the key filter see the same
 * values.
 */
#include "script_debugger.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "app_services.h"
#include "app_state.h"
#include "script_callbacks.h"
#include "document_records.h"
#include "message_box.h"
#include "platform/storage.h"
#include "platform/win_user.h"
#include "save_commands.h"
#include "script_program.h"
#include "script_storage.h"
#include "shared_components.h"
#include "view_context.h"

namespace app::script {
namespace {

constexpr int kStrScriptProductName = 322;
constexpr int kDebuggerEntryRaiseEvent = 30, kDebuggerEntryCompile = 13;
constexpr int kWorkspaceDebuggerArguments = 57;
constexpr DWORD kDebuggerStreamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

struct DebuggerHostState {
    bool done = false;
    ScrDebuggerInterface* debugger = nullptr;
    ScrDebuggerHostRecord host;
    std::vector<ScrDockedPane> panes;
    uintptr_t state = 0;  // host operation 18
    // When empty, the entry comes from the shared component; a source that is set but returns null
    // makes binding fail without falling back to the component.
    std::function<ScrDebuggerEntry()> source;
};
DebuggerHostState& Dbg() {
    // The debugger is given the address of the host record in here, so the object has to stay in
    // place for the rest of the run; a local static does.
    static DebuggerHostState state;
    return state;
}

ScrDebuggerEntry DebuggerEntryFromComponent() {
    static HMODULE library = nullptr;
    if (!library) library = LoadSharedComponent(kDebuggerComponent);
    return library ? reinterpret_cast<ScrDebuggerEntry>(GetProcAddress(library, kDebuggerEntryName)) : nullptr;
}

void CopyToDebuggerBuffer(const char* text, uintptr_t buffer, uintptr_t size) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0) return;
    // One byte is kept for the NUL: "(Globals)" into a buffer of 5 gives n = min(9, 4) and so
    // "(Glo". Null text becomes an empty string.
    const size_t n = std::min<size_t>(text ? std::strlen(text) : 0, size - 1);
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

// The space the panes dock in: the main window's client area.
RECT PaneDockSpace() {
    RECT space{};
    if (App().mainWindow) GetClientRect(App().mainWindow, &space);
    return space;
}

void RelayoutPanes() {
    RECT space = PaneDockSpace();
    // The first pass works out the places and shrinks the local copy of the space; the second
    // moves the windows to those places. In the other order the windows would go to their old
    // places.
    ScrLayoutDebuggerPanes(&space, 1);
    ScrLayoutDebuggerPanes(&space, 0);
}

// A docked pane takes a strip of `space` along its side: its own height
// (top, bottom) or width (left, right).
RECT PaneStripOf(const RECT& docked, int side, const RECT& space) {
    // The docked rectangle gives the size, the space gives the position. In a space of 800 by 600,
    // a pane 100 high on side 1 gets left 0, top 500, right 800, bottom 600.
    const LONG height = docked.bottom - docked.top, width = docked.right - docked.left;
    switch (side) {
    case 0: return RECT{space.left, space.top, space.right, space.top + height};
    case 1: return RECT{space.left, space.bottom - height, space.right, space.bottom};
    case 2: return RECT{space.left, space.top, space.left + width, space.bottom};
    default: return RECT{space.right - width, space.top, space.right, space.bottom};
    }
}

std::vector<ScrDockedPane>::iterator FindDockedPane(uintptr_t key1, uintptr_t key2) {
    auto& panes = Dbg().panes;
    return std::find_if(panes.begin(), panes.end(),
                        [&](const ScrDockedPane& p) { return p.key1 == key1 && p.key2 == key2; });
}

// Host operation 10, kind 1: runs the debugger object modally until the nesting
// counter drops below its value at the start; Ctrl+Break stops the object.
uintptr_t RunDebuggerModally(ScrDebuggerObject* object, uintptr_t first, uintptr_t second) {
    if (!object) return 2;
    // Taken before Start, which may already call back and change the counter. If it is 1 here, the
    // loop ends once operation 13 has brought it down to 0.
    const int32_t start = Dbg().host.nesting;
    if (object->Start(first, second, 1) != 0) return 2;
    MSG message;
    while (Dbg().host.nesting >= start) {
        if (GetAsyncKeyState(VK_CANCEL) & 0x8000) object->Stop(first, second);
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
            // GetMessage has taken WM_QUIT off the queue, so it is posted again with its exit code
            // for the outer message loop to end as well.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        const bool key = message.message >= WM_KEYDOWN && message.message <= 264;
        // The filter comes before TranslateMessage, so a key the debugger takes produces no
        // character message and reaches no window.
        if (key && Dbg().debugger && Dbg().debugger->FilterMessage(&message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 1;
}

uintptr_t DockDebuggerPane(uintptr_t key1, uintptr_t key2, uintptr_t side, RECT* rect) {
    if (side > 3 || !rect) return 2;
    const RECT space = PaneDockSpace();
    ScrDockedPane pane;
    pane.docked = *rect;
    pane.side = static_cast<int>(side);
    pane.key1 = key1;
    pane.key2 = key2;
    pane.placed = PaneStripOf(pane.docked, pane.side, space);
    // The pane has no window until operation 12, kind 2, supplies one; until then its strip is
    // reserved in the layout but nothing is moved for it.
    Dbg().panes.push_back(pane);
    *rect = pane.placed;
    RelayoutPanes();
    return 0;
}

IStorage* DebuggerScriptStorage() { return docio::DocScriptStorage(CurrentView().document); }

std::string DebuggerStreamName(uintptr_t number) { return "DLG" + std::to_string(number); }

uintptr_t HostOperation(int number, const uintptr_t* a) {
    switch (number) {
    case 0: CopyToDebuggerBuffer(reinterpret_cast<const char*>(a[0]), a[1], a[2]); return reinterpret_cast<uintptr_t>(App().mainWindow);
    case 1: CopyToDebuggerBuffer(UtilLoadText(kStrScriptProductName).c_str(), a[0], a[1]); return 0;
    case 2: return 0;
    case 3: CopyToDebuggerBuffer("(Globals)", a[0], a[1]); return 0;
    case 4:
        if (App().mainWindow) EnableWindow(App().mainWindow, a[0] != 0);
        return 0;
    case 5: {
        using RaiseFn = uint32_t (*)(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
        auto raise = reinterpret_cast<RaiseFn>(ScriptEditorEntry(kDebuggerEntryRaiseEvent));
        const uintptr_t status = raise ? raise(ScriptEditorWorkspace(), a[0], a[1], a[2], a[3], a[4]) : 0;
        AppSetScriptState(static_cast<int>(status));
        return status;
    }
    case 6: {
        const uintptr_t status = ScrWorkspaceOperation(kWorkspaceDebuggerArguments, reinterpret_cast<uintptr_t>(a));
        AppSetScriptState(static_cast<int>(status));
        return status;
    }
    case 9: {
        auto* doc = reinterpret_cast<DocumentRecord*>(a[0]);
        // The document is saved before it is compiled, and the answer is 0 whatever either step
        // returns.
        if (!doc) return 0;
        docopen::SaveToItsFile(doc);
        using CompileFn = uint32_t (*)(void*, const void*);
        if (auto compile = reinterpret_cast<CompileFn>(ScriptEditorEntry(kDebuggerEntryCompile)))
            compile(ScriptEditorWorkspace(), doc);
        return 0;
    }
    case 10:
        if (a[0] == 1) return RunDebuggerModally(reinterpret_cast<ScrDebuggerObject*>(a[1]), a[2], a[3]);
        if (a[0] == 2) return DockDebuggerPane(a[1], a[2], a[3], reinterpret_cast<RECT*>(a[4]));
        return a[0] == 0 ? 0 : 2;
    case 12:
        if (a[0] == 1) {
            // Kind 1 raises the counter that the modal loop watches; operation 13, kind 1, is its
            // counterpart.
            ++Dbg().host.nesting;
            return reinterpret_cast<uintptr_t>(&Dbg().host);
        }
        if (a[0] == 2) {
            if (auto pane = FindDockedPane(a[1], a[2]); pane != Dbg().panes.end()) pane->window = reinterpret_cast<HWND>(a[3]);
            RelayoutPanes();
        }
        return 0;
    case 13:
        if (a[0] == 1) --Dbg().host.nesting;
        if (a[0] == 2) {
            // The remaining panes close up: with panes 100 and 50 wide on the left, removing the
            // first moves the second from 100..150 to 0..50.
            if (auto pane = FindDockedPane(a[1], a[2]); pane != Dbg().panes.end()) Dbg().panes.erase(pane);
            RelayoutPanes();
        }
        return 0;
    case 15:
        if (IStorage* storage = DebuggerScriptStorage()) storage->DestroyElement(DebuggerStreamName(a[0]).c_str());
        return 0;
    case 16:
        if (a[0] && CurrentView().document) CurrentView().document->flags |= kDocModified;
        return 0;
    case 18: Dbg().state = a[0]; return 0;
    case 19: {
        IStorage* storage = DebuggerScriptStorage();
        IStream* stream = nullptr;
        const std::string name = DebuggerStreamName(a[0]);
        // A nonzero second argument creates the stream, replacing one of the same name; zero opens
        // an existing one. On failure the answer is 0, otherwise the caller holds a reference that
        // it gives back with operation 24.
        if (storage && a[1])
            storage->CreateStream(name.c_str(), kDebuggerStreamMode | STGM_CREATE, 0, 0, &stream);
        else if (storage)
            storage->OpenStream(name.c_str(), nullptr, kDebuggerStreamMode, 0, &stream);
        return reinterpret_cast<uintptr_t>(stream);
    }
    case 20:
    case 21: {
        auto* stream = reinterpret_cast<IStream*>(a[0]);
        // Starts at 0 so that a null stream reports no bytes moved.
        ULONG moved = 0;
        if (stream && number == 20) stream->Write(reinterpret_cast<const void*>(a[1]), static_cast<ULONG>(a[2]), &moved);
        if (stream && number == 21) stream->Read(reinterpret_cast<void*>(a[1]), static_cast<ULONG>(a[2]), &moved);
        return moved;
    }
    case 22: {
        auto* stream = reinterpret_cast<IStream*>(a[0]);
        LARGE_INTEGER offset{};
        offset.QuadPart = static_cast<LONGLONG>(a[1]);
        return stream && SUCCEEDED(stream->Seek(offset, STREAM_SEEK_SET, nullptr)) ? 0 : 1;
    }
    case 23: {
        auto* stream = reinterpret_cast<IStream*>(a[0]);
        STATSTG stat{};
        // STATFLAG_NONAME leaves the stream's name out, which would otherwise be allocated and
        // have to be freed here.
        if (!stream || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return 0;
        return static_cast<uint32_t>(stat.cbSize.QuadPart);
    }
    case 24:
        if (auto* stream = reinterpret_cast<IStream*>(a[0])) stream->Release();
        return 0;
    default: return 0;  // 7 (no embedding here), 8, 11, 14, 17
    }
}

template <size_t... N>
constexpr std::array<ScrDebuggerHostOperation, sizeof...(N)> MakeHostTable(std::index_sequence<N...>) {
    // A lambda without captures converts to a plain function pointer, so the number is built into
    // the slot: slot 13 calls HostOperation with 13.
    return {[](ScrDebuggerHostRecord*, const uintptr_t* args) { return HostOperation(static_cast<int>(N), args); }...};
}
constexpr auto kDebuggerHostOperations = MakeHostTable(std::make_index_sequence<kDebuggerHostOperationCount>{});

}  // namespace

ScrDebuggerInterface* ScrInitDebugger() {
    DebuggerHostState& d = Dbg();
    if (d.done) return d.debugger;
    const ScrDebuggerEntry entry = d.source ? d.source() : DebuggerEntryFromComponent();
    // Set before the entry is called, because the debugger may use the table while it starts.
    d.host.operations = kDebuggerHostOperations.data();
    ScrDebuggerInterface* debugger = nullptr;
    if (!entry || entry(GetModuleHandleA(nullptr), ScriptEditorWorkspace(), &d.host, &debugger, 0) != 0 || !debugger) {
        ShowMessageId(kMsgNoDebugger, MB_OK | MB_ICONEXCLAMATION, {});
        return nullptr;
    }
    d.panes.clear();
    d.debugger = debugger;
    // Reached only after the entry answered 0 and gave an interface, so a failed attempt leaves
    // the flag false and the next call tries again.
    d.done = true;
    return debugger;
}

ScrDebuggerInterface* ScrBoundDebugger() { return Dbg().done ? Dbg().debugger : nullptr; }

void SetScrDebuggerEntrySource(std::function<ScrDebuggerEntry()> source) {
    DebuggerHostState& d = Dbg();
    d.source = std::move(source);
    d.done = false;
    d.debugger = nullptr;
    d.panes.clear();
    d.state = 0;
    d.host.nesting = 0;
}

uintptr_t ScrDebuggerHost(int number, const uintptr_t* args) {
    // Operations read up to a[4] without a test, so a null argument list is replaced by five
    // zeros.
    static constexpr uintptr_t kNone[5] = {};
    if (number < 0 || number >= kDebuggerHostOperationCount) return 0;
    return kDebuggerHostOperations[static_cast<size_t>(number)](&Dbg().host, args ? args : kNone);
}

ScrDebuggerHostRecord* ScrDebuggerHostRecordOf() { return &Dbg().host; }

const std::vector<ScrDockedPane>& ScrDebuggerPanes() { return Dbg().panes; }

void ScrLayoutDebuggerPanes(RECT* rect, int mode) {
    for (ScrDockedPane& pane : Dbg().panes) {
        if (mode == 1) {
            if (!rect) return;
            // The list order decides who gets the corners. In 800 by 600, a top pane 100 high
            // takes the full width and moves the top to 100; a left pane 200 wide after it then
            // runs from 100 to 600.
            pane.placed = PaneStripOf(pane.docked, pane.side, *rect);
            switch (pane.side) {
            case 0: rect->top = pane.placed.bottom; break;
            case 1: rect->bottom = pane.placed.top; break;
            case 2: rect->left = pane.placed.right; break;
            default: rect->right = pane.placed.left; break;
            }
        } else if (pane.window) {
            MoveWindow(pane.window, pane.placed.left, pane.placed.top, pane.placed.right - pane.placed.left,
                       pane.placed.bottom - pane.placed.top, TRUE);
        }
    }
}

bool ScrIsDebuggerPane(HWND window) {
    if (!window) return false;
    HWND parent = GetParent(window);
    for (const ScrDockedPane& pane : Dbg().panes)
        if (pane.window && (pane.window == window || pane.window == parent)) return true;
    return false;
}

bool ScrDebuggerFilter(MSG* message) {
    const DebuggerHostState& d = Dbg();
    // With the state at 0 the debugger is not asked at all, and the message goes its normal way.
    if (!d.state || !d.debugger || !message || message->message < WM_KEYDOWN || message->message > 264) return false;
    return d.debugger->FilterMessage(message);
}

}  // namespace app::script

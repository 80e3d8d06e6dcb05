// The script debugger host: the debugger library (shared component 23) is
// bound once the engine has started, docks its panes at the sides of the
// main frame and calls back into the program through a table of 25 host
// operations. No debugger ships with the program: without one, message
// 11004 says so and the editor works without its panes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win32.h"
#include "platform/win_user.h"

namespace app::script {

inline constexpr int kMsgNoDebugger = 11004;
inline constexpr int kDebuggerComponent = 23;
inline constexpr int kDebuggerHostOperationCount = 25;
// The debugger library's entry, exported under the name of its ordinal.
inline constexpr char kDebuggerEntryName[] = "QrnDebugger100";

// The debugger library's interface as the program holds it.
class ScrDebuggerInterface {
public:
    virtual ~ScrDebuggerInterface() = default;
    // A keyboard message while the debugger is in control; true when taken.
    virtual bool FilterMessage(MSG* message) = 0;
    // Command 1359: the document to debug, then the debugger opens for it.
    virtual void SetDocument(void* document) = 0;
    virtual void Open(void* document, HWND mainWindow) = 0;
    // The document is about to run; its scripts were compiled.
    virtual void AboutToRun(void* /*document*/) {}
    virtual void Compiled(void* /*document*/) {}
};

// An object the debugger runs modally (host operation 10, kind 1).
class ScrDebuggerObject {
public:
    virtual ~ScrDebuggerObject() = default;
    virtual uint32_t Start(uintptr_t first, uintptr_t second, int flag) = 0;
    virtual void Stop(uintptr_t first, uintptr_t second) = 0;
};

struct ScrDebuggerHostRecord;
// A host operation: up to five arguments.
using ScrDebuggerHostOperation = uintptr_t (*)(ScrDebuggerHostRecord* host, const uintptr_t* args);
struct ScrDebuggerHostRecord {
    const ScrDebuggerHostOperation* operations = nullptr;  // kDebuggerHostOperationCount of them
    uint32_t reserved = 0;
    int32_t nesting = 0;  // modal loops of operation 10 run while it is not below their start
};
// The entry: (program instance, workspace, host record, out interface, 0); 0 when started.
using ScrDebuggerEntry = uint32_t (*)(void* instance, void* workspace, ScrDebuggerHostRecord* host,
                                     ScrDebuggerInterface** debugger, uintptr_t reserved);

// Binds the debugger once (a failed attempt is tried again at the next
// call): message 11004 when the library, its entry or its start fails.
// The interface, null without a debugger.
ScrDebuggerInterface* ScrInitDebugger();
// The debugger once bound, else null (nothing is tried or shown).
ScrDebuggerInterface* ScrBoundDebugger();
// Where the entry comes from: shared component 23 unless a test sets one
// (a null function: no debugger). Resets the bound state.
void SetScrDebuggerEntrySource(std::function<ScrDebuggerEntry()> source);

// Host operation `number` with its arguments (as the table calls it).
uintptr_t ScrDebuggerHost(int number, const uintptr_t* args);
ScrDebuggerHostRecord* ScrDebuggerHostRecordOf();

// A docked pane: the rectangle it was docked with, its current place, its
// side (0 top, 1 bottom, 2 left, 3 right), its two keys and its window.
struct ScrDockedPane {
    RECT docked{};
    RECT placed{};
    int side = 0;
    uintptr_t key1 = 0, key2 = 0;
    HWND window = nullptr;
};
const std::vector<ScrDockedPane>& ScrDebuggerPanes();

// Mode 1 places the panes in list order, each taking a strip of `rect`
// along its side, `rect` shrinking by it; other modes move each pane's
// window to its place.
void ScrLayoutDebuggerPanes(RECT* rect, int mode);
// Whether the window, or its parent, is the window of a docked pane.
bool ScrIsDebuggerPane(HWND window);
// The debugger's state (host operation 18): while it is not 0, keyboard
// messages go to the debugger's filter first. True when it took one.
bool ScrDebuggerFilter(MSG* message);

}  // namespace app::script

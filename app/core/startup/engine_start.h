// Starting the query engine: the host services it and its drivers call back
// into, and the values XInit hands back for the rest of the run.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "qengine.h"

namespace app {

struct EngineStartResult {
    int status = 0;                                   // XInit's result (kept, not acted on)
    DataSourceTypeRecord* types = nullptr;            // null and 0 when the start failed
    uint32_t typeCount = 0;
    InternationalSettingsRecord* intl = nullptr;
    void* exprSettings = nullptr;
};

// The entry points of the engine the program calls. The program links the
// engine; tests may point these at an engine loaded elsewhere.
struct EngineEntries {
    decltype(&SetLaunchState) setLaunchState = nullptr;
    decltype(&XInit) init = nullptr;
    decltype(&XExit) exit = nullptr;
    decltype(&XExecEnd) execEnd = nullptr;
    int (*getPKProperty)(int, SlotWord, SlotWord, SlotWord) = nullptr;
};
EngineEntries& EngineCalls();
// Points EngineCalls at the engine the program is linked with.
void UseLinkedEngine();

// The twelve host services: slot 1 is the program's lock-conflict question;
// slot 0 and slots 2 to 6 stay empty unless the installed files subsystem
// and dialog kit offer their name check and progress dialog (the engine
// keeps its copy of the table from its start).
HostCallbackTable BuildHostCallbacks();
// Slot 9: while nonzero, an index build gives up on a lock at once.
int& IndexBuildLockFlag();
// Slot 10: the SQL read-only setting read when the engine starts.
int& SqlReadOnlySetting();

// Builds the table, reads the slot 10 setting, tells the engine how the
// program was started and calls XInit with the language code and the
// default login. Fills the error reporter's engine link.
EngineStartResult AppStartEngine();
EngineStartResult& EngineStarted();
// Shutdown: XExit when the engine was started.
void AppStopEngine();

// The two expression callbacks XInit hands to the expression library. The
// join-path callback is the installed records subsystem's (by default no
// table is reachable through a join). The record callback asks the
// last-record test the rows of a view install (1 = this is the last; 1
// while none is installed).
int ExprNextRecordExists(void* evaluationState);
int JoinPathTableOf(uint32_t tableId, uint32_t fieldId, uint16_t* fieldTable);

}  // namespace app

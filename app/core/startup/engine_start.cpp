/*
 * Starts and stops the query engine through a table of function pointers, so nothing starts until
 * that table has been filled. AppStartEngine hands XInit the host callbacks, the language and the
 * login, then shares what comes back in two places, the Engine() link and EngineStarted().
 * AppStopEngine runs the exit entry and resets both. The entries, the two settings and the last
 * result sit in function-local statics, so their addresses hold for the whole run.
 */
#include "engine_start.h"

#include <cstring>

#include "error_report.h"
#include "host_services.h"
#include "neighbours.h"
#include "preferences.h"
#include "startup_state.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace app {

namespace {
HCURSOR HostBeginWait() {
    BeginWaitCursor();
    return nullptr;
}
void HostEndWait() { EndWaitCursor(); }
HWND HostOwnerWindow() { return AppGetOwnerWindow(); }
}  // namespace

EngineEntries& EngineCalls() {
    static EngineEntries entries;
    return entries;
}

void UseLinkedEngine() {
    EngineEntries& e = EngineCalls();
    e.setLaunchState = &SetLaunchState;
    e.init = &XInit;
    e.exit = &XExit;
    e.execEnd = &XExecEnd;
    e.getPKProperty = &XGetPKProperty;
}

int& IndexBuildLockFlag() {
    static int flag = 0;
    return flag;
}

int& SqlReadOnlySetting() {
    static int value = 0;
    return value;
}

HostCallbackTable BuildHostCallbacks() {
    HostCallbackTable table{};
    FillInstalledHostServices(table);
    table.beginWaitCursor = HostBeginWait;
    table.endWaitCursor = HostEndWait;
    // The engine gets the addresses of these two ints, so later changes to them show through its
    // own copy of the table.
    table.indexBuildFlag = &IndexBuildLockFlag();
    table.sqlReadOnlyPreference = &SqlReadOnlySetting();
    table.ownerWindow = HostOwnerWindow;
    return table;
}

EngineStartResult& EngineStarted() {
    static EngineStartResult result;
    return result;
}

EngineStartResult AppStartEngine() {
    EngineEntries& calls = EngineCalls();
    EngineStartResult result;
    // With no entry bound the result is all defaults: status 0 with null types, so status alone
    // does not prove a start.
    if (!calls.init) return EngineStarted() = result;
    const HostCallbackTable table = BuildHostCallbacks();  // the engine keeps its own copy
    SqlReadOnlySetting() = static_cast<int>(RegGetIntById(IDS_SQL_KEY, IDS_SQL_READONLY_VALUE, 0));
    // Two characters go into a zeroed buffer, which leaves the code terminated.
    char language[15] = {};
    std::memcpy(language, Startup().languageCode, 2);
    if (calls.setLaunchState) calls.setLaunchState(Startup().startedForEmbedding);
    result.status = calls.init(&result.types, &result.typeCount, reinterpret_cast<void*>(&ExprNextRecordExists),
                               reinterpret_cast<void*>(&JoinPathTableOf), &table, &result.intl,
                               &result.exprSettings, language,
                               reinterpret_cast<SlotWord>(&Startup().defaultUser),
                               reinterpret_cast<SlotWord>(&Startup().defaultPassword));
    // After a failed start readers see null and 0 whatever XInit left behind; intl and
    // exprSettings stay as it returned them.
    if (result.status != 0) {
        result.types = nullptr;
        result.typeCount = 0;
    }
    Engine().types = result.types;
    Engine().typeCount = result.typeCount;
    Engine().getPKProperty = result.status == 0 ? calls.getPKProperty : nullptr;
    return EngineStarted() = result;
}

void AppStopEngine() {
    if (EngineCalls().exit) EngineCalls().exit();
    Engine() = EngineLink{};
    EngineStarted() = EngineStartResult{};
}

int ExprNextRecordExists(void* evaluationState) {
    const LastRecordTestFn test = InstalledLastRecordTest();
    return test ? test(evaluationState) : 1;
}

int JoinPathTableOf(uint32_t tableId, uint32_t fieldId, uint16_t* fieldTable) {
    return Neighbour().records->JoinPathTableOf(tableId, fieldId, fieldTable);
}

}  // namespace app

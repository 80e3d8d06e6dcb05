// Engine-wide state shared by the engine's own files (one instance per process).
#pragma once

#include <array>
#include <set>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "qengine.h"

namespace qengine {

inline constexpr uint32_t kLockWaitLimitMs = 500;
// Type code of the dBASE IV table type (dBASE III is kTypeCodeDbase3).
inline constexpr uint32_t kTypeCodeDbase4 = 7;
extern uint32_t g_lockWaitLimitMs;

using DriverRow = std::array<DriverSlot, kDriverRowEntries>;

struct EngineState {
    std::vector<DataSourceTypeRecord> types;
    std::vector<DriverRow> rows;
    // Types taken from the driver list that their library, once loaded, does
    // not offer: they stay unloadable until the list is rebuilt.
    std::set<size_t> unservedTypes;
    HostCallbackTable host{};
    char languageCode[3] = "EN";
    std::string languageSuffix;        // the caller's code upper-cased + ".DLL"
    HMODULE languageLibrary = nullptr;
    HMODULE engineModule = nullptr;
    std::string folder;                // the engine library's folder, with a trailing '/'
    int launchState = 0;
    SlotWord connectValue1 = 0;
    SlotWord connectValue2 = 0;
    InternationalSettingsRecord* intl = nullptr;
    void* exprSettings = nullptr;
    bool started = false;
};

EngineState& Engine();

// Appends zeroed type records. The table may move; a record's extension list
// that points at its own inline extension is moved with it. -1000 when the
// table cannot grow.
int AppendTypeRecords(size_t count);

// The module handle of this library, taken at load.
HMODULE EngineModule();

// Loads, binds and starts the driver of a type when it is not loaded yet.
int EnsureDriverLoaded(int typeIndex);

// Sets a type record's slot bitmap from a driver row.
void SetSlotBitmap(DataSourceTypeRecord& record, const DriverRow& row);

uint32_t TickCount();

}  // namespace qengine

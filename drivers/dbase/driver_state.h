// Driver-wide state: one instance, used from the engine's main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "dbf_table.h"
#include "driver_interface.h"

namespace lqdbf {

struct DriverState {
    HMODULE languageLibrary = nullptr;
    HMODULE engineLanguage = nullptr;
    int flagWord = 0;
    HostCallbackTable host{};
    bool hostKept = false;
    std::string userStamp;

    uint32_t lockScheme = kSchemeDbase3;
    bool localSharing = false;
    bool indexTimeCheck = false;

    DbfTable* current = nullptr;
    DbfTable* openTables = nullptr;

    // Why the last open was refused, for the engine's error report (type
    // property 27); empty when there is nothing to add to the status.
    std::string lastErrorText;
};

DriverState& Driver();

// Makes a table the current one; every worker acts on the current table.
inline DbfTable* SelectTable(TableHandle* h) {
    Driver().current = AsTable(h);
    return Driver().current;
}

// "user@computer" for the log lines; built once.
void BuildUserStamp();

}  // namespace lqdbf

// The dBASE sharing preference of a benchmark's engine.
#pragma once

#include "platform/keyio.h"
#include "platform/win_registry.h"

namespace bench {

// Stores "no sharing" as the user's dBASE preference in the settings folder
// the engine reads (VELLOMAR_CONFIG_DIR, which the sandbox sets): the first
// dBASE open logs the driver in with it and tables open for one user. Call it
// before the engine opens its first table.
inline bool PreferUnsharedTables() {
    HKEYIO store = KeyIoOpen("Quarn", 0, "Vellomar\0", "99.0\0", "VELLOMAR.INI");
    if (!store) return false;
    const BOOL written = KeyIoWriteString(store, HKEY_CURRENT_USER, "General", "sdBaseFileSharingMethod", "NONE");
    KeyIoClose(store);
    return written != 0;
}

}  // namespace bench

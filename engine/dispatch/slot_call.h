// Finding and calling driver slots, and the lock-conflict retry.
#pragma once

#include "../core/engine_internal.h"

namespace qengine {

template <typename... Args>
int CallSlot(DriverSlot slot, Args... args) {
    using Fn = int (*)(Args...);
    return reinterpret_cast<Fn>(slot)(args...);
}

// The slot of a handle's driver row, or null (no handle, bad row, empty slot).
DriverSlot HandleSlot(const TableHandle* h, int slot);

bool ValidTypeIndex(int typeIndex);

// The slot of a type's driver, loading the driver first. Null with *status set
// to the loader's code or -3001.
DriverSlot TypeSlot(int typeIndex, int slot, int* status);

// Asks the host whether to try a locked operation again (0 without entry 1).
int AskRetryLocked(const char* name);

// Calls `call` until it returns something other than -3 or the user gives up
// (-999); `restore` runs before each retry.
template <typename Call, typename Restore>
int WithLockRetry(const char* name, Call call, Restore restore) {
    for (;;) {
        const int r = call();
        g_lockWaitLimitMs = kLockWaitLimitMs;
        if (r != kEngineLocked) return r;
        if (!AskRetryLocked(name)) return kEngineCancelled;
        restore();
        g_lockWaitLimitMs = kLockWaitLimitMs;
    }
}

// Writes the driver row and engine module into a new handle and counts the open.
void CompleteHandle(TableHandle* h, int typeIndex);

// Asks a table for a property through XGetTableProperty; 0 when it does not answer.
SlotWord TableProperty(TableHandle* h, int property);

}  // namespace qengine

// Process-wide state of the Paradox driver's slot layer: the language
// library, the clients that bound the driver, settings, sort order, login
// and the list of open tables.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "platform/keyio.h"
#include "platform/win_types.h"

namespace lqpdx {

struct PxTableHandle;

inline constexpr int kClientSlots = 10;

struct PxClient {
    uintptr_t key = 0;  // 0: free slot
    HWND owner1 = nullptr, owner2 = nullptr;
};

struct PxDriverState {
    HMODULE language = nullptr;
    PxClient clients[kClientSlots];
    HostCallbackTable host{};
    HKEYIO settings = 0;
    int defaultSort = 0, currentSort = 0;
    int localAsShared = 1;
    bool compatibility = false;
    bool loggedIn = false;
    bool quickScan = true;
    PxTableHandle* openTables = nullptr;  // newest first
    int openCount = 0;
};

PxDriverState& Driver();

// Engine error codes the slot layer answers.
enum PxEngineCode : int {
    kErrGeneral = -1,
    kErrNoMoreRecords = -5,
    kErrCancelled = -999,
    kErrNoMemory = -1000,
    kErrNotFound = -1001,
    kErrBadFile = -1002,
    kErrRecordGone = -1013,
    kErrBadIndex = -1026,
    kErrBadSearchType = -1048,
    kErrTooManyClients = -1049,
    kErrBufferFull = -2000,
    kErrIndexKind = -2008,
    kErrOldFormatOnly = -1051,
    kErrBadVersion = -1052,
    kErrNewVersion = -1053,
    kErrNotSupported = -3001,
    kErrUnkeyed = -3003,
    kErrSharing = -5000,
};

// Engine-layer status to engine error code.
int PxMapStatus(int status);
// 0 to 3 for "ASCII", "INTL", "NORDAN", "SWEDFIN" (any case), else -1.
int SortOrderFromName(const char* name);

void SettingsOpen();
void SettingsClose();
void SettingsReadString(const char* name, const char* fallback, char* buffer, uint32_t size);
uint32_t SettingsReadNumber(const char* name, uint32_t fallback);
void SettingsWriteNumber(const char* name, uint32_t value);

// Testing seam: forget every client, the language library and the settings.
void PxResetDriverForTests();

}  // namespace lqpdx

// The slot layer's process-wide state, the status mapping and the settings.
#include "px_driver_state.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/win_registry.h"

namespace lqpdx {
namespace {

// Keeps the driver's single state object and the helpers that translate statuses and reach the
// settings. The settings functions share the store handle in that state: before SettingsOpen or
// after SettingsClose, reads give the caller's fallback and writes do nothing.
constexpr const char* kSection = "General";

}  // namespace

PxDriverState& Driver() {
    // Built on the first call, so start-up code in other source files can use it whatever the
    // initialisation order.
    static PxDriverState state;
    return state;
}

int PxMapStatus(int status) {
    // Apply this once per status: -21 becomes -3, and a second pass would turn that -3 into
    // kErrBadFile. Zero and unlisted codes pass through unchanged.
    switch (status) {
        case 1: case 2: case 4: case 8: case 12: case 16:
        case -21: case -22: case -23: case -24: case -25: case -26:
            return -3;
        case -16: case -29: return -5;
        case -18: return -5000;
        case -17: return -5015;
        case -14: case -15: return -6;
        case -13: return -1000;
        case -10: return -1022;
        case -9: return -3004;
        case -4: case -5: case -8: return -1013;
        // A file the engine layer cannot read as a table is damaged: passed on
        // as it stands, its -3 would read as "locked by another user".
        case -3: return kErrBadFile;
        default: return status;
    }
}

int SortOrderFromName(const char* name) {
    static const char* const kNames[] = {"ASCII", "INTL", "NORDAN", "SWEDFIN"};
    if (!name) return -1;
    for (int i = 0; i < 4; ++i)
        if (strcasecmp(name, kNames[i]) == 0) return i;
    return -1;
}

void SettingsOpen() {
    PxDriverState& d = Driver();
    // A store that is already open is kept, so repeated calls do not leak handles.
    if (!d.settings) d.settings = KeyIoOpen("Quarn", 0, "VELLOMAR\0", "99.0\0", "VELLOMAR.INI");
}

void SettingsClose() {
    PxDriverState& d = Driver();
    if (d.settings) KeyIoClose(d.settings);
    d.settings = 0;
}

void SettingsReadString(const char* name, const char* fallback, char* buffer, uint32_t size) {
    if (size == 0) return;
    const HKEYIO store = Driver().settings;
    // A zero return counts as nothing read; the fallback is then copied, cut to fit the buffer.
    if (!store || KeyIoReadString(store, HKEY_CURRENT_USER, kSection, name, fallback, buffer, size) == 0)
        std::snprintf(buffer, size, "%s", fallback);
}

uint32_t SettingsReadNumber(const char* name, uint32_t fallback) {
    const HKEYIO store = Driver().settings;
    return store ? KeyIoReadNumber(store, HKEY_CURRENT_USER, kSection, name, fallback) : fallback;
}

void SettingsWriteNumber(const char* name, uint32_t value) {
    if (const HKEYIO store = Driver().settings) KeyIoWriteNumber(store, HKEY_CURRENT_USER, kSection, name, value);
}

void PxResetDriverForTests() {
    // Closing comes first, because the assignment below would overwrite the handle.
    SettingsClose();
    Driver() = PxDriverState{};
}

}  // namespace lqpdx

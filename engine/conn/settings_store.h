// The user's settings of the "General" section, as the main program keeps
// them (the settings library over the program's own store).
#pragma once

#include <string>

#include "platform/keyio.h"
#include "platform/win_registry.h"

namespace qengine::conn {

// Holds one settings-library handle for the lifetime of a SettingsStore and reads or writes the
// values of a single section under HKEY_CURRENT_USER through it. If the open gives no handle, the
// object still works: texts come back empty, numbers as the caller's fallback, and writes do
// nothing.
inline constexpr char kGeneralSection[] = "General";

struct SettingsStore {
    SettingsStore() {
        // The written \0 and the literal's own terminator end each array with two zero bytes, so
        // it reads as a list of one string.
        const char applications[] = "Vellomar\0";
        const char versions[] = "99.0\0";
        handle = KeyIoOpen("Quarn", 0, applications, versions, "VELLOMAR.INI");
    }
    ~SettingsStore() {
        if (handle) KeyIoClose(handle);
    }
    std::string Text(const char* name, size_t room) const {
        // The extra byte leaves space for a terminator: a room of 63 offers the library 64 bytes.
        std::string value(room + 1, '\0');
        const DWORD n = handle ? KeyIoReadString(handle, HKEY_CURRENT_USER, kGeneralSection, name, "", value.data(),
                                                 static_cast<DWORD>(value.size()))
                               : 0;
        value.resize(n);
        return value;
    }
    DWORD Number(const char* name, DWORD fallback) const {
        return handle ? KeyIoReadNumber(handle, HKEY_CURRENT_USER, kGeneralSection, name, fallback) : fallback;
    }
    void Write(const char* name, const char* text) const {
        if (handle) KeyIoWriteString(handle, HKEY_CURRENT_USER, kGeneralSection, name, text);
    }
    void Write(const char* name, DWORD value) const {
        if (handle) KeyIoWriteNumber(handle, HKEY_CURRENT_USER, kGeneralSection, name, value);
    }
    HKEYIO handle = 0;
};

}  // namespace qengine::conn

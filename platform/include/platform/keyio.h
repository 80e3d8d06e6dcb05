// The settings store every deliverable keeps its settings in.
//
// A store handle names a product key `Software\<maker>\<application>\<version>`
// under the root the caller passes (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE).
// Key paths are relative to that product key ("" is the product key itself),
// except a path beginning with "Software\", which is taken from the root (the
// keys of other products). Handle 0 is valid: reads give their defaults and
// writes do nothing.
//
// Reads look in the first version's key, then in the next versions' keys
// ("99.0", then "97.0"), and at last in the store's INI file (a bare name is a
// file of the settings folder): section = the key path's last component, or
// "General" for the product key itself; entry = the value name.
// Writes go to the first application and first version.
#pragma once

#include "platform/win_types.h"

using HKEYIO = uint32_t;  // a 32-bit store handle; 0 stands for "no store"

extern "C" {
// `applications` and `versions` are lists of texts, each NUL-terminated, the
// list ending in a second NUL; `versions` may be null (no version key). Only
// the first application is used for the product key. Returns 0 on failure.
PLATFORM_API HKEYIO KeyIoOpen(LPCSTR maker, DWORD reserved, LPCSTR applications, LPCSTR versions,
                              LPCSTR iniFile);
PLATFORM_API void KeyIoClose(HKEYIO store);

// Places the value, else the default, in `buffer` (cut to `size` - 1
// characters); returns the length placed, 0 when nothing was.
PLATFORM_API DWORD KeyIoReadString(HKEYIO store, HKEY root, LPCSTR keyPath, LPCSTR valueName,
                                   LPCSTR defaultText, LPSTR buffer, DWORD size);
// A 32-bit number (a text value holding a decimal number counts), else the default.
PLATFORM_API DWORD KeyIoReadNumber(HKEYIO store, HKEY root, LPCSTR keyPath, LPCSTR valueName,
                                   DWORD defaultValue);
PLATFORM_API BOOL KeyIoWriteString(HKEYIO store, HKEY root, LPCSTR keyPath, LPCSTR valueName, LPCSTR text);
PLATFORM_API BOOL KeyIoWriteNumber(HKEYIO store, HKEY root, LPCSTR keyPath, LPCSTR valueName, DWORD value);

// Name of subkey `index` (from 0, in name order) of the key path; nonzero
// while such a subkey exists. A longer name is cut to `size` - 1 characters.
PLATFORM_API BOOL KeyIoEnumSubKey(HKEYIO store, HKEY root, DWORD index, LPCSTR keyPath, LPSTR name, DWORD size);
// The text stored under `keyPath\version`: the first of the two value names
// that is present. Returns the length placed, 0 when neither is present.
PLATFORM_API DWORD KeyIoReadVersionedValue(HKEYIO store, HKEY root, LPCSTR keyPath, LPCSTR version,
                                           LPCSTR valueName1, LPCSTR valueName2, LPSTR buffer, DWORD size);

// Value `index` of the key path (in stored order): below 0 after the last
// value, 0 for a value of another kind (skip it), above 0 for a text value
// (EnumKeyString) or a 32-bit value (EnumKeyDWord). The sizes are the buffer
// sizes in and the lengths placed (without the NUL) out.
PLATFORM_API LONG EnumKeyString(HKEYIO store, HKEY root, DWORD index, LPSTR name, LPDWORD nameSize, LPSTR data,
                                LPDWORD dataSize, LPCSTR keyPath);
PLATFORM_API LONG EnumKeyDWord(HKEYIO store, HKEY root, DWORD index, LPSTR name, LPDWORD nameSize,
                               LPDWORD value, LPCSTR keyPath);

// Folder of shared component `index`: HKEY_LOCAL_MACHINE
// Software\Quarn\Components\<index> value "Path", else the lib/vellomar
// folder beside this library. Returns the length placed, 0 on failure.
PLATFORM_API DWORD GetSharedComponentPath(DWORD index, LPSTR buffer, DWORD size);
}

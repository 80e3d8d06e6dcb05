// Internal: the registry trees as text files of the settings folder.
//
// registry-user.ini holds HKEY_CURRENT_USER, registry-machine.ini holds
// HKEY_LOCAL_MACHINE (HKEY_CLASSES_ROOT is its Software\Classes key). Each key
// with values is a section named by its full path; parent keys exist through
// their subkeys. Values are typed lines:
//   "name"=sz:text        @=sz:text (the key's default value)
//   "name"=dword:0x00000050
//   "name"=hex:01,02      "name"=hex(7):...   (other kinds)
//   "name"=expand:text
// Texts escape `\`, `"`, control characters and the five bytes code page 1252
// leaves unassigned (\\ \" \n \r \xNN).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win_registry.h"

namespace platform::settings {

struct RegValue {
    std::string name;  // empty: the default value
    DWORD type = REG_NONE;
    std::string data;  // a text without its NUL, else the bytes
};

struct RegLocation {
    std::string file;  // host path of the tree's file
    std::string path;  // key path inside the tree, components joined by `\`
};

// `base` and `sub` joined, empty components dropped.
std::string JoinKeyPath(std::string_view base, std::string_view sub);
// The location of a predefined root or an open key handle joined with `sub`.
// False for an unknown handle.
bool ResolveKey(HKEY key, std::string_view sub, RegLocation& location);

bool KeyExists(const RegLocation& key);
// Creates the key (and its parents); `created` tells whether it was new.
LONG CreateKey(const RegLocation& key, bool& created);
std::optional<RegValue> GetValue(const RegLocation& key, std::string_view name);
LONG PutValue(const RegLocation& key, const RegValue& value);
LONG RemoveValue(const RegLocation& key, std::string_view name);
LONG RemoveKey(const RegLocation& key);
// Subkey names in name order (ignoring case); values in stored order.
std::optional<std::string> SubKeyAt(const RegLocation& key, DWORD index);
std::optional<RegValue> ValueAt(const RegLocation& key, DWORD index);

// Open key handles (ids below the predefined roots).
HKEY OpenHandle(const RegLocation& key);
bool CloseKeyHandle(HKEY key);

// Line form of a value and back (exposed for tests of the file format).
std::string EncodeValueLine(const RegValue& value);
std::optional<RegValue> DecodeValueLine(std::string_view line);

}  // namespace platform::settings

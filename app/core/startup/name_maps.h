// The application object's lookup structures: the set of long path names,
// the description map of upper-cased names, the country list of the format
// panels, the cached date and time formats, and the recent-file list.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/win_types.h"

namespace app {

// Two texts kept for a name or a country (either may be null).
struct NamedTexts {
    char* first = nullptr;
    char* second = nullptr;
};

// The application's name maps keep their names upper-cased: the key a name
// is stored and looked up under.
std::string NameMapKey(const char* name);
// 1 when the name is in an upper-case name map (its value stored in
// *value when value is given), else 0.
template <typename Value>
int NameMapLookup(const std::map<std::string, Value>& map, const char* name, Value* value) {
    const auto it = map.find(NameMapKey(name));
    if (it == map.end()) return 0;
    if (value) *value = it->second;
    return 1;
}

// Path set: keys upper-cased; values 20-byte zero-filled records.
int AppAddNamedValue(char* path);  // path in a buffer of 260; 1 inserted, 0 present
bool AppHasPathName(const char* path);
void* AppGetPathRecord(const char* path);
// Iteration: position 0 starts; it is 0 again after the last entry.
void AppNextPathName(uintptr_t& position, std::string& key, void*& record);
bool AppPathSetEmpty();
void AppClearPathSet();

// Description map.
int AppAddDescription(const char* name);
bool AppHasNamedValue(const char* name);
NamedTexts* AppGetNamedValue(const char* name);
void AppDropNamedValue(const char* name);
bool AppClearNamedValues();

// Country map, keyed by locale id.
int AppAddCountry(uint16_t locale);
bool AppHasCountry(uint16_t locale);
NamedTexts* AppGetCountry(uint16_t locale);
void AppDropCountry(uint16_t locale);
bool AppClearCountries();
void AppNextCountry(uintptr_t& position, uint16_t& locale, NamedTexts*& record);
// Fills the map from the bundle's "countryLocales"; the number of ids read.
int AppBuildCountryList();

// The three formats as they were when cached (short date, long date, time).
void AppCacheFormats();
const char* AppShortDateFormat();
const char* AppLongDateFormat();
const char* AppTimeFormat();
// Nonzero when the user's format differs from the cached one.
int AppShortDateChanged();
int AppLongDateChanged();
int AppTimeFormatChanged();
void AppFreeCachedFormats();

// Recent files: command ids 1050..1059 stand for preferences 447..456.
void FileDropRecent(int command);
// The file name (without its folder, "&" doubled) of a recent entry; empty
// when the entry is not set.
std::string RecentEntryName(int command);
// Fills a list box: "n name" per entry ("&" doubled), item data the command;
// with `withNew`, string 9000 first with item data 1002.
void FileFillRecentList(HWND list, bool withNew);
// Opens a recent entry: a missing file asks (40301) whether to drop it.
void FileOpenRecent(int command);

}  // namespace app

/*
 * Keeps three in-memory maps and the cached date and time formats, and manages the recent-file
 * list. Path names and descriptions are keyed by upper-cased text, countries by locale id. The
 * maps own their records, which come from MemAllocZeroed and go back through MemFree when an entry
 * is dropped or its map cleared, so pointers from the getters die with the entry. The recent files
 * live in the preferences: a menu command id minus a fixed offset gives the preference that holds
 * the path.
 */
#include "name_maps.h"

#include <cstring>
#include <map>
#include <new>

#include "app_services.h"
#include "app_state.h"
#include "locale_settings.h"
#include "main_frame.h"
#include "message_box.h"
#include "platform/win_controls.h"
#include "platform/win_files.h"
#include "platform/win_profile.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "VLMRES_ids.h"

namespace app {

// Upper-casing makes names that differ only in case share one entry. Null and empty text give the
// same empty key, which the maps accept like any other.
std::string NameMapKey(const char* name) {
    std::string key = name ? name : "";
    if (!key.empty()) CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

namespace {

constexpr size_t kPathRecordSize = 20;
constexpr int kRecentOffset = 603;  // command id - preference id

std::map<std::string, void*>& PathSet() {
    static std::map<std::string, void*> set;
    return set;
}
std::map<std::string, NamedTexts*>& Descriptions() {
    static std::map<std::string, NamedTexts*> map;
    return map;
}
std::map<uint16_t, NamedTexts*>& Countries() {
    static std::map<uint16_t, NamedTexts*> map;
    return map;
}

std::string Key(const char* name) { return NameMapKey(name); }

// FreeTexts releases this memory without running a destructor, so NamedTexts has to stay a type
// that needs none.
NamedTexts* NewTexts() {
    auto* texts = static_cast<NamedTexts*>(MemAllocZeroed(sizeof(NamedTexts)));
    if (texts) new (texts) NamedTexts;
    return texts;
}

// Gives null for null or empty text and also when memory runs out, so callers cannot tell these
// apart. The copy belongs to the caller.
char* PoolCopy(const char* text) {
    if (!text || !*text) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MemAllocZeroed(n + 1));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void FreeTexts(NamedTexts* texts) {
    if (!texts) return;
    MemFree(texts->first);
    MemFree(texts->second);
    MemFree(texts);
}

// Lets callers walk a map with a plain number instead of an iterator. With three entries, position
// 0 delivers the first and becomes 2, then 3, and the third call delivers the last entry and sets
// 0, so the entry must be used before the position is tested. An empty map also gives 0 but leaves
// key and value alone, so a caller has to rule that out beforehand. Adding or dropping entries
// between steps shifts the indexes and can skip or repeat one.
template <typename Map, typename K>
void Step(const Map& map, uintptr_t& position, K& key, typename Map::mapped_type& value) {
    // Position: 1 + index of the next entry; 0 when done.
    if (map.empty()) {
        position = 0;
        return;
    }
    size_t index = position == 0 ? 0 : position - 1;
    if (index >= map.size()) {
        position = 0;
        return;
    }
    auto it = map.begin();
    std::advance(it, static_cast<long>(index));
    key = it->first;
    value = it->second;
    position = index + 1 < map.size() ? index + 2 : 0;
}

struct CachedFormats {
    char* shortDate = nullptr;
    char* longDate = nullptr;
    char* time = nullptr;
};
CachedFormats& Formats() {
    static CachedFormats formats;
    return formats;
}

using FormatReader = int (*)(char*, int);
int ReadShort(char* b, int n) { return LocaleShortDateFormat(b, n, true); }
int ReadLong(char* b, int n) { return LocaleLongDateFormat(b, n, false); }
int ReadTime(char* b, int n) { return LocaleTimeFormat(b, n); }

// Reads on first need. A failed or empty reading leaves the slot null, so the next call tries
// again.
const char* Cached(char*& slot, FormatReader read) {
    if (!slot) {
        char buffer[128] = {};
        if (read(buffer, sizeof buffer) > 0 && buffer[0]) slot = PoolCopy(buffer);
    }
    return slot;
}

// With nothing cached there is nothing to go stale, so the answer is 0. A reading that leaves the
// buffer empty counts as a change.
int Changed(const char* cached, FormatReader read) {
    if (!cached) return 0;
    char buffer[128] = {};
    read(buffer, sizeof buffer);
    return lstrcmpiA(cached, buffer) != 0;
}

std::string RecentPath(int command) {
    char path[261] = {};
    PrefGetString(command - kRecentOffset, "", path, sizeof path);
    return path;
}

}  // namespace

// The long form is written back over the caller's text, so path must be a writable buffer with
// room for 260 bytes. Short and long spellings of one file then share a key; a path that cannot be
// expanded, such as one that does not exist, keeps its spelling. 1 means newly added; 0 covers
// null, a duplicate and lack of memory.
int AppAddNamedValue(char* path) {
    if (!path) return 0;
    char longForm[260] = {};
    if (GetLongPathNameA(path, longForm, sizeof longForm) > 0 && longForm[0] && std::strlen(longForm) < 260)
        std::strcpy(path, longForm);
    const std::string key = Key(path);
    if (PathSet().count(key)) return 0;
    void* record = MemAllocZeroed(kPathRecordSize);
    if (!record) return 0;
    try {
        PathSet()[key] = record;
    } catch (const std::bad_alloc&) {
        // The insertion failed before the map took the record, so it still has to be freed here.
        MemFree(record);
        return 0;
    }
    return 1;
}

bool AppHasPathName(const char* path) { return NameMapLookup<void*>(PathSet(), path, nullptr) != 0; }

void* AppGetPathRecord(const char* path) {
    void* record = nullptr;
    NameMapLookup(PathSet(), path, &record);
    return record;
}

void AppNextPathName(uintptr_t& position, std::string& key, void*& record) { Step(PathSet(), position, key, record); }
bool AppPathSetEmpty() { return PathSet().empty(); }

void AppClearPathSet() {
    for (auto& [key, record] : PathSet()) MemFree(record);
    PathSet().clear();
}

int AppAddDescription(const char* name) {
    const std::string key = Key(name);
    if (Descriptions().count(key)) return 0;
    NamedTexts* texts = NewTexts();
    if (!texts) return 0;
    try {
        Descriptions()[key] = texts;
    } catch (const std::bad_alloc&) {
        FreeTexts(texts);
        return 0;
    }
    return 1;
}

bool AppHasNamedValue(const char* name) { return NameMapLookup<NamedTexts*>(Descriptions(), name, nullptr) != 0; }

NamedTexts* AppGetNamedValue(const char* name) {
    NamedTexts* texts = nullptr;
    NameMapLookup(Descriptions(), name, &texts);
    return texts;
}

void AppDropNamedValue(const char* name) {
    auto it = Descriptions().find(Key(name));
    if (it == Descriptions().end()) return;
    FreeTexts(it->second);
    Descriptions().erase(it);
}

bool AppClearNamedValues() {
    const bool any = !Descriptions().empty();
    for (auto& [key, texts] : Descriptions()) FreeTexts(texts);
    Descriptions().clear();
    return any;
}

int AppAddCountry(uint16_t locale) {
    if (Countries().count(locale)) return 0;
    NamedTexts* texts = NewTexts();
    if (!texts) return 0;
    Countries()[locale] = texts;
    return 1;
}

bool AppHasCountry(uint16_t locale) { return Countries().count(locale) > 0; }

NamedTexts* AppGetCountry(uint16_t locale) {
    auto it = Countries().find(locale);
    return it == Countries().end() ? nullptr : it->second;
}

void AppDropCountry(uint16_t locale) {
    auto it = Countries().find(locale);
    if (it == Countries().end()) return;
    FreeTexts(it->second);
    Countries().erase(it);
}

bool AppClearCountries() {
    const bool any = !Countries().empty();
    for (auto& [id, texts] : Countries()) FreeTexts(texts);
    Countries().clear();
    return any;
}

void AppNextCountry(uintptr_t& position, uint16_t& locale, NamedTexts*& record) {
    Step(Countries(), position, locale, record);
}

// Fills the map from a resource of locale ids, names the entries and then removes the unusable
// ones. The result counts the ids read, repeats included, so it can exceed the number of entries
// left.
int AppBuildCountryList() {
    HRSRC found = App().resources ? FindResourceA(App().resources, "countryLocales", RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(App().resources, found) : nullptr;
    const auto* ids = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (!ids) return 0;
    const DWORD size = SizeofResource(App().resources, found);
    int count = 0;
    // Ids are stored low byte first, so bytes 09 04 make 0x0409. The value 0xFFFF or the end of
    // the resource stops the list, and an odd last byte is ignored.
    for (DWORD at = 0; at + 1 < size; at += 2) {
        const uint16_t id = static_cast<uint16_t>(ids[at] | (ids[at + 1] << 8));
        if (id == 0xFFFF) break;
        AppAddCountry(id);
        ++count;
    }
    // Fixed names of the four pseudo-ids; the others from the locale data.
    const std::pair<uint16_t, int> fixed[] = {{0xEFFB, IDS_COUNTRY_EFFB}, {0xEFFC, IDS_COUNTRY_EFFC},
                                              {0xEFFD, IDS_COUNTRY_EFFD}, {0xEFFE, IDS_COUNTRY_EFFE}};
    for (auto& [id, texts] : Countries()) {
        if (texts->first) continue;
        char name[100] = {};
        bool isFixed = false;
        for (const auto& [pseudo, stringId] : fixed)
            if (pseudo == id) {
                UtilLoadString(stringId, name, sizeof name);
                isFixed = true;
            }
        if (!isFixed) GetLocaleInfoA(id, LOCALE_SCOUNTRY, name, sizeof name);
        texts->first = PoolCopy(name);
        char format[100] = {};
        if (!isFixed) GetLocaleInfoA(id, LOCALE_SSHORTDATE, format, sizeof format);
        // A pseudo-id has no locale format, so its empty buffer becomes null here.
        texts->second = PoolCopy(format);
    }
    // Entries without a name, or with the name of an entry still present, go.
    for (auto it = Countries().begin(); it != Countries().end();) {
        bool drop = !it->second->first;
        // Only later entries are compared and the map is ordered by id, so of several with one
        // name the highest id stays.
        for (auto other = std::next(it); !drop && other != Countries().end(); ++other)
            drop = other->second->first && lstrcmpiA(other->second->first, it->second->first) == 0;
        if (drop) {
            FreeTexts(it->second);
            it = Countries().erase(it);
        } else {
            ++it;
        }
    }
    return count;
}

void AppCacheFormats() {
    Cached(Formats().shortDate, ReadShort);
    Cached(Formats().longDate, ReadLong);
    Cached(Formats().time, ReadTime);
}
const char* AppShortDateFormat() { return Cached(Formats().shortDate, ReadShort); }
const char* AppLongDateFormat() { return Cached(Formats().longDate, ReadLong); }
const char* AppTimeFormat() { return Cached(Formats().time, ReadTime); }
int AppShortDateChanged() { return Changed(Formats().shortDate, ReadShort); }
int AppLongDateChanged() { return Changed(Formats().longDate, ReadLong); }
int AppTimeFormatChanged() { return Changed(Formats().time, ReadTime); }

// Pointers from the format getters die here; the next getter call reads the settings afresh.
void AppFreeCachedFormats() {
    for (char** slot : {&Formats().shortDate, &Formats().longDate, &Formats().time}) {
        MemFree(*slot);
        *slot = nullptr;
    }
}

// Closes the gap by moving each later path down one slot, then empties the last. Dropping entry 8
// moves 9 to 8 and 10 to 9 and clears 10. This relies on the ten preference ids being consecutive.
void FileDropRecent(int command) {
    for (int pref = command - kRecentOffset; pref < IDS_PREF_RECENT_10; ++pref) {
        char path[261] = {};
        PrefGetString(pref + 1, "", path, sizeof path);
        PrefSetString(pref, path);
    }
    PrefSetString(IDS_PREF_RECENT_10, "");
    AppRequestMenuRefresh();
}

std::string RecentEntryName(int command) {
    const std::string path = RecentPath(command);
    const size_t slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string doubled;
    // A single & in a menu text underlines the next letter, so R&D becomes R&&D.
    for (char c : name) doubled += c == '&' ? std::string("&&") : std::string(1, c);
    return doubled;
}

void FileFillRecentList(HWND list, bool withNew) {
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (withNew) {
        char text[128] = {};
        UtilLoadString(IDS_RECENT_NEW, text, sizeof text);
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), 1002);
    }
    for (int pref = IDS_PREF_RECENT_1; pref <= IDS_PREF_RECENT_10; ++pref) {
        const std::string name = RecentEntryName(pref + kRecentOffset);
        // FileDropRecent leaves no gaps, so the first empty slot ends the list.
        if (name.empty()) break;
        const std::string text = std::to_string(pref - IDS_PREF_RECENT_1 + 1) + " " + name;
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(pref + kRecentOffset));
    }
}

void FileOpenRecent(int command) {
    const std::string path = RecentPath(command);
    if (path.empty()) return;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (ShowMessageId(IDS_MSG_RECENT_MISSING, MB_YESNO | MB_ICONQUESTION, {MsgArg(path.c_str())}) == IDYES)
            FileDropRecent(command);
        return;
    }
    // Sent rather than posted: the message carries a pointer into path, which is gone once this
    // function returns.
    if (App().mainWindow)
        SendMessageA(App().mainWindow, kMsgOpenDocument, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

}  // namespace app

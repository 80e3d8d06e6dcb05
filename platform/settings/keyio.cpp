// The settings store: product keys in the registry trees, with older versions
// and an INI file as fallbacks for reads.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "ini_document.h"
#include "platform/keyio.h"
#include "platform/paths.h"
#include "platform/win_error.h"
#include "profile_lookup.h"
#include "registry_store.h"

using namespace platform::settings;

namespace {

// What KeyIoOpen was given. The order of versions is the order of search, and no versions means
// the product key is used without a version level.
struct Store {
    std::string maker;
    std::vector<std::string> applications;
    std::vector<std::string> versions;
    std::string iniFile;
};

// Guards both g_stores and g_nextStore.
std::mutex g_mutex;
std::map<HKEYIO, Store> g_stores;
HKEYIO g_nextStore = 1;

// Items lie one after another, each with its null, and an empty item ends the list: "99.0\0"
// "97.0\0" gives two items because the literal's own null follows. The caller must supply that
// extra null.
std::vector<std::string> SplitList(LPCSTR list)
{
    std::vector<std::string> items;
    while (list && *list) {
        items.emplace_back(list);
        list += items.back().size() + 1;
    }
    return items;
}

// Returns a copy, so the lock is not held during registry or file access and a KeyIoClose on
// another thread cannot pull the store away in mid-read.
std::optional<Store> Find(HKEYIO handle)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_stores.find(handle);
    if (it == g_stores.end())
        return std::nullopt;
    return it->second;
}

bool IsAbsolute(std::string_view keyPath)
{
    return keyPath.size() >= 9 && EqualNoCase(keyPath.substr(0, 9), "Software\\");
}

// The keys a read looks in, in order; the first is where writes go.
std::vector<RegLocation> Candidates(const Store& store, HKEY root, LPCSTR keyPath)
{
    const std::string_view path = keyPath ? keyPath : "";
    std::vector<RegLocation> keys;
    RegLocation location;
    // An absolute path names its key directly, so maker, application and version play no part and
    // there is at most one candidate.
    if (IsAbsolute(path)) {
        if (ResolveKey(root, path, location))
            keys.push_back(location);
        return keys;
    }
    for (const auto& application : store.applications) {
        const auto product = JoinKeyPath("Software\\" + store.maker, application);
        if (store.versions.empty() && ResolveKey(root, JoinKeyPath(product, path), location))
            keys.push_back(location);
        // With versions 99.0 and 97.0 the path General gives Software\Quarn\Vellomar\99.0\General
        // first and the 97.0 key second.
        for (const auto& version : store.versions) {
            if (ResolveKey(root, JoinKeyPath(JoinKeyPath(product, version), path), location))
                keys.push_back(location);
        }
    }
    return keys;
}

// The INI section that stands for a relative key path.
std::string IniSection(LPCSTR keyPath)
{
    const auto path = JoinKeyPath({}, keyPath ? keyPath : "");
    if (path.empty())
        return "General";
    // Only the last part counts, so Tools\Editor reads [Editor]. Without a backslash rfind gives
    // npos, and npos + 1 wraps to 0, which keeps the whole path.
    return path.substr(path.rfind('\\') + 1);
}

std::optional<std::string> IniFallback(const Store& store, LPCSTR keyPath, LPCSTR valueName)
{
    if (store.iniFile.empty() || IsAbsolute(keyPath ? keyPath : ""))
        return std::nullopt;
    return ProfileValue(store.iniFile.c_str(), IniSection(keyPath), valueName ? valueName : "");
}

bool IsText(const RegValue& value)
{
    return value.type == REG_SZ || value.type == REG_EXPAND_SZ;
}

std::optional<DWORD> NumberOf(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex and leading-zero octal: "0x10" is 16 and "010" is 8. Text
    // after the digits is ignored, so "12 pt" gives 12.
    const long long number = std::strtoll(begin, &end, 0);
    // strtoll clamps on overflow to values outside this range, so those are refused as well.
    // Negative numbers wrap in the cast: -1 becomes 0xFFFFFFFF.
    if (end == begin || number < INT32_MIN || number > UINT32_MAX)
        return std::nullopt;
    return static_cast<DWORD>(number);
}

std::optional<DWORD> NumberOf(const RegValue& value)
{
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD number = 0;
        std::memcpy(&number, value.data.data(), 4);
        return number;
    }
    return IsText(value) ? NumberOf(value.data) : std::nullopt;
}

// Copies into a buffer whose size comes in through `size` and whose placed
// length goes out through it.
void CopyInOut(std::string_view text, LPSTR buffer, LPDWORD size)
{
    const DWORD room = size ? *size : 0;
    const DWORD placed = CopyText(text, buffer, room);
    if (size)
        *size = placed;
}

// An unknown handle, an unresolved key and a failed PutValue all give FALSE.
BOOL Write(HKEYIO handle, HKEY root, LPCSTR keyPath, const RegValue& value)
{
    const auto store = Find(handle);
    if (!store)
        return FALSE;
    const auto keys = Candidates(*store, root, keyPath);
    if (keys.empty())
        return FALSE;
    return PutValue(keys.front(), value) == ERROR_SUCCESS ? TRUE : FALSE;
}

// The first candidate key that exists (enumerations look only there).
std::optional<RegLocation> ExistingKey(HKEYIO handle, HKEY root, LPCSTR keyPath)
{
    const auto store = Find(handle);
    if (!store)
        return std::nullopt;
    for (const auto& key : Candidates(*store, root, keyPath)) {
        if (KeyExists(key))
            return key;
    }
    return std::nullopt;
}

std::string LibraryFolder()
{
    Dl_info info{};
    // The address of a function in this module leads dladdr to the file it was loaded from.
    if (!dladdr(reinterpret_cast<void*>(&GetSharedComponentPath), &info) || !info.dli_fname)
        return {};
    // realpath allocates its result and returns null on failure, in which case the unresolved name
    // is used; free accepts null.
    char* resolved = realpath(info.dli_fname, nullptr);
    std::string path = resolved ? resolved : info.dli_fname;
    std::free(resolved);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

extern "C" {

HKEYIO KeyIoOpen(LPCSTR maker, DWORD, LPCSTR applications, LPCSTR versions, LPCSTR iniFile)
{
    // Only the first application names the product key, so the list is not
    // read further (a caller may well pass a plain text).
    Store store{maker ? maker : "", {}, SplitList(versions), iniFile ? iniFile : ""};
    if (applications && *applications)
        store.applications.emplace_back(applications);
    if (store.maker.empty() || store.applications.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(g_mutex);
    // 0 is the failure result, so it is never handed out, and a number still in use is skipped.
    while (g_nextStore == 0 || g_stores.contains(g_nextStore))
        ++g_nextStore;
    const HKEYIO handle = g_nextStore++;
    g_stores.emplace(handle, std::move(store));
    return handle;
}

void KeyIoClose(HKEYIO store)
{
    std::lock_guard lock(g_mutex);
    g_stores.erase(store);
}

DWORD KeyIoReadString(HKEYIO handle, HKEY root, LPCSTR keyPath, LPCSTR valueName, LPCSTR defaultText,
                      LPSTR buffer, DWORD size)
{
    if (const auto store = Find(handle)) {
        const std::string_view name = valueName ? valueName : "";
        // A value of another type does not end the search: the next version is tried, then the INI
        // file, then the default.
        for (const auto& key : Candidates(*store, root, keyPath)) {
            const auto value = GetValue(key, name);
            if (value && IsText(*value))
                return CopyText(value->data, buffer, size);
        }
        if (const auto text = IniFallback(*store, keyPath, valueName))
            return CopyText(*text, buffer, size);
    }
    return CopyText(defaultText ? defaultText : "", buffer, size);
}

DWORD KeyIoReadNumber(HKEYIO handle, HKEY root, LPCSTR keyPath, LPCSTR valueName, DWORD defaultValue)
{
    if (const auto store = Find(handle)) {
        const std::string_view name = valueName ? valueName : "";
        for (const auto& key : Candidates(*store, root, keyPath)) {
            const auto value = GetValue(key, name);
            // Text that holds no number is passed over like a missing value, so an older version
            // or the INI file can still answer.
            if (const auto number = value ? NumberOf(*value) : std::nullopt)
                return *number;
        }
        if (const auto text = IniFallback(*store, keyPath, valueName)) {
            if (const auto number = NumberOf(*text))
                return *number;
        }
    }
    return defaultValue;
}

BOOL KeyIoWriteString(HKEYIO handle, HKEY root, LPCSTR keyPath, LPCSTR valueName, LPCSTR text)
{
    if (!text)
        return FALSE;
    return Write(handle, root, keyPath, RegValue{valueName ? valueName : "", REG_SZ, text});
}

BOOL KeyIoWriteNumber(HKEYIO handle, HKEY root, LPCSTR keyPath, LPCSTR valueName, DWORD value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return Write(handle, root, keyPath, RegValue{valueName ? valueName : "", REG_DWORD, bytes});
}

// The index counts within the first existing candidate and does not run on into older versions;
// FALSE ends the walk.
BOOL KeyIoEnumSubKey(HKEYIO handle, HKEY root, DWORD index, LPCSTR keyPath, LPSTR name, DWORD size)
{
    const auto key = ExistingKey(handle, root, keyPath);
    const auto child = key ? SubKeyAt(*key, index) : std::nullopt;
    if (!child)
        return FALSE;
    CopyText(*child, name, size);
    return TRUE;
}

DWORD KeyIoReadVersionedValue(HKEYIO handle, HKEY root, LPCSTR keyPath, LPCSTR version, LPCSTR valueName1,
                              LPCSTR valueName2, LPSTR buffer, DWORD size)
{
    // Emptied first, so a return of 0 leaves an empty string, not the caller's old text.
    CopyText("", buffer, size);
    const auto key = ExistingKey(handle, root, keyPath);
    if (!key || !version)
        return 0;
    const RegLocation versionKey{key->file, JoinKeyPath(key->path, version)};
    // The second name is tried when the first is null, absent or not text.
    for (const LPCSTR name : {valueName1, valueName2}) {
        if (!name)
            continue;
        const auto value = GetValue(versionKey, name);
        if (value && IsText(*value))
            return CopyText(value->data, buffer, size);
    }
    return 0;
}

// 1 means a text value was placed, 0 a value of another kind to step over, -1 the end or a missing
// key. Only 1 touches the outputs, and it overwrites both sizes, so reset them before each call.
LONG EnumKeyString(HKEYIO handle, HKEY root, DWORD index, LPSTR name, LPDWORD nameSize, LPSTR data,
                   LPDWORD dataSize, LPCSTR keyPath)
{
    const auto key = ExistingKey(handle, root, keyPath);
    const auto value = key ? ValueAt(*key, index) : std::nullopt;
    if (!value)
        return -1;
    if (!IsText(*value))
        return 0;
    CopyInOut(value->name, name, nameSize);
    CopyInOut(value->data, data, dataSize);
    return 1;
}

// Follows EnumKeyString's results, with 1 given to four-byte REG_DWORD values, so one index walk
// with both functions covers texts and numbers.
LONG EnumKeyDWord(HKEYIO handle, HKEY root, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD number,
                  LPCSTR keyPath)
{
    const auto key = ExistingKey(handle, root, keyPath);
    const auto value = key ? ValueAt(*key, index) : std::nullopt;
    if (!value)
        return -1;
    if (value->type != REG_DWORD || value->data.size() != 4)
        return 0;
    CopyInOut(value->name, name, nameSize);
    if (number)
        std::memcpy(number, value->data.data(), 4);
    return 1;
}

DWORD GetSharedComponentPath(DWORD index, LPSTR buffer, DWORD size)
{
    RegLocation key;
    // Index 12 reads the value Path under Software\Quarn\Components\12; a missing, empty or
    // non-text value falls through to the folder.
    if (ResolveKey(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Components\\" + std::to_string(index), key)) {
        const auto value = GetValue(key, "Path");
        if (value && IsText(*value) && !value->data.empty())
            return CopyText(value->data, buffer, size);
    }
    const auto folder = LibraryFolder();
    std::string systemPath;
    // A library in /app/lib yields /app/lib/vellomar before SystemPath converts it; if either step
    // fails the buffer gets an empty string.
    if (folder.empty() || !platform::SystemPath(folder + "/vellomar", systemPath))
        return CopyText("", buffer, size);
    return CopyText(systemPath, buffer, size);
}

}  // extern "C"

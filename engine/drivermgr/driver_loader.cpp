/*
 * Loads driver libraries, binds their functions into driver rows and keeps the type records in
 * step with them. RegisterDriverFile adds a new library's types, while EnsureDriverLoaded loads a
 * library on first use for records that have no row yet; both go through LoadDriver. One library
 * can serve several types: the first record holds the name and module handle, and the further ones
 * have an empty name and hold the first one's index in the library field. Code that reads that
 * field must therefore look at the name first. UnloadDrivers ends the drivers and frees their
 * modules.
 */
#include "driver_loader.h"

#include <cstring>
#include <cctype>
#include <cstdlib>
#include <new>
#include <vector>

#include <unistd.h>

#include "../dispatch/slot_call.h"
#include "driver_list.h"
#include "platform/win_module.h"

namespace qengine {
namespace {

constexpr DWORD kWinNotEnoughMemory = 8;
constexpr DWORD kWinOutOfMemory = 14;

template <typename Fn>
Fn ProcAs(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(GetProcAddress(library, name)));
}

// Cuts the text to size - 1 characters and always terminates it, so size must be at least 1.
void CopyName(char* out, size_t size, const char* text) {
    const size_t len = strnlen(text, size - 1);
    std::memcpy(out, text, len);
    out[len] = '\0';
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Turns a failed allocation into an engine code, so that LoadDriver can free the library and
// return normally.
int AppendRow() {
    try {
        Engine().rows.emplace_back();
        Engine().rows.back().fill(nullptr);
    } catch (const std::bad_alloc&) {
        return kEngineOutOfMemory;
    }
    return 0;
}

// Fills a driver row from GetFuncVec, or else from the named slot exports.
void BindRow(HMODULE library, DriverRow& row) {
    if (auto getFuncVec = ProcAs<GetFuncVecFn>(library, "GetFuncVec")) {
        const DriverFunctionVector* vector = getFuncVec();
        // A null vector leaves the row as AppendRow made it, with all slots empty.
        for (int i = 0; vector && i < kDriverSlotCount; ++i) row[i] = vector->slots[i];
    } else {
        for (int i = 0; i < kDriverSlotCount; ++i)
            if (kDriverSlotNames[i]) row[i] = ProcAs<DriverSlot>(library, kDriverSlotNames[i]);
    }
    row[kSlotReserved74] = nullptr;
}

// Client libraries are looked for in the current folder, the system's library
// folders and the folders of LD_LIBRARY_PATH and PATH.
bool ClientLibraryFound(const char* name) {
    std::vector<std::string> folders = {".", "/usr/local/lib", "/usr/lib/x86_64-linux-gnu",
                                        "/lib/x86_64-linux-gnu", "/usr/lib", "/lib"};
    for (const char* variable : {"LD_LIBRARY_PATH", "PATH"}) {
        const char* list = std::getenv(variable);
        // Splits the list at colons: "/a::/b" gives "/a", an empty entry and "/b". The empty entry
        // is skipped in the search below.
        for (std::string rest = list ? list : ""; !rest.empty();) {
            const size_t colon = rest.find(':');
            folders.push_back(rest.substr(0, colon));
            rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        }
    }
    for (const std::string& folder : folders)
        if (!folder.empty() && access((folder + "/" + name).c_str(), F_OK) == 0) return true;
    return false;
}

// Valid only for a library's first type, whose library field is a module handle and not an index.
DBInfoFn DBInfoOf(int typeIndex) {
    HMODULE library = reinterpret_cast<HMODULE>(Engine().types[typeIndex].library);
    return ProcAs<DBInfoFn>(library, "DBInfo");
}

// The zero marks the module as gone, so UnloadDrivers passes over this record.
void FreeLibraryOf(DataSourceTypeRecord& type) {
    FreeLibrary(reinterpret_cast<HMODULE>(type.library));
    type.library = 0;
}

// A library's first type and the further types that follow it.
size_t TypesOfLibrary(int first) {
    const auto& types = Engine().types;
    size_t count = 1;
    // Further types stand directly after the first one. If the first is 4 and records 5 and 6 have
    // no name and hold 4 in the library field, the count is 3.
    while (first + count < types.size() && types[first + count].libraryName[0] == '\0' &&
           types[first + count].library == static_cast<uintptr_t>(first))
        ++count;
    return count;
}

// The list no longer describes the folder: remove it so that the next start
// registers every driver anew and writes it again.
void ForgetDriverList() { DeleteFileA((Engine().folder + kDriverListName).c_str()); }

}  // namespace

void SetSlotBitmap(DataSourceTypeRecord& record, const DriverRow& row) {
    for (int n = 0; n < kDriverRowEntries; ++n) SetSlotBit(record.slotBitmap, n, row[n] != nullptr);
}

// Remembers the current folder and moves to the given one; the destructor moves back, whichever
// way the scope is left.
CurrentFolder::CurrentFolder(const std::string& folder) {
    char buffer[MAX_PATH + 1] = {};
    if (GetCurrentDirectoryA(sizeof buffer, buffer) > 0) previous_ = buffer;
    ok_ = SetCurrentDirectoryA(folder.c_str()) != 0;
}

CurrentFolder::~CurrentFolder() {
    if (!previous_.empty()) SetCurrentDirectoryA(previous_.c_str());
}

// A file in the plugin subfolder wins over one of the same name in the engine folder. The second
// path is returned without a test, so a missing file shows up when it is loaded.
std::string DriverPath(const char* fileName) {
    const std::string& folder = Engine().folder;
    const std::string inPlugins = folder + "vellomar/" + fileName;
    return FileExists(inPlugins) ? inPlugins : folder + fileName;
}

int LoadDriver(int typeIndex, bool fromList) {
    EngineState& e = Engine();
    // Types the library turned out not to serve are refused without another load.
    if (e.unservedTypes.count(static_cast<size_t>(typeIndex))) return kEngineDriverNotLoadable;
    if (e.types[typeIndex].libraryName[0] == '\0') {
        const auto first = static_cast<int>(e.types[typeIndex].library);
        // The first type must stand before this one, which also keeps the recursion from running
        // in a circle.
        if (first < 0 || first >= typeIndex) return kEngineDriverNotLoadable;
        const int r = LoadDriver(first, fromList);
        if (r == 0 && e.types[typeIndex].driverRow == kNoDriverRow) return kEngineDriverNotLoadable;
        return r;
    }
    // Stays in force until LoadDriver returns, so the library's loading, DBInfo and the init slot
    // all run with the engine folder as current folder.
    CurrentFolder folder(e.folder);
    HMODULE library = LoadLibraryA(DriverPath(e.types[typeIndex].libraryName).c_str());
    if (!library) {
        // The error is read at once, before another system call can replace it.
        const DWORD error = GetLastError();
        e.types[typeIndex].library = 0;
        return (error == kWinNotEnoughMemory || error == kWinOutOfMemory) ? kEngineOutOfMemory
                                                                          : kEngineDriverNotLoadable;
    }
    e.types[typeIndex].library = reinterpret_cast<uintptr_t>(library);
    auto fail = [&](int code) {
        FreeLibraryOf(e.types[typeIndex]);
        return code;
    };
    DBInfoFn dbInfo = DBInfoOf(typeIndex);
    if (!dbInfo) return fail(kEngineDriverNotLoadable);
    // Called without a record, DBInfo only reports: number goes in as 1 and comes back as the
    // count of types the library serves.
    uint32_t number = 1;
    int r = dbInfo(nullptr, e.languageLibrary, &e.host, 1, &number, e.languageCode);
    if (r != 0) return fail(r);
    if ((r = AppendRow()) != 0) return fail(r);
    const auto rowIndex = static_cast<uint32_t>(e.rows.size() - 1);
    BindRow(library, e.rows[rowIndex]);
    if (DriverSlot init = e.rows[rowIndex][kSlotInitDB]) {
        if ((r = CallSlot(init)) != 0) return fail(r);
    }
    // The records get their row only now, after every step that can fail. A failed load from the
    // list leaves them without one, and EnsureDriverLoaded tries again at the next use.
    const size_t listed = TypesOfLibrary(typeIndex);
    for (size_t i = 0; i < listed; ++i) {
        DataSourceTypeRecord& type = e.types[typeIndex + i];
        // If the list holds 3 types and the library now reports 2, the third is marked unserved
        // and gets no row.
        if (fromList && i >= number) {
            e.unservedTypes.insert(typeIndex + i);
            continue;
        }
        type.driverRow = rowIndex;
        type.openCount = 0;
        SetSlotBitmap(type, e.rows[rowIndex]);
    }
    // Any difference, more types or fewer, makes the list out of date.
    if (fromList && listed != number) ForgetDriverList();
    return 0;
}

int EnsureDriverLoaded(int typeIndex) {
    if (Engine().types[typeIndex].driverRow != kNoDriverRow) return 0;
    return LoadDriver(typeIndex, true);
}

// Returns how many types were added, or 0 when the file gives none; the type list is then as long
// as before.
int RegisterDriverFile(const WIN32_FIND_DATAA& file, const std::string&, uint32_t versionMs, uint32_t versionLs) {
    EngineState& e = Engine();
    const auto first = static_cast<int>(e.types.size());
    DataSourceTypeRecord record{};
    CopyName(record.libraryName, sizeof record.libraryName, file.cFileName);
    record.driverRow = kNoDriverRow;
    record.versionMs = versionMs;
    record.versionLs = versionLs;
    record.writeTimeLow = file.ftLastWriteTime.dwLowDateTime;
    record.writeTimeHigh = file.ftLastWriteTime.dwHighDateTime;
    record.librarySize = file.nFileSizeLow;
    if (AppendTypeRecords(1) != 0) return 0;
    e.types.back() = record;
    // LoadDriver has already freed the library when it fails, so only the record has to go.
    if (LoadDriver(first, false) != 0) {
        e.types.pop_back();
        return 0;
    }
    DBInfoFn dbInfo = DBInfoOf(first);
    auto describe = [&](int index, uint32_t number) {
        // DBInfo writes to the number it is given, so it gets a copy; for the first type the value
        // that comes back is the count.
        uint32_t n = number;
        const int r = dbInfo(&e.types[index], e.languageLibrary, &e.host, 1, &n, e.languageCode);
        if (r == 0) e.types[index].libraryKind =
            e.types[index].typeCode == kTypeCodeQueryHostLib ? kLibraryKindQueryHost : kLibraryKindDriver;
        return std::pair{r, n};
    };
    auto [r, count] = describe(first, 1);
    if (r != 0) {
        FreeLibraryOf(e.types[first]);
        e.types.pop_back();
        return 0;
    }
    // Numbers start at 1 and the first type is done, so a count of 3 describes types 2 and 3 here.
    for (uint32_t i = 2; i <= count; ++i) {
        DataSourceTypeRecord further{};
        // Fetched anew in each pass and used only before AppendTypeRecords, because growing the
        // list can move the records.
        const DataSourceTypeRecord& head = e.types[first];
        further.library = static_cast<uintptr_t>(first);
        further.driverRow = head.driverRow;
        further.versionMs = head.versionMs;
        further.versionLs = head.versionLs;
        std::memcpy(further.slotBitmap, head.slotBitmap, sizeof further.slotBitmap);
        // Stopping here keeps the types added so far.
        if (AppendTypeRecords(1) != 0) break;
        e.types.back() = further;
        if (describe(static_cast<int>(e.types.size() - 1), i).first != 0) {
            e.types.pop_back();
            break;
        }
    }
    return static_cast<int>(e.types.size()) - first;
}

// A driver passes when all files of at least one alternative are found, and a driver without an
// entry passes unchecked. For lqsql that means ora7win.dll together with corewin.dll, or
// ora6win.dll alone.
bool CheckClientFiles(const char* fileName) {
    struct Requirement {
        const char* driver;
        std::vector<std::vector<const char*>> alternatives;  // one list of files must all be found
    };
    static const Requirement kRequirements[] = {
        {"dbnmp3", {}},
        {"lqsql", {{"ora7win.dll", "corewin.dll"}, {"ora6win.dll"}}},
        {"lqss", {{"w3dblib.dll"}}},
        {"lqodbc", {{"libodbc.so.2", "libodbcinst.so.2"}}},
        {"lqkv22", {{"kvcli.dll"}}},
    };
    std::string stem = fileName;
    // Cut at the first dot and lowered, so "LQODBC.DLL" is compared as "lqodbc".
    stem = stem.substr(0, stem.find('.'));
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Requirement& req : kRequirements) {
        if (stem != req.driver) continue;
        for (const auto& files : req.alternatives) {
            bool all = true;
            for (const char* f : files) all = all && ClientLibraryFound(f);
            if (all) return true;
        }
        // Also reached by an entry with no alternatives, so dbnmp3 is turned down every time.
        return false;
    }
    return true;
}

void UnloadDrivers() {
    EngineState& e = Engine();
    for (DataSourceTypeRecord& type : e.types) {
        // Leaves out records without a module of their own: built-in types, and further types,
        // whose library field is an index and must not be freed.
        if (type.library != 0 && type.library != kBuiltInLibrary && type.libraryName[0] != '\0') {
            if (type.driverRow < e.rows.size()) {
                // Must run before the library is freed, because the function lives in it.
                if (DriverSlot exitDb = e.rows[type.driverRow][kSlotExitDB]) CallSlot(exitDb, e.languageLibrary);
            }
            if (type.libraryKind == kLibraryKindDriver || type.libraryKind == kLibraryKindQueryHost)
                FreeLibraryOf(type);
        }
    }
}

}  // namespace qengine

// Engine start-up and shutdown: language library, driver scan and binding,
// the driver list file, the expression library and the international settings.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

#include "find/find_document.h"
#include "driver_list.h"
#include "builtin_sources.h"
#include "driver_loader.h"
#include "intl_settings.h"
#include "odbc_probe.h"
#include "qengine_sort.h"
#include "vlmrexpr.h"
#include "platform/keyio.h"
#include "platform/win_module.h"
#include "platform/win_registry.h"
#include "platform/paths.h"
#include "platform/win_text.h"

extern "C" {
// C linkage and default visibility keep these names unmangled and let other modules find them by
// symbol name.
__attribute__((visibility("default"))) int startingprint = 0;
__attribute__((visibility("default"))) int doneprint = 0;
__attribute__((visibility("default"))) int sqltable = 0;
__attribute__((visibility("default"))) int repeatingPanelExists = 0;
}

namespace qengine {

// The state is built on the first call, so it is ready whatever the order in which the program's
// other static objects are set up.
EngineState& Engine() {
    static EngineState state;
    return state;
}

HMODULE EngineModule() {
    EngineState& e = Engine();
    // The address of Engine itself lies in this library, so looking it up gives this module rather
    // than the host program; the answer is kept for later calls.
    if (!e.engineModule) e.engineModule = platform::ModuleOfAddress(reinterpret_cast<const void*>(&Engine));
    return e.engineModule;
}

// Adds zeroed records at the end and returns 0 or kEngineOutOfMemory. The table may move, so
// references and pointers into it must be fetched again afterwards.
int AppendTypeRecords(size_t count) {
    auto& types = Engine().types;
    try {
        if (types.size() + count > types.capacity()) {
            std::vector<DataSourceTypeRecord> grown;
            // Reserving first keeps the push_back calls below from moving the records again, which
            // would spoil the pointers set on the way. A full table of 8 that needs one more gets
            // room for 16.
            grown.reserve(std::max(types.size() + count, 2 * types.capacity()));
            for (const DataSourceTypeRecord& r : types) {
                grown.push_back(r);
                // A record may point at its own inline buffer. The plain copy still points into
                // the old record, which goes away after the swap, so the pointer is aimed at the
                // new record's buffer.
                if (r.extensions == r.inlineExtension) grown.back().extensions = grown.back().inlineExtension;
            }
            types.swap(grown);
        }
        // Capacity is sufficient by now, so this does not move the records and their inline
        // pointers stay good.
        types.resize(types.size() + count, DataSourceTypeRecord{});
    } catch (const std::bad_alloc&) {
        return kEngineOutOfMemory;
    }
    return 0;
}

namespace {

constexpr char kDriverPattern[] = "lq*.so";
constexpr char kOdbcDriver[] = "lqodbc.so";
constexpr size_t kLibraryNameMax = 12;

HWND NoOwnerWindow() { return nullptr; }

// Gives an upper-case code of one or two letters: "de" becomes "DE", while null, an empty text or
// "deu" becomes "EN". XInit relies on the short length when it copies the code.
std::string LanguageCode(const char* given) {
    if (!given || given[0] == '\0' || std::strlen(given) > 2) return "EN";
    std::string code = given;
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

// Tries the library of the language by plain name, then in the folder read from the settings, then
// the English one in the same two ways. For "DE" the first name is QENGRSDE.DLL. Null when none
// loads.
HMODULE LoadLanguageLibrary(const std::string& code) {
    const std::string name = "QENGRS" + code + ".DLL";
    if (HMODULE m = LoadLibraryA(name.c_str())) return m;
    char path[261] = {};
    const char versions[] = "99.0\0";
    const char applications[] = "Vellomar\0";
    HKEYIO store = KeyIoOpen("Quarn", 0, applications, versions, "VELLOMAR.INI");
    KeyIoReadString(store, HKEY_LOCAL_MACHINE, "", "Path", "", path, sizeof path);
    KeyIoClose(store);
    std::string folder = path;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    if (!folder.empty())
        if (HMODULE m = LoadLibraryA((folder + name).c_str())) return m;
    if (HMODULE m = LoadLibraryA("qengrsen.dll")) return m;
    if (!folder.empty()) return LoadLibraryA((folder + "qengrsen.dll").c_str());
    return nullptr;
}

// The result keeps its trailing separator, because callers append file and folder names directly:
// "/opt/q/lib.so" gives "/opt/q/". Empty when the module path can't be had or has no separator.
std::string EngineFolder() {
    char path[MAX_PATH + 1] = {};
    if (GetModuleFileNameA(EngineModule(), path, sizeof path) == 0) return {};
    std::string folder = path;
    const size_t cut = folder.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

// A further type has an empty library name and so matches no found file; a match is thus the first
// record of a library. The name is compared with case, the size by its low 32 bits.
bool SameFile(const DataSourceTypeRecord& cached, const WIN32_FIND_DATAA& file) {
    return std::strcmp(cached.libraryName, file.cFileName) == 0 &&
           cached.writeTimeLow == file.ftLastWriteTime.dwLowDateTime &&
           cached.writeTimeHigh == file.ftLastWriteTime.dwHighDateTime &&
           cached.librarySize == file.nFileSizeLow;
}

// Returns a terminated copy that the caller owns, or null when the allocation fails.
char* GlobalCopyOf(const std::string& text) {
    auto* copy = static_cast<char*>(dallocGFixed(static_cast<uint32_t>(text.size() + 1)));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Copies a matched cached record and its further types into the type table.
int ReuseCachedTypes(const DriverList& list, size_t first) {
    EngineState& e = Engine();
    size_t count = 1;
    while (first + count < list.records.size() && list.records[first + count].record.libraryName[0] == '\0') ++count;
    // Taken before the loop appends anything, so it is the index the library's first type will
    // get.
    const auto firstIndex = static_cast<uint32_t>(e.types.size());
    for (size_t i = 0; i < count; ++i) {
        const CachedTypeRecord& cached = list.records[first + i];
        DataSourceTypeRecord r = cached.record;
        const std::string inlineText(r.inlineExtension, strnlen(r.inlineExtension, 4));
        // An extension list equal to the inline text needs no allocation. The pointer refers to
        // the local r for now and is corrected once the record is in the table.
        r.extensions = cached.extensions == inlineText ? r.inlineExtension : GlobalCopyOf(cached.extensions);
        r.saveFilter = cached.saveFilter.empty() ? nullptr : GlobalCopyOf(cached.saveFilter);
        r.furtherText = cached.furtherText.empty() ? nullptr : GlobalCopyOf(cached.furtherText);
        // Further types refer to their first type by its index in this table, not by the index
        // stored in the list. With 5 types already present they get 5; the first type gets 0, as
        // no library is loaded yet.
        r.library = i == 0 ? 0 : firstIndex;
        r.driverRow = kNoDriverRow;
        r.openCount = 0;
        // XInit catches this exception and drops the types added so far.
        if (AppendTypeRecords(1) != 0) throw std::bad_alloc();
        e.types.back() = r;
        if (r.extensions == r.inlineExtension) e.types.back().extensions = e.types.back().inlineExtension;
    }
    return static_cast<int>(count);
}

uint32_t HostSettingValue() {
    const int* setting = Engine().host.sqlReadOnlyPreference;
    return setting ? static_cast<uint32_t>(*setting) : 0;
}

struct ScanState {
    const DriverList* list;
    bool typesChanged = false;
    // Counts list records rather than files, so that it can be compared with the size of the list.
    size_t reused = 0;
};

// Registers one scanned file: from the list when it is unchanged, else anew.
// True when its types came from the list.
bool ScanFile(ScanState& scan, const WIN32_FIND_DATAA& file, const std::string& path, bool force) {
    if (!force) {
        const auto& records = scan.list->records;
        for (size_t i = 0; i < records.size(); ++i) {
            if (!SameFile(records[i].record, file)) continue;
            // These types also depend on a host setting. When it differs from the one they were
            // registered with, the unchanged file is still asked again.
            if (records[i].record.typeCode == kTypeCodeOdbcListed &&
                records[i].record.hostSettingSeen != HostSettingValue()) {
                force = true;
            } else {
                scan.reused += ReuseCachedTypes(*scan.list, i);
                return true;
            }
            break;
        }
    }
    uint32_t ms = 0, ls = 0;
    // A file without the required version stamp, or one that yields no types, leaves the flag
    // unset; if it was in the list, the lower reuse count still causes a rewrite.
    if (CheckDriverVersion(path, &ms, &ls) && RegisterDriverFile(file, path, ms, ls) > 0) scan.typesChanged = true;
    return false;
}

struct FoundFile {
    WIN32_FIND_DATAA data;
    std::string path;
};

std::vector<FoundFile> FindDriverFiles() {
    std::vector<FoundFile> found;
    const std::string& folder = Engine().folder;
    // The subfolder comes first, so a driver present in both folders is taken from vellomar/.
    // Names are compared without case for this.
    for (const std::string& dir : {folder + "vellomar/", folder}) {
        WIN32_FIND_DATAA data{};
        HANDLE find = FindFirstFileA((dir + kDriverPattern).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            const bool seen = std::any_of(found.begin(), found.end(), [&](const FoundFile& f) {
                return platform::NamesEqualNoCase(f.data.cFileName, data.cFileName);
            });
            if (!seen && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found.push_back({data, dir + data.cFileName});
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return found;
}

// True when the registry key exists but neither groupware type is in the table; BuildTypeTable
// then leaves the list file as it is.
bool GroupwareInstalledWithoutDriver() {
    for (const DataSourceTypeRecord& t : Engine().types)
        if (t.typeCode == kTypeCodeGroupware1 || t.typeCode == kTypeCodeGroupware2) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Vorlo\\", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void FreeTypeTexts(DataSourceTypeRecord& type) {
    // An inline extension is part of the record itself and must not go to the allocator.
    if (type.extensions && type.extensions != type.inlineExtension) dfreeGFixed(type.extensions);
    dfreeGFixed(type.saveFilter);
    type.extensions = nullptr;
    type.saveFilter = nullptr;
}

void ForgetTypes() {
    // The texts are freed before the records are cleared, since the records hold the pointers to
    // them.
    for (DataSourceTypeRecord& t : Engine().types) FreeTypeTexts(t);
    Engine().types.clear();
    Engine().unservedTypes.clear();
}

// Steps 6 to 10 of the start: the type table from the list and the folder.
int BuildTypeTable() {
    EngineState& e = Engine();
    const std::string listPath = e.folder + kDriverListName;
    const DriverList list = ReadDriverList(listPath, e.languageCode);
    ScanState scan{&list};
    const FoundFile* odbc = nullptr;
    const std::vector<FoundFile> files = FindDriverFiles();
    for (const FoundFile& f : files) {
        // The ODBC driver is held back until the other files are done, because its scan needs the
        // configuration probe. The pointer stays good as the vector does not change.
        if (lstrcmpiA(f.data.cFileName, kOdbcDriver) == 0) { odbc = &f; continue; }
        if (std::strlen(f.data.cFileName) > kLibraryNameMax) continue;  // does not fit the type record
        if (!CheckClientFiles(f.data.cFileName)) continue;
        ScanFile(scan, f.data, f.path, false);
    }
    // The ODBC types follow the driver manager's configuration: they are
    // asked for again when its installed-driver file is not the one the list
    // was written with, and the list then keeps the new file's probe.
    std::array<ProbeRecord, 2> probes = list.probes;
    if (odbc && CheckClientFiles(odbc->data.cFileName)) {
        const ProbeRecord current = OdbcConfigurationProbe();
        // With a launch state other than 0 a changed probe does not force a new query. The old
        // probe is then kept, so a later start with state 0 still sees the difference.
        const bool force = e.launchState == 0 && (!list.read || !SameProbe(list.probes[1], current));
        if (!ScanFile(scan, odbc->data, odbc->path, force)) probes[1] = current;
    }
    // A list of 7 records with 5 reused means a driver is gone or was registered anew, so the list
    // is written again even if no type was added.
    if ((scan.typesChanged || scan.reused != list.records.size()) && !GroupwareInstalledWithoutDriver())
        WriteDriverList(listPath, e.types, e.languageCode, probes);
    // Runs after the list is written, so whatever it adds to the table is not part of that file.
    return RegisterBuiltInSources();
}

}  // namespace
}  // namespace qengine

using namespace qengine;

// Has to be called before XInit to have an effect on the scan, which reads the state while
// building the type table.
VLMR_EXPORT int SetLaunchState(int state) {
    Engine().launchState = state;
    return state;
}

// Starts the engine in a fixed order: language library, host callbacks, current folder, type
// table, expression library, international settings. Later steps use the results of earlier ones.
// Returns 0 or an engine error code.
VLMR_EXPORT int XInit(DataSourceTypeRecord** typeTable, uint32_t* typeCount, void* exprCallback1,
                      void* exprCallback2, const HostCallbackTable* host,
                      InternationalSettingsRecord** intlOut, void** exprSettingsOut,
                      const char* languageCode, SlotWord connectValue1, SlotWord connectValue2) {
    EngineState& e = Engine();
    const std::string code = LanguageCode(languageCode);
    // A repeated call hands out the type table again and changes nothing else; the international
    // and expression outputs are not written.
    if (e.started) {
        if (typeTable) *typeTable = e.types.data();
        if (typeCount) *typeCount = static_cast<uint32_t>(e.types.size());
        return 0;
    }
    std::memcpy(e.languageCode, code.c_str(), code.size() + 1);
    if (!e.languageLibrary) e.languageLibrary = LoadLanguageLibrary(code);
    if (!e.languageLibrary) return kEngineGeneralFailure;

    // The callback table is copied, so the caller need not keep it. A null host gives an empty
    // table, and the stand-by owner function lets callers use ownerWindow without a null test.
    e.host = host ? *host : HostCallbackTable{};
    if (!e.host.ownerWindow) e.host.ownerWindow = NoOwnerWindow;
    e.connectValue1 = connectValue1;
    e.connectValue2 = connectValue2;

    e.folder = EngineFolder();
    // The engine folder stays current until XInit returns by whichever path, and the destructor
    // then restores the previous one.
    CurrentFolder folder(e.folder);
    if (e.folder.empty() || !folder.ok()) return kEngineFolderNotCurrent;

    // Empties types and driver rows, so that another XInit after a failure does not append to a
    // half-built table.
    auto fail = [&](int r) {
        ForgetTypes();
        e.rows.clear();
        return r;
    };
    int r;
    try {
        r = BuildTypeTable();
    } catch (const std::bad_alloc&) {
        r = kEngineOutOfMemory;
    }
    if (r != 0) return fail(r);

    ExpressionSettingsRecord* settings = nullptr;
    ExpressionCallbackTable* callbacks = nullptr;
    if (ExprInit(e.languageLibrary, &settings, &callbacks, 1, e.languageCode) != 0 || !settings || !callbacks)
        return fail(kEngineGeneralFailure);
    callbacks->lastRecordTest = reinterpret_cast<ExprLastRecordTestFn>(exprCallback1);
    callbacks->tableReachTest = reinterpret_cast<ExprTableReachTestFn>(exprCallback2);
    callbacks->calcFieldCode = FindCalcFieldCode;

    if (!e.intl) e.intl = static_cast<InternationalSettingsRecord*>(dallocGFixed(sizeof(InternationalSettingsRecord)));
    if (!e.intl || ReadIntlSettings(e.languageLibrary, *e.intl, settings) == 0) {
        // ExprInit has succeeded at this point, so the expression library has to be closed before
        // the types are dropped.
        ExprExit();
        return fail(kEngineGeneralFailure);
    }
    e.exprSettings = settings;
    // Set after the last step that can fail: XExit then closes the expression library only after a
    // complete start, and a failed start can be tried again.
    e.started = true;
    if (intlOut) *intlOut = e.intl;
    if (exprSettingsOut) *exprSettingsOut = settings;
    // The caller gets a pointer into the vector's storage, which stops being valid when the table
    // grows.
    if (typeTable) *typeTable = e.types.data();
    if (typeCount) *typeCount = static_cast<uint32_t>(e.types.size());
    return 0;
}

VLMR_EXPORT int XExit(void) {
    EngineState& e = Engine();
    if (e.started) ExprExit();
    dfreeGFixed(e.intl);
    e.intl = nullptr;
    e.started = false;
    ShutdownSort();
    if (e.types.empty()) return 0;
    // Drivers are shut down while the type records and driver rows still exist; both are cleared
    // afterwards.
    UnloadDrivers();
    ForgetTypes();
    e.rows.clear();
    FMExit();
    return 0;
}

// The driver's settings: the program store through keyio; the data sources
// through the driver manager (odbc.ini).
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "LQODBC_ids.h"
#include "QENGRS_ids.h"
#include "odbc_driver.h"
#include "platform/win_registry.h"

namespace lqodbc {
namespace {

// Reads the driver's settings from a key store opened on first use, and keeps the table of data
// sources in step with the driver manager's list. Both live in the shared DriverState. A
// connection finds its entry by data source name when its type is generic, otherwise by type code
// in a separate table. The name lookup fills an empty table but does not renew a filled one, while
// listing the sources of a driver refreshes it first. A refresh may move entries, so indexes and
// pointers into the table hold only until the next one.
std::string DoubleNul(const std::string& text) { return text + std::string(1, '\0'); }

HKEYIO ProgramStore() {
    DriverState& d = Driver();
    if (!d.settingsOpen) {
        // Set before the open and whatever it returns: a failed open is not tried again, and later
        // reads use the handle it gave.
        d.settingsOpen = true;
        // c_str() ends the name with a NUL of its own, so with the added one the name ends in two,
        // like the literals in the call below.
        const std::string app = DoubleNul(OwnString(IDS_ODBC_PROGRAM_APP));
        d.programStore = KeyIoOpen("Quarn\0", 0, app.c_str(), "99.0\0", "vellomar.ini\0");
    }
    return d.programStore;
}

}  // namespace

std::string ReadProgramString(const std::string& section, const std::string& value, const std::string& fallback) {
    // Zeroed so that the result is an empty string even if the call writes nothing.
    char buffer[512] = {};
    KeyIoReadString(ProgramStore(), HKEY_CURRENT_USER, section.c_str(), value.c_str(), fallback.c_str(), buffer,
                    sizeof buffer);
    return buffer;
}

uint32_t ReadProgramNumber(const std::string& section, const std::string& value, uint32_t fallback) {
    return KeyIoReadNumber(ProgramStore(), HKEY_CURRENT_USER, section.c_str(), value.c_str(), fallback);
}

// Fields count from 0. With "a;b;c", field 1 and ";", the loop moves `at` to 2, the next separator
// is at 3, and "b" is returned. Field 3 runs out of separators and gives an empty text, which
// callers cannot tell from a field that is present but empty.
std::string GetSettingField(const std::string& text, int field, const std::string& separator) {
    if (separator.empty()) return {};
    size_t at = 0;
    for (int i = 0; i < field; ++i) {
        const size_t next = text.find(separator, at);
        if (next == std::string::npos) return {};
        at = next + separator.size();
    }
    const size_t end = text.find(separator, at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Removes the first occurrence of the prefix, wherever it stands in the name, and looks up what
// remains. A name that was nothing but the prefix gives an empty result without a read; a longer
// value is cut to 256 characters.
std::string ReadConnectSetting(std::string name) {
    const std::string prefix = OwnString(IDS_ODBC_PREFIX);
    if (!prefix.empty())
        if (const size_t at = name.find(prefix); at != std::string::npos) name.erase(at, prefix.size());
    if (name.empty()) return {};
    return ReadProgramString(OwnString(IDS_ODBC_SECTION), name, "").substr(0, 256);
}

uint32_t ReadOnlySetting() {
    return ReadProgramNumber(EngineString(IDS_SQL_SETTINGS_SECTION), EngineString(IDS_SQL_READ_ONLY_VALUE), 0);
}

bool ShowSystemTablesSetting() {
    return ReadProgramNumber(EngineString(IDS_SQL_SETTINGS_SECTION), EngineString(IDS_SQL_SYSTEM_TABLES_VALUE), 0) != 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values, which a plain char above 0x7F can be; hence the
    // cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool TakesNoKeyClause(const OdbcConnection& c) {
    return ContainsNoCase(c.driverName, OwnString(IDS_ODBC_NO_KEY_CLAUSE));
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    // std::string::find would report an empty part at position 0, so without this test an empty
    // resource text would match every driver name in TakesNoKeyClause.
    if (part.empty()) return false;
    return Upper(std::string(text)).find(Upper(std::string(part))) != std::string::npos;
}

int FindTypeEntry(int typeCode) {
    const auto& types = Driver().types;
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].typeCode == typeCode) return static_cast<int>(i);
    return -1;
}

// Collects the whole list before touching the table, so an error while listing leaves the old
// entries as they were.
int RefreshDataSourceTable() {
    DriverState& d = Driver();
    if (!d.environment) return kErrInvalidHandle;
    std::vector<OdbcTypeEntry> fresh;
    SQLCHAR name[33], description[512];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        const SQLRETURN r = SQLDataSources(d.environment, direction, name, sizeof name, &nameLength, description,
                                           sizeof description, &descriptionLength);
        if (r == SQL_NO_DATA_FOUND) break;
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
            const int status = ReportOdbcError(d.environment, SQL_NULL_HDBC, SQL_NULL_HSTMT);
            return status ? status : kErrListing;
        }
        OdbcTypeEntry e;
        e.kind = kKindGeneric;
        CopyText(e.displayName, sizeof e.displayName, reinterpret_cast<char*>(name));
        CopyText(e.driverDescription, sizeof e.driverDescription, reinterpret_cast<char*>(description));
        fresh.push_back(e);
    }
    // Known entries keep their place (and what logins learnt); gone ones are
    // replaced by the last entry.
    if (d.dataSources.empty()) {
        d.dataSources = fresh;
    } else {
        for (OdbcTypeEntry& old : d.dataSources) old.refreshMark = 0;
        for (const OdbcTypeEntry& f : fresh) {
            auto it = std::find_if(d.dataSources.begin(), d.dataSources.end(),
                                   [&](const OdbcTypeEntry& e) { return std::strcmp(e.displayName, f.displayName) == 0; });
            if (it != d.dataSources.end()) {
                it->refreshMark = 1;
                // Only the description is renewed; the other fields of a known entry survive the
                // refresh.
                std::memcpy(it->driverDescription, f.driverDescription, sizeof f.driverDescription);
            } else {
                d.dataSources.push_back(f);
                d.dataSources.back().refreshMark = 1;
            }
        }
        for (size_t i = 0; i < d.dataSources.size();) {
            if (d.dataSources[i].refreshMark) { ++i; continue; }
            // The index stays put because the entry moved here has not been tested yet. With A, B,
            // C, D and B gone, D lands at position 1 and is looked at next, giving A, D, C.
            d.dataSources[i] = d.dataSources.back();
            d.dataSources.pop_back();
        }
    }
    // For data sources the type code is the position in the table, so it is renumbered after the
    // moves above.
    for (size_t i = 0; i < d.dataSources.size(); ++i) d.dataSources[i].typeCode = static_cast<int32_t>(i);
    return kOk;
}

// Returns a position, -1 for an unknown name, or the status of a failed refresh. Names compare
// without case here, though the refresh matches them exactly.
int FindDataSourceEntry(const std::string& name) {
    DriverState& d = Driver();
    if (d.dataSources.empty())
        if (const int r = RefreshDataSourceTable(); r != kOk) return r;
    for (size_t i = 0; i < d.dataSources.size(); ++i)
        if (EqualNoCase(d.dataSources[i].displayName, name)) return static_cast<int>(i);
    return -1;
}

const OdbcTypeEntry* EntryForConnection(const OdbcConnection& c) { return MutableEntryForConnection(c); }

OdbcTypeEntry* MutableEntryForConnection(const OdbcConnection& c) {
    DriverState& d = Driver();
    if (c.typeCode == kTypeGeneric) {
        const int i = FindDataSourceEntry(c.dataSourceName);
        return i >= 0 ? &d.dataSources[static_cast<size_t>(i)] : nullptr;
    }
    const int i = FindTypeEntry(c.typeCode);
    return i >= 0 ? &d.types[static_cast<size_t>(i)] : nullptr;
}

// The description must match exactly, case included, once the prefix is taken out. A failed
// refresh gives an empty list, the same as a driver without sources.
std::vector<std::string> DataSourcesOfDriver(const std::string& driverDescription) {
    std::string driver = driverDescription;
    const std::string prefix = OwnString(IDS_ODBC_PREFIX);
    if (!prefix.empty())
        if (const size_t at = driver.find(prefix); at != std::string::npos) driver.erase(at, prefix.size());
    std::vector<std::string> names;
    if (RefreshDataSourceTable() != kOk) return names;
    for (const OdbcTypeEntry& e : Driver().dataSources)
        if (driver == e.driverDescription) names.emplace_back(e.displayName);
    return names;
}

}  // namespace lqodbc

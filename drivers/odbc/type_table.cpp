// The table of data-source types: one per installed ODBC driver (less those
// taken over or hidden) and the generic type of all named data sources.
#include <algorithm>
#include <cstring>

#include "LQODBC_ids.h"
#include "QENGRS_ids.h"
#include "expr_types.h"
#include "odbc_driver.h"

namespace lqodbc {
namespace {

// Builds the table of data-source types from the installed drivers' names and fills the engine's
// record for one entry. EnsureTypeTable does this once into the shared driver state:
// LoadTypeTableTexts fetches the texts, and BuildTypeEntries applies them without reading that
// state. FillTypeRecord then works from the entry's kind and display name and looks up the connect
// setting under that name, so a changed name can lose its setting. An empty pattern matches
// nothing here, as a plain search would find it in every driver name.
bool TypeNameHolds(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

OdbcTypeEntry MakeEntry(int code, int kind, const std::string& name, const std::string& driver) {
    OdbcTypeEntry e;
    e.typeCode = code;
    e.kind = kind;
    CopyText(e.displayName, sizeof e.displayName, name);
    CopyText(e.driverDescription, sizeof e.driverDescription, driver);
    return e;
}

}  // namespace

TypeTableTexts LoadTypeTableTexts() {
    TypeTableTexts t;
    t.fileDriver = OwnString(IDS_ODBC_FILE_DRIVER);
    t.secondSpecial = OwnString(IDS_ODBC_SECOND_SPECIAL);
    t.groupware = OwnString(IDS_ODBC_GROUPWARE_SQL);
    t.prefix = OwnString(IDS_ODBC_PREFIX);
    t.inside23 = OwnString(IDS_ODBC_NAME_204);
    t.prefixPatterns = {"dBase", "Text", "FoxPro"};
    for (unsigned id : {IDS_SOURCE_NAME_PARADOX, IDS_SOURCE_NAME_DBASE, IDS_SOURCE_NAME_WORKSHEET,
                        IDS_SOURCE_NAME_SCRATCH, IDS_SOURCE_NAME_DELIMITED, IDS_SOURCE_NAME_FIXED,
                        IDS_SOURCE_NAME_QUERY, IDS_SOURCE_NAME_WORKBOOK})
        t.prefixPatterns.push_back(EngineString(id));
    for (unsigned id : {IDS_ODBC_NAME_210, IDS_ODBC_PATTERN_24, IDS_ODBC_NAME_205, IDS_ODBC_NAME_212,
                        IDS_ODBC_PATTERN_27, IDS_ODBC_PATTERN_26})
        t.prefixPatterns.push_back(OwnString(id));
    // The order matters, since BuildTypeEntries stops at the first test that fits. The entry
    // marked true is compared the other way round.
    t.takeOvers = {
        {OwnString(IDS_ODBC_TAKE_205), false, OwnString(IDS_ODBC_NAME_205), 205},
        {OwnString(IDS_ODBC_TAKE_212), false, OwnString(IDS_ODBC_NAME_212), 212},
        {OwnString(IDS_ODBC_TAKE_210), false, OwnString(IDS_ODBC_NAME_210), 210},
        {OwnString(IDS_ODBC_TAKE_204), true, OwnString(IDS_ODBC_NAME_204), 204},
        {OwnString(IDS_ODBC_TAKE_206), false, OwnString(IDS_ODBC_NAME_206), 206},
        {OwnString(IDS_ODBC_TAKE_211), false, OwnString(IDS_ODBC_NAME_211), 211},
        {OwnString(IDS_ODBC_TAKE_208), false, OwnString(IDS_ODBC_NAME_208), 208},
        {OwnString(IDS_ODBC_TAKE_209), false, OwnString(IDS_ODBC_NAME_209), 209},
    };
    t.genericName = OwnString(IDS_ODBC_DATA_SOURCES);
    return t;
}

// Each name is prefixed first, then cleaned, then tested for a take-over, so the tests see the
// changed name. The entry keeps the driver's own text unchanged as its description.
std::vector<OdbcTypeEntry> BuildTypeEntries(const std::vector<std::string>& drivers, const TypeTableTexts& t) {
    std::vector<OdbcTypeEntry> entries;
    for (const std::string& d : drivers) {
        // Counts entries and not drivers: a skipped driver leaves no gap, but a special or
        // taken-over one uses up a number. If the first driver becomes 203, an ordinary second one
        // gets kTypeFirstDriver + 1.
        const int n = static_cast<int>(entries.size());
        if (!t.fileDriver.empty() && d == t.fileDriver) {
            entries.push_back(MakeEntry(203, kKindFileDriver, t.fileDriver, d));
            continue;
        }
        if (!t.secondSpecial.empty() && d == t.secondSpecial) {
            entries.push_back(MakeEntry(202, kKindSecondSpecial, t.secondSpecial, d));
            continue;
        }
        if (!t.groupware.empty() && d == t.groupware) continue;
        bool prefixed = false;
        for (const std::string& p : t.prefixPatterns) prefixed = prefixed || TypeNameHolds(d, p);
        std::string name = prefixed ? t.prefix + d : d;
        if (!prefixed && TypeNameHolds(t.inside23, name)) name = t.prefix + d;
        // Replaces separators by blanks. A bar left in the name would split the open filter that
        // FillTypeRecord builds from it.
        for (char& c : name)
            if (std::strchr("&/:;<>\\|", c)) c = ' ';
        int code = kTypeFirstDriver + n;
        for (const TypeTableTexts::TakeOver& take : t.takeOvers) {
            const bool match = take.reversed ? TypeNameHolds(take.test, name) : TypeNameHolds(name, take.test);
            if (!match) continue;
            name = take.name;
            code = take.code;
            break;
        }
        OdbcTypeEntry e = MakeEntry(code, kKindDriver, name, d);
        e.kind8Word = 32;
        entries.push_back(e);
    }
    // Added even when no driver is installed, so a finished table is never empty and
    // EnsureTypeTable can take an empty one as not yet built.
    entries.push_back(MakeEntry(kTypeGeneric, kKindGeneric, t.genericName, ""));
    return entries;
}

int EnsureTypeTable() {
    DriverState& d = Driver();
    if (!d.types.empty()) return kOk;
    std::vector<std::string> drivers;
    // The table stays empty after a failure, so the next call tries again.
    if (!GetInstalledDrivers(drivers)) return kErrDriverList;
    d.types = BuildTypeEntries(drivers, LoadTypeTableTexts());
    return kOk;
}

void FillTypeRecord(const OdbcTypeEntry& entry, DataSourceTypeRecord* r) {
    for (TypeCapability& c : r->capabilities) {
        c.maxLength = c.maxDecimals = c.lengthLimit = 0xffff;
        c.defineLimit = 32;
        c.yesNo = 0;
        c.storable = 1;
    }
    // Must follow the loop, which gives each capability 0xffff.
    r->capabilities[kValueDate].maxDecimals = 0;  // dates have no second limit
    r->typeCode = static_cast<uint32_t>(entry.typeCode);
    r->kindFlags = r->odbcYesNo244 = r->odbcYesNo248 = 1;
    r->cap340 = 1;
    r->extendedQueries = 1;
    r->cap336 = r->textFileKind = r->dbaseCap352 = r->extensionCheck = r->cap360 = 0;
    r->dbaseCap372 = r->dbaseCap376 = r->dbaseCap380 = 0;
    std::memset(r->reserved388, 0, sizeof r->reserved388);
    r->hostSettingSeen = Driver().readOnly;
    CopyText(r->displayName, sizeof r->displayName, entry.displayName);
    r->inlineExtension[0] = 0;
    // Points into the record itself, so the extension copied in further down shows here too. A
    // record copied as bytes would still point at the first one.
    r->extensions = r->inlineExtension;
    r->maxFields = 250;
    r->openFilter[0] = 0;
    std::memset(r->unused256, 0, sizeof r->unused256);
    const std::string name = entry.displayName;
    switch (entry.kind) {
        case kKindGeneric:
            r->kindFlags = 8;
            r->flags252 = 14;
            CopyText(reinterpret_cast<char*>(r->unused256), sizeof r->unused256, OwnString(IDS_ODBC_GENERIC_TEXT));
            CopyText(r->openFilter, sizeof r->openFilter, OwnString(IDS_ODBC_GENERIC_FILTER));
            // The generic type has its own filter text and takes no connect setting, so its
            // extension stays empty.
            return;
        case kKindFileDriver: r->flags252 = 18; r->kindFlags = 2; r->odbcYesNo244 = 0; break;
        case kKindSecondSpecial: r->flags252 = 18; r->kindFlags = 4; r->odbcYesNo244 = 0; break;
        default: r->flags252 = 16; r->kindFlags = 8; break;
    }
    // The open filter: a part of the name between the two marks names files.
    std::string filter;
    const std::string open = OwnString(IDS_ODBC_PART_OPEN), close = OwnString(IDS_ODBC_PART_CLOSE);
    if (!open.empty() && !close.empty()) {
        const size_t a = name.find(open);
        const size_t b = a == std::string::npos ? a : name.find(close, a + open.size());
        // Something other than a blank has to stand between the marks. With blanks only, the first
        // other character is the closing mark itself and the test fails.
        if (b != std::string::npos && name.find_first_not_of(' ', a + open.size()) < b) filter = name + "|*.*|";
    }
    const std::string tmpl = ReadConnectSetting(name);
    const std::string separator = OwnString(IDS_ODBC_FIELD_SEPARATOR);
    const std::string extensions = tmpl.empty() ? std::string() : GetSettingField(tmpl, 4, separator);
    if (!extensions.empty()) {
        if (filter.empty()) {
            std::string list;
            // "txt,csv" becomes "txt;*.csv", and with the leading "*." added below the filter
            // reads "*.txt;*.csv".
            for (char c : extensions) list += c == ',' ? std::string(";*.") : std::string(1, c);
            filter = entry.kind == kKindSecondSpecial ? name + " (*." + list + ")|*|"
                                                      : name + " (*." + list + ")|*." + list + "|";
        }
        // The first extension of the list, at most three characters.
        CopyText(r->inlineExtension, sizeof r->inlineExtension, extensions.substr(0, std::min<size_t>(3, extensions.find(','))));
    } else if (!tmpl.empty() || filter.empty()) {
        // A connect setting without extensions replaces even a filter taken from the name. That
        // filter survives only when there is no setting at all.
        filter = name + " " + OwnString(IDS_ODBC_ALL_FILES);
    }
    CopyText(r->openFilter, sizeof r->openFilter, filter);
}

}  // namespace lqodbc

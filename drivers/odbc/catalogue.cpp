// The catalogue slots: servers of a driver type, categories of a connection
// and the tables of the current category.
#include <strings.h>

#include <cstring>

#include "LQODBC_ids.h"
#include "catalogue_cache.h"
#include "odbc_driver.h"
#include "odbc_slots.h"

namespace lqodbc {
namespace {

// Builds the starred name that stands for rows without an owner or qualifier. GetCategories
// reports it and OpenCategory recognises it by building it again, so both depend on the same text
// for the same connection.
std::string PlaceholderCategory(const OdbcConnection* c) {
    if (!c->serverNameInfo.empty()) return "*" + c->serverNameInfo + "*";
    if (!c->dbmsName.empty()) return "*" + c->dbmsName + "*";
    return "*DATABASE*";
}

// Reports the values of the server attribute of the driver's data sources;
// true when any data source had the attribute.
bool ReportServerValues(const OdbcTypeEntry& entry, NameCallback callback, SlotWord value, bool cache, int& last,
                        bool& reported) {
    // The setting of the driver type is a list of fields: field 1 names the connect attribute that
    // holds the server, field 2 up to three characters that separate several servers in one value.
    const std::string tmpl = ReadConnectSetting(entry.displayName);
    const std::string separator = OwnString(IDS_ODBC_FIELD_SEPARATOR);
    const std::string key = tmpl.empty() ? std::string() : GetSettingField(tmpl, 1, separator);
    // True here keeps GetServers from opening the data source setup for a driver that has no
    // server attribute.
    if (key.empty()) return true;  // nothing more to list
    const std::string delimiters = GetSettingField(tmpl, 2, separator).substr(0, 3);
    bool any = false;
    for (const std::string& source : DataSourcesOfDriver(entry.driverDescription)) {
        // The value is cut to 80 characters and loses its leading blanks; one that is blank
        // throughout counts as missing.
        std::string attribute = ReadDataSourceSetting(source, key).substr(0, 80);
        attribute.erase(0, attribute.find_first_not_of(' ') == std::string::npos ? attribute.size()
                                                                                   : attribute.find_first_not_of(' '));
        if (attribute.empty()) continue;
        any = true;
        std::vector<std::string> values;
        if (delimiters.empty()) {
            values.push_back(attribute);
        } else {
            for (size_t start = 0;;) {
                const size_t end = attribute.find_first_of(delimiters, start);
                std::string part = attribute.substr(start, end == std::string::npos ? std::string::npos : end - start);
                // For a blank part the search gives npos, and the minimum turns that into the
                // part's full length, so the part becomes empty and is dropped below. With "," as
                // delimiter, "a, b" gives "a" and "b".
                part.erase(0, std::min(part.size(), part.find_first_not_of(' ')));
                values.push_back(part);
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        for (const std::string& v : values) {
            // With `cache` set, a name is reported only if CacheServer accepts it.
            if (v.empty() || (cache && !CacheServer(entry.typeCode, v))) continue;
            // A non-zero answer does not stop the listing; the answer to the last name reported is
            // what the caller sees.
            last = callback(v.c_str(), value);
            reported = true;
        }
    }
    return any;
}

// One element of the table filter. `hasOwner` tells a missing owner from an empty one: ".orders"
// asks for an empty owner, while "orders" leaves the owner open.
struct Patterns {
    std::string owner, table;
    bool hasOwner = false;
};

// Turns the user's "*" into the SQL wildcard. A pattern longer than the source allows is cut and
// ends in "%", so that it still matches the long name: CUSTOMERS with a maximum of 8 becomes
// CUSTOME%. A maximum of 0 means no limit.
std::string CutPattern(std::string part, int maximum) {
    for (char& ch : part)
        if (ch == '*') ch = '%';
    if (maximum > 0 && static_cast<int>(part.size()) > maximum) {
        part.resize(static_cast<size_t>(maximum));
        part.back() = '%';
    }
    return part;
}

// The next element of a table-name filter, from `at` on.
bool NextTablePattern(const std::string& filter, size_t& at, int maxOwner, int maxTable, Patterns& p) {
    while (at < filter.size() && (filter[at] == ' ' || filter[at] == ',')) ++at;
    if (at >= filter.size()) return false;
    size_t end = filter.find(',', at);
    if (end == std::string::npos) end = filter.size();
    const std::string element = filter.substr(at, end - at);
    // `at` is left on the comma, which the next call skips. From "ann.or*,items" the first call
    // takes owner "ann" with table "or%", the second just table "items".
    at = end;
    // A backslash takes precedence over a dot, so a name with dots can still be split where the
    // user means it.
    size_t split = element.find('\\');
    if (split == std::string::npos) split = element.find('.');
    // The caller reuses one object for the whole filter, so an owner from the element before must
    // be cleared.
    p = Patterns{};
    if (split != std::string::npos) {
        p.hasOwner = true;
        p.owner = CutPattern(element.substr(0, split), maxOwner);
        p.table = CutPattern(element.substr(split + 1), maxTable);
    } else {
        p.table = CutPattern(element, maxTable);
    }
    return true;
}

// The ODBC calls treat null as no restriction but "" as a value to match. The pointer belongs to
// `s`, which must outlive its use.
const char* OrNull(const std::string& s, bool present) { return present ? s.c_str() : nullptr; }

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int GetServers(SlotWord typeCode, SlotWord, NameCallback callback, SlotWord value) {
    if (typeCode == kTypeGeneric) return kErrBadArgument;
    const int t = FindTypeEntry(static_cast<int>(typeCode));
    if (t < 0) return kErrNoDataSource;
    if (!callback) return kErrBadArgument;
    int last = 0;
    bool reported = false;
    // Servers already known come first; ReportServerValues then adds those found in the data
    // sources.
    for (const std::string& s : CachedServers(static_cast<int>(typeCode))) {
        last = callback(s.c_str(), value);
        reported = true;
    }
    // A copy, so that the entry stays valid even if the driver's table changes during the
    // callbacks or the setup.
    const OdbcTypeEntry entry = Driver().types[static_cast<size_t>(t)];
    // When the first pass finds neither a server nor a data source with the attribute, the user is
    // asked to add one and the search runs once more. If that setup does not succeed, the call
    // fails without a second pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (ReportServerValues(entry, callback, value, true, last, reported) || reported) return last;
        if (attempt == 0 && !ConfigDataSource(nullptr, kOdbcAddDsn, entry.driverDescription, "")) return kErrGeneral;
    }
    return kErrNoDataSourceYet;
}

VLMR_EXPORT int GetSpecialCategories(SlotWord typeCode, SlotWord, NameCallback callback, SlotWord value) {
    if (typeCode != kTypeGeneric) return kErrBadArgument;
    if (const int r = RefreshDataSourceTable(); r != kOk) return r;
    int last = 0;
    // The list is copied so that a callback which leads to a refresh cannot invalidate the loop.
    // Each name is reported whatever the callback answers.
    const std::vector<OdbcTypeEntry> sources = Driver().dataSources;
    for (const OdbcTypeEntry& e : sources)
        if (callback) last = callback(e.displayName, value);
    return last;
}

VLMR_EXPORT int Configure(SlotWord typeCode, SlotWord, NameCallback callback, SlotWord value) {
    if (typeCode == kTypeGeneric) return ConfigDataSource(nullptr, kOdbcAddDsn, nullptr, nullptr) ? 0 : kErrBadArgument;
    const int t = FindTypeEntry(static_cast<int>(typeCode));
    if (t < 0) return kErrNoDataSource;
    const OdbcTypeEntry entry = Driver().types[static_cast<size_t>(t)];
    // Starts as the outcome of the setup; ReportServerValues gets it by reference, so once a
    // server is reported the callback's answer takes its place.
    int last = ConfigDataSource(nullptr, kOdbcAddDsn, entry.driverDescription, "") ? 0 : kErrBadArgument;
    bool reported = false;
    if (callback) ReportServerValues(entry, callback, value, false, last, reported);
    return last;
}

VLMR_EXPORT int GetCategories(OdbcConnection* c, NameCallback callback, SlotWord value) {
    if (!c || !callback) return kErrBadArgument;
    const std::vector<std::string> cached = CachedCategories(c);
    // A filled cache answers without asking the data source. A non-zero answer from the callback
    // ends the listing at once and is returned.
    if (!cached.empty()) {
        for (const std::string& name : cached)
            if (const int r = callback(name.c_str(), value); r != 0) return r;
        return kOk;
    }
    bool reported = false;
    auto report = [&](const std::string& name) {
        // The name is cached before the callback runs, so a later call can be served from the
        // cache.
        CacheCategory(c, name);
        reported = true;
        return callback(name.c_str(), value);
    };
    // In effect this admits kinds 0, 1 and 3 outside category mode 4; the others go straight to
    // the database name at the end.
    if (c->qualifierKind != 2 && c->qualifierKind != 4 && c->categoryMode != 4 &&
        (c->qualifierKind == 0 || c->qualifierKind == 1 || c->qualifierKind == 3)) {
        OdbcStatementSlot* slot = GetFreeStatementSlot(c);
        if (!slot) return kErrInvalidHandle;
        // The mark keeps the slot from being handed out again, so from here on each way out has to
        // release it.
        slot->useMark = 1;
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (FindStatementBlock(c, slot->statement, &dbc) < 0) {
            ReleaseStatementSlot(slot);
            return kErrNoCategory;
        }
        // Kind 0 uses owners as categories, the other two use qualifiers. A "%" in one argument
        // with empty strings in the others makes the catalogue call list just those names, which
        // are then read from column 2 or column 1.
        const bool owners = c->qualifierKind == 0;
        std::vector<std::optional<std::string>> rows;
        const int r = owners ? ListCatalogueColumn(slot->statement, dbc, "", "%", "", nullptr, 2, SIZE_MAX, rows)
                             : ListCatalogueColumn(slot->statement, dbc, "%", "", "", nullptr, 1, SIZE_MAX, rows);
        // The rows are copied by now, so the slot is released before the callbacks run and they
        // may use the connection themselves.
        ReleaseStatementSlot(slot);
        if (r != kOk) return r;
        if (c->unnamedRowsMark)
            if (const int a = report(PlaceholderCategory(c)); a != 0) return a;
        std::vector<std::string> names;
        for (const auto& row : rows)
            if (row && !row->empty()) names.push_back(*row);
        if (owners) names = OrderOwnerCategories(names, c->dataSourceUser);
        for (const std::string& n : names)
            if (const int a = report(n); a != 0) return a;
        // Mode 1 is undecided: the first listing that returns rows settles it as 2 for owners or 3
        // for qualifiers. The type entry gets the same value, so that it agrees with the
        // connection.
        if (!rows.empty() && c->categoryMode == 1) {
            c->categoryMode = owners ? 2 : 3;
            if (OdbcTypeEntry* e = MutableEntryForConnection(*c)) e->categoryMode = c->categoryMode;
        }
        // A source that lists no qualifier names still has the category it is working in, so that
        // one is offered.
        if (!owners && names.empty() && c->currentCategory[0])
            if (const int a = report(c->currentCategory); a != 0) return a;
    }
    // The last resort when nothing at all was reported.
    if (!reported && !c->databaseName.empty()) return report(c->databaseName);
    return kOk;
}

namespace {

// On input `length` is the buffer's size, on return the bytes written with the NUL, so "SALES"
// needs 6. A missing or short buffer gives length 0 and still kOk, so callers must look at the
// length.
int CopyCategory(const std::string& text, uint32_t* length, char* buffer) {
    if (!length) return kOk;
    if (buffer && *length >= text.size() + 1) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        *length = static_cast<uint32_t>(text.size() + 1);
    } else {
        *length = 0;
    }
    return kOk;
}

}  // namespace

VLMR_EXPORT int GetCurrentCat(OdbcConnection* c, uint32_t* length, char* buffer) {
    if (!c) return kOk;
    if (c->typeCode == kTypeGeneric) {
        // A generic connection has no current category, which is told by length 0 and an untouched
        // buffer.
        if (length) *length = 0;
        return kOk;
    }
    return CopyCategory(c->currentCategory, length, buffer);
}

VLMR_EXPORT int GetSpecialCurrentCat(OdbcConnection* c, uint32_t* length, char* buffer) {
    if (!c) return kOk;
    // For these connections the database name takes precedence over the stored category, provided
    // it is known.
    const ProductSubject s = SubjectOf(*c);
    if (!c->databaseName.empty() && (IsProductS68(s) || c->qualifierKind == 2 || IsGroupwareSqlType(s)))
        return CopyCategory(c->databaseName, length, buffer);
    return CopyCategory(c->currentCategory, length, buffer);
}

namespace {

int CategoryExists(OdbcConnection* c, const std::string& name, bool& exists) {
    exists = true;
    // The other modes have no list to check against, so every name passes.
    if (c->categoryMode != 2 && c->categoryMode != 3) return kOk;
    SQLHDBC dbc = SQL_NULL_HDBC;
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return kErrInvalidHandle;
    slot->useMark = 1;
    FindStatementBlock(c, slot->statement, &dbc);
    std::vector<std::optional<std::string>> rows;
    const std::string types = TableTypeList();
    const int r = c->categoryMode == 3
                      ? ListCatalogueColumn(slot->statement, dbc, "%", "", "", types.c_str(), 1, SIZE_MAX, rows)
                      : ListCatalogueColumn(slot->statement, dbc, "", "%", "", types.c_str(), 2, SIZE_MAX, rows);
    ReleaseStatementSlot(slot);
    // Set to false only now, so that a failed listing does not leave a claim that the name exists.
    // Names are compared exactly, case included.
    exists = false;
    for (const auto& row : rows) exists = exists || (row && *row == name);
    return r;
}

// Qualifiers are switched by connecting anew with another DATABASE value.
int SwitchDatabase(OdbcConnection* c, const std::string& name) {
    // Without a DATABASE attribute there is nothing to replace; success lets OpenCategory simply
    // record the name.
    if (!AttributeValue(c->connectString, "DATABASE")) return kOk;
    // The name becomes part of a connect string, so a value that cannot stand there is refused
    // before any connection is opened.
    if (!SafeConnectValue(name)) return kErrNoCategory;
    const std::string connect = ReplaceAttribute(c->connectString, "DATABASE", name);
    int inUse = 0;
    for (auto& b : c->pool)
        for (auto& s : b->slots) inUse += s->useMark != 0 ? 1 : 0;
    // Statements for each connection: 2 when the source states no limit, otherwise its limit up to
    // 2, so 1 stays 1 and 5 becomes 2.
    const int perBlock = c->activeStatements == 0 ? 2 : std::min(c->activeStatements, 2);
    std::vector<std::unique_ptr<OdbcConnectionBlock>> fresh;
    auto first = std::make_unique<OdbcConnectionBlock>();
    // The new connection is made while the old pool still stands, so a failure here leaves the
    // connection object as it was.
    if (const int r = ConnectBlock(first.get(), connect, true); r != kOk) return r == kErrAllocConnection ? kErrNoMemory : r;
    fresh.push_back(std::move(first));
    // One block is enough when its statements cover the slots in use; otherwise as many blocks as
    // before are wanted. With 2 statements for each, 3 slots in use and 2 old blocks, 2 are
    // opened.
    const size_t wantedBlocks = perBlock < inUse ? c->pool.size() : 1;
    while (fresh.size() < wantedBlocks) {
        auto more = std::make_unique<OdbcConnectionBlock>();
        // Only the first connection is required; the pool makes do with fewer blocks if a further
        // one fails.
        if (ConnectBlock(more.get(), connect, true) != kOk) break;
        fresh.push_back(std::move(more));
    }
    for (auto& b : fresh) AllocateStatements(b.get(), perBlock);
    // The old connections close only after the new ones are ready. Statement handles taken from
    // the old pool must not be used after this.
    for (auto& b : c->pool) DisconnectBlock(b.get());
    c->pool = std::move(fresh);
    c->connectString = connect;
    c->totalSlots = 0;
    for (auto& b : c->pool) c->totalSlots += static_cast<int32_t>(b->slots.size());
    // The source may know the user by another name in the new database, so it is asked again; if
    // it gives no answer, the earlier name remains.
    if (c->namingFlags & kNamingUserFromSource) {
        std::optional<std::string> user;
        if (GetInfoText(c->pool.front()->connection, SQL_USER_NAME, user) == kOk && user) c->dataSourceUser = *user;
    } else {
        c->dataSourceUser = c->userName;
    }
    return kOk;
}

}  // namespace

VLMR_EXPORT int OpenCategory(OdbcConnection* c, SlotWord check, const char* name) {
    if (!c || !name) return kErrBadArgument;
    const OdbcTypeEntry* entry = EntryForConnection(*c);
    const int kind = entry ? entry->kind : kKindDriver;
    // Connections of these kinds accept the call without checking or storing the name.
    if (kind == kKindFileDriver || kind == kKindSecondSpecial || kind == kKindGeneric || c->typeCode == kTypeGeneric)
        return kOk;
    const std::string wanted = name;
    if (check == 1) {
        bool exists = false;
        if (const int r = CategoryExists(c, wanted, exists); r != kOk) return r;
        if (!exists) return kErrNoCategory;
    }
    if (c->categoryMode == 4) return kOk;
    // These kinds cannot change category, so only the current name is accepted.
    if (c->qualifierKind == 2 || c->qualifierKind == 4) return wanted == c->currentCategory ? kOk : kErrNoCategory;
    if (c->categoryMode == 3) {
        // Spares a full reconnect when the wanted database is already open.
        if (wanted == c->currentCategory) return kOk;
        if (const int r = SwitchDatabase(c, wanted); r != kOk) return r;
    } else if (c->categoryMode == 2) {
        // With unnamed rows the list may lack the wanted name, as the placeholder comes from this
        // driver and not from the source, so the check is left out.
        if (!c->unnamedRowsMark) {
            SQLHDBC dbc = SQL_NULL_HDBC;
            OdbcStatementSlot* slot = GetFreeStatementSlot(c);
            if (!slot) return kErrInvalidHandle;
            slot->useMark = 1;
            FindStatementBlock(c, slot->statement, &dbc);
            std::vector<std::optional<std::string>> rows;
            const int r = ListCatalogueColumn(slot->statement, dbc, "", "%", "", nullptr, 2, SIZE_MAX, rows);
            ReleaseStatementSlot(slot);
            if (r != kOk) return r;
            bool listed = false;
            for (const auto& row : rows) listed = listed || (row && *row == wanted);
            // The connected user is accepted even when the source does not list that owner, and
            // without regard to case; other names must match a listed owner exactly.
            if (!listed && strcasecmp(wanted.c_str(), c->dataSourceUser.c_str()) != 0) return kErrNoCategory;
        }
    } else {
        return kOk;
    }
    // The placeholder is stored as an empty category, so that its starred text is not sent to the
    // source as an owner or qualifier.
    if (c->unnamedRowsMark && wanted == PlaceholderCategory(c)) c->currentCategory[0] = 0;
    else CopyField(c->currentCategory, wanted);
    return kOk;
}

VLMR_EXPORT int GetCategoryInfo(SlotWord flags, OdbcConnection* c, SlotWord, const char* table, NameCallback callback,
                                SlotWord value) {
    // Nothing is reported unless the flag with value 4 is set; that and missing arguments count as
    // success.
    if (!c || !(flags & 4) || !table || !callback) return kOk;
    const TableNameParts parts = SplitTableName(*c, "", table, 1);
    const std::string& owner = parts.owner;
    const std::string& name = parts.table;
    SQLHDBC dbc = SQL_NULL_HDBC;
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return kErrNoCategory;
    slot->useMark = 1;
    FindStatementBlock(c, slot->statement, &dbc);
    std::vector<std::optional<std::string>> rows;
    // Reads column 5 of SQLTables, the remarks, from at most one row. Empty name parts are passed
    // as null so that they do not restrict the search.
    const int r = ListCatalogueColumn(slot->statement, dbc, parts.qualifier.empty() ? nullptr : parts.qualifier.c_str(),
                                      owner.empty() ? nullptr : owner.c_str(), name.c_str(), nullptr, 5, 1, rows);
    ReleaseStatementSlot(slot);
    if (r != kOk) return r == kErrInvalidHandle ? kErrNoCategory : r;
    // The remark, cut to 80 characters, lives in a temporary, so the callback must copy what it
    // wants to keep. Without a remark the name of the database system is reported instead.
    if (!rows.empty() && rows.front() && !rows.front()->empty()) return callback(rows.front()->substr(0, 80).c_str(), value);
    if (!c->dbmsName.empty()) return callback(c->dbmsName.c_str(), value);
    return kOk;
}

namespace {

// One row as read by ListTables; the flags are false for a NULL column and for an empty one alike.
struct TableRow {
    std::string qualifier, owner, table;
    bool hasQualifier = false, hasOwner = false;
};

std::string TableDisplayName(const OdbcConnection* c, const TableRow& row) {
    // In mode 0 no category narrows the list, so the name itself carries qualifier and owner:
    // "db", "ann" and "t" with separator ":" give "db:ann.t".
    if (c->categoryMode == 0) {
        if (c->qualifierKind == 2) return row.table;
        if (!c->qualifierSeparator.empty() && !c->directoryMark && row.hasQualifier) {
            if (!row.qualifier.empty() && row.qualifier[0] == '[') return row.table;
            if (row.hasOwner) return row.qualifier + c->qualifierSeparator + row.owner + "." + row.table;
            return row.qualifier + c->qualifierSeparator + row.table;
        }
        return row.hasOwner ? row.owner + "." + row.table : row.table;
    }
    // Here the qualifier is already the category, so only the owner is put before the table.
    if (c->categoryMode == 3 && row.hasQualifier && row.hasOwner) return row.owner + "." + row.table;
    return row.table;
}

// One SQLTables listing into the slot's own row buffer; `seen` counts rows.
int ListTables(OdbcConnection* c, OdbcStatementSlot* slot, SQLHDBC dbc, const char* qualifier, const char* owner,
               const char* table, const int maxLengths[3], NameCallback callback, SlotWord value, size_t& seen,
               bool& stopped, int& answer) {
    DriverState& d = Driver();
    SQLHSTMT st = slot->statement;
    const std::string types = TableTypeList();
    auto fail = [&](SQLRETURN r, int fallback) {
        // The error is read before the statement is closed, because a later call on the handle
        // would discard its diagnostics. The fallback applies when the report yields no status of
        // its own.
        const int status = r == SQL_INVALID_HANDLE ? kErrInvalidHandle : ReportOdbcError(d.environment, dbc, st);
        CloseStatement(st);
        return status ? status : fallback;
    };
    SQLRETURN r = SQLTables(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(qualifier)), qualifier ? SQL_NTS : 0,
                            reinterpret_cast<SQLCHAR*>(const_cast<char*>(owner)), owner ? SQL_NTS : 0,
                            reinterpret_cast<SQLCHAR*>(const_cast<char*>(table)), table ? SQL_NTS : 0,
                            reinterpret_cast<SQLCHAR*>(const_cast<char*>(types.c_str())), SQL_NTS);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return fail(r, kErrListing);
    // Columns 1 (qualifier), 3 (table) and 2 (owner), each sized from the
    // column the driver describes, at least 144 bytes.
    const SQLUSMALLINT columns[3] = {1, 3, 2};
    size_t sizes[3] = {};
    for (int i = 0; i < 3; ++i) {
        SQLULEN size = 0;
        SQLSMALLINT sqlType = 0, scale = 0, nullable = 0, nameLength = 0;
        SQLCHAR columnName[64];
        if (SQLDescribeCol(st, columns[i], columnName, sizeof columnName, &nameLength, &sqlType, &size, &scale,
                           &nullable) != SQL_SUCCESS)
            size = 0;
        // The extra byte is for the NUL. A described size of 128 gives 144, 254 gives 255 and
        // 100000 gives 4097; a column that cannot be described gets 144.
        sizes[i] = std::max<size_t>(144, std::min<size_t>(size, 4096) + 1);
    }
    // The three fields lie one after the other in this buffer. It must have its final size before
    // the pointers below are taken and bound, as resizing could move it.
    slot->rowBuffer.assign(sizes[0] + sizes[1] + sizes[2], 0);
    slot->indicators.assign(3, 0);
    char* fields[3] = {reinterpret_cast<char*>(slot->rowBuffer.data()),
                       reinterpret_cast<char*>(slot->rowBuffer.data()) + sizes[0],
                       reinterpret_cast<char*>(slot->rowBuffer.data()) + sizes[0] + sizes[1]};
    // The limits arrive as qualifier, owner, table, while the fields are kept as qualifier, table,
    // owner, so the last two change places.
    const int lengthOf[3] = {maxLengths[0], maxLengths[2], maxLengths[1]};
    for (int i = 0; i < 3; ++i) {
        // A limit of 0 means the source has no such name part. Its column stays unbound and its
        // indicator stays NULL, so rows read as having none.
        if (lengthOf[i] == 0) continue;
        r = SQLBindCol(st, columns[i], SQL_C_CHAR, fields[i], static_cast<SQLLEN>(sizes[i]), &slot->indicators[static_cast<size_t>(i)]);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return fail(r, kErrBindColumn);
    }
    slot->boundBuffer = slot->rowBuffer.data();
    for (;;) {
        // Cleared before each fetch, so that a NULL or unbound column cannot show the text of the
        // row before.
        std::memset(slot->rowBuffer.data(), 0, slot->rowBuffer.size());
        for (SQLLEN& ind : slot->indicators) ind = SQL_NULL_DATA;
        r = SQLFetch(st);
        if (r == SQL_NO_DATA_FOUND) break;
        // A row that comes with a warning, such as a name that was cut, is passed over and not
        // counted.
        if (r == SQL_SUCCESS_WITH_INFO) continue;
        if (r != SQL_SUCCESS) return fail(r, kErrFetch);
        // Counted before the checks below, because GetTables uses the count to tell whether a
        // pattern matched anything.
        ++seen;
        TableRow row;
        row.hasQualifier = slot->indicators[0] != SQL_NULL_DATA && fields[0][0];
        row.table = fields[1];
        row.hasOwner = slot->indicators[2] != SQL_NULL_DATA && fields[2][0];
        if (row.hasQualifier) row.qualifier = fields[0];
        if (row.hasOwner) row.owner = fields[2];
        // "%" is the wildcard of the catalogue calls, so a table with it in its name is counted
        // but not reported.
        if (row.table.find('%') != std::string::npos) continue;
        // The statement is still open here and its slot marked as used, so a callback that needs a
        // statement must get another slot.
        answer = callback(TableDisplayName(c, row).c_str(), value);
        if (answer != 0) {
            stopped = true;
            break;
        }
    }
    CloseStatement(st);
    slot->boundBuffer = nullptr;
    return kOk;
}

}  // namespace

VLMR_EXPORT int GetTables(OdbcConnection* c, NameCallback callback, SlotWord value) {
    if (!c || !callback) return kErrBadArgument;
    const OdbcTypeEntry* entry = EntryForConnection(*c);
    // Without a type entry each name part is taken to allow 32 characters.
    const int maxLengths[3] = {entry ? entry->maxQualifierName : 32, entry ? entry->maxOwnerName : 32,
                               entry ? entry->maxTableName : 32};
    const int kind = entry ? entry->kind : kKindDriver;
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return kErrInvalidHandle;
    slot->useMark = 1;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (FindStatementBlock(c, slot->statement, &dbc) < 0) {
        ReleaseStatementSlot(slot);
        return kErrInvalidHandle;
    }
    std::string filter = c->tableNameFilter;
    if (filter == "*") filter.clear();

    std::string ownerRestriction, qualifierRestriction;
    bool restricted = false;
    const std::string unnamedName = !c->serverNameInfo.empty() ? c->serverNameInfo : c->dbmsName;
    const bool unrestricted = c->unnamedRowsMark && unnamedName == c->currentCategory;
    if (kind != kKindGeneric && !unrestricted) {
        // Mode 2 applies the category as owner and mode 3 as qualifier.
        if (c->categoryMode == 2) {
            ownerRestriction = c->currentCategory;
            restricted = true;
        } else if (c->categoryMode == 3) {
            qualifierRestriction = c->currentCategory;
        }
    }
    const char* qualifier = c->categoryMode == 3 && !qualifierRestriction.empty() && kind != kKindGeneric
                                ? qualifierRestriction.c_str()
                                : nullptr;
    size_t seen = 0;
    bool stopped = false;
    int answer = 0;
    int status = kOk;
    // Runs one listing and tells whether to go on; a failure or a callback that stopped ends the
    // work. The outcome stays in `status` and `answer`.
    auto list = [&](const char* owner, const char* table) {
        status = ListTables(c, slot, dbc, qualifier, owner, table, maxLengths, callback, value, seen, stopped, answer);
        return status == kOk && !stopped;
    };
    if (filter.empty()) {
        list(restricted ? ownerRestriction.c_str() : nullptr, nullptr);
    } else {
        size_t at = 0;
        Patterns p;
        bool going = true;
        while (going && NextTablePattern(filter, at, maxLengths[1], maxLengths[2], p)) {
            // Inside an owner category an element without a table part would list the whole
            // category, so it is skipped.
            if (p.table.empty() && restricted) continue;
            // The category's owner overrides the one in the filter: "ann.t*" in category BOB lists
            // BOB's tables that match "t%".
            const std::string owner = restricted ? ownerRestriction : p.owner;
            going = list(OrNull(owner, restricted || p.hasOwner), OrNull(p.table, !p.table.empty()));
        }
        // A filter that matched no row at all is dropped, and the category is listed in full
        // instead of appearing empty.
        if (going && status == kOk && seen == 0) list(restricted ? ownerRestriction.c_str() : nullptr, nullptr);
    }
    ReleaseStatementSlot(slot);
    // An error takes precedence; otherwise the caller gets the callback's last answer, which is 0
    // when no table was reported.
    return status != kOk ? status : answer;
}

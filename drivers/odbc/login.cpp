// DBLogin and DBLogout: from the engine's login request to an open ODBC
// connection with its statement pool and what the data source can do.
#include <cstring>

#include "LQODBC_ids.h"
#include "QENGRS_ids.h"
#include "odbc_driver.h"
#include "odbc_slots.h"

namespace lqodbc {
namespace {

// The engine's buffers of a connection record.
constexpr size_t kUserBuffer = 41;
// These sizes are a contract with the caller of DBLogin: Login writes the settled password, server
// text and description back into the caller's buffers, bounded by nothing but these constants.
constexpr size_t kPasswordBuffer = 32;
constexpr size_t kServerBuffer = 261;
constexpr size_t kDescriptionBuffer = 565;

void CopyOut(char* out, size_t size, const std::string& text) { CopyText(out, size, text.c_str()); }

struct ServerParts {
    std::string server, database, attributes;
};

// Cuts at the first two separators; further ones stay in the attributes. With "|" as separator,
// "srv|db|A=1|B=2" gives "srv", "db" and "A=1|B=2". Missing parts stay empty.
ServerParts SplitServerText(const std::string& text, const std::string& separator) {
    ServerParts p;
    // Searching for an empty separator would match at position 0 and leave the server empty.
    if (separator.empty()) {
        p.server = text;
        return p;
    }
    const size_t a = text.find(separator);
    p.server = text.substr(0, a);
    if (a == std::string::npos) return p;
    const size_t b = text.find(separator, a + separator.size());
    // For "srv|db|x" the separators are at 3 and 6, so the database has 6 - 3 - 1 = 2 characters.
    p.database = text.substr(a + separator.size(), b == std::string::npos ? std::string::npos : b - a - separator.size());
    if (b != std::string::npos) p.attributes = text.substr(b + separator.size());
    return p;
}

// An empty user or password is left out altogether rather than sent as an attribute without a
// value.
std::string CredentialAttributes(const std::string& user, const std::string& password) {
    std::string s;
    if (!user.empty()) s += "UID=" + BraceValue(user) + ";";
    if (!password.empty()) s += "PWD=" + BraceValue(password) + ";";
    return s;
}

// Whether one of the values of a server attribute (split at up to three
// delimiters) equals the server.
bool ServerMatches(const std::string& value, const std::string& delimiters, const std::string& server) {
    if (value.empty()) return false;
    // The whole value is compared first, so a server name that itself contains a delimiter can
    // still match.
    if (value == server) return true;
    if (delimiters.empty()) return false;
    size_t start = 0;
    for (;;) {
        // A single character out of the delimiters ends a part. With ",", the value "tcp,
        // srv1,1433" is tried as "tcp", "srv1" and "1433"; leading blanks are dropped and case
        // counts.
        const size_t end = value.find_first_of(delimiters, start);
        std::string part = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        if (part == server) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Carries the login from step to step. ChooseDataSource and BuildConnectString change the parts in
// place, so a second connect attempt starts from what the first one left. The field requested is a
// data source named in the login; dataSource is the one chosen.
struct LoginWork {
    int argumentType = 0;
    OdbcTypeEntry* entry = nullptr;
    std::string user, password, server, database, attributes, requested, dataSource;
    bool separatorGiven = false;  // the server text had more than one part
};

// Step 5: which named data source the login uses.
int ChooseDataSource(OdbcConnection* c, LoginWork& w) {
    DriverState& d = Driver();
    if (c->typeCode == kTypeGeneric) {
        // For this type the database part of the server text names the data source and wins over a
        // name from the attributes. Login writes the server text back in that same form.
        const std::string name = !w.database.empty() ? w.database : w.requested;
        const int i = name.empty() ? -1 : FindDataSourceEntry(name);
        if (i < 0) return kErrNoDataSource;
        // Replaces the type entry set by Login with the data source's own entry.
        w.entry = &d.dataSources[static_cast<size_t>(i)];
        w.dataSource = w.entry->displayName;
        CopyField(c->currentCategory, w.dataSource);
        return kOk;
    }
    const bool special = (c->typeCode >= 204 && c->typeCode <= 207) || c->typeCode == 212;
    const std::string separator = EngineString(IDS_SERVER_TEXT_SEPARATOR);
    // A text of fields: the setting that holds a source's server, the delimiters inside that
    // setting, and the setting that holds its database.
    const std::string tmpl = ReadConnectSetting(w.entry->displayName);
    const std::string fieldSeparator = OwnString(IDS_ODBC_FIELD_SEPARATOR);
    // The second pass exists for a driver without any data source: the first pass then asks for
    // one to be added, and the list is read again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::vector<std::string> sources = DataSourcesOfDriver(w.entry->driverDescription);
        bool walked = false;
        if (special && !w.separatorGiven) {
            // Drops everything up to the first colon, so "A:SRV" becomes "SRV". With a server text
            // of one part, these types take the driver's first data source without comparing.
            if (const size_t colon = w.server.find(':'); colon != std::string::npos) w.server.erase(0, colon + 1);
            walked = true;
            if (!sources.empty()) w.dataSource = sources.front();
        } else if (!w.requested.empty()) {
            // A source named in the login is taken without looking it up in the list; if it does
            // not exist, the connect itself fails.
            w.dataSource = w.requested;
            return kOk;
        } else if ((!w.server.empty() || !w.database.empty()) && !tmpl.empty()) {
            walked = true;
            const std::string serverKey = GetSettingField(tmpl, 1, fieldSeparator);
            const std::string delimiters = GetSettingField(tmpl, 2, fieldSeparator).substr(0, 3);
            const std::string databaseKey = GetSettingField(tmpl, 3, fieldSeparator);
            // Without a setting to compare with, the part cannot select a source. It is cleared,
            // so it counts as matching below and is not sent to the driver either.
            if (serverKey.empty()) w.server.clear();
            if (databaseKey.empty()) w.database.clear();
            for (const std::string& s : sources) {
                // Set before the tests, so the last source of the list stays chosen when none
                // fits.
                w.dataSource = s;
                const bool serverOk =
                    w.server.empty() || ServerMatches(ReadDataSourceSetting(s, serverKey), delimiters, w.server);
                const bool databaseOk = w.database.empty() || ReadDataSourceSetting(s, databaseKey) == w.database;
                if (serverOk && databaseOk) break;
            }
            // Copied after the clearing above, so the connection keeps the names that were really
            // used.
            CopyField(c->currentCategory, w.database);
            CopyField(c->serverName, w.server);
        } else {
            walked = true;
            if (!sources.empty()) w.dataSource = sources.front();
        }
        if (!walked || !sources.empty()) return kOk;
        if (attempt == 0 && !ConfigDataSource(nullptr, kOdbcAddDsn, w.entry->driverDescription, ""))
            return kErrNoDataSource;
    }
    // Reached when adding a data source reported success but the second reading still found none.
    return kErrNoDataSourceYet;
}

// Step 6.
std::string BuildConnectString(const OdbcConnection* c, LoginWork& w) {
    std::string s;
    // The connect string has one of three heads: the server as the data source for type 206, the
    // driver itself for drivers whose description contains the configured text, or the chosen data
    // source. The driver form needs that text to be non-empty.
    if (c->typeCode == 206 && !w.server.empty()) s = "DSN=" + BraceValue(w.server) + ";";
    else if (ContainsNoCase(w.entry->driverDescription, OwnString(IDS_ODBC_GROUPWARE_SQL)) &&
             !OwnString(IDS_ODBC_GROUPWARE_SQL).empty())
        s = "Driver=" + BraceValue(w.entry->driverDescription) + ";";
    else s = "DSN=" + BraceValue(w.dataSource) + ";";
    s += CredentialAttributes(w.user, w.password);
    // Taken out of the attributes so that SRVR is not sent twice. A server from the server text
    // wins over the one given here.
    if (std::optional<std::string> srvr = AttributeValue(w.attributes, "SRVR")) {
        w.attributes = RemoveAttributes(w.attributes, {"SRVR"});
        if (w.server.empty()) w.server = *srvr;
    }
    if (!w.server.empty() && c->typeCode != kTypeGeneric) s += "SRVR=" + BraceValue(w.server) + ";";
    // The attribute part of the server text is the user's own and goes on unchanged.
    s += w.attributes;
    return s;
}

// Reads into an unsigned value and converts it. The output is written even when the call fails, so
// callers must test the result before they use the number.
int InfoNumber(SQLHDBC dbc, SQLUSMALLINT item, int32_t& out) {
    uint32_t v = 0;
    const int r = GetInfoNumber(dbc, item, v);
    out = static_cast<int32_t>(v);
    return r;
}

// A missing text becomes an empty one, so callers have one case to test.
int InfoText(SQLHDBC dbc, SQLUSMALLINT item, std::string& out) {
    std::optional<std::string> t;
    const int r = GetInfoText(dbc, item, t);
    out = t.value_or("");
    return r;
}

void SetDriverOptions(OdbcConnection* c, SQLHDBC dbc) {
    if (IsKelvo(SubjectOf(*c))) return;
    const std::string a = OwnString(IDS_ODBC_OPTION_1041), b = OwnString(IDS_ODBC_OPTION_1042);
    // Option 1042 is set if the driver accepted 1041. Neither result reaches the caller, so a
    // driver that refuses them does not stop the login.
    const SQLRETURN r = SQLSetConnectOption(dbc, 1041, reinterpret_cast<SQLULEN>(a.c_str()));
    if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) SQLSetConnectOption(dbc, 1042, reinterpret_cast<SQLULEN>(b.c_str()));
}

// Step 19: what the data source can do.
int QueryCapabilities(OdbcConnection* c, OdbcTypeEntry* entry, DataSourceTypeRecord* record, SQLHDBC dbc) {
    const ProductSubject subject = SubjectOf(*c);
    int r;
    int32_t maxQualifier = 0, maxOwner = 0, maxTable = 0, maxColumn = 0;
    // The first failing question ends the method. Login then fails too, and DBLogin frees the
    // half-filled connection.
    if ((r = InfoNumber(dbc, SQL_IDENTIFIER_CASE, c->identifierCase)) != kOk) return r;
    if ((r = InfoNumber(dbc, SQL_QUOTED_IDENTIFIER_CASE, c->quotedIdentifierCase)) != kOk) return r;
    // Must follow both questions, which would overwrite it. The value is not SQL_IC_SENSITIVE, so
    // MatchKeyFields compares names of these sources without regard to case.
    if (IsProductS70OrS72(subject)) c->identifierCase = c->quotedIdentifierCase = 1;
    if ((r = InfoNumber(dbc, SQL_ODBC_SQL_CONFORMANCE, c->sqlConformance)) != kOk) return r;
    if ((r = InfoNumber(dbc, SQL_ODBC_API_CONFORMANCE, c->apiConformance)) != kOk) return r;
    if ((r = InfoNumber(dbc, SQL_CURSOR_COMMIT_BEHAVIOR, c->cursorCommitBehaviour)) != kOk) return r;
    if ((r = InfoNumber(dbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, c->cursorRollbackBehaviour)) != kOk) return r;
    if ((r = InfoNumber(dbc, SQL_TXN_CAPABLE, c->transactionCapable)) != kOk) return r;
    SQLULEN isolation = 0;  // the driver manager writes a whole SQLULEN
    // Any result other than plain success falls back to 2, the value Login sets beforehand.
    c->isolation = SQLGetConnectOption(dbc, SQL_TXN_ISOLATION, &isolation) == SQL_SUCCESS ? static_cast<int32_t>(isolation) : 2;
    if ((r = InfoNumber(dbc, SQL_MAX_COLUMN_NAME_LEN, maxColumn)) != kOk) return r;
    if (IsProductS68(subject) && maxColumn < 32) maxColumn = 32;
    if ((r = InfoNumber(dbc, SQL_MAX_OWNER_NAME_LEN, maxOwner)) != kOk) return r;
    // A non-zero length means that the source knows owners; SettleCategories reads this flag to
    // decide whether to list them.
    if (maxOwner != 0) c->namingFlags |= kNamingOwners;
    if ((r = InfoNumber(dbc, SQL_MAX_QUALIFIER_NAME_LEN, maxQualifier)) != kOk) return r;
    if ((r = InfoNumber(dbc, SQL_MAX_TABLE_NAME_LEN, maxTable)) != kOk) return r;
    // Replaces the provisional 1 set by Login. It stays 0 when the source allows no qualifier
    // names or calls them by a blank term; "Directory" gives 2, "Database" 3 and other terms 1.
    c->qualifierKind = 0;
    if (maxQualifier != 0) {
        std::string term;
        if ((r = InfoText(dbc, SQL_QUALIFIER_TERM, term)) != kOk) return r;
        const std::string upper = Upper(term);
        if (upper == "DIRECTORY") {
            c->qualifierKind = 2;
            c->directoryMark = 1;
        } else if (upper == "DATABASE") {
            c->qualifierKind = 3;
        } else if (term.find_first_not_of(' ') != std::string::npos) {
            c->qualifierKind = 1;
        }
    }
    // Copied after the correction of the column limit, so QueryNamesAndTypes works with the
    // corrected number.
    if (entry) {
        entry->identifierCase = c->identifierCase;
        entry->quotedIdentifierCase = c->quotedIdentifierCase;
        entry->maxColumnName = maxColumn;
        entry->maxOwnerName = maxOwner;
        entry->maxQualifierName = maxQualifier;
        entry->maxTableName = maxTable;
    }
    // The general limit for column names. QueryNamesAndTypes lowers it for some value types
    // afterwards, so this must run first.
    if (record && maxColumn > 0)
        for (TypeCapability& cap : record->capabilities) cap.defineLimit = static_cast<uint32_t>(maxColumn);
    if ((r = InfoText(dbc, SQL_DRIVER_NAME, c->driverName)) != kOk) return r;
    c->driverName = Upper(c->driverName);
    if ((r = InfoText(dbc, SQL_DRIVER_VER, c->driverVersion)) != kOk) return r;
    // Catalogue patterns only: a driver that cannot say leaves names unescaped.
    InfoText(dbc, SQL_DRIVER_ODBC_VER, c->driverOdbcVersion);
    InfoText(dbc, SQL_SEARCH_PATTERN_ESCAPE, c->searchEscape);
    if ((r = InfoText(dbc, SQL_SERVER_NAME, c->serverNameInfo)) != kOk) return r;
    // An empty server name is filled from the settled connect string: the host if there is one,
    // else the data source name.
    if (c->serverNameInfo.empty()) {
        if (auto host = AttributeValue(c->connectString, "HOST")) c->serverNameInfo = *host;
        else if (auto dsn = AttributeValue(c->connectString, "DSN")) c->serverNameInfo = *dsn;
    }
    // Without a user the DBMS name takes its place. Description recognises this case by the two
    // being equal, and QueryNamesAndTypes replaces the name if the source reports a user.
    if (!c->userName[0]) CopyField(c->userName, c->dbmsName);
    std::string keywords;
    if ((r = InfoText(dbc, SQL_KEYWORDS, keywords)) != kOk) return r;
    c->keywords.clear();
    // Splits at commas: "A,B" gives two words. A trailing comma adds an empty word, which is why
    // the position may equal the length.
    for (size_t at = 0; !keywords.empty() && at <= keywords.size();) {
        const size_t comma = keywords.find(',', at);
        c->keywords.push_back(keywords.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if ((r = InfoText(dbc, SQL_DBMS_VER, c->dbmsVersion)) != kOk) return r;
    if ((r = InfoText(dbc, SQL_DATABASE_NAME, c->databaseName)) != kOk) return r;
    // Gives SettleCategories a non-empty name to use as the current category.
    if (c->databaseName.empty()) c->databaseName = "DATABASE";
    return kOk;
}

// Steps 20 and 21 (the part that reads names and types).
int QueryNamesAndTypes(OdbcConnection* c, OdbcTypeEntry* entry, DataSourceTypeRecord* record, SQLHDBC dbc) {
    const ProductSubject subject = SubjectOf(*c);
    int r;
    // ODBC versions start with two digits, so comparing them as text works: "05" is below "07" and
    // "10" is above it. QueryCapabilities must have read the version before.
    const bool informix7 = ContainsNoCase(c->dbmsName, "INFORMIX") && c->dbmsVersion.substr(0, 2) >= "07";
    if (informix7 || IsProductS72(subject)) {
        c->namingFlags |= kNamingPseudoColumn;
        c->separateIndexMark = 1;
    } else if (ContainsNoCase(c->dbmsName, "ORACL")) {
        c->namingFlags |= kNamingPseudoColumn;
    }
    std::string user;
    if ((r = InfoText(dbc, SQL_USER_NAME, user)) != kOk) return r;
    if (!user.empty()) {
        CopyField(c->userName, user);
        c->namingFlags |= kNamingUserFromSource;
    }
    // The fallback already holds at least the DBMS name if QueryCapabilities found no user.
    c->dataSourceUser = user.empty() ? std::string(c->userName) : user;
    if ((r = InfoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR, c->quote)) != kOk) return r;
    // ODBC reports a single blank when a source does not support quoted identifiers; an empty text
    // stands for that from here on.
    if (c->quote == " ") c->quote.clear();
    if (c->qualifierKind != 0) {
        if ((r = InfoText(dbc, SQL_QUALIFIER_NAME_SEPARATOR, c->qualifierSeparator)) != kOk) return r;
        if (ContainsNoCase(c->dbmsName, "ORACLE")) c->qualifierSeparator.clear();
    }
    // Copied after both corrections above, so the type's entry holds the same texts as the
    // connection.
    if (entry) {
        CopyField(entry->quote, c->quote);
        CopyField(entry->qualifierSeparator, c->qualifierSeparator);
    }
    const SQLUSMALLINT masks[] = {SQL_CONVERT_FUNCTIONS, SQL_NUMERIC_FUNCTIONS, SQL_STRING_FUNCTIONS, 0,
                                  SQL_TIMEDATE_FUNCTIONS, SQL_TIMEDATE_ADD_INTERVALS, SQL_TIMEDATE_DIFF_INTERVALS};
    for (size_t i = 0; i < std::size(masks); ++i) {
        // The 0 keeps the positions of the masks in line; element 3 is not asked for and keeps the
        // 0xffff set by Login.
        if (masks[i] == 0) continue;
        if ((r = GetInfoNumber(dbc, masks[i], c->functionMasks[i])) != kOk) return r;
    }
    // Must follow the loop, which would overwrite the added bit.
    if (IsInformix(subject)) c->functionMasks[1] |= 1;
    const SQLUSMALLINT conversions[] = {SQL_CONVERT_DATE, SQL_CONVERT_TIME, SQL_CONVERT_TIMESTAMP};
    for (size_t i = 0; i < std::size(conversions); ++i)
        if (GetInfoNumber(dbc, conversions[i], c->convertMasks[i]) != kOk) c->convertMasks[i] = 0;

    // Type rows: text, number, timestamp, date, time, bit, long binary, long text.
    OdbcConnectionBlock* block = c->pool.front().get();
    const int32_t maxColumn = entry && entry->maxColumnName ? entry->maxColumnName : 32;
    // Null stands both for a type the source does not have and for a failed query, so either one
    // leads to the fallbacks below.
    auto row = [&](SQLSMALLINT type) -> std::unique_ptr<TypeInfoRow> {
        auto out = std::make_unique<TypeInfoRow>();
        return GetTypeInfoRow(block, type, *out) == kOk ? std::move(out) : nullptr;
    };
    // Lowers the column name limit of one value type: a maximum of 32 and a cut of 7 give 25. The
    // result is at least 1, however short the source's names are.
    auto nameLength = [&](int valueType, int32_t cut) {
        if (record) record->capabilities[valueType].defineLimit = static_cast<uint32_t>(std::max(maxColumn - cut, 1));
    };
    // The first of these types that the source has becomes the number row; the rest are not asked
    // for.
    for (SQLSMALLINT t : {SQL_DOUBLE, SQL_FLOAT, SQL_DECIMAL, SQL_NUMERIC, SQL_REAL})
        if (!c->typeRows[1] && (c->typeRows[1] = row(t))) break;
    // Rows and flags have different orders: the bit row is number 5, but its flag is number 0. A
    // missing type gets the shorter name limit instead.
    if ((c->typeRows[5] = row(SQL_BIT))) c->typeFlags[0] = 1;
    else nameLength(5, 7);
    if ((c->typeRows[3] = row(SQL_DATE))) c->typeFlags[1] = 1;
    else nameLength(2, 6);
    if ((c->typeRows[4] = row(SQL_TIME))) c->typeFlags[2] = 1;
    else nameLength(3, 6);
    if ((c->typeRows[2] = row(SQL_TIMESTAMP))) {
        c->typeFlags[3] = 1;
        // A timestamp can stand in for a missing date or time, so this must come after both were
        // asked for. Their flags stay as they were, which still tells a real type from a borrowed
        // row.
        if (!c->typeRows[3]) c->typeRows[3] = std::make_unique<TypeInfoRow>(*c->typeRows[2]);
        if (!c->typeRows[4]) c->typeRows[4] = std::make_unique<TypeInfoRow>(*c->typeRows[2]);
    }
    if (!(c->typeRows[0] = row(SQL_VARCHAR))) c->typeRows[0] = row(SQL_CHAR);
    if (c->typeRows[0]) {
        // Capped before the copy below, so a number row borrowed from the text row gets the cap as
        // well.
        c->typeRows[0]->precision = std::min(c->typeRows[0]->precision, 255);
        if (record) record->capabilities[1].maxLength = static_cast<uint32_t>(c->typeRows[0]->precision);
    }
    // Noted before the number row can be borrowed from text, so it records whether the source has
    // a number type of its own.
    if (entry) entry->numericMark = c->typeRows[1] ? 1 : 0;
    if (!c->typeRows[1] && c->typeRows[0]) c->typeRows[1] = std::make_unique<TypeInfoRow>(*c->typeRows[0]);
    const bool kelvo = IsKelvo(subject);
    if ((c->typeRows[6] = row(kelvo ? static_cast<SQLSMALLINT>(-98) : static_cast<SQLSMALLINT>(SQL_LONGVARBINARY)))) {
        c->typeFlags[4] = 1;
        c->typeRows[6]->precision = std::min(c->typeRows[6]->precision, 1000000000);
        nameLength(6, 6);
    } else if (record) {
        // Provisional: the long text step below allows the type again if long text can take its
        // place.
        record->capabilities[6].storable = 0;
    }
    if ((c->typeRows[7] = row(SQL_LONGVARCHAR))) {
        c->typeFlags[5] = 1;
        // Without long binary, long text carries these values, under the shorter name limit.
        if (!c->typeRows[6] && record) {
            record->capabilities[6].storable = 1;
            nameLength(6, 6);
        }
    } else if (record) {
        record->capabilities[4].storable = 0;
    }
    if (entry) {
        // Stored for the type once the flags are complete. The qualifier kind written next is
        // provisional, as SettleCategories may still change it.
        std::memcpy(entry->typeFlags, c->typeFlags, sizeof c->typeFlags);
        entry->qualifierKind = c->qualifierKind;
    }
    return kOk;
}

// The field rows counts what was listed, names holds the non-empty ones and unnamed tells that
// others came too. A source without tables can so be told from one whose tables have no owner.
struct OwnerListing {
    int status = kOk;
    size_t rows = 0;
    std::vector<std::string> names;
    bool unnamed = false;
};

OwnerListing ListNames(OdbcConnection* c, bool qualifiers, size_t maxRows) {
    OwnerListing l;
    SQLHDBC dbc = SQL_NULL_HDBC;
    OdbcStatementSlot* slot = CatalogueSlot(c, &dbc);
    if (!slot) {
        l.status = kErrInvalidHandle;
        return l;
    }
    std::vector<std::optional<std::string>> values;
    const std::string types = TableTypeList();
    // The "%" stands in the place of the names wanted: qualifiers are read from column 1 of the
    // result, owners from column 2.
    l.status = qualifiers ? ListCatalogueColumn(slot->statement, dbc, "%", "", "", types.c_str(), 1, maxRows, values)
                          : ListCatalogueColumn(slot->statement, dbc, "", "%", "", types.c_str(), 2, maxRows, values);
    // The first statement of the catalogue connection is kept for such calls. Any other slot was
    // borrowed and must go back, or it would stay in use.
    if (slot != (c->catalogue && !c->catalogue->slots.empty() ? c->catalogue->slots.front().get() : nullptr))
        ReleaseStatementSlot(slot);
    l.rows = values.size();
    for (const auto& v : values) {
        if (v && !v->empty()) l.names.push_back(*v);
        else l.unnamed = true;
    }
    return l;
}

// Step 22.
void SettleCategories(OdbcConnection* c, OdbcTypeEntry* entry) {
    const int kind = entry ? entry->kind : kKindDriver;
    // Below zero the type's entry gets the same mode as the connection; one kind below stores 2
    // for the type and 0 for the connection.
    int typeMode = -1;
    // Sets mode 2 if owners are listed. A listing that succeeds without rows gives mode 1, while a
    // failed one or one without names gives 4.
    auto owners = [&]() {
        const OwnerListing o = ListNames(c, false, 100);
        if (o.status == kErrUnsupported || o.status != kOk || o.rows == 0 || o.names.empty()) {
            c->categoryMode = (o.status == kOk && o.rows == 0) ? 1 : 4;
            CopyField(c->currentCategory, c->userName);
            return false;
        }
        CopyField(c->currentCategory, c->userName);
        c->categoryMode = 2;
        c->namingFlags |= kNamingOwners;
        if (o.unnamed) c->unnamedRowsMark = 1;
        return true;
    };
    // The tests by type and kind come first and override the qualifier kind that the source
    // reported.
    if (c->typeCode == kTypeGeneric || kind == kKindGeneric) {
        c->categoryMode = 0;
        c->qualifierKind = 4;
    } else if (kind == kKindFileDriver) {
        // A category set while the data source was chosen is kept.
        if (!c->currentCategory[0]) CopyField(c->currentCategory, c->databaseName);
        c->categoryMode = 0;
    } else if (kind == kKindSecondSpecial) {
        if (!c->currentCategory[0]) CopyField(c->currentCategory, c->databaseName);
        c->categoryMode = 0;
        typeMode = 2;
        c->qualifierKind = 2;
    } else if (c->qualifierKind == 2) {
        c->namingFlags |= kNamingQualifiers;
        CopyField(c->currentCategory, c->databaseName);
        // With owners the database stays the category in mode 3; without them the user replaces
        // it, in mode 4.
        if (c->namingFlags & kNamingOwners) {
            c->categoryMode = 3;
        } else {
            CopyField(c->currentCategory, c->dataSourceUser);
            c->categoryMode = 4;
        }
    } else if (c->qualifierKind == 0) {
        if (!(c->namingFlags & kNamingOwners)) {
            CopyField(c->currentCategory, c->userName);
            c->categoryMode = 4;
        } else {
            owners();
        }
    } else {
        // For these two types the list is not asked for. The result stays successful and empty, so
        // they take the last branch below.
        const bool listQualifiers = c->typeCode != 205 && c->typeCode != 212;
        OwnerListing q;
        if (listQualifiers) q = ListNames(c, true, 100);
        if (q.status != kOk) {
            CopyField(c->currentCategory, c->databaseName);
            c->categoryMode = 4;
        } else if (!q.names.empty()) {
            // The last qualifier listed becomes the current category.
            CopyField(c->currentCategory, q.names.back());
            c->namingFlags |= kNamingQualifiers;
            c->categoryMode = 3;
            if (q.unnamed) c->unnamedRowsMark = 1;
            // Owners are an extra here: if they cannot be listed, the mode stays 3 and the flag is
            // not added.
            const OwnerListing o = ListNames(c, false, 100);
            if (o.status == kOk && !o.names.empty()) c->namingFlags |= kNamingOwners;
        } else {
            // The source has a term for qualifiers but listed none by name, so it is treated as
            // having none and owners are tried instead.
            c->qualifierKind = 0;
            const OwnerListing o = ListNames(c, false, 100);
            if (o.status == kOk && !o.names.empty()) {
                CopyField(c->currentCategory, c->userName);
                c->categoryMode = 2;
                c->namingFlags |= kNamingOwners;
                if (o.unnamed) c->unnamedRowsMark = 1;
            } else {
                CopyField(c->currentCategory, c->databaseName);
                // Mode 1 needs two empty results: no qualifier rows and an owner listing that
                // succeeded without rows.
                c->categoryMode = o.status == kOk && o.rows == 0 && q.rows == 0 ? 1 : 4;
            }
        }
    }
    // Comes last because the branches above may change the qualifier kind.
    if (entry) {
        entry->categoryMode = typeMode >= 0 ? typeMode : c->categoryMode;
        entry->qualifierKind = c->qualifierKind;
    }
}

// The kinds are tested before the names. A user name equal to the DBMS name means that no user was
// found, and the text then says what the login is connected to.
std::string Description(const OdbcConnection* c, const OdbcTypeEntry* entry, const LoginWork& w) {
    const std::string sep = EngineString(IDS_CONNECTION_SEPARATOR);
    const int kind = entry ? entry->kind : kKindDriver;
    if (c->typeCode == kTypeGeneric) return std::string(c->userName) + sep + c->dataSourceName;
    if (kind == kKindGeneric) {
        std::string name;
        InfoText(c->pool.front()->connection, SQL_DATA_SOURCE_NAME, name);
        // The status of the question is not used; an empty name falls back to the server name.
        return std::string(c->userName) + sep + (name.empty() ? c->serverName : name);
    }
    if (kind == kKindFileDriver) return c->dbmsName + sep + w.database;
    if (kind == kKindSecondSpecial) {
        // Leaves the last part of a path: "C:\DATA\SALES" is shown as "SALES".
        const size_t cut = w.database.find_last_of("\\:");
        return std::string(c->userName) + sep + (cut == std::string::npos ? w.database : w.database.substr(cut + 1));
    }
    if (c->dbmsName == c->userName) return OwnString(IDS_ODBC_CONNECTED_TO) + " " + c->dbmsName;
    return std::string(c->userName) + sep + c->serverName;
}

// Used for logout and for a login that failed at some step, so it has to cope with a partly built
// connection. The blocks are disconnected before the delete destroys them.
void FreeConnection(OdbcConnection* c) {
    if (!c) return;
    ForgetConnectionCategories(c);
    DisconnectBlock(c->catalogue.get());
    for (auto& b : c->pool) DisconnectBlock(b.get());
    delete c;
}

// Runs the whole login on a connection that DBLogin owns, so error returns need no clean-up here.
// The user, password and server buffers are input and output: the server text is read first and
// overwritten after the connect.
int Login(OdbcConnection* c, LoginWork& w, char* user, char* password, char* server, char* description,
          DataSourceTypeRecord* record) {
    DriverState& d = Driver();
    const std::string separator = EngineString(IDS_SERVER_TEXT_SEPARATOR);
    auto first = std::make_unique<OdbcConnectionBlock>();
    if (SQLAllocConnect(d.environment, &first->connection) != SQL_SUCCESS) return kErrNoMemory;
    // Goes into the pool at once, so FreeConnection finds the handle if a later step fails.
    c->pool.push_back(std::move(first));
    SQLHDBC dbc = c->pool.front()->connection;

    std::string connect;
    if (w.argumentType < 200) {
        if (d.dataSources.empty()) RefreshDataSourceTable();
        // Types below 200 count through the data source table from 100: type 103 is index 3. For
        // types below 100 the index is meaningless, and the next test rejects them before it is
        // used.
        const size_t index = static_cast<size_t>(w.argumentType - 100);
        if (w.argumentType < 100 || index >= d.dataSources.size()) return kErrNoDataSource;
        w.entry = &d.dataSources[index];
        w.dataSource = w.entry->displayName;
        // The server text is not split in this case; it is added unchanged as connect attributes.
        connect = "DSN=" + BraceValue(w.dataSource) + ";" + CredentialAttributes(w.user, w.password) + server;
        CopyField(c->currentCategory, w.dataSource);
        c->typeCode = kTypeGeneric;
    } else {
        const int t = FindTypeEntry(w.argumentType);
        if (t < 0) return kErrNoDataSource;
        w.entry = &d.types[static_cast<size_t>(t)];
        c->typeCode = w.argumentType;
        const ServerParts parts = SplitServerText(server, separator);
        // True even for "srv|" with an empty second part, which the split parts alone could not
        // tell.
        w.separatorGiven = !separator.empty() && std::strstr(server, separator.c_str()) != nullptr;
        w.server = parts.server;
        w.database = parts.database;
        w.attributes = parts.attributes;
        if (!w.attributes.empty()) {
            // "DSN=Sales;X=1" requests Sales and keeps X=1 as an attribute. A text without "=",
            // such as "Sales", is taken as the data source name itself.
            if (std::optional<std::string> dsn = AttributeValue(w.attributes, "DSN")) {
                w.requested = *dsn;
                w.attributes = RemoveAttributes(w.attributes, {"DSN"});
            } else if (w.attributes.find('=') == std::string::npos) {
                w.requested = w.attributes;
                w.attributes.clear();
            }
        }
    }

    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    bool retried = false;
    // At most two attempts are made. The source is chosen again in the second one, because the
    // request that fixed it has been cleared.
    for (;;) {
        if (w.argumentType >= 200) {
            if (const int r = ChooseDataSource(c, w); r != kOk) return r;
            connect = BuildConnectString(c, w);
        }
        // The driver may not open a dialog, so missing details come back as an error.
        const SQLRETURN r = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, out,
                                             sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
        if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) break;
        if (r == SQL_NO_DATA_FOUND) return kErrConnectCancelled;
        // The second attempt drops the requested source, the attributes and the password. The
        // generic type keeps its database part, because that names the data source.
        if (w.argumentType > 200 && !retried) {
            retried = true;
            w.requested.clear();
            if (c->typeCode != kTypeGeneric) w.database.clear();
            w.attributes.clear();
            w.password.clear();
            continue;
        }
        // Reached after the last attempt, so the error of a first attempt that is retried is not
        // reported.
        ReportOdbcError(d.environment, dbc, SQL_NULL_HSTMT);
        return kErrConnect;
    }
    if (d.traceOn) {
        // Tracing is off while the information is written and goes on again afterwards.
        SQLSetConnectOption(SQL_NULL_HDBC, SQL_OPT_TRACE, SQL_OPT_TRACE_OFF);
        WriteTraceInformation(dbc);
        SQLSetConnectOption(SQL_NULL_HDBC, SQL_OPT_TRACE, SQL_OPT_TRACE_ON);
    }
    // The length is bounded by the buffer, so the reading cannot run past its end.
    c->connectString.assign(reinterpret_cast<char*>(out), strnlen(reinterpret_cast<char*>(out), sizeof out));
    CopyField(c->dataSourceName, w.dataSource);
    {
        // A data source whose odbc.ini entry says "VellomarCodePage = 1252"
        // speaks the Windows code page; any other speaks UTF-8.
        const std::string dsn = c->dataSourceName[0] ? std::string(c->dataSourceName)
                                                     : AttributeValue(c->connectString, "DSN").value_or("");
        c->plainAnsiText = !dsn.empty() && ReadDataSourceSetting(dsn, "VellomarCodePage") == "1252";
    }

    // Step 11: the user name and password the data source settled on.
    const ReturnedCredentials settled = SettleCredentials(c->connectString);
    // A user the driver did not return leaves the caller's buffer unchanged, whereas the password
    // buffer is rewritten in either case, possibly with an empty text.
    if (settled.user) {
        CopyField(c->userName, *settled.user);
        CopyOut(user, kUserBuffer, *settled.user);
    }
    CopyOut(password, kPasswordBuffer, settled.password);
    c->password = settled.password;
    // The string with its credentials is kept because the catalogue and pool connections below are
    // opened with it.
    c->connectString = settled.kept;
    const std::string remainder = settled.remainder;
    CopyField(c->connectRemainder, remainder);

    // Step 12: the server text in the form the next login splits again.
    std::string rewritten = c->typeCode == kTypeGeneric
                                ? separator + w.dataSource + separator + remainder
                                : w.server + separator + w.database + separator + remainder;
    CopyOut(server, kServerBuffer, rewritten);
    // Without a returned string no further connection could be opened.
    if (c->connectString.empty()) return kErrNoDataSource;

    // Step 13: statements per connection and connections in the pool.
    int32_t active = 0;
    if (const int r = InfoNumber(dbc, SQL_ACTIVE_STATEMENTS, active); r != kOk) return r;
    // The override replaces the driver's answer before anything is derived from it; 0 means no
    // known limit.
    if (d.activeStatementsOverride) active = *d.activeStatementsOverride;
    c->activeStatements = active;
    bool unlimited = active == 0;
    if (!unlimited && IsProduct210Variant(SubjectOf(*c))) {
        const uint32_t setting = ReadProgramNumber(OwnString(IDS_ODBC_SECTION), OwnString(IDS_ODBC_STATEMENT_SETTING),
                                                   0xffffffffu);
        // The default of the read marks a missing setting. The autocommit state then decides, and
        // a state that cannot be read counts as on.
        if (setting == 0xffffffffu) {
            SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
            if (SQLGetConnectOption(dbc, SQL_AUTOCOMMIT, &autocommit) != SQL_SUCCESS) autocommit = SQL_AUTOCOMMIT_ON;
            unlimited = autocommit != SQL_AUTOCOMMIT_OFF;
        } else {
            unlimited = setting != 0;
        }
    }
    // Together the two lines aim at two statements: a limit of 0 or 5 gives one connection with
    // two, a limit of 1 gives two connections with one.
    const int perConnection = unlimited ? 2 : std::min(active, 2);
    const int connections = perConnection == 1 ? 2 : 1;

    // Step 14.
    if (const int r = InfoNumber(dbc, SQL_ACTIVE_CONNECTIONS, c->activeConnections); r != kOk) return r;
    if (const int r = InfoText(dbc, SQL_DBMS_NAME, c->dbmsName); r != kOk) return r;
    c->dbmsName = Upper(c->dbmsName);
    // The capacity leaves 30 places beyond the statements allocated now: two statements give 32.
    c->pool.front()->capacity = static_cast<uint32_t>(perConnection + 30);
    // Must precede the next step, where a limit of one connection rules out a separate one for the
    // catalogue.
    if (IsProductS68(SubjectOf(*c))) c->activeConnections = 1;

    // Step 15: the catalogue connection.
    if (!EqualNoCase(c->dbmsName, "QUARN_VORLO") && c->activeConnections != 1) {
        auto cat = std::make_unique<OdbcConnectionBlock>();
        // Unlike a further pool connection, a catalogue connection that cannot be opened ends the
        // login.
        if (ConnectBlock(cat.get(), c->connectString, true) != kOk) return kErrNoCatalogueConnection;
        c->catalogue = std::move(cat);
        SetDriverOptions(c, c->catalogue->connection);
        if (AllocateStatements(c->catalogue.get(), 1) != kOk || c->catalogue->slots.empty())
            return kErrNoCatalogueConnection;
    }
    // Step 16 and 17: the pool.
    for (int i = 1; i < connections; ++i) {
        auto block = std::make_unique<OdbcConnectionBlock>();
        // A second connection that fails is not an error; the login goes on with the first.
        if (ConnectBlock(block.get(), c->connectString, true) != kOk) break;
        SetDriverOptions(c, block->connection);
        block->capacity = static_cast<uint32_t>(perConnection + 30);
        c->pool.push_back(std::move(block));
    }
    for (auto& b : c->pool)
        if (AllocateStatements(b.get(), perConnection) != kOk) b->slots.clear();
    for (auto& b : c->pool) c->totalSlots += static_cast<int32_t>(b->slots.size());
    // A later block without statements is tolerated, but the first one must have some, as its
    // connection is used for the questions below.
    if (c->pool.front()->slots.empty()) return kErrAllocStatement;

    // Step 18.
    c->categoryMode = 1;
    c->qualifierKind = 1;
    c->isolation = 2;
    for (uint32_t& m : c->functionMasks) m = 0xffff;
    c->separateIndexMark = 0xffff;
    for (int32_t& s : c->cursorState) s = 0xffff;

    // Can be null, which is why the steps below test it before they write to it.
    OdbcTypeEntry* entry = MutableEntryForConnection(*c);
    // The order matters: the second step needs the version, qualifier kind and user name found by
    // the first, and SettleCategories needs the results of both.
    if (const int r = QueryCapabilities(c, entry, record, dbc); r != kOk) return r;
    if (const int r = QueryNamesAndTypes(c, entry, record, dbc); r != kOk) return r;
    SettleCategories(c, entry);
    // Comes last, once the user name is settled.
    CopyOut(description, kDescriptionBuffer, Description(c, entry, w));
    return kOk;
}

}  // namespace

// From a string with UID=u, PWD=p and NEWPWD=q it takes the password q. The kept string then has
// PWD q and no NEWPWD, so it can open more connections; the remainder has none of the three.
ReturnedCredentials SettleCredentials(const std::string& returned) {
    ReturnedCredentials r;
    // Stays optional, so that a user that was not returned differs from an empty one.
    r.user = AttributeValue(returned, "UID");
    r.password = AttributeValue(returned, "PWD").value_or("");
    r.kept = returned;
    // A password changed in the driver's dialog is the one in force from now on.
    if (auto changed = AttributeValue(returned, "NEWPWD")) {
        r.password = *changed;
        r.kept = RemoveAttributes(ReplaceAttribute(returned, "PWD", r.password), {"NEWPWD"});
        // A string without PWD has nothing to replace, so the new password is added.
        if (!AttributeValue(r.kept, "PWD")) r.kept += "PWD=" + BraceValue(r.password) + ";";
    }
    r.remainder = RemoveAttributes(returned, {"UID", "PWD", "NEWPWD"});
    return r;
}


}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int DBLogin(SlotWord typeCode, char* user, char* password, char* server, char* description,
                        OdbcConnection** where, DataSourceTypeRecord* record, SlotWord) {
    if (!user || !password) return kErrNoUser;
    if (!server) return kErrNoServer;
    if (!Driver().environment) return kErrInvalidHandle;
    if (!SafeConnectValue(user) || !SafeConnectValue(password)) return kErrNoUser;
    // Without an exception, a lack of memory reaches the caller as an error code.
    OdbcConnection* c = new (std::nothrow) OdbcConnection;
    if (!c) return kErrNoMemory;
    LoginWork w;
    w.argumentType = static_cast<int>(typeCode);
    w.user = user;
    w.password = password;
    // Takes the description when the caller wants none, so Login can write it without a test.
    char ignored[kDescriptionBuffer];
    const int r = Login(c, w, user, password, server, description ? description : ignored, record);
    if (r != kOk) {
        // The caller's buffers may already be rewritten at this point, since Login fills them
        // before its later steps can fail.
        FreeConnection(c);
        return r;
    }
    // Without a place for the connection the call merely tests the login: it is closed again and
    // success is returned.
    if (where) *where = c;
    else FreeConnection(c);
    return kOk;
}

VLMR_EXPORT int DBLogout(OdbcConnection* c) {
    if (!c) return kOk;
    // Cleared before the connection is freed, so that nothing cached outlives it.
    ClearCatalogueCache();
    FreeConnection(c);
    return kOk;
}

VLMR_EXPORT int Flush(OdbcTableRecord* t, SlotWord kind) {
    // The kind is tested before the table, so a wrong kind is an error even without a table.
    if (kind != 2 && kind != 4) return kErrBadArgument;
    if (!t || !t->connection) return kOk;
    OdbcConnection* c = t->connection;
    if (kind == 2) {
        // Kind 2 ends the current cursor and makes the held one current by clearing its bit. In
        // the other order the table would have two current cursors for a moment, and the wrong one
        // could be released.
        ReleaseStatementSlot(FindTableCursor(c, t, false));
        if (OdbcStatementSlot* held = FindTableCursor(c, t, true)) held->cursorId &= ~static_cast<int32_t>(kHeldBit);
    } else {
        // Kind 4 gives up the held cursor and leaves the current one alone.
        ReleaseStatementSlot(FindTableCursor(c, t, true));
    }
    return kOk;
}

VLMR_EXPORT int Hold(OdbcTableRecord* t, SlotWord kind) {
    if (kind != 1) return kErrBadArgument;
    if (!t || !t->connection) return kOk;
    // An older held cursor goes first, so a table has one at most. In the other order the cursor
    // just marked could be the one released.
    ReleaseStatementSlot(FindTableCursor(t->connection, t, true));
    if (OdbcStatementSlot* current = FindTableCursor(t->connection, t, false))
        current->cursorId |= static_cast<int32_t>(kHeldBit);
    return kOk;
}

// Name rules: checking, quoting, the driver's rule, short table names and
// field lookup by name.
#include "names.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>

#include "message_box.h"
#include "qengine.h"
#include "schema.h"

namespace schema {
namespace {

// The field set holds the full stop, which separates table from field in a qualified name; the
// table set leaves it out, so a table name may contain one. A blank is in neither set, but it is
// in kNeedsQuotes, so such a name is valid and gets quotes for display.
constexpr char kForbiddenInField[] = "'<>=+-/*(),.\t\"";
constexpr char kForbiddenInTable[] = "'<>=+-/*(),\t\"";
constexpr char kNeedsQuotes[] = " '<>=+-/*(),.\t";

int LoadWithApp(int id, char* buffer, int size) { return app::UtilLoadString(id, buffer, size); }

// Holds the current reader in a function-local static and returns a reference, so SetStringReader
// can assign through it.
StringReader& Strings() {
    static StringReader reader = &LoadWithApp;
    return reader;
}

// Capacity counts the final NUL: "abcdef" into 4 bytes gives "abc". A longer text is cut without a
// sign to the caller.
void CopyBounded(char* buffer, uint32_t capacity, const std::string& text) {
    if (capacity == 0) return;
    const size_t n = std::min<size_t>(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// True for the empty name as well, since the loop finds nothing to refuse; NameQuoteIfNeeded
// thereby turns it into a pair of quotes.
bool DigitsOnly(const char* name) {
    for (const char* p = name; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

void WrapInQuotes(char* name, uint32_t capacity) {
    const size_t n = std::strlen(name);
    // Needs n characters, two quotes and the NUL. A name that does not fit stays as it is, so a
    // caller cannot take the quotes for granted.
    if (n + 3 > capacity) return;
    std::memmove(name + 1, name, n);
    name[0] = '"';
    name[n + 1] = '"';
    name[n + 2] = '\0';
}

// The driver's naming context of a table: its connection when it has one.
SlotWord NamingContext(const TableRecord* table) { return reinterpret_cast<SlotWord>(table->connection); }

// Driver comparison of a stored field name with a typed one; when the
// driver cannot answer, names compare without case.
bool FieldNameMatches(const TableRecord* table, const char* stored, const char* typed) {
    const int r = XCmpFldNm(static_cast<int>(table->typeIndex), NamingContext(table), stored, typed);
    if (r == 1) return true;
    // 0 is the driver's definite no and must not reach the caseless comparison, which is for the
    // other results alone.
    if (r == 0) return false;
    return EqualNoCase(stored, typed);
}

// Calculated fields are searched first and win over a variable field of the same name. 0 can mean
// "none" because a found field has an index of at least 1.
uint32_t FindInPseudoTables(DocumentRecord* doc, const char* name) {
    for (uint16_t t : {kTableCalculated, kTableVariable}) {
        const TableRecord* table = DocGetTable(doc, t);
        if (!table || !table->fields) continue;
        for (uint16_t i = 0; i < table->fieldCount; ++i)
            if (EqualNoCase(table->fields[i].name, name)) return MakeFieldId(t, static_cast<uint16_t>(i + 1));
    }
    return 0;
}

// Prepares one name part under the display flags: the driver rule (for
// ordinary tables), quoting where needed, then the quote flag.
void DecorateName(char* name, uint32_t capacity, const TableRecord* driverTable, uint32_t flags, bool ruleWanted) {
    // The driver conversion comes before the quoting, because it may add quotes itself; the tests
    // on name[0] keep a second pair from being put round them.
    if (ruleWanted) {
        if (driverTable) NameApplyDriverRule(static_cast<int>(driverTable->typeIndex), NamingContext(driverTable), name, flags);
        if (name[0] != '"') NameQuoteIfNeeded(name, capacity);
    }
    if (name[0] != '"' && (flags & kNameQuote)) WrapInQuotes(name, capacity);
}

}  // namespace

StringReader SetStringReader(StringReader reader) {
    // The old reader is copied before the slot is overwritten, so a caller can put it back later.
    // Passing null restores the program's own loader.
    StringReader old = Strings();
    Strings() = reader ? reader : &LoadWithApp;
    return old;
}

int SchemaLoadString(int id, char* buffer, int size) {
    // Emptied first, so a reader that writes nothing still leaves a valid empty string.
    if (size > 0) buffer[0] = '\0';
    return Strings()(id, buffer, size);
}

// A quoted name may hold characters the bare form is refused for: Unit-Price is forbidden as a
// bare field name but passes in quotes. The length limit covers the inner text, and a quote inside
// the quotes is refused, doubled or not.
int NameValidate(char* name, int isTable) {
    if (!name) return kNameEmpty;
    const size_t limit = isTable ? kTableNameMax : kFieldNameMax;
    const size_t n = std::strlen(name);
    if (n > 0 && name[0] == '"') {
        // A lone quote character counts as an empty name; a longer text that opens with a quote
        // and does not end with one is unbalanced.
        if (n < 2 || name[n - 1] != '"') return n < 2 ? kNameEmpty : kNameQuoteOpen;
        if (n <= 2) return kNameEmpty;
        if (n - 2 > limit) return kNameTooLong;
        if (std::memchr(name + 1, '"', n - 2)) return kNameForbiddenChar;
        std::memmove(name, name + 1, n - 2);
        name[n - 2] = '\0';
        return 0;
    }
    if (n == 0) return kNameEmpty;
    if (n > limit) return kNameTooLong;
    if (StrFindAnyChar(name, isTable ? kForbiddenInTable : kForbiddenInField)) return kNameForbiddenChar;
    return 0;
}

const char* StrFindAnyChar(const char* text, const char* set) {
    if (!text || !set) return nullptr;
    // The loop stops at the NUL, which strchr would otherwise report as found, since it also
    // matches the terminator of the set.
    for (const char* p = text; *p; ++p)
        if (std::strchr(set, *p)) return p;
    return nullptr;
}

void NameQuoteIfNeeded(char* name, uint32_t capacity) {
    if (!name) return;
    // Digits alone are quoted so that a name such as 2024 does not read as a number.
    if (StrFindAnyChar(name, kNeedsQuotes) || DigitsOnly(name)) WrapInQuotes(name, capacity);
}

int NameApplyDriverRule(int typeIndex, SlotWord namingContext, char* name, uint32_t flags) {
    char converted[kTableNameMax + 3] = {};
    std::strncpy(converted, name, sizeof converted - 1);
    // A negative answer means no conversion, and the name stays untouched.
    if (XFldNmConvert(typeIndex, namingContext, converted) < 0) return 0;
    const bool changed = std::strcmp(converted, name) != 0;
    std::strcpy(name, converted);
    // Swaps the driver's own delimiters for double quotes: if the driver turned Unit into [Unit],
    // the result is "Unit". A name that the driver left alone, or that already begins with a
    // double quote, is not changed.
    if (!(flags & kNameDriverQuotes) || !changed || name[0] == '"') return 0;
    const size_t n = std::strlen(name);
    if (n < 2) return 0;
    name[0] = '"';
    name[n - 1] = '"';
    return 1;
}

bool SqlIsKeyword(const char*) { return false; }

// Shortens a name just when it has a colon. In db.owner.sales:1 the last full stop before the last
// colon precedes sales, so the copy is sales:1 and the result sales_1; a.b comes back whole. The
// result sits in one static buffer that the next call overwrites, so copy it before asking for
// another.
const char* TblShortName(const char* tableName) {
    static char shortName[kTableNameMax + 1];
    if (!tableName) return "";
    const char* colon = std::strrchr(tableName, ':');
    const char* start = tableName;
    if (colon) {
        for (const char* p = tableName; p < colon; ++p)
            if (*p == '.') start = p + 1;
    }
    std::strncpy(shortName, start, kTableNameMax);
    shortName[kTableNameMax] = '\0';
    // Replaces the first colon of the copy. The copy is searched anew because the shortening moved
    // the text and the length limit may have cut the colon off.
    if (colon)
        if (char* first = std::strchr(shortName, ':')) *first = '_';
    return shortName;
}

bool StrHasLowerCase(const char* text) {
    // A null text ends the loop at once and gives false. The cast keeps negative char values out
    // of islower, which is undefined for them.
    for (const char* p = text; p && *p; ++p)
        if (std::islower(static_cast<unsigned char>(*p))) return true;
    return false;
}

namespace {

// The data-source kind as the engine reports it (200 characters).
bool SourceKindContains(const TableRecord* table, std::initializer_list<const char*> words) {
    // The property is read through the engine table, so a table that is not open answers false.
    if (!TableIsOpen(table)) return false;
    char kind[201] = {};
    if (XGetTableProperty(table->engineTable, kPropertySourceKind, reinterpret_cast<SlotWord>(kind)) != 0)
        return false;
    // Ends the text even if the engine filled the 200 characters without a NUL.
    kind[200] = '\0';
    for (const char* word : words)
        if (StrFindCaseless(kind, word)) return true;
    return false;
}

}  // namespace

bool TblIsOracleOrKelvo(const TableRecord* table) { return SourceKindContains(table, {"ORACLE", "Kelvo"}); }
bool TblIsAccess(const TableRecord* table) { return SourceKindContains(table, {"ACCESS"}); }

// An empty part matches at the start of the text, even of an empty text, because the match is
// tested before the end of text. The inner loop stops at the NUL, so a part longer than the rest
// is not read past the end.
const char* StrFindCaseless(const char* text, const char* part) {
    if (!text || !part) return nullptr;
    const size_t n = std::strlen(part);
    for (const char* p = text;; ++p) {
        size_t i = 0;
        while (i < n && p[i] &&
               std::toupper(static_cast<unsigned char>(p[i])) == std::toupper(static_cast<unsigned char>(part[i])))
            ++i;
        if (i == n) return p;
        if (!*p) return nullptr;
    }
}

// Each quote toggles the state, so a doubled quote inside a run toggles twice and the run goes on.
// The quote character itself cannot be found, since it takes the first branch. A match before an
// unclosed quote is still returned.
const char* StrFindCharOutsideQuotes(const char* text, char c) {
    bool quoted = false;
    for (const char* p = text; p && *p; ++p) {
        if (*p == '"') quoted = !quoted;
        else if (!quoted && *p == c) return p;
    }
    return nullptr;
}

const char* StrFindLastCharOutsideQuotes(const char* text, char c) {
    if (!text) return nullptr;
    size_t quotes = 0;
    // Walking back from the end, a quote can be told as closing or opening only if the quotes pair
    // up, so they are counted first. An odd count gives null even if c also occurs before the open
    // run, unlike in the forward search.
    for (const char* p = text; *p; ++p) quotes += *p == '"';
    if (quotes % 2) return nullptr;  // an unclosed run
    // In a."b.c" a search for the full stop passes the one between b and c while quoted is true
    // and returns the one after a.
    bool quoted = false;
    for (const char* p = text + std::strlen(text); p > text;) {
        --p;
        if (*p == '"') quoted = !quoted;
        else if (!quoted && *p == c) return p;
    }
    return nullptr;
}

uint32_t FldFindByName(DocumentRecord* doc, const char* name, uint16_t tableId) {
    if (!doc || !name || std::strlen(name) > kLookupNameMax) return 0;
    // Asking for either pseudo table searches both, calculated fields first, so the id may belong
    // to the other one.
    if (tableId == kTableCalculated || tableId == kTableVariable) tableId = kCalcAndVariableTables;
    if (tableId != kCalcAndVariableTables) {
        const TableRecord* table = DocGetTable(doc, tableId);
        if (!table) return 0;
        // For a real table only the outer quotes come off; the name rules are not applied, because
        // its fields may have names those rules refuse. The driver then decides what counts as
        // equal.
        std::string typed = name;
        if (!typed.empty() && typed[0] == '"') {
            if (typed.size() < 2 || typed.back() != '"') return 0;
            typed = typed.substr(1, typed.size() - 2);
        }
        for (uint16_t i = 0; table->fields && i < table->fieldCount; ++i)
            if (FieldNameMatches(table, table->fields[i].name, typed.c_str()))
                return MakeFieldId(tableId, static_cast<uint16_t>(i + 1));
    }
    // Also reached when a real table has no such field, so the id returned can be that of a
    // calculated or variable field. NameValidate strips quotes in place, hence the copy; the
    // length check at the top makes sure the copy is whole.
    char checked[kLookupNameMax + 2] = {};
    std::strncpy(checked, name, kLookupNameMax);
    if (NameValidate(checked, 0) != 0) return 0;
    return FindInPseudoTables(doc, checked);
}

uint16_t DocFindTableByName(DocumentRecord* doc, const char* name) {
    if (!doc || !name) return 0;
    // Room for the longest table name, its two quotes and the NUL, as NameValidate unquotes the
    // copy in place.
    char wanted[kTableNameMax + 3] = {};
    std::strncpy(wanted, name, kTableNameMax + 2);
    if (NameValidate(wanted, 1) != 0) return 0;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        const TableRecord* table = DocGetTable(doc, t);
        if (table && EqualNoCase(table->displayName, wanted)) return t;
    }
    return 0;
}

// Builds the text in steps: fixed words for the special ids, the field name with its quoting, then
// an optional table part. The result is cut to capacity, and the length returned is that of the
// cut text.
uint32_t FldGetDisplayName(DocumentRecord* doc, uint32_t fieldId, char* buffer, uint32_t capacity, uint32_t flags) {
    if (!buffer || capacity == 0) return 0;
    buffer[0] = '\0';
    // These two ids name no record, so they are answered before the lookup, which would otherwise
    // end in an empty text.
    if (fieldId == kNoFieldId || fieldId == 0xAAAA0000u) {
        char word[33] = {};
        SchemaLoadString(fieldId == kNoFieldId ? kStringNoField : kStringUnusedField, word, sizeof word);
        CopyBounded(buffer, capacity, word);
        return static_cast<uint32_t>(std::strlen(buffer));
    }
    const FieldRecord* field = FldGetById(doc, fieldId);
    if (!field) return 0;
    // A field that exists but has no name shows the same word as no field.
    if (!field->name[0]) {
        char word[33] = {};
        SchemaLoadString(kStringNoField, word, sizeof word);
        CopyBounded(buffer, capacity, word);
        return static_cast<uint32_t>(std::strlen(buffer));
    }
    const uint16_t tableId = FieldIdTable(fieldId);
    // Placed, calculated and variable fields have no driver and no table prefix, so they skip the
    // driver rule and the prefix step.
    const bool pseudo = tableId >= kTablePlacedCalc;
    const TableRecord* table = DocGetTable(doc, tableId);
    // Either flag turns on the whole rule in DecorateName, so kNameQuote alone also runs the
    // driver conversion.
    const bool ruleFlags = (flags & (kNameQuote | kNameDriverRule)) != 0;

    char fieldName[kFieldNameMax * 2 + 8] = {};
    std::strcpy(fieldName, field->name);
    const bool fieldRule = ruleFlags || ((flags & kNameKeywordRule) && SqlIsKeyword(field->name));
    if (pseudo) {
        if (fieldRule) NameQuoteIfNeeded(fieldName, sizeof fieldName);
        if (fieldName[0] != '"' && (flags & kNameQuote)) WrapInQuotes(fieldName, sizeof fieldName);
    } else {
        DecorateName(fieldName, sizeof fieldName, table, flags, fieldRule);
    }

    bool prefix = false;
    if (!pseudo && table) {
        // With both prefix flags set, the always flag wins. With neither, a document of several
        // tables gets the prefix, and one with a single table gets it only on a clash: if a
        // calculated field is also called Total, the table's field shows as Orders.Total.
        if (flags & kNameAlwaysPrefix) prefix = true;
        else if (flags & kNameNeverPrefix) prefix = false;
        else if (doc->tableCount > 1) prefix = true;
        else prefix = FldFindByName(doc, fieldName, kCalcAndVariableTables) != 0;
    }
    std::string text;
    if (prefix) {
        char tableName[kTableNameMax + 8] = {};
        std::strncpy(tableName, (flags & kNameShortTable) ? TblShortName(table->displayName) : table->displayName,
                     kTableNameMax);
        // The source kind is tested last, as it means asking the engine; the && skips that
        // question unless the flag is set and the name has a lower-case letter.
        const bool tableRule = ruleFlags || ((flags & kNameKeywordRule) && SqlIsKeyword(tableName)) ||
                               ((flags & kNameLowerCaseRule) && StrHasLowerCase(tableName) &&
                                TblIsOracleOrKelvo(table));
        DecorateName(tableName, sizeof tableName, table, flags, tableRule);
        // The full stop is added after the quoting, so table and field are quoted separately, as
        // in "Order Items"."Unit Price".
        text = std::string(tableName) + ".";
    }
    text += fieldName;
    CopyBounded(buffer, capacity, text);
    return static_cast<uint32_t>(std::strlen(buffer));
}

namespace {

// One name at *at, quoted or plain, into `out`; false for an empty name,
// an unclosed quote or one that does not fit.
bool ReadNameToken(const char** at, char* out, uint32_t size) {
    const char* p = *at;
    while (*p == ' ' || *p == '\t') ++p;
    std::string name;
    if (*p == '"') {
        for (++p;; ++p) {
            if (!*p) return false;
            if (*p == '"') {
                // A doubled quote stands for one: the second is skipped and one is kept, so "a""b"
                // reads as a"b. A quote followed by something else closes the name.
                if (p[1] != '"') break;
                ++p;
            }
            name += *p;
        }
        ++p;
    } else {
        while (*p && !std::strchr(" \t.\",;()", *p)) name += *p++;
    }
    // A name as long as size is refused, as the NUL needs a byte too. The caller's position moves
    // on success only.
    if (name.empty() || name.size() >= size) return false;
    std::memcpy(out, name.c_str(), name.size() + 1);
    *at = p;
    return true;
}

}  // namespace

int64_t ParseQualifiedFieldName(const char** cursor, DocumentRecord* doc, uint16_t defaultTable, char* tableName,
                                uint32_t tableNameSize, char* fieldName, uint32_t fieldNameSize) {
    if (!cursor || !*cursor || !doc || !fieldName || fieldNameSize == 0) return -1;
    // Works on a copy of the position. *cursor moves only when a field was found, so after a
    // negative result the caller can parse again from the same place.
    const char* at = *cursor;
    char first[sizeof TableRecord::displayName] = {};
    if (!ReadNameToken(&at, first, sizeof first)) return -1;
    if (tableName && tableNameSize) tableName[0] = '\0';
    uint32_t id = 0;
    // The full stop must follow the first name directly; in Orders .Total the blank ends the name
    // and Orders is looked up as a field. Blanks after the full stop are skipped.
    if (*at == '.') {
        ++at;
        if (!ReadNameToken(&at, fieldName, fieldNameSize)) return -1;
        if (tableName && tableNameSize) std::snprintf(tableName, tableNameSize, "%s", first);
        // The table's display name as it stands (it may hold quotes the
        // name rules would refuse in a typed name).
        uint16_t table = 0;
        for (uint16_t n = 1; n <= doc->tableCount && !table; ++n) {
            const TableRecord* candidate = DocGetTable(doc, n);
            if (candidate && EqualNoCase(candidate->displayName, first)) table = n;
        }
        if (!table) return -3;
        id = FldFindByName(doc, fieldName, table);
    } else {
        // The first name was read into a buffer sized for table names, so it must be checked
        // against the field buffer before it is copied.
        if (std::strlen(first) >= fieldNameSize) return -1;
        std::memcpy(fieldName, first, std::strlen(first) + 1);
        id = FldFindByName(doc, fieldName, kCalcAndVariableTables);
        if (!id && defaultTable) id = FldFindByName(doc, fieldName, defaultTable);
    }
    // fieldName already holds the name as read, so a caller can show it in its message about the
    // missing field.
    if (!id) return -2;
    *cursor = at;
    // The 64-bit result keeps a field id with its top bit set from looking like one of the
    // negative codes.
    return id;
}

}  // namespace schema

// Field and table names: checking a typed name, quoting for display, the
// data-source driver's naming rule, the text that shows a field id and the
// lookup of a field by name.
#pragma once

#include <cctype>
#include <cstdint>

#include "document_records.h"

namespace schema {

inline constexpr uint32_t kTableNameMax = 260;
inline constexpr uint32_t kLookupNameMax = 65;
// Table id that stands for the calculated and variable fields together.
inline constexpr uint16_t kCalcAndVariableTables = 0x7F00;

// Result codes of NameValidate (the same codes as FldCheckQuotedName).
inline constexpr int kNameForbiddenChar = -5014;

// 0 or -5011 empty, -5012 too long, -5013 unbalanced quote, -5014 forbidden
// character (or a quote inside quotes). A valid quoted name is unquoted in
// place; after an error the name is unchanged.
int NameValidate(char* name, int isTable);
// Two names alike but for the case of ASCII letters.
inline bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}
// First character of text that is in set (double-byte characters match only
// when both bytes are equal); null when none.
const char* StrFindAnyChar(const char* text, const char* set);
// Wraps the name (capacity bytes) in double quotes when it needs them for
// display: a blank or operator character, or digits only (the empty name too).
void NameQuoteIfNeeded(char* name, uint32_t capacity);
// The driver's conversion of a name (XFldNmConvert). With flag 0x80 a changed
// name that does not begin with a double quote gets double quotes in place of
// its first and last characters. 1 when the name was re-quoted.
int NameApplyDriverRule(int typeIndex, SlotWord namingContext, char* name, uint32_t flags);
// Whether a word is an SQL keyword. The engine's SQL keyword list is not
// available yet: no word counts as one.
bool SqlIsKeyword(const char* word);
// Short form of a table name, valid until the next call.
const char* TblShortName(const char* tableName);
bool StrHasLowerCase(const char* text);
// Whether an open table's data-source kind (engine table property 15)
// names an Oracle or Kelvo source, or an Access source (case ignored); false
// when the property cannot be read.
inline constexpr SlotWord kPropertySourceKind = 15;
bool TblIsOracleOrKelvo(const TableRecord* table);
bool TblIsAccess(const TableRecord* table);
const char* StrFindCaseless(const char* text, const char* part);
// First (last) occurrence of c outside double-quoted runs; an unclosed quote
// ends the search with null.
const char* StrFindCharOutsideQuotes(const char* text, char c);
const char* StrFindLastCharOutsideQuotes(const char* text, char c);

// Field id of a name in a table (or 0x7F00 for the calculated and variable
// fields), 0 when none.
uint32_t FldFindByName(DocumentRecord* doc, const char* name, uint16_t tableId);
// Reads a field name, alone or after a table name and a full stop, either
// in double quotes (a doubled quote inside stands for one), at *cursor
// (moved past it). The field id; -1 syntax error, -3 no such table, -2 no
// such field. Without a table part the name is looked up among the
// calculated and variable fields, then in `defaultTable` (when not 0).
int64_t ParseQualifiedFieldName(const char** cursor, DocumentRecord* doc, uint16_t defaultTable, char* tableName,
                                uint32_t tableNameSize, char* fieldName, uint32_t fieldNameSize);
// 1-based id of the first table whose display name equals name without
// case (after the name rules unquote it); 0 when none.
uint16_t DocFindTableByName(DocumentRecord* doc, const char* name);

// Display-name flags.
inline constexpr uint32_t kNameAlwaysPrefix = 0x01;
inline constexpr uint32_t kNameNeverPrefix = 0x02;
inline constexpr uint32_t kNameQuote = 0x04;
inline constexpr uint32_t kNameDriverRule = 0x08;
inline constexpr uint32_t kNameKeywordRule = 0x10;
inline constexpr uint32_t kNameShortTable = 0x20;
inline constexpr uint32_t kNameLowerCaseRule = 0x40;
inline constexpr uint32_t kNameDriverQuotes = 0x80;
// Writes the text that shows a field id (table name, '.', field name, or the
// field name alone) into buffer; the length written.
uint32_t FldGetDisplayName(DocumentRecord* doc, uint32_t fieldId, char* buffer, uint32_t capacity, uint32_t flags);

// String ids of the words shown for the no-field ids.
inline constexpr int kStringNoField = 306;
inline constexpr int kStringUnusedField = 305;
// Reads a string of the program's language library into buffer (0 when it
// has none); tests install their own. Returns the previous reader.
using StringReader = int (*)(int id, char* buffer, int size);
StringReader SetStringReader(StringReader reader);
int SchemaLoadString(int id, char* buffer, int size);

}  // namespace schema

// The engine's SQL dialect: statements turned into result tables, the table
// a statement names, the keyword and read-only tests the main program asks
// before writing SQL, and saved query files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document_records.h"
#include "qengine.h"
#include "qengine_find.h"
#include "vlmr_export.h"

// A logged-in (or deferred) connection to a data source; the main program
// and the script extension read its fields directly.
struct EngineConnectionRecord {
    uint32_t typeCode;
    char server[261];
    char user[33];
    void* connectionId;
    uint32_t options;
    char password[32];
    uint32_t typeIndex;
    SlotWord handle;  // from DBLogin; 0 while not logged in
    uint16_t useCount;
    uint32_t deferred;
    char name[561];
    EngineConnectionRecord* next;
};

// 1 when `word` is a keyword of the dialect (any case), else 0.
VLMR_EXPORT int SqlIsKeyword(const char* word);
// 1 when the result of the statement cannot be written back (also when it
// is unclear), 0 when it can, -1000 without memory.
VLMR_EXPORT int SqlStatementIsReadOnly(const char* text);

// The WHERE condition of a statement over the tables of `doc` as a formula
// find (null without WHERE); unqualified columns are looked up in every table
// of the document. 0, the parse's code, -2002 for a statement that does not
// parse, -2 or -3 for a column or table the document lacks, -1000.
VLMR_EXPORT int SQLToFnd(DocumentRecord* doc, const char* text, uint16_t table, EngineFind** find);
// The name the table's driver gives it beside the document's (table
// property 7), by which a statement given to SQLToFnd may also name the
// table; 1 with the name in `name` (`size` bytes), 0 when it gives none or
// the name is the document's own.
VLMR_EXPORT int SqlTableBaseName(const TableRecord* table, char* name, size_t size);

// Runs a statement; the result rows are served by a new scratch table.
VLMR_EXPORT int SQLOpen(EngineConnectionRecord* connection, int typeIndex, const char* text, TableHandle** result,
                        OpenParameterBlock* block);
// The name of table `tableNumber` (from 0) of the statement's FROM list, in
// a form the data source understands; `name` holds at least 261 bytes.
VLMR_EXPORT int SQLParseFileName(EngineConnectionRecord* connection, int typeIndex, const char* text,
                                 uint32_t tableNumber, char* name);

// Copies the saved query file of table `source` to `target` (extension .QRY).
VLMR_EXPORT int CopyQuery(const char* source, const char* target);
// Splits a table path into server (or database) and object by the rules of
// the type; `catalogServer` holds the groupware catalog on entry and the
// server on return; both out buffers hold 261 bytes; `cleared` is emptied.
VLMR_EXPORT void opsav_ParsePath(int typeIndex, const char* path, char* cleared, char* catalogServer, char* object);

// Text routines of the find and SQL text code; each walks the text a
// character at a time and answers null (or 0) when nothing is found.
VLMR_EXPORT const char* FindChar(const char* text, int c);
VLMR_EXPORT const char* FindLastChar(const char* text, int c);
// The first character of the text that is in `set`.
VLMR_EXPORT const char* FindAnyChar(const char* text, const char* set);
// The first (last) `c` outside double-quoted spans; a quote that is never
// closed ends the search.
VLMR_EXPORT const char* FindCharOutsideQuotes(const char* text, int c);
VLMR_EXPORT const char* FindLastCharOutsideQuotes(const char* text, int c);
// The first occurrence of `part` ignoring case; the last one, case counting.
VLMR_EXPORT const char* FindTextNoCase(const char* text, const char* part);
VLMR_EXPORT const char* FindLastText(const char* text, const char* part);
// 1 when the text holds a lowercase letter.
VLMR_EXPORT int HasLowercase(const char* text);
// 1 unless the user's default data type ("sDefaultDataType") is OEM.
VLMR_EXPORT int DefaultTextIsAnsi();
// 1 unless the table's driver answers table property 9 with other than 1.
VLMR_EXPORT int TableTextIsAnsi(TableHandle* table);

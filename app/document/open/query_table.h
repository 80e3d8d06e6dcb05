// Tables made from the result of an SQL statement: the only table of a new
// document, or the replacement of a document's SQL query table.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"
#include "qengine.h"
#include "table_open.h"

namespace docopen {

// An open statement result, described as the SQL assistant hands it over.
// The calls below own the table handle and the stored query from the
// moment they are called, whatever they answer; the statement is copied.
struct QueryResultTable {
    uint32_t typeIndex = 0;
    const char* name = nullptr;  // the table's name: its first source table's, or the parsed one
    TableHandle* tableHandle = nullptr;
    EngineConnectionRecord* connection = nullptr;
    const char* statement = nullptr;
    AsstQueryItem* storedQuery = nullptr;
    OpenParameterBlock openBlock{};
};

inline constexpr int kQueryNoTable = kOpenNotFound;  // no such table in the document
inline constexpr int kQueryNoMemory = -1;            // the statement could not be copied

// Table tableId of doc gives up its engine table, statement and stored
// query and takes over the result: its id, display name and what the
// document knows of fields of the same name stay. 0, kQueryNoTable,
// kQueryNoMemory or kOpenNoFieldList (the result closed).
int DocReplaceTableWithQuery(DocumentRecord* doc, uint16_t tableId, QueryResultTable& result);

// A new document whose only table is the result, in a new document window
// (hidden with kOpenHidden); the window, or null after a failure (the
// message shown, nothing left behind).
HWND OpenQueryDocument(QueryResultTable& result, uint32_t flags);

}  // namespace docopen

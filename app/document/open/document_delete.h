// Deleting a document's file together with the tables the user picks.
#pragma once

#include "document_records.h"

namespace docopen {

// Deletes the document's file (when it has one on disk) and its tables:
// with allTables every open table that is not a temporary one; otherwise
// (a temporary document excepted) the user is asked table by table, an
// alias table following its group's first table, and a quiet call deletes
// them all. quiet also leaves out the in-use message and the question
// before the document goes. The tables' engine tables are deleted or
// closed and their connections released either way. 0, or the message
// id that stopped it (IDS_MSG_DELETE_FILE_IN_USE, a No to
// IDS_MSG_DELETE_DOCUMENT, a Cancel to IDS_MSG_DELETE_TABLE_NOT_OPEN or
// IDS_MSG_DELETE_TABLE_TOO); failed deletions are reported together and
// do not stop it.
int DocDeleteFiles(DocumentRecord* doc, int allTables, int quiet);

}  // namespace docopen

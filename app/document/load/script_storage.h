// The document's script storage "SCRIPT" across a load and a save. The
// script host takes it when there is one; without it the storage is kept in
// memory as read and written back unchanged into the next save, so that a
// save never loses a document's scripts.
#pragma once

#include "document_records.h"
#include "platform/storage.h"

namespace docio {

// After the records are read: hands the file's SCRIPT storage to the script
// host, or keeps a copy of it for the document. Never fails the load.
void DocLoadScriptStorage(DocumentRecord* doc, IStorage* root);
// While a save composes the new file: the script host writes SCRIPT, or the
// copy kept at load is written back. 0, or a write failure.
int DocSaveScriptStorage(DocumentRecord* doc, IStorage* root);
// Drops the copy kept for a document (the document goes).
void DocForgetScriptStorage(DocumentRecord* doc);

}  // namespace docio

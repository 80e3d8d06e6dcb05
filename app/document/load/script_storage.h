// The document's script storage "SCRIPT" across a load and a save. While a
// document is open its scripts live in a private temporary compound file;
// the load copies the file's SCRIPT into it and every save copies it back
// whole, so a save never loses a document's scripts, also without the
// script host. Elements that cannot be read are left out of the copy and
// counted; everything readable is kept byte for byte.
#pragma once

#include "document_records.h"
#include "platform/storage.h"

namespace docio {

// After the records are read: hands the file's SCRIPT storage to the script
// host, or copies it into the document's private script storage (a file
// without SCRIPT gets none until a script is written). Never fails the load.
void DocLoadScriptStorage(DocumentRecord* doc, IStorage* root);
// While a save composes the new file: the script host writes SCRIPT, or the
// private storage is written back. 0, or a write failure.
int DocSaveScriptStorage(DocumentRecord* doc, IStorage* root);
// Drops the document's script storage (the document goes); the script
// host hears of it also when the document has none.
void DocForgetScriptStorage(DocumentRecord* doc);

// The document's script storage, null when it has none.
IStorage* DocScriptStorage(const DocumentRecord* doc);
// Whether the document's script storage holds anything (scripts of its
// own that could run).
bool DocHoldsScripts(const DocumentRecord* doc);
// Gives a document that has none an empty script storage; 0, or 1 when the
// temporary file cannot be made.
int DocNewScriptStorage(DocumentRecord* doc);

// What the script host hears: a storage was loaded (with the number of
// elements of the file's SCRIPT that could not be read), a document (and
// its storage, when it has one) is about to go, and a save is about to start (the scripts changed
// since the last save are compiled; non-zero stops the save). Null hooks
// are not called.
struct ScriptStorageHooks {
    void (*loaded)(DocumentRecord* doc, int unreadable) = nullptr;
    void (*forgetting)(DocumentRecord* doc) = nullptr;
    int (*beforeSave)(DocumentRecord* doc) = nullptr;
};
void DocSetScriptStorageHooks(const ScriptStorageHooks& hooks);
// The script host's word before a save: true when the save may go on.
bool DocScriptsAllowSave(DocumentRecord* doc);

// Copies every element of `from` into `to` that can be read, element by
// element, into sub-storages too; answers how many could not be copied.
int DocCopyReadableElements(IStorage* from, IStorage* to);

}  // namespace docio

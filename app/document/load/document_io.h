// Reading a document file into a document record and saving a document to
// its file: the sectioned compound file of the current version, the flat
// record sequence of the previous one, and plain (non-compound) files.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/storage.h"
#include "platform/win_types.h"

namespace docio {

struct ViewPicture;

// What ReadDocument reads: the path, and either the opened root storage of
// a compound file or the handle of a flat file (root null). The loader
// takes over both and releases them.
struct DocOpenRequest {
    char path[260];
    IStorage* root = nullptr;
    HANDLE flatFile = nullptr;
    bool readOnly = false;
};

// Opens the file at path for ReadDocument: a compound file as its root
// storage (share deny write), any other file as a flat file handle. 0;
// -9988 when another user holds the compound file; -1 when the file cannot
// be opened.
int DocPrepareOpenRequest(const char* path, bool readOnly, DocOpenRequest* request);

// Open flags of ReadDocument.
inline constexpr uint32_t kOpenRecordsOnly = 0x01;   // no conversion question, no tables opened
inline constexpr uint32_t kOpenKeepTables = 0x02;    // tables kept in the file stay packed; open failures ignored
inline constexpr uint32_t kOpenNoRecordCount = 0x04;
inline constexpr uint32_t kOpenConvertQuietly = 0x10;
inline constexpr uint32_t kOpenCheckLogin = 0x20;

// Option bits of a document (optionBits) that reading and saving set: the
// document was opened from its file; its tables are kept in the file.
inline constexpr uint16_t kDocOptionOpened = 0x0020;
inline constexpr uint16_t kDocOptionTablesKept = kDocTemporaryTables;

// Reads the file of the request into *document (a new document in segment
// when *document is null). True on success; on failure the document is
// destroyed, *document and *viewOut are null and the message was shown.
// login: the password of a document that asks for one (null: ask).
bool ReadDocument(DocOpenRequest* request, uint16_t segment, uint32_t openFlags, void** viewOut,
                  uint16_t* findNumberOut, DocumentRecord** document, const char* login);

// While a load runs (its table opening): the path its DOCINFO recorded when
// that differs from where the file was read, else "".
const char* DocLoadStoredPath();

// Saves doc to its path (doc->name), or into target when one is given: the
// current sectioned format for documents of the current version, else the
// previous flat one. 0 on success, 6 when cancelled, otherwise the error
// that was shown.
int SaveDocument(DocumentRecord* doc, void* reserved, IStorage* target);

// What a load or save needs of the rest of the program. Null members keep
// the program's own behaviour (messages through the error report, the
// question as a Yes/No box, no modifier keys, tables not opened here).
struct DocIoHooks {
    // Shows a message (style 16); text names the file or table, number is
    // the status the message reports (0 for none).
    void (*showMessage)(int messageId, DocumentRecord* doc, const char* text, int number) = nullptr;
    // The conversion question of an older file: true for Yes.
    bool (*askConvert)(int messageId, const char* path) = nullptr;
    // Whether Shift, Ctrl or Alt is held down as the load begins.
    bool (*modifierHeld)() = nullptr;
    // Opens table `table` of doc; 0, 3 (cancelled), -9996 or another error.
    int (*openTable)(DocumentRecord* doc, uint16_t table, uint32_t openFlags) = nullptr;
    // The view pane's picture of the current view for QUICKVIEW (the caller
    // deletes the metafile); false when there is none (null: the current
    // view's pane is asked).
    bool (*takeViewPicture)(DocumentRecord* doc, struct ViewPicture* picture) = nullptr;
    // Once the tables are open: the question about the age of the data the
    // document keeps itself (null: the records' own question).
    int (*askTableDates)(DocumentRecord* doc) = nullptr;
    // The kind of drive a folder lies on (null: the platform's answer).
    UINT (*driveType)(const char* folder) = nullptr;
};
// Installs hooks (copied); null restores the program's behaviour.
void DocSetIoHooks(const DocIoHooks* hooks);
const DocIoHooks& DocGetIoHooks();

// A section whose records belong to another part of the program (views,
// styles, menus, macros, send keys, finds, fonts, the extended document
// information). Until its owner installs itself, the section is written
// empty and its records are skipped when read.
struct DocSectionOwner {
    // Writes the owner's records: sectioned, into the open section (adding
    // its own directory entries); flat, one record after the other.
    int (*write)(DocumentRecord* doc, bool sectioned) = nullptr;
    // Reads one record (its header read) of a file of `version`.
    int (*read)(DocumentRecord* doc, uint16_t type, uint32_t payloadLength, uint32_t version, uint32_t recordId,
                uint32_t changeCount) = nullptr;
    // Once every record of the file is in (a successful read only): what
    // the owner builds from records of several sections.
    int (*finish)(DocumentRecord* doc, uint32_t version) = nullptr;
};
// section: one of the section names; null owner uninstalls.
void DocSetSectionOwner(const char* section, const DocSectionOwner* owner);
const DocSectionOwner* DocGetSectionOwner(const char* section);
// Calls every installed owner's finish; the first nonzero status.
int DocFinishSectionOwners(DocumentRecord* doc, uint32_t version);

// Destroys a document a load made, with everything the load attached to it
// (stored connections, users list, kept directories, formats) and its
// segment.
void DocDiscard(DocumentRecord* doc);

// Frees the stored connections a load keeps while the tables are not
// opened (the document's connection list and count).
void DocFreeStoredConnections(DocumentRecord* doc);

// The auto-enter, validation and option-record codecs of field records
// (idempotent; ReadDocument and SaveDocument install them themselves).
void DocInstallFieldCodecs();

}  // namespace docio

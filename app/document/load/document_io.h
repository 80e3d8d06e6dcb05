// Reading a document file into a document record and saving a document to
// its file: the sectioned compound file of the current version, the flat
// record sequence of the previous one, and plain (non-compound) files.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/storage.h"
#include "platform/win_types.h"

namespace docio {

// What ReadDocument reads: the path, and either the opened root storage of
// a compound file or the handle of a flat file (root null). The loader
// takes over both and releases them.
struct DocOpenRequest {
    char path[260];
    IStorage* root = nullptr;
    HANDLE flatFile = nullptr;
    bool readOnly = false;
};

// Open flags of ReadDocument.
inline constexpr uint32_t kOpenRecordsOnly = 0x01;   // no conversion question, no tables opened
inline constexpr uint32_t kOpenKeepTables = 0x02;    // tables kept in the file stay packed; open failures ignored
inline constexpr uint32_t kOpenNoRecordCount = 0x04;
inline constexpr uint32_t kOpenConvertQuietly = 0x10;
inline constexpr uint32_t kOpenCheckLogin = 0x20;

// Reads the file of the request into *document (a new document in segment
// when *document is null). True on success; on failure the document is
// destroyed, *document and *viewOut are null and the message was shown.
// login: the password of a document that asks for one (null: ask).
bool ReadDocument(DocOpenRequest* request, uint16_t segment, uint32_t openFlags, void** viewOut,
                  uint16_t* findNumberOut, DocumentRecord** document, const char* login);

// Saves doc to its path (doc->name), or into target when one is given: the
// current sectioned format for documents of the current version, else the
// previous flat one. 0 on success, 6 when cancelled, otherwise the error
// that was shown.
int SaveDocument(DocumentRecord* doc, void* reserved, IStorage* target);

// The auto-enter, validation and option-record codecs of field records;
// called once when documents come into use (idempotent).
void DocInstallFieldCodecs();

}  // namespace docio

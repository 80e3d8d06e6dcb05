// Opening the file a save writes, and the statuses of a save.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/storage.h"

namespace docio {

inline constexpr int kSaveCannotExchange = -9999;  // also: the file is on a CD-ROM drive
inline constexpr int kSaveCannotOpen = -9998;
inline constexpr int kSaveNoTemporary = -9997;     // or VERSION/DOCUMENT could not be written
inline constexpr int kSaveInUse = -9988;
// The user chose to correct a script that does not compile: nothing was
// written and nothing more is said.
inline constexpr int kSaveStoppedForScripts = 3;

// Opens the file to write: into target when given; else the document's
// path for a new file, or a temporary "SAVE….VLM" beside an existing one
// (tempName, MAX_PATH bytes, empty when not used). inMemory: the file is
// composed in a memory storage and copied into the file when closed.
// 0 or one of the statuses above.
int CreateDocFile136(DocumentRecord* doc, char* tempName, IStorage* target, bool inMemory);
// The same for the previous flat form; the document's version becomes
// 0x8000012E.
int CreateDocFile12E(DocumentRecord* doc, char* tempName, IStorage* target, bool inMemory);

}  // namespace docio

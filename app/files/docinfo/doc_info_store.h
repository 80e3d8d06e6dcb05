// Document information in the document file: the INFO and ROUTEINFO
// streams of the root storage and the EXDOCINFO record (type 18) that
// gives the INFO text's length. The section's owner once installed.
#pragma once

#include <cstdint>

#include "platform/storage.h"

struct DocumentRecord;

namespace files {

inline constexpr uint16_t kRecordDocInfoText = 18;

// Writes the information of a document being saved: the record, the INFO
// text (stamped with the save) and, while a routing is pending, ROUTEINFO.
// 0 when the document has no information; -2 for a stream that cannot be
// made or written.
int DocInfoWriteFlat(IStorage* root, DocumentRecord* doc);
// As DocInfoWriteFlat, in the open section EXDOCINFO (a new record).
int DocInfoWriteSection(IStorage* root, DocumentRecord* doc);

// Reads record type 18 (its header read) of a file of `version`.
int DocInfoRead(IStorage* root, DocumentRecord* doc, uint32_t version);

// Installs the files subsystem as owner of the EXDOCINFO section and as
// the one that frees a document's information.
void InstallDocInfoSection();

}  // namespace files

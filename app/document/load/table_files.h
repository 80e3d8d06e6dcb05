// Table files packed into the document file (its DATA storage) and
// unpacked from it when the document is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "platform/storage.h"

namespace docio {

// The file name a table's display name gives: no folders, drive, alias
// suffix or leading dots, so that an unpacked file stays in its folder.
std::string TblBareFileName(const char* displayName);
// Whether a file or folder is at `path`.
bool PathExists(const std::string& path);

// Copies the DBF, VDX and (when there is one) DBT file of table n into
// "TABLE_n" of data. 0; 2 when a DBF or VDX file is missing; -2 when a
// stream cannot be written. Alias tables are skipped.
int TblPackFiles(DocumentRecord* doc, IStorage* data, uint16_t n);
// Writes the files of "TABLE_n" into folder (a temporary folder when
// null) under the table's bare name, made unique, and points the table and
// its aliases at them. The files written are added to `written`. 0 or -1.
int TblUnpackFiles(DocumentRecord* doc, IStorage* data, const char* folder, uint16_t n,
                   std::vector<std::string>* written);

}  // namespace docio

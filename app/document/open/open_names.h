// Names around opening documents and tables: path pieces, wildcard
// matching, whether two paths are one file, the display names of tables
// and the name of a new document made over a data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"

namespace docopen {

// The file-name part of a path (after the last '\', '/' or ':'); a path
// without any counts as all file name.
const char* PathFileNamePart(const char* path);
// out := folder part of folderPath + file-name part of filePath. Returns the
// case-sensitive comparison of out with filePath (0 when equal).
int PathReplaceFolder(std::string& out, const char* folderPath, const char* filePath);
// The file-name part without its extension (cut at the first '.').
std::string UtilFileTitleNoExt(const char* path);
// '*' any run, '?' any one character, a double-quoted part matches literally.
bool StrMatchWildcard(const char* text, const char* pattern);
// Equal ignoring case, or the same file reached through other folder names.
bool UtilSameFilePath(const char* a, const char* b);
// The display form of a table name for a data-source type: the file-name
// part for file sources, the name unchanged otherwise.
std::string DsDisplayTableName(const char* name, int typeIndex);

// Sets the display name of table n (1-based) of doc: unique without regard
// to case among the earlier tables; tables on one engine table form an
// alias group (Name:1, Name:2); other clashes get "_2", "_3"...
void TblMakeUniqueName(DocumentRecord* doc, uint16_t n);
// The open table whose engine table and connection table n opens through:
// the first table of n's alias group when that is another table and open;
// null otherwise.
const TableRecord* TblAliasHead(const DocumentRecord* doc, uint16_t n);
// The display name without a trailing ":<digits>" alias suffix.
std::string NameWithoutAliasSuffix(const char* name);

// The path of a new document over a data file: the data file's folder and
// base name with ".VLM". While a path in `taken` (compared without regard
// to case) is the same, the name becomes "1" + base, "2" + base...
std::string DataDocumentPath(const char* dataPath, const std::vector<std::string>& taken);

}  // namespace docopen

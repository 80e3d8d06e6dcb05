// Names of a document's tables: the display name, a name turned into a safe
// file base name, and a free path for a new dBASE file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win_types.h"

struct DocumentRecord;

namespace tables {

// The table's display name; null when the document has no such table.
const char* TblGetName(DocumentRecord* doc, uint16_t tableId);

// Fills a combo box with the display names of the tables `ids` lists, in
// that order ("" for a table the document no longer has); each item's data
// is the table id << 16. The combo's old items go first.
void TblFillNameCombo(const uint16_t* ids, int count, HWND combo, DocumentRecord* doc);

// Every blank, apostrophe, < > = + - / *, parenthesis, comma, full stop,
// tab and double quote becomes "_" (in place).
void TblSanitizeName(char* name);

// A free path for a new dBASE file named after `baseName`. With inTemp the
// folder is the system's temporary folder, else the folder text `buffer`
// holds (empty: the current folder). The first 8 characters of the base
// name (blanks, dots, path separators, ':', '|', '?' and the like made "_")
// + ".DBF" when that file does not exist, else a unique name the engine
// makes from the first 4 of them. The file is claimed by creating it empty
// (never through an existing name or link); in the temporary folder only
// the user may read it. 0, or -1 when no name could be claimed or the path
// does not fit `size`; the buffer is unchanged then.
int TblTempPath(char* buffer, size_t size, const char* baseName, bool inTemp);

}  // namespace tables

// The Import command's file: the program's open dialog over the data-source
// types, and for a text file the dialog that says how its fields are laid
// out (the delimiter of delimited text, the columns of fixed-length text).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "transfer_params.h"

namespace transfer {

// The location of file `path` read as engine type `typeIndex`: its name,
// type row and type code. False for a row the engine does not have or a
// name that does not fit.
bool ImportLocationFor(int typeIndex, const char* path, TransferLocation* where);

// The type a file chosen in the open dialog is read as: the type of filter
// entry `entry` (0-based; `typeOfEntry` as DataSourceFilter gives it), unless
// the name's extension selects another type and is not among the entry's
// patterns. -1 for an entry the list does not have.
int ImportTypeOfChoice(const std::string& filter, const std::vector<int>& typeOfEntry, size_t entry,
                       const char* path);

// The options a text file's layout dialog starts from: for delimited text
// the separator its first line uses most (tabs for a .tab file) and names
// on the first line; other types keep what `format` holds.
void ImportProposedFormat(const TransferLocation& where, FormatOptions* format);

// Asks how a text file is laid out: the delimiter dialog for delimited
// text, the layout dialog for fixed-length text (which may take the layout
// from the file's first line); nothing for other types. False when the
// user cancelled (the format then unchanged).
bool ImportAskTextLayout(const TransferLocation& where, FormatOptions* format);

// The picker installed for the Import command: the file and its type from
// the open dialog, then its text layout. False when cancelled.
bool ImportPickSource(TransferLocation* where, FormatOptions* format);

}  // namespace transfer

// Opening a delimited text file as a table: the delimiter dialog that asks
// how its fields are divided and whether its first line names them, a first
// answer read from the file itself, and the file's records copied into a
// scratch table, which can be counted, browsed, found and sorted as the text
// source alone cannot.
#pragma once

#include <string>

#include "driver_interface.h"
#include "qengine.h"
#include "platform/win_types.h"
#include "text_file_layout.h"

namespace docopen {

// What the user chose for one delimited file: the separator character, the
// file's character set (OEM for DOS files) and whether its first line holds
// the field names.
struct DelimitedChoice {
    char separator = ',';
    bool oem = false;
    bool namesLine = true;
};

// Controls of the delimiter dialog.
inline constexpr int kDelimiterComma = files::kDelimiterComma;
inline constexpr int kDelimiterSpace = files::kDelimiterSpace;
inline constexpr int kDelimiterTab = files::kDelimiterTab;
inline constexpr int kDelimiterOther = files::kDelimiterOther;
inline constexpr int kDelimiterSemicolon = files::kDelimiterSemicolon;
inline constexpr int kDelimiterOtherText = files::kDelimiterOtherText;
inline constexpr int kCharacterSetWindows = files::kFirstOptionOff;
inline constexpr int kCharacterSetDos = files::kFirstOptionOn;
inline constexpr int kDelimiterNamesLine = files::kNamesLineBox;

// The answer the dialog starts from: a .tab file divides by tabs; otherwise
// the separator the first line uses most, outside quotes, of tab, semicolon
// and comma (comma when it uses none); the first line names the fields.
DelimitedChoice ProposedDelimitedChoice(const std::string& path);

// The files subsystem's delimiter dialog on *choice: true on OK (the choice
// updated), false on Cancel (unchanged).
bool FileDelimiterDialog(DelimitedChoice* choice);

// Opens the delimited file through the engine's text source (type row
// `typeIndex`) with the choice, copies its records into a new scratch table
// with the same fields and closes the file again. 0 with the scratch table
// in *copy, or the engine's status (nothing left open).
int OpenDelimitedCopy(int typeIndex, const char* path, const DelimitedChoice& choice, TableHandle** copy);

// Whether the type row is a delimited text source.
bool IsDelimitedTextType(int typeIndex);

// A delimited text file opened as a table: the delimiter dialog (starting
// from the proposed choice), then the copy. The file itself is only read, so
// the open answers read-only in *block (word 0 bit 0): an edit is refused up
// front rather than kept where the file never sees it. 0, -999 when the user
// cancelled the dialog, or the engine's status.
int OpenDelimitedAsked(const char* path, int typeIndex, TableHandle** handle, OpenParameterBlock* block);

}  // namespace docopen

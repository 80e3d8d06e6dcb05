// The two modal dialogs that describe a text file's layout: the delimiter
// dialog of delimited text and the field layout dialog of fixed-length text.
// They edit the caller's records in memory only; the engine reads and writes
// the files.
#pragma once

#include "text_file_layout.h"

namespace files {

// Runs the delimiter dialog over the options: 1 on OK (the options updated),
// 0 on Cancel (unchanged).
int FileDelimiterDialog(DelimitedTextOptions* options);

// Runs the layout dialog over the layout; `import` lets its names-line box
// propose a layout from the file's first line, and Cancel then frees the
// entries. 1 on OK (the entries replaced), 0 on Cancel or failure (the
// entry count is then 0).
int FileFixedLayoutDialog(FixedLengthLayout* layout, bool import);

// Controls of the layout dialog.
inline constexpr int kLayoutPlaceholder = 101;
inline constexpr int kLayoutTypeCombo = 102;
inline constexpr int kLayoutStartWidth = 103;
inline constexpr int kLayoutGrid = 104;
inline constexpr int kLayoutHelp = 11;
inline constexpr int kLayoutEmptyRowsAhead = 50;
inline constexpr int kLayoutRowsBelowEntries = 52;
enum LayoutColumn : int { kLayoutColName = 0, kLayoutColType = 1, kLayoutColStart = 2, kLayoutColWidth = 3 };

}  // namespace files

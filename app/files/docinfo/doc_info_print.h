// The document properties dialog printed: its head (name, texts, dates,
// saves) and the lists of tables, views, macros and variable fields, laid
// out in rows on as many pages as they need.
#pragma once

#include "platform/win_gdi.h"
#include "platform/win_types.h"

namespace files {

// The message a print job sends the dialog with its DC in wParam.
inline constexpr UINT kDocInfoPrintPages = 1224;
// PrintView's flags for the properties' job.
inline constexpr int kDocInfoPrintJob = 36;

// Runs a print job of the dialog: the print dialog, the job, message 1224.
using DocInfoPrinter = void (*)(HWND dialog, int flags);
void DocInfoSetPrinter(DocInfoPrinter printer);
DocInfoPrinter DocInfoGetPrinter();

// Prints the dialog's contents on `printer`, whose job has begun; every
// page it begins it also ends.
void DocInfoPrintPages(HWND dialog, HDC printer);

}  // namespace files

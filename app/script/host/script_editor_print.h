// Printing from the script editor: the printer set-up kept with the frame
// and the script printed in chunks, one print job each, as much text as
// the hidden edit view 717 takes at a time.
#pragma once

#include <string>

#include "platform/win32.h"

struct DocumentRecord;

namespace app::script {

inline constexpr int kPrintEditId = 717;
inline constexpr int kPrintChunkChars = 30000;
inline constexpr int kMaxPrintedPages = 65534;

// The printer set-up dialog, started from and stored back into the
// frame's printer properties.
bool ScrPrintSetup(HWND frame);
// The print dialog, then the script's text printed: the number of jobs
// printed (0 when cancelled or nothing could print).
int ScrPrintScript(HWND frame, const DocumentRecord* doc);

// The frame goes: its printer properties are freed.
void ScrFreePrintProperties(HWND frame);

// The file the n-th job (from 1) of a print to file goes to: the chosen
// file for the first, "name-n.ext" for the others.
std::string ScrPrintJobFile(const std::string& chosen, int job);

}  // namespace app::script

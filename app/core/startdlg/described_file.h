// Opening the document a described file ("*.mlm" of the working folder)
// stands for.
#pragma once

#include "platform/win_types.h"

namespace startdlg {

// The work buffers of the template panel the opening uses.
struct DescribedFileBuffers {
    const char* workFolder = "";
    const char* programFolder = "";
};

// Has the main frame open the document named like the described file
// (".mlm" → ".vlm"), looked for beside the described file, then in the
// working folder, then in the program folder. The frame's answer (the
// opened window), or null when nothing was opened.
HWND FileOpenDescribed(const char* path, const DescribedFileBuffers& buffers, HWND owner);

}  // namespace startdlg

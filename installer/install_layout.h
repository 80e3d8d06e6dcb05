// The thirteen files of a patch and where each lives in an installation:
// one table for the patch folder and the installation folder alike.
#pragma once

#include <cstddef>

namespace install {

struct PatchFile {
    const char* name;  // the name the file list gives it
    const char* path;  // relative to the folder, in the install layout
};

inline constexpr PatchFile kPatchFiles[] = {
    {"VlxFixes.txt", "VlxFixes.txt"},
    {"VlxFixes.htm", "VlxFixes.htm"},
    {"vellomar.exe", "bin/vellomar"},
    {"lqkld.dll", "lib/vellomar/lqkld.so"},
    {"lqvorlo.dll", "lib/vellomar/lqvorlo.so"},
    {"lqodbc.dll", "lib/vellomar/lqodbc.so"},
    {"qsxdata.qsx", "lib/vellomar/qsxdata.so"},
    {"lqzdb.dll", "lib/vellomar/lqzdb.so"},
    {"lqdbf.dll", "lib/vellomar/lqdbf.so"},
    {"qengine.dll", "lib/libqengine.so"},
    {"vlmrexpr.dll", "lib/libvlmrexpr.so"},
    {"vlmrtext.dll", "lib/libvlmrtext.so"},
    {"lqpdx.dll", "lib/vellomar/lqpdx.so"},
};
inline constexpr size_t kPatchFileCount = sizeof kPatchFiles / sizeof kPatchFiles[0];

// The main program, whose version decides whether an installation takes
// the patch; and the name the folder browser looks for.
inline constexpr const char* kMainProgram = "bin/vellomar";
inline constexpr const char* kMainProgramName = "vellomar";
// The list of fixes, without its extension.
inline constexpr const char* kFixesList = "VlxFixes";

}  // namespace install

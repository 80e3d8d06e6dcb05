// Small path operations of the file dialogs and the folders they start in.
#pragma once

#include <cstddef>

namespace files {

inline constexpr size_t kPathBuffer = 261;

// Either slash separates folders in the program's paths.
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Appends a separator (unless the path ends with one) and the name; the
// path buffer holds kPathBuffer characters. Null when either is null or the
// result would not fit (the path is then unchanged).
char* PathAddComponent(char* path, const char* name);
// output := folder, a separator unless it ends with one, name; false (and
// output empty) when that does not fit in kPathBuffer characters.
bool PathJoin(const char* folder, const char* name, char* output);
// Cuts the path at its last separator and points `name` at what follows;
// the position of the cut, or null (path unchanged) without a separator.
char* PathSplitLast(char* path, char** name);
// output := the path less its last components until it names an existing
// folder; true when a non-empty existing folder remains.
bool PathCutToExisting(const char* path, char* output);
bool FileExistsAsFile(const char* path);
bool FolderExists(const char* path);
// Whether the folder holds any entry besides "." and "..".
bool FolderHasEntries(const char* folder);
// The last "." of the name, or null.
const char* NameLastDot(const char* name);
// The temporary folder and the desktop folder (the XDG desktop folder when it
// exists, else the home folder); false when the buffer stays empty.
bool TempFolder(char* buffer);
bool DesktopFolder(char* buffer);
// The desktop folder's last component.
bool DesktopFolderName(char* buffer);
// The temporary folder; its length.
size_t TempFolderCopy(char* buffer);

}  // namespace files

// The text-control library (vlmrchtx.so beside the program's libraries):
// loaded once on a thread of its own while the caller waits, kept until the
// program ends. One hidden control of it, the converter (id 11111, a child of
// the main frame), serves every conversion and drawing of formatted text;
// callers leave it empty.
#pragma once

#include <string>

#include "platform/win_types.h"
#include "platform/win_user.h"

namespace objects {

inline constexpr int kConverterControlId = 11111;
inline constexpr uint32_t kConverterOptions = 65;

// Loads the library on a thread at the lowest priority and waits for it;
// nothing when the converter exists. Whether the library is loaded.
bool RichTextLoadLibraryAsync();
// The loading itself (under the library lock); 0.
int RichTextLoadLibrary();
bool RichTextLibraryLoaded();
// Frees the library (and the converter); 0 when nothing was loaded.
int RichTextFreeLibrary();
// The converter: with `load` the library is loaded first when it is not,
// with `reset` the converter is made (or emptied and sized to a long line).
// Null when there is no library.
HWND RichTextGetModule(bool load, bool reset);
// A new control (tried once more after the library's error code); null
// without the library.
HWND RichTextCreateControl(HWND parent, int id, const RECT* rect, DWORD style);
LONG RichTextErrorCode();
// The converter's own window procedure (for subclasses), null before it exists.
WNDPROC RichTextConverterProc();

// The library's path: the program folder's ../lib/vellomar/vlmrchtx.so,
// or `path` when one is given (empty: the program's again).
void RichTextUseLibraryPath(const std::string& path);

// Installs the loading and freeing as the objects services the application
// object calls at start-up and exit.
void InstallRichTextServices();

}  // namespace objects

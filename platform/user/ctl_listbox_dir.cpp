// LB_DIR: filling a list box with the names in a folder that match a
// pattern and a set of attributes; folders appear as "[name]".
#include <string>

#include "control_state.h"
#include "platform/win_files.h"

namespace platform::user {
namespace {

constexpr DWORD kTypedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

// Plain read-write files are listed unless DDL_EXCLUSIVE asks for only the
// named kinds; hidden and system files only when asked for.
bool Wanted(DWORD attributes, UINT request) {
    bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (folder) return request & DDL_DIRECTORY;
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) && !(request & DDL_HIDDEN)) return false;
    if ((attributes & FILE_ATTRIBUTE_SYSTEM) && !(request & DDL_SYSTEM)) return false;
    if (!(request & DDL_EXCLUSIVE)) return true;
    return (attributes & kTypedAttributes & request & ~FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

LRESULT ListDirectory(HWND list, UINT request, const char* pattern) {
    if (!pattern || !*pattern) return LB_ERR;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    LRESULT last = LB_ERR;
    if (search == INVALID_HANDLE_VALUE) return LB_ERR;
    do {
        std::string name = found.cFileName;
        if (name == "." || !Wanted(found.dwFileAttributes, request)) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) name = "[" + name + "]";
        LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (at < 0) break;
        last = at;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return last;
}

}  // namespace platform::user

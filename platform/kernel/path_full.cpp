// GetFullPathNameA: a name made absolute against the current folder and
// tidied ("." and ".." resolved, separators made '/'), without touching disk.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "file_errors.h"
#include "platform/paths.h"
#include "platform/win_files.h"

namespace {

// Keeps the parts as a stack, so ".." pops the latest one and is ignored once the stack is empty:
// "/a/b/../../../c" pushes a and b, pops both, drops the third ".." and gives "/c". The scan
// starts at index 1, so the input must begin with '/'.
std::string Normalise(const std::string& absolute)
{
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto& part : parts)
        result += "/" + part;
    if (result.empty())
        return "/";
    // Empty parts are dropped above, so a trailing separator has to be put back here: "/a/b/"
    // stays "/a/b/".
    if (absolute.back() == '/')
        result += '/';
    return result;
}

}  // namespace

extern "C" DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart)
{
    if (lpFileName == nullptr || *lpFileName == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string name(lpFileName);
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    if (name[0] != '/') {
        char host[PATH_MAX];
        std::string current;
        if (::getcwd(host, sizeof host) == nullptr) {
            SetLastError(platform::Win32ErrorFromErrno(errno));
            return 0;
        }
        // SystemPath has already set the last error when it fails.
        if (!platform::SystemPath(host, current))
            return 0;
        name = current + "/" + name;
    }
    const std::string full = Normalise(name);
    const DWORD result = platform::detail::CopyToBuffer(full, nBufferLength, lpBuffer);
    // A result below the buffer length means the text and its terminator fitted. The full path
    // begins with '/', so rfind finds one; a path ending in '/' has no file part and yields null.
    if (lpFilePart && result < nBufferLength && lpBuffer) {
        const auto slash = full.rfind('/');
        *lpFilePart = slash + 1 < full.size() ? lpBuffer + slash + 1 : nullptr;
    }
    return result;
}

// FindFirstFileA/FindNextFileA/FindClose: the entries of one folder whose
// names match a pattern with `*` and `?`, case-insensitively, in name order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "file_errors.h"
#include "file_handles.h"
#include "path_case.h"
#include "platform/paths.h"
#include "platform/text_edge.h"
#include "platform/win_files.h"

using namespace platform::detail;

namespace {

// A search works on a snapshot: Collect fills and sorts `entries` before the handle is registered,
// so files added or deleted later do not change what the search returns. `next` is the index of
// the entry FindNextFileA gives out next, and `mutex` guards it when threads share a handle.
struct FindObject : HandleObject {
    FindObject() : HandleObject(HandleKind::Find) {}
    std::mutex mutex;
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

// The old rule that "name.*" also matches a name without any extension.
bool MatchesPattern(std::string_view pattern, std::string_view name)
{
    if (platform::WildcardMatch(pattern, name))
        return true;
    // For "readme.*" the last two characters are cut off and "readme" is matched against the name.
    // The test for a dot keeps names that do have an extension out of this second try.
    return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           platform::WildcardMatch(pattern.substr(0, pattern.size() - 2), name);
}

// Strict ordering for std::sort. Bytes are compared unsigned, so that characters above 127 sort
// after ASCII instead of before it.
bool NameLess(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a.cFileName);
    const auto* y = reinterpret_cast<const unsigned char*>(b.cFileName);
    for (; *x && *y; ++x, ++y) {
        if (FoldCase(*x) != FoldCase(*y))
            return FoldCase(*x) < FoldCase(*y);
    }
    // One name is a prefix of the other here, and the shorter one goes first: "lq" comes before
    // "lq.txt".
    if (*x || *y)
        return *y != 0;
    // Names that differ in case alone can coexist in a host folder; the plain comparison gives
    // them a fixed order.
    return std::strcmp(a.cFileName, b.cFileName) < 0;
}

bool Describe(int dirFd, const char* hostName, const std::string& ansiName, WIN32_FIND_DATAA& data)
{
    struct statx sx {};
    // The first call follows a symbolic link, so a link is described by its target. If that fails,
    // as with a dangling link, the second call describes the link itself; when both fail the
    // caller leaves the entry out.
    if (::statx(dirFd, hostName, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 &&
        ::statx(dirFd, hostName, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    struct stat st {};
    st.st_mode = sx.stx_mode;
    auto toTimespec = [](const struct statx_timestamp& t) { return timespec{t.tv_sec, t.tv_nsec}; };
    data = WIN32_FIND_DATAA{};
    data.dwFileAttributes = AttributesOf(st, ansiName);
    // Not every file system records a creation time; the mask tells whether it was filled in, and
    // the last write time stands in otherwise.
    data.ftCreationTime = ToFileTime(toTimespec((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime));
    data.ftLastAccessTime = ToFileTime(toTimespec(sx.stx_atime));
    data.ftLastWriteTime = ToFileTime(toTimespec(sx.stx_mtime));
    // The 64-bit size is split into two halves: 5 GiB, 0x140000000, gives high 1 and low
    // 0x40000000. Folders keep the zero set above.
    if (!S_ISDIR(sx.stx_mode)) {
        data.nFileSizeHigh = static_cast<DWORD>(sx.stx_size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(sx.stx_size);
    }
    // The copy includes the terminating null. It fits because Collect drops names of MAX_PATH
    // bytes or more before calling here.
    std::memcpy(data.cFileName, ansiName.c_str(), ansiName.size() + 1);
    return true;
}

// Lists the matching entries of a folder; false with the error set when the
// folder cannot be read.
bool Collect(const std::string& hostFolder, const std::string& pattern, std::vector<WIN32_FIND_DATAA>& out)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(hostFolder.c_str()), ::closedir);
    if (!dir) {
        // A missing folder is reported as ENOTDIR, which maps to "path not found"; ENOENT would
        // read as "file not found", the answer for a pattern without matches.
        SetFileError(errno == ENOENT || errno == ENOTDIR ? ENOTDIR : errno, hostFolder);
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string ansi;
        // A name that has no ANSI form or is too long for the result structure is skipped without
        // failing the search.
        if (!platform::Utf8ToAnsi(entry->d_name, ansi) || ansi.size() >= MAX_PATH || !MatchesPattern(pattern, ansi))
            continue;
        WIN32_FIND_DATAA data;
        if (Describe(::dirfd(dir.get()), entry->d_name, ansi, data))
            out.push_back(data);
    }
    std::sort(out.begin(), out.end(), NameLess);
    return true;
}

}  // namespace

extern "C" HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData)
{
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string request(lpFileName);
    const auto cut = request.find_last_of("/\\");
    // "data/x*.dbf" splits into "data" and "x*.dbf", "/x" into "/" and "x", and a bare "x" is
    // looked up in the current folder.
    const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : request.substr(0, cut));
    const std::string pattern = cut == std::string::npos ? request : request.substr(cut + 1);
    // A request that ends in a separator, such as "data/", names no entry.
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string hostFolder;
    if (!platform::HostPath(folder.c_str(), hostFolder))
        return INVALID_HANDLE_VALUE;

    auto find = std::make_shared<FindObject>();
    if (!Collect(hostFolder, pattern, find->entries))
        return INVALID_HANDLE_VALUE;
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = find->entries[0];
    // Entry 0 has just been handed to the caller, so FindNextFileA continues with entry 1.
    find->next = 1;
    return RegisterHandle(std::move(find));
}

extern "C" BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData)
{
    // Asking for the Find kind is what makes the downcast valid.
    auto find = std::static_pointer_cast<FindObject>(FindHandle(hFindFile, HandleKind::Find));
    if (!find)
        return FALSE;
    std::lock_guard guard(find->mutex);
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

extern "C" BOOL FindClose(HANDLE hFindFile)
{
    if (!ReleaseHandle(hFindFile, HandleKind::Find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

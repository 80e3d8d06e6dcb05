// GetTempPathA and GetTempFileNameA. A temporary name is claimed by creating
// the file with O_CREAT|O_EXCL, so two threads or processes never share one.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "file_errors.h"
#include "platform/paths.h"
#include "platform/text_edge.h"
#include "platform/win_files.h"

namespace {

constexpr UINT kUniqueRange = 0xFFFF;  // names carry up to four hex digits

std::string TempFileName(const std::string& folder, const std::string& prefix, UINT unique)
{
    std::string name = folder;
    if (!name.empty() && name.back() != '/' && name.back() != '\\')
        name += (name.find('\\') != std::string::npos && name.find('/') == std::string::npos) ? '\\' : '/';
    char tail[16];
    std::snprintf(tail, sizeof tail, "%X.TMP", unique & kUniqueRange);
    return name + prefix + tail;
}

// Each call starts at another number, so concurrent callers rarely meet.
UINT NextStart()
{
    static std::atomic<UINT> counter{static_cast<UINT>(std::random_device{}() ^ static_cast<UINT>(::getpid()))};
    return counter.fetch_add(1, std::memory_order_relaxed) * 7919u;
}

bool HasHostForm(const std::string& ansi)
{
    for (unsigned char c : ansi) {
        if (platform::AnsiToCodePoint(c) == 0xFFFD) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
    }
    return true;
}

bool DeliverTempName(const std::string& name, LPSTR buffer)
{
    if (name.size() >= MAX_PATH) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

}  // namespace

extern "C" DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer)
{
    const char* dir = std::getenv("TMPDIR");
    std::string folder;
    if (!platform::SystemPath(dir && *dir ? dir : "/tmp", folder))
        return 0;
    if (folder.back() != '/')
        folder += '/';
    return platform::detail::CopyToBuffer(folder, nBufferLength, lpBuffer);
}

extern "C" UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string folder(lpPathName);
    const std::string prefix = std::string(lpPrefixString ? lpPrefixString : "").substr(0, 3);
    if (uUnique != 0)
        return DeliverTempName(TempFileName(folder, prefix, uUnique), lpTempFileName) ? uUnique : 0;

    // The folder is looked up once; each candidate is then claimed under its
    // exact name (a case-insensitive lookup per candidate would scan the
    // folder every time).
    std::string hostFolder;
    if (!HasHostForm(prefix) || !platform::HostPath(folder.empty() ? "." : folder.c_str(), hostFolder))
        return 0;
    if (hostFolder.back() != '/')
        hostFolder += '/';
    const UINT start = NextStart();
    for (UINT attempt = 0; attempt < kUniqueRange; ++attempt) {
        const UINT unique = (start + attempt) % kUniqueRange + 1;
        const std::string host = hostFolder + platform::AnsiToUtf8(TempFileName("", prefix, unique));
        const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            if (!DeliverTempName(TempFileName(folder, prefix, unique), lpTempFileName)) {
                ::unlink(host.c_str());
                return 0;
            }
            return unique;
        }
        if (errno != EEXIST) {
            platform::detail::SetFileError(errno == ENOENT ? ENOTDIR : errno, host);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

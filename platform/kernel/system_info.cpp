// System information: memory, user and computer names, ids, version.
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/text_edge.h"
#include "platform/win_error.h"
#include "platform/win_system.h"
#include "platform/win_text.h"
#include "system_text.h"

namespace platform::detail {

std::string HostTextToAnsi(std::string_view utf8)
{
    std::string ansi;
    if (platform::Utf8ToAnsi(utf8, ansi) || utf8.empty())
        return ansi;
    // The buffer cannot be too small: UTF-8 text has at least as many bytes as UTF-16 units. A
    // 1-byte character takes one unit and a 4-byte one takes two.
    std::vector<WCHAR> wide(utf8.size() + 1);
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                      static_cast<int>(wide.size()));
    ansi.resize(static_cast<size_t>(n));
    const int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, ansi.data(), n, nullptr, nullptr);
    ansi.resize(static_cast<size_t>(m));
    return ansi;
}

}  // namespace platform::detail

namespace {

using platform::detail::HostTextToAnsi;

// Asks the account database for the effective user first, then the login name of the session, then
// USER. An empty string means that none of them answered.
std::string UserName()
{
    // The strings of `entry` lie in this buffer, so the name must be copied into the result before
    // the buffer goes away.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    if (const char* login = getlogin())
        return login;
    if (const char* user = getenv("USER"))
        return user;
    return {};
}

// Host name up to its first dot, in capitals, at most 15 characters.
std::string ComputerName()
{
    // The array starts zeroed and one byte is held back, so the name is terminated even if
    // gethostname cuts it short without a NUL.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return {};
    // strcspn gives the position of the first dot, or the full length if there is none: "pc7.lan"
    // is cut to "pc7".
    std::string name = HostTextToAnsi(std::string_view(host, strcspn(host, ".")));
    // The limit is applied after the conversion, so it counts bytes of the system text and not of
    // the UTF-8 name.
    if (name.size() > MAX_COMPUTERNAME_LENGTH)
        name.resize(MAX_COMPUTERNAME_LENGTH);
    CharUpperBuffA(name.data(), static_cast<DWORD>(name.size()));
    return name;
}

// Copies text and its NUL when `*size` (in characters, NUL included) allows;
// otherwise stores the size needed.
bool CopyOut(const std::string& text, LPSTR buffer, LPDWORD size)
{
    // For "abc" this is 4. The callers must have checked `size` for null; on failure the buffer is
    // left untouched, and on success `*size` is left for the caller to set.
    const auto needed = static_cast<DWORD>(text.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return false;
    }
    std::memcpy(buffer, text.c_str(), needed);
    return true;
}

// Held by the two environment functions below, because setenv and unsetenv can invalidate a
// pointer getenv has just returned.
std::mutex g_environmentLock;

}  // namespace

extern "C" {

void GlobalMemoryStatus(LPMEMORYSTATUS status)
{
    if (status == nullptr)
        return;
    struct sysinfo info{};
    sysinfo(&info);
    // sysinfo counts memory in units of `mem_unit` bytes; a value of 0 is taken as 1 so the totals
    // do not come out as zero.
    const SIZE_T unit = info.mem_unit ? info.mem_unit : 1;
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwTotalPhys = info.totalram * unit;
    status->dwAvailPhys = (info.freeram + info.bufferram) * unit;
    status->dwTotalPageFile = (info.totalram + info.totalswap) * unit;
    status->dwAvailPageFile = (info.freeram + info.bufferram + info.freeswap) * unit;
    status->dwTotalVirtual = SIZE_T{1} << 47;  // user address space of x86_64
    status->dwAvailVirtual = status->dwTotalVirtual - status->dwTotalPhys / 100;
    // The share in use, in percent: with 8 GiB in total and 2 GiB available, 100 - 25 gives 75. A
    // total of 0 gives 0 and avoids the division.
    status->dwMemoryLoad =
        status->dwTotalPhys ? static_cast<DWORD>(100 - status->dwAvailPhys * 100 / status->dwTotalPhys) : 0;
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // On failure CopyOut has already stored the size needed, so the caller can allocate that much
    // and try again.
    if (!CopyOut(HostTextToAnsi(UserName()), buffer, size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *size = static_cast<DWORD>(std::strlen(buffer) + 1);
    return TRUE;
}

// The network user is the local user on Linux; `name` (a device) is ignored.
DWORD WNetGetUserA(LPCSTR, LPSTR userName, LPDWORD length)
{
    if (length == nullptr)
        return ERROR_INVALID_PARAMETER;
    // The error is the return value here and the last error is not set. On success `*length` keeps
    // the value the caller passed in.
    if (!CopyOut(HostTextToAnsi(UserName()), userName, length))
        return ERROR_MORE_DATA;
    return NO_ERROR;
}

// On success the size excludes the NUL, unlike GetUserNameA, which counts it. When the buffer is
// too small the size needed does include it.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = ComputerName();
    if (!CopyOut(name, buffer, size)) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

// Returns the length without the NUL, or the size needed with it when the
// buffer is too small, or 0 (ERROR_ENVVAR_NOT_FOUND).
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string value;
    {
        // The lock covers both the lookup and the copy into `value`; after it is released the
        // pointer from getenv may no longer hold.
        std::lock_guard lock(g_environmentLock);
        const char* host = getenv(platform::AnsiToUtf8(name).c_str());
        if (host == nullptr) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = HostTextToAnsi(host);
    }
    // For the value "abc" a size of 3 returns 4 and writes nothing, while a size of 4 copies the
    // text and returns 3. A variable set to empty text also returns 0 once the buffer has room,
    // but leaves the last error as it was.
    if (buffer == nullptr || size <= value.size())
        return static_cast<DWORD>(value.size() + 1);
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return static_cast<DWORD>(value.size());
}

// A null value removes the variable.
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value)
{
    // An equals sign separates name and value in the environment, so a name cannot contain one.
    if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(g_environmentLock);
    const std::string hostName = platform::AnsiToUtf8(name);
    // The 1 makes setenv replace an existing value. Removing a variable that is not set counts as
    // success.
    const int rc = value ? setenv(hostName.c_str(), platform::AnsiToUtf8(value).c_str(), 1) : unsetenv(hostName.c_str());
    if (rc != 0) {
        platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
// On Linux the main thread's id equals the process id, which fits CreateProcessA reporting one
// number for both.
DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }

// The platform answers as Windows 10 (10.0, build 19045) on the NT platform.
constexpr DWORD kMajor = 10, kMinor = 0, kBuild = 19045;

// Major goes in the low byte, minor in the next, and the build in the high word, giving
// 0x4A65000A. The build stays below 32768, so the top bit is clear, as callers expect of the NT
// platform.
DWORD GetVersion(void) { return kMajor | (kMinor << 8) | (kBuild << 16); }

BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    // The caller states through the size field which of the two structs it passed; other sizes are
    // refused before anything is written.
    if (info == nullptr ||
        (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Saved because the memset clears the size field along with the rest. It also bounds the
    // clearing to the struct the caller really has, and the extra fields of the larger one stay
    // zero.
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(info, 0, size);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = kMajor;
    info->dwMinorVersion = kMinor;
    info->dwBuildNumber = kBuild;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return TRUE;
}

// No sound on this platform; succeeds like a system without a speaker.
BOOL MessageBeep(UINT) { return TRUE; }

}  // extern "C"

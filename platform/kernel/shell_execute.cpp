// ShellExecuteExA: a document opens in the desktop's handler for its type
// through `xdg-open`, with the document as its one argument and no shell.
#include <sys/stat.h>

#include <cstring>

#include "platform/paths.h"
#include "platform/text_edge.h"
#include "platform/win_error.h"
#include "platform/win_process.h"
#include "process_start.h"

using namespace platform::detail;

namespace {

constexpr const char* kOpener = "xdg-open";

BOOL Refuse(LPSHELLEXECUTEINFOA info, DWORD error, int code)
{
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
    SetLastError(error);
    return FALSE;
}

// A document that is a file goes by its host path; anything else (an
// address) as written.
std::string HostDocument(const char* document)
{
    std::string host;
    struct stat st{};
    if (platform::HostPath(document, host) && ::stat(host.c_str(), &st) == 0)
        return host;
    return platform::AnsiToUtf8(document);
}

}  // namespace

extern "C" PLATFORM_API BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info)
{
    if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOA) || info->lpFile == nullptr || !*info->lpFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = nullptr;
    if (info->lpVerb && *info->lpVerb && std::strcmp(info->lpVerb, "open") != 0)
        return Refuse(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
    // With parameters the file is a program run with them; without, a
    // document handed to the desktop's opener.
    const bool program = info->lpParameters && *info->lpParameters;
    std::vector<std::string> args;
    if (program) {
        args = platform::SplitCommandLine(std::string("x ") + info->lpParameters);
        args[0] = info->lpFile;
        args = HostArguments(args);
    } else {
        args = {kOpener, HostDocument(info->lpFile)};
    }
    std::string hostProgram;
    StartedProgram started;
    if (!FindProgram(program ? info->lpFile : kOpener, hostProgram))
        return Refuse(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    if (!StartProgram(hostProgram, args, info->lpDirectory, started))
        return Refuse(info, GetLastError(), SE_ERR_FNF);
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
        info->hProcess = RegisterKernelObject(started.object);
    return TRUE;
}

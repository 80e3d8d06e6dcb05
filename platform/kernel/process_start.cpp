// Starting programs without a shell: command lines split by the Windows
// quoting rules, programs looked up like the desktop looks them up, and a
// waitable handle per started program.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "file_errors.h"
#include "kernel_object.h"
#include "platform/paths.h"
#include "platform/text_edge.h"
#include "platform/win_error.h"
#include "platform/win_process.h"
#include "process_start.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawn, so a started program
// inherits our environment.
extern char** environ;

namespace {

// Space and tab alone separate arguments; a newline is an ordinary character to the splitter.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The backslashes at `i` and what follows them, by the argument rules.
void TakeBackslashes(const std::string& line, size_t& i, std::string& arg)
{
    size_t count = 0;
    while (i < line.size() && line[i] == '\\') {
        ++count;
        ++i;
    }
    // An even run leaves the quote at `i` for the caller to treat as a delimiter; an odd run makes
    // it text and steps over it. Two backslashes and a quote give one backslash and a delimiter;
    // three and a quote give one backslash and a literal quote.
    if (i < line.size() && line[i] == '"') {
        arg.append(count / 2, '\\');
        if (count % 2 == 1) {
            arg += '"';
            ++i;
        }
    } else {
        // With no quote behind them backslashes are plain text, so paths such as C:\dir\file pass
        // through unchanged.
        arg.append(count, '\\');
    }
}

// Expects `i` on a non-blank character and leaves it on the blank after the argument or at the end
// of the line. Quotes switch a mode rather than bound the argument, so a"b c"d comes out as ab cd,
// and an unclosed quote runs to the end of the line.
std::string TakeArgument(const std::string& line, size_t& i)
{
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
        if (line[i] == '\\') {
            TakeBackslashes(line, i, arg);
        } else if (line[i] == '"') {
            // Two quotes inside a quoted stretch give one literal quote and the stretch goes on.
            // Outside one, the same pair opens and closes, which is how an empty argument is
            // written.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                arg += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            arg += line[i++];
        }
    }
    return arg;
}

// The length must exceed 4 so that something is left once the ending is cut off; ".exe" by itself
// does not count.
bool EndsWithExe(const std::string& name)
{
    return name.size() > 4 && platform::NamesEqualNoCase(name.substr(name.size() - 4), ".exe");
}

// The regular-file test is needed because folders usually pass the X_OK check too.
bool IsProgramFile(const std::string& hostPath)
{
    struct stat st{};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(hostPath.c_str(), X_OK) == 0;
}

// The first folder with a match wins. An empty entry stands for the current folder, and an unset
// or empty PATH falls back to the three standard folders.
bool FindOnPath(const std::string& name, std::string& hostPath)
{
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    // The `<=` keeps a trailing colon meaningful: for "/bin:" the second round starts at 5, the
    // length, and yields one last empty entry. After that `start` is 6 and the loop ends.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (IsProgramFile(folder + "/" + name)) {
            hostPath = folder + "/" + name;
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Either kind of slash makes the name a path, and PATH is then not searched.
bool FindProgramAs(const std::string& name, std::string& hostPath)
{
    if (name.find_first_of("/\\") == std::string::npos)
        return FindOnPath(name, hostPath);
    return platform::HostPath(name.c_str(), hostPath) && IsProgramFile(hostPath);
}

// Waits for the program to end and signals its process and thread objects.
void Reap(pid_t pid, std::shared_ptr<platform::detail::KernelObject> process,
          std::shared_ptr<platform::detail::KernelObject> thread)
{
    int status = 0;
    // A signal handler can interrupt the wait before the program has ended; without the retry the
    // exit code would be taken from an unset status.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is reported as shells do it: signal 9 gives 137.
    const DWORD code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 128u + WTERMSIG(status);
    // The code is stored under the same lock as the flags, so whoever sees `finished` or
    // `signalled` under that lock sees the final exit code too.
    for (const auto& object : {process, thread}) {
        std::lock_guard lock(object->mutex);
        object->exitCode = code;
        object->finished = true;
        object->signalled = true;
        object->changed.notify_all();
    }
}

}  // namespace

namespace platform {

// The first word follows its own, simpler rule without escapes; the rest goes through
// TakeArgument. A blank line gives an empty list, so callers must check before they use the first
// element.
PLATFORM_API std::vector<std::string> SplitCommandLine(const std::string& line)
{
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size())
        return args;
    std::string program;
    // The name runs to the next quote with its backslashes untouched, or to the end of the line if
    // no quote follows. Text directly after the closing quote starts the next argument.
    if (line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        program = line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !IsBlank(line[i]))
            program += line[i++];
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i == line.size())
            return args;
        args.push_back(TakeArgument(line, i));
    }
}

// The reverse of TakeArgument: splitting the result gives the argument back unchanged.
PLATFORM_API std::string QuoteCommandArgument(const std::string& argument)
{
    // Backslashes alone need no quoting, since they are literal unless a quote follows. An empty
    // argument does need it, or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    // Backslashes are counted and held back, because how many to write depends on the character
    // after them. One backslash and a quote become three backslashes and a quote.
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');  // they stand before the closing quote
    return quoted + '"';
}

PLATFORM_API std::string JoinCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // The program name knows no escapes: only quotes around it.
        const bool plainProgram = i == 0 && a.find('"') == std::string::npos;
        if (i > 0)
            line += ' ';
        line += plainProgram && (a.empty() || a.find_first_of(" \t") != std::string::npos) ? "\"" + a + "\""
                : plainProgram                                                             ? a
                                                                                           : QuoteCommandArgument(a);
    }
    return line;
}

}  // namespace platform

namespace platform::detail {

// The order matters: the name as written comes first, so a file really called tool.exe wins over
// tool. The lower-case stem comes last, so TOOL.EXE can still find tool. `hostPath` is meaningful
// only when the result is true.
bool FindProgram(const std::string& name, std::string& hostPath)
{
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (FindProgramAs(name, hostPath))
        return true;
    if (EndsWithExe(name)) {
        std::string stem = name.substr(0, name.size() - 4);
        if (FindProgramAs(stem, hostPath))
            return true;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes above 127 can be.
        for (char& c : stem)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (FindProgramAs(stem, hostPath))
            return true;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

std::vector<std::string> HostArguments(const std::vector<std::string>& args)
{
    std::vector<std::string> host;
    for (const std::string& a : args)
        host.push_back(platform::AnsiToUtf8(a));
    return host;
}

bool StartProgram(const std::string& hostProgram, const std::vector<std::string>& args, const char* folder,
                  StartedProgram& started)
{
    std::string hostFolder;
    // Checked before the spawn, so a bad folder is reported as ERROR_DIRECTORY instead of as a
    // failure of the program.
    if (folder && *folder) {
        struct stat st{};
        if (!platform::HostPath(folder, hostFolder) || ::stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return false;
        }
    }
    std::vector<std::string> hostArgs = args;  // posix_spawn wants them writable
    // The pointers lead into the strings of `hostArgs`, which must not change or go away until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& a : hostArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of folder happens in the child; our own working folder stays as it is.
    if (!hostFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, hostFolder.c_str());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, hostProgram.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so `rc` is passed on and errno is not
    // consulted.
    if (rc != 0) {
        SetFileError(rc, hostProgram);
        return false;
    }
    started.pid = static_cast<DWORD>(pid);
    // Both objects have the Process kind, so GetExitCodeProcess accepts the thread's handle as
    // well.
    started.object = std::make_shared<KernelObject>(KernelObject::Kind::Process);
    started.thread = std::make_shared<KernelObject>(KernelObject::Kind::Process);
    started.object->threadId = started.thread->threadId = started.pid;
    // The detached thread collects the child, which would otherwise remain as a zombie. It holds
    // its own references, so the objects outlive handles the caller closes early.
    std::thread(Reap, pid, started.object, started.thread).detach();
    return true;
}

}  // namespace platform::detail

using namespace platform::detail;

extern "C" {

PLATFORM_API BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                                 LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID environment, LPCSTR currentDirectory,
                                 LPSTARTUPINFOA, LPPROCESS_INFORMATION info)
{
    // A caller's own environment block is refused outright, and that error takes precedence when
    // both conditions hold.
    if ((applicationName == nullptr && commandLine == nullptr) || environment != nullptr) {
        SetLastError(environment != nullptr ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> args = platform::SplitCommandLine(commandLine ? commandLine : "");
    // `applicationName` decides which file runs, while the program still sees the first word of
    // the command line as its own name. With no words there, the program name fills that place.
    const std::string program = applicationName ? applicationName : args.empty() ? "" : args[0];
    if (args.empty())
        args.push_back(program);
    std::string hostProgram;
    StartedProgram started;
    if (!FindProgram(program, hostProgram) ||
        !StartProgram(hostProgram, HostArguments(args), currentDirectory, started))
        return FALSE;
    // The two handles belong to the caller, who closes them separately. Without `info` none are
    // created and the program runs on regardless.
    if (info) {
        info->hProcess = RegisterKernelObject(started.object);
        info->hThread = RegisterKernelObject(started.thread);
        info->dwProcessId = started.pid;
        info->dwThreadId = started.pid;
    }
    return TRUE;
}

PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    const auto object = FindKernelObject(process);
    if (!object || object->kind != KernelObject::Kind::Process || exitCode == nullptr) {
        // An unknown handle gives ERROR_INVALID_HANDLE; a known one of another kind, or a null
        // `exitCode`, gives ERROR_INVALID_PARAMETER.
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // STILL_ACTIVE is 259, while Reap stores at most 255 for a normal exit, so a finished program
    // is not mistaken for a running one.
    std::lock_guard lock(object->mutex);
    *exitCode = object->finished ? object->exitCode : STILL_ACTIVE;
    return TRUE;
}

// Errors come back as the return value, and results above 31 mean success, hence the 33 at the
// end.
PLATFORM_API UINT WinExec(LPCSTR commandLine, UINT)
{
    if (commandLine == nullptr)
        return ERROR_BAD_FORMAT;
    const std::vector<std::string> args = platform::SplitCommandLine(commandLine);
    if (args.empty())
        return ERROR_BAD_FORMAT;
    std::string hostProgram;
    StartedProgram started;
    if (!FindProgram(args[0], hostProgram))
        return ERROR_FILE_NOT_FOUND;
    if (!StartProgram(hostProgram, HostArguments(args), nullptr, started))
        return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? 0 : ERROR_FILE_NOT_FOUND;
    return 33;
}

}  // extern "C"

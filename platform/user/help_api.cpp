// WinHelpA: checks a help request and its file, then records it and passes
// it to the installed viewer.
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/win_error.h"
#include "platform/win_files.h"
#include "platform/win_help.h"
#include "platform/win_module.h"

namespace {

// Checks a WinHelpA call step by step, records it and lets the installed viewer decide the result.
// The training-card flag is split from the command first; then owner, command and data are tested,
// the file is looked up, and the key is read from the data. A refused call sets the last error and
// is not recorded. The viewer and the list of requests are shared by the whole process and are
// touched only under `lock`.
struct HelpState {
    std::mutex lock;
    platform::HelpViewer viewer;
    std::vector<platform::HelpRequest> requests;
};

HelpState& CurrentHelp() {
    static HelpState state;
    return state;
}

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRelative(const std::string& path) { return !path.empty() && path[0] != '/' && path[0] != '\\'; }

// Keeps the final slash so a name can be appended: "/opt/app/run" gives "/opt/app/". A path that
// fills the buffer counts as cut off and gives an empty folder.
std::string ProgramFolder() {
    char exe[1024];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string path(exe, n < sizeof exe ? n : 0);
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The help file as given, else beside the program.
std::optional<std::string> FindHelpFile(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (IsFile(name)) return name;
    if (IsRelative(name)) {
        std::string besideProgram = ProgramFolder() + name;
        if (IsFile(besideProgram)) return besideProgram;
    }
    return std::nullopt;
}

// Commands refused when their data is zero. FillKey relies on this, as it reads the data of four
// of them as a pointer without testing it.
bool NeedsData(UINT command) {
    switch (command) {
    case HELP_KEY: case HELP_PARTIALKEY: case HELP_COMMAND: case HELP_MULTIKEY: case HELP_SETWINPOS:
    case HELP_CONTEXTMENU: case HELP_WM_HELP:
        return true;
    default: return false;
    }
}

// Expects the command without HELP_TCARD. HELP_CONTENTS has the same value as HELP_INDEX and is
// covered by it.
bool IsKnown(UINT command) {
    switch (command) {
    case HELP_CONTEXT: case HELP_QUIT: case HELP_INDEX: case HELP_HELPONHELP: case HELP_SETINDEX:
    case HELP_CONTEXTPOPUP: case HELP_FORCEFILE: case HELP_CONTEXTMENU: case HELP_FINDER: case HELP_WM_HELP:
    case HELP_SETPOPUP_POS: case HELP_KEY: case HELP_COMMAND: case HELP_PARTIALKEY: case HELP_MULTIKEY:
    case HELP_SETWINPOS: case HELP_TCARD_DATA: case HELP_TCARD_OTHER_CALLER:
        return true;
    default: return false;
    }
}

void FillKey(platform::HelpRequest& request) {
    if (request.command == HELP_MULTIKEY) {
        const auto* multi = reinterpret_cast<const MULTIKEYHELPA*>(request.data);
        request.keyTable = multi->mkKeylist;
        request.key = multi->szKeyphrase;
    } else if (request.command == HELP_KEY || request.command == HELP_PARTIALKEY || request.command == HELP_COMMAND) {
        request.key = reinterpret_cast<const char*>(request.data);
    }
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

extern "C" PLATFORM_API BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data) {
    platform::HelpRequest request;
    request.owner = owner;
    request.trainingCard = (command & HELP_TCARD) != 0;
    // HELP_CONTEXT | HELP_TCARD is thus handled as HELP_CONTEXT with `trainingCard` set.
    request.command = command & ~static_cast<UINT>(HELP_TCARD);
    request.data = data;
    if (owner && !IsWindow(owner)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (!IsKnown(request.command) || (NeedsData(request.command) && !data)) return Fail(ERROR_INVALID_PARAMETER);

    // Quitting needs no file, so even a missing name is accepted and `file` stays empty.
    if (request.command != HELP_QUIT) {
        std::string name = helpFile ? helpFile : "";
        // "a.hlp>proc4" splits at the first mark into file "a.hlp" and window "proc4".
        size_t mark = name.find('>');
        if (mark != std::string::npos) {
            request.window = name.substr(mark + 1);
            name.resize(mark);
        }
        // Tested after the cut, so ">proc4" alone is refused as well.
        if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);
        std::optional<std::string> found = FindHelpFile(name);
        if (!found) return Fail(ERROR_FILE_NOT_FOUND);
        request.file = *found;
    }
    // Must follow the NeedsData check, since it dereferences the data.
    FillKey(request);

    platform::HelpViewer viewer;
    {
        HelpState& state = CurrentHelp();
        std::lock_guard guard(state.lock);
        state.requests.push_back(request);
        // The viewer is copied under the lock but called after its release; a viewer that calls
        // WinHelpA or TakeHelpRequests would otherwise block on the mutex.
        viewer = state.viewer;
    }
    // Without a viewer a valid request succeeds. One the viewer refuses has already been recorded.
    return viewer ? viewer(request) : TRUE;
}

namespace platform {
PLATFORM_API void SetHelpViewer(HelpViewer viewer) {
    std::lock_guard guard(CurrentHelp().lock);
    CurrentHelp().viewer = std::move(viewer);
}

PLATFORM_API std::vector<HelpRequest> TakeHelpRequests() {
    std::lock_guard guard(CurrentHelp().lock);
    // Fetching and emptying are one step under the lock, so no request is lost between them.
    return std::exchange(CurrentHelp().requests, {});
}
}  // namespace platform

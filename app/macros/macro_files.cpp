/*
 * Carries out a macro's Open and Delete steps. Each step first plans: its text becomes either the
 * file or arguments to use, or the number of a refusal message, and nothing is started or deleted
 * after a refusal. References are replaced one argument or one reference at a time, so that a
 * record value cannot add arguments to an Open or path separators to a Delete. Failures do not end
 * the run; only Cancel in the delete question marks it as stopped.
 */
#include "macro_files.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app_state.h"
#include "document_delete.h"
#include "macro_field_refs.h"
#include "message_box.h"
#include "platform/win_process.h"
#include "platform/win_user.h"

namespace macros {
namespace {

constexpr char kDocumentExtension[] = ".vlm";

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// An absolute name ignores the folder. Without a folder, as for a document that has no path, a
// relative name is returned unchanged.
std::string Resolve(const std::string& name, const std::string& folder) {
    if (IsAbsolute(name) || folder.empty()) return name;
    return folder + "/" + name;
}

bool EndsWithDocumentExtension(const std::string& path) {
    const size_t n = sizeof kDocumentExtension - 1;
    // The strict comparison means that a path consisting of the extension alone does not count;
    // strcasecmp makes "A.VLM" match as well.
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, kDocumentExtension) == 0;
}

bool IsExecutableFile(const std::string& path) {
    // stat follows links, so a link to an executable counts as one. The regular file test is
    // needed because directories usually carry the execute permission too.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Whether a value taken from a record could change which file is meant.
bool UnsafeValue(const std::string& value) {
    if (value.find('/') != std::string::npos || value.find('\\') != std::string::npos) return true;
    if (value.find("..") != std::string::npos) return true;
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Replaces the references of one argument; false when one fails. `fromData`
// tells whether the argument took anything from the record.
bool ReplaceInArgument(DocumentRecord* doc, std::string* argument, const app::RecPosBuffer* key, bool* fromData) {
    // The references are looked for before the conversion, since afterwards the argument no longer
    // shows where its text came from. The flag is only ever raised, so it covers the arguments
    // handled earlier as well.
    const bool hasRefs = !MacFindFieldRefs(*argument).empty();
    *fromData = *fromData || hasRefs;
    return !hasRefs || MacConvertFieldRefs(doc, argument, key, kRefsToValues) >= 0;
}

}  // namespace

std::string MacDocumentFolder(const DocumentRecord* doc) {
    if (!doc || !doc->name[0]) return {};
    const std::string path = doc->name;
    const size_t slash = path.find_last_of('/');
    // The root keeps its slash: "/a.vlm" gives "/", "/docs/a.vlm" gives "/docs", and a bare
    // "a.vlm" gives an empty folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

OpenPlan MacPlanOpen(DocumentRecord* doc, const std::string& text, const app::RecPosBuffer* key,
                     const std::string& folder) {
    OpenPlan plan;
    // Split first: a value from a record stays inside the argument it was
    // written in, whatever blanks or quotes it holds.
    std::vector<std::string> args = platform::SplitCommandLine(text);
    while (!args.empty() && args.front().empty()) args.erase(args.begin());
    if (args.empty()) {
        plan.refusal = kMsgOpenFailed;
        return plan;
    }
    // The program part never comes from a record.
    if (args.size() > 1 && !MacFindFieldRefs(args[0]).empty()) {
        plan.refusal = kMsgOpenFailed;
        return plan;
    }
    bool fromData = false;
    for (std::string& a : args) {
        if (!ReplaceInArgument(doc, &a, key, &fromData)) {
            plan.refusal = kMsgFieldRefFailedForOpen;
            return plan;
        }
    }
    // The number of arguments decides the kind of step: "notes.txt" alone is a file to open, while
    // "tool notes.txt" starts tool with one argument. A single name containing blanks therefore
    // has to be quoted in the step text.
    plan.document = args.size() == 1;
    if (plan.document) {
        args[0] = Resolve(args[0], folder);
        // A file named by record data is opened, never started.
        if (fromData && IsExecutableFile(args[0])) {
            plan.refusal = kMsgOpenFailed;
            return plan;
        }
    } else if (args[0].find('/') != std::string::npos) {
        // Only a program name with a slash is tied to the folder; a bare name such as "tool" is
        // left for CreateProcessA to find.
        args[0] = Resolve(args[0], folder);
    }
    plan.arguments = std::move(args);
    return plan;
}

// Builds the name piece by piece and converts each reference by itself, so that UnsafeValue judges
// the record's value and not the text typed in the step. With folder "/data", the text
// "logs/<<1A>>.txt" and the value "may" give "/data/logs/may.txt"; the value "a/b" is refused,
// though the slash after "logs" is accepted.
std::string MacPlanDelete(DocumentRecord* doc, const std::string& text, const app::RecPosBuffer* key,
                          const std::string& folder, int* refusal) {
    *refusal = 0;
    std::string name;
    size_t copied = 0;
    for (const FieldRef& r : MacFindFieldRefs(text)) {
        name.append(text, copied, r.start - copied);
        copied = r.end;
        std::string value = text.substr(r.start, r.end - r.start);
        if (MacConvertFieldRefs(doc, &value, key, kRefsToValues) < 0 || UnsafeValue(value)) {
            *refusal = kMsgFieldRefFailedForOpen;
            return {};
        }
        name += value;
    }
    name.append(text, copied, std::string::npos);
    if (name.empty()) {
        *refusal = kMsgFieldRefFailedForOpen;
        return {};
    }
    return Resolve(name, folder);
}

// Plans first, then offers a single file to the main window before the desktop, or starts a
// program when there are several arguments. It does not wait for whatever it started.
void MacOpenStep(MacRunState& run, const std::string& text) {
    const OpenPlan plan = MacPlanOpen(run.doc, text, run.key.get(), MacDocumentFolder(run.doc));
    if (plan.refusal) {
        app::ShowMessageId(plan.refusal, MB_OK | MB_ICONEXCLAMATION,
                           plan.refusal == kMsgOpenFailed ? app::MsgArgs{run.MacroName(), text.c_str(), static_cast<int>(0)}
                                                          : app::MsgArgs{text.c_str()});
        return;
    }
    HWND frame = app::App().mainWindow;
    if (plan.document) {
        const std::string& file = plan.arguments[0];
        // A document of the program opens in it; another program never
        // gets one.
        if (frame && SendMessageA(frame, WM_USER + 2, 2, reinterpret_cast<LPARAM>(file.c_str()))) return;
        // This check must stay ahead of ShellExecuteExA, or a document that the main window did
        // not take would go on to the desktop's handler.
        if (EndsWithDocumentExtension(file)) return;
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;
        // The shell's own error box is suppressed, because the failure is reported below with the
        // macro's name.
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.lpFile = file.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (ShellExecuteExA(&info)) return;
        const intptr_t code = reinterpret_cast<intptr_t>(info.hInstApp);
        if (code == SE_ERR_FNF || code == 4) app::ShowMessageId(kMsgOpenNotFound, MB_OK | MB_ICONEXCLAMATION, {run.MacroName(), file.c_str()});
        else app::ShowMessageId(kMsgOpenFailed, MB_OK | MB_ICONEXCLAMATION, {run.MacroName(), file.c_str(), static_cast<int>(code)});
        return;
    }
    // JoinCommandLine turns the separate arguments back into one line. It has to be a modifiable
    // string, as CreateProcessA takes its command line as a non-const buffer, and with a null
    // application name the program is read from the line's first part.
    std::string line = platform::JoinCommandLine(plan.arguments);
    const std::string folder = MacDocumentFolder(run.doc);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        // Closing the handles does not end the new process; keeping them would leak two handles
        // for each program started.
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return;
    }
    // The error has to be fetched before any other call that could overwrite it.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        app::ShowMessageId(kMsgOpenNotFound, MB_OK | MB_ICONEXCLAMATION, {run.MacroName(), text.c_str()});
    else
        app::ShowMessageId(kMsgOpenFailed, MB_OK | MB_ICONEXCLAMATION, {run.MacroName(), text.c_str(), static_cast<int>(error)});
}

void MacDeleteFileStep(MacRunState& run, const std::string& text, bool quiet) {
    int refusal = 0;
    const std::string file = MacPlanDelete(run.doc, text, run.key.get(), MacDocumentFolder(run.doc), &refusal);
    if (refusal) {
        app::ShowMessageId(refusal, MB_OK | MB_ICONEXCLAMATION, {text.c_str()});
        return;
    }
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as present, and
    // unlink below removes the link and leaves its target alone.
    if (lstat(file.c_str(), &st) != 0) {
        if (!quiet) app::ShowMessageId(kMsgDeleteMissing, MB_OK | MB_ICONEXCLAMATION, {run.MacroName(), file.c_str()});
        return;
    }
    // Folders, devices and other special files are turned away here, before the user is asked.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        if (!quiet) app::ShowMessageId(kMsgDeleteInUse, MB_OK | MB_ICONEXCLAMATION, {run.MacroName(), file.c_str()});
        return;
    }
    if (!quiet) {
        const int answer = app::ShowMessageId(kMsgDeleteAsk, MB_YESNOCANCEL | MB_ICONQUESTION, {file.c_str()});
        // Cancel stops the whole macro, while No skips just this deletion and lets the run go on.
        if (answer == IDCANCEL) {
            run.result = kRunStopped;
            return;
        }
        if (answer != IDYES) return;
    }
    if (unlink(file.c_str()) != 0 && !quiet)
        app::ShowMessageId(kMsgDeleteFailed, MB_OK | MB_ICONEXCLAMATION, {run.MacroName(), file.c_str()});
}

}  // namespace macros

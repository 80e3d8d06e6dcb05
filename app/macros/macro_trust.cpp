/*
 * Decides whether a run of start-up code may go on to a step that needs permission. MacTrustGate
 * is the entry: it reads the policy setting and, under Ask, looks at the document's session flag,
 * then at the listed folders, and last asks the user. A Yes is kept as a flag in the document's
 * macro array, so later steps pass without a question. The settings are read anew at each call, so
 * a change takes effect at the next step.
 */
#include "macro_trust.h"

#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "downloaded_files.h"
#include "message_box.h"
#include "preferences.h"
#include "VLMRES_ids.h"

namespace macros {
namespace {

constexpr char kPolicyName[] = "RunDocumentCode";
constexpr char kFoldersName[] = "TrustedFolders";

std::string Setting(const char* name) {
    char buffer[4096] = {};
    app::RegGetStringNamed(IDS_PREFS_KEY, name, "", buffer, sizeof buffer);
    return buffer;
}

std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A trusted folder vouches for the files put there, never for one this run
// downloaded into it.
bool FolderTrusts(const std::string& path) {
    return !app::IsDownloadedFile(path) && MacPathInFolders(path, MacTrustedFolders());
}

// An inode number is unique only within one file system, so the device must match too.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

DocumentCodePolicy MacDocumentCodePolicy() {
    const std::string value = Trimmed(Setting(kPolicyName));
    if (strcasecmp(value.c_str(), "Always") == 0) return DocumentCodePolicy::Always;
    if (strcasecmp(value.c_str(), "Never") == 0) return DocumentCodePolicy::Never;
    // Any other text, a misspelt word included, counts as Ask.
    return DocumentCodePolicy::Ask;
}

std::vector<std::string> MacTrustedFolders() {
    std::vector<std::string> folders;
    const std::string all = Setting(kFoldersName);
    size_t at = 0;
    while (at <= all.size()) {
        // Without a further ';' find gives npos, and min turns that into the end of the text. For
        // "/a; ;/b" the pieces end at 2, 4 and 7; the blank middle one is dropped, and at becomes
        // 8, which ends the loop.
        const size_t end = std::min(all.find(';', at), all.size());
        const std::string folder = Trimmed(all.substr(at, end - at));
        if (!folder.empty()) folders.push_back(folder);
        at = end + 1;
    }
    return folders;
}

bool MacPathInFolders(const std::string& path, const std::vector<std::string>& folders) {
    std::vector<struct stat> trusted;
    for (const std::string& f : folders) {
        struct stat st {};
        // Entries that don't exist or aren't folders are left out and can match nothing.
        if (stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) trusted.push_back(st);
    }
    char resolved[PATH_MAX];
    // realpath resolves symbolic links first, so the walk goes up the file's real parents; it
    // fails for a file that doesn't exist, and the answer is then false.
    if (trusted.empty() || !realpath(path.c_str(), resolved)) return false;
    // Every folder from the file's own up to the root, by identity.
    std::string folder = resolved;
    while (true) {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) return false;
        // Keeps the slash at the root: "/a/f" becomes "/a" and then "/", where the loop ends after
        // a last comparison.
        folder.resize(slash == 0 ? 1 : slash);
        struct stat st {};
        if (stat(folder.c_str(), &st) == 0)
            for (const struct stat& t : trusted)
                if (SameFile(st, t)) return true;
        if (folder == "/") return false;
    }
}

bool MacDocumentTrusted(const DocumentRecord* doc) {
    const AMacroArray* array = MacArray(doc);
    return array && array->trusted;
}

void MacTrustDocument(DocumentRecord* doc) {
    if (AMacroArray* array = MacArrayEnsure(doc)) array->trusted = true;
}

bool MacTrustGate(MacRunState& run) {
    // Runs that are not start-up code pass whatever the policy says.
    if (!run.startupCode) return true;
    bool allowed = false;
    switch (MacDocumentCodePolicy()) {
    case DocumentCodePolicy::Always: allowed = true; break;
    case DocumentCodePolicy::Never: allowed = false; break;
    case DocumentCodePolicy::Ask:
        allowed = MacDocumentTrusted(run.doc) || (run.doc && FolderTrusts(run.doc->name));
        if (!allowed) {
            // The stop dialog is closed while the question is up and reopened after either answer.
            MacCloseStopDialog(run);
            // Only Yes runs it: No is the default button, and Esc or a
            // closed box count as No.
            allowed = app::ShowMessageId(kMsgTrustQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                         {run.doc ? run.doc->name : "", run.MacroName()}) == IDYES;
            // Only a Yes is stored; after a No the flag stays as it was.
            if (allowed) MacTrustDocument(run.doc);
            MacReopenStopDialog(run);
        }
        break;
    }
    if (!allowed) run.result = kRunStopped;
    return allowed;
}

}  // namespace macros

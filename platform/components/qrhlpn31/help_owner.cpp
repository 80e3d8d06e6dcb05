// The help-owner component: which window owns which help file.
#include <map>
#include <mutex>
#include <string>

#include "platform/qrhlpn31.h"
#include "platform/win_text.h"
#include "platform/win_user.h"

namespace {

// Keeps one table from help file to owner window, shared by the whole process. Names are cut at
// '>' and compared without case, so "Guide.hlp>main" and "GUIDE.HLP" are one entry. Each exported
// function holds the lock while it uses the table.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return lstrcmpiA(a.c_str(), b.c_str()) < 0; }
};

struct Owners {
    std::mutex lock;
    std::map<std::string, HWND, NoCase> files;
};

Owners& Table() {
    static Owners owners;
    return owners;
}

// The file's name without the secondary window after '>'.
std::string FileOnly(LPCSTR helpFile) {
    std::string name = helpFile ? helpFile : "";
    // Without a '>' the whole name is kept; a null name becomes empty, which RegisterOwningFile
    // refuses.
    return name.substr(0, name.find('>'));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL RegisterOwningFile(LPCSTR helpFile, HWND owner) {
    const std::string file = FileOnly(helpFile);
    if (file.empty() || !owner || !IsWindow(owner)) return FALSE;
    std::lock_guard guard(Table().lock);
    // A later registration takes the file over from its earlier owner.
    Table().files[file] = owner;
    return TRUE;
}

__attribute__((visibility("default"))) HWND OwnerOfFile(LPCSTR helpFile) {
    std::lock_guard guard(Table().lock);
    const auto found = Table().files.find(FileOnly(helpFile));
    return found == Table().files.end() ? nullptr : found->second;
}

__attribute__((visibility("default"))) void ForgetOwner(HWND owner) {
    std::lock_guard guard(Table().lock);
    // One window may own several files, so the walk goes on after a match.
    for (auto it = Table().files.begin(); it != Table().files.end();)
        it = it->second == owner ? Table().files.erase(it) : std::next(it);
}

}  // extern "C"

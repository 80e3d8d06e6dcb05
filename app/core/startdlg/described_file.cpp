/*
 * Finds the document that belongs to a described file and hands its path to the main frame.
 * FileOpenDescribed cuts the path down to the file name, DescribedDocumentName changes the
 * extension, and the first folder that holds the result wins. A missing path, extension, document
 * or main window gives null.
 */
#include "described_file.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "app_state.h"
#include "main_frame.h"
#include "platform/win_files.h"
#include "template_items.h"

namespace startdlg {

std::string DescribedDocumentName(const std::string& fileName) {
    std::string lower = fileName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The search runs on a lower-case copy of equal length, so the position also fits the
    // original: "Plan.MLM" becomes "Plan.vLM".
    const size_t at = lower.rfind(".mlm");
    if (at == std::string::npos) return {};
    std::string name = fileName;
    name[at + 1] = 'v';
    return name;
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '/';
    return folder;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

HWND FileOpenDescribed(const char* path, const DescribedFileBuffers& buffers, HWND owner) {
    (void)owner;
    if (!path || !*path) return nullptr;
    const std::string described = path;
    const size_t slash = described.find_last_of("\\/");
    const std::string document = DescribedDocumentName(slash == std::string::npos ? described : described.substr(slash + 1));
    if (document.empty()) return nullptr;
    std::string found;
    for (const std::string& folder :
         {FolderOf(described), WithSeparator(buffers.workFolder ? buffers.workFolder : ""),
          WithSeparator(buffers.programFolder ? buffers.programFolder : "")}) {
        // A bare file name has no folder part; an empty folder is skipped, as it would mean the
        // current directory.
        if (!folder.empty() && Exists(folder + document)) {
            found = folder + document;
            break;
        }
    }
    HWND frame = app::App().mainWindow;
    if (found.empty() || !frame) return nullptr;
    // SendMessage returns after the frame has answered, so the pointer into the local string stays
    // valid throughout.
    return reinterpret_cast<HWND>(
        ::SendMessageA(frame, app::kMsgOpenDocument, 0, reinterpret_cast<LPARAM>(found.c_str())));
}

}  // namespace startdlg

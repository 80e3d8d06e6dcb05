/*
 * Copies a document with its table files into another folder and continues in the copy. The
 * original is opened in a window first, because the copying works on the loaded document record;
 * that record is then saved, the first window is closed and the saved copy is opened by name.
 * FileOpenFromWorkFolder puts two checks in front of this and reports a failed one before anything
 * is opened.
 */
#include "copy_in.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "VLMRES_ids.h"
#include "document_io.h"
#include "message_box.h"
#include "open_document.h"
#include "platform/win_user.h"

namespace docopen {
namespace {

// A ".mlm" companion name stands for its document.
std::string DocumentPathFor(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t at = lower.rfind(".mlm");
    // The match ignores case and counts only at the very end, so "a.mlm.bak" comes back unchanged.
    // Only one letter is replaced, in its own case: "Form.MLM" becomes "Form.VLM".
    if (at == std::string::npos || at + 4 != lower.size()) return path;
    std::string document = path;
    document[at + 1] = path[at + 1] == 'M' ? 'V' : 'v';
    return document;
}

std::string FolderOf(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    // A bare file name belongs to the current folder, so the message still has a folder to show.
    return at == std::string::npos ? std::string(".") : path.substr(0, at);
}

DocumentRecord* DocumentOfWindow(HWND window) {
    for (const OpenDocument& open : OpenDocuments())
        if (open.window == window) return open.document;
    return nullptr;
}

}  // namespace

HWND FileCopyDocumentIn(const std::string& path, const std::string& targetFolder, HWND owner,
                        files::ExistingFilesQuestion question) {
    const std::string source = DocumentPathFor(path);
    HWND window = OpenDocumentFromFrame(source.c_str(), 0);
    DocumentRecord* doc = window ? DocumentOfWindow(window) : nullptr;
    if (!doc) return nullptr;
    std::string failed;
    // Above zero the copy goes on to be saved, below zero the failure is reported with the file in
    // failed, and zero ends without a message.
    const int copied = files::FileCopyDocumentFiles(doc, targetFolder, owner, question, &failed);
    bool saved = false;
    if (copied > 0) {
        // The copy names the copied tables.
        saved = docio::SaveDocument(doc, nullptr, nullptr) == 0;
        doc->changedFlags = 0;
        doc->calcTableChanged = 0;
    } else if (copied < 0) {
        app::ShowMessageId(IDS_MSG_COPY_IN_FAILED, MB_OK | MB_ICONSTOP,
                           {app::MsgArg(files::FileNamePart(failed).c_str()), app::MsgArg(FolderOf(failed).c_str()),
                            app::MsgArg(targetFolder.c_str())});
    }
    // Taken as a string of its own before the window closes, since the record is not to be used
    // after that.
    const std::string copy = doc->name;
    // The window over the original goes (its tables now name the copies,
    // or nothing was copied).
    doc->changedFlags = 0;
    doc->calcTableChanged = 0;
    // SendMessageA returns only after the close has been handled, so the original is dealt with
    // before the copy opens.
    SendMessageA(window, WM_CLOSE, 0, 0);
    // A save that failed also ends in null, even though the table files were copied.
    return saved ? OpenDocumentFromFrame(copy.c_str(), 0) : nullptr;
}

HWND FileOpenFromWorkFolder(const std::string& path, const std::string& workFolder, const std::string& targetFolder,
                            HWND owner, files::ExistingFilesQuestion question) {
    std::error_code error;
    // The document is looked for, not the companion: "form.mlm" passes when "form.vlm" exists.
    // With the error code overload a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::exists(DocumentPathFor(path), error)) {
        app::ShowMessageId(IDS_MSG_COPY_IN_MISSING, MB_OK | MB_ICONSTOP, {app::MsgArg(path.c_str())});
        return nullptr;
    }
    if (!files::FilePathInFolder(path, workFolder)) {
        app::ShowMessageId(IDS_MSG_COPY_IN_OUTSIDE, MB_OK | MB_ICONSTOP,
                           {app::MsgArg(path.c_str()), app::MsgArg(workFolder.c_str())});
        return nullptr;
    }
    return FileCopyDocumentIn(path, targetFolder, owner, question);
}

}  // namespace docopen

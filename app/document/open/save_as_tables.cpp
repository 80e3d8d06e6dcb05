// Save As with the document's tables, asked table by table.
#include "save_as_tables.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "VLMRES_ids.h"
#include "dialog_runners.h"
#include "error_report.h"
#include "platform/win_commdlg.h"
#include "document_copy.h"
#include "file_dialog_accept.h"
#include "file_pickers.h"
#include "message_box.h"
#include "save_as_paths.h"
#include "open_dialog.h"
#include "util_misc.h"

namespace docopen {
namespace {

namespace fs = std::filesystem;
using saveas::FolderOf;
using saveas::SameFile;
using saveas::ShowStop;
using saveas::TableName;

// Gives the text after the last dot of the file name, without the dot: "orders.dbf" gives "dbf". A
// name with no dot, or ending in one, gives an empty string.
std::string ExtensionOf(const std::string& path) {
    const std::string name = files::FileNamePart(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// True when `path` is the file of another table of doc, or the place an
// earlier choice gives a table.
bool NameTaken(const DocumentRecord* doc, const std::string& source, const std::string& path,
               const std::vector<SaveAsPlacement>& placements) {
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        const TableRecord* t = doc->tables[i];
        // Tables on the source file itself are passed over, since they move along with it. Another
        // table's present file counts as taken even if that table has been given a new place.
        if (files::TableHasOwnFile(t) && !SameFile(t->fileName, source) && SameFile(t->fileName, path)) return true;
    }
    for (const SaveAsPlacement& p : placements)
        if (SameFile(p.target, path)) return true;
    return false;
}

}  // namespace

// Call it straight after the dialog, because CommDlgExtendedError only knows about the latest
// common dialog. Its zero stands for a plain cancel.
bool SaveAsDialogFailed() {
    const DWORD error = CommDlgExtendedError();
    if (error == 0) return false;
    app::ErrorReportRecord record;
    record.status = -900;
    record.subCode = error;
    record.messageId = 33104;
    app::ReportError(&record);
    return true;
}

TablePlaceAnswer AskTablePlace(HWND owner, const DocumentRecord* doc, uint16_t tableId, const std::string& proposed) {
    const std::string extension = ExtensionOf(proposed);
    std::string label = extension.empty() ? std::string("*") : extension;
    std::string filter = FilterEntry(label, extension.empty() ? std::string("*") : extension);
    // The dialog reads filter strings until it meets an empty one, so the list needs a null beyond
    // the one ending its last entry.
    filter += '\0';
    // One buffer carries the proposal in and the choice out. Its size keeps the chosen path within
    // what a table record can hold; a longer proposal is cut.
    char file[sizeof TableRecord::fileName] = {};
    std::snprintf(file, sizeof file, "%s", proposed.c_str());
    char title[300] = {};
    std::snprintf(title, sizeof title, app::UtilLoadText(IDS_SAVE_TABLE_TITLE).c_str(), TableName(doc, tableId));
    OPENFILENAMEA ofn = DlgFileRequest(owner, filter.c_str(), file, sizeof file, title,
                                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    if (!extension.empty()) ofn.lpstrDefExt = extension.c_str();
    TablePlaceAnswer answer;
    answer.chosen = RunFilePicker(ofn, IDD_FDLG_SAVE_COPY, files::kDlgSaving, true, nullptr, {}, &answer.kind);
    answer.path = file;
    return answer;
}

bool SaveAsChooseTablePlaces(const DocumentRecord* doc, const std::string& target, const TablePlaceQuestion& ask,
                             std::vector<SaveAsPlacement>* placements) {
    placements->clear();
    // Files go in before their question is put, so one the user keeps in place isn't asked about
    // again for a second table.
    std::vector<std::string> asked;
    for (uint16_t id = 1; id <= doc->tableCount; ++id) {
        const TableRecord* t = doc->tables[id - 1];
        if (!files::TableHasOwnFile(t)) continue;
        const std::string source = t->fileName;
        bool shared = false;
        for (const std::string& a : asked) shared = shared || SameFile(a, source);
        if (shared) continue;  // another table of the same file was asked for already
        asked.push_back(source);
        // With target "D:/out/b.vlm" and source "C:/data/orders.dbf" this proposes
        // "D:/out/orders.dbf".
        std::string proposed = FolderOf(target) + "/" + files::FileNamePart(source);
        for (;;) {
            const TablePlaceAnswer answer = ask(id, proposed);
            if (!answer.chosen) {
                SaveAsDialogFailed();
                // Places accepted for earlier tables are still in *placements here, so the caller
                // must not use them after false.
                return false;
            }
            // Tested before the path checks: a table that stays has no use for the path, which may
            // well be its own file.
            if (answer.kind == kSaveTableKeep) break;
            // This has to be checked separately, as NameTaken skips tables on the source file.
            if (SameFile(answer.path, source)) {
                ShowStop(IDS_MSG_SAVE_AS_ONTO_ITSELF, {app::MsgArg(TableName(doc, id))});
                return false;
            }
            if (NameTaken(doc, source, answer.path, *placements)) {
                ShowStop(IDS_MSG_SAVE_AS_SAME_TARGET, {app::MsgArg(TableName(doc, id)), app::MsgArg(answer.path.c_str())});
                // The refused path becomes the next proposal, so the user can amend it, and its
                // extension sets the next dialog's filter.
                proposed = answer.path;
                continue;
            }
            placements->push_back({id, source, answer.path, answer.kind == kSaveTableCopyFound});
            break;
        }
    }
    return true;
}

}  // namespace docopen

// Save As: the document file alone or with copies of its table files.
#include "save_as.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "VLMRES_ids.h"
#include "document_copy.h"
#include "document_io.h"
#include "file_dialog_helpers.h"
#include "message_box.h"
#include "save_as_paths.h"
#include "qengine.h"
#include "schema.h"
#include "table_open.h"

namespace docopen {
namespace {

namespace fs = std::filesystem;
using saveas::FolderOf;
using saveas::SameFile;
using saveas::ShowStop;
using saveas::TableName;

// The document flag of a document that other users share.
constexpr uint32_t kDocShared = 0x200;

// An empty name means that no folder was made. Errors are dropped, so a failed removal does not
// change the outcome of the save.
void RemoveFolder(const std::string& folder) {
    std::error_code error;
    if (!folder.empty()) fs::remove_all(folder, error);
}

// Null until InstallSaveAsRecordsCopy is called; until then a placement with foundRecordsOnly
// fails with status -1.
SaveAsRecordsCopy recordsCopy = nullptr;

// The document's name and table paths, to be put back.
struct KeptPaths {
    std::string name;
    std::vector<std::string> tables;
};

// Takes copies of the texts, because the record's own buffers are overwritten during the save. It
// must run before the first change to the name or the table paths.
KeptPaths Keep(const DocumentRecord* doc) {
    KeptPaths kept{doc->name, {}};
    for (uint16_t i = 0; i < doc->tableCount; ++i) kept.tables.push_back(doc->tables[i]->fileName);
    return kept;
}

void PutBack(DocumentRecord* doc, const KeptPaths& kept) {
    std::snprintf(doc->name, sizeof doc->name, "%s", kept.name.c_str());
    // Paths go back by position, so the tables must still be in the order they had when Keep ran.
    for (uint16_t i = 0; i < doc->tableCount && i < kept.tables.size(); ++i)
        std::snprintf(doc->tables[i]->fileName, sizeof doc->tables[i]->fileName, "%s", kept.tables[i].c_str());
}

// Tables that the save moved are read from their copies from now on.
void ReopenMovedTables(DocumentRecord* doc, const KeptPaths& before) {
    // Runs after the document has taken its new name, since that name is the path the tables are
    // opened against.
    OpenContext context;
    context.documentPath = doc->name;
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        // A table whose path did not change keeps its open handle, and one that was closed stays
        // closed.
        if (before.tables[i] == t->fileName || !TableIsOpen(t)) continue;
        schema::TblBeforeClose(t->engineTable);
        XCloseTable(t->engineTable);
        // Cleared between closing and opening, so the record does not hold on to a closed handle
        // if the opening fails.
        t->engineTable = nullptr;
        uint32_t access = 0;
        int differs = 0;
        DocOpenDocTable(doc, static_cast<uint16_t>(i + 1), &access, &differs, context, 0);
    }
}

}  // namespace

void InstallSaveAsRecordsCopy(SaveAsRecordsCopy copy) { recordsCopy = copy; }

bool SaveAsRefusedOverItself(const DocumentRecord* doc, const std::string& target) {
    // Only a shared document is refused, and only under its present name compared without regard
    // to case; saving it under another name goes ahead.
    if (!(doc->flags & kDocShared) || strcasecmp(doc->name, target.c_str()) != 0) return false;
    ShowStop(IDS_MSG_SAVE_AS_SHARED, {app::MsgArg(target.c_str())});
    return true;
}

bool SaveAsPlaceTables(const DocumentRecord* doc, const std::string& target, const std::string& tableFolder,
                       bool keepInPlace, std::vector<SaveAsPlacement>* placements) {
    const std::string folder = tableFolder.empty() ? FolderOf(target) : tableFolder;
    // Filled step by step, so after a false answer the list may hold the tables placed before the
    // failing one and should not be used.
    placements->clear();
    for (uint16_t id = 1; id <= doc->tableCount; ++id) {
        const TableRecord* t = doc->tables[id - 1];
        if (!files::TableHasOwnFile(t)) continue;
        const std::string source = t->fileName;
        bool shared = false;
        // Tables on one file need one copy. SaveAsWithPlacements later finds each table's place by
        // its source path, not by its id, so the skipped ones still follow.
        for (const SaveAsPlacement& p : *placements) shared = shared || SameFile(p.source, source);
        if (shared) continue;  // another table of the same file goes there already
        // Only the file's own name is taken from the stored path.
        const std::string placed = folder + "/" + files::FileNamePart(source);
        // This has to come before the next test, which would refuse the same table as being saved
        // onto itself.
        if (SameFile(placed, source) && keepInPlace) continue;
        if (SameFile(placed, source)) {
            ShowStop(IDS_MSG_SAVE_AS_ONTO_ITSELF, {app::MsgArg(TableName(doc, id))});
            return false;
        }
        // Two source files may share a name in different folders: "a/orders.dbf" and
        // "b/Orders.dbf" would both land on one target. Case is ignored, so names that differ only
        // in it are refused too.
        for (const SaveAsPlacement& p : *placements) {
            if (strcasecmp(p.target.c_str(), placed.c_str()) != 0) continue;
            ShowStop(IDS_MSG_SAVE_AS_SAME_TARGET, {app::MsgArg(TableName(doc, id)), app::MsgArg(placed.c_str())});
            return false;
        }
        placements->push_back({id, source, placed});
    }
    return true;
}

int SaveAsWithTables(DocumentRecord* doc, const std::string& target, uint32_t options, bool keepInPlace) {
    if (SaveAsRefusedOverItself(doc, target)) return 0;
    std::string temporaryFolder;
    // The whole value is compared, not a bit, because kSaveAsTempTables (0x4001) contains the
    // kSaveAsCopy bit (0x4000).
    if (options == kSaveAsTempTables &&
        !files::FileMakeTempFolder(fs::temp_directory_path().string(), "VLD", &temporaryFolder)) {
        ShowStop(IDS_MSG_COPY_IN_FAILED, {app::MsgArg(target.c_str()), app::MsgArg(doc->name),
                                          app::MsgArg(fs::temp_directory_path().string().c_str())});
        return 0;
    }
    std::vector<SaveAsPlacement> placements;
    int saved = 0;
    if (SaveAsPlaceTables(doc, target, temporaryFolder, keepInPlace, &placements))
        saved = SaveAsWithPlacements(doc, target, options, placements);
    // By now the document no longer points into the folder: the temporary option includes
    // kSaveAsCopy, so its old paths were put back. With other options the name is empty and
    // nothing is removed.
    RemoveFolder(temporaryFolder);
    return saved;
}

int SaveAsWithPlacements(DocumentRecord* doc, const std::string& target, uint32_t options,
                         const std::vector<SaveAsPlacement>& chosen) {
    // Tested again here because this method can also be called directly with chosen placements.
    if (SaveAsRefusedOverItself(doc, target)) return 0;
    // Found-records copies are written first into folders of their own
    // beside their targets, then go in place with the file copies.
    std::vector<SaveAsPlacement> placements = chosen;
    std::vector<std::string> stagingFolders;
    // Every return after the first staging folder is made has to call this, or the folders stay
    // beside the targets.
    auto removeStaging = [&] {
        for (const std::string& folder : stagingFolders) RemoveFolder(folder);
    };
    std::vector<files::FileCopyPair> pairs;
    // Taken by reference, since a found-records placement gets a new target below that the table
    // records need later.
    for (SaveAsPlacement& p : placements) {
        if (!p.foundRecordsOnly) {
            files::AppendTableFileCopies(p.source, p.target, &pairs);
            continue;
        }
        std::string staging;
        if (!files::FileMakeTempFolder(FolderOf(p.target), "VLS", &staging)) {
            ShowStop(IDS_MSG_COPY_IN_FAILED, {app::MsgArg(files::FileNamePart(p.source).c_str()),
                                              app::MsgArg(FolderOf(p.source).c_str()),
                                              app::MsgArg(FolderOf(p.target).c_str())});
            removeStaging();
            return 0;
        }
        // Noted before the records are written, so a failed copy still has its folder removed.
        stagingFolders.push_back(staging);
        std::string made;
        const int status = recordsCopy ? recordsCopy(doc, p.tableId, staging + "/" + files::FileNamePart(p.target), &made)
                                       : -1;
        if (status != 0) {
            ShowStop(IDS_MSG_SAVE_AS_RECORDS_FAILED,
                     {app::MsgArg(TableName(doc, p.tableId)), app::MsgArg(p.target.c_str()), app::MsgArg(status)});
            removeStaging();
            return 0;
        }
        // The new table and whatever files the engine made beside it.
        p.target = FolderOf(p.target) + "/" + files::FileNamePart(made);
        // The target now carries the name the engine chose, which may differ from the one asked
        // for. Every file in the staging folder is paired with its own name in the target's
        // folder.
        std::error_code error;
        for (const auto& e : fs::directory_iterator(staging, error))
            pairs.push_back({e.path().string(), FolderOf(p.target) + "/" + e.path().filename().string()});
    }
    files::StagedCopies copies;
    std::string failed;
    // Nothing is committed unless all copies were staged. From here on the copies object is needed
    // until it is either finished or undone.
    if (!files::FileStageCopies(pairs, &copies, &failed) || !files::FileCommitCopies(&copies, &failed)) {
        ShowStop(IDS_MSG_COPY_IN_FAILED, {app::MsgArg(files::FileNamePart(failed).c_str()),
                                          app::MsgArg(FolderOf(failed).c_str()),
                                          app::MsgArg(FolderOf(target).c_str())});
        removeStaging();
        return 0;
    }
    removeStaging();
    const KeptPaths before = Keep(doc);
    // SaveDocument is given no target, so the new name and paths must stand in the record before
    // it is called.
    std::snprintf(doc->name, sizeof doc->name, "%s", target.c_str());
    // Every table of a moved file follows it (tables of one file share it).
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        if (!files::TableHasOwnFile(t)) continue;
        for (const SaveAsPlacement& p : placements)
            if (SameFile(before.tables[i], p.source)) {
                std::snprintf(t->fileName, sizeof t->fileName, "%s", p.target.c_str());
                break;
            }
    }
    // Here 0 means saved, the reverse of this method's own answer.
    const int saved = docio::SaveDocument(doc, nullptr, nullptr);
    if (saved != 0) {
        // The failure was shown; the document and the old files stay as they were.
        PutBack(doc, before);
        files::FileUndoCopies(&copies);
        return 0;
    }
    // Only done once the document file is written; until then the table files could still be
    // brought back.
    files::FileFinishCopies(&copies);
    if (options & kSaveAsCopy) {
        // A copy leaves the document on its old files, so its open tables need no reopening.
        PutBack(doc, before);
    } else {
        ReopenMovedTables(doc, before);
    }
    return 1;
}

int SaveAsDocumentOnly(DocumentRecord* doc, const std::string& target, uint32_t options) {
    // The answer is a status, so a refusal must be nonzero; 0 would read as saved, unlike in
    // SaveAsWithTables.
    if (SaveAsRefusedOverItself(doc, target)) return 6;
    const KeptPaths before = Keep(doc);
    std::snprintf(doc->name, sizeof doc->name, "%s", target.c_str());
    const int result = docio::SaveDocument(doc, nullptr, nullptr);
    // The new name stays only after a successful save that is not a copy. The table paths are not
    // changed here, so the saved document refers to the same table files.
    if (result != 0 || (options & kSaveAsCopy)) PutBack(doc, before);
    return result;
}

}  // namespace docopen

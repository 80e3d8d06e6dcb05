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
#include "qengine.h"
#include "schema.h"
#include "table_open.h"

namespace docopen {
namespace {

namespace fs = std::filesystem;

// The document flag of a document that other users share.
constexpr uint32_t kDocShared = 0x200;

std::string FolderOf(const std::string& path) {
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string(".") : path.substr(0, at);
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

const char* TableName(const DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* t = doc->tables[tableId - 1];
    return t->displayName[0] ? t->displayName : t->fileName;
}

void ShowStop(int id, const app::MsgArgs& args) { app::ShowMessageId(id, MB_OK | MB_ICONSTOP, args); }

// The document's name and table paths, to be put back.
struct KeptPaths {
    std::string name;
    std::vector<std::string> tables;
};

KeptPaths Keep(const DocumentRecord* doc) {
    KeptPaths kept{doc->name, {}};
    for (uint16_t i = 0; i < doc->tableCount; ++i) kept.tables.push_back(doc->tables[i]->fileName);
    return kept;
}

void PutBack(DocumentRecord* doc, const KeptPaths& kept) {
    std::snprintf(doc->name, sizeof doc->name, "%s", kept.name.c_str());
    for (uint16_t i = 0; i < doc->tableCount && i < kept.tables.size(); ++i)
        std::snprintf(doc->tables[i]->fileName, sizeof doc->tables[i]->fileName, "%s", kept.tables[i].c_str());
}

// Tables that the save moved are read from their copies from now on.
void ReopenMovedTables(DocumentRecord* doc, const KeptPaths& before) {
    OpenContext context;
    context.documentPath = doc->name;
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        if (before.tables[i] == t->fileName || !TableIsOpen(t)) continue;
        schema::TblBeforeClose(t->engineTable);
        XCloseTable(t->engineTable);
        t->engineTable = nullptr;
        uint32_t access = 0;
        int differs = 0;
        DocOpenDocTable(doc, static_cast<uint16_t>(i + 1), &access, &differs, context, 0);
    }
}

}  // namespace

bool SaveAsRefusedOverItself(const DocumentRecord* doc, const std::string& target) {
    if (!(doc->flags & kDocShared) || strcasecmp(doc->name, target.c_str()) != 0) return false;
    ShowStop(IDS_MSG_SAVE_AS_SHARED, {app::MsgArg(target.c_str())});
    return true;
}

bool SaveAsPlaceTables(const DocumentRecord* doc, const std::string& target, const std::string& tableFolder,
                       bool keepInPlace, std::vector<SaveAsPlacement>* placements) {
    const std::string folder = tableFolder.empty() ? FolderOf(target) : tableFolder;
    placements->clear();
    for (uint16_t id = 1; id <= doc->tableCount; ++id) {
        const TableRecord* t = doc->tables[id - 1];
        if (!files::TableHasOwnFile(t)) continue;
        const std::string source = t->fileName;
        bool shared = false;
        for (const SaveAsPlacement& p : *placements) shared = shared || SameFile(p.source, source);
        if (shared) continue;  // another table of the same file goes there already
        // Only the file's own name is taken from the stored path.
        const std::string placed = folder + "/" + files::FileNamePart(source);
        if (SameFile(placed, source) && keepInPlace) continue;
        if (SameFile(placed, source)) {
            ShowStop(IDS_MSG_SAVE_AS_ONTO_ITSELF, {app::MsgArg(TableName(doc, id))});
            return false;
        }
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
    if (options == kSaveAsTempTables &&
        !files::FileMakeTempFolder(fs::temp_directory_path().string(), "VLD", &temporaryFolder)) {
        ShowStop(IDS_MSG_COPY_IN_FAILED, {app::MsgArg(target.c_str()), app::MsgArg(doc->name),
                                          app::MsgArg(fs::temp_directory_path().string().c_str())});
        return 0;
    }
    auto removeTemporary = [&] {
        std::error_code error;
        if (!temporaryFolder.empty()) fs::remove_all(temporaryFolder, error);
    };
    std::vector<SaveAsPlacement> placements;
    if (!SaveAsPlaceTables(doc, target, temporaryFolder, keepInPlace, &placements)) {
        removeTemporary();
        return 0;
    }
    std::vector<files::FileCopyPair> pairs;
    for (const SaveAsPlacement& p : placements) files::AppendTableFileCopies(p.source, p.target, &pairs);
    files::StagedCopies copies;
    std::string failed;
    if (!files::FileStageCopies(pairs, &copies, &failed) || !files::FileCommitCopies(&copies, &failed)) {
        ShowStop(IDS_MSG_COPY_IN_FAILED, {app::MsgArg(files::FileNamePart(failed).c_str()),
                                          app::MsgArg(FolderOf(failed).c_str()),
                                          app::MsgArg(FolderOf(target).c_str())});
        removeTemporary();
        return 0;
    }
    const KeptPaths before = Keep(doc);
    std::snprintf(doc->name, sizeof doc->name, "%s", target.c_str());
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        for (const SaveAsPlacement& p : placements)
            if (files::TableHasOwnFile(t) && SameFile(t->fileName, p.source))
                std::snprintf(t->fileName, sizeof t->fileName, "%s", p.target.c_str());
    }
    const int saved = docio::SaveDocument(doc, nullptr, nullptr);
    if (saved != 0) {
        // The failure was shown; the document and the old files stay as they were.
        PutBack(doc, before);
        files::FileUndoCopies(&copies);
        removeTemporary();
        return 0;
    }
    files::FileFinishCopies(&copies);
    if (options & kSaveAsCopy) {
        PutBack(doc, before);
    } else {
        ReopenMovedTables(doc, before);
    }
    removeTemporary();
    return 1;
}

int SaveAsDocumentOnly(DocumentRecord* doc, const std::string& target, uint32_t options) {
    if (SaveAsRefusedOverItself(doc, target)) return 6;
    const KeptPaths before = Keep(doc);
    std::snprintf(doc->name, sizeof doc->name, "%s", target.c_str());
    const int result = docio::SaveDocument(doc, nullptr, nullptr);
    if (result != 0 || (options & kSaveAsCopy)) PutBack(doc, before);
    return result;
}

}  // namespace docopen

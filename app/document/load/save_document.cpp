// Saving a document: the file is composed under a temporary name beside
// the document (in memory first, straight into the file on a second
// attempt) and exchanged with the old file by renames only when everything
// was written.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "conn_open.h"
#include "conn_record.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "field_record.h"
#include "docinfo.h"
#include "document_io.h"
#include "format_records.h"
#include "ghost_table.h"
#include "joins.h"
#include "neighbours.h"
#include "normtable.h"
#include "platform/vlmrans1.h"
#include "platform/win_files.h"
#include "privileges.h"
#include "platform/win_metafile.h"
#include "platform/win_resources.h"
#include "qengine_sort.h"
#include "quick_view.h"
#include "revision.h"
#include "save_document.h"
#include "table_files.h"
#include "script_storage.h"
#include "table_record.h"
#include "view_list.h"
#include "VLMRES_ids.h"

namespace docio {

using namespace docfile;

namespace {

constexpr uint16_t kOptionCleared = 0x4020;
constexpr uint16_t kOptionSingleView = 0x0800;
constexpr uint16_t kOptionNoPicture = 0x1000;

int CreateDocFile(DocumentRecord* doc, char* tempName, IStorage* target, bool inMemory, uint32_t version);

// A file of ours that must not stay behind: one more try when the first
// delete fails.
void RemoveFile(const char* path) {
    if (path[0] && !DeleteFileA(path) && PathExists(path)) DeleteFileA(path);
}

std::string FolderOf(const char* path) {
    const std::string p = path;
    const size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

// A unique empty-named slot beside the document: dtempName creates the
// file, which is deleted again so that a rename can take the name.
int UniqueNameBeside(const char* path, char* out, size_t size) {
    const std::string folder = FolderOf(path);
    if (folder.size() >= size) return -1;
    std::snprintf(out, size, "%s", folder.c_str());
    if (dtempName(out, "SAVE", "VLM") != 0) return -1;
    RemoveFile(out);
    return PathExists(out) ? -1 : 0;
}

// The drive of a drive-letter path; else the file system that holds the
// document's folder (not the root's: a disc is mounted below it).
bool OnCdRom(const char* path) {
    std::string where = FolderOf(path);
    if (path[0] && path[1] == ':') where = std::string(1, path[0]) + ":\\";
    const DocIoHooks& hooks = DocGetIoHooks();
    const UINT type = hooks.driveType ? hooks.driveType(where.c_str()) : GetDriveTypeA(where.c_str());
    return type == DRIVE_CDROM;
}

// The in-use probe: the file opened exclusively for reading and writing.
int ProbeExclusive(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return 0;
    }
    h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kSaveCannotOpen;
    CloseHandle(h);
    return kSaveInUse;
}

// Whether the saving user may see the tables' passwords: the design right
// of the users list (without a list, design access is the views' to say;
// nothing here restricts it).
bool HasDesignRight(const DocumentRecord* doc) {
    APrivileges* list = DocPrivileges(doc);
    return !list || PrivHasDesignRight(list, false);
}

// The document opens again on the view its window shows now.
void TakeShownView(DocumentRecord* doc) {
    if (const uint32_t shown = docsupport::DocShownViewNumber(doc)) doc->currentViewNumber = static_cast<uint16_t>(shown);
}

docrecords::DocInfo DocInfoOf(const DocumentRecord* doc, uint16_t connections) {
    docrecords::DocInfo info{};
    std::snprintf(info.path, sizeof info.path, "%s", doc->name);
    info.tableCount = doc->tableCount;
    info.joinCount = doc->joinCount;
    info.viewCount = (doc->optionBits & kOptionSingleView) && doc->viewCount ? 1 : doc->viewCount;
    info.macroCount = doc->oldMacroCount;
    info.connectionCount = connections;
    info.formatCount = doc->formatCount;
    info.findCount = doc->findCount;
    std::memcpy(info.viewKinds, doc->viewKindCounters, sizeof info.viewKinds);
    info.documentWord = doc->documentWords[0];
    info.optionWord = doc->optionBits;
    info.optionDword = doc->flags;
    info.currentView = doc->currentViewNumber;
    info.findNumber = doc->currentFindNumber;
    info.passwordLength = doc->passwordLength;
    std::memcpy(info.password, doc->password, doc->passwordLength);
    return info;
}

int WriteSectionOwner(DocumentRecord* doc, const char* section) {
    const DocSectionOwner* owner = DocGetSectionOwner(section);
    if (!owner || !owner->write) return 0;  // written empty
    if (int s = DocOpenSectionStorage(section)) return s;
    return owner->write(doc, true);
}

// The connections the tables use (collected as the save began); an
// installed owner writes its own.
int WriteConnections(DocumentRecord* doc) {
    const DocSectionOwner* owner = DocGetSectionOwner(kConnection);
    if (owner && owner->write) return WriteSectionOwner(doc, kConnection);
    const auto* list = static_cast<const docrecords::StoredConnection*>(doc->connectionList);
    return docrecords::DocWriteConnSection(list, list ? doc->connectionCount : 0);
}

int WriteDocumentStream(const DocumentRecord* doc) {
    int s = DocBeginRecord(4, kRecVersion);
    if (s == 0) s = DocWriteU32(kVersionCurrent);
    if (s == 0) s = DocBeginRecord(DocStringSize(doc->name), kRecDocInfo);
    if (s == 0) s = DocWriteString(doc->name);
    if (s == 0) s = DocCheckRecordComplete();
    return s;
}

int WriteSections(DocumentRecord* doc, std::vector<DocDirectoryEntry>* calcEntries) {
    if (int s = CreateSectionStorages()) return s;
    DocContext().fileVersion = kVersionCurrent;
    if (int s = WriteDocumentStream(doc)) return s;
    int s = DocOpenSectionStorage(kDocInfo);
    uint32_t id = 0;
    if (s == 0) s = DocAddDirEntry(&id, 1);
    const uint16_t connections = DocGetSectionOwner(kConnection) ? 0 : doc->connectionCount;
    if (s == 0) {
        TakeShownView(doc);
        docrecords::DocInfo info = DocInfoOf(doc, connections);
        s = docrecords::DocInfoWrite(info);
        std::memset(info.password, 0, sizeof info.password);
    }
    if (s == 0) s = WriteSectionOwner(doc, kView);
    calcEntries->assign(doc->calcTable ? doc->calcTable->fieldCount : 0, DocDirectoryEntry{});
    if (s == 0) s = DocWriteTableSection(doc, true, HasDesignRight(doc), calcEntries->data());
    if (s == 0) s = WriteConnections(doc);
    if (s == 0) s = joins::JoinWriteSection(doc);
    for (const char* owned : {kStyle, kMenu, kMacro, kSendKey})
        if (s == 0) s = WriteSectionOwner(doc, owned);
    if (s == 0) s = formats::FmtWriteSection(doc);
    for (const char* owned : {kFind, kFont, kExDocInfo})
        if (s == 0) s = WriteSectionOwner(doc, owned);
    if (s == 0) s = docrecords::NormTableWriteSection(doc);
    if (s == 0) s = DocCheckRecordComplete();
    return s;
}

int WriteOwnerFlat(DocumentRecord* doc, const char* section) {
    const DocSectionOwner* owner = DocGetSectionOwner(section);
    return owner && owner->write ? owner->write(doc, false) : 0;
}

// The previous form: one record after the other in the DOCUMENT stream.
int WriteFlat(DocumentRecord* doc) {
    DocContext().fileVersion = kVersionFlatWritten;
    const auto layout = docrecords::FieldLayout::kPrevious;
    const bool design = HasDesignRight(doc);
    int s = DocBeginRecord(4, kRecVersion);
    if (s == 0) s = DocWriteU32(kVersionFlatWritten);
    const DocSectionOwner* connections = DocGetSectionOwner(kConnection);
    if (s == 0) {
        TakeShownView(doc);
        docrecords::DocInfo info = DocInfoOf(doc, connections ? 0 : doc->connectionCount);
        s = docrecords::DocInfoWrite(info);
        std::memset(info.password, 0, sizeof info.password);
    }
    for (uint16_t i = 1; s == 0 && i <= doc->tableCount; ++i) s = TblWriteRecord(doc, doc->tables[i - 1], design, layout);
    if (s == 0) s = TblWriteRecord(doc, doc->calcTable, design, layout);
    if (s == 0) s = TblWriteRecord(doc, doc->variableTable, design, layout);
    if (s == 0 && doc->calcInstances && doc->calcInstances->count) s = schema::CalcInstanceWriteRecord(doc, &docsupport::DocStoredViewReference, doc);
    if (s == 0 && connections && connections->write) s = connections->write(doc, false);
    const auto* list = static_cast<const docrecords::StoredConnection*>(doc->connectionList);
    for (uint16_t i = 0; s == 0 && !connections && list && i < doc->connectionCount; ++i)
        s = docrecords::ConnWriteRecord(list[i]);
    for (const JoinRecord* j = doc->joins; s == 0 && j; j = j->next) s = joins::JoinWriteRecord(j);
    for (const char* owned : {kStyle, kView, kMenu, kMacro, kSendKey})
        if (s == 0) s = WriteOwnerFlat(doc, owned);
    const formats::FormatEntry* formats = formats::FormatEntries(doc);
    for (uint16_t i = 0; s == 0 && formats && i < doc->formatCount; ++i) s = formats::FmtWriteRecord(formats[i].blob);
    for (const char* owned : {kFind, kFont, kExDocInfo})
        if (s == 0) s = WriteOwnerFlat(doc, owned);
    if (s == 0) s = DocCheckRecordComplete();
    return s;
}

int WriteDataStorage(DocumentRecord* doc) {
    DocFileContext& c = DocContext();
    IStorage* file = c.fileStorage ? c.fileStorage : c.root;
    IStorage* data = nullptr;
    if (!file || FAILED(file->CreateStorage(kDataStorage, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                            &data)))
        return -2;
    int s = 0;
    for (uint16_t n = 1; s == 0 && n <= doc->tableCount; ++n) s = TblPackFiles(doc, data, n);
    if (s == 0 && FAILED(data->Commit(0))) s = -2;
    data->Release();
    return s;
}

// The picture of the current view; a picture that cannot be stored leaves
// no QUICKVIEW element and does not fail the save.
void WriteQuickView(DocumentRecord* doc) {
    IStorage* root = DocContext().root;
    root->DestroyElement(kQuickViewStorage);
    const DocIoHooks& hooks = DocGetIoHooks();
    if ((doc->optionBits & kOptionNoPicture) || !hooks.takeViewPicture) return;
    ViewPicture picture;
    if (!hooks.takeViewPicture(doc, &picture)) return;
    if (DocWriteQuickView(doc, root, picture) != 0) root->DestroyElement(kQuickViewStorage);
    if (picture.metafile) DeleteMetaFile(picture.metafile);
}

int WriteStamps(DocumentRecord* doc, uint32_t* revision) {
    DocFileContext& c = DocContext();
    IStorage* root = c.root;
    const bool copy = c.snapshot != nullptr;
    *revision = (copy ? DocReadRevision(c.snapshot) : doc->saveRevision) + 1;
    if (int s = DocWriteRevision(root, *revision)) return s;
    if (copy) {
        uint32_t shared = 0;
        if (int s = DocWriteMaRevision(doc, &shared, root, true)) return s;
    }
    return DocWriteFieldNameList(doc, root, true);
}

// Writes the whole file once; 0 or the first failure.
int ComposeOnce(DocumentRecord* doc, IStorage* target, char* tempName, bool inMemory, bool flat,
                std::vector<DocDirectoryEntry>* calcEntries, uint32_t* revision) {
    int s = flat ? CreateDocFile12E(doc, tempName, target, inMemory) : CreateDocFile136(doc, tempName, target, inMemory);
    if (s != 0) return s;
    s = flat ? WriteFlat(doc) : WriteSections(doc, calcEntries);
    // The scripts go with the document: a save never drops them.
    if (s == 0) s = DocSaveScriptStorage(doc, DocContext().root);
    if (s == 0 && (doc->optionBits & kDocOptionTablesKept)) s = WriteDataStorage(doc);
    if (s == 0) WriteQuickView(doc);
    if (s == 0 && DocPrivileges(doc)) s = DocPrivileges(doc)->Save(DocContext().root);
    // The previous form keeps no save counter.
    if (s == 0 && !flat) s = WriteStamps(doc, revision);
    const int closed = DocCloseFile(s, target ? nullptr : tempName);
    const int result = s != 0 ? s : closed;
    if (result != 0 && !target) RemoveFile(tempName[0] ? tempName : doc->name);
    return result;
}

// A document that keeps its tables inside is stored under the extension of
// IDS_KEPT_TABLES_EXTENSION: the path's last four characters become that
// text's first four until the save fails. An extension that differs only in
// case stays: here that would be another file beside the old one.
class KeptTablesExtension {
public:
    explicit KeptTablesExtension(DocumentRecord* doc) {
        const size_t n = std::strlen(doc->name);
        char text[80] = {};
        if (!(doc->optionBits & kDocOptionTablesKept) || n < 4 ||
            LoadStringA(app::App().resources, IDS_KEPT_TABLES_EXTENSION, text, sizeof text) < 4 ||
            strncasecmp(doc->name + n - 4, text, 4) == 0)
            return;
        at_ = doc->name + n - 4;
        std::memcpy(saved_, at_, 4);
        std::memcpy(at_, text, 4);
    }
    void PutBack() {
        if (at_) std::memcpy(at_, saved_, 4);
        at_ = nullptr;
    }
    KeptTablesExtension(const KeptTablesExtension&) = delete;
    KeptTablesExtension& operator=(const KeptTablesExtension&) = delete;

private:
    char* at_ = nullptr;
    char saved_[4] = {};
};

// The macros' import and export steps follow the connections' numbers in
// the file for the duration of the save, and go back after it.
class MacroConnectionsNumbered {
public:
    explicit MacroConnectionsNumbered(DocumentRecord* doc) : doc_(doc) { Renumber(kToSaved); }
    ~MacroConnectionsNumbered() { Renumber(kBack); }
    MacroConnectionsNumbered(const MacroConnectionsNumbered&) = delete;
    MacroConnectionsNumbered& operator=(const MacroConnectionsNumbered&) = delete;

private:
    static constexpr int kToSaved = 0;
    static constexpr int kBack = 1;
    void Renumber(int mode) {
        app::Neighbour().records->MacroStepsRenumberConnections(doc_, doc_->connectionCount, doc_->connectionList,
                                                                 mode);
    }
    DocumentRecord* doc_;
};

// The current view's find holds no use in the file: it gives its use up
// while the save runs.
class ViewFindUseReleased {
public:
    explicit ViewFindUseReleased(DocumentRecord* doc)
        : doc_(doc), find_(app::Neighbour().records->FindReleaseViewUse(doc)) {}
    ~ViewFindUseReleased() { app::Neighbour().records->FindRestoreViewUse(doc_, find_); }
    ViewFindUseReleased(const ViewFindUseReleased&) = delete;
    ViewFindUseReleased& operator=(const ViewFindUseReleased&) = delete;

private:
    DocumentRecord* doc_;
    uint16_t find_;
};

// Summary definitions hold the handle of their view; the file holds its number.
class SummaryViewsNumbered {
public:
    explicit SummaryViewsNumbered(DocumentRecord* doc) {
        docrecords::FldSetSummaryViewMapper(&docsupport::DocStoredSummaryView, doc);
    }
    ~SummaryViewsNumbered() { docrecords::FldSetSummaryViewMapper(nullptr, nullptr); }
    SummaryViewsNumbered(const SummaryViewsNumbered&) = delete;
    SummaryViewsNumbered& operator=(const SummaryViewsNumbered&) = delete;
};

int Exchange(const char* path, const char* tempName) {
    char old[MAX_PATH] = {};
    if (UniqueNameBeside(path, old, sizeof old) != 0 || !MoveFileA(path, old)) {
        RemoveFile(tempName);
        return kSaveCannotExchange;
    }
    if (!MoveFileA(tempName, path)) {
        // The old file goes back.
        if (!MoveFileA(old, path)) MoveFileA(old, path);
        RemoveFile(tempName);
        return kSaveCannotExchange;
    }
    RemoveFile(old);
    return 0;
}

void ShowSaveFailure(DocumentRecord* doc, int result) {
    const DocIoHooks& hooks = DocGetIoHooks();
    switch (result) {
        case 0:
        case 3:
        case 6: return;
        case 1: hooks.showMessage(32800, doc, nullptr, 0); return;
        case 2: hooks.showMessage(32769, doc, nullptr, result); return;
        case -2: hooks.showMessage(kSaveCannotExchange, doc, nullptr, 0); return;
        default: hooks.showMessage(result, doc, doc->name, 0); return;
    }
}

}  // namespace

int CreateDocFile136(DocumentRecord* doc, char* tempName, IStorage* target, bool inMemory) {
    return CreateDocFile(doc, tempName, target, inMemory, kVersionCurrent);
}

int CreateDocFile12E(DocumentRecord* doc, char* tempName, IStorage* target, bool inMemory) {
    doc->formatVersion = kVersionFlatWritten;
    return CreateDocFile(doc, tempName, target, inMemory, kVersionFlatWritten);
}

namespace {

int CreateDocFile(DocumentRecord* doc, char* tempName, IStorage* target, bool inMemory, uint32_t version) {
    DocResetContext();
    tempName[0] = 0;
    if (target) {
        target->AddRef();
        DocContext().root = target;
    } else {
        const char* path = doc->name;
        if (PathExists(path)) {
            if (OnCdRom(path)) return kSaveCannotExchange;
            if (int s = ProbeExclusive(path)) return s;
            if (UniqueNameBeside(path, tempName, MAX_PATH) != 0) return kSaveNoTemporary;
        }
        const char* name = tempName[0] ? tempName : path;
        const int s = inMemory ? DocCreateFileInMemory(name) : DocCreateFile(name);
        if (s != 0) {
            // Nothing of ours stays behind: the name was free before.
            DocResetContext();
            RemoveFile(name);
            return kSaveCannotOpen;
        }
    }
    IStorage* root = DocContext().root;
    DocContext().fileVersion = version;
    int s = DocWriteVersion(root, version) == 0 ? 0 : kSaveNoTemporary;
    if (s == 0 && target && FAILED(AnsWriteClassStg(root, kDocumentClassId))) s = kSaveNoTemporary;
    if (s == 0 && DocCreateRootRecordStream(kDocumentStream) != 0) s = kSaveNoTemporary;
    if (s != 0) DocCloseFile(s, target ? nullptr : tempName);
    return s;
}

}  // namespace

int SaveDocument(DocumentRecord* doc, void*, IStorage* target) {
    if (!doc) return -2;
    if (!DocScriptsAllowSave(doc)) return kSaveStoppedForScripts;
    DocInstallFieldCodecs();
    // Documents of the previous versions are written in the previous form.
    const bool flat = IsOlderVersion(doc->formatVersion);
    doc->optionBits &= static_cast<uint16_t>(~kOptionCleared);
    // The flags' bit 0x04 is not cleared: with 0x08 it holds the field order
    // chosen in Define Fields (4 alphabetical, 12 custom), which the document
    // keeps; clearing it turned a custom order into "by type" on every save.
    // What the worksheets on show were changed to goes into their layouts.
    if (app::GridServices* grids = app::Neighbour().grids) grids->GridStoreShownGrids(doc);
    // Display formats no field object uses are dropped, the rest renumbered.
    if (doc->formatCount) app::Neighbour().records->FmtCompactFormats(doc);
    if (!DocReserveReadBuffer(256)) return 1;
    // Finds nobody needs are dropped and the rest numbered as the file keeps them.
    app::Neighbour().records->FindRenumberForSave(doc);
    // The connections the tables use, each once, numbered as the file keeps them.
    if (!DocGetSectionOwner(kConnection) && docrecords::DocCollectTableConnections(doc) != 0) {
        ShowSaveFailure(doc, 1);
        return 1;
    }
    // Macro import and export steps name connections by the same numbers
    // while the save runs.
    const MacroConnectionsNumbered macroConnections(doc);
    const ViewFindUseReleased viewFind(doc);

    KeptTablesExtension extension(doc);
    char tempName[MAX_PATH] = {};
    const SummaryViewsNumbered summaryViews(doc);
    std::vector<DocDirectoryEntry> calcEntries;
    uint32_t revision = 0;
    // First attempt composed in memory; the second straight into the file.
    int result = ComposeOnce(doc, target, tempName, true, flat, &calcEntries, &revision);
    if (result != 0 && !target && result != kSaveCannotExchange && result != kSaveInUse && result != kSaveCannotOpen &&
        result != kSaveNoTemporary)
        result = ComposeOnce(doc, target, tempName, false, flat, &calcEntries, &revision);
    if (result == 0 && !target && tempName[0]) result = Exchange(doc->name, tempName);
    if (result == 0 && !flat) {
        DocRebuildLoadedDirectories(doc, {}, calcEntries);
        doc->saveRevision = revision;
        doc->formatVersion = kVersionCurrent;
    }
    if (result == 0) {
        const uint8_t full = doc->forceFullSave;
        const uint16_t fullWord = doc->forceFullSaveWord;
        DocResetSharedState(doc);
        if (target) {
            doc->forceFullSave = full;
            doc->forceFullSaveWord = fullWord;
        }
        doc->optionBits |= kDocOptionOpened;
    }
    ShowSaveFailure(doc, result);
    if (result != 0) extension.PutBack();
    return result;
}

}  // namespace docio

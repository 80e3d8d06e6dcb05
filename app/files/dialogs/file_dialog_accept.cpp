// Opening the chosen name into a table location before the dialog closes.
#include "file_dialog_accept.h"

#include <cstring>
#include <string>

#include "error_report.h"
#include "file_type_list.h"
#include "name_rules.h"
#include "file_create_table.h"
#include "message_box.h"
#include "mirror_names.h"
#include "mirror_open.h"
#include "msg_args.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "str_helpers.h"
#include "table_location.h"
#include "VLMRES_ids.h"

namespace files {
namespace {

// Opens the name chosen in the dialog into a table location, or refuses it so that the dialog
// stays. FileDlgResolveEntry can turn a by-extension entry into a concrete type;
// FileDlgExOpenChosen derives a selector and options from the entry and opens the name through the
// makePath call held in FileDlgAcceptCalls. The status that comes back leads to a retry by name, a
// message, an offer to create the table, or success. Results gather in a local working location
// and reach the record's location only at the end.
constexpr int kStatusSharing = -5000;
constexpr int kStatusNoTable = -3003;
constexpr int kStatusOpenByName = -5006;
constexpr int kStatusEmptyFile = -1025;
constexpr int kStatusNotFound = -1001;
constexpr SlotWord kOptionsByName = 8;
constexpr SlotWord kOption200 = 0x200;

// Null stands for an index out of range or an engine without types, so callers may pass -1 and
// test the answer.
const DataSourceTypeRecord* TypeAt(int typeIndex) {
    const app::EngineLink& engine = app::Engine();
    if (!engine.types || typeIndex < 0 || static_cast<uint32_t>(typeIndex) >= engine.typeCount) return nullptr;
    return &engine.types[typeIndex];
}

// Hands back the button the user chose, which FileDlgExOpenChosen compares with IDNO before it
// retries.
int Report(int status, int messageId, const char* name) {
    app::ErrorReportRecord report;
    report.status = status;
    report.messageId = messageId;
    report.msgArg1 = app::MsgArg(name);
    return app::ReportError(&report);
}

// Opening again by name after the driver asked for it: option word 8.
OpenParameterBlock ByNameOptions(const FileDlgTypeEntry* entry, uint32_t flags) {
    OpenParameterBlock options{};
    options.words[0] = kOptionsByName;
    // With the flag set the first word becomes 8 | 0x200 = 0x208; the other words stay zero from
    // the initialisation.
    if (flags & kDlgOpenOption200) options.words[0] |= kOption200;
    (void)entry;  // text sources would add their layout here
    return options;
}

void CopyName(FileDlgRecord& record, const char* text) {
    if (!record.ofn.lpstrFile || record.ofn.nMaxFile == 0) return;
    // strncpy writes no terminator when the text fills the count, so the last byte is set by hand:
    // a 10-byte buffer gets at most 9 characters.
    std::strncpy(record.ofn.lpstrFile, text, record.ofn.nMaxFile - 1);
    record.ofn.lpstrFile[record.ofn.nMaxFile - 1] = '\0';
}

// The table the open named does not exist: the user may define and create
// it, of the chosen type, into the working location.
int CreateNamedTable(const FileDlgRecord& record, const char* name, int selector, int readOnly,
                     EngineConnectionRecord* connection, FileDlgLocation& working) {
    // A type already noted in the working location wins. Otherwise the selector is taken back to
    // an index: 5 means type 4, while 0 or a negative selector gives a negative index that TypeAt
    // turns down.
    const int typeIndex = working.tableSpec.typeIndex >= 0 ? working.tableSpec.typeIndex : selector - 1;
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    if (!type) return -1;
    uint32_t options = kNewTableCheckNames;
    if (readOnly) options |= kNewTableReadOnly;
    if (record.flags & kDlgOpenOption200) options |= kNewTableOption200;
    // A copy, because FileCreateKeyTable writes the name into this same tableSpec. It has to live
    // until that call returns, since the request holds only a pointer to it.
    const std::string table = working.tableSpec.name[0] ? std::string(working.tableSpec.name) : std::string(name);
    NewTableRequest request;
    request.name = table.c_str();
    request.typeIndex = typeIndex;
    // Types whose kindFlags are 0 get no connection, and FileCreateKeyTable then counts no use on
    // one.
    request.connection = type->kindFlags != 0 ? connection : nullptr;
    request.options = options;
    request.tableSpec = &working.tableSpec;
    return FileCreateKeyTable(request);
}

}  // namespace

AcceptCalls& FileDlgAcceptCalls() {
    // Only makePath is given here; documentOpen keeps its null default until something installs
    // it.
    static AcceptCalls calls{FileMakeTablePath};
    return calls;
}

ChosenKind FileDlgResolveEntry(const FileDlgRecord& record, const char* name, FileDlgTypeEntry& matched,
                               const FileDlgTypeEntry*& entry) {
    if (entry && entry->kind == kTypeByExtension) {
        char documents[80] = {};
        const char* extra[] = {documents};
        const size_t extraCount = app::UtilLoadString(IDS_DOCUMENT_EXTENSIONS, documents, sizeof documents) > 0 ? 1 : 0;
        const app::EngineLink& engine = app::Engine();
        // The answer is one-based: 3 selects type 2, 0 means no type takes the extension, and a
        // negative one hands the name back unopened.
        const int found = FileTypeIndexByExtension(name, engine.typeCount, engine.types, extra, extraCount);
        if (found < 0) return ChosenKind::NoTable;
        if (found == 0) {
            if (record.flags & kDlgAcceptAnyExtension) return ChosenKind::NoTable;
            const std::string extension = app::UtilFileExtensionText(name);
            if (extension.empty()) app::ShowMessageId(kMsgNoExtension, MB_OK | MB_ICONEXCLAMATION, {app::MsgArg(name)});
            else app::ShowMessageId(kMsgUnknownExtension, MB_OK | MB_ICONEXCLAMATION, {app::MsgArg(extension.c_str())});
            return ChosenKind::Refused;
        }
        matched = FileDlgTypeEntry{kTypeDataSource, found - 1, 0};
        // entry now points at the caller's matched, so matched must live as long as entry is used.
        entry = &matched;
    }
    // Text files are read with the layout the command asks for.
    if (entry && entry->kind == kTypeDataSource) {
        // This also sees an entry matched just above, so a text type found by extension is handed
        // back too.
        const DataSourceTypeRecord* type = TypeAt(entry->value);
        if (type && type->textFileKind != 0) return ChosenKind::NoTable;
    }
    return ChosenKind::Table;
}

int FileDlgTypeSelector(const FileDlgTypeEntry* entry, uint32_t flags) {
    if (!entry) return 0;
    if (entry->kind == kTypeDataSource || entry->kind == kTypeQueryFile) return entry->value + 1;
    if (flags & kDlgAcceptAnyExtension) return 0;
    // ~value equals -(value + 1), so value 0 gives -1 and 2 gives -3; these never meet the
    // positive selectors of data sources. The flag test above comes first and turns them into 0.
    if (entry->kind == kTypeFileEntry) return ~entry->value;
    return 0;
}

OpenParameterBlock FileDlgOpenOptions(const FileDlgTypeEntry* entry, uint32_t flags) {
    OpenParameterBlock options{};
    if (flags & kDlgDataSourceOptions) options.words[0] = 16;
    else if (flags & (kDlgExporting | kDlgSaving)) options.words[0] = 48;
    // Added to the word chosen above, not put in its place: saving with this flag gives 48 | 0x200
    // = 0x230.
    if (entry && entry->kind == kTypeDataSource && (flags & kDlgOpenOption200)) options.words[0] |= kOption200;
    return options;
}

int FileDlgExOpenChosen(FileDlgRecord& record, const char* name, const FileDlgTypeEntry* entry) {
    const bool saving = (record.flags & kDlgSaving) != 0;
    const int selector = FileDlgTypeSelector(entry, record.flags);
    const int readOnly = (record.ofn.Flags & OFN_READONLY) ? 1 : 0;
    FileDlgLocation working{};
    // makePath receives the address of this local pointer and may change it; the record's own
    // connection stays as it was if the name is refused.
    EngineConnectionRecord* connection = record.connection;
    // A name inside a mirror folder is opened through the connection the
    // folder stands for.
    if (const MirrorEntry* mirror = MirrorFindConnection(name); mirror && mirror->connection)
        connection = mirror->connection;
    // A table file of a catalog's folder is named by its catalog and table,
    // never by its place in the tree.
    const std::string table = MirrorTableName(name);
    // name now points into table, which therefore has to stay in scope for the whole function.
    if (!table.empty()) name = table.c_str();
    OpenParameterBlock options = FileDlgOpenOptions(entry, record.flags);
    int result = FileDlgAcceptCalls().makePath(name, selector, &connection, &options, &working.tableSpec, readOnly);

    if (result == kStatusOpenByName) {
        if (!saving && Report(kStatusOpenByName, kMsgOpenByNameInstead, name) == IDNO) return 1;
        // The retry starts from an empty location, so nothing the first attempt wrote is carried
        // over. It happens once: a second kStatusOpenByName ends in a message.
        working = FileDlgLocation{};
        options = ByNameOptions(entry, record.flags);
        result = FileDlgAcceptCalls().makePath(name, selector, &connection, &options, &working.tableSpec, readOnly);
        if (result == kStatusOpenByName) {
            app::ShowMessageId(kMsgOpenByNameFailed, MB_OK | MB_ICONEXCLAMATION, {app::MsgArg(name)});
            return 1;
        }
    }
    switch (result) {
    case kLocationOpened: break;
    case kLocationFailed:
        CopyName(record, kErrorOpeningFile);
        return 1;
    case kStatusSharing:
        // The quiet flag silences only the message; the name is refused either way.
        if (!(record.flags & kDlgQuietSharing)) Report(kStatusSharing, kMsgTableFailed, name);
        return 1;
    case kStatusEmptyFile:
        app::ShowMessageId(kMsgNoFieldOfSupportedType, MB_OK | MB_ICONEXCLAMATION,
                           {app::MsgArg(name), app::MsgArg(kStatusEmptyFile)});
        return 1;
    case kStatusNoTable:
        // Saving names a table that is yet to be written; opening one that
        // does not exist offers to create it.
        if (!saving && CreateNamedTable(record, name, selector, readOnly, connection, working) != 0) return 1;
        // result stays kStatusNoTable after a creation, so the replace question below, which needs
        // kLocationOpened, is not asked about a table just made.
        break;
    case kLocationNotFound:
        if (!saving) {
            Report(kStatusNotFound, 0, name);
            return 1;
        }
        break;
    default: return 1;
    }

    const DataSourceTypeRecord* type = TypeAt(working.tableSpec.typeIndex);
    // Saving over a table that exists on a server asks first.
    if (result == kLocationOpened && saving && entry && entry->kind == kTypeDataSource && type &&
        type->kindFlags != 0 && record.saveKind != kSaveKindKeepPlace &&
        app::ShowMessageId(kMsgReplaceServerTable, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {app::MsgArg(name)}) !=
            IDYES) {
        // The table is already open when the question is asked, so declining has to close it.
        schema::TblCloseSource(&working.tableSpec);
        return 1;
    }
    record.connection = type && type->kindFlags != 0 ? working.tableSpec.connection : nullptr;
    if (record.location) {
        // The next line overwrites the whole location, so the text it already holds is first
        // carried into working.
        std::memcpy(working.text, record.location->text, sizeof working.text);
        *record.location = working;
    } else {
        // With no location to take it over, the table is closed again and the open has served only
        // to test the name.
        schema::TblCloseSource(&working.tableSpec);
    }
    return 0;
}

}  // namespace files

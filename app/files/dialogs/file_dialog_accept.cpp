// Opening the chosen name into a table location before the dialog closes.
#include "file_dialog_accept.h"

#include <cstring>

#include "error_report.h"
#include "message_box.h"
#include "msg_args.h"
#include "platform/win_commdlg.h"
#include "platform/win_user.h"
#include "table_location.h"

namespace files {
namespace {

constexpr int kStatusSharing = -5000;
constexpr int kStatusNoTable = -3003;
constexpr int kStatusOpenByName = -5006;
constexpr int kStatusEmptyFile = -1025;
constexpr int kStatusNotFound = -1001;
constexpr SlotWord kOptionsByName = 8;
constexpr SlotWord kOption200 = 0x200;

const DataSourceTypeRecord* TypeAt(int typeIndex) {
    const app::EngineLink& engine = app::Engine();
    if (!engine.types || typeIndex < 0 || static_cast<uint32_t>(typeIndex) >= engine.typeCount) return nullptr;
    return &engine.types[typeIndex];
}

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
    if (flags & kDlgOpenOption200) options.words[0] |= kOption200;
    (void)entry;  // text sources would add their layout here
    return options;
}

void CopyName(FileDlgRecord& record, const char* text) {
    if (!record.ofn.lpstrFile || record.ofn.nMaxFile == 0) return;
    std::strncpy(record.ofn.lpstrFile, text, record.ofn.nMaxFile - 1);
    record.ofn.lpstrFile[record.ofn.nMaxFile - 1] = '\0';
}

}  // namespace

AcceptCalls& FileDlgAcceptCalls() {
    static AcceptCalls calls{FileMakeTablePath};
    return calls;
}

int FileDlgTypeSelector(const FileDlgTypeEntry* entry, uint32_t flags) {
    if (!entry) return 0;
    if (entry->kind == kTypeDataSource || entry->kind == kTypeQueryFile) return entry->value + 1;
    if (flags & kDlgAcceptAnyExtension) return 0;
    if (entry->kind == kTypeFileEntry) return ~entry->value;
    return 0;
}

OpenParameterBlock FileDlgOpenOptions(const FileDlgTypeEntry* entry, uint32_t flags) {
    OpenParameterBlock options{};
    if (flags & kDlgDataSourceOptions) options.words[0] = 16;
    else if (flags & (kDlgExporting | kDlgSaving)) options.words[0] = 48;
    if (entry && entry->kind == kTypeDataSource && (flags & kDlgOpenOption200)) options.words[0] |= kOption200;
    return options;
}

int FileDlgExOpenChosen(FileDlgRecord& record, const char* name, const FileDlgTypeEntry* entry) {
    const bool saving = (record.flags & kDlgSaving) != 0;
    const int selector = FileDlgTypeSelector(entry, record.flags);
    const int readOnly = (record.ofn.Flags & OFN_READONLY) ? 1 : 0;
    FileDlgLocation working{};
    EngineConnectionRecord* connection = record.connection;
    OpenParameterBlock options = FileDlgOpenOptions(entry, record.flags);
    int result = FileDlgAcceptCalls().makePath(name, selector, &connection, &options, &working.spec, readOnly);

    if (result == kStatusOpenByName) {
        if (!saving && Report(kStatusOpenByName, kMsgOpenByNameInstead, name) == IDNO) return 1;
        working = FileDlgLocation{};
        options = ByNameOptions(entry, record.flags);
        result = FileDlgAcceptCalls().makePath(name, selector, &connection, &options, &working.spec, readOnly);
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
        if (!(record.flags & kDlgQuietSharing)) Report(kStatusSharing, kMsgTableFailed, name);
        return 1;
    case kStatusEmptyFile:
        app::ShowMessageId(kMsgNoFieldOfSupportedType, MB_OK | MB_ICONEXCLAMATION,
                           {app::MsgArg(name), app::MsgArg(kStatusEmptyFile)});
        return 1;
    case kStatusNoTable:
        // Saving names a table that is yet to be written. Opening one that
        // does not exist is refused until new tables can be defined here.
        if (!saving) return 1;
        break;
    case kLocationNotFound:
        if (!saving) {
            Report(kStatusNotFound, 0, name);
            return 1;
        }
        break;
    default: return 1;
    }

    const DataSourceTypeRecord* type = TypeAt(working.spec.typeIndex);
    record.connection = type && type->kindFlags != 0 ? working.spec.connection : nullptr;
    if (record.location) {
        std::memcpy(working.text, record.location->text, sizeof working.text);
        *record.location = working;
    } else {
        schema::TblCloseSource(&working.spec);
    }
    return 0;
}

}  // namespace files

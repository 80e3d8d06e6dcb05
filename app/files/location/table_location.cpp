/*
 * Turns a name the user gave into an open table. FileMakeTablePath completes or splits the name,
 * then opens it as a plain or compound file or through the engine, and records the outcome in the
 * ATableSpec. The engine is reached through one shared set of function pointers, which
 * LocationEngineCalls hands out by reference so that they can be replaced. The type's properties
 * and naming flags decide how a path is split and which part of it the driver is given.
 * FileDeleteTable takes a spec filled this way and removes the table or file it names.
 */
#include "table_location.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "conn_open.h"
#include "conn_record.h"
#include "error_report.h"
#include "message_box.h"
#include "platform/storage.h"
#include "platform/vlmrans1.h"
#include "platform/win_files.h"
#include "platform/win_types.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "app_state.h"
#include "qengine_conn.h"
#include "qengine_sql.h"
#include "source_path.h"
#include "view_context.h"

namespace files {
namespace {

constexpr int kPropertyKeepsBlanks = 20;
constexpr int kPropertyCatalogPrefix = 22;
constexpr int kPropertyStripCatalog = 24;
constexpr int kPropertyUnsupported = -3001;
// One of these bits in kindFlags is enough: 0x4 has the path split before the open, while 0x2
// alone leaves the full name for the driver.
constexpr uint32_t kNamingSplitsServer = 0x1 | 0x4 | 0x8;
constexpr uint32_t kTypeCodeQueryFile = 10;
constexpr int kMsgOpenFailed = -9995;
constexpr int kMsgDriverFailed = -9822;
constexpr int kMsgStorageFailed = -9998;
constexpr int kStatusCancelled = -999;
constexpr int kAtomOperationCancelled = 34;
constexpr UINT kExclamation = 0x30;  // MB_ICONEXCLAMATION

// The negative test comes before the cast, since -1 as an unsigned number would be huge. The
// connection passed in travels as the record's live one, so ConnOpen sees what the caller already
// holds.
EngineConnectionRecord* RealConnect(int typeIndex, EngineConnectionRecord* current) {
    const app::EngineLink& link = app::Engine();
    if (typeIndex < 0 || static_cast<uint32_t>(typeIndex) >= link.typeCount) return nullptr;
    docrecords::StoredConnection record{};
    record.typeCode = link.types[typeIndex].typeCode;
    record.live = current;
    return docrecords::ConnOpen(nullptr, &record, static_cast<uint32_t>(typeIndex));
}

LocationEngine& Calls() {
    static LocationEngine calls = RealLocationEngine();
    return calls;
}

// Null stands for an unknown index as well as for an engine without a type table, so callers need
// just one test before they read the record.
const DataSourceTypeRecord* TypeAt(int typeIndex) {
    const app::EngineLink& link = app::Engine();
    if (!link.types || typeIndex < 0 || static_cast<uint32_t>(typeIndex) >= link.typeCount) return nullptr;
    return &link.types[typeIndex];
}

// A type property; "not supported" and failures count as 0.
SlotWord Property(int typeIndex, int property) {
    // Starts at 0, so a driver that writes fewer bytes than a SlotWord holds leaves the rest
    // clear.
    SlotWord value = 0;
    if (!Calls().property) return 0;
    const int s = Calls().property(typeIndex, property, 0, reinterpret_cast<SlotWord>(&value));
    return s == 0 ? value : 0;
}

// `out` must have room for 261 characters: up to 260 of text and the terminator. Longer text is
// cut silently, so a caller that must not lose characters checks the length first.
void Copy(char* out, const std::string& text) {
    if (out) std::snprintf(out, kLocationNameMax + 1, "%s", text.c_str());
}

bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

// A name is taken as it stands when it begins with a separator or carries a
// drive colon; otherwise it is completed against the current folder.
// kLocationUnreachable when that folder cannot be read; kLocationFailed
// (reported) when folder and name do not fit the location's 260 characters.
int CompleteFileName(const char* name, char* out) {
    // The first character is tested before the second is read, so an empty name is not read past
    // its terminator. `C:x` counts as complete and is copied unchanged.
    if (IsFolderSeparator(name[0]) || (name[0] && name[1] == ':')) {
        if (std::strlen(name) > kLocationNameMax) {
            app::ShowMessageId(kMsgNameTooLong, kExclamation, {app::MsgArg(name)});
            return kLocationFailed;
        }
        Copy(out, name);
        return kLocationOpened;
    }
    char folder[kLocationNameMax + 1] = {};
    // Keeps Windows from putting up its own error box for an unready drive. The setting belongs to
    // the whole process, so the old mode goes back right after the call.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    SetErrorMode(mode);
    // Windows returns 0 on failure and the needed size when the buffer is too small; in both cases
    // `folder` holds no usable path.
    if (length == 0 || length > kLocationNameMax) return kLocationUnreachable;
    std::string full = folder;
    // A root such as `C:\` already ends in a separator and gets no second one; `C:\data` and
    // `a.dbf` become `C:\data/a.dbf`.
    if (full.empty() || !IsFolderSeparator(full.back())) full += '/';
    full += name;
    if (full.size() > kLocationNameMax) {
        // Cutting would name another file: refused.
        app::ShowMessageId(kMsgNameTooLong, kExclamation, {app::MsgArg(full.c_str())});
        return kLocationFailed;
    }
    Copy(out, full);
    return kLocationOpened;
}

void ReportOpenFailure(int status, int messageId, const char* name, const char* typeName, int typeIndex) {
    app::ErrorReportRecord record;
    record.status = status;
    record.messageId = messageId;
    record.msgArg1 = app::MsgArg(name);
    record.msgArg2 = app::MsgArg(typeName);
    record.typeIndex = static_cast<uint32_t>(typeIndex);
    app::ReportError(&record);
}

// Expects the full name in tableSpec->name. A compound file ends up in `storage`, another file in
// `file`; the connection and read-only mark are stored just on success.
int OpenPlainFile(schema::ATableSpec* tableSpec, EngineConnectionRecord** connection, int readOnly) {
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    int status = 0;
    int messageId = 0;
    if (AnsStgIsStorageFile(tableSpec->name) == S_OK) {
        IStorage* storage = nullptr;
        const HRESULT hr = AnsStgOpenStorage(tableSpec->name, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                             &storage);
        if (SUCCEEDED(hr) && storage) {
            tableSpec->storage = storage;
        } else {
            status = static_cast<int>(GetLastError());
            // Storage calls report through the HRESULT and need not set a last error, so a failing
            // one stands in to keep `status` nonzero.
            if (status == 0) status = static_cast<int>(hr);
            messageId = kMsgStorageFailed;
        }
    } else {
        HANDLE file = CreateFileA(tableSpec->name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) tableSpec->file = file;
        else status = static_cast<int>(GetLastError());
    }
    // The last error is already held in `status`, so this call cannot disturb it.
    SetErrorMode(mode);
    if (status != 0) {
        tableSpec->file = nullptr;
        // These two Windows codes are 2 and 3, the same numbers as kLocationNotFound and
        // kLocationUnreachable, so they go back unreported as location results.
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return status;
        ReportOpenFailure(status, messageId, tableSpec->name, "", 0);
        return kLocationFailed;
    }
    tableSpec->readOnly = readOnly & 1;
    tableSpec->connection = connection ? *connection : nullptr;
    return kLocationOpened;
}

}  // namespace

LocationEngine RealLocationEngine() {
    return LocationEngine{XOpenTable, XOpenCategory, XGetCurrentCat, XGetPKProperty,
                          RealConnect, XDeleteTable, UseConnection, UnuseConnection};
}

LocationEngine& LocationEngineCalls() { return Calls(); }

int FileSplitDataSourcePath(int typeIndex, const char* path, char* reserved, char* server, char* object) {
    // `server` is both input and output, so its prefix is saved before the buffers are emptied.
    // They are emptied ahead of the checks, so a -1 leaves empty strings behind.
    const std::string catalog = server ? server : "";
    if (reserved) reserved[0] = '\0';
    if (server) server[0] = '\0';
    if (object) object[0] = '\0';
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    if (!type || !path) return -1;
    const bool keepBlanks = Property(typeIndex, kPropertyKeepsBlanks) != 0;
    const qengine::sql::SplitPath split =
        qengine::sql::SplitSourcePath(type->typeCode & 0xFFFFu, path, catalog, keepBlanks);
    Copy(server, split.server);
    Copy(object, split.object);
    return 0;
}

// The result points into `name` and lives no longer than it does. An empty catalog is turned away
// first, because strstr would find it everywhere.
const char* FileStripCatalogPrefix(const char* name, int typeIndex, const char* catalog) {
    if (!name || !catalog || !catalog[0] || Property(typeIndex, kPropertyStripCatalog) == 0) return name;
    const size_t length = std::strlen(catalog);
    const char* last = nullptr;
    // The last occurrence counts: with catalog `cat`, the name `cat\cat\t1` matches at 0 and 4,
    // the text after the second match is `\t1`, and dropping the backslash gives `t1`.
    for (const char* p = std::strstr(name, catalog); p; p = std::strstr(p + 1, catalog)) last = p;
    if (!last) return name;
    const char* rest = last + length;
    if (*rest == '\\') ++rest;
    return rest;
}

// Works in three steps: settle the full name, make sure of a connection if the type needs one,
// then open. typeIndex is written before the open is tried, so a failed call can still have
// changed the spec.
int FileMakeTablePath(const char* name, int typeSelector, EngineConnectionRecord** connection,
                      OpenParameterBlock* params, schema::ATableSpec* tableSpec, int readOnly) {
    if (!name || !tableSpec) return kLocationFailed;
    LocationEngine& engine = Calls();
    // A plain or compound file is marked as such (not as type 0), so that
    // TblCloseSource closes its file handle or storage.
    tableSpec->typeIndex = typeSelector > 0 ? typeSelector - 1 : schema::kSourceNoType;
    // A selector of 1 means type index 0. Past the next check `type` is null just for plain and
    // compound files.
    const DataSourceTypeRecord* type = typeSelector > 0 ? TypeAt(tableSpec->typeIndex) : nullptr;
    if (typeSelector > 0 && !type) return kLocationFailed;
    const bool connectionBased = type && type->kindFlags != 0;
    const bool haveConnection = connection && *connection;

    // The full name.
    char server[kLocationNameMax + 1] = {};
    char object[kLocationNameMax + 1] = {};
    char reserved[kLocationNameMax + 1] = {};
    if (connectionBased && haveConnection) {
        FileSplitDataSourcePath(tableSpec->typeIndex, name, reserved, server, object);
        const SlotWord driver = (*connection)->handle;
        // A server part in the name becomes the connection's category before anything is opened.
        // Without one the driver is asked for its current category.
        if (server[0]) {
            if (engine.openCategory(tableSpec->typeIndex, driver, 0, reinterpret_cast<SlotWord>(server)) != 0)
                return kLocationUnreachable;
        } else {
            // The driver takes the buffer's length by address.
            uint32_t length = kLocationNameMax;
            engine.currentCategory(tableSpec->typeIndex, driver, reinterpret_cast<SlotWord>(&length),
                                   reinterpret_cast<SlotWord>(server));
            // Index 260 is the array's last element, so the string ends inside the buffer even if
            // the driver left no terminator.
            server[kLocationNameMax] = '\0';
        }
        std::string full = object;
        // Server `sales` and object `t1` give `sales\t1`; an object `sales.t1` already contains
        // the server and stays as it is.
        if (server[0] && !std::strstr(object, server)) full = std::string(server) + "\\" + object;
        Copy(tableSpec->name, full);
    } else if (connectionBased) {
        Copy(tableSpec->name, name);
    } else {
        const int s = CompleteFileName(name, tableSpec->name);
        if (s != kLocationOpened) return s;
    }

    if (typeSelector <= 0) return OpenPlainFile(tableSpec, connection, readOnly);

    // Typed open.
    if (type->textFileKind != 1 && type->textFileKind != 2 && readOnly) {
        // The caller's block is changed too, so the read-only bit reaches the driver and later
        // openParams.
        tableSpec->readOnly = 1;
        if (params) params->words[0] |= kOpenReadOnly;
    }
    SlotWord driver = 0;
    if (connectionBased) {
        if (!connection) {
            app::ShowMessageId(kMsgNoConnection, kExclamation, {});
            return kLocationFailed;
        }
        // A record without a handle is handed to connect as the current one. The result replaces
        // the caller's pointer, also when it is null.
        if (!*connection || !(*connection)->handle) {
            *connection = engine.connect(tableSpec->typeIndex, *connection);
            if (!*connection) {
                app::ShowMessageId(kMsgNoConnection, kExclamation, {});
                return kLocationFailed;
            }
        }
        // The connection's own type index takes over for the property test, the open and the error
        // report below.
        tableSpec->typeIndex = static_cast<int32_t>((*connection)->typeIndex);
        driver = (*connection)->handle;
    }
    const char* driverName = tableSpec->name;
    if (Property(tableSpec->typeIndex, kPropertyCatalogPrefix) != 0) {
        driverName = FileStripCatalogPrefix(tableSpec->name, tableSpec->typeIndex, server);
    } else if (type->kindFlags & kNamingSplitsServer) {
        char catalog[kLocationNameMax + 1] = {};
        // Splits the name as the user gave it. driverName then points into `object`, which is
        // declared at function level because it must outlive this block; tableSpec->name keeps the
        // full form.
        FileSplitDataSourcePath(tableSpec->typeIndex, name, reserved, catalog, object);
        driverName = object;
    }
    TableHandle* table = nullptr;
    app::BeginWaitCursor();
    const int status = engine.openTable(tableSpec->typeIndex, driver, driverName, &table, params);
    app::EndWaitCursor();
    if (status != 0) {
        tableSpec->table = nullptr;
        switch (status) {
        // A cancelled open ends without a message. The cases below either become "not found" or go
        // back to the caller unreported.
        case kStatusCancelled: return kLocationFailed;
        case -1001:
        case -4100: return kLocationNotFound;
        case -3003:
        case -5006:
        case -5000:
        case -1025: return status;
        default: break;
        }
        const DataSourceTypeRecord* shown = TypeAt(tableSpec->typeIndex);
        ReportOpenFailure(status, status == kMsgDriverFailed ? kMsgDriverFailed : kMsgOpenFailed, tableSpec->name,
                          shown ? shown->displayName : "", tableSpec->typeIndex);
        if (status == -6059 && app::App().mainWindow)
            SetPropA(app::App().mainWindow, app::PropName(kAtomOperationCancelled), app::PropValue(1));
        return kLocationFailed;
    }
    tableSpec->table = table;
    // Zeros replace the words when there is no block, so nothing from an earlier open stays in the
    // spec.
    for (int i = 0; i < 5; ++i) tableSpec->openParams[i] = params ? static_cast<int32_t>(params->words[i]) : 0;
    if (connection && *connection) {
        tableSpec->connection = *connection;
        // Taken just after a successful open, so a failed one leaves no use to give back;
        // FileDeleteTable returns it through unuseConnection.
        engine.useConnection(*connection);
    } else {
        tableSpec->connection = nullptr;
    }
    return kLocationOpened;
}

int FileDeleteTable(schema::ATableSpec* tableSpec) {
    if (!tableSpec) return 0;
    const DataSourceTypeRecord* type = tableSpec->typeIndex >= 0 ? TypeAt(tableSpec->typeIndex) : nullptr;
    // Type code 10 takes the file route below, as does a spec whose type index the engine does not
    // know.
    if (type && type->typeCode != kTypeCodeQueryFile) {
        int status = 0;
        if (tableSpec->table) {
            status = Calls().deleteTable(tableSpec->table);
            // Cleared whether or not the deletion worked, so the handle is not used a second time.
            tableSpec->table = nullptr;
        }
        if (tableSpec->connection) Calls().unuseConnection(tableSpec->connection);
        tableSpec->connection = nullptr;
        return status;
    }
    // The source is closed first because Windows refuses to delete a file while a handle opened
    // without delete sharing is held on it.
    schema::TblCloseSource(tableSpec);
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const BOOL deleted = DeleteFileA(tableSpec->name);
    const DWORD error = deleted ? 0 : GetLastError();
    SetErrorMode(mode);
    return static_cast<int>(error);
}

}  // namespace files

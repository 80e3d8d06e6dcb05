/*
 * Carries out a script's property and method calls on one data source through the query engine. A
 * source whose type takes log-ins holds an engine record in engineConnection; a file source has
 * only a typeIndex. IsConnected looks at typeIndex alone, so a connected object can have a null
 * engineConnection and each method must handle both cases. CallMethod sorts calls by id to the
 * private methods, which report failures through Raise. ConnectTo fills the shared fields;
 * Disconnect and the destructor end the log-in through Detach.
 */
#include "connection.h"

#include <cstring>
#include <new>
#include <vector>

#include "class_tables.h"
#include "engine_services.h"
#include "error_codes.h"
#include "module_state.h"
#include "platform/win_files.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "vlmr_export.h"

namespace qsxdata {
namespace {

enum : uint32_t {
    kUserId = 768,
    kPassword = 769,
    kDataSourceName = 770,
    kIsConnected = 773,
    kAutoCommit = 776,
};

enum : uint32_t {
    kNew = 0x04000300,
    kConnectTo = 0x04000301,
    kDisconnect = 0x04000302,
    kListDataSources = 0x04000304,
    kListTables = 0x04000305,
    kListFields = 0x04000306,
    kGetError = 0x0400030A,
    kGetErrorMessage = 0x0400030B,
    kGetExtendedErrorMessage = 0x0400030C,
    kTransactions = 0x0400030D,
};

// These words go to the engine unchanged. Commit and roll back happen to have the same numbers as
// the options a script passes to Transactions, but Transactions still maps them one by one.
constexpr SlotWord kPropertyAutoCommit = 1;
constexpr SlotWord kCommit = 1, kRollBack = 2;

// An index without a type counts as having no connections, because TypeAt then returns null.
bool TypeHasConnections(int typeIndex) {
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    return type && type->kindFlags != 0;
}

// The engine receives the address of a local copy, which is valid only while the call runs.
// Returns the engine's status, 0 for success.
int SetAutoCommit(EngineConnectionRecord* record, int32_t value) {
    int32_t word = value;
    return XSetConnectionProperty(static_cast<int>(record->typeIndex), record->handle, kPropertyAutoCommit,
                                  reinterpret_cast<SlotWord>(&word));
}

// Slot 0 of the array is the result, so the script's own arguments start at n = 1. Returns null
// for an argument that was not passed.
const ScrValue* Argument(uint16_t count, ScrValue* arguments, uint16_t n) {
    return arguments && n < count ? &arguments[n] : nullptr;
}

}  // namespace

// The array gets size elements, which may be more than there are texts; the elements past the last
// text stay as the engine made them. A size of 0 is refused, since the upper bound below would
// fall under the lower one.
bool ArrayResult(ScrValue* result, const std::vector<std::string>& texts, uint16_t lowerBound, size_t size) {
    QsxEngine* engine = Engine();
    if (!engine || !result || size == 0) return false;
    // Both bounds are inclusive: lower bound 1 and size 3 give 1 to 3, lower bound 0 and size 5
    // give 0 to 4.
    QsxArrayDescription description{kQsxArrayOfStrings, 1, lowerBound,
                                    static_cast<uint16_t>(lowerBound + size - 1)};
    QsxArray* array = nullptr;
    if (Service<QsxMakeArrayFn>(engine, kQsxServiceMakeArray)(engine, &description, kClassIdTable, &array) != 0 ||
        !array)
        return false;
    // The elements are filled from index 0 whatever lower bound the script sees.
    for (size_t i = 0; i < texts.size() && i < size; ++i)
        array->elements[i] = MakeEngineString(engine, texts[i].c_str());
    Service<QsxArrayResultFn>(engine, kQsxServiceArrayResult)(engine, &array, result, 0);
    return true;
}

// Keeps the pointer it is given, so the destructor logs this connection out as it does one made by
// ConnectTo. strnlen bounds the display name in case it fills its field without a terminator.
Connection::Connection(int index, EngineConnectionRecord* connection) : typeIndex(index) {
    if (const DataSourceTypeRecord* type = TypeAt(index))
        dataSourceName.assign(type->displayName, strnlen(type->displayName, sizeof type->displayName));
    if (connection) {
        userId = connection->user;
        server = connection->server;
    }
    engineConnection = connection;
}

Connection::~Connection() {
    if (engineConnection) Detach();
    engineConnection = nullptr;
}

// Needs a non-null engineConnection and leaves the field set, so both callers clear it afterwards.
// The type index comes from the engine record, not from the object's own field.
void Connection::Detach() {
    EngineConnectionRecord* record = engineConnection;
    const int type = static_cast<int>(record->typeIndex);
    // Only an explicit 0 discards open work. Both 1 and -1, the source's default, go to the commit
    // branch. After the roll-back, auto-commit is switched back on before the log-out.
    if (autoCommit == 0) {
        XTransaction(type, record->handle, kRollBack);
        if (SetAutoCommit(record, 1) != 0) Raise(kErrOptionUnsupported);
    } else {
        XTransaction(type, record->handle, kCommit);
    }
    ::Disconnect(record);
}

void Connection::GetProperty(uint32_t id, ScrValue* value) {
    StartOperation();
    if (!value) return;
    switch (id) {
    case kUserId: SetString(value, userId); break;
    case kPassword: SetString(value, ""); break;  // never handed out
    case kDataSourceName: SetString(value, dataSourceName); break;
    case kIsConnected: SetBoolean(value, IsConnected()); break;
    // The default of -1 reads as True here, because only 0 counts as off.
    case kAutoCommit: SetBoolean(value, autoCommit != 0); break;
    default: break;
    }
}

void Connection::SetProperty(uint32_t id, ScrValue* value) {
    StartOperation();
    if (!value) return;
    switch (id) {
    case kUserId:
    case kPassword: {
        // A text over its limit leaves the stored one as it was. On a live connection the new text
        // changes nothing at the engine; it serves the next ConnectTo that is called with that
        // argument empty.
        const std::string text = ArgumentText(value);
        const size_t limit = id == kPassword ? kPasswordLimit : kConnectionTextLimit;
        if (!FitsLimit(text, limit)) {
            Raise(kErrConnectToFailed);
            break;
        }
        (id == kUserId ? userId : password) = text;
        break;
    }
    case kAutoCommit: WriteAutoCommit(ArgumentInteger(value, 0)); break;
    default: break;
    }
}

// Without a connection the mode is only remembered, and ConnectTo applies it after the log-in.
// With a log-in the field changes only once the engine has accepted the value. A file source can
// be told to commit automatically but not to stop, so 0 raises an error there.
void Connection::WriteAutoCommit(int32_t value) {
    const int32_t mode = value != 0 ? 1 : 0;
    if (!IsConnected()) {
        autoCommit = mode;
    } else if (engineConnection) {
        if (SetAutoCommit(engineConnection, value) != 0) Raise(kErrOptionUnsupported);
        else autoCommit = mode;
    } else if (mode == 1) {
        autoCommit = 1;
    } else {
        Raise(kErrOptionUnsupported);
    }
}

void Connection::CallMethod(uint32_t id, uint16_t count, ScrValue* arguments) {
    ScrValue* result = count > 0 ? &arguments[0] : nullptr;
    const ScrValue* first = Argument(count, arguments, 1);
    switch (id) {
    // The three error readers return before StartOperation, so asking about the last error does
    // not itself begin a new operation.
    case kGetError: GetError(result); return;
    case kGetErrorMessage: GetErrorMessage(result, first); return;
    case kGetExtendedErrorMessage: GetExtendedErrorMessage(result, first); return;
    default: break;
    }
    StartOperation();
    // Methods that break out of the switch answer with a Boolean, False on failure. The list
    // methods return directly, because they write an array into the same result slot.
    bool answer = false;
    switch (id) {
    case kConnectTo: answer = ConnectTo(count, arguments); break;
    case kDisconnect: answer = Disconnect(); break;
    case kListDataSources: ListDataSources(result); return;
    case kListTables: ListTables(result, first); return;
    case kListFields: ListFields(result, first); return;
    case kTransactions: answer = Transactions(first); break;
    default: return;
    }
    if (result) SetBoolean(result, answer);
}

// Arguments 1 to 4 are source, user, password and server. Success leaves typeIndex at 0 or above,
// with engineConnection set only for types that take log-ins.
bool Connection::ConnectTo(uint16_t count, ScrValue* arguments) {
    const std::string source = ArgumentText(Argument(count, arguments, 1));
    const std::string user = ArgumentText(Argument(count, arguments, 2));
    const std::string secret = ArgumentText(Argument(count, arguments, 3));
    const std::string serverText = ArgumentText(Argument(count, arguments, 4));
    // This comes before the new texts are checked, so a refused call still ends the old
    // connection. Disconnect also resets autoCommit to -1; only a mode set while disconnected
    // reaches the new log-in.
    if (IsConnected()) Disconnect();
    // Texts past the connection's limits are refused whole, never cut.
    if (!FitsLimit(source, kConnectionTextLimit) || !FitsLimit(user, kConnectionTextLimit) ||
        !FitsLimit(secret, kPasswordLimit) || !FitsLimit(serverText, kConnectionTextLimit - 2)) {
        Raise(kErrConnectToFailed);
        return false;
    }
    // An empty or unknown name gives -1, skips the block below and leaves status at
    // kErrNoDataSource.
    const int index = source.empty() ? -1 : TypeIndexByName(source);
    int status = kErrNoDataSource;
    if (index >= 0) {
        typeIndex = index;
        dataSourceName = source;
        // An empty argument keeps the stored value. Disconnect leaves userId and server in place,
        // so a reconnect may pass just the source, plus the password if one is needed.
        if (!user.empty()) userId = user;
        if (!secret.empty()) password = secret;
        // The server text was checked against 509 characters, two under the limit of 511, so that
        // it still fits with the two-character prefix.
        if (!serverText.empty())
            server = source.find("Kelvo") != std::string::npos ? "!!" + serverText : serverText;
        if (TypeHasConnections(index)) {
            XRefreshPKState(index);
            // Both ways into the password field check it against kPasswordLimit, 259, and the
            // buffer has one byte more, so the copy keeps its terminating zero.
            char secretBuffer[kPasswordLimit + 1] = {};
            std::memcpy(secretBuffer, password.c_str(), password.size());
            status = MakeConnection(TypeAt(index)->typeCode, server.c_str(), nullptr, userId.c_str(), 1,
                                    secretBuffer, 0, &engineConnection);
            std::memset(secretBuffer, 0, sizeof secretBuffer);
        } else {
            // The engine makes the type's default connection at the first open.
            status = 0;
        }
    }
    // The password has done its work once the log-in was tried.
    std::fill(password.begin(), password.end(), '\0');
    // Success, a failed log-in and an unknown source all come through here, so each further
    // attempt needs the password again.
    password.clear();
    // Resetting typeIndex makes IsConnected false again. The stored user, source and server go
    // too, so nothing of the failed attempt carries into the next one.
    if (status != 0) {
        userId.clear();
        dataSourceName.clear();
        server.clear();
        typeIndex = -1;
        engineConnection = nullptr;
        // Two engine statuses have script errors of their own: -501 becomes 13014 and -500 becomes
        // 13015. A missing source stays 13012, and the rest become 13013.
        Raise(status == -501   ? kErrAlreadyConnected
              : status == -500 ? kErrBadDatabaseId
              : status == static_cast<int>(kErrNoDataSource) ? kErrNoDataSource
                                                             : kErrConnectToFailed);
        return false;
    }
    // A value other than -1 was set before connecting and can only now be sent. If the engine
    // refuses it, the field falls back to -1 without an error and the connection stands.
    if (autoCommit != -1) {
        if (engineConnection) {
            if (SetAutoCommit(engineConnection, autoCommit) != 0) autoCommit = -1;
        } else if (autoCommit == 0) {
            autoCommit = -1;  // sources without connections always commit
        }
    }
    return true;
}

bool Connection::Disconnect() {
    if (!IsConnected()) {
        Raise(kErrNotConnected);
        return false;
    }
    // Detach reads autoCommit to choose between commit and roll-back, so the field may be reset
    // only after it.
    if (engineConnection) Detach();
    engineConnection = nullptr;
    typeIndex = -1;
    autoCommit = -1;
    return true;
}

// Works without a connection, since it reads the module's type table.
void Connection::ListDataSources(ScrValue* result) {
    const ModuleState* state = Module().state;
    if (!state || state->typeCount == 0) {
        Raise(kErrNoDataSources);
        return;
    }
    std::vector<std::string> names;
    for (uint32_t i = 0; i < state->typeCount; ++i) {
        const DataSourceTypeRecord& type = state->types[i];
        if (type.typeCode == kTypeCodeScratch || type.libraryKind == kLibraryKindQueryHost) continue;
        names.push_back(state->typeNames[i]);
    }
    // The array is sized by all types, not by the names kept: with 5 types and one skipped it runs
    // from 0 to 4 and holds four names.
    ArrayResult(result, names, 0, state->typeCount);
}

namespace {

// XGetTables receives this function as its callback, with the address of the caller's vector as
// list. A failed allocation becomes -1 so that this exception does not pass through the engine's
// frames.
int AddTableName(const char* name, SlotWord list) {
    try {
        reinterpret_cast<std::vector<std::string>*>(list)->emplace_back(name ? name : "");
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

bool EndsWithSeparator(const std::string& folder) {
    return !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
}

// Returns bare file names with their extension and without the folder. An empty folder means the
// current directory.
std::vector<std::string> FolderTables(std::string folder, const char* extension) {
    if (folder.empty()) {
        char current[MAX_PATH + 1] = {};
        GetCurrentDirectoryA(sizeof current, current);
        folder = current;
    }
    // Without the added separator the pattern would match in the parent folder: C:\data must
    // become C:\data\*.ext, not C:\data*.ext.
    if (!EndsWithSeparator(folder)) folder += '\\';
    const std::string pattern = folder + "*." + extension;
    // Keeps Windows from showing its own error box, for instance for a drive that is not ready.
    // The mode belongs to the whole process, so the old one is put back below.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        // FindFirstFileA has already filled in the first match, so the name is taken before asking
        // for the next. A search without a match just gives an empty list.
        do names.emplace_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    SetErrorMode(oldMode);
    return names;
}

}  // namespace

// For a file source the category is a folder; for a log-in it is opened at the engine first, and
// the tables are read only if that worked.
void Connection::ListTables(ScrValue* result, const ScrValue* categoryArgument) {
    if (!IsConnected()) {
        Raise(kErrNotConnected);
        return;
    }
    const std::string category = ArgumentText(categoryArgument);
    std::vector<std::string> names;
    if (!TypeHasConnections(typeIndex)) {
        names = FolderTables(category, TypeAt(typeIndex)->inlineExtension);
    } else if (engineConnection) {
        const int type = static_cast<int>(engineConnection->typeIndex);
        int status = 0;
        if (!category.empty())
            status = XOpenCategory(type, engineConnection->handle, 1, reinterpret_cast<SlotWord>(category.c_str()));
        if (status == 0)
            status = XGetTables(type, engineConnection->handle, reinterpret_cast<SlotWord>(&AddTableName),
                                reinterpret_cast<SlotWord>(&names));
        if (status != 0) {
            Raise(kErrConnListTable);
            return;
        }
    }
    // An empty list raises no error and leaves the result untouched. This array starts at 1,
    // unlike that of ListDataSources.
    if (!names.empty()) ArrayResult(result, names, 1, names.size());
}

// With a log-in the source text is split into category and table name; a file source passes the
// whole text with a handle of 0.
void Connection::ListFields(ScrValue* result, const ScrValue* sourceArgument) {
    if (!IsConnected()) {
        Raise(kErrNotConnected);
        return;
    }
    const std::string source = ArgumentText(sourceArgument);
    OpenParameterBlock block{};
    block.words[0] = 8;
    TableHandle* table = nullptr;
    int status;
    if (engineConnection) {
        const int type = static_cast<int>(engineConnection->typeIndex);
        char cleared[520] = {}, category[520] = {}, name[520] = {};
        opsav_ParsePath(type, source.c_str(), cleared, category, name);
        if (category[0] != '\0')
            XOpenCategory(type, engineConnection->handle, 1, reinterpret_cast<SlotWord>(category));
        status = XOpenTable(type, engineConnection->handle, name, &table, &block);
    } else {
        status = XOpenTable(typeIndex, 0, source.c_str(), &table, &block);
    }
    // A zero status without a table counts as a failure too.
    if (status != 0 || !table) {
        Raise(kErrConnListField);
        return;
    }
    uint32_t fieldCount = 0;
    FieldDescriptor* fields = nullptr;
    XFieldList(table, &fieldCount, &fields);
    // The names are copied while the table is still open, so the array does not rely on field
    // descriptors after XCloseTable.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < fieldCount && fields; ++i) names.emplace_back(fields[i].name);
    if (!names.empty()) ArrayResult(result, names, 1, names.size());
    XCloseTable(table);
}

// Option 1 commits and 2 rolls back. Another number, or a source without a log-in, raises
// kErrOptionUnsupported, while a failed engine call raises the engine's own status number.
bool Connection::Transactions(const ScrValue* options) {
    const int32_t option = ArgumentInteger(options, 0);
    int status = kErrOptionUnsupported;
    if ((option == 1 || option == 2) && engineConnection)
        status = XTransaction(static_cast<int>(engineConnection->typeIndex), engineConnection->handle,
                              option == 1 ? kCommit : kRollBack);
    if (status != 0) {
        Raise(static_cast<uint32_t>(status));
        return false;
    }
    return true;
}

namespace {

// Gives null instead of throwing when memory runs out.
ScriptObject* CreateConnection(void*) { return new (std::nothrow) Connection; }

}  // namespace

VLMR_EXPORT uint16_t SAVellomarConnectionControlProc(void*, uint32_t message, void** object, void* call) {
    return AnswerClassMessage(message, object, call, &CreateConnection);
}

}  // namespace qsxdata

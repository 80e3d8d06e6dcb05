// Opening documents and data files into document windows.
#include "open_document.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app_state.h"
#include "calc_order.h"
#include "child_window.h"
#include "delimited_open.h"
#include "document_startup.h"
#include "error_report.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_names.h"
#include "preferences.h"
#include "query_items.h"
#include "query_table.h"
#include "platform/afx/afxwin.h"
#include "qengine.h"
#include "qengine_sql.h"
#include "rec_pos.h"
#include "schema.h"
#include "table_open.h"
#include "trace.h"
#include "view_context.h"
#include "window/view_window.h"

namespace docopen {
namespace {

constexpr size_t kMaxPath = 260;
constexpr int kTypeDocument = -1;
constexpr uint32_t kReaderRecordsOnly = 0x01;

DocumentReader installedReader = nullptr;

// Each document's claimed file (DocClaimFile).
std::map<const DocumentRecord*, std::string>& Claims() {
    static std::map<const DocumentRecord*, std::string> claims;
    return claims;
}

bool FileThere(const char* path) { return path && *path && ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

std::vector<OpenDocument>& Registry() {
    static std::vector<OpenDocument> documents;
    return documents;
}

void Forget(DocumentRecord* doc) {
    auto& list = Registry();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->document == doc) {
            list.erase(it);
            return;
        }
}

// The window went: its document goes with it.
void WindowClosed(app::DocWindowData* data) {
    DocumentRecord* doc = data->document;
    if (!doc) return;
    if (app::CurrentView().document == doc) app::CurrentView().document = nullptr;
    Forget(doc);
    DocForgetFile(doc);
    if (app::TraceEnabled()) app::Trace("document closed %s", doc->name);
    app::DocFreeRecPos(doc);
    DocCloseAndDestroy(doc);
}

void ReportStatus(int status, const char* path, DocumentRecord* doc, uint16_t tableId) {
    app::ErrorReportRecord report;
    report.status = status;
    report.messageId = status;
    report.document = doc;
    report.tableId = tableId;
    report.msgArg1 = app::MsgArg(path);
    app::ReportError(&report);
}

// The engine refused the table: message -9995 with the file and the type,
// whose driver is then asked why (its last-error text). Not-found and
// other statuses with a message of their own keep it (the status rules).
void ReportRefusal(int status, const char* path, int typeIndex) {
    app::ErrorReportRecord report;
    report.status = status ? status : kOpenNoFieldList;
    report.messageId = kOpenNoFieldList;
    report.msgArg1 = app::MsgArg(path);
    const app::EngineLink& engine = app::Engine();
    if (typeIndex >= 0 && static_cast<uint32_t>(typeIndex) < engine.typeCount && engine.types)
        report.msgArg2 = app::MsgArg(engine.types[typeIndex].displayName);
    report.typeIndex = static_cast<uint32_t>(typeIndex);
    app::ReportError(&report);
}

void ShowNoDriver(const char* path) {
    app::ShowMessageId(kOpenNoDriver, MB_ICONHAND, {app::MsgArg(path), app::MsgArg(kOpenNoDriver)});
}

CMDIFrameWnd* MainFrame() {
    CWnd* main = CWnd::FromHandlePermanent(app::App().mainWindow);
    if (!main) main = AfxGetMainWnd();
    return main && main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(main) : nullptr;
}

std::vector<std::string> TakenPaths() {
    std::vector<std::string> taken;
    for (const OpenDocument& d : Registry()) taken.emplace_back(d.document->name);
    return taken;
}

// The name of a new document over a data file: neither an open document's
// nor an existing file's, so that its first save replaces nothing.
std::string FreeDataDocumentPath(const char* base) {
    std::vector<std::string> taken = TakenPaths();
    std::string name = DataDocumentPath(base, taken);
    while (FileThere(name.c_str())) {
        taken.push_back(name);
        name = DataDocumentPath(base, taken);
    }
    return name;
}

// Whether one of the document's tables is the data file at `path`.
bool DocumentUsesFile(const DocumentRecord* doc, const char* path) {
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        const TableRecord* t = doc->tables[i];
        if (t && t->fileName[0] && UtilSameFilePath(t->fileName, path)) return true;
    }
    return false;
}

// The last steps of a document made around one table: its field
// information (the calculation order: stored fields in their own order
// until formulas are defined), joins and schema. The document, or null (it
// is destroyed).
DocumentRecord* FinishTableDocument(DocumentRecord* doc) {
    if (!fields::DocRebuildFieldInfo(doc)) {
        app::ShowMessageId(kMsgOutOfMemory, MB_ICONHAND, {});
        DocCloseAndDestroy(doc);
        return nullptr;
    }
    app::RecordsServices* records = app::Neighbour().records;
    records->DocCheckTablesAndJoins(doc);
    if (!records->DocRefreshSchema(doc, 0)) {
        DocCloseAndDestroy(doc);
        return nullptr;
    }
    return doc;
}

// A table behind the request's connection: its category (when the path
// names one) opened first, then the table by its name in it.
int OpenOnConnection(const OpenRequest& request, int typeIndex, TableHandle** handle, OpenParameterBlock* block) {
    char category[kMaxPath + 1] = {};
    char name[kMaxPath + 1] = {};
    app::Neighbour().files->FileSplitDataSourcePath(typeIndex, request.path.c_str(), category, name);
    if (!name[0]) std::snprintf(name, sizeof name, "%s", request.path.c_str());
    const SlotWord driver = request.connection->handle;
    if (category[0]) {
        if (const int r = XOpenCategory(typeIndex, driver, 0, reinterpret_cast<SlotWord>(category)); r != 0)
            return r;
    }
    return XOpenTable(typeIndex, driver, name, handle, block);
}

schema::ATableSpec& OfferedTable() {
    static schema::ATableSpec offered{};
    return offered;
}

// The table the open dialog opened for this request, taken over when it
// is the request's file and type.
bool TakeOfferedTable(const OpenRequest& request, int typeIndex, TableHandle** handle, OpenParameterBlock* block) {
    schema::ATableSpec& offered = OfferedTable();
    if (!offered.table || request.connection || offered.typeIndex != typeIndex ||
        !UtilSameFilePath(offered.name, request.path.c_str()))
        return false;
    *handle = offered.table;
    for (int w = 0; w < 5; ++w) block->words[w] = static_cast<SlotWord>(offered.openParams[w]);
    offered = schema::ATableSpec{};
    return true;
}

// A data file as a new document: the document, its name and its table.
DocumentRecord* BuildDataDocument(const OpenRequest& request, int typeIndex) {
    const char* path = request.path.c_str();
    DocumentRecord* doc = schema::DocCreate(nullptr, 0);
    if (!doc) {
        app::ShowMessageId(kMsgOutOfMemory, MB_ICONHAND, {});
        return nullptr;
    }
    app::Neighbour().files->FileSetupDataDocument(doc, path, request.connection != nullptr, typeIndex);
    const std::string name = FreeDataDocumentPath(doc->name[0] ? doc->name : path);
    std::snprintf(doc->name, sizeof doc->name, "%s", name.c_str());
    OpenParameterBlock block{};
    block.words[0] = kAccessNormal;
    TableHandle* handle = nullptr;
    const int status = TakeOfferedTable(request, typeIndex, &handle, &block) ? 0
                       : request.connection              ? OpenOnConnection(request, typeIndex, &handle, &block)
                       : IsDelimitedTextType(typeIndex) ? OpenDelimitedAsked(path, typeIndex, &handle, &block)
                                                        : XOpenTable(typeIndex, 0, path, &handle, &block);
    if (status != 0 || !handle) {
        // A missing file names the table; any other refusal is -9995 with
        // the engine's status.
        if (status == kOpenNotFound || status == -1002 || status == -999) ReportStatus(status, path, nullptr, 0);
        else ReportRefusal(status, path, typeIndex);
        DocCloseAndDestroy(doc);
        return nullptr;
    }
    // The engine's answer says whether the driver could only open the file
    // for reading; the table is then marked read-only so edits are refused
    // before the user types.
    const AttachOptions options{static_cast<uint16_t>(block.words[0] & kAccessReadOnly), 0};
    if (!TblAttach(doc, 1, path, handle, static_cast<uint32_t>(typeIndex), request.connection, nullptr, nullptr, options,
                   0)) {
        ReportStatus(kOpenNoFieldList, path, nullptr, 0);
        DocCloseAndDestroy(doc);
        return nullptr;
    }
    return FinishTableDocument(doc);
}

DocumentRecord* ReadDocumentFile(const OpenRequest& request) {
    DocumentRecord* doc = nullptr;
    if (!installedReader) {
        ShowNoDriver(request.path.c_str());
        return nullptr;
    }
    if (!installedReader(request.path.c_str(), ReaderFlagsFor(request.flags), &doc, request.login)) return nullptr;
    if (!DocPrepareReadDocument(doc)) {
        DocCloseAndDestroy(doc);
        return nullptr;
    }
    DocClaimFile(doc);
    return doc;
}

// The document beside a data file (its folder and name, the document
// extension) when it uses that file: its open window is brought forward
// and returned; otherwise it is read into *doc. A document there that is
// about other tables, or cannot be read, leaves both null.
HWND BesideDocument(const OpenRequest& request, DocumentRecord** doc) {
    *doc = nullptr;
    const std::string beside = DataDocumentPath(request.path.c_str(), {});
    if (!FileThere(beside.c_str())) return nullptr;
    for (const OpenDocument& d : Registry()) {
        if (!d.isFile || !UtilSameFilePath(d.document->name, beside.c_str())) continue;
        if (!DocumentUsesFile(d.document, request.path.c_str())) return nullptr;
        return ActivateOpenDocument(d.document->name);
    }
    OpenRequest asDocument = request;
    asDocument.path = beside;
    DocumentRecord* read = ReadDocumentFile(asDocument);
    if (!read) return nullptr;
    if (!DocumentUsesFile(read, request.path.c_str())) {
        DocForgetFile(read);
        DocCloseAndDestroy(read);
        return nullptr;
    }
    *doc = read;
    return nullptr;
}

// A document just read or built, in its view window (with its instance)
// and among the open documents; without a window no half-open document
// stays behind.
HWND ShowNewDocument(DocumentRecord* doc, uint32_t flags, bool isFile) {
    HWND window = views::DocOpenViewWindow(doc, !(flags & kOpenHidden), doc->name);
    if (!window) {
        DocForgetFile(doc);
        DocCloseAndDestroy(doc);
        return nullptr;
    }
    // The document's rows: image offsets and its own row buffer.
    app::DocLayoutRecPosFor(doc);
    Registry().push_back({doc, window, isFile});
    app::DocWindowDataOf(window)->closed = &WindowClosed;
    app::CurrentView().document = doc;
    // The icon bar takes the opened view's context (its set, mode icons and
    // the icons' enabled states).
    app::ViewsServices* views = app::Neighbour().views;
    if (const void* view = app::CurrentView().view; view && views) views->IconBarSetContext(views->ViewModeWord(view));
    ::InvalidateRect(window, nullptr, TRUE);
    return window;
}

// The table property that names the local copy of a query-host form.
constexpr SlotWord kPropertyFetchedForm = 17;

bool IsQueryHostFormType(int typeIndex) {
    const app::EngineLink& engine = app::Engine();
    return typeIndex >= 0 && engine.types && static_cast<uint32_t>(typeIndex) < engine.typeCount &&
           engine.types[typeIndex].libraryKind == kLibraryKindQueryHost;
}

// A query-host form: the form file its driver fetched made into the
// document's view by the files subsystem, which reports a failure (a path
// the driver cannot give is a form that cannot be read).
bool ImportQueryHostForm(const DocumentRecord* doc) {
    const TableRecord* t = doc->tableCount ? doc->tables[0] : nullptr;
    std::vector<char> path(kMaxPath * 4, '\0');
    if (!t || XGetTableProperty(t->engineTable, kPropertyFetchedForm, reinterpret_cast<SlotWord>(path.data())) != 0)
        path[0] = '\0';
    path.back() = '\0';
    return app::Neighbour().files->ImportKldForm(path.data()) == 0;
}

// The new document over a statement's result: its table, named after the
// result, with the statement and the stored query.
DocumentRecord* BuildQueryDocument(QueryResultTable& result) {
    const char* name = result.name && result.name[0] ? result.name : "sqlasst";
    char* statement = nullptr;
    DocumentRecord* doc = schema::DocCreate(nullptr, 0);
    if (doc) statement = schema::DocHeapStrDup(result.statement ? result.statement : "", doc->segment);
    if (!doc || !statement) {
        if (result.tableHandle && result.tableHandle != kNoEngineTable) XCloseTable(result.tableHandle);
        AsstQueryItemFree(result.storedQuery);
        result = QueryResultTable{};
        if (doc) DocCloseAndDestroy(doc);
        app::ShowMessageId(kMsgOutOfMemory, MB_ICONHAND, {});
        return nullptr;
    }
    const std::string path = FreeDataDocumentPath(name);
    std::snprintf(doc->name, sizeof doc->name, "%s", path.c_str());
    AsstQueryItem* stored = result.storedQuery;
    TableHandle* handle = result.tableHandle;
    result.tableHandle = nullptr;
    result.storedQuery = nullptr;
    const AttachOptions options{static_cast<uint16_t>(result.openBlock.words[0] & kAccessReadOnly), 0};
    if (!TblAttach(doc, 1, name, handle, result.typeIndex, result.connection, statement, nullptr, options, 0)) {
        AsstQueryItemFree(stored);
        ReportStatus(kOpenNoFieldList, name, nullptr, 0);
        DocCloseAndDestroy(doc);
        return nullptr;
    }
    schema::DocGetTable(doc, 1)->queryItem = stored;
    return FinishTableDocument(doc);
}

}  // namespace

uint32_t ReaderFlagsFor(uint32_t openFlags) {
    uint32_t reader = 0;
    if (openFlags & kOpenIntoDocument) reader |= 0x31;
    if (openFlags & kOpenNoIndexes) reader |= 0x11;
    if (openFlags & kOpenQuietNoCounts) reader |= 0x14;
    if (openFlags & kOpenDriverTables) reader |= 0x96;
    return reader;
}

DocumentReader SetDocumentReader(DocumentReader reader) {
    DocumentReader previous = installedReader;
    installedReader = reader;
    return previous;
}

const std::vector<OpenDocument>& OpenDocuments() { return Registry(); }

const OpenDocument* OtherOpenDocumentAt(const DocumentRecord* doc, const char* path) {
    if (!path || !*path) return nullptr;
    for (const OpenDocument& d : Registry())
        if (d.document != doc && d.document->name[0] && UtilSameFilePath(d.document->name, path))
            return &d;
    return nullptr;
}

void DocClaimFile(const DocumentRecord* doc) {
    if (doc) Claims()[doc] = doc->name;
}

void DocForgetFile(const DocumentRecord* doc) { Claims().erase(doc); }

bool DocMayWriteItsFile(const DocumentRecord* doc) {
    if (!doc || !FileThere(doc->name)) return true;
    const auto claim = Claims().find(doc);
    return claim != Claims().end() && claim->second == doc->name;
}

const OpenDocument* DocFindOpenByPath(const DocumentRecord* doc) {
    if (!doc) return nullptr;
    for (const OpenDocument& d : Registry())
        if (d.isFile && d.document != doc && UtilSameFilePath(d.document->name, doc->name)) return &d;
    return nullptr;
}

void DocOfferOpenedTable(const schema::ATableSpec& location) {
    DocDropOfferedTable();
    OfferedTable() = location;
}

void DocDropOfferedTable() {
    schema::TblCloseSource(&OfferedTable());
    OfferedTable() = schema::ATableSpec{};
}

HWND ActivateOpenDocument(const char* path) {
    if (!path) return nullptr;
    for (const OpenDocument& d : Registry()) {
        if (!d.isFile || !UtilSameFilePath(d.document->name, path) || !::IsWindow(d.window)) continue;
        HWND client = ::GetParent(d.window);
        if (::IsIconic(d.window)) ::SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(d.window), 0);
        ::SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(d.window), 0);
        return d.window;
    }
    return nullptr;
}

HWND OpenDocumentFile(const OpenRequest& request) {
    if (request.path.empty()) return nullptr;
    if (request.path.size() >= kMaxPath) {
        app::ShowMessageId(kMsgPathTooLong, MB_ICONEXCLAMATION, {app::MsgArg(request.path.c_str())});
        return nullptr;
    }
    // A connection's table has the connection's type (a document file has none).
    const int typeIndex = !request.connection        ? app::Neighbour().files->DataSourceTypeOfPath(request.path.c_str())
                          : request.typeIndex >= 0 ? request.typeIndex
                                                   : -2;
    if (typeIndex == -2) {
        ShowNoDriver(request.path.c_str());
        return nullptr;
    }
    if (!MainFrame()) return nullptr;

    bool isFile = typeIndex == kTypeDocument;
    DocumentRecord* doc = nullptr;
    // A table behind a connection has no folder that could hold a document.
    if (!isFile && !request.connection) {
        if (HWND open = BesideDocument(request, &doc)) return open;
        isFile = doc != nullptr;
        if (isFile) app::AppAddRecentFile(doc->name);
    }
    if (!doc) doc = isFile ? ReadDocumentFile(request) : BuildDataDocument(request, typeIndex);
    if (!doc) return nullptr;
    HWND window = ShowNewDocument(doc, request.flags, isFile);
    if (!window) return nullptr;
    if (!isFile && IsQueryHostFormType(typeIndex) && !ImportQueryHostForm(doc)) {
        // Its document goes with the window.
        views::CloseNewWindow(window, !(request.flags & kOpenHidden));
        return nullptr;
    }
    // A document read for its records only starts nothing.
    if (isFile && !(ReaderFlagsFor(request.flags) & kReaderRecordsOnly)) DocRunStartupSteps(doc);
    if (app::TraceEnabled()) {
        const TableRecord* t = doc->tableCount ? doc->tables[0] : nullptr;
        app::Trace("document open %s tables %u first %s records %d", doc->name, doc->tableCount,
                   t ? t->displayName : "-", t ? t->recordCount : -1);
    }
    return window;
}

HWND OpenQueryDocument(QueryResultTable& result, uint32_t flags) {
    if (!MainFrame()) {
        if (result.tableHandle && result.tableHandle != kNoEngineTable) XCloseTable(result.tableHandle);
        AsstQueryItemFree(result.storedQuery);
        result = QueryResultTable{};
        return nullptr;
    }
    DocumentRecord* doc = BuildQueryDocument(result);
    return doc ? ShowNewDocument(doc, flags, false) : nullptr;
}

HWND OpenDocumentFromFrame(const char* path, UINT flags) {
    // A document file that is open already is only brought forward.
    if (HWND open = ActivateOpenDocument(path)) return open;
    OpenRequest request;
    request.path = path ? path : "";
    request.flags = flags & ~kOpenHidden;
    return OpenDocumentFile(request);
}

}  // namespace docopen

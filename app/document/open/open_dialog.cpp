// The open dialog of documents and data files, and File > Open.
#include "open_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app_state.h"
#include "dialog_runners.h"
#include "dispatcher.h"
#include "error_report.h"
#include "file_dialog_accept.h"
#include "file_dialog_record.h"
#include "file_pickers.h"
#include "file_type_list.h"
#include "files_services.h"
#include "layout/view_instance.h"
#include "mail_library.h"
#include "main_frame.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_document.h"
#include "open_names.h"
#include "ole_helpers.h"
#include "preferences.h"
#include "save_commands.h"
#include "startup_state.h"
#include "template_catalog.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace docopen {
namespace {

// Lets the user pick a document or data file and sends the chosen path to the frame, which opens
// it. The filter string and the type list are built separately from the same texts and driver
// filters, and must stay in step pair by pair. A table the picker has already opened is offered to
// the opening code, then dropped after the frame's request if nothing took it. The same picker
// also serves to locate a table again, and InstallOpenCommands hooks all of this into the command,
// file, mail and view services.
constexpr int kRecorderOpen = 4;
constexpr int kRecorderOpenValue = 2;
// Documents and every table type; names are taken with whatever extension
// they have (the table's type goes by it).
constexpr uint32_t kOpenPickerFlags = files::kDlgAllTypesFirst | files::kDlgAcceptAnyExtension;

std::string Lower(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which accented
    // characters give where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "VLM;VMT;VEW" as "*.vlm;*.vmt;*.vew".
std::string Patterns(const std::string& list) {
    std::string patterns;
    size_t from = 0;
    while (from <= list.size()) {
        // Without a further ';' the end is clamped to the list's size, so the last item is still
        // taken and from then passes the size and ends the loop. For "VLM;VMT" the ends are 3 and
        // 7, and from goes 0, 4, 8. Empty items, as in "VLM;;VMT", are skipped.
        const size_t end = std::min(list.find(';', from), list.size());
        if (end > from) patterns += (patterns.empty() ? "*." : ";*.") + Lower(list.substr(from, end - from));
        from = end + 1;
    }
    return patterns;
}

// A pair is added whole or not at all. An empty half would put two '\0' in a row, which the file
// dialog reads as the end of the list.
void Add(std::string& filter, const std::string& label, const std::string& pattern) {
    if (label.empty() || pattern.empty()) return;
    filter += label;
    filter += '\0';
    filter += pattern;
    filter += '\0';
}

// A driver's open filter reads "label|pattern|" (more pairs may follow).
void AddDriverFilter(std::string& filter, const char* text) {
    std::string rest = text;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        if (bar == std::string::npos) break;
        // The last pattern may lack its closing bar: "A|*.a" gives the same pair as "A|*.a|". A
        // trailing label without any bar is dropped by the check above.
        const size_t next = rest.find('|', bar + 1);
        const std::string pattern = rest.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
        Add(filter, rest.substr(0, bar), pattern);
        if (next == std::string::npos) break;
        rest.erase(0, next + 1);
    }
}

// Where the dialog starts: the folder of the file opened last, else the
// folder the program was started in (the frame made its own folder
// current since).
std::string StartFolder() {
    char recent[MAX_PATH + 1] = {};
    app::PrefGetString(IDS_PREF_RECENT_1, "", recent, sizeof recent);
    const std::string last = recent;
    const size_t slash = last.find_last_of("\\/");
    // The trailing slash stays in the result. A recent entry without a folder falls through to the
    // start folder.
    if (slash != std::string::npos) return last.substr(0, slash + 1);
    return app::Startup().startFolder;
}

class OpenCommands : public app::CommandServices {
public:
    HWND OpenDialog(HWND frame) override { return AppOpenDocumentByPath(frame, nullptr); }
    HWND OpenDataSource(HWND frame, int entry) override { return FileOpenDataSource(frame, entry); }
    void SaveDocument(HWND) override { FileSaveDocument(); }
    void SaveDocumentAs(HWND frame) override { FileSaveDocumentAs(frame); }
};

}  // namespace

std::string DataSourceFilter(std::vector<int>* typeOfEntry) {
    std::string filter;
    const app::EngineLink& link = app::Engine();
    for (uint32_t i = 0; link.types && i < link.typeCount; ++i) {
        if (!link.types[i].openFilter[0]) continue;
        // Each finished pair holds two '\0', so half their number is the number of pairs. If type
        // 3 has the filter "A|*.a|B|*.b|", the count rises by 2 and index 3 is entered twice,
        // keeping typeOfEntry parallel to the pairs.
        const size_t before = std::count(filter.begin(), filter.end(), '\0') / 2;
        AddDriverFilter(filter, link.types[i].openFilter);
        const size_t after = std::count(filter.begin(), filter.end(), '\0') / 2;
        if (typeOfEntry) typeOfEntry->insert(typeOfEntry->end(), after - before, static_cast<int>(i));
    }
    return filter;
}

std::string FilterEntry(const std::string& label, const std::string& extensions) {
    std::string entry;
    const std::string patterns = Patterns(extensions);
    Add(entry, label + " (" + patterns + ")", patterns);
    return entry;
}

std::string OpenDialogFilter() {
    std::string filter = FilterEntry(app::UtilLoadText(IDS_OPEN_DOCUMENT_TYPES), app::UtilLoadText(IDS_DOCUMENT_EXTENSIONS));
    filter += DataSourceFilter(nullptr);
    // The last pair already ends in '\0'; this second one closes the list. The string has embedded
    // zeros, so it must be handed on as a std::string or by pointer, never rebuilt from c_str().
    filter += '\0';
    return filter;
}

std::string FileOpenDocumentDialog(HWND owner) { return FileOpenDialogAt(owner, ""); }

// Documents first: chosen by the name's extension, which may name a table
// as well.
std::vector<files::FileDlgTypeEntry> OpenDialogTypeList() {
    std::vector<files::FileDlgTypeEntry> entries;
    // The same test as in the filter: if the document pair is missing there, its entry must be
    // missing here too, or every data-source entry after it would stand one place off.
    if (!FilterEntry(app::UtilLoadText(IDS_OPEN_DOCUMENT_TYPES), app::UtilLoadText(IDS_DOCUMENT_EXTENSIONS)).empty())
        entries.push_back({files::kTypeByExtension, 0, 0});
    std::vector<int> typeOfEntry;
    DataSourceFilter(&typeOfEntry);
    for (const int type : typeOfEntry) entries.push_back({files::kTypeDataSource, type, 0});
    return entries;
}

std::string FileOpenDialogAt(HWND owner, const std::string& start) {
    const std::string filter = OpenDialogFilter();
    const std::string title = app::UtilLoadText(IDS_OPEN_TITLE);
    char file[MAX_PATH + 1] = {};
    const size_t slash = start.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? start : start.substr(slash + 1);
    // The copy stops one byte short of the buffer, which was zeroed, so the name stays terminated
    // even when it is cut.
    std::memcpy(file, name.data(), std::min(name.size(), sizeof file - 1));
    OPENFILENAMEA ofn = DlgFileRequest(owner, filter.c_str(), file, sizeof file, title.c_str(),
                                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    // The request keeps only pointers, so filter, title and folder have to be named locals that
    // live until the picker returns.
    const std::string folder = slash == std::string::npos ? StartFolder() : start.substr(0, slash + 1);
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // A table is opened before the dialog closes (what is wrong with it is
    // said there) and handed to the document built over it.
    files::FileDlgLocation location{};
    const BOOL chosen = RunFilePicker(ofn, IDD_FDLG_GENERAL, kOpenPickerFlags, false, &location, OpenDialogTypeList());
    // The table can be open even though the user cancelled in the end. No document will take it
    // then, so it is closed here instead of being offered.
    if (location.tableSpec.table) {
        if (chosen) DocOfferOpenedTable(location.tableSpec);
        else schema::TblCloseSource(&location.tableSpec);
    }
    return chosen ? std::string(file) : std::string();
}

HWND AppOpenDocumentByPath(HWND frame, const char* path) {
    // Read before the in-place object is deactivated and the view released, since it is needed to
    // go back if the open fails.
    const HWND rememberedView = app::CurrentView().window;
    app::OleDeactivateInPlace(frame);
    // Only a null path runs the dialog; an empty one returns null just below. That return comes
    // before the view is released, so cancelling leaves the current view in place.
    const std::string chosen = path ? std::string(path) : FileOpenDocumentDialog(frame);
    if (chosen.empty()) return nullptr;
    app::ViewReleaseCurrent();
    app::CurrentView().document = nullptr;
    app::MacroServices* macros = app::Neighbour().macros;
    if (macros->MacRecorderIsRecording()) {
        const int value = kRecorderOpenValue;
        macros->MacRecorderAddStep(kRecorderOpen, &value, chosen.c_str());
    }
    // SendMessage returns only when the frame has handled the request, so the pointer into chosen
    // stays valid and the result is the opened window. The offered table must remain available
    // until then.
    HWND opened = reinterpret_cast<HWND>(
        ::SendMessageA(frame, app::kMsgOpenDocument, 0, reinterpret_cast<LPARAM>(chosen.c_str())));
    // The dialog's table, when no document took it (one beside it was opened).
    DocDropOfferedTable();
    // The remembered window may have been destroyed in the meantime, hence the IsWindow check.
    if (!opened && rememberedView && ::IsWindow(rememberedView)) app::ViewMakeCurrent(rememberedView);
    return opened;
}

std::string CatalogueEntryFile(int entry) {
    char* block = nullptr;
    fields::TemplateCatalogEntry* list = nullptr;
    if (entry < 1 || !fields::AppLoadTemplateCatalog(&block, &list)) return {};
    const fields::TemplateCatalogEntry* e = list;
    // Entries count from 1, so entry 1 takes no step. A number beyond the list leaves e null and
    // the result empty.
    for (int n = 1; e && n < entry; ++n) e = e->next;
    // The name is copied because the catalogue it belongs to is freed on the next line.
    std::string file = e ? e->fileName : "";
    fields::AppFreeTemplateCatalog(&block, &list);
    if (file.empty() || file.find('*') != std::string::npos) return {};
    // A name without a folder lies beside the catalogue.
    if (file.find_first_of("\\/") == std::string::npos) {
        const std::string catalogue = fields::TemplateCatalogPath();
        const size_t slash = catalogue.find_last_of("\\/");
        if (slash != std::string::npos) file = catalogue.substr(0, slash + 1) + file;
    }
    return file;
}

HWND FileOpenDataSource(HWND frame, int entry) {
    const std::string chosen = FileOpenDialogAt(frame, CatalogueEntryFile(entry));
    // The path is passed on non-null, so the dialog does not run a second time; a table opened in
    // it is still on offer when the frame gets the request.
    return chosen.empty() ? nullptr : AppOpenDocumentByPath(frame, chosen.c_str());
}

// Returns 0 with the picked table open in the record's location, and 1 when there is nothing to
// pick from or nothing was picked.
int FileRelocateTableDialog(void* record) {
    auto* asked = static_cast<files::FileDlgRecord*>(record);
    if (!asked || !asked->location) return 1;
    files::FileDlgLocation& location = *asked->location;
    // The data-source types only, the table's own preselected.
    std::vector<int> typeOfEntry;
    std::string filter = DataSourceFilter(&typeOfEntry);
    if (typeOfEntry.empty()) return 1;
    filter += '\0';
    std::vector<files::FileDlgTypeEntry> entries;
    DWORD preselect = 0;
    for (size_t i = 0; i < typeOfEntry.size(); ++i) {
        entries.push_back({files::kTypeDataSource, typeOfEntry[i], 0});
        // nFilterIndex counts from 1, which leaves 0 free to mean no match yet. With types {2, 5,
        // 5} and a table of type 5 the result is 2, the first matching pair; without a match the
        // first pair is chosen.
        if (!preselect && typeOfEntry[i] == location.tableSpec.typeIndex) preselect = static_cast<DWORD>(i + 1);
    }
    const std::string stored = location.tableSpec.name;
    const size_t slash = stored.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : stored.substr(0, slash + 1);
    char file[MAX_PATH + 1] = {};
    std::snprintf(file, sizeof file, "%s", slash == std::string::npos ? stored.c_str() : stored.c_str() + slash + 1);
    const std::string title = app::UtilLoadText(IDS_OPEN_TITLE);
    OPENFILENAMEA ofn = DlgFileRequest(app::AppGetOwnerWindow(), filter.c_str(), file, sizeof file, title.c_str(),
                                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    ofn.nFilterIndex = preselect ? preselect : 1;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // The picked table is opened before the dialog closes: one that does
    // not open is reported there and the dialog stays.
    location.tableSpec.typeIndex = schema::kSourceNoType;
    location.tableSpec.name[0] = '\0';
    const BOOL chosen = RunFilePicker(ofn, IDD_FDLG_GENERAL, 0, false, &location, std::move(entries));
    if (!chosen || !location.tableSpec.table) {
        schema::TblCloseSource(&location.tableSpec);
        return 1;
    }
    asked->connection = location.tableSpec.connection;
    return 0;
}

void InstallOpenCommands() {
    // Static, because the services are installed by address and must outlive this call.
    static OpenCommands services;
    app::InstallCommandServices(&services);
    files::InstallTableRelocation(&FileRelocateTableDialog);
    // A document mailed as an attached copy is saved through Save As.
    files::MailInstallDocumentSaver([](DocumentRecord* doc, const char* target, uint32_t saveMode) {
        return FileSaveAsDialog(app::App().mainWindow, doc, target, saveMode);
    });
    // The file dialogs refuse a document that is open here as a file.
    files::FileDlgAcceptCalls().documentOpen = [](const char* path) {
        for (const OpenDocument& open : OpenDocuments())
            if (open.document && path && UtilSameFilePath(open.document->name, path)) return true;
        return false;
    };
    // Starts from the services already installed and changes one member, so the others keep
    // working.
    views::ViewWindowServices window = views::InstalledViewWindowServices();
    window.saveDocument = &SaveBeforeClose;
    views::InstallViewWindowServices(window);
}

}  // namespace docopen

#include "neighbours.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "document_records.h"
#include "error_report.h"
#include "message_box.h"
#include "str_helpers.h"
#include "view_context.h"

namespace app {

INT_PTR DialogKitServices::DlgBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param) {
    // Each call has its own state on the stack, so nested dialogs unwind in reverse order. The
    // leave call must get the same state, and runs also when the dialog fails with -1.
    ModalState state;
    AppEnterModalState(&state, templateId, owner);
    const INT_PTR r = DialogBoxParamA(instance, MAKEINTRESOURCE(templateId), owner, proc, param);
    AppLeaveModalState(&state);
    return r;
}

bool DialogKitServices::AllowMdiNext(HWND client) {
    HWND frame = client ? GetParent(client) : nullptr;
    // A null client or one without a parent counts as allowed.
    return !frame || IsWindowEnabled(frame);
}

void DialogKitServices::CenterDialog(HWND dialog, HWND over) {
    RECT box{}, area{};
    GetWindowRect(dialog, &box);
    if (over) GetWindowRect(over, &area);
    else area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const int w = box.right - box.left, h = box.bottom - box.top;
    // A 300 wide dialog over a window spanning 100 to 900 lands at 100 + (800 - 300) / 2 = 350.
    // One wider than the window overhangs it on both sides.
    const int x = area.left + ((area.right - area.left) - w) / 2;
    const int y = area.top + ((area.bottom - area.top) - h) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

constexpr int kStringDocumentExtensions = 162;

// Whether a ';'-separated list holds the extension (without regard to case).
bool ListHolds(const char* list, const std::string& extension) {
    // Blanks, dots and asterisks are dropped, so "*.abc; .def" yields the items "abc" and "def".
    // The end of the string closes the last item just as ';' does, and empty items never match.
    std::string item;
    for (const char* p = list;; ++p) {
        if (*p == ';' || *p == '\0') {
            if (!item.empty() && strcasecmp(item.c_str(), extension.c_str()) == 0) return true;
            item.clear();
            if (*p == '\0') return false;
        } else if (*p != ' ' && *p != '.' && *p != '*') {
            item += *p;
        }
    }
}

}  // namespace

void FilesServices::FileSetupDataDocument(DocumentRecord* doc, const char* path, int, int) {
    if (!doc || !path) return;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    std::string documentPath(path, static_cast<size_t>(name - path));
    // The search starts at the file name, so dots in folder names don't count, and it stops at the
    // first dot: "C:\a.b\sales.old.dbf" becomes "C:\a.b\sales.VLM".
    const char* dot = std::strchr(name, '.');
    documentPath.append(name, dot ? static_cast<size_t>(dot - name) : std::strlen(name));
    documentPath += ".VLM";
    std::snprintf(doc->name, sizeof doc->name, "%s", documentPath.c_str());
}

int FilesServices::DataSourceTypeOfPath(const char* path) {
    if (!path) return -2;
    const std::string extension = app::UtilFileExtensionText(path);
    if (extension.empty()) return -2;
    char documents[80] = {};
    // Document extensions are tested first and so win over a data-source type listing the same
    // one. If the string can't be loaded, only this test is skipped.
    if (UtilLoadString(kStringDocumentExtensions, documents, sizeof documents) > 0 && ListHolds(documents, extension))
        return -1;
    const EngineLink& link = Engine();
    for (uint32_t i = 0; link.types && i < link.typeCount; ++i) {
        const DataSourceTypeRecord& type = link.types[i];
        // The inline extension counts only when the type has no separate list; the lowest matching
        // index is returned.
        const char* list = type.extensions ? type.extensions : type.inlineExtension;
        if (ListHolds(list, extension)) return static_cast<int>(i);
    }
    return -2;
}

bool PrivilegeServices::HasPrivileges(DocumentRecord* d) { return d && d->privileges; }

namespace {

ViewsServices defaultViews;
GridServices defaultGrids;
DialogKitServices defaultDialogs;
PropertyPanelServices defaultPanels;
ScriptHostServices defaultScript;
FilesServices defaultFiles;
RecordsServices defaultRecords;
ObjectsServices defaultObjects;
AssistantServices defaultAssistants;
MacroServices defaultMacros;

// Without the users-and-privileges code a document's design password and
// unlock bit are read from its record directly.
class RecordPrivileges : public PrivilegeServices {
public:
    bool HasDesignPassword(DocumentRecord* d) override { return d && d->passwordLength != 0; }
    bool DesignUnlocked(DocumentRecord* d) override { return d && (d->accessFlags & 1u); }
    void SetDesignUnlocked(DocumentRecord* d) override {
        if (d) d->accessFlags |= 1u;
    }
};
RecordPrivileges defaultPrivileges;

// The initialisers are positional and must follow the member order of Neighbours.
Neighbours Defaults() {
    return Neighbours{&defaultViews,  &defaultGrids,      &defaultDialogs,  &defaultPanels,
                      &defaultScript, &defaultFiles,      &defaultPrivileges, &defaultRecords,
                      &defaultObjects, &defaultAssistants, &defaultMacros};
}

}  // namespace

// These forwarders look up the script host at each call, so one installed later also serves views
// already in use.
bool ViewRowServices::ViewHasScriptHandlers(const void* view) { return Neighbour().script->ViewHasScriptHandlers(view); }
void ViewRowServices::ScrViewSwitched(HWND window) { Neighbour().script->ScrViewSwitched(window); }
bool ViewRowServices::ScrObjectHasHandler(uint32_t objectKey, int event) {
    return Neighbour().script->ScrObjectHasHandler(objectKey, event);
}
void ViewRowServices::ScrQueueEvent(uint32_t objectKey, int event, int argCount, const void* args) {
    Neighbour().script->ScrQueueEvent(objectKey, event, argCount, args);
}
int ViewRowServices::ScrCallEvent(void* scriptObject, uint32_t objectKey, int event, int argCount, const void* args) {
    return Neighbour().script->ScrCallEvent(scriptObject, objectKey, event, argCount, args);
}

Neighbours& Neighbour() {
    static Neighbours installed = Defaults();
    return installed;
}

// The table only borrows the pointers, so installed objects must outlive their use. To replace a
// single service, pass a changed copy of Neighbour(); a fresh struct with one member set would
// reset the others.
void InstallNeighbours(const Neighbours& n) {
    const Neighbours d = Defaults();
    Neighbours& cur = Neighbour();
    cur.views = n.views ? n.views : d.views;
    cur.grids = n.grids ? n.grids : d.grids;
    cur.dialogs = n.dialogs ? n.dialogs : d.dialogs;
    cur.panels = n.panels ? n.panels : d.panels;
    cur.script = n.script ? n.script : d.script;
    cur.files = n.files ? n.files : d.files;
    cur.privileges = n.privileges ? n.privileges : d.privileges;
    cur.records = n.records ? n.records : d.records;
    cur.objects = n.objects ? n.objects : d.objects;
    cur.assistants = n.assistants ? n.assistants : d.assistants;
    cur.macros = n.macros ? n.macros : d.macros;
}

int GridHasPaneKind262(const GridWorksheet* worksheet) {
    if (!worksheet) return 0;
    const GridPane* first = worksheet->PairPane(0);
    const GridPane* second = worksheet->PairPane(1);
    // Both panes must exist: with one missing the answer is 0, whatever kind the other has.
    if (!first || !second) return 0;
    return first->PaneKind() == kGridPaneKind262 || second->PaneKind() == kGridPaneKind262 ? 1 : 0;
}

}  // namespace app

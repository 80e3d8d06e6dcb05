#include "neighbours.h"

#include "document_records.h"
#include "view_context.h"

namespace app {

INT_PTR DialogKitServices::DlgBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param) {
    ModalState state;
    AppEnterModalState(&state, templateId, owner);
    const INT_PTR r = DialogBoxParamA(instance, MAKEINTRESOURCE(templateId), owner, proc, param);
    AppLeaveModalState(&state);
    return r;
}

void DialogKitServices::CenterDialog(HWND dialog, HWND over) {
    RECT box{}, area{};
    GetWindowRect(dialog, &box);
    if (over) GetWindowRect(over, &area);
    else area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const int w = box.right - box.left, h = box.bottom - box.top;
    const int x = area.left + ((area.right - area.left) - w) / 2;
    const int y = area.top + ((area.bottom - area.top) - h) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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

Neighbours Defaults() {
    return Neighbours{&defaultViews,  &defaultGrids,      &defaultDialogs,  &defaultPanels,
                      &defaultScript, &defaultFiles,      &defaultPrivileges, &defaultRecords,
                      &defaultObjects, &defaultAssistants, &defaultMacros};
}

}  // namespace

Neighbours& Neighbour() {
    static Neighbours installed = Defaults();
    return installed;
}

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

}  // namespace app

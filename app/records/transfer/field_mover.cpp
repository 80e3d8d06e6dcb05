/*
 * Lets the user pick fields of one table and moves them to a new lookup table that also gets the
 * table's first field as the join field. FileSplitTableDialog runs the dialog, whose handlers
 * share the caller's record through `mover::active`; Ok checks the choice and fills in the table,
 * fields and folder. TblMoveFieldsToNewTable then passes the fields to MakeLookupTable as an
 * export map and refreshes the joins and the schema. FieldMoverWriteTable writes such a table from
 * a filled record. Steps that may change the process's current folder go back to the earlier one
 * afterwards.
 */
#include "field_mover.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app_state.h"
#include "dialog_runners.h"
#include "doc_layout.h"
#include "error_report.h"
#include "export_chooser.h"
#include "import_export.h"
#include "joins.h"
#include "lookup_table.h"
#include "message_box.h"
#include "names.h"
#include "platform/win_commdlg.h"
#include "platform/win_user.h"
#include "refresh_schema.h"
#include "schema.h"
#include "table_helpers.h"
#include "transfer_params.h"
#include "view_context.h"

namespace transfer {
namespace mover {

constexpr int kTables = 230;
constexpr int kFields = 231;
constexpr int kAdd = 232;
constexpr int kRemove = 233;
constexpr int kChosen = 234;
// Set in changedFlags when the document's version or its tables were altered here.
constexpr uint8_t kDocumentChanged = 0x04;

// The dialog running now; its handlers reach the record through it.
FieldMoverRecord* active = nullptr;

LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

std::vector<int> Selected(HWND dialog, int id) {
    const LRESULT n = Send(dialog, id, LB_GETSELCOUNT);
    std::vector<int> items(n > 0 ? static_cast<size_t>(n) : 0);
    if (!items.empty()) Send(dialog, id, LB_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data()));
    // Add and Remove delete from the end and depend on the ascending order.
    std::sort(items.begin(), items.end());
    return items;
}

// The number sits in the upper half of the item data, so 0x00020000 is table 2. With nothing
// selected the answer is 0, which is no table number.
uint16_t ChosenTable(HWND dialog) {
    const LRESULT at = Send(dialog, kTables, CB_GETCURSEL);
    return at < 0 ? 0 : static_cast<uint16_t>(static_cast<uint32_t>(Send(dialog, kTables, CB_GETITEMDATA, at)) >> 16);
}

std::vector<uint32_t> ChosenFields(HWND dialog) {
    std::vector<uint32_t> fields;
    for (LRESULT i = 0, n = Send(dialog, kChosen, LB_GETCOUNT); i < n; ++i)
        fields.push_back(static_cast<uint32_t>(Send(dialog, kChosen, LB_GETITEMDATA, static_cast<WPARAM>(i))));
    return fields;
}

bool AddItem(HWND dialog, int id, uint32_t fieldId) {
    char name[400] = {};
    schema::FldGetDisplayName(active->doc, fieldId, name, sizeof name, 0);
    const LRESULT at = Send(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) return false;
    Send(dialog, id, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(fieldId));
    return true;
}

// The table's fields not chosen yet; the first, the join field, stays.
void FillFields(HWND dialog) {
    Send(dialog, kFields, LB_RESETCONTENT);
    const uint16_t table = ChosenTable(dialog);
    const TableRecord* t = schema::DocGetTable(active->doc, table);
    const std::vector<uint32_t> chosen = ChosenFields(dialog);
    // Slot 0 holds the join field, so the loop starts at slot 1, which is field 2. Slots without a
    // name and fields already in the chosen list are left out.
    for (uint16_t i = 1; t && i < t->fieldCount; ++i) {
        const uint32_t id = MakeFieldId(table, static_cast<uint16_t>(i + 1));
        if (!t->fields[i].name[0] || std::find(chosen.begin(), chosen.end(), id) != chosen.end()) continue;
        if (!AddItem(dialog, kFields, id)) break;
    }
    // The refill cleared the selection, so Add has nothing to work on.
    EnableWindow(GetDlgItem(dialog, kAdd), FALSE);
}

void UpdateButtons(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, kAdd), Send(dialog, kFields, LB_GETSELCOUNT) > 0);
    EnableWindow(GetDlgItem(dialog, kRemove), Send(dialog, kChosen, LB_GETSELCOUNT) > 0);
}

void Add(HWND dialog) {
    const std::vector<int> selected = Selected(dialog, kFields);
    if (selected.empty()) return;
    // The table cannot change while fields are chosen.
    EnableWindow(GetDlgItem(dialog, kTables), FALSE);
    // FieldMoverWriteTable writes the new table in the default type, so the limit of that type
    // counts, whatever the type of the source table is.
    const DataSourceTypeRecord* dbase = TypeOfCode(kDefaultTypeCode);
    // The join field is not in this list but takes a place in the new table: with 3 fields listed,
    // 4 count as used.
    const auto listed = static_cast<size_t>(std::max<LRESULT>(0, Send(dialog, kChosen, LB_GETCOUNT)));
    // The join field comes with them.
    if (dbase && !ExportAddFits(static_cast<int32_t>(dbase->maxFields), listed + 1, selected.size())) {
        app::ShowMessageId(kMsgExportTooManyFields, MB_OK | MB_ICONSTOP,
                           {app::MsgArg(dbase->displayName), app::MsgArg(static_cast<int>(dbase->maxFields))});
        return;
    }
    for (int item : selected) {
        const auto id = static_cast<uint32_t>(Send(dialog, kFields, LB_GETITEMDATA, static_cast<WPARAM>(item)));
        AddItem(dialog, kChosen, id);
        // Mapping a field to itself marks it as one that moves. Remove sets 0 to take the mark
        // back.
        schema::FldSetRemapId(active->doc, id, id);
    }
    // The indexes in `selected` fit the unchanged list, so the lines go only after the copying is
    // done, and last first.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) Send(dialog, kFields, LB_DELETESTRING, *it);
    UpdateButtons(dialog);
}

void Remove(HWND dialog) {
    const std::vector<int> selected = Selected(dialog, kChosen);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        // The id has to be read before its line is deleted.
        schema::FldSetRemapId(active->doc, static_cast<uint32_t>(Send(dialog, kChosen, LB_GETITEMDATA, *it)), 0);
        Send(dialog, kChosen, LB_DELETESTRING, *it);
    }
    // The source list is rebuilt from what is no longer chosen, so the removed fields return
    // without being added one by one.
    FillFields(dialog);
    // The fields that move must come from one table, so the table can be changed again only when
    // none is chosen.
    if (Send(dialog, kChosen, LB_GETCOUNT) == 0) EnableWindow(GetDlgItem(dialog, kTables), TRUE);
    UpdateButtons(dialog);
}

// An empty result means the folder could not be read; callers then make no attempt to return to
// it.
std::string CurrentFolder() {
    char folder[PATH_MAX] = {};
    return getcwd(folder, sizeof folder) ? folder : "";
}

// The folder box and Browse follow the check box.
void SyncFolderControls(HWND dialog) {
    const BOOL chosen = IsDlgButtonChecked(dialog, kMoverFolderCheck) == BST_CHECKED;
    EnableWindow(GetDlgItem(dialog, kMoverFolder), chosen);
    EnableWindow(GetDlgItem(dialog, kMoverBrowse), chosen);
}

// The folder the Browse dialog was in when the user pressed its OK button.
std::string* browsed = nullptr;

// Browse's hook: OK pressed on the button takes the folder the dialog is
// in; Enter in the name box opens the folder typed there, as the file
// dialog does with a typed folder.
UINT_PTR CALLBACK BrowseHook(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || LOWORD(wParam) != IDOK || !browsed) return 0;
    // The focus tells the two cases apart: a click on OK moves it to the button, while Enter in
    // the name box leaves it in the box. Returning 0 lets the dialog handle the message itself.
    if (GetFocus() != GetDlgItem(dialog, IDOK)) return 0;
    char folder[PATH_MAX] = {};
    SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
    *browsed = folder;
    // Ending the dialog here and returning nonzero keeps it from treating the text of the name box
    // as a file to open.
    EndDialog(dialog, IDOK);
    return 1;
}

// The folder chosen in a file dialog that starts in the folder typed in the
// box; a chosen one replaces the box's text. The current folder is given
// back.
void Browse(HWND dialog) {
    if (IsDlgButtonChecked(dialog, kMoverFolderCheck) != BST_CHECKED) return;
    char typed[PATH_MAX] = {};
    GetDlgItemTextA(dialog, kMoverFolder, typed, sizeof typed);
    // The file dialog can change the process's current folder, so the present one is noted first.
    const std::string previous = CurrentFolder();
    char file[PATH_MAX] = {};
    OPENFILENAMEA request = DlgFileRequest(dialog, nullptr, file, sizeof file, nullptr,
                                           OFN_PATHMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK);
    request.hInstance = app::App().resources;
    request.lpTemplateName = MAKEINTRESOURCE(kMoverBrowseTemplate);
    request.lpstrInitialDir = typed[0] ? typed : nullptr;
    request.lpfnHook = &BrowseHook;
    // BrowseHook puts the folder here through `browsed`. It stays empty when the dialog is
    // cancelled, and the box then keeps its text, so the dialog's own result is not needed.
    std::string answer;
    std::string* outer = browsed;
    browsed = &answer;
    DlgGetOpenFileName(&request);
    browsed = outer;
    if (!previous.empty() && CurrentFolder() != previous && chdir(previous.c_str()) != 0) {}
    if (!answer.empty()) SetDlgItemTextA(dialog, kMoverFolder, answer.c_str());
}

int Report(int id) {
    app::ErrorReportRecord report;
    report.status = report.messageId = id;
    // A negative index, for a type that is not found, is reported as 0.
    report.typeIndex = static_cast<uint32_t>(std::max(0, TypeIndexOf(kDefaultTypeCode)));
    return app::ReportError(&report);
}

// The choice checked as the export checks it against a dBASE IV table.
bool BuildAccepted(HWND dialog) {
    const std::vector<uint32_t> chosen = ChosenFields(dialog);
    if (chosen.empty()) {
        Report(kMsgMoverNoFields);
        return false;
    }
    const DataSourceTypeRecord* dbase = TypeOfCode(kDefaultTypeCode);
    std::vector<uint32_t> types;
    for (uint32_t id : chosen) {
        const FieldRecord* f = schema::FldGetById(active->doc, id);
        // A field that is not found gets type 0 instead of being skipped, so that the positions in
        // check.kept still fit `chosen`.
        types.push_back(f ? f->dataType & 0xFFFF : 0);
    }
    const ExportFieldCheck check = dbase ? ExportCheckFields(types, *dbase) : ExportFieldCheck{};
    if (check.messageId == kMsgExportNoneStored) {
        Report(check.messageId);
        return false;
    }
    // The report doubles as the question here: any answer but Yes turns the choice down.
    if (check.messageId == kMsgExportSomeNotStored && Report(check.messageId) != IDYES) return false;
    std::vector<uint32_t> kept;
    for (size_t at : (dbase ? check.kept : std::vector<size_t>{})) kept.push_back(chosen[at]);
    // Without a row for the default type no check was made, so the chosen fields are all kept.
    if (!dbase) kept = chosen;
    const uint16_t table = ChosenTable(dialog);
    active->table = table;
    // The join field is field 1 of the chosen table and goes in front of the kept fields.
    active->fields = FieldMoverNewFields(MakeFieldId(table, 1), kept);
    return true;
}

// An older document is saved in the current version from now on: asked
// first. False when the user said No.
bool VersionAgreed() {
    DocumentRecord* doc = active->doc;
    // A document in the current version passes without a question. A Yes raises the version at
    // once, so the same document is not asked about again.
    if (!docfile::IsOlderVersion(doc->formatVersion)) return true;
    if (Report(kMsgMoverOldVersion) != IDYES) return false;
    doc->formatVersion = docfile::kVersionCurrent;
    doc->changedFlags |= kDocumentChanged;
    return true;
}

void Ok(HWND dialog) {
    const bool built = BuildAccepted(dialog);
    if (!built) {
        if (Send(dialog, kChosen, LB_GETCOUNT) == 0) return;
        if (VersionAgreed()) EndDialog(dialog, 0);
        return;
    }
    char folder[PATH_MAX] = {};
    GetDlgItemTextA(dialog, kMoverFolder, folder, sizeof folder);
    const std::string previous = CurrentFolder();
    // The folder must be one the program can enter; the current folder is
    // given back either way.
    const bool enterable = chdir(folder) == 0;
    if (!previous.empty() && chdir(previous.c_str()) != 0) {}
    // The dialog stays open with the focus in the folder box, and the record's folder is not
    // touched.
    if (!enterable) {
        const std::string text = app::UtilLoadText(kMsgMoverFolderText);
        const std::string caption = app::UtilLoadText(kMsgMoverFolderCaption);
        app::DlgMessageBox(dialog, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
        SetFocus(GetDlgItem(dialog, kMoverFolder));
        return;
    }
    // On this path the question comes last, after the fields and the folder have passed, so the
    // version is not raised for a choice that is then turned down.
    if (!VersionAgreed()) return;
    active->folder = folder;
    // The folder text was tested and stored whether or not the box is checked; inTemp tells
    // MakeLookupTable which case applies.
    active->inTemp = IsDlgButtonChecked(dialog, kMoverFolderCheck) != BST_CHECKED;
    EndDialog(dialog, 1);
}

// An export of the fields, in order, to a target still to be named; null
// (reported) when memory runs out.
std::unique_ptr<ExportParams> ExportOf(const std::vector<uint32_t>& fields) {
    // The caller owns the result and has to end it with ExportParamsFree, as the failure path here
    // does.
    auto params = ExportParamsCreate();
    params->map.entries = schemaops::FieldMapAlloc(static_cast<uint32_t>(fields.size()));
    if (!params->map.entries) {
        ExportParamsFree(std::move(params));
        app::FatalMessageBox(3);
        return nullptr;
    }
    params->map.count = static_cast<uint16_t>(fields.size());
    // The order of `fields` becomes the order of the map, and the target ids are left open.
    for (size_t i = 0; i < fields.size(); ++i) params->map.entries[i] = {schemaops::kEntryUsed, fields[i], kNoFieldId};
    return params;
}

INT_PTR CALLBACK MoverProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // The box starts with the current folder, so an answer is there even if the user never
        // touches it.
        SetDlgItemTextA(dialog, kMoverFolder, CurrentFolder().c_str());
        CheckDlgButton(dialog, kMoverFolderCheck, BST_CHECKED);
        SyncFolderControls(dialog);
        EnableWindow(GetDlgItem(dialog, kMoverRebuild), TRUE);
        EnableWindow(GetDlgItem(dialog, kMoverHelp), TRUE);
        // Add and Remove mark the fields that move; none is marked yet.
        schema::DocResetTableCounters(active->doc);
        for (uint16_t t = 1; t <= active->doc->tableCount; ++t) {
            const LRESULT at = Send(dialog, kTables, CB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(active->doc->tables[t - 1]->displayName));
            // The upper half of the item data holds the table number, where ChosenTable looks for
            // it.
            if (at >= 0) Send(dialog, kTables, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(t) << 16);
        }
        // Without a table in the record the first one is shown; the combo index is one below the
        // table number.
        Send(dialog, kTables, CB_SETCURSEL, static_cast<WPARAM>((active->table ? active->table : 1) - 1));
        FillFields(dialog);
        EnableWindow(GetDlgItem(dialog, kRemove), FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kTables:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                Send(dialog, kChosen, LB_RESETCONTENT);
                FillFields(dialog);
            }
            return TRUE;
        case kFields:
        case kChosen:
            if (HIWORD(wParam) == LBN_SELCHANGE) UpdateButtons(dialog);
            if (HIWORD(wParam) == LBN_DBLCLK) LOWORD(wParam) == kFields ? Add(dialog) : Remove(dialog);
            return TRUE;
        case kAdd: Add(dialog); return TRUE;
        case kRemove: Remove(dialog); return TRUE;
        case kMoverFolderCheck: SyncFolderControls(dialog); return TRUE;
        case kMoverBrowse: Browse(dialog); return TRUE;
        case kMoverRebuild: FieldMoverRebuildSplitTables(active->doc); return TRUE;
        // Posted to the main window, so the help command runs from the message queue and not
        // inside this handler.
        case kMoverHelp: PostMessageA(app::App().mainWindow, WM_COMMAND, kMoverHelpCommand, 0); return TRUE;
        case IDOK: Ok(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

}  // namespace mover

// The join field comes first and a repeated id is dropped. With join field J and the choice B, J,
// C, B the result is J, B, C.
std::vector<uint32_t> FieldMoverNewFields(uint32_t joinField, const std::vector<uint32_t>& chosen) {
    std::vector<uint32_t> fields{joinField};
    for (uint32_t id : chosen)
        if (std::find(fields.begin(), fields.end(), id) == fields.end()) fields.push_back(id);
    return fields;
}

int FileSplitTableDialog(FieldMoverRecord* record) {
    if (!record || !record->doc || record->doc->tableCount == 0) return 0;
    // The earlier record is put back at the end, so a nested run leaves the outer dialog's
    // handlers with their own.
    FieldMoverRecord* outer = mover::active;
    mover::active = record;
    const std::string started = mover::CurrentFolder();
    const INT_PTR result = DlgBoxParam(app::App().resources, MAKEINTRESOURCE(kFieldMoverTemplate),
                                       app::AppGetOwnerWindow(), &mover::MoverProc, 0);
    // The folder the dialog started in is current again.
    if (!started.empty() && mover::CurrentFolder() != started && chdir(started.c_str()) != 0) {}
    mover::active = outer;
    // Only a result of exactly 1 counts as accepted; a dialog that could not be shown ends as 0,
    // like Cancel.
    return result == 1 ? 1 : 0;
}

int FieldMoverWriteTable(const FieldMoverRecord& record, const std::string& name) {
    if (record.fields.empty()) return 0;
    // record.fields already starts with the join field and becomes the map as it stands. The
    // params serve this one export and are freed whatever its result.
    auto params = mover::ExportOf(record.fields);
    if (!params) return 0;
    const std::string path = record.folder + "/" + name;
    std::snprintf(params->target->tableSpec.name, sizeof params->target->tableSpec.name, "%s", path.c_str());
    params->target->typeCode = kDefaultTypeCode;
    const int result = ExportRecords(record.doc, record.table, params.get(), nullptr, false);
    ExportParamsFree(std::move(params));
    return result;
}

int FieldMoverRebuildSplitTables(DocumentRecord* doc) {
    if (!doc) return 0;
    int filled = 0;
    // A table whose refresh fails is not counted and does not stop the others. The schema refresh
    // follows once, after the last table.
    for (uint16_t t = 1; t <= doc->tableCount; ++t)
        if ((doc->tables[t - 1]->tableFlags & kLookupTable) && TblRefreshLookupTable(doc, t) == 1) ++filled;
    schemaops::DocRefreshSchema(doc);
    return filled;
}

uint16_t TblMoveFieldsToNewTable(DocumentRecord* doc, uint16_t table) {
    FieldMoverRecord record;
    record.doc = doc;
    record.table = table;
    const int chosen = FileSplitTableDialog(&record);
    // The marks Add left are read from the record: none stays behind.
    schema::DocResetTableCounters(doc);
    // A single field would be the join field alone, with nothing to move.
    if (chosen != 1 || record.fields.size() < 2) return 0;
    auto params = mover::ExportOf(record.fields);
    if (!params) return 0;
    const uint16_t made = MakeLookupTable(doc, params.get(), record.inTemp, record.folder.c_str());
    ExportParamsFree(std::move(params));
    if (made == 0) return 0;
    // A failure here is reported, but the new table stays and its number is still returned.
    if (!joins::JoinBuildMatrix(doc)) app::FatalMessageBox(3);
    schemaops::DocRefreshSchema(doc);
    doc->changedFlags |= mover::kDocumentChanged;
    return made;
}

}  // namespace transfer

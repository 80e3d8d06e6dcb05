/*
 * Runs a Save dialog with a field chooser inside it and turns what the user picked into the
 * parameters of an export. FileExportDialog builds the type list, points `active` at its own state
 * and opens the dialog; ExportHookProc then fills the lists and routes commands to the list
 * helpers. When a name is accepted, ExportFileOk checks the fields against the chosen type and
 * stores the field map, so the map is already in the caller's params when the dialog closes. The
 * target's name and type follow after that. ExportThroughDialog goes on to export, while
 * ExportDefineInDialog stops there.
 */
#include "export_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "common_dialogs.h"
#include "dialog_runners.h"
#include "error_report.h"
#include "export_chooser.h"
#include "file_dialog_folder.h"
#include "file_dialog_hook.h"
#include "file_dialog_record.h"
#include "file_runners.h"
#include "file_type_list.h"
#include "found_set.h"
#include "import_export.h"
#include "message_box.h"
#include "msg_args.h"
#include "names.h"
#include "platform/win_commdlg.h"
#include "platform/win_user.h"
#include "qengine_find.h"
#include "schema.h"
#include "text_file_layout.h"
#include "view_context.h"
#include "view_data_state.h"
#include "vlmrexpr.h"

namespace transfer {
namespace {

// Belongs to the frame around the child, so ChosenEntry looks for it from the child's parent.
constexpr int kTypeCombo = 1136;
constexpr uint32_t kExportDialogFlags = 0x14000003;
// Saved query files are offered when a table of the document comes from a
// server data source.
constexpr uint32_t kDlgServerQueryFiles = 0x00100000;
constexpr DWORD kExportOfnFlags = 0x864 | OFN_EXPLORER;

// Lives on FileExportDialog's stack for one run. `request` is the caller's record and is not owned
// here. In `file`, acceptState is 2 while ExportFileOk checks a name, 1 after a refusal and 0
// after a name was accepted.
struct ExportDialogState {
    ExportDialogRecord* request = nullptr;
    files::FileDlgRecord file;
};
// The dialog running now; its control handlers reach the record through it.
ExportDialogState* active = nullptr;

LRESULT Send(HWND child, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(child, id, message, wParam, lParam);
}

// Queues a notification as if the control had sent it. List and combo boxes send none for changes
// made by messages, so code that fills or empties a list posts one, and the handler runs from the
// message queue after the current change is complete.
void PostCommand(HWND child, int id, WORD code) {
    PostMessageA(child, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(child, id)));
}

// The selected items of a multiple-selection list, in list order.
std::vector<int> SelectedItems(HWND child, int id) {
    // LB_ERR is negative and an empty selection gives 0; both end in an empty result.
    const LRESULT n = Send(child, id, LB_GETSELCOUNT);
    if (n <= 0) return {};
    std::vector<int> items(static_cast<size_t>(n));
    const LRESULT got = Send(child, id, LB_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data()));
    // The list answers how many indexes it wrote. Cutting to that number keeps a zero-filled tail
    // from being taken for item 0.
    items.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // RemoveSelected walks the result backwards and depends on the ascending order.
    std::sort(items.begin(), items.end());
    return items;
}

uint32_t ItemField(HWND child, int id, int item) {
    return static_cast<uint32_t>(Send(child, id, LB_GETITEMDATA, static_cast<WPARAM>(item)));
}

// The list box itself holds the chosen fields and their order while the dialog runs; the ids are
// read back from its item data, so no second list has to be kept in step.
std::vector<uint32_t> ListedFields(HWND child, int id) {
    std::vector<uint32_t> fields;
    const LRESULT n = Send(child, id, LB_GETCOUNT);
    for (int i = 0; i < n; ++i) fields.push_back(ItemField(child, id, i));
    return fields;
}

// A field's line: its display name (table-qualified in a document of
// several tables), the field id as item data. False when the list is full.
bool AddFieldItem(HWND child, int id, DocumentRecord* doc, uint32_t fieldId) {
    char name[400] = {};
    schema::FldGetDisplayName(doc, fieldId, name, sizeof name, 0);
    // The answer is the index where the line went, which in a sorted list need not be the last
    // one, so the id is attached at that index. LB_ERR and LB_ERRSPACE are both negative.
    const LRESULT at = Send(child, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) {
        app::FatalMessageBox(3);
        return false;
    }
    Send(child, id, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(fieldId));
    return true;
}

// The entry of the type list the frame's type combo shows.
const files::FileDlgTypeEntry* ChosenEntry(HWND child) {
    if (!active) return nullptr;
    const HWND types = files::FileDlgFindControl(GetParent(child), kTypeCombo);
    const LRESULT at = types ? SendMessageA(types, CB_GETCURSEL, 0, 0) : CB_ERR;
    // The combo's position serves directly as the index into typeList, so the entries must keep
    // the order of the filter list. No selection or a position past the end gives null.
    if (at < 0 || static_cast<size_t>(at) >= active->file.typeList.size()) return nullptr;
    return &active->file.typeList[static_cast<size_t>(at)];
}

// Replaces the field list with the fields of the table chosen in the combo. The item data carries
// the table number in its upper half, as InitExport put it: table 3 is stored as 0x00030000 and
// shifted back to 3. A table that is not found leaves the list empty.
void FillTableFields(HWND child) {
    DocumentRecord* doc = active->request->doc;
    const LRESULT at = Send(child, kExportTables, CB_GETCURSEL);
    const auto table = static_cast<uint16_t>(static_cast<uint32_t>(Send(child, kExportTables, CB_GETITEMDATA, at)) >> 16);
    Send(child, kExportFields, LB_RESETCONTENT);
    const TableRecord* t = schema::DocGetTable(doc, table);
    for (uint16_t i = 0; t && i < t->fieldCount; ++i) {
        // A deleted field keeps its slot without a name.
        if (!t->fields[i].name[0]) continue;
        // Field numbers count from 1 and slots from 0, so slot 4 becomes field 5. Skipped slots do
        // not shift the numbers of later fields.
        if (!AddFieldItem(child, kExportFields, doc, MakeFieldId(table, static_cast<uint16_t>(i + 1)))) break;
    }
    // The refill dropped the selection without a notification; this one brings Add back in line.
    PostCommand(child, kExportFields, LBN_SELCHANGE);
}

// A button follows whether its list has a selection; the focus leaves a
// button that goes grey.
void EnableFor(HWND child, int button, bool enable) {
    const HWND control = GetDlgItem(child, button);
    // The focus moves before the button is disabled, because a disabled window that keeps the
    // focus leaves the keyboard without a target.
    if (!enable && GetFocus() == control) SendMessageA(child, WM_NEXTDLGCTL, 0, FALSE);
    EnableWindow(control, enable);
}

// Copies the selected fields into the chosen list and leaves them in the source list, so the same
// field can be added again.
void AddSelected(HWND child) {
    DocumentRecord* doc = active->request->doc;
    const std::vector<int> selected = SelectedItems(child, kExportFields);
    if (selected.empty()) return;
    // The limit is checked for data source and query file entries that have a type row.
    // ExportAddFits gets the limit, the number listed and the number selected, and a no refuses
    // the whole selection rather than adding part of it.
    if (const files::FileDlgTypeEntry* entry = ChosenEntry(child);
        entry && (entry->kind == files::kTypeDataSource || entry->kind == files::kTypeQueryFile)) {
        const DataSourceTypeRecord* type = TypeRow(entry->value);
        const auto listed = static_cast<size_t>(std::max<LRESULT>(0, Send(child, kExportChosen, LB_GETCOUNT)));
        if (type && !ExportAddFits(static_cast<int32_t>(type->maxFields), listed, selected.size())) {
            app::ShowMessageId(kMsgExportTooManyFields, MB_OK | MB_ICONSTOP,
                               {app::MsgArg(type->displayName), app::MsgArg(static_cast<int>(type->maxFields))});
            return;
        }
    }
    // A full list ends the loop, since AddFieldItem has shown its message already and would show
    // it again for further fields.
    for (int item : selected)
        if (!AddFieldItem(child, kExportChosen, doc, ItemField(child, kExportFields, item))) break;
    PostCommand(child, kExportChosen, LBN_SELCHANGE);
}

void RemoveSelected(HWND child) {
    const std::vector<int> selected = SelectedItems(child, kExportChosen);
    // Last first, because a deletion moves the items after it up by one. With 1 and 3 selected,
    // deleting 1 first would bring item 3 to index 2, and the second deletion would miss it.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) Send(child, kExportChosen, LB_DELETESTRING, *it);
    PostCommand(child, kExportChosen, LBN_SELCHANGE);
}

void InitExport(HWND child) {
    ExportDialogRecord& request = *active->request;
    DocumentRecord* doc = request.doc;
    for (uint16_t t = 1; doc && t <= doc->tableCount; ++t) {
        const LRESULT at = Send(child, kExportTables, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(doc->tables[t - 1]->displayName));
        // The table number goes into the upper half of the item data, where FillTableFields looks
        // for it.
        if (at >= 0) Send(child, kExportTables, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(t) << 16);
    }
    // The fields of the last export come back in their order.
    const schemaops::FieldIdMap& map = request.params->map;
    for (uint16_t i = 0; map.entries && i < map.count; ++i) {
        const schemaops::FieldIdMapEntry& e = map.entries[i];
        // Entries that are unused, have no source or name a field the document no longer has are
        // passed over, so an earlier export still loads after one of its fields was deleted.
        if (!(e.flags & schemaops::kEntryUsed) || e.sourceId == kNoFieldId || !schema::FldGetById(doc, e.sourceId)) continue;
        if (!AddFieldItem(child, kExportChosen, doc, e.sourceId)) break;
    }
    const uint16_t table = request.sourceTable ? request.sourceTable : 1;
    // The index is the table number less one, which holds as long as the combo lists the tables in
    // document order.
    Send(child, kExportTables, CB_SETCURSEL, static_cast<WPARAM>(table - 1));
    // CB_SETCURSEL sends no notification, so the first fill of the field list is asked for here.
    PostCommand(child, kExportTables, CBN_SELCHANGE);
    // Nothing is selected yet. The posted refill would grey Add as well, but no notification is on
    // its way for Remove.
    EnableWindow(GetDlgItem(child, kExportAdd), FALSE);
    EnableWindow(GetDlgItem(child, kExportRemove), FALSE);
    // Preselecting needs both bits: 3 checks the found set, 2 offers it with all records checked,
    // and 1 alone has no effect because there is no found set to export.
    const bool foundSet = (request.recordChoice & kChoiceHasFoundSet) != 0;
    const bool preselect = foundSet && (request.recordChoice & kChoicePreselectFoundSet);
    // CheckRadioButton clears the whole id range between the two buttons, so no other control may
    // get an id between them.
    CheckRadioButton(child, kExportFoundSetRadio, kExportAllRadio, preselect ? kExportFoundSetRadio : kExportAllRadio);
    EnableWindow(GetDlgItem(child, kExportFoundSetRadio), foundSet);
}

// True means the command belongs to one of the chooser's controls, whatever its code; false lets
// ExportHookProc pass it on to the shared hook.
bool HandleCommand(HWND child, int id, WORD code) {
    switch (id) {
    case kExportTables:
        if (code == CBN_SELCHANGE) FillTableFields(child);
        return true;
    case kExportFields:
        if (code == LBN_SELCHANGE) EnableFor(child, kExportAdd, Send(child, kExportFields, LB_GETSELCOUNT) > 0);
        // A double-click stands for the button and works only while the button is enabled, so both
        // ways follow the same rule.
        if (code == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(child, kExportAdd))) AddSelected(child);
        return true;
    case kExportChosen:
        if (code == LBN_SELCHANGE) EnableFor(child, kExportRemove, Send(child, kExportChosen, LB_GETSELCOUNT) > 0);
        if (code == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(child, kExportRemove))) RemoveSelected(child);
        return true;
    case kExportAdd:
        if (code == BN_CLICKED) AddSelected(child);
        return true;
    case kExportRemove:
        if (code == BN_CLICKED) RemoveSelected(child);
        return true;
    default: return false;
    }
}

// Uses one id as both status and message; a caller with no type to name passes 0. The user's
// answer is not returned, so a message that asks a question needs its own report, as in
// CheckChosenFields.
void ShowExportMessage(int id, int typeIndex) {
    app::ErrorReportRecord report;
    report.status = id;
    report.messageId = id;
    report.typeIndex = static_cast<uint32_t>(typeIndex);
    app::ReportError(&report);
}

// The tables the found set's sort keys or its find name.
int CollectTable(uint8_t* operands, void* user) {
    uint32_t fieldId = 0;
    // The id follows one leading byte and need not be aligned, hence a copy instead of a cast.
    std::memcpy(&fieldId, operands + 1, sizeof fieldId);
    auto* tables = static_cast<std::vector<uint16_t>*>(user);
    const uint16_t table = FieldIdTable(fieldId);
    // Table numbers count from 1, so 0 names no table and is dropped. The others are kept once
    // each, in the order met.
    if (table != 0 && std::find(tables->begin(), tables->end(), table) == tables->end()) tables->push_back(table);
    return 0;
}

// Gathers the facts ExportQueryFileCheck decides on and passes back its answer, where 0 means no
// objection. The facts are the table of each field, whether the first field's table has a type
// with nonzero kindFlags and, for a found set, the tables its sort and finds use.
int QueryFileRefusal(DocumentRecord* doc, const std::vector<uint32_t>& fields, bool foundSetChosen) {
    ExportQueryChoice choice;
    for (uint32_t id : fields) choice.fieldTables.push_back(FieldIdTable(id));
    const TableRecord* first = choice.fieldTables.empty() ? nullptr : schema::DocGetTable(doc, choice.fieldTables.front());
    const DataSourceTypeRecord* type = first ? TypeRow(static_cast<int>(first->typeIndex)) : nullptr;
    choice.serverTable = type && type->kindFlags != 0;
    foundsets::ViewDataState* state = foundsets::CurrentDataState();
    // The current view may show another document; its found set then has nothing to do with this
    // export.
    foundsets::FoundSet* set = state && state->doc == doc ? state->foundSet : nullptr;
    choice.foundSet = foundSetChosen && set;
    // For an export of all records the sort and find tables stay empty. A table with several
    // chosen fields is visited several times, which adds nothing because CollectTable keeps a
    // table once.
    if (choice.foundSet) {
        if (set->sort) exprFindFldS(set->sort, &CollectTable, &choice.sortTables);
        for (uint16_t t : choice.fieldTables)
            if (const foundsets::FoundSetEntry* entry = foundsets::FoundSetEntryOf(set, t); entry && entry->engineFind)
                FndFindField(entry->engineFind, &CollectTable, &choice.findTables);
    }
    return ExportQueryFileCheck(choice);
}

// The column layout of a fixed-length target: the stored one when the
// fields kept their names and number, else one made from the fields.
bool BuildFixedLayout(DocumentRecord* doc, const std::vector<uint32_t>& fields, FormatOptions* format) {
    std::vector<FieldRecord> records;
    for (uint32_t id : fields)
        if (const FieldRecord* f = schema::FldGetById(doc, id)) records.push_back(*f);
    const auto n = static_cast<uint32_t>(records.size());
    if (ExportKeepsFixedLayout(format->fixedCount, format->fixedFields, n, records.data())) return true;
    FixedLengthFieldRecord* made = files::FileFixedLayoutFromFields(n, records.data());
    if (!made) return false;
    // The old layout goes only after the new one was made, so a failure leaves the format as it
    // was. The array and its count have to change together.
    files::FileFreeFixedFieldInfo(format->fixedFields);
    format->fixedFields = made;
    format->fixedCount = n;
    return true;
}

// The fields of list 234 the chosen type keeps, after the user agreed to
// leave the others out (they leave the list too). 0 to go on, else refused.
int CheckChosenFields(HWND child, const files::FileDlgTypeEntry& entry, std::vector<uint32_t>* kept) {
    ExportDialogRecord& request = *active->request;
    const std::vector<uint32_t> listed = ListedFields(child, kExportChosen);
    if (listed.empty()) {
        ShowExportMessage(kMsgExportNoFields, 0);
        return 1;
    }
    if (entry.kind == files::kTypeQueryFile) {
        // ExportFileOk has already replaced the input bits in recordChoice with 0 or 1, which
        // makes this comparison valid; as input, a preselected found set would be 3.
        const int refusal = QueryFileRefusal(request.doc, listed, request.recordChoice == 1);
        if (refusal != 0) {
            ShowExportMessage(refusal, entry.value);
            return 1;
        }
        *kept = listed;
        return 0;
    }
    const DataSourceTypeRecord* type = TypeRow(entry.value);
    // Without a data source type row there is nothing to check the fields against, so the whole
    // list is kept.
    if (entry.kind != files::kTypeDataSource || !type) {
        *kept = listed;
        return 0;
    }
    std::vector<uint32_t> valueTypes;
    for (uint32_t id : listed) {
        const FieldRecord* f = schema::FldGetById(request.doc, id);
        // Only the low 16 bits go to the check: 0x00020005 counts as 5. A field that is not found
        // gets 0 instead of being skipped, so that the positions in check.kept still fit `listed`.
        valueTypes.push_back(f ? f->dataType & 0xFFFF : 0);
    }
    const ExportFieldCheck check = ExportCheckFields(valueTypes, *type);
    if (check.messageId == kMsgExportNoneStored) {
        ShowExportMessage(check.messageId, entry.value);
        return 1;
    }
    if (check.messageId == kMsgExportSomeNotStored) {
        app::ErrorReportRecord report;
        report.status = report.messageId = check.messageId;
        report.typeIndex = static_cast<uint32_t>(entry.value);
        // Any answer but Yes refuses the name and leaves the list untouched.
        if (app::ReportError(&report) != IDYES) return 1;
    }
    kept->clear();
    // check.kept holds positions, not ids. With fields A, B and C listed and positions 0 and 2
    // kept, A and C are exported and B leaves the list box.
    for (size_t at : check.kept) kept->push_back(listed[at]);
    if (check.kept.size() < listed.size()) {
        // The fields the type cannot hold leave the list, last first.
        for (size_t i = listed.size(); i-- > 0;)
            if (std::find(check.kept.begin(), check.kept.end(), i) == check.kept.end())
                Send(child, kExportChosen, LB_DELETESTRING, i);
    }
    return 0;
}

// The chosen fields as the export's map: one used entry per field, the
// target made by the export.
bool StoreMap(const std::vector<uint32_t>& fields, ExportParams* params) {
    // The new entries are allocated and filled before the old ones are freed, so a failed
    // allocation leaves the earlier map whole.
    schemaops::FieldIdMapEntry* entries = schemaops::FieldMapAlloc(static_cast<uint32_t>(fields.size()));
    if (!entries) return false;
    for (size_t i = 0; i < fields.size(); ++i) entries[i] = {schemaops::kEntryUsed, fields[i], kNoFieldId};
    schemaops::FieldMapFree(params->map.entries);
    params->map.entries = entries;
    params->map.count = static_cast<uint16_t>(fields.size());
    return true;
}

// The name-accepted step: the choice checked against the chosen type, then
// the shared checks of the name, then the map and layout handed back.
// Nonzero refuses the name.
UINT_PTR ExportFileOk(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    ExportDialogRecord& request = *active->request;
    // 2 marks a check in progress. A CDN_FILEOK that arrives while the steps below run is answered
    // by ExportHookProc from this mark and does not start a second check.
    active->file.acceptState = 2;
    // From here on recordChoice is the result, 0 or 1, and no longer the input bits.
    request.recordChoice = IsDlgButtonChecked(child, kExportFoundSetRadio) == BST_CHECKED ? 1 : 0;
    // Keeping the file dialog open takes both a nonzero DWLP_MSGRESULT and a nonzero return value,
    // so the refusing paths go through here.
    auto refuse = [&] {
        active->file.acceptState = 1;
        SetWindowLongPtrA(child, DWLP_MSGRESULT, 1);
        return static_cast<UINT_PTR>(1);
    };
    const files::FileDlgTypeEntry* entry = ChosenEntry(child);
    if (!entry) return refuse();
    // A copy, so the later steps hold no pointer into the type list while messages and the shared
    // hook run.
    const files::FileDlgTypeEntry chosen = *entry;
    std::vector<uint32_t> kept;
    if (CheckChosenFields(child, chosen, &kept) != 0) return refuse();
    const DataSourceTypeRecord* type = chosen.kind == files::kTypeDataSource ? TypeRow(chosen.value) : nullptr;
    FormatOptions* format = request.params->format.get();
    // The layout is made from the kept fields and therefore has to wait until CheckChosenFields
    // has dropped those the type cannot hold.
    if (type && type->textFileKind == kTextFixedLength && format) {
        if (!BuildFixedLayout(request.doc, kept, format)) {
            app::FatalMessageBox(3);
            return refuse();
        }
    }
    // The shared checks of the name (its extension, replacing a file).
    SetWindowLongPtrA(child, DWLP_MSGRESULT, 0);
    files::FileSaveHookProc(child, message, wParam, lParam);
    // The shared hook reports a refusal through DWLP_MSGRESULT. It was cleared just before, since
    // a value left by an earlier refusal would refuse this name too.
    if (GetWindowLongPtrA(child, DWLP_MSGRESULT) != 0) return refuse();
    // Stored after the last check that can refuse, so a refused name leaves the earlier map in
    // place.
    if (!StoreMap(kept, request.params)) {
        app::FatalMessageBox(3);
        return refuse();
    }
    active->file.acceptState = 0;
    return 0;
}

UINT_PTR CALLBACK ExportHookProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!active) return 0;
    switch (message) {
    case WM_INITDIALOG: {
        // The shared hook handles the message first and its result is the one passed back; the
        // chooser's own controls are filled afterwards.
        const UINT_PTR result = files::FileSaveHookProc(child, message, wParam, lParam);
        InitExport(child);
        return result;
    }
    case WM_COMMAND:
        if (HandleCommand(child, LOWORD(wParam), HIWORD(wParam))) return 0;
        break;
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_FILEOK)) {
            // A nested dialog accepted the name already: this one passes.
            if (active->file.acceptState == 2) {
                // Taking the mark back lets just this one notification through; a later one is
                // checked in full.
                active->file.acceptState = 1;
                return 0;
            }
            return ExportFileOk(child, message, wParam, lParam);
        }
        break;
    case files::kMsgHelpContext:
        SetWindowLongPtrA(child, DWLP_MSGRESULT, 32737);
        return 1;
    default: break;
    }
    return files::FileSaveHookProc(child, message, wParam, lParam);
}

// One qualifying table is enough: its type row must have nonzero kindFlags and XIsSupported must
// agree for that type. A type index without a row is passed over.
bool DocumentHasServerQueries(const DocumentRecord* doc) {
    for (uint16_t t = 0; doc && t < doc->tableCount; ++t) {
        const DataSourceTypeRecord* type = TypeRow(static_cast<int>(doc->tables[t]->typeIndex));
        if (type && type->kindFlags != 0 && XIsSupported(static_cast<int>(doc->tables[t]->typeIndex), 65)) return true;
    }
    return false;
}

}  // namespace

int FileExportDialog(ExportDialogRecord* record) {
    // The target and the format are used below without another test, so an incomplete record is
    // turned away before a dialog opens.
    if (!record || !record->doc || !record->params || !record->params->target || !record->params->format) return 0;
    ExportDialogState state;
    state.request = record;
    files::FileDlgRecord& file = state.file;
    file.flags = kExportDialogFlags | (DocumentHasServerQueries(record->doc) ? kDlgServerQueryFiles : 0);
    file.typeTable = app::Engine().types;
    file.typeTableSize = app::Engine().typeCount;
    TransferLocation& target = *record->params->target;
    // The starting type is the target's stored index or, when that is negative, the one found by
    // its type code. With no target name set, the type of the source table replaces either.
    int initialType = target.tableSpec.typeIndex >= 0 ? target.tableSpec.typeIndex : TypeIndexOf(target.typeCode);
    if (const TableRecord* t = schema::DocGetTable(record->doc, record->sourceTable ? record->sourceTable : 1);
        t && !target.tableSpec.name[0])
        initialType = static_cast<int>(t->typeIndex);
    // Has to outlive the dialog, because file.fileTypes points at it. The same holds for `list`,
    // whose filter text ofn borrows, and for `name`, which the dialog writes into.
    const std::vector<files::FileTypeItem> none;
    const files::FileDlgTypeList list =
        files::FileDlgBuildFilterList(file.flags, none, files::FileDlgEngineListContext(true, initialType));
    if (list.preselect < 0) return 0;
    file.typeList = list.entries;
    file.typeCount = list.typeCount;
    file.fileTypes = &none;
    char name[kPathMax + 1] = {};
    std::snprintf(name, sizeof name, "%s", target.tableSpec.name);
    OPENFILENAMEA& ofn = file.ofn;
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = app::AppGetOwnerWindow();
    ofn.hInstance = app::App().resources;
    ofn.lpstrFilter = list.filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(list.preselect);
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrDefExt = nullptr;
    // The field chooser is a child of the Explorer-style dialog, in either
    // style of the program's other file dialogs.
    ofn.Flags = kExportOfnFlags;
    ofn.lCustData = reinterpret_cast<LPARAM>(&file);
    ofn.lpfnHook = &ExportHookProc;
    ofn.lpTemplateName = MAKEINTRESOURCE(kExportTemplate);
    files::FileDlgInitFolder(file);
    // The previous state is put back after the run, so a dialog opened from within another leaves
    // the outer one's handlers with their own record.
    ExportDialogState* outer = active;
    active = &state;
    const BOOL chosen = DlgGetSaveFileName(&ofn);
    active = outer;
    if (!chosen) {
        app::CdlgExtendedError();
        return 0;
    }
    // The filter index counts from 1, so 3 stands for entries[2]. An index of 0 becomes the size
    // of the list, which the next test refuses.
    const size_t at = ofn.nFilterIndex >= 1 ? ofn.nFilterIndex - 1 : list.entries.size();
    if (at >= list.entries.size()) return 0;
    const files::FileDlgTypeEntry& entry = list.entries[at];
    std::snprintf(target.tableSpec.name, sizeof target.tableSpec.name, "%s", name);
    // The entry's value is still a type index, but the target's type code becomes that of a saved
    // query instead of the one in the type row.
    if (entry.kind == files::kTypeQueryFile) {
        target.tableSpec.typeIndex = entry.value;
        target.typeCode = kTypeCodeSavedQuery;
        return 1;
    }
    const DataSourceTypeRecord* type = TypeRow(entry.value);
    if (!type) return 0;
    target.tableSpec.typeIndex = entry.value;
    target.typeCode = type->typeCode;
    target.tableSpec.connection = file.connection;
    // Only a text target keeps its layout.
    FormatOptions& format = *record->params->format;
    if (type->textFileKind != kTextFixedLength) {
        // A layout left by an earlier fixed-length export does not describe this target. The
        // pointer and the count are cleared together.
        files::FileFreeFixedFieldInfo(format.fixedFields);
        format.fixedFields = nullptr;
        format.fixedCount = 0;
    }
    return 1;
}

namespace {

// The dialog over the current view's document and `params`, starting on the
// view's main table; the found set offered when the view has one. The
// main table, or 0 without a document with tables.
uint16_t DialogRecordFor(ExportParams* params, ExportDialogRecord* record) {
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc || doc->tableCount == 0) return 0;
    foundsets::ViewDataState* state = foundsets::CurrentDataState();
    uint16_t main = 1;
    // The view's main table counts only if the state belongs to this document and the number is in
    // range; otherwise table 1 stands in.
    if (state && state->doc == doc && state->mainTable >= 1 && state->mainTable <= doc->tableCount) main = state->mainTable;
    record->doc = doc;
    record->sourceTable = main;
    record->params = params;
    // Without a found set recordChoice keeps its default of 0, and InitExport greys that radio
    // button.
    if (state && state->doc == doc && state->foundSet) record->recordChoice = kChoiceHasFoundSet | kChoicePreselectFoundSet;
    return main;
}

}  // namespace

int ExportThroughDialog() {
    auto params = ExportParamsCreate();
    ExportDialogRecord record;
    const uint16_t main = DialogRecordFor(params.get(), &record);
    int result = 0;
    // main is 0 without a usable document; the record is then still empty and no dialog opens.
    if (main && FileExportDialog(&record) == 1) {
        params->options = record.recordChoice == 1 ? kExportFoundSet : 0;
        result = ExportRecords(record.doc, main, params.get());
    }
    // These params were made here, so they are freed on the cancelled path as well.
    ExportParamsFree(std::move(params));
    return result;
}

// The params stay the caller's: they are edited in place and not freed here. `options` is replaced
// only after the dialog was accepted.
int ExportDefineInDialog(ExportParams* params) {
    ExportDialogRecord record;
    if (!params || !DialogRecordFor(params, &record) || FileExportDialog(&record) != 1) return 0;
    params->options = record.recordChoice == 1 ? kExportFoundSet : 0;
    return 1;
}

}  // namespace transfer

/*
 * Runs the properties dialog over one document and writes the user's changes back to its
 * information record. DocInfoRunDialog passes a DialogData through the init message; InitDialog
 * hangs it on the window as a property, fills the controls and clears their modify flags. The
 * command handler finds the data again through that property. On OK, Accept stores the field
 * selection and hands the edited texts to DocInfoApplyEdits, and the document is marked changed
 * only if that reports a change. Printing sends the dialog its own page message, answered from the
 * filled controls.
 */
#include "doc_info_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_state.h"
#include "doc_info_controls.h"
#include "doc_info_print.h"
#include "doc_minutes.h"
#include "document_records.h"
#include "field_info.h"
#include "formulas.h"
#include "neighbours.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "privileges.h"
#include "view_context.h"
#include "view_list.h"
#include "vlmrexpr.h"

namespace files {
namespace {

using namespace docinfo_controls;

constexpr const char* kStateProperty = "VlmDocInfoDialog";
// The order must stay that of TextOf and of DocInfoEdits, since one index runs through all three.
constexpr int kEdits[4] = {kAuthor, kSecondText, kSubject, kCategories};
constexpr int kSubjectEdit = kSubject;
constexpr int kSubjectLimit = 255;
constexpr int kMacroTabStop = 80, kFieldTabStop = 50;
constexpr int kTimeWithSeconds = 3;
constexpr uint8_t kDocModifiedInfo = 0x02;
constexpr uint8_t kNoValue = 0x80;
constexpr uint32_t kValueText = 1;

struct DialogData {
    DocumentRecord* doc;
    // Set once the user moves the field list's selection; without it Accept leaves the stored
    // marks of the fields alone.
    bool fieldListChanged;
};

// Null before WM_INITDIALOG has set the property and after WM_DESTROY has removed it, so callers
// must test it.
DialogData* DataOf(HWND dialog) { return static_cast<DialogData*>(GetPropA(dialog, kStateProperty)); }

// Takes an index from 0 to 3 and does not check it. The pointer leads into the record, so writing
// through it changes the document's text.
app::AStringHolder* TextOf(DocInfoRecord* info, int i) {
    app::AStringHolder* texts[4] = {&info->author, &info->secondText, &info->subject, &info->categories};
    return texts[i];
}

std::string DateText(uint32_t minutes) {
    char buffer[64] = {};
    int error = 0;
    datetoa(static_cast<uint32_t>(MinutesToDay(minutes)), sizeof buffer, buffer, &error, 0);
    return buffer;
}

std::string TimeText(uint32_t minutes) {
    char buffer[64] = {};
    int error = 0;
    timetoa(static_cast<uint32_t>(MinutesToTime(minutes)), sizeof buffer, kTimeWithSeconds, buffer, &error);
    return buffer;
}

void SetNumber(HWND dialog, int id, long n) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", n);
    SetDlgItemTextA(dialog, id, text);
}

LRESULT AddItem(HWND dialog, int id, const std::string& text) {
    return SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void FillTables(HWND dialog, DocumentRecord* doc) {
    // The table array may be null, and so may single slots in it; both are passed over.
    for (uint16_t t = 0; doc->tables && t < doc->tableCount; ++t)
        if (const TableRecord* table = doc->tables[t]) AddItem(dialog, kTables, table->displayName);
}

void FillViews(HWND dialog, DocumentRecord* doc) {
    // Views are numbered from 1, so the last one is viewCount itself.
    for (uint32_t n = 1; n <= doc->viewCount; ++n) {
        HGLOBAL handle = docsupport::DocGetNthView(doc, n);
        if (!handle) continue;
        const void* layout = GlobalLock(handle);
        // The name is copied into a string while the layout is locked, so it stays usable after
        // the unlock. A layout that cannot be locked gives an empty name and is left out.
        const std::string name = layout ? app::Neighbour().views->LayoutName(layout) : "";
        GlobalUnlock(handle);
        // Views the user has no privilege for are not listed, and so are not counted either.
        if (!name.empty() && PrivIsNameAllowed(doc, name.c_str())) AddItem(dialog, kViews, name);
    }
}

void FillMacros(HWND dialog, DocumentRecord* doc) {
    const int stop = kMacroTabStop;
    SendDlgItemMessageA(dialog, kMacros, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    std::string name;
    // There is no count to ask for: the index rises until MacListEntry refuses one.
    for (int i = 0; app::Neighbour().macros->MacListEntry(doc, i, &name, nullptr, nullptr); ++i)
        AddItem(dialog, kMacros, name);
}

void FillFields(HWND dialog, DocumentRecord* doc) {
    const int stop = kFieldTabStop;
    SendDlgItemMessageA(dialog, kFields, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    uint16_t count = 0;
    schema::VariableFieldEntry* fields = schema::DocListVariableFields(doc, &count);
    if (!fields) return;
    // The array ends at its count or at the first entry with id 0, whichever comes first.
    for (uint16_t i = 0; i < count && fields[i].id; ++i) {
        uint8_t value[1024] = {};
        // The first byte of the value carries flags and the text starts at the second. A failed
        // read or the no-value bit lists the field by name alone.
        const bool has = schema::DocGetVariableValue(doc, fields[i].id, value, kValueText) == 0 &&
                         !(value[0] & kNoValue);
        const std::string text =
            DocInfoFieldItem(fields[i].name, has ? reinterpret_cast<const char*>(value + 1) : nullptr);
        const LRESULT item = AddItem(dialog, kFields, text);
        // A negative result means the list took no item, so there is no index to hang the id on.
        if (item < 0) continue;
        // Accept finds the field by this id, not by its place in the list.
        SendDlgItemMessageA(dialog, kFields, LB_SETITEMDATA, static_cast<WPARAM>(item), fields[i].id);
        // Selecting by message sends no LBN_SELCHANGE, so filling the list does not count as a
        // change by the user.
        if (fields[i].stored) SendDlgItemMessageA(dialog, kFields, LB_SETSEL, TRUE, item);
    }
    // The array belongs to this function once it is returned, so it has to be freed here after the
    // last use.
    dfreeGFixed(fields);
}

void FillRouting(HWND dialog, const DocInfoRecord* info) {
    SendDlgItemMessageA(dialog, kRecipients, LB_RESETCONTENT, 0, 0);
    const MailMessage& m = info->routing;
    const bool routing = m.routeFlag != 0;
    if (routing && m.recipients.present && m.recipients.count && m.recipients.entries)
        for (uint16_t i = 0; i < m.recipients.count; ++i)
            if (const char* address = m.recipients.entries[i].address) AddItem(dialog, kRecipients, address);
    // Without the route flag the list and its label are greyed, and the list stays empty.
    for (int id : {kRecipients, kRoutingLabel})
        if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, routing);
    // The position is 1-based and may be negative; its size alone picks the row, so 3 and -3 both
    // select index 2. At 0 nothing is selected.
    if (info->routingPosition)
        SendDlgItemMessageA(dialog, kRecipients, LB_SETCURSEL,
                            static_cast<WPARAM>(std::abs(info->routingPosition) - 1), 0);
}

BOOL InitDialog(HWND dialog, DialogData* data) {
    SetPropA(dialog, kStateProperty, data);
    DocumentRecord* doc = data->doc;
    // Opening the dialog already gives the document a record when it had none, even if the user
    // then cancels.
    DocInfoRecord* info = doc ? DocInfoEnsure(doc) : nullptr;
    if (!info) return TRUE;
    SetDlgItemTextA(dialog, kName, doc->name);
    // Access is judged by the current view's layout. Without it OK is disabled and the four texts
    // are read-only.
    const bool design = app::ViewCheckDesignAccess(app::CurrentView().layout, 0) != 0;
    if (HWND ok = GetDlgItem(dialog, IDOK)) EnableWindow(ok, design);
    for (int i = 0; i < 4; ++i) {
        SetDlgItemTextA(dialog, kEdits[i], TextOf(info, i)->Text());
        // Clearing the flag after the text is set makes Accept's EM_GETMODIFY report only what the
        // user typed.
        SendDlgItemMessageA(dialog, kEdits[i], EM_SETMODIFY, FALSE, 0);
        SendDlgItemMessageA(dialog, kEdits[i], EM_SETREADONLY, !design, 0);
    }
    // The limit holds for typing only; a longer subject set above is still shown in full.
    SendDlgItemMessageA(dialog, kSubjectEdit, EM_LIMITTEXT, kSubjectLimit, 0);
    SetDlgItemTextA(dialog, kCreatedDate, DateText(info->created).c_str());
    SetDlgItemTextA(dialog, kCreatedTime, TimeText(info->created).c_str());
    SetDlgItemTextA(dialog, kModifiedDate, DateText(info->modified).c_str());
    SetDlgItemTextA(dialog, kModifiedTime, TimeText(info->modified).c_str());
    SetNumber(dialog, kSaves, static_cast<long>(info->saves));
    FillTables(dialog, doc);
    FillMacros(dialog, doc);
    FillViews(dialog, doc);
    // The counts are read back from the lists, so they must come after the filling and show what
    // is listed, not what the document holds.
    SetNumber(dialog, kTableCount, static_cast<long>(SendDlgItemMessageA(dialog, kTables, LB_GETCOUNT, 0, 0)));
    SetNumber(dialog, kViewCount, static_cast<long>(SendDlgItemMessageA(dialog, kViews, LB_GETCOUNT, 0, 0)));
    SetNumber(dialog, kMacroCount, static_cast<long>(SendDlgItemMessageA(dialog, kMacros, LB_GETCOUNT, 0, 0)));
    FillFields(dialog, doc);
    FillRouting(dialog, info);
    return TRUE;
}

std::string EditText(HWND dialog, int id) {
    HWND edit = GetDlgItem(dialog, id);
    const int length = edit ? GetWindowTextLengthA(edit) : 0;
    // One character more than the length, because GetWindowTextA also writes a terminating zero;
    // the resize drops it again. A missing control gives an empty string.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    if (edit) GetWindowTextA(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

void Accept(HWND dialog, DialogData* data) {
    DocInfoRecord* info = DocInfoOf(data->doc);
    // Without a record there is nothing to write, and the dialog just closes.
    if (info) {
        if (data->fieldListChanged) {
            const LRESULT count = SendDlgItemMessageA(dialog, kFields, LB_GETCOUNT, 0, 0);
            for (LRESULT i = count - 1; i >= 0; --i) {
                const auto id = static_cast<uint32_t>(
                    SendDlgItemMessageA(dialog, kFields, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
                const bool selected = SendDlgItemMessageA(dialog, kFields, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
                // Every field in the list is written, selected or not, so deselecting one clears
                // its stored mark.
                schema::VarFieldSetStored(data->doc, id, selected ? 1 : 0);
            }
        }
        DocInfoEdits edits;
        for (int i = 0; i < 4; ++i) {
            edits.text[i] = EditText(dialog, kEdits[i]);
            edits.modified[i] = SendDlgItemMessageA(dialog, kEdits[i], EM_GETMODIFY, 0, 0) != 0;
        }
        if (DocInfoApplyEdits(info, edits, data->fieldListChanged)) {
            data->doc->changedFlags |= kDocModifiedInfo;
            app::App().idle.iconBarContext = true;
        }
    }
    EndDialog(dialog, IDOK);
}

// The dialog printed through the print job; the document's changed marks
// and the current view stay as they were.
void PrintProperties(HWND dialog, DialogData* data) {
    const DocInfoPrinter printer = DocInfoGetPrinter();
    if (!printer) return;
    // Taken before the job runs, because both the flags and the current view are put back
    // afterwards.
    const auto changed = data->doc ? data->doc->changedFlags : 0;
    HWND view = app::CurrentView().window;
    printer(dialog, kDocInfoPrintJob);
    if (data->doc) data->doc->changedFlags = changed;
    // The window may have been destroyed during the job, so it is tested before being made
    // current.
    if (view && IsWindow(view)) app::ViewMakeCurrent(view);
}

INT_PTR CALLBACK DocInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: return InitDialog(dialog, reinterpret_cast<DialogData*>(lParam));
        case WM_COMMAND: {
            DialogData* data = DataOf(dialog);
            if (!data) return FALSE;
            if (LOWORD(wParam) == kFields && HIWORD(wParam) == LBN_SELCHANGE) {
                data->fieldListChanged = true;
                return TRUE;
            }
            if (LOWORD(wParam) == IDOK) {
                Accept(dialog, data);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            if (LOWORD(wParam) == kPrintButton) {
                PrintProperties(dialog, data);
                return TRUE;
            }
            return FALSE;
        }
        case kDocInfoPrintPages:
            DocInfoPrintPages(dialog, reinterpret_cast<HDC>(wParam));
            // A dialog procedure's return value only says that the message was handled; the sender
            // gets its 1 through DWLP_MSGRESULT.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
            return TRUE;
        case WM_DESTROY: RemovePropA(dialog, kStateProperty); return FALSE;
        default: return FALSE;
    }
}

}  // namespace

void DocInfoJoinLines(app::AStringHolder* holder) {
    if (!holder) return;
    std::string text = holder->Text();
    // The search goes on behind the space just put in. A lone carriage return or line feed stays
    // as it is.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
        text.replace(at, 2, " ");
    holder->Assign(text.c_str(), text.size());
}

std::string DocInfoFieldItem(const char* name, const char* value) {
    std::string item = name ? name : "";
    if (!value) return item;
    // The name is cut only when a value follows: 60 characters with the value "7" become 50, a tab
    // and "7". An empty value that is not null still cuts the name and adds the tab.
    if (item.size() > kDocInfoFieldNameShown) item.resize(kDocInfoFieldNameShown);
    return item + '\t' + value;
}

bool DocInfoApplyEdits(DocInfoRecord* info, const DocInfoEdits& edits, bool fieldListChanged) {
    bool changed = fieldListChanged;
    for (int i = 0; i < 4; ++i) {
        // An unedited text is skipped before joining and cutting, so merely pressing OK cannot
        // shorten it.
        if (!edits.modified[i]) continue;
        changed = true;
        app::AStringHolder* holder = TextOf(info, i);
        holder->Assign(edits.text[i].c_str(), edits.text[i].size());
        // Joining comes before cutting, so a line break costs one character: 298 letters, a break
        // and one letter are 301 as typed but 300 joined, and are kept whole.
        DocInfoJoinLines(holder);
        const bool cut = holder == &info->subject || holder == &info->categories;
        if (cut && holder->Length() > kDocInfoTextKept) holder->Assign(holder->Text(), kDocInfoTextKept);
    }
    return changed;
}

INT_PTR DocInfoRunDialog(DocumentRecord* doc) {
    if (!doc) doc = app::CurrentView().document;
    // This lives on the stack and the window keeps only its address, so it must not be used once
    // DlgBoxParam has returned.
    DialogData data{doc, false};
    return app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kDocInfoTemplate, app::App().mainWindow,
                                                 DocInfoDlgProc, reinterpret_cast<LPARAM>(&data));
}

}  // namespace files

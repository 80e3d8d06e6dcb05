/*
 * Runs a modal dialog that edits one band entry in place. BandDlgRun keeps a request on its own
 * stack and passes it as the init parameter; OnInit attaches it to the window as a property, and
 * WM_COMMAND messages find it again there. OnInit sends the dialog its own notifications, so that
 * opening the dialog and using it go through the same OnCommand code. On OK the controls are
 * written back in a fixed order: break kind, before or after, heading, new page. A refused choice
 * returns early and leaves the dialog open.
 */
#include <cstdint>

#include "VLMRES_ids.h"
#include "app_services.h"
#include "app_state.h"
#include "band_dialogs.h"
#include "dialog_kit.h"
#include "document_records.h"
#include "error_report.h"
#include "list_controls.h"
#include "list_fill.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "print/print_bands.h"
#include "prop_atoms.h"
#include "view_context.h"

namespace pbx {
namespace band_dialog {

using namespace views;

// Fields a band may break on: no memo formulas, no summaries of
// summaries, no variables, no pictures.
constexpr uint32_t kBreakFieldFlags = 0x350;
// Set in OnInit and removed at WM_DESTROY; a command that arrives outside that span finds no
// request and is ignored.
constexpr char kBandProp[] = "BandEntry";

// Lives on the stack of BandDlgRun, which stays in its call until the dialog ends, so the window
// property may point at it without owning it.
struct BandRequest {
    BandEntry* band = nullptr;
    uint16_t firstTable = 0;
};

BandRequest* Request(HWND dialog) { return static_cast<BandRequest*>(GetPropA(dialog, kBandProp)); }

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Sends rather than posts, so the handler has finished when this returns and OnInit can rely on
// the lists being filled.
void Command(HWND dialog, int id, int code) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The table whose fields the dialog shows first: the break field's own
// table when it lies between 1 and 255.
uint16_t FirstTable(const BandEntry& band, uint16_t mainTable) {
    if (band.flags & kBandBreakField) {
        // The table number is the high half of the break value: 0x00030007 gives table 3.
        const uint32_t table = band.breakValue >> 16;
        if (band.breakValue != kBandNoBreakField && table >= 1 && table <= 255) return static_cast<uint16_t>(table);
    }
    return mainTable;
}

// Top and bottom are tested first and share the summary button, so they win over right and left.
// With 0 no button gets checked, and TakeHeading then refuses OK until the user picks one.
uint16_t HeadingButton(uint16_t flags) {
    if (flags & (kBandTop | kBandBottom)) return IDC_BAND_HEADING_SUMMARY;
    if (flags & kBandRight) return IDC_BAND_HEADING_RIGHT;
    if (flags & kBandLeft) return IDC_BAND_HEADING_LEFT;
    return 0;
}

// One break kind at a time: setting the count above checks its radio
// button through EN_CHANGE, and the band's own kind must replace it.
void CheckBreak(HWND dialog, int id) { CheckRadioButton(dialog, IDC_BAND_EVERY, IDC_BAND_ON_TABLE, id); }

void OnInit(HWND dialog, BandRequest* r) {
    // Must come before anything that raises WM_COMMAND, because the handler drops commands while
    // the property is missing.
    SetPropA(dialog, kBandProp, r);
    BandEntry& band = *r->band;
    HWND tables = GetDlgItem(dialog, IDC_BAND_TABLES);
    ListFillTables(app::CurrentView().document, tables, 0);
    // The list's item data holds the table number in its high half, so table 3 is looked up as
    // 0x30000.
    SendMessageA(tables, CB_SETCURSEL,
                 static_cast<WPARAM>(ListFindItemData(tables, static_cast<LPARAM>(r->firstTable) << 16)), 0);
    // CB_SETCURSEL raises no CBN_SELCHANGE of its own, so it is sent by hand to fill the field
    // list.
    Command(dialog, IDC_BAND_TABLES, CBN_SELCHANGE);
    // The resulting EN_CHANGE checks the every-N button, so a band with none of the three break
    // kinds opens as a break on every 1.
    SetDlgItemInt(dialog, IDC_BAND_COUNT, 1, FALSE);
    if (band.flags & kBandEveryN) {
        CheckBreak(dialog, IDC_BAND_EVERY);
        SetDlgItemInt(dialog, IDC_BAND_COUNT, band.breakValue & 0xFFFF, FALSE);
        Command(dialog, IDC_BAND_EVERY, BN_CLICKED);
    } else if (band.flags & kBandBreakField) {
        CheckBreak(dialog, IDC_BAND_ON_FIELD);
        // The click handler refills the fields for the chosen table, which has to happen before a
        // field can be selected below.
        Command(dialog, IDC_BAND_ON_FIELD, BN_CLICKED);
        HWND fields = GetDlgItem(dialog, IDC_BAND_FIELDS);
        if (band.breakValue != kBandNoBreakField) {
            ListSelectItemData(fields, static_cast<LPARAM>(band.breakValue));
        } else if (SendMessageA(fields, LB_SETCURSEL, 0, 0) != LB_ERR) {
            // LB_SETCURSEL sends no LBN_SELCHANGE either. This one is posted, so it is handled
            // after initialisation has returned.
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_BAND_FIELDS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(fields));
        }
    } else if (band.flags & kBandGrandSummary) {
        CheckBreak(dialog, IDC_BAND_ON_TABLE);
        Command(dialog, IDC_BAND_ON_TABLE, BN_CLICKED);
    }
    CheckDlgButton(dialog, (band.flags & kBandMadeTrailing) ? IDC_BAND_AFTER : IDC_BAND_BEFORE, BST_CHECKED);
    if (const uint16_t heading = HeadingButton(band.flags)) CheckDlgButton(dialog, heading, BST_CHECKED);
    CheckDlgButton(dialog, IDC_BAND_NEW_PAGE, (band.flags & kBandNewPage) ? BST_CHECKED : BST_UNCHECKED);
}

uint32_t SelectedField(HWND dialog) {
    HWND fields = GetDlgItem(dialog, IDC_BAND_FIELDS);
    const LRESULT at = SendMessageA(fields, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL answers LB_ERR, which is negative, when nothing is selected.
    return at < 0 ? kNoFieldId : static_cast<uint32_t>(SendMessageA(fields, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

void FillFields(HWND dialog, const BandEntry& band) {
    const uint16_t table = ListChosenTable(GetDlgItem(dialog, IDC_BAND_TABLES));
    ListFillFields(app::CurrentView().document, table, dialog, IDC_BAND_FIELDS, kBreakFieldFlags);
    // Selects by item data and not by position, since a field's position differs from one table's
    // list to the next.
    ListSelectItemData(GetDlgItem(dialog, IDC_BAND_FIELDS), static_cast<LPARAM>(band.breakValue));
}

void Refuse(HWND dialog, int control) { SetFocus(GetDlgItem(dialog, control)); }

// The break kind chosen; false (the dialog stays) when it cannot be taken.
bool TakeBreak(HWND dialog, BandEntry& band) {
    if (Checked(dialog, IDC_BAND_EVERY)) {
        BOOL number = FALSE;
        const UINT n = GetDlgItemInt(dialog, IDC_BAND_COUNT, &number, FALSE);
        // The count has to fit the low 16 bits of the break value, so 1 to 65535 is accepted;
        // empty or non-numeric text clears `number`.
        if (!number || n == 0 || n > 0xFFFF) {
            app::BeepThenShowMessage(dialog, IDS_MSG_BAND_COUNT, MB_ICONSTOP, {});
            // Selects the whole text so that the next key typed replaces it.
            SendDlgItemMessageA(dialog, IDC_BAND_COUNT, EM_SETSEL, 0, -1);
            Refuse(dialog, IDC_BAND_COUNT);
            return false;
        }
        band.flags = static_cast<uint16_t>((band.flags & ~kBandGroupKinds) | kBandEveryN);
        // Replaces the low half and keeps the high one: 0x00030007 with a count of 5 becomes
        // 0x00030005.
        band.breakValue = (band.breakValue & 0xFFFF0000u) | n;
        return true;
    }
    if (Checked(dialog, IDC_BAND_ON_FIELD)) {
        const uint32_t field = SelectedField(dialog);
        if (field == kNoFieldId) {
            app::ErrorReportRecord report;
            report.status = report.messageId = IDS_MSG_BAND_NO_FIELD;
            report.document = app::CurrentView().document;
            app::ReportError(&report);
            Refuse(dialog, IDC_BAND_ON_FIELD);
            return false;
        }
        band.breakValue = field;
        band.flags = static_cast<uint16_t>((band.flags & ~(kBandEveryN | kBandGrandSummary)) | kBandBreakField);
        return true;
    }
    if (Checked(dialog, IDC_BAND_ON_TABLE)) {
        // The break value is left alone here; BandDlgRun fills in the main table after the dialog
        // has closed.
        band.flags = static_cast<uint16_t>((band.flags & ~(kBandEveryN | kBandBreakField)) | kBandGrandSummary);
        return true;
    }
    app::ShowMessageId(IDS_MSG_GENERIC_ERROR, MB_ICONEXCLAMATION, {});
    return false;
}

// The heading chosen; false when none is (the other bits already changed).
bool TakeHeading(HWND dialog, BandEntry& band) {
    band.flags &= static_cast<uint16_t>(~kBandLevelMask);
    if (Checked(dialog, IDC_BAND_HEADING_LEFT)) band.flags |= kBandLeft;
    else if (Checked(dialog, IDC_BAND_HEADING_RIGHT)) band.flags |= kBandRight;
    else if (Checked(dialog, IDC_BAND_HEADING_SUMMARY))
        band.flags |= (band.flags & kBandMadeTrailing) ? kBandBottom : kBandTop;
    else {
        app::ShowMessageId(IDS_MSG_GENERIC_ERROR, MB_ICONEXCLAMATION, {});
        return false;
    }
    return true;
}

// The before or after choice must be stored ahead of TakeHeading, which reads kBandMadeTrailing to
// turn a summary heading into bottom or top.
void OnOk(HWND dialog, BandEntry& band) {
    if (!TakeBreak(dialog, band)) return;
    if (Checked(dialog, IDC_BAND_BEFORE)) band.flags &= static_cast<uint16_t>(~kBandMadeTrailing);
    else if (Checked(dialog, IDC_BAND_AFTER)) band.flags |= kBandMadeTrailing;
    if (!TakeHeading(dialog, band)) return;
    if (Checked(dialog, IDC_BAND_NEW_PAGE)) band.flags |= kBandNewPage;
    else band.flags &= static_cast<uint16_t>(~kBandNewPage);
    EndDialog(dialog, IDOK);
}

void OnCommand(HWND dialog, BandRequest& r, int id, int code) {
    switch (id) {
    case IDC_BAND_ON_FIELD: Command(dialog, IDC_BAND_TABLES, CBN_SELCHANGE); break;
    case IDC_BAND_COUNT:
        // Typing a count is taken as choosing the every-N break, just as picking a field below
        // chooses the field break.
        if (code == EN_CHANGE) CheckBreak(dialog, IDC_BAND_EVERY);
        break;
    case IDC_BAND_TABLES:
        if (code == CBN_SELCHANGE) FillFields(dialog, *r.band);
        break;
    case IDC_BAND_FIELDS:
        if (code == LBN_SELCHANGE && SelectedField(dialog) != kNoFieldId)
            CheckBreak(dialog, IDC_BAND_ON_FIELD);
        break;
    case IDOK: OnOk(dialog, *r.band); break;
    case IDCANCEL: EndDialog(dialog, 0); break;
    default: break;
    }
}

LRESULT BandDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OnInit(dialog, reinterpret_cast<BandRequest*>(lParam)); return 1;
    case WM_COMMAND:
        if (BandRequest* r = Request(dialog)) OnCommand(dialog, *r, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DRAWITEM: DlgDrawListItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return 1;
    case WM_MEASUREITEM: DlgGetItemFontHeight(dialog, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); return 1;
    case WM_DESTROY:
        // Windows expects a window's properties to be removed before the window is gone.
        RemovePropA(dialog, app::PropName(app::kAtomBeepCounter));
        RemovePropA(dialog, kBandProp);
        return 0;
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK BandDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(BandDlgHandler, dialog, message, wParam, lParam);
}

}  // namespace band_dialog

int BandDlgRun(views::BandEntry* band, uint16_t mainTable) {
    using namespace band_dialog;
    if (!band) return 0;
    BandRequest request{band, FirstTable(*band, mainTable)};
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_BAND,
                                                                 app::AppGetOwnerWindow(), BandDlgProc,
                                                                 reinterpret_cast<LPARAM>(&request));
    // Covers Cancel, which ends the dialog with 0, as well as a dialog that could not be created.
    if (result != IDOK) return 0;
    // Puts the main table in the low half, where the every-N break keeps its count: 0x00030007
    // with main table 2 becomes 0x00030002.
    if (band->flags & views::kBandGrandSummary) band->breakValue = (band->breakValue & 0xFFFF0000u) | mainTable;
    return 1;
}

bool BandDlgRunForCurrentView(views::BandEntry* band) {
    const uint16_t table = app::Neighbour().views->LayoutMainTable(app::CurrentView().layoutHandle);
    // A layout that reports main table 0 falls back to table 1.
    return BandDlgRun(band, table ? table : 1) == 1;
}

}  // namespace pbx

/*
 * Asks in a modal dialog what a copied view takes with it and packs the answer into one int.
 * DlgCopyViewOptions keeps a CopyViewRun on its stack and publishes it through Running(),
 * InitDialog fills the combo according to the installed facts, and on OK the dialog procedure
 * writes the packed options into that run. Cancel leaves the result at 0.
 */
#include "copy_view_options.h"

#include "VLMRES_ids.h"
#include "app_services.h"
#include "app_state.h"
#include "dialog_classes.h"
#include "dialog_kit.h"
#include "list_fill.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace {

constexpr int kKindCombo = 400, kWithChoice = 420, kWhole = 450, kPart = 451;
// The kinds the combo offers: strings 713..710 for mask bits 1..4.
constexpr uint32_t kAllKinds = 0xDF, kNoThirdKind = 0xD7, kOffPathKinds = 0xD3;

CopyViewFacts& Facts() {
    static CopyViewFacts facts;
    return facts;
}

bool HasRecordState() {
    return Facts().hasRecordState ? Facts().hasRecordState() : app::CurrentView().view != nullptr;
}
bool HasOffPathFields() { return Facts().hasOffPathFields && Facts().hasOffPathFields(); }

struct CopyViewRun {
    int result = 0;
};

// The run of the dialog now open. The procedure is started with an lParam of 0, so this pointer is
// its way to the result.
CopyViewRun*& Running() {
    static CopyViewRun* run = nullptr;
    return run;
}

// Item data (string 710..713) -> the kind number in the options (4..1).
unsigned KindOf(LRESULT stringId) {
    return stringId >= 710 && stringId <= 713 ? static_cast<unsigned>(714 - stringId) : 0;
}

void InitDialog(HWND dialog) {
    CheckRadioButton(dialog, kWhole, kPart, kWhole);
    CheckDlgButton(dialog, kWithChoice, BST_UNCHECKED);
    const bool offPath = HasOffPathFields();
    // Off-path fields outrank the record state. 0xDF offers all four kinds, 0xD7 clears bit 3
    // (string 711), and 0xD3 clears bits 2 and 3 (strings 712 and 711).
    uint32_t mask = HasRecordState() && !offPath ? kAllKinds : kNoThirdKind;
    if (offPath) mask = kOffPathKinds;
    HWND combo = GetDlgItem(dialog, kKindCombo);
    ListFillFlagStrings(combo, mask);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    // The drop-down shows every kind.
    RECT r{};
    GetWindowRect(combo, &r);
    const int edit = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    const int item = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    // A combo's window height includes its dropped list: with four kinds this is the edit field
    // plus six item heights.
    SetWindowPos(combo, nullptr, 0, 0, r.right - r.left, edit + (count + 2) * item,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EnableWindow(combo, FALSE);
}

unsigned Options(HWND dialog) {
    const bool withChoice = IsDlgButtonChecked(dialog, kWithChoice) == BST_CHECKED;
    unsigned options = withChoice ? kCopyViewWithChoice : 0;
    if (IsDlgButtonChecked(dialog, kWhole) == BST_CHECKED) options |= kCopyViewWhole;
    HWND combo = GetDlgItem(dialog, kKindCombo);
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // The kind stays below the option bits, so adding cannot disturb them: item data 712 adds 2.
    // The selection of a disabled combo is ignored.
    if (withChoice && at >= 0) options += KindOf(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    return options;
}

INT_PTR CALLBACK CopyViewOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DlgHandleHelp(dialog, message, wParam, lParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG: InitDialog(dialog); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // Whole view with the second kind gives (0xC002 << 16) + 1 = 0xC0020001, which is
            // negative as an int, so a caller must test for non-zero rather than for a positive
            // value.
            if (Running()) Running()->result = static_cast<int>((Options(dialog) << 16) + 1);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kWithChoice:
            EnableWindow(GetDlgItem(dialog, kKindCombo), IsDlgButtonChecked(dialog, kWithChoice) == BST_CHECKED);
            return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

}  // namespace

void DlgInstallCopyViewFacts(const CopyViewFacts& facts) { Facts() = facts; }

int DlgCopyViewOptions(int templateId, HWND owner) {
    if (!app::CurrentView().layout || !app::CurrentView().document) return 0;
    CopyViewRun run;
    CopyViewRun* outer = Running();
    Running() = &run;
    app::Neighbour().dialogs->DlgBoxParam(app::App().resources, templateId, owner, CopyViewOptionsProc, 0);
    // Putting the outer run back lets a dialog opened inside another one return without cutting
    // the first off from its result.
    Running() = outer;
    return run.result;
}

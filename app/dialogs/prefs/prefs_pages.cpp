/*
 * Two child pages and one modal sub-dialog turn stored settings into check boxes, combos and
 * folder texts, and turn them back when the container sends OK or save as defaults.
 * PrefsPage::OnCommand recognises that message and calls the derived page's Apply, which reads the
 * controls afresh. Both pages prefer the current view or document as the source of the boxes it
 * covers and use the stored preferences otherwise. The folders sub-dialog writes only into the
 * General page's two strings, so its texts reach the store when that page is applied.
 */
#include "prefs_pages.h"

#include <cstdint>
#include <string>
#include <utility>

#include "app_state.h"
#include "message_box.h"
#include "platform/win_dialogs.h"
#include "platform/win_files.h"
#include "platform/win_user.h"
#include "pref_values.h"
#include "preferences.h"
#include "str_helpers.h"
#include "style_editor.h"
#include "neighbours.h"
#include "VLMRES_ids.h"
#include "view_context.h"

namespace app {

namespace {

constexpr int kSystemCombo = 60, kUnitCombo = 61;

// The unit systems' names; their ids in the combo's item data.
struct SystemName {
    int systemId;
    int nameId;
};
constexpr SystemName kSystems[] = {{kUnitSystemA, IDS_PREF_UNITS_METRIC}, {kUnitSystemB, IDS_PREF_UNITS_IMPERIAL}};

// The store works in DWORDs. Casting the fallback there and the result back keeps a negative value
// intact, so callers can compare the result with a signed marker.
int32_t Pref(int id, int32_t fallback) { return static_cast<int32_t>(GetPreference(id, static_cast<DWORD>(fallback))); }

// The Display page's boxes that a current view keeps in its option word.
struct ViewBit {
    int control;
    uint32_t bit;
};
// OnInitDialog reads the boxes through this table and ApplyToView writes them back through it, so
// one entry covers both directions. An option word of 0x0900 checks 63 and 62 and clears 35 and
// 22.
constexpr ViewBit kViewBits[] = {{63, 0x0800}, {62, 0x0100}, {35, 0x0400}, {22, 0x0001}};
constexpr uint32_t kViewRulers = 0x0001;
constexpr uint32_t kModeDesignBit = 0x0001, kModeGridBit = 0x0020;

}  // namespace

// The container's message carries no control handle and no notification code, which tells it from
// a click on a control that happens to have the same id. That click goes on to the base class.
BOOL PrefsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (lParam == 0 && HIWORD(wParam) == 0 && (id == IDOK || id == kPrefsSaveDefaults)) {
        Apply(id);
        return TRUE;
    }
    if (id == kPrefsStylesButton && HIWORD(wParam) == BN_CLICKED && lParam) {
        RunStyles();
        return TRUE;
    }
    return ASubDialog::OnCommand(wParam, lParam);
}

void PrefsPage::StartStylesButton() {
    if (HWND button = ::GetDlgItem(m_hWnd, kPrefsStylesButton)) ::EnableWindow(button, PrefsHaveView());
}

void PrefsPage::RunStyles() {
    if (!PrefsHaveView()) return;
    // The editor is modal over the whole preferences dialog.
    HWND container = ::GetParent(m_hWnd);
    // Disabling the container blocks input to its child pages too. It must be enabled again before
    // SetFocus below, because a disabled window can't take the focus.
    if (container) ::EnableWindow(container, FALSE);
    styles::EditDefaultStyle(CurrentView().document);
    if (container) ::EnableWindow(container, TRUE);
    HWND button = ::GetDlgItem(m_hWnd, kPrefsStylesButton);
    ::SetFocus(button ? button : m_hWnd);
}

bool PrefsPage::Checked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }

void PrefsPage::Check(int id, bool on) { ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED); }

BOOL PrefsDisplayPage::OnInitDialog() {
    ASubDialog::OnInitDialog();
    const uint16_t word = state_ && state_->viewSettings ? state_->viewSettings->unitWord : 0;
    const UnitChoice choice = UnitChoiceFromWord(word);
    HWND systems = ::GetDlgItem(m_hWnd, kSystemCombo);
    for (const SystemName& s : kSystems) {
        const std::string name = UtilLoadText(s.nameId).substr(0, 29);
        const LRESULT at = ::SendMessageA(systems, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // The item data and the selection need the position the combo reports, which a sorting
        // combo may choose itself. A negative result means the name was not added, so there is no
        // item to mark.
        if (at < 0) continue;
        ::SendMessageA(systems, CB_SETITEMDATA, static_cast<WPARAM>(at), s.systemId);
        if (s.systemId == choice.systemId) ::SendMessageA(systems, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    // FillUnits reads the system back from the combo, so this has to follow the loop that selects
    // it.
    FillUnits(true, word);
    const DisplayChecks c = DisplayChecksFromPreferences();
    const std::pair<int, bool> boxes[] = {{63, c.c63}, {62, c.c62}, {35, c.c35}, {22, c.c22}, {21, c.c21}, {20, c.c20},
                                          {31, c.c31}, {23, c.c23}, {33, c.c33}, {32, c.c32}, {34, c.c34}, {36, c.c36}};
    for (const auto& [id, on] : boxes) Check(id, on);
    // The view's own bits replace the preference values just put into these four boxes. The other
    // eight keep theirs.
    if (PrefsHaveView()) {
        const uint32_t options = Neighbour().views->ViewOptionWord(CurrentView().view);
        for (const ViewBit& b : kViewBits) Check(b.control, (options & b.bit) != 0);
    }
    StartStylesButton();
    return FALSE;
}

// An empty selection or any unexpected item data yields kUnitSystemA, so callers get one of the
// two known systems.
int PrefsDisplayPage::SystemId() const {
    const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kSystemCombo, CB_GETCURSEL, 0, 0);
    if (at < 0) return kUnitSystemA;
    return ::SendDlgItemMessageA(m_hWnd, kSystemCombo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0) == kUnitSystemB
               ? kUnitSystemB
               : kUnitSystemA;
}

// A combo position doubles as the unit index, both for the selection here and when Apply builds
// the unit word. The names must therefore stay in the order they are added.
void PrefsDisplayPage::FillUnits(bool keepWord, uint16_t word) {
    HWND units = ::GetDlgItem(m_hWnd, kUnitCombo);
    ::SendMessageA(units, CB_RESETCONTENT, 0, 0);
    const int system = SystemId();
    for (int i = 0; i < kUnitsPerSystem; ++i) {
        const std::string name = UtilLoadText(UnitNameId(system, i));
        ::SendMessageA(units, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    const int index = keepWord ? UnitChoiceFromWord(word).unitIndex : 0;
    ::SendMessageA(units, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

BOOL PrefsDisplayPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kSystemCombo && HIWORD(wParam) == CBN_SELCHANGE) {
        // A unit index of the old system means nothing in the new one, so the old choice is
        // dropped.
        FillUnits(false, 0);
        return TRUE;
    }
    if (LOWORD(wParam) == kPrefsControlsButton && HIWORD(wParam) == BN_CLICKED && lParam) {
        // The program's list of available controls; what the dialog answers
        // changes nothing here.
        if (ScriptHostServices* script = Neighbour().script) script->OleInsertControlRun(nullptr);
        return TRUE;
    }
    return PrefsPage::OnCommand(wParam, lParam);
}

void PrefsDisplayPage::ApplyToView() {
    ViewsServices* views = Neighbour().views;
    void* view = CurrentView().view;
    uint32_t options = views->ViewOptionWord(view);
    // Only the four listed bits change. With 35 alone checked, 0x0902 becomes 0x0402: 0x0800 and
    // 0x0100 go, 0x0400 comes in and 0x0002 passes through.
    for (const ViewBit& b : kViewBits) options = Checked(b.control) ? (options | b.bit) : (options & ~b.bit);
    views->ViewSetOptionWord(view, options);
    const uint32_t mode = views->ViewModeWord(view);
    // The rulers are switched only in a mode word with the design bit set and the grid bit clear.
    // In other modes the option bit is stored without touching them.
    if ((mode & kModeDesignBit) && !(mode & kModeGridBit)) views->ViewShowRulers(view, (options & kViewRulers) != 0);
    views->ViewSyncToolbar(kViewSyncToolBar);
    if (App().mainWindow) ::InvalidateRect(App().mainWindow, nullptr, TRUE);
}

// The view itself changes only on OK. The preferences and the unit word go through their helpers
// for both commands, which receive the command and haveView to decide what to store.
void PrefsDisplayPage::Apply(int commandId) {
    const bool haveView = PrefsHaveView();
    if (commandId == IDOK && haveView) ApplyToView();
    DisplayChecks c;
    c.c63 = Checked(63), c.c62 = Checked(62), c.c35 = Checked(35), c.c22 = Checked(22), c.c21 = Checked(21);
    c.c20 = Checked(20), c.c31 = Checked(31), c.c23 = Checked(23), c.c33 = Checked(33), c.c32 = Checked(32);
    c.c34 = Checked(34), c.c36 = Checked(36);
    ApplyDisplayPreferences(c, commandId, haveView, Neighbour().dialogs->StatusBarShown());
    const LRESULT unit = ::SendDlgItemMessageA(m_hWnd, kUnitCombo, CB_GETCURSEL, 0, 0);
    // Without a selected unit the word is built from the system's first one.
    const uint16_t word = UnitWordFromChoice(SystemId(), unit < 0 ? 0 : static_cast<int>(unit));
    ApplyUnitWord(word, commandId, haveView, state_ && state_->viewSettings ? &state_->viewSettings->unitWord : nullptr);
}

BOOL PrefsGeneralPage::OnInitDialog() {
    ASubDialog::OnInitDialog();
    Check(12, Pref(817, 0) != 0);
    // A position box has no setting of its own: it is checked when the stored value is something
    // other than the unset marker.
    Check(160, Pref(369, kPositionUnset) != kPositionUnset);
    Check(165, Pref(371, kPositionUnset) != kPositionUnset);
    Check(135, Pref(32705, 0) != 0);
    char folder[MAX_PATH + 1] = {};
    // A folder that can't be fetched leaves its string empty, and Apply then writes nothing for
    // it.
    if (AppGetProgramFolder(folder)) programFolder = folder;
    folder[0] = '\0';
    if (FileGetWorkDirectory(folder)) workFolder = folder;
    const uint16_t* word = state_ ? state_->optionWord : nullptr;
    // For example, the word 0x8402 checks 41 (its low two bits are 2) and 50 (0x0400 is set) but
    // leaves 80 clear.
    if (PrefsHaveView() && word) {
        Check(41, (*word & 3) == 2);
        Check(50, (*word & 0x0400) != 0);
        // Box 80 is inverted: it is checked while the bit is clear, just as preference 354 checks
        // it when zero.
        Check(80, (*word & 0x8000) == 0);
    } else {
        Check(41, (Pref(353, 1) & 3) == 2);
        Check(50, Pref(839, 1) != 0);
        Check(80, Pref(354, 0) == 0);
    }
    StartStylesButton();
    return FALSE;
}

BOOL PrefsGeneralPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kPrefsFoldersButton && HIWORD(wParam) == BN_CLICKED && lParam) {
        RunFolders();
        return TRUE;
    }
    return PrefsPage::OnCommand(wParam, lParam);
}

void PrefsGeneralPage::RunFolders() {
    HWND container = ::GetParent(m_hWnd);
    if (container) ::EnableWindow(container, FALSE);
    {
        PrefsFoldersDialog dialog(this);
        dialog.DoModal();
    }
    if (container) ::EnableWindow(container, TRUE);
    HWND button = ::GetDlgItem(m_hWnd, kPrefsFoldersButton);
    ::SetFocus(button ? button : m_hWnd);
}

// Folders, flags and positions are written for either command; only the last step depends on which
// one it was. An empty folder text is skipped, so clearing an edit keeps the stored folder.
void PrefsGeneralPage::Apply(int commandId) {
    if (!programFolder.empty()) AppWriteLanguageValue2(programFolder.c_str());
    if (!workFolder.empty()) AppWriteLanguageValue1(workFolder.c_str());
    PrefSetInt(817, Checked(12) ? 1 : 0);
    PrefSetInt(32705, Checked(135) ? 1 : 0);
    ApplyKeptPosition(Checked(160), 369, 370);
    ApplyKeptPosition(Checked(165), 371, 372);
    GeneralOptionChecks checks;
    checks.check41 = Checked(41);
    checks.check50 = Checked(50);
    checks.check80 = Checked(80);
    ApplyGeneralOptions(checks, state_ ? state_->optionWord : nullptr, PrefsHaveView(), commandId);
}

PrefsFoldersDialog::PrefsFoldersDialog(PrefsGeneralPage* page)
    : ADialog(kPrefsFoldersTemplate, page), page_(page) {}

BOOL PrefsFoldersDialog::OnInitDialog() {
    ADialog::OnInitDialog();
    ::SetDlgItemTextA(m_hWnd, kFoldersProgramEdit, page_->programFolder.c_str());
    ::SetDlgItemTextA(m_hWnd, kFoldersWorkEdit, page_->workFolder.c_str());
    cancelling_ = false;
    return TRUE;
}

bool PrefsFoldersDialog::CancelHasFocus() const {
    HWND focus = ::GetFocus();
    return focus && focus == ::GetDlgItem(m_hWnd, IDCANCEL);
}

int PrefsFoldersDialog::CheckEdit(int editId) {
    // Clicking Cancel moves the focus out of the edit before OnCancel can set cancelling_. The
    // focus test covers that gap, so a bad folder doesn't hold up a cancel.
    if (cancelling_ || CancelHasFocus()) return kFolderAccepted;
    char text[260] = {};
    ::GetDlgItemTextA(m_hWnd, editId, text, sizeof text);
    checked_ = text;
    report_ = ErrorReportRecord{};
    const int result = CheckFolderText(checked_, false, &report_);
    // The report names the checked text, which lives on in checked_.
    if (result == kFolderError) report_.msgArg1 = MsgArg::Text(checked_.c_str());
    return result;
}

void PrefsFoldersDialog::ShowError(int editId) {
    // Showing the report can take the focus and set off another focus-loss notification. The flag
    // makes OnEditLeft ignore it.
    reporting_ = true;
    ReportError(&report_);
    // The dialog may be gone by the time the report returns.
    if (::IsWindow(m_hWnd)) ::SetFocus(::GetDlgItem(m_hWnd, editId));
    reporting_ = false;
}

void PrefsFoldersDialog::OnEditLeft(int editId) {
    if (reporting_) return;
    // When CheckEdit returns early for a cancel, checked_ still holds the text of an earlier
    // check. The cancel tests are therefore repeated below before checked_ is used.
    int result = CheckEdit(editId);
    // A fixed drive's root becomes the current folder.
    if (editId == kFoldersProgramEdit && result == kFolderAccepted && !checked_.empty() && !cancelling_ &&
        !CancelHasFocus() && ::GetDriveTypeA(checked_.c_str()) == DRIVE_FIXED)
        result = kFolderExists;
    if (result == kFolderError) ShowError(editId);
    else if (result == kFolderExists && editId == kFoldersProgramEdit) ::SetCurrentDirectoryA(checked_.c_str());
}

BOOL PrefsFoldersDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if ((id == kFoldersProgramEdit || id == kFoldersWorkEdit) && HIWORD(wParam) == EN_KILLFOCUS) {
        OnEditLeft(id);
        return TRUE;
    }
    return ADialog::OnCommand(wParam, lParam);
}

void PrefsFoldersDialog::OnOK() {
    HWND focus = ::GetFocus();
    int result = kFolderAccepted;
    // Enter triggers OK without moving the focus, so the edit being typed in hasn't been checked
    // yet. An edit without the focus was checked when it lost it and is skipped.
    for (const auto& [edit, other] : {std::pair{kFoldersProgramEdit, kFoldersWorkEdit},
                                      std::pair{kFoldersWorkEdit, kFoldersProgramEdit}}) {
        if (focus != ::GetDlgItem(m_hWnd, edit)) continue;
        result = CheckEdit(edit);
        if (result == kFolderError) {
            // Leaving the edit makes its own check report the error and
            // take the focus back; the dialog stays open.
            ::SetFocus(::GetDlgItem(m_hWnd, other));
            return;
        }
        if (result == kFolderExists && edit == kFoldersProgramEdit) ::SetCurrentDirectoryA(checked_.c_str());
    }
    char text[260] = {};
    ::GetDlgItemTextA(m_hWnd, kFoldersProgramEdit, text, sizeof text);
    page_->programFolder = text;
    ::GetDlgItemTextA(m_hWnd, kFoldersWorkEdit, text, sizeof text);
    page_->workFolder = text;
    EndDialog(IDOK);
}

void PrefsFoldersDialog::OnCancel() {
    // The focus-loss checks accept everything from here on.
    cancelling_ = true;
    EndDialog(IDCANCEL);
}

}  // namespace app

/*
 * Runs the Database page, its per-type sub-pages and the Password page with one class, told apart
 * by kind_ and by whether the state already has a page. Edits collect in the entries of a shared
 * PrefsTablePageState: choosing another table first keeps the shown controls, then shows the new
 * table's entry. On OK the page walks over its tables and hands the differences to the engine, the
 * table flags, the registry and the document. The page that first claimed the state clears it when
 * its window is destroyed, while sub-pages only borrow it.
 */
#include "prefs_table_pages.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

#include "app_state.h"
#include "document_records.h"
#include "driver_interface.h"
#include "error_report.h"
#include "list_fill.h"
#include "locale_settings.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "qengine.h"
#include "table_open_steps.h"
#include "view_context.h"
#include "VLMRES_ids.h"
#include "vlmrexpr.h"

namespace app {

namespace {

// This is also the length limit in the stored form, whose first byte is a length followed by the
// password's bytes.
constexpr int kMaxPasswordText = 16;
constexpr char kShownStoredPassword[] = "        ";  // shown for a stored password
constexpr SlotWord kEngineReadPassword = 1, kEngineWritePassword = 2;
constexpr SlotWord kPropertyRemote = 9;
constexpr int kComboSelChange = 1, kComboCloseUp = 8, kComboSelEndOk = 9;
constexpr int kEditChange = 0x300, kEditKillFocus = 0x200;
constexpr int kLocaleControl = 132, kLocaleDependent = 126;
constexpr int kParadoxRadioOn = 210, kParadoxRadioOff = 211;
constexpr int kIndexCombo = 200, kFieldList = 201, kChosenList = 202;
constexpr int kIndexButton206 = 206, kIndexButton207 = 207, kChosenButton204 = 204, kChosenButton205 = 205;
// The order 81, 83, 82 is shared with kOptionValues and with the small option arrays built in the
// methods below. Changing it in one place would store a box under another box's name.
constexpr int kOptionChecks[3] = {81, 83, 82};
constexpr int kOptionsKey = IDS_SQL_KEY;
constexpr int kOptionValues[3] = {IDS_SQL_READONLY_VALUE, IDS_PREF_DRIVER_OPTION_2, IDS_PREF_DRIVER_OPTION_3};
constexpr int kParadoxPreference = IDS_PREF_PARADOX_OPTION;
constexpr int kMsgWritePasswordFailed = IDS_PREF_WRITE_PASSWORD_IN_USE, kMsgGeneralFailure = -9999;
constexpr int kMsgParadoxOption = -9880;
constexpr int kMsgCompactFailed = -9897;
constexpr int kStatusSharing = -5000;
constexpr uint16_t kReadOnlyMark = 0x8000;
constexpr uint32_t kFieldsOfTable = 0x2F0;
constexpr UINT kCommandPrivileges = 1029;

// The types whose tables carry engine passwords: the three of DbaseType and type 2.
bool PasswordType(int32_t type) { return type == 1 || type == 2 || type == 7 || type == 9; }
bool DbaseType(int32_t type) { return type == 1 || type == 7 || type == 9; }

DocumentRecord* Document() { return PrefsHaveView() ? CurrentView().document : nullptr; }

// Table ids start at 1, so id 1 is entry 0. Zero, an id past the count and a missing document all
// give null.
TableRecord* Table(DocumentRecord* doc, uint16_t id) {
    return doc && id >= 1 && id <= doc->tableCount && doc->tables ? doc->tables[id - 1] : nullptr;
}

const DataSourceTypeRecord* TypeRecord(const TableRecord* t) {
    const EngineLink& link = Engine();
    return t && link.types && t->typeIndex < link.typeCount ? &link.types[t->typeIndex] : nullptr;
}

bool HasDriverOptions(const TableRecord* t) {
    const DataSourceTypeRecord* r = TypeRecord(t);
    return r && r->libraryKind == 1;
}

// A table with the read-only mark counts as shared even when bit 0 of its flags is clear.
bool TableShared(const TableRecord* t) { return (t->accessMarks & kReadOnlyMark) || (t->tableFlags & 1); }

// The high byte of the flags holds a table id and bit 0 the shared flag: 0x0301 is a shared table
// that refers to table 3.
uint8_t AliasOf(const TableRecord* t) { return static_cast<uint8_t>(t->tableFlags >> 8); }

void MarkChanged(DocumentRecord* doc) { doc->changedFlags |= 0x01; }

// A stored form holds a password (not unset, not the empty-check mark).
bool Stored(const uint8_t* password) { return password[0] != 0 && password[0] != kPrefsEmptyPasswordMark; }

HWND Ctl(HWND window, int id) { return window ? ::GetDlgItem(window, id) : nullptr; }
bool IsChecked(HWND window, int id) { return ::IsDlgButtonChecked(window, id) == BST_CHECKED; }
void SetCheck(HWND window, int id, bool on) {
    if (Ctl(window, id)) ::CheckDlgButton(window, id, on ? BST_CHECKED : BST_UNCHECKED);
}
void Enable(HWND window, int id, bool on) {
    if (HWND c = Ctl(window, id)) ::EnableWindow(c, on ? TRUE : FALSE);
}
bool HasText(HWND window, int id) { return Ctl(window, id) && ::GetWindowTextLengthA(Ctl(window, id)) > 0; }
// ShowPassword resets this flag after setting its text, so it tells what the user typed from the
// blanks shown for a stored password.
bool Modified(HWND window, int id) { return Ctl(window, id) && ::SendMessageA(Ctl(window, id), EM_GETMODIFY, 0, 0); }

// The edit shows a stand-in for a stored password, never the password.
void ShowPassword(HWND window, int id, bool stored) {
    HWND edit = Ctl(window, id);
    if (!edit) return;
    ::SetWindowTextA(edit, stored ? kShownStoredPassword : "");
    ::SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
}

// The engine's stored form of one of the table's passwords (zeros when it
// has none or the table is not open).
void ReadEnginePassword(TableRecord* t, SlotWord which, uint8_t* out) {
    // Clearing first means that a closed table or a failed read looks the same as no password.
    std::memset(out, 0, kPrefsStoredPasswordSize);
    if (!TableIsOpen(t)) return;
    uint8_t value[kTablePasswordMax] = {};
    if (XGetPassword(t->engineTable, which, reinterpret_cast<SlotWord>(value)) == 0)
        std::memcpy(out, value, kPrefsStoredPasswordSize);
    // The local copy is wiped as soon as it is no longer needed, whether or not the read
    // succeeded.
    PrefsTablePageState::SecureWipe(value, sizeof value);
    // A stored form longer than the 16 bytes it can hold is not a password.
    if (out[0] > kMaxPasswordText && out[0] != kPrefsEmptyPasswordMark) std::memset(out, 0, kPrefsStoredPasswordSize);
}

bool EmptyPassword(const uint8_t* v) { return v[0] == 0 || v[0] == kPrefsEmptyPasswordMark; }

// Hands the engine a password that differs from the one it holds; an
// unchanged one is not written again (a new table password rewrites the
// table file).
int SetEnginePassword(TableRecord* t, SlotWord which, const uint8_t* value) {
    uint8_t held[kPrefsStoredPasswordSize];
    ReadEnginePassword(t, which, held);
    // Zeros and the empty mark both mean no password but differ as bytes, so they are compared by
    // meaning before the byte comparison.
    const bool same = (EmptyPassword(held) && EmptyPassword(value)) ||
                      std::memcmp(held, value, kPrefsStoredPasswordSize) == 0;
    PrefsTablePageState::SecureWipe(held, sizeof held);
    if (same) return 0;
    return XSetPassword(t->engineTable, which, reinterpret_cast<SlotWord>(value), 0);
}

}  // namespace

// The type code decides first and the driver's library kind last. Type 14 is caught in between, so
// it gets no sub-page even if its library kind is 1. Zero tells CreateSubPage that there is
// nothing to create.
int PrefsSubPageTemplate(uint32_t typeCode, int typeIndex) {
    if (DbaseType(static_cast<int32_t>(typeCode))) return kPrefsDbaseSubPage;
    if (typeCode == 2) return kPrefsParadoxSubPage;
    if (typeCode == kTypeCodeGroupware1 || typeCode == kTypeCodeGroupware2) return kPrefsGroupwareSubPage;
    if (typeCode == 14) return 0;
    const EngineLink& link = Engine();
    if (link.types && typeIndex >= 0 && static_cast<uint32_t>(typeIndex) < link.typeCount &&
        link.types[typeIndex].libraryKind == 1)
        return kPrefsDriverSubPage;
    return 0;
}

// Checks a newly typed password and stores its encoded form in the state. The result is 1 when
// there was nothing to check or the text was accepted, and 0 when it was refused, in which case
// the stored form stays as it was.
int PrefsCheckPassword(PrefsTablePageState* state) {
    if (!state) return 1;
    // Either page's state may be passed in; the passwords live in the one it links to.
    state = state->passwordState;
    if (!state || !state->shown || state->kind != 1) return 1;
    HWND w = state->shown;
    PrefsTableEntry* entry = state->Current();
    int edit = 0;
    uint8_t* target = nullptr;
    // One edit is handled per call, in the order write, read, document. It must have been typed in
    // and its box must be checked, so an edit that still shows the blanks is left alone.
    if (entry && Modified(w, kPrefsWritePasswordEdit) && IsChecked(w, kPrefsWriteCheck)) {
        edit = kPrefsWritePasswordEdit;
        target = entry->writePassword;
    } else if (entry && Modified(w, kPrefsReadPasswordEdit) && IsChecked(w, kPrefsReadCheck)) {
        edit = kPrefsReadPasswordEdit;
        target = entry->readPassword;
    } else if (Modified(w, kPrefsDocPasswordEdit) && IsChecked(w, kPrefsDocPasswordCheck)) {
        edit = kPrefsDocPasswordEdit;
        target = state->documentPassword;
    }
    if (!edit) return 1;
    HWND control = Ctl(w, edit);
    char text[kMaxPasswordText + 1] = {};
    ::GetWindowTextA(control, text, sizeof text);
    // Refusing selects the text and asks for the focus back by a posted message, so that a focus
    // change still under way finishes first. Clearing the modify flag keeps the refused text from
    // being checked again until the user types.
    auto refuse = [&](bool restore) {
        // The edit goes back to what it showed before: blanks if a password is stored, else
        // nothing.
        if (restore) ShowPassword(w, edit, target[0] != 0);
        ::SendMessageA(control, EM_SETSEL, 0, -1);
        ::PostMessageA(w, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
        ::SendMessageA(control, EM_SETMODIFY, FALSE, 0);
        PrefsTablePageState::SecureWipe(text, sizeof text);
        return 0;
    };
    FilesServices* files = Neighbour().files;
    if (!files || !files->PasswordDialogVerify(text)) return refuse(true);
    // An empty text passes without touching the stored form. KeepShown later marks a read password
    // left empty while its box is checked.
    if (text[0]) {
        uint8_t* encoded = files->AccessEncodePassword(text);
        if (!encoded) {
            refuse(false);
            FatalMessageBox(3);
            return 0;
        }
        // The encoder's buffer belongs to this function once returned, so it is copied, wiped and
        // freed here.
        std::memcpy(target, encoded, kPrefsStoredPasswordSize);
        PrefsTablePageState::SecureWipe(encoded, kPrefsStoredPasswordSize);
        MemFree(encoded);
    }
    PrefsTablePageState::SecureWipe(text, sizeof text);
    ::SendMessageA(control, EM_SETMODIFY, FALSE, 0);
    return 1;
}

PrefsTablePage::PrefsTablePage(CWnd* parent, PrefsDialogState* dialogState, UINT templateId,
                               PrefsTablePageState* state, int kind)
    : PrefsPage(templateId, parent, dialogState), ts_(state), kind_(kind) {
    // The first page built over a state owns it. Sub-pages get the same state but find the place
    // taken, so their destruction leaves it alone.
    if (ts_ && !ts_->pageObject) ts_->pageObject = this;
}

BOOL PrefsTablePage::OnInitDialog() {
    ASubDialog::OnInitDialog();
    if (!PrefsHaveView() || !ts_) {
        ::EnableWindow(m_hWnd, FALSE);
        return FALSE;
    }
    if (kind_ == 1) {
        // While the main window carries this property, the privileges command can't be started
        // from here.
        if (::GetPropA(App().mainWindow, "FSPrivsActive")) Enable(m_hWnd, kPrefsPrivilegesButton, false);
        StartPasswordPage();
    } else if (!ts_->page) {
        StartDatabasePage();
    } else {
        StartSubPage();
    }
    return TRUE;
}

void PrefsTablePage::StartPasswordPage() {
    DocumentRecord* doc = Document();
    // With shown equal to page, ShowCurrent fills this window's own controls and creates no
    // sub-page.
    ts_->shown = ts_->page = m_hWnd;
    ts_->entries.assign(doc->tableCount, PrefsTableEntry{});
    // The document's password is kept like the others, length first and bytes after it. A length
    // of 20 would be cut to 16 here.
    ts_->documentPassword[0] = std::min<uint8_t>(doc->passwordLength, kMaxPasswordText);
    std::memcpy(ts_->documentPassword + 1, doc->password, sizeof doc->password);
    if (Ctl(m_hWnd, kPrefsDocPasswordEdit)) {
        // Only someone who may change the design replaces its password.
        PrivilegeServices* rights = Neighbour().privileges;
        // The edit is open when there is no privilege service, when the design has no password, or
        // when it is already unlocked.
        const bool mayChange = !rights || !rights->HasDesignPassword(doc) || rights->DesignUnlocked(doc);
        Enable(m_hWnd, kPrefsDocPasswordEdit, mayChange);
        Enable(m_hWnd, kPrefsDocPasswordCheck, mayChange);
        SetCheck(m_hWnd, kPrefsDocPasswordCheck, ts_->documentPassword[0] != 0);
        ::SendDlgItemMessageA(m_hWnd, kPrefsDocPasswordEdit, EM_LIMITTEXT, kMaxPasswordText, 0);
        ShowPassword(m_hWnd, kPrefsDocPasswordEdit, ts_->documentPassword[0] != 0);
        ::SendDlgItemMessageA(m_hWnd, kPrefsDocPasswordEdit, EM_SETSEL, 0, -1);
    }
    for (uint16_t i = 1; i <= doc->tableCount; ++i) {
        TableRecord* t = Table(doc, i);
        PrefsTableEntry& e = ts_->entries[i - 1u];
        // A missing table keeps its default entry, so entry i - 1 still belongs to table i.
        if (!t) continue;
        e.tableType = static_cast<int32_t>(t->dataSourceType);
        if (!PasswordType(e.tableType)) continue;
        e.readOnly = (t->accessMarks & kReadOnlyMark) != 0;
        e.shared = TableShared(t);
        ReadEnginePassword(t, kEngineReadPassword, e.readPassword);
        // Any nonzero first byte counts as protection, including the empty mark. Such a table gets
        // a checked box beside an empty edit.
        e.readProtection = e.readPassword[0] != 0;
        ReadEnginePassword(t, kEngineWritePassword, e.writePassword);
        e.writeProtection = e.writePassword[0] != 0;
    }
    ::SendDlgItemMessageA(m_hWnd, kPrefsReadPasswordEdit, EM_LIMITTEXT, kMaxPasswordText, 0);
    ::SendDlgItemMessageA(m_hWnd, kPrefsWritePasswordEdit, EM_LIMITTEXT, kMaxPasswordText, 0);
    HWND combo = Ctl(m_hWnd, kPrefsTableCombo);
    ListFillTables(doc, combo, kTablesFirstOfAlias);
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    ShowCurrent();
}

void PrefsTablePage::StartDatabasePage() {
    DocumentRecord* doc = Document();
    ts_->page = m_hWnd;
    // A null shown differs from page, which makes ShowCurrent below create and show the first
    // table's sub-page.
    ts_->shown = nullptr;
    ts_->entries.assign(doc->tableCount, PrefsTableEntry{});
    for (int k = 0; k < 3; ++k) {
        // The order must match kOptionValues, since k indexes both.
        int32_t* option[3] = {&ts_->option81, &ts_->option83, &ts_->option82};
        *option[k] = static_cast<int32_t>(RegGetIntById(kOptionsKey, kOptionValues[k], 0));
    }
    ts_->paradoxOption = static_cast<int32_t>(GetPreference(kParadoxPreference, 0));
    for (uint16_t i = 1; i <= doc->tableCount; ++i) {
        TableRecord* t = Table(doc, i);
        if (!t) continue;
        PrefsTableEntry& e = ts_->entries[i - 1u];
        e.tableType = static_cast<int32_t>(t->dataSourceType);
        e.subPageTemplate = PrefsSubPageTemplate(t->dataSourceType, static_cast<int>(t->typeIndex));
    }
    HWND combo = Ctl(m_hWnd, kPrefsTableCombo);
    ListFillTables(doc, combo, kTablesFirstOfAlias);
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    ShowCurrent();
}

void PrefsTablePage::StartSubPage() {
    PrefsTableEntry* e = ts_->Current();
    // CreateSubPage has set currentTable to the table this sub-page is for, which need not be the
    // one chosen in the combo.
    TableRecord* t = Table(Document(), ts_->currentTable);
    if (!e || !t) return;
    if (DbaseType(e->tableType) && Ctl(m_hWnd, kLocaleControl)) {
        const char* language = Locale().language;
        // Control 126 stays visible only for the language codes ENU and ENG, in upper or lower
        // case.
        const bool english = strcasecmp(language, "ENU") == 0 || strcasecmp(language, "ENG") == 0;
        if (!english) {
            ::ShowWindow(Ctl(m_hWnd, kLocaleDependent), SW_HIDE);
            Enable(m_hWnd, kLocaleDependent, false);
        }
    }
    if (PasswordType(e->tableType)) {
        // The Database page doesn't read these at its own start. Loading them here means that a
        // table whose sub-page is first created on OK starts from its current values and is
        // applied without a change.
        e->readOnly = (t->accessMarks & kReadOnlyMark) != 0;
        e->shared = TableShared(t);
        e->property9 = docopen::TblIsRemoteSql(TableIsOpen(t) ? t->engineTable : nullptr);
    }
}

void PrefsTablePage::CreateSubPage(uint16_t table) {
    PrefsTableEntry& e = ts_->entries[table - 1u];
    // A second call for the same table does nothing, so the values already in its controls survive
    // switching back and forth.
    if (e.subPage || !e.subPageTemplate || e.subPageObject) return;
    const uint16_t kept = ts_->currentTable;
    // Creating the window runs StartSubPage, which looks up its table through currentTable. The
    // old value is put back at the end so that the user's choice stands.
    ts_->currentTable = table;
    auto* sub = new PrefsTablePage(this, state_, static_cast<UINT>(e.subPageTemplate), ts_, 0);
    if (sub->Create(static_cast<UINT>(e.subPageTemplate), this)) {
        e.subPage = sub->m_hWnd;
        e.subPageObject = sub;
        // The combo's box is converted from screen to page coordinates, and the sub-page goes 15
        // pixels below it: a bottom edge of 40 puts it at 55.
        RECT box{};
        ::GetWindowRect(Ctl(m_hWnd, kPrefsTableCombo), &box);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&box), 2);
        ::SetWindowPos(e.subPage, nullptr, 0, box.bottom + 15, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
    } else {
        // The entry was not filled in, so a later call can try again.
        delete sub;
    }
    ts_->currentTable = kept;
}

void PrefsTablePage::ShowCurrent() {
    // From here on Current() means the new table, so anything worth keeping from the old one must
    // have been stored by KeepShown before.
    ts_->currentTable = ListChosenTable(Ctl(ts_->page, kPrefsTableCombo));
    PrefsTableEntry* e = ts_->Current();
    if (!e) return;
    // This is the Database page's case, where each table has a window of its own. A type without a
    // sub-page leaves shown null, and there is nothing more to fill.
    if (ts_->shown != ts_->page) {
        if (ts_->shown) ::ShowWindow(ts_->shown, SW_HIDE);
        CreateSubPage(ts_->currentTable);
        ts_->shown = e->subPage;
        if (!ts_->shown) return;
        ::ShowWindow(ts_->shown, SW_SHOW);
    }
    HWND w = ts_->shown;
    const DataSourceTypeRecord* type = TypeRecord(Table(Document(), ts_->currentTable));
    if (DbaseType(e->tableType)) {
        // The button stays off once a compaction is requested, because the work itself waits for
        // OK.
        Enable(w, kPrefsCompactButton, type && type->dbaseCap352 && !e->compactRequested && !e->readOnly);
    } else if (e->tableType == 2) {
        if (Ctl(w, kParadoxRadioOn) && Ctl(w, kParadoxRadioOff)) {
            SetCheck(w, kParadoxRadioOn, ts_->paradoxOption != 0);
            SetCheck(w, kParadoxRadioOff, ts_->paradoxOption == 0);
        }
        TableRecord* t = Table(Document(), ts_->currentTable);
        int32_t count = 0;
        char* names = nullptr;
        // The engine returns a count and one block of names, each ending in a zero byte. For two
        // names A and BC the loop reads at offset 0 and then at offset 2. The block is freed once
        // the combo has been filled.
        if (TableIsOpen(t) && Ctl(w, kIndexCombo) &&
            XGetSecondaryIndexes(t->engineTable, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(&names)) ==
                0 &&
            names) {
            HWND combo = Ctl(w, kIndexCombo);
            ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
            const char* at = names;
            for (int32_t n = 0; n < count; ++n, at += std::strlen(at) + 1)
                ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(at));
            Enable(w, kIndexButton206, false);
            if (count) ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
            else Enable(w, kIndexButton207, false);
            dfreeGFixed(names);
        }
        if (Ctl(w, kFieldList)) {
            ListFillFields(Document(), ts_->currentTable, w, kFieldList, kFieldsOfTable);
            ::SendDlgItemMessageA(w, kFieldList, LB_SETCURSEL, 0, 0);
        }
        const bool chosen = Ctl(w, kChosenList) && ::SendDlgItemMessageA(w, kChosenList, LB_GETCOUNT, 0, 0) > 0;
        if (chosen) ::SendDlgItemMessageA(w, kChosenList, LB_SETCURSEL, 0, 0);
        Enable(w, kChosenButton204, chosen);
        Enable(w, kChosenButton205, chosen);
    } else {
        // These types carry no engine passwords, so both edits and boxes are cleared and disabled.
        // The return below skips the shared, remote and password settings of the other types.
        for (int id : {kPrefsReadPasswordEdit, kPrefsWritePasswordEdit}) {
            ShowPassword(w, id, false);
            Enable(w, id, false);
        }
        for (int id : {kPrefsReadCheck, kPrefsWriteCheck}) {
            SetCheck(w, id, false);
            Enable(w, id, false);
        }
        Command(kPrefsReadCheck, BN_CLICKED, nullptr);
        Command(kPrefsWriteCheck, BN_CLICKED, nullptr);
        if (type && type->libraryKind == 1) {
            // The three options exist once in the state, so each driver table's sub-page shows the
            // same values.
            const int32_t options[3] = {ts_->option81, ts_->option83, ts_->option82};
            for (int k = 0; k < 3; ++k) SetCheck(w, kOptionChecks[k], options[k] != 0);
        }
        return;
    }
    const bool editable = !e->readOnly;
    Enable(w, kPrefsSharedCheck, editable);
    SetCheck(w, kPrefsSharedCheck, e->shared != 0);
    // The remote and local choice is open only for a data source type whose kindFlags are zero.
    const bool radios = editable && type && type->kindFlags == 0;
    Enable(w, kPrefsRemoteRadio, radios);
    Enable(w, kPrefsLocalRadio, radios);
    SetCheck(w, kPrefsRemoteRadio, e->property9 != 0);
    SetCheck(w, kPrefsLocalRadio, e->property9 == 0);
    const bool passwords = editable && type && type->dbaseCap380;
    Enable(w, kPrefsReadPasswordEdit, passwords);
    Enable(w, kPrefsReadCheck, passwords);
    ShowPassword(w, kPrefsReadPasswordEdit, Stored(e->readPassword));
    // Setting an edit's text raises its change notification, which sets the box by whether there
    // is text. The stored flag must come after that, or a table with an empty read password would
    // show an unchecked box.
    SetCheck(w, kPrefsReadCheck, e->readProtection != 0);
    // Setting a box by code sends no click, so the click handling is called directly.
    Command(kPrefsReadCheck, BN_CLICKED, nullptr);
    Enable(w, kPrefsWritePasswordEdit, passwords);
    Enable(w, kPrefsWriteCheck, passwords);
    ShowPassword(w, kPrefsWritePasswordEdit, Stored(e->writePassword));
    SetCheck(w, kPrefsWriteCheck, e->writeProtection != 0);
    // This comes last because OnWriteCheck decides the state of the read controls from both edits,
    // which must be filled by then.
    Command(kPrefsWriteCheck, BN_CLICKED, nullptr);
}

// Copies the shown controls into the current table's entry, so it has to run before currentTable
// moves on. A value whose control is not in the shown window stays as it was.
void PrefsTablePage::KeepShown() {
    HWND w = ts_->shown;
    PrefsTableEntry* e = ts_->Current();
    if (!w || !e) return;
    if (e->tableType == 2 && Ctl(w, kParadoxRadioOn)) ts_->paradoxOption = IsChecked(w, kParadoxRadioOn);
    if (!PasswordType(e->tableType)) {
        // Driver options go to the state rather than the entry, so a change made under one table
        // holds for the others.
        if (HasDriverOptions(Table(Document(), ts_->currentTable))) {
            int32_t* options[3] = {&ts_->option81, &ts_->option83, &ts_->option82};
            for (int k = 0; k < 3; ++k)
                if (Ctl(w, kOptionChecks[k])) *options[k] = IsChecked(w, kOptionChecks[k]);
        }
        return;
    }
    if (Ctl(w, kPrefsReadCheck)) {
        e->readProtection = IsChecked(w, kPrefsReadCheck);
        // Protection with an empty edit is stored as the mark alone, which keeps it apart from the
        // all-zero form of no protection.
        if (e->readProtection && !HasText(w, kPrefsReadPasswordEdit)) {
            std::memset(e->readPassword, 0, sizeof e->readPassword);
            e->readPassword[0] = kPrefsEmptyPasswordMark;
        }
    }
    if (Ctl(w, kPrefsWriteCheck)) e->writeProtection = IsChecked(w, kPrefsWriteCheck);
    if (Ctl(w, kPrefsSharedCheck)) e->shared = IsChecked(w, kPrefsSharedCheck);
    if (Ctl(w, kPrefsRemoteRadio)) e->property9 = IsChecked(w, kPrefsRemoteRadio);
}

// Read protection needs write protection: 192 and 106 follow 191.
void PrefsTablePage::OnWriteCheck() {
    HWND w = ts_->shown;
    // A refused password takes its check mark away and leaves the read controls as they are.
    if (!PrefsCheckPassword(ts_)) {
        SetCheck(w, kPrefsWriteCheck, false);
        return;
    }
    PrefsTableEntry* e = ts_->Current();
    // Either a text in the edit or a password already stored will do as write protection.
    const bool written = HasText(w, kPrefsWritePasswordEdit) || (e && Stored(e->writePassword));
    if (IsChecked(w, kPrefsWriteCheck) && written) {
        SetCheck(w, kPrefsReadCheck, HasText(w, kPrefsReadPasswordEdit));
        const bool editable = !(e && e->readOnly);
        Enable(w, kPrefsReadCheck, editable);
        Enable(w, kPrefsReadPasswordEdit, editable);
    } else {
        SetCheck(w, kPrefsReadCheck, false);
        Enable(w, kPrefsReadCheck, false);
        Enable(w, kPrefsReadPasswordEdit, false);
    }
}

// Runs the password check when the user moves on to another control of the dialog, then handles
// the matching box as if it had been clicked.
void PrefsTablePage::OnFocusLost(int id) {
    HWND edit = Ctl(ts_->shown, id);
    HWND to = ::GetFocus();
    if (!edit || to == edit) return;
    HWND active = ::GetActiveWindow();
    // If another window has become active, the user has only switched away, and no check is wanted
    // now.
    if (active != ts_->shown && active != ts_->page && active != ::GetParent(ts_->page)) return;
    // A move to OK or Cancel is not answered with a password check here.
    if (to && (::GetDlgCtrlID(to) == IDCANCEL || ::GetDlgCtrlID(to) == IDOK)) return;
    if (!PrefsCheckPassword(ts_)) return;
    const int check = id == kPrefsDocPasswordEdit ? kPrefsDocPasswordCheck
                      : id == kPrefsWritePasswordEdit ? kPrefsWriteCheck
                                                       : kPrefsReadCheck;
    Command(check, BN_CLICKED, nullptr);
}

// Notifications from controls end here, except that OK and Cancel also go on to the base class.
// The container's command has no control handle, so it passes through to PrefsPage, which calls
// Apply.
BOOL PrefsTablePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (lParam && ts_ && ts_->page && PrefsHaveView()) {
        Command(id, code, reinterpret_cast<HWND>(lParam));
        if (id != IDOK && id != IDCANCEL) return TRUE;
    }
    return PrefsPage::OnCommand(wParam, lParam);
}

void PrefsTablePage::Command(int id, int code, HWND) {
    HWND w = ts_->shown;
    if (id == kPrefsTableCombo) {
        if (code == kComboSelChange || code == kComboCloseUp || code == kComboSelEndOk) {
            // The order matters: KeepShown stores into the old table's entry, and ShowCurrent then
            // changes currentTable.
            KeepShown();
            ShowCurrent();
        }
        return;
    }
    if (id == kPrefsDocPasswordEdit || id == kPrefsReadPasswordEdit || id == kPrefsWritePasswordEdit) {
        if (code == kEditChange) {
            const int check = id == kPrefsDocPasswordEdit ? kPrefsDocPasswordCheck
                              : id == kPrefsReadPasswordEdit ? kPrefsReadCheck
                                                              : kPrefsWriteCheck;
            // The box follows the typing: the first character checks it and an emptied edit clears
            // it.
            SetCheck(w, check, HasText(w, id));
        } else if (code == kEditKillFocus) {
            OnFocusLost(id);
        }
        return;
    }
    if (code != BN_CLICKED) return;
    PrefsTableEntry* e = ts_->Current();
    switch (id) {
    case kPrefsDocPasswordCheck:
    case kPrefsReadCheck:
        // Checking a box can complete a password typed earlier. If that password is refused, the
        // box goes back to unchecked.
        if (!PrefsCheckPassword(ts_)) SetCheck(w, id, false);
        break;
    case kPrefsWriteCheck:
        OnWriteCheck();
        break;
    case kPrefsRemoteRadio:
    case kPrefsLocalRadio:
        if (e) e->property9 = IsChecked(w, kPrefsRemoteRadio);
        break;
    case kPrefsCompactButton:
        // The request is only noted and ApplyTable compacts on OK. The focus moves on before the
        // button is disabled, since a disabled control would keep it and leave the keyboard
        // without a target.
        if (e) e->compactRequested = 1;
        ::SendMessageA(::GetParent(w) ? ::GetParent(w) : w, WM_NEXTDLGCTL, 0, FALSE);
        Enable(w, kPrefsCompactButton, false);
        if (state_) state_->refreshView = true;
        break;
    case kPrefsPrivilegesButton: {
        // SendMessage returns only when the privileges command is finished, so the dialog stays
        // disabled for its whole run. It is enabled again before the focus returns to the button.
        HWND dialog = ::GetParent(ts_->page);
        ::EnableWindow(dialog, FALSE);
        ::SendMessageA(App().mainWindow, WM_COMMAND, kCommandPrivileges, 0);
        ::EnableWindow(dialog, TRUE);
        ::SetFocus(Ctl(ts_->page, kPrefsPrivilegesButton));
        break;
    }
    default:
        break;
    }
}

void PrefsTablePage::Apply(int commandId) {
    // Save as defaults stores nothing from these pages. Sub-pages stop here as well, because the
    // page that owns them applies every table itself.
    if (commandId != IDOK || !ts_ || !ts_->page || m_hWnd != ts_->page) return;
    DocumentRecord* doc = Document();
    if (!doc) return;
    if (!ts_->shown && kind_ == 1) return;
    // The shown controls are the only edits not yet in the entries, so they are stored before the
    // tables are applied.
    KeepShown();
    ShowCurrent();
    ApplyTables();
    if (kind_ == 0) {
        for (int k = 0; k < 3; ++k) {
            const int32_t options[3] = {ts_->option81, ts_->option83, ts_->option82};
            RegWriteUserNumber(kOptionsKey, kOptionValues[k], static_cast<DWORD>(options[k]));
        }
        // The message and the write happen only when the option differs from the stored
        // preference.
        if (static_cast<int32_t>(GetPreference(kParadoxPreference, 0)) != ts_->paradoxOption) {
            ShowMessageId(kMsgParadoxOption, MB_ICONSTOP, {});
            PrefSetInt(kParadoxPreference, static_cast<DWORD>(ts_->paradoxOption));
        }
        return;
    }
    // A disabled edit means the user may not change the design password, so the document's stays
    // untouched.
    if (Ctl(m_hWnd, kPrefsDocPasswordEdit) && ::IsWindowEnabled(Ctl(m_hWnd, kPrefsDocPasswordEdit))) {
        // An unchecked box removes the password: zeros give length 0 and clear the bytes below.
        if (!IsChecked(m_hWnd, kPrefsDocPasswordCheck)) std::memset(ts_->documentPassword, 0, kPrefsStoredPasswordSize);
        const uint8_t length = std::min<uint8_t>(ts_->documentPassword[0], kMaxPasswordText);
        // Length and bytes are compared before they are overwritten, so confirming the same
        // password doesn't mark the document as changed.
        const bool changed = doc->passwordLength != length ||
                             std::memcmp(doc->password, ts_->documentPassword + 1, sizeof doc->password) != 0;
        doc->passwordLength = length;
        std::memcpy(doc->password, ts_->documentPassword + 1, sizeof doc->password);
        doc->accessFlags |= 1u;
        if (changed) MarkChanged(doc);
    }
}

void PrefsTablePage::ApplyTables() {
    DocumentRecord* doc = Document();
    const HWND kept = ts_->shown;
    BeginWaitCursor();
    // The second bound keeps the index within the entries if their number and the table count
    // differ.
    for (uint16_t i = 1; i <= doc->tableCount && i <= ts_->entries.size(); ++i) ApplyTable(i, doc);
    EndWaitCursor();
    ts_->shown = kept;
}

void PrefsTablePage::ApplyTable(uint16_t i, DocumentRecord* doc) {
    TableRecord* t = Table(doc, i);
    PrefsTableEntry& e = ts_->entries[i - 1u];
    if (!t) return;
    // An alias refers to another table's id: table 3 with flags 0x0100 points to table 1. The
    // steps guarded by this flag are then left to table 1.
    const bool alias = AliasOf(t) != 0 && AliasOf(t) != i;
    if (kind_ == 0) {
        // A table the user never chose has no sub-page yet. Creating it loads the entry's current
        // values, and its controls tell the steps below which settings this type offers.
        CreateSubPage(i);
        ts_->shown = e.subPage;
    } else {
        // With no window, the lookups through w find nothing, so the Password page skips
        // compaction, the remote property and sharing.
        ts_->shown = nullptr;
    }
    HWND w = ts_->shown;
    const bool open = TableIsOpen(t);
    if (!alias && PasswordType(e.tableType) && !e.readOnly) {
        if (DbaseType(e.tableType) && Ctl(w, kPrefsCompactButton) && e.compactRequested && open) {
            if (const int status = XCompactTable(t->engineTable)) {
                ShowMessageId(kMsgCompactFailed, MB_ICONSTOP, {t->displayName, status});
            }
            int32_t count = -1;
            // The count is read again after the attempt, and -1 records that it could not be read.
            t->recordCount = XRecordCount(t->engineTable, reinterpret_cast<SlotWord>(&count), 0) == 0 ? count : -1;
        }
        // The property is sent only when it differs from what the open table reports, and the
        // document is marked only when the engine accepts it.
        if (Ctl(w, kPrefsRemoteRadio) && open && (e.property9 != 0) != docopen::TblIsRemoteSql(t->engineTable) &&
            XSetTableProperty(t->engineTable, kPropertyRemote, static_cast<SlotWord>(e.property9)) == 0) {
            MarkChanged(doc);
        }
        if (Ctl(w, kPrefsSharedCheck)) {
            for (uint16_t j = 1; j <= doc->tableCount && j <= ts_->entries.size(); ++j) {
                TableRecord* other = Table(doc, j);
                // The choice made for table i covers the table itself and those whose alias byte
                // names it. With i = 1, a table 3 with flags 0x0100 follows along.
                if (!other || ts_->entries[j - 1u].readOnly || (j != i && AliasOf(other) != i)) continue;
                if (TableShared(other) != (e.shared != 0)) {
                    MarkChanged(doc);
                    // Only bit 0 changes, so the alias byte survives: 0x0100 becomes 0x0101 when
                    // sharing is switched on.
                    other->tableFlags = static_cast<uint16_t>(e.shared ? other->tableFlags | 1 : other->tableFlags & ~1);
                }
            }
        }
        // The password controls are looked up on the page, because w is null while the Password
        // page is applied.
        if (Ctl(ts_->page, kPrefsWritePasswordEdit) && open) {
            // Clearing the form makes SetEnginePassword remove a password the engine still holds.
            // If it holds none, nothing is written.
            if (!e.writeProtection) std::memset(e.writePassword, 0, sizeof e.writePassword);
            const int status = SetEnginePassword(t, kEngineWritePassword, e.writePassword);
            if (status == kStatusSharing) ShowMessageId(kMsgWritePasswordFailed, MB_ICONSTOP, {t->displayName});
            else if (status) ShowMessageId(kMsgGeneralFailure, MB_ICONSTOP, {});
        }
        if (Ctl(ts_->page, kPrefsReadPasswordEdit) && open) {
            // Read protection goes when write protection does, the same rule OnWriteCheck applies
            // to the boxes.
            if (!e.readProtection || !e.writeProtection) std::memset(e.readPassword, 0, sizeof e.readPassword);
            SetEnginePassword(t, kEngineReadPassword, e.readPassword);
        }
    }
    // For driver tables without engine passwords, option 81 decides the shared bit. The document
    // is marked only for a table whose sharing differs from it.
    if (kind_ == 0 && !PasswordType(e.tableType) && HasDriverOptions(t) && TableShared(t) != (ts_->option81 != 0)) {
        MarkChanged(doc);
        t->tableFlags = static_cast<uint16_t>(ts_->option81 ? t->tableFlags | 1 : t->tableFlags & ~1);
    }
    if (kind_ == 0 && e.subPage) {
        auto* sub = static_cast<PrefsTablePage*>(e.subPageObject);
        // Without its state the sub-page ignores notifications its controls send while the window
        // goes down.
        sub->ts_ = nullptr;
        sub->DestroyWindow();
        delete sub;
        e.subPage = nullptr;
        e.subPageObject = nullptr;
    }
}

void PrefsTablePage::DestroySubPages() {
    for (PrefsTableEntry& e : ts_->entries) {
        auto* sub = static_cast<PrefsTablePage*>(e.subPageObject);
        if (sub) {
            sub->ts_ = nullptr;
            // The window may already be gone, but the object must still be deleted.
            if (sub->m_hWnd) sub->DestroyWindow();
            delete sub;
        }
        e.subPage = nullptr;
        e.subPageObject = nullptr;
    }
}

BOOL PrefsTablePage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The cleanup runs before the base class sees the message, while the sub-page windows still
    // exist.
    if (message == WM_DESTROY) OnDestroy();
    return PrefsPage::OnWndMsg(message, wParam, lParam, result);
}

void PrefsTablePage::OnDestroy() {
    // Only the page that claimed the state in its constructor may clear it.
    if (!ts_ || ts_->pageObject != this) return;
    // Clearing page first makes OnCommand ignore control notifications that arrive during the
    // steps below.
    ts_->page = nullptr;
    if (kind_ == 0) DestroySubPages();
    ts_->shown = nullptr;
    ts_->Wipe();
    // Giving up the claim lets another page object take over the state later.
    ts_->pageObject = nullptr;
}

}  // namespace app

/*
 * Fills the template panel's list and gives each entry item data from which the dialog later knows
 * what to open. FillList is the centre: it empties the list, adds the catalogue or the described
 * files according to the combo, selects the first row and refreshes the description. Described
 * files show their description, so their names are kept in m_fileNames under the position packed
 * into the item data. SelectedItem and FilePathOf turn the selection back into an item and a path
 * for the dialog's OnOK.
 */
#include "template_panel.h"

#include <unistd.h>

#include <cstring>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "info_text.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "preferences.h"
#include "startup_dlg.h"
#include "str_helpers.h"
#include "template_catalog.h"
#include "template_items.h"

namespace startdlg {

namespace {

constexpr size_t kNameLimit = 260;
constexpr size_t kFieldLimit = 255;
constexpr int kDescriptionField = 2;
constexpr int kLongTextField = 3;

// The length message leaves out the terminator, hence the extra byte. It may also report more than
// the text needs, so the result is cut at the first zero. An invalid index gives an empty string.
std::string ListText(HWND list, int index) {
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

int ListCount(HWND list) { return static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0)); }

// The catalogue, freed when the holder goes.
struct Catalogue {
    Catalogue() { loaded = fields::AppLoadTemplateCatalog(&block, &list) != 0; }
    ~Catalogue() { fields::AppFreeTemplateCatalog(&block, &list); }
    // A copy would free the same catalogue twice.
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;
    char* block = nullptr;
    fields::TemplateCatalogEntry* list = nullptr;
    bool loaded = false;
};

}  // namespace

StartupTemplatePanel::StartupTemplatePanel(StartupDlg* dialog)
    : ASqlAssPanel(IDD_STARTUP_TEMPLATES, dialog, IDS_STARTUP_TEMPLATE_TITLE, 0), m_pDialog(dialog) {}

BOOL StartupTemplatePanel::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hCombo = ::GetDlgItem(m_hWnd, IDC_STARTUP_CHOICE);
    m_hList = ::GetDlgItem(m_hWnd, IDC_STARTUP_LIST);
    m_hDescription = ::GetDlgItem(m_hWnd, IDC_STARTUP_PREVIEW);
    char folder[MAX_PATH + 1] = {};
    if (FileGetWorkDirectory(folder)) m_workFolder = folder;
    // Emptied so that the working folder cannot pass for the program folder if the next call
    // writes nothing.
    folder[0] = '\0';
    app::AppGetProgramFolder(folder);
    m_programFolder = folder;
    char current[MAX_PATH + 1] = {};
    if (::getcwd(current, sizeof current)) m_currentDirectory = current;
    if (m_hCombo) {
        // Each choice carries its string id as item data, so FillList depends neither on the row
        // order nor on the translated text.
        for (UINT id : {IDS_STARTUP_CHOICE_FOLDER, IDS_STARTUP_CHOICE_CATALOGUE}) {
            char text[128] = {};
            ::LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
            const LRESULT at = ::SendMessageA(m_hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            ::SendMessageA(m_hCombo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(id));
        }
        ::SendMessageA(m_hCombo, CB_SETCURSEL, 0, 0);
    }
    FillList();
    return TRUE;
}

// 0 is free to mean nothing selected: catalogue places start at 1 and file items have 2000 in
// their low word.
LPARAM StartupTemplatePanel::SelectedItem() const {
    if (!m_hList) return 0;
    const LRESULT selected = ::SendMessageA(m_hList, LB_GETCURSEL, 0, 0);
    if (selected < 0) return 0;
    return ::SendMessageA(m_hList, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
}

// An undescribed file has no position in its item data, so its name is read from the selected row;
// such an item must therefore be the current selection. A described file is looked up by position:
// 198608 is 3 * 65536 + 2000, so key 3. The name is appended directly, so the folder has to end in
// a separator.
std::string StartupTemplatePanel::FilePathOf(LPARAM item) const {
    if (!IsFileItem(item) || IsUndescribedFileItem(item)) {
        if (!IsUndescribedFileItem(item) || !m_hList) return {};
        const LRESULT selected = ::SendMessageA(m_hList, LB_GETCURSEL, 0, 0);
        return selected < 0 ? std::string() : m_workFolder + ListText(m_hList, static_cast<int>(selected));
    }
    const auto found = m_fileNames.find(FileItemPosition(item));
    return found == m_fileNames.end() ? std::string() : m_workFolder + found->second;
}

void StartupTemplatePanel::FillList() {
    if (!m_hList) return;
    ::SendMessageA(m_hList, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(m_hList, LB_RESETCONTENT, 0, 0);
    // The keys are positions from one filling of the list and mean nothing in the next.
    m_fileNames.clear();
    const LRESULT choice = m_hCombo ? ::SendMessageA(m_hCombo, CB_GETCURSEL, 0, 0) : -1;
    const LRESULT which = choice >= 0 ? ::SendMessageA(m_hCombo, CB_GETITEMDATA, static_cast<WPARAM>(choice), 0) : 0;
    if (which == IDS_STARTUP_CHOICE_CATALOGUE) {
        AddCatalogue();
    } else if (which == IDS_STARTUP_CHOICE_FOLDER) {
        // The files go in before the catalogue entry, which is inserted above them. Their rows
        // then move down by one, but item data and map keys both keep the earlier position and
        // still agree: the file added at row 0 sits at row 1 under key 0.
        AddDescribedFiles();
        AddFirstCatalogueEntry();
    }
    ::SendMessageA(m_hList, LB_SETCURSEL, 0, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the description and the OK button are brought up to
    // date by hand.
    UpdateDescription();
    ::SendMessageA(m_hList, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_hList, nullptr, TRUE);
}

void StartupTemplatePanel::AddCatalogue() {
    Catalogue catalogue;
    // The place follows the catalogue order, while the row comes from the list box's answer; the
    // two may differ if the list sorts.
    int place = 1;
    for (const fields::TemplateCatalogEntry* e = catalogue.list; e; e = e->next, ++place) {
        const LRESULT at = ::SendMessageA(m_hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->name));
        if (at >= 0) ::SendMessageA(m_hList, LB_SETITEMDATA, static_cast<WPARAM>(at), place);
    }
}

void StartupTemplatePanel::AddDescribedFiles() {
    if (m_currentDirectory.empty() || m_workFolder.size() <= 1) return;
    // The counts before and after LB_DIR mark off the rows it added. ReplaceFileEntry removes and
    // inserts one row at the same index, so the range holds throughout the loop.
    const int before = ListCount(m_hList);
    const std::string pattern = m_workFolder + "*.mlm";
    ::SendMessageA(m_hList, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(pattern.c_str()));
    const int after = ListCount(m_hList);
    for (int i = before; i < after; ++i) ReplaceFileEntry(i);
}

// Swaps a file name for the file's description. Without one, the row keeps the name as its text
// and gets the marker item, which FilePathOf relies on.
void StartupTemplatePanel::ReplaceFileEntry(int index) {
    const std::string name = ListText(m_hList, index);
    const std::string description =
        name.size() <= kNameLimit ? DescribedFileField((m_workFolder + name).c_str(), kDescriptionField, kFieldLimit)
                                  : std::string();
    if (description.empty()) {
        ::SendMessageA(m_hList, LB_SETITEMDATA, static_cast<WPARAM>(index), UndescribedFileItem());
        return;
    }
    // The name must be saved before its row is deleted. The position has to stay below 0xFFFF,
    // since that high word marks an undescribed file.
    m_fileNames[index] = name;
    ::SendMessageA(m_hList, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    ::SendMessageA(m_hList, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(description.c_str()));
    ::SendMessageA(m_hList, LB_SETITEMDATA, static_cast<WPARAM>(index), DescribedFileItem(index));
}

void StartupTemplatePanel::AddFirstCatalogueEntry() {
    Catalogue catalogue;
    if (!catalogue.loaded || !catalogue.list) return;
    const LRESULT at = ::SendMessageA(m_hList, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(catalogue.list->name));
    if (at >= 0) ::SendMessageA(m_hList, LB_SETITEMDATA, static_cast<WPARAM>(at), kFirstCatalogueItem);
}

// Looks up by name, and the first match wins if two entries share one. The text is copied into the
// returned string before the catalogue is freed.
std::string StartupTemplatePanel::CatalogueDescription(const std::string& name) const {
    Catalogue catalogue;
    for (const fields::TemplateCatalogEntry* e = catalogue.list; e; e = e->next) {
        if (name == e->name) return e->description;
    }
    return {};
}

void StartupTemplatePanel::UpdateDescription() {
    app::Neighbour().dialogs->StatusCaptionHelpClear();
    const LRESULT selected = m_hList ? ::SendMessageA(m_hList, LB_GETCURSEL, 0, 0) : -1;
    // Done before the description control is tested, so OK follows the selection even if that
    // control is missing.
    if (m_pDialog && m_pDialog->m_hWnd)
        if (HWND ok = ::GetDlgItem(m_pDialog->m_hWnd, IDOK)) ::EnableWindow(ok, selected >= 0);
    if (!m_hDescription) return;
    if (selected < 0) {
        ::SetWindowTextA(m_hDescription, "");
        return;
    }
    const LPARAM item = ::SendMessageA(m_hList, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
    const std::string name = ListText(m_hList, static_cast<int>(selected));
    std::string text;
    if (item == 0) return;
    if (IsFileItem(item)) {
        const std::string path = FilePathOf(item);
        if (!path.empty() && m_workFolder.size() > 1) {
            char* info = FileReadInfoText(path.c_str());
            text = InfoTextField(info, kLongTextField, kFieldLimit);
            // The long text is preferred; the short description stands in when field 3 is missing
            // or its line does not end.
            if (text.empty()) text = InfoTextField(info, kDescriptionField, kFieldLimit);
            FileFreeInfoText(info);
        }
    } else {
        // The first catalogue entry shown in the folder choice has item
        // data 1 like the catalogue's first place: both name the first entry.
        text = CatalogueDescription(name);
    }
    ::SetWindowTextA(m_hDescription, text.c_str());
}

BOOL StartupTemplatePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_STARTUP_LIST) {
        if (code == LBN_DBLCLK) {
            // Posted, not sent, so the list box finishes handling the double click before OnOK
            // runs and possibly ends the dialog.
            if (m_pDialog && m_pDialog->m_hWnd)
                ::PostMessageA(m_pDialog->m_hWnd, WM_COMMAND, IDOK,
                               reinterpret_cast<LPARAM>(::GetDlgItem(m_pDialog->m_hWnd, IDOK)));
            return TRUE;
        }
        if (code == LBN_SELCHANGE) {
            UpdateDescription();
            return TRUE;
        }
    }
    if (id == IDC_STARTUP_CHOICE && code == CBN_SELCHANGE) {
        FillList();
        return TRUE;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

}  // namespace startdlg

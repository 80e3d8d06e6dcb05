// The picture option page: embedded objects allowed or not, and their class.
#include <cstdlib>
#include <cstring>
#include <string>

#include "field_def_dialog.h"
#include "message_box.h"
#include "msg_args.h"
#include "option_pages.h"
#include "page_text.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "schema.h"

namespace {

enum : int { kAllow = 150, kClasses = 155 };
inline constexpr int kStringAnyClass = 161;
inline constexpr int kStringClass = 9521;
inline constexpr int kStringNoObjects = 9522;


}  // namespace

// The one shared instance is returned by reference so that its callbacks can be installed from
// elsewhere. They start out null, which is why the page tests each before calling it.
PictureClassSource& FieldDefPictureClasses() {
    static PictureClassSource source;
    return source;
}

void PictureOptionPage::RewriteText() {
    std::string text;
    if (::IsDlgButtonChecked(m_hWnd, kAllow) == BST_CHECKED) {
        // The blank stands in the message when no particular class is chosen, and also when the
        // source cannot name the selected one.
        std::string progId = " ";
        HWND list = ::GetDlgItem(m_hWnd, kClasses);
        const PictureClassSource& source = FieldDefPictureClasses();
        // Entry 0 is the one for any class and a list without selection answers -1, so only
        // indexes above 0 stand for a real class.
        if (::SendMessageA(list, LB_GETCURSEL, 0, 0) > 0 && source.selectedProgId) {
            const std::string chosen = source.selectedProgId(list);
            if (!chosen.empty()) progId = chosen;
        }
        char buffer[300] = {};
        app::FormatMessageText(buffer, sizeof buffer, LoadedString(kStringClass).c_str(), {progId.c_str()});
        text = buffer;
    } else {
        text = LoadedString(kStringNoObjects);
    }
    SendOptionsText(&text, kChangePicture);
}

void PictureOptionPage::Load(void* block) {
    block_ = static_cast<PictureBlock*>(block);
    // Without a block nothing is filled, and Store returns early for the same reason.
    if (!block_) return;
    AFieldDefMainDlg* dialog = Dialog();
    // Notifications raised while the controls are filled must not count as edits, so both ways out
    // of the filling switch this off again.
    if (dialog) dialog->SetPagesToldNothing(true);
    HWND allow = ::GetDlgItem(m_hWnd, kAllow), list = ::GetDlgItem(m_hWnd, kClasses);
    ::EnableWindow(allow, TRUE);
    ::EnableWindow(list, TRUE);
    ::CheckDlgButton(m_hWnd, kAllow, block_->optionOn ? BST_CHECKED : BST_UNCHECKED);
    ::EnableWindow(list, block_->optionOn ? TRUE : FALSE);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const PictureClassSource& source = FieldDefPictureClasses();
    if (!source.fill || !source.fill(list)) {
        // No class list: the page closes and the option stays as stored.
        block_->changed = 2;
        if (dialog) dialog->SetPagesToldNothing(false);
        // Hiding matters beyond appearance: StoreAndHide skips a page that is not visible, so the
        // class in the block is not overwritten from an empty list.
        ShowWindow(SW_HIDE);
        return;
    }
    // This entry goes in after the classes and at index 0; LB_INSERTSTRING does not sort, so it
    // stays first. The tests for an index above 0 in RewriteText and Store depend on that.
    const std::string any = LoadedString(kStringAnyClass);
    ::SendMessageA(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(any.c_str()));
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    if (block_->objectClass && source.displayName) {
        const std::string name = source.displayName(block_->objectClass);
        // Starting at -1 searches the whole list. The block holds a programmatic identifier while
        // the list shows display names, hence the conversion; a name that is not found leaves
        // entry 0 selected.
        const LRESULT found = ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
        if (found >= 0) ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    }
    if (dialog) dialog->SetPagesToldNothing(false);
    changes_ = 0;
    RewriteText();
    // Only a page inside the dialog knows its table. For a read-only table both controls are
    // disabled last, after the enabling above, so the stored choice is still shown.
    TableRecord* table = dialog ? schema::DocGetTable(dialog->Document(), dialog->TableId()) : nullptr;
    if (table && (table->tableFlags & schema::kTableReadOnly)) {
        ::EnableWindow(allow, FALSE);
        ::EnableWindow(list, FALSE);
    }
}

BOOL PictureOptionPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    const AFieldDefMainDlg* dialog = Dialog();
    const bool quiet = dialog && dialog->PagesToldNothing();
    if (id == kAllow && code == BN_CLICKED && !quiet) {
        const bool on = ::IsDlgButtonChecked(m_hWnd, kAllow) == BST_CHECKED;
        HWND list = ::GetDlgItem(m_hWnd, kClasses);
        // A disabled window that keeps the focus would swallow the keyboard input, so the focus
        // moves to the check box first.
        if (!on && ::GetFocus() == list) ::SetFocus(::GetDlgItem(m_hWnd, kAllow));
        ::EnableWindow(list, on ? TRUE : FALSE);
        CountChange();
        RewriteText();
        return TRUE;
    }
    if (id == kClasses && code == LBN_SELCHANGE && !quiet) {
        CountChange();
        RewriteText();
        return TRUE;
    }
    return FieldOptionPage::OnCommand(wParam, lParam);
}

// Writes the controls back to the block, then reports the edit. The block owns its class string as
// a malloc copy, so each replacement frees the old one with free.
void PictureOptionPage::Store() {
    if (!block_) return;
    const bool on = ::IsDlgButtonChecked(m_hWnd, kAllow) == BST_CHECKED;
    block_->optionOn = on ? 1 : 0;
    HWND list = ::GetDlgItem(m_hWnd, kClasses);
    const PictureClassSource& source = FieldDefPictureClasses();
    // Switching objects off and choosing any class both clear the class; optionOn, set above,
    // tells the two apart.
    if (!on || ::SendMessageA(list, LB_GETCURSEL, 0, 0) <= 0) {
        free(block_->objectClass);
        block_->objectClass = nullptr;
    } else if (source.selectedProgId) {
        const std::string progId = source.selectedProgId(list);
        // When the source gives no identifier for the selection, the class stored before is kept.
        if (!progId.empty()) {
            free(block_->objectClass);
            block_->objectClass = strdup(progId.c_str());
        }
    }
    // This has to come before Accept, which sets the count back to 0 when it reports to the
    // dialog.
    if (changes_ > 0) block_->changed = 1;
    Accept();
    // Without a dialog Accept returns before touching the count, so it is cleared here for that
    // case.
    changes_ = 0;
}

/*
 * Builds the send, login and reader dialogs as templates in memory and runs each with its own
 * dialog procedure. The caller's data travels as a pointer in lParam: WM_INITDIALOG stores it in
 * DWLP_USER, and later messages fetch it from there. The data must therefore stay alive until the
 * dialog has ended. Send and login write their results back only on OK, so a cancel leaves the
 * caller's values alone.
 */
#include "mail_dialogs.h"

#include "platform/win_dialogs.h"

namespace mailcomp {
namespace {

using platform::DialogTemplate;

// Sizes are in dialog units, which scale with the font, and must fit in 16 bits. The template has
// no controls yet; the callers append them, and their order becomes the tab order.
DialogTemplate Frame(const char* caption, int cx, int cy) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = static_cast<int16_t>(cx);
    t.cy = static_cast<int16_t>(cy);
    t.caption = caption;
    return t;
}

constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// Reads a control's text in full, whatever its length. For "abc" the buffer has 4 bytes, as the
// call also writes a closing NUL, and is then cut to 3. A missing control gives an empty string.
std::string ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    const int length = item ? GetWindowTextLengthA(item) : 0;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetDlgItemTextA(dialog, id, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Looks only for something besides blanks and separators: " ; ," counts as no address, while "x"
// passes. Whether an address is well formed is not tested here.
bool HasAddress(const std::string& to) { return to.find_first_not_of(" \t,;") != std::string::npos; }

DialogTemplate SendTemplate() {
    DialogTemplate t = Frame("Send Mail", 280, 196);
    // Each label stands directly before its edit field, because the Alt key of a label moves the
    // focus to the next control that can take it. Inserting a control between them would misdirect
    // the key.
    t.controls.push_back(platform::ChildControl("STATIC", "&To:", -1, SS_LEFT, 7, 9, 40, 8));
    t.controls.push_back(platform::ChildControl("EDIT", "", kSendTo, kEdit | WS_GROUP, 50, 7, 223, 12));
    t.controls.push_back(platform::ChildControl("STATIC", "&Subject:", -1, SS_LEFT, 7, 25, 40, 8));
    t.controls.push_back(platform::ChildControl("EDIT", "", kSendSubject, kEdit, 50, 23, 223, 12));
    t.controls.push_back(platform::ChildControl("STATIC", "Attached:", -1, SS_LEFT, 7, 41, 40, 8));
    t.controls.push_back(platform::ChildControl("STATIC", "", kSendAttachments, SS_LEFT, 50, 41, 223, 8));
    // ES_WANTRETURN lets Enter start a new line here; without it Enter would press the default
    // button and send the mail.
    t.controls.push_back(platform::ChildControl("EDIT", "", kSendText,
                              ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7,
                              55, 266, 114));
    t.controls.push_back(platform::ChildControl("BUTTON", "Send", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 168, 175, 50, 14));
    t.controls.push_back(platform::ChildControl("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 223, 175, 50, 14));
    return t;
}

// Messages that arrive before WM_INITDIALOG find a null pointer in DWLP_USER, so fields may be
// used only during initialization and in the commands after it.
INT_PTR CALLBACK SendProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* fields = reinterpret_cast<SendFields*>(GetWindowLongPtrA(d, DWLP_USER));
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        fields = reinterpret_cast<SendFields*>(lParam);
        SetDlgItemTextA(d, kSendTo, fields->to.c_str());
        SetDlgItemTextA(d, kSendSubject, fields->subject.c_str());
        SetDlgItemTextA(d, kSendText, fields->text.c_str());
        SetDlgItemTextA(d, kSendAttachments, fields->attachments.empty() ? "(none)" : fields->attachments.c_str());
        // An address already given: the subject is typed next.
        SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, HasAddress(fields->to) ? kSendSubject : kSendTo)), TRUE);
        // FALSE tells the dialog manager that the focus is already set; TRUE would move it back to
        // the first field.
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK:
            // Without a recipient the dialog stays open and the focus returns to the address
            // field, with nothing copied yet.
            if (!HasAddress(ItemText(d, kSendTo))) {
                MessageBoxA(d, "Enter the address of at least one recipient.", "Send Mail", MB_OK | MB_ICONEXCLAMATION);
                SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, kSendTo)), TRUE);
                return TRUE;
            }
            fields->to = ItemText(d, kSendTo);
            fields->subject = ItemText(d, kSendSubject);
            fields->text = ItemText(d, kSendText);
            EndDialog(d, IDOK);
            return TRUE;
        // Esc and the close box arrive as IDCANCEL as well, so they take this path.
        case IDCANCEL: EndDialog(d, IDCANCEL); return TRUE;
        default: return FALSE;
    }
}

// Carries both directions of the login dialog: the prompt to show, and the caller's string that
// receives the password on OK.
struct LoginRequest {
    std::string prompt;
    std::string* password;
};

DialogTemplate LoginTemplate() {
    DialogTemplate t = Frame("Mail Login", 220, 72);
    t.controls.push_back(platform::ChildControl("STATIC", "", kLoginPrompt, SS_LEFT, 7, 7, 206, 18));
    t.controls.push_back(platform::ChildControl("STATIC", "&Password:", -1, SS_LEFT, 7, 31, 40, 8));
    t.controls.push_back(platform::ChildControl("EDIT", "", kLoginPassword, kEdit | ES_PASSWORD | WS_GROUP, 50, 29, 163, 12));
    t.controls.push_back(platform::ChildControl("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 108, 51, 50, 14));
    t.controls.push_back(platform::ChildControl("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 163, 51, 50, 14));
    return t;
}

INT_PTR CALLBACK LoginProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* request = reinterpret_cast<LoginRequest*>(GetWindowLongPtrA(d, DWLP_USER));
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        request = reinterpret_cast<LoginRequest*>(lParam);
        SetDlgItemTextA(d, kLoginPrompt, request->prompt.c_str());
        SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, kLoginPassword)), TRUE);
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK:
            *request->password = ItemText(d, kLoginPassword);
            // Clears the control only after its text has been copied; the other way round the
            // password would come out empty. An empty password is accepted like any other.
            SetDlgItemTextA(d, kLoginPassword, "");
            EndDialog(d, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(d, IDCANCEL); return TRUE;
        default: return FALSE;
    }
}

DialogTemplate ReaderTemplate() {
    DialogTemplate t = Frame("Read Mail", 300, 220);
    // The list has no LBS_SORT, so a row's index equals the message's index in the vector, which
    // ShowMessage relies on. LBS_NOTIFY is needed for the selection messages that ReaderProc
    // handles.
    t.controls.push_back(platform::ChildControl("LISTBOX", "", kReaderList,
                              LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 7, 7,
                              286, 62));
    t.controls.push_back(platform::ChildControl("EDIT", "", kReaderText,
                              ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 74,
                              286, 120));
    t.controls.push_back(platform::ChildControl("BUTTON", "Close", IDCANCEL, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 243, 199, 50, 14));
    return t;
}

void ShowMessage(HWND d, const std::vector<ReaderEntry>& messages) {
    const LRESULT at = SendDlgItemMessageA(d, kReaderList, LB_GETCURSEL, 0, 0);
    // With no row selected the list returns LB_ERR, which is -1. The text field then keeps its
    // content.
    if (at < 0 || static_cast<size_t>(at) >= messages.size()) return;
    const ReaderEntry& m = messages[static_cast<size_t>(at)];
    const std::string text = "From: " + m.from + "\r\nDate: " + m.date + "\r\nSubject: " + m.subject + "\r\n\r\n" + m.text;
    SetDlgItemTextA(d, kReaderText, text.c_str());
}

INT_PTR CALLBACK ReaderProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* messages = reinterpret_cast<const std::vector<ReaderEntry>*>(GetWindowLongPtrA(d, DWLP_USER));
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        messages = reinterpret_cast<const std::vector<ReaderEntry>*>(lParam);
        for (const ReaderEntry& m : *messages) {
            const std::string line = m.from + "   " + (m.subject.empty() ? "(no subject)" : m.subject);
            SendDlgItemMessageA(d, kReaderList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        }
        if (messages->empty()) SetDlgItemTextA(d, kReaderText, "There is no mail in the inbox.");
        // LB_SETCURSEL sends no LBN_SELCHANGE, so the first message has to be shown by hand. In an
        // empty inbox the selection fails, ShowMessage returns early and the notice set above
        // stays.
        SendDlgItemMessageA(d, kReaderList, LB_SETCURSEL, 0, 0);
        ShowMessage(d, *messages);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == kReaderList && HIWORD(wParam) == LBN_SELCHANGE) {
        ShowMessage(d, *messages);
        return TRUE;
    }
    // The Close button carries IDCANCEL. IDOK is handled too, and both end with the same result
    // because the reader has nothing to confirm.
    if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// Any result other than IDOK gives false, so a dialog that failed to open looks like a cancelled
// one.
bool RunSendDialog(HWND owner, SendFields* fields) {
    return platform::RunDialogFromTemplate(SendTemplate(), nullptr, owner, SendProc, reinterpret_cast<LPARAM>(fields),
                                           kSendDialogKey) == IDOK;
}

bool AskPassword(HWND owner, const std::string& user, const std::string& server, std::string* password) {
    // The request lives on this stack frame, so the dialog must have ended before the function
    // returns.
    LoginRequest request{"The mail server " + server + " asks the password of " + user + ".", password};
    return platform::RunDialogFromTemplate(LoginTemplate(), nullptr, owner, LoginProc, reinterpret_cast<LPARAM>(&request),
                                           kLoginDialogKey) == IDOK;
}

bool RunReaderDialog(HWND owner, const std::vector<ReaderEntry>& messages) {
    // Closing the reader yields IDCANCEL, which is positive and counts as shown; only a negative
    // result gives false.
    return platform::RunDialogFromTemplate(ReaderTemplate(), nullptr, owner, ReaderProc,
                                           reinterpret_cast<LPARAM>(&messages), kReaderDialogKey) >= 0;
}

}  // namespace mailcomp

/*
 * Runs the common Save dialog for a view, extended by a child template and a hook, and the HTML
 * options dialog its button opens. ViewSaveAsDialog builds the request; while it is up,
 * ViewSaveHookProc follows the type list and passes the caller's options on to HtmlOptionsDialog.
 * The type index and the options pointer are file-wide state, so only one Save As can run at a
 * time. The final output comes from the request's filter index and the typed extension, not from
 * the remembered index.
 */
#include "view_save_dialog.h"

#include <cstdint>
#include <cstring>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_runners.h"
#include "dispatcher.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "net_library.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "str_helpers.h"
#include "view_context.h"

namespace publish {
namespace {

// What the hook saw, read by the command after the dialog; the options the
// Options button edits while the dialog runs.
int chosenIndex = 0;
// Set only while the Save dialog runs and null otherwise, when the hook ignores the Options
// button.
HtmlOptions* runOptions = nullptr;

void ApplyType(HWND child, int index) {
    chosenIndex = index;
    EnableWindow(GetDlgItem(child, IDC_VIEW_SAVE_OPTIONS), ViewSaveTypeAt(index).options);
}

// The frame dialog's type list names the chosen type.
int TypeIndexOf(HWND frame) {
    // With nothing selected the list answers CB_ERR, which is negative, and the first type is
    // taken.
    const LRESULT at = SendDlgItemMessageA(frame, cmb1, CB_GETCURSEL, 0, 0);
    return at < 0 ? 0 : static_cast<int>(at);
}

void ReadOptions(HWND dialog, HtmlOptions* options) {
    options->index = IsDlgButtonChecked(dialog, IDC_HTML_OPT_INDEX) == BST_CHECKED;
    options->border = IsDlgButtonChecked(dialog, IDC_HTML_OPT_BORDER) == BST_CHECKED;
    options->navTop = IsDlgButtonChecked(dialog, IDC_HTML_OPT_NAV_TOP) == BST_CHECKED;
    options->navBottom = IsDlgButtonChecked(dialog, IDC_HTML_OPT_NAV_BOTTOM) == BST_CHECKED;
    char footer[256] = {};
    GetDlgItemTextA(dialog, IDC_HTML_OPT_FOOTER, footer, sizeof footer);
    options->footer = app::StrTrimBlanks(footer);
}

INT_PTR CALLBACK HtmlOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Still null for messages that come before WM_INITDIALOG, so only the command cases, which
    // follow set-up, may rely on it.
    auto* options = reinterpret_cast<HtmlOptions*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            options = reinterpret_cast<HtmlOptions*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            CheckDlgButton(dialog, IDC_HTML_OPT_INDEX, options->index ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, IDC_HTML_OPT_BORDER, options->border ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, IDC_HTML_OPT_NAV_TOP, options->navTop ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, IDC_HTML_OPT_NAV_BOTTOM, options->navBottom ? BST_CHECKED : BST_UNCHECKED);
            // One less than ReadOptions' 256-byte buffer, which leaves room for the terminator.
            SendDlgItemMessageA(dialog, IDC_HTML_OPT_FOOTER, EM_LIMITTEXT, 255, 0);
            SetDlgItemTextA(dialog, IDC_HTML_OPT_FOOTER, options->footer.c_str());
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    ReadOptions(dialog, options);
                    EndDialog(dialog, IDOK);
                    return TRUE;
                case IDC_HTML_OPT_KEEP:
                    // The defaults of later runs; this run takes them too.
                    ReadOptions(dialog, options);
                    // A later Cancel undoes neither this save nor the change already made to
                    // *options.
                    HtmlOptionsSave(*options);
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
                default: return FALSE;
            }
        default: return FALSE;
    }
}

}  // namespace

UINT_PTR CALLBACK ViewSaveHookProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* request = reinterpret_cast<const OPENFILENAMEA*>(lParam);
            // The filter index counts from 1, the type table from 0: index 2 becomes 1, rich text,
            // and Options is disabled. An index of 0 selects the first type.
            ApplyType(child, request && request->nFilterIndex > 0 ? static_cast<int>(request->nFilterIndex) - 1 : 0);
            return TRUE;
        }
        case WM_NOTIFY:
            // An Explorer-style hook gets the child window, while the type list belongs to the
            // dialog around it, hence GetParent.
            if (reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_TYPECHANGE))
                ApplyType(child, TypeIndexOf(GetParent(child)));
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_VIEW_SAVE_OPTIONS:
                    if (runOptions) HtmlOptionsDialog(GetParent(child), runOptions);
                    return TRUE;
                // The posted Cancel makes ViewSaveAsDialog return false, so ViewSaveAsCommand
                // writes no local file. It is posted, not sent, so that this handler returns
                // before the dialog closes.
                case IDC_FDLG_INTERNET:
                    // Published to a web location the dialog has nothing
                    // more to do; otherwise it stays for a local choice.
                    if (files::NetPublishView() == 0) PostMessageA(GetParent(child), WM_COMMAND, IDCANCEL, 0);
                    else SetFocus(GetParent(child));
                    return TRUE;
                case IDC_VIEW_SAVE_HELP:
                    PostMessageA(app::App().mainWindow, WM_COMMAND, MAKEWPARAM(app::kCmdContextHelp, IDH_VIEW_SAVE_AS), 0);
                    return TRUE;
                default: return 0;
            }
        default: return 0;
    }
}

int ViewSaveChosenIndex() { return chosenIndex; }

bool HtmlOptionsDialog(HWND owner, HtmlOptions* options) {
    return app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_HTML_OPTIONS, owner, HtmlOptionsProc,
                                                 reinterpret_cast<LPARAM>(options)) == IDOK;
}

bool ViewSaveAsDialog(HWND frame, std::string* path, ViewOutput* output, HtmlOptions* options) {
    // Held in a named string so that the pointer given to the request stays valid until the dialog
    // returns.
    const std::string filter = ViewSaveTypeFilter();
    // The view's name with its blanks as underscores is offered.
    char file[260] = {};
    const auto* layout = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
    // The length is bounded by the field, which need not hold a terminator when the name fills it.
    // Without a layout no name is offered.
    std::string offered = layout ? std::string(layout->name, strnlen(layout->name, sizeof layout->name)) : "";
    for (char& c : offered)
        if (c == ' ') c = '_';
    app::StrCopyN(file, offered.c_str(), sizeof file);
    OPENFILENAMEA request = DlgFileRequest(frame, filter.c_str(), file, sizeof file, nullptr,
                                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    // OFN_EXPLORER is required here: with a hook or a template but without it the system shows the
    // old-style dialog, which sends no CDN_TYPECHANGE.
    request.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    request.lpfnHook = ViewSaveHookProc;
    request.hInstance = app::App().resources;
    request.lpTemplateName = MAKEINTRESOURCE(IDD_VIEW_SAVE_AS);
    chosenIndex = 0;
    runOptions = options;
    const BOOL chosen = DlgGetSaveFileName(&request);
    runOptions = nullptr;
    // On cancel *path and *output stay untouched, though *options may already have been edited.
    // Otherwise, with filter index 2, "list" comes back as "list.rtf" in rich text, and "list.txt"
    // as plain text whatever the type list says.
    if (!chosen || !file[0]) return false;
    *path = file;
    *output = ViewOutputFor(path, ViewSaveTypeAt(static_cast<int>(request.nFilterIndex) - 1).output);
    return true;
}

}  // namespace publish

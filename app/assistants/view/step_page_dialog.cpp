/*
 * Runs the windows behind the assistant's step pages. A page is created hidden as a child of the
 * assistant dialog, keeps its caption as a format string and fills in the step number whenever it
 * is shown. Control notifications are handled by the page first and then passed to the dialog, so
 * the dialog judges the page in its new state. The layout page also turns list selections into the
 * dialog's layout and style indices, and on saving copies the chosen template's settings to the
 * assistant.
 */
#include "step_page_dialog.h"

#include <algorithm>
#include <cctype>

#include "assistant_dialog.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_text.h"
#include "platform/win_user.h"

namespace asst {

std::string DlgTrimmedText(HWND window, int id) {
    char text[kViewNameLimit + 2] = {};
    ::GetDlgItemTextA(window, id, text, sizeof text);
    std::string s(text);
    size_t first = 0;
    while (first < s.size() && std::isspace(static_cast<unsigned char>(s[first]))) ++first;
    // The scan from the end stops at `first`, so a text of blanks alone gives an empty string,
    // which Exchange refuses as a name.
    size_t last = s.size();
    while (last > first && std::isspace(static_cast<unsigned char>(s[last - 1]))) --last;
    return s.substr(first, last - first);
}

BEGIN_MESSAGE_MAP(APartAssistantDlg, ASubDialog)
    ON_MESSAGE(WM_SHOWWINDOW, OnShowStep)
END_MESSAGE_MAP()

APartAssistantDlg::APartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : ASubDialog(templateId, &dialog), AStepPage(partType), m_dialog(dialog), m_templateId(templateId) {
    // The page's help is its step's part type, the two body types as one.
    m_nHelpContext = static_cast<uint32_t>(partType == 28 ? 1 : partType);
}

bool APartAssistantDlg::CreatePageWindow() {
    if (!Create(m_templateId, &m_dialog)) return false;
    ShowWindow(SW_HIDE);
    return true;
}

BOOL APartAssistantDlg::OnInitDialog() {
    char format[128] = {};
    // The caption must be taken before the first showing overwrites it. A missing or blank caption
    // leaves the format empty, and OnShowStep then changes nothing.
    if (::GetDlgItemTextA(m_hWnd, kIdStepCaption, format, sizeof format) > 0) m_captionFormat = format;
    return ASubDialog::OnInitDialog();
}

LRESULT APartAssistantDlg::OnShowStep(WPARAM shown, LPARAM lParam) {
    if (shown && !m_captionFormat.empty() && ::GetDlgItem(m_hWnd, kIdStepCaption)) {
        char caption[160];
        // Steps count from 0 but are shown from 1: step 0 reads as 1. The number is filled in at
        // each showing because another layout can change a page's place.
        wsprintfA(caption, m_captionFormat.c_str(), m_dialog.Steps().CurrentStep() + 1);
        ::SetDlgItemTextA(m_hWnd, kIdStepCaption, caption);
    }
    return OnShowPage(shown, lParam);
}

BOOL APartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const BOOL handled = ASubDialog::OnCommand(wParam, lParam);
    // Only control notifications carry a window in lParam; menu and accelerator commands have 0
    // and are not reported to the dialog.
    if (lParam) m_dialog.PageCommand(LOWORD(wParam), HIWORD(wParam));
    return handled;
}

ALayoutPartAssistantDlg::ALayoutPartAssistantDlg(AAssistantDlg& dialog, UINT templateId)
    : APartAssistantDlg(dialog, kLayoutStepType, templateId) {
    inUse = true;
}

BOOL ALayoutPartAssistantDlg::OnInitDialog() {
    ::SendDlgItemMessageA(m_hWnd, kIdViewName, EM_LIMITTEXT, kViewNameLimit, 0);
    // Names go in by template order, as a list position is later used directly as the layout
    // index; a sorting list box would break that.
    for (const LayoutTemplate& t : Dialog().Templates())
        ::SendDlgItemMessageA(m_hWnd, kIdLayoutList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.name.c_str()));
    // A kind without styles shows no style list.
    for (const StyleTemplate& style : Dialog().Styles())
        ::SendDlgItemMessageA(m_hWnd, kIdStyleList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(style.name.c_str()));
    if (Dialog().Styles().empty())
        for (int id : {kIdStyleList, kIdStyleLabel}) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
    return APartAssistantDlg::OnInitDialog();
}

BOOL ALayoutPartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Both notifications store the index, and it must be stored before RebuildSteps, which works
    // from the chosen layout.
    if (LOWORD(wParam) == kIdLayoutList && (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK)) {
        const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kIdLayoutList, LB_GETCURSEL, 0, 0);
        if (at >= 0) Dialog().SetLayoutIndex(static_cast<int>(at));
        // A double click then goes on to the next step (the dialog's part).
        if (HIWORD(wParam) == LBN_SELCHANGE) Dialog().RebuildSteps();
    }
    if (LOWORD(wParam) == kIdStyleList && HIWORD(wParam) == CBN_SELCHANGE) {
        const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kIdStyleList, CB_GETCURSEL, 0, 0);
        if (at >= 0) Dialog().SetStyleIndex(static_cast<int>(at));
    }
    return APartAssistantDlg::OnCommand(wParam, lParam);
}

bool ALayoutPartAssistantDlg::Exchange(bool save, AAssistant& assistant) {
    if (!save) {
        ::SetDlgItemTextA(m_hWnd, kIdViewName, assistant.m_name.c_str());
        ::SendDlgItemMessageA(m_hWnd, kIdLayoutList, LB_SETCURSEL, static_cast<WPARAM>(Dialog().GetLayoutIndex()), 0);
        // A remembered style past the last is the last.
        const int styles = static_cast<int>(Dialog().Styles().size());
        // With no styles the upper bound would be -1, below the lower one, which std::clamp does
        // not allow. With 3 styles, a remembered 5 becomes 2.
        if (styles > 0) {
            Dialog().SetStyleIndex(std::clamp(Dialog().GetStyleIndex(), 0, styles - 1));
            ::SendDlgItemMessageA(m_hWnd, kIdStyleList, CB_SETCURSEL, static_cast<WPARAM>(Dialog().GetStyleIndex()), 0);
        }
        return true;
    }
    const std::string name = DlgTrimmedText(m_hWnd, kIdViewName);
    if (name.empty()) return false;
    assistant.m_name = name;
    const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kIdLayoutList, LB_GETCURSEL, 0, 0);
    if (at >= 0) Dialog().SetLayoutIndex(static_cast<int>(at));
    const LayoutTemplate* chosen = Dialog().CurrentTemplate();
    if (!chosen) return false;
    if (!Dialog().Styles().empty()) {
        const LRESULT style = ::SendDlgItemMessageA(m_hWnd, kIdStyleList, CB_GETCURSEL, 0, 0);
        if (style >= 0) Dialog().SetStyleIndex(static_cast<int>(style));
    }
    assistant.SetStyleIndex(Dialog().GetStyleIndex());
    assistant.SetScreenFit((chosen->flags & kTemplateScreenFit) ? 1 : 0);
    // Of the four arrangement codes only 1 sets the field arrangement; 0, 2 and 3 give 0. Flags of
    // 5 (4 | 1) therefore set both screen fit and arrangement, flags of 2 neither.
    assistant.SetFieldArrangement((chosen->flags & kTemplateArrangementMask) == 1 ? 1 : 0);
    assistant.SetRect(chosen->rect);
    assistant.SetColumnar(chosen->columnar);
    return true;
}

}  // namespace asst

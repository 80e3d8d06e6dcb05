/*
 * Runs a step-by-step dialog: a list box serves as the tabs, one page window shows at a time, and
 * a preview frames the element that the current step edits. The step model m_steps decides which
 * step is current and which buttons are allowed, and the dialog copies its state to the windows. A
 * change of step first alters m_steps, then calls ShowSteps, then UpdateButtons. RebuildSteps must
 * run after a change of layout, because steps, frames and page positions all come from the chosen
 * template.
 */
#include "assistant_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "message_box.h"
#include "preferences.h"
#include "step_page_dialog.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_system.h"
#include "platform/win_text.h"
#include "platform/win_user.h"

namespace asst {

namespace {

constexpr COLORREF kFrameColour = RGB(0, 0, 255);

// The high bit tells whether the key is down now. The mask drops the low bit, which can report an
// earlier press.
bool KeyHeld(int key) { return (::GetAsyncKeyState(key) & 0x8000) != 0; }

// Tabs appear one by one when exactly one of the preference and Shift says so.
bool TabsOneByOne() { return (app::GetPreference(kPrefStepTabsByShift, 0) != 0) != KeyHeld(VK_SHIFT); }

// With the preference off, Back shows unless Ctrl is held; with it on, only while Ctrl is held.
bool BackShown() { return (app::GetPreference(kPrefStepTabsByShift, 0) != 0) == KeyHeld(VK_CONTROL); }

// The preview control: draws the frame of the current step's element.
class PreviewStatic : public CWnd {
public:
    // Keeps a reference, so the dialog must outlive the control. It does, as the dialog holds it
    // in m_preview.
    explicit PreviewStatic(const AAssistantDlg& dialog) : m_dialog(dialog) {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_DRAWITEM || !lParam) return CWnd::OnChildNotify(message, wParam, lParam, result);
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        ::FillRect(item->hDC, &item->rcItem, reinterpret_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        HPEN pen = ::CreatePen(PS_SOLID, 1, kFrameColour);
        HGDIOBJ oldPen = ::SelectObject(item->hDC, pen);
        // With the null brush RoundRect draws only the outline, so overlapping frames do not cover
        // each other.
        HGDIOBJ oldBrush = ::SelectObject(item->hDC, ::GetStockObject(NULL_BRUSH));
        for (const auto& frame : m_dialog.PreviewFrames()) {
            if (!frame.visible) continue;
            const RECT& r = frame.rect;
            // The corner is about a sixth of the longer side: 60 pixels give (60 + 3) / 6 = 10.
            const int corner = (std::max(r.right - r.left, r.bottom - r.top) + 3) / 6;
            ::RoundRect(item->hDC, r.left, r.top, r.right, r.bottom, corner, corner);
        }
        ::SelectObject(item->hDC, oldBrush);
        ::SelectObject(item->hDC, oldPen);
        ::DeleteObject(pen);
        // Both the result and the return value say that the drawing is done, so no default drawing
        // follows.
        if (result) *result = TRUE;
        return TRUE;
    }

private:
    const AAssistantDlg& m_dialog;
};

}  // namespace

// Scales an element from layout units to the picture, then widens it by 4 pixels on each side.
// With a picture 100 wide at 0 and a layout 200 wide, an element from 50 to 150 becomes 25 to 75,
// then 21 to 79.
RECT AsstPreviewFrame(const RECT& picture, const RECT& whole, const RECT& element) {
    const int pw = picture.right - picture.left, ph = picture.bottom - picture.top;
    // At least 1, so an empty layout rectangle never becomes a zero divisor.
    const int tw = std::max<int>(1, whole.right - whole.left), th = std::max<int>(1, whole.bottom - whole.top);
    RECT r{picture.left + ::MulDiv(pw, element.left, tw), picture.top + ::MulDiv(ph, element.top, th),
           picture.left + ::MulDiv(pw, element.right, tw), picture.top + ::MulDiv(ph, element.bottom, th)};
    ::InflateRect(&r, 4, 4);
    return r;
}

// Shift is sampled once, here, so the way tabs appear is fixed before the window exists. Ctrl is
// read later, in OnInitDialog. A null doc falls back to the assistant's own document.
AAssistantDlg::AAssistantDlg(AAssistant& assistant, UINT templateId, CWnd* parent, DocumentRecord* doc,
                             LayoutTemplateList templates, int layoutIndex, int styleIndex)
    : ASuperDialog(templateId, parent),
      m_assistant(assistant),
      m_document(doc ? doc : assistant.Document()),
      m_templates(std::move(templates)),
      m_layoutIndex(layoutIndex),
      m_styleIndex(styleIndex),
      m_steps([this](int type) { return CreatePage(type); }, TabsOneByOne()) {}

AAssistantDlg::~AAssistantDlg() {
    // The list box only borrows the font, so the dialog must delete it. It is null when no face
    // name was loaded.
    if (m_tabFont) ::DeleteObject(m_tabFont);
}


// Null for an index out of range, which includes an empty template list, so callers must check.
// The pointer leads into m_templates and lasts only as long as that list is unchanged.
const LayoutTemplate* AAssistantDlg::CurrentTemplate() const {
    if (m_layoutIndex < 0 || m_layoutIndex >= static_cast<int>(m_templates.size())) return nullptr;
    return &m_templates[static_cast<size_t>(m_layoutIndex)];
}

StyleWords AAssistantDlg::CurrentStyleWords() const {
    if (m_styleIndex < 0 || m_styleIndex >= static_cast<int>(m_styles.size())) return StyleWords{};
    return m_styles[static_cast<size_t>(m_styleIndex)].words;
}

// Makes a page only for the layout step. Null means either another type or a page window that
// could not be created; in that case the new page is destroyed on return.
std::unique_ptr<AStepPage> AAssistantDlg::CreatePage(int partType) {
    if (partType != kLayoutStepType) return nullptr;
    auto page = std::make_unique<ALayoutPartAssistantDlg>(*this);
    if (!page->CreatePageWindow()) return nullptr;
    return page;
}

std::unique_ptr<APartAssistant> AAssistantDlg::MakeElementPart(const TemplateEntry&, AAssistant&) { return nullptr; }

// The steps are built before the base class initialises and before UpdateData fills the pages.
// m_initialised is set only after the base call, so RebuildSteps does not touch the buttons too
// early.
BOOL AAssistantDlg::OnInitDialog() {
    if (HWND control = ::GetDlgItem(m_hWnd, kIdPreview)) {
        ::SetWindowLongA(control, GWL_STYLE, (::GetWindowLongA(control, GWL_STYLE) & ~0x1F) | SS_OWNERDRAW);
        // The low five style bits hold the static control's type. Replacing them with SS_OWNERDRAW
        // makes it send WM_DRAWITEM, which PreviewStatic answers.
        m_preview = std::make_unique<PreviewStatic>(*this);
        m_preview->SubclassDlgItem(kIdPreview, this);
    }
    const std::string face = app::UtilLoadText(kTabFontFace);
    if (!face.empty()) {
        LOGFONTA font{};
        font.lfHeight = 8;
        // The structure starts zeroed and one byte is held back, so a long face name is cut but
        // still ends in zero.
        std::strncpy(font.lfFaceName, face.c_str(), sizeof font.lfFaceName - 1);
        m_tabFont = ::CreateFontIndirectA(&font);
        if (m_tabFont) ::SendDlgItemMessageA(m_hWnd, kIdStepTabs, WM_SETFONT, reinterpret_cast<WPARAM>(m_tabFont), 0);
    }
    // Clamps to the last template: index 5 of 3 becomes 2. With no templates it gives -1 and then
    // 0, and CurrentTemplate still returns null.
    if (m_layoutIndex >= static_cast<int>(m_templates.size())) m_layoutIndex = static_cast<int>(m_templates.size()) - 1;
    if (m_layoutIndex < 0) m_layoutIndex = 0;
    RebuildSteps();
    const BOOL result = ASuperDialog::OnInitDialog();
    m_initialised = true;
    UpdateData(FALSE);
    ::ShowWindow(::GetDlgItem(m_hWnd, kIdBack), BackShown() ? SW_SHOW : SW_HIDE);
    UpdateButtons();
    return result;
}

void AAssistantDlg::RebuildSteps() {
    const LayoutTemplate* chosen = CurrentTemplate();
    // Without a template the dialog still offers the layout step, so there is a page to show.
    static const std::vector<TemplateEntry> kOnlyLayout = {TemplateEntry{kLayoutStepType, RECT{}}};
    m_steps.Rebuild(chosen ? chosen->entries : kOnlyLayout);
    MakeFrames();
    PlacePages();
    const bool several = m_steps.UsedCount() > 1;
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdNext), several);
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdBack), several);
    ShowSteps();
    // During OnInitDialog this is skipped, as the buttons are set at its end.
    if (m_initialised) UpdateButtons();
}

void AAssistantDlg::MakeFrames() {
    m_frames.clear();
    const LayoutTemplate* chosen = CurrentTemplate();
    if (!chosen) return;
    RECT picture{};
    if (HWND control = ::GetDlgItem(m_hWnd, kIdPreview)) ::GetClientRect(control, &picture);
    for (const TemplateEntry& entry : chosen->entries) {
        // Type 0 ends the list, so entries behind it are ignored; types above 35 are passed over
        // but the scan goes on.
        if (entry.type == 0) break;
        if (entry.type > 35) continue;
        // Frames start hidden. ShowSteps turns on those whose type matches the current page.
        m_frames.push_back(PreviewFrame{entry.type, AsstPreviewFrame(picture, chosen->rect, entry.rect), false});
    }
}

void AAssistantDlg::PlacePages() {
    HWND frame = ::GetDlgItem(m_hWnd, kIdPageFrame);
    if (!frame) return;
    DlgPlaceTabFrame(m_hWnd, frame, ::GetDlgItem(m_hWnd, kIdStepTabs));
    // Measured after DlgPlaceTabFrame and converted from the frame's own coordinates to the
    // dialog's, in which the pages are placed.
    RECT f{};
    ::GetClientRect(frame, &f);
    ::MapWindowPoints(frame, m_hWnd, reinterpret_cast<POINT*>(&f), 2);
    for (const auto& page : m_steps.Pages()) {
        HWND window = page->PageWindow();
        if (!window || !page->inUse) continue;
        RECT own{};
        ::GetWindowRect(window, &own);
        const int w = own.right - own.left, h = own.bottom - own.top;
        // The left margin is half the free width but at most 4 pixels. A frame 300 wide gives a
        // 298-wide page 1 pixel and a 200-wide page 4.
        const int x = f.left + std::min(4, (f.right - f.left - w + 1) / 2);
        const int y = f.top + (f.bottom - f.top - h + 1) / 2;
        ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The windows, tabs and frames as the steps now are.
void AAssistantDlg::ShowSteps() {
    const AStepPage* current = m_steps.CurrentPage();
    for (const auto& page : m_steps.Pages()) {
        HWND window = page->PageWindow();
        if (!window) continue;
        const bool show = page.get() == current && page->inUse;
        // Calls ShowWindow only where the state really changes, which avoids needless repainting.
        if ((::IsWindowVisible(window) != FALSE) != show) ::ShowWindow(window, show ? SW_SHOW : SW_HIDE);
    }
    FillTabs();
    // With no current page the type is 0. MakeFrames never stores that type, so no frame shows.
    const int type = current ? current->PartType() : 0;
    for (auto& frame : m_frames) frame.visible = frame.partType == type;
    if (HWND preview = ::GetDlgItem(m_hWnd, kIdPreview)) ::InvalidateRect(preview, nullptr, TRUE);
}

void AAssistantDlg::FillTabs() {
    HWND tabs = ::GetDlgItem(m_hWnd, kIdStepTabs);
    if (!tabs) return;
    ::SendMessageA(tabs, LB_RESETCONTENT, 0, 0);
    for (const StepTab& tab : m_steps.Tabs()) {
        const std::string format = app::UtilLoadText(kStepNameBase + tab.partType);
        char text[128];
        // The loaded step name serves as the format for the tab's number. If there is no such
        // text, the number stands alone.
        wsprintfA(text, format.empty() ? "%d" : format.c_str(), tab.number);
        const LRESULT at = ::SendMessageA(tabs, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // A failed insert returns a negative value, and then there is no item to attach data to.
        if (at >= 0) ::SendMessageA(tabs, LB_SETITEMDATA, static_cast<WPARAM>(at), tab.partType - 1);
    }
    // Resetting the list lost its selection, so it is set again. LB_SETCURSEL sends no
    // LBN_SELCHANGE, so this does not lead back into ChooseTab.
    if (m_steps.SelectedTab() >= 0) ::SendMessageA(tabs, LB_SETCURSEL, static_cast<WPARAM>(m_steps.SelectedTab()), 0);
}

void AAssistantDlg::Next() {
    m_steps.Next();
    ShowSteps();
    UpdateButtons();
}

void AAssistantDlg::Back() {
    m_steps.Back();
    ShowSteps();
    UpdateButtons();
}

void AAssistantDlg::ChooseTab() {
    const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kIdStepTabs, LB_GETCURSEL, 0, 0);
    // LB_ERR is negative and means that no tab is selected.
    if (at < 0) return;
    m_steps.ChooseTab(static_cast<int>(at));
    // Refills the list box, so the index read above must not be used after this. The focus then
    // goes back to the tabs, so the keyboard keeps working there.
    ShowSteps();
    ::SetFocus(::GetDlgItem(m_hWnd, kIdStepTabs));
    UpdateButtons();
}

void AAssistantDlg::UpdateButtons() {
    const StepButtons buttons = m_steps.Buttons();
    const auto enable = [this](int id, bool on) {
        HWND button = ::GetDlgItem(m_hWnd, id);
        if (!button) return;
        // The focus moves on before its button goes grey.
        if (!on && ::GetFocus() == button) ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0);
        ::EnableWindow(button, on);
    };
    enable(kIdBack, buttons.back);
    enable(kIdNext, buttons.next);
    // OK also needs a view name that is not blank. If the layout page or its window does not
    // exist, the name does not hold OK back.
    bool named = true;
    const int layout = AsstPageIndexByType(m_steps.Pages(), kLayoutStepType, 0);
    if (layout >= 0)
        if (HWND page = m_steps.Pages()[static_cast<size_t>(layout)]->PageWindow())
            named = !DlgTrimmedText(page, kIdViewName).empty();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), buttons.ok && named);
}

void AAssistantDlg::PageCommand(int id, int code) {
    if (id == kIdLayoutList && code == LBN_DBLCLK) {
        // A double click on a layout acts as Next, but only while that button is enabled, so it
        // can't go past what the model allows.
        if (::IsWindowEnabled(::GetDlgItem(m_hWnd, kIdNext))) Next();
        return;
    }
    // Code 1 is also the value of LBN_SELCHANGE, so a new choice in a list refreshes the buttons
    // just as a click or typing does.
    if (code == BN_CLICKED || code == 1 || code == EN_CHANGE) UpdateButtons();
}

BOOL AAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // For a control's notification lParam is its window handle. Menu and accelerator commands
    // carry 0 there and go on to the base class.
    if (lParam && code == BN_CLICKED && id == kIdNext) {
        Next();
        return TRUE;
    }
    if (lParam && code == BN_CLICKED && id == kIdBack) {
        Back();
        return TRUE;
    }
    if (lParam && id == kIdStepTabs && code == LBN_SELCHANGE) {
        ChooseTab();
        return TRUE;
    }
    return ASuperDialog::OnCommand(wParam, lParam);
}

// TRUE moves data from the pages to the assistant and FALSE the other way, following the usual
// dialog convention. Without a template nothing is exchanged and the result is FALSE.
BOOL AAssistantDlg::UpdateData(BOOL saveAndValidate) {
    const LayoutTemplate* chosen = CurrentTemplate();
    if (!chosen) return FALSE;
    const ElementPartMaker elementPart = [this](const TemplateEntry& entry, AAssistant& assistant) {
        return MakeElementPart(entry, assistant);
    };
    return m_steps.Exchange(saveAndValidate != FALSE, m_assistant, chosen->entries, elementPart) ? TRUE : FALSE;
}

uint16_t AAssistantDlg::GetStepTable(int partType) {
    return m_steps.StepTable(partType, 255);
}

}  // namespace asst

/*
 * Keeps a row of panels in step with a tab strip, so that a panel's index in the vector is also
 * its tab's index. Initialization comes first: it finds the strip and works out where panels go,
 * and inserting relies on both. Each selection change, by click, by Next or Back or from code,
 * ends in the same handler, which reads the strip's selection, swaps the visible panel and lets
 * the derived dialog update its state. Panels are borrowed pointers that the frame never deletes.
 */
#include "panel_frame.h"

#include <algorithm>

#include "platform/afx/afxstr.h"
#include "platform/win_memory.h"
#include "tab_box.h"

IMPLEMENT_DYNAMIC(ASqlAssPanelFrame, ASuperDialog)

namespace {

constexpr int kMarkerlessIndent = 20;

// Id 0 and a string that fails to load both give an empty text, so a panel may lack a title or
// caption.
std::string LoadText(UINT id) {
    CString text;
    if (!id || !text.LoadString(id)) return {};
    return std::string(static_cast<LPCSTR>(text));
}

// The format with its first integer placeholder (%d, %i or %u) replaced by
// `number` and "%%" read as "%". The text comes from the resource module,
// so it never reaches a printf-style formatter.
std::string FillNumber(const std::string& format, int number) {
    // With number 3, "Step %d: 50%%" becomes "Step 3: 50%". A second placeholder, an unknown one
    // and a lone "%" at the end are copied as they stand.
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const char next = format[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
        } else if (!filled && (next == 'd' || next == 'i' || next == 'u')) {
            out += std::to_string(number);
            filled = true;
            ++i;
        } else {
            out += '%';
        }
    }
    return out;
}

// A child's client rectangle in the dialog's client coordinates.
RECT ClientIn(HWND dialog, HWND child) {
    RECT r{};
    // A missing control yields an all-zero rectangle, so the layout still runs without it.
    if (!child) return r;
    GetClientRect(child, &r);
    // The two points are the rectangle's corners, converted in one call.
    MapWindowPoints(child, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

// ---- panels

ASqlAssPanel::ASqlAssPanel(UINT templateId, ASqlAssPanelFrame* frame, UINT titleId, UINT stepCaptionId)
    : ASubDialog(templateId, frame), m_pFrame(frame), m_title(LoadText(titleId)),
      m_stepCaptionFormat(LoadText(stepCaptionId)) {}

const char* ASqlAssPanel::GetTitle() { return m_title.c_str(); }

const char* ASqlAssPanel::GetStepCaption() {
    // A panel that is not in the frame has index -1 and so gets place 0; the first panel gets 1.
    const int place = m_pFrame ? m_pFrame->IndexOfPanel(this) + 1 : 0;
    // The text is kept in a member because the caller gets a bare pointer, which holds only until
    // the next call refills it.
    m_stepCaption = FillNumber(m_stepCaptionFormat, place);
    return m_stepCaption.c_str();
}

void ASqlAssPanel::FreeClauseText(HGLOBAL text) {
    if (text) GlobalFree(text);
}

// ---- the frame

ASqlAssPanelFrame::ASqlAssPanelFrame(UINT templateId, CWnd* parent)
    : ASuperDialog(templateId, parent) {
    // All slots start as null; the count, not the vector's size, tells how many are in use.
    m_panels.assign(static_cast<size_t>(m_nCapacity), nullptr);
}

BOOL ASqlAssPanelFrame::OnInitDialog() {
    ASuperDialog::OnInitDialog();
    m_hDialog = m_hWnd;
    HWND area = ::GetDlgItem(m_hWnd, IDC_PANEL_AREA);
    HWND marker = ::GetDlgItem(m_hWnd, IDC_PANEL_MARKER);
    m_hTabStrip = ::GetDlgItem(m_hWnd, IDC_PANEL_STRIP);
    m_hCaption = ::GetDlgItem(m_hWnd, IDC_PANEL_CAPTION);
    // A sample tab, so that the strip measures its row height.
    if (m_hTabStrip) ::SendMessageA(m_hTabStrip, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("AAA"));
    // Both rectangles are read while the sample tab is in the strip and before DlgPlaceTabFrame is
    // handed the controls.
    const RECT strip = ClientIn(m_hWnd, m_hTabStrip);
    const RECT caption = ClientIn(m_hWnd, m_hCaption);
    m_panelOrigin = ClientIn(m_hWnd, area);
    m_panelOrigin.left = strip.left - 1;
    m_panelOrigin.right = strip.right + 1;
    DlgPlaceTabFrame(m_hWnd, area, m_hTabStrip);
    if (marker) {
        // The marker overrides the left edge taken from the strip; it only carries a position, so
        // it is hidden once read.
        m_panelOrigin.left = ClientIn(m_hWnd, marker).left;
        ::ShowWindow(marker, SW_HIDE);
    } else {
        m_panelOrigin.left += kMarkerlessIndent;
    }
    m_panelOrigin.top = caption.bottom + 1;
    // The sample tab must go before real panels arrive, or every tab would be one place off its
    // panel.
    if (m_hTabStrip) ::SendMessageA(m_hTabStrip, LB_RESETCONTENT, 0, 0);
    return TRUE;
}

int ASqlAssPanelFrame::InsertPanel(int index, ASqlAssPanel* panel) {
    if (index < 0 || index > m_nCount) return -1;
    // Growing comes before the shift, which writes one slot past the old count. Capacity goes 8,
    // 16, 32.
    if (m_nCount == m_nCapacity) {
        m_nCapacity *= 2;
        m_panels.resize(static_cast<size_t>(m_nCapacity), nullptr);
    }
    // Moves backward because source and target overlap: inserting at 1 among 3 panels moves slot 2
    // to 3, then 1 to 2.
    std::move_backward(m_panels.begin() + index, m_panels.begin() + m_nCount, m_panels.begin() + m_nCount + 1);
    m_panels[static_cast<size_t>(index)] = panel;
    ++m_nCount;
    if (m_hTabStrip && panel)
        ::SendMessageA(m_hTabStrip, LB_INSERTSTRING, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(panel->GetTitle()));
    PlacePanel(panel);
    return index;
}

void ASqlAssPanelFrame::PlacePanel(ASqlAssPanel* panel) const {
    // A panel without a window is skipped here; it has to be created before it is inserted to get
    // its position.
    if (!panel || !panel->m_hWnd) return;
    ::SetWindowPos(panel->m_hWnd, m_hTabStrip ? m_hTabStrip : HWND_BOTTOM, m_panelOrigin.left, m_panelOrigin.top, 0,
                   0, SWP_NOSIZE | SWP_NOACTIVATE);
}

int ASqlAssPanelFrame::InsertPanelAfter(ASqlAssPanel* existing, ASqlAssPanel* panel) {
    const int at = IndexOfPanel(existing);
    return at < 0 ? AddPanel(panel) : InsertPanel(at + 1, panel);
}

ASqlAssPanel* ASqlAssPanelFrame::RemovePanelAt(int index) {
    if (!Valid(index)) return nullptr;
    ASqlAssPanel* panel = m_panels[static_cast<size_t>(index)];
    if (panel && panel->m_hWnd) panel->ShowWindow(SW_HIDE);
    // Closes the gap, then the freed last slot is set to null, so slots beyond the count stay
    // null.
    std::move(m_panels.begin() + index + 1, m_panels.begin() + m_nCount, m_panels.begin() + index);
    m_panels[static_cast<size_t>(--m_nCount)] = nullptr;
    // Keeps the current index inside the shorter list: removing the last of 3 panels while it is
    // current gives 1, and removing the only panel gives -1.
    m_nCurrent = std::min(m_nCurrent, m_nCount - 1);
    if (m_hTabStrip) ::SendMessageA(m_hTabStrip, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    return panel;
}

ASqlAssPanel* ASqlAssPanelFrame::GetPanel(int index) const {
    return Valid(index) ? m_panels[static_cast<size_t>(index)] : nullptr;
}

int ASqlAssPanelFrame::IndexOfPanel(const ASqlAssPanel* panel) const {
    for (int i = 0; i < m_nCount; ++i)
        if (m_panels[static_cast<size_t>(i)] == panel) return i;
    return -1;
}

int ASqlAssPanelFrame::SelectPanel(int index) {
    if (Valid(index)) {
        // The strip is set first because OnPanelSelect takes the new index from it, not from this
        // argument.
        if (m_hTabStrip) ::SendMessageA(m_hTabStrip, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        OnPanelSelect();
    }
    return m_nCurrent;
}

int ASqlAssPanelFrame::EnablePanelTab(int index, BOOL enabled) {
    if (!Valid(index)) return -1;
    if (m_hTabStrip) ::SendMessageA(m_hTabStrip, TBXM_ENABLETAB, static_cast<WPARAM>(index), enabled ? 1 : 0);
    return index;
}

bool ASqlAssPanelFrame::TabEnabled(int index) const {
    // Without a strip no tab counts as enabled, so the searches for the next and previous panel
    // find nothing.
    return m_hTabStrip && ::SendMessageA(m_hTabStrip, TBXM_ISTABENABLED, static_cast<WPARAM>(index), 0) != 0;
}

int ASqlAssPanelFrame::NextEnabledPanel() const {
    // Skips disabled tabs: with only tabs 0 and 3 enabled, the panel after 0 is 3. A current index
    // of -1 starts the search at 0.
    for (int i = m_nCurrent + 1; i < m_nCount; ++i)
        if (TabEnabled(i)) return i;
    return -1;
}

int ASqlAssPanelFrame::PrevEnabledPanel() const {
    // The smaller of current index and count keeps the search inside the list.
    for (int i = std::min(m_nCurrent, m_nCount) - 1; i >= 0; --i)
        if (TabEnabled(i)) return i;
    return -1;
}

void ASqlAssPanelFrame::RefreshPanelTitles() {
    if (!m_hTabStrip) return;
    for (int i = 0; i < m_nCount; ++i)
        if (ASqlAssPanel* panel = m_panels[static_cast<size_t>(i)])
            ::SendMessageA(m_hTabStrip, TBXM_SETTABTEXT, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(panel->GetTitle()));
}

void ASqlAssPanelFrame::UpdateNavButtons() {
    if (HWND back = ::GetDlgItem(m_hWnd, IDC_PANEL_BACK)) ::EnableWindow(back, PrevEnabledPanel() >= 0);
    if (HWND next = ::GetDlgItem(m_hWnd, IDC_PANEL_NEXT)) ::EnableWindow(next, NextEnabledPanel() >= 0);
}

void ASqlAssPanelFrame::OnPanelSelect() {
    // Without a strip, or with no tab selected, this is -1, and no panel is shown.
    const int selected = m_hTabStrip ? static_cast<int>(::SendMessageA(m_hTabStrip, LB_GETCURSEL, 0, 0)) : -1;
    // The old panel is hidden before the index changes, since that index is the only record of
    // which one is showing.
    if (ASqlAssPanel* shown = GetPanel(m_nCurrent); shown && shown->m_hWnd) shown->ShowWindow(SW_HIDE);
    m_nCurrent = selected;
    if (ASqlAssPanel* panel = GetPanel(m_nCurrent)) {
        if (m_hCaption) ::SetWindowTextA(m_hCaption, panel->GetStepCaption());
        if (panel->m_hWnd) panel->ShowWindow(SW_SHOW);
    }
    if (m_hTabStrip) ::SetFocus(m_hTabStrip);
    // Comes last, so that an override sees the new current index; the base version sets Back and
    // Next from it.
    UpdateState();
}

void ASqlAssPanelFrame::OnNext() {
    if (m_nCurrent + 1 >= m_nCount) return;
    const int next = NextEnabledPanel();
    if (next >= 0) SelectPanel(next);
}

void ASqlAssPanelFrame::OnBack() {
    if (m_nCurrent <= 0) return;
    const int previous = PrevEnabledPanel();
    if (previous >= 0) SelectPanel(previous);
}

BOOL ASqlAssPanelFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_PANEL_STRIP:
        // Other notifications from the strip go on to the base class.
        if (HIWORD(wParam) != TBXN_SELCHANGE) break;
        OnPanelSelect();
        return TRUE;
    case IDC_PANEL_NEXT:
        OnNext();
        return TRUE;
    case IDC_PANEL_BACK:
        OnBack();
        return TRUE;
    default: break;
    }
    return ASuperDialog::OnCommand(wParam, lParam);
}

/*
 * Builds the chart pages of an assistant dialog and turns what the user picked on them into part
 * objects. The factory at the end maps a part type to a page and creates its window; later
 * BuildPart reads the page's controls and hands the field, grouping or function to a new part. On
 * series pages the check box and the field list's selection are kept in step through m_selection,
 * so a change to either has to go through UpdatePageButtons or UseChanged.
 */
#include "chart_pages.h"

#include <vector>

#include "chart_parts.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace asst {

namespace {

// Passed as the field number when the check box is present but cleared.
constexpr uint32_t kNoField = 0xFFFFFFFFu;

bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }

}  // namespace

// ---- series and x axis

ASeriesPartAssistantDlg::ASeriesPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : AFieldListPageDlg(dialog, partType, templateId) {}

BOOL ASeriesPartAssistantDlg::OnInitDialog() {
    const BOOL result = AFieldListPageDlg::OnInitDialog();
    // A new chart's series starts without a field.
    if (PartType() == 19) {
        ::CheckDlgButton(m_hWnd, kIdUseSummarised, BST_UNCHECKED);
        ::SendDlgItemMessageA(m_hWnd, kIdPageFields, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        // The qualified call bypasses this class's override, so clearing the list here does not
        // run m_selection.Toggle.
        AFieldListPageDlg::UpdatePageButtons();
    }
    return result;
}

// The list drives the check box: a selected row, including row 0, checks it, and no selection
// clears it and refreshes the options through UseChanged. Pages without the check box stop after
// the base class's work.
void ASeriesPartAssistantDlg::UpdatePageButtons() {
    AFieldListPageDlg::UpdatePageButtons();
    if (!::GetDlgItem(m_hWnd, kIdUseSummarised)) return;
    if (CurrentItem(kIdPageFields) >= 0) {
        ::CheckDlgButton(m_hWnd, kIdUseSummarised, BST_CHECKED);
        return;
    }
    ::CheckDlgButton(m_hWnd, kIdUseSummarised, BST_UNCHECKED);
    UseChanged();
}

// Toggle gets the new check state and the current row and answers the row to show. LB_SETCURSEL
// sends no LBN_SELCHANGE, so setting it does not re-enter through OnCommand.
void ASeriesPartAssistantDlg::UseChanged() {
    const int shown = m_selection.Toggle(Checked(m_hWnd, kIdUseSummarised), CurrentItem(kIdPageFields));
    ::SendDlgItemMessageA(m_hWnd, kIdPageFields, LB_SETCURSEL, static_cast<WPARAM>(shown), 0);
    FillFieldOptions();
}

BOOL ASeriesPartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (lParam && LOWORD(wParam) == kIdUseSummarised && HIWORD(wParam) == BN_CLICKED) UseChanged();
    return AFieldListPageDlg::OnCommand(wParam, lParam);
}

// The result is -1 both when the page has no options box and when nothing is selected in it
// (CB_ERR).
int ASeriesPartAssistantDlg::Grouping() const {
    HWND options = ::GetDlgItem(m_hWnd, kIdFieldOptions);
    return options ? static_cast<int>(::SendMessageA(options, CB_GETCURSEL, 0, 0)) : -1;
}

std::unique_ptr<APartAssistant> ASeriesPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    // A page without the check box counts as using its field.
    const bool used = !::GetDlgItem(m_hWnd, kIdUseSummarised) || Checked(m_hWnd, kIdUseSummarised);
    const uint32_t field = used ? CurrentField(kIdPageFields) : kNoField;
    return std::make_unique<ASeriesPartAssistant>(PartType(), &assistant, rect, field, kSeriesKindField, Grouping());
}

std::unique_ptr<APartAssistant> AXAxisPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    return std::make_unique<AXAxisPartAssistant>(PartType(), &assistant, rect, CurrentField(kIdPageFields),
                                                 kSeriesKindField, Grouping());
}

// ---- y axis and values

std::unique_ptr<APartAssistant> AMultiSeriesPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    // The part receives the fields in reverse: chosen A, B, C arrives as C, B, A.
    const std::vector<BreakFieldData> chosen = ChosenFieldData();
    return std::make_unique<AMultiSeriesPartAssistant>(PartType(), &assistant, rect,
                                                       std::vector<BreakFieldData>(chosen.rbegin(), chosen.rend()));
}

// ---- pie

bool APiePartAssistantDlg::IsComplete() const {
    return CurrentItem(kIdPageFields) >= 0 && CurrentItem(kIdBreakFields) >= 0;
}

std::unique_ptr<APartAssistant> APiePartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    HWND functions = ::GetDlgItem(m_hWnd, kIdSummaryFunction);
    const int function = functions ? static_cast<int>(::SendMessageA(functions, CB_GETCURSEL, 0, 0)) : -1;
    return std::make_unique<ASummaryPartAssistant>(PartType(), &assistant, rect, CurrentField(kIdPageFields),
                                                   CurrentField(kIdBreakFields), function, 0, -1, -1, -1, -1);
}

std::unique_ptr<APartAssistantDlg> AsstMakeChartPage(AAssistantDlg& dialog, int partType) {
    std::unique_ptr<APartAssistantDlg> page;
    switch (partType) {
    case 16: page = std::make_unique<AXAxisPartAssistantDlg>(dialog, partType); break;
    case 17: page = std::make_unique<AYAxisPartAssistantDlg>(dialog, partType); break;
    case 18: page = std::make_unique<APiePartAssistantDlg>(dialog, partType); break;
    case 19: page = std::make_unique<ASeriesPartAssistantDlg>(dialog, partType); break;
    case 20: page = std::make_unique<AValuesPartAssistantDlg>(dialog, partType); break;
    default: return nullptr;
    }
    // On failure the page object is destroyed here, so callers get null just as for a type outside
    // 16 to 20.
    if (!page->CreatePageWindow()) return nullptr;
    return page;
}

}  // namespace asst

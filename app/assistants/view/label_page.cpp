#include "label_page.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "measurements.h"
#include "message_box.h"
#include "layout/page_metrics.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace asst {

namespace {

struct Measurement {
    int id;
    int32_t LabelFormatRecord::*value;
};
constexpr Measurement kMeasurements[] = {
    {kIdLabelHeight, &LabelFormatRecord::height},        {kIdLabelWidth, &LabelFormatRecord::width},
    {kIdLabelTopMargin, &LabelFormatRecord::topMargin},  {kIdLabelLeftMargin, &LabelFormatRecord::leftMargin},
    {kIdLabelColumnGap, &LabelFormatRecord::columnGap},  {kIdLabelRowGap, &LabelFormatRecord::rowGap},
};

// The smallest label side: a tenth of an inch.
constexpr int32_t kLeastLabelSide = 10;

std::string ItemText(HWND dialog, int id) {
    char text[64] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// A length in the page's unit as the user's measurement system shows it.
std::string Shown(int32_t value, int32_t unit) {
    char text[64] = {};
    fields::FormatMeasurement(fields::MeasureValue{static_cast<uint16_t>(unit), value}, 0, text, sizeof text);
    return text;
}

void SelectEdit(HWND dialog, int id) {
    HWND edit = ::GetDlgItem(dialog, id);
    if (!edit) return;
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
}

}  // namespace

BOOL AMailLabelPage::CreatePage() { return Create(kLabelPageTemplate, m_pParentWnd); }

BOOL AMailLabelPage::OnInitDialog() {
    const BOOL result = ASubDialog::OnInitDialog();
    UpdateData(FALSE);
    return result;
}

BOOL AMailLabelPage::UpdateData(BOOL save) {
    LabelFormatRecord& f = m_data.format;
    if (!save) {
        ::SetDlgItemInt(m_hWnd, kIdLabelAcross, f.columns, FALSE);
        ::SetDlgItemInt(m_hWnd, kIdLabelDown, f.rows, FALSE);
        for (const Measurement& m : kMeasurements) ShowLength(m.id, f.*m.value);
        const bool downFirst = (m_data.options & kLabelDownFirst) != 0;
        ::CheckRadioButton(m_hWnd, kIdLabelDownFirst, kIdLabelAcrossFirst,
                           downFirst ? kIdLabelDownFirst : kIdLabelAcrossFirst);
        ::CheckDlgButton(m_hWnd, kIdLabelTractorFeed, f.pageMargins == 1 ? BST_CHECKED : BST_UNCHECKED);
        ShowOrderPicture();
        // The check box shows what it means (the top margin it fixes).
        ::SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(kIdLabelTractorFeed, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, kIdLabelTractorFeed)));
        return TRUE;
    }
    LabelFormatRecord read = f;
    for (int id : {kIdLabelAcross, kIdLabelDown}) {
        BOOL whole = FALSE;
        const UINT count = ::GetDlgItemInt(m_hWnd, id, &whole, FALSE);
        if (!whole || count > 0xFFFF) return Refuse(kMsgLabelNotANumber, id, {}, 0);
        (id == kIdLabelAcross ? read.columns : read.rows) = static_cast<uint16_t>(count);
    }
    for (const Measurement& m : kMeasurements) {
        const std::string text = ItemText(m_hWnd, m.id);
        const auto shown = m_shownLengths.find(m.id);
        if (shown != m_shownLengths.end() && shown->second == text) continue;
        if (Blank(text)) {
            read.*m.value = 0;
            continue;
        }
        bool error = false;
        const fields::MeasureValue v = fields::ParseMeasurement(text.c_str(), static_cast<uint16_t>(f.unit), &error);
        if (error) return Refuse(kMsgLabelNotANumber, m.id, {}, 0);
        read.*m.value = v.value;
    }
    read.pageMargins = ::IsDlgButtonChecked(m_hWnd, kIdLabelTractorFeed) == BST_CHECKED ? 1 : 0;
    f = read;
    const bool downFirst = ::IsDlgButtonChecked(m_hWnd, kIdLabelDownFirst) == BST_CHECKED;
    m_data.options = static_cast<uint16_t>(downFirst ? m_data.options | kLabelDownFirst
                                                     : m_data.options & ~kLabelDownFirst);
    return TRUE;
}

BOOL AMailLabelPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED && id == kIdLabelTractorFeed) {
        TractorFeedChanged();
        return TRUE;
    }
    if (code == BN_CLICKED && (id == kIdLabelDownFirst || id == kIdLabelAcrossFirst)) {
        ShowOrderPicture();
        return TRUE;
    }
    return ASubDialog::OnCommand(wParam, lParam);
}

void AMailLabelPage::ShowOrderPicture() {
    const bool downFirst = ::IsDlgButtonChecked(m_hWnd, kIdLabelDownFirst) == BST_CHECKED;
    ::ShowWindow(::GetDlgItem(m_hWnd, kIdLabelDownPicture), downFirst ? SW_SHOW : SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, kIdLabelAcrossPicture), downFirst ? SW_HIDE : SW_SHOW);
}

// Tractor feed: the labels start at the top of the paper, so the top
// margin is 0 and cannot be typed.
void AMailLabelPage::TractorFeedChanged() {
    const bool on = ::IsDlgButtonChecked(m_hWnd, kIdLabelTractorFeed) == BST_CHECKED;
    LabelFormatRecord& f = m_data.format;
    f.pageMargins = on ? 1 : 0;
    m_data.kind = static_cast<uint16_t>(on ? m_data.kind | kLabelKindOwnMargins : m_data.kind & ~kLabelKindOwnMargins);
    if (on) {
        f.topMargin = 0;
        ShowLength(kIdLabelTopMargin, 0);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdLabelTopMargin), on ? FALSE : TRUE);
}

void AMailLabelPage::ShowLength(int id, int32_t value) {
    const std::string text = Shown(value, m_data.format.unit);
    ::SetDlgItemTextA(m_hWnd, id, text.c_str());
    m_shownLengths[id] = ItemText(m_hWnd, id);
}

BOOL AMailLabelPage::Refuse(int message, int edit, const app::MsgArgs& args, int quiet) {
    if (quiet) return FALSE;
    app::ShowMessageId(message, MB_ICONEXCLAMATION, args);
    if (edit) SelectEdit(m_hWnd, edit);
    return FALSE;
}

BOOL AMailLabelPage::CheckGeometry(int quiet) {
    const LabelFormatRecord& f = m_data.format;
    const auto unit = static_cast<uint16_t>(f.unit);
    const int32_t least = fields::MeasureConvertValue(kLeastLabelSide, fields::kUnitIn100, unit);
    const std::string leastText = Shown(least, unit);
    if (f.width < least) return Refuse(kMsgLabelTooNarrow, kIdLabelWidth, {leastText.c_str()}, quiet);
    if (f.height < least) return Refuse(kMsgLabelTooLow, kIdLabelHeight, {leastText.c_str()}, quiet);

    const auto layoutUnits = [unit](int32_t v) { return fields::MeasureToLayoutUnits(v, unit); };
    const int32_t width = layoutUnits(f.width), height = layoutUnits(f.height);
    const int32_t columnGap = layoutUnits(f.columnGap), rowGap = layoutUnits(f.rowGap);
    const int32_t across = f.columns, down = f.rows;
    const bool tractorFeed = f.pageMargins == 1;
    views::PageMetrics metrics;
    if (tractorFeed) {
        // The page is exactly the block of labels.
        views::LRect& block = metrics.page;
        block.top = layoutUnits(f.topMargin);
        block.left = layoutUnits(f.leftMargin) + kLabelLeftEdge;
        block.right = block.left + across * (width + columnGap) - columnGap;
        block.bottom = block.top + down * (height + rowGap) - rowGap;
        metrics.printable = block;
    }
    const auto kind = static_cast<uint16_t>((m_data.kind & views::kLayoutKindMask) | (tractorFeed ? kLabelKindOwnMargins : 0));
    views::PrintGetPageMetrics(kind, m_data.pageSetup, 0, 0, &metrics);
    const int32_t pageWidth = metrics.printable.right - metrics.printable.left;
    const int32_t pageHeight = metrics.printable.bottom - metrics.printable.top;

    const std::string widthText = Shown(f.width, unit), heightText = Shown(f.height, unit);
    const int32_t rows = height > 0 ? pageHeight / height : 0, columns = width > 0 ? pageWidth / width : 0;
    if (rows <= 0 || columns <= 0)
        return Refuse(kMsgLabelNoneFit, kIdLabelWidth, {widthText.c_str(), heightText.c_str()}, quiet);
    if (!tractorFeed) {
        if (down > rows) return Refuse(kMsgLabelDownPage, kIdLabelDown, {down, rows}, quiet);
        if (across > columns)
            return Refuse(kMsgLabelAcrossPage, kIdLabelAcross, {across, std::min(columns, kMostLabelsAcross)}, quiet);
    }
    const int32_t columnPitch = width + columnGap, rowPitch = height + rowGap;
    const int32_t columnsWithGaps = columnPitch > 0 ? (pageWidth + columnGap) / columnPitch : 0;
    const int32_t rowsWithGaps = rowPitch > 0 ? (pageHeight + rowGap) / rowPitch : 0;
    if (columnsWithGaps <= 0 || rowsWithGaps <= 0)
        return Refuse(kMsgLabelNoneWithGaps, kIdLabelWidth, {widthText.c_str(), heightText.c_str()}, quiet);
    if (down == 0 || down > rowsWithGaps) return Refuse(kMsgLabelDownWithGaps, kIdLabelDown, {down, rowsWithGaps}, quiet);
    if (across == 0 || across > columnsWithGaps)
        return Refuse(kMsgLabelAcrossWithGaps, kIdLabelAcross,
                      {across, std::min(columnsWithGaps, kMostLabelsAcross)}, quiet);
    if (across >= kMostLabelsAcross) return Refuse(kMsgLabelTooManyAcross, kIdLabelAcross, {kMostLabelsAcross}, quiet);
    return TRUE;
}

}  // namespace asst

/*
 * Runs the mailing-label page: it moves a label format between the dialog's controls and m_data,
 * checks it against the paper and draws a scaled preview. UpdateData fills the controls or reads
 * them all at once, while edits also reach m_data.format as they are typed and repaint the
 * preview. CheckGeometry decides whether the labels fit; it serves both the messages and, in quiet
 * mode, the colour of the preview's outline. Custom formats are read and written through the
 * label-format functions, and the combo box's item data gives their numbers. The m_loading flag
 * must be set while code fills the edit fields, or their change notices would be taken for typing.
 */
#include "label_page.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "app_state.h"
#include "list_fill.h"
#include "measurements.h"
#include "message_box.h"
#include "layout/page_metrics.h"
#include "pending_services.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "print_dialogs.h"
#include "util_misc.h"

namespace asst {

namespace {

// Ties an edit control to the record field it shows. Showing, reading and the handling of typed
// text all go through this table, so a new length needs an entry here to take part in any of them.
struct Measurement {
    int id;
    int32_t LabelFormatRecord::*value;
};
constexpr Measurement kMeasurements[] = {
    {kIdLabelHeight, &LabelFormatRecord::height},        {kIdLabelWidth, &LabelFormatRecord::width},
    {kIdLabelTopMargin, &LabelFormatRecord::topMargin},  {kIdLabelLeftMargin, &LabelFormatRecord::leftMargin},
    {kIdLabelColumnGap, &LabelFormatRecord::columnGap},  {kIdLabelRowGap, &LabelFormatRecord::rowGap},
};

// With its terminator a name takes 80 bytes, the size of the buffer that AsstLabelFormatsFill
// reads names into.
constexpr int kFormatNameLength = 79;

// The smallest label side: a tenth of an inch.
constexpr int32_t kLeastLabelSide = 10;

std::string ItemText(HWND dialog, int id) {
    // Text beyond 63 characters is cut off. ShowLength and ReadLength both read through this
    // function, so they compare texts cut the same way.
    char text[64] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Blank(const std::string& text) {
    // Empty text counts as blank too. The cast is needed because isspace must not be given a
    // negative char.
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// A length in the page's unit as the user's measurement system shows it.
std::string ShownText(int32_t value, int32_t unit) {
    char text[64] = {};
    fields::FormatMeasurement(fields::MeasureValue{static_cast<uint16_t>(unit), value}, 0, text, sizeof text);
    return text;
}

// Selects the whole text, so that the next key typed replaces the refused value.
void SelectEdit(HWND dialog, int id) {
    HWND edit = ::GetDlgItem(dialog, id);
    if (!edit) return;
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
}

bool IsLength(int id) {
    return std::any_of(std::begin(kMeasurements), std::end(kMeasurements), [id](const Measurement& m) { return m.id == id; });
}

// This holds as long as the units between these two are numbered without a gap.
bool KnownUnit(int32_t unit) { return unit >= fields::kUnitCm100 && unit <= fields::kUnitIn1000; }

// A copy of a moveable block; null for none.
HGLOBAL CopyBlock(HGLOBAL block) {
    if (!block) return nullptr;
    // The caller owns the copy and has to free it; the source block stays with its owner.
    const SIZE_T size = ::GlobalSize(block);
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    const void* from = ::GlobalLock(block);
    void* to = ::GlobalLock(copy);
    if (from && to) std::memcpy(to, from, size);
    ::GlobalUnlock(copy);
    ::GlobalUnlock(block);
    return copy;
}

// Removes the list's entry of custom format `number`.
void TakeEntry(HWND combo, int number) {
    const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (::SendMessageA(combo, CB_GETITEMDATA, i, 0) == static_cast<LRESULT>(number + kCustomLabelFormat)) {
            ::SendMessageA(combo, CB_DELETESTRING, i, 0);
            // Deleting moves the later entries up by one, so the loop must not go on with the old
            // count.
            return;
        }
}

constexpr COLORREF kPreviewFits = RGB(0, 0, 0), kPreviewDoesNotFit = RGB(255, 0, 0);
constexpr COLORREF kPreviewLabel = RGB(192, 192, 192);

// Draws the paper and its labels (control 337): the paper's outline is red
// while the labels do not fit it.
class LabelPreview : public CWnd {
public:
    explicit LabelPreview(AMailLabelPage& page) : m_page(page) {}
    // An owner-drawn control sends WM_DRAWITEM to its parent, and MFC hands it back to the
    // control's own object here. Returning TRUE keeps the parent from handling it as well.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_DRAWITEM || !lParam) return CWnd::OnChildNotify(message, wParam, lParam, result);
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        Draw(item->hDC, item->rcItem);
        if (result) *result = TRUE;
        return TRUE;
    }

private:
    void Draw(HDC dc, const RECT& area) {
        ::FillRect(dc, &area, reinterpret_cast<HBRUSH>(::GetSysColorBrush(COLOR_BTNFACE)));
        const SIZE paper = m_page.PaperSize();
        const LabelPreviewPlan plan = LabelPreviewPlace(m_page.m_data.format, paper.cx, paper.cy, area);
        // The check has to be quiet: a message box shown while painting would interrupt the
        // drawing and cause more painting.
        const bool fits = m_page.CheckGeometry(1) != FALSE;
        HPEN outline = ::CreatePen(PS_SOLID, 1, fits ? kPreviewFits : kPreviewDoesNotFit);
        HPEN black = ::CreatePen(PS_SOLID, 1, kPreviewFits);
        HBRUSH grey = ::CreateSolidBrush(kPreviewLabel);
        // The first pen and brush are kept so that they can be selected again at the end; a pen or
        // brush must not be deleted while the device context still holds it.
        HGDIOBJ oldPen = ::SelectObject(dc, outline);
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
        ::Rectangle(dc, plan.paper.left, plan.paper.top, plan.paper.right, plan.paper.bottom);
        ::SelectObject(dc, black);
        ::SelectObject(dc, grey);
        // The labels come after the paper, whose white fill would otherwise cover them.
        for (const RECT& r : plan.labels) ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(grey);
        ::DeleteObject(black);
        ::DeleteObject(outline);
    }

    // The page owns this object through m_preview, and its data is read afresh at each painting.
    AMailLabelPage& m_page;
};

// Draws the picture of a label sheet (control 336) in the middle of the
// control, its background colour left out.
class LabelSheetPicture : public CWnd {
public:
    LabelSheetPicture() : m_bitmap(::LoadBitmapA(app::App().resources, MAKEINTRESOURCE(kLabelSheetBitmap))) {}
    ~LabelSheetPicture() override {
        if (m_bitmap) ::DeleteObject(m_bitmap);
    }
    // The destructor deletes the bitmap, so a copy would delete the same handle twice.
    LabelSheetPicture(const LabelSheetPicture&) = delete;
    LabelSheetPicture& operator=(const LabelSheetPicture&) = delete;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_DRAWITEM || !lParam) return CWnd::OnChildNotify(message, wParam, lParam, result);
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        ::FillRect(item->hDC, &item->rcItem, reinterpret_cast<HBRUSH>(::GetSysColorBrush(COLOR_BTNFACE)));
        BITMAP info{};
        if (m_bitmap && ::GetObjectA(m_bitmap, sizeof info, &info)) {
            // In a control 100 pixels wide a 60-pixel bitmap starts 20 pixels in; one of 140
            // pixels starts at -20 and loses the same amount on both sides.
            const int x = item->rcItem.left + (item->rcItem.right - item->rcItem.left - info.bmWidth) / 2;
            const int y = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - info.bmHeight) / 2;
            app::DrawTransparentBitmap(item->hDC, m_bitmap, x, y, info.bmWidth, info.bmHeight, kLabelSheetTransparent,
                                       0, 0, info.bmWidth, info.bmHeight);
        }
        if (result) *result = TRUE;
        return TRUE;
    }

private:
    HBITMAP m_bitmap;
};

}  // namespace

// Works out the preview's rectangles without drawing. Everything is converted to layout units
// first, then one scale brings it into the area, centred. The labels are returned row by row, and
// a count of 0 in either direction gives none.
LabelPreviewPlan LabelPreviewPlace(const LabelFormatRecord& f, int32_t paperWidth, int32_t paperHeight,
                                   const RECT& area) {
    LabelPreviewPlan plan;
    const auto unit = static_cast<uint16_t>(f.unit);
    // Widened to 64 bits because lengths are later multiplied by counts and by pixel sizes.
    const auto units = [unit](int32_t v) { return int64_t{fields::MeasureToLayoutUnits(v, unit)}; };
    const int64_t width = units(f.width), height = units(f.height), left = units(f.leftMargin),
                  top = units(f.topMargin), columnPitch = width + units(f.columnGap),
                  rowPitch = height + units(f.rowGap);
    // The cap limits how many rectangles are built and painted when a large count is typed.
    const int across = std::min<int>(f.columns, kMostPreviewLabels), down = std::min<int>(f.rows, kMostPreviewLabels);
    // The extent covers the paper or the block of labels, whichever reaches further, so labels
    // that run off the paper stay visible. With paper 1000 wide, a left margin of 50 and three
    // labels of 380 at a pitch of 400, it is 50 + 800 + 380 = 1230. The least value of 1 keeps the
    // later division from dividing by zero.
    const int64_t extentWidth = std::max<int64_t>({paperWidth, left + (across - 1) * columnPitch + width, 1});
    const int64_t extentHeight = std::max<int64_t>({paperHeight, top + (down - 1) * rowPitch + height, 1});
    const int64_t areaWidth = std::max<int64_t>(area.right - area.left - 1, 0);
    const int64_t areaHeight = std::max<int64_t>(area.bottom - area.top - 1, 0);
    // One scale for both directions: the side that fills the area sets it.
    const bool byWidth = extentWidth * areaHeight > extentHeight * areaWidth;
    // The comparison above multiplies crosswise to compare two ratios without fractions. An extent
    // of 1000 by 500 in an area of 100 by 100 gives 100000 > 50000, so the width sets the scale at
    // 100/1000; the height then takes 50 pixels and starts 25 down.
    const int64_t scaleTo = byWidth ? areaWidth : areaHeight, scaleFrom = byWidth ? extentWidth : extentHeight;
    // Multiplies before dividing: 500 * 100 / 1000 is 50, whereas 100 / 1000 alone would be cut to
    // 0.
    const auto px = [&](int64_t v) { return static_cast<LONG>(v * scaleTo / scaleFrom); };
    const LONG x0 = area.left + static_cast<LONG>((areaWidth - px(extentWidth)) / 2);
    const LONG y0 = area.top + static_cast<LONG>((areaHeight - px(extentHeight)) / 2);
    plan.paper = RECT{x0, y0, x0 + px(paperWidth), y0 + px(paperHeight)};
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column) {
            const int64_t x = left + column * columnPitch, y = top + row * rowPitch;
            // Each edge is scaled from its place on the sheet, not added up from scaled widths, so
            // rounding errors do not grow from label to label.
            plan.labels.push_back(RECT{x0 + px(x), y0 + px(y), x0 + px(x + width), y0 + px(y + height)});
        }
    return plan;
}

AMailLabelPage::AMailLabelPage(CWnd* parent) : ASubDialog(kLabelPageTemplate, parent) {}

AMailLabelPage::~AMailLabelPage() = default;

BOOL AMailLabelPage::CreatePage() { return Create(kLabelPageTemplate, m_pParentWnd); }

BOOL AMailLabelPage::OnInitDialog() {
    const BOOL result = ASubDialog::OnInitDialog();
    // The low five style bits hold a static control's type. They are replaced by the owner-draw
    // type so that the control asks for its drawing, which LabelPreview then answers.
    if (HWND control = ::GetDlgItem(m_hWnd, kIdLabelPreview)) {
        ::SetWindowLongA(control, GWL_STYLE, (::GetWindowLongA(control, GWL_STYLE) & ~0x1F) | SS_OWNERDRAW);
        m_preview = std::make_unique<LabelPreview>(*this);
        m_preview->SubclassDlgItem(kIdLabelPreview, this);
    }
    if (::GetDlgItem(m_hWnd, kIdLabelSheetPicture)) {
        m_sheetPicture = std::make_unique<LabelSheetPicture>();
        m_sheetPicture->SubclassDlgItem(kIdLabelSheetPicture, this);
    }
    // The pictures of the two orders; only the chosen one shows.
    for (const auto& [control, icon] : {std::pair{kIdLabelAcrossPicture, kLabelAcrossFirstIcon},
                                        std::pair{kIdLabelDownPicture, kLabelDownFirstIcon}})
        if (HICON loaded = ::LoadIconA(app::App().resources, MAKEINTRESOURCE(icon)))
            ::SendDlgItemMessageA(m_hWnd, control, STM_SETICON, reinterpret_cast<WPARAM>(loaded), 0);
    ShowTables();
    ShowCustomFormats();
    // Comes last because it ends by repainting the preview, whose object has to be attached by
    // then.
    UpdateData(FALSE);
    return result;
}

void AMailLabelPage::ShowTables() {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelTable);
    if (!combo) return;
    ListFillTables(m_document, combo, 0);
    // When the page's table is not in the list, the first entry is shown instead.
    if (!ListChooseTable(combo, m_data.table)) ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    // A table of 0 means that none was given, so the page takes over the one the list shows.
    if (!m_data.table) m_data.table = ListChosenTable(combo);
    ::EnableWindow(combo, m_tableFixed ? FALSE : TRUE);
}

BOOL AMailLabelPage::UpdateData(BOOL save) {
    LabelFormatRecord& f = m_data.format;
    if (!save) {
        // Setting an edit field's text sends EN_CHANGE at once. Without this flag ReadWhileTyping
        // would react to each field while the others still hold old values.
        m_loading = true;
        ::SetDlgItemInt(m_hWnd, kIdLabelAcross, f.columns, FALSE);
        ::SetDlgItemInt(m_hWnd, kIdLabelDown, f.rows, FALSE);
        for (const Measurement& m : kMeasurements) ShowLength(m.id, f.*m.value);
        const bool downFirst = (m_data.options & kLabelDownFirst) != 0;
        ::CheckRadioButton(m_hWnd, kIdLabelDownFirst, kIdLabelAcrossFirst,
                           downFirst ? kIdLabelDownFirst : kIdLabelAcrossFirst);
        ::CheckDlgButton(m_hWnd, kIdLabelTractorFeed, f.pageMargins == 1 ? BST_CHECKED : BST_UNCHECKED);
        // Setting a radio button from code sends no click, so the picture has to be switched here.
        ShowOrderPicture();
        // The check box shows what it means (the top margin it fixes).
        ::SendMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(kIdLabelTractorFeed, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, kIdLabelTractorFeed)));
        m_loading = false;
        RedrawPreview();
        return TRUE;
    }
    // The controls are read into a copy, so a refusal at any field leaves m_data.format as it was
    // before the call.
    LabelFormatRecord read = f;
    for (int id : {kIdLabelAcross, kIdLabelDown}) {
        BOOL whole = FALSE;
        const UINT count = ::GetDlgItemInt(m_hWnd, id, &whole, FALSE);
        // Empty text and text that is no number leave the flag FALSE. A count such as 70000 is
        // refused because 16 bits would turn it into 4464.
        if (!whole || count > 0xFFFF) return Refuse(kMsgLabelNotANumber, id, {}, 0);
        (id == kIdLabelAcross ? read.columns : read.rows) = static_cast<uint16_t>(count);
    }
    for (const Measurement& m : kMeasurements)
        if (!ReadLength(m.id, &(read.*m.value))) return Refuse(kMsgLabelNotANumber, m.id, {}, 0);
    read.pageMargins = ::IsDlgButtonChecked(m_hWnd, kIdLabelTractorFeed) == BST_CHECKED ? 1 : 0;
    // Reached once every field has been read; from here on nothing refuses.
    f = read;
    const bool downFirst = ::IsDlgButtonChecked(m_hWnd, kIdLabelDownFirst) == BST_CHECKED;
    m_data.options = static_cast<uint16_t>(downFirst ? m_data.options | kLabelDownFirst
                                                     : m_data.options & ~kLabelDownFirst);
    // A fixed table is never taken from the list, and a choice of 0 keeps the table the page
    // already has.
    if (HWND combo = ::GetDlgItem(m_hWnd, kIdLabelTable); combo && !m_tableFixed)
        if (const uint16_t table = ListChosenTable(combo)) m_data.table = table;
    return TRUE;
}

bool AMailLabelPage::ReadLength(int id, int32_t* value) const {
    const std::string text = ItemText(m_hWnd, id);
    const auto shown = m_shownLengths.find(id);
    // Text that is still as ShowLength left it gives back the exact value it was made from.
    // Parsing it again could change a length merely by showing and reading it, because the shown
    // text may be rounded.
    if (shown != m_shownLengths.end() && shown->second.text == text) {
        *value = shown->second.value;
        return true;
    }
    // A length left blank counts as 0, not as an error.
    if (Blank(text)) {
        *value = 0;
        return true;
    }
    bool error = false;
    // The page's unit is handed to the parser along with the text, since the stored value is in
    // that unit.
    const fields::MeasureValue v = fields::ParseMeasurement(text.c_str(), static_cast<uint16_t>(m_data.format.unit), &error);
    if (error) return false;
    *value = v.value;
    return true;
}

// What is typed is taken at once for the preview; text that does not read
// yet is left for OK to refuse, so that typing is never interrupted.
void AMailLabelPage::ReadWhileTyping(int id) {
    if (m_loading) return;
    LabelFormatRecord& f = m_data.format;
    if (id == kIdLabelAcross || id == kIdLabelDown) {
        BOOL whole = FALSE;
        const UINT count = ::GetDlgItemInt(m_hWnd, id, &whole, FALSE);
        // A count of 0 is taken here; CheckGeometry refuses it, which turns the preview's outline
        // red.
        if (whole && count <= 0xFFFF) (id == kIdLabelAcross ? f.columns : f.rows) = static_cast<uint16_t>(count);
    } else {
        for (const Measurement& m : kMeasurements)
            if (m.id == id) {
                int32_t value = 0;
                // Text that does not read leaves the last good value in place, and the preview
                // goes on showing that.
                if (ReadLength(id, &value)) f.*m.value = value;
            }
    }
    RedrawPreview();
}

void AMailLabelPage::RedrawPreview() {
    // This just marks the control for painting, so several calls in a row end in a single drawing.
    if (HWND preview = ::GetDlgItem(m_hWnd, kIdLabelPreview)) ::InvalidateRect(preview, nullptr, TRUE);
}

SIZE AMailLabelPage::PaperSize() const {
    const LabelFormatRecord& f = m_data.format;
    const auto unit = static_cast<uint16_t>(f.unit);
    const auto units = [unit](int32_t v) { return fields::MeasureToLayoutUnits(v, unit); };
    // With tractor feed the paper is exactly the margins plus the block of labels, whatever the
    // printer's set-up says.
    if (f.pageMargins == 1) {
        const int32_t across = f.columns, down = f.rows;
        // The pitch counts a gap after every label, so the last one is taken off again: a left
        // margin of 5 and three labels of 100 with gaps of 10 give 5 + 330 - 10 = 325.
        return SIZE{units(f.leftMargin) + across * (units(f.width) + units(f.columnGap)) - units(f.columnGap),
                    units(f.topMargin) + down * (units(f.height) + units(f.rowGap)) - units(f.rowGap)};
    }
    views::PageMetrics metrics;
    views::PrintGetPageMetrics(static_cast<uint16_t>(m_data.kind & views::kLayoutKindMask), m_data.pageSetup, 0, 0,
                               &metrics);
    return SIZE{metrics.page.right - metrics.page.left, metrics.page.bottom - metrics.page.top};
}

// The label's own printer: the set-up works on a copy of the settings the
// page was given, so that leaving the page unaccepted changes nothing.
void AMailLabelPage::ChoosePrinter() {
    // The first time, the dialog gets a copy, because the block in m_data still belongs to whoever
    // supplied it. Once m_ownSetup is set, the page's own block is used directly.
    HGLOBAL setup = m_ownSetup ? m_data.pageSetup : CopyBlock(m_data.pageSetup);
    bool changed = false;
    const int confirmed = app::PrintSetupDialog(&setup, &changed);
    if (!confirmed) {
        if (setup && setup != m_data.pageSetup) ::GlobalFree(setup);
        if (m_ownSetup && setup != m_data.pageSetup) m_data.pageSetup = nullptr, m_ownSetup = false;
        return;
    }
    if (m_ownSetup && m_data.pageSetup && m_data.pageSetup != setup) ::GlobalFree(m_data.pageSetup);
    m_data.pageSetup = setup;
    // Records that the page now owns the block; with no block there is nothing to own.
    m_ownSetup = setup != nullptr;
    if (changed) {
        app::PrintRefreshDefaultPrinter(0);
        app::ViewApplyPageSetupToAll(nullptr);
    }
    RedrawPreview();
    // Other paper can make labels that fitted no longer fit, so the user is told at once. The
    // result is not needed, as the choice of printer stands either way.
    CheckGeometry(0);
}

void AMailLabelPage::ShowCustomFormats() {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormatName);
    if (!combo) return;
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    ::SendMessageA(combo, CB_LIMITTEXT, kFormatNameLength, 0);
    AsstLabelFormatsFill(combo);
    // The number is kept for the Save button, and its section name is offered as the name of a new
    // format.
    m_nextFormat = AsstLabelFormatNextNumber();
    ::SetWindowTextA(combo, AsstLabelFormatSection(m_nextFormat).c_str());
    CustomFormatButtons();
}

// Gives the number of the format with exactly this name, upper and lower case told apart, or 0.
// Numbers start at 1, so 0 cannot be a format.
int AMailLabelPage::CustomFormatNamed(const std::string& name) const {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormatName);
    const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[kFormatNameLength + 1] = {};
        // CB_GETLBTEXT takes no buffer size, so the length is checked first and a longer entry is
        // passed over.
        if (::SendMessageA(combo, CB_GETLBTEXTLEN, i, 0) > kFormatNameLength) continue;
        ::SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        if (name == text) return static_cast<int>(::SendMessageA(combo, CB_GETITEMDATA, i, 0) - kCustomLabelFormat);
    }
    return 0;
}

// A name of a saved format can be updated or removed; any other name saved.
void AMailLabelPage::CustomFormatButtons() {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormatName);
    char text[kFormatNameLength + 1] = {};
    // While CBN_SELCHANGE is being handled the edit field still holds the old text, so a chosen
    // entry's text is taken from the list.
    const LRESULT chosen = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (chosen >= 0 && ::SendMessageA(combo, CB_GETLBTEXTLEN, chosen, 0) <= kFormatNameLength)
        ::SendMessageA(combo, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(text));
    else
        ::GetWindowTextA(combo, text, sizeof text);
    // Save needs a name that is not in the list, Update and Delete need one that is. Blank text
    // that matches no entry turns off all three.
    const bool saved = CustomFormatNamed(text) != 0, named = !Blank(text);
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdLabelFormatSave), named && !saved ? TRUE : FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdLabelFormatUpdate), saved ? TRUE : FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdLabelFormatDelete), saved ? TRUE : FALSE);
}

// A saved format chosen by name fills the page; one whose section has gone
// (or whose unit is none the page knows) leaves the page as it is.
void AMailLabelPage::CustomFormatChosen() {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormatName);
    const LRESULT chosen = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // Stands before the early returns, so the buttons follow the choice even when no format can be
    // loaded.
    CustomFormatButtons();
    if (chosen < 0) return;
    const LRESULT data = ::SendMessageA(combo, CB_GETITEMDATA, chosen, 0);
    // Custom entries carry 0x10000 plus a number of at least 1; anything up to 0x10000, an error
    // reply included, is no custom format.
    if (data <= static_cast<LRESULT>(kCustomLabelFormat)) return;
    LabelFormatRecord record;
    if (!AsstLabelFormatRead(static_cast<int>(data - kCustomLabelFormat), &record) || !KnownUnit(record.unit)) return;
    m_data.format = record;
    UpdateData(FALSE);
}

// Writes the page's format under the typed name as `number`, which is m_nextFormat for a new
// format or the existing number when UpdateCustomFormat calls. It adds a list entry each time, so
// an old entry for that number must be gone beforehand.
void AMailLabelPage::SaveCustomFormat(int number) {
    // A field that does not read stops the save before anything is written.
    if (!UpdateData(TRUE)) return;
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormatName);
    char text[kFormatNameLength + 1] = {};
    ::GetWindowTextA(combo, text, sizeof text);
    std::string name = text;
    // For a name of spaces alone the search finds nothing and the whole text is erased. The next
    // line then erases from position 0 of an empty string, which does no harm, and the empty name
    // is refused.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty() || !AsstLabelFormatWrite(number, name.c_str(), m_data.format)) return;
    const LRESULT at = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (at >= 0) {
        ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(number + kCustomLabelFormat));
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    // The number just written is taken now, so the next new format needs another one.
    m_nextFormat = AsstLabelFormatNextNumber();
    CustomFormatButtons();
    // The Save button has just been disabled and would hold the focus without reacting to keys.
    // This has to follow CustomFormatButtons, because a disabled button cannot take the focus.
    if (HWND update = ::GetDlgItem(m_hWnd, kIdLabelFormatUpdate)) ::SetFocus(update);
}

void AMailLabelPage::UpdateCustomFormat() {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormatName);
    char text[kFormatNameLength + 1] = {};
    ::GetWindowTextA(combo, text, sizeof text);
    const int number = CustomFormatNamed(text);
    // The fields are read before the entry is removed, so a refused length leaves the list
    // complete.
    if (!number || !UpdateData(TRUE)) return;
    // SaveCustomFormat adds the name again, so the old entry goes first. The text is then put back
    // into the edit field, because SaveCustomFormat takes the name from there.
    TakeEntry(combo, number);
    ::SetWindowTextA(combo, text);
    SaveCustomFormat(number);
}

void AMailLabelPage::DeleteCustomFormat() {
    HWND combo = ::GetDlgItem(m_hWnd, kIdLabelFormatName);
    char text[kFormatNameLength + 1] = {};
    ::GetWindowTextA(combo, text, sizeof text);
    const int number = CustomFormatNamed(text);
    if (!number) return;
    // The section goes before the next number is looked up, so the freed number can be offered:
    // deleting 2 out of 1 to 3 offers 2 again. The lengths shown on the page are left as they are.
    AsstLabelFormatDelete(number);
    TakeEntry(combo, number);
    m_nextFormat = AsstLabelFormatNextNumber();
    ::SetWindowTextA(combo, AsstLabelFormatSection(m_nextFormat).c_str());
    CustomFormatButtons();
}

// Sorts the notices by control and code and returns TRUE for those handled here; the rest go on to
// ASubDialog. UpdateData also sends a tractor-feed click through this method, so that branch runs
// without the user as well.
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
    // Also arrives when code sets a field's text; ReadWhileTyping drops those by looking at
    // m_loading.
    if (code == EN_CHANGE && (id == kIdLabelAcross || id == kIdLabelDown || IsLength(id))) {
        ReadWhileTyping(id);
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id == kIdLabelTable) {
        m_data.table = ListChosenTable(::GetDlgItem(m_hWnd, kIdLabelTable));
        return TRUE;
    }
    if (id == kIdLabelFormatName && code == CBN_SELCHANGE) {
        CustomFormatChosen();
        return TRUE;
    }
    if (id == kIdLabelFormatName && code == CBN_EDITCHANGE) {
        CustomFormatButtons();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case kIdLabelPrinter: ChoosePrinter(); return TRUE;
        case kIdLabelFormatSave: SaveCustomFormat(m_nextFormat); return TRUE;
        case kIdLabelFormatUpdate: UpdateCustomFormat(); return TRUE;
        case kIdLabelFormatDelete: DeleteCustomFormat(); return TRUE;
        default: break;
        }
    }
    return ASubDialog::OnCommand(wParam, lParam);
}

void AMailLabelPage::ShowOrderPicture() {
    // Asks the button instead of m_data.options, which does not change until UpdateData reads the
    // page.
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
    // The kind's own-margins bit is kept in step with the format's flag, so both say the same
    // about the paper.
    m_data.kind = static_cast<uint16_t>(on ? m_data.kind | kLabelKindOwnMargins : m_data.kind & ~kLabelKindOwnMargins);
    if (on) {
        // The earlier top margin is not kept: clearing the check box later lets the field be typed
        // in again, but it still holds 0.
        f.topMargin = 0;
        ShowLength(kIdLabelTopMargin, 0);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdLabelTopMargin), on ? FALSE : TRUE);
    RedrawPreview();
}

void AMailLabelPage::ShowLength(int id, int32_t value) {
    const std::string text = ShownText(value, m_data.format.unit);
    // The earlier state is put back rather than cleared, because UpdateData calls this while its
    // own loading is still under way.
    const bool loading = m_loading;
    m_loading = true;
    ::SetDlgItemTextA(m_hWnd, id, text.c_str());
    m_loading = loading;
    // The text is read back from the control, since that is what ReadLength will compare. The
    // value beside it is the exact one.
    m_shownLengths[id] = ShownLength{ItemText(m_hWnd, id), value};
}

// Returns FALSE in every case, so a check can refuse and leave in one statement. Quiet mode shows
// nothing and leaves the focus alone; an edit of 0 shows the message without moving the focus.
BOOL AMailLabelPage::Refuse(int message, int edit, const app::MsgArgs& args, int quiet) {
    if (quiet) return FALSE;
    app::ShowMessageId(message, MB_ICONEXCLAMATION, args);
    if (edit) SelectEdit(m_hWnd, edit);
    return FALSE;
}

BOOL AMailLabelPage::CheckGeometry(int quiet) {
    const LabelFormatRecord& f = m_data.format;
    const auto unit = static_cast<uint16_t>(f.unit);
    // Ten hundredths of an inch, converted to the page's unit so that it can be compared with the
    // stored sides directly.
    const int32_t least = fields::MeasureConvertValue(kLeastLabelSide, fields::kUnitIn100, unit);
    const std::string leastText = ShownText(least, unit);
    if (f.width < least) return Refuse(kMsgLabelTooNarrow, kIdLabelWidth, {leastText.c_str()}, quiet);
    if (f.height < least) return Refuse(kMsgLabelTooLow, kIdLabelHeight, {leastText.c_str()}, quiet);

    // From here on all lengths are in layout units, the ones the page metrics are compared in.
    const auto layoutUnits = [unit](int32_t v) { return fields::MeasureToLayoutUnits(v, unit); };
    const int32_t width = layoutUnits(f.width), height = layoutUnits(f.height);
    const int32_t columnGap = layoutUnits(f.columnGap), rowGap = layoutUnits(f.rowGap);
    const int32_t across = f.columns, down = f.rows;
    const bool tractorFeed = f.pageMargins == 1;
    views::PageMetrics metrics;
    // The page is built from the format before the metrics are asked for. As in PaperSize, the gap
    // after the last label is taken off.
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
    // What counts is the printable area, not the whole sheet.
    const int32_t pageWidth = metrics.printable.right - metrics.printable.left;
    const int32_t pageHeight = metrics.printable.bottom - metrics.printable.top;

    const std::string widthText = ShownText(f.width, unit), heightText = ShownText(f.height, unit);
    // First pass, without gaps: a page 800 wide holds 800 / 250 = 3 labels of 250. A side that
    // converts to 0 gives 0 here instead of a division by zero.
    const int32_t rows = height > 0 ? pageHeight / height : 0, columns = width > 0 ? pageWidth / width : 0;
    if (rows <= 0 || columns <= 0)
        return Refuse(kMsgLabelNoneFit, kIdLabelWidth, {widthText.c_str(), heightText.c_str()}, quiet);
    // With tractor feed the page was sized from these very counts, so the limits without gaps are
    // applied to sheets alone.
    if (!tractorFeed) {
        if (down > rows) return Refuse(kMsgLabelDownPage, kIdLabelDown, {down, rows}, quiet);
        if (across > columns)
            return Refuse(kMsgLabelAcrossPage, kIdLabelAcross, {across, std::min(columns, kMostLabelsAcross)}, quiet);
    }
    const int32_t columnPitch = width + columnGap, rowPitch = height + rowGap;
    // Second pass, with gaps: n labels need n - 1 gaps, so one gap is added to the page before
    // dividing by the pitch. With a gap of 30 the page of 800 holds (800 + 30) / 280 = 2 labels of
    // 250, so three across pass the first check and are refused below.
    const int32_t columnsWithGaps = columnPitch > 0 ? (pageWidth + columnGap) / columnPitch : 0;
    const int32_t rowsWithGaps = rowPitch > 0 ? (pageHeight + rowGap) / rowPitch : 0;
    if (columnsWithGaps <= 0 || rowsWithGaps <= 0)
        return Refuse(kMsgLabelNoneWithGaps, kIdLabelWidth, {widthText.c_str(), heightText.c_str()}, quiet);
    // A count of 0 passes the comparisons above, so it is caught here and in the next check.
    if (down == 0 || down > rowsWithGaps) return Refuse(kMsgLabelDownWithGaps, kIdLabelDown, {down, rowsWithGaps}, quiet);
    if (across == 0 || across > columnsWithGaps)
        return Refuse(kMsgLabelAcrossWithGaps, kIdLabelAcross,
                      {across, std::min(columnsWithGaps, kMostLabelsAcross)}, quiet);
    if (across >= kMostLabelsAcross) return Refuse(kMsgLabelTooManyAcross, kIdLabelAcross, {kMostLabelsAcross}, quiet);
    return TRUE;
}

}  // namespace asst

#include "doc_info_print.h"

#include <string>

#include "doc_info_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_print.h"
#include "platform/win_user.h"

namespace files {
namespace {

using namespace docinfo_controls;

// The page in screen pixels: rows of 18 from 50; a row ending below 799
// goes to the next page.
constexpr int kTop = 50, kRowHeight = 18, kLastBottom = 799, kSectionGap = 36;
constexpr int kLabelLeft = 70, kValueLeft = 150, kSecondLabelLeft = 420, kSecondValueLeft = 500, kRight = 700;
constexpr int kLabelGap = 6;
constexpr int kFontPoints = 10;

DocInfoPrinter& Printer() {
    static DocInfoPrinter printer = nullptr;
    return printer;
}

std::string ControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const int length = control ? GetWindowTextLengthA(control) : 0;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    if (control) GetWindowTextA(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// A label as printed: without its mnemonic marks.
std::string LabelText(HWND dialog, int id) {
    std::string text;
    const std::string raw = ControlText(dialog, id);
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '&' && i + 1 < raw.size()) ++i;
        text += raw[i];
    }
    return text;
}

std::string ListItem(HWND dialog, int list, int item) {
    const LRESULT length = SendDlgItemMessageA(dialog, list, LB_GETTEXTLEN, static_cast<WPARAM>(item), 0);
    if (length <= 0) return "";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendDlgItemMessageA(dialog, list, LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The job's pages: the DC mapped so that one unit is one screen pixel, rows
// put one under the other, a new page when a row would end too low.
class Pages {
public:
    explicit Pages(HDC dc) : dc_(dc) {
        HDC screen = GetDC(nullptr);
        screenX_ = GetDeviceCaps(screen, LOGPIXELSX);
        screenY_ = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        saved_ = SaveDC(dc_);
        font_ = CreateFontA(-MulDiv(kFontPoints, screenY_, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                            "Arial");
        Begin();
    }
    ~Pages() {
        EndPage(dc_);
        RestoreDC(dc_, saved_);
        if (font_) DeleteObject(font_);
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    // The row after the last one; `gap` more below it for a section.
    void NextRow(int gap = kRowHeight) {
        top_ += gap;
        if (top_ + kRowHeight > kLastBottom) {
            EndPage(dc_);
            Begin();
        }
    }
    void Cell(int left, int right, const std::string& text, bool rightAligned = false) {
        // A right-aligned label keeps a little room before its value.
        RECT r{left, top_, rightAligned ? right - kLabelGap : right, top_ + kRowHeight};
        DrawTextA(dc_, text.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | (rightAligned ? DT_RIGHT : DT_LEFT));
    }

private:
    void Begin() {
        StartPage(dc_);
        SetMapMode(dc_, MM_ANISOTROPIC);
        SetWindowExtEx(dc_, screenX_, screenY_, nullptr);
        SetViewportExtEx(dc_, GetDeviceCaps(dc_, LOGPIXELSX), GetDeviceCaps(dc_, LOGPIXELSY), nullptr);
        SelectObject(dc_, font_);
        SelectObject(dc_, GetStockObject(BLACK_PEN));
        SelectObject(dc_, GetStockObject(NULL_BRUSH));
        SetBkMode(dc_, TRANSPARENT);
        top_ = kTop;
    }

    HDC dc_;
    int screenX_ = 96, screenY_ = 96;
    int saved_ = 0;
    HFONT font_ = nullptr;
    int top_ = kTop;
};

void PrintHead(HWND d, Pages& pages) {
    struct Row {
        int label, value, secondLabel, secondValue;
    };
    static constexpr Row kRows[] = {
        {kNameLabel, kName, kCreatedLabel, kCreatedDate},
        {kAuthorLabel, kAuthor, 0, kCreatedTime},
        {kSecondLabel, kSecondText, kModifiedLabel, kModifiedDate},
        {kSubjectLabel, kSubject, 0, kModifiedTime},
        {kCategoriesLabel, kCategories, 0, 0},
        {0, 0, kSavesLabel, kSaves},
    };
    bool first = true;
    for (const Row& row : kRows) {
        if (!first) pages.NextRow();
        first = false;
        if (row.label) pages.Cell(kLabelLeft, kValueLeft, LabelText(d, row.label), true);
        if (row.value) pages.Cell(kValueLeft, kSecondLabelLeft, ControlText(d, row.value));
        if (row.secondLabel) pages.Cell(kSecondLabelLeft, kSecondValueLeft, LabelText(d, row.secondLabel), true);
        // The times stand under their dates' labels' column, as the head
        // of the dialog shows them.
        if (row.secondValue)
            pages.Cell(row.secondLabel ? kSecondValueLeft : kSecondLabelLeft, kRight, ControlText(d, row.secondValue));
    }
}

// A section: its label with the count, then one row per list item (a
// macro's item up to its tab).
void PrintSection(HWND d, Pages& pages, int label, int count, int list, bool cutAtTab) {
    pages.NextRow(kSectionGap);
    pages.Cell(kLabelLeft, kValueLeft, LabelText(d, label), true);
    if (count) pages.Cell(kValueLeft, kSecondLabelLeft, ControlText(d, count));
    const LRESULT items = SendDlgItemMessageA(d, list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < items; ++i) {
        std::string text = ListItem(d, list, static_cast<int>(i));
        if (cutAtTab) text = text.substr(0, text.find('\t'));
        pages.NextRow();
        pages.Cell(kValueLeft, kSecondLabelLeft, text);
    }
}

}  // namespace

void DocInfoSetPrinter(DocInfoPrinter printer) { Printer() = printer; }
DocInfoPrinter DocInfoGetPrinter() { return Printer(); }

void DocInfoPrintPages(HWND dialog, HDC printer) {
    if (!dialog || !printer) return;
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    {
        Pages pages(printer);
        PrintHead(dialog, pages);
        PrintSection(dialog, pages, kTablesLabel, kTableCount, kTables, false);
        PrintSection(dialog, pages, kViewsLabel, kViewCount, kViews, false);
        PrintSection(dialog, pages, kMacrosLabel, kMacroCount, kMacros, true);
        PrintSection(dialog, pages, kFieldsLabel, 0, kFields, false);
        pages.NextRow(kSectionGap);
        pages.Cell(kLabelLeft, kValueLeft, LabelText(dialog, kRoutingLabel), true);
    }
    SetCursor(previous);
}

}  // namespace files

/*
 * Builds the child dialogs that edit a macro step's settings and carries their values to and from
 * the step. MacMakeStepPage picks a page class and template by step type, and PageProc finds the
 * page object again through a window property. Loading fills the controls from a step; SaveToStep
 * reads them back and answers 1 for a change, 0 for none and -1 for input that makes no usable
 * step. A change by the user goes to the page's OnCommand first and then to RefreshRowText, which
 * saves into a scratch step and shows its summary in the dialog's grid.
 */
#include "macro_step_pages.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_services.h"
#include "dialog_runners.h"
#include "error_report.h"
#include "macro_action_pages.h"
#include "message_box.h"
#include "table_helpers.h"
#include "tv_grid.h"
#include "macro_define_dialog.h"
#include "page_controls.h"
#include "platform/win_commdlg.h"
// The common dialogs' find-text macro would rename methods of that name in
// the sources compiled after this one.
#undef FindText
#include "app_state.h"
#include "layout/layouts.h"
#include "model/view_records.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace macros {
namespace {

// The same name must be used to set, read and remove the property that ties a window to its page
// object.
constexpr char kPageProp[] = "VlmrStepPage";
constexpr int kStrBrowseTitle = 8347;
// PDF and all files, the second chosen at first.
constexpr int kStrFileFilters = 256;
constexpr int kStrDeleteCaptionLead = 559, kStrDeleteCaption = 872;
constexpr int kBrowsePath = 448;
constexpr int kBrowsePathMax = 256;

// The file dialog's filters: the program's file filters, then the tables
// of the data-source types the engine knows.
std::string BrowseFilter() {
    std::string filter = app::UtilLoadText(kStrFileFilters);
    const app::EngineLink& engine = app::Engine();
    // The order of the codes is the order in the dialog's list. A type that is not found, or whose
    // index lies outside the engine's table, adds nothing.
    for (uint32_t code : {1u, 7u, 6u, 4u}) {
        uint32_t index = 0;
        if (!schema::DsTypeFindIndex(&index, code) || !engine.types || index >= engine.typeCount) continue;
        const char* types = engine.types[index].openFilter;
        // The length is bounded by the field's size, so a table that fills it without a terminator
        // is not read past its end.
        std::string text(types, strnlen(types, sizeof engine.types[index].openFilter));
        if (text.empty()) continue;
        if (text.back() != '|') text += '|';
        filter += text;
    }
    // The dialog wants strings ended by null characters and an empty string after the last.
    // "A|*.a|" becomes "A", null, "*.a", null, and the terminator c_str() adds supplies the second
    // null at the end. This is why each added table must end in '|'.
    for (char& c : filter)
        if (c == '|') c = '\0';
    return filter;
}

// The Delete page's file dialog says what its OK does.
UINT_PTR CALLBACK DeleteCaptionHook(HWND dialog, UINT message, WPARAM, LPARAM) {
    // Browse asks for the hook without OFN_EXPLORER, so the window passed here is the file dialog
    // itself and IDOK is found in it. With the Explorer style the hook would get a child window
    // instead.
    if (message == WM_INITDIALOG) {
        const std::string caption = app::UtilLoadText(kStrDeleteCaptionLead) + app::UtilLoadText(kStrDeleteCaption);
        SetDlgItemTextA(dialog, IDOK, caption.c_str());
    }
    return 0;
}

// Pages live inside the definition dialog's frame; their controls' changes
// go to the page object.
INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The pointer is the MacroPageWindow that Create passed. Messages that come before this
        // one find no property, which is why the branches below test the page for null.
        SetPropA(window, kPageProp, reinterpret_cast<HANDLE>(lParam));
        return TRUE;
    }
    auto* page = static_cast<MacroPageWindow*>(GetPropA(window, kPageProp));
    if (message == WM_COMMAND && page) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        // Enter on the page's default button is the definition's OK.
        if (id == IDOK) return SendMessageA(GetParent(window), WM_COMMAND, IDOK, 0) != 0 || TRUE;
        // Filling controls raises the same notices as typing. They are swallowed while a step is
        // loading, or the summary would be made from half-filled controls.
        if (page->Loading()) return TRUE;
        // The page reacts before the summary is made, because it may move radio buttons that
        // SaveToStep then reads.
        page->OnCommand(id, code);
        // LBN_SELCHANGE has the same value as CBN_SELCHANGE, so a new selection in a list box
        // counts as a change here too.
        const bool change = code == BN_CLICKED || code == EN_CHANGE || code == CBN_SELCHANGE;
        if (change && page->RefreshesOn(id, code)) page->RefreshRowText();
        return TRUE;
    }
    if (message == WM_NOTIFY && page && lParam) {
        // A dialog procedure's return value only says that the message was handled; the notice's
        // real answer has to go through DWLP_MSGRESULT.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, page->OnNotify(reinterpret_cast<const NMHDR*>(lParam)));
        return TRUE;
    }
    // Windows expects properties to be removed before their window is gone; from here on messages
    // find no page object.
    if (message == WM_DESTROY) RemovePropA(window, kPageProp);
    return FALSE;
}

// Types whose page has no settings: the step is the type alone.
class PlainPage final : public MacroPageWindow {};

// Close: check box 510 is option bit 0.
class ClosePage final : public MacroPageWindow {
public:
    int SaveToStep(MacStep& step) override {
        // Flips bit 0 only when box and bit differ, so the other option bits survive: option 6
        // with the box checked becomes 7 and answers 1, and a second save answers 0.
        if (Checked(Item(kBox)) == ((step.option & 1) != 0)) return 0;
        step.option ^= 1;
        return 1;
    }
    void Load(const MacStep* step) override {
        SendMessageA(Item(kBox), BM_SETCHECK, step && (step->option & 1) ? BST_CHECKED : BST_UNCHECKED, 0);
    }

private:
    static constexpr int kBox = 510;
};

// A row of radio buttons 500, 510, ... whose position is the option;
// `nonzeroIsLast`: any option but 0 shows the last button.
class ChoicePage final : public MacroPageWindow {
public:
    ChoicePage(uint32_t count, bool nonzeroIsLast) : count_(count), nonzeroIsLast_(nonzeroIsLast) {}
    // The first checked button gives the option, so 520 checked stores 2. With none checked the
    // option is 0.
    int SaveToStep(MacStep& step) override {
        uint32_t option = 0;
        for (uint32_t i = 0; i < count_; ++i) {
            if (!Checked(Item(Radio(i)))) continue;
            option = i;
            break;
        }
        if (option == step.option) return 0;
        step.option = option;
        return 1;
    }
    void Load(const MacStep* step) override {
        const uint32_t option = step ? step->option : 0;
        // An option beyond the buttons shows the first one: with five buttons, 9 shows 500. When
        // nonzeroIsLast_ is set the next line decides instead: with two buttons, 9 shows 510, and
        // saving then stores 1.
        uint32_t shown = option < count_ ? option : 0;
        if (nonzeroIsLast_) shown = option != 0 ? count_ - 1 : 0;
        for (uint32_t i = 0; i < count_; ++i)
            SendMessageA(Item(Radio(i)), BM_SETCHECK, i == shown ? BST_CHECKED : BST_UNCHECKED, 0);
    }

private:
    static int Radio(uint32_t i) { return 500 + 10 * static_cast<int>(i); }
    uint32_t count_;
    bool nonzeroIsLast_;
};

// Tab: edit 520 holds how many fields the step moves, 1 to 4000.
class TabPage final : public MacroPageWindow {
public:
    int SaveToStep(MacStep& step) override {
        char text[20] = {};
        GetWindowTextA(Item(kMoves), text, sizeof text);
        const long moves = Parse(text);
        // Unreadable text arrives here as 0, so one range check refuses both it and numbers out of
        // range, leaving the step untouched.
        if (moves < 1 || moves > kMostMoves) return -1;
        if (step.value == static_cast<uint32_t>(moves)) return 0;
        step.value = static_cast<uint32_t>(moves);
        return 1;
    }
    void Load(const MacStep* step) override {
        // The limit of six characters still admits 999999, so SaveToStep has to check the range
        // itself.
        SendMessageA(Item(kMoves), EM_LIMITTEXT, kTypedMax, 0);
        SetWindowTextA(Item(kMoves), std::to_string(step ? step->value : 1).c_str());
    }

private:
    // The typed number; 0 for an empty or unreadable text.
    static long Parse(const char* text) {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // spoil a good number.
        errno = 0;
        const long n = std::strtol(text, &end, 10);
        // Trailing spaces are accepted and other trailing characters are not: "12 " gives 12,
        // "12x" gives 0.
        if (end == text || errno == ERANGE) return 0;
        while (*end == ' ') ++end;
        return *end == '\0' ? n : 0;
    }
    static constexpr int kMoves = 520;
    static constexpr int kTypedMax = 6;
    static constexpr long kMostMoves = 4000;
};

// Records: radios 510 to 590 are the move; with 540 edit 600 holds the
// record number, a whole number from 1 up.
class RecordsPage final : public MacroPageWindow {
public:
    int SaveToStep(MacStep& step) override {
        // 0 stands for no radio checked, which works because the ids used as options start at 510.
        uint32_t option = 0;
        for (int id = kFirst; id <= kLast && option == 0; id += 10)
            if (Checked(Item(id))) option = static_cast<uint32_t>(id);
        if (option == 0) return -1;
        // Moves that need no number keep the one the step already had, so changing the move alone
        // does not lose it.
        uint32_t value = step.value;
        if (option == kGoTo) {
            char text[20] = {};
            GetWindowTextA(Item(kNumber), text, sizeof text);
            char* end = nullptr;
            errno = 0;
            // long has 32 bits on Windows; read as long long, 3000000000 arrives whole and is then
            // refused by the range check.
            const long long n = std::strtoll(text, &end, 10);
            // A number that is not one, or no record's, leaves the step as it was.
            if (end == text || *end != '\0' || errno == ERANGE || n < 1 || n > INT32_MAX) return -1;
            value = static_cast<uint32_t>(n);
        }
        const bool changed = option != step.option || value != step.value;
        step.option = option;
        step.value = value;
        return changed ? 1 : 0;
    }
    void Load(const MacStep* step) override {
        SendMessageA(Item(kNumber), EM_LIMITTEXT, kTypedMax, 0);
        const uint32_t stored = step ? step->option : 0;
        // A stored option must be one of the radio ids: 545 lies within the range but is 35 past
        // 510, not a multiple of 10, so the page shows 510.
        const bool known = stored >= kFirst && stored <= kLast && (stored - kFirst) % 10 == 0;
        const uint32_t option = known ? stored : kFirst;
        // Setting the text raises EN_CHANGE, which OnCommand would take for typing and answer by
        // choosing 540. This flag is the page's own, separate from the private one of the same
        // name in the base class.
        loading_ = true;
        // The step can be read here without a null test: a null step gives stored 0 and therefore
        // option 510, not 540.
        SetWindowTextA(Item(kNumber), option == kGoTo ? std::to_string(static_cast<long>(step->value)).c_str() : "");
        loading_ = false;
        for (int id = kFirst; id <= kLast; id += 10)
            SendMessageA(Item(id), BM_SETCHECK, static_cast<uint32_t>(id) == option ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // Typing a number chooses the move to it.
    void OnCommand(int id, int code) override {
        // Leaves the radios alone when the move to a number is already chosen, so further digits
        // change nothing but the edit's text.
        if (id != kNumber || code != EN_CHANGE || loading_ || Checked(Item(kGoTo))) return;
        for (int radio = kFirst; radio <= kLast; radio += 10)
            SendMessageA(Item(radio), BM_SETCHECK, radio == kGoTo ? BST_CHECKED : BST_UNCHECKED, 0);
    }

private:
    static constexpr int kFirst = 510, kLast = 590, kGoTo = 540, kNumber = 600, kTypedMax = 11;
    bool loading_ = false;
};

// Send keys: edit 530 holds the keystrokes; none is refused.
class SendKeysPage final : public MacroPageWindow {
public:
    int SaveToStep(MacStep& step) override {
        const int length = GetWindowTextLengthA(Item(kKeys));
        // One extra character leaves room for the terminator. The reported length may be larger
        // than the text really copied, so the string is cut at its first null afterwards.
        std::string keys(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        GetWindowTextA(Item(kKeys), keys.data(), length + 1);
        keys.resize(std::char_traits<char>::length(keys.c_str()));
        // Unlike the other pages here that answer -1, this one clears the step's text and value
        // first. A caller that passes the stored step loses its old keystrokes even though the
        // answer is -1.
        if (keys.empty()) {
            step.valueText.reset();
            step.value = 0;
            return -1;
        }
        if (step.valueText && *step.valueText == keys) return 0;
        step.valueText = keys;
        return 1;
    }
    void Load(const MacStep* step) override {
        SendMessageA(Item(kKeys), EM_LIMITTEXT, kKeysMax, 0);
        SetWindowTextA(Item(kKeys), step && step->valueText ? step->valueText->c_str() : "");
    }

    // Keeps PageProc from calling RefreshRowText, so the grid's summary does not follow each typed
    // character.
    bool RefreshesOn(int, int) const override { return false; }

private:
    static constexpr int kKeys = 530, kKeysMax = 30000;
};

// View: list 610 holds the document's views; radios 650, 660 and 670 say
// what the step does with the chosen one.
class ViewPage final : public MacroPageWindow {
public:
    explicit ViewPage(DocumentRecord* doc) : doc_(doc) {}
    int SaveToStep(MacStep& step) override {
        const LRESULT at = SendMessageA(Item(kViews), LB_GETCURSEL, 0, 0);
        // LB_GETCURSEL answers a negative number when nothing is selected, as in a document
        // without views; the step is then left alone.
        if (at < 0) return -1;
        std::string name(static_cast<size_t>(SendMessageA(Item(kViews), LB_GETTEXTLEN, static_cast<WPARAM>(at), 0)) + 1,
                         '\0');
        SendMessageA(Item(kViews), LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name.data()));
        name.resize(std::char_traits<char>::length(name.c_str()));
        // Falls back to 650 when no radio is checked, so the saved option is one of the three
        // choices.
        uint32_t option = kSwitch;
        for (int id = kSwitch; id <= kLastChoice; id += 10)
            if (Checked(Item(id))) {
                option = static_cast<uint32_t>(id);
                break;
            }
        // Compared before the assignments below, which would make both sides equal.
        const bool changed = !step.valueText || *step.valueText != name || step.option != option;
        step.valueText = name;
        step.option = option;
        return changed ? 1 : 0;
    }
    void Load(const MacStep* step) override {
        HWND views = Item(kViews);
        SendMessageA(views, LB_RESETCONTENT, 0, 0);
        for (uint32_t n = 0, count = views::DocLayoutCount(doc_); n < count; ++n) {
            char name[views::kLayoutNameSize + 1] = {};
            // A layout whose name cannot be read is left out, so a list position need not be a
            // layout number. The step therefore keeps the name.
            if (views::DocGetLayoutName(doc_, n, name, sizeof name))
                SendMessageA(views, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        }
        // Selects the first view as a fallback: LB_SELECTSTRING leaves the selection as it is when
        // it finds no match, as for a view that no longer exists.
        SendMessageA(views, LB_SETCURSEL, 0, 0);
        std::string wanted = step && step->valueText ? *step->valueText : std::string();
        // A step without a name, such as a new one, proposes the view that is current now.
        if (wanted.empty())
            if (const auto* layout = static_cast<const views::LayoutRecord*>(app::CurrentView().layout))
                wanted = layout->name;
        if (!wanted.empty())
            SendMessageA(views, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted.c_str()));
        const uint32_t option = step && step->option >= 660 && step->option <= kLastChoice ? step->option : kSwitch;
        for (int id = kSwitch; id <= kLastChoice; id += 10)
            SendMessageA(Item(id), BM_SETCHECK, static_cast<uint32_t>(id) == option ? BST_CHECKED : BST_UNCHECKED, 0);
    }

private:
    static constexpr int kViews = 610, kSwitch = 650, kLastChoice = 670;
    DocumentRecord* doc_;
};

// Page: radios 500 to 530 (first, last, previous, next page) or 540, the
// page chosen in combo 550 from the current view's pages.
class PagePage final : public MacroPageWindow {
public:
    int SaveToStep(MacStep& step) override {
        // The loop looks at the four move radios; if none is checked, the choice is the numbered
        // page.
        uint32_t option = kNumbered;
        for (int id = kFirst; id < kNumbered; id += 10)
            if (Checked(Item(id))) {
                option = static_cast<uint32_t>(id);
                break;
            }
        uint32_t value = step.value;
        const LRESULT at = SendMessageA(Item(kPages), CB_GETCURSEL, 0, 0);
        // The page number is read from the item's data. It is stored for the move radios too: last
        // page with 3 in the combo saves option 510 and value 3.
        if (at >= 0) value = static_cast<uint32_t>(SendMessageA(Item(kPages), CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
        const bool changed = option != step.option || value != step.value;
        step.option = option;
        step.value = value;
        return changed ? 1 : 0;
    }
    void Load(const MacStep* step) override {
        const uint32_t stored = step ? step->option : 0;
        const bool known = stored >= kFirst && stored <= kNumbered && (stored - kFirst) % 10 == 0;
        Check(known ? static_cast<int>(stored) : kFirst);
        HWND pages = Item(kPages);
        SendMessageA(pages, CB_RESETCONTENT, 0, 0);
        const uint32_t count = PagesOfCurrentView();
        for (uint32_t n = 1; n <= count; ++n) {
            const LRESULT at = SendMessageA(pages, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(n).c_str()));
            if (at >= 0) SendMessageA(pages, CB_SETITEMDATA, static_cast<WPARAM>(at), n);
        }
        // A page the view no longer has shows as its first.
        const uint32_t value = step && step->value >= 1 && step->value <= count ? step->value : 1;
        // Combo positions count from 0 and pages from 1, so page 3 is position 2.
        SendMessageA(pages, CB_SETCURSEL, value - 1, 0);
    }
    // Choosing a page number chooses the move to it; a move radio clears it.
    void OnCommand(int id, int code) override {
        // Control and code are tested together, because the numeric codes mean different notices
        // for different kinds of control.
        if (id == kPages && code == CBN_SELCHANGE) Check(kNumbered);
        if (id >= kFirst && id <= kNumbered && code == BN_CLICKED) Check(id);
    }

private:
    // Sets every radio explicitly, since a choice in the combo is no click on a radio and would
    // leave the old one checked.
    void Check(int chosen) {
        for (int id = kFirst; id <= kNumbered; id += 10)
            SendMessageA(Item(id), BM_SETCHECK, id == chosen ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    static uint32_t PagesOfCurrentView() {
        const auto* layout = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
        // A missing layout or a page count of 0 counts as one page, so the combo has an entry to
        // select.
        return layout && layout->pageCount ? layout->pageCount : 1;
    }
    static constexpr int kFirst = 500, kNumbered = 540, kPages = 550;
};

// The page templates: 32450 minus the type for the pages without settings.
constexpr int kPlainPageBase = 32450;
constexpr int kPagePage = 32456, kViewPage = 32439, kRecordsPage = 32440, kSendKeysPage = 32422;
constexpr int kClosePage = 32449, kEditPage = 32445, kSavePage = 32428, kZoomPage = 32427, kTabPage = 32423;

// Sets the template id along with the page; types not listed are left to MakeActionPage. The
// ChoicePage counts must agree with the buttons 500, 510 and so on in the template and with the
// options the runner takes: Zoom's eight buttons give 0 to 7, the indexes of its command table.
std::unique_ptr<MacroPageWindow> MakePage(int16_t type, DocumentRecord* doc, int* templateId) {
    switch (type) {
    case kStepBrowse:
    case kStepEnter:
    case kStepExit:
    case kStepSpellCheck:
    case kStepPreview:
    case kStepOldFind: *templateId = kPlainPageBase - type; return std::make_unique<PlainPage>();
    case kStepClose: *templateId = kClosePage; return std::make_unique<ClosePage>();
    case kStepEdit: *templateId = kEditPage; return std::make_unique<ChoicePage>(5, false);
    case kStepSave: *templateId = kSavePage; return std::make_unique<ChoicePage>(2, true);
    case kStepZoom: *templateId = kZoomPage; return std::make_unique<ChoicePage>(8, false);
    case kStepTab: *templateId = kTabPage; return std::make_unique<TabPage>();
    case kStepPage: *templateId = kPagePage; return std::make_unique<PagePage>();
    case kStepView: *templateId = kViewPage; return std::make_unique<ViewPage>(doc);
    case kStepRecords: *templateId = kRecordsPage; return std::make_unique<RecordsPage>();
    case kStepSendKeys: *templateId = kSendKeysPage; return std::make_unique<SendKeysPage>();
    default: return MakeActionPage(type, doc, templateId);
    }
}

}  // namespace

MacroPageWindow::~MacroPageWindow() {
    // The window may already be gone, since a destroyed dialog takes its children along; hence the
    // IsWindow test. The derived part of the page no longer exists here, so virtual calls made
    // while the window closes reach the base versions.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

// Passes this as a MacroPageWindow pointer, the type PageProc casts it back to. window_ is set
// only when the call returns, so Item finds no controls while the window is being made.
bool MacroPageWindow::Create(int templateId, HWND dialog) {
    window_ = CreateDialogParamA(app::App().resources, MAKEINTRESOURCE(templateId), dialog, PageProc,
                                  reinterpret_cast<LPARAM>(this));
    // Hidden whatever the template's style says, so a new page does not appear before it is
    // wanted.
    if (window_) ShowWindow(window_, SW_HIDE);
    return window_ != nullptr;
}

void MacroPageWindow::LoadFromStep(const MacStep* step) {
    // PageProc reads this flag through Loading(); the notices arrive during Load, so it can be
    // cleared straight afterwards.
    loading_ = true;
    Load(step);
    loading_ = false;
}

HWND MacroPageWindow::Item(int id) const { return GetDlgItem(window_, id); }

HWND MacroPageWindow::Dialog() const { return window_ ? GetParent(window_) : nullptr; }

std::string MacroPageWindow::BrowseTitle() const { return app::UtilLoadText(kStrBrowseTitle).substr(0, 40); }

void MacroPageWindow::RefreshRowText() {
    HWND grid = GetDlgItem(Dialog(), kDefineGrid);
    // refreshing_ stops a nested call, as reading the controls sends messages that could lead back
    // here.
    if (!window_ || !grid || refreshing_ || type_ < 0) return;
    refreshing_ = true;
    MacStep shown(type_);
    // The answer is ignored on purpose of display: after a refusal the summary shows the scratch
    // step as SaveToStep left it. The stored step is not touched.
    SaveToStep(shown);
    refreshing_ = false;
    const std::string summary = MacStepSummary(shown, summaryDoc_, window_);
    // The text goes to the grid's current column, so the column is remembered, set to 1 for the
    // write and put back. A negative answer is put back as 0.
    const LRESULT column = SendMessageA(grid, kTvgColumn, static_cast<WPARAM>(-1), 0);
    SendMessageA(grid, kTvgColumn, 1, 1);
    SendMessageA(grid, kTvgSetText, 0, reinterpret_cast<LPARAM>(summary.c_str()));
    SendMessageA(grid, kTvgColumn, static_cast<WPARAM>(column < 0 ? 0 : column), 1);
    InvalidateRect(grid, nullptr, TRUE);
}

bool MacroPageWindow::Browse(bool deleteCaption) {
    // The filter, path and title must stay in local variables until the dialog returns, because
    // the request holds only pointers to them.
    std::string filter = BrowseFilter();
    // The edit's present path goes in as the dialog's starting file name, and the same buffer
    // receives the choice.
    char file[kBrowsePathMax + 1] = {};
    GetWindowTextA(Item(kBrowsePath), file, sizeof file);
    const std::string title = BrowseTitle();
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = Dialog();
    request.lpstrFilter = filter.c_str();
    // Filter indexes count from 1, so 2 is the second pair of the loaded text; the engine's types
    // come after that text and do not shift it.
    request.nFilterIndex = 2;
    request.lpstrFile = file;
    request.nMaxFile = sizeof file;
    request.lpstrTitle = title.c_str();
    // OFN_NOCHANGEDIR keeps the process's current directory, and with it the meaning of relative
    // paths, as it was before browsing.
    request.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (deleteCaption) {
        request.Flags |= OFN_ENABLEHOOK;
        request.lpfnHook = DeleteCaptionHook;
    }
    if (!DlgGetOpenFileName(&request)) return false;
    // Writing to a single-line edit raises EN_CHANGE, so the summary follows a browsed path by the
    // same way as a typed one. On a false answer the edit keeps its text.
    SetWindowTextA(Item(kBrowsePath), file);
    return true;
}

std::unique_ptr<MacroStepPage> MacMakeStepPage(int16_t type, DocumentRecord* doc, HWND dialog) {
    int templateId = 0;
    std::unique_ptr<MacroPageWindow> page = MakePage(type, doc, &templateId);
    if (!page) return nullptr;
    // Type and document are set before the window exists, so that a refresh can rely on them from
    // the first message on.
    page->SetType(type);
    page->SetDocument(doc);
    // On failure the page object is destroyed on return and the caller gets null, as for a type
    // without a page. On success the window is hidden and no step is loaded yet.
    if (!page->Create(templateId, dialog)) return nullptr;
    return page;
}

}  // namespace macros

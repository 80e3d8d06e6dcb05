// The display-format dialog: fills its lists from the language and the
// locale, moves its controls to and from the choices record, builds the
// format on OK and Apply, and shows a sample of it.
#include "fmt_dialog.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "byte_order.h"
#include "dialog_kit.h"
#include "display_format.h"
#include "fmt_controls.h"
#include "format_templates.h"
#include "locale_settings.h"
#include "neighbours.h"
#include "pbx_format_lists.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace pbx {
namespace {

constexpr int kTimeStyles = 107;
constexpr int kNumberCombo = 108;
constexpr int kTextStyles = 109;
constexpr int kClock24 = 110;
constexpr int kClock12 = 111;
constexpr int kSuffix1 = 112;
constexpr int kSuffix2 = 113;
constexpr int kSample = 116;
constexpr int kSeparatorLabel = 117;
constexpr int kSeparator = 118;
constexpr int kWeekdayList = 125;
constexpr int kMonthList = 126;
constexpr int kDayList = 127;
constexpr int kYearList = 128;
constexpr int kFirstLiteral = 129;
constexpr int kDatePatternCombo = 133;
constexpr int kCheckBox = 140;
constexpr int kApply = 149;
constexpr int kNumberDescriptions = 150;
constexpr int kDatePatternSamples = 154;
constexpr int kPatternEdit = 152;
constexpr int kPatternDescription = 153;

constexpr int kSuffixLimit = 9;
constexpr int kLiteralLimit = 5;
constexpr int kNumberPatternLimit = 50;
constexpr int kTextRoom = 256;

FormatDialogState* StateOf(HWND dialog) { return static_cast<FormatDialogState*>(GetPropA(dialog, kFormatStateProperty)); }

std::string ItemText(HWND dialog, int id) {
    char text[kTextRoom] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string LanguageText(int id) {
    char text[kTextRoom] = {};
    return app::LoadStringLocalized(id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

void AddItem(HWND dialog, int id, const std::string& text, LPARAM data) {
    const LRESULT at = Send(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) Send(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
}

void AddLine(HWND dialog, int id, const std::string& text) {
    Send(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

int Selection(HWND dialog, int id) { return static_cast<int>(Send(dialog, id, CB_GETCURSEL)); }

void Select(HWND dialog, int id, int index) { Send(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index)); }

// An editable combo shows `text`, its entry selected when it has one.
void ShowComboText(HWND dialog, int id, const std::string& text) {
    const LRESULT at = Send(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    Select(dialog, id, at >= 0 ? static_cast<int>(at) : -1);
    SetDlgItemTextA(dialog, id, text.c_str());
}

uint32_t Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return toDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

uint32_t TimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100);
}

std::string Evaluated(const uint8_t* format, uint32_t type, const void* value) {
    char text[kTextRoom] = {};
    int length = 0;
    records::FmtEvalFormulaText(type, format, value, &length, text, sizeof text);
    return text;
}

// A date in a stored-form pattern, for the part lists.
std::string DatePart(const char* pattern, uint32_t day) {
    char text[64] = {};
    return DateFormat(pattern, day, sizeof text, text) == 0 ? std::string(text) : std::string();
}

void FillDateLists(HWND dialog) {
    const uint32_t sunday = toDate(1967, 2, 5);
    const std::vector<std::vector<std::string>> lists = {
        {"", DatePart("\2\2\2", sunday), DatePart("\2\2\2\2", sunday)},
        {"", DatePart("\1", sunday), DatePart("\1\1", sunday), DatePart("\1\1\1", sunday), DatePart("\1\1\1\1", sunday)},
        {"", DatePart("\2", sunday), DatePart("\2\2", sunday)},
        {"", DatePart("\3\3", sunday), DatePart("\3\3\3\3", sunday)},
    };
    const int ids[] = {kWeekdayList, kMonthList, kDayList, kYearList};
    const int chosen[] = {0, 3, 1, 2};
    for (size_t i = 0; i < lists.size(); ++i) {
        Send(dialog, ids[i], CB_RESETCONTENT);
        for (const std::string& text : lists[i]) AddItem(dialog, ids[i], text, 0);
        Select(dialog, ids[i], chosen[i]);
    }
    // Predefined patterns, then the locale's two date formats, each with its
    // sample on 23 June 1957.
    Send(dialog, kDatePatternCombo, CB_RESETCONTENT);
    Send(dialog, kDatePatternSamples, LB_RESETCONTENT);
    std::vector<std::string> patterns;
    for (int id = kStringFirstDatePattern; id <= kStringLastDatePattern; ++id) {
        std::string pattern = LanguageText(id);
        if (pattern.empty()) break;
        patterns.push_back(pattern);
    }
    char locale[kTextRoom] = {};
    if (app::LocaleShortDateFormat(locale, sizeof locale, true) > 0) patterns.push_back(locale);
    if (app::LocaleLongDateFormat(locale, sizeof locale, true) > 0) patterns.push_back(locale);
    const std::string templateText = LanguageText(records::kStringDateFormatTemplate);
    const uint32_t sample = toDate(1957, 6, 23);
    for (const std::string& pattern : patterns) {
        if (Send(dialog, kDatePatternCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(pattern.c_str())) >= 0)
            continue;
        const LRESULT count = Send(dialog, kDatePatternCombo, CB_GETCOUNT);
        AddItem(dialog, kDatePatternCombo, pattern, count + 1);
        std::vector<uint8_t> format(records::kFormatBlobMax, 0);
        records::FmtCompileArgFormula(templateText.c_str(), format.data(), pattern.c_str());
        AddLine(dialog, kDatePatternSamples, Evaluated(format.data(), kValueDate, &sample));
    }
    for (int id = kFirstLiteral; id < kFirstLiteral + 3; ++id) Send(dialog, id, EM_LIMITTEXT, kLiteralLimit);
    SetDlgItemTextA(dialog, kFirstLiteral + 1, "");
    SetDlgItemTextA(dialog, kFirstLiteral + 2, ",");
}

// The two number patterns of the locale: grouped digits, and the same with
// the currency's decimals; each with its negative form.
std::string LocalePattern(bool decimals) {
    const app::LocaleRecord& l = app::Locale();
    std::string digits = std::string("#") + l.thousandSep + "##0";
    if (decimals) digits += l.decimalSep + std::string(static_cast<size_t>(std::max<int16_t>(l.currencyDigits, 0)), '0');
    const int n = l.negativeCurrency;
    std::string negative;
    if (n == 0 || n == 4) negative += "(";
    if (n == 1 || n == 5 || n == 8 || n == 9) negative += "-";
    if (n == 2) negative += "-";
    negative += digits;
    if (n == 6) negative += "-";
    if (n == 0 || n == 4) negative += ")";
    if (n == 3 || n == 7 || n == 10) negative += "-";
    return digits + ";" + negative;
}

bool FillNumberLists(HWND dialog) {
    Send(dialog, kNumberCombo, CB_RESETCONTENT);
    Send(dialog, kNumberDescriptions, LB_RESETCONTENT);
    Send(dialog, kNumberCombo, CB_LIMITTEXT, kNumberPatternLimit);
    AddItem(dialog, kNumberCombo, LocalePattern(false), 1);
    AddLine(dialog, kNumberDescriptions, LanguageText(IDS_FMT_NUMBER_LOCAL));
    AddItem(dialog, kNumberCombo, LocalePattern(true), 2);
    AddLine(dialog, kNumberDescriptions, LanguageText(IDS_FMT_NUMBER_LOCAL_DECIMALS));
    const app::LocaleRecord& l = app::Locale();
    for (int id = kStringFirstNumberPattern; id <= kStringLastNumberPattern; ++id) {
        std::string pattern = LanguageText(id);
        if (pattern.empty()) return false;
        for (char& c : pattern) {
            if (c == 'l') c = l.listSep;
            else if (c == 'd') c = l.decimalSep;
            else if (c == 't') c = l.thousandSep;
        }
        AddItem(dialog, kNumberCombo, pattern, id - kStringFirstNumberPattern + 3);
        AddLine(dialog, kNumberDescriptions, LanguageText(IDS_FMT_NUMBER_DESCRIPTION_1 + id - kStringFirstNumberPattern));
    }
    return true;
}

bool FillTextStyles(HWND dialog) {
    Send(dialog, kTextStyles, CB_RESETCONTENT);
    for (int i = 0; i < 4; ++i) {
        const std::string name = LanguageText(kStringFirstTextStyle + i);
        if (name.empty()) return false;
        AddItem(dialog, kTextStyles, name, 0);
    }
    Select(dialog, kTextStyles, 0);
    return true;
}

// The default suffix texts of a clock.
void SetDefaultSuffixes(HWND dialog, bool clock24) {
    const app::LocaleRecord& l = app::Locale();
    if (clock24) {
        SetDlgItemTextA(dialog, kSuffix1, (" " + LanguageText(kStringClock24Suffix)).c_str());
        SetDlgItemTextA(dialog, kSuffix2, " ");
    } else {
        SetDlgItemTextA(dialog, kSuffix1, (std::string(" ") + l.amText).c_str());
        SetDlgItemTextA(dialog, kSuffix2, (std::string(" ") + l.pmText).c_str());
    }
    EnableWindow(GetDlgItem(dialog, kSuffix2), !clock24);
}

// Each time style shown on the current time with the current clock and texts.
void FillTimeStyles(HWND dialog) {
    const int selected = Selection(dialog, kTimeStyles);
    Send(dialog, kTimeStyles, CB_RESETCONTENT);
    const bool clock24 = IsDlgButtonChecked(dialog, kClock24) == BST_CHECKED;
    std::string first = ItemText(dialog, kSuffix1), second = ItemText(dialog, kSuffix2);
    if (first.empty()) first = " ";
    if (second.empty()) second = " ";
    const std::string separator = ItemText(dialog, kSeparator).substr(0, 1);
    const uint32_t now = TimeNow();
    for (int style = 1; style <= 4; ++style) {
        std::vector<uint8_t> format(records::kFormatBlobMax, 0);
        records::FmtCompileTemplateFormula(format.data(), style, clock24 ? 1 : 0, first.c_str(), second.c_str(),
                                           separator.c_str());
        AddItem(dialog, kTimeStyles, Evaluated(format.data(), kValueTime, &now), style);
    }
    Select(dialog, kTimeStyles, selected >= 0 ? selected : 1);
}

void ShowDateParts(HWND dialog, bool parts) {
    for (int id : {kWeekdayList, kMonthList, kDayList, kYearList, kFirstLiteral, kFirstLiteral + 1, kFirstLiteral + 2})
        ShowWindow(GetDlgItem(dialog, id), parts ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, kDatePatternCombo), parts ? SW_HIDE : SW_SHOW);
}

void EnableGroup(HWND dialog, const std::vector<int>& ids, bool on) {
    for (int id : ids) {
        EnableWindow(GetDlgItem(dialog, id), on);
        if (!on && id >= kFormatKindNone && id <= kFormatKindText) CheckDlgButton(dialog, id, BST_UNCHECKED);
    }
}

void EnableKinds(HWND dialog, uint16_t mask) {
    EnableGroup(dialog, {kFormatKindDate, 120, 121, 122, kDateOrderFree, kWeekdayList, kMonthList, kDayList, kYearList,
                         kFirstLiteral, kFirstLiteral + 1, kFirstLiteral + 2, kDatePatternCombo},
                FmtKindEnabled(kFormatKindDate, mask));
    EnableGroup(dialog, {kFormatKindTime, kTimeStyles, kClock24, kClock12, kSuffix1, kSuffix2, kSeparatorLabel, kSeparator},
                FmtKindEnabled(kFormatKindTime, mask));
    EnableGroup(dialog, {kFormatKindNumber, kNumberCombo}, FmtKindEnabled(kFormatKindNumber, mask));
    EnableGroup(dialog, {kFormatKindNamed, kFormatNamedCombo}, FmtKindEnabled(kFormatKindNamed, mask));
    EnableGroup(dialog, {kFormatKindText, kTextStyles}, FmtKindEnabled(kFormatKindText, mask));
    const bool check = (mask & kKindMaskCheckEnabled) && (mask & 0xF);
    EnableWindow(GetDlgItem(dialog, kCheckBox), check);
    CheckDlgButton(dialog, kCheckBox, (mask & kKindMaskChecked) ? BST_CHECKED : BST_UNCHECKED);
}

int CheckedKind(HWND dialog) {
    for (int kind = kFormatKindNone; kind <= kFormatKindText; ++kind)
        if (IsDlgButtonChecked(dialog, kind) == BST_CHECKED) return kind;
    return 0;
}

int CheckedOrder(HWND dialog) {
    for (int order = kDateOrderDayMonthYear; order <= kDateOrderFree; ++order)
        if (IsDlgButtonChecked(dialog, order) == BST_CHECKED) return order;
    return kDateOrderFree;
}

FmtControls ReadControls(HWND dialog) {
    FmtControls c;
    c.kind = CheckedKind(dialog);
    c.date.order = CheckedOrder(dialog);
    c.date.weekday = std::max(Selection(dialog, kWeekdayList), 0);
    c.date.month = std::max(Selection(dialog, kMonthList), 0);
    c.date.day = std::max(Selection(dialog, kDayList), 0);
    c.date.year = std::max(Selection(dialog, kYearList), 0);
    for (int i = 0; i < 3; ++i) c.date.literals[i] = ItemText(dialog, kFirstLiteral + i);
    c.date.pattern = ItemText(dialog, kDatePatternCombo);
    c.timeStyle = std::max(Selection(dialog, kTimeStyles), 0) + 1;
    c.clock24 = IsDlgButtonChecked(dialog, kClock24) == BST_CHECKED;
    c.suffix1 = ItemText(dialog, kSuffix1).substr(0, kSuffixLimit);
    c.suffix2 = ItemText(dialog, kSuffix2).substr(0, kSuffixLimit);
    c.timeSeparator = ItemText(dialog, kSeparator).substr(0, 1);
    c.numberPattern = ItemText(dialog, kNumberCombo);
    c.namedPattern = ItemText(dialog, kFormatNamedCombo);
    const int named = Selection(dialog, kFormatNamedCombo);
    c.namedId = named >= 0 ? static_cast<uint32_t>(Send(dialog, kFormatNamedCombo, CB_GETITEMDATA, named)) : 0;
    c.textStyle = std::max(Selection(dialog, kTextStyles), 0) + 1;
    return c;
}

void WriteDate(HWND dialog, const FmtDateParts& d) {
    CheckRadioButton(dialog, kDateOrderDayMonthYear, kDateOrderFree, d.order);
    Select(dialog, kWeekdayList, d.weekday);
    Select(dialog, kMonthList, d.month);
    Select(dialog, kDayList, d.day);
    Select(dialog, kYearList, d.year);
    for (int i = 0; i < 3; ++i) SetDlgItemTextA(dialog, kFirstLiteral + i, d.literals[i].c_str());
    ShowComboText(dialog, kDatePatternCombo, d.pattern);
    ShowDateParts(dialog, d.order != kDateOrderFree);
}

void WriteControls(HWND dialog, const FmtControls& c) {
    switch (c.kind) {
        case kFormatKindDate: WriteDate(dialog, c.date); break;
        case kFormatKindTime:
            CheckRadioButton(dialog, kClock24, kClock12, c.clock24 ? kClock24 : kClock12);
            SetDlgItemTextA(dialog, kSuffix1, c.suffix1.c_str());
            SetDlgItemTextA(dialog, kSuffix2, c.suffix2.c_str());
            EnableWindow(GetDlgItem(dialog, kSuffix2), !c.clock24);
            SetDlgItemTextA(dialog, kSeparator, c.timeSeparator.c_str());
            FillTimeStyles(dialog);
            Select(dialog, kTimeStyles, c.timeStyle - 1);
            break;
        case kFormatKindNumber: ShowComboText(dialog, kNumberCombo, c.numberPattern); break;
        case kFormatKindNamed: {
            const LRESULT count = Send(dialog, kFormatNamedCombo, CB_GETCOUNT);
            int found = -1;
            for (int i = 0; i < count && found < 0; ++i)
                if (static_cast<uint32_t>(Send(dialog, kFormatNamedCombo, CB_GETITEMDATA, i)) == c.namedId) found = i;
            Select(dialog, kFormatNamedCombo, found);
            SetDlgItemTextA(dialog, kFormatNamedCombo, c.namedPattern.c_str());
            break;
        }
        case kFormatKindText: Select(dialog, kTextStyles, c.textStyle - 1); break;
        default: break;
    }
    CheckRadioButton(dialog, kFormatKindNone, kFormatKindText, c.kind);
}

void SelectKind(HWND dialog, int kind) {
    if (IsWindowEnabled(GetDlgItem(dialog, kind))) CheckRadioButton(dialog, kFormatKindNone, kFormatKindText, kind);
}

// The sample of the format as the controls build it.
void DrawSample(HWND dialog) {
    FormatDialogState* state = StateOf(dialog);
    if (!state || state->initialising) return;
    const FmtControls c = ReadControls(dialog);
    std::string sample;
    std::vector<uint8_t> scratch(records::kFormatBlobMax, 0);
    switch (c.kind) {
        case kFormatKindNone: sample = LanguageText(kStringNoFormatSample); break;
        case kFormatKindDate: {
            const uint32_t today = Today();
            if (FmtBuildFromControls(c, scratch.data())) sample = Evaluated(scratch.data(), kValueDate, &today);
            break;
        }
        case kFormatKindTime: sample = ItemText(dialog, kTimeStyles); break;
        case kFormatKindText: sample = ItemText(dialog, kTextStyles); break;
        case kFormatKindNumber:
        case kFormatKindNamed: {
            const std::string& pattern = c.kind == kFormatKindNumber ? c.numberPattern : c.namedPattern;
            const double number = FmtSampleNumber(pattern, app::Locale().decimalSep);
            if (FmtBuildFromControls(c, scratch.data())) sample = Evaluated(scratch.data(), kValueNumber, &number);
            break;
        }
        default: break;
    }
    SetDlgItemTextA(dialog, kSample, sample.c_str());
}

int ActiveCombo(int kind) {
    switch (kind) {
        case kFormatKindDate: return kDatePatternCombo;
        case kFormatKindTime: return kTimeStyles;
        case kFormatKindNumber: return kNumberCombo;
        case kFormatKindNamed: return kFormatNamedCombo;
        default: return 0;
    }
}

int LookupList(int combo) {
    switch (combo) {
        case kNumberCombo: return kNumberDescriptions;
        case kFormatNamedCombo: return kFormatCountryList;
        case kDatePatternCombo: return kDatePatternSamples;
        default: return 0;
    }
}

// 152 shows the active combo's text and 153 the description of its entry.
void ShowPatternText(HWND dialog) {
    const int kind = CheckedKind(dialog);
    const int combo = ActiveCombo(kind);
    std::string text, description;
    if (combo) {
        text = ItemText(dialog, combo);
        const int selected = Selection(dialog, combo);
        if (kind == kFormatKindTime) {
            description = text;
        } else if (selected >= 0) {
            char line[kTextRoom] = {};
            if (Send(dialog, LookupList(combo), LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(line)) > 0)
                description = line;
        }
    }
    FormatDialogState* state = StateOf(dialog);
    if (state) state->echoing = true;
    SetDlgItemTextA(dialog, kPatternEdit, text.c_str());
    if (state) state->echoing = false;
    SetDlgItemTextA(dialog, kPatternDescription, description.c_str());
}

void InitDialog(HWND dialog, FormatDialogState* state) {
    state->dialog = dialog;
    SetPropA(dialog, kFormatStateProperty, state);
    state->initialising = 1;
    FillDateLists(dialog);
    CheckRadioButton(dialog, kDateOrderDayMonthYear, kDateOrderFree, kDateOrderFree);
    ShowDateParts(dialog, false);
    FmtFillCountryLists(dialog);
    const bool clock24 = app::Locale().clock24 != 0;
    CheckRadioButton(dialog, kClock24, kClock12, clock24 ? kClock24 : kClock12);
    SetDefaultSuffixes(dialog, clock24);
    SetDlgItemTextA(dialog, kSeparator, std::string(1, app::Locale().timeSep).c_str());
    for (int id : {kSuffix1, kSuffix2}) Send(dialog, id, EM_LIMITTEXT, kSuffixLimit);
    Send(dialog, kSeparator, EM_LIMITTEXT, 1);
    FillTimeStyles(dialog);
    Select(dialog, kTimeStyles, 1);
    // A missing pattern or style ends the set-up here.
    if (FillNumberLists(dialog) && FillTextStyles(dialog)) {
        EnableKinds(dialog, state->kindMask);
        FmtControls existing = ReadControls(dialog);
        FmtReadBack(state->format, state->kindMask, existing);
        if (existing.kind == kFormatKindNone) CheckRadioButton(dialog, kFormatKindNone, kFormatKindText, kFormatKindNone);
        else WriteControls(dialog, existing);
    }
    state->initialising = 0;
    DrawSample(dialog);
    ShowPatternText(dialog);
}

// OK and Apply: the format built, the out-mask set.
bool BuildFormat(HWND dialog, FormatDialogState* state) {
    const FmtControls c = ReadControls(dialog);
    if (!state->format || !FmtBuildFromControls(c, state->format)) return false;
    uint16_t mask = FmtKindOutMask(c.kind);
    if (IsWindowEnabled(GetDlgItem(dialog, kCheckBox))) {
        mask = static_cast<uint16_t>(mask & ~kKindMaskChecked);
        if (IsDlgButtonChecked(dialog, kCheckBox) == BST_CHECKED) mask |= kKindMaskChecked;
    }
    state->kindMask = mask;
    DrawSample(dialog);
    if (!state->modal && state->applied) state->applied(*state);
    return true;
}

void Cancel(HWND dialog, FormatDialogState* state) {
    const int combo = CheckedKind(dialog) == kFormatKindDate ? kDayList : ActiveCombo(CheckedKind(dialog));
    if (combo) Select(dialog, combo, Selection(dialog, combo));
    if (state->modal) EndDialog(dialog, IDCANCEL);
    else ShowWindow(dialog, SW_HIDE);
}

// Typing into 152 types into the active combo and applies.
void PatternTyped(HWND dialog, FormatDialogState* state) {
    const int kind = CheckedKind(dialog);
    const int combo = ActiveCombo(kind);
    if (!combo || kind == kFormatKindTime) return;
    SetDlgItemTextA(dialog, combo, ItemText(dialog, kPatternEdit).c_str());
    if (kind == kFormatKindDate) {
        FmtDateParts parts = ReadControls(dialog).date;
        parts.order = kDateOrderFree;
        parts.pattern = ItemText(dialog, kPatternEdit);
        WriteDate(dialog, parts);
    }
    BuildFormat(dialog, state);
}

BOOL OnCommand(HWND dialog, FormatDialogState* state, int id, int code) {
    const bool changed = code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == EN_CHANGE || code == 0 || code == 1;
    switch (id) {
        case IDOK:
        case kApply:
            if (!BuildFormat(dialog, state)) return TRUE;
            if (id == IDOK) {
                if (state->modal) EndDialog(dialog, IDOK);
                else ShowWindow(dialog, SW_HIDE);
            }
            return TRUE;
        case IDCANCEL: Cancel(dialog, state); return TRUE;
        case kTimeStyles:
            if (code == CBN_SELCHANGE) SelectKind(dialog, kFormatKindTime);
            break;
        case kTextStyles:
            if (code == CBN_SELCHANGE) SelectKind(dialog, kFormatKindText);
            break;
        case kNumberCombo:
        case kFormatNamedCombo:
        case kDatePatternCombo:
            if (!changed || code == EN_CHANGE) return FALSE;
            SelectKind(dialog, id == kNumberCombo ? kFormatKindNumber
                               : id == kFormatNamedCombo ? kFormatKindNamed
                                                         : kFormatKindDate);
            break;
        case kClock24:
        case kClock12:
            SetDefaultSuffixes(dialog, id == kClock24);
            FillTimeStyles(dialog);
            SelectKind(dialog, kFormatKindTime);
            break;
        case kSuffix1:
        case kSuffix2:
        case kSeparator:
            if (code != EN_CHANGE || state->initialising) return FALSE;
            FillTimeStyles(dialog);
            SelectKind(dialog, kFormatKindTime);
            break;
        case kDateOrderDayMonthYear:
        case kDateOrderMonthDayYear:
        case kDateOrderYearMonthDay:
            ShowDateParts(dialog, true);
            SelectKind(dialog, kFormatKindDate);
            break;
        case kDateOrderFree:
            ShowDateParts(dialog, false);
            SelectKind(dialog, kFormatKindDate);
            break;
        case kWeekdayList:
        case kMonthList:
        case kDayList:
        case kYearList:
            if (code != CBN_SELCHANGE) return FALSE;
            SelectKind(dialog, kFormatKindDate);
            break;
        case kFirstLiteral:
        case kFirstLiteral + 1:
        case kFirstLiteral + 2:
            if (code != EN_CHANGE || state->initialising) return FALSE;
            SelectKind(dialog, kFormatKindDate);
            break;
        case kPatternEdit:
            if (code != EN_CHANGE || state->initialising || state->echoing) return FALSE;
            PatternTyped(dialog, state);
            return TRUE;
        default:
            if (id < kFormatKindNone || id > kFormatKindText) return FALSE;
            break;
    }
    if (state->initialising) return TRUE;
    DrawSample(dialog);
    ShowPatternText(dialog);
    return TRUE;
}

INT_PTR RunForKit(uint8_t* format, uint16_t* kindMask) { return FmtDialogRun(format, kindMask); }

}  // namespace

INT_PTR CALLBACK FmtDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The kit's default processing calls back in: that call is not ours.
    if (app::DialogKitServices* kit = app::Neighbour().dialogs; kit && kit->defaultProcessing) {
        kit->defaultProcessing = false;
        return 0;
    }
    switch (message) {
        case WM_INITDIALOG: {
            auto* state = reinterpret_cast<FormatDialogState*>(lParam);
            if (!state) return TRUE;
            InitDialog(dialog, state);
            return TRUE;
        }
        case WM_COMMAND: {
            FormatDialogState* state = StateOf(dialog);
            if (!state) return FALSE;
            return OnCommand(dialog, state, LOWORD(wParam), HIWORD(wParam));
        }
        case WM_DESTROY: RemovePropA(dialog, kFormatStateProperty); return FALSE;
        default: return FALSE;
    }
}

INT_PTR FmtDialogRun(uint8_t* format, uint16_t* kindMask) {
    if (!format || !kindMask || !app::Neighbour().dialogs) return -1;
    // Built into a copy: Apply before Cancel leaves the caller's format alone.
    std::vector<uint8_t> edited(format, format + records::kFormatBlobMax);
    FormatDialogState state;
    state.format = edited.data();
    state.kindMask = *kindMask;
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_FORMAT_DIALOG,
                                                                 app::AppGetOwnerWindow(), FmtDialogProc,
                                                                 reinterpret_cast<LPARAM>(&state));
    if (result != IDOK) return result;
    const uint16_t total = bytes::Get16(edited.data());
    std::memcpy(format, edited.data(), std::max<size_t>(total, records::kFormatHeaderSize));
    *kindMask = state.kindMask;
    return result;
}

int FmtLocaleFormatKind(uint16_t* kind, HWND patternCombo) {
    char text[kTextRoom] = {};
    const LRESULT selected = patternCombo ? SendMessageA(patternCombo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (selected >= 0) SendMessageA(patternCombo, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
    int found = 0;
    char locale[kTextRoom] = {};
    if (text[0] && app::LocaleShortDateFormat(locale, sizeof locale, true) > 0 && std::strcmp(text, locale) == 0) found = 1;
    if (text[0] && app::LocaleLongDateFormat(locale, sizeof locale, true) > 0 && std::strcmp(text, locale) == 0) found = 2;
    if (text[0] && app::LocaleTimeFormat(locale, sizeof locale) > 0 && std::strcmp(text, locale) == 0) found = 3;
    if (kind) *kind = static_cast<uint16_t>(found);
    return found;
}

void FmtInstallFormatDialog() { DlgInstallFormatRunner(&RunForKit); }

}  // namespace pbx

// The hosted format panel: one hidden instance of the display-format dialog
// whose controls the format properties read and change; every Apply of the
// dialog hands its format to the Propbox target.
#include "pbx_format_panel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "byte_order.h"
#include "dialog_runners.h"
#include "display_format.h"
#include "document_records.h"
#include "fmt_controls.h"
#include "fmt_dialog.h"
#include "format_list.h"
#include "format_records.h"
#include "locale_settings.h"
#include "pbx_answers.h"
#include "pbx_apply_format.h"
#include "pbx_choices.h"
#include "pbx_format_decimals.h"
#include "pbx_format_lists.h"
#include "pbx_format_options.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"

namespace pbx {
namespace {

// Controls of the display-format dialog.
constexpr int kCtlTimeStyles = 107, kCtlNumberCombo = 108, kCtlTextStyles = 109, kCtlClockFirst = 110, kCtlSuffix1 = 112,
              kCtlSample = 116, kCtlSeparator = 118, kCtlWeekdayList = 125, kCtlMonthList = 126,
              kCtlDayList = 127, kCtlYearList = 128, kCtlFirstLiteral = 129, kCtlDatePatternCombo = 133, kCtlCheckBox = 140,
              kCtlApply = 149, kCtlNumberDescriptions = 150, kCtlDatePatternSamples = 154;
// The number pattern the kind property falls back on when none is chosen.
constexpr int kStringDefaultNumberPattern = IDS_FMT_NUMBER_LOCAL_DECIMALS;
constexpr int kStringNoFormatChoice = 522;
// Buffer size in bytes, with the terminating null, so control texts and resource strings read
// through a size limit are cut at 255 characters.
constexpr int kCtlTextRoom = 256;

// The hidden window with the data it works on. Reload points state.format at record, and Window()
// recognises the dialog by the address of state, so a Panel must not be copied or moved while its
// window lives.
struct Panel {
    HWND window = nullptr;
    FormatDialogState state;
    std::array<uint8_t, records::kFormatBlobMax> record{};
};
// A function static is built on the first call and keeps one address until the program ends, which
// the pointers into it (state.format and the window property) rely on.
Panel& ThePanel() {
    static Panel panel;
    return panel;
}

// The panel while it lives (a handle the window system gave to another
// window since is not taken for it).
HWND Window() {
    Panel& p = ThePanel();
    HWND w = p.window;
    return w && IsWindow(w) && GetPropA(w, kFormatStateProperty) == &p.state ? w : nullptr;
}

// Looks the window up again for each message, so a destroyed panel is noticed at once. Without a
// panel the result is 0, which Selection would report as entry 0; the property functions therefore
// test PbxNoFormat before they read controls.
LRESULT Send(int id, UINT message, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessageA(Window(), id, message, w, l); }
int Selection(int id) { return static_cast<int>(Send(id, CB_GETCURSEL)); }
std::string ItemText(int id) {
    char text[kCtlTextRoom] = {};
    GetDlgItemTextA(Window(), id, text, sizeof text);
    return text;
}
bool Checked(int id) { return IsDlgButtonChecked(Window(), id) == BST_CHECKED; }
bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(Window(), id)) != 0; }
// Changing a combo's selection by message raises no notification, so the dialog would not react to
// it. This sends the WM_COMMAND that a user's action would have caused; code 0 is a button click.
void Command(int id, int code = 0) {
    SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(Window(), id)));
}
// The dialog builds the format and hands it to the target (Applied below).
void Apply() { SendMessageA(Window(), WM_COMMAND, IDOK, 0); }

// The checked radio's control id is itself the kind, so the same number serves as property value
// and as control. Callers treat 0 as no kind checked.
int Kind() { return PbxCheckedRadio(Window(), kFormatKindNone, kFormatKindText); }
int DateOrder() { return PbxCheckedRadio(Window(), kDateOrderDayMonthYear, kDateOrderFree); }
// No order checked counts as the free pattern, so a date without any order radio is still read
// through the pattern combo.
bool FreeDate() { return DateOrder() == kDateOrderFree || DateOrder() == 0; }

// The combo that holds date component 0 to 2 (211 to 213) in the order chosen.
int PartCombo(int component) {
    // Each row lists the combos from left to right for one order. Component 0 (property 211) is
    // the day list, 127, when the day comes first, the month list, 126, for month-day-year, and
    // the year list, 128, for year-month-day.
    static const int dayFirst[] = {kCtlDayList, kCtlMonthList, kCtlYearList};
    static const int monthFirst[] = {kCtlMonthList, kCtlDayList, kCtlYearList};
    static const int yearFirst[] = {kCtlYearList, kCtlMonthList, kCtlDayList};
    switch (DateOrder()) {
        case kDateOrderMonthDayYear: return monthFirst[component];
        case kDateOrderYearMonthDay: return yearFirst[component];
        // Day first also answers for the free order and for no order, because PbxFormatChoices
        // asks for a part's combo without testing FreeDate.
        default: return dayFirst[component];
    }
}

// The panel's labels 250 to 260 (language strings 781 to 791): each one
// only where it names a control of the chosen kind, else a blank. The date
// parts' labels (253 to 255) follow the order their combos are in.
constexpr uint16_t kPropFirstLabel = 250, kPropLastLabel = 260;
// Added to a label's property id it gives the string id: 252 + 531 = 783.
constexpr int kLabelStringOffset = 531;
// Id 254 has no name but lies between the first and last part and is handled with them. Id 257
// matches no case of LabelString and so reads as a blank.
constexpr uint16_t kLabelAnyKind = 250, kLabelPattern = 251, kLabelDateOrder = 252, kLabelFirstPart = 253,
                   kLabelLastPart = 255, kLabelClock = 256, kLabelMorning = 258, kLabelAfternoon = 259,
                   kLabelFreeDate = 260;

// Chooses the label by the combo, not by the property id. The day label is 253 + 531 = 784, the
// month 785 and the year 786; with month-day-year, property 253 leads to the month list and
// therefore shows string 785.
int PartLabelString(int combo) {
    const int dayLabel = kLabelFirstPart + kLabelStringOffset;
    if (combo == kCtlDayList) return dayLabel;
    if (combo == kCtlMonthList) return dayLabel + 1;
    return dayLabel + 2;
}

// Gives the string id of a label, or 0 for a blank. The order is looked at just for the date kind,
// so freeDate and givenDate are both false for other kinds and at most one of them is true for a
// date.
int LabelString(uint16_t id, int kind) {
    const bool date = kind == kFormatKindDate, freeDate = date && FreeDate();
    const bool givenDate = date && !freeDate;
    switch (id) {
        case kLabelAnyKind: return kind && kind != kFormatKindNone ? id + kLabelStringOffset : 0;
        case kLabelPattern: return kind == kFormatKindNumber || freeDate ? id + kLabelStringOffset : 0;
        case kLabelDateOrder: return givenDate ? id + kLabelStringOffset : 0;
        case kLabelClock: case kLabelMorning: case kLabelAfternoon:
            return kind == kFormatKindTime ? id + kLabelStringOffset : 0;
        case kLabelFreeDate: return freeDate ? id + kLabelStringOffset : 0;
        default:
            // The test on the range must come before PartCombo, whose tables have three entries:
            // ids 253 to 255 give components 0 to 2.
            if (id >= kLabelFirstPart && id <= kLabelLastPart && givenDate)
                return PartLabelString(PartCombo(id - kLabelFirstPart));
            return 0;
    }
}

// The buffer starts zeroed, so a string that cannot be loaded ends as the same single blank as a
// label that does not apply.
void AnswerLabel(Request& r, int kind) {
    char text[kCtlTextRoom] = {};
    if (const int string = LabelString(r.record->id, kind))
        LoadStringA(app::App().resources, static_cast<UINT>(string), text, sizeof text);
    WriteText(r, text[0] ? text : " ");
}

// A refused value: nothing applied.
int Refused(Request& r) {
    // Record state and reply are set together, and the 1 returned tells a refusal from the 0 that
    // the setters return on success.
    r.record->state = r.reply = kQruiNoValue;
    return 1;
}

// Selects an entry of a combo and shows its text (an editable combo's text
// is what the dialog builds from).
void SelectShown(int id, int index) {
    // An index of -1 clears the selection and skips the text step. The text is copied over just
    // when the combo returns one, so an index past the end does not overwrite the edit field with
    // an empty string.
    Send(id, CB_SETCURSEL, static_cast<WPARAM>(index));
    char text[kCtlTextRoom] = {};
    if (index >= 0 && Send(id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) >= 0)
        SetDlgItemTextA(Window(), id, text);
}

// Finds the position of the entry whose item data equals the value, the first one if several
// match. An error count of -1 skips the loop and also ends in -1.
int FindData(int id, intptr_t data) {
    const int count = static_cast<int>(Send(id, CB_GETCOUNT));
    for (int i = 0; i < count; ++i)
        if (Send(id, CB_GETITEMDATA, static_cast<WPARAM>(i)) == data) return i;
    return -1;
}

// Takes what the dialog built as the context's format and applies it.
void Applied(FormatDialogState& state) {
    // The dialog calls this through state.applied. Blob and word are both stored in the context
    // before PbxApplyFormat runs, so that it does not meet a new blob with an old word.
    Context& c = Ctx();
    // The first two bytes of a format hold its total length, header included. A length that does
    // not exceed the header means there is no body, and one above kFormatBlobMax cannot fit the
    // panel's record; both leave the context with an empty blob.
    const uint16_t total = bytes::Get16(state.format);
    if (total > records::kFormatHeaderSize && total <= records::kFormatBlobMax)
        c.format.blob.assign(state.format, state.format + total);
    else
        c.format.blob.clear();
    // Just the checked bit comes from the dialog. The other bits of the word, the value types
    // among them, stay as the context had them.
    c.format.word = static_cast<uint16_t>((c.format.word & ~kKindMaskChecked) | (state.kindMask & kKindMaskChecked));
    PbxApplyFormat(0);
}

// The format record the context's reference names, copied into the panel's
// record (cleared when the reference names nothing that exists).
void CopyNamedFormat(Context& c) {
    Panel& p = ThePanel();
    // Clearing first makes each early exit leave a length of 0, which PbxFormatPanelReload reads
    // as no format.
    p.record.fill(0);
    views::LayoutRecord* layout = CurrentLayoutRecord();
    DocumentRecord* doc = layout ? layout->document : nullptr;
    const uint16_t ref = c.format.id;
    const uint8_t* source = nullptr;
    // A reference has two forms: with kind bits set it names a kind's default format, otherwise it
    // is a position counted from 1 in the document's list. Reference 3 is entry 2 of the array,
    // and 0 names nothing.
    if (ref & records::kFormatKindBits) {
        // A kind default that does not exist shows as no format.
        source = records::FmtDefaultFormat(ref & records::kFormatKindBits);
    } else if (ref && doc && doc->formatList && ref <= doc->formatCount) {
        source = formats::FormatEntries(doc)[ref - 1].blob;
    }
    if (!source) {
        // The reference is dropped as well, so the context does not go on naming a format that was
        // not found.
        c.format.id = 0;
        return;
    }
    const uint16_t total = bytes::Get16(source);
    // The length is checked before the copy because record holds exactly kFormatBlobMax bytes. On
    // this exit the record stays zeroed but the reference is kept.
    if (total <= records::kFormatHeaderSize || total > records::kFormatBlobMax) return;
    std::memcpy(p.record.data(), source, total);
}

// The answer is a position in the combo, not item data; a combo without a selection is reported as
// mixed.
void AnswerSelection(Request& r, int id) {
    const int at = Selection(id);
    if (at < 0) Mixed(r);
    else Answer(r, at);
}

void AnswerText(Request& r, int id) {
    const std::string text = ItemText(id);
    WriteText(r, text.c_str());
}

// For text properties the record's value carries a pointer to the characters; a null pointer is
// taken as an empty text.
const char* TextOf(const QruiValueRecord* record) {
    const auto* text = reinterpret_cast<const char*>(record->value);
    return text ? text : "";
}

// The order matters: the text must be in the control before the dialog is told of the change, and
// both must be done before Apply, since the dialog builds the format from its controls.
void SetText(int id, const QruiValueRecord* record) {
    SetDlgItemTextA(Window(), id, TextOf(record));
    Command(id, id == kCtlNumberCombo ? CBN_EDITCHANGE : EN_CHANGE);
    Apply();
}

// Takes a position in the list, unlike SetChoice, which looks up item data for all kinds but text.
// The steps follow the order of SetText: change, notify, apply.
void SelectIn(int id, intptr_t index) {
    SelectShown(id, static_cast<int>(index));
    Command(id, CBN_SELCHANGE);
    Apply();
}

// The decimal places rule of the number or named pattern shown.
DecimalsRule RuleFor(int kind) {
    // The number kind uses the locale's decimal separator and the selected pattern's position,
    // which is -1 when none is selected. The named kind asks the dialog for its separator and
    // takes currency text and negative code from the format entry.
    DecimalsRule rule;
    rule.kind = kind;
    rule.separator = app::Locale().decimalSep;
    if (kind == kFormatKindNumber) {
        rule.pattern = Selection(kCtlNumberCombo);
        return rule;
    }
    rule.separator = FmtNamedDecimalSeparator(Window());
    const int at = Selection(kFormatNamedCombo);
    // The item data is the key into the context's entries, and 0 is looked up when nothing is
    // selected. A key that is not there leaves currency and negative code as DecimalsRule starts
    // them.
    const auto key = static_cast<uint16_t>(at >= 0 ? Send(kFormatNamedCombo, CB_GETITEMDATA, static_cast<WPARAM>(at)) : 0);
    const auto found = Ctx().formatEntries.find(key);
    if (found != Ctx().formatEntries.end()) {
        const auto& entry = found->second;
        // The currency text starts at byte 8 and takes at most 30 bytes, so it ends before byte 38
        // even without a terminating null.
        rule.currency.assign(reinterpret_cast<const char*>(entry.data() + 8), strnlen(reinterpret_cast<const char*>(entry.data() + 8), 30));
        // Bytes 38 and 39 hold the code, low byte first: 0x02 followed by 0x01 gives 0x0102, or
        // 258.
        rule.negativeCode = entry[38] | entry[39] << 8;
    }
    return rule;
}

// A date kind chosen without a pattern starts on the locale's short date
// (else the first pattern), so that what is applied is a date format.
void StartDatePattern() {
    // Leaves the panel alone when a fixed order is chosen or a pattern text is already there, so a
    // user's pattern is not replaced.
    if (!FreeDate() || !ItemText(kCtlDatePatternCombo).empty()) return;
    char locale[kCtlTextRoom] = {};
    LRESULT at = CB_ERR;
    // The search starts at -1 to cover the whole list. If the locale's pattern is not in it, entry
    // 0 is taken; with an empty list nothing changes.
    if (app::LocaleShortDateFormat(locale, sizeof locale, true) > 0)
        at = Send(kCtlDatePatternCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(locale));
    if (at < 0 && Send(kCtlDatePatternCombo, CB_GETCOUNT) > 0) at = 0;
    if (at < 0) return;
    // The free order is checked along with the pattern, since a pattern text belongs to that
    // order. Notifying the dialog and applying are left to the caller.
    CheckRadioButton(Window(), kDateOrderDayMonthYear, kDateOrderFree, kDateOrderFree);
    SelectShown(kCtlDatePatternCombo, static_cast<int>(at));
}

// Answers the item data of the selected entry, which stays meaningful if the list's order changes.
// The text kind is the exception and answers a position; SetChoice reads the value back in the
// same two ways.
int GetChoice(Request& r) {
    switch (Kind()) {
        case kFormatKindDate: {
            const int at = Selection(kCtlDatePatternCombo);
            if (at < 0) Mixed(r);
            else Answer(r, Send(kCtlDatePatternCombo, CB_GETITEMDATA, static_cast<WPARAM>(at)));
            return 0;
        }
        case kFormatKindTime: {
            const int at = Selection(kCtlTimeStyles);
            if (at < 0) Mixed(r);
            else Answer(r, Send(kCtlTimeStyles, CB_GETITEMDATA, static_cast<WPARAM>(at)));
            return 0;
        }
        case kFormatKindNumber:
        case kFormatKindNamed: {
            const int combo = Kind() == kFormatKindNumber ? kCtlNumberCombo : kFormatNamedCombo;
            const int at = Selection(combo);
            // Unlike the date and time cases, an unselected pattern also carries the value -1
            // here.
            if (at < 0) Answer(r, -1, kQruiMixed);
            else Answer(r, Send(combo, CB_GETITEMDATA, static_cast<WPARAM>(at)));
            return 0;
        }
        case kFormatKindText: AnswerSelection(r, kCtlTextStyles); return 0;
        default:
            // Without a known kind the record says mixed with -1, while the reply says that there
            // is no value.
            r.record->value = -1;
            r.record->state = kQruiMixed;
            r.reply = kQruiNoValue;
            return 0;
    }
}

int SetChoice(Request& r) {
    const intptr_t value = r.record->value;
    // Stays -1 until a matching entry is found. Both an unknown value and a missing kind then end
    // in Refused below, before anything is applied.
    int result = -1;
    switch (Kind()) {
        case kFormatKindDate: {
            result = FindData(kCtlDatePatternCombo, value);
            if (result < 0) break;
            // A chosen pattern stands for itself: the free pattern order.
            CheckRadioButton(Window(), kDateOrderDayMonthYear, kDateOrderFree, kDateOrderFree);
            Command(kDateOrderFree);
            SelectShown(kCtlDatePatternCombo, result);
            Command(kCtlDatePatternCombo, CBN_SELCHANGE);
            // Starts at 0 so that localeDateFormat does not keep the mark of an earlier pattern.
            // It has to be stored before the Apply command at the end, which hands the format on
            // through Applied.
            uint16_t named = 0;
            FmtLocaleFormatKind(&named, GetDlgItem(Window(), kCtlDatePatternCombo));
            Ctx().format.localeDateFormat = named;
            break;
        }
        case kFormatKindTime:
            result = FindData(kCtlTimeStyles, value);
            if (result >= 0) {
                SelectShown(kCtlTimeStyles, result);
                Command(kCtlTimeStyles, CBN_SELCHANGE);
            }
            break;
        case kFormatKindNumber:
        case kFormatKindNamed: {
            const int combo = Kind() == kFormatKindNumber ? kCtlNumberCombo : kFormatNamedCombo;
            result = FindData(combo, value);
            if (result >= 0) {
                SelectShown(combo, result);
                Command(combo, CBN_SELCHANGE);
            }
            break;
        }
        case kFormatKindText:
            // Here the value is the position itself, so it is checked against the count instead of
            // being searched for.
            if (value >= 0 && value < Send(kCtlTextStyles, CB_GETCOUNT)) {
                result = static_cast<int>(value);
                Send(kCtlTextStyles, CB_SETCURSEL, static_cast<WPARAM>(value));
                Command(kCtlTextStyles, CBN_SELCHANGE);
            }
            break;
        default: break;
    }
    if (result < 0) return Refused(r);
    // Sends the dialog's Apply button command, where SetText and SelectIn send IDOK through
    // Apply().
    SendMessageA(Window(), WM_COMMAND, kCtlApply, 0);
    return 0;
}

// With fewer than two kinds enabled there is nothing to choose, so no value is shown. Reading can
// also change the target: a number kind with no pattern selected gets the default pattern applied
// before the answer is given.
int GetKind(Request& r) {
    if (PbxCountEnabled(Window(), kFormatKindNone, kFormatKindText) < 2) {
        NoValue(r);
        return 0;
    }
    const int kind = Kind();
    if (!kind) {
        NoValue(r);
        return 0;
    }
    // The number kind without a chosen pattern takes the default pattern.
    if (kind == kFormatKindNumber && Selection(kCtlNumberCombo) < 0) {
        char wanted[kCtlTextRoom] = {};
        if (app::App().resources &&
            LoadStringA(app::App().resources, kStringDefaultNumberPattern, wanted, sizeof wanted) > 0) {
            // The description found in the list box gives the position used in the number combo,
            // so the two lists must keep the same order.
            const LRESULT at = SendDlgItemMessageA(Window(), kCtlNumberDescriptions, LB_FINDSTRINGEXACT,
                                                   static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted));
            if (at >= 0) {
                // Works on a copy of the record, because SetChoice reads its value from the record
                // and may change its state, while the caller's record still has to receive the
                // kind.
                QruiValueRecord local = *r.record;
                local.id = kPropFormatChoice;
                local.value = Send(kCtlNumberCombo, CB_GETITEMDATA, static_cast<WPARAM>(at));
                Request choose{&local, kQruiValue};
                SetChoice(choose);
            }
        }
    }
    Answer(r, kind);
    return 0;
}

// Counts the places in the text shown, so a typed pattern is measured like a chosen one. Kinds
// other than number and named have no decimals and answer mixed.
int GetDecimals(Request& r) {
    const int kind = Kind();
    if (PbxCountEnabled(Window(), kFormatKindNone, kFormatKindText) < 2) {
        // With fewer than two kinds enabled the record's value is left as it came in; just the
        // state and the reply are set.
        r.record->state = r.reply = kQruiValue;
        return 0;
    }
    if (kind != kFormatKindNumber && kind != kFormatKindNamed) {
        Mixed(r);
        return 0;
    }
    const std::string text = ItemText(kind == kFormatKindNumber ? kCtlNumberCombo : kFormatNamedCombo);
    Answer(r, FmtCountDecimals(text, RuleFor(kind)));
    return 0;
}

// Rewrites the pattern text with the wanted number of places, using the same rule as GetDecimals
// so that a later read counts in the same way.
int SetDecimals(Request& r) {
    const int kind = Kind();
    if (kind != kFormatKindNumber && kind != kFormatKindNamed) return Refused(r);
    const int combo = kind == kFormatKindNumber ? kCtlNumberCombo : kFormatNamedCombo;
    const std::string text = ItemText(combo);
    if (!text.empty()) {
        // Limits the request to 0 to 15: 20 becomes 15 and -3 becomes 0. An empty pattern is left
        // empty.
        const int count = static_cast<int>(std::clamp<intptr_t>(r.record->value, 0, 15));
        SetDlgItemTextA(Window(), combo, FmtSetDecimals(text, count, RuleFor(kind)).c_str());
    }
    SendMessageA(Window(), WM_COMMAND, kCtlApply, 0);
    return 0;
}

// A choice list of texts and values.
void WriteList(Request& r, const std::vector<std::string>& texts, const std::vector<int32_t>& values) {
    std::vector<ChoiceItem> items;
    // The items point into texts, which must stay alive and unchanged until WriteChoices returns.
    // values needs at least as many entries as texts.
    for (size_t i = 0; i < texts.size(); ++i) items.push_back({texts[i].c_str(), values[i]});
    WriteChoices(r, items.data(), items.size());
}

std::string ListText(int id, UINT getText, int index) {
    char text[kCtlTextRoom] = {};
    SendDlgItemMessageA(Window(), id, getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Texts of list `textList` (a list box) beside the item data of `dataCombo`.
void ChoicesBeside(Request& r, int textList, int dataCombo) {
    std::vector<std::string> texts;
    std::vector<int32_t> values;
    // The combo decides the number of choices. Entry i of the list box is paired with the data of
    // combo entry i, so both must be filled in the same order; if the list box has no such entry,
    // the text is empty.
    const int count = static_cast<int>(Send(dataCombo, CB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        texts.push_back(ListText(textList, LB_GETTEXT, i));
        values.push_back(static_cast<int32_t>(Send(dataCombo, CB_GETITEMDATA, static_cast<WPARAM>(i))));
    }
    WriteList(r, texts, values);
}

}  // namespace

// Accepts the whole range of 200 to 305, gaps included, besides 10. Ids in the range without a
// case of their own end in the defaults of the getter, setter and choice builder.
bool PbxIsFormatProperty(uint16_t id) {
    return id == kPropFormatCheck || (id >= kPropFormatKind && id <= kPropFormatEnd);
}

HWND PbxFormatPanel() { return Window(); }

// Goes through Window() so that a handle now belonging to another window is not destroyed. The
// stored handle is cleared in either case, and the next reload creates a new dialog.
void PbxFormatPanelDestroy() {
    if (HWND w = Window()) DestroyWindow(w);
    ThePanel().window = nullptr;
}

// True for a context without a value type, for a group target, which PbxFormatPanelReload does not
// load, and while no panel lives. The getter, setter and choice builder test it before they touch
// controls.
bool PbxNoFormat() { return Ctx().format.noFormat || Target().kind == kTargetGroup || !Window(); }

void PbxFormatPanelReload() {
    if (Target().kind == kTargetGroup) return;
    Context& c = Ctx();
    // The mark moves from the reference into the word's checked bit and must be gone before the
    // reference is looked up: 0x8003 becomes 0x0003.
    if (c.format.id & kFormatRefKindDefault) {
        c.format.word |= kKindMaskChecked;
        c.format.id &= static_cast<uint16_t>(~kFormatRefKindDefault);
    }
    views::LayoutRecord* layout = CurrentLayoutRecord();
    const DocumentRecord* doc = layout ? layout->document : nullptr;
    // Without a document the count is 0, so a numbered reference is dropped rather than looked up.
    if ((c.format.id & records::kFormatNumberBits) > (doc ? doc->formatCount : 0)) c.format.id = 0;
    CopyNamedFormat(c);
    Panel& p = ThePanel();
    const uint16_t total = bytes::Get16(p.record.data());
    // A length that does not exceed the header gives an empty range, which clears the blob. The
    // context keeps its own copy, because the dialog is given the panel's record to work on.
    c.format.blob.assign(p.record.data(), p.record.data() + (total > records::kFormatHeaderSize ? total : 0));
    c.format.previousWord = c.format.word;
    // Keeps the low seven bits, so a mark such as kFormatWordFields falls away: 0x8004 gives 0x04.
    c.format.typeMask = static_cast<uint16_t>(c.format.word & 0x7F);

    // The state is reset in place. Its address must not change, because Window() compares it with
    // the property on the living dialog.
    p.state = FormatDialogState{};
    p.state.format = p.record.data();
    p.state.kindMask = c.format.word;
    p.state.modal = false;
    p.state.applied = &Applied;
    // Setting up the dialog can move the keyboard focus, so it is remembered here and given back
    // below if that window still exists.
    HWND focus = GetFocus();
    if (HWND w = Window()) {
        // Sending WM_INITDIALOG again loads the new state into the existing window, so the dialog
        // is not rebuilt at each change of target.
        SendMessageA(w, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&p.state));
    } else {
        p.window = DlgCreateFromResource(app::App().resources, MAKEINTRESOURCE(IDD_FORMAT_DIALOG),
                                         app::App().mainWindow, FmtDialogProc, reinterpret_cast<LPARAM>(&p.state));
        if (p.window) ShowWindow(p.window, SW_HIDE);
    }
    if (focus && IsWindow(focus)) SetFocus(focus);
    // With the checked and fields bits masked out, a word of 0 has no value type left: 0x8000
    // alone sets the flag, while 0x8004 does not as long as bit 0x04 is not one of those two.
    c.format.noFormat = !(c.format.word & ~(kKindMaskChecked | kFormatWordFields));
}

int PbxGetFormatProperty(Request& r) {
    const uint16_t id = r.record->id;
    // Comes before the PbxNoFormat test, since the first reload is what creates the panel; after
    // that test it could never start.
    if (id == kPropFormatReload) {
        PbxFormatPanelReload();
        NoValue(r);
        return 0;
    }
    if (PbxNoFormat()) {
        NoValue(r);
        return 0;
    }
    const int kind = Kind();
    switch (id) {
        case kPropFormatCheck:
            if (kind == kFormatKindNone) NoValue(r);
            else if (!Enabled(kCtlCheckBox)) NoValue(r);
            else Answer(r, Checked(kCtlCheckBox) ? 1 : 0);
            return 0;
        case kPropFormatKind: return GetKind(r);
        // The value's meaning depends on the kind: the order radio's control id for a date, a
        // position in the list for time, number and text. The setter reads it in the same way.
        case kPropFormatDetail:
            switch (kind) {
                case kFormatKindDate: Answer(r, DateOrder()); return 0;
                case kFormatKindTime: AnswerSelection(r, kCtlTimeStyles); return 0;
                case kFormatKindNumber: AnswerSelection(r, kCtlNumberCombo); return 0;
                case kFormatKindText: AnswerSelection(r, kCtlTextStyles); return 0;
                default: NoValue(r); return 0;
            }
        case kPropFormatText:
            if (kind == kFormatKindDate && FreeDate()) AnswerText(r, kCtlDatePatternCombo);
            else if (kind == kFormatKindNumber) AnswerText(r, kCtlNumberCombo);
            else if (kind == kFormatKindTime) AnswerText(r, kCtlSeparator);
            else NoValue(r);
            return 0;
        case kPropFormatSample: {
            std::string text = ItemText(kCtlSample);
            if (text.empty()) text = " ";
            WriteText(r, text.c_str());
            return 0;
        }
        case kPropFormatWeekday:
            if (kind == kFormatKindDate && !FreeDate()) AnswerSelection(r, kCtlWeekdayList);
            else NoValue(r);
            return 0;
        case kPropFormatFirstPart: case kPropFormatFirstPart + 1: case kPropFormatFirstPart + 2:
            if (kind == kFormatKindDate && !FreeDate()) AnswerSelection(r, PartCombo(id - kPropFormatFirstPart));
            else NoValue(r);
            return 0;
        // Property and control ids run in step: 221 reads control 129 + 1 = 130.
        case kPropFormatFirstLiteral: case kPropFormatFirstLiteral + 1: case kPropFormatFirstLiteral + 2:
            if (kind == kFormatKindDate && !FreeDate()) AnswerText(r, kCtlFirstLiteral + (id - kPropFormatFirstLiteral));
            else NoValue(r);
            return 0;
        case kPropFormatClock:
            if (kind == kFormatKindTime) Answer(r, Checked(kCtlClockFirst) ? 0 : 1);
            else NoValue(r);
            return 0;
        case kPropFormatSuffix1: case kPropFormatSuffix2: {
            // Maps 240 to control 112 and 241 to control 113. A disabled suffix field answers no
            // value even if text is left in it.
            const int suffix = kCtlSuffix1 + (id - kPropFormatSuffix1);
            if (kind == kFormatKindTime && Enabled(suffix)) AnswerText(r, suffix);
            else NoValue(r);
            return 0;
        }
        case kPropFormatSeparator:
            if (kind == kFormatKindTime) AnswerText(r, kCtlSeparator);
            else NoValue(r);
            return 0;
        case kPropFormatPattern:
            if (kind == kFormatKindDate && FreeDate()) AnswerSelection(r, kCtlDatePatternCombo);
            else NoValue(r);
            return 0;
        case kPropFormatChoice: return GetChoice(r);
        case kPropFormatDecimals: return GetDecimals(r);
        default:
            if (id >= kPropFirstLabel && id <= kPropLastLabel) AnswerLabel(r, kind);
            else Answer(r, 0);
            return 0;
    }
}

int PbxSetFormatProperty(Request& r) {
    const uint16_t id = r.record->id;
    // Success is set in advance, so the cases below just return 0; Refused overwrites both fields
    // when a value is turned down.
    r.record->state = r.reply = kQruiValue;
    if (PbxNoFormat() || id == kPropFormatReload || id == kPropFormatSample) {
        return Refused(r);
    }
    const int kind = Kind();
    const intptr_t value = r.record->value;
    switch (id) {
        case kPropFormatCheck:
            if (!Enabled(kCtlCheckBox)) return Refused(r);
            CheckDlgButton(Window(), kCtlCheckBox, value ? BST_CHECKED : BST_UNCHECKED);
            Apply();
            return 0;
        case kPropFormatKind:
            // The value is used as a control id, so the range is tested before Enabled and an
            // outside number cannot reach an unrelated control.
            if (value < kFormatKindNone || value > kFormatKindText || !Enabled(static_cast<int>(value))) return Refused(r);
            CheckRadioButton(Window(), kFormatKindNone, kFormatKindText, static_cast<int>(value));
            // Runs after the date radio is set and before the dialog is told, so that Apply finds
            // a pattern to build from.
            if (value == kFormatKindDate) StartDatePattern();
            Command(static_cast<int>(value));
            Apply();
            return 0;
        case kPropFormatDetail:
            switch (kind) {
                case kFormatKindDate:
                    if (value < kDateOrderDayMonthYear || value > kDateOrderFree) return Refused(r);
                    Command(static_cast<int>(value));
                    // The radio is set after the command, so the order asked for is the one that
                    // stands when Apply builds the format.
                    CheckRadioButton(Window(), kDateOrderDayMonthYear, kDateOrderFree, static_cast<int>(value));
                    Apply();
                    return 0;
                case kFormatKindTime: SelectIn(kCtlTimeStyles, value); return 0;
                case kFormatKindNumber: SelectIn(kCtlNumberCombo, value); return 0;
                case kFormatKindText: SelectIn(kCtlTextStyles, value); return 0;
                default: return Refused(r);
            }
        case kPropFormatText:
            if (kind == kFormatKindDate && FreeDate()) SetText(kCtlDatePatternCombo, r.record);
            else if (kind == kFormatKindNumber) SetText(kCtlNumberCombo, r.record);
            else if (kind == kFormatKindTime) SetText(kCtlSeparator, r.record);
            else return Refused(r);
            return 0;
        case kPropFormatWeekday:
            if (kind != kFormatKindDate || FreeDate()) return Refused(r);
            SelectIn(kCtlWeekdayList, value);
            return 0;
        case kPropFormatFirstPart: case kPropFormatFirstPart + 1: case kPropFormatFirstPart + 2:
            if (kind != kFormatKindDate || FreeDate()) return Refused(r);
            SelectIn(PartCombo(id - kPropFormatFirstPart), value);
            return 0;
        case kPropFormatFirstLiteral: case kPropFormatFirstLiteral + 1: case kPropFormatFirstLiteral + 2:
            if (kind != kFormatKindDate || FreeDate()) return Refused(r);
            SetText(kCtlFirstLiteral + (id - kPropFormatFirstLiteral), r.record);
            return 0;
        case kPropFormatClock:
            if (kind != kFormatKindTime) return Refused(r);
            // A value of 0 checks control 110 and any other value 111, matching the 0 and 1 the
            // getter answers.
            CheckRadioButton(Window(), kCtlClockFirst, kCtlClockFirst + 1, kCtlClockFirst + (value ? 1 : 0));
            Command(kCtlClockFirst + (value ? 1 : 0));
            Apply();
            return 0;
        case kPropFormatSuffix1: case kPropFormatSuffix2: case kPropFormatSeparator:
            if (kind != kFormatKindTime) return Refused(r);
            SetText(id == kPropFormatSeparator ? kCtlSeparator : kCtlSuffix1 + (id - kPropFormatSuffix1), r.record);
            return 0;
        case kPropFormatPattern:
            if (kind != kFormatKindDate || !FreeDate()) return Refused(r);
            SelectIn(kCtlDatePatternCombo, value);
            return 0;
        case kPropFormatChoice: return SetChoice(r);
        case kPropFormatOptions:
            // The window is modal and changes the panel directly, so its result is not needed
            // here. The refresh follows once it has closed, to have the properties read again.
            PbxRunFormatOptions(Window());
            RaiseRefresh();
            return 0;
        case kPropFormatDecimals: return SetDecimals(r);
        // Ids without a case, the labels among them, are accepted without effect: the reply keeps
        // the success set at the top.
        default: return 0;
    }
}

int PbxFormatChoices(Request& r) {
    if (PbxNoFormat()) {
        NoValue(r);
        return 0;
    }
    const int kind = Kind();
    switch (r.record->id) {
        case kPropFormatKind:
            PbxChoicesFromDialogItems(r, Window(), kFormatKindNone, kFormatKindText, true);
            return 0;
        case kPropFormatDetail:
            // The number kind lists the descriptions, while the getter answers a position in the
            // number combo; this fits as long as both lists have the same order.
            if (kind == kFormatKindDate)
                PbxChoicesFromDialogItems(r, Window(), kDateOrderDayMonthYear, kDateOrderFree, true);
            else if (kind == kFormatKindTime) PbxChoicesFromListWindow(r, GetDlgItem(Window(), kCtlTimeStyles), false);
            else if (kind == kFormatKindNumber) PbxChoicesFromListWindow(r, GetDlgItem(Window(), kCtlNumberDescriptions), false);
            else if (kind == kFormatKindText) PbxChoicesFromListWindow(r, GetDlgItem(Window(), kCtlTextStyles), false);
            else NoValue(r);
            return 0;
        case kPropFormatWeekday: PbxChoicesFromListWindow(r, GetDlgItem(Window(), kCtlWeekdayList), false); return 0;
        case kPropFormatFirstPart: case kPropFormatFirstPart + 1: case kPropFormatFirstPart + 2:
            PbxChoicesFromListWindow(r, GetDlgItem(Window(), PartCombo(r.record->id - kPropFormatFirstPart)), false);
            return 0;
        case kPropFormatPattern: PbxChoicesFromListWindow(r, GetDlgItem(Window(), kCtlDatePatternCombo), false); return 0;
        case kPropFormatChoice:
            // Date and number patterns are offered by a readable sample or description, paired
            // with the item data that SetChoice looks for in the combo.
            switch (kind) {
                case kFormatKindDate: ChoicesBeside(r, kCtlDatePatternSamples, kCtlDatePatternCombo); return 0;
                case kFormatKindTime: PbxChoicesFromListWindow(r, GetDlgItem(Window(), kCtlTimeStyles), true); return 0;
                case kFormatKindNumber: ChoicesBeside(r, kCtlNumberDescriptions, kCtlNumberCombo); return 0;
                case kFormatKindNamed:
                    PbxChoicesFromListWindow(r, GetDlgItem(Window(), kFormatCountryList), true);
                    return 0;
                case kFormatKindText: PbxChoicesFromListWindow(r, GetDlgItem(Window(), kCtlTextStyles), false); return 0;
                default: {
                    // Without a kind the list has a single entry of value 0 with the text of
                    // string 522, or an empty text if that cannot be loaded. The reply is set
                    // after WriteChoices so that no value is what the caller sees.
                    char text[kCtlTextRoom] = {};
                    if (app::App().resources) LoadStringA(app::App().resources, kStringNoFormatChoice, text, sizeof text);
                    const ChoiceItem none{text, 0};
                    WriteChoices(r, &none, 1);
                    r.reply = kQruiNoValue;
                    return 0;
                }
            }
        default: NoValue(r); return 0;
    }
}

}  // namespace pbx

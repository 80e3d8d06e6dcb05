/*
 * Runs the step pages of the envelope and letter assistants: fills their controls from
 * preferences, the registry and resource tables, reacts to typing and choices, and turns the
 * outcome into parts or assistant settings. The paper pages hand over their values in Exchange,
 * the text, salutation and address pages in BuildPart; the letter's envelope page uses both,
 * Exchange first. Notifications a page handles itself still go on to the base class. Since setting
 * a control from code can raise the same notifications as the user does, several methods depend on
 * the order of their calls or on a flag.
 */
#include "envelope_pages.h"

#include <algorithm>

#include "assistant_dialog.h"
#include "letter_envelope_part.h"
#include "list_fill.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "app_state.h"
#include "platform/win_resources.h"
#include "preferences.h"

namespace asst {

namespace {

constexpr DWORD kTextBufferSize = 1024;
constexpr int kSideTextLimit = 32;

LRESULT Item(HWND page, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessageA(page, id, message, wParam, lParam);
}

// Text beyond 1023 characters is cut, the last byte of the buffer being the terminator. An empty
// or missing control gives an empty string.
std::string ItemText(HWND page, int id) {
    char text[kTextBufferSize] = {};
    ::GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }

// FillSecondFields takes a table number out of list item data, where 16 bits could hold anything;
// 0 and numbers above 255 are refused here and replaced there by table 1.
bool IsTableId(uint32_t table) { return table >= 1 && table <= 255; }

}  // namespace

// Works piece by piece, a piece being one plain character, a doubled backslash or a four-character
// line break. A CR or LF standing alone is copied unchanged.
std::string AsstEscapeStoredText(const std::string& text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string piece(1, text[i]);
        if (text[i] == '\\')
            piece = "\\\\";
        else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            piece = "\\r\\n", ++i;
        // Stops at the first piece that does not fit, even if a shorter one later would. With a
        // limit of 5, two letters followed by a line break give only the two letters, since 2 + 4
        // exceeds 5.
        if (out.size() + piece.size() > limit) break;
        out += piece;
    }
    return out;
}

// Reads strictly from left to right and skips a doubled backslash as a unit. A typed backslash
// followed by r is stored with two backslashes and therefore comes back as typed, not as part of a
// line break.
std::string AsstUnescapeStoredText(const std::string& stored) {
    std::string out;
    for (size_t i = 0; i < stored.size(); ++i) {
        // Near the end of the string compare() looks only at the characters left, so a shortened
        // sequence is unequal and falls through to the plain copy.
        if (stored.compare(i, 4, "\\r\\n") == 0) {
            out += "\r\n";
            i += 3;
        } else if (stored.compare(i, 2, "\\\\") == 0) {
            out += '\\';
            ++i;
        } else {
            out += stored[i];
        }
    }
    return out;
}

// --- the envelope step ---

AEnvelopePartAssistantDlg::AEnvelopePartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : APartAssistantDlg(dialog, partType, templateId) {
    // Read before the page has a window, so Choice() has an answer even if the page is never
    // opened. The call also moves the position in m_sizes, which is why later readers seek first.
    m_choice = EnvelopeReadChoice(m_sizes);
    inUse = true;
}

BOOL AEnvelopePartAssistantDlg::OnInitDialog() {
    m_sizes.Rewind();
    // The record number travels as item data, so the position of an entry in the list need not
    // match its record in the table.
    for (int index = 0; !m_sizes.IsEnd(); m_sizes.SeekRecord(1), ++index) {
        const LRESULT at = Item(m_hWnd, kIdSizeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_sizes.GetName().c_str()));
        if (at >= 0) Item(m_hWnd, kIdSizeList, CB_SETITEMDATA, at, index);
    }
    Item(m_hWnd, kIdSideA, EM_LIMITTEXT, kSideTextLimit);
    Item(m_hWnd, kIdSideB, EM_LIMITTEXT, kSideTextLimit);
    const BOOL result = APartAssistantDlg::OnInitDialog();
    // Writing the first side raises EN_CHANGE while the second is still old. Without the flag
    // SidesTyped would match that half-changed pair and could move the selection to another size.
    m_updating = true;
    ::CheckRadioButton(m_hWnd, kIdPortrait, kIdLandscape, m_choice.orientation ? kIdLandscape : kIdPortrait);
    SelectIndex(m_choice.sizeIndex);
    ::SetDlgItemTextA(m_hWnd, kIdSideA, EnvelopeSideText(m_choice.sideA).c_str());
    ::SetDlgItemTextA(m_hWnd, kIdSideB, EnvelopeSideText(m_choice.sideB).c_str());
    m_updating = false;
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the chosen record's sides have to be applied by
    // hand. For a custom size the remembered sides set above stay.
    SizeChosen();
    return result;
}

// Gives the record number, not the list position; -1 when nothing is selected.
int AEnvelopePartAssistantDlg::SelectedIndex() const {
    const LRESULT at = Item(m_hWnd, kIdSizeList, CB_GETCURSEL);
    return at < 0 ? -1 : static_cast<int>(Item(m_hWnd, kIdSizeList, CB_GETITEMDATA, at));
}

// Searches the item data for the record number. If no entry carries it, the selection stays as it
// was, so callers may pass a number past the last record.
void AEnvelopePartAssistantDlg::SelectIndex(int index) {
    const int count = static_cast<int>(Item(m_hWnd, kIdSizeList, CB_GETCOUNT));
    for (int i = 0; i < count; ++i)
        if (static_cast<int>(Item(m_hWnd, kIdSizeList, CB_GETITEMDATA, i)) == index) {
            Item(m_hWnd, kIdSizeList, CB_SETCURSEL, i);
            return;
        }
}

// Copies the sides of a named size into the boxes and m_choice. With the custom size both keep
// their contents, giving the user the previous size as a starting point.
void AEnvelopePartAssistantDlg::SizeChosen() {
    const int index = SelectedIndex();
    if (index < 0) return;
    m_updating = true;
    EnvelopeSeek(m_sizes, index);
    if (!m_sizes.IsEnd() && m_sizes.GetSizeCode() != app::AEnvelopeDescriptionRes::kCustomSize) {
        m_choice.sideA = ToMeasure(m_sizes.GetSideA());
        m_choice.sideB = ToMeasure(m_sizes.GetSideB());
        ::SetDlgItemTextA(m_hWnd, kIdSideA, EnvelopeSideText(m_choice.sideA).c_str());
        ::SetDlgItemTextA(m_hWnd, kIdSideB, EnvelopeSideText(m_choice.sideB).c_str());
    }
    m_updating = false;
}

// Follows the typing by moving the list to the size that the two texts describe. Only the
// selection changes: the boxes keep what was typed, and m_choice gets the new sides later, in
// Exchange.
void AEnvelopePartAssistantDlg::SidesTyped() {
    if (m_updating) return;
    const int selected = SelectedIndex();
    if (selected < 0) return;
    const int match = EnvelopeMatchTypedSides(m_sizes, selected, ItemText(m_hWnd, kIdSideA), ItemText(m_hWnd, kIdSideB));
    // Selecting from code does not run SizeChosen, so the text being typed is not overwritten by
    // the record's own formatting.
    if (match != selected) SelectIndex(match);
}

BOOL AEnvelopePartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (lParam && id == kIdSizeList && code == CBN_SELCHANGE) SizeChosen();
    if (lParam && (id == kIdSideA || id == kIdSideB) && code == EN_CHANGE) SidesTyped();
    return APartAssistantDlg::OnCommand(wParam, lParam);
}

// Loading needs no work, as OnInitDialog fills the controls. A page without a window also succeeds
// and leaves both the assistant and the stored choice alone.
bool AEnvelopePartAssistantDlg::Exchange(bool save, AAssistant& assistant) {
    if (!save || !m_hWnd) return true;
    // Collected in a copy, so that an unreadable second side does not leave m_choice, the registry
    // or the assistant with half of the new values.
    EnvelopeChoice choice = m_choice;
    choice.orientation = Checked(m_hWnd, kIdLandscape) ? 1 : 0;
    // With nothing selected the first record, number 0, is taken.
    choice.sizeIndex = std::max(SelectedIndex(), 0);
    for (int id : {kIdSideA, kIdSideB}) {
        bool error = false;
        const fields::MeasureValue side = fields::ParseMeasurement(ItemText(m_hWnd, id).c_str(), 0, &error);
        if (error) {
            ::SetFocus(::GetDlgItem(m_hWnd, id));
            return false;
        }
        (id == kIdSideA ? choice.sideA : choice.sideB) = side;
    }
    m_choice = choice;
    EnvelopeWriteChoice(choice);
    // Typing and matching may have left the table on another record; GetSizeCode below must read
    // the chosen one.
    EnvelopeSeek(m_sizes, choice.sizeIndex);
    assistant.SetEnvelopeOrientation(choice.orientation);
    assistant.SetEnvelopeSize(m_sizes.GetSizeCode());
    assistant.SetEnvelopeSideA(app::UnitLength{choice.sideA.unit, choice.sideA.value});
    assistant.SetEnvelopeSideB(app::UnitLength{choice.sideB.unit, choice.sideB.value});
    return true;
}

// --- the text steps ---

ATextPartAssistantDlg::ATextPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId,
                                             const TextStepSettings& settings)
    : APartAssistantDlg(dialog, partType, templateId), m_settings(settings) {
    inUse = true;
}

// Shows the stored text, or the default string if the settings name one and nothing is stored yet.
// Either goes through the unescaping, so a default string follows the same backslash rules.
BOOL ATextPartAssistantDlg::OnInitDialog() {
    const BOOL result = APartAssistantDlg::OnInitDialog();
    char offered[kStoredTextLimit + 1] = {};
    if (m_settings.defaultString) ::LoadStringA(app::App().resources, static_cast<UINT>(m_settings.defaultString), offered, sizeof offered);
    char stored[kStoredTextLimit + 1] = {};
    app::PrefGetString(m_settings.textPref, offered, stored, sizeof stored);
    ::SetDlgItemTextA(m_hWnd, kIdText, AsstUnescapeStoredText(stored).c_str());
    // Comes after the text is set, because an EN_CHANGE from that call makes OnCommand pick the
    // button by text length. This line puts the remembered choice back. Templates without the two
    // buttons skip it.
    if (::GetDlgItem(m_hWnd, kIdWithoutText)) {
        const bool with = app::GetPreference(m_settings.flagPref, 1) != 0;
        ::CheckRadioButton(m_hWnd, kIdWithoutText, kIdWithText, with ? kIdWithText : kIdWithoutText);
    }
    return result;
}

BOOL ATextPartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Typing anything selects the button for including the text, and emptying the box selects the
    // other one.
    if (lParam && LOWORD(wParam) == kIdText && HIWORD(wParam) == EN_CHANGE && ::GetDlgItem(m_hWnd, kIdWithoutText))
        ::CheckRadioButton(m_hWnd, kIdWithoutText, kIdWithText,
                           ::GetWindowTextLengthA(::GetDlgItem(m_hWnd, kIdText)) > 0 ? kIdWithText : kIdWithoutText);
    return APartAssistantDlg::OnCommand(wParam, lParam);
}

// Makes a part in either case: leaving the text out gives a part with an empty text, not a null
// pointer. The stored text is then untouched and is offered again next time.
std::unique_ptr<APartAssistant> ATextPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    std::string text;
    const bool radios = ::GetDlgItem(m_hWnd, kIdWithoutText) != nullptr;
    if (!radios || Checked(m_hWnd, kIdWithText)) {
        text = ItemText(m_hWnd, kIdText);
        // Only the stored copy is cut to the limit; the part gets the text as read from the box.
        // Storing before the line break is added keeps the break from piling up run after run.
        app::PrefSetString(m_settings.textPref, AsstEscapeStoredText(text).c_str());
        if (radios) app::PrefSetInt(m_settings.flagPref, 1);
        if (m_settings.endsWithLineBreak) text += "\r\n";
    } else {
        app::PrefSetInt(m_settings.flagPref, 0);
    }
    return std::make_unique<AEnvelopeTextPartAssistant>(PartType(), &assistant, rect, text, -1);
}

// --- the salutation ---

namespace {

// Gives the stored value or, if there is none, the string resource. Unlike the text steps, the
// salutation stores its texts without escaping, so nothing is converted back here.
std::string PrefText(int valueId, int defaultString) {
    char offered[kStoredTextLimit + 1] = {};
    ::LoadStringA(app::App().resources, static_cast<UINT>(defaultString), offered, sizeof offered);
    char text[kStoredTextLimit + 1] = {};
    app::PrefGetString(valueId, offered, text, sizeof text);
    return text;
}

// The first entry of a field list stands for no field.
void AddNoFieldEntry(HWND page, int id) {
    // LB_INSERTSTRING puts the entry at position 0 even in a sorted list, whereas LB_ADDSTRING
    // would sort it in. It must run after the list is filled, and ChooseRadio relies on this
    // position.
    const LRESULT at = Item(page, id, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("(none)"));
    if (at >= 0) Item(page, id, LB_SETITEMDATA, at, static_cast<LPARAM>(kNoField));
    Item(page, id, LB_SETCURSEL, 0);
}

}  // namespace

ASalutationPartAssistantDlg::ASalutationPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : APartAssistantDlg(dialog, partType, templateId) {
    inUse = true;
}

BOOL ASalutationPartAssistantDlg::OnInitDialog() {
    const BOOL result = APartAssistantDlg::OnInitDialog();
    ::SetDlgItemTextA(m_hWnd, kIdText, PrefText(kPrefSalutationOpening, kStringSalutationOpening).c_str());
    ::SetDlgItemTextA(m_hWnd, kIdSecondText, PrefText(kPrefSalutationClosing, kStringSalutationClosing).c_str());
    ListFillFields(Dialog().Document(), 1, m_hWnd, kIdFirstField, kListNoVariables);
    AddNoFieldEntry(m_hWnd, kIdFirstField);
    ListFillTables(Dialog().Document(), ::GetDlgItem(m_hWnd, kIdSecondFieldTable), 0);
    Item(m_hWnd, kIdSecondFieldTable, CB_SETCURSEL, 0);
    FillSecondFields();
    // Set last, since filling the two texts above can trigger ChooseRadio, which would replace the
    // remembered choice with one based on the contents.
    const bool with = app::GetPreference(kPrefSalutationFlag, 1) != 0;
    ::CheckRadioButton(m_hWnd, kIdWithoutText, kIdWithText, with ? kIdWithText : kIdWithoutText);
    return result;
}

// Refills the second field list for the chosen table, which also resets its selection to no field.
void ASalutationPartAssistantDlg::FillSecondFields() {
    const LRESULT at = Item(m_hWnd, kIdSecondFieldTable, CB_GETCURSEL);
    // The table number is the upper 16 bits of the item data: 0x00030000 gives table 3. Table 1
    // serves when nothing is selected.
    const auto table = at >= 0 ? static_cast<uint16_t>(
                                     static_cast<uint32_t>(Item(m_hWnd, kIdSecondFieldTable, CB_GETITEMDATA, at)) >> 16)
                               : uint16_t{1};
    ListFillFields(Dialog().Document(), IsTableId(table) ? table : 1, m_hWnd, kIdSecondField, kListNoVariables);
    AddNoFieldEntry(m_hWnd, kIdSecondField);
}

// No selection and the first entry both come out as kNoField, so callers have one case to test.
uint32_t ASalutationPartAssistantDlg::ChosenField(int id) const {
    const LRESULT at = Item(m_hWnd, id, LB_GETCURSEL);
    return at < 0 ? kNoField : static_cast<uint32_t>(Item(m_hWnd, id, LB_GETITEMDATA, at));
}

// Position 0 is the entry for no field and -1 means no selection, hence the test for <= 0. One
// filled text or one chosen field is enough to include the salutation.
void ASalutationPartAssistantDlg::ChooseRadio() {
    const bool empty = ItemText(m_hWnd, kIdText).empty() && ItemText(m_hWnd, kIdSecondText).empty() &&
                       Item(m_hWnd, kIdFirstField, LB_GETCURSEL) <= 0 && Item(m_hWnd, kIdSecondField, LB_GETCURSEL) <= 0;
    ::CheckRadioButton(m_hWnd, kIdWithoutText, kIdWithText, empty ? kIdWithoutText : kIdWithText);
}

BOOL ASalutationPartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (lParam && id == kIdSecondFieldTable && code == CBN_SELCHANGE) FillSecondFields();
    if (lParam && (((id == kIdText || id == kIdSecondText) && code == EN_CHANGE) ||
                   ((id == kIdFirstField || id == kIdSecondField) && code == LBN_SELCHANGE)))
        ChooseRadio();
    return APartAssistantDlg::OnCommand(wParam, lParam);
}

// Without a salutation there is no part at all, and only the flag is stored; the remembered
// opening and closing survive for another run.
std::unique_ptr<APartAssistant> ASalutationPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    if (!Checked(m_hWnd, kIdWithText)) {
        app::PrefSetInt(kPrefSalutationFlag, 0);
        return nullptr;
    }
    const std::string opening = ItemText(m_hWnd, kIdText), closing = ItemText(m_hWnd, kIdSecondText);
    const uint32_t first = ChosenField(kIdFirstField), second = ChosenField(kIdSecondField);
    app::PrefSetString(kPrefSalutationOpening, opening.substr(0, kStoredTextLimit).c_str());
    app::PrefSetString(kPrefSalutationClosing, closing.substr(0, kStoredTextLimit).c_str());
    app::PrefSetInt(kPrefSalutationFlag, 1);
    // Holds only real fields, so that AddTablesOf is not asked about kNoField. The part itself
    // still receives both values, kNoField included.
    CDWordArray fields;
    for (uint32_t field : {first, second})
        if (field != kNoField) fields.Add(field);
    assistant.AddTablesOf(fields);
    return std::make_unique<ASalutationPartAssistant>(PartType(), &assistant, rect, first, second, opening, closing);
}

// --- the address ---

AInsideAddressPartAssistantDlg::AInsideAddressPartAssistantDlg(AAssistantDlg& dialog, AddressFormatOwner& formats,
                                                               int partType, UINT templateId)
    : APartAssistantDlg(dialog, partType, templateId),
      m_formats(formats),
      m_slots(formats, AddressSlotControls{kIdFormatList, true, kIdSlotArea, kIdSlotFieldName}) {
    inUse = true;
}

// The slots are attached after the base class has set up the page, as they work on its window and
// the dialog's document.
BOOL AInsideAddressPartAssistantDlg::OnInitDialog() {
    const BOOL result = APartAssistantDlg::OnInitDialog();
    m_slots.Attach(m_hWnd, Dialog().Document());
    return result;
}

BOOL AInsideAddressPartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (lParam) m_slots.Command(id, code);
    const BOOL handled = APartAssistantDlg::OnCommand(wParam, lParam);
    // Every change of the slots asks the dialog to look at OK again.
    if (lParam && code != BN_CLICKED) Dialog().PageCommand(id, BN_CLICKED);
    return handled;
}

// Gives no part when the current address format cannot be found. The seek comes first because the
// slots and the entries below both work with the table it positions.
std::unique_ptr<APartAssistant> AInsideAddressPartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    if (!AsstSeekAddressFormat(m_formats)) return nullptr;
    CDWordArray collected;
    m_slots.StoreFields(&collected);
    assistant.AddTablesOf(collected);
    return std::make_unique<AInsideAddressPartAssistant>(PartType(), &assistant, rect,
                                                         AsstAddressEntries(m_formats.AddressFormats()), -1);
}

}  // namespace asst

// --- a form letter's envelope ---

namespace asst {

namespace {

// The envelope step's controls, enabled together.
constexpr int kEnvelopeControls[] = {1004, kIdSizeList, 1005, kIdSideA, kIdSideB, 1006, 1008, kIdPortrait, kIdLandscape, 188};

}  // namespace

ALetterEnvelopePartAssistantDlg::ALetterEnvelopePartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId)
    : AEnvelopePartAssistantDlg(dialog, partType, templateId) {
    // Any stored number other than 0 counts as yes, and so does a missing value.
    m_include = static_cast<int>(app::RegGetIntById(kEnvelopeRegKey, kRegEnvelopeWithLetter, 1)) != 0 ? 1 : 0;
}

// A dialog without a document offers the envelope.
bool ALetterEnvelopePartAssistantDlg::EnvelopeOffered() const {
    const DocumentRecord* doc = Dialog().Document();
    return !(doc && (doc->flags & kDocNoEnvelopeFlag));
}

BOOL ALetterEnvelopePartAssistantDlg::OnInitDialog() {
    const BOOL result = AEnvelopePartAssistantDlg::OnInitDialog();
    // Changes this run only; Exchange does not write the registry for such a document, so the
    // user's usual answer is kept for others.
    if (!EnvelopeOffered()) m_include = 0;
    ::CheckRadioButton(m_hWnd, kIdWithoutText, kIdWithText, m_include ? kIdWithText : kIdWithoutText);
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdWithoutText), EnvelopeOffered());
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdWithText), EnvelopeOffered());
    EnableEnvelopeControls(m_include != 0);
    return result;
}

// Unchecks the return-address box when the letter has none, but leaves m_rememberedCheck alone.
// The user's tick thus reappears once the return-address step is in use again.
void ALetterEnvelopePartAssistantDlg::EnableEnvelopeControls(bool on) {
    // The return address can go on the envelope only when the letter has one.
    const int at = AsstPageIndexByType(Dialog().Steps().Pages(), kReturnAddressStep, 0);
    const bool letterHasOne = at >= 0 && Dialog().Steps().Pages()[static_cast<size_t>(at)]->inUse;
    ::CheckDlgButton(m_hWnd, kIdEnvelopeReturnAddress, letterHasOne && m_rememberedCheck ? BST_CHECKED : BST_UNCHECKED);
    ::EnableWindow(::GetDlgItem(m_hWnd, kIdEnvelopeReturnAddress), letterHasOne && on);
    for (int id : kEnvelopeControls) ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

BOOL ALetterEnvelopePartAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (lParam && code == BN_CLICKED && (id == kIdWithoutText || id == kIdWithText)) EnableEnvelopeControls(id == kIdWithText);
    if (lParam && code == BN_CLICKED && id == kIdEnvelopeReturnAddress)
        m_rememberedCheck = Checked(m_hWnd, kIdEnvelopeReturnAddress) ? 1 : 0;
    return AEnvelopePartAssistantDlg::OnCommand(wParam, lParam);
}

LRESULT ALetterEnvelopePartAssistantDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The return-address step may have come or gone since the page was last shown.
    if (message == WM_SHOWWINDOW && wParam) EnableEnvelopeControls(Checked(m_hWnd, kIdWithText));
    return AEnvelopePartAssistantDlg::WindowProc(message, wParam, lParam);
}

// The paper is saved through the base class, whose failure is passed on before the registry is
// written. Must run before BuildPart, which reads the members set here and not the controls.
bool ALetterEnvelopePartAssistantDlg::Exchange(bool save, AAssistant& assistant) {
    if (!save || !m_hWnd) return true;
    m_include = EnvelopeOffered() && Checked(m_hWnd, kIdWithText) ? 1 : 0;
    if (m_include && !AEnvelopePartAssistantDlg::Exchange(save, assistant)) return false;
    // A letter without a return address shows the box unchecked, so this becomes 0 whatever
    // m_rememberedCheck says.
    m_returnAddress = Checked(m_hWnd, kIdEnvelopeReturnAddress) ? 1 : 0;
    if (EnvelopeOffered()) app::RegWriteUserNumber(kEnvelopeRegKey, kRegEnvelopeWithLetter, static_cast<DWORD>(m_include));
    return true;
}

// Null when no envelope is wanted. The size code is looked up again in a table of its own, because
// EnvelopeChoice carries just the record number and the sides.
std::unique_ptr<APartAssistant> ALetterEnvelopePartAssistantDlg::BuildPart(AAssistant& assistant, const RECT& rect) {
    (void)rect;
    if (!m_include) return nullptr;
    const EnvelopeChoice& choice = Choice();
    app::AEnvelopeDescriptionRes sizes;
    EnvelopeSeek(sizes, choice.sizeIndex);
    return std::make_unique<ALetterEnvelopePartAssistant>(
        PartType(), m_returnAddress, choice.orientation, sizes.GetSizeCode(),
        app::UnitLength{choice.sideA.unit, choice.sideA.value}, app::UnitLength{choice.sideB.unit, choice.sideB.value},
        &assistant);
}

}  // namespace asst

/*
 * Checks the envelope assistant, from stored texts and paper sizes up to whole runs of its dialog,
 * and the steps a letter shares with it. A dialog test first writes the registry values and
 * preferences it starts from, then queues scripted steps with AnswerDialog, and only then opens
 * the dialog, which plays them. The steps record what they see in local variables, and the
 * expectations are checked after the dialog has closed. Letter steps run in a small dialog class
 * of the test's own, with an envelope assistant standing as the letter.
 */
#include "envelope_assistant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "assistant_fixture.h"
#include "assistant_run.h"
#include "dialog_kit.h"
#include "envelope_dialog.h"
#include "envelope_pages.h"
#include "envelope_paper.h"
#include "fields_fixture.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "letter_envelope_part.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "preferences.h"
#include "shapes/install.h"
#include "text_object_ops.h"
#include "text_tokens.h"
#include "objects/obj_slots.h"

namespace {

using namespace views;
using fields::MeasureValue;
using platform::DialogStep;
using assttest::NotingHost;
using assttest::StepPage;

// Unit codes of a measure: code 5 counts thousandths of an inch, so 9500 is 9.5 inches, and code 2
// hundredths of a centimetre, so 1100 is 110 mm.
constexpr int kInch = 5, kCm = 2;

// The text objects of the layout's current page, in list order.
std::vector<ObjSlot*> TextObjects(LayoutRecord* l) {
    // An empty slot is given the text class's procedure just to have something to compare the
    // page's objects with.
    ObjSlot text;
    ObjInitSlot(&text);
    ObjGetProc(kObjText, &text);
    std::vector<ObjSlot*> out;
    // Objects are chained by slot index, and 0 ends the chain; the capacity test stops a bad index
    // from reading past the array.
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].proc == text.proc) out.push_back(&l->current.objects[i]);
    return out;
}

// Registers the envelope kind for the length of each test and offers helpers that seed the
// registry, type into a page and read its controls back.
class EnvelopeTest : public assttest::AssistantDialogTest {
protected:
    void SetUp() override {
        AssistantDialogTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        asst::AsstRegisterEnvelopeAssistant();
    }
    void TearDown() override {
        // Null functions replace the envelope's before the base fixture is taken down.
        asst::RegisterViewAssistant(asst::kKindEnvelope, nullptr, nullptr);
        AssistantDialogTest::TearDown();
    }
    // Seeds what EnvelopeReadChoice will find: a record index and the two typed texts. The
    // orientation is not touched.
    static void Remember(int sizeIndex, const char* sideA, const char* sideB) {
        app::RegWriteUserNumber(asst::kEnvelopeRegKey, asst::kRegEnvelopeSizeIndex, static_cast<DWORD>(sizeIndex));
        app::RegSetStringById(asst::kEnvelopeRegKey, asst::kRegEnvelopeSideA, sideA);
        app::RegSetStringById(asst::kEnvelopeRegKey, asst::kRegEnvelopeSideB, sideB);
    }
    // Setting the text of a single-line edit notifies its parent with EN_CHANGE, so the page
    // reacts as it does to the user's typing.
    static void Type(HWND page, int id, const char* text) { ::SetDlgItemTextA(page, id, text); }
    // Gives the size record behind the selected line, taken from the item's data rather than from
    // its place in the list; -1 when no line is selected.
    static int SelectedSize(HWND page) {
        const LRESULT at = ::SendDlgItemMessageA(page, asst::kIdSizeList, CB_GETCURSEL, 0, 0);
        return at < 0 ? -1 : static_cast<int>(::SendDlgItemMessageA(page, asst::kIdSizeList, CB_GETITEMDATA, at, 0));
    }
    static std::string Text(HWND page, int id) {
        char text[128] = {};
        ::GetDlgItemTextA(page, id, text, sizeof text);
        return text;
    }
};

TEST(EnvelopeStoredText, EscapesLineBreaksAndBackslashesAndNeverCutsAPair) {
    struct Case {
        std::string text, stored;
    } cases[] = {
        {"Yours,\r\nAnn", "Yours,\\r\\nAnn"},
        {"C:\\letters", "C:\\\\letters"},
        {"a\rb\nc", "a\rb\nc"},  // a lone CR or LF is no line break
    };
    // Each pair is checked in both directions, so a text must survive being stored and read back.
    for (const Case& c : cases) {
        EXPECT_EQ(asst::AsstEscapeStoredText(c.text), c.stored);
        EXPECT_EQ(asst::AsstUnescapeStoredText(c.stored), c.text);
    }
    // A stored text ending in a lone backslash, or with an unknown escape,
    // keeps it.
    EXPECT_EQ(asst::AsstUnescapeStoredText("end\\"), "end\\");
    // Only the full four-character escape of a line break is turned back. An escaped CR without
    // its LF stays as it is written, like the unknown escape before it.
    EXPECT_EQ(asst::AsstUnescapeStoredText("\\t\\r"), "\\t\\r");
    // 249 characters then a line break: the pair does not fit and goes.
    const std::string cut = asst::AsstEscapeStoredText(std::string(248, 'x') + "\r\nmore");
    // The escape of a line break is left out whole, and the text behind it goes too: cutting ends
    // the text at the first piece that does not fit.
    EXPECT_EQ(cut, std::string(248, 'x'));
    // The escaped backslash would be characters 250 and 251. Half of it would read back as a lone
    // backslash, so both go and 249 characters remain.
    EXPECT_EQ(asst::AsstEscapeStoredText(std::string(249, 'x') + "\\").size(), 249u);
    // Plain characters need no pair kept together, so they fill the limit exactly.
    EXPECT_EQ(asst::AsstEscapeStoredText(std::string(300, 'y')).size(), asst::kStoredTextLimit);
}

// Side A decides the unit even when side B is the larger: 9.5 inches beside a side A in
// centimetres becomes 9.5 x 254 = 2413. Swapping two sides of the same unit gives the same page. A
// side A of 400 in unit 4 is 4 inches, and comes out as 4000 because pages in inches count
// thousandths.
TEST(EnvelopePaper, TheLargerSideIsTheWidthInSideAsUnit) {
    struct Case {
        MeasureValue a, b;
        asst::EnvelopePage page;
    } cases[] = {
        {{kInch, 4125}, {kInch, 9500}, {kInch, 9500, 4125}},
        {{kInch, 9500}, {kInch, 4125}, {kInch, 9500, 4125}},
        // 110 mm against 9.5 inches (241.3 mm): compared in one unit.
        {{kCm, 1100}, {kInch, 9500}, {kCm, 2413, 1100}},
        // 4 inches against 20 cm (7.874 inches).
        {{4, 400}, {kCm, 2000}, {kInch, 7874, 4000}},
    };
    for (const Case& c : cases) {
        const asst::EnvelopePage page = asst::EnvelopePageOf(c.a, c.b);
        EXPECT_EQ(page.unit, c.page.unit);
        EXPECT_EQ(page.width, c.page.width);
        EXPECT_EQ(page.height, c.page.height);
    }
}

// The expected numbers are places in the table listed below, counted from 0. Starting from #10, 11
// cm by 22 cm leads to 3, the DL record, although the record first selected is in inches; 5 in by
// 9.5 in agrees with #10 on one side only and so leads to 6, the custom record.
TEST_F(EnvelopeTest, TypedSidesSelectTheNamedSizeOrTheCustomOne) {
    app::AEnvelopeDescriptionRes sizes;
    // The table: #10, #9, Monarch, DL, C5, C6, custom.
    struct Case {
        int selected;
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {0, "4.125 in", "9.5 in", 0},     // the selected record's own sides
        {0, "11 cm", "22 cm", 3},         // DL typed in centimetres
        {0, "110 mm", "220 mm", 3},       // and in millimetres
        {3, "3.875 in", "7.5 in", 2},     // Monarch typed in inches
        {0, "5 in", "9.5 in", 6},         // no record has it: custom
        {0, "abc", "9.5 in", 6},          // not a length: custom
        {6, "4.125 in", "9.5 in", 0},     // custom, then a named size typed
    };
    for (const Case& c : cases)
        EXPECT_EQ(asst::EnvelopeMatchTypedSides(sizes, c.selected, c.a, c.b), c.expected) << c.a << " x " << c.b;
}

// Goes through the two ways a choice gets its sides: a named record supplies them itself, while
// the custom record, index 6, takes them from the typed texts. A text that is no length counts as
// 0 without spoiling the other side.
TEST_F(EnvelopeTest, TheRememberedChoiceGivesTheSidesOrZeroForBadText) {
    app::AEnvelopeDescriptionRes sizes;
    // The texts are empty on purpose: record 3 must not need them.
    Remember(3, "", "");
    asst::EnvelopeChoice choice = asst::EnvelopeReadChoice(sizes);
    EXPECT_EQ(choice.sideA.unit, kCm);
    EXPECT_EQ(choice.sideA.value, 1100) << "a named size takes the record's sides";
    EXPECT_EQ(choice.sideB.value, 2200);
    struct Case {
        const char* text;
        bool bad;
    } cases[] = {{"abc", true}, {"-1", true}, {"", true}, {"99999", false}, {"5 in", false}};
    for (const Case& c : cases) {
        Remember(6, c.text, "2 in");
        choice = asst::EnvelopeReadChoice(sizes);
        if (c.bad) {
            EXPECT_EQ(choice.sideA.unit, kCm) << c.text;
            EXPECT_EQ(choice.sideA.value, 0) << c.text;
        } else {
            // The exact value is left open, because a bare number such as 99999 names no unit; it
            // only has to be accepted as a length.
            EXPECT_GT(choice.sideA.value, 0) << c.text;
        }
        // MeasureEqual compares across units, so the test does not depend on the unit in which the
        // 2 inches are kept.
        EXPECT_TRUE(fields::MeasureEqual(MeasureValue{kInch, 2000}, choice.sideB)) << "the other side stands";
    }
    // An index past the table reads as the end: no sides, no crash.
    Remember(99, "", "");
    choice = asst::EnvelopeReadChoice(sizes);
    EXPECT_EQ(choice.sideA.value, 0);
}

TEST_F(EnvelopeTest, AddressTextJoinsOneLineWithBlanksAndLeavesOutMissingFields) {
    // The second member is the line an entry belongs to and the last two are the texts before and
    // after its field. The second entry names a field the document does not have.
    const std::vector<asst::AddressEntry> entries = {
        {kName, 0, "", ","}, {0x0001FFFF, 0, "", ""}, {kAge, 0, "", ""}, {kBorn, 2, "Attn: ", ""}};
    const std::string text = asst::AsstAddressText(doc_, entries);
    const std::string name = objects::FormatStoredRef({kName, 1, 0, false});
    const std::string age = objects::FormatStoredRef({kAge, 1, 0, false});
    const std::string born = objects::FormatStoredRef({kBorn, 1, 0, false});
    EXPECT_EQ(text, name + ", " + age + "\nAttn: " + born);
    EXPECT_EQ(asst::AsstAddressText(doc_, {}), "");
}

// Builds without the dialog, setting by hand what its steps would have set, and looks at the
// finished layout.
TEST_F(EnvelopeTest, BuildViewMakesAWidePageFromPortraitSidesAndPlacesTheAddress) {
    asst::AEnvelopeAssistant envelope(doc_);
    EXPECT_FALSE(envelope.m_name.empty()) << "a default envelope name";
    // The template's rectangle is as large as the page in thousandths of an inch, so part
    // rectangles are in the same measure.
    envelope.SetRect(RECT{0, 0, 9500, 4125});
    envelope.SetEnvelopeOrientation(0);
    envelope.SetEnvelopeSize(20);
    envelope.SetEnvelopeSideA(app::UnitLength{kInch, 4125});
    envelope.SetEnvelopeSideB(app::UnitLength{kInch, 9500});
    envelope.Parts().Add(std::make_unique<asst::AEnvelopeAddressPartAssistant>(
        15, &envelope, RECT{3750, 1750, 9000, 3500}, std::vector<asst::AddressEntry>{{kName, 0, "", ""}, {kAge, 1, "", ""}}, -1));
    // An address without entries must be passed over when the parts are placed; the count of text
    // objects below shows it.
    envelope.Parts().Add(std::make_unique<asst::AEnvelopeAddressPartAssistant>(15, &envelope, RECT{0, 0, 100, 100},
                                                                               std::vector<asst::AddressEntry>{}, -1));
    // This counter goes up by one when BuildView makes an envelope.
    const uint16_t before = doc_->viewKindCounters[7];
    HGLOBAL handle = envelope.BuildView();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(doc_->viewKindCounters[7], before + 1);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(KindIsEnvelope(l->kind));
    // Portrait does not turn the page: the larger side is the width in either orientation, and the
    // orientation goes to the printer settings.
    EXPECT_EQ(l->page.right - l->page.left, UnitsFromThousandths(9500, kUnitInches)) << "9.5 inches wide";
    EXPECT_EQ(l->page.bottom - l->page.top, UnitsFromThousandths(4125, kUnitInches)) << "4.125 inches high";
    // Printer settings may be absent, for instance with no printer installed, so the orientation
    // is checked only when they exist.
    if (l->printerSettings) {
        const auto* dm = static_cast<const DEVMODEA*>(GlobalLock(l->printerSettings));
        EXPECT_EQ(dm->dmOrientation, DMORIENT_PORTRAIT) << "the device mode carries portrait";
        GlobalUnlock(l->printerSettings);
    }
    const std::vector<ObjSlot*> texts = TextObjects(l);
    ASSERT_EQ(texts.size(), 1u) << "the empty address made no object";
    // The difference of the two pointers is the slot's index, which has to be the one the
    // assistant remembers.
    EXPECT_EQ(envelope.LetterIndex(), static_cast<int>(texts[0] - l->current.objects));
    // The template is 9500 units wide, so the page's width divided by 9500 gives layout units per
    // template unit, rounded down. The address may begin at most 1920 layout units to the left of
    // 3750 such units.
    const int32_t xScale = (l->page.right - l->page.left) / 9500;
    EXPECT_GE(texts[0]->rect.left, 3750 * xScale - 1920) << "placed at the address element";
    GlobalUnlock(handle);
}

// Runs the whole dialog once: paper by typing, paper by the list, an address field, then OK, and
// finally what the next run would start from.
TEST_F(EnvelopeTest, TheStepsChooseThePaperAndOkWaitsForAnAddressField) {
    Remember(0, "", "");
    app::PrefSetInt(asst::kPrefEnvelopeLayout, 1);  // without return address
    // Each flag starts at the opposite of what is expected, so a step that never ran makes the
    // test fail.
    bool okBefore = true, okAfter = false;
    int afterCustom = -1, afterNamed = -1, afterChoice = -1;
    std::string shownA;
    platform::AnswerDialog(
        asst::kEnvelopeDialogTemplate,
        {DialogStep::Press(asst::kIdNext), DialogStep::Run([&](HWND d) {
             HWND page = StepPage(d, asst::kEnvelopeStep);
             // Side B still shows 9.5 in from #10, and no record pairs that with 5 in.
             Type(page, asst::kIdSideA, "5 in");
             afterCustom = SelectedSize(page);
             Type(page, asst::kIdSideA, "11 cm");
             Type(page, asst::kIdSideB, "22 cm");
             // Read only after both boxes are typed: in between the sides are 11 cm and 9.5 in,
             // which belong to no named size.
             afterNamed = SelectedSize(page);
             // Choosing #9 fills both boxes; their notifications change nothing.
             ::SendDlgItemMessageA(page, asst::kIdSizeList, CB_SETCURSEL, 1, 0);
             ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdSizeList, CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(::GetDlgItem(page, asst::kIdSizeList)));
             // CB_SETCURSEL by itself sends no notification, which is why CBN_SELCHANGE was sent
             // by hand. The filled boxes then report changes of their own, and the selection must
             // still be #9.
             afterChoice = SelectedSize(page);
             shownA = Text(page, asst::kIdSideA);
             // Portrait, 4.125 x 9.5 inches typed.
             ::CheckRadioButton(page, asst::kIdPortrait, asst::kIdLandscape, asst::kIdPortrait);
             Type(page, asst::kIdSideA, "4.125 in");
             Type(page, asst::kIdSideB, "9.5 in");
         }),
         DialogStep::Press(asst::kIdNext), DialogStep::Run([&](HWND d) {
             // The address step is in front but its slots are empty, so OK must still be grey.
             okBefore = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
             HWND page = StepPage(d, asst::kAddressStep);
             ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETSEL, FALSE, -1);
             ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETSEL, TRUE, 0);
             ::SendMessageA(::GetDlgItem(page, asst::kIdAddAddress), BM_CLICK, 0, 0);
             // One field in one slot is enough for OK.
             okAfter = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
         }),
         DialogStep::Press(IDOK)});
    NotingHost host;
    // The steps queued above play inside this call; 1 means that a view was built.
    ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindEnvelope, host), 1);
    EXPECT_EQ(afterCustom, 6) << "a side no record has switches to the custom size";
    EXPECT_EQ(afterNamed, 3) << "the sides of DL typed in centimetres switch to it";
    EXPECT_EQ(afterChoice, 1);
    // The expected text comes from the function that fills the box, so the test does not depend on
    // how a length is written.
    EXPECT_EQ(shownA, asst::EnvelopeSideText(MeasureValue{kInch, 3875}));
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    ASSERT_NE(host.activated, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(host.activated));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->page.right - l->page.left, UnitsFromThousandths(9500, kUnitInches));
    EXPECT_EQ(l->page.bottom - l->page.top, UnitsFromThousandths(4125, kUnitInches));
    ASSERT_EQ(TextObjects(l).size(), 1u) << "the address";
    GlobalUnlock(host.activated);
    // 4.125 x 9.5 inches typed after #9 are #10's sides: the choice kept
    // for the next run is #10, portrait.
    app::AEnvelopeDescriptionRes sizes;
    const asst::EnvelopeChoice next = asst::EnvelopeReadChoice(sizes);
    EXPECT_EQ(next.sizeIndex, 0);
    EXPECT_EQ(next.orientation, 0);
    EXPECT_TRUE(fields::MeasureEqual(MeasureValue{kInch, 9500}, next.sideB));
    // The fallback 9 cannot be mistaken for a stored choice: a preference that was never written
    // would fail here.
    EXPECT_EQ(app::GetPreference(asst::kPrefEnvelopeLayout, 9), 1u);
}

}  // namespace

namespace {

// Slot fields of the address step, by element id.
std::vector<uint32_t> SlotFields(HWND dialog) {
    // FromHandlePermanent returns the dialog object attached to the window and makes no temporary
    // wrapper, so the cast can find the real class. Should it fail, the list stays empty and the
    // size check in the test reports it.
    auto* d = dynamic_cast<asst::AEnvelopeAssistantDlg*>(CWnd::FromHandlePermanent(dialog));
    std::vector<uint32_t> out;
    asst::AInsideAddressPartAssistantDlg* page = d ? d->AddressPage() : nullptr;
    for (int e = 0; page && e < app::AMailAssistantRes::kSlots; ++e) out.push_back(page->SlotField(e));
    return out;
}

}  // namespace

// Follows one address through two formats: fields added from the last slot on, then a format that
// shares only some of the elements, then the last visible field taken away.
TEST_F(EnvelopeTest, AddWrapsRoundTheSlotsAndAnotherFormatKeepsTheSharedElements) {
    // Layout 1 has no return address step, so two presses of Next reach the address.
    app::PrefSetInt(asst::kPrefEnvelopeLayout, 1);
    std::vector<uint32_t> afterAdd, afterFormat;
    bool okWithShared = false, okWithoutField = true;
    platform::AnswerDialog(
        asst::kEnvelopeDialogTemplate,
        {DialogStep::Press(asst::kIdNext), DialogStep::Press(asst::kIdNext), DialogStep::Run([&](HWND d) {
             HWND page = StepPage(d, asst::kAddressStep);
             // The last slot of "Name, street, town" (element 4), three
             // fields chosen: it and then the first two are filled.
             ::SendMessageA(::GetDlgItem(page, asst::kIdFirstSlot + 4), BM_CLICK, 0, 0);
             ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETSEL, FALSE, -1);
             // The entries 0, 1 and 2 are the document's name, age and born fields, in that order.
             for (int i : {0, 1, 2}) ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETSEL, TRUE, i);
             ::SendMessageA(::GetDlgItem(page, asst::kIdAddAddress), BM_CLICK, 0, 0);
             afterAdd = SlotFields(d);
             // "Company and name" has elements 5, 0 and 2: 0 keeps its field.
             HWND formats = ::GetDlgItem(page, asst::kIdFormatList);
             ::SendMessageA(formats, CB_SETCURSEL, 1, 0);
             ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdFormatList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(formats));
             // OK is asked for anew after the format changed, since only slots of the current
             // format count.
             okWithShared = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
             afterFormat = SlotFields(d);
             // Element 0 emptied: no slot of this format holds a field.
             ::SendMessageA(::GetDlgItem(page, asst::kIdFirstSlot + 0), BM_CLICK, 0, 0);
             ::SendMessageA(::GetDlgItem(page, asst::kIdRemoveAddress), BM_CLICK, 0, 0);
             // The fields in elements 1 and 4 belong to the former format, so they must not keep
             // OK enabled.
             okWithoutField = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
         }),
         DialogStep::Press(IDCANCEL)});
    NotingHost host;
    // A cancelled run gives 0.
    EXPECT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindEnvelope, host), 0);
    ASSERT_EQ(afterAdd.size(), static_cast<size_t>(app::AMailAssistantRes::kSlots));
    // Filling began at the selected slot 4 with the name and went on at the top, with age in 0 and
    // born in 1. Three fields fill three slots, so element 2 stays empty.
    EXPECT_EQ(afterAdd[4], kName);
    EXPECT_EQ(afterAdd[0], kAge);
    EXPECT_EQ(afterAdd[1], kBorn);
    EXPECT_EQ(afterAdd[2], 0u);
    EXPECT_TRUE(okWithShared) << "element 0 of the new format holds a field";
    ASSERT_EQ(afterFormat.size(), afterAdd.size());
    EXPECT_EQ(afterFormat[0], kAge);
    EXPECT_FALSE(okWithoutField);
}

// Places the envelope part by itself, without a letter layout: it needs an owner whose list holds
// an address part of type 15 and a return-address part of type 12.
TEST_F(EnvelopeTest, ALettersEnvelopeTakesTheLettersAddressAndItsReturnAddressOnlyWhenAsked) {
    // The letter's own address and return-address parts, as its steps made them.
    asst::AEnvelopeAssistant letter(doc_);
    letter.m_name = "Invitation";
    letter.Parts().Add(std::make_unique<asst::AEnvelopeAddressPartAssistant>(
        15, &letter, RECT{}, std::vector<asst::AddressEntry>{{kName, 0, "", ""}}, -1));
    letter.Parts().Add(std::make_unique<asst::AEnvelopeTextPartAssistant>(12, &letter, RECT{}, "Quarn Ltd\r\n", -1));
    struct Case {
        int32_t returnAddress;
        size_t texts;
    } cases[] = {{1, 2u}, {0, 1u}};
    // Both cases use the same letter: placing the envelope part reads the letter's parts and
    // leaves them in its list.
    for (const Case& c : cases) {
        asst::ALetterEnvelopePartAssistant part(33, c.returnAddress, 1, 20, app::UnitLength{kInch, 4125},
                                                app::UnitLength{kInch, 9500}, &letter);
        EXPECT_EQ(part.PlaceObjects(1, 1), 0);
        ASSERT_NE(part.EnvelopeLayout(), nullptr);
        auto* l = static_cast<LayoutRecord*>(GlobalLock(part.EnvelopeLayout()));
        ASSERT_NE(l, nullptr);
        // The name is the string resource's format filled in with the letter's name, Invitation.
        EXPECT_STREQ(l->name, "Envelope for Invitation");
        EXPECT_TRUE(KindIsEnvelope(l->kind));
        EXPECT_EQ(l->page.right - l->page.left, UnitsFromThousandths(9500, kUnitInches));
        // With the flag set there are two texts, the address and the return address; without it
        // the template's return-address entry gives no part and one text remains.
        EXPECT_EQ(TextObjects(l).size(), c.texts) << "return address flag " << c.returnAddress;
        GlobalUnlock(part.EnvelopeLayout());
        // The envelope is deleted so that the second case does not meet the first one's view.
        LayoutDelete(doc_, part.EnvelopeLayout());
    }
}

namespace {

// A form letter's steps as far as they are here: the layout, the return
// address and the letter's envelope.
class LetterStepsDlg : public asst::AAssistantDlg {
public:
    // Opens on the envelope dialog's template, the same id that the scripted steps below wait for.
    LetterStepsDlg(asst::AAssistant& assistant, DocumentRecord* doc, bool returnAddress)
        : AAssistantDlg(assistant, asst::kEnvelopeDialogTemplate, nullptr, doc, Templates(returnAddress), 0, 0) {}

protected:
    std::unique_ptr<asst::AStepPage> CreatePage(int partType) override {
        std::unique_ptr<asst::APartAssistantDlg> page;
        // The step pages are the real ones; what the test supplies is the template list and the
        // choice of page by type.
        if (partType == asst::kSalutationStep)
            page = std::make_unique<asst::ASalutationPartAssistantDlg>(*this, partType, 32654);
        else if (partType == asst::kClosingStep)
            page = std::make_unique<asst::AClosePartAssistantDlg>(*this, partType, 32655);
        else if (partType == asst::kLetterEnvelopeStep)
            page = std::make_unique<asst::ALetterEnvelopePartAssistantDlg>(*this, partType, 32584);
        else if (partType == asst::kReturnAddressStep)
            page = std::make_unique<asst::AReturnAddressPartAssistantDlg>(*this, partType, asst::kReturnAddressTemplate);
        else
            return AAssistantDlg::CreatePage(partType);
        if (!page->CreatePageWindow()) return nullptr;
        return page;
    }

private:
    static asst::LayoutTemplateList Templates(bool returnAddress) {
        asst::LayoutTemplate letter;
        letter.name = "Letter";
        letter.rect = RECT{0, 0, 8500, 11000};
        // Type 36 is the layout step and makes no part. Type 12, the return address, comes before
        // type 33, the envelope, whose step offers the return address only when the letter has
        // one.
        letter.entries = {{36, RECT{}},
                          {12, RECT{500, 500, 4000, 1500}},
                          {33, RECT{}},
                          {13, RECT{500, 3000, 4000, 3500}},
                          {14, RECT{500, 9000, 4000, 9500}}};
        // The second entry is the return address; without it the dialog has one step fewer before
        // the envelope.
        if (!returnAddress) letter.entries.erase(letter.entries.begin() + 1);
        return {letter};
    }
};

// What the envelope step showed, and the types of the parts it left. sizesAfterNo starts as true
// so that a step that never ran cannot pass for greyed controls.
struct LetterStepRun {
    bool returnChecked = false, returnEnabled = false, sizesEnabled = false, withoutEnabled = false;
    bool sizesAfterNo = true, withChecked = false;
    std::vector<int> parts;
};

// Walks to the envelope step, notes the state of its controls, answers No when asked to, and saves
// the dialog into the letter without building a view. The returned record is filled by the step
// while the dialog is open.
LetterStepRun RunLetterSteps(asst::AEnvelopeAssistant& letter, DocumentRecord* doc, bool chooseNo,
                             bool returnAddress = true) {
    LetterStepRun run;
    std::vector<DialogStep> steps = {DialogStep::Press(asst::kIdNext)};
    // A letter with a return address has one more step to pass on the way to the envelope.
    if (returnAddress) steps.push_back(DialogStep::Press(asst::kIdNext));
    steps.push_back(DialogStep::Run([&](HWND d) {
        auto* dialog = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(d));
        const int at = asst::AsstPageIndexByType(dialog->Steps().Pages(), asst::kLetterEnvelopeStep, 0);
        HWND page = dialog->Steps().Pages()[static_cast<size_t>(at)]->PageWindow();
        run.returnChecked = ::IsDlgButtonChecked(page, asst::kIdEnvelopeReturnAddress) == BST_CHECKED;
        run.returnEnabled = ::IsWindowEnabled(::GetDlgItem(page, asst::kIdEnvelopeReturnAddress)) != FALSE;
        run.sizesEnabled = ::IsWindowEnabled(::GetDlgItem(page, asst::kIdSizeList)) != FALSE;
        run.withoutEnabled = ::IsWindowEnabled(::GetDlgItem(page, asst::kIdWithoutText)) != FALSE;
        run.withChecked = ::IsDlgButtonChecked(page, asst::kIdWithText) == BST_CHECKED;
        if (chooseNo) {
            ::SendMessageA(::GetDlgItem(page, asst::kIdWithoutText), BM_CLICK, 0, 0);
            // Read straight after the click, to see that the page greys its controls at once and
            // not just on saving.
            run.sizesAfterNo = ::IsWindowEnabled(::GetDlgItem(page, asst::kIdSizeList)) != FALSE;
        }
        // Saving makes the letter's parts from the steps. Their types are noted here because the
        // dialog is cancelled afterwards.
        dialog->UpdateData(TRUE);
        for (int i = 0; i < letter.Parts().GetCount(); ++i) run.parts.push_back(letter.Parts().GetAt(i)->PartType());
    }));
    steps.push_back(DialogStep::Press(IDCANCEL));
    platform::AnswerDialog(asst::kEnvelopeDialogTemplate, steps);
    LetterStepsDlg dialog(letter, doc, returnAddress);
    dialog.DoModal();
    return run;
}

}  // namespace

TEST_F(EnvelopeTest, TheLettersEnvelopeStepOffersTheEnvelopeUnlessTheDocumentSaysNo) {
    // Starts from a remembered Yes, so that the first run shows the envelope being offered.
    app::RegWriteUserNumber(asst::kEnvelopeRegKey, asst::kRegEnvelopeWithLetter, 1);
    Remember(0, "", "");
    asst::AEnvelopeAssistant letter(doc_);
    letter.m_name = "Letter";
    LetterStepRun run = RunLetterSteps(letter, doc_, false);
    EXPECT_TRUE(run.withChecked);
    EXPECT_TRUE(run.returnChecked) << "the letter has a return address";
    EXPECT_TRUE(run.returnEnabled);
    EXPECT_TRUE(run.sizesEnabled);
    // The parts come in the order of the template's entries 12, 33, 13, 14; the layout entry 36
    // has none.
    EXPECT_EQ(run.parts, (std::vector<int>{12, 33, 13, 14})) << "the envelope part follows the letter's";

    run = RunLetterSteps(letter, doc_, true);
    EXPECT_FALSE(run.sizesAfterNo) << "No envelope greys the envelope's controls";
    // The letter is the one from the first run, so this also shows that saving replaces the parts
    // and does not add to them.
    EXPECT_EQ(run.parts, (std::vector<int>{12, 13, 14})) << "no envelope, no part";
    EXPECT_EQ(app::RegGetIntById(asst::kEnvelopeRegKey, asst::kRegEnvelopeWithLetter, 9), 0u) << "remembered";

    // Flag bit 8: no envelope is offered, whatever was remembered.
    app::RegWriteUserNumber(asst::kEnvelopeRegKey, asst::kRegEnvelopeWithLetter, 1);
    doc_->flags |= asst::kDocNoEnvelopeFlag;
    run = RunLetterSteps(letter, doc_, false);
    // The flag is taken back before the next run, which has to offer the envelope again.
    doc_->flags &= ~asst::kDocNoEnvelopeFlag;
    EXPECT_FALSE(run.withChecked);
    EXPECT_FALSE(run.withoutEnabled);
    EXPECT_FALSE(run.sizesEnabled);
    EXPECT_EQ(run.parts, (std::vector<int>{12, 13, 14}));
    // The document's refusal is not the user's answer, so saving must not overwrite the remembered
    // Yes.
    EXPECT_EQ(app::RegGetIntById(asst::kEnvelopeRegKey, asst::kRegEnvelopeWithLetter, 9), 1u) << "left as it was";

    // A letter without a return address: the box is unchecked and grey.
    run = RunLetterSteps(letter, doc_, false, false);
    EXPECT_TRUE(run.sizesEnabled);
    EXPECT_FALSE(run.returnChecked);
    EXPECT_FALSE(run.returnEnabled);
    // The envelope part is there without a return address part in front of it: the one does not
    // need the other.
    EXPECT_EQ(run.parts, (std::vector<int>{33, 13, 14}));
}

// Types a return address, checks the form in which it is stored, then opens the dialog again to
// see it restored.
TEST_F(EnvelopeTest, TheReturnAddressIsKeptEscapedAndComesBackWithItsLineBreaks) {
    app::PrefSetInt(asst::kPrefEnvelopeLayout, 0);  // with return address
    // Starts from No return address, so a checked choice later can only come from the typing.
    app::PrefSetInt(asst::kPrefReturnAddressFlag, 0);
    // The text has both things that need escaping, a line break and a backslash.
    const std::string typed = "Quarn Ltd\r\nC:\\post";
    bool typedChecksWith = false;
    const auto returnPage = [](HWND d) {
        return StepPage(d, asst::kReturnAddressStep);
    };
    platform::AnswerDialog(
        asst::kEnvelopeDialogTemplate,
        {DialogStep::Press(asst::kIdNext), DialogStep::Press(asst::kIdNext), DialogStep::Run([&](HWND d) {
             HWND page = returnPage(d);
             // A multi-line edit reports no change for a text set from outside:
             // the page hears of it as of typing.
             ::SetDlgItemTextA(page, asst::kIdText, typed.c_str());
             ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdText, EN_CHANGE),
                            reinterpret_cast<LPARAM>(::GetDlgItem(page, asst::kIdText)));
             typedChecksWith = ::IsDlgButtonChecked(page, asst::kIdWithText) == BST_CHECKED;
             // No list entry is chosen first: Add works with the selection the address step opens
             // with.
             HWND address = StepPage(d, asst::kAddressStep);
             ::SendMessageA(::GetDlgItem(address, asst::kIdAddAddress), BM_CLICK, 0, 0);
         }),
         DialogStep::Press(IDOK)});
    NotingHost host;
    ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindEnvelope, host), 1);
    EXPECT_TRUE(typedChecksWith) << "typing a text chooses it";
    char stored[300] = {};
    app::PrefGetString(asst::kPrefReturnAddressText, "", stored, sizeof stored);
    // The break is stored as the four characters of its escape and the single backslash as two.
    EXPECT_STREQ(stored, "Quarn Ltd\\r\\nC:\\\\post");
    EXPECT_EQ(app::GetPreference(asst::kPrefReturnAddressFlag, 9), 1u);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(host.activated));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(TextObjects(l).size(), 2u) << "the return address and the address";
    GlobalUnlock(host.activated);

    // The next run shows the two lines again.
    std::string shown;
    platform::AnswerDialog(asst::kEnvelopeDialogTemplate,
                           {DialogStep::Press(asst::kIdNext), DialogStep::Press(asst::kIdNext),
                            DialogStep::Run([&](HWND d) { shown = Text(returnPage(d), asst::kIdText); }),
                            DialogStep::Press(IDCANCEL)});
    asst::AsstRunForViewKind(doc_, asst::kKindEnvelope, host);
    // Equality with the typed text covers both the line break and the backslash.
    EXPECT_EQ(shown, typed);
}

// Reads the closing step's text box when the dialog opens, once with nothing stored and twice with
// a stored text.
TEST_F(EnvelopeTest, TheClosingOffersItsDefaultThenTheStoredTextOnTwoLines) {
    struct Case {
        const char* stored;  // null: nothing stored yet
        // The case without a stored text has to stay first, because the preference written by a
        // later case remains. The last text ends in a lone backslash, which is no escape and is
        // shown unchanged.
        std::string shown;
    } cases[] = {{nullptr, "Sincerely,"}, {"Yours,\\r\\nAnn \\\\ Bo", "Yours,\r\nAnn \\ Bo"}, {"trail\\", "trail\\"}};
    for (const Case& c : cases) {
        if (c.stored) app::PrefSetString(asst::kClosingSettings.textPref, c.stored);
        std::string shown;
        asst::AEnvelopeAssistant letter(doc_);
        letter.m_name = "Letter";
        platform::AnswerDialog(asst::kEnvelopeDialogTemplate,
                               {DialogStep::Run([&](HWND d) {
                                    auto* dialog = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(d));
                                    const int at = asst::AsstPageIndexByType(dialog->Steps().Pages(), asst::kClosingStep, 0);
                                    // The page is read without pressing Next, so its window has to
                                    // exist as soon as the dialog is open.
                                    shown = Text(dialog->Steps().Pages()[static_cast<size_t>(at)]->PageWindow(), asst::kIdText);
                                }),
                                DialogStep::Press(IDCANCEL)});
        LetterStepsDlg dialog(letter, doc_, true);
        dialog.DoModal();
        EXPECT_EQ(shown, c.shown) << (c.stored ? c.stored : "(none)");
    }
}

// Blanks go only between the opening and the fields, and the closing is attached without one. A
// missing field or opening takes its blank along: with no opening the text begins at the first
// field, and with no fields Hello and ! become Hello!.
TEST(EnvelopeSalutation, FieldsFollowTheOpeningWithOneBlankEach) {
    const std::string a = objects::FormatStoredRef({0x00010001, 1, 0, false});
    const std::string b = objects::FormatStoredRef({0x00010002, 1, 0, false});
    constexpr uint32_t none = asst::kNoFieldId;
    struct Case {
        uint32_t first, second;
        const char* opening;
        const char* closing;
        std::string text;
    } cases[] = {
        {0x00010001, 0x00010002, "Dear", ",", "Dear " + a + " " + b + ","},
        {0x00010001, 0x00010002, "", ",", a + " " + b + ","},
        {none, 0x00010002, "", "", b},
        {none, none, "Hello", "!", "Hello!"},
    };
    for (const Case& c : cases) EXPECT_EQ(asst::AsstSalutationText(c.first, c.second, c.opening, c.closing), c.text);
}

TEST_F(EnvelopeTest, AnEmptySalutationChoosesNoneAndBuildsNothing) {
    // Stored texts are set so that the empty boxes of the first case come from the test's typing
    // and not from a missing preference.
    app::PrefSetString(asst::kPrefSalutationOpening, "Dear");
    app::PrefSetString(asst::kPrefSalutationClosing, ",");
    struct Case {
        const char* opening;
        const char* closing;
        int firstField;  // entry of 102 chosen
        // Either a text or a chosen field is enough for a salutation. Entry 0 of the field list
        // stands for no field, so the first case has nothing at all and must switch to none.
        bool with;
    } cases[] = {{"", "", 0, false}, {"", "", 1, true}, {"Hi", "", 0, true}};
    for (const Case& c : cases) {
        bool with = false;
        std::vector<int> parts;
        asst::AEnvelopeAssistant letter(doc_);
        letter.m_name = "Letter";
        platform::AnswerDialog(asst::kEnvelopeDialogTemplate,
                               {DialogStep::Run([&](HWND d) {
                                    auto* dialog = dynamic_cast<asst::AAssistantDlg*>(CWnd::FromHandlePermanent(d));
                                    const int at = asst::AsstPageIndexByType(dialog->Steps().Pages(), asst::kSalutationStep, 0);
                                    HWND page = dialog->Steps().Pages()[static_cast<size_t>(at)]->PageWindow();
                                    ::SetDlgItemTextA(page, asst::kIdText, c.opening);
                                    ::SetDlgItemTextA(page, asst::kIdSecondText, c.closing);
                                    ::SendDlgItemMessageA(page, asst::kIdFirstField, LB_SETCURSEL, c.firstField, 0);
                                    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdFirstField, LBN_SELCHANGE),
                                                   reinterpret_cast<LPARAM>(::GetDlgItem(page, asst::kIdFirstField)));
                                    // The choice is read before saving, since the page changes it
                                    // in answer to the edits.
                                    with = ::IsDlgButtonChecked(page, asst::kIdWithText) == BST_CHECKED;
                                    dialog->UpdateData(TRUE);
                                    for (int i = 0; i < letter.Parts().GetCount(); ++i)
                                        parts.push_back(letter.Parts().GetAt(i)->PartType());
                                }),
                                DialogStep::Press(IDCANCEL)});
        LetterStepsDlg dialog(letter, doc_, true);
        dialog.DoModal();
        EXPECT_EQ(with, c.with) << c.opening << "|" << c.closing << "|" << c.firstField;
        // Saving must agree with the button: a salutation part is in the list exactly when one is
        // chosen.
        const bool built = std::find(parts.begin(), parts.end(), asst::kSalutationStep) != parts.end();
        EXPECT_EQ(built, c.with);
    }
    // The last case chose a salutation, so 1 is stored. It was kept by UpdateData, as the dialog
    // itself was cancelled.
    EXPECT_EQ(app::GetPreference(asst::kPrefSalutationFlag, 9), 1u);
}

// Fills slots out of order and asks for the step's table after each, to show that the place in the
// format counts and not the time of filling.
TEST_F(EnvelopeTest, TheAddressTableIsThatOfTheLastFilledSlotInFormatOrder) {
    app::PrefSetInt(asst::kPrefEnvelopeLayout, 1);
    // A field id has its table in the upper 16 bits: this one is field 1 of table 2, while the
    // document's own fields used here are in table 1.
    constexpr uint32_t kOtherTable = 0x00020001;
    std::vector<uint16_t> tables;
    platform::AnswerDialog(
        asst::kEnvelopeDialogTemplate,
        {DialogStep::Press(asst::kIdNext), DialogStep::Press(asst::kIdNext), DialogStep::Run([&](HWND d) {
             auto* dialog = dynamic_cast<asst::AEnvelopeAssistantDlg*>(CWnd::FromHandlePermanent(d));
             HWND page = StepPage(d, asst::kAddressStep);
             // Puts the field of list entry 0, given `field` as its data, into slot `element`.
             const auto put = [&](int element, uint32_t field) {
                 ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETITEMDATA, 0, static_cast<LPARAM>(field));
                 ::SendMessageA(::GetDlgItem(page, asst::kIdFirstSlot + element), BM_CLICK, 0, 0);
                 ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETSEL, FALSE, -1);
                 ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETSEL, TRUE, 0);
                 ::SendMessageA(::GetDlgItem(page, asst::kIdAddAddress), BM_CLICK, 0, 0);
             };
             // Asked with the slots still empty, where the answer is 0 for no table.
             tables.push_back(dialog->GetStepTable(asst::kAddressStep));
             put(0, kName);
             tables.push_back(dialog->GetStepTable(asst::kAddressStep));
             put(2, kOtherTable);
             tables.push_back(dialog->GetStepTable(asst::kAddressStep));
             put(1, kAge);  // before slot 2 in format order: the table stays
             tables.push_back(dialog->GetStepTable(asst::kAddressStep));
             put(4, kBorn);
             tables.push_back(dialog->GetStepTable(asst::kAddressStep));
         }),
         DialogStep::Press(IDCANCEL)});
    NotingHost host;
    asst::AsstRunForViewKind(doc_, asst::kKindEnvelope, host);
    // Empty gives 0; name in slot 0 gives table 1; slot 2 gives table 2; age in slot 1 changes
    // nothing because slot 2 comes later; born in slot 4 is last and brings back table 1.
    EXPECT_EQ(tables, (std::vector<uint16_t>{0, 1, 2, 2, 1}));
}

// The arrow stands left of the selected slot, its right edge on the slot's
// left edge and centred on it, as large as its picture; it follows the
// selection and goes with it.
TEST_F(EnvelopeTest, TheArrowPointsAtTheSelectedSlot) {
    struct Seen {
        bool shown = false;
        RECT arrow{}, slot{};
    };
    std::vector<Seen> seen;
    platform::AnswerDialog(
        asst::kEnvelopeDialogTemplate,
        {DialogStep::Run([&](HWND d) {
             auto* dialog = dynamic_cast<asst::AEnvelopeAssistantDlg*>(CWnd::FromHandlePermanent(d));
             asst::AInsideAddressPartAssistantDlg* page = dialog ? dialog->AddressPage() : nullptr;
             // A failed assertion leaves only this step, not the test; the size check after the
             // run then finds no entries.
             ASSERT_NE(page, nullptr);
             const auto look = [&] {
                 Seen s;
                 HWND arrow = page->SlotPointer();
                 // The arrow's own style bit is read, as IsWindowVisible would also ask for
                 // visible parents and this step is not the one in front.
                 s.shown = arrow && (::GetWindowLongA(arrow, GWL_STYLE) & WS_VISIBLE);
                 if (arrow) ::GetWindowRect(arrow, &s.arrow);
                 if (HWND slot = ::GetDlgItem(page->m_hWnd, asst::kIdFirstSlot + page->SelectedElement()))
                     ::GetWindowRect(slot, &s.slot);
                 seen.push_back(s);
             };
             // The first look takes the slot that is selected when the dialog opens.
             look();
             page->SelectElement(4);
             look();
             page->SelectElement(-1);
             look();
         }),
         DialogStep::Press(IDCANCEL)});
    NotingHost host;
    asst::AsstRunForViewKind(doc_, asst::kKindEnvelope, host);
    // One entry for each look: the opening selection, element 4 and no selection.
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        const Seen& s = seen[i];
        EXPECT_TRUE(s.shown) << i;
        EXPECT_EQ(s.arrow.right - s.arrow.left, 16) << "the picture's width";
        EXPECT_EQ(s.arrow.bottom - s.arrow.top, 15) << "the picture's height";
        EXPECT_EQ(s.arrow.right, s.slot.left) << i;
        // Sums of top and bottom are compared to avoid halving. An arrow 15 high cannot be centred
        // exactly on a slot of even height: 103 to 118 against 100 to 120 gives 221 and 220, and
        // that difference of 1 is allowed.
        EXPECT_LE(std::abs((s.arrow.top + s.arrow.bottom) - (s.slot.top + s.slot.bottom)), 1) << i;
    }
    // Guards against an arrow that would fit both checks only because the selection had not moved.
    EXPECT_NE(seen[0].arrow.top, seen[1].arrow.top) << "the arrow followed the selection";
    EXPECT_FALSE(seen[2].shown) << "no slot selected, no arrow";
}

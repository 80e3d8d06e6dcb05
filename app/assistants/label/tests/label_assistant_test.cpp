/*
 * Tests mailing labels from the arithmetic up to the finished view. The first tests call the
 * planner and the unit conversion with plain numbers; the fixture's tests build views, either
 * directly from an assistant or by scripting the dialog. Scripted tests queue their answers before
 * AsstRunForViewKind, because the steps run inside the modal loop, and keep what they saw in local
 * variables for checking afterwards. The fixture registers the label assistant and records message
 * ids, and takes both back after each test.
 */
#include "label_assistant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assistant_fixture.h"
#include "assistant_run.h"
#include "dialog_kit.h"
#include "envelope_pages.h"
#include "fields/field_objects.h"
#include "label_dialog.h"
#include "message_box.h"
#include "platform/afx/afxwin.h"
#include "fields_fixture.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "measurements.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "preferences.h"
#include "shapes/install.h"
#include "style_stream.h"
#include "VLMRES_ids.h"
#include "view_helpers.h"

namespace {

using namespace views;
using asst::AddressEntry;
using asst::LabelAddressItem;
using asst::PlannedLabelObject;
using assttest::NotingHost;
using platform::DialogStep;

// Fixed line height and character width let the expected rectangles be worked out by hand, without
// a font.
constexpr int32_t kLine = 4000, kChar = 1500;
const LRect kLabel{0, 0, 60000, 20000};

// Prefix and suffix keep their defaults; a test that needs them sets them on the result.
LabelAddressItem Item(uint32_t field, int line, int32_t width, bool picture = false) {
    LabelAddressItem item;
    item.field = field;
    item.line = line;
    item.fieldWidth = width;
    item.picture = picture;
    return item;
}

TEST(LabelAddressPlan, LinesAreCentredAndFieldsShareTheirLine) {
    // Two fields on line 0, one on line 2: two lines centred down the label.
    const std::vector<PlannedLabelObject> plan = asst::AsstPlanLabelAddress(
        {Item(1, 0, 40000), Item(2, 0, 40000), Item(3, 2, 10000)}, kLabel, kLine, kChar);
    ASSERT_EQ(plan.size(), 3u);
    const int32_t top = (20000 - 2 * kLine) / 2;
    const int32_t left = asst::kLabelAddressIndent;
    // The first field may take half of the line, the second all that is left.
    const int32_t firstShare = (60000 - left) / 2;
    EXPECT_EQ(plan[0].rect.left, left);
    EXPECT_EQ(plan[0].rect.right, left + firstShare);
    EXPECT_EQ(plan[0].rect.top, top);
    EXPECT_EQ(plan[1].rect.left, plan[0].rect.right + kChar) << "a character after the first";
    // This field wants 40000 as well, but the first field and the gap have used part of the line,
    // so it ends at the label's right edge.
    EXPECT_EQ(plan[1].rect.right, 60000) << "no wider than what was left";
    EXPECT_EQ(plan[1].rect.top, top);
    EXPECT_EQ(plan[2].rect.left, left);
    EXPECT_EQ(plan[2].rect.right, left + 10000) << "a narrow field keeps its width";
    EXPECT_EQ(plan[2].rect.top, top + kLine);
    EXPECT_EQ(plan[2].rect.bottom, top + 2 * kLine);
    for (const PlannedLabelObject& object : plan) EXPECT_TRUE(object.isField);
}

TEST(LabelAddressPlan, TextsStandBeforeAndAfterTheirFieldsAndPicturesAreLeftOut) {
    // The city has text on both sides, so one item must yield three objects in reading order:
    // prefix, field, suffix.
    LabelAddressItem city = Item(1, 0, 5000);
    city.prefix = "At ";
    city.prefixWidth = 3000;
    city.suffix = ",";
    city.suffixWidth = 500;
    const std::vector<PlannedLabelObject> plan =
        asst::AsstPlanLabelAddress({Item(9, 0, 8000, true), city, Item(2, 0, 3000)}, kLabel, kLine, kChar);
    // Prefix, field 1, suffix and field 2. The picture comes first on the line yet adds neither an
    // object nor space.
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0].text, "At ");
    // The prefix's box is its measured width plus padding, and the field starts one unit beyond
    // that box.
    EXPECT_EQ(plan[0].rect.right - plan[0].rect.left, 3000 + asst::kLabelTextPadding);
    EXPECT_EQ(plan[1].field, 1u);
    EXPECT_EQ(plan[1].rect.left, plan[0].rect.right + 1);
    EXPECT_EQ(plan[2].text, ",");
    // A suffix touches its field with no gap, so the comma stays with the word.
    EXPECT_EQ(plan[2].rect.left, plan[1].rect.right);
    EXPECT_EQ(plan[3].field, 2u);
    // The character gap is counted from the suffix, the last object of the previous item, and not
    // from the field itself.
    EXPECT_EQ(plan[3].rect.left, plan[2].rect.right + kChar);
    // Only pictures: nothing to place.
    EXPECT_TRUE(asst::AsstPlanLabelAddress({Item(9, 0, 8000, true)}, kLabel, kLine, kChar).empty());
}

TEST(LabelDefinition, LengthsReachTheLayoutInThousandthsOfTheirUnit) {
    // Inch units give thousandths of an inch: 262 hundredths become 2620. Metric units give
    // thousandths of a millimetre under code 0: 635 hundredths of a centimetre are 63.5 mm, hence
    // 63500. The two metric rows describe one width and must agree.
    struct Case {
        int32_t unit;
        int32_t width;
        uint16_t code;
        int32_t thousandths;
    } cases[] = {{fields::kUnitIn1000, 2625, kUnitInches, 2625},
                 {fields::kUnitIn100, 262, kUnitInches, 2620},
                 {fields::kUnitCm100, 635, 0, 63500},  // 6.35 cm
                 {fields::kUnitCm1000, 6350, 0, 63500}};
    for (const Case& c : cases) {
        asst::LabelPageData page;
        page.format.unit = c.unit;
        page.format.width = c.width;
        page.format.rows = 10;
        page.format.pageMargins = 1;
        // Already one less than the number across, so it must reach columnsLessOne unchanged.
        page.columnNumber = 2;
        const LabelDefinition def = asst::AsstLabelDefinition(page);
        EXPECT_EQ(def.unitCode, c.code) << c.unit;
        EXPECT_EQ(def.labelWidth, c.thousandths) << c.unit;
        EXPECT_EQ(def.columnsLessOne, 2);
        EXPECT_EQ(def.rows, 10);
        EXPECT_EQ(def.feed, 1);
    }
}

// Gives each test a registered label assistant and a record of the messages shown. shown_ collects
// the ids in order, so a test can demand exactly one message or none.
class LabelBuildTest : public assttest::AssistantDialogTest {
protected:
    void SetUp() override {
        AssistantDialogTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be tested here
        // before going on.
        if (HasFatalFailure()) return;
        asst::AsstRegisterMailAssistant();
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown_.push_back(id); });
    }
    void TearDown() override {
        // The observer captures this fixture, so it is removed before the fixture goes away.
        app::SetMessageObserver(nullptr);
        // Null functions take the registration back, so it does not carry over into other tests.
        // The base fixture is torn down last, in reverse of SetUp.
        asst::RegisterViewAssistant(asst::kKindMailingLabels, nullptr, nullptr);
        AssistantDialogTest::TearDown();
    }
    std::vector<int> shown_;

    // Three across, ten down of 2.625 by 1 inch labels on a letter page.
    asst::LabelPageData AddressLabels() {
        asst::LabelPageData page;
        page.format = asst::LabelFormatRecord{3, 10, 0, fields::kUnitIn1000, 2625, 1000, 188, 500, 125, 0};
        // One less than the three across in the format, as OnOK in the dialog would set it.
        page.columnNumber = 2;
        page.table = 1;
        return page;
    }

    // Follows the layout's chain of object indexes, where 0 ends the chain and the capacity bounds
    // it. The result keeps chain order, which the tests use as slot order. The pointers lead into
    // the locked layout, so they must not be used after GlobalUnlock.
    std::vector<ObjSlot*> Objects(LayoutRecord* l, uint16_t type) {
        std::vector<ObjSlot*> out;
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            if (ObjSend(&l->current.objects[i], OM_GETTYPE) == type) out.push_back(&l->current.objects[i]);
        return out;
    }
};

TEST_F(LabelBuildTest, TheViewRepeatsTheLabelAcrossAndPlacesTheAddressInIt) {
    asst::AMailAssistant labels(doc_);
    EXPECT_FALSE(labels.m_name.empty()) << "a default label view name";
    labels.m_label = AddressLabels();
    labels.m_address = {AddressEntry{kName, 0, "", ""}, AddressEntry{kAge, 0, "", " yrs"}, AddressEntry{kBorn, 1, "", ""},
                       AddressEntry{kNotes, 2, "", ""}};
    const uint16_t before = doc_->viewKindCounters[2];
    HGLOBAL handle = labels.BuildView();
    ASSERT_NE(handle, nullptr);
    // Building one view must advance the document's counter by exactly one.
    EXPECT_EQ(doc_->viewKindCounters[2], before + 1);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
    ASSERT_NE(l, nullptr);
    // The low byte holds the kind itself; flags such as kKindPageGiven are tested apart from it.
    EXPECT_EQ(l->kind & 0xFF, kKindLabels);
    EXPECT_EQ(l->repeatColumns, 2) << "three across";
    EXPECT_EQ(l->labelSize[0], UnitsFromThousandths(2625, kUnitInches));
    EXPECT_EQ(l->labelSize[1], UnitsFromThousandths(1000, kUnitInches));
    EXPECT_EQ(l->root->code, 1);
    EXPECT_STREQ(l->name, labels.m_name.c_str());

    const std::vector<ObjSlot*> frames = Objects(l, kObjRoundRect);
    // One frame only: the other labels come from the repeat, not from copies of the objects.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->rect.right - frames[0]->rect.left, l->labelSize[0]) << "the frame covers the label";
    EXPECT_EQ(frames[0]->style.fillColour, kColourNone);
    EXPECT_EQ(frames[0]->style.lineColour, 0u);
    EXPECT_TRUE(frames[0]->flags & 0x8000) << "not shown in page view";
    // The body and the objects take the mailing labels' standard style.
    constexpr uint32_t kLabelStyle = 111;
    EXPECT_EQ(StyleRefWord(l->root->styleRef), kLabelStyle);
    EXPECT_EQ(l->root->style.fillColour, kColourNone);
    EXPECT_EQ(StyleRefWord(frames[0]->styleRef), kLabelStyle);
    const std::vector<ObjSlot*> fields = Objects(l, kObjField);
    ASSERT_EQ(fields.size(), 4u);
    const int32_t labelRight = frames[0]->rect.right;
    const char* names[] = {"NAME", "AGE", "BORN", "NOTES"};
    // Checks the bound field's name, so a slot tied to the wrong field fails even if it is well
    // placed.
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldRecord* bound = FldObjField(fields[i]);
        ASSERT_NE(bound, nullptr);
        EXPECT_STREQ(bound->name, names[i]) << "slot order kept";
        EXPECT_EQ(StyleRefWord(fields[i]->styleRef), kLabelStyle);
        // Comparing with the whole mask requires both bits; a plain non-zero test would pass with
        // one.
        EXPECT_EQ(fields[i]->flags & 0x6000, 0x6000) << "slides left and up";
    }
    // Name and age share the first line, left to right; born is below.
    EXPECT_EQ(fields[0]->rect.top, fields[1]->rect.top);
    EXPECT_GT(fields[1]->rect.left, fields[0]->rect.right);
    EXPECT_LE(fields[1]->rect.right, labelRight);
    // Lines stand directly under each other: the top of one is the bottom of the one before.
    EXPECT_EQ(fields[2]->rect.top, fields[0]->rect.bottom);
    EXPECT_EQ(fields[2]->rect.left, fields[0]->rect.left);
    // A memo is made for a long text and cut to the label.
    EXPECT_EQ(fields[3]->rect.top, fields[2]->rect.bottom);
    EXPECT_EQ(fields[3]->rect.right, labelRight);
    // Three lines centred down the label.
    const int32_t lineHeight = fields[0]->rect.bottom - fields[0]->rect.top;
    EXPECT_EQ(fields[0]->rect.top - frames[0]->rect.top, (l->labelSize[1] - 3 * lineHeight) / 2);
    const std::vector<ObjSlot*> texts = Objects(l, kObjText);
    // The three other entries have empty texts and must not leave empty objects behind.
    ASSERT_EQ(texts.size(), 1u) << "the suffix";
    EXPECT_EQ(texts[0]->rect.left, fields[1]->rect.right);
    EXPECT_EQ(texts[0]->flags & 0x6000, 0x6000) << "a text slides with its field";
    EXPECT_EQ(texts[0]->style.fillColour, kColourNone);
    // In the fields' style and font, the suffix stands on their line.
    EXPECT_EQ(StyleRefWord(texts[0]->styleRef), kLabelStyle);
    // Face and height are compared as one pair, since both must match for the suffix to look like
    // part of the field's line.
    EXPECT_EQ(std::make_tuple(texts[0]->font.face, texts[0]->font.height),
              std::make_tuple(fields[1]->font.face, fields[1]->font.height));
    GlobalUnlock(handle);
}

TEST_F(LabelBuildTest, AnAddressOfPicturesOnlyLeavesTheFrameAndTractorFeedMarksTheKind) {
    // Table 1 is given a single picture field, so the kName entry below now refers to a picture.
    SetFields(schema::DocGetTable(doc_, 1), {{"PHOTO", 6, 10}});
    asst::AMailAssistant labels(doc_);
    labels.m_label = AddressLabels();
    labels.m_label.format.pageMargins = 1;
    // The prefix is there to show that a text does not outlive the picture it belongs to.
    labels.m_address = {AddressEntry{kName, 0, "Dear ", ""}};
    HGLOBAL handle = labels.BuildView();
    ASSERT_NE(handle, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
    ASSERT_NE(l, nullptr);
    // The flag comes from pageMargins being set to 1 above.
    EXPECT_TRUE(l->kind & kKindPageGiven);
    EXPECT_EQ(Objects(l, kObjRoundRect).size(), 1u);
    EXPECT_TRUE(Objects(l, kObjField).empty());
    EXPECT_TRUE(Objects(l, kObjText).empty()) << "a picture's texts go with it";
    GlobalUnlock(handle);
}

// The dialog's pages.
asst::AMailAssistantDlg* Dialog(HWND d) { return dynamic_cast<asst::AMailAssistantDlg*>(CWnd::FromHandlePermanent(d)); }
// Null if the window is not the label dialog, so a wrong handle shows up as empty texts in the
// checks and not as a crash.
HWND AddressPage(HWND d) { return Dialog(d) ? Dialog(d)->AddressPageWindow() : nullptr; }
HWND LabelPage(HWND d) { return Dialog(d) ? Dialog(d)->LabelPageWindow() : nullptr; }

// Name and age into the first two slots of the current address layout.
void AddNameAndAge(HWND d) {
    // The field list allows several selections: -1 clears them all, then entries 0 and 1 are
    // picked. The messages are sent, not posted, so the slots are filled when this returns.
    HWND page = AddressPage(d);
    ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETSEL, FALSE, -1);
    ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETSEL, TRUE, 0);
    ::SendDlgItemMessageA(page, asst::kIdAddressFields, LB_SETSEL, TRUE, 1);
    ::SendMessageA(::GetDlgItem(page, asst::kIdAddAddress), BM_CLICK, 0, 0);
}

// A control that is missing gives an empty string, because the buffer starts zeroed.
std::string ItemText(HWND page, int id) {
    char text[128] = {};
    ::GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

TEST_F(LabelBuildTest, TheDialogHandsTheSlotsAndTheChosenFormatToTheView) {
    // The two formats differ in their rows, 10 against 5, so the down field alone tells which one
    // has been applied.
    constexpr const char* kLast = "Address, 2 x 10 on Letter";
    constexpr const char* kChosen = "Shipping, 2 x 5 on Letter";
    app::PrefSetString(asst::kPrefLabelFormat, kLast);
    bool okBefore = true, okAfter = false;
    std::string downAtStart, downChosen;
    std::vector<LRESULT> orderIcons;
    // Message boxes get answers although none is expected: an unwanted one is then closed and
    // reported through shown_, and does not stall the run.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Press(IDOK)});
    platform::AnswerDialog(
        asst::kLabelDialogTemplate,
        {DialogStep::Run([&](HWND d) {
             // Read before any field is added, so it records the state that OnInitDialog leaves.
             okBefore = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
             downAtStart = ItemText(LabelPage(d), asst::kIdLabelDown);
             AddNameAndAge(d);
             okAfter = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
             // CB_SELECTSTRING does not notify the parent, so the test sends CBN_SELCHANGE itself.
             // It passes the combo's handle as lParam because the page ignores the notification
             // when that is zero.
             HWND formats = ::GetDlgItem(AddressPage(d), asst::kIdLabelFormats);
             ::SendMessageA(formats, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(kChosen));
             ::SendMessageA(AddressPage(d), WM_COMMAND, MAKEWPARAM(asst::kIdLabelFormats, CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(formats));
             downChosen = ItemText(LabelPage(d), asst::kIdLabelDown);
             for (int id : {asst::kIdLabelAcrossPicture, asst::kIdLabelDownPicture})
                 orderIcons.push_back(::SendDlgItemMessageA(LabelPage(d), id, STM_GETICON, 0, 0));
         }),
         DialogStep::Press(IDOK)});
    NotingHost host;
    // The run returns 1 when a view was made; the tests whose dialog does not succeed expect 0.
    ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindMailingLabels, host), 1);
    ASSERT_EQ(orderIcons.size(), 2u);
    EXPECT_NE(orderIcons[0], 0) << "the picture of across, then down";
    EXPECT_NE(orderIcons[1], 0) << "the picture of down, then across";
    EXPECT_NE(orderIcons[0], orderIcons[1]);
    EXPECT_FALSE(okBefore) << "no slot holds a field yet";
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(downAtStart, "10") << "the format chosen last is chosen again";
    EXPECT_EQ(downChosen, "5");
    platform::ClearDialogAnswers();
    EXPECT_TRUE(shown_.empty()) << "the format fits its paper";
    char saved[80] = {};
    app::PrefGetString(asst::kPrefLabelFormat, "", saved, sizeof saved);
    // OnOK stores the chosen name, replacing the one the test began with.
    EXPECT_STREQ(saved, kChosen);
    ASSERT_NE(host.activated, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(host.activated));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind & 0xFF, kKindLabels);
    // Two across is stored as one repeat.
    EXPECT_EQ(l->repeatColumns, 1);
    // The chosen format's labels are 4 by 2 inches, given here as 4000 and 2000 thousandths.
    EXPECT_EQ(l->labelSize[0], UnitsFromThousandths(4000, kUnitInches));
    EXPECT_EQ(l->labelSize[1], UnitsFromThousandths(2000, kUnitInches));
    const std::vector<ObjSlot*> fields = Objects(l, kObjField);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_STREQ(FldObjField(fields[0])->name, "NAME");
    EXPECT_STREQ(FldObjField(fields[1])->name, "AGE");
    GlobalUnlock(host.activated);
}

// The user's formats stand before the stock ones; one whose section has
// gone since the list was filled leaves the list when chosen and changes
// nothing on the label page.
TEST_F(LabelBuildTest, TheFormatListOffersTheUsersFormatsFirstAndDropsOneThatHasGone) {
    const char* savedDir = std::getenv("VELLOMAR_CONFIG_DIR");
    // Copied at once, because changing the environment may invalidate the pointer that getenv
    // returned. The pointer itself serves later only to tell whether the variable was set.
    const std::string restore = savedDir ? savedDir : "";
    std::string dir = (std::filesystem::temp_directory_path() / "labeldlgXXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // Settings are closed before the variable changes, so that the test's formats go to the
    // temporary folder and not to the user's own.
    app::AppSettingsClose();
    setenv("VELLOMAR_CONFIG_DIR", dir.c_str(), 1);
    // The two formats differ in their number across, 2 against 5, so the across field shows at
    // once if the deleted one is applied.
    ASSERT_TRUE(asst::AsstLabelFormatWrite(1, "Wide", {2, 4, 0, fields::kUnitIn1000, 4000, 2000, 100, 100, 100, 0}));
    ASSERT_TRUE(asst::AsstLabelFormatWrite(2, "Gone", {5, 6, 0, fields::kUnitIn1000, 1000, 1000, 100, 100, 100, 0}));
    app::PrefSetString(asst::kPrefLabelFormat, "Wide");
    std::string firstEntry, acrossAtStart, acrossAfterGone;
    LRESULT firstData = 0, goneAfter = 0;
    platform::AnswerDialog(asst::kLabelDialogTemplate, {DialogStep::Run([&](HWND d) {
        HWND page = AddressPage(d);
        HWND formats = ::GetDlgItem(page, asst::kIdLabelFormats);
        char text[80] = {};
        ::SendMessageA(formats, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        firstEntry = text;
        firstData = ::SendMessageA(formats, CB_GETITEMDATA, 0, 0);
        acrossAtStart = ItemText(LabelPage(d), asst::kIdLabelAcross);
        // Deleted while the dialog is open: the list still offers the name, but reading its
        // section now fails, which is the case FormatChosen handles by dropping the entry.
        asst::AsstLabelFormatDelete(2);
        ::SendMessageA(formats, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Gone"));
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdLabelFormats, CBN_SELCHANGE), reinterpret_cast<LPARAM>(formats));
        goneAfter = ::SendMessageA(formats, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Gone"));
        acrossAfterGone = ItemText(LabelPage(d), asst::kIdLabelAcross);
    })});
    NotingHost host;
    // No step presses OK, so no view is made and the run returns 0.
    EXPECT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindMailingLabels, host), 0);
    platform::ClearDialogAnswers();
    asst::AsstLabelFormatDelete(1);
    // Closed again before the variable is restored and the folder removed, so that later tests
    // start from the original settings.
    app::AppSettingsClose();
    if (savedDir) setenv("VELLOMAR_CONFIG_DIR", restore.c_str(), 1);
    else unsetenv("VELLOMAR_CONFIG_DIR");
    std::filesystem::remove_all(dir);

    EXPECT_EQ(firstEntry, "Wide");
    // A custom entry's data is the base plus its section number, here 1. This is what lets the
    // page tell it from a stock index.
    EXPECT_EQ(firstData, static_cast<LRESULT>(asst::kCustomLabelFormat + 1));
    EXPECT_EQ(acrossAtStart, "2") << "the format chosen last, by name";
    EXPECT_EQ(goneAfter, CB_ERR);
    // Still 2 from "Wide"; a 5 would mean that the deleted format had been applied.
    EXPECT_EQ(acrossAfterGone, "2");
}

// OK that cannot build the view keeps the dialog open with its message and
// the control it concerns selected, on the page that shows it.
TEST_F(LabelBuildTest, OkKeepsTheDialogOpenForANameInUseOrLabelsThatDoNotFit) {
    // A view of the name the first run gives.
    asst::AMailAssistant first(doc_);
    first.m_label = AddressLabels();
    first.m_address = {AddressEntry{kName, 0, "", ""}};
    // Puts a view with the default name into the document, so the first case has a name to collide
    // with.
    ASSERT_NE(first.BuildView(), nullptr);
    // Each case spoils one thing after the slots are filled, then names the one message expected,
    // the control that must have the focus and whether the label page is in front.
    struct Case {
        const char* what;
        std::function<void(HWND)> apply;
        int message;
        int focused;
        bool labelPageShown;
    } cases[] = {
        {"a name in use", [&](HWND d) { ::SetDlgItemTextA(d, asst::kIdLabelViewName, ("  " + first.m_name).c_str()); },
         app::kMsgViewNameTaken, asst::kIdLabelViewName, false},
        {"ten across", [](HWND d) {
             ::SetDlgItemTextA(LabelPage(d), asst::kIdLabelWidth, "0.5 in");
             ::SetDlgItemTextA(LabelPage(d), asst::kIdLabelAcross, "10");
         }, asst::kMsgLabelTooManyAcross, asst::kIdLabelAcross, true},
        {"a count that is not one", [](HWND d) { ::SetDlgItemTextA(LabelPage(d), asst::kIdLabelDown, "ten"); },
         asst::kMsgLabelNotANumber, asst::kIdLabelDown, true},
    };
    // Every case starts from this format. None of them gets as far as saving a choice, so it holds
    // for the whole loop.
    app::PrefSetString(asst::kPrefLabelFormat, "Address, 3 x 10 on Letter");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's list lasts for the whole test, so it is emptied to count each case's
        // messages alone.
        shown_.clear();
        int focused = 0;
        bool labelPageShown = false;
        // Drops answers left over from the previous case before new ones are queued.
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Press(IDOK)});
        // Fills the slots, applies the case, presses OK and then looks at the dialog. The last
        // step can only run if OK left the dialog open; otherwise focused stays 0 and the check
        // fails.
        platform::AnswerDialog(asst::kLabelDialogTemplate,
                               {DialogStep::Run(AddNameAndAge), DialogStep::Run(c.apply), DialogStep::Press(IDOK),
                                DialogStep::Run([&](HWND d) {
                                    focused = ::GetDlgCtrlID(::GetFocus());
                                    labelPageShown = ::IsWindowVisible(LabelPage(d)) != FALSE;
                                })});
        NotingHost host;
        EXPECT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindMailingLabels, host), 0);
        EXPECT_EQ(host.activated, nullptr);
        // Comparing whole vectors demands exactly one message, so a second one after the first
        // would fail too.
        EXPECT_EQ(shown_, std::vector<int>{c.message});
        EXPECT_EQ(focused, c.focused);
        EXPECT_EQ(labelPageShown, c.labelPageShown);
    }
    platform::ClearDialogAnswers();
}

}  // namespace

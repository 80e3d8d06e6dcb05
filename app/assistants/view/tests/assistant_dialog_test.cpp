/*
 * Drives the assistant dialog through scripted modal runs and checks its steps, tabs, buttons,
 * preview frames and the parts it hands to the assistant. A small test kind supplies field steps
 * for part types 1 and 3 and leaves other types to the base dialog. Each script is queued with
 * AnswerDialog before DoModal, and its steps record what they see in local variables that are
 * checked once the dialog has closed. The remaining tests read layout templates from the test
 * language bundle and check the preview frame's arithmetic without any dialog.
 */
#include "assistant_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "core_fixture.h"
#include "dialog_kit.h"
#include "platform/afx/afxwin.h"
#include "platform/testing/test_paths.h"
#include "platform/win_controls.h"
#include "preferences.h"
#include "layout_template.h"
#include "step_page_dialog.h"
#include "step_tabs.h"

namespace {

using asst::AAssistantDlg;
using asst::TemplateEntry;
using platform::DialogStep;

constexpr UINT kDialogTemplate = 32673;
constexpr UINT kFieldStepTemplate = 32701;
constexpr int kFieldList = 102, kAdd = 105, kChosen = 202;

// The part the test kind's field step makes: the fields it was given.
class FieldsPart : public asst::APartAssistant {
public:
    FieldsPart(int type, const RECT& rect, std::vector<std::string> fields)
        : APartAssistant(type, rect), fields(std::move(fields)) {}
    // Copying through the derived type keeps the fields, so a dynamic_cast to FieldsPart also
    // succeeds on a clone.
    std::unique_ptr<asst::APartAssistant> Clone() const override { return std::make_unique<FieldsPart>(*this); }
    std::vector<std::string> fields;
};

// A field step: fields offered in 102, Add (105) copies the selected one
// into 202; complete once a field is chosen.
class FieldStep : public asst::APartAssistantDlg {
public:
    FieldStep(AAssistantDlg& dialog, int type) : APartAssistantDlg(dialog, type, kFieldStepTemplate) {}
    BOOL OnInitDialog() override {
        // The tests choose by position, so this order matters: index 1 is City and index 2 is Zip.
        for (const char* name : {"Name", "City", "Zip"})
            ::SendDlgItemMessageA(m_hWnd, kFieldList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        return APartAssistantDlg::OnInitDialog();
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // The field is added before the base class reports the click to the dialog, so IsComplete
        // already counts it when the dialog looks. With nothing selected, `at` is negative and
        // nothing is added.
        if (LOWORD(wParam) == kAdd && HIWORD(wParam) == BN_CLICKED) {
            const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kFieldList, LB_GETCURSEL, 0, 0);
            char text[32] = {};
            if (at >= 0) ::SendDlgItemMessageA(m_hWnd, kFieldList, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
            if (at >= 0) ::SendDlgItemMessageA(m_hWnd, kChosen, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        return APartAssistantDlg::OnCommand(wParam, lParam);
    }
    // The body needs a field; a panel may stay empty.
    bool IsComplete() const override {
        return PartType() != 1 || ::SendDlgItemMessageA(m_hWnd, kChosen, LB_GETCOUNT, 0, 0) > 0;
    }
    std::unique_ptr<asst::APartAssistant> BuildPart(asst::AAssistant&, const RECT& rect) override {
        std::vector<std::string> fields;
        const int count = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kChosen, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // LB_GETTEXT takes no buffer size, so an offered name may have at most 31 characters
            // here.
            char text[32] = {};
            ::SendDlgItemMessageA(m_hWnd, kChosen, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            fields.emplace_back(text);
        }
        return std::make_unique<FieldsPart>(PartType(), rect, fields);
    }
};

// The test kind: the layout step and field steps for the body (1) and a
// repeating panel (3).
class TestKindDlg : public AAssistantDlg {
public:
    TestKindDlg(asst::AAssistant& assistant, asst::LayoutTemplateList templates, int layoutIndex = 0)
        : AAssistantDlg(assistant, kDialogTemplate, nullptr, nullptr, std::move(templates), layoutIndex, 0) {}

protected:
    std::unique_ptr<asst::AStepPage> CreatePage(int type) override {
        // Types other than the body and the panel go to the base class, so a title (2), page
        // number (4) or date (5) gets no field step.
        if (type != 1 && type != 3) return AAssistantDlg::CreatePage(type);
        auto page = std::make_unique<FieldStep>(*this, type);
        // A page whose window cannot be created is dropped, and the caller gets null instead of a
        // page without a window.
        if (!page->CreatePageWindow()) return nullptr;
        return page;
    }
};

TemplateEntry E(int type, LONG left, LONG top, LONG right, LONG bottom) {
    return TemplateEntry{type, RECT{left, top, right, bottom}};
}

// A form with a title, the body and a date; the body, a panel and a page
// number; a title only.
asst::LayoutTemplateList Templates() {
    // The first template has an entry of type 4 after its end entry of type 0; it must yield
    // neither a part nor a frame. Its flags are 4 | 1, so both screen fit and field arrangement
    // are set. The third has no field step, which leaves the name as the only thing the user must
    // supply.
    return {
        {"Title, fields and date", RECT{0, 0, 1000, 800}, asst::kTemplateScreenFit | 1, 0,
         {E(36, 0, 0, 0, 0), E(2, 0, 0, 1000, 100), E(1, 0, 100, 1000, 700), E(5, 0, 700, 500, 800), E(0, 0, 0, 0, 0),
          E(4, 0, 0, 1, 1)}},
        {"Fields and page number", RECT{0, 0, 500, 500}, 0, 1,
         {E(36, 0, 0, 0, 0), E(1, 0, 0, 500, 300), E(3, 0, 300, 500, 400), E(4, 0, 400, 500, 500)}},
        {"Title only", RECT{0, 0, 100, 100}, 0, 0, {E(36, 0, 0, 0, 0), E(2, 0, 0, 100, 100)}},
    };
}

// A control that does not exist also reads as disabled, since IsWindowEnabled gives FALSE for a
// null window.
bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }

class AssistantDialogTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        bundle = platform::LoadLanguageBundle(test_paths::Path("ASSTTEST_DIR").c_str(), "ASSTTEST", "EN");
        ASSERT_NE(bundle, nullptr);
        // Dialog templates are looked up in this module, so it must be set before a test opens a
        // dialog. The window classes used by those templates have to be registered by then too.
        AfxSetResourceHandle(bundle);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        assistant.m_name = "Form 1";
    }
    void TearDown() override {
        CWnd::DeleteTempMap();
        // The handle is cleared before the bundle is freed, so that no later lookup goes to an
        // unloaded module.
        AfxSetResourceHandle(nullptr);
        FreeLibrary(bundle);
        CoreTest::TearDown();
    }
    // The window of the page of `type`'s step.
    static HWND PageOf(const AAssistantDlg& dialog, int type) {
        const int at = asst::AsstPageIndexByType(dialog.Steps().Pages(), type, 0);
        // A negative index means that the dialog holds no page of this type; the null window then
        // makes messages sent to it do nothing.
        return at < 0 ? nullptr : dialog.Steps().Pages()[static_cast<size_t>(at)]->PageWindow();
    }
    // The step holds the dialog by reference and runs only inside DoModal, so the dialog must be
    // declared before the script and outlive it. Clicking Add makes the button send its own
    // notification, which reaches the page's OnCommand.
    static DialogStep ChooseField(const AAssistantDlg& dialog, int index) {
        return DialogStep::Run([&dialog, index](HWND) {
            HWND page = PageOf(dialog, 1);
            ::SendDlgItemMessageA(page, kFieldList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            ::SendMessageA(::GetDlgItem(page, kAdd), BM_CLICK, 0, 0);
        });
    }
    // LB_SETCURSEL sends no notification, so the selection change is sent by hand. The list's
    // handle goes along as lParam because the page reports a command to the dialog only when
    // lParam is not 0.
    static DialogStep ChooseLayout(const AAssistantDlg& dialog, int index) {
        return DialogStep::Run([&dialog, index](HWND) {
            HWND page = PageOf(dialog, asst::kLayoutStepType);
            HWND list = ::GetDlgItem(page, asst::kIdLayoutList);
            ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(asst::kIdLayoutList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        });
    }
    // No notification is sent by hand here: setting the text makes the edit send EN_CHANGE itself,
    // and that lets the dialog judge the name again.
    static DialogStep TypeName(const AAssistantDlg& dialog, const char* name) {
        return DialogStep::Run([&dialog, name](HWND) {
            ::SetDlgItemTextA(PageOf(dialog, asst::kLayoutStepType), asst::kIdViewName, name);
        });
    }

    HMODULE bundle = nullptr;
    asst::AAssistant assistant{nullptr};
};

// Walks forward and back through the first template: OK stays grey until the body has a field, and
// stays a valid choice from the layout step afterwards.
TEST_F(AssistantDialogTest, StepsTabsAndButtonsFollowNextBackAndOk) {
    TestKindDlg dialog(assistant, Templates());
    struct Seen {
        std::vector<std::string> tabs;
        bool back, next, ok, backShown;
        int step;
    };
    std::vector<Seen> seen;
    // The same step is placed in the script four times, giving one record each: at the start,
    // after Next, after the field is chosen and after Back.
    auto look = DialogStep::Run([&](HWND d) {
        seen.push_back({assttest::StepTabTexts(d), Enabled(d, asst::kIdBack), Enabled(d, asst::kIdNext),
                        Enabled(d, IDOK), ::IsWindowVisible(::GetDlgItem(d, asst::kIdBack)) != FALSE,
                        dialog.Steps().CurrentStep()});
    });
    platform::AnswerDialog(kDialogTemplate, {look, DialogStep::Press(asst::kIdNext), look, ChooseField(dialog, 1), look,
                                             DialogStep::Press(asst::kIdBack), look, DialogStep::Press(IDOK)});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(seen.size(), 4u);
    // Title and date have no step: two tabs, numbered by steps only.
    const std::vector<std::string> tabs = {"1. Layout", "2. Fields"};
    EXPECT_EQ(seen[0].tabs, tabs);
    EXPECT_TRUE(seen[0].backShown);
    EXPECT_EQ(seen[0].step, 0);
    EXPECT_FALSE(seen[0].back);
    EXPECT_TRUE(seen[0].next);
    EXPECT_FALSE(seen[0].ok) << "the field step has no field yet";
    EXPECT_EQ(seen[1].step, 1);
    EXPECT_TRUE(seen[1].back);
    EXPECT_FALSE(seen[1].next);
    EXPECT_FALSE(seen[1].ok);
    EXPECT_TRUE(seen[2].ok);
    // Back returns to step 0 without losing the field chosen on step 1; the part built on OK shows
    // that it was kept.
    EXPECT_EQ(seen[3].step, 0);
    EXPECT_EQ(seen[3].tabs, tabs);

    // OK: the layout's settings and one part per element, in template order.
    EXPECT_EQ(assistant.m_name, "Form 1");
    RECT rect{};
    assistant.GetRect(&rect);
    EXPECT_EQ(rect.right, 1000);
    EXPECT_EQ(rect.bottom, 800);
    EXPECT_EQ(assistant.GetScreenFit(), 1);
    const asst::APartAssistantList& parts = assistant.Parts();
    // Six entries give three parts: 36 is no element to build, the type 0 entry ends the list, and
    // the type 4 entry behind it is not reached.
    ASSERT_EQ(parts.GetCount(), 3);
    EXPECT_EQ(parts.GetAt(0)->PartType(), 2);
    EXPECT_EQ(parts.GetAt(1)->PartType(), 1);
    // The part takes its element's rectangle in template units, here the body's top of 100.
    EXPECT_EQ(parts.GetAt(1)->Rect().top, 100);
    EXPECT_EQ(parts.GetAt(2)->PartType(), 5);
    auto* fields = dynamic_cast<FieldsPart*>(parts.GetAt(1));
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->fields, std::vector<std::string>{"City"});
}

TEST_F(AssistantDialogTest, TheTabBoxChoosesTheStep) {
    TestKindDlg dialog(assistant, Templates());
    int step = -1;
    // The starting values are the opposite of what is expected, so the test also fails if the
    // recording step does not run.
    bool fieldsShown = false, layoutShown = true;
    platform::AnswerDialog(kDialogTemplate,
                           {DialogStep::Select(asst::kIdStepTabs, 1), DialogStep::Run([&](HWND) {
                                step = dialog.Steps().CurrentStep();
                                fieldsShown = ::IsWindowVisible(PageOf(dialog, 1)) != FALSE;
                                layoutShown = ::IsWindowVisible(PageOf(dialog, asst::kLayoutStepType)) != FALSE;
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(step, 1);
    EXPECT_TRUE(fieldsShown);
    EXPECT_FALSE(layoutShown);
    EXPECT_EQ(assistant.Parts().GetCount(), 0) << "Cancel makes no parts";
}

TEST_F(AssistantDialogTest, WithThePreferenceTabsAppearOneByOneUntilAnotherLayoutListsAll) {
    // The preference is set before the dialog is constructed, so that it applies from the first
    // tab on.
    app::PrefSetInt(asst::kPrefStepTabsByShift, 1);
    TestKindDlg dialog(assistant, Templates());
    std::vector<std::vector<std::string>> tabs;
    bool backShown = true;
    auto look = DialogStep::Run([&](HWND d) { tabs.push_back(assttest::StepTabTexts(d)); });
    // Back is hidden under this preference, so its click is sent as a command to the dialog
    // instead of being pressed. The layout is then changed from the first step.
    platform::AnswerDialog(kDialogTemplate, {look, DialogStep::Run([&](HWND d) {
                                                 backShown = ::IsWindowVisible(::GetDlgItem(d, asst::kIdBack)) != FALSE;
                                             }),
                                             DialogStep::Press(asst::kIdNext), look, DialogStep::Run([&](HWND d) {
                                                 ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(asst::kIdBack, BN_CLICKED),
                                                                reinterpret_cast<LPARAM>(::GetDlgItem(d, asst::kIdBack)));
                                             }),
                                             ChooseLayout(dialog, 1), look, DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0], std::vector<std::string>{"1. Layout"});
    EXPECT_EQ(tabs[1], (std::vector<std::string>{"1. Layout", "2. Fields"}));
    // The second layout's body and panel each have a step, and choosing it lists them at once
    // although the panel's step has not been visited.
    EXPECT_EQ(tabs[2], (std::vector<std::string>{"1. Layout", "2. Fields", "3. Panel"}));
    EXPECT_FALSE(backShown) << "the preference hides Back unless Ctrl is held";
}

// Goes from the first layout to the third and then to the second, so the field page drops out of
// the steps and comes back within one run.
TEST_F(AssistantDialogTest, AnotherLayoutKeepsSharedStepsAndBuildsOnlyItsOwnParts) {
    TestKindDlg dialog(assistant, Templates());
    std::vector<std::vector<std::string>> tabs;
    auto look = DialogStep::Run([&](HWND d) { tabs.push_back(assttest::StepTabTexts(d)); });
    // A field chosen under the first layout stays chosen under the second,
    // which shares the field step; the third has no field step at all.
    platform::AnswerDialog(kDialogTemplate, {ChooseField(dialog, 2), ChooseLayout(dialog, 2), look,
                                             ChooseLayout(dialog, 1), look, DialogStep::Press(IDOK)});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(tabs.size(), 2u);
    // The title-only layout leaves just the layout step, while the field page keeps its content
    // for the next layout that uses it.
    EXPECT_EQ(tabs[0], std::vector<std::string>{"1. Layout"});
    EXPECT_EQ(tabs[1], (std::vector<std::string>{"1. Layout", "2. Fields", "3. Panel"}));
    EXPECT_EQ(dialog.GetLayoutIndex(), 1);
    const asst::APartAssistantList& parts = assistant.Parts();
    ASSERT_EQ(parts.GetCount(), 3);
    auto* fields = dynamic_cast<FieldsPart*>(parts.GetAt(0));
    ASSERT_NE(fields, nullptr);
    // Index 2 was chosen under the first layout; finding Zip here proves that the same page was
    // used again and not a new, empty one.
    EXPECT_EQ(fields->fields, std::vector<std::string>{"Zip"});
    EXPECT_EQ(parts.GetAt(1)->PartType(), 3);
    EXPECT_EQ(parts.GetAt(2)->PartType(), 4);
    // The second template's flags are 0, so the first layout's screen fit must not linger in the
    // assistant.
    EXPECT_EQ(assistant.GetScreenFit(), 0);
}

TEST_F(AssistantDialogTest, ABlankNameKeepsOkGreyAndARefusedOkPlacesNothingTwice) {
    // The title-only layout has no field step, so the name alone decides whether OK is enabled.
    TestKindDlg dialog(assistant, Templates(), 2);
    bool okWithBlank = true, okWithName = false;
    platform::AnswerDialog(kDialogTemplate,
                           {TypeName(dialog, "   "), DialogStep::Run([&](HWND d) { okWithBlank = Enabled(d, IDOK); }),
                            // Pressed anyway (a script, an accelerator): the exchange refuses.
                            DialogStep::Run([](HWND d) { ::SendMessageA(d, WM_COMMAND, IDOK, 0); }),
                            TypeName(dialog, "  Customers "), DialogStep::Run([&](HWND d) { okWithName = Enabled(d, IDOK); }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(okWithBlank);
    EXPECT_TRUE(okWithName);
    // Two blanks before and one after the typed name are removed on saving, while OK was already
    // enabled with them in place.
    EXPECT_EQ(assistant.m_name, "Customers");
    // The refused OK came first, so a count of 2 would mean that it had left its title behind for
    // the second to add to.
    ASSERT_EQ(assistant.Parts().GetCount(), 1);
    EXPECT_EQ(assistant.Parts().GetAt(0)->PartType(), 2);
}

TEST_F(AssistantDialogTest, TheRememberedLayoutPastTheListTakesTheLast) {
    // Index 7 with three templates is cut to 2, the last position.
    TestKindDlg dialog(assistant, Templates(), 7);
    int selected = -1;
    platform::AnswerDialog(kDialogTemplate, {DialogStep::Run([&](HWND) {
                                                 // The selection is read while the dialog is open,
                                                 // because the list box is gone once DoModal returns.
                                                 selected = static_cast<int>(::SendDlgItemMessageA(
                                                     PageOf(dialog, asst::kLayoutStepType), asst::kIdLayoutList,
                                                     LB_GETCURSEL, 0, 0));
                                             }),
                                             DialogStep::Press(IDCANCEL)});
    dialog.DoModal();
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(dialog.GetLayoutIndex(), 2);
}

TEST_F(AssistantDialogTest, OnlyTheCurrentStepsElementIsFramed) {
    TestKindDlg dialog(assistant, Templates());
    std::vector<std::vector<int>> visible;
    // Records the part types of the visible frames, once on the layout step and once on the field
    // step.
    auto look = DialogStep::Run([&](HWND) {
        std::vector<int> types;
        for (const auto& frame : dialog.PreviewFrames())
            if (frame.visible) types.push_back(frame.partType);
        visible.push_back(types);
    });
    platform::AnswerDialog(kDialogTemplate, {look, DialogStep::Press(asst::kIdNext), look, DialogStep::Press(IDCANCEL)});
    dialog.DoModal();
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_TRUE(visible[0].empty()) << "the layout step edits no element";
    // Moving to the field step shows the body's frame alone; the title and date keep theirs
    // hidden.
    EXPECT_EQ(visible[1], std::vector<int>{1});
    // Title, body and date are framed; the layout step and what follows the end entry are not.
    EXPECT_EQ(dialog.PreviewFrames().size(), 3u);
}

TEST_F(AssistantDialogTest, LayoutTemplatesAreReadFromTheLanguageBundle) {
    const asst::LayoutTemplateList list = asst::AsstReadLayoutTemplates(26490, 850);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "With return address");
    EXPECT_EQ(list[0].rect.right, 9500);
    EXPECT_EQ(list[0].rect.bottom, 4125);
    EXPECT_EQ(list[0].flags, 0) << "flag bit 3 is no setting of the dialog";
    std::vector<int> types;
    for (const TemplateEntry& e : list[0].entries) types.push_back(e.type);
    // 38 is the highest part type the reader accepts, so this record also covers the upper limit.
    EXPECT_EQ(types, (std::vector<int>{36, 38, 12, 15}));
    EXPECT_EQ(list[0].entries[3].rect.left, 3750);
    // The entry that ends a record is not stored, so the sizes count real entries only.
    EXPECT_EQ(list[1].entries.size(), 3u);
}

// A template naming a part type outside 1 to 38, or without width or
// height, is not offered; the ones after it still are, with their
// elements' parameter words.
TEST_F(AssistantDialogTest, TemplatesWithUnknownPartTypesOrFlatRectanglesAreSkipped) {
    HMODULE program = app::App().resources;
    // The program's resources are exchanged for the test bundle just for this read, so that table
    // 26600 is found there. They are put back before the first check, since a failed ASSERT leaves
    // the test at once.
    app::App().resources = bundle;
    const asst::LayoutTemplateList list = asst::AsstReadLayoutTemplates(26600, 862);
    app::App().resources = program;
    std::vector<std::string> names;
    for (const asst::LayoutTemplate& t : list) names.push_back(t.name);
    // Both ends of the list are named: the skipped records between them must neither stop the
    // reading nor leave an empty place, as positions serve as layout indices.
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Last"}));
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(list[0].entries.size(), 3u);
    EXPECT_EQ(list[0].entries[1].type, 2);
    EXPECT_EQ(list[0].entries[1].parameter, 16) << "the title's target area";
}

// The element is scaled from the template's rectangle to the picture's, moved to the picture's
// corner and then widened by 4 on every side.
TEST(AssistantPreviewFrame, MapsTheElementOntoThePictureAndWidensBy4) {
    struct Case {
        RECT picture, whole, element, expected;
    };
    // In the first case the scale is 1/10, so the top of 100 becomes 10 and, widened, 6. In the
    // second, left is 10 + 250 * 100 / 500 = 60, then 56, and top is 20 + 250 * 80 / 500 = 60,
    // then 56. Frames may reach outside the picture, as the -4 shows.
    const Case cases[] = {
        {{0, 0, 100, 80}, {0, 0, 1000, 800}, {0, 100, 1000, 700}, {-4, 6, 104, 74}},
        {{10, 20, 110, 100}, {0, 0, 500, 500}, {250, 250, 500, 500}, {56, 56, 114, 104}},
        // A template without width or height maps without dividing by zero.
        {{0, 0, 50, 50}, {0, 0, 0, 0}, {0, 0, 1, 1}, {-4, -4, 54, 54}},
    };
    for (const Case& c : cases) {
        const RECT r = asst::AsstPreviewFrame(c.picture, c.whole, c.element);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

}  // namespace

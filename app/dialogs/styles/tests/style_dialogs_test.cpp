// The style dialogs run through the platform's scripted answers over a
// document with named styles and a form whose rectangles use them.
#include "core_fixture.h"

#include "VLMRES_ids.h"

#include <memory>
#include <string>
#include <vector>

#include "design/parts.h"
#include "dialog_kit.h"
#include "document_records.h"
#include "layout/layouts.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "style_apply.h"
#include "style_commands.h"
#include "style_dialog_rules.h"
#include "style_dialogs.h"
#include "style_editor.h"
#include "style_pages.h"
#include "style_stream.h"
#include "view_list.h"

using namespace styles;
using platform::DialogStep;

namespace {

// Plays the style list, the style editor and the Define and Redefine dialogs without a user and
// checks what they leave in the document. A test that opens a dialog first queues steps for its
// template with AnswerDialog, because the steps play inside the call that opens it. The controls
// exist just while the steps run, so the lambdas copy what they see into locals that are checked
// after the call returns. The fixture supplies the document, the layout and the current view
// context, and rectangles added to that layout show whether a style change reached the objects.
constexpr int kStyleList = 101, kEditButton = 102, kNewButton = 103, kCopyButton = 104, kDeleteButton = 105;
constexpr int kCloseButton = 113;
constexpr int kTabs = 46, kParentCombo = 1045, kDescription = 1046, kSelector = 1047;
// The fill list stands in for placeholder 90, so its id is 90 + 1000 = 1090. Looking up 90 itself
// would find the hidden, disabled control.
constexpr int kFillList = 90 + kColourListOffset;

// Style references are written {index, array}: {1, 1} is Heading in the document's own array 1,
// and {2, 1} is Subheading, which is based on it. Array 0 is left unset here; tests that need
// standard styles put them there. In a reference word the array is the high half, so {1, 1} is
// 0x00010001.
class StyleDialogs : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        // Messages are acknowledged with their default button.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_YESNO})
            platform::AnswerDialog(box, {DialogStep::Key(VK_RETURN)});
        views::FontBuildFaceTable();
        auto arrays = std::make_unique<AStyleArrayArray>();
        auto own = std::make_unique<AStyleArray>();
        own->AddStyle(Named("Default", "Everything", 0xFFFFFF, StyleRef{}));
        own->AddStyle(Named("Heading", "Titles", 0xAAAAAA, StyleRef{}));
        own->AddStyle(Named("Subheading", "Lesser titles", 0xAAAAAA, StyleRef{1, 1}));
        arrays->SetAt(1, std::move(own));
        // The document owns the arrays from here on, and TearDown releases them with
        // StyleArraysFree.
        StyleArraysSet(&doc_, std::move(arrays));
        layout_ = views::LayoutCreate(&doc_, views::kKindForm, nullptr, false);
        ASSERT_NE(layout_, nullptr);
        // StyleSurfaceCommand is given neither a document nor a layout, so this global context has
        // to name the test's own before a command runs.
        app::CurrentView().document = &doc_;
        app::CurrentView().layoutHandle = layout_;
        app::CurrentView().layout = Layout();
        InstallObjectStyles();
    }
    void TearDown() override {
        UninstallObjectStyles();
        // The context is cleared before the layout is freed, so the global does not keep pointers
        // into released memory.
        app::CurrentView() = app::CurrentViewContext{};
        GlobalUnlock(layout_);
        views::LayoutFree(layout_);
        docsupport::DocFreeViewList(&doc_);
        StyleArraysFree(&doc_);
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        CoreTest::TearDown();
    }

    // Builds a sheet that defines two object values, the fill and the line colour. The line itself
    // stays undefined, which the tests of the lines page depend on.
    static AStyleSheet Named(const char* name, const char* description, uint32_t fill, StyleRef parent) {
        AStyleSheet s;
        s.name = name;
        s.description = description;
        s.parent = parent;
        s.objectStyle.flags = kDefFill | kDefLineColour;
        s.objectStyle.fill = fill;
        s.objectStyle.lineColour = 0x000000;
        return s;
    }
    views::LayoutRecord* Layout() { return static_cast<views::LayoutRecord*>(GlobalLock(layout_)); }
    // Looks the array up again on each call, so a check made after a dialog reads what the
    // document holds then, even if the array was replaced.
    AStyleArray& Own() { return *StyleArraysOf(&doc_)->At(1); }
    // A deleted style leaves a null entry, listed here as an empty name, so positions in the
    // result stay equal to style indices.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& e : Own().entries) names.push_back(e ? e->name : "");
        return names;
    }

    // A rectangle using `style` (none: no style), its fill as given.
    uint16_t AddRect(uint32_t fill, StyleRef style) {
        // The rectangle is built in a local template slot and copied into the layout under the
        // panel. The slot is initialised first, and the fields the tests care about are set over
        // that.
        views::ObjSlot t;
        views::ObjInitSlot(&t);
        t.proc = views::ObjDefaultProc;
        t.rect = views::LRect{320, 320, 3200, 1600};
        t.style = views::ObjStyleBlock{};
        t.style.fillColour = fill;
        t.style.lineColour = 0x000000;
        t.style.shadowColour = views::kColourNone;
        t.style.lineWidth = 16;
        const uint16_t i = views::ObjCreateFromTemplate(Layout(), &t, views::kCreateUnregistered,
                                                        views::PartRef{views::kPartPanel, Layout()->root});
        views::ObjSlot* s = Slot(i);
        // Sets the reference alone and applies none of the style's values, so a rectangle can use
        // a style and still show another fill. No style is the word 0xFFFFFFFF.
        s->styleRef = views::StyleRefFromWord(style.None() ? 0xFFFFFFFFu : style.Word());
        return i;
    }
    // Tests keep the index and ask for the address when they need it, so they hold no pointer into
    // the object array while dialogs and commands work on the layout.
    views::ObjSlot* Slot(uint16_t i) { return &Layout()->current.objects[i]; }
    // Asks the object by message rather than reading the slot. The value 0x0001 picks the fill; a
    // query takes the address for the result in lParam, while a set takes the colour itself there.
    uint32_t Fill(uint16_t i) {
        uint32_t colour = 0;
        views::ObjSend(Slot(i), views::OM_COLORS, views::kOmQuery | 0x0001, reinterpret_cast<LPARAM>(&colour));
        return colour;
    }

    bool Shown(int id) const {
        for (const ShownMessage& m : shown)
            if (m.id == id) return true;
        return false;
    }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

    // A control of the editor's pages (they are child dialogs of the editor).
    static HWND PageControl(HWND editor, int id) {
        // GetDlgItem looks at direct children, so the editor's own handle would not find a page's
        // control. The visibility test skips pages behind the selected tab, which means a test
        // must select the tab before it asks for a control on it.
        for (HWND child = GetWindow(editor, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (HWND found = GetDlgItem(child, id); found && IsWindowVisible(child)) return found;
        return nullptr;
    }
    static void ChooseInPage(HWND editor, int id, int index) {
        HWND control = PageControl(editor, id);
        ASSERT_NE(control, nullptr) << id;
        // CB_SETCURSEL sends no notification, so the page would not react to the new choice.
        // CBN_SELCHANGE is therefore sent by hand, to the control's parent page and not to the
        // editor.
        SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
    }
    // Starting after -1 searches from the first item for the whole text. The result is CB_ERR, -1,
    // when there is no such entry.
    static int IndexOfText(HWND combo, const char* text) {
        return static_cast<int>(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
    }

    DocumentRecord doc_{};
    HGLOBAL layout_ = nullptr;
};

// Style 0 is selected first and then style 1 in the same run. The second set of flags shows that
// the buttons come back, so the first set reflects the selected style and not a dialog whose
// buttons are permanently off.
TEST_F(StyleDialogs, TheFirstStyleCanBeCopiedButNeitherEditedNorDeleted) {
    bool first[3] = {}, second[3] = {};
    platform::AnswerDialog(kStyleListTemplate,
                           {DialogStep::Select(kStyleList, 0), DialogStep::Run([&](HWND d) {
                                first[0] = Enabled(d, kEditButton);
                                first[1] = Enabled(d, kDeleteButton);
                                first[2] = Enabled(d, kCopyButton);
                            }),
                            DialogStep::Run([](HWND d) {
                                // A real double-click arrives as this notification from the list.
                                // It is sent while style 0 is still selected, and the loop at the
                                // end checks that it opened neither of two dialogs, named there by
                                // template number.
                                SendMessageA(d, WM_COMMAND, MAKEWPARAM(kStyleList, LBN_DBLCLK),
                                             reinterpret_cast<LPARAM>(GetDlgItem(d, kStyleList)));
                            }),
                            DialogStep::Select(kStyleList, 1), DialogStep::Run([&](HWND d) {
                                second[0] = Enabled(d, kEditButton);
                                second[1] = Enabled(d, kDeleteButton);
                                second[2] = Enabled(d, kCopyButton);
                            }),
                            DialogStep::Press(kCloseButton)});
    EXPECT_TRUE(StyleListDialogRun(&doc_).None()) << "closed without applying";
    EXPECT_FALSE(first[0]);
    EXPECT_FALSE(first[1]);
    EXPECT_TRUE(first[2]);
    EXPECT_TRUE(second[0] && second[1] && second[2]);
    for (const std::string& key : platform::DialogsShown())
        EXPECT_TRUE(key != "#32693" && key != "#32608") << "a double-click on the first style opened " << key;
}

TEST_F(StyleDialogs, NewThenCancelLeavesTheListAsItWas) {
    const std::vector<std::string> before = Names();
    platform::AnswerDialog(kStyleListTemplate, {DialogStep::Press(kNewButton), DialogStep::Press(kCloseButton)});
    // The editor opens from within the list dialog, so its answer is queued under its own template
    // before the list is run.
    platform::AnswerDialog(kStyleEditorTemplate, {DialogStep::Press(IDCANCEL)});
    StyleListDialogRun(&doc_);
    EXPECT_EQ(Names(), before);
    // Bit 0x02 of changedFlags is set when styles change, as the delete and recolour tests check,
    // so a cancelled New must leave it clear.
    EXPECT_EQ(doc_.changedFlags & 0x02, 0);
}

// Heading is selected again before the second copy, so both start from the same source whatever
// the first copy left selected. The copies land after the three existing styles, at 3 and 4, and
// the second gets a 1 appended because the plain name is taken.
TEST_F(StyleDialogs, CopiesAreNamedAfterTheirSourceAndMadeUnique) {
    platform::AnswerDialog(kStyleListTemplate, {DialogStep::Select(kStyleList, 1), DialogStep::Press(kCopyButton),
                                                DialogStep::Select(kStyleList, 1), DialogStep::Press(kCopyButton),
                                                DialogStep::Press(kCloseButton)});
    platform::AnswerDialog(kStyleEditorTemplate, {DialogStep::Press(IDOK)});
    StyleListDialogRun(&doc_);
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], "Copy of Heading");
    EXPECT_EQ(names[4], "Copy of Heading1");
    EXPECT_EQ(Own().StyleAt(3)->objectStyle.fill, 0xAAAAAAu) << "the copy has its source's values";
}

TEST_F(StyleDialogs, DeleteAsksAndReBasesTheChildren) {
    platform::AnswerDialog(kStyleListTemplate,
                           {DialogStep::Select(kStyleList, 1), DialogStep::Press(kDeleteButton), DialogStep::Press(IDOK)});
    // Replaces the Return answer that SetUp queued for this box, so the deletion is confirmed by
    // an explicit Yes.
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
    const StyleRef chosen = StyleListDialogRun(&doc_);
    EXPECT_TRUE(Shown(kMsgConfirmDelete));
    EXPECT_EQ(Own().FindByName("Heading"), -1);
    // Subheading is still at index 2 after index 1 is deleted: the entry is emptied and the later
    // ones do not move down, so references by index keep their meaning. Its parent becomes the
    // deleted style's own parent, here none.
    EXPECT_TRUE(Own().StyleAt(2)->parent.None()) << "Subheading's parent had no parent";
    EXPECT_NE(doc_.changedFlags & 0x02, 0);
    EXPECT_EQ(chosen.index, 2) << "the position after the deleted one is selected";
}

// Heading is being edited and Subheading is already based on it, so choosing Subheading as parent
// would give the chain Heading, Subheading, Heading.
TEST_F(StyleDialogs, AParentDerivedFromTheEditedStyleIsRefused) {
    // The item data of the "no parent" entry is -1, so the start value is -2: a step that did not
    // get as far as reading the list cannot pass for a restored parent.
    int parentAfter = -2;
    platform::AnswerDialog(kStyleEditorTemplate, {DialogStep::Run([&](HWND d) {
                                                      HWND parent = GetDlgItem(d, kParentCombo);
                                                      const int at = IndexOfText(parent, "Subheading");
                                                      ASSERT_GE(at, 0);
                                                      SendMessageA(parent, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
                                                      SendMessageA(d, WM_COMMAND, MAKEWPARAM(kParentCombo, CBN_SELCHANGE),
                                                                   reinterpret_cast<LPARAM>(parent));
                                                      // SendMessage returns after the dialog has handled
                                                      // the change, so the refusal and the return to the
                                                      // old parent are already done when the selection is
                                                      // read.
                                                      const LRESULT now = SendMessageA(parent, CB_GETCURSEL, 0, 0);
                                                      parentAfter = static_cast<int>(SendMessageA(parent, CB_GETITEMDATA,
                                                                                                  static_cast<WPARAM>(now), 0));
                                                  }),
                                                  DialogStep::Press(IDOK)});
    // The editor returns the edited style's reference as index | array << 16, here 0x00010001, and
    // -1 when cancelled.
    EXPECT_EQ(StyleEditorRun(&doc_, StyleRef{1, 1}, nullptr), 1 | (1 << 16)) << "renaming to its own name passes";
    EXPECT_TRUE(Shown(kMsgParentLoop));
    EXPECT_EQ(parentAfter, -1) << "the previous parent (none) is back";
    EXPECT_TRUE(Own().StyleAt(1)->parent.None());
}

// The first description is edited, then the selector moves to another style and a second one is
// edited. Cancel has to drop both edits, including the one made before the switch.
TEST_F(StyleDialogs, CancelAfterSwitchingStylesChangesNothing) {
    const AStyleArray before = Own();
    platform::AnswerDialog(kStyleEditorTemplate,
                           {DialogStep::SetText(kDescription, "Changed"), DialogStep::Run([](HWND d) {
                                HWND selector = GetDlgItem(d, kSelector);
                                SendMessageA(selector, CB_SETCURSEL, static_cast<WPARAM>(IndexOfText(selector, "Subheading")), 0);
                                // The selector is told with CBN_SELENDOK, unlike the parent list,
                                // which gets CBN_SELCHANGE.
                                SendMessageA(d, WM_COMMAND, MAKEWPARAM(kSelector, CBN_SELENDOK), reinterpret_cast<LPARAM>(selector));
                            }),
                            DialogStep::SetText(kDescription, "Changed too"), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(StyleEditorRun(&doc_, StyleRef{1, 1}, nullptr), -1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Own().StyleAt(i)->description, before.StyleAt(i)->description) << i;
        EXPECT_EQ(Own().StyleAt(i)->name, before.StyleAt(i)->name) << i;
    }
    EXPECT_EQ(doc_.changedFlags & 0x02, 0);
}

// Control 94 is the line style list, 92 the width list and 110 to 113 the four sides. Entry 4 is
// dashed (code 3) and entry 0 is solid. Heading defines no line, so no side is checked until a
// line style is chosen.
TEST_F(StyleDialogs, DashedLinesDisableTheWidthList) {
    bool widthsEnabled = true;
    int checkedSides = 0, widthAfterSolid = -1;
    platform::AnswerDialog(kStyleEditorTemplate,
                           {DialogStep::Select(kTabs, kPageObjectLines), DialogStep::Run([&](HWND d) {
                                ChooseInPage(d, 94, 4);
                                widthsEnabled = IsWindowEnabled(PageControl(d, 92)) != FALSE;
                                // IsDlgButtonChecked needs the dialog that directly holds the
                                // boxes, so the page is taken as the parent of one of its
                                // controls.
                                HWND page = GetParent(PageControl(d, 92));
                                for (int id = 110; id <= 113; ++id) checkedSides += IsDlgButtonChecked(page, id) == BST_CHECKED;
                                ChooseInPage(d, 94, 0);
                                widthAfterSolid = static_cast<int>(SendMessageA(PageControl(d, 92), CB_GETCURSEL, 0, 0));
                            }),
                            DialogStep::Press(IDCANCEL)});
    StyleEditorRun(&doc_, StyleRef{1, 1}, nullptr);
    EXPECT_FALSE(widthsEnabled);
    EXPECT_EQ(checkedSides, 4) << "with no side checked all four are";
    // Width entry 2 stands for 320 units, one point.
    EXPECT_EQ(widthAfterSolid, 2) << "solid again selects one point";
}

// The fill changed in the editor reaches the objects that use the style and
// the one based on it, but not a fill the user set.
TEST_F(StyleDialogs, AChangedFillRecoloursWhatStillShowsTheStyle) {
    // An object follows a change while its fill still equals the style's old one. Rectangles a and
    // b show 0xAAAAAA and turn to 0x0000FF; own uses the same style as a but shows 0x00FF00, which
    // counts as the user's choice; other uses a style outside the edited branch.
    const uint16_t a = AddRect(0xAAAAAA, StyleRef{1, 1});
    const uint16_t b = AddRect(0xAAAAAA, StyleRef{2, 1});
    const uint16_t own = AddRect(0x00FF00, StyleRef{1, 1});
    const uint16_t other = AddRect(0xFFFFFF, StyleRef{0, 1});
    platform::AnswerDialog(kStyleEditorTemplate,
                           {DialogStep::Select(kTabs, kPageObjectLines), DialogStep::Run([](HWND d) {
                                HWND fill = PageControl(d, kFillList);
                                ASSERT_NE(fill, nullptr);
                                ColourListSet(fill, 0x0000FF);
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(StyleEditorRun(&doc_, StyleRef{1, 1}, nullptr), 1 | (1 << 16));
    EXPECT_EQ(Own().StyleAt(1)->objectStyle.fill, 0x0000FFu);
    EXPECT_EQ(Own().StyleAt(2)->objectStyle.fill, 0x0000FFu) << "the derived style follows";
    EXPECT_EQ(Fill(a), 0x0000FFu);
    EXPECT_EQ(Fill(b), 0x0000FFu) << "an object of the derived style follows";
    EXPECT_EQ(Fill(own), 0x00FF00u) << "the user's fill stays";
    EXPECT_EQ(Fill(other), 0xFFFFFFu);
    EXPECT_NE(doc_.changedFlags & 0x02, 0);
}

// One dialog takes four attempts: a colon, a name already in use, an empty name and finally a
// valid one. A refused OK leaves the dialog open, so the next SetText continues in it. Here 1046
// is the name field and 110 the description, unlike in the editor.
TEST_F(StyleDialogs, DefineNamesTheStyleAndTheObjectTakesIt) {
    const uint16_t r = AddRect(0x123456, StyleRef{});
    platform::AnswerDialog(kDefineStyleTemplate,
                           {DialogStep::SetText(1046, "Bad:name"), DialogStep::SetText(110, "Blue boxes"),
                            DialogStep::Press(IDOK), DialogStep::SetText(1046, "Heading"), DialogStep::Press(IDOK),
                            DialogStep::SetText(1046, ""), DialogStep::Press(IDOK),
                            DialogStep::SetText(1046, "Boxes"), DialogStep::Press(IDOK)});
    EXPECT_EQ(DefineStyleFromObject(&doc_, Slot(r)), IDOK);
    EXPECT_TRUE(Shown(kMsgNameHasColon)) << "a colon keeps the dialog open";
    EXPECT_TRUE(Shown(kMsgStyleNameTaken));
    EXPECT_TRUE(Shown(kMsgNameEmpty));
    const int index = Own().FindByName("Boxes");
    ASSERT_EQ(index, 3);
    EXPECT_EQ(Own().StyleAt(index)->objectStyle.fill, 0x123456u);
    EXPECT_EQ(Own().StyleAt(index)->description, "Blue boxes");
    // Three styles existed, so the new one has index 3 in array 1 and the object's reference word
    // becomes 0x00010003.
    EXPECT_EQ(views::StyleRefWord(Slot(r)->styleRef), (1u << 16) | 3u);
}

TEST_F(StyleDialogs, RedefineReappliesToDerivedStyles) {
    const uint16_t source = AddRect(0xAAAAAA, StyleRef{1, 1});
    const uint16_t derived = AddRect(0xAAAAAA, StyleRef{2, 1});
    const uint16_t kept = AddRect(0x00FF00, StyleRef{2, 1});
    uint32_t red = 0x0000FF;
    // The source now differs from Heading, which is what Redefine picks up. The derived rectangle
    // still shows the old 0xAAAAAA and follows; kept shows its own green and does not.
    views::ObjSend(Slot(source), views::OM_COLORS, views::kOmSet | 0x0001, static_cast<LPARAM>(red));
    bool readOnly = false;
    platform::AnswerDialog(kRedefineStyleTemplate, {DialogStep::Run([&](HWND d) {
                                                        readOnly = (GetWindowLongA(GetDlgItem(d, 1046), GWL_STYLE) & ES_READONLY) != 0;
                                                    }),
                                                    DialogStep::Press(IDOK)});
    EXPECT_EQ(RedefineStyleFromObject(&doc_, Slot(source)), IDOK);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(Own().StyleAt(1)->objectStyle.fill, red);
    EXPECT_EQ(Own().StyleAt(1)->name, "Heading");
    EXPECT_EQ(Own().StyleAt(2)->objectStyle.fill, red);
    EXPECT_EQ(Fill(derived), red);
    EXPECT_EQ(Fill(kept), 0x00FF00u);
}

}  // namespace

namespace {

// A colour list that shows no colour (as when it could not be made) keeps
// the style's colour rather than storing the first palette entry.
TEST_F(StyleDialogs, AColourListShowingNoColourKeepsTheStylesColour) {
    platform::AnswerDialog(kStyleEditorTemplate,
                           {DialogStep::Select(kTabs, kPageObjectLines), DialogStep::Run([](HWND d) {
                                // Selection -1 leaves the list without a colour, so ColourListGet
                                // returns false and the page must keep the value it loaded.
                                SendMessageA(PageControl(d, kFillList), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                            }),
                            DialogStep::Select(kTabs, kPagePartLines), DialogStep::Press(IDOK)});
    // The text flags are set before the editor opens; without them the later check that they are
    // gone would pass with nothing having been dropped.
    Own().StyleAt(1)->partStyle.flags = kDefText | kDefLabelText;
    ASSERT_EQ(StyleEditorRun(&doc_, StyleRef{1, 1}, nullptr), 1 | (1 << 16));
    const AStyleSheet& saved = *Own().StyleAt(1);
    EXPECT_EQ(saved.objectStyle.fill, 0xAAAAAAu);
    EXPECT_TRUE(saved.objectStyle.flags & kDefLine) << "a saved lines page defines the line";
    EXPECT_EQ(saved.partStyle.flags & (kDefText | kDefLabelText), 0) << "the part lines page drops the text colours";
    EXPECT_EQ(saved.partStyle.flags & (kDefFill | kDefLineColour | kDefShadow | kDefBorders),
              kDefFill | kDefLineColour | kDefShadow | kDefBorders);
}

// Editing the first style carries the change into the standard styles
// based on it, and to the objects that use those.
TEST_F(StyleDialogs, TheFirstStylesChangeReachesTheStandardStylesBasedOnIt) {
    // Both standard styles start with the same fill and differ in their parent alone, so a
    // difference after the commit comes from the link {0, 1} to the document's first style.
    auto standard = std::make_unique<AStyleArray>();
    standard->kind = 0;
    standard->AddStyle(Named("Based", "", 0xFFFFFF, StyleRef{0, 1}));
    standard->AddStyle(Named("Own", "", 0xFFFFFF, StyleRef{}));
    StyleArraysOf(&doc_)->SetAt(0, std::move(standard));
    const uint16_t based = AddRect(0xFFFFFF, StyleRef{0, 0});
    const uint16_t own = AddRect(0xFFFFFF, StyleRef{1, 0});
    // The edit is made in a copy, as the editor would hold it, so the document can change only
    // through StyleCommitEdits.
    AStyleArray working = Own();
    working.StyleAt(0)->objectStyle.fill = 0x00FFFF;
    EXPECT_EQ(StyleCommitEdits(&doc_, working), 1);
    // The standard array is fetched after the commit, since a reference taken earlier might name
    // an array that has been replaced.
    const AStyleArray& after = *StyleArraysOf(&doc_)->At(0);
    EXPECT_EQ(after.StyleAt(0)->objectStyle.fill, 0x00FFFFu);
    EXPECT_EQ(after.StyleAt(1)->objectStyle.fill, 0xFFFFFFu);
    EXPECT_EQ(Fill(based), 0x00FFFFu);
    EXPECT_EQ(Fill(own), 0xFFFFFFu);
    EXPECT_EQ(Own().StyleAt(0)->objectStyle.fill, 0x00FFFFu);
}

}  // namespace

namespace {

// The design surface's commands: Define Style from the one selected
// rectangle, then Style... applying it to another one.
TEST_F(StyleDialogs, TheSurfaceCommandsDefineAndApplyAStyle) {
    const uint16_t first = AddRect(0x336699, StyleRef{});
    const uint16_t second = AddRect(0xFFFFFF, StyleRef{});
    Slot(first)->selected = 1;
    platform::AnswerDialog(kDefineStyleTemplate, {DialogStep::SetText(1046, "Panels"),
                                                  DialogStep::SetText(110, "Blue panels"), DialogStep::Press(IDOK)});
    ASSERT_TRUE(StyleSurfaceCommand(nullptr, 5551));
    const int index = Own().FindByName("Panels");
    ASSERT_GE(index, 0);
    EXPECT_EQ(views::StyleRefWord(Slot(first)->styleRef), (1u << 16) | static_cast<uint32_t>(index));

    // Redefining needs exactly one selected object: with two nothing opens.
    Slot(second)->selected = 1;
    // Starts the record of shown dialogs afresh; the Define dialog above would otherwise still be
    // in it and the check for an empty record would fail.
    platform::ClearDialogAnswers();
    // The command still counts as handled when the selection does not suit it: it returns true and
    // opens nothing.
    EXPECT_TRUE(StyleSurfaceCommand(nullptr, 5552));
    EXPECT_TRUE(platform::DialogsShown().empty());

    Slot(first)->selected = 0;
    platform::AnswerDialog(kStyleListTemplate, {DialogStep::Select(kStyleList, index), DialogStep::Press(IDOK)});
    ASSERT_TRUE(StyleSurfaceCommand(nullptr, 856));
    EXPECT_EQ(views::StyleRefWord(Slot(second)->styleRef), (1u << 16) | static_cast<uint32_t>(index));
    EXPECT_EQ(Fill(second), 0x336699u) << "the style's fill reaches the second rectangle";
}

}  // namespace

namespace {

// A chain through a standard style based on the first document style
// closes on the first style: the first style cannot take it as parent.
TEST_F(StyleDialogs, AParentChainThroughAStandardStyleIsFollowed) {
    auto standard = std::make_unique<AStyleArray>();
    standard->kind = 0;
    standard->AddStyle(Named("Based", "", 0xFFFFFF, StyleRef{0, 1}));
    StyleArraysOf(&doc_)->SetAt(0, std::move(standard));
    // With this link the chain runs from Heading to Based in array 0 and on to Default. Choosing
    // Heading as the parent of Default would close it, and a check that stayed within the
    // document's own array would miss that.
    Own().StyleAt(1)->parent = StyleRef{0, 0};
    std::string name;
    platform::AnswerDialog(kDefaultStyleEditorTemplate,
                           {DialogStep::Run([&](HWND d) {
                                char text[64] = {};
                                GetDlgItemTextA(d, 48, text, sizeof text);
                                name = text;
                                HWND parent = GetDlgItem(d, kParentCombo);
                                SendMessageA(parent, CB_SETCURSEL, static_cast<WPARAM>(IndexOfText(parent, "Heading")), 0);
                                SendMessageA(d, WM_COMMAND, MAKEWPARAM(kParentCombo, CBN_SELCHANGE),
                                             reinterpret_cast<LPARAM>(parent));
                            }),
                            DialogStep::Press(IDOK)});
    // The first style is index 0 of array 1, so the returned reference is 0 | 1 << 16.
    EXPECT_EQ(EditDefaultStyle(&doc_), 1 << 16);
    EXPECT_EQ(name, "Default");
    EXPECT_TRUE(Shown(kMsgParentLoop));
    EXPECT_TRUE(Own().StyleAt(0)->parent.None());
}

}  // namespace

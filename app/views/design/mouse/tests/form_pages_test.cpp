// The pages of a multi-page form: inserted, deleted, moved between, the
// child panels and objects that live on them, and the page button.
#include "design_surface_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "design/mouse/form_pages.h"
#include "design/selection.h"
#include "message_box.h"
#include "platform/win_dialogs.h"
#include "VLMRES_ids.h"

namespace views::design_test {
namespace {

class FormPagesTest : public DesignSurfaceTest {
protected:
    void SetUp() override {
        DesignSurfaceTest::SetUp();
        // The tests start on page 1, and FormInsertPage puts the new page after the one shown.
        View()->currentPage = 1;
    }
    // A child panel of the body on the page shown.
    PartRecord* AddPanel() {
        const LRect r{Px(10), Px(10), Px(60), Px(40)};
        return PartCreate(kPartPanel, 0, Layout()->root, &r);
    }
    // The types of the objects of page p, bottom first; the page shown stays.
    std::vector<intptr_t> TypesOn(uint16_t p) {
        // Reading a page's objects means selecting it, which replaces l->current. The page shown
        // is noted first and selected again at the end, so a check in the middle of a test does
        // not move the form. A page that cannot be selected gives an empty list.
        LayoutRecord* l = Layout();
        const uint16_t shown = l->currentPage;
        std::vector<intptr_t> types;
        if (LayoutSelectPage(l, p))
            for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
                types.push_back(ObjSend(&l->current.objects[i], OM_GETTYPE));
        LayoutSelectPage(l, shown);
        return types;
    }
    // A plain object (type 0) on the page shown, as a marker.
    uint16_t Mark() { return AddRect(LRect{Px(100), Px(100), Px(120), Px(120)}); }
};

constexpr intptr_t kPlain = 0, kButton = kObjPageButton;

// The pages get one, one and two markers, so their lists tell which old page ended up under which
// number. With the new page put in after page 1, old page 2 must read as 3 and old page 3 as 4,
// and their panels' page fields must follow.
TEST_F(FormPagesTest, InsertingAfterPageOneOfThreeRenumbersTheLaterPagesAndTheirPanels) {
    LayoutRecord* l = Layout();
    Mark();
    ASSERT_EQ(FormInsertPage(pane_), 2);
    // The marker was there before the second page brought the button, so page 1 lists the button
    // last. Later pages are made with their button, which therefore comes first in their lists.
    EXPECT_EQ(TypesOn(1), (std::vector<intptr_t>{kPlain, kButton})) << "the first page gets its button with the second";
    PartRecord* second = AddPanel();
    Mark();
    ASSERT_EQ(FormInsertPage(pane_), 3);
    PartRecord* third = AddPanel();
    Mark();
    Mark();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(second->page, 2);
    ASSERT_EQ(third->page, 3);

    // Going back to page 1 makes the next insertion fall between pages 1 and 2 instead of at the
    // end.
    ASSERT_EQ(FormGotoPage(pane_, 1), 1);
    ASSERT_EQ(FormInsertPage(pane_), 2);
    EXPECT_EQ(l->pageCount, 4);
    EXPECT_EQ(View()->currentPage, 2);
    EXPECT_EQ(l->currentPage, 2);
    EXPECT_EQ(second->page, 3);
    EXPECT_EQ(third->page, 4);
    EXPECT_EQ(TypesOn(2), std::vector<intptr_t>{kButton}) << "the new page: its button only";
    EXPECT_EQ(TypesOn(3), (std::vector<intptr_t>{kButton, kPlain}));
    EXPECT_EQ(TypesOn(4), (std::vector<intptr_t>{kButton, kPlain, kPlain}));
    EXPECT_EQ(TypesOn(1), (std::vector<intptr_t>{kPlain, kButton}));
    EXPECT_NE(l->modified, 0);
}

TEST_F(FormPagesTest, MovesBetweenPagesStayWithinTheCount) {
    LayoutRecord* l = Layout();
    const uint16_t a = Mark();
    // The object is selected on page 1; inserting page 2 also shows it, so page 1 is left with a
    // selection standing.
    ObjSelect(l, a, 0);
    ASSERT_EQ(l->selectedCount, 1);
    ASSERT_EQ(FormInsertPage(pane_), 2);
    EXPECT_EQ(l->selectedCount, 0) << "the selection stays with the page left";
    struct Case {
        const char* what;
        int (*move)(HWND);
        uint16_t from;
        int result;
        uint16_t after;
    };
    // A move gives 1 when the page changed and 0 when it was refused at an end, in which case the
    // page shown stays as it was.
    static const Case cases[] = {
        {"next from the last", &FormNextPage, 2, 0, 2},
        {"previous from the last", &FormPrevPage, 2, 1, 1},
        {"previous from the first", &FormPrevPage, 1, 0, 1},
        {"next from the first", &FormNextPage, 1, 1, 2},
    };
    for (const Case& c : cases) {
        // Setting the starting page for each case keeps the cases independent. Going to the page
        // already shown also gives 1, as in the first case.
        ASSERT_EQ(FormGotoPage(pane_, c.from), 1) << c.what;
        EXPECT_EQ(c.move(pane_), c.result) << c.what;
        EXPECT_EQ(View()->currentPage, c.after) << c.what;
        EXPECT_EQ(l->currentPage, c.after) << c.what;
    }
    // The last case ended on page 2 of 2. Page 0 lies below the range, 3 is the first number past
    // the count and 6 is further out; after each refusal page 2 must still be shown.
    for (const uint16_t none : {uint16_t{0}, uint16_t{3}, uint16_t{6}}) {
        EXPECT_EQ(FormGotoPage(pane_, none), 0) << none;
        EXPECT_EQ(View()->currentPage, 2) << none;
    }
}

TEST_F(FormPagesTest, ASixthPageIsRefused) {
    LayoutRecord* l = Layout();
    // Each insertion shows the page it made, so the next one goes after it and the returned number
    // rises by one, from 2 up to kMaxPages.
    for (int p = 2; p <= kMaxPages; ++p) ASSERT_EQ(FormInsertPage(pane_), p);
    EXPECT_EQ(FormInsertPage(pane_), 0);
    EXPECT_EQ(l->pageCount, kMaxPages);
    EXPECT_EQ(View()->currentPage, kMaxPages);
    l->kind = kKindReport;
    ASSERT_EQ(FormGotoPage(pane_, 1), 1);
    // The count is lowered so that the refusal below comes from the report kind and not from the
    // full number of pages.
    l->pageCount = 1;
    EXPECT_EQ(FormInsertPage(pane_), 0) << "a report has one page";
    l->pageCount = kMaxPages;   // the pages are freed with the layout
}

TEST_F(FormPagesTest, DeletingAPageTakesItsObjectsAndPanelsAndTheLastButton) {
    LayoutRecord* l = Layout();
    Mark();
    ASSERT_EQ(FormInsertPage(pane_), 2);
    AddPanel();
    Mark();
    ASSERT_EQ(FormInsertPage(pane_), 3);
    // Page 3 holds two markers against one on page 2, so both the panel pointer and the object
    // list show which page survived the first deletion.
    PartRecord* third = AddPanel();
    Mark();
    Mark();
    ASSERT_EQ(l->root->childCount, 2);

    // Page 2 of 3: page 3 becomes page 2, with its panel.
    ASSERT_EQ(FormGotoPage(pane_, 2), 1);
    // The result is the page shown afterwards: 2 here, because old page 3 moves down into the gap,
    // and 1 below, where no later page is left to move.
    EXPECT_EQ(FormDeletePage(pane_), 2);
    EXPECT_EQ(l->pageCount, 2);
    EXPECT_EQ(l->root->childCount, 1);
    EXPECT_EQ(l->root->children[0], third);
    EXPECT_EQ(third->page, 2);
    EXPECT_EQ(TypesOn(2), (std::vector<intptr_t>{kButton, kPlain, kPlain}));

    // Page 2 of 2: the one page left loses its button.
    EXPECT_EQ(FormDeletePage(pane_), 1);
    EXPECT_EQ(l->pageCount, 1);
    EXPECT_EQ(View()->currentPage, 1);
    EXPECT_EQ(l->root->childCount, 0);
    EXPECT_EQ(TypesOn(1), std::vector<intptr_t>{kPlain});

    // The only page: the form keeps an empty one.
    EXPECT_EQ(FormDeletePage(pane_), 1);
    EXPECT_EQ(l->pageCount, 1);
    EXPECT_TRUE(TypesOn(1).empty());
    // The emptied page must still have an object table, so that l->current.objects can be used
    // without a null test.
    EXPECT_NE(l->current.objects, nullptr);
}

// Browse: a click on the left half of the page button goes back a page, on
// the right half forward; a move past the ends beeps.
TEST_F(FormPagesTest, ThePageButtonTurnsThePagesByTheHalfClicked) {
    LayoutRecord* l = Layout();
    ASSERT_EQ(FormInsertPage(pane_), 2);
    ASSERT_EQ(FormInsertPage(pane_), 3);
    ASSERT_EQ(FormGotoPage(pane_, 2), 1);
    View()->mode = kViewModeData;
    // A page made by insertion gets its button as its first object, so the head of page 2's list
    // is the button.
    const uint16_t button = l->current.firstObject;
    ASSERT_EQ(ObjSend(Slot(button), OM_GETTYPE), kObjPageButton);
    EXPECT_STREQ(Slot(button)->name, "PageButton");
    // The rectangle is read once, on page 2, and used for clicks on the other pages too. This
    // relies on the button having the same place on each page.
    const LRect r = ObjGetDrawRect(Slot(button));
    struct Case {
        const char* what;
        bool left;
        uint16_t after;
        unsigned beeps;
    };
    // The cases run on from one another, starting at page 2: 2 to 3, a beep at 3, back to 2, back
    // to 1, a beep at 1. Changing their order changes the expected pages.
    static const Case cases[] = {
        {"right half: forward", false, 3, 0},
        {"right half on the last: a beep", false, 3, 1},
        {"left half: back", true, 2, 0},
        {"left half: back again", true, 1, 0},
        {"left half on the first: a beep", true, 1, 1},
    };
    for (const Case& c : cases) {
        // The side is judged from the point of release, so the test sets it one unit inside the
        // left or right edge, halfway up the button.
        PanePointer().released = POINT{c.left ? r.left + 1 : r.right - 1, (r.top + r.bottom) / 2};
        // The beep count runs on across cases, so the difference is what gets compared.
        const unsigned before = app::BeepCount();
        // Turning the page replaces l->current, so the button's slot is looked up anew for each
        // case; a pointer kept from the page before would be stale.
        ObjSlot* s = &l->current.objects[l->current.firstObject];
        ASSERT_EQ(ObjSend(s, OM_GETTYPE), kObjPageButton) << c.what;
        ObjSend(s, OM_RUNMACRO, 2);
        EXPECT_EQ(View()->currentPage, c.after) << c.what;
        EXPECT_EQ(app::BeepCount() - before, c.beeps) << c.what;
    }
}

// Layout > Delete Page asks first; No keeps the page, Yes deletes it.
TEST_F(FormPagesTest, DeletePageAsksFirst) {
    LayoutRecord* l = Layout();
    ASSERT_TRUE(FormPageCommand(pane_, kCmdAddPage));
    ASSERT_TRUE(FormPageCommand(pane_, kCmdInsertPage));
    ASSERT_EQ(l->pageCount, 3);
    // No comes first and must leave three pages; Yes then brings them down to two. The messages
    // and dialog answers are cleared on each pass, so the single message found belongs to that
    // pass.
    for (const int answer : {IDNO, IDYES}) {
        shown.clear();
        platform::ClearDialogAnswers();
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(answer)});
        EXPECT_TRUE(FormPageCommand(pane_, kCmdDeletePage));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].id, kMsgDeletePage);
        EXPECT_EQ(l->pageCount, answer == IDYES ? 2 : 3) << answer;
    }
    // A command that is not one of the page commands gives false, which tells the caller that it
    // was not handled.
    EXPECT_FALSE(FormPageCommand(pane_, 4629));
}

// Copying page 1 onto page 2: its panel comes along with its children, the
// objects land in the copies of their panels, and page 2 is shown.
TEST_F(FormPagesTest, CopyingAPagesPartsBringsItsPanelsAndTheirObjects) {
    LayoutRecord* l = Layout();
    Mark();
    PartRecord* panel = AddPanel();
    ASSERT_NE(panel, nullptr);
    // The inner panel is a child of the panel, not of the body, so copying has to go down more
    // than one level.
    const LRect inner{Px(20), Px(20), Px(30), Px(30)};
    ASSERT_NE(PartCreate(kPartPanel, 0, panel, &inner), nullptr);
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = ObjDefaultProc;
    t.rect = LRect{Px(15), Px(15), Px(25), Px(25)};
    ASSERT_NE(ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, panel}), 0);
    ASSERT_EQ(FormInsertPage(pane_), 2);

    // Copying a page onto itself, onto a page past the count of two, or from page 0 gives 0 and
    // does nothing.
    for (const auto& pages : {std::pair<uint16_t, uint16_t>{1, 1}, {1, 3}, {0, 2}})
        EXPECT_EQ(FormCopyPageParts(pane_, pages.first, pages.second), 0) << pages.first << " to " << pages.second;
    ASSERT_EQ(FormCopyPageParts(pane_, 1, 2), 1);
    EXPECT_EQ(View()->currentPage, 2);
    ASSERT_EQ(l->root->childCount, 2);
    // The copy is added behind the original among the body's children, hence index 1.
    PartRecord* copy = l->root->children[1];
    EXPECT_NE(copy, panel);
    EXPECT_EQ(copy->page, 2);
    ASSERT_EQ(copy->childCount, 1);
    EXPECT_EQ(copy->children[0]->page, 2) << "the panel's own children move with it";
    EXPECT_EQ(panel->page, 1);
    EXPECT_EQ(TypesOn(2), (std::vector<intptr_t>{kButton, kPlain, kPlain})) << "one button, not a second";
    // Page 1 keeps its own objects: the marker, the object in the panel, and the button that came
    // later with page 2.
    EXPECT_EQ(TypesOn(1), (std::vector<intptr_t>{kPlain, kPlain, kButton}));
    int inCopy = 0;
    // Page 2 is shown after the copy, so l->current is its list. Of its two plain objects, the
    // marker's copy sits in the body and is not counted.
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].part.part == copy) ++inCopy;
    EXPECT_EQ(inCopy, 1) << "the object of the panel sits in the panel's copy";
}

// A body of ten panels cannot take the copies: the message tells the most
// it holds and nothing is copied.
TEST_F(FormPagesTest, CopyingIntoAFullBodyIsRefusedWithAMessage) {
    LayoutRecord* l = Layout();
    ASSERT_EQ(FormInsertPage(pane_), 2);
    ASSERT_EQ(FormGotoPage(pane_, 1), 1);
    // The body's limit covers its child panels on all pages together, so ten panels on page 1
    // leave no room for copies on page 2.
    for (int i = 0; i < kMaxChildPanels; ++i) ASSERT_NE(AddPanel(), nullptr) << i;
    // The marker would show up on page 2 if the objects were copied before the room for panels was
    // checked.
    Mark();
    shown.clear();
    platform::ClearDialogAnswers();
    // Both kinds of OK box get an answer, so the test does not depend on which one the message
    // uses.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    // Lack of room gives -1, apart from the 0 for page numbers that do not fit.
    EXPECT_EQ(FormCopyPageParts(pane_, 1, 2), -1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, kMsgPagePanelsFull);
    EXPECT_EQ(shown[0].args, std::vector<std::string>{"number:10"});
    EXPECT_EQ(l->root->childCount, kMaxChildPanels);
    EXPECT_EQ(View()->currentPage, 1);
    EXPECT_EQ(TypesOn(2), std::vector<intptr_t>{kButton});
}

// Field objects that note the messages they get, by their page.
struct FieldMessage {
    uint16_t page;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    // Lets whole lists be compared at once, which checks the order of the messages as well as
    // their contents.
    bool operator==(const FieldMessage&) const = default;
};
// Both lists live outside the test because the object procedure is a plain function without a
// context. They outlast a test, so the test empties them before use.
std::vector<FieldMessage> fieldMessages;
std::vector<std::vector<int32_t>> layoutEvents;

// Answers as a field, so that page turning treats the object as one, and notes the two value
// messages before passing them on to the default procedure. The page comes from typeWords[0],
// which the test fills in itself.
intptr_t NotingFieldProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    if (message == OM_GETTYPE) return kObjField;
    if (message == OM_STOREVALUE || message == OM_RELOADVALUE)
        fieldMessages.push_back({static_cast<uint16_t>(s->typeWords[0]), message, w, l});
    return ObjDefaultProc(s, message, w, l);
}

// Turning a page in plain browse: the fields of the page left store their
// values, those of the page shown load theirs from the record; outside
// design the layout hears of the switch.
TEST_F(FormPagesTest, TurningAPageTellsTheFieldsAndTheLayoutsScript) {
    PaneServices services;
    services.raiseLayoutEvent = [](int event, int32_t a, int32_t b) { layoutEvents.push_back({event, a, b}); };
    InstallPaneServices(services);
    fieldMessages.clear();
    layoutEvents.clear();
    LayoutRecord* l = Layout();
    // The object lands on the page shown; the page argument is just the label noted with its
    // messages, so the two must agree at the call. A failed ASSERT_NE leaves the lambda, not the
    // test.
    const auto addField = [&](uint16_t page) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = NotingFieldProc;
        t.typeWords[0] = page;
        t.rect = LRect{Px(10), Px(10), Px(50), Px(20)};
        ASSERT_NE(ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root}), 0);
    };
    addField(1);
    ASSERT_EQ(FormInsertPage(pane_), 2);
    addField(2);
    ASSERT_EQ(FormGotoPage(pane_, 1), 1);
    EXPECT_TRUE(fieldMessages.empty()) << "design moves no values";
    EXPECT_TRUE(layoutEvents.empty()) << "nor tells the script";

    // The row's content is not looked at here; its address serves as the record, and must come
    // back as the lparam of both messages.
    int row = 0;
    View()->recordState = &row;
    const LPARAM record = reinterpret_cast<LPARAM>(&row);
    View()->mode = kViewModeData;
    ASSERT_EQ(FormGotoPage(pane_, 2), 1);
    // Storing has to come first: field 1 puts its value into the record before field 2 loads from
    // that same record.
    EXPECT_EQ(fieldMessages, (std::vector<FieldMessage>{{1, OM_STOREVALUE, 0, record},
                                                        {2, OM_RELOADVALUE, kLoadValueFromRow, record}}));
    // The event carries the page left and then the page shown, here 1 and 2.
    EXPECT_EQ(layoutEvents, (std::vector<std::vector<int32_t>>{{kEventPageSwitch, 1, 2}}));

    // Find mode: the script hears of it, the fields keep what they have.
    fieldMessages.clear();
    layoutEvents.clear();
    View()->mode = kViewModeData | kViewModeFind;
    ASSERT_EQ(FormGotoPage(pane_, 1), 1);
    EXPECT_TRUE(fieldMessages.empty());
    EXPECT_EQ(layoutEvents, (std::vector<std::vector<int32_t>>{{kEventPageSwitch, 2, 1}}));
    layoutEvents.clear();
    // Going to the page already shown still counts as success, but no switch takes place and so no
    // event is raised.
    EXPECT_EQ(FormGotoPage(pane_, 1), 1);
    EXPECT_TRUE(layoutEvents.empty()) << "the page shown already";
    // The row is a local of this test, so the view must let go of it before the fixture tears
    // down.
    View()->recordState = nullptr;
    View()->mode = kViewModeDesign;
}

}  // namespace
}  // namespace views::design_test

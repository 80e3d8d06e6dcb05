// Summary bands and summary fields added to a report in design.
#include "fields_fixture.h"

#include <vector>

#include "design/design_undo.h"
#include "design/columns.h"
#include "design/mouse/design_mouse.h"
#include "design/mouse/summary_commands.h"
#include "design/parts.h"
#include "design/selection.h"
#include "expr_types.h"
#include "fields/field_object_data.h"
#include "view_bind_services.h"

namespace fieldtest {
namespace {

// The document's summary maker as the tests see it: the calculated field
// it answers for a command and a field (the same one asked again), and
// what it was asked. Making the formula is the calculated fields' own
// business.
struct MadeSummary {
    // Both members are logged as received, before the maker decides on the command, so refused
    // requests are recorded too.
    int command;
    uint32_t field;
};
// The maker is installed as a plain function pointer and has no object to write to, so its log is
// a function-local static. It outlives a test, which is why SetUp empties it.
std::vector<MadeSummary>& Asked() {
    static std::vector<MadeSummary> asked;
    return asked;
}

// The answer depends on the command alone: 4427 gives calculated field 27 (4427 - 4400) whatever
// the column or document. Asking again therefore gives the same id, and 0 means no summary can be
// made.
uint32_t MakeSummary(DocumentRecord*, int command, uint32_t field) {
    Asked().push_back({command, field});
    if (command != 4427 && command != 4425) return 0;   // no function of that name
    return MakeFieldId(kTableCalculated, static_cast<uint16_t>(command - 4400));
}

// A report of two columns, NAME and AGE, without labels, in design.
class SummaryCommandsTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        InstallSummaryFieldMaker(&MakeSummary);
        Asked().clear();
        LayoutRecord* l = Layout();
        l->kind = kKindReport;
        View()->mode = kViewModeDesign;
        // The body is 600 by 60 pixels with its top at 40. Both columns are placed at 50, so they
        // start inside it and belong to the body part.
        l->root->rect = LRect{0, Px(40), Px(600), Px(100)};
        name_ = AddField(kName, Px(20), Px(50), 0);
        age_ = AddField(kAge, Px(200), Px(50), 0);
        // Object index 0 means nothing was placed. A fatal failure here keeps the test body from
        // running on missing columns.
        ASSERT_TRUE(name_ && age_);
    }
    void TearDown() override {
        // The maker is installed outside the fixture object, so it has to be taken out again or a
        // later test would still find it.
        InstallSummaryFieldMaker(nullptr);
        FieldsTest::TearDown();
    }
    // Clearing first makes the result independent of the earlier selection, and MK_SHIFT makes
    // each object join the ones before it instead of replacing them. An empty list leaves nothing
    // selected.
    void SelectOnly(std::vector<uint16_t> objects) {
        ObjDeselectAll(Layout());
        for (uint16_t i : objects) ObjSelect(Layout(), i, MK_SHIFT);
    }
    // Finds a band by its code, not its position, and answers null when there is none. The pointer
    // leads into the layout's own array, so writing through it changes the layout.
    BandEntry* Band(uint16_t code) {
        PartRecord* root = Layout()->root;
        for (int i = 0; i < root->bandCount; ++i)
            if (root->bands[i].code == code) return &root->bands[i];
        return nullptr;
    }
    // Follows the layout's object chain, in which index 0 is the end; the capacity test stops the
    // walk at an index outside the table. Results come in chain order, which callers do not take
    // for the order of placing.
    std::vector<uint16_t> InPart(uint16_t code) {
        std::vector<uint16_t> found;
        LayoutRecord* l = Layout();
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            if (l->current.objects[i].part.code == code) found.push_back(i);
        return found;
    }
    // The low 16 bits of a placed calculation's id count from one, so id part 1 is entry 0.
    // Callers check first that the id belongs to kTablePlacedCalc.
    const CalcInstance& Instance(uint32_t placed) {
        return doc_->calcInstances->entries[(placed & 0xFFFF) - 1];
    }
    uint16_t name_ = 0, age_ = 0;
};

TEST_F(SummaryCommandsTest, SummaryBandsBreakOnTheOneSelectedFieldElseSummariseTheWholeSet) {
    struct Case {
        UINT command;
        int selected;   // 0 nothing, 1 AGE, 2 AGE and NAME
        uint16_t flags;
        bool breaksOnAge;
    };
    // A break needs exactly one selected field: with AGE alone the trailing band gets
    // kBandBreakField, while no field or two fields both fall back to kBandGrandSummary.
    const Case cases[] = {
        {kCmdTrailingSummaryBand, 0, kBandBottom | kBandMadeTrailing | kBandGrandSummary, false},
        {kCmdTrailingSummaryBand, 1, kBandBottom | kBandMadeTrailing | kBandBreakField, true},
        {kCmdTrailingSummaryBand, 2, kBandBottom | kBandMadeTrailing | kBandGrandSummary, false},
        {kCmdLeadingSummaryBand, 1, kBandTop | kBandBreakField, true},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> selected;
        if (c.selected > 0) selected.push_back(age_);
        if (c.selected > 1) selected.push_back(name_);
        SelectOnly(selected);
        LayoutRecord* l = Layout();
        // The bands of earlier cases stay in the layout, so count, height and position are
        // measured afresh before each call and only the difference is checked.
        const int bands = l->root->bandCount;
        const int32_t height = l->root->rect.bottom - l->root->rect.top;
        // A copy, not a reference, because adding a leading band moves the object itself.
        const LRect age = Slot(age_)->rect;
        const uint16_t code = LayoutAddSummaryBand(l, c.command);
        ASSERT_NE(code, 0) << c.command;
        ASSERT_EQ(l->root->bandCount, bands + 1);
        const BandEntry* band = Band(code);
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->flags, c.flags) << c.command << " with " << selected.size() << " selected";
        // The break value has two readings: a field id for a band that breaks on a field, and the
        // code of the body for a grand summary.
        EXPECT_EQ(band->breakValue, c.breaksOnAge ? kAge : l->root->code);
        EXPECT_GT(band->size, 0);
        EXPECT_EQ(l->root->rect.bottom - l->root->rect.top, height + band->size) << "the body grows by the band";
        // A leading band pushes the detail line down; the objects stay in the body.
        const int32_t dy = c.command == kCmdLeadingSummaryBand ? band->size : 0;
        EXPECT_EQ(Slot(age_)->rect.top, age.top + dy);
        EXPECT_EQ(Slot(age_)->part.code, kPartPanel);
        EXPECT_EQ(l->activePart, 0) << "the active part is let go";
    }
    EXPECT_EQ(LayoutAddSummaryBand(Layout(), 4432), 0) << "not a band command";
}

TEST_F(SummaryCommandsTest, SummaryFieldsGoUnderTheColumnInEveryBandAndUndoRemovesThem) {
    SelectOnly({age_});
    const uint16_t leading = LayoutAddSummaryBand(Layout(), kCmdLeadingSummaryBand);
    ASSERT_NE(leading, 0);
    // Selected again so that this step does not rest on what adding a band does to the selection.
    SelectOnly({age_});
    // The result counts placed objects, not summaries: one column times two bands gives 2, the
    // second band being made by the call itself.
    ASSERT_EQ(DesignAddSummaryFields(Layout(), 4427), 2) << "one in the leading band, one in the new grand summary";
    LayoutRecord* l = Layout();
    ASSERT_EQ(l->root->bandCount, 2);
    const uint16_t trailing = l->root->bands[1].code;
    EXPECT_EQ(l->root->bands[1].flags, kBandFlagsNewBand) << "a trailing grand-summary band was added";
    EXPECT_EQ(l->root->bands[1].breakValue, l->root->code);

    // Takes the calculated field found in the first band, so that the second pass has something to
    // compare with.
    uint32_t summary = 0;
    const LRect column = ObjGetDrawRect(Slot(age_));
    for (const uint16_t band : {leading, trailing}) {
        const std::vector<uint16_t> placed = InPart(band);
        ASSERT_EQ(placed.size(), 1u) << band;
        ObjSlot* s = Slot(placed[0]);
        EXPECT_EQ(s->selected != 0, true) << "the new objects are the selection";
        EXPECT_TRUE(s->flags & kObjFlagColumnMember);
        const LRect r = ObjGetDrawRect(s);
        EXPECT_EQ(r.left, column.left);
        EXPECT_EQ(r.right, column.right);
        const LRect bandRect = LayoutGetPartRefRect(l, PartRef{band, l->root});
        EXPECT_GE(r.top, bandRect.top);
        EXPECT_LE(r.bottom, bandRect.bottom) << "the band grew to hold it";
        // Bound to the layout's instance of the summary in that band.
        const uint32_t field = FldData(s)->field;
        ASSERT_EQ(FieldIdTable(field), kTablePlacedCalc);
        const CalcInstance& instance = Instance(field);
        EXPECT_EQ(instance.partCode, band);
        EXPECT_EQ(instance.view, viewbind::LayoutInstanceId(layout_));
        if (!summary) summary = instance.calculatedField;
        EXPECT_EQ(instance.calculatedField, summary) << "one summary field for both bands";
    }
    EXPECT_EQ(summary, MakeFieldId(kTableCalculated, 27));
    ASSERT_EQ(Asked().size(), 1u) << "one summary per column, placed in each band";
    EXPECT_EQ(Asked()[0].command, 4427);
    EXPECT_EQ(Asked()[0].field, kAge);
    EXPECT_EQ(InPart(kPartPanel).size(), 2u) << "the detail line keeps its two columns";

    // Again: the same summary field, placed below the first in each band.
    const uint16_t firstTrailing = InPart(trailing)[0];
    const int32_t trailingBottom = LayoutGetPartRefRect(l, PartRef{trailing, l->root}).bottom;
    // The objects placed by the first call are now the selection, so AGE has to be chosen again
    // for the command to work on the column.
    SelectOnly({age_});
    ASSERT_EQ(DesignAddSummaryFields(l, 4427), 2);
    EXPECT_EQ(l->root->bandCount, 2) << "no second grand-summary band";
    const std::vector<uint16_t> twice = InPart(trailing);
    ASSERT_EQ(twice.size(), 2u);
    const uint16_t second = twice[0] == firstTrailing ? twice[1] : twice[0];
    EXPECT_GE(Slot(second)->rect.top, Slot(firstTrailing)->rect.bottom);
    EXPECT_GT(LayoutGetPartRefRect(l, PartRef{trailing, l->root}).bottom, trailingBottom) << "grown";

    // Undo takes away exactly the objects just placed.
    ASSERT_EQ(ViewUndo(), 1);
    // One undo step covers both bands, taking each from two objects back to one. Comparing the
    // index shows that the older object is the one that stayed.
    EXPECT_EQ(InPart(trailing), std::vector<uint16_t>{firstTrailing});
    EXPECT_EQ(InPart(leading).size(), 1u);
    EXPECT_EQ(InPart(kPartPanel).size(), 2u);
}

TEST_F(SummaryCommandsTest, NothingIsPlacedWithoutABoundBodySelectionOrOutsideReports) {
    struct Case {
        const char* what;
        bool select;
        uint16_t kind;
        UINT command;
        bool maker;
    };
    // Each row spoils one condition and leaves the others met, so a refusal can be laid to that
    // condition.
    const Case cases[] = {
        {"nothing selected", false, kKindReport, 4427, true},
        {"a form", true, kKindForm, 4427, true},
        {"a band command", true, kKindReport, kCmdLeadingSummaryBand, true},
        {"no summary function of that name", true, kKindReport, 4426, true},
        {"the net present value, whose rate a lone field lacks", true, kKindReport, 4432, true},
        {"no maker installed", true, kKindReport, 4427, false},
    };
    for (const Case& c : cases) {
        // Both branches spell out the vector type because a bare braced list cannot be an operand
        // of the conditional operator.
        SelectOnly(c.select ? std::vector<uint16_t>{age_} : std::vector<uint16_t>{});
        // Kind and maker are set anew in every pass, since the previous row's values would
        // otherwise carry over.
        Layout()->kind = c.kind;
        InstallSummaryFieldMaker(c.maker ? &MakeSummary : nullptr);
        EXPECT_EQ(DesignAddSummaryFields(Layout(), c.command), 0) << c.what;
        EXPECT_EQ(InPart(kPartPanel).size(), 2u) << c.what;
        // A successful call adds a trailing band where none exists, so a refusal must also leave
        // the band count at 0.
        EXPECT_EQ(Layout()->root->bandCount, 0) << c.what << ": no band is added for nothing";
    }
}

// A view showing records counts its summaries over the bands: adding or
// deleting one tells the records that the layout's groups are stale.
TEST_F(SummaryCommandsTest, AddingOrDeletingABandTellsTheRecords) {
    struct Watching : TextRecords {
        // A list instead of a flag, so that a second notice for the same change would fail the
        // comparison as well.
        std::vector<HGLOBAL> changed;
        void SumLayoutChanged(HGLOBAL layout) override { changed.push_back(layout); }
    } watching;
    // The copy keeps the other services as they are and replaces only the records.
    app::Neighbours n = app::Neighbour();
    n.records = &watching;
    app::InstallNeighbours(n);
    ASSERT_EQ(app::CurrentView().layoutHandle, layout_);
    const uint16_t band = LayoutAddSummaryBand(Layout(), kCmdTrailingSummaryBand);
    ASSERT_NE(band, 0);
    EXPECT_EQ(watching.changed, std::vector<HGLOBAL>{layout_}) << "added";
    // Emptied so that the deletion is counted apart from the addition.
    watching.changed.clear();
    ASSERT_EQ(DesignDeletePart(Layout(), PartRef{band, Layout()->root}), 1);
    EXPECT_EQ(Layout()->root->bandCount, 0);
    EXPECT_EQ(watching.changed, std::vector<HGLOBAL>{layout_}) << "deleted";
    // The watcher is a local object, so the fixture's records must be back in place before it goes
    // out of scope.
    n.records = &records_;
    app::InstallNeighbours(n);
}

// The band dialog as the tests answer it: refused, or the band made to
// stand left of the records.
struct BandDialogAnswer {
    // The dialog is installed as a plain function, so its answers and its call count are static.
    // They last beyond one test, and the test that changes them resets them.
    static inline bool accept = false;
    static inline bool vertical = false;
    static inline int asked = 0;
    static bool Run(BandEntry* band) {
        ++asked;
        EXPECT_EQ(band->flags, kBandFlagsNewBand) << "the dialog starts from a trailing grand summary";
        // Swaps the bottom side for the left one and keeps the other flags. The band is edited in
        // place, which is how the dialog hands its choices back.
        if (vertical) band->flags = static_cast<uint16_t>((band->flags & ~kBandBottom) | kBandLeft);
        return accept;
    }
};

TEST_F(SummaryCommandsTest, AddBandGoesThroughTheDialogAndFitsVerticalBandsIntoThePanel) {
    InstallBandDialog(&BandDialogAnswer::Run);
    LayoutRecord* l = Layout();
    BandDialogAnswer::accept = false;
    EXPECT_EQ(LayoutAddBandWithDialog(l, false), 0) << "refused";
    EXPECT_EQ(BandDialogAnswer::asked, 1);
    EXPECT_EQ(l->root->bandCount, 0) << "a refused dialog adds nothing";

    BandDialogAnswer::accept = true;
    const uint16_t below = LayoutAddBandWithDialog(l, false);
    ASSERT_NE(below, 0);
    EXPECT_GT(Band(below)->size, kBandTextPadding * 16) << "a line of text and the padding";
    EXPECT_EQ(LayoutGetActivePart(l).code, below) << "the new band is the active part";
    const uint16_t plain = LayoutAddBandWithDialog(l, true);
    ASSERT_NE(plain, 0);
    EXPECT_EQ(Band(plain)->flags, kBandFlagsNewBand) << "without the dialog the band is added as it starts";
    EXPECT_EQ(BandDialogAnswer::asked, 2) << "and the dialog is not asked";

    // Vertical bands: eight characters while they fit, then the rest.
    BandDialogAnswer::vertical = true;
    // The width the vertical bands have to share; the two sizes checked at the end add up to it.
    const int32_t width = l->root->rect.right - l->root->rect.left;
    const uint16_t first = LayoutAddBandWithDialog(l, false);
    ASSERT_NE(first, 0);
    const int32_t eight = Band(first)->size;
    EXPECT_GT(eight, 0);
    EXPECT_LT(eight, width);
    Band(first)->size = width - 2000;    // the user widens it: 2000 units are left
    const uint16_t second = LayoutAddBandWithDialog(l, false);
    ASSERT_NE(second, 0);
    // With a width of 9600 the first band is 7600 and 2000 are left. The difference is 5600, so
    // the first gives up 2800 and both end at 4800.
    EXPECT_EQ(Band(first)->size, (width - 2000 + 2000) / 2) << "the first gives up half the difference";
    // Taking the remainder also absorbs rounding: a width of 9601 gives 4800 and 4801.
    EXPECT_EQ(Band(second)->size, width - Band(first)->size) << "the new one takes what is left";
    InstallBandDialog(nullptr);
    BandDialogAnswer::vertical = false;
    BandDialogAnswer::asked = 0;
}

TEST_F(SummaryCommandsTest, TheSelectionQueriesOfTheSummaryCommands) {
    SelectOnly({});
    EXPECT_FALSE(SelectionSummarisable(Layout()));
    SelectOnly({age_});
    EXPECT_TRUE(SelectionSummarisable(Layout()));
    EXPECT_FALSE(SelectionBreakable(Layout())) << "the records say AGE cannot be sorted";
    struct Sortable : TextRecords {
        bool FldIsSortable(uint32_t) override { return true; }
    } sortable;
    // Only the answer about sorting changes here, so the different result for the same selection
    // comes from the records.
    app::Neighbours n = app::Neighbour();
    n.records = &sortable;
    app::InstallNeighbours(n);
    EXPECT_TRUE(SelectionBreakable(Layout()));
    SelectOnly({age_, name_});
    EXPECT_TRUE(SelectionSummarisable(Layout()));
    EXPECT_FALSE(SelectionBreakable(Layout())) << "two fields give no break";
    // An object of the body bound to no field: nothing to summarise.
    const uint16_t unbound = AddField(kNoFieldId, Px(400), Px(50), 0);
    ASSERT_NE(unbound, 0);
    // The two queries treat an unbound object differently: one is enough to make the selection
    // unfit for summaries, while the break query passes over it and counts the bound ones.
    SelectOnly({age_, unbound});
    EXPECT_FALSE(SelectionSummarisable(Layout()));
    SelectOnly({age_, unbound});
    EXPECT_TRUE(SelectionBreakable(Layout())) << "AGE is the one bound object";
    n.records = &records_;
    app::InstallNeighbours(n);
}

}  // namespace
}  // namespace fieldtest

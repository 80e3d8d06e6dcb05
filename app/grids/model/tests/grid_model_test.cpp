// The grid model over a table of records: the rows a record position steps
// through (records and summary rows), estimates corrected by comparison,
// the record part's count estimate, extents flowing back, crosstab axes
// built from field lists, odometer stepping and heading overrides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "app_state.h"
#include "cell_format.h"
#include "grid_env.h"
#include "grid_measure.h"
#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_definition.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "screen_units.h"

using namespace grid;

namespace {

// Records 0..n-1 in order; a summary map breaks after the records listed.
struct TableSource : GridRecordSource {
    int32_t n = 0;
    int32_t known = -1;
    std::map<uint32_t, std::set<uint64_t>> breaks;
    bool MoveFirst(GridRow* r) override {
        if (n == 0) return false;
        r->record = 0;
        return true;
    }
    bool MoveNext(GridRow* r) override {
        if (static_cast<int32_t>(r->record) + 1 >= n) return false;
        ++r->record;
        return true;
    }
    bool MovePrev(GridRow* r) override {
        if (r->record == 0) return false;
        --r->record;
        return true;
    }
    bool MoveLast(GridRow* r) override {
        if (n == 0) return false;
        r->record = static_cast<uint64_t>(n - 1);
        return true;
    }
    int32_t Skip(GridRow* r, int32_t k) override {
        const int64_t to = std::clamp<int64_t>(static_cast<int64_t>(r->record) + k, 0, n - 1);
        const int32_t done = static_cast<int32_t>(to - static_cast<int64_t>(r->record));
        r->record = static_cast<uint64_t>(to);
        return done;
    }
    int CompareMain(const GridRow& later, const GridRow& earlier) override {
        return static_cast<int>(static_cast<int64_t>(later.record) - static_cast<int64_t>(earlier.record));
    }
    bool IsGroupBoundary(const GridRow& r, uint32_t map) override { return breaks[map].count(r.record) != 0; }
    int32_t KnownCount() override { return known; }
};

class GridModel : public ::testing::Test {
protected:
    void SetUp() override {
        savedTwips_ = app::ScreenTwipsPerPixel();
        app::ScreenTwipsPerPixel() = 15;
    }
    void TearDown() override {
        app::ScreenTwipsPerPixel() = savedTwips_;
        ViewOptions() = GridViewOptions();
        FieldServices() = GridFieldServices();
    }
    int savedTwips_ = 15;
};

// "r3" for record 3, "s3.1" for the summary row of part 1 after record 3.
std::string RowName(const RecordPos& p) {
    std::string s = p.OnSummaryRow() ? "s" : "r";
    s += std::to_string(p.row ? p.row->record : 999);
    if (p.OnSummaryRow()) s += "." + std::to_string(p.summaryPart);
    return s;
}

TEST_F(GridModel, SummaryRowsSteppedBothWays) {
    TableSource src;
    src.n = 3;
    src.breaks[7] = {0, 2};
    src.breaks[8] = {0};
    GridRecordPart part(225, &src);
    part.summaryMaps = {7, 8};
    RecordPos* p = static_cast<RecordPos*>(part.First());
    std::vector<std::string> forward;
    for (int guard = 0; guard < 20 && !p->AtEnd(); ++guard) {
        forward.push_back(RowName(*p) + "@" + std::to_string(p->index));
        p->Next();
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"r0@0", "s0.0@1", "s0.1@2", "r1@3", "r2@4", "s2.0@5"}));
    // Back from the last row visits the same rows in reverse.
    RecordPos back(*p);
    back.flags &= static_cast<uint16_t>(~kPosAtEnd);
    std::vector<std::string> reverse;
    reverse.push_back(RowName(back));
    for (int guard = 0; guard < 20 && !back.AtStart(); ++guard) {
        back.Prev();
        reverse.push_back(RowName(back) + "@" + std::to_string(back.index));
    }
    EXPECT_EQ(reverse, (std::vector<std::string>{"s2.0", "r2@4", "r1@3", "s0.1@2", "s0.0@1", "r0@0"}));
    EXPECT_TRUE(back.AtStart());
}

TEST_F(GridModel, EstimateCorrectedByCompareAndPrevFromSecondRow) {
    TableSource src;
    src.n = 10;
    GridRecordPart part(225, &src);
    part.SetRecordCount(10);
    RecordPos placed(&part);
    GridRow seven{7};
    placed.SetRow(&seven);  // no record number known: half the count, estimated
    EXPECT_EQ(placed.index, 5u);
    EXPECT_TRUE(placed.flags & kPosEstimate);
    RecordPos exact(&part);
    GridRow two{2};
    exact.SetRow(&two);
    exact.flags &= static_cast<uint16_t>(~kPosEstimate);
    exact.index = exact.recordIndex = 2;
    EXPECT_GT(placed.Compare(exact), 0);
    EXPECT_EQ(placed.index, 7u);
    EXPECT_FALSE(placed.flags & kPosEstimate);

    RecordPos* p = static_cast<RecordPos*>(part.First());
    p->Next();
    ASSERT_EQ(p->index, 1u);
    p->Prev();
    EXPECT_EQ(p->index, 0u);
    EXPECT_TRUE(p->AtStart());
}

TEST_F(GridModel, GoLastOnEmptyFoundSet) {
    TableSource src;
    GridRecordPart part(225, &src);
    part.SetRecordCount(0);
    RecordPos p(&part);
    p.GoLast();
    EXPECT_EQ(p.index, 0u);
    EXPECT_EQ(p.flags & (kPosAtStart | kPosSetEnd), kPosAtStart | kPosSetEnd);
}

TEST_F(GridModel, CountEstimateGrowsThenBecomesExact) {
    TableSource src;
    src.n = 732;
    GridRecordPart part(225, &src);
    RecordPos p(&part);
    GridRow at{400};
    p.row = std::make_unique<GridRow>(at);
    p.index = 400;
    p.flags = 0;
    part.ItemAt(p);
    EXPECT_EQ(part.Count(), 600u);
    EXPECT_FALSE(part.CountIsKnown());
    GridRow last{731};
    *p.row = last;
    p.index = 731;
    part.ItemAt(p);
    EXPECT_EQ(part.Count(), 732u);
    EXPECT_TRUE(part.CountIsKnown());
    p.index = 100;
    part.ItemAt(p);
    EXPECT_EQ(part.Count(), 732u);
}

TEST_F(GridModel, ANewFoundSetResetsTheRecordPart) {
    TableSource src;
    src.n = 10;
    GridRecordPart part(225, &src);
    VPos* p = part.First();
    p->SkipForward(5);
    part.NotePosition(*static_cast<RecordPos*>(p));
    part.savedPosition = p->Clone();
    part.selection.Set(p, p);
    ASSERT_TRUE(part.CountIsKnown());  // the end was in reach: 10
    struct Case {
        int32_t known;
        uint32_t estimate;
        bool countKnown;
    };
    for (const Case& c : {Case{-1, 100, false}, Case{7, 7, true}}) {
        src.known = c.known;
        part.ResetForFoundSet();
        EXPECT_EQ(part.estimate, c.estimate);
        EXPECT_EQ(part.CountIsKnown(), c.countKnown);
        EXPECT_TRUE(part.selection.Empty());
        for (const RecordPos* r : {static_cast<const RecordPos*>(&part.position), static_cast<const RecordPos*>(part.savedPosition.get())}) {
            EXPECT_EQ(r->row, nullptr);
            EXPECT_EQ(r->index, 0u);
            EXPECT_TRUE(r->AtStart());
        }
    }
    // Stepping starts again from the new found set's first record.
    part.position.Next();
    ASSERT_NE(part.position.row, nullptr);
    EXPECT_EQ(part.position.row->record, 0u);
}

std::string TitlesOf(const GridListPart& part) {
    std::string s;
    for (const GridItem* item : part.items) s += item ? (*item->GetTitle()).value_or("?") : "-";
    return s;
}

TEST_F(GridModel, ListPartsInsertFindAndRemoveAtPositions) {
    GridListPart part;
    auto* b = new FieldColumnItem(2, "B", 100);
    part.AddTail(b);
    EXPECT_EQ(part.AddHead(new FieldColumnItem(1, "A", 100))->index, 0u);
    ListPos at(&part);
    at.GoFirst();
    at.Next();  // on B
    EXPECT_EQ(part.InsertAfter(at, new FieldColumnItem(4, "D", 100))->index, 2u);
    VPos* c = part.InsertBefore(*part.Seek(2), new FieldColumnItem(3, "C", 100));
    EXPECT_EQ(c->index, 2u);
    EXPECT_EQ(TitlesOf(part), "ABCD");
    // Find after a position skips what lies before it.
    EXPECT_EQ(part.Find(b)->index, 1u);
    ListPos third(&part);
    third.GoFirst();
    third.SkipForward(2);
    EXPECT_TRUE(part.Find(b, &third)->AtEnd());
    EXPECT_TRUE(part.Seek(9)->AtEnd());
    // Removing and replacing hand the items over to the caller.
    part.RemoveAt(*part.Find(b));
    EXPECT_EQ(TitlesOf(part), "ACD");
    std::unique_ptr<GridItem> removed(b);
    std::unique_ptr<GridItem> replaced(part.ItemAt(*part.Seek(0)));
    part.SetItemAt(*part.Seek(0), new FieldColumnItem(5, "E", 100));
    EXPECT_EQ(TitlesOf(part), "ECD");
    std::vector<std::unique_ptr<GridItem>> kept;
    for (GridItem* item : part.items) kept.emplace_back(item);
    part.RemoveAll();
    EXPECT_TRUE(part.IsEmpty());
}

TEST_F(GridModel, NegativeExtentFlowsBack) {
    GridListPart part;
    for (uint32_t w : {1000u, 800u, 500u}) part.items.push_back(new FieldColumnItem(1, "c", w));
    ListPos third(&part);
    third.GoFirst();
    third.Next();
    third.Next();
    part.SetExtent(third, -1200);
    EXPECT_EQ(part.ItemAtIndex(0)->Extent(), 600u);
    EXPECT_EQ(part.ItemAtIndex(1)->Extent(), 0u);
    EXPECT_EQ(part.ItemAtIndex(2)->Extent(), 0u);
}

TEST_F(GridModel, SelectedColumnsShareAResizeAndTheirFieldIds) {
    GridListPart part;
    for (uint32_t id : {11u, 12u, 13u, 14u}) part.items.push_back(new FieldColumnItem(id, "c", 1000));
    std::vector<uint32_t> ids{99};
    part.SelectedFieldIds(&ids);
    EXPECT_EQ(ids, std::vector<uint32_t>{99});  // nothing selected
    ListPos from(&part), to(&part);
    from.GoFirst();
    from.Next();
    to.GoFirst();
    to.SkipForward(2);
    part.selection.Set(&from, &to);
    part.SelectedFieldIds(&ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{99, 12, 13}));
    // Resizing one selected column resizes the selected range alike.
    ListPos third(to);
    part.SetExtent(third, 700);
    EXPECT_EQ(part.ItemAtIndex(0)->Extent(), 1000u);
    EXPECT_EQ(part.ItemAtIndex(1)->Extent(), 700u);
    EXPECT_EQ(part.ItemAtIndex(2)->Extent(), 700u);
    EXPECT_EQ(part.ItemAtIndex(3)->Extent(), 1000u);
    EXPECT_TRUE(part.ItemAtIndex(1)->flags & kItemExplicitExtent);
}

TEST_F(GridModel, ExtentsOnPixelsAndInGridLayouts) {
    FieldColumnItem item(1, "c", 1000);
    EXPECT_EQ(item.GetExtent(), 1005u);
    ViewOptions().exactSizes = true;
    EXPECT_EQ(item.GetExtent(), 1000u);
}

TEST_F(GridModel, WorksheetRowHeightAndColumnWidths) {
    FieldServices().displayName = [](uint32_t id, std::string& name) {
        if (id == 99) return false;
        name = "F" + std::to_string(id);
        return true;
    };
    ColumnMeasure m;
    m.textHeight = 195;
    m.fieldWidth = [](uint32_t) { return 900; };
    GridSpec gridDef({1, 99, 2}, m);
    auto* rows = dynamic_cast<GridRecordPart*>(gridDef.second);
    auto* columns = dynamic_cast<GridListPart*>(gridDef.first);
    ASSERT_TRUE(rows && columns);
    EXPECT_EQ(rows->rowItem.Extent(), 225u);
    ASSERT_EQ(columns->Count(), 2u);  // the field without a name is left out
    EXPECT_EQ(columns->ItemAtIndex(0)->Extent(), 990u);
    ASSERT_NE(gridDef.cells, nullptr);
    for (CrosstabCell* c : *gridDef.cells) EXPECT_EQ(c, nullptr);
    EXPECT_FALSE(gridDef.IsCrosstab());
    EXPECT_EQ(gridDef.SetFieldColumns(1, 5), 0);
}

TEST_F(GridModel, ShallowSpecificationsLeaveTheirPartsAlone) {
    auto owner = GridSpec::InitCrosstab({}, {});
    (*owner->cells)[3] = new CrosstabCell();
    {
        GridSpec over;
        over.AssignShallow(*owner);
        EXPECT_EQ(over.ownsParts, 0u);
        EXPECT_EQ(over.first, owner->first);
        EXPECT_TRUE(over.IsCrosstab());
    }
    GridSpec only;
    only.Assemble(new CrosstabAxis(), nullptr, nullptr, nullptr, true);
    EXPECT_FALSE(only.IsCrosstab());  // one part, even an axis, is no crosstab
    // The owner's parts and cells are still whole (the sanitizer build
    // would see a use after free).
    EXPECT_NE((*owner->cells)[3], nullptr);
    EXPECT_EQ(owner->first->TypeCode(), kCodeCrosstabAxis);
}

TEST_F(GridModel, FormulaColumnShowsErrorUntilItCompiles) {
    // "A+1" compiles and makes field 77; "A+2" compiles but no field can be
    // made; anything else does not compile.
    FieldServices().applyFormula = [](uint32_t, const std::string& text, uint32_t* bound) {
        if (text == "A+2") return FormulaOutcome::kNotMade;
        if (text != "A+1") return FormulaOutcome::kNotCompiled;
        *bound = 77;
        return FormulaOutcome::kStored;
    };
    FieldColumnItem column(kNoField, "", 1000);
    EXPECT_TRUE(column.TakeFormula("A+"));
    EXPECT_TRUE(column.ShowsError());
    EXPECT_FALSE(column.TakeFormula("A+"));  // the same text changes nothing
    // Compiled without a field made: the error text goes, but nothing
    // changed that needs a layout.
    EXPECT_FALSE(column.TakeFormula("A+2"));
    EXPECT_FALSE(column.ShowsError());
    EXPECT_EQ(column.fieldId, kNoField);
    EXPECT_TRUE(column.TakeFormula("A+1"));
    EXPECT_FALSE(column.ShowsError());
    EXPECT_EQ(column.fieldId, 77u);
    EXPECT_FALSE(column.flags & kItemNoField);
}

TEST_F(GridModel, FormulaEqualToTheFieldsCountsOnlyOverAnErrorText) {
    FieldServices().applyFormula = [](uint32_t, const std::string& text, uint32_t*) {
        return text == "B" ? FormulaOutcome::kUnchanged : FormulaOutcome::kNotCompiled;
    };
    FieldColumnItem column(0x7FFF0001u, "B", 1000);
    EXPECT_FALSE(column.TakeFormula("B"));
    EXPECT_TRUE(column.TakeFormula("B+"));
    EXPECT_TRUE(column.TakeFormula("B"));  // the error text went
    EXPECT_FALSE(column.ShowsError());
    EXPECT_EQ(column.fieldId, 0x7FFF0001u);
}

TEST_F(GridModel, CrosstabAxisLevelsFromFieldLists) {
    FieldServices().fieldType = [](uint32_t id) { return id == 5 ? -1 : 1; };
    CrosstabAxis axis({1, 2, 3}, {10, 11}, false, nullptr, nullptr, -1);
    EXPECT_EQ(axis.levelCount, 4);
    EXPECT_EQ(axis.summaryLevelFlag, 1);
    EXPECT_EQ(axis.Level(0)->Count(), 2u);
    CrosstabAxis missing({1, 2, 3}, {10, 5}, false, nullptr, nullptr, -1);
    EXPECT_EQ(missing.levelCount, 3);
}

TEST_F(GridModel, CellsFollowTheTotalHeadings) {
    FieldServices().fieldType = [](uint32_t) { return 1; };
    // Columns: fields 1 (outer) and 2 (inner), each level with a total;
    // rows: field 3 over the summary of field 4.
    CrosstabAxisSpec columns, rows;
    columns.groupFields = {1, 2};
    columns.totals = true;
    columns.totalTitle = "All";
    rows.groupFields = {3};
    rows.summaryFields = {4};
    auto gridDef = GridSpec::InitCrosstab(columns, rows);
    ASSERT_TRUE(gridDef->IsCrosstab());
    static std::vector<std::pair<std::vector<uint32_t>, int>> asked;
    asked.clear();
    FieldServices().findSummary = [](const std::vector<uint32_t>& ids, int depth, int mode) -> uint32_t {
        asked.push_back({ids, depth});
        EXPECT_EQ(mode, 1);  // a crosstab starts with summary mode 1
        return 100 + static_cast<uint32_t>(ids.size());
    };
    std::vector<uint32_t> shown;
    gridDef->ForEachField([](uint32_t id, const std::vector<uint32_t>*, void* out) {
        static_cast<std::vector<uint32_t>*>(out)->push_back(id);
    }, &shown);
    std::map<int, std::vector<uint32_t>> cells;
    for (int i = 0; i < 36; ++i)
        if (CrosstabCell* c = (*gridDef->cells)[static_cast<size_t>(i)]) cells[i] = c->fieldIds;
    // The detail cell: every level's group field, rows first, outermost first;
    // the column totals of the inner and outer level break down by less.
    EXPECT_EQ(cells, (std::map<int, std::vector<uint32_t>>{{0, {3, 1, 2}}, {1, {3, 1}}, {2, {3}}}));
    EXPECT_EQ((*gridDef->cells)[0]->summaryReference, 103u);
    EXPECT_EQ(asked.size(), 3u);
    for (const auto& [ids, depth] : asked) EXPECT_EQ(depth, 2);  // all cells are on row 0
    // The summary heading's field is passed once per cell.
    EXPECT_EQ(shown.size(), 3u);

    auto copy = GridSpec::Copy(*gridDef);
    ASSERT_NE(copy->cells, gridDef->cells);
    EXPECT_EQ((*copy->cells)[1]->fieldIds, (std::vector<uint32_t>{3, 1}));
}

using FieldVisits = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;
void RecordVisit(uint32_t id, const std::vector<uint32_t>* cellIds, void* out) {
    static_cast<FieldVisits*>(out)->push_back({id, cellIds ? *cellIds : std::vector<uint32_t>{}});
}

TEST_F(GridModel, FieldWalksAndReplacedReferences) {
    FieldServices().fieldType = [](uint32_t id) { return id == 20 ? 0 : 1; };
    // A worksheet: its columns in order, the nameless one left out.
    GridSpec sheet({{12, "A"}, {kNoField, ""}, {13, "B"}}, ColumnMeasure());
    auto* list = static_cast<GridListPart*>(sheet.first);
    list->items.push_back(new FieldColumnItem(kNoField, "Free", 900));
    FieldVisits seen;
    sheet.ForEachField(RecordVisit, &seen);
    EXPECT_EQ(seen, (FieldVisits{{12, {}}, {13, {}}}));
    sheet.ReplaceFieldReference(13, 20);
    seen.clear();
    sheet.ForEachFieldValue(RecordVisit, &seen);
    EXPECT_EQ(seen, (FieldVisits{{12, {}}, {20, {}}}));
    auto* replaced = static_cast<FieldColumnItem*>(list->ItemAtIndex(2));
    EXPECT_EQ(replaced->fieldId, 20u);
    EXPECT_EQ(replaced->flags & kItemKindBits, KindBitsForType(0));  // the new field's kind

    // A crosstab: the summary heading once per cell with the cell's list;
    // replacing its field rebinds the cell summaries.
    CrosstabAxisSpec columns, rows;
    columns.groupFields = {1};
    columns.totals = true;
    columns.totalTitle = "All";
    rows.groupFields = {3};
    rows.summaryFields = {4};
    auto gridDef = GridSpec::InitCrosstab(columns, rows);
    static int binds = 0;
    binds = 0;
    FieldServices().findSummary = [](const std::vector<uint32_t>&, int, int) -> uint32_t { return ++binds; };
    seen.clear();
    gridDef->ForEachField(RecordVisit, &seen);
    ASSERT_EQ(seen.size(), 2u);  // the column total, then the detail cell
    const uint32_t summary = seen[0].first;
    EXPECT_EQ(seen, (FieldVisits{{summary, {3}}, {summary, {3, 1}}}));
    const int before = binds;
    gridDef->ReplaceFieldReference(summary, 90);
    EXPECT_EQ(binds, before + 2);
    seen.clear();
    gridDef->ForEachFieldValue(RecordVisit, &seen);
    EXPECT_EQ(seen, (FieldVisits{{90, {3}}, {90, {3, 1}}}));
    // Other references stay: replacing a field no walked item holds changes nothing.
    gridDef->ReplaceFieldReference(12345, 91);
    seen.clear();
    gridDef->ForEachField(RecordVisit, &seen);
    EXPECT_EQ(seen, (FieldVisits{{90, {3}}, {90, {3, 1}}}));
}

// A measure of whole numbers: the line height is the font height plus a
// fifth, each character of a title is 100 twips wide.
int32_t FakeLine(const CellFormat& f) { return f.fontHeight + f.fontHeight / 5; }
int32_t FakeWidth(const CellFormat&, const std::string& text) { return 100 * static_cast<int32_t>(text.size()); }

TEST_F(GridModel, HeadingBandDepths) {
    const GridTextMetrics saved = TextMetrics();
    TextMetrics() = {FakeLine, FakeWidth};
    GridListPart columns;
    columns.items = {new FieldColumnItem(1, "A", 900), new FieldColumnItem(2, "B", 900)};
    // No depth measured yet: one line of the heading font (200 + 40).
    EXPECT_EQ(columns.MaxHeadingDepth(), static_cast<uint32_t>(FakeLine(columns.headingFormat)));
    columns.ItemAtIndex(1)->depth = 300;
    EXPECT_EQ(columns.MaxHeadingDepth(), 300u);
    EXPECT_EQ(columns.DefaultExtent(), 300u);
    const GridPart& rows = GridRecordPart(225);
    EXPECT_EQ(rows.MaxHeadingDepth(), 22u * 15u);
    EXPECT_EQ(rows.DefaultExtent(), 0u);
    TextMetrics() = saved;
}

TEST_F(GridModel, HeadingLinesTitleWidthsAndRowHeights) {
    const GridTextMetrics saved = TextMetrics();
    TextMetrics() = {FakeLine, FakeWidth};
    GridListPart columns;
    auto* a = new FieldColumnItem(1, "Name", 900);
    auto* b = new FieldColumnItem(2, "Amount due", 900);
    b->headingFormat = std::make_unique<CellFormat>();
    b->headingFormat->fontHeight = 240;  // a larger title font on one column
    b->flags |= kItemExplicitExtent | kItemExplicitDepth;
    columns.items = {a, b};
    columns.headingFormat.fontHeight = 160;
    EXPECT_EQ(columns.HeadingLineHeight(), 288u);  // the larger of 192 and 288

    // Titles in the part's heading font plus 6 pixels (15 twips each).
    columns.AutoWidth(true);
    EXPECT_EQ(a->Extent(), 490u);
    EXPECT_EQ(b->Extent(), 1090u);
    EXPECT_EQ(a->depth, 288);
    EXPECT_FALSE(b->flags & (kItemExplicitExtent | kItemExplicitDepth));
    columns.AutoWidth(false);
    EXPECT_EQ(b->depth, 1090);
    EXPECT_EQ(b->Extent(), 288u);

    // Rows: one pixel x (((line - 1) div one pixel) + 3) of the tallest
    // cell; the column's body format first, then the row's, then the part's.
    GridRecordPart rows(225);
    rows.bodyFormat.fontHeight = 160;  // line 192: 15 x (12 + 3) = 225
    rows.AutoFit(&columns);
    EXPECT_EQ(rows.rowItem.Extent(), 225u);
    rows.rowItem.bodyFormat = std::make_unique<CellFormat>();
    rows.rowItem.bodyFormat->fontHeight = 200;  // line 240: 15 x (15 + 3) = 270
    rows.AutoFit(&columns);
    EXPECT_EQ(rows.rowItem.Extent(), 270u);
    b->bodyFormat = std::make_unique<CellFormat>();
    b->bodyFormat->fontHeight = 400;  // line 480: 15 x (31 + 3) = 510
    rows.AutoFit(&columns);
    EXPECT_EQ(rows.rowItem.Extent(), 510u);
    // A cell of the first column formatted on its own, in a larger font,
    // makes the shared row taller; a smaller one does not lower it.
    std::vector<CellOverride> overrides;
    overrides.push_back({columns.First()->Clone(), nullptr, std::make_unique<CellFormat>()});
    overrides.back().format->fontHeight = 600;  // line 720: 15 x (47 + 3) = 750
    rows.AutoFit(&columns, &overrides);
    EXPECT_EQ(rows.rowItem.Extent(), 750u);
    overrides.back().format->fontHeight = 100;
    rows.AutoFit(&columns, &overrides);
    EXPECT_EQ(rows.rowItem.Extent(), 510u) << "the second column's own format still counts";
    GridListPart none;
    rows.AutoFit(&none);
    EXPECT_EQ(rows.rowItem.Extent(), 0u);
    // A row height set by hand stays.
    rows.rowItem.SetExtent(700);
    rows.rowItem.flags |= kItemExplicitExtent;
    rows.AutoFit(&columns);
    EXPECT_EQ(rows.rowItem.Extent(), 700u);
    // The column part has no rows to size.
    columns.AutoFit(&columns);
    EXPECT_EQ(a->Extent(), 288u);
    TextMetrics() = saved;
}

// The platform's own text metrics on a memory device context: a larger font
// measures taller and wider, and rows follow it on whole pixels.
TEST_F(GridModel, PlatformMetricsFollowTheFont) {
    CellFormat small, large;
    small.fontHeight = 160;
    large.fontHeight = 480;
    const int32_t smallLine = PlatformLineHeight(small), largeLine = PlatformLineHeight(large);
    EXPECT_GE(smallLine, 160);
    EXPECT_GT(largeLine, 2 * smallLine);
    EXPECT_EQ(smallLine % 15, 0);
    const int32_t smallWidth = PlatformTextWidth(small, "Amount due"), largeWidth = PlatformTextWidth(large, "Amount due");
    EXPECT_GT(smallWidth, PlatformTextWidth(small, "Amount"));
    EXPECT_GT(largeWidth, 2 * smallWidth);
    EXPECT_EQ(PlatformTextWidth(small, ""), 0);

    GridListPart columns;
    columns.items = {new FieldColumnItem(1, "Amount due", 900)};
    GridRecordPart rows(225);
    rows.bodyFormat.fontHeight = large.fontHeight;
    rows.AutoFit(&columns);
    EXPECT_EQ(rows.rowItem.Extent(), static_cast<uint32_t>(15 * ((largeLine - 1) / 15 + 3)));
    columns.headingFormat.fontHeight = small.fontHeight;
    columns.AutoWidth(true);
    EXPECT_EQ(columns.items.front()->Extent(), static_cast<uint32_t>(smallWidth + 90));
}

TEST_F(GridModel, OdometerCarriesAndPrevFromFirstLeaf) {
    FieldServices().fieldType = [](uint32_t) { return 1; };
    CrosstabAxis axis({1, 2}, {}, false, nullptr, nullptr, -1);
    ASSERT_EQ(axis.levelCount, 2);
    // Level 0 (the last field): two headings spanning 1; level 1 (the
    // outer, first field): one heading spanning 3.
    axis.Level(0)->items.push_back(new CrosstabHeading(*static_cast<CrosstabHeading*>(axis.Level(0)->ItemAtIndex(0))));
    static_cast<CrosstabHeading*>(axis.Level(1)->ItemAtIndex(0))->valueCount = 3;
    CrosstabPosition& p = *static_cast<CrosstabPosition*>(axis.First());
    std::vector<std::string> seen;
    for (int guard = 0; guard < 20 && !p.AtEnd(); ++guard) {
        seen.push_back(std::to_string(p.levels[1].steps) + "/" + std::to_string(p.levels[0].pos->index));
        p.Next();
    }
    // The inner wheel of two headings turns three times per outer heading.
    EXPECT_EQ(seen, (std::vector<std::string>{"0/0", "0/1", "1/0", "1/1", "2/0", "2/1"}));
    // Back to the first leaf after the end.
    p.GoFirst();
    EXPECT_FALSE(p.AtEnd());
    EXPECT_EQ(p.levels[0].pos->index, 0u);
    CrosstabPosition first(&axis);
    first.GoFirst();
    first.Next();
    first.Prev();
    first.Prev();
    EXPECT_TRUE(first.AtStart());
    EXPECT_EQ(first.index, 0u);
    // New positions that never stood on the axis (they used to step through
    // level positions they did not have): GoLast walks from the first entry
    // to the last leaf, Next goes to the first entry.
    CrosstabPosition last(&axis);
    last.GoLast();
    EXPECT_FALSE(last.AtEnd());
    EXPECT_EQ(last.levels[1].steps, 2u);
    EXPECT_EQ(last.levels[0].pos->index, 1u);
    CrosstabPosition fresh(&axis);
    fresh.Next();
    EXPECT_EQ(fresh.index, 0u);
    EXPECT_EQ(fresh.levels[0].pos->index, 0u);
}

// A heading of `extent` twips standing for `values` values.
CrosstabHeading* Heading(uint32_t extent, uint32_t values, uint16_t flags = 0) {
    FieldColumnItem column(flags & kItemNoField ? kNoField : 1, "h", extent);
    auto* h = new CrosstabHeading(column, static_cast<uint16_t>(flags & (kItemTotal | kItemSummaryValue)), 0);
    h->flags |= flags;
    h->valueCount = values;
    return h;
}

TEST_F(GridModel, OuterHeadingsSpanOnePassOverTheLevelInside) {
    struct Case {
        const char* name;
        uint32_t outer;  // the outer heading's extent before
        bool exact;
        bool fieldNames;
        uint32_t wantedOuter, wantedA, wantedB;
    };
    // Inner level: a (1000 twips, 2 values) and b (500, 1 value): 2500.
    const Case cases[] = {
        {"shrinks to the inner pass", 3000, false, false, 2500, 1000, 500},
        {"grows to the inner pass", 900, false, false, 2500, 1000, 500},
        // Exact: only widened, and the inner level follows the wider outer.
        {"exact keeps a wider outer", 5000, true, false, 5000, 2000, 1000},
        {"exact widens a narrower outer", 900, true, false, 2500, 1000, 500},
        {"field names count each heading once", 3000, false, true, 1500, 1000, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewOptions().fieldNamesOnly = c.fieldNames;
        CrosstabAxis axis;
        axis.levelCount = 2;
        axis.axisMode |= kAxisNeedsLayout;
        CrosstabHeading* a = Heading(1000, 2);
        a->flags |= kItemExplicitExtent;
        axis.Level(0)->items = {a, Heading(500, 1)};
        CrosstabHeading* outer = Heading(c.outer, 3);
        axis.Level(1)->items = {outer};
        axis.LayoutLevels(1, c.exact);
        EXPECT_EQ(outer->Extent(), c.wantedOuter);
        EXPECT_EQ(axis.Level(0)->ItemAtIndex(0)->Extent(), c.wantedA);
        EXPECT_EQ(axis.Level(0)->ItemAtIndex(1)->Extent(), c.wantedB);
        EXPECT_FALSE(axis.axisMode & kAxisNeedsLayout);
        EXPECT_EQ((a->flags & kItemExplicitExtent) == 0, c.exact);  // exact mode sizes afresh
    }
}

TEST_F(GridModel, TotalsTakeTheSummaryLevelsLengthAndOverridesScale) {
    CrosstabAxis axis;
    axis.levelCount = 2;
    axis.summaryLevelFlag = 1;
    // Level 0: two summary values, 600 and 400; level 1: a group heading
    // and its total.
    axis.Level(0)->items = {Heading(600, 1, kItemSummaryValue), Heading(400, 1, kItemSummaryValue)};
    CrosstabHeading* group = Heading(300, 2);
    CrosstabHeading* total = Heading(300, 1, kItemTotal | kItemNoField);
    axis.Level(1)->items = {group, total};
    axis.LayoutLevels(1, false);
    EXPECT_EQ(group->Extent(), 1000u);
    EXPECT_EQ(total->Extent(), 300u);  // follows only with the part's flag 0x1
    axis.partFlags |= 0x1;
    axis.LayoutLevels(1, false);
    EXPECT_EQ(total->Extent(), 1000u);

    // A proportional resize scales the values' own extents alike; within
    // one twip nothing changes.
    auto* first = static_cast<CrosstabHeading*>(axis.Level(0)->ItemAtIndex(0));
    first->overrides["2024"] = std::make_unique<CrosstabHeadingOverride>();
    first->overrides["2024"]->extent = 300;
    EXPECT_FALSE(axis.ResizeLevel(0, 1001));
    EXPECT_TRUE(axis.ResizeLevel(0, 2000));
    EXPECT_EQ(first->Extent(), 1200u);
    EXPECT_EQ(axis.Level(0)->ItemAtIndex(1)->Extent(), 800u);
    EXPECT_EQ(first->overrides["2024"]->extent, 600);
}

TEST_F(GridModel, CrosstabPositionsCompareLevelWise) {
    FieldServices().fieldType = [](uint32_t) { return 1; };
    CrosstabAxis axis({1, 2}, {}, false, nullptr, nullptr, -1);
    // Level 1 (outer): headings X and Y; level 0: headings a and b.
    for (int level : {0, 1})
        axis.Level(level)->items.push_back(
            new CrosstabHeading(*static_cast<CrosstabHeading*>(axis.Level(level)->ItemAtIndex(0))));
    CrosstabPosition a(&axis), b(&axis);
    a.GoFirst();
    b.GoFirst();
    b.Next();
    b.Next();  // Y, a
    EXPECT_TRUE(a.Less(b));
    EXPECT_TRUE(b.Greater(a));
    EXPECT_FALSE(a.Equal(b));
    EXPECT_EQ(b.index, 2u);
    // A heading position on Y (depth 2, level 1) against leaves: after the
    // leaves under X, equal (level-wise) to the leaves under Y.
    CrosstabPosition y(b);
    y.SetDepth(2);
    EXPECT_TRUE(y.Greater(a));
    EXPECT_FALSE(y.Less(a));
    EXPECT_TRUE(y.Equal(b));
    EXPECT_TRUE(y.LessOrEqual(b) && y.GreaterOrEqual(b));
    // Two heading positions of different non-zero depths never compare.
    CrosstabPosition x(a);
    x.SetDepth(1);
    EXPECT_FALSE(y.Equal(x) || y.Less(x) || y.Greater(x));
    // A selection between two leaves takes in every position of the axis;
    // one ending on a heading position is decided by its ends.
    axis.selection.Set(&a, &a);
    EXPECT_TRUE(axis.InSelection(&b));
    axis.selection.Set(&a, &x);
    EXPECT_FALSE(axis.InSelection(&y));
    axis.selection.Set(nullptr, nullptr);
    EXPECT_FALSE(axis.InSelection(&b));
    // A heading position steps from heading to heading of its level.
    y.Next();
    EXPECT_TRUE(y.AtEnd());
}

TEST_F(GridModel, HeadingDepthsOfAnAxis) {
    FieldServices().fieldType = [](uint32_t) { return 1; };
    CrosstabAxis empty;
    EXPECT_EQ(empty.MaxHeadingDepth(), 22u * 15);
    // Level 0 summaries (skipped), level 1 field 2, level 2 field 1.
    CrosstabAxis axis({1, 2}, {5}, false, nullptr, nullptr, -1);
    ASSERT_EQ(axis.levelCount, 3);
    axis.Level(0)->ItemAtIndex(0)->depth = 100;
    axis.Level(1)->ItemAtIndex(0)->depth = 300;
    axis.Level(2)->ItemAtIndex(0)->depth = 400;
    EXPECT_EQ(axis.MaxHeadingDepth(), 700u);
    axis.partFlags |= 0x1;  // the summary level counts too
    EXPECT_EQ(axis.MaxHeadingDepth(), 800u);
    EXPECT_EQ(axis.DefaultExtent(2), 400u);

    // A second heading on level 1 at 250; shrinking the band by 280 stops
    // where the smaller heading keeps 1 twip; level 0's following heading moves too.
    axis.Level(1)->items.push_back(new CrosstabHeading(*static_cast<CrosstabHeading*>(axis.Level(1)->ItemAtIndex(0))));
    axis.Level(1)->ItemAtIndex(1)->depth = 250;
    axis.Level(0)->ItemAtIndex(0)->flags |= kItemFollowsLevel;
    CrosstabPosition p(&axis);
    p.GoFirst();
    p.SetDepth(2);  // on level 1
    axis.SetHeadingDepth(p, 20);
    EXPECT_EQ(axis.Level(1)->ItemAtIndex(0)->depth, 51);
    EXPECT_EQ(axis.Level(1)->ItemAtIndex(1)->depth, 1);
    EXPECT_EQ(axis.Level(0)->ItemAtIndex(0)->depth, 0);  // moved by -249 too, kept at 0
    EXPECT_TRUE(axis.Level(1)->ItemAtIndex(1)->flags & kItemExplicitDepth);
    EXPECT_EQ(axis.Level(2)->ItemAtIndex(0)->depth, 400);  // outer levels stay
}

TEST_F(GridModel, TotalHeadingAndOverrides) {
    CrosstabAxis axis;
    std::unique_ptr<CrosstabHeading> total = axis.MakeTotalHeading("Sum");
    EXPECT_EQ(*total->title, "Sum");
    EXPECT_EQ(total->flags & kItemTotal, kItemTotal);
    EXPECT_EQ(total->headingFormat->fontStyle, axis.headingFormat.fontStyle | 0x2);
    // Without a title the heading takes the program's text for totals.
    {
        HINSTANCE saved = app::App().resources;
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        EXPECT_EQ(axis.MakeTotalHeading(nullptr)->title.value_or(""), "Total");
        FreeLibrary(app::App().resources);
        app::App().resources = saved;
    }
    total->summaryKind = 2;
    const uint16_t before = total->summaryKind;
    total->SetSummaryKind(1, true);
    total->SetSummaryKind(0, true);
    EXPECT_EQ(total->summaryKind, before);

    FieldColumnItem source(4, "Year", 1000);
    CrosstabHeading group(source, 0, -1);
    group.caption = "1999";
    group.SetExtentForCaption(1500, 1);
    group.caption = "2000";
    group.SetExtentForCaption(1500, 1);
    EXPECT_EQ(group.Extent(), 1000u);  // the heading's own extent is left alone
    EXPECT_EQ(group.overrides.size(), 2u);
    EXPECT_EQ(group.overrides["1999"]->formatA, nullptr);
    group.valueCount = 2;
    group.UpdateCommonValues();
    EXPECT_EQ(group.Extent(), 1500u);
    EXPECT_EQ(group.mixed & 1, 0);
    group.valueCount = 3;
    group.SetExtent(1000);
    group.UpdateCommonValues();
    EXPECT_EQ(group.mixed & 1, 1);
    EXPECT_EQ(group.Extent(), 1000u);
}

TEST_F(GridModel, FormatsEveryValueSharesBecomeTheHeadingsOwn) {
    struct Case {
        const char* name;
        uint32_t values;
        uint32_t secondFill;  // of the second value's body format
        bool secondHeading;   // the second value has a heading format too
        uint16_t mixed;
        bool ownBody, ownHeading;
    };
    const Case cases[] = {
        {"two values alike", 2, 0x0000FF, true, 0, true, true},
        {"two values differing", 2, 0x00FF00, true, 4, false, true},
        {"a third value without", 3, 0x0000FF, true, 4 | 2, false, false},
        {"one value without a heading format", 2, 0x0000FF, false, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldColumnItem source(4, "Year", 1000);
        CrosstabHeading group(source, 0, -1);
        group.valueCount = c.values;
        for (const char* caption : {"1999", "2000"}) {
            auto value = std::make_unique<CrosstabHeadingOverride>();
            value->formatB = std::make_unique<CellFormat>();
            value->formatB->fillColour = std::string(caption) == "2000" ? c.secondFill : 0x0000FF;
            if (std::string(caption) == "1999" || c.secondHeading) {
                value->formatA = std::make_unique<CellFormat>(true);
                value->formatA->textColour = 0x808080;
            }
            group.overrides[caption] = std::move(value);
        }
        group.UpdateCommonValues();
        EXPECT_EQ(group.mixed, c.mixed);
        EXPECT_EQ(group.bodyFormat != nullptr, c.ownBody);
        if (group.bodyFormat) {
            EXPECT_EQ(group.bodyFormat->fillColour, 0x0000FFu);
        }
        EXPECT_EQ(group.headingFormat != nullptr, c.ownHeading);
        if (group.headingFormat) {
            EXPECT_EQ(group.headingFormat->textColour, 0x808080u);
        }
    }
}

TEST_F(GridModel, SummaryFormulaQuotesTheFieldName) {
    struct Case {
        const char* name;
        bool made;
        const char* formula;
    } cases[] = {
        {"Amount", true, "Sum(Amount)"},
        {"Net amount", true, "Sum(\"Net amount\")"},
        {"a)+Evil(b", true, "Sum(\"a)+Evil(b\")"},
        {"x\")+Evil(\"", false, ""},
        {"2024", true, "Sum(\"2024\")"},
    };
    for (const Case& c : cases) {
        std::string formula;
        EXPECT_EQ(SummaryFormulaText("Sum", c.name, &formula), c.made) << c.name;
        if (c.made) {
            EXPECT_EQ(formula, c.formula);
        }
    }
}

TEST_F(GridModel, SummaryHeadingKindsAndFormats) {
    FieldServices().fieldType = [](uint32_t id) { return id == 1 ? 0 : 1; };
    FieldColumnItem number(1, "N", 1000), text(2, "T", 1000);
    EXPECT_EQ(CrosstabHeading(number, kItemSummaryValue, -1).summaryKind, 2);
    EXPECT_EQ(CrosstabHeading(text, kItemSummaryValue, -1).summaryKind, 1);

    CellFormat target, source;
    source.fillColour = kNoColour;
    source.lineColour = kNoColour;
    const uint32_t fill = target.fillColour;
    target.ApplyChange(source, FontMask{}, kChangeFill | kChangeLine, 1);
    EXPECT_EQ(target.fillColour, fill);
    EXPECT_EQ(target.lineColour, kNoColour);
    for (const CellBorder& b : target.borders) EXPECT_EQ(b.colour, kNoColour);

    StampedCellFormat mine, older;
    mine.stamps.fill(5);
    older.stamps.fill(5);
    older.fillColour = 0x123;
    mine.MergeNewer(older);
    EXPECT_EQ(mine.fillColour, 0xFFFFFFu);
    older.stamps[kStampFill] = 6;
    mine.MergeNewer(older);
    EXPECT_EQ(mine.fillColour, 0x123u);
}

TEST_F(GridModel, GatheringMarksDifferingValuesMixed) {
    struct Case {
        uint16_t firstAlign, secondAlign;
        bool alignmentCommon;
    } cases[] = {{0x10, 0x40, false}, {0x10, 0x10, true}, {0x20, 0x20, true}};
    for (const Case& c : cases) {
        CellFormat a, b, common;
        a.fontStyle = c.firstAlign;
        b.fontStyle = c.secondAlign;
        b.fillColour = 0x00FF00;
        FontMask mask;
        uint16_t types = 0;
        uint16_t change = kChangeFirst | kChangeFont | kChangeFill;
        a.GatherCommon(common, mask, types, &change, -1, -1);
        EXPECT_EQ(change & kChangeFirst, 0);
        b.GatherCommon(common, mask, types, &change, -1, -1);
        EXPECT_EQ((mask.styleCommon & 0x70) != 0, c.alignmentCommon) << c.firstAlign << " " << c.secondAlign;
        EXPECT_EQ(common.fillColour, kNoColour);  // white and green are mixed
        EXPECT_TRUE(mask.heightCommon);
    }
}

TEST_F(GridModel, DefaultFontHeightFollowsTheLayout) {
    CurrentCellFormatDefaults().layoutCurrent = false;
    EXPECT_EQ(CellFormat().fontHeight, 160);
    CurrentCellFormatDefaults().layoutCurrent = true;
    EXPECT_EQ(CellFormat().fontHeight, 200);
    CurrentCellFormatDefaults() = CellFormatDefaults();
}

}  // namespace

namespace {

// Fields 1 to 9 exist (numbers, named "F<id>").
void KnowFields() {
    FieldServices().fieldType = [](uint32_t id) { return id >= 1 && id <= 9 ? 0 : -1; };
    FieldServices().displayName = [](uint32_t id, std::string& name) {
        name = "F" + std::to_string(id);
        return true;
    };
}

// Each group heading of the axis stands for the next of `values`, level by
// level from the innermost.
void GiveValues(CrosstabAxis& axis, std::vector<uint32_t> values) {
    size_t next = 0;
    for (int level = 0; level < axis.levelCount; ++level)
        for (GridItem* item : axis.Level(level)->items)
            if (auto* h = static_cast<CrosstabHeading*>(item); h->IsGroupHeading() && next < values.size())
                h->valueCount = values[next++];
}

}  // namespace

// The entries an axis expands into: runs of its summaries, multiplied by
// each group heading's values, one more run per total; capped at 32767.
TEST_F(GridModel, ACrosstabAxisCountsItsEntries) {
    KnowFields();
    struct Case {
        const char* what;
        std::vector<uint32_t> groups, summaries;
        bool totals;
        std::vector<uint32_t> values;  // innermost group first
        uint32_t count;
    } cases[] = {
        {"two summaries over twelve months and a total", {1}, {5, 6}, true, {12}, 2 * 12 + 2},
        {"three regions over four quarters", {1, 2}, {}, false, {4, 3}, 12},
        {"totals on both levels", {1, 2}, {}, true, {4, 3}, (4 + 1) * 3 + 1},
        {"a million entries", {1, 2}, {}, false, {1000, 1000}, 32767},
        {"no values", {1}, {}, false, {0}, 0},
    };
    for (const Case& c : cases) {
        CrosstabAxis axis(c.groups, c.summaries, c.totals, nullptr, "Total", -1);
        GiveValues(axis, c.values);
        EXPECT_EQ(axis.Count(), c.count) << c.what;
    }
    EXPECT_EQ(CrosstabAxis().Count(), 0u) << "no levels";
}

// Headings added at either end open levels up to five; a lone group
// heading's removal takes its total with it and leaves its level empty to
// be removed.
TEST_F(GridModel, CrosstabLevelsOpenAndClose) {
    KnowFields();
    CrosstabAxis axis({1}, {}, true, nullptr, "Total", -1);
    ASSERT_EQ(axis.levelCount, 1);
    ASSERT_EQ(axis.Level(0)->items.size(), 2u) << "the heading and its total";
    CrosstabPosition at(&axis);
    at.GoFirst();
    std::unique_ptr<CrosstabHeading> removed = axis.RemoveHeading(at);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->fieldId, 1u);
    EXPECT_TRUE(axis.Level(0)->IsEmpty()) << "the total went with it";
    EXPECT_TRUE(axis.RemoveLevel(1));
    EXPECT_EQ(axis.levelCount, 0);
    EXPECT_EQ(axis.Count(), 0u);

    // Added at the outer end up to five levels, then refused.
    for (uint32_t field = 1; field <= 5; ++field) {
        auto heading = std::make_unique<CrosstabHeading>(FieldColumnItem(field, "F", 1440), 0, -1);
        EXPECT_TRUE(axis.AddTail(heading.release())) << field;
    }
    EXPECT_EQ(axis.levelCount, 5);
    auto sixth = std::make_unique<CrosstabHeading>(FieldColumnItem(6, "F6", 1440), 0, -1);
    EXPECT_FALSE(axis.AddTail(sixth.get()));
    EXPECT_EQ(static_cast<CrosstabHeading*>(axis.Level(4)->items.front())->fieldId, 5u) << "the outermost";
    // Added at the inner end with five levels: the outermost level goes.
    axis.AddHead(sixth.release());
    EXPECT_EQ(axis.levelCount, 5);
    EXPECT_EQ(static_cast<CrosstabHeading*>(axis.Level(0)->items.front())->fieldId, 6u) << "the innermost";
    EXPECT_EQ(static_cast<CrosstabHeading*>(axis.Level(4)->items.front())->fieldId, 4u);
    // A level with headings stays.
    EXPECT_FALSE(axis.RemoveLevel(3));
    EXPECT_EQ(axis.levelCount, 5);
}

// The field mapping dialog's rules over plain data: rows made from a map
// and the map written back from them, the import modes, the lists kept in
// line, the shared scroll bar, target rows exchanged by dragging and the
// record preview stepping over a source of records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "field_id_map.h"
#include "field_mapping_model.h"
#include "platform/win_user.h"
#include "schema.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

namespace {

using namespace files::mapping;
using schemaops::FieldIdMapEntry;
using schemaops::kEntryKey;
using schemaops::kEntryUsed;

// Table and field numbers count from 1, so F(1, 1) names fields[0] of tables[0] in a document
// built by Doc().
constexpr uint32_t F(uint16_t t, uint16_t n) { return MakeFieldId(t, n); }

// Hands back the value passed in as the default, so the schema code runs on its built-in
// preferences and the tests depend on no stored settings.
uint32_t DefaultPreference(int, uint32_t value) { return value; }

// Fixture for the tests that need real schema documents. Each test gets a fresh fixture object, so
// docs starts empty and holds just the documents that test made.
class MappingModel : public ::testing::Test {
protected:
    void SetUp() override { schema::SetPreferenceReader(&DefaultPreference); }
    void TearDown() override {
        // Every document made by Doc() is destroyed here, also when an ASSERT has ended the test
        // early; tests must not destroy them themselves.
        for (DocumentRecord* d : docs) schema::DocDestroy(d, 1);
        schema::SetPreferenceReader(nullptr);
    }
    // A document whose tables have the given names and field names ("" for
    // a field left out of lists).
    DocumentRecord* Doc(const std::vector<std::pair<const char*, std::vector<const char*>>>& tables) {
        // The new document already has its first table, which is why the loop appends from the
        // second name on. The fixture keeps ownership, and the caller just borrows the pointer.
        DocumentRecord* doc = schema::DocCreate("map", 0);
        docs.push_back(doc);
        for (size_t n = 0; n < tables.size(); ++n) {
            TableRecord* t = n == 0 ? doc->tables[0] : schema::DocAppendTable(doc);
            std::snprintf(t->displayName, sizeof t->displayName, "%s", tables[n].first);
            const auto& names = tables[n].second;
            // The table's own field array is released before a new one takes its place. The new
            // array has one zeroed element beyond the count, so an empty name list still allocates
            // something and each record starts out blank.
            dfreeGFixed(t->fields);
            t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (names.size() + 1))));
            std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord) * (names.size() + 1));
            // The count leaves out the spare element, so the highest valid field number equals
            // names.size().
            t->fieldCount = static_cast<uint16_t>(names.size());
            for (size_t i = 0; i < names.size(); ++i)
                std::snprintf(t->fields[i].name, sizeof t->fields[i].name, "%s", names[i]);
        }
        return doc;
    }
    // Packs the rows into one string to compare: "k" for a match, "+" or "-" for mapped or not,
    // then source>target and a space. A matched, mapped row from A to B reads "k+A>B ", and a
    // mapped row with both texts empty reads "+> ".
    static std::string Describe(const std::vector<MappingRow>& rows) {
        std::string text;
        for (const MappingRow& r : rows)
            text += std::string(r.match ? "k" : "") + (r.mapped ? "+" : "-") + r.source + ">" + r.target + " ";
        return text;
    }
    std::vector<DocumentRecord*> docs;
};

// Five entries give three rows. The second entry drops out because its source field has a blank
// name, though its target CITY is valid, and the third because it has no id at all. The last one
// stays with an empty source text since its target Y still exists.
TEST_F(MappingModel, RowsShowTheEntriesThatHaveAField) {
    DocumentRecord* source = Doc({{"Src", {"Name", "", "Town"}}, {"Other", {"X"}}});
    DocumentRecord* target = Doc({{"People", {"NAME", "CITY"}}, {"Notes", {"Y"}}});
    FieldIdMapEntry entries[] = {
        {kEntryUsed | kEntryKey, F(1, 1), F(1, 1)},  // qualified: both documents have two tables
        {kEntryUsed, F(1, 2), F(1, 2)},              // a source field left out
        {0, kNoFieldId, kNoFieldId},                 // nothing on either side
        {0, F(1, 3), kNoFieldId},                    // no target
        {kEntryUsed, F(1, 9), F(2, 1)},              // a source id that no longer names a field
    };
    struct Case {
        uint8_t purpose;
        std::string rows;
    } cases[] = {
        {kPurposeImport, "k+Src.Name>NAME -Src.Town> +>Y "},
        {kPurposeViews, "k+Src.Name>People.NAME -Src.Town> +>Notes.Y "},
    };
    for (const Case& c : cases) {
        FieldIdMapEntry copy[5];
        // MappingRowsFromMap writes to the entries it is given, so each case works on its own
        // copy; otherwise the second case would start with the vanished id already cleared.
        std::memcpy(copy, entries, sizeof copy);
        const std::vector<MappingRow> rows = MappingRowsFromMap(source, target, c.purpose, copy, 5);
        EXPECT_EQ(Describe(rows), c.rows) << int(c.purpose);
        EXPECT_EQ(copy[4].sourceId, kNoFieldId) << "the vanished id is cleared in the entry";
        // An ASSERT, because the lines below index the rows and would read past the end of a
        // shorter vector.
        ASSERT_EQ(rows.size(), 3u);
        // A row marks a missing target with 0 but a missing source with kNoFieldId.
        // MappingMapFromRows turns the 0 back into kNoFieldId.
        EXPECT_EQ(rows[1].targetId, 0u) << "no target: item data 0";
        EXPECT_EQ(rows[2].sourceId, kNoFieldId);
    }
}

// A schema refresh shows the rows of the calculated and variable fields
// empty, their ids kept, so that OK keeps them.
TEST_F(MappingModel, RefreshKeepsPseudoTableRowsEmptyWithTheirIds) {
    DocumentRecord* source = Doc({{"T", {"A"}}});
    DocumentRecord* target = Doc({{"T", {"A"}}});
    for (DocumentRecord* d : {source, target}) {
        // The calculated fields live in a table of their own outside tables[], addressed by
        // kTableCalculated in place of a table number.
        TableRecord* t = d->calcTable;
        t->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
        std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord));
        std::strcpy(t->fields[0].name, "Total");
        t->fieldCount = 1;
    }
    FieldIdMapEntry entries[] = {{kEntryUsed, F(1, 1), F(1, 1)},
                                 {kEntryUsed, F(kTableCalculated, 1), F(kTableCalculated, 1)}};
    const std::vector<MappingRow> rows = MappingRowsFromMap(source, target, kPurposeRefresh, entries, 2);
    EXPECT_EQ(Describe(rows), "+A>A +> ");
    EXPECT_EQ(rows[1].sourceId, F(kTableCalculated, 1));
    EXPECT_EQ(rows[1].targetId, F(kTableCalculated, 1));
    // The round trip must give back the same entries: the ids come from the rows' id members, so
    // the empty texts of the second row lose nothing.
    FieldIdMapEntry back[2];
    EXPECT_EQ(MappingMapFromRows(rows, 1, back, 2), 0);
    EXPECT_EQ(std::memcmp(back, entries, sizeof back), 0);
}

TEST_F(MappingModel, OkWritesTheMapFromTheRows) {
    std::vector<MappingRow> rows(3);
    // The members are match, mapped, source text and id, then target text and id. Row 1 is a match
    // that is not mapped, and row 2 has no target.
    rows[0] = {true, true, "a", F(1, 1), "x", F(1, 2)};
    rows[1] = {true, false, "b", F(1, 2), "y", F(1, 1)};
    rows[2] = {false, false, "c", F(1, 3), "", 0};
    FieldIdMapEntry entries[4];
    // Filled with junk first, so that an entry the call leaves untouched shows up, above all the
    // fourth, which has no row.
    for (FieldIdMapEntry& e : entries) e = {7, 1, 1};
    EXPECT_EQ(MappingMapFromRows(rows, 1, entries, 4), 0) << "mode 1 keeps no match";
    EXPECT_EQ(entries[0].flags, kEntryUsed);
    // The result is the number of match rows written: rows 0 and 1 in mode 2, and 0 in mode 1,
    // where the match flag is dropped from the entries.
    EXPECT_EQ(MappingMapFromRows(rows, 2, entries, 4), 2);
    EXPECT_EQ(entries[0].flags, kEntryUsed | kEntryKey);
    EXPECT_EQ(entries[1].flags, kEntryKey) << "a match alone is written as it stands";
    EXPECT_EQ(entries[1].targetId, F(1, 1));
    EXPECT_EQ(entries[2].flags, 0u);
    EXPECT_EQ(entries[2].targetId, kNoFieldId) << "item data 0 is no field";
    EXPECT_EQ(entries[3].flags, 0u);
    EXPECT_EQ(entries[3].sourceId, kNoFieldId) << "an entry without a row comes back empty";
}

TEST(MappingRules, ModesOkLinesAndScrolling) {
    // Mode values 1, 2 and 4 belong to items 1, 2 and 3, and the other values tried fall back to
    // item 1. MappingRequestMode goes the other way, so item 3 gives 4 again.
    const uint32_t modes[][2] = {{1, 1}, {2, 2}, {4, 3}, {0, 1}, {3, 1}, {9, 1}};
    for (const auto& m : modes) EXPECT_EQ(MappingModeItem(m[0]), m[1]) << m[0];
    EXPECT_EQ(MappingRequestMode(1), 1u);
    EXPECT_EQ(MappingRequestMode(2), 2u);
    EXPECT_EQ(MappingRequestMode(3), 4u);
    // The first flag is needed even for item 1. The second matters for item 3, which is refused
    // without it.
    EXPECT_FALSE(MappingOkAllowed(false, true, 1));
    EXPECT_TRUE(MappingOkAllowed(true, false, 1));
    EXPECT_FALSE(MappingOkAllowed(true, false, 3));
    EXPECT_TRUE(MappingOkAllowed(true, true, 2));
    EXPECT_EQ(MappingPurpose(kMappingImport), kPurposeImport);
    EXPECT_EQ(MappingPurpose(kMappingViews), kPurposeViews);
    EXPECT_EQ(MappingPurpose(kMappingRefresh), kPurposeRefresh);
    EXPECT_EQ(MappingPurpose(0x60), kPurposeImport);
    EXPECT_EQ(MappingPurpose(0x18), 0);

    // The three numbers are the positions of the three lists. When the last two agree and the
    // first differs, both follow; when one alone is out of line, that one follows. With all three
    // different, as in 4, 2, 3, the mapped list is moved first.
    EXPECT_EQ(MappingLineUp(3, 3, 3), LineUp::kNothing);
    EXPECT_EQ(MappingLineUp(4, 3, 3), LineUp::kAllFollow);
    EXPECT_EQ(MappingLineUp(4, 4, 3), LineUp::kMatchFollows);
    EXPECT_EQ(MappingLineUp(4, 3, 4), LineUp::kMappedFollows);
    EXPECT_EQ(MappingLineUp(4, 2, 3), LineUp::kMappedFollows);

    struct Scroll {
        int code, position, thumb, expected;
    } scrolls[] = {
        {SB_LINEUP, 0, 0, 0},     {SB_LINEDOWN, 4, 0, 5},    {SB_LINEDOWN, 20, 0, 20}, {SB_PAGEDOWN, 7, 0, 10},
        {SB_PAGEUP, 12, 0, 5},    {SB_PAGEUP, 3, 0, 0},      {SB_THUMBTRACK, 0, 17, 17}, {SB_THUMBPOSITION, 0, 99, 20},
        {SB_TOP, 9, 0, 0},        {SB_BOTTOM, 9, 0, 20},     {SB_ENDSCROLL, 9, 0, 9},
    };
    for (const Scroll& s : scrolls)
        EXPECT_EQ(MappingScrollTo(s.code, s.position, s.thumb, 5, 20), s.expected) << s.code << " at " << s.position;
}

// The target list as a vector; each show is counted.
class VectorRows : public DragRows {
public:
    explicit VectorRows(std::vector<DragRow> rows) : rows(std::move(rows)) {}
    // at() throws on a row outside the list, so a stray index from the drag code fails the test
    // instead of touching other memory.
    DragRow Row(int row) const override { return rows.at(static_cast<size_t>(row)); }
    void Show(int row, const DragRow& shown) override { rows.at(static_cast<size_t>(row)) = shown; }
    std::string Texts() const {
        std::string text;
        for (const DragRow& r : rows) text += r.text + " ";
        return text;
    }
    std::vector<DragRow> rows;
};

// Row i gets the letter 'A' + i and the id F(1, i + 1), so the id a row should carry can be worked
// out from its text.
VectorRows SixRows() {
    std::vector<DragRow> rows;
    for (uint32_t i = 0; i < 6; ++i) rows.push_back({std::string(1, static_cast<char>('A' + i)), F(1, static_cast<uint16_t>(i + 1))});
    return VectorRows(rows);
}

TEST(MappingDrag, TheStartAndDropRowsExchangeTheirTargets) {
    struct Case {
        const char* what;
        int start;
        std::vector<int> over;
        int drop;
        bool exchanged;
        std::string after;
    } cases[] = {
        {"row 2 over 3 and 4 to row 5", 1, {2, 3, 4}, 4, true, "A E C D B F "},
        {"out and back to the start row", 1, {2, 3, 4, 3, 2, 1}, 1, false, "A B C D E F "},
        {"dropped outside the list: the hovered row", 0, {5}, -1, true, "F B C D E A "},
        {"dropped on a row never hovered", 2, {3}, 0, true, "C B A D E F "},
        {"dropped on the start row without hovering it", 2, {3}, 2, false, "A B C D E F "},
        {"no row hovered: nothing", 2, {}, 4, false, "A B C D E F "},
        {"the same row twice counts once", 3, {0, 0}, -1, true, "D B C A E F "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorRows rows = SixRows();
        DragState state;
        ASSERT_TRUE(DragBegin(&state, rows, c.start));
        for (int r : c.over) DragOver(&state, &rows, r);
        EXPECT_EQ(DragDrop(&state, &rows, c.drop), c.exchanged);
        EXPECT_EQ(rows.Texts(), c.after);
        EXPECT_EQ(state.start, -1);
        EXPECT_EQ(state.hovered, -1);
        // Text and id must travel together; a row showing E with the id of B would map the wrong
        // field.
        for (const DragRow& r : rows.rows) EXPECT_EQ(F(1, static_cast<uint16_t>(r.text[0] - 'A' + 1)), r.data);
    }
}

// Follows one drag through its intermediate displays, with a 200-character text in the dragged row
// to catch any fixed-size buffer on the way.
TEST(MappingDrag, WhileDraggingTheHoveredRowShowsTheDraggedOneAndACancelRestores) {
    VectorRows rows = SixRows();
    const std::string longName(200, 'q');
    rows.rows[1].text = longName;
    DragState state;
    EXPECT_FALSE(DragBegin(&state, rows, -1));
    EXPECT_FALSE(DragOver(&state, &rows, 2)) << "no drag started";
    ASSERT_TRUE(DragBegin(&state, rows, 1));
    EXPECT_TRUE(DragOver(&state, &rows, 4));
    EXPECT_EQ(rows.rows[4].text, longName) << "texts are kept whole";
    EXPECT_EQ(rows.rows[1].text, "E");
    EXPECT_FALSE(DragOver(&state, &rows, 4));
    // Leaving the list changes nothing on display, so row 4 goes on showing the dragged text until
    // another row is hovered.
    EXPECT_FALSE(DragOver(&state, &rows, -1));
    EXPECT_TRUE(DragOver(&state, &rows, 3));
    EXPECT_EQ(rows.rows[4].text, "E");
    EXPECT_EQ(rows.rows[3].text, longName);
    // Both rows involved get their own contents back, the start row and the one hovered last; row
    // 4 was already restored when the drag moved on to row 3.
    DragCancel(&state, &rows);
    EXPECT_EQ(rows.rows[1].text, longName);
    EXPECT_EQ(rows.rows[3].text, "D");
    EXPECT_EQ(state.start, -1);
    EXPECT_EQ(state.hovered, -1);
    EXPECT_FALSE(DragDrop(&state, &rows, 2)) << "the next drop after a cancel starts clean";
}

// One table of three records, or two tables of which the second fails.
class ThreeRecords : public PreviewSource {
public:
    explicit ThreeRecords(int tables = 1, bool secondFails = false) : tables(tables), secondFails(secondFails) {}
    int TableCount() override { return tables; }
    int Read(int table, PreviewRead how) override {
        // Logged before any outcome is decided, so failed reads count too. The letter is picked by
        // the enum's value, so "FNPL" must keep the order of PreviewRead: first, next, previous,
        // last.
        reads += std::to_string(table) + "FNPL"[static_cast<int>(how)];
        // Returns before the position moves. All tables share the one position, so a step over two
        // tables advances it once, through table 0.
        if (table == 1 && secondFails) return -1;
        int next = how == PreviewRead::kFirst ? 1 : how == PreviewRead::kLast ? 3 : how == PreviewRead::kNext ? at + 1 : at - 1;
        // Past an end the position stays put, so a read of the next record at 3 returns 1 and
        // leaves record 3 current.
        if (next < 1 || next > 3) return 1;
        at = next;
        return 0;
    }
    std::vector<std::string> Values(int table) override {
        return {"v" + std::to_string(at) + "t" + std::to_string(table), std::string(30, 'x')};
    }
    std::vector<std::pair<std::string, uint32_t>> Names() override { return {{"Name", F(1, 1)}, {"Notes", F(1, 2)}}; }
    int tables;
    bool secondFails;
    int at = 0;
    std::string reads;
};

// A "#" marks a row with nonzero data. The names carry field ids and get it, while record values
// do not.
std::string Shown(const PreviewView& view) {
    std::string text;
    for (const auto& [t, d] : view.rows) text += t + (d ? "#" : "") + " ";
    return text;
}

// Walks one state through all four commands. The fourth next finds no record and shows the last
// one again with atEnd set; from there next and last do nothing. Previous from record 1 returns to
// the names at position 0.
TEST(MappingPreview, NextFourTimesOverThreeRecordsThenBack) {
    ThreeRecords source;
    PreviewState state;
    state.maximum = 3;
    struct Step {
        PreviewCommand command;
        bool changed;
        std::string rows;
        long position;
        bool atNames, atEnd, keepTop;
    } steps[] = {
        {PreviewCommand::kNames, false, "", 0, true, false, false},
        {PreviewCommand::kPrevious, false, "", 0, true, false, false},
        {PreviewCommand::kNext, true, "v1t0 xxxxxxxxxx... ", 1, false, false, true},
        {PreviewCommand::kNext, true, "v2t0 xxxxxxxxxx... ", 2, false, false, true},
        {PreviewCommand::kNext, true, "v3t0 xxxxxxxxxx... ", 3, false, false, true},
        {PreviewCommand::kNext, true, "v3t0 xxxxxxxxxx... ", 3, false, true, false},
        {PreviewCommand::kNext, false, "", 3, false, true, false},
        {PreviewCommand::kLast, false, "", 3, false, true, false},
        {PreviewCommand::kPrevious, true, "v2t0 xxxxxxxxxx... ", 2, false, false, true},
        {PreviewCommand::kPrevious, true, "v1t0 xxxxxxxxxx... ", 1, false, false, true},
        {PreviewCommand::kPrevious, true, "Name# Notes# ", 0, true, false, false},
        {PreviewCommand::kLast, true, "v3t0 xxxxxxxxxx... ", 3, false, true, false},
        {PreviewCommand::kNames, true, "Name# Notes# ", 0, true, false, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        // At width 10 the 30 x's are cut to ten and dots, while "v1t0" is short enough to stay
        // whole.
        const PreviewView view = PreviewStep(&state, s.command, &source, 10);
        EXPECT_EQ(view.changed, s.changed);
        EXPECT_EQ(Shown(view), s.rows);
        EXPECT_EQ(state.position, s.position);
        EXPECT_EQ(state.atNames, s.atNames);
        EXPECT_EQ(state.atEnd, s.atEnd);
        // An unchanged view has nothing to draw, so its keepTop and counter are left out of the
        // check.
        if (view.changed) {
            EXPECT_EQ(view.keepTop, s.keepTop);
            EXPECT_TRUE(view.counter);
        }
    }
    // Nine reads for thirteen steps. The fourth next costs two, 0N failing and 0L fetching the
    // last record again; the steps that change nothing and the one going to the names with kNames
    // read nothing.
    EXPECT_EQ(source.reads, "0F0N0N0N0L0P0P0P0L");
}

TEST(MappingPreview, AFailedTableGivesNoValuesAndAnUnknownCountNoCounter) {
    ThreeRecords source(2, true);
    PreviewState state;
    PreviewView view = PreviewStep(&state, PreviewCommand::kNext, &source, 252);
    EXPECT_EQ(Shown(view), "v1t0 " + std::string(30, 'x') + " ");
    EXPECT_FALSE(view.counter) << "the maximum is unknown";
    EXPECT_EQ(state.position, 1) << "the position moves all the same";
    // Table 0 stands at record 1, so its previous read returns 1, and the view falls back to the
    // names.
    view = PreviewStep(&state, PreviewCommand::kPrevious, &source, 252);
    EXPECT_TRUE(state.atNames) << "a failed previous read goes back to the names";
    EXPECT_EQ(Shown(view), "Name# Notes# ");
}

TEST(MappingPreview, ValuesAreCutToTheColumnWidth) {
    EXPECT_EQ(PreviewCutWidth(6, 120, 6), 30);
    // 252 is the upper limit because the three dots added by PreviewCut bring it to 255. A zero
    // third argument gives this limit as well.
    EXPECT_EQ(PreviewCutWidth(8, 4000, 6), 252) << "the cut text stays within 255 characters";
    EXPECT_EQ(PreviewCutWidth(8, 100, 0), 252);
    EXPECT_EQ(PreviewCut("abcd", 5), "abcd");
    EXPECT_EQ(PreviewCut("abcde", 5), "abcde...") << "a text as long as the width is cut too";
    EXPECT_EQ(PreviewCut("abcdefgh", 5), "abcde...");
    EXPECT_EQ(PreviewCut(std::string(300, 'z'), 252).size(), 255u);
}

}  // namespace

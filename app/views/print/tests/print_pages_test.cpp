// What a print job asks of a view: the records or pages of the job's range,
// the current record, the pages of a multi-page form and the copies; and
// how many records of a list layout one printed page holds.
#include <gtest/gtest.h>

#include <vector>

#include "document_records.h"
#include "page_printing.h"
#include "pane/fonts.h"
#include "render_pages.h"
#include "print_refresh.h"
#include "qengine.h"
#include "view_context.h"

namespace {

using views::LayoutRecord;
using views::LRect;
using views::PartRecord;

// The rectangles below are built from multiples of this unit, and the expected record counts come
// from ratios of heights, such as nine inches of room over two inches of body.
constexpr int32_t kInch = 23040;

// Only the kind and the page count are set; the other fields keep the defaults of LayoutRecord.
// Callers that need another kind overwrite it afterwards.
LayoutRecord FormOf(uint16_t pages) {
    LayoutRecord l;
    l.kind = views::kKindForm;
    l.pageCount = pages;
    return l;
}

// Rich text names faces by their place in the face table: only an exact
// name finds one; none found is face 0.
TEST(PublishFaces, OnlyTheExactNameFindsAFace) {
    // The face table is shared by the whole process, so it is emptied first: the places expected
    // below hold only if these three faces get 0, 1 and 2 in the order they are added.
    views::FontFreeAll();
    ASSERT_TRUE(views::FontAddFace("Serif Book", 0, 0));
    ASSERT_TRUE(views::FontAddFace("Mono", 0, 0));
    ASSERT_TRUE(views::FontAddFace("mono", 0, 0));
    const struct {
        const char* name;
        // A 0 can mean two things: "Serif Book" really sits at place 0, while "MONO", "Serif", the
        // empty name and null are not found and fall back to it. Mono and mono, at 1 and 2, prove
        // that case counts.
        int wanted;
    } cases[] = {{"Mono", 1}, {"mono", 2}, {"MONO", 0}, {"Serif Book", 0}, {"Serif", 0}, {"", 0}, {nullptr, 0}};
    for (const auto& c : cases) EXPECT_EQ(views::PublishFindFace(c.name), c.wanted) << (c.name ? c.name : "null");
    views::FontFreeAll();
}

TEST(ViewPrintRange, TheJobsChoiceBecomesRecordsFormPagesAndCopies) {
    const struct {
        const char* what;
        uint16_t kind;
        uint16_t formPages;
        // Neither flag set means all records. The first flag asks for the selection, the second
        // for the range given by the two numbers; kinds other than a form read the same flags
        // differently.
        app::PrintJobRange job;
        // Both 0 means no form pages were chosen, so all are printed. Otherwise the end is cut at
        // the form's page count: 2 to 9 of 3 pages gives 2 to 3, but 3 to 4 of 2 pages starts
        // beyond the form and gives 1 to 2.
        int firstFormPage, lastFormPage, copies;
        // Ordered as from, to, first and last form page, copies, blank. A from and to of 0 stand
        // for the current record, and blank is written out only in the rows that expect it to be
        // true.
        views::ViewPrintRange expected;
    } cases[] = {
        {"all records", views::kKindForm, 1, {}, 0, 0, 0, {1, views::kPrintAllPages, 1, 1, 1}},
        {"records 2 to 3", views::kKindForm, 1, {false, true, 2, 3}, 0, 0, 1, {2, 3, 1, 1, 1}},
        {"a reversed range prints its first", views::kKindForm, 1, {false, true, 4, 2}, 0, 0, 1, {4, 4, 1, 1, 1}},
        {"from 0 counts from 1", views::kKindForm, 1, {false, true, 0, 2}, 0, 0, 1, {1, 2, 1, 1, 1}},
        {"the current record", views::kKindForm, 1, {true, false, 0, 0}, 0, 0, 2, {0, 0, 1, 1, 2}},
        {"a report's selection is the blank record", views::kKindReport, 1, {true, false, 0, 0}, 0, 0, 1,
         {1, views::kPrintAllPages, 1, 1, 1, true}},
        {"a report's page button is the current record", views::kKindReport, 1, {false, true, 2, 3}, 0, 0, 1,
         {0, 0, 1, 1, 1}},
        {"labels read the buttons as a report", views::kKindLabels, 1, {true, false, 0, 0}, 0, 0, 2,
         {1, views::kPrintAllPages, 1, 1, 2, true}},
        {"a form letter's page button is the current record", views::kKindFormLetter, 1, {false, true, 1, 1}, 0, 0, 1,
         {0, 0, 1, 1, 1}},
        {"a form letter's selection is the blank record", views::kKindFormLetter, 1, {true, false, 0, 0}, 0, 0, 1,
         {1, views::kPrintAllPages, 1, 1, 1, true}},
        {"form pages 2 to 3 of 4", views::kKindForm, 4, {}, 2, 3, 1, {1, views::kPrintAllPages, 2, 3, 1}},
        {"form pages cut at the page count", views::kKindForm, 3, {}, 2, 9, 1, {1, views::kPrintAllPages, 2, 3, 1}},
        {"form pages beyond the form: all", views::kKindForm, 2, {}, 3, 4, 1, {1, views::kPrintAllPages, 1, 2, 1}},
        {"no form pages kept: all", views::kKindForm, 5, {}, 0, 0, 1, {1, views::kPrintAllPages, 1, 5, 1}},
        {"copies below one print once", views::kKindForm, 1, {}, 0, 0, -3, {1, views::kPrintAllPages, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        LayoutRecord l = FormOf(c.formPages);
        // FormOf always makes a form, so the kind of the row has to be set after it.
        l.kind = c.kind;
        const views::ViewPrintRange r = views::ViewPrintRangeFor(c.job, l, c.firstFormPage, c.lastFormPage, c.copies);
        EXPECT_EQ(r.from, c.expected.from) << c.what;
        EXPECT_EQ(r.to, c.expected.to) << c.what;
        EXPECT_EQ(r.firstFormPage, c.expected.firstFormPage) << c.what;
        EXPECT_EQ(r.lastFormPage, c.expected.lastFormPage) << c.what;
        EXPECT_EQ(r.copies, c.expected.copies) << c.what;
        EXPECT_EQ(r.blank, c.expected.blank) << c.what;
    }
}

// The count is the room from the body's top down to the footer's top, divided by the body's height
// and rounded down, but at least one. With a footer at 11 inches and a body from 1 to 2 inches,
// that is 10 / 1 = 10.
TEST(ViewPrintRecordsPerPage, TheBodyFillsTheRoomAboveTheFooter) {
    const struct {
        const char* what;
        LRect body;
        // An empty rectangle means no footer, and the content's bottom then ends the room: (10 -
        // 1) / 2 leaves 4 whole records.
        LRect footer;
        LRect content;
        int32_t expected;
    } cases[] = {
        {"ten inch of room, one inch records", {0, kInch, 100, 2 * kInch}, {0, 11 * kInch, 100, 12 * kInch},
         {0, 0, 100, 12 * kInch}, 10},
        {"without a footer the content's bottom", {0, kInch, 100, 3 * kInch}, {}, {0, 0, 100, 10 * kInch}, 4},
        {"room for part of a record stays empty", {0, 0, 100, 3 * kInch}, {}, {0, 0, 100, 8 * kInch}, 2},
        {"a body taller than the room: one", {0, kInch, 100, 20 * kInch}, {}, {0, 0, 100, 10 * kInch}, 1},
        {"a body without height: one", {0, kInch, 100, kInch}, {}, {0, 0, 100, 10 * kInch}, 1},
    };
    for (const auto& c : cases) {
        PartRecord root;
        root.kind = 0x8;   // a panel with a plain rectangle
        root.rect = c.body;
        LayoutRecord l;
        l.kind = views::kKindReport;
        // The layout only points at the root part, so root must live as long as l is used; both
        // last for one pass of the loop.
        l.root = &root;
        l.areas[1] = c.footer;
        l.content = c.content;
        // The page is taller than the content in the rows without a footer, so a count taken from
        // the page's height would fail there.
        l.page = LRect{0, 0, 100, 12 * kInch};
        EXPECT_EQ(views::ViewPrintRecordsPerPage(l), c.expected) << c.what;
    }
    // A default layout has no root part to measure, and the answer is still one, not zero.
    LayoutRecord none;
    EXPECT_EQ(views::ViewPrintRecordsPerPage(none), 1) << "no body";
}

TEST(ViewPrintRecordsPerPage, MailingLabelsFillTheirColumns) {
    const struct {
        const char* what;
        uint16_t kind;
        // This counts the columns added to the first: 2 gives three across and 0 gives one. 12
        // would give 13 and is held to 10. Only labels use it; the report with 2 stays at one
        // column.
        uint16_t repeatColumns;
        int columns;
        int32_t perPage;
    } cases[] = {
        {"labels three across", views::kKindLabels, 2, 3, 30},
        {"labels in one column", views::kKindLabels, 0, 1, 10},
        {"a report keeps one column", views::kKindReport, 2, 1, 10},
        {"at most ten columns", views::kKindLabels, 12, 10, 100},
    };
    for (const auto& c : cases) {
        PartRecord root;
        root.kind = 0x8;
        root.rect = LRect{0, kInch, 100, 2 * kInch};
        LayoutRecord l;
        l.kind = c.kind;
        l.root = &root;
        l.repeatColumns = c.repeatColumns;
        // No footer is set, so the room runs from 1 to 11 inches and holds ten one-inch rows. Ten
        // rows times three columns make the 30 of the first case.
        l.content = LRect{0, 0, 100, 11 * kInch};
        l.page = LRect{0, 0, 100, 12 * kInch};
        EXPECT_EQ(views::ViewPrintColumns(l), c.columns) << c.what;
        EXPECT_EQ(views::ViewPrintRecordsPerPage(l), c.perPage) << c.what;
    }
}

// After printing, a document with SQL tables runs its view's find twice
// while the engine has SQL tables open: with the drivers told printing is
// done, then as usual.
std::vector<int> doneDuringRuns;
// Takes the place of the view's find and notes the value of the global doneprint at the moment of
// each call. The list is at file level because a plain function pointer carries no state of its
// own.
int RecordRun() {
    doneDuringRuns.push_back(doneprint);
    return 0;
}

TEST(ViewRunFindTwiceAfterPrint, OnlyDocumentsWithSqlTablesFindAgain) {
    // Writable arrays, because queryText is a plain char pointer and a string literal does not
    // convert to one.
    char query[] = "SELECT * FROM PEOPLE";
    char empty[] = "";
    TableRecord table{};
    TableRecord* tables[] = {&table};
    DocumentRecord doc{};
    doc.tables = tables;
    doc.tableCount = 1;
    const struct {
        const char* what;
        int openSqlTables;
        char* queryText;
        bool withDocument;
        // The doneprint value seen by each run, in order: 1 in the first and 0 in the second. Each
        // row with an empty list breaks one condition of the first row, so a find that runs anyway
        // points to that condition.
        std::vector<int> runs;
    } cases[] = {
        {"a query table with SQL tables open", 1, query, true, {1, 0}},
        {"no SQL table open", 0, query, true, {}},
        {"no query table", 2, nullptr, true, {}},
        {"an empty statement", 2, empty, true, {}},
        {"no document", 1, query, false, {}},
    };
    for (const auto& c : cases) {
        // The list outlives each row, so runs noted for the previous one must go first.
        doneDuringRuns.clear();
        sqltable = c.openSqlTables;
        table.queryText = c.queryText;
        app::CurrentView().document = c.withDocument ? &doc : nullptr;
        // The return value is the number of finds run: 2 or 0 in these rows.
        EXPECT_EQ(views::ViewRunFindTwiceAfterPrint(&RecordRun), static_cast<int>(c.runs.size())) << c.what;
        EXPECT_EQ(doneDuringRuns, c.runs) << c.what;
        // The flag has to be back at 0 whether or not a find ran.
        EXPECT_EQ(doneprint, 0) << c.what;
    }
    // The table count and the current view are global, while doc and its table end with this test,
    // so both globals are put back to keep later tests from seeing them.
    sqltable = 0;
    app::CurrentView() = app::CurrentViewContext{};
}

}  // namespace

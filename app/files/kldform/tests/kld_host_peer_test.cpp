// The host's whole chain: kldhost serves a saved query over its SQLite
// catalogue and a report form; lqkld in the program's engine runs the query
// (the document's rows) and fetches the form, whose &REGION the driver's
// own variables dialog asks for; the form is imported into the document's
// view, printed to the "PDF file" printer and read back by pdftotext. Every
// region's total and the grand total are those sqlite3 computes with GROUP
// BY over the catalogue's rows.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "display_format.h"
#include "crosstab_pivot.h"
#include "kld_crosstab_cells.h"
#include "kld_crosstab_view.h"
#include "kld_edit_formats.h"
#include "kld_host_fixture.h"
#include "kld_import.h"
#include "summary_values.h"
#include "view_value_tables.h"

namespace {

using namespace kldhost_test;

// Where `word` stands on its own (no digit or letter beside it) from
// `from` on; npos when nowhere.
size_t FindWord(const std::string& text, const std::string& word, size_t from) {
    const auto apart = [&](size_t i) { return i >= text.size() || !std::isalnum(static_cast<unsigned char>(text[i])); };
    for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1))
        if ((at == 0 || apart(at - 1)) && apart(at + word.size())) return at;
    return std::string::npos;
}

TEST_F(KldHostPeer, TheFetchedFormPrintsEveryRegionsTotalAsSqlitesGroupBy) {
    OpenQueryDocument("SALES_ROWS");
    if (HasFatalFailure()) return;
    const std::string form = FetchForm("SALES_REPORT");
    ASSERT_FALSE(form.empty());
    ASSERT_TRUE(fs::exists(form));
    AnswerVariables("all regions");
    ASSERT_EQ(kldimport::ImportKldFormIntoCurrentView(form.c_str(), settings_), 0)
        << ::testing::PrintToString(messages);
    EXPECT_FALSE(fs::exists(form)) << "the form file goes once its view stands";
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind & 0xFF, views::kKindReport);
    EXPECT_TRUE(view_->mode & views::kViewModeDesign) << "shown in design mode";

    ASSERT_EQ(app::ViewSwitchMode(app::kModeData, true), 1);
    app::ViewPrepareBrowse();
    ASSERT_NE(browse::CurrentRow(), nullptr);
    uint32_t region = 0x00010001;
    ASSERT_EQ(sorts::SortViewByFields(&region, 1, 1, 0, 0), 1);
    const std::string text = PrintedText();
    ASSERT_FALSE(text.empty()) << "nothing printed";

    EXPECT_NE(text.find("Sales by region"), std::string::npos) << text;
    EXPECT_NE(text.find("Sales of all regions"), std::string::npos) << "the variable's answer\n" << text;
    for (const char* heading : {"REGION", "REP", "AMOUNT"})
        EXPECT_NE(text.find(heading), std::string::npos) << heading << "\n" << text;
    // The footer's date whole, as the short date format prints today.
    char today[64] = {};
    ASSERT_GT(records::FmtFormatToday(today, sizeof today, kldimport::FmtLocaleShortDate(doc_)), 0);
    EXPECT_NE(FindWord(text, today, 0), std::string::npos) << today << "\n" << text;
    const std::vector<std::string> groups =
        Sqlite("SELECT region, SUM(amount) FROM sales GROUP BY region ORDER BY region;");
    ASSERT_EQ(groups.size(), 4u);
    const std::vector<std::string> grand = Sqlite("SELECT SUM(amount) FROM sales;");
    ASSERT_EQ(grand.size(), 1u);
    // Each region heads its run and its total follows the run, before the
    // next region; the grand total comes last.
    size_t at = 0;
    for (const std::string& row : groups) {
        const std::string name = row.substr(0, row.find('|')), total = row.substr(row.find('|') + 1);
        const size_t heading = FindWord(text, name, at);
        ASSERT_NE(heading, std::string::npos) << name << " after " << at << "\n" << text;
        const size_t sum = FindWord(text, total, heading + name.size());
        ASSERT_NE(sum, std::string::npos) << name << "'s total " << total << "\n" << text;
        at = sum + total.size();
    }
    EXPECT_NE(FindWord(text, grand[0], at), std::string::npos) << "the grand total " << grand[0] << " last\n" << text;
}

// Runs after the test above in this program: that test's settings and
// temporary folders are gone, yet a new sign-in fetches the form again.
// The host client once kept its result folder for the whole process, so
// every request after the folder went failed (-7019).
TEST_F(KldHostPeer, AFormIsFetchedAgainAfterAnEarlierSessionsFoldersAreGone) {
    const std::string form = FetchForm("SALES_REPORT");
    ASSERT_FALSE(form.empty()) << ::testing::PrintToString(messages);
    EXPECT_TRUE(fs::exists(form));
    fs::remove(form);
}

// The host's crosstab form over its saved query's rows (regions down,
// quarters across, amounts summed, totals): the view is a crosstab in design
// mode, and its cells and totals, read through the view's value tables, are
// sqlite3's pivot (SUM with CASE) of the host's own table.
TEST_F(KldHostPeer, TheFetchedCrosstabsCellsAreSqlitesPivot) {
    OpenQueryDocument("SALES_QUARTERS");
    if (HasFatalFailure()) return;
    const std::string form = FetchForm("SALES_PIVOT");
    ASSERT_FALSE(form.empty()) << ::testing::PrintToString(messages);
    ASSERT_EQ(kldimport::ImportKldFormIntoCurrentView(form.c_str(), settings_), 0)
        << ::testing::PrintToString(messages);
    EXPECT_TRUE(view_->mode & views::kViewModeDesign) << "shown in design mode";
    const grid::GridSpec* definition = kldimport::KldCrosstabDefinition(static_cast<views::LayoutRecord*>(app::CurrentView().layout));
    ASSERT_NE(definition, nullptr) << "a crosstab view";
    foundsets::ViewDataState* state = foundsets::ViewDataStateOf(view_);
    ASSERT_NE(state, nullptr);
    kldimport::CrosstabCellTables tables;
    ASSERT_TRUE(kldimport::CrosstabMakeCellTables(*definition, foundsets::SumMapsOf(state), &tables));
    ASSERT_NE(tables.rowTotals, nullptr) << "the form asks for totals";
    ASSERT_EQ(foundsets::SumBuildViewValueTables(state), 0);

    const std::vector<std::string> quarters = Sqlite("SELECT DISTINCT quarter FROM sales ORDER BY quarter");
    ASSERT_EQ(quarters.size(), 3u);
    ASSERT_EQ(kldpivot::AcrossValues(tables), quarters);
    const std::vector<std::string> wanted =
        Sqlite(kldpivot::PivotQuery("sales", "region", "quarter", "amount", quarters));
    ASSERT_EQ(wanted.size(), 5u) << "four regions and the totals";
    EXPECT_EQ(kldpivot::OurLines(tables), wanted);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

}  // namespace

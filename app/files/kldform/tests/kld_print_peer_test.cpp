// A host report form over PEOPLE.DBF (20 records written by python3-dbf,
// runs of four of one city) imported into a view window through the real
// engine and dBASE plug-in, printed to the "PDF file" printer and read back
// by pdftotext: every city's break value and its total, and the grand
// total, are the ones sqlite3 computes with GROUP BY over the records
// python3-dbfread reads.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browse_install.h"
#include "current_record.h"
#include "document_fields.h"
#include "table_object.h"
#include "edit_snapshot.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "find_services.h"
#include "form_samples.h"
#include "found_set_binding.h"
#include "found_set_services.h"
#include "joins.h"
#include "grid_definition.h"
#include "crosstab_pivot.h"
#include "kld_crosstab_cells.h"
#include "kld_crosstab_view.h"
#include "kld_import.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "linked_engine.h"
#include "locale_settings.h"
#include "objects_install.h"
#include "open_document.h"
#include "page_printing.h"
#include "print_layout.h"
#include "pane/fonts.h"
#include "pane/view_pane.h"
#include "people_dbf_fixture.h"
#include "people_report_form.h"
#include "platform/testing/debian_python.h"
#include "platform/win_commdlg.h"
#include "platform/win_module.h"
#include "platform/win_print.h"
#include "print_fixture.h"
#include "print_view.h"
#include "program_engine.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "shapes/install.h"
#include "sort_view.h"
#include "summary_values.h"
#include "shapes/text_operations.h"
#include "table_open.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"
#include "view_helpers.h"
#include "view_modes.h"
#include "view_value_tables.h"
#include "vlmrexpr.h"

namespace {

namespace fs = std::filesystem;
using debian_python::kPython;
using namespace kldform_samples;
using platform::DialogStep;
using print_test::RunCommand;

constexpr int kSaveName = 1152;

// python3-dbfread's records as SQL rows for sqlite3.
constexpr char kRows[] = R"(
import sys
from dbfread import DBF
print('CREATE TABLE people(id INTEGER, city TEXT, age INTEGER);')
for r in DBF(sys.argv[1], encoding='cp437'):
    print("INSERT INTO people VALUES(%d, '%s', %d);" % (r['ID'], r['CITY'].strip(), r['AGE']))
)";

class KldPrintPeer : public print_test::PeopleDbfFixture {
protected:
    static void SetUpTestSuite() {
        StartPeopleSuite("kldprint", {"pdftotext -v", "sqlite3 -version"});
        if (!havePeers_) return;
        std::ofstream(folder_ + "/rows.py") << kRows;
        exprStatus_ = ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings_, &callbacks_, 1, "EN");
    }
    static void TearDownTestSuite() {
        if (exprStatus_ == 0) ExprExit();
        StopPeopleSuite();
    }

    void SetUp() override {
        if (!havePeers_) GTEST_SKIP() << "python3-dbf, python3-dbfread, poppler-utils or sqlite3 is missing";
        ASSERT_EQ(exprStatus_, 0);
        AttachPeople();
    }
    void InstallMoreServices() override {
        app::LocaleLoadSettings(settings_);
        app::LoadTextKeywords(&app::App().textKeywords);
        // The texts of headings, footings and bands, as in the program.
        views::InstallShapeObjects();
        objects::InstallObjects();
        // Crosstab views: the table object, and the grids asking the
        // current view's document about its fields.
        gridtable::InstallTableObject();
        grid::InstallDocumentFieldServices([] { return static_cast<const ExpressionSettingsRecord*>(settings_); });
    }
    void TearDown() override {
        DetachPeople();
        grid::InstallDocumentFieldServices(nullptr, nullptr);
        views::InstallTextObjectOps(nullptr);
        app::LocaleReset();
        PrintFixture::TearDown();
    }

    // A view window over all records, current, showing the document's
    // default form until the import replaces it.
    void OpenWindow() {
        HGLOBAL form = views::ViewCreateLayoutFromFields(doc_, views::kKindForm, nullptr, "PEOPLE");
        ASSERT_NE(form, nullptr);
        OpenPeopleWindow("KldPrintOwner", form);
    }

    // sqlite3's answer to `query` over python3-dbfread's records, one line
    // a row ("|" between columns).
    static std::vector<std::string> Sqlite(const std::string& query) {
        const std::string script = folder_ + "/people.sql";
        const std::string rows = RunCommand(std::string(kPython) + " " + folder_ + "/rows.py " + folder_ + "/PEOPLE.DBF");
        std::ofstream(script) << rows << query << "\n";
        std::vector<std::string> lines;
        std::stringstream in(RunCommand("sqlite3 :memory: < '" + script + "'"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

    static inline int exprStatus_ = -1;
    static inline ExpressionSettingsRecord* settings_ = nullptr;
    static inline ExpressionCallbackTable* callbacks_ = nullptr;
};

// The crosstab host form: CITY down, AGE across, ID summed, with totals;
// its path.
std::string WriteCrosstabForm(const std::string& folder) {
    const std::string form = folder + "/pivot.kld";
    std::ofstream out(form);
    out << TableLine(1110, 4, 11) << "\n";
    for (const ColumnSample& c : {Column("NUMERIC", "ID", 1, 4, "SUM"), Column("CHAR", "NAME", 2, 20, "OMIT"),
                                  Column("CHAR", "CITY", 3, 15, "GROUP"), Column("NUMERIC", "AGE", 4, 3, "ACROSS")})
        out << ColumnRow(c) << "\n";
    out << ValueLine(1506, "YES") << "\n";
    return form;
}

// Where `word` stands on its own (no digit or letter beside it) from
// `from` on; npos when nowhere.
size_t FindWord(const std::string& text, const std::string& word, size_t from) {
    const auto apart = [&](size_t i) { return i >= text.size() || !std::isalnum(static_cast<unsigned char>(text[i])); };
    for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1))
        if ((at == 0 || apart(at - 1)) && apart(at + word.size())) return at;
    return std::string::npos;
}

// Each city of `groups` ("city|total", in the order printed) heads its run
// and its total follows the run, before the next city; the grand total
// comes last.
void ExpectRunsAndTotals(const std::string& text, const std::vector<std::string>& groups, const std::string& grand) {
    EXPECT_NE(text.find("People by city"), std::string::npos) << text;
    size_t at = 0;
    for (const std::string& row : groups) {
        const std::string city = row.substr(0, row.find('|')), total = row.substr(row.find('|') + 1);
        const size_t heading = text.find(city, at);
        ASSERT_NE(heading, std::string::npos) << city << " after " << at << "\n" << text;
        const size_t sum = FindWord(text, total, heading + city.size());
        ASSERT_NE(sum, std::string::npos) << city << "'s total " << total << "\n" << text;
        at = sum + total.size();
    }
    EXPECT_NE(FindWord(text, grand, at), std::string::npos) << "the grand total " << grand << " last\n" << text;
}

TEST_F(KldPrintPeer, EveryCitysTotalAndTheGrandTotalAreSqlitesGroupBy) {
    const std::string form = WriteReportForm(root + "/data");
    OpenWindow();
    ASSERT_EQ(kldimport::ImportKldFormIntoCurrentView(form.c_str(), settings_), 0) << ::testing::PrintToString(messages);
    EXPECT_FALSE(fs::exists(form)) << "the form file goes once its view stands";
    auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->kind & 0xFF, views::kKindReport);
    EXPECT_TRUE(view_->mode & views::kViewModeDesign) << "shown in design mode";

    ASSERT_EQ(app::ViewSwitchMode(app::kModeData, true), 1);
    app::ViewPrepareBrowse();
    ASSERT_NE(browse::CurrentRow(), nullptr);
    // The records in the order of the break field, as a report is read.
    uint32_t city = 0x00010003;
    ASSERT_EQ(sorts::SortViewByFields(&city, 1, 1, 0, 0), 1);
    const std::string file = root + "/out/report.pdf";
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kSaveName, file), DialogStep::Press(IDOK)});
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    const std::string text = RunCommand("pdftotext -layout '" + file + "' - 2>/dev/null");
    ASSERT_FALSE(text.empty()) << "nothing printed";

    const std::vector<std::string> groups =
        Sqlite("SELECT city, SUM(age) FROM people GROUP BY city ORDER BY city;");
    ASSERT_EQ(groups.size(), 5u);
    const std::vector<std::string> grand = Sqlite("SELECT SUM(age) FROM people;");
    ASSERT_EQ(grand.size(), 1u);
    ExpectRunsAndTotals(text, groups, grand[0]);
}

// No find and no sort: the report over every record in the table's order
// (the cities come in runs there) totals each run and the whole table.
TEST_F(KldPrintPeer, AReportOverAllRecordsTotalsWithoutAFindOrSort) {
    const std::string form = WriteReportForm(root + "/data");
    OpenWindow();
    ASSERT_EQ(kldimport::ImportKldFormIntoCurrentView(form.c_str(), settings_), 0) << ::testing::PrintToString(messages);
    ASSERT_EQ(app::ViewSwitchMode(app::kModeData, true), 1);
    app::ViewPrepareBrowse();
    ASSERT_NE(browse::CurrentRow(), nullptr);
    const std::string file = root + "/out/whole.pdf";
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kSaveName, file), DialogStep::Press(IDOK)});
    ASSERT_EQ(app::PrintView(pane_, app::kPrintNoDialog, nullptr), 1);
    const std::string text = RunCommand("pdftotext -layout '" + file + "' - 2>/dev/null");
    ASSERT_FALSE(text.empty()) << "nothing printed";

    const std::vector<std::string> groups =
        Sqlite("SELECT city, SUM(age) FROM people GROUP BY city ORDER BY MIN(id);");
    ASSERT_EQ(groups.size(), 5u);
    const std::vector<std::string> grand = Sqlite("SELECT SUM(age) FROM people;");
    ASSERT_EQ(grand.size(), 1u);
    ExpectRunsAndTotals(text, groups, grand[0]);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

// A crosstab host form over the same records: the crosstab view's cells,
// each city's and each age's total and the grand total, read through the
// view's value tables, are sqlite3's pivot (SUM with CASE) of the records
// python3-dbfread reads; a cell no record falls in stays empty, as sqlite3's
// NULL does.
TEST_F(KldPrintPeer, CrosstabCellsAreSqlitesPivot) {
    const std::string form = WriteCrosstabForm(root + "/data");
    OpenWindow();
    ASSERT_EQ(kldimport::ImportKldFormIntoCurrentView(form.c_str(), settings_), 0) << ::testing::PrintToString(messages);
    EXPECT_TRUE(view_->mode & views::kViewModeDesign) << "shown in design mode";
    const grid::GridSpec* definition = kldimport::KldCrosstabDefinition(static_cast<views::LayoutRecord*>(app::CurrentView().layout));
    ASSERT_NE(definition, nullptr) << "a crosstab view";

    foundsets::ViewDataState* state = foundsets::ViewDataStateOf(view_);
    ASSERT_NE(state, nullptr);
    kldimport::CrosstabCellTables tables;
    ASSERT_TRUE(kldimport::CrosstabMakeCellTables(*definition, foundsets::SumMapsOf(state), &tables));
    const uint32_t id = 0x00010001, city = 0x00010003, age = 0x00010004;
    EXPECT_EQ(tables.cells->keyFields, (std::vector<uint32_t>{city, age})) << "the grouping column down, AGE across";
    EXPECT_EQ(tables.cells->valueFields, std::vector<uint32_t>{id});
    ASSERT_NE(tables.rowTotals, nullptr) << "the form asks for totals";
    ASSERT_EQ(foundsets::SumBuildViewValueTables(state), 0);

    const std::vector<std::string> ages = Sqlite("SELECT DISTINCT age FROM people ORDER BY age;");
    ASSERT_EQ(kldpivot::AcrossValues(tables), ages);
    const std::vector<std::string> ours = kldpivot::OurLines(tables);
    EXPECT_EQ(ours, Sqlite(kldpivot::PivotQuery("people", "city", "age", "id", ages)));
    EXPECT_EQ(ours.size(), 6u) << "five cities and the totals";
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

}  // namespace

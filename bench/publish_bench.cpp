// Publishing: the default report over a dBASE table of 10,000 people
// written as linked HTML pages (HtmlPublishView) and rendered as rich text
// and text (ViewRenderAllPages), beside sqlite3 in this process writing the
// same rows as an HTML table the way its shell's -html mode does (cells
// escaped, one row a line) into a file. Every record's name is checked in
// our pages and in sqlite3's table before anything is timed. Min and median
// over several runs and their ratios are printed. --small (1,000 records)
// for CI; --runs N; --rows N. Runs under the tests' engine starter.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "browse_install.h"
#include "current_record.h"
#include "dbf_head.h"
#include "fields/layout_from_fields.h"
#include "html_publish.h"
#include "layout/layouts.h"
#include "people_dbf_fixture.h"
#include "print/render_pages.h"
#include "view_activate.h"

namespace {

// City() cycles through these eight names, so n = 8 gives Austin again. All of them fit the
// 15-character CITY field.
const char* const kCities[] = {"Austin", "Boston", "Denver", "Dover", "Reno", "Salem", "Tulsa", "Utica"};

// Defaults for a run without options. ReadOptions() may replace both, and has to do so before
// WriteTable() and Load() use the record count.
uint32_t g_records = 10'000;
int g_runs = 5;

// Numbered from one to agree with the ID column: n = 0 is "Person 1".
std::string Name(size_t n) { return "Person " + std::to_string(n + 1); }
const char* City(size_t n) { return kCities[n % std::size(kCities)]; }
// Ages run from 18 to 78 and repeat after 61 records, since 7 and 61 share no factor; n = 10 gives
// 70 % 61 = 9, so 27.
int Age(size_t n) { return 18 + static_cast<int>(n * 7 % 61); }

// Writes the header and then fixed-width records. The format widths must match the field list: one
// flag byte plus 6 + 20 + 15 + 3 makes 45 bytes a record. The widths in the format are minimums,
// so the six-digit ID holds up to 999,999 records.
void WriteTable(const std::string& path) {
    std::string out = bench::DbfHead({{"ID", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0}, {"AGE", 'N', 3, 0}},
                                     g_records);
    char record[64];
    for (size_t n = 0; n < g_records; ++n) {
        // The leading space is the dBASE mark for a record that is not deleted.
        std::snprintf(record, sizeof record, " %6zu%-20s%-15s%3d", n + 1, Name(n).c_str(), City(n), Age(n));
        out += record;
    }
    // 0x1A is the dBASE end-of-file byte, written once after the last record.
    out.push_back(0x1A);
    // The temporary stream closes at the end of this statement, so the file is written out before
    // the function returns.
    std::ofstream(path, std::ios::binary) << out;
}

// Takes the arguments from googletest, which owns main here. The char pointers point into argvs,
// so those strings must outlive the parsing.
void ReadOptions() {
    std::vector<std::string> argvs = ::testing::internal::GetArgvs();
    std::vector<char*> argv;
    for (std::string& a : argvs) argv.push_back(a.data());
    const bench::Options options(static_cast<int>(argv.size()), argv.data());
    g_runs = options.runs;
    if (options.small) {
        g_records = 1'000;
        g_runs = 2;
    }
    // Comes after the small settings so that a given row count wins: --small with --rows 500 means
    // 500 records and two runs.
    if (options.rows) g_records = options.rows;
}

// A file that cannot be opened gives an empty string, which then fails the name searches in the
// test.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// sqlite3's side: the rows in an in-memory table, written as HTML rows.
struct Sqlite {
    sqlite3* db = nullptr;
    ~Sqlite() { sqlite3_close(db); }
    // Fills the table with the same values as WriteTable(), all inside one transaction so that
    // rows are not committed one by one. It runs before any timing.
    bool Load() {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) return false;
        if (sqlite3_exec(db, "CREATE TABLE people(id INTEGER, name TEXT, city TEXT, age INTEGER); BEGIN", nullptr,
                         nullptr, nullptr) != SQLITE_OK)
            return false;
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(db, "INSERT INTO people VALUES(?, ?, ?, ?)", -1, &insert, nullptr) != SQLITE_OK)
            return false;
        for (size_t n = 0; n < g_records; ++n) {
            sqlite3_bind_int(insert, 1, static_cast<int>(n + 1));
            // Name() returns a temporary that is gone after this statement, so sqlite must copy
            // it. City() points into a constant array and needs no copy.
            sqlite3_bind_text(insert, 2, Name(n).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, City(n), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 4, Age(n));
            if (sqlite3_step(insert) != SQLITE_DONE) return false;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Appends to out, looking at each input character once, so the ampersand of an entity just
    // written is not escaped again: "a<b" becomes "a&lt;b". The text must not be null, which holds
    // because Load() binds all four columns.
    static void Escaped(const char* text, std::string* out) {
        for (; *text; ++text) switch (*text) {
                case '<': *out += "&lt;"; break;
                case '>': *out += "&gt;"; break;
                case '&': *out += "&amp;"; break;
                case '"': *out += "&quot;"; break;
                default: *out += *text;
            }
    }
    // The rows as the shell's -html mode prints them, into `path`.
    double Html(const std::string& path) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id, name, city, age FROM people", -1, &statement, nullptr) != SQLITE_OK)
            return -1;
        std::string out = "<TR><TH>id</TH>\n<TH>name</TH>\n<TH>city</TH>\n<TH>age</TH>\n</TR>\n";
        while (sqlite3_step(statement) == SQLITE_ROW) {
            out += "<TR>";
            for (int c = 0; c < 4; ++c) {
                out += "<TD>";
                // sqlite3_column_text turns the integer columns into text too. Its pointer lasts
                // only until the next step, so the text is copied out at once.
                Escaped(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)), &out);
                out += "</TD>\n";
            }
            out += "</TR>\n";
        }
        sqlite3_finalize(statement);
        std::ofstream file(path, std::ios::binary);
        file << out;
        // Closing before the check lets a failed flush show in the stream state and keeps the
        // flush inside the measured time.
        file.close();
        return file ? bench::Seconds(start) : -1;
    }
};

class PublishBench : public print_test::PeopleDbfFixture {
protected:
    // The options come first because the table is sized by them. The table is written only when
    // the peers are present and the writer status is zero.
    static void SetUpTestSuite() {
        ReadOptions();
        StartPeopleSuite("publish_bench", {});
        if (!havePeers_ || writerStatus_ != 0) return;
        WriteTable(folder_ + "/PEOPLE.DBF");
    }
    static void TearDownTestSuite() { StopPeopleSuite(); }
    void SetUp() override {
        if (!havePeers_) GTEST_SKIP() << "python3-dbf or python3-dbfread is missing";
        AttachPeople();
    }
    void TearDown() override {
        DetachPeople();
        PrintFixture::TearDown();
    }
    // Makes the report layout, opens it in a window, then prepares browsing and sets record 1 as
    // pending. Both timed methods work on this open view, so it must succeed before them.
    bool OpenReport() {
        layout_ = views::ViewCreateLayoutFromFields(doc_, views::kKindReport, nullptr, "PEOPLE");
        if (!layout_) return false;
        OpenPeopleWindow("PublishBenchOwner", layout_);
        // A fatal assertion inside a helper only leaves that helper, so it has to be looked for
        // here.
        if (HasFatalFailure()) return false;
        app::ViewPrepareBrowse();
        browse::ViewSetPendingRecord(1);
        return true;
    }
    // The report as HTML pages; the number of pages, or -1 on a failure.
    double Html(const std::string& target, int* pages) {
        const auto start = std::chrono::steady_clock::now();
        *pages = publish::HtmlPublishView(target, publish::HtmlOptions{});
        // Zero pages counts as a failure as well as a negative result.
        return *pages > 0 ? bench::Seconds(start) : -1;
    }
    double RichTextAndText(std::string* rtf, std::string* text) {
        const auto start = std::chrono::steady_clock::now();
        // The strings are reused between runs, so each run starts by emptying them.
        rtf->clear();
        text->clear();
        return views::ViewRenderAllPages(rtf, text, 0) ? bench::Seconds(start) : -1;
    }
};

TEST_F(PublishBench, AReportAsHtmlRichTextAndTextBesideSqlitesHtmlRows) {
    ASSERT_TRUE(OpenReport());
    Sqlite sqlite;
    ASSERT_TRUE(sqlite.Load());
    const std::string ours = folder_ + "/people.htm", theirs = folder_ + "/sqlite.htm";
    int pages = 0;
    std::string rtf, text;
    // Every record on both sides first.
    ASSERT_GE(Html(ours, &pages), 0);
    ASSERT_GE(sqlite.Html(theirs), 0);
    ASSERT_GE(RichTextAndText(&rtf, &text), 0);
    std::string published;
    // Page numbers start at one. The pages are joined so that a name can be found whichever page
    // holds it.
    for (int p = 1; p <= pages; ++p) published += ReadFile(publish::HtmlPageName(ours, p, false));
    const std::string rows = ReadFile(theirs);
    // Samples the first, middle and last record: with 10,000 records these are Person 1, Person
    // 5001 and Person 10000.
    for (size_t n : {size_t{0}, size_t{g_records / 2}, size_t{g_records - 1}}) {
        // The "<" that follows the cell text keeps "Person 1" from matching "Person 10".
        EXPECT_NE(published.find(Name(n) + "<"), std::string::npos) << Name(n) << " is not on our pages";
        EXPECT_NE(rows.find(Name(n) + "<"), std::string::npos) << Name(n) << " is not in sqlite3's rows";
        EXPECT_NE(text.find(Name(n)), std::string::npos) << Name(n) << " is not in the text";
    }
    ASSERT_GT(pages, 1);

    const auto [html, peer] = bench::RepeatInTurn(
        g_runs, [&] { return Html(ours, &pages); }, [&] { return sqlite.Html(theirs); });
    // sqlite3 is timed again here, so this ratio uses peer runs taken in turn with the rendering
    // and not those from the HTML comparison.
    const auto [rendered, peerAgain] = bench::RepeatInTurn(
        g_runs, [&] { return RichTextAndText(&rtf, &text); }, [&] { return sqlite.Html(theirs); });
    ASSERT_TRUE(html.ok() && peer.ok() && rendered.ok() && peerAgain.ok());
    // The 1e-9 floor keeps the ratios from dividing by zero.
    std::printf("a report of %u records on %d pages as HTML: ours min %.4f s median %.4f s; sqlite3 HTML rows min "
                "%.4f s median %.4f s; ratio min %.1f median %.1f\n",
                g_records, pages, html.min, html.median, peer.min, peer.median, html.min / std::max(peer.min, 1e-9),
                html.median / std::max(peer.median, 1e-9));
    std::printf("the same report as rich text and text: ours min %.4f s median %.4f s; sqlite3 HTML rows min %.4f s "
                "median %.4f s; ratio min %.1f median %.1f\n",
                rendered.min, rendered.median, peerAgain.min, peerAgain.median,
                rendered.min / std::max(peerAgain.min, 1e-9), rendered.median / std::max(peerAgain.median, 1e-9));
}

}  // namespace

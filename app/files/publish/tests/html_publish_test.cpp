/*
 * Runs the page publisher against real files in a per-test folder and checks the names, links and
 * markup it leaves there. A test builds its target with Target, which also creates the folder, and
 * passes a page source, mostly from Walk, that adds items to the shared publishing state; Files
 * and Read then look at the result. That collected page and the row tolerance live outside the
 * fixture, so TearDown resets both. Messages the run shows are checked through the base fixture's
 * list. Separate tables cover page names and the choice of output type, and a last test covers the
 * block writer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "html_publish.h"
#include "view_save_as.h"
#include "objects/publish_items.h"
#include "preferences.h"
#include "VLMRES_ids.h"
#include "platform/win_dialogs.h"

namespace {

using publish::HtmlOptions;
using publish::HtmlPageName;
using publish::PageFill;

class HtmlPublishTest : public CoreTest {
protected:
    // The answers must be in place before a test starts a run, because a message box without one
    // would have nobody to close it.
    void SetUp() override {
        CoreTest::SetUp();
        // Every message box is answered as soon as it shows.
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_OKCANCEL})
            platform::AnswerDialog(t, {platform::DialogStep::Key(VK_ESCAPE)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Key(VK_RETURN)});
    }
    // Items and tolerance are global to the views code: leftovers of a failed test would otherwise
    // be published as part of the next test's first page, or change which items share a row.
    void TearDown() override {
        views::PublishResetPage(true);
        views::PublishSetRowTolerance(25);
        CoreTest::TearDown();
    }
    // Adds to the page being collected; nothing reaches a file until the run writes that page.
    static void Add(int32_t left, int32_t top, int32_t right, int32_t bottom, const std::string& text) {
        views::PublishItem item;
        item.rect = views::LRect{left, top, right, bottom};
        item.text = text;
        item.fontHeight = 200;
        views::PublishAddItem(item, true);
    }
    // A page walk of `pages` pages, each with a title and its number; the
    // pages in `blank` collect nothing, those in `hidden` cannot be shown.
    static publish::PageSource Walk(int pages, std::vector<int> blank = {}, std::vector<int> hidden = {}) {
        // Captures by copy, since the returned source is called after Walk's parameters are gone.
        // It keeps no state, so the same page number gives the same answer however often it is
        // asked.
        return [=](int page) {
            if (page > pages) return PageFill::kNoMorePages;
            for (int h : hidden)
                if (h == page) return PageFill::kSkipped;
            // Reports a filled page although nothing was added, which is a different path through
            // the run than kSkipped: here the run itself has to notice that no items were
            // collected.
            for (int b : blank)
                if (b == page) return PageFill::kFilled;
            // Title and number are separate items, so the number stands alone in its cell and a
            // search such as ">3</" finds it.
            Add(0, 0, 2000, 200, "Page");
            Add(2000, 0, 3000, 200, std::to_string(page));
            return PageFill::kFilled;
        };
    }
    // Opened in binary so that the \r\n line ends can be compared as written. A missing file reads
    // as an empty string, so a search for expected text fails rather than throws.
    std::string Read(const std::string& name) const {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Directory order is unspecified, hence the sort before comparing with a literal list. The
    // iterator throws when the folder does not exist, so Target has to be called first.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(root_ + "/out"))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string Target(const std::string& name) {
        std::filesystem::create_directories(root_ + "/out");
        return root_ + "/out/" + name;
    }
};

// Each row gives a target, a page number and whether the folder is dropped. Pages 0 and 1 both
// give the target, and the last rows cover a backslash path and a drive letter without a slash,
// where the short form must also cut off "C:".
TEST(HtmlPageNames, FromTheTargetName) {
    struct Case {
        const char* target;
        int page;
        bool shortForm;
        const char* wanted;
    } cases[] = {
        {"/data/sales.htm", 0, false, "/data/sales.htm"},
        {"/data/sales.htm", 1, false, "/data/sales.htm"},
        {"/data/sales.htm", 2, false, "/data/sales_2.htm"},
        {"/data/sales.htm", 32000, true, "sales_32000.htm"},
        {"/data/sales.htm", publish::kPageLast, true, "sales_last.htm"},
        {"/data/sales.htm", publish::kPageIndex, true, "sales_index.htm"},
        {"/data/report", 2, true, "report_2."},            // no extension: ends in a full stop
        {"/data/report", 1, false, "/data/report."},
        {"/data/v1.2/report", 3, false, "/data/v1.2/report_3."},  // a full stop in a folder is no extension
        {"C:\\pub\\a.b.html", 2, true, "a.b_2.html"},
        {"C:report.htm", publish::kPageLast, true, "report_last.htm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlPageName(c.target, c.page, c.shortForm), c.wanted) << c.target << " page " << c.page;
}

// Three pages with the index: seven names, the closing page twice, links
// between the pages by their short names.
TEST_F(HtmlPublishTest, ThreePagesGiveSevenFiles) {
    HtmlOptions options;
    options.index = true;
    options.navTop = true;
    const std::string target = Target("report.htm");
    // Three content pages plus 1 give 4, which is also the number of the closing page's first
    // copy, report_4.htm.
    EXPECT_EQ(publish::HtmlPublishPages(target, "Sales", options, Walk(3)), 4);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"report.htm", "report_2.htm", "report_3.htm", "report_4.htm",
                                                 "report_index.htm", "report_last.htm"}));
    const std::string first = Read("out/report.htm");
    EXPECT_NE(first.find("<title>Sales</title>"), std::string::npos);
    EXPECT_NE(first.find("charset=windows-1252"), std::string::npos);
    EXPECT_NE(first.find("<a href=\"report.htm\">Previous</a>"), std::string::npos) << "page 1 leads back to itself";
    EXPECT_NE(first.find("<a href=\"report_2.htm\">Next</a>"), std::string::npos);
    EXPECT_NE(first.find("<a href=\"report_index.htm\">Index</a>"), std::string::npos);
    EXPECT_EQ(first.find(root_), std::string::npos) << "links carry no folder";
    // The last content page links on to the numbered copy of the closing page, so the reader
    // reaches it with the same "Next" as elsewhere.
    EXPECT_NE(Read("out/report_3.htm").find("<a href=\"report_4.htm\">Next</a>"), std::string::npos);
    EXPECT_NE(Read("out/report_3.htm").find(">3</"), std::string::npos);
    // Both copies must be identical, including the link back to page 3.
    EXPECT_EQ(Read("out/report_4.htm"), Read("out/report_last.htm"));
    EXPECT_NE(Read("out/report_last.htm").find("<a href=\"report_3.htm\">Previous</a>"), std::string::npos);
    EXPECT_EQ(publish::HtmlPublishPages("", "Sales", options, Walk(3)), 0) << "no target, no run";
}

// Pages that collect nothing or that a form cannot show take no number.
TEST_F(HtmlPublishTest, SkippedPagesTakeNoNumber) {
    HtmlOptions options;
    // Of four walk pages, 2 is skipped and 3 collects nothing, so walk pages 1 and 4 become
    // content pages 1 and 2. The result is 2 + 1 = 3, and form_3. is the closing page. The target
    // has no extension, so the names end in a full stop.
    EXPECT_EQ(publish::HtmlPublishPages(Target("form"), "Form", options, Walk(4, {3}, {2})), 3);
    EXPECT_EQ(Files(), (std::vector<std::string>{"form.", "form_2.", "form_3.", "form_last."}));
    EXPECT_NE(Read("out/form_2.").find(">4</"), std::string::npos) << "page 4 of the walk is content page 2";
}

TEST_F(HtmlPublishTest, IndexBreaksItsRowAfterFifteenLinks) {
    HtmlOptions options;
    options.index = true;
    options.navBottom = false;
    // Sixteen links are the smallest number that needs a second row; the ampersand in the view
    // name checks that the title is escaped.
    EXPECT_EQ(publish::HtmlPublishPages(Target("r.htm"), "R&D", options, Walk(16)), 17);
    const std::string index = Read("out/r_index.htm");
    EXPECT_NE(index.find("<title>R&amp;D</title>"), std::string::npos);
    // The break comes directly after link 15 and before link 16, with the exact markup and line
    // end the writer uses.
    EXPECT_NE(index.find("<a href=\"r_15.htm\">15</a></td><tr>\r\n<td><a href=\"r_16.htm\">16</a></td>"),
              std::string::npos);
    EXPECT_EQ(index.find("<tr>\r\n", index.find("r_16.htm")), std::string::npos) << "one break for 16 links";
    // The top bar is off by default and the bottom one was switched off above, so no "Next" may
    // appear.
    EXPECT_EQ(Read("out/r_2.htm").find("Next"), std::string::npos) << "no navigation asked for";
}

// A run that reaches the page limit still writes the index and last pages.
TEST_F(HtmlPublishTest, PageLimitEndsTheRun) {
    HtmlOptions options;
    options.index = true;
    // The source could fill 1000 pages, but the limit of 3 ends the run; reaching it counts as
    // success, so the result is 3 + 1.
    EXPECT_EQ(publish::HtmlPublishPages(Target("big.htm"), "Big", options, Walk(1000), 3), 4);
    EXPECT_EQ(Files(), (std::vector<std::string>{"big.htm", "big_2.htm", "big_3.htm", "big_4.htm", "big_index.htm",
                                                 "big_last.htm"}));
}

// The options come from the preferences, the row tolerance with them.
TEST_F(HtmlPublishTest, OptionsFromPreferences) {
    HtmlOptions fresh = publish::HtmlOptionsInit();
    EXPECT_FALSE(fresh.index || fresh.border || fresh.navTop);
    EXPECT_TRUE(fresh.navBottom);
    EXPECT_EQ(fresh.rowTolerance, 25);
    // Set directly in the preferences because saving the options leaves the tolerance alone:
    // wanted still carries 25, yet 40 is read back after the save.
    ASSERT_TRUE(app::PrefSetIntApp(publish::kPrefHtmlRowTolerance, 40));
    HtmlOptions wanted;
    wanted.border = true;
    wanted.navBottom = false;
    wanted.footer = "Kept <here>";
    publish::HtmlOptionsSave(wanted);
    const HtmlOptions read = publish::HtmlOptionsInit();
    EXPECT_TRUE(read.border);
    EXPECT_FALSE(read.navBottom);
    EXPECT_EQ(read.footer, "Kept <here>");
    EXPECT_EQ(read.rowTolerance, 40);
    // Tops 30 twips apart share a row at 40, not at 25.
    for (const int32_t tolerance : {40, 25}) {
        // Only the tolerance differs between the two rounds, so a change in the rows can come from
        // nothing else.
        HtmlOptions o = read;
        o.rowTolerance = tolerance;
        auto walk = [](int page) {
            if (page > 1) return PageFill::kNoMorePages;
            Add(0, 0, 1000, 200, "left");
            // Tops 0 and 30 differ by 30: within 40, so one row, but beyond 25, so a new row
            // starts.
            Add(1000, 30, 2000, 230, "right");
            return PageFill::kFilled;
        };
        ASSERT_EQ(publish::HtmlPublishPages(Target("tol.htm"), "T", o, walk), 2);
        const std::string page = Read("out/tol.htm");
        const size_t left = page.find("left"), right = page.find("right");
        ASSERT_NE(right, std::string::npos);
        // Looks only at the markup between the two texts. A <TR> there means separate rows, so its
        // absence must coincide with tolerance 40.
        EXPECT_EQ(page.substr(left, right - left).find("<TR>") == std::string::npos, tolerance == 40) << tolerance;
        EXPECT_NE(page.find("<table border>"), std::string::npos);
        EXPECT_NE(page.find("Kept &lt;here&gt;"), std::string::npos);
    }
    EXPECT_EQ(views::PublishRowTolerance(), 25) << "a run leaves the tolerance as it found it";
}

// A page that cannot be written ends the run: one message naming the file,
// no success, no later pages.
TEST_F(HtmlPublishTest, UnwritablePageStopsTheRun) {
    HtmlOptions options;
    options.index = true;
    // A plain file where the target's folder should be: no page can be created under it.
    const std::string blocker = Target("blocker");
    // Also fails the test early if the blocker is missing, since the run below would then fail for
    // another reason.
    ASSERT_TRUE(publish::WriteBlockToFile(blocker, "x"));
    const std::string target = blocker + "/page.htm";
    int asked = 0;
    // Counts how often the run asks for a page. Building a new Walk on each call is harmless
    // because the source has no state.
    auto walk = [&](int page) {
        ++asked;
        return Walk(3)(page);
    };
    EXPECT_EQ(publish::HtmlPublishPages(target, "V", options, walk), 0);
    EXPECT_EQ(asked, 1) << "the run stops at the first page";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, publish::kMsgPageNotWritten);
    EXPECT_EQ(shown[0].args, (std::vector<std::string>{"text:" + target}));
    // Neither the index nor the closing page is attempted after the failure.
    EXPECT_EQ(Files(), (std::vector<std::string>{"blocker"}));
}

TEST_F(HtmlPublishTest, NamesTooLongAreRefused) {
    HtmlOptions options;
    // The name alone has 244 characters; the folder in front and a suffix such as "_index", 6
    // more, count towards the limit of 259 for the whole path.
    const std::string target = Target(std::string(240, 'n') + ".htm");
    EXPECT_EQ(publish::HtmlPublishPages(target, "V", options, Walk(2)), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, publish::kMsgPageNameTooLong);
    // The names are checked before any writing, so a refused run leaves no first page behind.
    EXPECT_TRUE(Files().empty());
}

// A recognised extension, in any of the cases shown, overrides the chosen type and is kept as
// typed. Without an extension the chosen type adds its own; an unknown one such as .list stays and
// the chosen type decides.
TEST(ViewSaveAsTypes, TheNamesExtensionDecidesElseTheChosenType) {
    using publish::ViewOutput;
    const struct { const char* typed; ViewOutput chosen; ViewOutput wanted; const char* name; } cases[] = {
        {"out/people", ViewOutput::kHtml, ViewOutput::kHtml, "out/people.htm"},
        {"out/people", ViewOutput::kRichText, ViewOutput::kRichText, "out/people.rtf"},
        {"out/people", ViewOutput::kText, ViewOutput::kText, "out/people.txt"},
        {"out/people.RTF", ViewOutput::kHtml, ViewOutput::kRichText, "out/people.RTF"},
        {"out/people.html", ViewOutput::kText, ViewOutput::kHtml, "out/people.html"},
        {"out/people.Txt", ViewOutput::kHtml, ViewOutput::kText, "out/people.Txt"},
        {"out/people.list", ViewOutput::kText, ViewOutput::kText, "out/people.list"},  // its own extension stays
        {"out.d/people", ViewOutput::kHtml, ViewOutput::kHtml, "out.d/people.htm"},    // a folder's full stop is none
    };
    for (const auto& c : cases) {
        // A copy, because the function completes the name in place.
        std::string name = c.typed;
        EXPECT_EQ(publish::ViewOutputFor(&name, c.chosen), c.wanted) << c.typed;
        EXPECT_EQ(name, c.name) << c.typed;
    }
}

TEST(WriteBlock, ChecksItsWrites) {
    const std::string dir = ::testing::TempDir();
    EXPECT_TRUE(publish::WriteBlockToFile(dir + "block.txt", "abc"));
    EXPECT_FALSE(publish::WriteBlockToFile("", "abc"));
    EXPECT_FALSE(publish::WriteBlockToFile(dir + "no/such/folder/block.txt", "abc"));
    if (access("/dev/full", W_OK) == 0) {
        // This Linux device opens normally but refuses data with "no space left", so it reaches
        // the write and close checks that the bad paths above never get to. Systems without it
        // skip the check.
        EXPECT_FALSE(publish::WriteBlockToFile("/dev/full", "abc")) << "a full disk";
    }
}

}  // namespace

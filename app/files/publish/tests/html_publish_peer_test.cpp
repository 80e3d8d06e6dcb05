// Published pages as other programs read them: tidy finds no error in any
// page, w3m shows the record texts literally and in reading order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core_fixture.h"
#include "html_publish.h"
#include "objects/publish_items.h"

namespace {

// Runs the command through the shell and gathers its standard output. The status is set only when
// popen succeeds, so callers preset it to -1 to tell a failed start from exit code 0.
std::string Shell(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    *status = pclose(p);
    return out;
}

class HtmlPublishPeerTest : public CoreTest {
protected:
    void TearDown() override {
        views::PublishResetPage(true);
        CoreTest::TearDown();
    }
    // Collects one bold item for the page being filled.
    static void Add(int32_t left, int32_t top, int32_t right, int32_t bottom, const std::string& text) {
        views::PublishItem item;
        item.rect = views::LRect{left, top, right, bottom};
        item.text = text;
        item.fontHeight = 200;
        item.style = views::kPublishBold;
        views::PublishAddItem(item, true);
    }
};

TEST_F(HtmlPublishPeerTest, TidyAndW3mReadThePages) {
    for (const char* tool : {"/usr/bin/tidy", "/usr/bin/w3m"})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (tidy, w3m)";
    publish::HtmlOptions options;
    options.index = options.navTop = options.border = true;
    options.footer = "Footer \"quoted\" & <b>";
    // Added out of order: the page shows them in reading order.
    auto walk = [](int page) {
        // Two pages are filled, so the run returns 3 and the closing page also appears as
        // view_3.htm.
        if (page > 2) return publish::PageFill::kNoMorePages;
        Add(3000, 410, 5000, 600, "third <script>alert(1)</script>");
        // Tops 400 and 410 lie within the default row tolerance of 25, so both items share a row
        // and their left edges, 0 and 3000, set the order.
        Add(0, 400, 3000, 600, "second & \"more\"");
        Add(0, 0, 5000, 300, "first page " + std::to_string(page) + "\nline two");
        return publish::PageFill::kFilled;
    };
    const std::string dir = root_ + "/out";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(publish::HtmlPublishPages(dir + "/view.htm", "List <1>", options, walk), 3);
    for (const char* page : {"view.htm", "view_2.htm", "view_3.htm", "view_index.htm", "view_last.htm"}) {
        int status = -1;
        // The pipe carries standard output only, so 2>&1 is what brings tidy's messages into the
        // string. The verdict rests on the word "Error" in them; the exit status is not looked at.
        const std::string errors = Shell("tidy -e -q --new-empty-tags vlm '" + dir + "/" + page + "' 2>&1", &status);
        EXPECT_EQ(errors.find("Error"), std::string::npos) << page << ":\n" << errors;
    }
    int status = -1;
    // The input charset matches the windows-1252 the pages declare.
    const std::string text = Shell("w3m -dump -T text/html -I windows-1252 -O UTF-8 '" + dir + "/view_2.htm'", &status);
    ASSERT_EQ(status, 0) << text;
    const size_t first = text.find("first page 2"), two = text.find("line two"), second = text.find("second & \"more\""),
                 third = text.find("third <script>alert(1)</script>");
    // Positions two and second need no check of their own: npos is the largest size_t, so a
    // missing text fails one of the comparisons below.
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(third, std::string::npos) << "the script shows as text:\n" << text;
    EXPECT_LT(first, two);
    EXPECT_LT(two, second);
    EXPECT_LT(second, third) << text;
    EXPECT_NE(text.find("Footer \"quoted\" & <b>"), std::string::npos) << text;
}

}  // namespace

// The INFO text of document information: written and taken apart again,
// line feeds inside fields, and the older forms with their routing lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_state.h"
#include "doc_info.h"
#include "doc_info_text.h"
#include "doc_minutes.h"
#include "message_box.h"
#include "platform/win_resources.h"
#include "platform/win_module.h"
#include "vlmrexpr.h"

namespace {

using files::DocInfoParseText;
using files::DocInfoRecord;

constexpr uint32_t kCurrent = 0x80000136;

uint32_t Minutes(int y, int mo, int d, int h, int mi) {
    return files::DateTimeToMinutes(static_cast<int32_t>(toDate(y, mo, d)), static_cast<int32_t>(toTime(h, mi, 0, 0)));
}

// The text of files before 0x80000119: no second text, no final separator.
std::string OldText(const DocInfoRecord& info) {
    std::string text = files::DocInfoBuildText(info);
    text.erase(text.find("Quarterly\n\n"), 11);
    text.resize(text.size() - 2);
    return text;
}

void Fill(DocInfoRecord* info) {
    info->author.Assign("Ann\n\nLee");
    info->secondText.Assign("Quarterly");
    info->subject.Assign("Figures");
    info->categories.Assign("finance, 1999");
    info->created = Minutes(1999, 4, 1, 9, 5);
    info->modified = Minutes(2001, 12, 31, 23, 59);
    info->saves = 41;
}

// The locale's date and time forms, as the program sets them at start-up:
// month-day-year with a 12-hour clock.
class DocInfoText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string folder = std::string(build ? build : "..") + "/lib/vellomar";
        app::App().resources = platform::LoadLanguageBundle(folder.c_str(), "VLMRES", "EN");
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        ExpressionCallbackTable* callbacks = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings_, &callbacks, 1, "EN"), 0);
        settings_->dateOrder = 0;
        settings_->dateSep = '/';
        settings_->fourDigitYear = 1;
        settings_->use24Hour = 0;
        std::snprintf(settings_->amText, sizeof settings_->amText, "AM");
        std::snprintf(settings_->pmText, sizeof settings_->pmText, "PM");
        settings_->timeSep = ':';
    }
    static ExpressionSettingsRecord* settings_;
};
ExpressionSettingsRecord* DocInfoText::settings_ = nullptr;

TEST_F(DocInfoText, WrittenAndTakenApartAgain) {
    DocInfoRecord info;
    Fill(&info);
    const std::string text = files::DocInfoBuildText(info);
    // Nine fields, each followed by two line feeds; the count last.
    ASSERT_GE(text.size(), 6u);
    EXPECT_EQ(text.substr(0, 5), "Ann\n\n");
    EXPECT_EQ(text.substr(text.size() - 4), "41\n\n");

    DocInfoRecord back;
    ASSERT_EQ(DocInfoParseText(text, kCurrent, &back), 0);
    EXPECT_STREQ(back.author.Text(), "Ann\n\nLee");  // the author keeps its line feeds
    EXPECT_STREQ(back.secondText.Text(), "Quarterly");
    EXPECT_STREQ(back.subject.Text(), "Figures");
    EXPECT_STREQ(back.categories.Text(), "finance, 1999");
    EXPECT_EQ(back.created, info.created);
    EXPECT_EQ(back.modified, info.modified);
    EXPECT_EQ(back.saves, 41u);

    // Written in one date order, the dates are read in the reader's: the
    // text carries no order of its own.
    settings_->dateOrder = 1;
    const std::string dayFirst = files::DocInfoBuildText(info);
    settings_->dateOrder = 0;
    DocInfoRecord swapped;
    ASSERT_EQ(DocInfoParseText(dayFirst, kCurrent, &swapped), 0);
    EXPECT_EQ(swapped.created, Minutes(1999, 1, 4, 9, 5));
}

// Line feeds inside the second text, subject or categories would read as
// separators and shift every field before them: they are written as blanks.
TEST_F(DocInfoText, LineFeedsInsideFieldsDoNotShiftOthers) {
    const struct {
        app::AStringHolder DocInfoRecord::*field;
        const char* text;
        const char* wanted;
    } cases[] = {{&DocInfoRecord::subject, "two\nlines", "two lines"},
                 {&DocInfoRecord::subject, "a\n\nb", "a  b"},
                 {&DocInfoRecord::secondText, "x\ny\nz", "x y z"},
                 {&DocInfoRecord::categories, "\n", " "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DocInfoRecord info;
        Fill(&info);
        (info.*c.field).Assign(c.text);
        DocInfoRecord back;
        ASSERT_EQ(DocInfoParseText(files::DocInfoBuildText(info), kCurrent, &back), 0);
        EXPECT_STREQ((back.*c.field).Text(), c.wanted);
        EXPECT_STREQ(back.author.Text(), "Ann\n\nLee");
        EXPECT_EQ(back.created, info.created);
        EXPECT_EQ(back.saves, 41u);
    }
}

TEST_F(DocInfoText, TextsEndingTooEarly) {
    for (const char* text : {"", "no separator at all", "1\n\n"}) {
        DocInfoRecord back;
        EXPECT_EQ(DocInfoParseText(text, kCurrent, &back), -1) << text;
    }
}

// Before 0x80000119 there is no second text: what precedes the subject is
// the author, and the second text is the language library's.
TEST_F(DocInfoText, OldFilesWithoutSecondText) {
    DocInfoRecord info;
    Fill(&info);
    // A routing count of 0 after the number of saves.
    const std::string text = OldText(info) + "\n\n0";
    DocInfoRecord back;
    ASSERT_EQ(DocInfoParseText(text, 0x80000118, &back), 0);
    EXPECT_STREQ(back.author.Text(), "Ann\n\nLee");
    EXPECT_STREQ(back.subject.Text(), "Figures");
    EXPECT_FALSE(app::UtilLoadText(9).empty());
    EXPECT_EQ(back.secondText.Text(), app::UtilLoadText(9));
    EXPECT_EQ(back.saves, 41u);
    EXPECT_EQ(back.routing.recipients.count, 0);
}

// The routing lines of files before 0x80000124, read from the end: count,
// the addresses (the last line read first), current index, sender, return
// flag, state, first text and the one string; each gated by the version.
TEST_F(DocInfoText, OldRoutingLinesByVersion) {
    DocInfoRecord base;
    Fill(&base);
    const std::string saves = OldText(base);
    struct Case {
        uint32_t version;
        std::string lines;  // what old files put after the number of saves
        int status;
        bool sender, firstText, strings;
    };
    const Case cases[] = {
        {0x80000037, "\n\nstring\n\nnote\n\n3\n\n1\n\nme@x\n\n1\n\nb@x\n\na@x\n\n2", -1, false, false, false},
        {0x80000038, "\n\n1\n\nb@x\n\na@x\n\n2", 0, false, false, false},
        {0x80000040, "\n\n1\n\nme@x\n\n1\n\nb@x\n\na@x\n\n2", 0, true, false, false},
        {0x80000041, "\n\n3\n\n1\n\nme@x\n\n1\n\nb@x\n\na@x\n\n2", 0, true, false, false},
        {0x8000004C, "\n\nstring\n\nnote\n\n3\n\n1\n\nme@x\n\n1\n\nb@x\n\na@x\n\n2", 0, true, true, true},
        {0x8000004C, "\n\n\n\nnote\n\n3\n\n1\n\nme@x\n\n1\n\nb@x\n\na@x\n\n2", 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " status " << c.status);
        DocInfoRecord back;
        ASSERT_EQ(DocInfoParseText(saves + c.lines, c.version, &back), c.status);
        const files::MailMessage& m = back.routing;
        ASSERT_EQ(m.recipients.count, 2);
        EXPECT_EQ(m.routeFlag, 2u);
        EXPECT_STREQ(m.recipients.entries[0].address, "a@x");
        EXPECT_STREQ(m.recipients.entries[1].address, "b@x");
        if (c.status != 0 && c.version < 0x80000038) continue;
        EXPECT_EQ(m.recipients.current, 1);
        EXPECT_EQ(m.sender.count, c.sender ? 1 : 0);
        if (c.sender) {
            EXPECT_STREQ(m.sender.entries[0].address, "me@x");
            EXPECT_EQ(m.returnFlag, 1u);
        }
        EXPECT_EQ(back.routingState, c.version >= 0x80000041 ? 3u : 0u);
        if (c.firstText) {
            EXPECT_STREQ(m.firstText, "note");
        }
        EXPECT_EQ(m.strings.count, c.strings ? 1 : 0);
        if (c.strings) {
            EXPECT_STREQ(m.strings.strings[0], "string");
        }
        if (c.status == 0) {
            EXPECT_EQ(back.saves, 41u);
            EXPECT_STREQ(back.author.Text(), "Ann\n\nLee");
        }
    }
}

}  // namespace

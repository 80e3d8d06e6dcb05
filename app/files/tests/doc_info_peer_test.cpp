// Peer: python3-olefile reads the INFO and ROUTEINFO streams of a saved
// document through a checker written from the format's tables (not from
// this code); streams that checker writes, packed into a compound file by
// gsf, load into a document's information.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "load_fixture.h"

#include "app_state.h"
#include "doc_info.h"
#include "doc_info_store.h"
#include "doc_minutes.h"
#include "mail_text.h"
#include "platform/testing/python_session.h"
#include "platform/testing/test_paths.h"
#include "platform/win_module.h"

using namespace load_test;

namespace {

// Compares the program's streams with an outside checker in both directions: one test saves a
// document and lets the checker read it, the other loads what the checker wrote. Both need
// python3-olefile and are skipped without it.
class DocInfoPeer : public LoadTest {
protected:
    static void SetUpTestSuite() {
        // Month-day-year with a 24-hour clock, as the checker writes them.
        ExpressionSettingsRecord* settings = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
        settings->use24Hour = 1;
        settings->timeSep = ':';
        settings->dateOrder = 0;
        settings->dateSep = '/';
        settings->fourDigitYear = 1;
        settings->monthLeadingZero = 1;
        settings->dayLeadingZero = 1;
    }
    void SetUp() override {
        LoadTest::SetUp();
        // Skipping in SetUp keeps the test body from running, but TearDown still runs and clears
        // hooks that were never installed.
        if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
            GTEST_SKIP() << "python3-olefile missing";
        files::InstallDocInfoSection();
    }
    void TearDown() override {
        LoadTest::TearDown();
        docio::DocSetSectionOwner(docfile::kExDocInfo, nullptr);
        schema::DocSetDocInfoFree(nullptr);
    }
    // Runs the checker script with the given arguments and returns its output as lines. A failing
    // status is reported together with the output, and the lines are still returned, so callers
    // check their number before indexing.
    std::vector<std::string> Checker(const std::vector<std::string>& args) {
        std::vector<std::string> argv{test_paths::Path("DOCINFO_CHECKER")};
        argv.insert(argv.end(), args.begin(), args.end());
        int status = -1;
        const std::string out = python_.Run(argv, &status, true);
        EXPECT_EQ(status, 0) << out;
        return debian_python::OutputLines(out);
    }
    debian_python::PythonSession python_;
};

char* Owned(const char* text) { return files::MailDupText(text, 511, 0); }

TEST_F(DocInfoPeer, OlefileReadsThePropertiesAndThePendingRouting) {
    DocumentRecord* doc = schema::DocCreate(path_.c_str(), 0);
    docs_.push_back(doc);
    files::DocInfoRecord* info = files::DocInfoEnsure(doc);
    // The two texts differ in the file: the author keeps both of its line feeds, while the single
    // one in the second text is read back as a space.
    info->author.Assign("Ann\n\nLee");
    info->secondText.Assign("two\nlines");
    info->subject.Assign("Figures");
    info->categories.Assign("finance");
    info->created = files::DateTimeToMinutes(static_cast<int32_t>(toDate(1999, 4, 1)),
                                             static_cast<int32_t>(toTime(21, 5, 0, 0)));
    files::MailMessage& m = info->routing;
    m.routeFlag = 1;
    // The count must agree with the size of the array beside it. The memory is zeroed, so the two
    // recipients without a display name hold null there.
    m.recipients = {1, 3, 1, static_cast<files::MailAddress*>(app::MemAllocZeroed(3 * sizeof(files::MailAddress)))};
    m.recipients.entries[0].address = Owned("ann@example.org");
    m.recipients.entries[0].displayName = Owned("Ann");
    m.recipients.entries[1].address = Owned("bob@example.org");
    m.recipients.entries[2].address = Owned("cy@example.org");
    m.sender = {1, 1, 0, static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress)))};
    m.sender.entries[0].address = Owned("me@example.org");
    m.firstText = Owned("Please read");
    m.strings = {1, 1, 0, static_cast<char**>(app::MemAllocZeroed(sizeof(char*)))};
    m.strings.strings[0] = Owned("<<1F>>");
    // Saving also sets the modified date and counts the save, which is why the checker is expected
    // to report one although the test sets neither.
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    const std::vector<std::string> wanted = {
        "author='Ann\\n\\nLee'",
        "second='two lines'",
        "subject='Figures'",
        "categories='finance'",
        "created-date='04/01/1999'",
        "created-time='21:05'",
        "modified-date=",  // the save's date: checked by prefix
        "modified-time=",
        "saves='1'",
        "route=1 return=0 current=1",
        "recipients=ann@example.org,bob@example.org,cy@example.org",
        "sender=me@example.org",
        "first='Please read'",
        "strings=<<1F>>",
        "paths=",
    };
    const std::vector<std::string> lines = Checker({"check", path_});
    // Stops the test when the number differs, since the loop indexes both lists together.
    ASSERT_EQ(lines.size(), wanted.size()) << ::testing::PrintToString(lines);
    // Finding the text at position 0 makes this a prefix test, so "modified-date=" accepts
    // whatever day the save took place.
    for (size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ(lines[i].rfind(wanted[i], 0), 0u) << lines[i];
}

// The opposite direction: the checker writes the streams into a folder, gsf packs them into a
// compound file, and DocInfoRead loads that file into a new document.
TEST_F(DocInfoPeer, StreamsWrittenByTheCheckerAndPackedByGsfLoad) {
    if (access("/usr/bin/gsf", X_OK) != 0) GTEST_SKIP() << "gsf is not installed";
    const std::string tree = (dir_ / "tree").string();
    const std::string packed = (dir_ / "PEER.VLM").string();
    const std::vector<std::string> out = Checker({"write", tree});
    ASSERT_EQ(out.size(), 1u);
    // The checker's one line of output is the length of the text, which the record below has to
    // announce.
    const uint32_t length = static_cast<uint32_t>(std::stoul(out[0]));
    // Changing into the folder first lets the shell expand the names without a path, so the
    // streams get their bare names.
    ASSERT_EQ(std::system(("cd '" + tree + "' && /usr/bin/gsf createole '" + packed + "' * >/dev/null").c_str()), 0);

    IStorage* root = nullptr;
    ASSERT_TRUE(SUCCEEDED(
        AnsStgOpenStorage(packed.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root)));
    // The type-18 record's payload: the text's length plus one.
    std::vector<uint8_t> payload{static_cast<uint8_t>(length + 1), static_cast<uint8_t>((length + 1) >> 8), 0, 0};
    // The reader takes the record from the shared context, so the context is pointed at the four
    // payload bytes, low byte first: a length of 300 is stored as 301, the bytes 45, 1, 0, 0.
    DocFileContext& c = DocContext();
    c.memStart = c.memCursor = payload.data();
    c.memEnd = payload.data() + payload.size();
    c.remaining = 4;
    DocumentRecord* doc = schema::DocCreate(path_.c_str(), 0);
    docs_.push_back(doc);
    const int status = files::DocInfoRead(root, doc, docfile::kVersionCurrent);
    // Cleared before the status is checked, because a failed ASSERT leaves the test at once and
    // the shared context would go on pointing into the local payload.
    c.memStart = c.memCursor = c.memEnd = nullptr;
    c.remaining = 0;
    root->Release();
    ASSERT_EQ(status, 0);

    const files::DocInfoRecord* info = files::DocInfoOf(doc);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->author.Text(), "Peer\n\nAuthor");
    EXPECT_STREQ(info->secondText.Text(), "Written by the checker");
    EXPECT_STREQ(info->subject.Text(), "Peer subject");
    EXPECT_STREQ(info->categories.Text(), "tests");
    EXPECT_EQ(info->created, files::DateTimeToMinutes(static_cast<int32_t>(toDate(1999, 4, 1)),
                                                      static_cast<int32_t>(toTime(21, 5, 0, 0))));
    EXPECT_EQ(info->modified, files::DateTimeToMinutes(static_cast<int32_t>(toDate(2001, 12, 31)),
                                                       static_cast<int32_t>(toTime(23, 59, 0, 0))));
    // The count is the one in the file; loading does not add to it.
    EXPECT_EQ(info->saves, 12u);
    const files::MailMessage& m = info->routing;
    // The counts are asserted before the entries are used, so a short list ends the test instead
    // of being read past its end.
    ASSERT_EQ(m.recipients.count, 2);
    EXPECT_STREQ(m.recipients.entries[0].displayName, "Ann");
    EXPECT_STREQ(m.recipients.entries[0].address, "ann@example.org");
    EXPECT_STREQ(m.recipients.entries[1].displayName, "");  // the copy into the record names every entry
    EXPECT_STREQ(m.recipients.entries[1].address, "bob@example.org");
    ASSERT_EQ(m.strings.count, 1);
    EXPECT_STREQ(m.strings.strings[0], "<<1F>>");
    EXPECT_STREQ(m.firstText, "Please read");
    ASSERT_EQ(m.attachmentCount, 1);
    EXPECT_STREQ(m.attachmentPaths[0], "/tmp/report.txt");
    EXPECT_TRUE(files::DocInfoRoutingPending(doc));
}

}  // namespace

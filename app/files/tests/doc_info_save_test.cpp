// Document information through a save and a load of the document file:
// the INFO text and a pending routing in ROUTEINFO at the root.
#include <string>

#include "load_fixture.h"

#include "doc_info.h"
#include "doc_info_store.h"
#include "doc_minutes.h"
#include "platform/win_module.h"
#include "app_state.h"
#include "mail_text.h"

using namespace load_test;

namespace {

// Saves documents through docio::SaveDocument, looks at the raw streams of the written file, then
// loads it and compares the records. The fixture installs the document information section before
// a test and takes it out afterwards; NewDocument fills a record and Route hangs a mail routing on
// it. Within a test the saves go to the same path_, so a later one must also clear away what an
// earlier one left. ROUTEINFO depends on the routing being pending at the moment of the save.
class DocInfoSave : public LoadTest {
protected:
    static void SetUpTestSuite() {
        // The times are written in the locale's form: a 24-hour clock here.
        ExpressionSettingsRecord* settings = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        // ExprInit hands back the settings pointer; the assertion leaves the function before a
        // null one could be written through.
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
        settings->use24Hour = 1;
        settings->timeSep = ':';
    }
    void SetUp() override {
        LoadTest::SetUp();
        files::InstallDocInfoSection();
    }
    void TearDown() override {
        LoadTest::TearDown();
        // The base runs first, with section owner and free hook still in place, so that a document
        // it releases still finds them. Clearing both afterwards keeps them from reaching other
        // suites in the same process.
        docio::DocSetSectionOwner(docfile::kExDocInfo, nullptr);
        schema::DocSetDocInfoFree(nullptr);
    }

    DocumentRecord* NewDocument() {
        DocumentRecord* doc = schema::DocCreate(path_.c_str(), 0);
        docs_.push_back(doc);
        files::DocInfoRecord* info = files::DocInfoEnsure(doc);
        // The author holds two line feeds, the same pair that separates the fields of INFO, so a
        // reader that split at the first pair would shift every field.
        info->author.Assign("Ann\n\nLee");
        info->secondText.Assign("Quarterly");
        info->subject.Assign("Figures");
        info->categories.Assign("finance");
        return doc;
    }

    static void Route(files::DocInfoRecord* info, std::initializer_list<const char*> addresses) {
        files::MailMessage& m = info->routing;
        m.routeFlag = 1;
        m.recipients.present = 1;
        m.recipients.count = static_cast<uint16_t>(addresses.size());
        // Zeroed memory leaves the entry fields not set here at zero. Route replaces the entries
        // pointer without freeing an old one, so it is meant for a record with no recipients yet.
        m.recipients.entries =
            static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress) * addresses.size()));
        uint16_t i = 0;
        for (const char* a : addresses) m.recipients.entries[i++].address = files::MailDupText(a, 255, 0);
        m.firstText = files::MailDupText("Please read", 255, 0);
    }

    static std::string Text(const Streams& streams, const char* name) {
        const auto it = streams.find(name);
        // A missing stream reads as an empty text, so the size check in the caller fails instead
        // of the lookup.
        return it == streams.end() ? std::string() : std::string(it->second.begin(), it->second.end());
    }
};

TEST_F(DocInfoSave, PropertiesAndPendingRoutingSurviveTwoSaves) {
    DocumentRecord* doc = NewDocument();
    files::DocInfoRecord* info = files::DocInfoOf(doc);
    const uint32_t created = files::DateTimeToMinutes(static_cast<int32_t>(toDate(1999, 4, 1)),
                                                      static_cast<int32_t>(toTime(21, 5, 0, 0)));
    info->created = created;
    Route(info, {"ann@example.org", "bob@example.org"});
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(info->saves, 2u);

    const Streams streams = FileStreams(path_);
    const std::string text = Text(streams, "INFO");
    ASSERT_GE(text.size(), 3u);
    // Ten characters: 3 for Ann, 2 line feeds, 3 for Lee and the 2 that end the field.
    EXPECT_EQ(text.substr(0, 10), "Ann\n\nLee\n\n");
    EXPECT_EQ(text.substr(text.size() - 3), "2\n\n");
    ASSERT_TRUE(streams.count("ROUTEINFO"));
    // The size is exact: 15 is the length of either address and 11 that of "Please read", so a
    // terminating zero written with a text would already fail. The sum is 343 bytes.
    EXPECT_EQ(streams.at("ROUTEINFO").size(), 4u + 196u + 2u * (48u + 2u + 15u) + 2u + 11u);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    const files::DocInfoRecord* read = files::DocInfoOf(back);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->author.Text(), "Ann\n\nLee");
    EXPECT_STREQ(read->secondText.Text(), "Quarterly");
    EXPECT_STREQ(read->subject.Text(), "Figures");
    EXPECT_STREQ(read->categories.Text(), "finance");
    EXPECT_EQ(read->created, created);
    EXPECT_EQ(read->modified, info->modified);  // the second save's stamp
    EXPECT_EQ(read->saves, 2u);
    const files::MailMessage& m = read->routing;
    ASSERT_EQ(m.recipients.count, 2);
    EXPECT_STREQ(m.recipients.entries[1].address, "bob@example.org");
    EXPECT_STREQ(m.firstText, "Please read");
    // Route leaves the current index alone; with two recipients the first is not the last, so the
    // routing still has somewhere to go.
    EXPECT_TRUE(files::DocInfoRoutingPending(back));
    EXPECT_TRUE(files::DocRoutingNotStarted(back));
}

// Without a pending routing there is no ROUTEINFO, also where an earlier
// save of the same file left one; the routing reads back empty.
TEST_F(DocInfoSave, NoRoutingStreamWithoutPendingRouting) {
    DocumentRecord* doc = NewDocument();
    files::DocInfoRecord* info = files::DocInfoOf(doc);
    Route(info, {"only@example.org"});  // one recipient, at the last: nothing pending
    EXPECT_FALSE(files::DocInfoRoutingPending(doc));
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_FALSE(FileStreams(path_).count("ROUTEINFO"));

    info->routing.returnFlag = 1;  // back to the sender: pending
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(FileStreams(path_).count("ROUTEINFO"));
    files::MailFreeMessage(&info->routing);
    // A fresh message takes the place of the freed one, so neither returnFlag nor an old pointer
    // reaches the next save.
    info->routing = files::MailMessage();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const Streams streams = FileStreams(path_);
    // The save before this one wrote ROUTEINFO to the same file, so its absence shows that a save
    // removes the stale stream.
    EXPECT_FALSE(streams.count("ROUTEINFO"));
    EXPECT_TRUE(streams.count("INFO"));

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    const files::DocInfoRecord* read = files::DocInfoOf(back);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->routing.recipients.count, 0);
    EXPECT_EQ(read->routing.firstText, nullptr);
    EXPECT_EQ(read->saves, 3u);
}

// A document without information writes neither stream nor record.
TEST_F(DocInfoSave, NoInformationNoStreams) {
    // Created directly, since NewDocument calls DocInfoEnsure and would give the document a
    // record.
    DocumentRecord* doc = schema::DocCreate(path_.c_str(), 0);
    docs_.push_back(doc);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const Streams streams = FileStreams(path_);
    EXPECT_FALSE(streams.count("INFO"));
    EXPECT_FALSE(streams.count("ROUTEINFO"));
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(files::DocInfoOf(back), nullptr);
}

}  // namespace

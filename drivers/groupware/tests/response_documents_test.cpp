// Response documents of form tables: a response belongs to the form table,
// and to the sets of its indexes, only when the form selects its parent;
// checked at open, by later searches, by reads of unchecked sets and by
// counts, and against what sqlite3 finds in the stand-in's file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document_sets.h"
#include "driver_fixture.h"
#include "index_views.h"
#include "response_checks.h"
#include "vorlo_builder.h"
#include "vorlo_records.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

class ResponseDocumentsTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        path_ = folder_ + "/topics.vkb";
        std::filesystem::remove(path_);
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.CreateDatabase(path_, "Topics", db), 0);
        ASSERT_EQ(b.AddForm(db, "Topic", {{"Subject", kTypeText}}, id), 0);
        ASSERT_EQ(b.AddForm(db, "Note", {{"Subject", kTypeText}}, id), 0);
        auto doc = [&](const char* form, const std::string& subject) {
            ASSERT_EQ(b.AddDocument(db, form, {{"Subject", subject}}, id), 0);
            ids_[subject] = id;
        };
        doc("Topic", "one");
        doc("Topic", "two");
        doc("Note", "note");
        Respond(b, db, "Topic", "one", "re one");
        Respond(b, db, "Topic", "re one", "re re one");  // its parent is itself a response
        Respond(b, db, "Topic", "note", "re note");      // its parent is not a Topic
        Respond(b, db, "Note", "one", "note on one");    // not a Topic itself
        NoteRef nowhere{};
        nowhere.unid.fill(0x5A);
        ASSERT_EQ(b.AddDocument(db, "Topic", {{"Subject", std::string("lost")}, {"$REF", nowhere}}, id), 0);
        ids_["lost"] = id;
        ASSERT_EQ(b.AddView(db, "Threads", "SELECT Form = \"Topic\"", {{"Subject", kTypeText, true}}, id), 0);
        b.CloseDatabase(db);
        char name[300], display[300];
        std::snprintf(name, sizeof name, "%s", path_.c_str());
        ASSERT_EQ(DBLogin(17, 0, 0, name, display, &c_, 0, 0), 0);
        ASSERT_EQ(OpenTable(c_, "Topic", &t_, nullptr, 0), 0);
    }
    void TearDown() override {
        if (t_) CloseTable(t_);
        if (c_) DBLogout(c_);
        DriverTest::TearDown();
    }
    void Respond(Builder& b, Handle db, const char* form, const std::string& parent, const std::string& subject) {
        uint32_t id = 0;
        ASSERT_EQ(b.AddResponse(db, form, ids_[parent], {{"Subject", subject}}, id), 0);
        ids_[subject] = id;
    }
    std::vector<uint32_t> Ids(std::initializer_list<const char*> subjects) {
        std::vector<uint32_t> out;
        for (const char* s : subjects) out.push_back(ids_[s]);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<uint32_t> Sorted(std::vector<uint32_t> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The Topic documents sqlite3 finds: those without "$REF", and those whose
    // "$REF" (after its u16 count) is the universal id of a Topic. The query
    // goes through the shell in double quotes, so its "$" is escaped.
    std::vector<uint32_t> SqliteTopicIds() const {
        const std::string topic = "JOIN items f ON f.note = n.id AND f.name = 'Form' AND CAST(f.value AS TEXT) = 'Topic'";
        const std::string query =
            "SELECT n.id FROM notes n " + topic +
            " LEFT JOIN items r ON r.note = n.id AND r.name = '\\$REF' WHERE n.class = 1 AND (r.note IS NULL OR "
            "EXISTS (SELECT 1 FROM notes n " + topic + " WHERE n.unid = substr(r.value, 3, 16))) ORDER BY n.id;";
        std::istringstream lines(ShellOutput("sqlite3 '" + path_ + "' \"" + query + "\""));
        std::vector<uint32_t> out;
        for (uint32_t id; lines >> id;) out.push_back(id);
        return out;
    }

    std::string path_;
    std::map<std::string, uint32_t> ids_;
    VorloConnection* c_ = nullptr;
    VorloTable* t_ = nullptr;
};

TEST_F(ResponseDocumentsTest, ResponsesOfParentsTheFormDoesNotSelectAreLeftOut) {
    const std::vector<uint32_t> expected = Ids({"one", "two", "re one", "re re one"});
    EXPECT_EQ(SqliteTopicIds(), expected);
    EXPECT_EQ(Sorted(ReadAllRecordIds(t_, 0)), expected);
    int32_t count = 0;
    ASSERT_EQ(RecordCount(t_, &count, 1), 0);
    EXPECT_EQ(count, 4);
    ASSERT_NE(t_->documentSet, nullptr);
    EXPECT_TRUE(t_->documentSet->kind & kSetParentsTested);

    // Documents saved later come in with the next search, which tests their parents.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Builder b(Globals().procedures);
    Respond(b, c_->database, "Topic", "two", "re two");
    Respond(b, c_->database, "Topic", "note", "re note again");
    Respond(b, c_->database, "Topic", "re note", "below re note");
    // The check looks one level up: a response to a Topic response stays,
    // even where that one's own parent is left out.
    const std::vector<uint32_t> later = Ids({"one", "two", "re one", "re re one", "re two", "below re note"});
    EXPECT_EQ(SqliteTopicIds(), later);
    EXPECT_EQ(Sorted(ReadAllRecordIds(t_, 0)), later);
    // An index's set of the form leaves out what the form table leaves out.
    uint32_t set = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &set, nullptr, nullptr), 0);
    ASSERT_EQ(SearchCount(t_, set, &count, 1), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(Sorted(ReadAllRecordIds(t_, set)), later);
}

// A view shows a response below its parent, and not at all where the parent
// is not in the view; the view table reads them in that order.
TEST_F(ResponseDocumentsTest, AViewTableReadsResponsesAfterTheirParents) {
    VorloTable* view = nullptr;
    ASSERT_EQ(OpenTable(c_, "Threads", &view, nullptr, 0), 0);
    std::vector<uint32_t> expected;
    for (const char* s : {"one", "re one", "re re one", "two"}) expected.push_back(ids_[s]);
    EXPECT_EQ(ReadAllRecordIds(view, 0), expected);
    CloseTable(view);
}

// A set whose search did not test parents: its reads test each response, and
// a count runs the response search once while the table is still opening.
TEST_F(ResponseDocumentsTest, UntestedSetsAreCheckedWhenReadAndCounted) {
    const std::vector<uint32_t> expected = Ids({"one", "two", "re one", "re re one"});
    t_->flags &= static_cast<uint16_t>(~kTableFromReader);
    VorloDocumentSet& own = *t_->documentSet;
    own.kind &= static_cast<uint16_t>(~kSetParentsTested);
    bool added = false;
    for (const char* orphan : {"re note", "lost"}) AddId(own, ids_[orphan], added);
    ASSERT_EQ(CountIds(own), 6u);
    EXPECT_EQ(Sorted(ReadAllRecordIds(t_, 0)), expected);

    uint32_t set = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &set, nullptr, nullptr), 0);
    auto* slotSet = static_cast<VorloDocumentSet*>(SlotAt(*t_, set).documentSet);
    ASSERT_FALSE(slotSet->kind & kSetParentsTested);
    int32_t count = 0;
    ASSERT_EQ(SearchCount(t_, set, &count, 1), 0);
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(slotSet->kind & kSetParentsTested);
    EXPECT_EQ(Sorted(ReadAllRecordIds(t_, set)), expected);
    // Once the table is open, a new set is neither tested nor narrowed by a count.
    t_->flags |= kTableFromReader;
    ASSERT_EQ(ExtCreate(t_, nullptr, &set, nullptr, nullptr), 0);
    ASSERT_EQ(SearchCount(t_, set, &count, 1), 0);
    EXPECT_EQ(count, 6);
}

// The client's search, failing the response search (the one not asking for
// an id table) while `failResponseSearch` is set.
SearchFn g_search = nullptr;
bool g_failResponseSearch = false;
constexpr uint16_t kSearchIdTableFlag = 0x10;
constexpr uint16_t kNoMemory = 0xFC18;  // -1000 to the engine

Status SearchFailingResponses(Handle database, Handle formula, const char* view, uint16_t flags, uint16_t noteClass,
                              const uint8_t since[8], SearchCallback callback, void* context, uint8_t until[8]) {
    if (g_failResponseSearch && !(flags & kSearchIdTableFlag)) return kNoMemory;
    return g_search(database, formula, view, flags, noteClass, since, callback, context, until);
}

// A response search that fails leaves the set unmarked: the next count
// searches again and leaves out the responses of parents the form does not
// select.
TEST_F(ResponseDocumentsTest, AFailedResponseSearchIsRunAgainByTheNextCount) {
    t_->flags &= static_cast<uint16_t>(~kTableFromReader);
    t_->documentSet->kind &= static_cast<uint16_t>(~kSetParentsTested);
    uint32_t set = 0;
    ASSERT_EQ(ExtCreate(t_, nullptr, &set, nullptr, nullptr), 0);
    auto* slotSet = static_cast<VorloDocumentSet*>(SlotAt(*t_, set).documentSet);
    bool added = false;
    for (const char* orphan : {"re note", "lost"}) AddId(*slotSet, ids_[orphan], added);

    ProcedureTable* loaded = Globals().procedures;
    ProcedureTable failing = *loaded;
    g_search = reinterpret_cast<SearchFn>(loaded->entries[vorlo::kSlotSearch]);
    failing.entries[vorlo::kSlotSearch] = reinterpret_cast<Procedure>(&SearchFailingResponses);
    Globals().procedures = &failing;
    g_failResponseSearch = true;
    int32_t count = 0;
    EXPECT_EQ(SearchCount(t_, set, &count, 1), kErrNoMemory);
    EXPECT_FALSE(slotSet->kind & kSetParentsTested);
    g_failResponseSearch = false;
    ASSERT_EQ(SearchCount(t_, set, &count, 1), 0);
    Globals().procedures = loaded;
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(slotSet->kind & kSetParentsTested);
    EXPECT_EQ(Sorted(ReadAllRecordIds(t_, set)), Ids({"one", "two", "re one", "re re one"}));
}

}  // namespace

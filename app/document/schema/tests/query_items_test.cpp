// Assistant query items in a document-file record: their bytes, reading
// them back whole, kinds refused at the top level, damaged records, clones
// and the validity check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "doc_file.h"
#include "doc_layout.h"
#include "document_records.h"
#include "expr_types.h"
#include "platform/mempool.h"
#include "platform/win_files.h"
#include "qengine.h"
#include "vlmrexpr.h"
#include "query_items.h"
#include "schema.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Record length faults are counted, not shown to a user.
int lengthReports = 0;
// Ignores the kind of fault and its number. Having a reporter installed is what keeps the damaged
// records of these tests from raising a message.
void CountReport(int, uint32_t) { ++lengthReports; }
// Installs the counting reporter before the first test and removes it after the last, so no single
// test has to set it up.
struct QuietReports : ::testing::Environment {
    void SetUp() override { DocSetRecordReporter(CountReport); }
    void TearDown() override { DocSetRecordReporter(nullptr); }
};
// Registered during static initialization, before main() runs the tests. GoogleTest takes
// ownership of the environment and deletes it, so nothing here may free it.
[[maybe_unused]] auto* const quiet = ::testing::AddGlobalTestEnvironment(new QuietReports);

std::string TempPath(const char* name) {
    // The process id keeps two runs of the program at the same time from sharing a file.
    return ::testing::TempDir() + "qi_" + std::to_string(getpid()) + "_" + name;
}

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping white space. A file that cannot be
    // opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The item's bytes as written into one record (record frame removed).
Bytes Written(const AsstQueryItem* item) {
    // Writes through the real record primitives into a flat file and takes the bytes from there,
    // so a test sees exactly what would reach a document file.
    const std::string path = TempPath("w.bin");
    DocResetContext();
    DocContext().flatFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The size has to be announced before the body, so AsstQueryItemGetSize must agree with what
    // AsstQueryItemWrite produces. The record type only fills the frame, and ReadBack uses the
    // same one.
    EXPECT_EQ(DocBeginRecord(AsstQueryItemGetSize(item), docfile::kRecTable), 0);
    EXPECT_EQ(AsstQueryItemWrite(item), 0);
    // The size announced is the size written.
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    // The file is closed before it is read back, and the context is reset so that it does not keep
    // a closed handle for the next caller.
    CloseHandle(DocContext().flatFile);
    DocResetContext();
    const Bytes all = FileBytes(path);
    std::remove(path.c_str());
    // Skips 4 bytes of length and 2 of type. A file too short to hold the frame gives an empty
    // result, which then fails the caller's comparison.
    return all.size() >= 6 ? Bytes(all.begin() + 6, all.end()) : Bytes{};
}

// Reads an item from `payload` framed as one record; the status, the item
// in *out (null when refused).
int ReadBack(const Bytes& payload, std::unique_ptr<AsstQueryItem>* out) {
    // Builds the frame by hand instead of using DocBeginRecord, so that payloads no writer would
    // produce can also be given to the reader.
    const std::string path = TempPath("r.bin");
    {
        Bytes frame(6);
        // The stored length counts the frame too: a payload of 4 bytes gives a total of 10, stored
        // low byte first as 0A 00 00 00.
        const uint32_t total = static_cast<uint32_t>(payload.size() + 6);
        for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(total >> (8 * i));
        frame[4] = static_cast<uint8_t>(docfile::kRecTable);
        frame[5] = static_cast<uint8_t>(docfile::kRecTable >> 8);
        frame.insert(frame.end(), payload.begin(), payload.end());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened for reading.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(frame.data()), frame.size());
    }
    DocResetContext();
    DocContext().flatFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    uint32_t length = 0;
    uint16_t type = 0;
    int s = DocReadRecordHeader(&length, &type);
    AsstQueryItem* item = nullptr;
    // The item is read only after a good header, so `item` stays null when the header itself is
    // refused.
    if (s == 0) s = AsstQueryItemRead(&item);
    // Takes ownership of whatever the reader returned and frees the item `out` held before, so
    // callers can pass the same pointer again.
    out->reset(item);
    CloseHandle(DocContext().flatFile);
    DocResetContext();
    std::remove(path.c_str());
    return s;
}

// A pair always has two strings. With one argument the second is empty, and it is still stored, as
// a zero length word.
AsstValuePair Pair(std::string a, std::string b = "") { return {std::move(a), std::move(b)}; }

// Builds a condition that names its field by id. The operator is fixed at 5, which shows up as the
// word 05 00 in the expected bytes of StoredBytes.
std::unique_ptr<AsstFieldConditionItem> Condition(uint32_t field, std::vector<AsstValuePair> values,
                                                  uint16_t connective = 0) {
    auto c = std::make_unique<AsstFieldConditionItem>();
    c->connective = connective;
    c->fieldId = field;
    c->op = 5;
    c->values = std::move(values);
    return c;
}

// The counterpart that names table and field by text. Connective 1 and operator 12 are fixed and
// appear as such in the expected bytes.
std::unique_ptr<AsstNamedConditionItem> Named(std::string table, std::string field, std::vector<AsstValuePair> v) {
    auto c = std::make_unique<AsstNamedConditionItem>();
    c->connective = 1;
    c->table = std::move(table);
    c->field = std::move(field);
    c->op = 12;
    c->values = std::move(v);
    return c;
}

// Values that a reader cut or a careless writer lose.
const std::string kLong150(150, 'v');
// The NUL is appended as a single character because a plain literal would end the string there.
// Everything behind it is lost by code that measures the text with strlen.
const std::string kAwkward = std::string("O'Brien \"q\"\r\nx") + '\0' + "after NUL";
const std::string kHuge(10000, 'h');
const std::string kInjection = "'; DROP TABLE t; --";

// One item of every kind that may stand alone, each with awkward content.
std::vector<std::unique_ptr<AsstQueryItem>> EveryKind() {
    // Shared by the round-trip test and the damage test, so a kind added here is covered by both.
    std::vector<std::unique_ptr<AsstQueryItem>> items;
    auto list = std::make_unique<AsstConditionListItem>();
    list->conditions.push_back(Condition(0x00010002, {Pair(kLong150), Pair(kAwkward, "b")}));
    list->conditions.push_back(Condition(0x00020001, {Pair(kInjection)}, 2));
    items.push_back(std::move(list));
    auto set1 = std::make_unique<AsstFieldSetItem>(kItemFieldSetOption);
    set1->fieldIds = {0x00010001, 0x00010003};
    set1->option = 1;
    items.push_back(std::move(set1));
    auto set2 = std::make_unique<AsstFieldSetItem>(kItemFieldSet);
    set2->fieldIds = {0x7ffd0001};
    items.push_back(std::move(set2));
    auto rank = std::make_unique<AsstRankingItem>();
    rank->choice = 3;
    rank->amount = 25;
    rank->fieldId = 0x00010002;
    items.push_back(std::move(rank));
    auto formula = std::make_unique<AsstFormulaItem>(kItemFormula);
    formula->block = {3, 0, 0x11, 0x22, 0x33, 0x44, 7, 8, 9};
    items.push_back(std::move(formula));
    // Left without a block, so the empty form of a formula is tried next to the filled one above.
    items.push_back(std::make_unique<AsstFormulaItem>(kItemTreeFormula));
    auto find = std::make_unique<AsstSqlFindItem>();
    find->conditions.conditions.push_back(Condition(0x00010001, {Pair("a", "z")}));
    find->text = kHuge;
    items.push_back(std::move(find));
    auto conditions = std::make_unique<AsstSqlConditionListItem>();
    // An absent condition is a legal member of this list and has to keep its place when it is
    // stored, read and cloned.
    conditions->conditions.push_back(nullptr);
    conditions->conditions.push_back(Named("Customers", "Name", {Pair(kInjection), Pair(kLong150)}));
    items.push_back(std::move(conditions));
    auto joins = std::make_unique<AsstJoinListItem>();
    joins->rows.push_back({"A", "id", "B", "a_id", 3});
    items.push_back(std::move(joins));
    auto fields = std::make_unique<AsstFieldListItem>();
    fields->rows.push_back({"Customers", kLong150});
    items.push_back(std::move(fields));
    auto tables = std::make_unique<AsstTableListItem>();
    tables->rows.push_back({"/data/customers.dbf", "Customers", 0x0100, {206, 1}});
    items.push_back(std::move(tables));
    auto sorts = std::make_unique<AsstSortListItem>();
    sorts->rows.push_back({"Customers", "Name", 1});
    items.push_back(std::move(sorts));
    auto query = std::make_unique<AsstSqlQueryItem>();
    query->tables.rows.push_back({"c.dbf", "C", 0, {1, 2}});
    query->conditions.conditions.push_back(Named("C", "Name", {Pair(kAwkward)}));
    query->text.edited = 1;
    query->text.text = "SELECT * FROM C WHERE Name = 'O''Brien'";
    items.push_back(std::move(query));
    auto text = std::make_unique<AsstSqlTextItem>();
    text->text = kHuge + "\r\n" + kAwkward;
    items.push_back(std::move(text));
    return items;
}

TEST(QueryItems, StoredBytes) {
    AsstFieldSetItem emptySet(kItemFieldSet);
    AsstSqlTextItem emptyText;
    AsstSqlConditionListItem halfList;
    halfList.conditions.push_back(nullptr);
    halfList.conditions.push_back(Named("T", "F", {Pair("ab")}));
    AsstConditionListItem findList;
    findList.conditions.push_back(Condition(0x01020304, {Pair("ab")}, 1));
    AsstRankingItem rank;
    rank.choice = 2;
    rank.amount = 10;
    rank.fieldId = 0x7ffd0003;
    // Words are stored low byte first, and each item opens with its kind. In the SQL conditions 08
    // 00 is the kind and 02 00 the count, then 00 marks the absent member and 01 a present one.
    // The present one goes on with 0F 00, connective 1, "T", "F", operator 12, one pair, "ab" and
    // an empty second string. The find conditions have no such presence byte: 0E 00 follows the
    // count directly.
    const struct {
        const char* name;
        const AsstQueryItem* item;
        Bytes bytes;
    } cases[] = {
        {"empty field set", &emptySet, {0x02, 0, 0, 0}},
        {"empty generated text", &emptyText, {0x10, 0, 0, 0, 0, 0, 0, 0}},
        {"SQL conditions, the first absent", &halfList,
         {0x08, 0, 0x02, 0, 0x00, 0x01, 0x0F, 0, 1, 0, 1, 0, 'T', 1, 0, 'F', 12, 0, 1, 0, 2, 0, 'a', 'b', 0, 0}},
        {"find conditions", &findList,
         {0x00, 0, 0x01, 0, 0x0E, 0, 0x01, 0, 0x04, 0x03, 0x02, 0x01, 0x05, 0, 0x01, 0, 2, 0, 'a', 'b', 0, 0}},
        {"ranking", &rank, {0x03, 0, 2, 0, 10, 0, 0, 0, 0x03, 0, 0xfd, 0x7f, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(c.item), c.bytes);
        // The size includes the item's own kind word, so an empty field set counts 4 bytes: kind
        // and count.
        EXPECT_EQ(AsstQueryItemGetSize(c.item), c.bytes.size());
    }
    // A null item takes no room and writing it succeeds without output, so callers need no check
    // of their own.
    EXPECT_EQ(AsstQueryItemGetSize(nullptr), 0u);
    EXPECT_EQ(AsstQueryItemWrite(nullptr), 0);
}

TEST(QueryItems, EveryKindReadsBackWhole) {
    for (const auto& item : EveryKind()) {
        SCOPED_TRACE(testing::Message() << "kind " << item->GetKind());
        const Bytes first = Written(item.get());
        // Guards the comparisons below: if writing had failed, an empty result could otherwise be
        // compared with another empty one.
        ASSERT_EQ(first.size(), item->StoredSize());
        std::unique_ptr<AsstQueryItem> read;
        ASSERT_EQ(ReadBack(first, &read), 0);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetKind(), item->GetKind());
        // Writing the item again and comparing bytes covers every stored member of every kind
        // without a field-by-field comparison for each class.
        EXPECT_EQ(Written(read.get()), first);
        // A clone is a deep copy with the same stored form.
        std::unique_ptr<AsstQueryItem> clone(AsstQueryItemClone(read.get()));
        // The source is freed before the clone is written, so a clone that still pointed into it
        // would be using released memory here.
        read.reset();
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(Written(clone.get()), first);
    }
    EXPECT_EQ(AsstQueryItemClone(nullptr), nullptr);
}

TEST(QueryItems, LongAndAwkwardValuesKeepEveryByte) {
    AsstConditionListItem list;
    list.conditions.push_back(Condition(0x00010001, {Pair(kLong150, kAwkward)}));
    std::unique_ptr<AsstQueryItem> read;
    ASSERT_EQ(ReadBack(Written(&list), &read), 0);
    // Checks that the kind word led to the right class, and gives access to the values, which the
    // byte comparisons of the previous test do not look at one by one.
    auto* back = dynamic_cast<AsstConditionListItem*>(read.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->conditions.size(), 1u);
    EXPECT_EQ(back->conditions[0]->values[0].first, kLong150);
    // String equality compares the full length, so text cut at the NUL or at some fixed buffer
    // size would fail here.
    EXPECT_EQ(back->conditions[0]->values[0].second, kAwkward);
}

TEST(QueryItems, KindsThatCannotStandAloneAreRefused) {
    AsstSqlTextItem text;
    Bytes body = Written(&text);
    // Only the kind word of a valid text item is replaced, so the refusal comes from the kind and
    // not from a damaged body. The values 14, 15 and 17 lie right beside the valid 16 (0x10).
    for (uint16_t kind : {7, 14, 15, 17, 0xFFFF}) {
        SCOPED_TRACE(kind);
        Bytes bytes = body;
        bytes[0] = static_cast<uint8_t>(kind);
        bytes[1] = static_cast<uint8_t>(kind >> 8);
        std::unique_ptr<AsstQueryItem> read;
        EXPECT_NE(ReadBack(bytes, &read), 0);
        EXPECT_EQ(read, nullptr);
    }
    // A nested member of the wrong kind is refused too.
    AsstSqlQueryItem query;
    Bytes bytes = Written(&query);
    // The query's own kind word fills offsets 0 and 1, so the first nested item begins at offset
    // 2. Changing its low byte gives a kind that is valid alone but wrong in this place.
    bytes[2] = kItemJoinList;  // where the table list's kind word stands
    std::unique_ptr<AsstQueryItem> read;
    EXPECT_NE(ReadBack(bytes, &read), 0);
    EXPECT_EQ(read, nullptr);
}

TEST(QueryItems, DamagedRecordsAreRefusedWithoutReadingPast) {
    for (const auto& item : EveryKind()) {
        SCOPED_TRACE(testing::Message() << "kind " << item->GetKind());
        const Bytes whole = Written(item.get());
        // Every cut of the record (a few per kind keep the test short).
        for (size_t keep : {size_t{1}, size_t{3}, whole.size() / 2, whole.size() - 1}) {
            // Skips a cut that would keep the whole record, since that one has to be accepted.
            if (keep >= whole.size()) continue;
            std::unique_ptr<AsstQueryItem> read;
            // ReadBack frames the shortened payload with its own length, so the header is
            // consistent and the item reader itself has to notice that the data ends early.
            EXPECT_NE(ReadBack(Bytes(whole.begin(), whole.begin() + keep), &read), 0) << keep;
            EXPECT_EQ(read, nullptr);
        }
    }
    // A count that promises more than the record holds.
    Bytes bigCount = {0x0A, 0, 0xFF, 0xFF, 1, 0, 'a'};
    std::unique_ptr<AsstQueryItem> read;
    // The count claims 65535 rows, but only three bytes follow it: a length word of 1 and the
    // letter.
    EXPECT_NE(ReadBack(bigCount, &read), 0);
    // A string longer than the record.
    Bytes longString = {0x10, 0, 0, 0, 0, 0, 0x10, 0x27, 'x'};
    // The length word 10 27 stands for 0x2710, or 10000 characters, while a single one is present.
    EXPECT_NE(ReadBack(longString, &read), 0);
    EXPECT_EQ(read, nullptr);
}

// A document with one table of three fields; the third a picture.
uint32_t DefaultPreference(int, uint32_t defaultValue) { return defaultValue; }

// Builds the table by hand in memory, without opening a file, because the validity check is given
// only the document and looks up field ids there.
class ItemValidity : public ::testing::Test {
protected:
    void SetUp() override {
        schema::SetPreferenceReader(&DefaultPreference);
        doc_ = schema::DocCreate("items", 0);
        ASSERT_NE(doc_, nullptr);
        // Gives the document's pointer array its one slot. The table record is then allocated from
        // the document's own segment, and the whole is left to DocDestroy.
        doc_->tables = static_cast<TableRecord**>(SubReAlloc(doc_->tables, sizeof(TableRecord*), schema::kZeroFill));
        doc_->tables[0] = static_cast<TableRecord*>(SubAlloc(schema::kZeroFill, sizeof(TableRecord), doc_->segment));
        doc_->tables[0]->tableId = 1;
        doc_->tableCount = 1;
        TableRecord* t = doc_->tables[0];
        t->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * 3));
        // Only the data types are set below, so the rest of each field record has to be cleared
        // first.
        std::memset(t->fields, 0, sizeof(FieldRecord) * 3);
        t->fieldCount = 3;
        // Field numbers in ids start at 1 while this array starts at 0: MakeFieldId(1, 2) names
        // fields[1], the memo, and MakeFieldId(1, 3) the picture.
        t->fields[0].dataType = kValueText;
        t->fields[1].dataType = kValueMemo;
        t->fields[2].dataType = kValuePicture;
    }
    void TearDown() override {
        schema::DocDestroy(doc_, 1);
        schema::SetPreferenceReader(nullptr);
    }
    DocumentRecord* doc_ = nullptr;
};

TEST_F(ItemValidity, ConditionsNamingGoneFieldsAreDropped) {
    AsstConditionListItem list;
    list.conditions.push_back(Condition(MakeFieldId(1, 1), {Pair("a")}));
    list.conditions.push_back(Condition(kNoFieldId, {Pair("b")}, 1));
    // The table has three fields, so number 9 is well formed but names nothing, a different case
    // from kNoFieldId above.
    list.conditions.push_back(Condition(MakeFieldId(1, 9), {Pair("c")}, 2));
    // The check edits the list in place and returns 1 while at least one condition is left. Here
    // one of three survives.
    EXPECT_EQ(list.Notify(doc_, kItemCheckValid), 1);
    ASSERT_EQ(list.conditions.size(), 1u);
    EXPECT_EQ(list.conditions[0]->values[0].first, "a");

    AsstConditionListItem gone;
    gone.conditions.push_back(Condition(kNoFieldId, {Pair("b")}));
    gone.conditions.push_back(Condition(MakeFieldId(1, 3), {Pair("picture")}));
    // Once the last condition is dropped the result is 0, which tells the caller that the item
    // itself has nothing left to hold.
    EXPECT_EQ(gone.Notify(doc_, kItemCheckValid), 0);
    EXPECT_TRUE(gone.conditions.empty());

    // A memo field may carry a condition; a picture may not.
    EXPECT_EQ(Condition(MakeFieldId(1, 2), {})->Notify(doc_, kItemCheckValid), 1);
    EXPECT_EQ(Condition(MakeFieldId(1, 3), {})->Notify(doc_, kItemCheckValid), 0);
}

TEST_F(ItemValidity, FieldSetsAndRankingDropMemoAndPicture) {
    AsstFieldSetItem set(kItemFieldSetOption);
    // The one acceptable field stands third, between fields to be dropped, so the removal has to
    // work on neighbours and at the end. Unlike a condition, a field set does not accept the memo.
    set.fieldIds = {MakeFieldId(1, 2), MakeFieldId(1, 3), MakeFieldId(1, 1), kNoFieldId};
    EXPECT_EQ(set.Notify(doc_, kItemCheckValid), 1);
    EXPECT_EQ(set.fieldIds, std::vector<uint32_t>{MakeFieldId(1, 1)});
    AsstRankingItem rank;
    rank.fieldId = MakeFieldId(1, 3);
    // A ranking has a single field, so losing it makes the whole item invalid, and the id is
    // cleared to kNoFieldId instead of still naming the picture.
    EXPECT_EQ(rank.Notify(doc_, kItemCheckValid), 0);
    EXPECT_EQ(rank.fieldId, kNoFieldId);
}

}  // namespace

// TABLE records: their bytes in both layouts and the records a reader
// refuses.
#include "load_fixture.h"

#include <memory>
#include <utility>

#include "query_items.h"

using namespace load_test;

namespace {

class TableRecords : public LoadTest {
protected:
    // The record of `table` as written (header included).
    std::vector<uint8_t> Written(DocumentRecord* doc, TableRecord* table, docrecords::FieldLayout layout) {
        const std::string file = (dir_ / "record.bin").string();
        {
            FlatFile f(file);
            DocContext().fileVersion = layout == docrecords::FieldLayout::kCurrent ? 0x80000136u : 0x8000012Eu;
            EXPECT_EQ(docio::TblWriteRecord(doc, table, false, layout), 0);
        }
        return FileBytes(file);
    }
    // Reads one record from bytes into table; the reader's status.
    int Read(DocumentRecord* doc, TableRecord* table, const std::vector<uint8_t>& record, uint32_t version) {
        const std::string file = (dir_ / "read.bin").string();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), record.size());
        DocResetContext();
        DocContext().flatFile = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        DocContext().fileVersion = version;
        uint32_t length = 0;
        uint16_t type = 0;
        int s = DocReadRecordHeader(&length, &type);
        EXPECT_EQ(type, docfile::kRecTable);
        if (s == 0) s = docio::DocReadTableRecord(doc, table, length, version);
        DocResetContext();
        return s;
    }
    void SetUp() override {
        LoadTest::SetUp();
        ASSERT_TRUE(DocReserveReadBuffer(256));
    }
};

TEST_F(TableRecords, RoundTripInBothLayouts) {
    DocumentRecord* doc = BuildDocument();
    DocumentRecord* other = schema::DocCreate("other", 0);
    docs_.push_back(other);
    for (auto layout : {docrecords::FieldLayout::kCurrent, docrecords::FieldLayout::kPrevious}) {
        const uint32_t version = layout == docrecords::FieldLayout::kCurrent ? 0x80000136u : 0x8000012Eu;
        for (uint16_t t = 0; t < 2; ++t) {
            SCOPED_TRACE(testing::Message() << "table " << t + 1 << " version " << std::hex << version);
            const std::vector<uint8_t> bytes = Written(doc, doc->tables[t], layout);
            ASSERT_EQ(bytes::Get32(bytes.data()), bytes.size());
            ASSERT_EQ(Read(other, other->tables[0], bytes, version), 0);
            // Read back and written again: the same bytes.
            EXPECT_EQ(Written(other, other->tables[0], layout), bytes);
            EXPECT_TRUE(shown.empty());
        }
    }
    // The previous layout has no position words: two bytes less per field.
    const size_t current = Written(doc, doc->tables[0], docrecords::FieldLayout::kCurrent).size();
    const size_t previous = Written(doc, doc->tables[0], docrecords::FieldLayout::kPrevious).size();
    EXPECT_EQ(current - previous, 2u * doc->tables[0]->fieldCount);
}

TEST_F(TableRecords, FixedPartsAndOptionalTail) {
    DocumentRecord* doc = BuildDocument();
    TableRecord* t = doc->variableTable;  // no data source, no SQL, no order, no sort, no passwords
    t->dataSourceType = kNoDataSource;
    const std::vector<uint8_t> r = Written(doc, t, docrecords::FieldLayout::kCurrent);
    // header, path "", type, connection, name "", count, alias word, two words, SQL length 0
    size_t at = 6;
    EXPECT_EQ(bytes::Get16(&r[at]), 0);
    at += 2;
    EXPECT_EQ(bytes::Get32(&r[at]), kNoDataSource);
    at += 4 + 2 + 2;
    EXPECT_EQ(bytes::Get16(&r[at]), 1);  // one field
    at += 2 + 2 + 8;
    EXPECT_EQ(bytes::Get16(&r[at]), 0);  // no SQL: no query item flag follows
    // The tail: end of field order, empty sort, two empty passwords, no key property.
    const std::vector<uint8_t> tail(r.end() - 14, r.end());
    EXPECT_EQ(tail, std::vector<uint8_t>(14, 0));

    // The SQL table carries its text and a zero query item flag.
    const std::vector<uint8_t> sql = Written(doc, doc->tables[1], docrecords::FieldLayout::kCurrent);
    const std::string text = "SELECT id, total FROM orders";
    auto it = std::search(sql.begin(), sql.end(), text.begin(), text.end());
    ASSERT_NE(it, sql.end());
    EXPECT_EQ(bytes::Get16(&*(it - 2)), text.size());
    EXPECT_EQ(bytes::Get32(&*(it + text.size())), 0u);
}

TEST_F(TableRecords, ARecordThatDoesNotHoldWhatItAnnouncesIsRefused) {
    DocumentRecord* doc = BuildDocument();
    DocumentRecord* other = schema::DocCreate("other", 0);
    docs_.push_back(other);
    TableRecord* t = doc->tables[0];
    const std::vector<uint8_t> good = Written(doc, t, docrecords::FieldLayout::kCurrent);
    const size_t countAt = 6 + 2 + std::strlen(t->fileName) + 4 + 2 + 2 + std::strlen(t->displayName);
    ASSERT_EQ(bytes::Get16(&good[countAt]), 4);
    struct Case {
        const char* what;
        size_t at;      // from the end when negative
        long offset;
        std::vector<uint8_t> bytes;
    };
    // Tail: ... order (2 ids, 0), sort (u32 6, 6 bytes), pw1 (0), pw2 (5, 5 bytes), pk (u32 0).
    const long pw2 = -(4 + 5 + 1);
    const long sortSize = pw2 - 1 - 6 - 4;
    const long orderEnd = sortSize - 4;
    const Case cases[] = {
        {"field count past the record", countAt, 0, {0x10, 0x27}},
        {"password longer than any", 0, pw2, {200}},
        {"sort larger than the record", 0, sortSize, {0xFF, 0xFF, 0, 0}},
        {"field order longer than the fields", 0, orderEnd, {5, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        const size_t at = c.offset ? bad.size() + c.offset : c.at;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + at);
        EXPECT_NE(Read(other, other->tables[0], bad, 0x80000136), 0);
    }
    // Whole again: read as it is.
    EXPECT_EQ(Read(other, other->tables[0], good, 0x80000136), 0);
}

TEST_F(TableRecords, AWholeStoredSortBecomesTheDefaultSortOtherBytesAreKeptAsTheyCame) {
    DocumentRecord* doc = BuildDocument();
    DocumentRecord* other = schema::DocCreate("other", 0);
    docs_.push_back(other);
    TableRecord* t = doc->tables[0];
    // The fixture's sort bytes are no whole list: read back they stay bytes.
    const std::vector<uint8_t> kept = Written(doc, t, docrecords::FieldLayout::kCurrent);
    ASSERT_EQ(Read(other, other->tables[0], kept, 0x80000136), 0);
    EXPECT_EQ(other->tables[0]->defaultSort, nullptr);
    EXPECT_EQ(Written(other, other->tables[0], docrecords::FieldLayout::kCurrent), kept);

    // A default sort is stored in their place and read back as an equal
    // list: two keys, the first descending.
    ASSERT_EQ(exprCreateS(&t->defaultSort), 0);
    const std::pair<const char*, uint32_t> keys[] = {{"1+2", 0}, {"2*3", 1}};
    for (const auto& [text, ascending] : keys) {
        const uint8_t* block = Formula(doc, text);
        ASSERT_EQ(exprAddS(FormulaCode(block), bytes::Get16(block + kFormulaCodeLengthAt), kValueNumber, 8, ascending,
                           &t->defaultSort),
                  0);
    }
    ASSERT_NE(t->defaultSort, nullptr);
    const std::vector<uint8_t> sorted = Written(doc, t, docrecords::FieldLayout::kCurrent);
    ASSERT_EQ(bytes::Get32(sorted.data()), sorted.size());
    EXPECT_EQ(sorted.size(), kept.size() - 6 + docfile::ListBytes(t->defaultSort));
    ASSERT_EQ(Read(other, other->tables[0], sorted, 0x80000136), 0);
    const TableRecord* back = other->tables[0];
    ASSERT_NE(back->defaultSort, nullptr);
    EXPECT_EQ(back->sortOrderBlock, nullptr);
    EXPECT_EQ(exprCmpS(back->defaultSort, t->defaultSort), 0);
    EXPECT_EQ(Written(other, other->tables[0], docrecords::FieldLayout::kCurrent), sorted);
    // Nothing compiled or indexed comes from the file.
    EXPECT_EQ(back->sortKeys, nullptr);
    EXPECT_EQ(back->sortIndex, 0);

    // A list whose part points past its block is kept as bytes too.
    std::vector<uint8_t> damaged = sorted;
    // Behind the list: two passwords (0, then 5 bytes) and an empty key property.
    const size_t listAt = sorted.size() - (1 + 1 + 5 + 4) - docfile::ListBytes(t->defaultSort);
    bytes::Put32(&damaged[listAt + kListPartsOffset], 0xFFFF);
    ASSERT_EQ(Read(other, other->tables[0], damaged, 0x80000136), 0);
    EXPECT_EQ(other->tables[0]->defaultSort, nullptr);
    EXPECT_EQ(Written(other, other->tables[0], docrecords::FieldLayout::kCurrent), damaged);
}

TEST_F(TableRecords, TheSqlAssistantsItemIsKeptWithTheQuery) {
    DocumentRecord* doc = BuildDocument();
    DocumentRecord* other = schema::DocCreate("other", 0);
    docs_.push_back(other);
    TableRecord* t = doc->tables[1];  // the SQL table
    auto* item = new AsstSqlQueryItem;
    t->queryItem = item;
    item->tables.rows.push_back({"orders.dbf", "orders", 0, {206, 0}});
    auto condition = std::make_unique<AsstNamedConditionItem>();
    condition->table = "orders";
    condition->field = "note";
    condition->values.push_back({std::string(150, 'n') + "'; DROP TABLE t; --", ""});
    item->conditions.conditions.push_back(std::move(condition));
    item->text.text = "SELECT id, total FROM orders";

    const std::vector<uint8_t> bytes = Written(doc, t, docrecords::FieldLayout::kCurrent);
    ASSERT_EQ(bytes::Get32(bytes.data()), bytes.size());
    ASSERT_EQ(Read(other, other->tables[0], bytes, 0x80000136u), 0);
    auto* back = dynamic_cast<AsstSqlQueryItem*>(other->tables[0]->queryItem);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->conditions.conditions.size(), 1u);
    EXPECT_EQ(back->conditions.conditions[0]->values[0].first, item->conditions.conditions[0]->values[0].first);
    // Saved again unchanged.
    EXPECT_EQ(Written(other, other->tables[0], docrecords::FieldLayout::kCurrent), bytes);

    // An item of a kind that cannot stand alone refuses the record.
    std::vector<uint8_t> bad = bytes;
    const std::string text = "SELECT id, total FROM orders";
    auto at = std::search(bad.begin(), bad.end(), text.begin(), text.end()) + text.size() + 4;
    ASSERT_EQ(bytes::Get16(&*at), kItemSqlQuery);
    bytes::Put16(&*at, kItemNamedCondition);
    EXPECT_NE(Read(other, other->tables[0], bad, 0x80000136u), 0);
    EXPECT_EQ(other->tables[0]->queryItem, nullptr);
}

}  // namespace

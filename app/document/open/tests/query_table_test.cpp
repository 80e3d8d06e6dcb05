// Tables made from a statement's result through the real engine: a new
// document over it, and a document's table replaced by it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "open_document.h"
#include "platform/win_user.h"
#include "qengine_sql.h"
#include "query_items.h"
#include "query_table.h"
#include "field_values.h"
#include "schema.h"

namespace {

using namespace docopen;
using namespace docopen_test;

// Runs SELECT statements over the ORDERS table and hands each open result to the document code,
// either as the sole table of a new document or in place of a table in an open one. Result()
// builds the hand-over from an engine handle, an open block, a name, the statement text and a
// heap-allocated query item. The calls under test take over the handle and the item, which the
// tests see as null members afterwards. The text is only lent: it points into the fixture's
// string, which the next Result() call overwrites.
class QueryTables : public OpenThroughEngine {
protected:
    // The statement's result over the written ORDERS table, described as the
    // SQL assistant hands it over, with a stored query naming the text.
    QueryResultTable Result(const std::string& where, const char* name = "ORDERS") {
        statement = "SELECT ID, AMOUNT FROM \"" + data + "/a/ORDERS.DBF\" " + where;
        QueryResultTable r;
        r.typeIndex = static_cast<uint32_t>(DbaseType());
        r.name = name;
        r.statement = statement.c_str();
        // EXPECT rather than ASSERT, because an ASSERT macro can't be used in a function that
        // returns a value; a failed open is reported and the test runs on.
        EXPECT_EQ(SQLOpen(nullptr, DbaseType(), statement.c_str(), &r.tableHandle, &r.openBlock), 0) << statement;
        auto* stored = new AsstSqlQueryItem();
        stored->text.edited = 1;
        stored->text.text = statement;
        r.storedQuery = stored;
        return r;
    }
    static std::string StoredText(const TableRecord* t) {
        const auto* item = static_cast<const AsstSqlQueryItem*>(t->queryItem);
        return item && item->GetKind() == kItemSqlQuery ? item->text.text : "<none>";
    }
    std::string statement;
};

TEST_F(QueryTables, ANewDocumentHoldsTheResultAsItsOnlyTable) {
    QueryResultTable r = Result("WHERE AMOUNT > 15");
    HWND window = OpenQueryDocument(r, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(r.tableHandle, nullptr) << "the document owns the result";
    EXPECT_EQ(r.storedQuery, nullptr);
    ASSERT_EQ(OpenDocuments().size(), 1u);
    const DocumentRecord* doc = OpenDocuments()[0].document;
    ASSERT_EQ(doc->tableCount, 1);
    const TableRecord* t = doc->tables[0];
    EXPECT_TRUE(TableIsOpen(t));
    EXPECT_EQ(t->recordCount, 2);
    ASSERT_EQ(t->fieldCount, 2);
    EXPECT_STREQ(t->fields[0].name, "ID");
    EXPECT_STREQ(t->fields[1].name, "AMOUNT");
    ASSERT_NE(t->queryText, nullptr);
    EXPECT_EQ(std::string(t->queryText), statement);
    // Compares addresses, where the check above compares characters; both are needed to show a
    // separate copy.
    EXPECT_NE(t->queryText, statement.c_str()) << "the document keeps its own copy";
    EXPECT_EQ(StoredText(t), statement);
    EXPECT_TRUE(shown.empty());
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    EXPECT_TRUE(OpenDocuments().empty());
}

TEST_F(QueryTables, AReplacedTableKeepsItsIdNameAndFieldsOfTheSameName) {
    ASSERT_NE(OpenDocumentFromFrame((data + "/a/ORDERS.DBF").c_str(), 0), nullptr);
    DocumentRecord* doc = OpenDocuments()[0].document;
    TableRecord* t = doc->tables[0];
    ASSERT_EQ(t->fieldCount, 3);
    const uint16_t amountOptions = 0x0104;
    // A marker value set on AMOUNT before the replacement, so the test can tell whether the
    // setting followed the field.
    t->fields[2].entryOptions = amountOptions;  // what the document knows of AMOUNT

    QueryResultTable first = Result("WHERE ID >= 2");
    ASSERT_EQ(DocReplaceTableWithQuery(doc, 1, first), 0);
    // The record is refilled in place, so t stays valid through both replacements.
    EXPECT_EQ(doc->tables[0], t);
    EXPECT_EQ(t->tableId, 1);
    EXPECT_STREQ(t->displayName, "ORDERS");
    EXPECT_EQ(t->recordCount, 2);
    EXPECT_EQ(std::string(t->queryText), statement);
    EXPECT_EQ(StoredText(t), statement);
    // One-based, with 0 for not found: a match at index 2 gives 3, and the ASSERT below keeps
    // amount - 1 from wrapping.
    uint16_t amount = 0;
    for (uint16_t i = 0; i < t->fieldCount; ++i)
        if (std::strcmp(t->fields[i].name, "AMOUNT") == 0) amount = static_cast<uint16_t>(i + 1);
    ASSERT_NE(amount, 0);
    EXPECT_EQ(t->fields[amount - 1].entryOptions, amountOptions) << "paired by name";
    // CUSTOMER keeps its place but the result has no such column: it reads
    // none (its old number now belongs to AMOUNT).
    ASSERT_STREQ(t->fields[1].name, "CUSTOMER");
    FieldDescriptor scratch{};
    EXPECT_STREQ(schema::FldDescriptor(t, &t->fields[1], &scratch)->name, "CUSTOMER");
    // Getting the scratch descriptor back shows that no result column was used; a lookup by the
    // old number 2 would have found AMOUNT.
    EXPECT_EQ(schema::FldDescriptor(t, &t->fields[1], &scratch), &scratch);

    // A second replacement gives up the first result, its text and item.
    QueryResultTable second = Result("WHERE ID = 3");
    ASSERT_EQ(DocReplaceTableWithQuery(doc, 1, second), 0);
    EXPECT_EQ(t->recordCount, 1);
    // Result() has since put the second text into statement, so a table still holding the first
    // one fails here.
    EXPECT_EQ(std::string(t->queryText), statement);
    EXPECT_EQ(StoredText(t), statement);
    EXPECT_TRUE(shown.empty());
}

TEST_F(QueryTables, AResultNobodyCanTakeIsClosed) {
    ASSERT_NE(OpenDocumentFromFrame((data + "/a/ORDERS.DBF").c_str(), 0), nullptr);
    DocumentRecord* doc = OpenDocuments()[0].document;
    // The document has one table, numbered 1, so 0 and 2 are the nearest ids on either side that
    // match nothing.
    for (uint16_t id : {uint16_t{0}, uint16_t{2}}) {
        // Built anew on each pass, because even a refused call takes the handle and the item.
        QueryResultTable r = Result("");
        EXPECT_EQ(DocReplaceTableWithQuery(doc, id, r), kQueryNoTable) << id;
        EXPECT_EQ(r.tableHandle, nullptr) << id;
        EXPECT_EQ(r.storedQuery, nullptr) << id;
    }
    QueryResultTable r = Result("");
    EXPECT_EQ(DocReplaceTableWithQuery(nullptr, 1, r), kQueryNoTable);
    EXPECT_EQ(r.tableHandle, nullptr);
    EXPECT_EQ(doc->tables[0]->queryText, nullptr) << "the document's table is untouched";
}

}  // namespace

// Tables re-pointed at other files and the key records of join sides,
// through the real engine on tables python3-dbf wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine_fixture.h"
#include "join_lookup.h"
#include "joins.h"
#include "table_helpers.h"
#include "table_replace.h"

namespace {

using namespace docopen;
using namespace docopen_test;

// A document whose table 1 is the dBASE table at path, opened.
DocumentRecord* OpenedOn(const char* name, const std::string& path) {
    // The new document already has a table slot: tables[0] is filled in below without appending
    // one.
    DocumentRecord* doc = schema::DocCreate(name, 0);
    if (!doc) return nullptr;
    TableRecord* t = doc->tables[0];
    std::snprintf(t->fileName, sizeof t->fileName, "%s", path.c_str());
    std::strcpy(t->displayName, "ORDERS");
    t->dataSourceType = kTypeCodeDbase3;
    OpenContext context;
    context.documentPath = path;
    uint32_t access = 0;
    int differs = 0;
    // Table numbers count from 1, so table 1 is tables[0]. Any result but 0 is a failure; the
    // half-made document is destroyed here, so a caller gets either an open document it must close
    // or null.
    if (DocOpenDocTable(doc, 1, &access, &differs, context, 0) != 0) {
        DocCloseAndDestroy(doc);
        return nullptr;
    }
    return doc;
}

TEST(ReplaceKinds, EachKindAddsItsTableFlags) {
    // The high bits 0x4000 and 0x8000 do not change the result: 0x4001 gives 3 as kind 1 does, and
    // 0x8006 gives 16 as kind 6 does. Kinds 0, 5 and 16 add no flags.
    const struct { uint32_t kind; uint16_t flags; } cases[] = {
        {1, 3}, {2, 5}, {3, 9}, {4, 1}, {6, 16}, {5, 0}, {16, 0}, {0, 0}, {0x4001, 3}, {0x8006, 16}};
    for (const auto& c : cases) EXPECT_EQ(ReplaceKindFlags(c.kind), c.flags) << c.kind;
}

TEST_F(OpenThroughEngine, AReplacedTableLeavesItsOldFileForTheNewOne) {
    DocumentRecord* source = OpenedOn("source", data + "/a/ORDERS.DBF");
    DocumentRecord* target = OpenedOn("target", data + "/a/ORDERS.DBF");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    TableRecord* t = target->tables[0];
    // Set only on the target, so that finding it clear after the replacement shows the old table's
    // mark did not carry over.
    t->accessMarks |= kMarkReadOnly;
    std::strcpy(source->tables[0]->fields[1].name, "BUYER");  // the source's definition comes back

    const std::string copy = data + "/b/ORDERS.DBF";
    // The last argument is the kind: 1 adds flags 3, which the low byte of tableFlags must show
    // below.
    ASSERT_EQ(TblReplaceSource(source, target, 1, copy.c_str(), static_cast<uint32_t>(DbaseType()), nullptr, 1), 0);
    EXPECT_FALSE(TableIsOpen(t)) << "the old engine table is given up";
    EXPECT_EQ(std::string(t->fileName), copy);
    EXPECT_EQ(t->dataSourceType, kTypeCodeDbase3);
    EXPECT_EQ(t->tableFlags & 0xFF, 3);
    EXPECT_EQ(t->accessMarks & kMarkReadOnly, 0);
    ASSERT_EQ(t->fieldCount, 3);
    EXPECT_STREQ(t->fields[1].name, "BUYER");
    // Field ids count table and field from 1, so fields[1] of table 1 is MakeFieldId(1, 2).
    EXPECT_EQ(t->fields[1].copyMark, MakeFieldId(1, 2));
    EXPECT_EQ(std::string(t->displayName), "ORDERS");

    // Opened again, it reads the new file.
    OpenContext context;
    uint32_t access = 0;
    int differs = 0;
    // Clears the flags the replacement left, so the reopening starts with none set.
    t->tableFlags = 0;
    ASSERT_EQ(DocOpenDocTable(target, 1, &access, &differs, context, 0), 0);
    EXPECT_EQ(t->recordCount, 2);

    // Kind 16 keeps the source's name and type.
    ASSERT_EQ(TblReplaceSource(source, target, 1, "/nowhere/X.DBF", 0, nullptr, kReplaceKeepName), 0);
    // The path and the type 0 passed in are both ignored: the name is the source's again, not
    // /nowhere/X.DBF.
    EXPECT_EQ(std::string(t->fileName), data + "/a/ORDERS.DBF");
    EXPECT_EQ(t->dataSourceType, kTypeCodeDbase3);
    DocCloseAndDestroy(target);
    DocCloseAndDestroy(source);
}

TEST_F(OpenThroughEngine, ATemporaryTableOfTheDocumentIsDeletedWhenReplaced) {
    const std::string own = data + "/a/SCRATCH.DBF";
    // Works on a copy, because the replacement deletes the file; the original in b must survive.
    std::filesystem::copy_file(data + "/b/ORDERS.DBF", own);
    DocumentRecord* source = OpenedOn("source", data + "/a/ORDERS.DBF");
    DocumentRecord* target = OpenedOn("target", own);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // Marked after opening, since this flag is what makes the drop delete the file rather than
    // just close it.
    target->tables[0]->tableFlags |= schema::kTableTemporary;
    ASSERT_EQ(TblDropSource(source, target, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(own)) << "the document's own scratch file goes";
    EXPECT_TRUE(std::filesystem::exists(data + "/b/ORDERS.DBF"));
    EXPECT_EQ(target->tables[0]->tableFlags, source->tables[0]->tableFlags);

    // An ordinary table is only closed.
    DocumentRecord* other = OpenedOn("other", data + "/b/ORDERS.DBF");
    ASSERT_NE(other, nullptr);
    // The scratch file is already gone by now, yet the call returns 0: replacing records the new
    // name without needing the file to exist. Kind 4 adds flag 1.
    ASSERT_EQ(TblReplaceSource(source, other, 1, own.c_str(), static_cast<uint32_t>(DbaseType()), nullptr, 4), 0);
    EXPECT_TRUE(std::filesystem::exists(data + "/b/ORDERS.DBF"));
    EXPECT_EQ(other->tables[0]->tableFlags & 0xFF, 1);
    DocCloseAndDestroy(other);
    DocCloseAndDestroy(target);
    DocCloseAndDestroy(source);
}

TEST_F(OpenThroughEngine, AJoinSidesKeyIsItsFieldsWhenItPairsOneField) {
    DocumentRecord* doc = OpenedOn("joined", data + "/a/ORDERS.DBF");
    ASSERT_NE(doc, nullptr);
    TableRecord* second = schema::DocAppendTable(doc);
    ASSERT_NE(second, nullptr);
    std::snprintf(second->fileName, sizeof second->fileName, "%s", (data + "/b/ORDERS.DBF").c_str());
    second->dataSourceType = kTypeCodeDbase3;
    OpenContext context;
    uint32_t access = 0;
    int differs = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 2, &access, &differs, context, 0), 0);
    // With no join between the tables a record still comes back, but its expression is null.
    EXPECT_EQ(JoinSideKeyRecord(doc, 1, 2).Expression(), nullptr) << "no join yet";

    ASSERT_EQ(joins::JoinNew(doc), 1u);
    // Table 2 becomes side A and table 1 side B, so asking for table 1's key must look at the
    // second side.
    ASSERT_EQ(joins::JoinSetTables(doc, 1, 2, 0, 1, 0), 0);
    // Pairs field 1 of table 2 with field 3 of table 1, which are fields[0] and fields[2] in the
    // zero-based arrays checked below.
    ASSERT_EQ(joins::JoinAddFieldPair(doc, 1, MakeFieldId(2, 1), MakeFieldId(1, 3)), 0);
    // The first table number names the side wanted, the second the table it is joined to.
    JoinKeyRecord key = JoinSideKeyRecord(doc, 1, 2);
    EXPECT_EQ(key.field, &doc->tables[0]->fields[2]) << "table 1's side is the join's second";
    EXPECT_EQ(key.Expression(), &doc->tables[0]->fields[2].keyList);
    EXPECT_EQ(JoinSideKeyRecord(doc, 2, 1).field, &doc->tables[1]->fields[0]);

    // With two pairs no single field is the whole key, so the record drops its field and points at
    // the side's own keyExpression instead.
    ASSERT_EQ(joins::JoinAddFieldPair(doc, 1, MakeFieldId(2, 2), MakeFieldId(1, 2)), 0);
    JoinRecord* join = DocGetJoin(doc, 1);
    key = JoinSideKeyRecord(doc, 1, 2);
    EXPECT_EQ(key.field, nullptr);
    EXPECT_EQ(key.side, &join->sideB);
    EXPECT_EQ(key.Expression(), &join->sideB.keyExpression);
    // Takes the side itself rather than two table numbers; a null side gives a record with no
    // expression.
    EXPECT_EQ(JoinSideIndexRecord(doc, &join->sideA).side, &join->sideA);
    EXPECT_EQ(JoinSideIndexRecord(doc, nullptr).Expression(), nullptr);
    DocCloseAndDestroy(doc);
}

}  // namespace

// A document of n tables in an in-memory document file, with helpers to
// lay joins between its tables.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "doc_fixture.h"
#include "joins.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace joins_test {

inline uint32_t DefaultPreference(int, uint32_t value) { return value; }

class JoinTest : public docfile_test::DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        schema::SetPreferenceReader(&DefaultPreference);
        doc_ = NewDocument(4);
    }
    void TearDown() override {
        for (DocumentRecord* d : {doc_, other_})
            if (d) schema::DocDestroy(d, 1);
        schema::SetPreferenceReader(nullptr);
        DocFileTest::TearDown();
    }

    // A document of `tables` tables with 8 fields each.
    static DocumentRecord* NewDocument(uint16_t tables) {
        DocumentRecord* doc = schema::DocCreate("joins", 0);
        EXPECT_NE(doc, nullptr);
        doc->tables = static_cast<TableRecord**>(
            SubReAlloc(doc->tables, sizeof(TableRecord*) * tables, schema::kZeroFill));
        for (uint16_t t = doc->tableCount + 1; t <= tables; ++t) {
            doc->tables[t - 1] =
                static_cast<TableRecord*>(SubAlloc(schema::kZeroFill, sizeof(TableRecord), doc->segment));
            doc->tables[t - 1]->tableId = t;
        }
        doc->tableCount = tables;
        for (uint16_t t = 1; t <= tables; ++t) {
            TableRecord* table = doc->tables[t - 1];
            table->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * 8));
            table->fieldCount = 8;
        }
        return doc;
    }

    // A join between tables a and b with one pair of their first fields.
    uint16_t Join(uint16_t a, uint16_t b, DocumentRecord* doc = nullptr) {
        doc = doc ? doc : doc_;
        const uint16_t n = static_cast<uint16_t>(joins::JoinNew(doc));
        EXPECT_EQ(joins::JoinSetTables(doc, n, a, 0, b, 0), 0);
        EXPECT_EQ(joins::JoinAddFieldPair(doc, n, MakeFieldId(a, 1), MakeFieldId(b, 1)), 0);
        return n;
    }

    DocumentRecord* doc_ = nullptr;
    DocumentRecord* other_ = nullptr;
};

}  // namespace joins_test

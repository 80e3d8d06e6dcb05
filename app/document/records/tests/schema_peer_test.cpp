// python3-olefile reads the schema sections of a document file written by
// our section writers, with a parser of its own written from the record
// layouts; the file is read back by our readers as well.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "conn_record.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "docinfo.h"
#include "field_record.h"
#include "format_records.h"
#include "joins.h"
#include "normtable.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

using namespace docrecords;

namespace {

// Returns the command's output with stderr folded in, so a failing script's message reaches the
// test log. pclose waits for the command to end, and its exit code goes to *rc.
std::string Shell(const std::string& command, int* rc) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) out.append(chunk.data(), n);
    *rc = WEXITSTATUS(pclose(p));
    return out;
}

// Without VLMR_SOURCE_DIR the path is relative to the working directory, two levels up.
std::string Checker() {
    const char* s = std::getenv("VLMR_SOURCE_DIR");
    return std::string(s ? s : "../..") + "/app/document/records/tests/peer/schema_sections.py";
}

// Returns the default handed in, so stored preferences cannot change the document that is
// compared.
uint32_t PeerDefaultPreference(int, uint32_t value) { return value; }

// Builds a small document with known contents and writes it section by section. One test hands the
// file to the Python parser, the other to the program's own readers, so a mistake shared by writer
// and reader still shows up in the first.
class SchemaPeer : public ::testing::Test {
protected:
    void SetUp() override {
        int rc = 0;
        // The comma runs the import first and then tests its exit code. A skip leaves doc_ null,
        // which TearDown allows for.
        if (Shell("/usr/bin/python3 -c 'import olefile'", &rc), rc != 0) GTEST_SKIP() << "python3-olefile is needed";
        schema::SetPreferenceReader(&PeerDefaultPreference);
        // The empty reporter swallows record reports while a test runs.
        DocSetRecordReporter([](int, uint32_t) {});
        ASSERT_TRUE(DocReserveReadBuffer(256));
        path_ = (std::filesystem::temp_directory_path() / ("schema_peer_" + std::to_string(getpid()) + ".vlm"));
        doc_ = BuildDocument();
    }
    void TearDown() override {
        // Formats and the temporary block are released before the document that points to them.
        // After a skip there is no document to free.
        if (doc_) {
            formats::FormatFreeList(doc_);
            dfreeGFixed(doc_->tables[0]->temporaryBlock);
            doc_->tables[0]->temporaryBlock = nullptr;
            schema::DocDestroy(doc_, 1);
        }
        DocResetContext();
        DocFreeReadBuffer();
        DocSetRecordReporter(nullptr);
        schema::SetPreferenceReader(nullptr);
        std::filesystem::remove(path_);
    }

    // Two tables (table 1 a NORMTABLE table of 3 fields), a join with two
    // pairs, two calculated fields, two formats.
    static DocumentRecord* BuildDocument() {
        DocumentRecord* doc = schema::DocCreate("peer", 0);
        // DocCreate supplies table 1. The array grows by a zeroed slot for table 2, and tableCount
        // follows once that slot is filled.
        doc->tables = static_cast<TableRecord**>(SubReAlloc(doc->tables, sizeof(TableRecord*) * 2, schema::kZeroFill));
        doc->tables[1] = static_cast<TableRecord*>(SubAlloc(schema::kZeroFill, sizeof(TableRecord), doc->segment));
        doc->tables[1]->tableId = 2;
        doc->tableCount = 2;
        TableRecord* norm = doc->tables[0];
        std::strcpy(norm->fileName, "/data/t1.dbf");
        std::strcpy(norm->displayName, "Orders");
        norm->fieldCount = 3;
        norm->tableFlags = kTableNormTable;
        auto* block = static_cast<uint8_t*>(dallocGFixed(NormBlockSize(3)));
        // Little-endian bytes: the words 1 and 2, then the 32-bit values 10 and 20. The parser
        // prints them as words=1,2 values=10,20.
        const uint8_t words[] = {1, 0, 2, 0, 10, 0, 0, 0, 20, 0, 0, 0};
        std::memcpy(block, words, sizeof words);
        norm->temporaryBlock = block;

        const uint16_t j = static_cast<uint16_t>(joins::JoinNew(doc));
        joins::JoinSetTables(doc, j, 1, 2, 2, 0);
        // The table 2 field is passed first, yet the file must hold 10003=20001 with the table 1
        // side in front. A field id has the table in its upper 16 bits, so table 1, field 3 is
        // 0x10003.
        joins::JoinAddFieldPair(doc, j, MakeFieldId(2, 1), MakeFieldId(1, 3));  // given the other way round
        joins::JoinAddFieldPair(doc, j, MakeFieldId(1, 2), MakeFieldId(2, 4));

        TableRecord* calc = doc->calcTable;
        // The field array that came with the document is freed before a larger one replaces it.
        dfreeGFixed(calc->fields);
        calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * 2));
        calc->fieldCount = 2;
        const uint8_t code[] = {25, 21, 0, 2, 0, 1, 0, 8, 0, 0};
        for (uint16_t i = 0; i < 2; ++i) {
            FieldRecord& f = calc->fields[i];
            std::snprintf(f.name, sizeof f.name, "Total %u", i + 1);
            f.dataType = i;  // number, text
            // The code follows a head of kFormulaHeadSize bytes. The block is zero-filled, so
            // setting one byte is enough to store the length 10, which the parser reports as
            // code=10.
            f.formula = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + sizeof code, doc->segment));
            f.formula[kFormulaCodeLengthAt] = sizeof code;
            std::memcpy(f.formula + kFormulaHeadSize, code, sizeof code);
        }
        auto* entries = static_cast<formats::FormatEntry*>(
            SubAlloc(schema::kZeroFill, sizeof(formats::FormatEntry) * 2, doc->segment));
        // The text length is passed separately: 8 for "#,##0.00" and 5 for "hh:mm".
        entries[0].blob = formats::FormatNewBlob(1, 0, "#,##0.00", 8, doc->segment);
        entries[1].blob = formats::FormatNewBlob(3, 9, "hh:mm", 5, doc->segment);
        doc->formatList = entries;
        doc->formatCount = 2;
        return doc;
    }

    // The version and the section storages come before any section. DOCINFO and LCONNECTION need
    // their section opened and a directory entry added here, while the other writers are called
    // directly.
    void WriteFile() {
        DocResetContext();
        ASSERT_EQ(DocCreateFile(path_.c_str()), 0);
        DocContext().fileVersion = docfile::kVersionCurrent;
        ASSERT_EQ(DocWriteVersion(DocContext().root, docfile::kVersionCurrent), 0);
        ASSERT_EQ(CreateSectionStorages(), 0);
        ASSERT_EQ(DocOpenSectionStorage("DOCINFO"), 0);
        uint32_t id = 0;
        ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
        DocInfo info{};
        std::strcpy(info.path, path_.c_str());
        // These counts come out as counts=2,1,1,0,1,2,0: two tables, one join, one view, one
        // connection and two formats, with zeros for those left unset.
        info.tableCount = doc_->tableCount;
        info.joinCount = doc_->joinCount;
        info.viewCount = 1;
        info.connectionCount = 1;
        info.formatCount = doc_->formatCount;
        info.viewKinds[0] = 1;
        info.optionWord = 0x1000;
        info.currentView = 1;
        ASSERT_EQ(DocInfoWrite(info), 0);
        ASSERT_EQ(DocWriteCalcTable(doc_, nullptr), 0);
        ASSERT_EQ(NormTableWriteSection(doc_), 0);
        ASSERT_EQ(DocOpenSectionStorage("LCONNECTION"), 0);
        ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
        StoredConnection c{};
        c.typeCode = 204;
        std::strcpy(c.server, "dsn=orders");
        std::strcpy(c.user, "ann");
        ASSERT_EQ(ConnWriteRecord(c), 0);
        ASSERT_EQ(joins::JoinWriteSection(doc_), 0);
        ASSERT_EQ(formats::FmtWriteSection(doc_), 0);
        // Closed before either test goes on, so both open a finished file.
        ASSERT_EQ(DocCloseFile(0, nullptr), 0);
    }

    std::filesystem::path path_;
    DocumentRecord* doc_ = nullptr;
};

TEST_F(SchemaPeer, OlefileReadsEverySchemaSection) {
    WriteFile();
    int rc = 0;
    const std::string out = Shell("/usr/bin/python3 " + Checker() + " " + path_.string(), &rc);
    // The exit code is checked first, with the script's output as the message, so a parser failure
    // is not reported as a mere text difference.
    ASSERT_EQ(rc, 0) << out;
    // The whole output is compared, so a missing, extra or reordered line fails too. The order is
    // the script's own: LCONNECTION precedes NORMTABLE here, although it is written later.
    const std::string expected = "VERSION 80000136\n"
                                 "DOCINFO " + path_.string() + " counts=2,1,1,0,1,2,0 kinds=1,0,0,0,0,0,0,0 "
                                 "option=1000 dword=0 view=1 find=0 password=0\n"
                                 "CALCTABLE Total 1 value=0 position=0 type=0 code=10\n"
                                 "CALCTABLE Total 2 value=1 position=1 type=1 code=10\n"
                                 "JOIN 1: 1(2) 2(0) 10003=20001 10002=20004\n"
                                 "FORMAT 1: kind=1 extra=0 body='#,##0.00'\n"
                                 "FORMAT 2: kind=3 extra=9 body='hh:mm'\n"
                                 "LCONNECTION 1: code=204 server=dsn=orders user=ann data=0 type=\n"
                                 "NORMTABLE /data/t1.dbf Orders fields=3 words=1,2 values=10,20\n";
    EXPECT_EQ(out, expected);
}

TEST_F(SchemaPeer, OurReadersReadTheFileBack) {
    WriteFile();
    DocResetContext();
    ASSERT_EQ(DocOpenFile(path_.c_str(), false), 0);
    // The version found in the file goes into the context and to each section reader, so they
    // decode the layout the file claims.
    const uint32_t version = DocReadVersion(DocContext().root);
    DocContext().fileVersion = version;
    // Gives the readers a document with matching tables and calculated fields to fill.
    DocumentRecord* back = BuildDocument();
    // Drop the join and formats built in memory; the file supplies them.
    joins::JoinClearFieldPair(back, 1, 1);
    // Pair 2 keeps its number after pair 1 is cleared. JoinCompact then drops the join that has no
    // pairs left, and the next assertion confirms that none remain.
    joins::JoinClearFieldPair(back, 1, 2);
    joins::JoinCompact(back);
    ASSERT_EQ(back->joins, nullptr);
    formats::FormatFreeList(back);
    EXPECT_EQ(joins::JoinReadSection(back, version), 0);
    EXPECT_EQ(formats::FmtReadSection(back, version), 0);
    EXPECT_EQ(DocReadCalcTable(back, version), 0);
    EXPECT_EQ(back->joinCount, 1);
    EXPECT_EQ(joins::DocGetJoinEntry(back, 2, 1), 2);
    EXPECT_EQ(back->formatCount, 2);
    // Compares the second format, kind 3 with "hh:mm", against the document that was written.
    EXPECT_TRUE(formats::FormatBlobsEqual(formats::FormatEntries(back)[1].blob, formats::FormatEntries(doc_)[1].blob));
    EXPECT_STREQ(back->calcTable->fields[1].name, "Total 2");
    // The fixture frees only doc_, so this second document is released here in the same order as
    // in TearDown.
    formats::FormatFreeList(back);
    dfreeGFixed(back->tables[0]->temporaryBlock);
    back->tables[0]->temporaryBlock = nullptr;
    schema::DocDestroy(back, 1);
    DocCloseFile(1, nullptr);
}

}  // namespace

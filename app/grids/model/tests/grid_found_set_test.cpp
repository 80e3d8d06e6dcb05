// Record positions over a real found set: python3-dbf orders found and
// sorted by the engine, stepped, skipped and walked back by a worksheet's
// record part, in the order sqlite3 gives for the same rows and sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "archive.h"
#include "doc_file.h"
#include "document_fields.h"
#include "expr_types.h"
#include "found_set_source.h"
#include "found_sets_fixture.h"
#include "grid_parts.h"
#include "grid_definition.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"
#include "platform/testing/tool_session.h"

namespace findtest {
namespace {

class GridFoundSet : public FoundSets {
protected:
    // The order numbers sqlite3 answers for a query, one per line.
    std::vector<int> Sqlite(const std::string& query) {
        static peer_tools::ToolSession sqlite({"sqlite3", folder_ + "/rows.db"}, "", std::chrono::seconds(60));
        const peer_tools::ToolSession::Answer answer = sqlite.Run(query + ";");
        EXPECT_TRUE(answer.complete) << answer.failure;
        std::vector<int> numbers;
        size_t at = 0;
        while (at < answer.output.size()) {
            const size_t end = answer.output.find('\n', at);
            numbers.push_back(std::atoi(answer.output.substr(at, end - at).c_str()));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return numbers;
    }
    // The order number of the record a position stands on.
    int OrderAt(grid::FoundSetRecordSource& source, const grid::RecordPos& p) {
        if (!p.row || !source.Show(*p.row)) return -1;
        return Number("ORDNO");
    }
};

TEST_F(GridFoundSet, RecordPositionsVisitTheRowsInSqliteOrder) {
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_NE(n, kNoFind);
    ASSERT_EQ(foundsets::FindRunForView(n, SortOn({{"ITEM", true}, {"AMOUNT", false}, {"ORDNO", true}}), 0, nullptr), 0);
    const std::vector<int> want =
        Sqlite("SELECT ORDNO FROM orders WHERE AMOUNT > 500 ORDER BY ITEM COLLATE NOCASE, AMOUNT DESC, ORDNO");
    ASSERT_GT(want.size(), 10u);

    grid::FoundSetRecordSource source(row_, kOrdersTable);
    grid::GridRecordPart part(225, &source);
    auto* p = static_cast<grid::RecordPos*>(part.First());
    std::vector<int> forward;
    for (size_t guard = 0; guard <= want.size() && !p->AtEnd(); ++guard) {
        forward.push_back(OrderAt(source, *p));
        EXPECT_EQ(p->index, forward.size() - 1);
        part.ItemAt(*p);  // the grid asks for the row item as it paints
        p->Next();
    }
    EXPECT_EQ(forward, want);
    // Having met the last record, the part knows the count exactly.
    EXPECT_TRUE(part.CountIsKnown());
    EXPECT_EQ(part.Count(), want.size());

    // Skipping from the first record lands where sqlite3's row 7 is; the
    // way back visits the rows in reverse.
    grid::RecordPos skip(*static_cast<grid::RecordPos*>(part.First()));
    EXPECT_EQ(skip.SkipForward(7), 7u);
    EXPECT_EQ(OrderAt(source, skip), want[7]);
    std::vector<int> back{OrderAt(source, skip)};
    while (!skip.AtStart()) {
        skip.Prev();
        back.push_back(OrderAt(source, skip));
    }
    EXPECT_EQ(back, std::vector<int>(want.rend() - 8, want.rend()));
    EXPECT_EQ(skip.index, 0u);
    FindRelease(doc_, n);
}

// The bytes a grid definition writes, and the grid definition read back from
// them under a document format version.
std::vector<uint8_t> WriteSpec(const grid::GridSpec& gridDef) {
    IStream* stream = nullptr;
    EXPECT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    {
        AArchive a;
        a.AttachStream(stream);
        EXPECT_EQ(a.WriteTagged(&gridDef, kArcGridDefinition), 0);
        EXPECT_EQ(a.Flush(true), 0);
    }
    HGLOBAL h = nullptr;
    GetHGlobalFromStream(stream, &h);
    STATSTG st{};
    stream->Stat(&st, STATFLAG_NONAME);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    std::vector<uint8_t> bytes(p, p + st.cbSize.QuadPart);
    GlobalUnlock(h);
    stream->Release();
    return bytes;
}

std::unique_ptr<grid::GridSpec> ReadSpec(const std::vector<uint8_t>& bytes, uint32_t version) {
    IStream* stream = nullptr;
    EXPECT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG put = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    const uint32_t saved = DocContext().fileVersion;
    DocContext().fileVersion = version;
    grid::GridRegisterArchiveClasses();
    std::unique_ptr<grid::GridSpec> gridDef;
    {
        AArchive a;
        a.AttachStream(stream);
        AArchivable* object = a.ReadObject();
        gridDef.reset(dynamic_cast<grid::GridSpec*>(object));
        if (!gridDef) delete object;
    }
    DocContext().fileVersion = saved;
    stream->Release();
    return gridDef;
}

TEST_F(GridFoundSet, SpecificationsOfTheOrdersSurviveTheirStream) {
    ExpressionSettingsRecord settings{};
    settings.functionNames[62] = "Count";
    settings.functionNames[63] = "Sum";
    grid::InstallDocumentFieldServices(doc_, &settings);
    const uint32_t ordno = Id(kOrdersTable, "ORDNO"), custno = Id(kOrdersTable, "CUSTNO"),
                   item = Id(kOrdersTable, "ITEM"), amount = Id(kOrdersTable, "AMOUNT");
    grid::ColumnMeasure measure;
    grid::GridSpec worksheet({ordno, custno, item, amount}, measure);
    worksheet.name = "Orders";
    ASSERT_EQ(static_cast<grid::GridListPart*>(worksheet.first)->Count(), 4u);

    // From a field list, up to the first id the document does not know; and
    // from every field offered for a new layout.
    const std::vector<uint32_t> listed{item, 0x00630001u, ordno};  // table 99 does not exist
    auto fromList = grid::GridSpecFromFieldList(doc_, &listed, measure);
    auto* listedColumns = static_cast<grid::GridListPart*>(fromList->first);
    ASSERT_EQ(listedColumns->Count(), 1u);
    EXPECT_EQ(listedColumns->ItemAtIndex(0)->GetFieldId(), item);
    EXPECT_EQ(listedColumns->ItemAtIndex(0)->GetTitle()->value_or(""), "ITEM");
    auto offered = grid::GridSpecFromFieldList(doc_, nullptr, measure);
    std::vector<std::string> titles;
    for (grid::GridItem* column : static_cast<grid::GridListPart*>(offered->first)->items)
        titles.push_back(column->GetTitle()->value_or(""));
    EXPECT_NE(std::find(titles.begin(), titles.end(), "AMOUNT"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "CUSTNO"), titles.end());

    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = {item};
    columns.totals = true;
    columns.totalTitle = "All items";
    rows.groupFields = {custno};
    rows.summaryFields = {amount};
    auto crosstab = grid::GridSpec::InitCrosstab(columns, rows);
    crosstab->BuildCellFieldList(0, 0, false, false);
    auto* rowAxis = static_cast<grid::CrosstabAxis*>(crosstab->second);
    ASSERT_EQ(rowAxis->levelCount, 2);
    auto* sum = dynamic_cast<grid::CrosstabHeading*>(rowAxis->Level(0)->ItemAtIndex(0));
    ASSERT_TRUE(sum);
    EXPECT_NE(sum->fieldId, amount);  // the heading shows its summary field
    EXPECT_EQ(sum->baseField, amount);
    EXPECT_EQ((*crosstab->cells)[0]->fieldIds, (std::vector<uint32_t>{custno, item}));

    for (const grid::GridSpec* gridDef : {&worksheet, crosstab.get()}) {
        const std::vector<uint8_t> bytes = WriteSpec(*gridDef);
        for (uint32_t version : {0x8000012Eu, 0x80000136u}) {
            auto back = ReadSpec(bytes, version);
            ASSERT_TRUE(back) << std::hex << version;
            EXPECT_EQ(WriteSpec(*back), bytes) << std::hex << version;
        }
    }
    grid::InstallDocumentFieldServices(nullptr, nullptr);
}

}  // namespace
}  // namespace findtest

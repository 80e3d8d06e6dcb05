// Copying records between dBASE tables of two documents through the real
// engine and dBASE plug-in: which pairs are copied and which converted, the
// values that reach a peer reader (python3-dbfread), and the question asked
// about records that would be empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "auto_enter.h"
#include "copy_records.h"
#include "editing_internal.h"
#include "engine_fixture.h"
#include "field_values.h"
#include "formulas.h"
#include "platform/win_dialogs.h"
#include "schema.h"
#include "schema_test_support.h"
#include "table_create.h"
#include "transfer_messages.h"
#include "vlmrexpr.h"

namespace {

using namespace docopen_test;
using namespace transfer;

struct FieldSpec {
    const char* name;
    uint32_t type;
    uint32_t width;
    int32_t decimals;
};

FieldRecord Field(uint32_t type, uint32_t width, int32_t decimals = -1) {
    FieldRecord f{};
    f.dataType = type;
    f.width = width;
    f.decimals = decimals;
    return f;
}

// The decisive pairs: copied when nothing can change, converted otherwise,
// and a picture never fed by another type.
TEST(CopyKinds, EachPairOfFieldsGetsItsEntry) {
    struct Case {
        const char* what;
        FieldRecord source, target;
        bool memosInRecord;
        int kind;
        uint16_t memo;
    };
    const Case cases[] = {
        {"text to a narrower text converts", Field(kValueText, 10), Field(kValueText, 5), false, kCopyConvert, 0},
        {"text to a wider text copies", Field(kValueText, 5), Field(kValueText, 10), false, kCopyValue, 0},
        {"number to another size converts", Field(kValueNumber, 8, 2), Field(kValueNumber, 10, 3), false, kCopyConvert, 0},
        {"number to the same size copies", Field(kValueNumber, 8, 2), Field(kValueNumber, 8, 2), false, kCopyValue, 0},
        {"text to a picture writes nothing", Field(kValueText, 10), Field(kValuePicture, 10), false, kNoCopyEntry, 0},
        {"a memo to a memo after the insert", Field(kValueMemo, 10), Field(kValueMemo, 10), false, kCopyMemoLater, kMemoCopy},
        {"a memo kept in the record", Field(kValueMemo, 10), Field(kValueMemo, 10), true, kCopyMemoInRecord, kMemoInRecord},
        {"a picture to a picture", Field(kValuePicture, 10), Field(kValuePicture, 10), true, kCopyMemoLater, kMemoCopy},
        {"text becomes memo text", Field(kValueText, 10), Field(kValueMemo, 10), false, kCopyMemoLater, kMemoFromValue},
        {"a memo into text converts", Field(kValueMemo, 10), Field(kValueText, 30), false, kCopyConvert, 0},
        {"dates copy", Field(kValueDate, 8), Field(kValueDate, 8), false, kCopyValue, 0},
        {"text to a date converts", Field(kValueText, 10), Field(kValueDate, 8), false, kCopyConvert, 0},
        {"a boolean to a number converts", Field(kValueBoolean, 1), Field(kValueNumber, 8, 0), false, kCopyConvert, 0},
    };
    for (const Case& c : cases) {
        uint16_t memo = 99;
        EXPECT_EQ(CopyKindFor(c.source, c.target, c.memosInRecord, &memo), c.kind) << c.what;
        EXPECT_EQ(memo, c.memo) << c.what;
    }
}

using Value = std::variant<std::monostate, const char*, double>;

class CopyRecords : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        source = schema::DocCreate("source", 0);
        target = schema::DocCreate("target", 0);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override {
        for (DocumentRecord* d : {source, target}) {
            if (!d) continue;
            Close(d);
            schema::DocDestroy(d, 1);
        }
        platform::ClearDialogAnswers();
        OpenThroughEngine::TearDown();
    }
    static void Close(DocumentRecord* d) {
        for (uint16_t t = 1; t <= d->tableCount; ++t)
            if (TableIsOpen(d->tables[t - 1])) {
                XCloseTable(d->tables[t - 1]->engineTable);
                d->tables[t - 1]->engineTable = nullptr;
            }
    }
    // Table 1 of the document made as a dBASE IV file with the fields.
    void Make(DocumentRecord* doc, const std::string& file, std::initializer_list<FieldSpec> specs) {
        TableRecord* table = schema::DocGetTable(doc, 1);
        ASSERT_NE(table, nullptr);
        std::snprintf(table->fileName, sizeof table->fileName, "%s", (data + "/" + file).c_str());
        table->dataSourceType = 7;
        ASSERT_NE(tables::TblInitFields(doc, 1), nullptr);
        auto* fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * specs.size())));
        size_t i = 0;
        for (const FieldSpec& s : specs) {
            FieldRecord& f = fields[i++];
            f.dataType = s.type;
            f.width = s.width;
            f.decimals = s.decimals;
            std::snprintf(f.name, sizeof f.name, "%s", s.name);
        }
        dfreeGFixed(table->fields);
        table->fields = fields;
        table->fieldCount = static_cast<uint16_t>(specs.size());
        ASSERT_EQ(tables::TblCreateFromDefinition(doc, 1, nullptr, false), 0);
    }
    // Adds one record of values (in field order) to table 1.
    void Add(DocumentRecord* doc, std::initializer_list<Value> values) {
        TableHandle* h = doc->tables[0]->engineTable;
        std::vector<uint8_t> work(h->recordSize + 4096);
        auto* record = reinterpret_cast<RecordBuffer*>(work.data());
        DataBuffInit(h->fieldCount, h->recordIdSize, record);
        uint32_t i = 0;
        for (const Value& v : values) {
            const FieldDescriptor* d = &h->fields[i++];
            if (const char* const* text = std::get_if<const char*>(&v)) {
                ASSERT_EQ(DataBuffSetValue(d, record, static_cast<uint32_t>(work.size()), *text), 0u);
            } else if (const double* number = std::get_if<double>(&v)) {
                ASSERT_EQ(DataBuffSetValue(d, record, static_cast<uint32_t>(work.size()), number), 0u);
            }
        }
        ASSERT_EQ(XInsertRecord(h, reinterpret_cast<SlotWord>(record), static_cast<SlotWord>(work.size())), 0);
    }
    // Gives field `field` (0-based) of stored record n a memo value.
    static void SetMemo(TableRecord* t, uint32_t n, uint16_t field, const std::string& text) {
        TableHandle* h = t->engineTable;
        auto W = [](auto* p) { return reinterpret_cast<SlotWord>(p); };
        std::vector<uint8_t> work(h->recordSize + 4096);
        auto* record = reinterpret_cast<RecordBuffer*>(work.data());
        uint32_t one = 1, id = n;
        ASSERT_EQ(XReadRecord(h, W(&one), W(&id), static_cast<SlotWord>(work.size()), W(record), 1), 0);
        FieldDescriptor scratch{};
        const FieldDescriptor* d = schema::FldDescriptor(t, &t->fields[field], &scratch);
        std::vector<uint8_t> reference = editing::MemoReference(d, record);
        uint8_t* idAt = work.data() + 8 + 4u * h->fieldCount + 1;
        ASSERT_EQ(XWriteMemo(h, W(idAt), static_cast<SlotWord>(t->fields[field].engineFieldNumber), W(reference.data()),
                             static_cast<SlotWord>(text.size()), W(text.data())),
                  0);
        editing::StoreMemoReference(d, record, static_cast<uint32_t>(work.size()), reference);
        ASSERT_EQ(XModifyRecord(h, W(record), static_cast<SlotWord>(work.size())), 0);
    }
    // A map pairing source field s with target field t, all used.
    schemaops::FieldIdMap Map(std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
        schemaops::FieldIdMap map;
        map.options = 1;
        map.count = static_cast<uint16_t>(pairs.size());
        map.entries = schemaops::FieldMapAlloc(map.count);
        uint16_t i = 0;
        for (const auto& [s, t] : pairs) map.entries[i++] = {schemaops::kEntryUsed, MakeFieldId(1, s), MakeFieldId(1, t)};
        maps.push_back(map.entries);
        return map;
    }
    // The target's rows as python3-dbfread reads them, after closing it.
    std::string TargetRows() {
        const std::string path = target->tables[0]->fileName;
        Close(target);
        return schema_ops_test::DbfRead(path, "print(list(tuple(r.values()) for r in t))");
    }
    ~CopyRecords() override {
        for (auto* e : maps) schemaops::FieldMapFree(e);
    }

    DocumentRecord* source = nullptr;
    DocumentRecord* target = nullptr;
    std::vector<schemaops::FieldIdMapEntry*> maps;
};

// Values copied and converted by the plan reach the file as a peer reads
// them: a narrower text is cut, a wider one taken whole, a number of another
// size converted, and an unmapped field stays empty.
TEST_F(CopyRecords, CopiedAndConvertedValuesReachThePeerReader) {
    Make(source, "SRC.DBF", {{"NAME", kValueText, 10, -1}, {"AMOUNT", kValueNumber, 8, 2}, {"CODE", kValueText, 3, -1}});
    Make(target, "DST.DBF",
         {{"SHORT", kValueText, 5, -1}, {"BIG", kValueNumber, 10, 3}, {"CODE", kValueText, 20, -1}, {"LEFT", kValueText, 4, -1}});
    Add(source, {"Customer 1", 12.5, "abc"});
    Add(source, {"Bo", -3.25, std::monostate{}});
    CopyCounts counts;
    EXPECT_EQ(TblCopyRecords(target, 1, source, 1, false, Map({{1, 1}, {2, 2}, {3, 3}}), &counts), 1);
    EXPECT_EQ(counts.read, 2u);
    EXPECT_EQ(counts.inserted, 2u);
    EXPECT_EQ(target->tables[0]->recordCount, 2) << "the known count follows the inserts";
    EXPECT_EQ(TargetRows(), "[('Custo', 12.5, 'abc', ''), ('Bo', -3.25, '', '')]\n");
}

// A record none of whose values converts would be empty: an interactive
// copy asks; the third button passes over it and over every later one
// without asking again, the first stops the copy.
TEST_F(CopyRecords, AnEmptyRecordIsAskedAboutOnceWhenTheThirdButtonIsPressed) {
    Make(source, "WORDS.DBF", {{"WORD", kValueText, 10, -1}});
    Make(target, "DAYS.DBF", {{"DAY", kValueDate, 8, -1}});
    for (const char* w : {"never", "nowhere", "nothing"}) Add(source, {w});

    platform::AnswerDialog(IDD_MSGBOX_THREE_BUTTONS, {platform::DialogStep::Press(IDC_THREE_THIRD)});
    CopyCounts counts;
    EXPECT_EQ(TblCopyRecords(target, 1, source, 1, true, Map({{1, 1}}), &counts), 1);
    EXPECT_EQ(platform::DialogsShown().size(), 1u) << "asked once";
    EXPECT_EQ(counts.read, 3u);
    EXPECT_EQ(counts.inserted, 0u);
    EXPECT_EQ(counts.skipped, 3u);

    platform::ClearDialogAnswers();
    platform::AnswerDialog(IDD_MSGBOX_THREE_BUTTONS, {platform::DialogStep::Press(IDC_THREE_FIRST)});
    EXPECT_EQ(TblCopyRecords(target, 1, source, 1, true, Map({{1, 1}}), &counts), 0) << "the first button stops";
    EXPECT_EQ(counts.read, 1u);

    // Not interactive: the empty records are written as they are.
    EXPECT_EQ(TblCopyRecords(target, 1, source, 1, false, Map({{1, 1}}), &counts), 1);
    EXPECT_EQ(counts.inserted, 3u);
    EXPECT_EQ(TargetRows(), "[(None,), (None,), (None,)]\n");
}

// Matching updates on a key: the last source record of a key updates every
// target record left with that key; earlier ones pair with the target
// records in stored order; unmatched source records are added only when the
// map's option asks; without keys the n-th source record updates the n-th
// target record.
TEST_F(CopyRecords, AKeyGroupUpdatesEveryRemainingTargetFromItsLastSource) {
    struct Case {
        const char* what;
        uint32_t options;
        bool keyed;
        const char* rows;
    };
    const Case cases[] = {
        {"keys, unmatched left out", 0x1, true, "[('A', 10), ('B', 20), ('B', 21), ('B', 21), ('C', 5)]\n"},
        {"keys, unmatched added", 0x5, true,
         "[('A', 10), ('B', 20), ('B', 21), ('B', 21), ('C', 5), ('D', 40)]\n"},
        {"no keys: record by record", 0x1, false, "[('A', 10), ('B', 20), ('B', 21), ('D', 40), ('C', 5)]\n"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Close(source);
        Close(target);
        const std::string n = std::to_string(++round);
        Make(source, "NEW" + n + ".DBF", {{"CODE", kValueText, 4, -1}, {"VALUE", kValueNumber, 6, 0}});
        Make(target, "OLD" + n + ".DBF", {{"CODE", kValueText, 4, -1}, {"VALUE", kValueNumber, 6, 0}});
        for (auto [code, value] : {std::pair{"B", 20.0}, {"A", 10.0}, {"B", 21.0}, {"D", 40.0}}) Add(source, {code, value});
        for (auto [code, value] : {std::pair{"A", 1.0}, {"B", 2.0}, {"B", 3.0}, {"B", 4.0}, {"C", 5.0}}) Add(target, {code, value});
        // Without keys the stored orders pair up: make the sources come in key order.
        if (!c.keyed) {
            Close(source);
            Make(source, "SEQ" + n + ".DBF", {{"CODE", kValueText, 4, -1}, {"VALUE", kValueNumber, 6, 0}});
            for (auto [code, value] : {std::pair{"A", 10.0}, {"B", 20.0}, {"B", 21.0}, {"D", 40.0}}) Add(source, {code, value});
        }
        schemaops::FieldIdMap map = Map({{1, 1}, {2, 2}});
        map.options = c.options;
        if (c.keyed) {
            map.keyCount = 1;
            map.entries[0].flags |= schemaops::kEntryKey;
        }
        CopyCounts counts;
        EXPECT_EQ(TblUpdateMatchingRecords(target, 1, source, 1, map, &counts), 1);
        EXPECT_EQ(counts.read, 4u);
        EXPECT_EQ(TargetRows(), c.rows);
    }
}

// Fields the map does not feed fill themselves in: a serial number goes on
// from the table's own sequence (also for records a matching update adds,
// while an updated record keeps its number) and a fixed value is entered in
// every new record.
TEST_F(CopyRecords, UnmappedFieldsTakeTheirAutoEnterValues) {
    Make(source, "ORDERS.DBF", {{"CODE", kValueText, 4, -1}, {"QTY", kValueNumber, 6, 0}});
    Make(target, "BOOK.DBF",
         {{"CODE", kValueText, 4, -1}, {"QTY", kValueNumber, 6, 0}, {"NUM", kValueNumber, 6, 0}, {"NOTE", kValueText, 10, -1}});
    TableRecord* book = target->tables[0];
    const uint32_t serial[2] = {100, 5};
    FieldRecord* num = &book->fields[2];
    ASSERT_EQ(schema::AutoEnterBuild(book, schema::AutoEnterNew(schema::kAutoSerial, serial, target->segment), num), 0);
    num->optionFlags |= schema::kFieldWriteSequence;
    ASSERT_EQ(schema::TblSyncFieldSequence(book, num), 1);
    ASSERT_EQ(schema::AutoEnterBuild(book, schema::AutoEnterNew(schema::kAutoData, "new", target->segment), &book->fields[3]),
              0);
    Add(source, {"A", 1.0});
    Add(source, {"B", 2.0});
    CopyCounts counts;
    ASSERT_EQ(TblCopyRecords(target, 1, source, 1, false, Map({{1, 1}, {2, 2}}), &counts), 1);
    EXPECT_EQ(counts.inserted, 2u);

    Close(source);
    Make(source, "CHANGES.DBF", {{"CODE", kValueText, 4, -1}, {"QTY", kValueNumber, 6, 0}});
    Add(source, {"B", 20.0});
    Add(source, {"C", 30.0});
    schemaops::FieldIdMap map = Map({{1, 1}, {2, 2}});
    map.options = 0x5;
    map.keyCount = 1;
    map.entries[0].flags |= schemaops::kEntryKey;
    ASSERT_EQ(TblUpdateMatchingRecords(target, 1, source, 1, map, &counts), 1);
    EXPECT_EQ(counts.added, 1u);
    EXPECT_EQ(TargetRows(), "[('A', 1, 100, 'new'), ('B', 20, 105, 'new'), ('C', 30, 110, 'new')]\n");
}

// A formula auto-enter of a field the map does not feed is computed from
// the record being written: with the record when no memo is copied, after
// the memos otherwise (the formula may read them), written over the record
// just inserted.
TEST_F(CopyRecords, AFormulaAutoEnterIsComputedFromTheCopiedValues) {
    int round = 0;
    for (const bool withMemo : {false, true}) {
        SCOPED_TRACE(withMemo ? "with a memo" : "without memos");
        Close(source);
        Close(target);
        const std::string n = std::to_string(++round);
        Make(source, "ITEMS" + n + ".DBF", {{"QTY", kValueNumber, 6, 0}, {"NOTES", kValueMemo, 10, -1}});
        Make(target, "STOCK" + n + ".DBF",
             {{"QTY", kValueNumber, 6, 0}, {"NOTES", kValueMemo, 10, -1}, {"TWICE", kValueNumber, 8, 0}});
        TableRecord* stock = target->tables[0];
        uint8_t* formula = nullptr;
        ASSERT_EQ(schema::FormulaCompile("QTY * 2", target, 1, 0, &formula), 0);
        schema::AutoEnterRecord* twice = schema::AutoEnterNew(schema::kAutoCreationFormula, formula, target->segment);
        schema::FormulaFree(formula);
        ASSERT_EQ(schema::AutoEnterBuild(stock, twice, &stock->fields[2]), 0);
        Add(source, {3.0});
        Add(source, {5.0});
        SetMemo(source->tables[0], 1, 1, "a note");
        CopyCounts counts;
        ASSERT_EQ(TblCopyRecords(target, 1, source, 1, false, withMemo ? Map({{1, 1}, {2, 2}}) : Map({{1, 1}}), &counts),
                  1);
        EXPECT_EQ(counts.inserted, 2u);
        const std::string path = stock->fileName;
        Close(target);
        EXPECT_EQ(schema_ops_test::DbfRead(path, "print(chr(10).join('%d|%d|%s' % (r['QTY'], r['TWICE'], "
                                                 "(r['NOTES'] or '').rstrip(chr(0))) for r in t))"),
                  withMemo ? "3|6|a note\n5|10|\n" : "3|6|\n5|10|\n");
    }
}

// Memos go with their records: a memo copied whole into a memo, its first
// characters into a text field, and a number written as memo text.
TEST_F(CopyRecords, MemosAreWrittenAfterTheirRecords) {
    Make(source, "NOTES.DBF", {{"NAME", kValueText, 10, -1}, {"NOTES", kValueMemo, 10, -1}, {"AMOUNT", kValueNumber, 8, 2}});
    Make(target, "COPY.DBF", {{"NAME", kValueText, 10, -1}, {"NOTES", kValueMemo, 10, -1}, {"FIRST", kValueText, 12, -1},
                              {"SAID", kValueMemo, 10, -1}});
    // Memos are written through the engine once the record is there.
    Add(source, {"Ann", std::monostate{}, 12.5});
    Add(source, {"Bob", std::monostate{}, std::monostate{}});
    const std::string longText(300, 'x');
    SetMemo(source->tables[0], 1, 1, "The first line\nand a second one, " + longText);
    CopyCounts counts;
    ASSERT_EQ(TblCopyRecords(target, 1, source, 1, false, Map({{1, 1}, {2, 2}, {2, 3}, {3, 4}}), &counts), 1);
    EXPECT_EQ(counts.inserted, 2u);
    Close(target);
    // The dBASE driver keeps memo lines at 65 characters with soft returns
    // (0x8D 0x0A) and pads the last block with zeros: both left out here.
    const std::string rows = schema_ops_test::DbfRead(
        std::string(data + "/COPY.DBF"), "memo=lambda m: (m or '').replace(chr(0xec)+chr(10), '').rstrip(chr(0)); print(chr(10).join('%s|%d|%s|%s|%s' % (r['NAME'], len(memo(r['NOTES'])), "
                                         "(r['NOTES'] or '')[:14], r['FIRST'], r['SAID']) for r in t))");
    EXPECT_EQ(rows, "Ann|" + std::to_string(33 + 300) + "|The first line|The first li|12.5\nBob|0|||None\n");
}

}  // namespace

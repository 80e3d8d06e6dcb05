// A document built over two dBASE tables that python3-dbf writes: serial
// numbers kept as the dBASE plug-in's sequences, validation of record images,
// the engine's find run over the document, and a temporary document that
// deletes its tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>
#include <string>

#include "auto_enter.h"
#include "platform/testing/debian_python.h"
#include "field_values.h"
#include "formulas.h"
#include "names.h"
#include "neighbours.h"
#include "find/find_block.h"
#include "formula_block.h"
#include "byte_order.h"
#include "vlmrexpr.h"
#include "platform/mempool.h"
#include "linked_engine.h"
#include "qengine.h"
#include "qengine_find.h"
#include "qengine_sort.h"
#include "platform/storage.h"
#include "platform/win_files.h"
#include "schema.h"
#include "table_source.h"
#include "table_helpers.h"
#include "validation.h"

using namespace schema;

namespace {

using debian_python::kPython;

// Two tables: people (NAME, SERIAL text of 3, NUM number of 6, CITY) and
// cities (CITY, CODE).
constexpr char kWriter[] = R"(
import dbf, sys
folder = sys.argv[1]
t = dbf.Table(folder + '/people.dbf', 'NAME C(10); SERIAL C(3); NUM N(6,0); CITY C(12)', dbf_type='db3',
              codepage='cp437')
t.open(dbf.READ_WRITE)
for r in [('Alice', '', 5, 'Berlin'), ('Bob', '', 11, 'Paris'), ('Carla', '', 1, 'Rome'), ('Bob', '', 7, 'Oslo')]:
    t.append(r)
t.close()
c = dbf.Table(folder + '/cities.dbf', 'CITY C(12); CODE C(3)', dbf_type='db3', codepage='cp437')
c.open(dbf.READ_WRITE)
for r in [('Berlin', 'BER'), ('Paris', 'PAR')]:
    c.append(r)
c.close()
)";

// The interpreter is looked for first, because the module probe needs it to run. A false result
// makes the fixture skip its tests rather than fail them.
bool PythonHasDbf() {
    if (!std::filesystem::exists(kPython)) return false;
    return debian_python::PythonModuleAvailable("dbf");
}

// Answers each preference request with the caller's own default, so the tests do not depend on
// settings stored on the machine.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The language bundle is not loaded here: the schema's texts come from this.
int SchemaTexts(int id, char* buffer, int size) {
    // Only the no-field word has a text; any other id yields an empty string. The formula test
    // relies on this word when it compiles "nofield".
    const char* text = id == kStringNoField ? "NoField" : "";
    std::strncpy(buffer, text, static_cast<size_t>(size - 1));
    return static_cast<int>(std::strlen(buffer));
}

// The suite hooks start the engine and have the tables written, then SetUp gives each test its own
// copies and a document over them: people as table 1, cities as table 2. The status members are
// static, so the derived fixtures share them. Tests may change or delete the copies freely, but
// not the files in the Written() folder, which every later test copies from.
class DbfDocument : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp here and the test body is not run, but TearDown still is, which is
        // why TearDown tests doc_ for null.
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        // The status stays -1 until the script has run, so this also stops a test when no attempt
        // was made.
        ASSERT_EQ(writerStatus_, 0);
        // Fresh copies of the tables python3-dbf wrote for the suite.
        folder_ = schema_test::EngineFolder() + "/data";
        // The folder is emptied first because copy_file throws when its target exists, and an
        // earlier test may have left changed or deleted tables behind.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        for (const char* file : {"people.dbf", "cities.dbf"})
            std::filesystem::copy_file(Written() + "/" + file, folder_ + "/" + file);
        // Checked before any table is opened: the type index is looked up only after a successful
        // engine start, and XOpenTable needs it.
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(type_, 0);
        SetPreferenceReader(&NoPreference);
        SetStringReader(&SchemaTexts);
        doc_ = DocCreate("two tables", 0);
        ASSERT_NE(doc_, nullptr);
        // A new document already has table 1, so only the second table is appended. The order
        // fixes the table numbers used throughout: people is 1, cities is 2. A fatal failure
        // inside Open returns from Open alone, yet it still keeps the test body from running.
        Open(DocGetTable(doc_, 1), "people.dbf", "people");
        Open(DocAppendTable(doc_), "cities.dbf", "cities");
    }
    void TearDown() override {
        // Null when SetUp stopped early or when the test destroyed the document itself.
        if (doc_) DocDestroy(doc_, 1);
        SetPreferenceReader(nullptr);
        SetStringReader(nullptr);
    }
    // One engine start for the suite (registering the plug-in takes a while).
    static std::string Written() { return schema_test::EngineFolder() + "/written"; }
    // Runs once for each suite, the derived fixtures' suites included, so the engine is started
    // and stopped per suite. The tables are written once for the program, unless the script
    // failed, in which case the next suite tries again.
    static void SetUpTestSuite() {
        havePython_ = PythonHasDbf();
        if (havePython_ && writerStatus_ != 0) {  // once for the program
            std::filesystem::create_directories(Written());
            // The stream is a temporary, so the script is flushed and closed at the end of this
            // statement, before the interpreter is started on it.
            std::ofstream(Written() + "/writer.py") << kWriter;
            writerStatus_ = std::system((std::string(kPython) + " " + Written() + "/writer.py " + Written()).c_str());
        }
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        startStatus_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0);
        // type_ is a position in the engine's list, not the type code; XOpenTable and XDBLogin
        // take the position. Both the code and the extension must match, and nothing is read from
        // the list when the start failed. Without a match type_ stays -1 and SetUp reports it.
        for (uint32_t i = 0; startStatus_ == 0 && i < count; ++i)
            if (types[i].typeCode == kTypeCodeDbase3 && std::string(types[i].inlineExtension) == "dbf") type_ = int(i);
    }
    static void TearDownTestSuite() {
        // XExit pairs with a successful XInit only.
        if (startStatus_ == 0) XExit();
    }
    // Opens the file through the engine, fills in the document's table record, then lets the
    // schema read the fields and allocate the record buffer. The display name matters to the
    // tests: it is the prefix in "people.NUM" and the name resolved in "cities.CITY".
    void Open(TableRecord* t, const char* file, const char* name) {
        ASSERT_NE(t, nullptr);
        const std::string path = folder_ + "/" + file;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(type_, 0, path.c_str(), &h, &block), 0) << path;
        std::strncpy(t->fileName, path.c_str(), sizeof t->fileName - 1);
        std::strncpy(t->displayName, name, sizeof t->displayName - 1);
        // The two members differ: typeIndex is the position in the engine's list, dataSourceType
        // is the dBASE type code.
        t->typeIndex = static_cast<uint32_t>(type_);
        t->dataSourceType = kTypeCodeDbase3;
        // The handle has to be stored before the next call, which receives only the table record
        // and must reach the engine table through it.
        t->engineTable = h;
        ASSERT_EQ(TblFieldsFromEngine(t), 1);
        ASSERT_EQ(TblAllocRecordBuffer(t), 1);
    }
    // Finds a field by its exact name and returns its position counted from 1, the form
    // MakeFieldId takes here. NAME in people gives 1 and CITY gives 4. An unknown name fails the
    // test and returns 0, which is no valid position.
    uint16_t Index(uint16_t table, const char* name) {
        const TableRecord* t = DocGetTable(doc_, table);
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (std::strcmp(t->fields[i].name, name) == 0) return static_cast<uint16_t>(i + 1);
        ADD_FAILURE() << name;
        return 0;
    }
    FieldRecord* Field(uint16_t table, const char* name) { return FldGetById(doc_, MakeFieldId(table, Index(table, name))); }
    TableRecord* People() { return DocGetTable(doc_, 1); }
    // The field's value in the people table's current record, as text.
    std::string Current(const char* name) {
        FieldDescriptor scratch;
        const FieldDescriptor* d = FldDescriptor(People(), Field(1, name), &scratch);
        // A null pointer means the record holds no value for the field; it is reported as
        // "<empty>" so that it cannot be confused with a zero or a blank text.
        const void* v = DataBuffGetValuePtr(d, People()->currentRecord);
        if (!v) return "<empty>";
        if (d->valueType == kTypeText) return static_cast<const char*>(v);
        // Anything but text is read as an 8-byte double. It is copied out because a value inside
        // the record buffer need not be aligned. The conversion to long cuts decimals off, so a
        // stored 1.75 would show as "1", not "2".
        double n;
        std::memcpy(&n, v, sizeof n);
        return std::to_string(static_cast<long>(n));
    }
    // Gives the field a serial definition and asks for its sequence.
    AutoEnterRecord* Serial(const char* name, uint32_t next, uint32_t step) {
        // The definition takes its start value and its step as a pair in this order: {998, 1}
        // gives 998, 999 and so on.
        const uint32_t words[2] = {next, step};
        AutoEnterRecord* r = AutoEnterNew(kAutoSerial, words, doc_->segment);
        FieldRecord* f = Field(1, name);
        EXPECT_EQ(AutoEnterBuild(People(), r, f), 0);
        // The flag asks the sync call to write this field's definition to the table as a sequence.
        // Without it the sync goes the other way: the table decides and a definition it has no
        // sequence for is dropped.
        f->optionFlags |= kFieldWriteSequence;
        EXPECT_EQ(TblSyncFieldSequence(People(), f), 1);
        // The request flags work once: a successful sync clears them, so a later sync does not
        // write or delete again.
        EXPECT_EQ(f->optionFlags & (kFieldWriteSequence | kFieldDeleteSequence), 0);
        // Read back from the field rather than returned from r, so callers test the definition the
        // field really holds after the sync.
        return AutoEnterGet(f);
    }
    // NAME unique and CITY one of the cities table's, both searched through
    // indexes of `kind` (see IndexField).
    void GiveNameAndCityRules(SlotWord kind);
    // Runs the field's automatic entry on the people table's current record as if the record were
    // new, which is the case serial numbers and creation formulas apply to. It returns 0 when a
    // value was entered, or a code such as kAutoNotApplied.
    int Apply(const char* name) {
        return AutoEnterApply(doc_, MakeFieldId(1, Index(1, name)), People()->currentRecord,
                              People()->recordBufferSize, kRecordNew);
    }

    static inline HostCallbackTable host_{};
    // The values of -1 stand for "not run yet" or "not found", so a step that never happened is
    // not mistaken for a success, which is 0.
    static inline int startStatus_ = -1;
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1;
    static inline int type_ = -1;
    std::string folder_;
    DocumentRecord* doc_ = nullptr;
};

// Starts just below the largest number three characters can hold, so that the third request
// crosses the field's width: 998 and 999 fit, 1000 does not.
TEST_F(DbfDocument, SerialNumbersComeFromTheTablesSequence) {
    AutoEnterRecord* text = Serial("SERIAL", 998, 1);
    ASSERT_NE(text, nullptr);
    // The definition is tied to its sequence by the engine's field number, not by the document's
    // field position.
    EXPECT_EQ(text->sequenceId, Field(1, "SERIAL")->engineFieldNumber);
    EXPECT_EQ(Apply("SERIAL"), 0);
    EXPECT_EQ(Current("SERIAL"), "998");
    EXPECT_EQ(Apply("SERIAL"), 0);
    EXPECT_EQ(Current("SERIAL"), "999");
    // 1000 needs four characters: the text field of storage size 4 is left.
    EXPECT_EQ(Apply("SERIAL"), kAutoNotApplied);
    // A refused number leaves the field's earlier text alone rather than cutting it to three
    // digits.
    EXPECT_EQ(Current("SERIAL"), "999");
    ASSERT_EQ(AutoEnterNextSerial(People(), text), 0);
    EXPECT_EQ(text->nextValue, 1001u);
    // Building a definition that starts at 1000 is refused for that field.
    const uint32_t words[2] = {1000, 1};
    // This definition is refused and never reaches the field, so the test still owns it and frees
    // it. The check that follows confirms that the field kept its earlier definition.
    AutoEnterRecord* tooLong = AutoEnterNew(kAutoSerial, words, doc_->segment);
    EXPECT_EQ(AutoEnterBuild(People(), tooLong, Field(1, "SERIAL")), kAutoSerialTooLong);
    AutoEnterFree(tooLong);
    EXPECT_EQ(AutoEnterGet(Field(1, "SERIAL")), text);

    // A number field has no text width to run out of here. Starting at 100 with step 5, two
    // entries leave 105 in the record.
    AutoEnterRecord* number = Serial("NUM", 100, 5);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(Apply("NUM"), 0);
    EXPECT_EQ(Apply("NUM"), 0);
    EXPECT_EQ(Current("NUM"), "105");
}

// Covers the three outcomes of a sync without a write request: a definition rebuilt from the
// table's sequence, one dropped because the table has no sequence, and both removed on a delete
// request.
TEST_F(DbfDocument, SequencesAreReconciledWhenATableIsRead) {
    Serial("SERIAL", 10, 2);
    // Read anew: the field has no definition, the table keeps a sequence.
    FieldRecord* serial = Field(1, "SERIAL");
    AutoEnterFree(AutoEnterGet(serial));
    // The pointer is cleared right after the free, since the sync below reads the field's
    // definition and must find none.
    serial->autoEnter = nullptr;
    EXPECT_EQ(TblSyncSequences(doc_, People()), 1);
    AutoEnterRecord* rebuilt = AutoEnterGet(serial);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->kind, kAutoSerial);
    // The start value 10 and step 2 come back from the table alone, because the definition that
    // first carried them was freed above.
    EXPECT_EQ(rebuilt->nextValue, 10u);
    EXPECT_EQ(rebuilt->increment, 2u);
    // A serial definition whose field the table keeps no sequence for is dropped.
    const uint32_t words[2] = {1, 1};
    FieldRecord* name = Field(1, "NAME");
    // No write flag is set on the field, so the sync that follows treats the missing sequence as
    // the truth and clears the definition.
    ASSERT_EQ(AutoEnterBuild(People(), AutoEnterNew(kAutoSerial, words, doc_->segment), name), 0);
    EXPECT_EQ(TblSyncFieldSequence(People(), name), 1);
    EXPECT_EQ(name->autoEnter, nullptr);
    // A delete request removes the sequence and the definition.
    serial->optionFlags |= kFieldDeleteSequence;
    EXPECT_EQ(TblSyncFieldSequence(People(), serial), 1);
    EXPECT_EQ(serial->autoEnter, nullptr);
    uint32_t field = 0;
    // A result other than 0 shows that the engine no longer has a sequence for the field; clearing
    // only the document's side would still give 0 here.
    EXPECT_NE(XFieldSequence(People()->engineTable, serial->engineFieldNumber, reinterpret_cast<SlotWord>(&field)), 0);
}

// Puts a range rule on NUM and a list rule on CITY, then reads the table through the engine record
// by record and validates each image as a commit would.
TEST_F(DbfDocument, RecordImagesAreValidatedAtCommit) {
    TableRecord* people = People();
    FieldRecord* num = Field(1, "NUM");
    FieldRecord* city = Field(1, "CITY");
    ValidationRecord* range = ValidationNew(doc_->segment);
    // The bounds are given with the larger one first, and the rule still has to accept 1 to 10:
    // the values 5, 1 and 7 pass and 11 does not.
    const char* bounds[] = {"10", "1"};
    ValidationSetRange(range, ValueListFromTexts(kListRange, bounds, 2, doc_->segment));
    // No other call connects the rule with the field, so this check is also the step that puts the
    // rule in force. The same holds for the other rules in these tests.
    ASSERT_EQ(ValidationCheckBounds(people, range, num), 0);
    ValidationRecord* members = ValidationNew(doc_->segment);
    members->notEmpty = 1;
    // The list is in lower case while the table holds "Berlin" and "Rome", so the comparison has
    // to ignore case for those records to pass.
    const char* cities[] = {"berlin", "paris", "rome"};
    ValidationSetList(members, ValueListFromTexts(kListMembers, cities, 3, doc_->segment));
    ASSERT_EQ(ValidationCheckBounds(people, members, city), 0);

    // Each record of the table read into the record buffer and checked:
    // Alice 5 Berlin, Bob 11 Paris, Carla 1 Rome, Bob 7 Oslo.
    std::vector<int> got;
    uint32_t last = 0;
    // The loop normally ends when a read returns no record. The limit of ten results only keeps a
    // read that never reports the end from running forever.
    for (bool first = true; got.size() < 10; first = false) {
        int32_t count = 1;
        // The engine calls take their arguments as SlotWord values, so sizes and pointers alike
        // are converted before the call.
        const SlotWord room = static_cast<SlotWord>(people->recordBufferSize);
        const SlotWord into = reinterpret_cast<SlotWord>(people->currentRecord);
        const int r = first ? XReadFirst(people->engineTable, 0, reinterpret_cast<SlotWord>(&count), room, into)
                            : XReadNext(people->engineTable, 0, 0, reinterpret_cast<SlotWord>(&last),
                                        reinterpret_cast<SlotWord>(&count), room, into);
        ASSERT_EQ(r, 0);
        // The count goes in as the number of records wanted and comes back as the number read; 0
        // means the end of the table.
        if (count == 0) break;
        // Takes the record's 4-byte number from the image, which the next XReadNext continues
        // from. It lies behind 8 bytes, 4 bytes per field and 1 more byte: with the four fields of
        // people at offset 8 + 16 + 1 = 25. That offset is odd, hence the memcpy.
        std::memcpy(&last, reinterpret_cast<const uint8_t*>(people->currentRecord) + 8 + 4 * people->fieldCount + 1, 4);
        ValidationError error{};
        const int ok = TblValidateRecord(doc_, people->currentRecord, 1, nullptr, &error);
        // Stores 0 for a valid record and otherwise the message id, so the vector compared at the
        // end shows which rule stopped which record. Bob with 11 fails the range, while Bob with 7
        // passes it and fails on Oslo.
        got.push_back(ok ? 0 : error.messageId);
        if (!ok) {
            EXPECT_EQ(error.doc, doc_);
            EXPECT_EQ(error.fieldId, MakeFieldId(1, Index(1, error.messageId == kValidRange ? "NUM" : "CITY")));
        }
    }
    EXPECT_EQ(got, (std::vector<int>{0, kValidRange, 0, kValidMembers}));
}

// An engine index over one field, kept as the field's index handle; kind 1
// asks the driver to keep it (rebuilt when found invalid), 0 to make it on
// demand.
void IndexField(DocumentRecord* doc, uint16_t table, uint16_t index, SlotWord kind = 0) {
    // Builds the key as an engine expression, lets XIndex make an index for it and stores the
    // index number in the field, where the unique and lookup rules find it. Its assertions return
    // only from this function, so callers test HasFatalFailure afterwards.
    const uint32_t id = MakeFieldId(table, index);
    ExpressionList* key = FormulaMakeExpression(doc, id, kFormulaForEngine);
    ASSERT_NE(key, nullptr);
    int32_t number = 0;
    ASSERT_EQ(XIndex(DocGetTable(doc, table)->engineTable, reinterpret_cast<SlotWord>(key),
                     reinterpret_cast<SlotWord>(&number), kind, 0),
              0);
    // The key expression belongs to this function and is needed only for the XIndex call; the
    // stored index is reached by its number.
    exprDelS(key);
    ASSERT_GT(number, 0);
    FldGetById(doc, id)->indexHandle = static_cast<uint32_t>(number);
}

// NAME is searched in its own table for duplicates, whereas CITY of people is looked up in CITY of
// cities. The indexes therefore lie on people.NAME and cities.CITY, and people.CITY needs none.
void DbfDocument::GiveNameAndCityRules(SlotWord kind) {
    IndexField(doc_, 1, Index(1, "NAME"), kind);
    IndexField(doc_, 2, Index(2, "CITY"), kind);
    // A failed assertion in IndexField does not leave this function, so rules would otherwise be
    // set up over missing indexes.
    if (HasFatalFailure()) return;
    ValidationRecord* unique = ValidationNew(doc_->segment);
    unique->unique = 1;
    ASSERT_EQ(ValidationCheckBounds(People(), unique, Field(1, "NAME")), 0);
    ValidationRecord* lookup = ValidationNew(doc_->segment);
    // The rule names the field to search by its full id, table 2 included; the rule itself is put
    // on the CITY field of table 1.
    lookup->lookupField = MakeFieldId(2, Index(2, "CITY"));
    ASSERT_EQ(ValidationCheckBounds(People(), lookup, Field(1, "CITY")), 0);
}

// Checks typed values directly against the rules instead of committing records, so the tables stay
// unchanged and the calls do not affect one another.
TEST_F(DbfDocument, UniqueAndLookupRulesAskTheEnginesIndexes) {
    const uint16_t name = Index(1, "NAME"), city = Index(1, "CITY");
    GiveNameAndCityRules(0);
    if (HasFatalFailure()) return;

    // Converts the text as typed input would be, then validates the value. An ownRecord of 0
    // passes no row and so stands for a new record; any other number tells the unique rule which
    // record to leave out of the search.
    auto check = [&](uint16_t field, const char* text, uint32_t ownRecord) {
        uint8_t value[kValueCapacity];
        EXPECT_EQ(FldParseInputText(People(), FldGetById(doc_, MakeFieldId(1, field)), text, value), 0);
        ValidationRow row;
        // The row points at the lambda's own parameter, which lives long enough because the check
        // finishes before the lambda returns.
        row.recordId = reinterpret_cast<const uint8_t*>(&ownRecord);
        row.recordIdSize = sizeof ownRecord;
        return ValidationCheck(doc_, MakeFieldId(1, field), value, ownRecord ? &row : nullptr);
    };
    // Alice is held by record 1 only: re-committing record 1 passes, record 3 may not take it.
    EXPECT_EQ(check(name, "Alice", 1), 0);
    EXPECT_EQ(check(name, "Alice", 3), kValidUnique);
    EXPECT_EQ(check(name, "Alice", 0), kValidUnique);  // a new record
    EXPECT_EQ(check(name, "Bob", 2), kValidUnique);    // held by records 2 and 4
    EXPECT_EQ(check(name, "Zoe", 0), 0);
    // An empty value never counts as a duplicate, and below an empty city passes the lookup as
    // well; refusing empty values is left to the notEmpty rule.
    EXPECT_EQ(check(name, "", 0), 0);
    // The city must be one of the cities table.
    EXPECT_EQ(check(city, "Berlin", 1), 0);
    // Oslo does occur in the people table, but the rule searches only the cities table, which
    // holds Berlin and Paris.
    EXPECT_EQ(check(city, "Oslo", 1), kValidLookup);
    EXPECT_EQ(check(city, "", 1), 0);
}

// The same tables opened shared (the index-time check off, as by default).
class SharedDbfDocument : public DbfDocument {
protected:
    // The login has to come before the base SetUp, which opens the tables, since it decides how
    // they are opened. If the engine did not start, it is left out and the base reports or skips.
    void SetUp() override {
        if (startStatus_ == 0 && type_ >= 0) {
            ASSERT_EQ(XDBLogin(type_, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 1, 0), 0);
        }
        DbfDocument::SetUp();
    }
    void TearDown() override {
        // The tables are closed with the document first; only then is the login changed back, so
        // that it never changes under open tables.
        DbfDocument::TearDown();
        if (startStatus_ == 0 && type_ >= 0) XDBLogin(type_, reinterpret_cast<SlotWord>("NONE"), 0, 0, 0, 0);
    }
};

// Changes values in place as another program would: Carla becomes Zoe,
// Paris becomes Rome.
constexpr char kInPlaceWriter[] = R"(
import dbf, sys
folder = sys.argv[1]
for name, field, old, new in (('people', 'name', 'Carla', 'Zoe'), ('cities', 'city', 'Paris', 'Rome')):
    t = dbf.Table(folder + '/' + name + '.dbf')
    t.open(dbf.READ_WRITE)
    for r in t:
        if r[field].strip() == old:
            dbf.write(r, **{field: new})
    t.close()
)";

// The unique and lookup rules search the fields' indexes by key; after
// another program changed values in place they answer for the new values,
// not for the keys the indexes held. A kept index is rebuilt by the driver;
// an on-demand one is dropped and asked for again by the rule.
class ChangedInPlace : public SharedDbfDocument, public ::testing::WithParamInterface<SlotWord> {};

TEST_P(ChangedInPlace, UniqueAndLookupRulesSeeValuesChangedInPlaceByAnotherProgram) {
    const uint16_t name = Index(1, "NAME"), city = Index(1, "CITY");
    // Without shared tables the engine would have no reason to expect changes from outside, and
    // the checks below would prove nothing.
    ASSERT_EQ(XIsLocal(People()->engineTable), 0) << "the table is not open shared";
    GiveNameAndCityRules(GetParam());
    if (HasFatalFailure()) return;
    // No row is passed, so each value is checked as if for a new record, and one existing holder
    // is enough to break the unique rule.
    auto check = [&](uint16_t field, const char* text) {
        uint8_t value[kValueCapacity];
        EXPECT_EQ(FldParseInputText(People(), FldGetById(doc_, MakeFieldId(1, field)), text, value), 0);
        return ValidationCheck(doc_, MakeFieldId(1, field), value, nullptr);
    };
    // These four answers are the starting point, and they also make the rules search the indexes
    // before the change. Each one is reversed by the script.
    EXPECT_EQ(check(name, "Carla"), kValidUnique);
    EXPECT_EQ(check(name, "Zoe"), 0);
    EXPECT_EQ(check(city, "Paris"), 0);
    EXPECT_EQ(check(city, "Rome"), kValidLookup);

    const std::string script = folder_ + "/in_place.py";
    std::ofstream(script) << kInPlaceWriter;
    // The script runs while the document keeps the tables open, and system returns only after it
    // has closed them, so its changes are complete before the next check.
    ASSERT_EQ(std::system((std::string(kPython) + " " + script + " " + folder_).c_str()), 0);
    // Both directions are tested for each rule: the new key must be found and the old one must be
    // gone. An index with only the new key added would still report Carla.
    EXPECT_EQ(check(name, "Zoe"), kValidUnique) << "a second Zoe was let in";
    EXPECT_EQ(check(name, "Carla"), 0);
    EXPECT_EQ(check(city, "Rome"), 0);
    EXPECT_EQ(check(city, "Paris"), kValidLookup) << "a city no longer in the table was let in";
}

// The parameter is the index kind handed to GiveNameAndCityRules. The suffixes must differ from
// each other, as gtest refuses duplicate test names.
INSTANTIATE_TEST_SUITE_P(IndexKinds, ChangedInPlace, ::testing::Values(SlotWord{1}, SlotWord{kFieldIndexOnDemand}),
                         [](const auto& info) { return info.param == 1 ? "Kept" : "OnDemand"; });

// The view's edit snapshot as the record operations would keep it.
class SnapshotDouble : public app::RecordsServices {
public:
    // Only the address of this row matters: a non-null pointer tells the caller that the view
    // keeps a snapshot.
    std::vector<uint8_t> row = std::vector<uint8_t>(16);
    bool keepsSnapshot = true;
    TableRecord* table = nullptr;
    std::vector<uint8_t> image;
    uint8_t entry = kSnapshotTaken;
    void* EditSnapshotRow() override { return keepsSnapshot ? row.data() : nullptr; }
    int EditSnapshotTable(TableRecord* t, void** out, uint8_t* entryFlags, uint8_t* state) override {
        // Any table but the chosen one is reported as not in the snapshot, and the output
        // arguments are then left as they were. For the chosen table the caller gets a pointer
        // into image, which this object keeps owning.
        if (t != table) return 0;
        *out = image.data();
        *entryFlags = entry;
        *state = 1;
        return 1;
    }
};

// While a cities record is being edited, its new value exists only in the view's snapshot. The
// lookup rule has to accept that value too, but only with a row given, a snapshot kept and the
// record held in it; the checks take away one condition at a time.
TEST_F(DbfDocument, ALookupValueOfTheRecordBeingEditedPasses) {
    IndexField(doc_, 2, Index(2, "CITY"));
    if (HasFatalFailure()) return;
    ValidationRecord* lookup = ValidationNew(doc_->segment);
    lookup->lookupField = MakeFieldId(2, Index(2, "CITY"));
    ASSERT_EQ(ValidationCheckBounds(People(), lookup, Field(1, "CITY")), 0);
    // The cities record being edited holds "Oslo", which the table does not have yet.
    TableRecord* cities = DocGetTable(doc_, 2);
    SnapshotDouble snapshot;
    snapshot.table = cities;
    // The image starts as a copy of a real record buffer, so it has the layout DataBuffSetValue
    // expects. "Oslo" is then written to the copy only, leaving the document's own record without
    // it.
    snapshot.image.assign(reinterpret_cast<uint8_t*>(cities->currentRecord),
                          reinterpret_cast<uint8_t*>(cities->currentRecord) + cities->recordBufferSize);
    FieldDescriptor scratch;
    const FieldDescriptor* d = FldDescriptor(cities, Field(2, "CITY"), &scratch);
    ASSERT_EQ(DataBuffSetValue(d, reinterpret_cast<RecordBuffer*>(snapshot.image.data()), cities->recordBufferSize,
                               "Oslo"),
              0u);
    app::Neighbours n{};
    n.records = &snapshot;
    app::InstallNeighbours(n);
    auto check = [&](const char* text, bool withRow) {
        uint8_t value[kValueCapacity];
        EXPECT_EQ(FldParseInputText(People(), Field(1, "CITY"), text, value), 0);
        // The row is left at its defaults, because these checks depend only on whether one is
        // given.
        ValidationRow row;
        return ValidationCheck(doc_, MakeFieldId(1, Index(1, "CITY")), value, withRow ? &row : nullptr);
    };
    EXPECT_EQ(check("Oslo", true), 0);
    EXPECT_EQ(check("Berlin", true), 0);                // in the table
    EXPECT_EQ(check("Rome", true), kValidLookup);       // neither
    EXPECT_EQ(check("Oslo", false), kValidLookup);      // no row given
    snapshot.entry = 0;                                  // the record is not held in the snapshot
    EXPECT_EQ(check("Oslo", true), kValidLookup);
    // Put back so that the next check fails for one reason only, the missing snapshot.
    snapshot.entry = kSnapshotTaken;
    snapshot.keepsSnapshot = false;                      // the view keeps no snapshot
    EXPECT_EQ(check("Oslo", true), kValidLookup);
    // The snapshot is a local object, so the installed pointer to it has to be replaced before the
    // test ends.
    app::InstallNeighbours(app::Neighbours{});
}

TEST_F(DbfDocument, TheLowerCaseRuleIsForOracleAndKelvoSourcesOnly) {
    // The dBASE plug-in reports no data-source kind: neither kind applies and
    // its lower-case table name is shown as it is under flag 0x40.
    EXPECT_FALSE(TblIsOracleOrKelvo(People()));
    EXPECT_FALSE(TblIsAccess(People()));
    // A record with no engine table behind it must be answered with false as well.
    TableRecord closed{};
    EXPECT_FALSE(TblIsOracleOrKelvo(&closed));
    char plain[80] = {}, lowerRule[80] = {};
    const uint32_t name = MakeFieldId(1, Index(1, "NAME"));
    FldGetDisplayName(doc_, name, plain, sizeof plain, kNameAlwaysPrefix);
    FldGetDisplayName(doc_, name, lowerRule, sizeof lowerRule, kNameAlwaysPrefix | kNameLowerCaseRule);
    EXPECT_STREQ(plain, "people.NAME");
    // The second call adds only the lower-case flag. Equal results show that the flag changes
    // nothing for this source, not even the upper-case "NAME" part.
    EXPECT_STREQ(lowerRule, plain);
}

// Takes a find through its whole course: parse the text into parts, tie them to a table, close the
// request, run it, then read the matching record numbers from the sort it produced.
TEST_F(DbfDocument, TheEnginesFindRunsOverTheDocument) {
    const uint16_t name = Index(1, "NAME") - 1;  // the find counts fields from 0
    EngineFind* f = FndAlloc(1, doc_->tableCount + 2);
    ASSERT_NE(f, nullptr);
    int first = -1;
    ASSERT_EQ(FndParse("Bob", &f, 1, name, &first, doc_), 0);
    // FndParse reports in first which part it began with, and that number is handed on here. Both
    // calls receive the address of f, so f is read afresh afterwards instead of through an older
    // copy.
    ASSERT_EQ(FndAddTblPtr(&f, 0, 1, static_cast<uint16_t>(first)), 0);
    // The last part must be marked as the end of the last request, so it can be set only when all
    // parts have been added.
    qengine::find::Part(f, qengine::find::PartCount(f) - 1u)->connector = qengine::find::kConnectLastRequest;
    FindResult* result = nullptr;
    uint32_t sortNumber = 0;
    int strategy = -1;
    ASSERT_EQ(FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr, &strategy, 1,
                           doc_),
              0);
    int32_t count = -1;
    EXPECT_EQ(FndExecCount(nullptr, result, &count), 0);
    // The first call has already finished the search for a table this small, so nothing is left to
    // continue.
    EXPECT_EQ(FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc_), kFindMoreDone);
    // A fatal check, because the loop below uses the count as its limit.
    ASSERT_EQ(count, 2);
    std::vector<uint32_t> ids;
    for (int32_t n = 1; n <= count; ++n) {
        uint32_t id = 0;
        // Positions in the sort count from 1, unlike the field number given to the find. The
        // values read are record numbers: Bob is in the second and fourth records.
        EXPECT_EQ(ReadSort(sortNumber, static_cast<uint32_t>(n), &id), 0);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 4}));
    // The sort, the result and the find are separate objects, and the test releases each with its
    // own call.
    dsortFree(sortNumber);
    FndResultFree(result);
    FndFree(f);
}

TEST_F(DbfDocument, ATemporaryDocumentDeletesItsTablesWhenDestroyed) {
    // Copied into a string of its own, since the name in the table record goes away with the
    // document.
    const std::string people = People()->fileName;
    ASSERT_TRUE(std::filesystem::exists(people));
    doc_->optionBits |= kDocTemporaryTables;
    DocDestroy(doc_, 1);
    // Keeps TearDown from destroying the document a second time.
    doc_ = nullptr;
    EXPECT_FALSE(std::filesystem::exists(people));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/cities.dbf"));
}

// How many of the process's descriptors are open on a file.
int OpenDescriptors(const std::string& path) {
    // Counts by comparing the targets of the links in /proc/self/fd, so it works on Linux only and
    // needs the path as the system reports it: absolute and without symbolic links.
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor may be closed between listing and reading. With an error code the call
        // returns an empty path, which matches nothing, instead of throwing.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == std::filesystem::path(path)) ++n;
    }
    return n;
}

// Closes the three kinds of source one after another. A separate copy of the table is used because
// the document itself holds people.dbf open, which would disturb the descriptor counts.
TEST_F(DbfDocument, ClosingASourceClosesItsTableItsFileOrItsStorage) {
    const std::string spare = folder_ + "/spare.dbf";
    std::filesystem::copy_file(Written() + "/people.dbf", spare);
    ATableSpec table{};
    table.typeIndex = type_;
    OpenParameterBlock block{};
    ASSERT_EQ(XOpenTable(type_, 0, spare.c_str(), &table.table, &block), 0);
    // Only more than 0 is asked for, as the number of descriptors an engine table uses is the
    // driver's affair. The plain file further down must use exactly one.
    ASSERT_GT(OpenDescriptors(spare), 0);
    EXPECT_EQ(TblCloseSource(&table), 0);
    // The pointer is cleared on closing, and this is what makes the second close below harmless.
    EXPECT_EQ(table.table, nullptr);
    EXPECT_EQ(OpenDescriptors(spare), 0) << "the engine table is closed";
    EXPECT_EQ(TblCloseSource(&table), 0) << "closed twice: nothing left to close";

    ATableSpec file{};
    file.typeIndex = kSourceNoType;
    file.file = CreateFileA(spare.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file.file, INVALID_HANDLE_VALUE);
    ASSERT_EQ(OpenDescriptors(spare), 1);
    EXPECT_EQ(TblCloseSource(&file), 0);
    EXPECT_EQ(file.file, nullptr);
    EXPECT_EQ(OpenDescriptors(spare), 0) << "the plain file is closed";
    file.file = INVALID_HANDLE_VALUE;  // a failed open leaves -1
    EXPECT_EQ(TblCloseSource(&file), 0);
    // The invalid handle is treated as nothing to close, but it is still reset to null.
    EXPECT_EQ(file.file, nullptr);

    ILockBytes* bytes = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &file.storage),
              S_OK);
    // The storage holds its own reference to the byte array, so the test can give up its reference
    // at once.
    bytes->Release();
    IStorage* storage = file.storage;
    // The extra reference keeps the object alive after the close, so that its count can be
    // examined. Two references less the one TblCloseSource releases leaves one, and the final
    // Release must return 0; it would return 1 if the close had released none.
    storage->AddRef();
    EXPECT_EQ(TblCloseSource(&file), 0);
    EXPECT_EQ(file.storage, nullptr);
    EXPECT_EQ(storage->Release(), 0u) << "the location's reference was released once";
}

// Puts a creation formula on SERIAL and a modification formula on NUM, then applies each at its
// own occasion. With NUM at 7 they give 7 * 2 = 14 and 7 / 4 = 1.75.
TEST_F(DbfDocument, FormulaValuesAreComputedForTheRecord) {
    uint8_t* twice = nullptr;
    ASSERT_EQ(FormulaCompile("NUM * 2", doc_, 1, 0, &twice), 0);
    ASSERT_EQ(AutoEnterBuild(People(), AutoEnterNew(kAutoCreationFormula, twice, doc_->segment), Field(1, "SERIAL")), 0);
    uint8_t* quarter = nullptr;
    ASSERT_EQ(FormulaCompile("NUM / 4", doc_, 1, 0, &quarter), 0);
    ASSERT_EQ(AutoEnterBuild(People(), AutoEnterNew(kAutoModificationFormula, quarter, doc_->segment), Field(1, "NUM")), 0);
    // The compiled blocks are freed before any formula is applied, so the definitions must not
    // depend on them.
    FormulaFree(twice);
    FormulaFree(quarter);
    FieldDescriptor scratch;
    const double seven = 7;
    DataBuffSetValue(FldDescriptor(People(), Field(1, "NUM"), &scratch), People()->currentRecord,
                     People()->recordBufferSize, &seven);
    // This has to come before the modification formula, which overwrites the 7 that NUM * 2 is
    // computed from.
    EXPECT_EQ(Apply("SERIAL"), 0);
    EXPECT_EQ(Current("SERIAL"), "14");  // a number result as text
    uint8_t changes[64] = {};
    uint32_t position = 0;
    EXPECT_TRUE(AutoEnterApplyOnModify(doc_, MakeFieldId(1, Index(1, "NUM")), People()->currentRecord,
                                       People()->recordBufferSize, 1, changes, &position));
    // Current cuts decimals off, so "2" can only come from rounding when the value was stored; an
    // unrounded 1.75 would read as "1".
    EXPECT_EQ(Current("NUM"), "2");  // 1.75 with the field's rounding (no decimals)
    double old = 0;
    // The old value follows one leading byte in the change buffer, so the double is unaligned and
    // is copied out.
    std::memcpy(&old, changes + 1, sizeof old);
    EXPECT_EQ(old, 7.0);
    // Creation formulas are not applied again to a record that is not new.
    EXPECT_FALSE(AutoEnterApplyOnModify(doc_, MakeFieldId(1, Index(1, "SERIAL")), People()->currentRecord,
                                        People()->recordBufferSize, 1, nullptr, nullptr));
}

class DbfFormulas : public DbfDocument {
protected:
    // Turns a compiled block back into text. Callers that expect an error pass status and judge
    // the result themselves; otherwise anything but 0 fails the test. The buffer has one byte more
    // than the room reported to the formatter.
    std::string Text(const uint8_t* block, uint32_t room = 400, int* status = nullptr) {
        std::vector<char> text(room + 1);
        uint32_t left = room;
        const int s = FldFormulaText(FormulaCode(block), doc_, 1, 0, &left, text.data());
        if (status) *status = s;
        else EXPECT_EQ(s, 0);
        return text.data();
    }
    // Calculated fields named and compiled in order, based on table 1.
    void CalcFields(std::initializer_list<std::pair<const char*, const char*>> fields) {
        // Replaces the calculated table's fields as a whole. Pointers into the old array are
        // invalid afterwards, so a test must fetch its fields after this call.
        TableRecord* calc = doc_->calcTable;
        dfreeGFixed(calc->fields);
        calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * fields.size()));
        calc->fieldCount = static_cast<uint16_t>(fields.size());
        uint16_t i = 0;
        // All names are entered before any formula is compiled, since a formula may refer to other
        // fields of the same list: "TWICE + 1" can be compiled only once TWICE exists.
        for (auto& [name, formula] : fields) std::strcpy(calc->fields[i++].name, name);
        i = 0;
        for (auto& [name, formula] : fields) {
            FieldRecord& f = calc->fields[i++];
            // A null formula leaves the field with a name only. The caller can fill it in later,
            // which is how two fields that refer to each other are built.
            if (!formula) continue;
            ASSERT_EQ(FormulaCompile(formula, doc_, 1, 0, &f.formula), 0) << formula;
            bytes::Put16(f.formula, 1);
            // The type is taken from the compiled formula, so fields compiled later see the right
            // type for this one. Eight bytes of storage suit the number formulas used here.
            f.dataType = FormulaResultType(f.formula);
            f.storageSize = 8;
            f.optionFlags |= 0x0002;
        }
    }
};

// Follows one set of names through the resolver and the compiler: with and without a table prefix,
// unknown, ambiguous, and under the stricter rules for engine expressions.
TEST_F(DbfFormulas, NamesResolveAgainstTheDocument) {
    uint8_t* block = nullptr;
    ASSERT_EQ(FormulaCompile("NUM + 1", doc_, 1, 0, &block), 0);
    EXPECT_EQ(FormulaResultType(block), kTypeNumber);
    // The text always carries the table's display name, even though the formula was entered
    // without it.
    EXPECT_EQ(Text(block), "people.NUM + 1");
    FormulaFree(block);
    // CITY is in both tables and nowhere else: the resolver finds none.
    FormulaContext context{doc_, 1, 0, 0, {}, 0};
    uint32_t type = 0, size = 0, sensitive = 0, found = 0;
    EXPECT_EQ(FormulaResolveName(nullptr, "CITY", &found, &type, &size, &sensitive, &context), kResolveNoField);
    EXPECT_EQ(FormulaResolveName("towns", "CITY", &found, &type, &size, &sensitive, &context), kResolveNoTable);
    ASSERT_EQ(FormulaResolveName(nullptr, "NAME", &found, &type, &size, &sensitive, &context), 0);
    EXPECT_EQ(found, MakeFieldId(1, 1));
    EXPECT_EQ(type, kTypeText);
    // Ten characters and the terminating zero.
    EXPECT_EQ(size, 11u);
    EXPECT_NE(FormulaCompile("CITY", doc_, 1, 0, &block), 0);
    ASSERT_EQ(FormulaCompile("cities.CITY", doc_, 1, 0, &block), 0);
    uint32_t id = 0;
    ASSERT_EQ(GetExprField(FormulaCode(block), &id), 0);
    EXPECT_EQ(id, MakeFieldId(2, 1));
    FormulaFree(block);
    EXPECT_NE(FormulaCompile("towns.CITY", doc_, 1, 0, &block), 0);
    // The no-field word compiles to the no-field id; not for the engine.
    ASSERT_EQ(FormulaCompile("nofield", doc_, 1, 0, &block), 0);
    ASSERT_EQ(GetExprField(FormulaCode(block), &id), 0);
    // The word is set as "NoField" and written "nofield" here, so it is recognised without regard
    // to case.
    EXPECT_EQ(id, kNoFieldId);
    FormulaFree(block);
    EXPECT_NE(FormulaCompile("NoField", doc_, 1, kFormulaForEngine, &block), 0);
    // For the engine: the field's engine number, only fields of the table.
    ASSERT_EQ(FormulaCompile("CITY", doc_, 2, kFormulaForEngine, &block), 0);
    ASSERT_EQ(GetExprField(FormulaCode(block), &id), 0);
    // Engine field numbers start at 0, so the first field of cities is 0 while its document
    // position is 1. The plain name is no longer ambiguous, because only table 2 is searched.
    EXPECT_EQ(id, 0u);
    FormulaFree(block);
    EXPECT_NE(FormulaCompile("NUM", doc_, 2, kFormulaForEngine, &block), 0);
    context = FormulaContext{doc_, 2, kFormulaForEngine, 0, {}, 0};
    EXPECT_EQ(FormulaResolveName(nullptr, "NUM", &found, &type, &size, &sensitive, &context), kResolveNoField);
    // The people table exists, so the answer is a missing field and not a missing table: a prefix
    // does not open up other tables for the engine.
    EXPECT_EQ(FormulaResolveName("people", "NUM", &found, &type, &size, &sensitive, &context), kResolveNoField);
}

TEST_F(DbfFormulas, LongTextIsCutAndReported) {
    uint8_t* block = nullptr;
    ASSERT_EQ(FormulaCompile("NUM + NUM * NUM", doc_, 1, 0, &block), 0);
    int status = 0;
    const std::string cut = Text(block, 12, &status);
    EXPECT_EQ(status, kDisplayTruncated);
    // A room of 12 includes the terminating zero, which leaves at most 11 characters.
    EXPECT_LE(cut.size(), 11u);
    // The search is limited to position 0, so this tests that the cut text is a true beginning of
    // the full one.
    EXPECT_EQ(std::string("people.NUM + people.NUM * people.NUM").rfind(cut, 0), 0u) << cut;
    FormulaFree(block);
}

// Shows calculated fields by their formulas instead of their names, and makes sure that two fields
// naming each other do not lead to an endless expansion.
TEST_F(DbfFormulas, CalculatedFieldsShowInlineInParentheses) {
    CalcFields({{"TWICE", "NUM * 2"}, {"MORE", "TWICE + 1"}, {"LOOP_A", nullptr}, {"LOOP_B", "LOOP_A + 1"}});
    // Fetched after CalcFields, which allocates the array. The loop is closed here because LOOP_B
    // must be compiled before a formula can use it.
    FieldRecord* loopA = &doc_->calcTable->fields[2];
    // A formula naming a field that shows it again: LOOP_A = LOOP_B * 3.
    ASSERT_EQ(FormulaCompile("LOOP_B * 3", doc_, 1, 0, &loopA->formula), 0);
    bytes::Put16(loopA->formula, 1);
    char text[400];
    uint32_t room = sizeof text;
    const FieldRecord& more = doc_->calcTable->fields[1];
    ASSERT_EQ(FormulaBlockTextInline(more.formula, doc_, 1, 0, &room, text), 0);
    EXPECT_STREQ(text, "(people.NUM * 2) + 1");
    // The room is passed by address and may have been changed by the first call, so it is set
    // again.
    room = sizeof text;
    ASSERT_EQ(FormulaBlockTextInline(loopA->formula, doc_, 1, 0, &room, text), 0);
    // LOOP_B shows LOOP_A, whose formula names LOOP_B again: shown by name.
    EXPECT_STREQ(text, "((LOOP_B * 3) + 1) * 3");
    // For the engine a calculated field is compiled again from its text.
    uint8_t* engine = FormulaForField(doc_, MakeFieldId(kTableCalculated, 1), kFormulaForEngine);
    ASSERT_NE(engine, nullptr);
    uint32_t type = 0, size = 0;
    EXPECT_EQ(exprType(FormulaCode(engine), &type, &size), 0);
    EXPECT_EQ(type, kTypeNumber);
    FormulaFree(engine);
    ExpressionList* list = FormulaMakeExpression(doc_, MakeFieldId(1, Index(1, "NAME")), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_GT(exprSizeS(list), 0u);
    exprDelS(list);
    // Position 8 lies beyond the four calculated fields, and an unknown field must give null
    // rather than an empty expression.
    EXPECT_EQ(FormulaMakeExpression(doc_, MakeFieldId(kTableCalculated, 3 + 5), 0), nullptr);
}

}  // namespace

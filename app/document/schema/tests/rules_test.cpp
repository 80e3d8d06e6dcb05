// Name rules, typed values, auto-enter checks and values, and validation
// rules over a document kept in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "auto_enter.h"
#include "app_state.h"
#include "field_info.h"
#include "field_values.h"
#include "formula_block.h"
#include "formulas.h"
#include "layout_refs.h"
#include "neighbours.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"
#include "names.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "table_helpers.h"
#include "validation.h"
#include "vlmrexpr.h"

using namespace schema;

namespace {

// Name checks, typed values, automatic entry and validation run against a document held in memory.
// The Rules fixture gives it one table called "people", a calculated field, a variable field and a
// record buffer. Tests usually parse text into a value, attach a definition to a field through
// AutoEnterBuild or ValidationCheckBounds, then apply or check it and read the record back.
// Preference, string and neighbour services are global hooks, so they are installed before the
// calls that need them and removed before their objects disappear.
uint32_t DefaultPreference(int, uint32_t value) { return value; }

// An id that is not in the map returns 0, otherwise the result is the length of the text. The
// texts differ from those of the language bundle, which a later test loads.
int FakeStrings(int id, char* buffer, int size) {
    const std::map<int, std::string> texts = {
        {306, "<none>"}, {305, "<unused>"}, {165, "12:00:00 AM"}, {166, "False"}, {241, "Key_name"}};
    auto it = texts.find(id);
    if (it == texts.end() || size <= 0) return 0;
    std::strncpy(buffer, it->second.c_str(), static_cast<size_t>(size - 1));
    return static_cast<int>(std::strlen(buffer));
}

// For text fields the storage is the width plus one for the terminator, such as 10 and 11. Numbers
// take 8 bytes, dates and times 4. A width of 0 sets no limit of its own.
struct FieldShape {
    const char* name;
    uint32_t type;
    uint32_t width;
    uint16_t storage;
};

class Rules : public ::testing::Test {
protected:
    void SetUp() override {
        SetPreferenceReader(&DefaultPreference);
        SetStringReader(&FakeStrings);
        // The readers come first, since DocCreate asks for preferences while it runs.
        doc_ = DocCreate("rules", 0);
        ASSERT_NE(doc_, nullptr);
        std::strcpy(DocGetTable(doc_, 1)->displayName, "people");
        // The position in this list decides the field id: NAME is 1, STAMP is 4, FREE is 7.
        // Several tests write these numbers out, so new fields belong at the end.
        Fields(DocGetTable(doc_, 1), {{"NAME", kTypeText, 10, 11},
                                      {"AGE", kTypeNumber, 3, 8},
                                      {"BORN", kTypeDate, 0, 4},
                                      {"STAMP", kTypeText, 5, 6},
                                      {"first name", kTypeText, 20, 21},
                                      {"AT", kTypeTime, 0, 4},
                                      {"FREE", kTypeNumber, 0, 8}});
        Fields(doc_->calcTable, {{"TOTAL", kTypeNumber, 0, 8}});
        Fields(doc_->variableTable, {{"COUNTER", kTypeNumber, 0, 8}});
        // The buffer is requested once the fields and their storage sizes are known.
        ASSERT_EQ(TblAllocRecordBuffer(People()), 1);
    }
    void TearDown() override {
        // The document is destroyed while both readers are still installed.
        DocDestroy(doc_, 1);
        SetStringReader(nullptr);
        SetPreferenceReader(nullptr);
    }
    static void Fields(TableRecord* t, std::initializer_list<FieldShape> shapes) {
        // The old array is released first, so pointers to earlier fields of this table are invalid
        // after the call.
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * shapes.size())));
        t->fieldCount = static_cast<uint16_t>(shapes.size());
        uint16_t i = 0;
        for (const FieldShape& s : shapes) {
            FieldRecord& f = t->fields[i];
            std::strcpy(f.name, s.name);
            f.dataType = s.type;
            f.width = s.width;
            // Numbers start with 0 decimals, other types with -1.
            f.decimals = s.type == kTypeNumber ? 0 : -1;
            f.storageSize = s.storage;
            // Engine numbers count from 0 while field ids count from 1. The increment here also
            // moves the loop to the next slot, so it has to stay the last use of i.
            f.engineFieldNumber = i++;
        }
    }
    TableRecord* People() { return DocGetTable(doc_, 1); }
    // The search begins in table 1 but falls back to the calculated fields, so an id from another
    // table can come back. A name that is not found gives 0.
    uint32_t Id(const char* name) { return FldFindByName(doc_, name, 1); }
    // The pointer is looked up anew on each call. It depends on the current name, so a field that
    // a test has renamed must be reached by its new name or by id.
    FieldRecord* Field(const char* name) { return FldGetById(doc_, Id(name)); }
    std::string Display(uint32_t id, uint32_t flags) {
        char text[300];
        const uint32_t n = FldGetDisplayName(doc_, id, text, sizeof text, flags);
        // The returned length leaves out the terminator.
        EXPECT_EQ(n, std::strlen(text));
        return text;
    }
    // A value of the field parsed from text (flag byte first).
    std::vector<uint8_t> Value(const char* field, const char* text) {
        // The buffer has the full value capacity whatever the field's type, because the parser
        // writes a flag byte and then the value. A parse error is recorded but the buffer is still
        // returned.
        std::vector<uint8_t> v(kValueCapacity);
        EXPECT_EQ(FldParseInputText(People(), Field(field), text, v.data()), 0) << text;
        return v;
    }
    int Check(const char* field, const char* text) {
        // The temporary vector lives until the whole call has finished, so passing its data
        // pointer is allowed.
        return ValidationCheck(doc_, Id(field), Value(field, text).data(), nullptr);
    }
    // The field's value in the current record as text.
    std::string Current(const char* name) {
        // FldDescriptor may fill this local record and return a pointer to it, so it has to
        // outlive every use of d.
        FieldDescriptor scratch;
        const FieldDescriptor* d = FldDescriptor(People(), Field(name), &scratch);
        const void* v = DataBuffGetValuePtr(d, People()->currentRecord);
        // A null pointer means that the field is empty in this record, which is not the same as an
        // empty text or a zero.
        if (!v) return "<empty>";
        if (d->valueType == kTypeText) return static_cast<const char*>(v);
        if (d->valueType == kTypeNumber) {
            double n;
            // Copied bytewise, since a value inside the record buffer need not be aligned for a
            // double. to_string prints six decimals, so 42 reads "42.000000".
            std::memcpy(&n, v, sizeof n);
            return std::to_string(n);
        }
        uint32_t w;
        std::memcpy(&w, v, sizeof w);
        // Dates and times are shown as their raw 32-bit word after a "#", enough to tell filled
        // from empty.
        return "#" + std::to_string(w);
    }
    int Apply(const char* name, int state) {
        return AutoEnterApply(doc_, Id(name), People()->currentRecord, People()->recordBufferSize, state);
    }
    uint8_t* Formula(uint32_t resultType) {
        // The smallest block that the checks need: a zeroed head with the result type and a code
        // length of 2, followed by two code bytes.
        auto* block = static_cast<uint8_t*>(SubAlloc(kZeroFill, kFormulaHeadSize + 2, doc_->segment));
        block[kFormulaResultTypeAt] = static_cast<uint8_t>(resultType);
        block[kFormulaCodeLengthAt] = 2;
        return block;
    }
    DocumentRecord* doc_ = nullptr;
};

// The second argument selects the rules: 0 for field names, 1 for table names. Only a field name
// is limited to 32 characters here, and a point is forbidden in it unless quoted, while a table
// may be called "a.b". A lone quote counts as empty, and a quote inside quotes as a forbidden
// character, unlike in FldCheckQuotedName.
TEST(NameRules, ValidateChecksQuotesLengthAndCharacters) {
    struct Case {
        std::string name;
        int table;
        int result;
        std::string after;
    } cases[] = {
        {"\"a.b\"", 0, 0, "a.b"},
        {"\"", 0, kNameEmpty, "\""},
        {"\"\"", 0, kNameEmpty, "\"\""},
        {"", 0, kNameEmpty, ""},
        {std::string(33, 'x'), 0, kNameTooLong, std::string(33, 'x')},
        {std::string(33, 'x'), 1, 0, std::string(33, 'x')},
        {"\"" + std::string(33, 'x') + "\"", 0, kNameTooLong, "\"" + std::string(33, 'x') + "\""},
        {"a.b", 0, kNameForbiddenChar, "a.b"},
        {"a.b", 1, 0, "a.b"},
        {"a+b", 1, kNameForbiddenChar, "a+b"},
        {"\"ab", 0, kNameQuoteOpen, "\"ab"},
        {"\"a\"b\"", 0, kNameForbiddenChar, "\"a\"b\""},
        {"first name", 0, 0, "first name"},
    };
    for (const Case& c : cases) {
        // Quotes are stripped in the buffer itself, and only when the name is accepted. The after
        // column therefore equals the input on each error.
        char buffer[300];
        std::strcpy(buffer, c.name.c_str());
        EXPECT_EQ(NameValidate(buffer, c.table), c.result) << c.name;
        EXPECT_EQ(buffer, c.after) << c.name;
    }
}

TEST(NameRules, QuotingShortNamesAndQuotedRuns) {
    // Quotes are added for an empty name, a leading digit, a space or a hyphen. A name that
    // already contains a quote is left as it is.
    const std::pair<const char*, const char*> quoting[] = {
        {"2024", "\"2024\""}, {"", "\"\""}, {"a\"b", "a\"b"}, {"first name", "\"first name\""}, {"Name", "Name"},
        {"a-b", "\"a-b\""}};
    for (auto& [name, want] : quoting) {
        char buffer[40];
        std::strcpy(buffer, name);
        // The buffer size is passed along because the name can grow by two characters.
        NameQuoteIfNeeded(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, want) << name;
    }
    // In the first name the point stands before the colon, and everything up to it is dropped. In
    // the second it stands after the colon and stays. The colon becomes an underscore in both, and
    // a name without a colon is unchanged.
    EXPECT_STREQ(TblShortName("a.b:c"), "b_c");
    EXPECT_STREQ(TblShortName("DSN:OWNER.T"), "DSN_OWNER.T");
    EXPECT_STREQ(TblShortName("plain.dbf"), "plain.dbf");
    // The point at index 2 lies between the quotes at 1 and 3 and is passed over, so both searches
    // arrive at index 5.
    const char* text = "a\".\"b.c";
    EXPECT_EQ(StrFindCharOutsideQuotes(text, '.'), text + 5);
    EXPECT_EQ(StrFindLastCharOutsideQuotes(text, '.'), text + 5);
    // A quote that is not closed reaches to the end of the text and hides the point behind it.
    EXPECT_EQ(StrFindCharOutsideQuotes("\"a.b", '.'), nullptr);
    // With a quote left open the backward search finds nothing, although a point stands at index
    // 1, before the quote.
    EXPECT_EQ(StrFindLastCharOutsideQuotes("x.\"a.b", '.'), nullptr);
    const char* hay = "Total Amount";
    EXPECT_EQ(StrFindCaseless(hay, "AMOUNT"), hay + 6);
    EXPECT_EQ(StrFindCaseless(hay, "sum"), nullptr);
    EXPECT_TRUE(StrHasLowerCase("ABc"));
    EXPECT_FALSE(StrHasLowerCase("AB1"));
    EXPECT_FALSE(SqlIsKeyword("SELECT"));
}

TEST_F(Rules, FieldsAreFoundAndShownByName) {
    EXPECT_EQ(FldFindByName(doc_, "name", 1), MakeFieldId(1, 1));
    EXPECT_EQ(FldFindByName(doc_, "\"first name\"", 1), MakeFieldId(1, 5));
    // A name with an unclosed quote is not searched for and gives 0.
    EXPECT_EQ(FldFindByName(doc_, "\"first name", 1), 0u);
    EXPECT_EQ(FldFindByName(doc_, "total", 1), MakeFieldId(kTableCalculated, 1));  // falls back to calculated
    // The search goes on from the calculated table to the variable table, so a variable field is
    // found even when the calculated table is asked.
    EXPECT_EQ(FldFindByName(doc_, "COUNTER", kTableCalculated), MakeFieldId(kTableVariable, 1));
    EXPECT_EQ(FldFindByName(doc_, std::string(66, 'N').c_str(), 1), 0u);
    EXPECT_EQ(DocFindTableByName(doc_, "PEOPLE"), 1);
    EXPECT_EQ(DocFindTableByName(doc_, "\"People\""), 1);
    EXPECT_EQ(DocFindTableByName(doc_, "others"), 0);

    // One table: the bare name, unless a calculated field has the same name.
    EXPECT_EQ(Display(Id("NAME"), 0), "NAME");
    EXPECT_EQ(Display(Id("NAME"), kNameAlwaysPrefix), "people.NAME");
    EXPECT_EQ(Display(Id("first name"), kNameQuote), "\"first name\"");
    EXPECT_EQ(Display(Id("NAME"), kNameQuote | kNameAlwaysPrefix), "\"people\".\"NAME\"");
    // Calculated fields have no source table to show, so the prefix flag has no effect on them.
    EXPECT_EQ(Display(MakeFieldId(kTableCalculated, 1), kNameAlwaysPrefix), "TOTAL");
    EXPECT_EQ(Display(kNoFieldId, 0), "<none>");
    EXPECT_EQ(Display(0xAAAA0000u, 0), "<unused>");
    // An id whose field does not exist gives an empty text, unlike the two special ids above,
    // which have texts of their own.
    EXPECT_EQ(Display(MakeFieldId(1, 99), 0), "");
    // With a calculated field also called AGE, the bare name would be ambiguous, so the table name
    // is added. Id still returns the table's field, because table 1 is searched first.
    std::strcpy(doc_->calcTable->fields[0].name, "AGE");
    EXPECT_EQ(Display(Id("AGE"), 0), "people.AGE");
    EXPECT_EQ(Display(Id("AGE"), kNameNeverPrefix), "AGE");
    Field("AGE")->name[0] = '\0';
    // The id is written out because a field without a name can no longer be found through Id.
    EXPECT_EQ(Display(MakeFieldId(1, 2), 0), "<none>");
    // Two tables: always the table name.
    TableRecord* second = DocAppendTable(doc_);
    ASSERT_NE(second, nullptr);
    std::strcpy(second->displayName, "a.b:c");
    Fields(second, {{"CODE", kTypeText, 3, 4}});
    EXPECT_EQ(Display(MakeFieldId(2, 1), 0), "a.b:c.CODE");
    EXPECT_EQ(Display(MakeFieldId(2, 1), kNameShortTable), "b_c.CODE");
    EXPECT_EQ(Display(Id("NAME"), 0), "people.NAME");
}

TEST_F(Rules, AutoEnterDefinitionsAreCheckedAgainstTheField) {
    const uint32_t serial999[2] = {999, 1}, serial1000[2] = {1000, 1};
    // Storage for 4 bytes leaves 3 characters beside the terminator: serial number 999 fits, 1000
    // does not. AGE reaches the same limit through its width of 3 digits, and FREE has no such
    // limit.
    Field("STAMP")->storageSize = 4;
    struct Case {
        const char* field;
        uint8_t kind;
        const void* source;
        int result;
    } cases[] = {
        {"NAME", kAutoLastValue, nullptr, 0},
        {"BORN", kAutoSerial, serial999, kAutoSerialWrongType},
        {"STAMP", kAutoSerial, serial999, 0},
        {"STAMP", kAutoSerial, serial1000, kAutoSerialTooLong},
        {"AGE", kAutoSerial, serial1000, kAutoSerialTooLong},  // a width of 3 digits
        {"FREE", kAutoSerial, serial1000, 0},
        {"AGE", kAutoCreationDate, nullptr, kAutoDateWrongType},
        {"NAME", kAutoModificationDate, nullptr, 0},
        {"BORN", kAutoCreationTime, nullptr, kAutoTimeWrongType},
        {"AT", kAutoModificationTime, nullptr, 0},
        {"AGE", kAutoData, "abc", kAutoDataNotNumber},
        {"BORN", kAutoData, "not a day", kAutoDataNotDate},
        {"AT", kAutoData, "noon-ish", kAutoDataNotTime},
        {"AGE", kAutoData, "42", 0},
        {"AGE", kAutoCreationFormula, Formula(kTypeText), kAutoFormulaWrongType},
        {"NAME", kAutoModificationFormula, Formula(kTypeNumber), 0},
        {"AGE", kAutoCreationFormula, Formula(kTypeNumber), 0},
    };
    for (const Case& c : cases) {
        FieldRecord* f = Field(c.field);
        AutoEnterRecord* r = AutoEnterNew(c.kind, c.source, doc_->segment);
        // The record belongs to the test until AutoEnterBuild accepts it. From then on it hangs on
        // the field, so only refused records are freed below.
        ASSERT_NE(r, nullptr);
        void* before = f->autoEnter;
        EXPECT_EQ(AutoEnterBuild(People(), r, f), c.result) << c.field << " kind " << int(c.kind);
        if (c.result == 0) {
            EXPECT_EQ(f->autoEnter, r);
            EXPECT_TRUE(f->optionFlags & kFieldHasAutoEnter);
        } else {
            EXPECT_EQ(f->autoEnter, before);  // a refused definition changes nothing
            AutoEnterFree(r);
        }
    }
    // A record can be made for kind 10, and it is AutoEnterBuild that refuses it. For kind 0 no
    // record is made at all.
    AutoEnterRecord* unknown = AutoEnterNew(10, nullptr, doc_->segment);
    EXPECT_EQ(AutoEnterBuild(People(), unknown, Field("NAME")), kAutoUnknownKind);
    AutoEnterFree(unknown);
    EXPECT_EQ(AutoEnterNew(0, nullptr, doc_->segment), nullptr);
    // STAMP still holds the accepted serial definition, as the refused one after it changed
    // nothing. The last accepted definition of NAME is a formula, so there is no next number to
    // return.
    EXPECT_NE(AutoEnterSerialNext(AutoEnterGet(Field("STAMP"))), nullptr);
    EXPECT_EQ(AutoEnterSerialNext(AutoEnterGet(Field("NAME"))), nullptr);
}

TEST_F(Rules, AutoEnterValuesFollowKindAndEntryOptions) {
    // Data into a number field; a time into a text field too short for two parts.
    ASSERT_EQ(AutoEnterBuild(People(), AutoEnterNew(kAutoData, "42", doc_->segment), Field("AGE")), 0);
    ASSERT_EQ(AutoEnterBuild(People(), AutoEnterNew(kAutoCreationTime, nullptr, doc_->segment), Field("STAMP")), 0);
    ASSERT_EQ(AutoEnterBuild(People(), AutoEnterNew(kAutoCreationDate, nullptr, doc_->segment), Field("BORN")), 0);
    EXPECT_EQ(Apply("AGE", kRecordNew), 0);
    EXPECT_EQ(Current("AGE"), "42.000000");
    // Room for 6 characters takes hours and minutes; room for 2 only hours.
    Field("STAMP")->storageSize = 7;
    EXPECT_EQ(Apply("STAMP", kRecordNew), 0);
    EXPECT_NE(Current("STAMP").find(':'), std::string::npos) << Current("STAMP");
    Field("STAMP")->storageSize = 3;
    EXPECT_EQ(Apply("STAMP", kRecordNew), 0);
    const std::string stamp = Current("STAMP");
    EXPECT_LE(stamp.size(), 2u);
    EXPECT_EQ(stamp.find(':'), std::string::npos) << stamp;
    // Entry options 4: new records only.
    Field("BORN")->entryOptions = kEntryInNewRecords;
    // State 1 is not a new record, so nothing is entered and the call still returns 0. An unknown
    // state is treated like a new record.
    EXPECT_EQ(Apply("BORN", 1), 0);
    EXPECT_EQ(Current("BORN"), "<empty>");
    EXPECT_EQ(Apply("BORN", kRecordUnknown), 0);
    EXPECT_NE(Current("BORN"), "<empty>");
    // A stored text that no longer parses empties the field.
    ASSERT_EQ(AutoEnterBuild(People(), AutoEnterNew(kAutoData, "7", doc_->segment), Field("FREE")), 0);
    // AutoEnterBuild would refuse "x" for a number field, so the text is changed after it was
    // accepted. It needs the same two bytes as "7".
    std::strcpy(AutoEnterGet(Field("FREE"))->text, "x");
    EXPECT_EQ(Apply("FREE", kRecordNew), kAutoNotApplied);
    EXPECT_EQ(Current("FREE"), "<empty>");
    // Kind 1: the value of the last committed record, when the table keeps one.
    ASSERT_EQ(AutoEnterBuild(People(), AutoEnterNew(kAutoLastValue, nullptr, doc_->segment), Field("NAME")), 0);
    // Without a stored record the call succeeds and leaves the field empty.
    EXPECT_EQ(Apply("NAME", kRecordNew), 0);
    EXPECT_EQ(Current("NAME"), "<empty>");
    People()->lastRecordImage = static_cast<RecordBuffer*>(dallocGFixed(People()->recordBufferSize));
    // The image has to be initialised for the table's field count before a value can be put into
    // it.
    DataBuffInit(People()->fieldCount, 1, People()->lastRecordImage);
    FieldDescriptor scratch;
    DataBuffSetValue(FldDescriptor(People(), Field("NAME"), &scratch), People()->lastRecordImage,
                     People()->recordBufferSize, "Alice");
    EXPECT_EQ(Apply("NAME", kRecordNew), 0);
    EXPECT_EQ(Current("NAME"), "Alice");
    // Modification kinds report whether the value changed.
    ASSERT_EQ(AutoEnterBuild(People(), AutoEnterNew(kAutoModificationDate, nullptr, doc_->segment), Field("BORN")), 0);
    // The log starts out zeroed and position at 0, and the call moves position on as it writes the
    // old value.
    uint8_t changes[64] = {};
    uint32_t position = 0;
    // BORN already holds today's date from the earlier Apply, so the result is false. The old
    // value is logged all the same and takes the position to 9.
    EXPECT_FALSE(AutoEnterApplyOnModify(doc_, Id("BORN"), People()->currentRecord, People()->recordBufferSize,
                                        kRecordNew, changes, &position));  // the same day again
    EXPECT_EQ(position, 4u + 5);
    EXPECT_EQ(changes[0], 0);  // the old value was present
}

TEST_F(Rules, AutoEnterDefinitionsHandedToTheDialogs) {
    // The outputs start with values the call must overwrite, so a result left unset would be
    // noticed.
    uint8_t kind = 99;
    int status = 0;
    void* copy = &kind;
    // A missing definition is no error: the call returns 1 with kind 0, status -1 and no copy.
    EXPECT_EQ(AutoEnterForEdit(nullptr, &kind, &status, &copy), 1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(copy, nullptr);
    uint8_t* formula = Formula(kTypeNumber);
    // A marker in the first code byte shows that the code is copied along with the head of the
    // formula.
    formula[kFormulaHeadSize] = 0x5A;
    const uint32_t serial[2] = {5, 2};
    struct Case {
        uint8_t kind;
        const void* source;
        const char* text;  // the copy as text (kind 5)
        bool formulaCopy;
    } cases[] = {
        {kAutoLastValue, nullptr, nullptr, false},    {kAutoSerial, serial, nullptr, false},
        {kAutoCreationDate, nullptr, nullptr, false}, {kAutoData, "Hello", "Hello", false},
        {kAutoCreationFormula, formula, nullptr, true}, {kAutoModificationTime, nullptr, nullptr, false},
        {kAutoModificationFormula, formula, nullptr, true},
    };
    for (const Case& c : cases) {
        AutoEnterRecord* record = AutoEnterNew(c.kind, c.source, doc_->segment);
        ASSERT_NE(record, nullptr) << int(c.kind);
        // Pointed at something non-null again before each call, so that kinds without a copy have
        // to set it to null themselves.
        copy = &kind;
        EXPECT_EQ(AutoEnterForEdit(record, &kind, &status, &copy), 1) << int(c.kind);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(status, 0);
        if (c.text) {
            ASSERT_NE(copy, nullptr);
            EXPECT_STREQ(static_cast<const char*>(copy), c.text);
            EXPECT_NE(copy, static_cast<void*>(record->text));  // a copy, not the record's own
        } else if (c.formulaCopy) {
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, static_cast<void*>(record->formula));
            const auto* block = static_cast<const uint8_t*>(copy);
            EXPECT_EQ(FormulaResultType(block), kTypeNumber);
            EXPECT_EQ(block[kFormulaHeadSize], 0x5A);
        } else {
            EXPECT_EQ(copy, nullptr) << int(c.kind);
        }
        // The copy belongs to the caller and is freed apart from the record.
        if (copy) MemFreePtr(copy);
        AutoEnterFree(record);
    }
    // The block was the source of two records, both freed in the loop, and it is still the test's
    // own to free here.
    MemFreePtr(formula);
}

// The records' value formatting, reduced to what tells the values apart.
class FormatDouble : public app::RecordsServices {
public:
    // The value arrives without a flag byte: text as a string, anything else read as a double, so
    // only text and number fields may be formatted here. The format number is appended to show
    // that it was passed on: 42 with format 3 gives "42/3" and the length 4.
    int FmtFormatValue(char* text, int length, const void* value, const FieldRecord* field, int format) override {
        std::string shown;
        if ((field->dataType & 0xFFFF) == kTypeText) {
            shown = static_cast<const char*>(value);
        } else {
            double n;
            std::memcpy(&n, value, sizeof n);
            shown = std::to_string(static_cast<long>(n));
        }
        shown += "/" + std::to_string(format);
        return std::snprintf(text, static_cast<size_t>(length), "%s", shown.c_str());
    }
};

TEST_F(Rules, TheLastRecordsValueIsOfferedForANewRecord) {
    FormatDouble formats;
    app::Neighbours n{};
    n.records = &formats;
    // The installed table points to the local formatter, so an empty one replaces it at the end of
    // the test.
    app::InstallNeighbours(n);
    char text[40] = "untouched";
    // No last-record image yet.
    EXPECT_EQ(FldFormatCurrentValue(doc_, Id("NAME"), kRecordNew, text, sizeof text, 0), -1);
    People()->lastRecordImage = static_cast<RecordBuffer*>(dallocGFixed(People()->recordBufferSize));
    DataBuffInit(People()->fieldCount, 1, People()->lastRecordImage);
    FieldDescriptor scratch;
    DataBuffSetValue(FldDescriptor(People(), Field("NAME"), &scratch), People()->lastRecordImage,
                     People()->recordBufferSize, "Alice");
    const double age = 42;
    DataBuffSetValue(FldDescriptor(People(), Field("AGE"), &scratch), People()->lastRecordImage,
                     People()->recordBufferSize, &age);
    struct Case {
        const char* field;
        int state;
        int result;
        const char* text;
    } cases[] = {
        {"NAME", kRecordNew, 7, "Alice/3"}, {"NAME", kRecordUnknown, 7, "Alice/3"}, {"AGE", kRecordNew, 4, "42/3"},
        {"FREE", kRecordNew, 0, ""},  // empty in the image
        {"NAME", 1, -1, "untouched"}, // not a new record
    };
    for (const Case& c : cases) {
        // Refilled for each case, because the row for FREE empties the text and the last row must
        // find it untouched.
        std::strcpy(text, "untouched");
        EXPECT_EQ(FldFormatCurrentValue(doc_, Id(c.field), c.state, text, sizeof text, 3), c.result) << c.field;
        EXPECT_STREQ(text, c.text) << c.field << " " << c.state;
    }
    // Memos and pictures have no text to offer; nor has a field that is not there.
    for (uint32_t type : {uint32_t(kValueMemo), uint32_t(kValuePicture)}) {
        // STAMP is empty in the image, which gave 0 for FREE. The -1 must therefore come from the
        // type.
        Field("STAMP")->dataType = type;
        EXPECT_EQ(FldFormatCurrentValue(doc_, Id("STAMP"), kRecordNew, text, sizeof text, 0), -1) << type;
    }
    EXPECT_EQ(FldFormatCurrentValue(doc_, MakeFieldId(1, 99), kRecordNew, text, sizeof text, 0), -1);
    app::InstallNeighbours(app::Neighbours{});
}

TEST_F(Rules, ValidationRulesInTheirOrder) {
    ValidationRecord* age = ValidationNew(doc_->segment);
    // The larger bound is given first on purpose. Values from 1 to 10 still pass, with both ends
    // included.
    const char* bounds[] = {"10", "1"};
    ValidationSetRange(age, ValueListFromTexts(kListRange, bounds, 2, doc_->segment));
    age->notEmpty = 1;
    // An accepted rule set is attached to the field, which is how Check finds it afterwards.
    ASSERT_EQ(ValidationCheckBounds(People(), age, Field("AGE")), 0);
    for (const char* ok : {"5", "1", "10"}) EXPECT_EQ(Check("AGE", ok), 0) << ok;
    for (const char* out : {"11", "0", "-3"}) EXPECT_EQ(Check("AGE", out), kValidRange) << out;
    EXPECT_EQ(Check("AGE", ""), kValidEmpty);

    ValidationRecord* name = ValidationNew(doc_->segment);
    const char* items[] = {"abc", "xyz"};
    ValidationSetList(name, ValueListFromTexts(kListMembers, items, 2, doc_->segment));
    // A lookup field without an index does not prevent the definition from being kept, but each
    // value checked against it later fails.
    name->lookupField = MakeFieldId(1, 4);  // a field without an index
    ASSERT_EQ(ValidationCheckBounds(People(), name, Field("NAME")), 0);
    // Switched off while the list is tested, otherwise the lookup would fail the values that the
    // list accepts.
    name->lookupField = 0;
    // List members are compared without regard to case.
    EXPECT_EQ(Check("NAME", "ABC"), 0);
    EXPECT_EQ(Check("NAME", "abd"), kValidMembers);
    EXPECT_EQ(Check("NAME", ""), 0);  // an empty value passes the list
    name->lookupField = MakeFieldId(1, 4);
    EXPECT_EQ(Check("NAME", "abc"), kValidLookup);
    name->lookupField = MakeFieldId(3, 1);  // no such field
    // A lookup whose field does not exist fails even an empty value, although an empty value
    // passes the list.
    EXPECT_EQ(Check("NAME", ""), kValidLookup);
    // Cleared once more, so that NAME, empty in the current record, can pass the check of the
    // whole table below.
    name->lookupField = 0;

    // Definitions that cannot be kept.
    ValidationRecord* bad = ValidationNew(doc_->segment);
    const char* badBounds[] = {"1", "x"};
    ValidationSetRange(bad, ValueListFromTexts(kListRange, badBounds, 2, doc_->segment));
    // One record is used for several refused definitions. Each rule is removed before the next is
    // set, so every status comes from a single cause.
    EXPECT_EQ(ValidationCheckBounds(People(), bad, Field("FREE")), kValidBadBound);
    ValidationSetRange(bad, nullptr);
    const char* badItems[] = {"12", "1.5.5"};
    ValidationSetList(bad, ValueListFromTexts(kListMembers, badItems, 2, doc_->segment));
    EXPECT_EQ(ValidationCheckBounds(People(), bad, Field("FREE")), kValidBadItem);
    ValidationSetList(bad, nullptr);
    // The formula yields a number, but a validation formula has to yield a boolean.
    FormulaSet(bad, Formula(kTypeNumber));
    EXPECT_EQ(ValidationCheckBounds(People(), bad, Field("FREE")), kValidFormulaNotBoolean);
    FormulaSet(bad, nullptr);
    EXPECT_EQ(Field("FREE")->validation, nullptr);
    // A unique rule needs stored values: refused on the calculated and the
    // variable table (nothing attached), kept on a table's field.
    bad->unique = 1;
    for (TableRecord* unstored : {doc_->calcTable, doc_->variableTable}) {
        EXPECT_EQ(ValidationCheckBounds(unstored, bad, &unstored->fields[0]), kValidUniqueNotStored);
        EXPECT_EQ(unstored->fields[0].validation, nullptr);
    }
    // The copy is attached to the field, while the original stays with the test for the case after
    // it.
    ValidationRecord* unique = ValidationCopy(bad);
    ASSERT_NE(unique, nullptr);
    EXPECT_EQ(ValidationCheckBounds(People(), unique, Field("FREE")), 0);
    EXPECT_EQ(Field("FREE")->validation, unique);
    // Detached by hand: the pointer and the flag bit describe the same thing and have to be
    // cleared together.
    ValidationFree(unique);
    Field("FREE")->validation = nullptr;
    Field("FREE")->optionFlags &= static_cast<uint16_t>(~kFieldHasValidation);
    bad->unique = 0;
    // Every rule off: not kept.
    EXPECT_EQ(ValidationCheckBounds(People(), bad, Field("FREE")), 0);
    EXPECT_EQ(Field("FREE")->validation, nullptr);
    EXPECT_FALSE(Field("FREE")->optionFlags & kFieldHasValidation);

    // The table-wide check stops at the first field that fails.
    FieldDescriptor scratch;
    const double eleven = 11;
    // Written straight into the record, which does no checking, so that the table-wide check has a
    // value out of range to find.
    DataBuffSetValue(FldDescriptor(People(), Field("AGE"), &scratch), People()->currentRecord,
                     People()->recordBufferSize, &eleven);
    ValidationError error{};
    // The result is 0 for a failure and 1 for a valid record, the reverse of ValidationCheck,
    // where 0 means valid. The message id is the same status code that Check returns.
    EXPECT_EQ(TblValidateRecord(doc_, People()->currentRecord, 1, nullptr, &error), 0);
    EXPECT_EQ(error.messageId, kValidRange);
    EXPECT_EQ(error.fieldId, Id("AGE"));
    const double five = 5;
    DataBuffSetValue(FldDescriptor(People(), Field("AGE"), &scratch), People()->currentRecord,
                     People()->recordBufferSize, &five);
    EXPECT_EQ(TblValidateRecord(doc_, People()->currentRecord, 1, nullptr, &error), 1);

    // The range message is given the bounds as they were typed; other
    // messages and fields without a range get none.
    app::ErrorReportRecord report;
    report.messageId = kValidRange;
    report.document = doc_;
    report.fieldId = Id("AGE");
    ValidationAddReportArgs(&report);
    ASSERT_EQ(report.msgArg4.kind, app::MsgArg::kText);
    ASSERT_EQ(report.msgArg5.kind, app::MsgArg::kText);
    // The bounds appear in the order in which they were typed, 10 before 1, and are not sorted.
    EXPECT_STREQ(report.msgArg4.text, "10");
    EXPECT_STREQ(report.msgArg5.text, "1");
    // The first pair has a range but another message, the second the range message but a field
    // with only a list. Both must leave the argument empty.
    for (const auto& [message, field] : {std::pair{kValidMembers, "AGE"}, std::pair{kValidRange, "NAME"}}) {
        app::ErrorReportRecord other;
        other.messageId = message;
        other.document = doc_;
        other.fieldId = Id(field);
        ValidationAddReportArgs(&other);
        EXPECT_EQ(other.msgArg4.kind, app::MsgArg::kNone) << field;
    }
}

TEST_F(Rules, FieldInformationAndTheFieldsOfferedForLayouts) {
    FieldInfo info{};
    struct Case {
        const char* field;
        uint32_t width;
    } widths[] = {{"NAME", 10}, {"AGE", 3}, {"FREE", 11}, {"BORN", 8}, {"AT", 11}};
    for (const Case& c : widths) EXPECT_EQ(FldGetInfo(doc_, Id(c.field), &info), c.width) << c.field;
    Field("AGE")->decimals = 2;
    // With two decimals the width of AGE rises from 3 to 5.
    EXPECT_EQ(FldGetInfo(doc_, Id("AGE"), &info), 5u);
    EXPECT_STREQ(info.name, "AGE");
    EXPECT_EQ(info.type, kTypeNumber);
    // The settings are a local record, so the pointer to them is withdrawn again below. The
    // four-digit year widens a date from 8 to 10.
    ExpressionSettingsRecord settings{};
    settings.fourDigitYear = 1;
    SetSchemaExpressionSettings(&settings);
    EXPECT_EQ(FldGetInfo(doc_, Id("BORN"), &info), 10u);
    SetSchemaExpressionSettings(nullptr);
    EXPECT_EQ(FldGetInfoIfValid(doc_, MakeFieldId(1, 7), &info), 1);
    // Table 1 has seven fields, so number 7 is the last valid one and 8 is refused.
    EXPECT_EQ(FldGetInfoIfValid(doc_, MakeFieldId(1, 8), &info), 0);
    EXPECT_EQ(info.fieldCount, 7);

    // The first field named like the key field and fields without a name are left out.
    std::strcpy(People()->fields[0].name, "KEY_NAME");
    People()->fields[3].name[0] = '\0';
    std::vector<uint32_t> offered;
    // Start 1 begins the walk and 0 continues it, until the call returns 0. Fields 1 and 4 are
    // passed over, and the calculated and variable fields follow those of the table.
    for (int start = 1; FldNextForLayout(doc_, start, &info); start = 0) offered.push_back(info.id);
    const std::vector<uint32_t> want = {MakeFieldId(1, 2), MakeFieldId(1, 3), MakeFieldId(1, 5), MakeFieldId(1, 6),
                                        MakeFieldId(1, 7), MakeFieldId(kTableCalculated, 1),
                                        MakeFieldId(kTableVariable, 1)};
    EXPECT_EQ(offered, want);
    ASSERT_EQ(FldNextForLayout(doc_, 1, &info), 1);  // start 1 begins again
    EXPECT_EQ(info.id, MakeFieldId(1, 2));
}

TEST_F(Rules, DataTypesTextsVariablesAndOptionRecords) {
    struct Case {
        uint16_t type;
        const char* text;
        int result;
        uint32_t width;
        uint16_t storage;
    } cases[] = {
        {kTypeText, "hello", 0, 254, 255},
        {kTypeNumber, "12.5", 0, 0, 8},
        {kTypeNumber, "twelve", kParseNotNumber, 0, 8},
        {kTypeDate, "not a date", kParseNotDate, 0, 4},
        {kTypeBoolean, "yes", 0, 0, 2},
        {kTypeMemo, "x", -1, 0, 0},
    };
    for (const Case& c : cases) {
        FieldRecord* f = &doc_->variableTable->fields[0];
        // Each case starts from an emptied field with sizes at 0, so the sizes seen afterwards
        // were set by this call.
        FldFreeContents(f);
        f->width = 0;
        f->storageSize = 0;
        uint8_t* typed = DocNewNumberedString(c.type, c.text, doc_->segment);
        EXPECT_EQ(FldSetDataType(doc_->variableTable, typed, f), c.result) << c.text;
        if (c.result != -1) {
            EXPECT_EQ(f->dataType, c.type);
            EXPECT_EQ(f->width, c.width);
            EXPECT_EQ(f->storageSize, c.storage);
        }
        if (c.result == 0) {
            ASSERT_NE(f->typedText, nullptr);
            // The block begins with the two bytes of the type number, and the text follows them.
            EXPECT_STREQ(static_cast<char*>(f->typedText) + 2, c.text);
        } else {
            EXPECT_EQ(f->typedText, nullptr);
        }
        // The block stays the caller's. The field keeps its own text, which FldFreeContents
        // releases in the next round.
        DocHeapFree(typed);
    }

    const uint32_t name = Id("NAME");
    EXPECT_EQ(FldSetText(doc_, name, "a remark"), 0);
    EXPECT_STREQ(FldGetText(doc_, name), "a remark");
    EXPECT_EQ(SubSeg(FldGetText(doc_, name)), doc_->segment);
    EXPECT_EQ(FldSetText(doc_, MakeFieldId(1, 99), "x"), -1);

    // Variable fields: the stored flag, the list and a value in the current record.
    const uint32_t counter = MakeFieldId(kTableVariable, 1);
    FieldRecord* f = FldGetById(doc_, counter);
    // The loop above left the field in the state of its last case, so type and storage are set
    // again before the record buffer is requested.
    FldFreeContents(f);
    f->dataType = kTypeNumber;
    f->storageSize = 8;
    ASSERT_EQ(TblAllocRecordBuffer(doc_->variableTable), 1);
    uint8_t value[kValueCapacity];
    ASSERT_EQ(FldParseInputText(doc_->variableTable, f, "41", value), 0);
    // A value is taken only once the variable field is marked as stored, and the same call
    // succeeds after VarFieldSetStored.
    EXPECT_EQ(VarFieldSetValue(doc_, counter, value), -1);  // not stored
    EXPECT_EQ(VarFieldSetStored(doc_, counter, 1), 0);
    EXPECT_EQ(VarFieldGetStored(doc_, counter), 1);
    EXPECT_EQ(VarFieldSetStored(doc_, MakeFieldId(kTableVariable, 2), 1), -1);
    EXPECT_EQ(VarFieldSetValue(doc_, counter, value), 0);
    uint8_t back[kValueCapacity] = {};
    ASSERT_EQ(DocGetVariableValue(doc_, counter, back, kTypeNumber), 0);
    double n = 0;
    // The value follows the flag byte, hence the offset of 1 and the bytewise copy from an
    // unaligned place.
    std::memcpy(&n, back + 1, sizeof n);
    EXPECT_EQ(n, 41.0);
    // The number is converted on request: asked for as text, 41 comes back as "41".
    ASSERT_EQ(DocGetVariableValue(doc_, counter, back, kTypeText), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(back + 1), "41");
    EXPECT_EQ(DocGetVariableValue(doc_, counter, back, kTypeMemo), -1);
    // A type that cannot be delivered marks the result as empty, so the 41 from the call before is
    // not taken for an answer.
    EXPECT_EQ(back[0], kValueEmpty);
    uint16_t count = 0;
    VariableFieldEntry* list = DocListVariableFields(doc_, &count);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].id, counter);
    EXPECT_STREQ(list[0].name, "COUNTER");
    EXPECT_EQ(list[0].stored, 1);
    // The list is the caller's to free.
    dfreeGFixed(list);

    // Option records and their flag bits.
    FieldRecord* age = Field("AGE");
    void* a = OptionRecordANew(0x15, 9, doc_->segment);
    FldSetOptionRecordA(age, a);
    EXPECT_TRUE(age->flags & 0x80000000u);
    // The copy has to be made before the next FldSetOptionRecordA call, which frees a. After that
    // call, a must not be used.
    void* copy = OptionRecordCopy(a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, a, 4), 0);
    FldSetOptionRecordA(age, copy);  // the previous record is freed
    FldSetOptionRecordB(age, OptionRecordBNew(2, 0x1234, doc_->segment));
    EXPECT_TRUE(age->flags & 0x40000000u);
    // Setting null removes the record and clears its flag bit. The top bit stands for record A and
    // the one below it for record B.
    FldSetOptionRecordA(age, nullptr);
    EXPECT_FALSE(age->flags & 0x80000000u);
}

// The strings the schema shows come from the program's language bundle.
TEST(SchemaStrings, TheLanguageBundleHoldsTheSchemasTexts) {
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    // Without a string reader the texts are taken from the loaded bundle.
    SetStringReader(nullptr);
    for (int id : {165, 166, 241, 274, 275, 276, 305, 306, 10300, 32888, 33057, -9910, -9913, -9914, -9915, -9916,
                   -9917, -9918, -9919, -9920, 55624, 55625, 32982, 32983, 32984, 32985, 32986, 32987}) {
        char text[200] = {};
        EXPECT_GT(SchemaLoadString(id, text, sizeof text), 0) << id;
    }
    SetPreferenceReader(&DefaultPreference);
    DocumentRecord* doc = DocCreate("strings", 0);
    char shown[40];
    FldGetDisplayName(doc, kNoFieldId, shown, sizeof shown, 0);
    EXPECT_STREQ(shown, "NoField");
    DocDestroy(doc, 1);
    SetPreferenceReader(nullptr);
}

}  // namespace

namespace {

// A layout's objects as the views would report their field references.
class LayoutDouble : public app::ViewsServices {
public:
    std::map<const void*, std::vector<std::pair<uint32_t, uint32_t>>> refs;  // layout -> (index, field)
    void LayoutVisitFieldRefs(const void* layout, FieldRefVisitor visit, void* user) override {
        // A layout that is not in the map gets an empty list and reports nothing.
        for (auto [index, field] : refs[layout]) visit(index, field, user);
    }
};

TEST(LayoutFieldRefs, TheNextPlacementOfAFieldAfterTheStart) {
    LayoutDouble views;
    // Only the addresses matter, as they are the keys of the map. The two values are not read.
    const int layout = 0, other = 0;
    const uint32_t a = MakeFieldId(1, 2), b = MakeFieldId(kTableCalculated, 1);
    // Parts report their objects in their own order: indexes need not rise.
    views.refs[&layout] = {{7, a}, {3, b}, {12, a}, {5, a}, {9, b}};
    views.refs[&other] = {{1, a}};
    app::Neighbours n{};
    n.views = &views;
    app::InstallNeighbours(n);
    struct Case {
        uint32_t field, start, next;
    };
    // Start 0 asks for the first placement, and a result of 0 means that there is no further one,
    // as after 12 for a and after 9 for b.
    const std::vector<Case> cases = {{a, 0, 5}, {a, 5, 7}, {a, 7, 12}, {a, 12, 0}, {b, 0, 3},
                                     {b, 3, 9}, {b, 9, 0}, {MakeFieldId(2, 1), 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LayoutForEachFieldRef(c.field, &layout, c.start), c.next) << c.field << " after " << c.start;
    EXPECT_EQ(LayoutForEachFieldRef(a, &other, 0), 1u);
    // A null layout gives 0, the same answer as a field that is not placed.
    EXPECT_EQ(LayoutForEachFieldRef(a, nullptr, 0), 0u);
    // The views object is local, so it is taken out before the test ends.
    app::InstallNeighbours(app::Neighbours{});
    EXPECT_EQ(LayoutForEachFieldRef(a, &layout, 0), 0u);  // without views nothing is shown
}

}  // namespace

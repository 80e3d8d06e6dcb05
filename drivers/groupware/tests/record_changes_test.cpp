// Record changes through the driver's slots over a form of the client
// stand-in: new, changed and deleted documents with the form's default,
// translation and validation formulas, checked by reading the stand-in's
// file with the sqlite3 tool; record counts and sizes.
#include <strings.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "byte_order.h"
#include "design_list.h"
#include "driver_fixture.h"
#include "item_values.h"
#include "peer_shell.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "vorlo_builder.h"
#include "vorlo_records.h"
#include "vorlo_utilities.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

using lqvorlo_test::Hex;
using lqvorlo_test::Shell;

// Date and Time both hold a plain uint32_t, so wrapping each in its own type lets the variant tell
// them apart and lets a test say which half of a stamp it means. Flag does the same for two-byte
// values.
struct Date {
    uint32_t day;
};
struct Time {
    uint32_t hundredths;
};
struct Flag {
    uint16_t value;
};
using FieldInput = std::variant<std::string, double, Date, Time, Flag>;

// One day number serves both sides of the checks: it goes into the record images and into the
// stamps expected from the file.
const int32_t kDay = DayNumber(2024, 3, 14);

// Each test gets a freshly built file with one form, one view over it and one document, and
// reaches it through the driver's connection c_ and form table t_. Changes go in as record images
// made by Image, and results are mostly read back by sqlite3 from the file itself, so a mistake
// shared by the driver's reading and writing does not hide.
class RecordChangesTest : public DriverTest {
protected:
    // The file is built and closed with Builder first and only then opened by DBLogin and
    // OpenTable, so the driver meets the form, view and document as stored data.
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        path_ = folder_ + "/crm.vkb";
        std::filesystem::remove(path_);
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.CreateDatabase(path_, "CRM", db), 0);
        // The tests depend on how these fields differ. Status and Stage both have a default, but
        // only Stage carries the 8, and on a change with both empty Stage gets its default again
        // while Status loses its item. Total is computed from Amount, so a value given for it is
        // normally ignored. Name and Amount carry the validations that the refusal test triggers,
        // and Name also has the translation that turns "bo" into "Bo".
        std::vector<FormField> fields = {
            {"Name", kTypeText, 2, "", "@Trim(@ProperCase(Name))",
             "@If(@Length(Name) > 20; @Failure(\"too long\"); @Success)"},
            {"Status", kTypeText, 2, "\"Open\""},
            {"Stage", kTypeText, 2 | 8, "\"New\""},
            {"Tags", kTypeTextList},
            {"Notes", kTypeText},
            {"Amount", kTypeNumber, 2, "", "", "@If(Amount < 0; @Failure(\"must not be negative\"); @Success)"},
            {"Total", kTypeNumber, 0x100 | 8, "Amount * 2"},
            {"Due", kTypeTime, 2, "", "", "", 2},
        };
        ASSERT_EQ(b.AddForm(db, "Contact", fields, id), 0);
        // The view has columns for Name and Notes alone. The tests of edits through the view rely
        // on this: the other form fields are not carried by its entries and read blank.
        ASSERT_EQ(b.AddView(db, "All contacts", "SELECT Form = \"Contact\"",
                            {{"Name", kTypeText, true}, {"Notes", kTypeText}}, id),
                  0);
        // This document is part of every count below: a test that adds three documents expects
        // four. Its Amount of 1 and missing Tags also matter to the form formula test.
        ASSERT_EQ(b.AddDocument(db, "Contact", {{"Name", std::string("Existing")}, {"Amount", 1.0}}, existing_), 0);
        b.CloseDatabase(db);
        char name[300], display[300];
        std::snprintf(name, sizeof name, "%s", path_.c_str());
        ASSERT_EQ(DBLogin(17, 0, 0, name, display, &c_, 0, 0), 0);
        ASSERT_EQ(OpenTable(c_, "Contact", &t_, nullptr, 0), 0);
    }
    // TearDown runs even when an ASSERT ends SetUp early, hence the null checks. The table is
    // closed before the connection it was opened on.
    void TearDown() override {
        platform::ClearDialogAnswers();
        if (t_) CloseTable(t_);
        if (c_) DBLogout(c_);
        DriverTest::TearDown();
    }

    uint32_t Field(const VorloTable* t, const char* name) const {
        for (uint32_t i = 0; i < t->head.fieldCount; ++i)
            if (std::strcmp(t->head.fields[i].name, name) == 0) return i;
        // ADD_FAILURE does not stop the test, so after an unknown name the caller goes on with
        // field 0. Later failures in the same test may only follow from this one.
        ADD_FAILURE() << name;
        return 0;
    }
    // An engine record image of the table with the given values (others empty).
    std::vector<uint8_t> Image(const VorloTable* t, const std::map<std::string, FieldInput>& values,
                               uint32_t id = 0) const {
        const uint32_t n = t->head.fieldCount;
        // Layout for n fields: total size at 0, field count at 6, one 4-byte offset per value slot
        // from 8, one further byte, then the document id at 9 + 4n. Values start at 13 + 4n. With
        // n = 9 the id is at 45 and the first value at 49. The zero fill matters: an offset of 0
        // marks an empty value, and no real value can start there.
        std::vector<uint8_t> image(8 + 4 * n + 1 + 4, 0);
        bytes::Put16(image.data() + 6, n);
        bytes::Put32(image.data() + 9 + 4 * n, id);
        // The map yields names in alphabetical order, so Amount is laid down before Name whatever
        // the form's order. That is harmless because each value is found through its offset.
        for (const auto& [name, value] : values) {
            const uint32_t i = Field(t, name.c_str());
            // The offset is taken before the value is appended. It is kept as an index, not a
            // pointer, because growing the vector may move its bytes.
            const size_t at = image.size();
            if (const auto* text = std::get_if<std::string>(&value)) {
                image.insert(image.end(), text->begin(), text->end());
                image.push_back(0);
            } else if (const auto* number = std::get_if<double>(&value)) {
                uint64_t bits;
                std::memcpy(&bits, number, 8);
                image.resize(at + 8);
                bytes::Put64(image.data() + at, bits);
            } else if (const auto* date = std::get_if<Date>(&value)) {
                image.resize(at + 4);
                bytes::Put32(image.data() + at, date->day);
            } else if (const auto* time = std::get_if<Time>(&value)) {
                image.resize(at + 4);
                bytes::Put32(image.data() + at, time->hundredths);
            } else {
                image.resize(at + 2);
                bytes::Put16(image.data() + at, std::get<Flag>(value).value);
            }
            // The offset table is indexed by the field's valueSlot, not by its position i in the
            // field list. Using i would attach values to the wrong fields wherever the two differ.
            bytes::Put32(image.data() + 8 + 4 * t->head.fields[i].valueSlot, static_cast<uint32_t>(at));
        }
        // The total can be set only now, when all values have been appended. Readers of several
        // records in one buffer step from one to the next by it.
        bytes::Put32(image.data(), static_cast<uint32_t>(image.size()));
        return image;
    }
    // InsertRecord puts the new document's id into the image it was given, in the place that Image
    // fills with 0 for a new record. The tests read it here to look the document up in the file,
    // and to change or delete it.
    static uint32_t IdOf(const VorloTable* t, const std::vector<uint8_t>& image) {
        return bytes::Get32(image.data() + 9 + 4 * t->head.fieldCount);
    }

    // What sqlite3 finds in the stand-in's file: an item of a note as
    // "type:hex" (several items of the name one per line), "" when missing.
    std::string Stored(uint32_t note, const std::string& item) const {
        // The error output is merged into the result, so a failing sqlite3 call shows its message
        // in the failed comparison instead of looking like a missing item. The item name is pasted
        // into a double-quoted shell argument.
        return Shell("sqlite3 '" + path_ + "' \"SELECT type || ':' || hex(value) FROM items WHERE note = " +
                     std::to_string(note) + " AND name = '" + item + "' ORDER BY seq\" 2>&1");
    }
    // Only items of type 1280 are read, so an item stored with another type gives "" just as a
    // missing one does. Values with line breaks are compared through Stored instead, where the
    // NULs show up as hex digits.
    std::string StoredText(uint32_t note, const std::string& item) const {
        return Shell("sqlite3 '" + path_ + "' \"SELECT CAST(value AS TEXT) FROM items WHERE note = " +
                     std::to_string(note) + " AND name = '" + item + "' AND type = 1280\" 2>&1");
    }
    double StoredNumber(uint32_t note, const std::string& item) const {
        const std::string s = Stored(note, item);
        // A number must be exactly one item: "768:" and 16 hex digits, 20 characters in all. A
        // missing item, another type or two items of the name give -12345, which no test expects,
        // so the comparison fails. The digit pairs are then taken from position 4, the last one at
        // 18.
        if (s.rfind("768:", 0) != 0 || s.size() != 4 + 16) return -12345;
        uint8_t raw[8];
        for (int k = 0; k < 8; ++k) raw[k] = static_cast<uint8_t>(std::stoi(s.substr(4 + 2 * k, 2), nullptr, 16));
        const uint64_t bits = bytes::Get64(raw);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // The count stays a string, so an sqlite3 error message can be told from a number when a
    // comparison fails.
    std::string DocumentCount() const {
        return Shell("sqlite3 '" + path_ + "' \"SELECT count(*) FROM notes WHERE class = 1\" 2>&1");
    }
    // The expected form of a stored stamp: the time in hundredths of a second comes first, then
    // the day number, four bytes each. 13:30 is 13 * 360000 + 30 * 6000 = 4860000 hundredths.
    static std::string StampHex(uint32_t time, uint32_t day) {
        std::vector<uint8_t> stamp(8);
        bytes::Put32(stamp.data(), time);
        bytes::Put32(stamp.data() + 4, day);
        return "1024:" + Hex(stamp);
    }
    // Runs `action` with the next message box answered OK; the box's text.
    template <typename Fn>
    std::string Shown(Fn action) {
        // The answer is queued before the action because the box opens and closes inside it. The
        // text is read before OK is pressed, while the box still exists. If no box appears the
        // result stays "", which tests use to prove silence, and clearing the answers keeps an
        // unused one from reaching a later box.
        std::string shown;
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([&](HWND box) {
                                                            char text[300] = {};
                                                            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                                                            shown = text;
                                                        }),
                                                        platform::DialogStep::Press(IDOK)});
        action();
        platform::ClearDialogAnswers();
        return shown;
    }

    template <typename Fn>
    static Fn E(int slot) {
        return ClientEntry<Fn>(slot);
    }

    std::string path_;
    VorloConnection* c_ = nullptr;
    VorloTable* t_ = nullptr;
    uint32_t existing_ = 0;
};

TEST_F(RecordChangesTest, InsertWritesEveryKindOfValueWithTheFormsFormulas) {
    int32_t before = 0;
    ASSERT_EQ(RecordCount(t_, &before, 0), 0);
    // The inputs are chosen so that stored values differ from given ones: stray spaces and lower
    // case in Name, a trailing ";" in Tags, CR LF in Notes and a wrong Total. Status and Stage are
    // left out to bring in their defaults.
    std::vector<uint8_t> image = Image(t_, {{"Name", std::string("  ada   lovelace ")},
                                            {"Tags", std::string("a;b;")},
                                            {"Notes", std::string("one\r\ntwo\r\n")},
                                            {"Amount", 5.0},
                                            {"Total", 99.0},
                                            {"Due", Date{static_cast<uint32_t>(kDay)}},
                                            {"Due_Time", Time{13 * 360000 + 30 * 6000}}});
    ASSERT_EQ(InsertRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), nullptr), 0);
    const uint32_t id = IdOf(t_, image);
    ASSERT_NE(id, 0u);

    EXPECT_EQ(StoredText(id, "Form"), "Contact");
    EXPECT_EQ(StoredText(id, "Name"), "Ada Lovelace");  // translation formula
    EXPECT_EQ(StoredText(id, "Status"), "Open");        // default formula of an empty field
    EXPECT_EQ(StoredText(id, "Stage"), "New");
    // The stored list is the entry count 3, the three lengths 1, 1 and 0 as two-byte numbers, and
    // then the texts run together as "ab". The trailing ";" accounts for the empty third entry.
    EXPECT_EQ(Stored(id, "Tags"), "1281:" + Hex({3, 0, 1, 0, 1, 0, 0, 0, 'a', 'b'}));  // a;b; is three entries
    EXPECT_EQ(Stored(id, "Notes"), "1280:" + Hex({'o', 'n', 'e', 0, 't', 'w', 'o', 0}));
    EXPECT_EQ(StoredNumber(id, "Amount"), 5.0);
    EXPECT_EQ(StoredNumber(id, "Total"), 10.0);  // computed: the given 99 is ignored
    // Date and time halves become one stamp, written once.
    EXPECT_EQ(Stored(id, "Due"), StampHex(13 * 360000 + 30 * 6000, static_cast<uint32_t>(kDay)));

    int32_t after = 0;
    ASSERT_EQ(RecordCount(t_, &after, 0), 0);
    EXPECT_EQ(after, before + 1);
    uint32_t size = 0;
    EXPECT_EQ(RecordSize(t_, &size), 0);
    EXPECT_EQ(size, t_->head.recordSize);
}

TEST_F(RecordChangesTest, ComputedFieldsAreWrittenOnInsertWhenTheTableAllowsIt) {
    // The flag is set on the open table in memory, so it ends with this test's table. With it the
    // given 99 is stored, where the formula would have made Amount * 2 = 10.
    t_->flags |= kTableComputedWritable;
    std::vector<uint8_t> image = Image(t_, {{"Name", std::string("Bo")}, {"Amount", 5.0}, {"Total", 99.0}});
    ASSERT_EQ(InsertRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), nullptr), 0);
    EXPECT_EQ(StoredNumber(IdOf(t_, image), "Total"), 99.0);
}

TEST_F(RecordChangesTest, ModifyRunsDefaultsOnlyForFieldsAskingForItOnChange) {
    // The first version holds a Status and a time of day so that the change below has something to
    // remove. Without them, an item left behind could not be told from one never written.
    std::vector<uint8_t> image =
        Image(t_, {{"Name", std::string("bo")}, {"Amount", 5.0}, {"Status", std::string("Won")},
                   {"Due", Date{static_cast<uint32_t>(kDay)}}, {"Due_Time", Time{100}}});
    ASSERT_EQ(InsertRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), nullptr), 0);
    const uint32_t id = IdOf(t_, image);
    EXPECT_EQ(StoredText(id, "Status"), "Won");
    // Stage and Status empty, Amount changed, the date without its time.
    std::vector<uint8_t> change = Image(
        t_, {{"Name", std::string("bo")}, {"Amount", 7.0}, {"Total", 1.0}, {"Due", Date{static_cast<uint32_t>(kDay)}}},
        id);
    // The image stands for the whole record, so a field without a value counts as emptied, not as
    // unchanged. The id passed to Image picks the document to change.
    ASSERT_EQ(ModifyRecord(t_, reinterpret_cast<RecordBuffer*>(change.data()), 0), 0);
    EXPECT_EQ(StoredNumber(id, "Amount"), 7.0);
    // The given 1 is ignored and the formula sees the new Amount: 7 * 2 = 14.
    EXPECT_EQ(StoredNumber(id, "Total"), 14.0);  // recomputed: computed field with a default on change
    EXPECT_EQ(StoredText(id, "Stage"), "New");   // default on change
    EXPECT_EQ(Stored(id, "Status"), "");         // no default on change: the empty field's item goes
    // The old time of 100 is not kept: a date given alone is stored with kNoPart in the time half.
    EXPECT_EQ(Stored(id, "Due"), StampHex(kNoPart, static_cast<uint32_t>(kDay)));
    EXPECT_EQ(StoredText(id, "Name"), "Bo");
}

TEST_F(RecordChangesTest, ARefusingValidationShowsItsTextAndSavesNothing) {
    const std::string countBefore = DocumentCount();
    struct Case {
        const char* what;
        std::map<std::string, FieldInput> values;
        bool modify;
        const char* shown;
    };
    // Each case breaks one rule and keeps the other, so the box can name only one field. The long
    // name has 26 characters against a limit of 20, while its Amount of 3 is allowed. The expected
    // text is the field's name, a colon and the text given to @Failure.
    const std::vector<Case> cases = {
        {"insert, negative amount", {{"Name", std::string("Cy")}, {"Amount", -1.0}}, false,
         "Amount: must not be negative"},
        {"modify, long name", {{"Name", std::string("a name of more than twenty")}, {"Amount", 3.0}}, true,
         "Name: too long"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> image = Image(t_, k.values, k.modify ? existing_ : 0);
        int r = 0;
        const std::string shown = Shown([&] {
            r = k.modify ? ModifyRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), 0)
                         : InsertRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), nullptr);
        });
        EXPECT_EQ(r, kErrGeneral);
        EXPECT_EQ(shown, k.shown);
        EXPECT_EQ(DocumentCount(), countBefore);
        EXPECT_EQ(StoredText(existing_, "Name"), "Existing");
        // In the modify case the image also carried a valid Amount of 3. Finding 1 still stored
        // shows that one refused field holds back the whole record.
        EXPECT_EQ(StoredNumber(existing_, "Amount"), 1.0);
    }
}

TEST_F(RecordChangesTest, DeleteRemovesTheDocumentsAndStopsAtTheFirstFailure) {
    std::vector<uint32_t> ids;
    for (const char* name : {"A", "B", "C"}) {
        std::vector<uint8_t> image = Image(t_, {{"Name", std::string(name)}, {"Amount", 0.0}});
        ASSERT_EQ(InsertRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), nullptr), 0);
        ids.push_back(IdOf(t_, image));
    }
    int32_t count = 0;
    ASSERT_EQ(RecordCount(t_, &count, 0), 0);
    EXPECT_EQ(count, 4);
    // The first and third new documents are deleted, so the one between them shows that the list
    // is followed by id and not as a range.
    const uint32_t first[] = {ids[0], ids[2]};
    ASSERT_EQ(DeleteRecord(t_, 2, first), 0);
    EXPECT_EQ(DocumentCount(), "2");
    EXPECT_EQ(StoredText(ids[0], "Name"), "");
    EXPECT_EQ(StoredText(ids[1], "Name"), "B");
    ASSERT_EQ(RecordCount(t_, &count, 0), 0);
    EXPECT_EQ(count, 2);
    // An id already gone stops the list: the one after it stays.
    const uint32_t second[] = {ids[0], ids[1]};
    // The missing id comes first on purpose: B would be deleted if the driver skipped the failure
    // and went on.
    EXPECT_EQ(DeleteRecord(t_, 2, second), kErrNotFound);
    EXPECT_EQ(StoredText(ids[1], "Name"), "B");
}

TEST_F(RecordChangesTest, ViewTablesInsertIntoTheNamedFormAndCountTheirDocuments) {
    VorloTable* view = nullptr;
    ASSERT_EQ(OpenTable(c_, "All contacts", &view, nullptr, 0), 0);
    struct Case {
        const char* form;
        int result;
    } cases[] = {{"All contacts", kErrGeneral}, {"Nowhere", kErrNotFound}, {"Contact", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.form);
        // Name is the view's own column, while Amount_Contact is the form's Amount offered through
        // the view under the field's name and the form's title. The same image goes to each form
        // name, so only that name decides the result.
        std::vector<uint8_t> image = Image(view, {{"Name", std::string("dee")}, {"Amount_Contact", 4.0}});
        EXPECT_EQ(InsertRecord(view, reinterpret_cast<RecordBuffer*>(image.data()), k.form), k.result);
        if (k.result == 0) {
            const uint32_t id = IdOf(view, image);
            EXPECT_EQ(StoredText(id, "Form"), "Contact");
            EXPECT_EQ(Stored(id, "Name"), "");  // view columns are read-only: never written
            // The form's fields through the view: given, defaulted, computed.
            EXPECT_EQ(StoredNumber(id, "Amount"), 4.0);
            EXPECT_EQ(StoredText(id, "Status"), "Open");
            EXPECT_EQ(StoredNumber(id, "Total"), 8.0);
        }
    }
    // One existing document and one from the "Contact" case: the two refused inserts left nothing
    // behind.
    EXPECT_EQ(DocumentCount(), "2");
    // Starting at 7 shows that the call itself writes the -1. The last argument decides whether a
    // view with no known count is counted now (1) or reported as -1 (0).
    int32_t count = 7;
    ASSERT_EQ(RecordCount(view, &count, 0), 0);
    EXPECT_EQ(count, -1);  // stale and not asked to count
    ASSERT_EQ(RecordCount(view, &count, 1), 0);
    EXPECT_EQ(count, 2);
    // The form's table, open all along, counts the new document too.
    ASSERT_EQ(RecordCount(t_, &count, 0), 0);
    EXPECT_EQ(count, 2);
    CloseTable(view);
}

// A view offers the form's fields. Those whose items its entries carry read
// their values; the others read blank, and an edit through the view leaves
// their items as stored unless it gives them a value (a field computed on
// every change is computed again). A text read cut to its field and left so
// stays whole.
TEST_F(RecordChangesTest, AnEditThroughAViewLeavesTheFormItemsItDoesNotShowAsStored) {
    std::vector<uint8_t> full = Image(t_, {{"Name", std::string("ada")},
                                           {"Status", std::string("Won")},
                                           {"Stage", std::string("Signed")},
                                           {"Tags", std::string("x;y")},
                                           {"Notes", std::string(300, 'n')},  // longer than its field
                                           {"Amount", 5.0},
                                           {"Due", Date{static_cast<uint32_t>(kDay)}},
                                           {"Due_Time", Time{100}}});
    ASSERT_EQ(InsertRecord(t_, reinterpret_cast<RecordBuffer*>(full.data()), nullptr), 0);
    const uint32_t id = IdOf(t_, full);
    // Name is left out of the snapshot because the first edit changes it. Total belongs in it: it
    // is computed again on each change, but from the stored Amount of 5 it comes out as 10 as
    // before.
    std::map<std::string, std::string> before;
    const char* const items[] = {"Status", "Stage", "Tags", "Notes", "Amount", "Total", "Due"};
    for (const char* item : items) before[item] = Stored(id, item);

    // A second form, its title beyond ASCII.
    Builder b(Globals().procedures);
    uint32_t formId = 0;
    ASSERT_EQ(b.AddForm(c_->database, "R\xC3\xBCge", {{"Note", kTypeText}}, formId), 0);
    // The form was added behind the open connection's back, so its design list has to be rebuilt
    // before the view is opened and collects the forms' fields.
    ASSERT_EQ(RebuildDesignList(*c_, 0), 0);

    VorloTable* view = nullptr;
    ASSERT_EQ(OpenTable(c_, "All contacts", &view, nullptr, 0), 0);
    std::vector<uint8_t> space(64 * 1024);
    // The count goes in as the most records wanted and comes back as the number read. Ten is
    // plenty for the two documents here, and the loop below uses it up while stepping by each
    // record's own size.
    int32_t count = 10;
    ASSERT_EQ(ReadFirst(&view->head, 0, &count, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              0);
    std::vector<uint8_t> record;
    for (const uint8_t* at = space.data(); count-- > 0; at += bytes::Get32(at))
        if (IdOf(view, std::vector<uint8_t>(at, at + bytes::Get32(at))) == id) record.assign(at, at + bytes::Get32(at));
    ASSERT_FALSE(record.empty());
    // Every form's fields, named with the form's title (code page 1252).
    EXPECT_EQ(view->fieldInfos[Field(view, "Note_R\xFCge")]->flags & kFieldNotShown, kFieldNotShown);
    // Name is a column of the view: its form field reads the value.
    auto offsetOf = [&](const std::vector<uint8_t>& image, const char* field) {
        // An offset of 0 means the field read blank, which is how the checks below tell a shown
        // item from one the view does not carry.
        return bytes::Get32(image.data() + 8 + 4 * view->head.fields[Field(view, field)].valueSlot);
    };
    ASSERT_NE(offsetOf(record, "Name_Contact"), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + offsetOf(record, "Name_Contact")), "Ada");
    for (const char* field : {"Status_Contact", "Amount_Contact", "Due_Contact"})
        EXPECT_EQ(offsetOf(record, field), 0u) << field;
    // Notes is a column too, read cut to its field.
    const uint32_t notesWidth = view->head.fields[Field(view, "Notes_Contact")].declaredLength;
    // The field has to be narrower than the 300 characters stored, or nothing would be cut and the
    // later checks on Notes would prove nothing.
    ASSERT_LT(notesWidth, 300u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + offsetOf(record, "Notes_Contact"))),
              std::string(notesWidth, 'n'));

    // Edits as the engine sends them: the record read, a field changed.
    auto changed = [&](std::vector<uint8_t> image, const char* field, const std::string& text) {
        // The offset is pointed at the current end before the text is appended there. The old text
        // stays in the image with nothing pointing to it, and the total is raised to cover the
        // addition. The image is taken by value, so the record as read remains usable for the next
        // edit.
        bytes::Put32(image.data() + 8 + 4 * view->head.fields[Field(view, field)].valueSlot,
                     static_cast<uint32_t>(image.size()));
        image.insert(image.end(), text.begin(), text.end());
        image.push_back(0);
        bytes::Put32(image.data(), static_cast<uint32_t>(image.size()));
        return image;
    };
    std::vector<uint8_t> edited = changed(record, "Name_Contact", "ada byron");
    // (Any message box is answered, and fails the test.)
    EXPECT_EQ(Shown([&] { EXPECT_EQ(ModifyRecord(view, reinterpret_cast<RecordBuffer*>(edited.data()), 0), 0); }), "");
    EXPECT_EQ(StoredText(id, "Name"), "Ada Byron");
    // Notes is the telling item here: the image carries only the cut text, yet the full 300
    // characters must still be stored.
    for (const char* item : items) EXPECT_EQ(Stored(id, item), before[item]) << item;

    // A value given to a field the view does not show is written.
    std::vector<uint8_t> given = changed(record, "Status_Contact", "Lost");
    EXPECT_EQ(Shown([&] { EXPECT_EQ(ModifyRecord(view, reinterpret_cast<RecordBuffer*>(given.data()), 0), 0); }), "");
    EXPECT_EQ(StoredText(id, "Status"), "Lost");
    // This edit starts again from the record as first read, whose Name_Contact is still "Ada", so
    // it puts the earlier name back over "Ada Byron".
    EXPECT_EQ(StoredText(id, "Name"), "Ada");
    EXPECT_EQ(Stored(id, "Notes"), before["Notes"]);
    // A field the view shows, emptied, loses its item.
    std::vector<uint8_t> emptied = record;
    // A blank means different things by field. Notes was read with a value, so a zero offset is
    // the user's deletion, while Status was blank when read and its stored "Lost" must survive.
    bytes::Put32(emptied.data() + 8 + 4 * view->head.fields[Field(view, "Notes_Contact")].valueSlot, 0);
    EXPECT_EQ(Shown([&] { EXPECT_EQ(ModifyRecord(view, reinterpret_cast<RecordBuffer*>(emptied.data()), 0), 0); }), "");
    EXPECT_EQ(Stored(id, "Notes"), "");
    EXPECT_EQ(StoredText(id, "Status"), "Lost");
    CloseTable(view);
}

TEST_F(RecordChangesTest, AViewsCountFollowsDocumentsWrittenThroughItsForm) {
    VorloTable* view = nullptr;
    ASSERT_EQ(OpenTable(c_, "All contacts", &view, nullptr, 0), 0);
    int32_t count = 0;
    ASSERT_EQ(RecordCount(view, &count, 1), 0);
    EXPECT_EQ(count, 1);
    // Asking without counting now gives 1 instead of -1 because the call before it left a known
    // count.
    ASSERT_EQ(RecordCount(view, &count, 0), 0);
    EXPECT_EQ(count, 1);  // counted and cached
    // New documents through the form table, one deleted again: the view,
    // opened before, counts what the file holds.
    std::vector<uint32_t> ids;
    for (const char* name : {"Eve", "Fay"}) {
        std::vector<uint8_t> image = Image(t_, {{"Name", std::string(name)}, {"Amount", 2.0}});
        ASSERT_EQ(InsertRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), nullptr), 0);
        ids.push_back(IdOf(t_, image));
    }
    ASSERT_EQ(DocumentCount(), "3");
    ASSERT_EQ(RecordCount(view, &count, 0), 0);
    EXPECT_EQ(count, -1);  // no longer known, and not asked to count
    ASSERT_EQ(RecordCount(view, &count, 1), 0);
    EXPECT_EQ(count, 3);
    // The delete also goes through the form table, so the view has to notice changes it took no
    // part in, removals as well as additions.
    ASSERT_EQ(DeleteRecord(t_, 1, &ids[0]), 0);
    ASSERT_EQ(DocumentCount(), "2");
    ASSERT_EQ(RecordCount(view, &count, 1), 0);
    EXPECT_EQ(count, 2);
    CloseTable(view);
}

TEST_F(RecordChangesTest, AViewsFormFormulaNamesTheFormOfEachRow) {
    // The view's design gets a form formula before the view is opened.
    const int number = DesignNumberByName(c_->designList, "All contacts");
    // A name that is not in the design list gives a negative number, which must not reach the
    // size_t cast below.
    ASSERT_GE(number, 0);
    const uint32_t viewId = DesignEntryAt(c_->designList, static_cast<size_t>(number))->id;
    Handle design = 0;
    ASSERT_EQ(E<DocOpenFn>(kSlotDocOpen)(c_->database, viewId, 0, &design), 0);
    const std::string formula = "@If(Amount > 10; \"Big deal\"; Tags)";
    // 12 is the length of "$FormFormula" and has to change with the name. The design is saved and
    // closed before OpenTable, so the view opens with the formula already stored.
    ASSERT_EQ(E<ItemAppendFn>(kSlotItemAppend)(design, 0, "$FormFormula", 12, kTypeFormula, formula.data(),
                                               static_cast<uint32_t>(formula.size())),
              0);
    ASSERT_EQ(E<DocSaveFn>(kSlotDocSave)(design, 0), 0);
    E<DocCloseFn>(kSlotDocClose)(design);
    std::vector<uint8_t> big = Image(t_, {{"Name", std::string("big")}, {"Amount", 20.0}});
    std::vector<uint8_t> tagged =
        Image(t_, {{"Name", std::string("tagged")}, {"Amount", 1.0}, {"Tags", std::string("Lead;Other")}});
    ASSERT_EQ(InsertRecord(t_, reinterpret_cast<RecordBuffer*>(big.data()), nullptr), 0);
    ASSERT_EQ(InsertRecord(t_, reinterpret_cast<RecordBuffer*>(tagged.data()), nullptr), 0);

    VorloTable* view = nullptr;
    ASSERT_EQ(OpenTable(c_, "All contacts", &view, nullptr, 0), 0);
    // The rows cover three outcomes. Amount 20 is over 10 and gives the fixed name. Amount 1 falls
    // through to Tags, and of its entries "Lead" and "Other" the first is taken. The existing
    // document has Amount 1 and no Tags, so the formula names no form and the connection's default
    // form name is returned.
    struct Case {
        uint32_t id;
        std::string form;
    } cases[] = {{IdOf(t_, big), "Big deal"}, {IdOf(t_, tagged), "Lead"}, {existing_, c_->defaultFormName}};
    for (const Case& k : cases) {
        char form[261] = {};
        EXPECT_EQ(GetRowForm(view, &k.id, form), 0);
        EXPECT_EQ(std::string(form), k.form) << k.id;
    }
    CloseTable(view);
}

TEST_F(RecordChangesTest, RenamingAFormRetitlesItsDesignInPlace) {
    // The refused rename comes first, and the successful one after it shows that the table is
    // still usable under its old title.
    EXPECT_EQ(RenameTable(t_, "All contacts"), -1010);  // another design's name
    ASSERT_EQ(RenameTable(t_, "Person"), 0);
    EXPECT_STREQ(t_->head.tableName, "Person");
    // A negative number means the name is not listed: the old title has to leave the connection's
    // design list, not just gain a second entry beside it.
    EXPECT_LT(DesignNumberByName(c_->designList, "Contact"), 0);
    EXPECT_GE(DesignNumberByName(c_->designList, "Person"), 0);
    // One form note, now titled Person, as sqlite3 finds it.
    EXPECT_EQ(Shell("sqlite3 '" + path_ +
                    "' \"SELECT count(*), group_concat(CAST(i.value AS TEXT)) FROM notes n JOIN items i ON i.note = n.id"
                    " AND i.name = '\\$TITLE' WHERE n.class = 4\" 2>&1"),
              "1|Person");
    // The renamed table still writes its documents.
    std::vector<uint8_t> image = Image(t_, {{"Name", std::string("eve")}, {"Amount", 1.0}});
    ASSERT_EQ(InsertRecord(t_, reinterpret_cast<RecordBuffer*>(image.data()), nullptr), 0);
    EXPECT_EQ(StoredText(IdOf(t_, image), "Form"), "Person");
    // The translation still turns "eve" into "Eve", so the form's formulas keep working under the
    // new title.
    EXPECT_EQ(StoredText(IdOf(t_, image), "Name"), "Eve");
}

}  // namespace

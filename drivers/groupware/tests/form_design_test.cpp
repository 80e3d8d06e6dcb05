// New tables as forms of the client stand-in (the body's bytes, the view
// made beside the form, a view already selecting the form, NeverCreateViews)
// and a form body read back through GetFormInfo, whole and over several calls.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_order.h"
#include "driver_fixture.h"
#include "form_design.h"
#include "item_values.h"
#include "peer_shell.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "vorlo_builder.h"
#include "vorlo_records.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

using lqvorlo_test::Hex;
using lqvorlo_test::Shell;

FieldDescriptor FormDesignField(const char* name, uint32_t type) {
    FieldDescriptor d{};
    d.valueType = type;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    return d;
}

TEST(FormDesignBody, ALabelledFieldIsTheseBytes) {
    FormBodyField amount;
    amount.position = 3;
    amount.itemType = kTypeNumber;
    amount.label = "Amount";
    amount.name = "Amount";
    std::vector<uint8_t> body;
    ASSERT_TRUE(AppendFormBodyField(body, amount));
    const std::string definition =
        "82FF4600" "0300" "0000" "0000" "0000" "0000" "A005" "0000" "A005" "0000" "D002" + std::string(92, '0');
    const std::string paragraph = "81028304" "0300";
    const std::string emptyRun = "85FF0800" "00000000";
    const std::string label = "85FF1000" "00000000" + Hex({'A', 'm', 'o', 'u', 'n', 't', ':', ' '});
    // 36-byte header (flags 2, number item, 0x3000, number format 0,1,0,0),
    // the name twice (name and description).
    const std::string field = "8AFF3000" "0200" "0003" "0030" "00010000" "00000000" "00000000" "0000" "0000" "0000"
                              "0000" "0600" "0600" "0000" +
                              Hex({'A', 'm', 'o', 'u', 'n', 't', 'A', 'm', 'o', 'u', 'n', 't'});
    EXPECT_EQ(Hex(body), definition + paragraph + emptyRun + paragraph + label + field);

    // A date and a time differ in the time format's last byte; formulas sit
    // before the name; an odd record is padded.
    FormBodyField due;
    due.itemType = kTypeTime;
    due.timeSelector = 1;
    due.label = "Due";
    due.name = "Due";
    due.defaultFormula = "@Now";
    std::vector<uint8_t> timeBody;
    ASSERT_TRUE(AppendFormBodyField(timeBody, due));
    const size_t at = 70 + 6 + 8 + 6 + 8 + 6;  // the label run "Due: " is 13 bytes, padded
    ASSERT_GT(timeBody.size(), at + 36);
    EXPECT_EQ(bytes::Get16(timeBody.data() + at), 65418u);
    EXPECT_EQ(bytes::Get16(timeBody.data() + at + 2), 36u + 4 + 6);
    EXPECT_EQ(timeBody[at + 17], 1);
    EXPECT_EQ(bytes::Get16(timeBody.data() + at + 22), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(timeBody.data() + at + 36), 10), "@NowDueDue");

    // A body that would pass its limit is left as it was.
    std::vector<uint8_t> full(kFormBodyLimit - 100, 0);
    EXPECT_FALSE(AppendFormBodyField(full, amount));
    EXPECT_EQ(full.size(), kFormBodyLimit - 100);
}

class FormDesignTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        path_ = folder_ + "/forms.vkb";
        std::filesystem::remove(path_);
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.CreateDatabase(path_, "Forms", db), 0);
        ASSERT_EQ(b.AddForm(db, "Contact", {{"Name", kTypeText}}, id), 0);
        ASSERT_EQ(b.AddView(db, "Quotes by name", "SELECT Form = \"Quote\"", {{"Name", kTypeText, true}}, id), 0);
        b.CloseDatabase(db);
        char name[300], display[300];
        std::snprintf(name, sizeof name, "%s", path_.c_str());
        ASSERT_EQ(DBLogin(17, 0, 0, name, display, &c_, 0, 0), 0);
        fields_ = {FormDesignField("Amount", kFieldNumber), FormDesignField("Title", kFieldText),
                   FormDesignField("Photo", kFieldPicture), FormDesignField("Paid", kFieldBoolean),
                   FormDesignField("Due", kFieldDate), FormDesignField("Notes", kFieldMemo)};
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        WriteSettingNumber(kSettingNeverCreateViews, 0);
        for (VorloTable* t : tables_) CloseTable(t);
        if (c_) DBLogout(c_);
        DriverTest::TearDown();
    }
    VorloTable* Create(const char* name, int expected = 0) {
        VorloTable* t = nullptr;
        EXPECT_EQ(CreateTable(c_, name, static_cast<SlotWord>(fields_.size()), fields_.data(), &t, nullptr, 0),
                  expected)
            << name;
        if (t) tables_.push_back(t);
        return t;
    }
    // The titles of the notes of a class, as sqlite3 reads them from the file.
    std::string Titles(uint16_t noteClass) const {
        return Shell("sqlite3 '" + path_ +
                               "' \"SELECT group_concat(CAST(i.value AS TEXT), '|') FROM (SELECT i.value FROM notes n "
                               "JOIN items i ON i.note = n.id AND i.name = '\\$TITLE' WHERE n.class = " +
                               std::to_string(noteClass) + " ORDER BY 1) i\" 2>&1");
    }
    // Every record of the form's body through GetFormInfo with a buffer of `size` bytes.
    std::vector<std::vector<uint8_t>> Records(VorloTable* t, const char* form, uint32_t size, int& calls) {
        std::vector<uint8_t> buffer(size);
        FormInfoBlock info{buffer.data(), size, 0, 0, nullptr};
        std::vector<std::vector<uint8_t>> records;
        calls = 0;
        do {
            const int r = GetFormInfo(t, form, &info);
            ++calls;
            EXPECT_EQ(r, 0);
            if (r != 0 || calls > 1000) break;
            uint32_t at = 0;
            for (uint32_t i = 0; i < info.records; ++i) {
                const uint32_t length = bytes::Get16(buffer.data() + at + 2);
                // Each record's length word must hold it whole, inside the buffer.
                if (length < 4 || at + length > size) {
                    ADD_FAILURE() << "record " << i << " of length " << length << " at " << at;
                    break;
                }
                records.emplace_back(buffer.begin() + at, buffer.begin() + at + length);
                at += length;
            }
        } while (info.flags & kFormInfoMore);
        EXPECT_EQ(info.state, nullptr);
        return records;
    }

    // The Contact table, opened, and its form's design document opened in
    // `db` for items to be added to it.
    VorloTable* OpenContactDesign(Builder& b, Handle& db, Handle& doc) {
        VorloTable* contact = nullptr;
        EXPECT_EQ(OpenTable(c_, "Contact", &contact, nullptr, 0), 0);
        if (!contact) return nullptr;
        tables_.push_back(contact);
        EXPECT_EQ(b.OpenDatabase(path_, db), 0);
        EXPECT_EQ(ClientEntry<DocOpenFn>(kSlotDocOpen)(db, contact->designId, 0, &doc), 0);
        return contact;
    }

    std::string path_;
    VorloConnection* c_ = nullptr;
    std::vector<VorloTable*> tables_;
    std::vector<FieldDescriptor> fields_;
};

TEST_F(FormDesignTest, ANewTableIsAFormWithItsFieldsAndAView) {
    VorloTable* t = Create("Order");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->designClass, kClassForm);
    std::string names;
    for (uint32_t i = 1; i < t->head.fieldCount; ++i)  // after the hidden key field
        names += std::string(t->head.fields[i].name) + ":" + std::to_string(t->head.fields[i].valueType) + " ";
    // The picture has no place on the form; the yes/no field comes back as one.
    EXPECT_EQ(names, "Amount:0 Title:1 Paid:5 Due:2 Notes:4 ");
    EXPECT_EQ(Titles(kClassForm), "Contact|Order");
    EXPECT_EQ(Titles(kClassView), "Quotes by name|Vellomar TableOrder");
    // The view lists the documents written to the new table.
    std::vector<uint8_t> image(8 + 4 * t->head.fieldCount + 1 + 4, 0);
    bytes::Put16(image.data() + 6, t->head.fieldCount);
    bytes::Put32(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_EQ(InsertRecord(t, reinterpret_cast<RecordBuffer*>(image.data()), nullptr), 0);
    VorloTable* view = nullptr;
    ASSERT_EQ(OpenTable(c_, "Vellomar TableOrder", &view, nullptr, 0), 0);
    tables_.push_back(view);
    int32_t count = -1;
    ASSERT_EQ(RecordCount(view, &count, 1), 0);
    EXPECT_EQ(count, 1);

    // A second table of the name is refused, and the file keeps one form.
    EXPECT_EQ(Create("Order", -1010), nullptr);
    EXPECT_EQ(Titles(kClassForm), "Contact|Order");
}

TEST_F(FormDesignTest, AViewAlreadySelectingTheFormOrTheSettingLeavesOnlyTheForm) {
    ASSERT_NE(Create("Quote"), nullptr);
    EXPECT_EQ(Titles(kClassView), "Quotes by name");
    WriteSettingNumber(kSettingNeverCreateViews, 1);
    ASSERT_NE(Create("Invoice"), nullptr);
    EXPECT_EQ(Titles(kClassView), "Quotes by name");
    EXPECT_EQ(Titles(kClassForm), "Contact|Invoice|Quote");
}

TEST_F(FormDesignTest, QuotesInTheNameStayInsideTheViewsLiteral) {
    const char* name = "Say \"hi\" \\ REM";
    ASSERT_NE(Create(name), nullptr);
    EXPECT_EQ(Titles(kClassView), std::string("Quotes by name|Vellomar Table") + name);
    const std::string formula = Shell(
        "sqlite3 '" + path_ +
        "' \"SELECT CAST(i.value AS TEXT) FROM notes n JOIN items i ON i.note = n.id AND i.name = '\\$Formula' "
        "WHERE n.class = 8 AND n.id = (SELECT max(id) FROM notes WHERE class = 8)\" 2>&1");
    EXPECT_NE(formula.find("\"Say \\\"hi\\\" \\\\ REM\""), std::string::npos) << formula;
}

TEST_F(FormDesignTest, GetFormInfoGivesFontsLabelsAndTheTablesFields) {
    VorloTable* t = Create("Order");
    ASSERT_NE(t, nullptr);
    int calls = 0;
    const auto records = Records(t, "Order", 4096, calls);
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(bytes::Get16(records[0].data()), kFormInfoFonts);
    EXPECT_EQ(bytes::Get16(records[0].data() + 4), 3u);
    EXPECT_EQ(records[0][6], 0x10);
    std::string shown;
    for (const auto& r : records) {
        const uint16_t type = static_cast<uint16_t>(bytes::Get16(r.data()));
        if (type == kFormInfoText)
            shown += std::string(reinterpret_cast<const char*>(r.data() + 10), bytes::Get16(r.data() + 8)) + "|";
        if (type == kFormInfoField) shown += "#" + std::to_string(bytes::Get32(r.data() + 4)) + "|";
        if (type == kFormInfoParagraph) {
            EXPECT_EQ(r.size(), 58u);
            EXPECT_EQ(bytes::Get16(r.data() + 10), 1440u);
        }
    }
    EXPECT_EQ(shown, "|Amount: |#1||Title: |#2||Paid: |#3||Due: |#4||Notes: |#5|");

    // A small buffer: the same records over several calls.
    const auto pieces = Records(t, "Order", 128, calls);
    EXPECT_GT(calls, 5);
    EXPECT_EQ(pieces, records);

    // A continuation without a read, and a first call on a pending read.
    std::vector<uint8_t> buffer(128);
    FormInfoBlock info{buffer.data(), 128, kFormInfoMore, 0, nullptr};
    EXPECT_EQ(GetFormInfo(t, "Order", &info), -3001);
    info.flags = 0;
    ASSERT_EQ(GetFormInfo(t, "Order", &info), 0);
    ASSERT_TRUE(info.flags & kFormInfoMore);
    info.flags = 0;
    EXPECT_EQ(GetFormInfo(t, "Order", &info), -3001);
    info.flags = kFormInfoClose;
    EXPECT_EQ(GetFormInfo(t, "Order", &info), 0);
    EXPECT_EQ(info.state, nullptr);
}

TEST_F(FormDesignTest, GetFormInfoWritesNoFieldTheTableLacksAndReportsAMissingBody) {
    // After the open: a second body item naming a field the table lacks and
    // one it has; another form with a field of the same name; a bare form.
    Builder b(Globals().procedures);
    Handle db = 0, doc = 0;
    uint32_t id = 0;
    VorloTable* contact = OpenContactDesign(b, db, doc);
    ASSERT_FALSE(HasFailure());
    Composite more;
    FormBodyField elsewhere, name;
    elsewhere.itemType = name.itemType = kTypeText;
    elsewhere.name = elsewhere.label = "Elsewhere";
    name.name = name.label = "Name";
    ASSERT_TRUE(AppendFormBodyField(more.records, elsewhere));
    ASSERT_TRUE(AppendFormBodyField(more.records, name));
    ASSERT_EQ(b.AppendItem(doc, {"$Body", more}), 0);
    ASSERT_EQ(ClientEntry<DocSaveFn>(kSlotDocSave)(doc, 0), 0);
    ClientEntry<DocCloseFn>(kSlotDocClose)(doc);
    ASSERT_EQ(b.AddForm(db, "Other", {{"Name", kTypeText}}, id), 0);
    const uint16_t formClass = kClassForm;
    ASSERT_EQ(ClientEntry<DocCreateFn>(kSlotDocCreate)(db, &doc), 0);
    ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader)(doc, kHeaderClass, &formClass);
    ClientEntry<ItemSetTextFn>(kSlotItemSetText)(doc, "$TITLE", 6, "Bare", 4);
    ASSERT_EQ(ClientEntry<DocSaveFn>(kSlotDocSave)(doc, 0), 0);
    ClientEntry<DocCloseFn>(kSlotDocClose)(doc);
    b.CloseDatabase(db);
    ASSERT_EQ(RebuildDesignList(*c_, 0), 0);

    const auto fieldsOf = [&](const char* form) {
        int calls = 0;
        std::string numbers;
        for (const auto& r : Records(contact, form, 4096, calls))
            if (bytes::Get16(r.data()) == kFormInfoField) numbers += std::to_string(bytes::Get32(r.data() + 4)) + " ";
        return numbers;
    };
    EXPECT_EQ(fieldsOf("Contact"), "1 1 ");  // field 0 is the hidden key
    EXPECT_EQ(fieldsOf("Other"), "");

    // No body: the client's item-not-found status, told once.
    int boxes = 0;
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([&](HWND) { ++boxes; }),
                                                    platform::DialogStep::Press(IDOK)});
    std::vector<uint8_t> buffer(4096);
    FormInfoBlock info{buffer.data(), 4096, 0, 0, nullptr};
    EXPECT_EQ(GetFormInfo(contact, "Bare", &info), -1);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(info.state, nullptr);
    EXPECT_EQ(info.flags & kFormInfoMore, 0);
    // A name that is no form.
    EXPECT_EQ(GetFormInfo(contact, "Quotes by name", &info), -1001);
}

// A text run as long as its length word allows comes as one text record
// whose own length word still counts it: the text is cut to fit.
TEST_F(FormDesignTest, TheLongestTextRunStaysOneWholeRecord) {
    Builder b(Globals().procedures);
    Handle db = 0, doc = 0;
    VorloTable* contact = OpenContactDesign(b, db, doc);
    ASSERT_FALSE(HasFailure());
    // One word record: signature, length 0xFFFE, four bytes of font and colour, the text.
    Composite run;
    run.records.assign(0xFFFE, 'r');
    bytes::Put16(run.records.data(), kTextRun);
    bytes::Put16(run.records.data() + 2, 0xFFFE);
    std::fill(run.records.begin() + 4, run.records.begin() + 8, 0);
    ASSERT_EQ(b.AppendItem(doc, {"$Body", run}), 0);
    ASSERT_EQ(ClientEntry<DocSaveFn>(kSlotDocSave)(doc, 0), 0);
    ClientEntry<DocCloseFn>(kSlotDocClose)(doc);
    b.CloseDatabase(db);

    int calls = 0;
    size_t longest = 0;
    for (const auto& r : Records(contact, "Contact", 0x20000, calls)) {
        if (bytes::Get16(r.data()) != kFormInfoText) continue;
        const size_t length = bytes::Get16(r.data() + 8);
        ASSERT_LE(10 + length, r.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 10), length), std::string(length, 'r'));
        longest = std::max(longest, length);
    }
    EXPECT_EQ(longest, 0xFFFFu - 12);
}

}  // namespace

// A form table read as a select: counted by MakeSelect, opened by OpenSelect
// (the select is the table), read record by record by ReadSelect with each
// memo field's text kept apart until the next record, as sqlite3 finds the
// documents in the store.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_order.h"
#include "driver_fixture.h"
#include "item_values.h"
#include "memo_values.h"
#include "shell_output.h"
#include "vorlo_builder.h"
#include "vorlo_records.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

struct SelectSlotsLetter {
    std::string subject, body;
    double count;
};
const std::vector<SelectSlotsLetter> kSelectSlotsLetters = {
    {"first", "body one", 1}, {"second", "", 2}, {"third", std::string(70000, 'x'), 3}, {"fourth", std::string("line\0next", 9), 4}};

class SelectSlotsTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        path_ = folder_ + "/letters.vkb";
        std::filesystem::remove(path_);
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t id = 0;
        ASSERT_EQ(b.CreateDatabase(path_, "Letters", db), 0);
        ASSERT_EQ(b.AddForm(db, "Letter", {{"Subject", kTypeText}, {"Body", kTypeText}, {"Count", kTypeNumber}}, id),
                  0);
        for (const SelectSlotsLetter& l : kSelectSlotsLetters) {
            std::vector<BuilderItem> items = {{"Subject", l.subject}, {"Count", l.count}};
            if (!l.body.empty()) items.push_back({"Body", l.body});
            ASSERT_EQ(b.AddDocument(db, "Letter", items, id), 0);
            ids_.push_back(id);
        }
        b.CloseDatabase(db);
        // Text items as memo fields, each read along with its record.
        WriteSettingNumber(kSettingOpenTextAsMemo, 1);
        char name[300], display[300];
        std::snprintf(name, sizeof name, "%s", path_.c_str());
        ASSERT_EQ(DBLogin(17, 0, 0, name, display, &c_, 0, 0), 0);
        ASSERT_EQ(OpenTable(c_, "Letter", &t_, nullptr, 0), 0);
    }
    void TearDown() override {
        if (t_) CloseTable(t_);
        if (c_) DBLogout(c_);
        WriteSettingNumber(kSettingOpenTextAsMemo, 0);
        DriverTest::TearDown();
    }
    uint32_t Field(const char* name) const { return FieldOf(t_, name); }
    std::string MemoOf(uint32_t id, uint32_t field) {
        std::vector<uint8_t> text(100000, 0xEE);
        uint8_t blank = 0;
        uint32_t size = static_cast<uint32_t>(text.size()), needed = 0;
        EXPECT_EQ(ReadSelectMemo(t_, &id, field, &blank, &size, text.data(), &needed, nullptr), 0);
        if (blank & kBlankValue) return "";
        return std::string(reinterpret_cast<const char*>(text.data()));
    }
    std::string path_;
    std::vector<uint32_t> ids_;
    VorloConnection* c_ = nullptr;
    VorloTable* t_ = nullptr;
};

TEST_F(SelectSlotsTest, SelectTextsOtherThanTheEmptyOneAreRefused) {
    SlotWord first = 5, second = 5;
    char text[16] = "x";
    int32_t count = 0;
    ASSERT_EQ(MakeSelect(0, 0, &first, &second, text, t_, &count), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_STREQ(text, "");
    const std::string stored = ShellOutput("sqlite3 '" + path_ +
                                                "' \"SELECT count(*) FROM items WHERE name = 'Form' AND "
                                                "CAST(value AS TEXT) = 'Letter';\"");
    EXPECT_EQ(std::to_string(count) + "\n", stored);

    VorloTable* handle = nullptr;
    SlotWord information[2] = {0, 0};
    EXPECT_EQ(OpenSelect(0, "SELECT Subject", &handle, information, t_, 0), kErrNotSupported);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(OpenSelect(0, "", &handle, information, t_, 0), 0);
    EXPECT_EQ(handle, t_);
    EXPECT_EQ(information[0], 0);
    EXPECT_EQ(information[1], 17);  // a database of this machine
    t_->flags |= kTableOpenOption0;
    ASSERT_EQ(OpenSelect(0, nullptr, &handle, information, t_, 0), 0);
    EXPECT_EQ(information[0] & 1, 1);
    EXPECT_EQ(CloseSelect(handle), 0);
}

// Every record once, in the table's order, then the end; with the memo flag
// each memo field's text stays readable until the next record, apart from
// the other memo field's (a long one cut at the transfer limit).
TEST_F(SelectSlotsTest, RecordsComeOneByOneWithTheirMemoTexts) {
    const uint32_t subject = Field("Subject"), body = Field("Body"), count = Field("Count");
    ASSERT_EQ(t_->head.fields[subject].valueType, kFieldMemo);
    ASSERT_EQ(t_->head.fields[body].valueType, kFieldMemo);
    for (bool withMemos : {false, true}) {
        if (withMemos) t_->flags |= kTableTextAsMemoField;
        VorloTable* select = nullptr;
        SlotWord information[2] = {0, 0};
        ASSERT_EQ(OpenSelect(0, "", &select, information, t_, 0), 0);
        std::vector<uint8_t> image(4096);
        std::vector<uint32_t> read;
        for (int guard = 0; guard < 10; ++guard) {
            SlotWord end = 0;
            ASSERT_EQ(ReadSelect(select, static_cast<SlotWord>(image.size()), image.data(), &end), 0);
            if (end) break;
            const uint32_t n = bytes::Get16(image.data() + 6);
            const uint32_t id = bytes::Get32(image.data() + 8 + 4 * n + 1);
            read.push_back(id);
            const size_t k = read.size() - 1;
            ASSERT_LT(k, kSelectSlotsLetters.size());
            const SelectSlotsLetter& l = kSelectSlotsLetters[k];
            double value = 0;
            std::memcpy(&value, image.data() + bytes::Get32(image.data() + 8 + 4 * count), 8);
            EXPECT_EQ(value, l.count);
            const uint32_t bodyAt = bytes::Get32(image.data() + 8 + 4 * body);
            std::string expected = l.body.substr(0, kMemoTextLimit);
            for (size_t at = expected.find('\0'); at != std::string::npos; at = expected.find('\0', at + 2))
                expected.replace(at, 1, "\r\n");  // line ends as the memo fields show them
            if (!withMemos) {
                EXPECT_EQ(bodyAt, 0u);
                EXPECT_EQ(MemoOf(id, body), expected);  // read from the document
                continue;
            }
            ASSERT_NE(bodyAt, 0u);
            EXPECT_EQ(bytes::Get32(image.data() + bodyAt), expected.size());
            EXPECT_EQ(MemoOf(id, subject), l.subject);
            EXPECT_EQ(MemoOf(id, body), expected);
            EXPECT_EQ(MemoOf(id, subject), l.subject);  // not overwritten by the body's read
        }
        EXPECT_EQ(read, ids_);
        SlotWord end = 0;
        ASSERT_EQ(ReadSelect(select, static_cast<SlotWord>(image.size()), image.data(), &end), 0);
        EXPECT_EQ(end, 1) << "the end stays the end";
        EXPECT_EQ(CloseSelect(select), 0);
    }
}

// A buffer with room for the record but not for its memo lengths is too
// small: nothing is taken, and the read after it gives the same record
// (its memo texts with it), first or later.
TEST_F(SelectSlotsTest, ARecordWhoseMemoLengthsDoNotFitIsReadAgain) {
    const uint32_t subject = Field("Subject");
    t_->flags |= kTableTextAsMemoField;
    VorloTable* select = nullptr;
    SlotWord information[2] = {0, 0};
    std::vector<uint8_t> image(4096);
    SlotWord end = 0;
    ASSERT_EQ(OpenSelect(0, "", &select, information, t_, 0), 0);
    std::vector<uint32_t> used;
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(ReadSelect(select, static_cast<SlotWord>(image.size()), image.data(), &end), 0);
        used.push_back(bytes::Get32(image.data()));
    }
    const auto idOf = [&] { return bytes::Get32(image.data() + 8 + 4 * t_->head.fieldCount + 1); };
    ASSERT_EQ(OpenSelect(0, "", &select, information, t_, 0), 0);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(ReadSelect(select, static_cast<SlotWord>(used[k] - 1), image.data(), &end), kErrBufferSmall) << k;
        ASSERT_EQ(ReadSelect(select, static_cast<SlotWord>(image.size()), image.data(), &end), 0);
        EXPECT_EQ(end, 0);
        EXPECT_EQ(idOf(), ids_[k]);
        EXPECT_EQ(MemoOf(ids_[k], subject), kSelectSlotsLetters[k].subject);
    }
    EXPECT_EQ(CloseSelect(select), 0);
}

}  // namespace

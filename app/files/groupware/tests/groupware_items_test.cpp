// Text-list items through the program's link to the client stand-in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "groupware_files.h"
#include "groupware_items.h"
#include "platform/vorlo_client.h"

namespace {

namespace fs = std::filesystem;

// Writes items into one open note through the program's item functions and reads them back, partly
// through the same functions and partly by asking the client directly. The direct calls show how a
// value is really stored, which a round trip alone would not. SetUp loads and starts the client,
// then creates a database and a note in a temporary folder. TearDown undoes these steps in
// reverse, because each handle depends on the one opened before it.
class GroupwareItems : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vorlo-items-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the folder's name is taken from the
        // string only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        ASSERT_EQ(docfile::VorloLoadClient(), 1);
        t_ = docfile::VorloTable();
        ASSERT_EQ(vorlo::Entry<vorlo::StartFn>(t_, vorlo::kSlotStart)(), 0);
        const std::string file = root_ + "/items.vkb";
        ASSERT_EQ(vorlo::Entry<vorlo::DbCreateFn>(t_, vorlo::kSlotDbCreate)(file.c_str(), 1, 0), 0);
        ASSERT_EQ(vorlo::Entry<vorlo::DbOpenFn>(t_, vorlo::kSlotDbOpen)(file.c_str(), &db_), 0);
        ASSERT_EQ(vorlo::Entry<vorlo::DocCreateFn>(t_, vorlo::kSlotDocCreate)(db_, &doc_), 0);
    }
    void TearDown() override {
        vorlo::Entry<vorlo::DocCloseFn>(t_, vorlo::kSlotDocClose)(doc_);
        vorlo::Entry<vorlo::DbCloseFn>(t_, vorlo::kSlotDbClose)(db_);
        vorlo::Entry<vorlo::EndFn>(t_, vorlo::kSlotEnd)();
        docfile::VorloUnloadClient();
        std::error_code ec;
        // The overload with an error code does not throw on a file system error, so a failed
        // clean-up cannot fail the test.
        fs::remove_all(root_, ec);
    }
    // Takes the number of entries from the client itself, so an error in joining them with commas
    // cannot hide a wrong split.
    uint16_t Count(const char* name) {
        return vorlo::Entry<vorlo::TextListCountFn>(t_, vorlo::kSlotTextListCount)(
            doc_, name, static_cast<uint16_t>(std::strlen(name)));
    }
    std::string root_;
    const vorlo::ProcedureTable* t_ = nullptr;
    vorlo::Handle db_ = 0, doc_ = 0;
};

TEST_F(GroupwareItems, ACommaTextBecomesOneListAndReadsBack) {
    files::VorloSetItemTextList(doc_, "Categories", "a,b,c", 0);
    EXPECT_EQ(Count("Categories"), 3);
    char text[64] = {};
    // The result is the length without the terminator: three letters and two commas.
    EXPECT_EQ(files::VorloGetItemTextList(doc_, "Categories", text, sizeof text), 5);
    EXPECT_STREQ(text, "a,b,c");
    // Writing again replaces the list; an empty text leaves an empty list.
    files::VorloSetItemTextList(doc_, "Categories", "", 0);
    EXPECT_EQ(Count("Categories"), 0);
    EXPECT_EQ(files::VorloGetItemTextList(doc_, "Categories", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // Names and texts cross in the client's character set and come back.
    files::VorloSetItemTextList(doc_, "K\xE4sten", "gr\xFCn,x", 1);
    // Six characters in six bytes: the accented letter is a single byte in the program's character
    // set.
    EXPECT_EQ(files::VorloGetItemTextList(doc_, "K\xE4sten", text, sizeof text), 6);
    EXPECT_STREQ(text, "gr\xFCn,x");
}

TEST_F(GroupwareItems, ASmallBufferTakesWholeEntriesAndTheirCommasOnly) {
    files::VorloSetItemTextList(doc_, "L", "ab,cd,ef", 0);
    const struct {
        size_t size;
        const char* expected;
    } cases[] = {{4, "ab,"}, {6, "ab,cd"}, {7, "ab,cd,"}, {9, "ab,cd,ef"}, {2, ""}, {1, ""}};
    for (const auto& c : cases) {
        char text[16] = {};
        EXPECT_EQ(files::VorloGetItemTextList(doc_, "L", text, c.size), static_cast<int>(std::strlen(c.expected)))
            << c.size;
        EXPECT_STREQ(text, c.expected) << c.size;
    }
    // A text past 255 characters is cut before it is split: "yz" is lost
    // and an empty last entry remains.
    const std::string longText = std::string(254, 'x') + ",yz";
    files::VorloSetItemTextList(doc_, "Long", longText.c_str(), 0);
    EXPECT_EQ(Count("Long"), 2);
    char text[300] = {};
    EXPECT_EQ(files::VorloGetItemTextList(doc_, "Long", text, sizeof text), 255);
    EXPECT_EQ(std::string(text), std::string(254, 'x') + ",");
}

TEST_F(GroupwareItems, TextsAndNumbersAreWrittenAndTextsReadBack) {
    // The literal is split because the f would otherwise be read as another digit of the hex
    // escape.
    ASSERT_EQ(files::VorloSetItemText(doc_, "Subject", "Pr\xFC" "fung"), 0);
    // The value is above 2147483647, so a detour through a signed 32-bit number would show.
    ASSERT_EQ(files::VorloSetItemUInt(doc_, "NumberOfEdits", 4000000000u), 0);
    char text[64] = {};
    EXPECT_EQ(files::VorloGetItemText(doc_, "Subject", text, sizeof text), 7);
    EXPECT_STREQ(text, "Pr\xFC" "fung");
    EXPECT_EQ(files::VorloGetItemText(doc_, "Subject", text, 4), 3);  // cut to the caller's buffer
    EXPECT_STREQ(text, "Pr\xFC");
    EXPECT_EQ(files::VorloGetItemText(doc_, "Missing", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // The number is an 8-byte number item holding the whole unsigned value.
    uint32_t item = 0, length = 0;
    uint16_t type = 0;
    vorlo::Handle value = 0;
    ASSERT_EQ(vorlo::Entry<vorlo::ItemFindFn>(t_, vorlo::kSlotItemFind)(doc_, "NumberOfEdits", 13, &item, &type,
                                                                       &value, &length),
              0);
    EXPECT_EQ(type, vorlo::kTypeNumber);
    // Two bytes in front of the number and eight for the double. The copy below skips those two
    // and uses memcpy, since the double need not be aligned there.
    ASSERT_EQ(length, 10u);
    const auto* bytes = static_cast<const uint8_t*>(vorlo::Entry<vorlo::MemLockFn>(t_, vorlo::kSlotMemLock)(value));
    double number = 0;
    std::memcpy(&number, bytes + 2, 8);
    vorlo::Entry<vorlo::MemUnlockFn>(t_, vorlo::kSlotMemUnlock)(value);
    EXPECT_EQ(number, 4000000000.0);
}

TEST_F(GroupwareItems, ATimeWrittenFromItsSevenValuesReadsBackTheSame) {
    // 17 March 2026, 14:05:09, a Tuesday (weekday 3).
    const files::TimeValues written{9, 5, 14, 17, 3, 126, 3};
    ASSERT_EQ(files::VorloSetItemTime(doc_, "LastRevisionDate", written), 0);
    files::TimeValues read{};
    // The status is in the low 16 bits, hence the mask; 0 means the time was read.
    EXPECT_EQ(files::VorloGetItemTime(doc_, "LastRevisionDate", read) & 0xFFFF, 0u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(read[i], written[i]) << i;
    // The stamp is the client's: read back directly it names the same day and time.
    char text[40] = {};
    uint8_t stamp[8] = {};
    // The client's own call reports success as 1, the opposite of the program's functions, where 0
    // is success.
    ASSERT_EQ(vorlo::Entry<vorlo::ItemGetTimeFn>(t_, vorlo::kSlotItemGetTime)(doc_, "LastRevisionDate", 16, stamp), 1);
    vorlo::Entry<vorlo::TimeToTextFn>(t_, vorlo::kSlotTimeToText)(stamp, text, sizeof text);
    EXPECT_STREQ(text, "2026-03-17 14:05:09.00");
    // A missing item, an item of another type and values that make no time.
    EXPECT_EQ(files::VorloGetItemTime(doc_, "Missing", read) & 0xFFFF, 1u);
    ASSERT_EQ(files::VorloSetItemText(doc_, "Text", "x"), 0);
    EXPECT_EQ(files::VorloGetItemTime(doc_, "Text", read) & 0xFFFF, 1u);
    // 31 February: the write is refused and leaves no item behind, so the read that follows
    // reports it as missing.
    const files::TimeValues bad{0, 0, 0, 31, 2, 126, 1};
    EXPECT_NE(files::VorloSetItemTime(doc_, "Bad", bad), 0);
    EXPECT_EQ(files::VorloGetItemTime(doc_, "Bad", read) & 0xFFFF, 1u);
}

TEST_F(GroupwareItems, NumbersAndNumberListsReadBack) {
    ASSERT_EQ(files::VorloSetItemNumber(doc_, "N", -12.75), 0);
    double number = 0;
    EXPECT_EQ(files::VorloGetItemNumber(doc_, "N", &number), 0);
    EXPECT_EQ(number, -12.75);
    // The fraction is cut toward zero; rounding down would give -13.
    EXPECT_EQ(files::VorloGetItemInt(doc_, "N"), -12);
    EXPECT_EQ(files::VorloGetItemNumber(doc_, "Missing", &number), 1);
    // A missing item reads as 0, so only VorloGetItemNumber tells it from a stored zero.
    EXPECT_EQ(files::VorloGetItemInt(doc_, "Missing"), 0);

    ASSERT_EQ(files::VorloSetItemNumberList(doc_, "Present", {0, 1, 0}), 0);
    std::vector<double> entries;
    EXPECT_EQ(files::VorloGetItemNumberList(doc_, "Present", entries), 0u);
    EXPECT_EQ(entries, (std::vector<double>{0, 1, 0}));
    ASSERT_EQ(files::VorloSetItemNumberList(doc_, "Empty", {}), 0);
    // An empty list is a successful read, unlike a missing item. The vector still holds three
    // entries from the read above, so this also shows that it is cleared.
    EXPECT_EQ(files::VorloGetItemNumberList(doc_, "Empty", entries), 0u);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(files::VorloGetItemNumberList(doc_, "N", entries), 1u) << "a single number is not a list";
    EXPECT_NE(files::VorloGetItemNumberList(doc_, "Missing", entries), 0u);
}

}  // namespace

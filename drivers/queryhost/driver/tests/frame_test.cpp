// The driver frame: DBInfo's type records byte for byte, the function
// vector, GetPKProperty and the failure text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "byte_order.h"
#include "drivermgr/type_record_image.h"
#include "kcc_errors.h"
#include "lqkld_driver.h"
#include "lqkld_slots.h"

namespace {

using namespace lqkld_driver;

// Builds the image that the record filled in by DBInfo should give. The buffer starts as zeros and
// just the fields that differ from zero are written, so a stray value in an untouched byte fails
// the comparison too. The two texts are copied without their NUL, which the zero fill supplies.
std::vector<uint8_t> Expected(uint32_t code, const char* name, const char* description) {
    std::vector<uint8_t> img(kTypeRecordImageSize, 0);
    // Eight entries of 28 bytes take up offsets 0 to 223, right up to the type code at 224. Entry
    // 2, at offset 56, is the one whose first word stays 0.
    for (int i = 0; i < 8; ++i) {
        uint8_t* e = img.data() + 28 * i;
        bytes::Put32(e, i == 2 ? 0 : 0xFFFF);
        bytes::Put32(e + 4, 0xFFFF);
        bytes::Put32(e + 8, 0xFFFF);
        bytes::Put32(e + 12, 32);
        bytes::Put32(e + 20, 1);
    }
    bytes::Put32(&img[224], code);
    bytes::Put32(&img[240], 8);
    bytes::Put32(&img[244], 1);
    bytes::Put32(&img[248], 1);
    bytes::Put32(&img[252], 64);
    bytes::Put32(&img[348], code == 352 ? 4 : 1);
    bytes::Put32(&img[384], 1);
    // Offset 494 is not a multiple of four, so the value is put there through the byte helper and
    // not through a cast pointer.
    bytes::Put32(&img[494], 756);
    std::memcpy(&img[422], name, std::strlen(name));
    std::memcpy(&img[502], description, std::strlen(description));
    return img;
}

class FrameTest : public ::testing::Test {
protected:
    // Runs once before the first test. mkdtemp replaces the X's inside tmpl itself, so folder_ may
    // be set only after the call. The variable then names an empty folder, whatever the calling
    // environment had set.
    static void SetUpTestSuite() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "lqkld-frame-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        folder_ = tmpl;
        setenv("VELLOMAR_CONFIG_DIR", folder_.c_str(), 1);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
    // Static because the two suite functions run without a fixture object.
    static inline std::string folder_;
};

// The call with number 0 has to come first: the null language shows that nothing was loaded, and
// that holds only until a DBInfo call succeeds.
TEST_F(FrameTest, DBInfoDescribesTheThreeTypesAndFallsBackToEnglish) {
    uint32_t number = 0;
    EXPECT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), -1) << "0 fails before loading anything";
    EXPECT_EQ(Globals().language, nullptr);
    struct Want {
        uint32_t number, code;
        const char* name;
        const char* description;
    };
    for (const Want& w : {Want{1, 350, "KLD Saved Queries", "Saved queries of a KLD query host"},
                          Want{2, 351, "KLD Procedures", "Procedures of a KLD query host"},
                          Want{3, 352, "KLD Forms", "Report forms of a KLD query host"}}) {
        DataSourceTypeRecord r{};
        // The number goes in as the wanted type and comes back as 3, so it is set again on each
        // pass.
        number = w.number;
        // No bundle for the language "XX": the English one serves.
        ASSERT_EQ(DBInfo(&r, nullptr, nullptr, 0, &number, "XX"), 0);
        EXPECT_EQ(number, 3u);
        std::vector<uint8_t> got(kTypeRecordImageSize);
        qengine::WriteTypeRecordImage(r, got.data());
        const auto want = Expected(w.code, w.name, w.description);
        // Offsets for which Expected gives no value to compare: 228 to 239, 409 to 421, 486 to
        // 489, 498 to 501 and everything from 650 on.
        auto engines = [](size_t i) {
            return (i >= 228 && i < 240) || (i >= 409 && i < 422) || (i >= 486 && i < 490) || (i >= 498 && i < 502) ||
                   i >= 650;
        };
        for (size_t i = 0; i < want.size(); ++i)
            if (!engines(i) && got[i] != want[i]) {
                ADD_FAILURE() << "type " << w.code << ": byte " << i << " is " << int(got[i]) << ", wanted "
                              << int(want[i]);
                // One shifted field would make many bytes differ, so the first difference ends the
                // comparison.
                break;
            }
        EXPECT_EQ(r.extensions, r.inlineExtension);
    }
    DataSourceTypeRecord r{};
    // One past the last type fails just as 0 does.
    number = 4;
    EXPECT_EQ(DBInfo(&r, nullptr, nullptr, 0, &number, "EN"), -1);
}

// The count and the list work together: 19 filled slots and 19 listed numbers that are all filled
// mean that no other slot is. A new slot has to be entered in both.
TEST_F(FrameTest, TheVectorHoldsNineteenSlots) {
    const DriverFunctionVector* v = GetFuncVec();
    int filled = 0;
    for (DriverSlot s : v->slots) filled += s != nullptr;
    EXPECT_EQ(filled, 19);
    for (int slot : {0, 1, 3, 5, 26, 27, 28, 31, 44, 45, 46, 53, 59, 60, 61, 81, 82, 91, 107})
        EXPECT_NE(v->slots[slot], nullptr) << slot;
    EXPECT_EQ(GetSpecialCategories(0, 0, 0, 0), -2008);
}

TEST_F(FrameTest, GetPKPropertyAnswers) {
    struct Case {
        SlotWord type, property;
        bool hasIn;
        int32_t in;
        int result;
        int32_t out;  // -99: left as it was
    };
    // Property 10 turns the inputs 1, 2 and 3 into 3004, 3001 and 3000, refuses 4, and without an
    // input succeeds but writes nothing. The -99 put into out before each call tells "not written"
    // from a written 0.
    const Case cases[] = {
        {350, 8, false, 0, 0, 0},      {350, 9, false, 0, 0, 3004},   {350, 10, false, 0, 0, -99},
        {350, 10, true, 1, 0, 3004},   {350, 10, true, 2, 0, 3001},   {350, 10, true, 3, 0, 3000},
        {350, 10, true, 4, -3001, -99}, {350, 11, false, 0, 0, 0},    {350, 12, false, 0, 0, 1},
        {350, 13, true, 3004, 0, 1},   {350, 13, true, 3001, 0, 0},   {350, 14, false, 0, 0, 1},
        {350, 16, false, 0, 0, 0},     {350, 17, false, 0, 0, 1},     {99, 17, false, 0, 0, 0},
        {352, 18, false, 0, 0, 2},     {350, 15, false, 0, -3001, -99}, {350, 27, false, 0, -3001, -99},
    };
    // Property 27 hands out a pending failure text. One left by an earlier test would make the
    // last row succeed and copy text into a four-byte integer.
    Globals().hasFailureText = false;
    for (const Case& c : cases) {
        int32_t out = -99;
        EXPECT_EQ(GetPKProperty(c.type, c.property, c.hasIn ? &c.in : nullptr, &out), c.result) << c.property;
        EXPECT_EQ(out, c.out) << c.property << " in " << c.in;
    }
}

TEST_F(FrameTest, TheFailureTextIsSqueezedAndHandedOutOnce) {
    uint32_t number = 1;
    ASSERT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), 0);
    SetFailureText("  The host\n\n  said   no. ");
    // Filled with x, so a text handed out without its NUL would not compare equal.
    std::vector<char> buffer(kFailureTextRoom, 'x');
    ASSERT_EQ(GetPKProperty(350, 27, nullptr, buffer.data()), 0);
    EXPECT_STREQ(buffer.data(), "The host\nsaid no.");
    // The first request used the text up, so the second finds none.
    EXPECT_EQ(GetPKProperty(350, 27, nullptr, buffer.data()), -3001);
    // A text longer than the caller's buffer is cut to it, never past it.
    SetFailureText(std::string(6000, 'a'));
    ASSERT_EQ(GetPKProperty(350, 27, nullptr, buffer.data()), 0);
    EXPECT_EQ(std::strlen(buffer.data()), kFailureTextRoom - 1);
    // A host client exception shows its full text from the driver's strings.
    SetFailureText(lqkld::AKccException("Cannot continue without the mutex!"));
    ASSERT_EQ(GetPKProperty(350, 27, nullptr, buffer.data()), 0);
    EXPECT_STREQ(buffer.data(), "The connection to the KLD host failed.");
    // A host's full text ends in a carriage return, which goes with the trimming.
    SetFailureText("KLD Error\n\nKDQ40000: no\n\r");
    ASSERT_EQ(GetPKProperty(350, 27, nullptr, buffer.data()), 0);
    EXPECT_STREQ(buffer.data(), "KLD Error\nKDQ40000: no");
    SetFailureText("   ");
    EXPECT_EQ(GetPKProperty(350, 27, nullptr, buffer.data()), -3001) << "an empty text leaves none";
}

}  // namespace

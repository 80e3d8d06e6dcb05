// The driver entry: DBInfo's type record and client table, the sort order
// from the settings, login argument rules, property slots, status mapping.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "drivermgr/type_record_image.h"
#include "platform/keyio.h"
#include "platform/win_registry.h"
#include "px_driver_state.h"
#include "px_slots.h"

using namespace lqpdx;

namespace {

// Drives the driver's entry calls from the host's side: DBInfo takes a client key and fills a type
// record, DBLogin sets the table format, and ExitDB lets a client go. The fixture makes a new
// settings folder for each test and resets the driver state on both sides of it, because the tests
// read and set the shared Driver() state directly. Settings have to be written before the DBInfo
// call that is to see them. The remaining tests check fixed tables: type limits, record offsets,
// sort names, status codes and function slots.
class Entry : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "lqpdx-entry-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the writable buffer, and folder_ may copy
        // the name only afterwards.
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        folder_ = tmpl;
        // The 1 lets each SetUp replace the value left by the test before; TearDown does not unset
        // it.
        setenv("VELLOMAR_CONFIG_DIR", folder_.c_str(), 1);
        PxResetDriverForTests();
    }
    void TearDown() override {
        PxResetDriverForTests();
        std::filesystem::remove_all(folder_);
    }
    // A number cast to a handle loads no module. It serves only as an identity that DBInfo and
    // ExitDB can tell apart.
    static HMODULE Key(uintptr_t n) { return reinterpret_cast<HMODULE>(n); }
    // ASSERT_TRUE needs a void function and returns from this helper only, so the calling test
    // goes on after a failed open.
    static void WriteSetting(const char* name, const char* text) {
        HKEYIO store = KeyIoOpen("Quarn", 0, "VELLOMAR\0", "99.0\0", "VELLOMAR.INI");
        ASSERT_TRUE(store);
        KeyIoWriteString(store, HKEY_CURRENT_USER, "General", name, text);
        KeyIoClose(store);
    }
    static uint32_t ReadSetting(const char* name) {
        HKEYIO store = KeyIoOpen("Quarn", 0, "VELLOMAR\0", "99.0\0", "VELLOMAR.INI");
        // The 77 differs from the 1 that the sort test expects, so a setting that was never
        // written cannot pass for a stored one.
        const uint32_t v = KeyIoReadNumber(store, HKEY_CURRENT_USER, "General", name, 77);
        KeyIoClose(store);
        return v;
    }
    std::string folder_;
};

TEST_F(Entry, DescribesTheParadoxType) {
    DataSourceTypeRecord r{};
    uint32_t number = 1;
    // The number goes in as the type asked for and must come back unchanged.
    ASSERT_EQ(DBInfo(&r, Key(1), nullptr, 1, &number, "EN"), 0);
    EXPECT_EQ(number, 1u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.capabilities[i].maxLength, i == 1 ? 255u : 65535u) << i;
        EXPECT_EQ(r.capabilities[i].maxDecimals, i == 2 ? 0u : 65535u) << i;
        EXPECT_EQ(r.capabilities[i].lengthLimit, 65535u) << i;
        // A column name may have 25 characters, less the suffix the driver adds for types that
        // Paradox lacks. _TIME9, _MEMO9 and _PICT9 take six, which leaves 19 for types 3, 4 and 6;
        // _LOGIC9 takes seven, which leaves 18 for type 5.
        const uint32_t names = (i == 3 || i == 4 || i == 6) ? 19u : i == 5 ? 18u : 25u;
        EXPECT_EQ(r.capabilities[i].defineLimit, names) << i;
        EXPECT_EQ(r.capabilities[i].yesNo, 1u);
        EXPECT_EQ(r.capabilities[i].storable, 1u);
    }
    EXPECT_EQ(r.typeCode, 2u);
    EXPECT_EQ(r.flags252, 32u);
    EXPECT_EQ(r.cap340, 1u);
    EXPECT_EQ(r.extensionCheck, 1u);
    EXPECT_EQ(r.cap360, 1u);
    EXPECT_EQ(r.dbaseCap352, 0u);
    EXPECT_EQ(r.dbaseCap372 + r.dbaseCap376 + r.dbaseCap380, 3u);
    EXPECT_STREQ(r.displayName, "Paradox");
    // This compares addresses, not text: the pointer leads into the same record, so a plain copy
    // of the record would still point at the first one.
    EXPECT_EQ(r.extensions, r.inlineExtension);
    EXPECT_STREQ(r.inlineExtension, "db");
    EXPECT_EQ(r.maxFields, 255u);
    EXPECT_STREQ(r.openFilter, "Paradox (*.DB)|*.DB|");
    // Only table type 1 exists.
    number = 2;
    EXPECT_EQ(DBInfo(&r, Key(1), nullptr, 1, &number, "EN"), -1);
}

// The record as the engine stores it in its driver list, at the stored
// offsets: type entries of seven words, the capability words, the texts.
TEST_F(Entry, TypeRecordImageAtTheStoredOffsets) {
    DataSourceTypeRecord r{};
    uint32_t number = 1;
    ASSERT_EQ(DBInfo(&r, Key(1), nullptr, 1, &number, "EN"), 0);
    uint8_t image[kTypeRecordImageSize];
    qengine::WriteTypeRecordImage(r, image);
    // Copying by memcpy allows offsets that are not a multiple of four, such as 494.
    const auto word = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, image + at, 4);
        return v;
    };
    for (size_t type = 0; type < 8; ++type) {
        // Eight entries of 28 bytes fill offsets 0 to 223, so the capability words below begin at
        // 224. The seventh word of an entry, at + 24, is not checked.
        const size_t at = type * 28;
        EXPECT_EQ(word(at), type == 1 ? 255u : 65535u) << type;
        EXPECT_EQ(word(at + 4), type == 2 ? 0u : 65535u) << type;
        EXPECT_EQ(word(at + 8), 65535u) << type;
        EXPECT_EQ(word(at + 12), type == 3 || type == 4 || type == 6 ? 19u : type == 5 ? 18u : 25u) << type;
        EXPECT_EQ(word(at + 16), 1u) << type;
        EXPECT_EQ(word(at + 20), 1u) << type;
    }
    const struct { size_t at; uint32_t value; } words[] = {
        {224, 2}, {240, 0}, {244, 0}, {248, 0}, {252, 32}, {336, 0}, {340, 1}, {344, 0}, {352, 0},
        {356, 1}, {360, 1}, {364, 0}, {372, 1}, {376, 1}, {380, 1}, {494, 255}};
    for (const auto& w : words) EXPECT_EQ(word(w.at), w.value) << w.at;
    for (size_t at = 388; at < 409; ++at) EXPECT_EQ(image[at], 0) << at;
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 422), "Paradox");
    // With its terminator the extension takes 490 to 492 and so ends before the word at 494.
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 490), "db");
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 502), "Paradox (*.DB)|*.DB|");
}

TEST_F(Entry, TenClientsAtMost) {
    uint32_t number = 1;
    // A null record is allowed: the call then only enters the client.
    for (uintptr_t k = 1; k <= 10; ++k) ASSERT_EQ(DBInfo(nullptr, Key(k), nullptr, 1, &number, nullptr), 0);
    EXPECT_EQ(DBInfo(nullptr, Key(3), nullptr, 1, &number, nullptr), 0);  // the same key, the same slot
    EXPECT_EQ(DBInfo(nullptr, Key(11), nullptr, 1, &number, nullptr), -1049);
    // Letting key 4 go leaves nine clients, so key 11, just refused, now fits as the tenth.
    EXPECT_EQ(ExitDB(Key(4)), 0);
    EXPECT_EQ(DBInfo(nullptr, Key(11), nullptr, 1, &number, nullptr), 0);
}

TEST_F(Entry, SortOrderFromTheSetting) {
    WriteSetting("sParadoxSortOption", "nordan");
    uint32_t number = 1;
    ASSERT_EQ(DBInfo(nullptr, Key(1), nullptr, 1, &number, nullptr), 0);
    EXPECT_EQ(Driver().defaultSort, 2);
    EXPECT_EQ(Driver().currentSort, 2);
    // With its only client gone, the driver reads the setting again at the next DBInfo; that is
    // how the order can change from 2 to 0 below.
    ExitDB(Key(1));
    EXPECT_EQ(ReadSetting("ParadoxCaseSensitive"), 1u);
    // Another name falls back to the bundle's name (ASCII).
    WriteSetting("sParadoxSortOption", "KLINGON");
    ASSERT_EQ(DBInfo(nullptr, Key(1), nullptr, 1, &number, nullptr), 0);
    EXPECT_EQ(Driver().defaultSort, 0);
}

TEST_F(Entry, SortOrderNames) {
    // Case does not matter but the length does: "INTL " with its blank is unknown. Unknown names
    // give -1, which stays distinct from 0 for ASCII.
    const struct { const char* name; int order; } cases[] = {
        {"ASCII", 0}, {"intl", 1}, {"NorDan", 2}, {"SWEDFIN", 3}, {"", -1}, {"INTL ", -1}, {nullptr, -1}};
    for (const auto& c : cases) EXPECT_EQ(SortOrderFromName(c.name), c.order) << (c.name ? c.name : "null");
}

TEST_F(Entry, LoginArgumentRules) {
    // Nothing given: nothing changes.
    Driver().compatibility = true;
    // The second argument is the user, the fourth the directory and the sixth the format. Format 2
    // would clear the flag, so a flag still set shows that the call changed nothing.
    EXPECT_EQ(DBLogin(2, "", 0, "", 0, 2, 0, 0), 0);
    EXPECT_TRUE(Driver().compatibility);
    EXPECT_EQ(DBLogin(2, nullptr, 0, "/net", 0, 2, 0, 0), 0);
    EXPECT_TRUE(Driver().compatibility);
    // A user without a directory applies the format.
    EXPECT_EQ(DBLogin(2, "ann", 0, "", 0, 2, 0, 0), 0);
    EXPECT_FALSE(Driver().compatibility);
    EXPECT_EQ(DBLogin(2, "ann", 0, "", 0, 1, 0, 0), 0);
    EXPECT_TRUE(Driver().compatibility);
    // Format 7 is neither 1 nor 2: the call succeeds and the flag keeps its last value.
    EXPECT_EQ(DBLogin(2, "ann", 0, "", 0, 7, 0, 0), 0);
    EXPECT_TRUE(Driver().compatibility);
    // Not while a table is open; the state stays.
    Driver().openCount = 1;
    EXPECT_EQ(DBLogin(2, "ann", 0, "", 0, 2, 0, 0), -5000);
    EXPECT_TRUE(Driver().compatibility);
    // No real table was opened, so the count has to be put back by hand.
    Driver().openCount = 0;
}

TEST_F(Entry, PropertySlots) {
    // Starting at -1 shows that the call really wrote its 0 or 1.
    int out = -1;
    EXPECT_EQ(GetPKProperty(2, 11, 0, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(GetPKProperty(2, 6, 0, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(GetPKProperty(2, 12, 0, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(GetPKProperty(2, 7, 0, &out), -3001);
    // Type 6 becomes modifiable only in compatibility mode, while type 1 is so without it.
    EXPECT_EQ(IsFieldTypeModifiable(0, 6, 0), 0);
    EXPECT_EQ(IsFieldTypeModifiable(0, 1, 0), 1);
    Driver().compatibility = true;
    EXPECT_EQ(IsFieldTypeModifiable(0, 6, 0), 1);
}

TEST_F(Entry, StatusMapping) {
    // Several codes share one answer, so the mapping cannot be reversed. The values -27, 0 and 3
    // pass through unchanged, yet the positive codes 1, 12 and 16 become -3.
    const int cases[][2] = {{1, -3},    {12, -3},     {16, -3},    {-21, -3},  {-26, -3},   {-16, -5},
                            {-29, -5},  {-18, -5000}, {-17, -5015}, {-14, -6}, {-15, -6},   {-13, -1000},
                            {-10, -1022}, {-9, -3004}, {-4, -1013}, {-5, -1013}, {-8, -1013}, {-27, -27},
                            {-3, -1002}, {0, 0},   {3, 3}};
    for (const auto& c : cases) EXPECT_EQ(PxMapStatus(c[0]), c[1]) << c[0];
}

TEST_F(Entry, VectorHoldsTheBuiltSlotsOnly) {
    const DriverFunctionVector* v = GetFuncVec();
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->slots[kSlotOpenTable], nullptr);
    EXPECT_NE(v->slots[kSlotReadNext], nullptr);
    EXPECT_NE(v->slots[kSlotRecordCount], nullptr);
    EXPECT_EQ(v->slots[kSlotReserved74], nullptr);
    EXPECT_NE(v->slots[kSlotCopyTable], nullptr);
    for (const int slot : {kSlotAlterTable, kSlotIndex, kSlotDeleteIndex, kSlotGetIndexes, kSlotCreateKeyTable,
                           kSlotGetSecondaryIndexes, kSlotGetSecondaryIndexInfo})
        EXPECT_NE(v->slots[slot], nullptr) << slot;
    // Exactly the driver's slots are filled, by number.
    const std::set<int> filled = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                  19, 20, 21, 22, 26, 29, 30, 31, 32, 33, 34, 35, 36, 37, 39, 40, 41, 42,
                                  43, 47, 48, 49, 51, 52, 53, 57, 58, 62, 77, 78, 79, 89, 90, 91, 107};
    // This checks both ways: a slot filled outside the set fails just as an empty one inside it
    // does, so a newly built slot must be added to the set.
    for (int slot = 0; slot < kDriverSlotCount; ++slot)
        EXPECT_EQ(v->slots[slot] != nullptr, filled.count(slot) == 1) << slot;
}

}  // namespace

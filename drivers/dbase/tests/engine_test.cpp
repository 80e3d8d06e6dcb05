// End to end: the engine loads the plug-in, opens a table another program
// wrote, walks it, and creates a table that reads back the same way.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "dbf_fixture.h"
#include "engine_walk.h"

// gtest builds the fixture anew for each test, so each one starts its own engine in its own
// folder. The host table is zeroed and offers no callbacks. If Start fails, the assertion in SetUp
// keeps the test body from running.
class ThroughEngine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(box_.Start(&host_), 0); }
    DbfEngineSandbox box_;
    HostCallbackTable host_{};
};

TEST_F(ThroughEngine, TypesAreRegisteredFromThePlugin) {
    // TypeIndex returns -1 for a type code that no dbf entry carries, so 0 or more means the
    // plug-in registered it.
    EXPECT_GE(box_.TypeIndex(1), 0);
    EXPECT_GE(box_.TypeIndex(7), 0);
    EXPECT_GE(box_.TypeIndex(9), 0);
}

TEST_F(ThroughEngine, OpensAForeignTableAndReadsEveryValue) {
    DbfImage image;
    image.fields = {{"NAME", 'C', 8}, {"AMOUNT", 'N', 8, 2}, {"WHEN", 'D', 8}, {"OK", 'L', 1},
                    {"SERIAL", 'I', 4}, {"STARTTM9", 'C', 8}, {"QTY", 'F', 5}};
    // The third record is marked deleted and must not appear among the rows. The others mix filled
    // and blank fields, and a number written as 0 has to stay apart from a blank one.
    image.records = {Record(image, {"Alice", "   12.50", "20240229", "T", "\x01\x02\x03\x04", "08301500", "   42"}),
                     Record(image, {"Bob", "   -0.25", "        ", "F", "abcd", "        ", "     "}),
                     Record(image, {"Gone", "    1.00", "20000101", "T", "", "", "1"}, true),
                     Record(image, {"", "       0", "19991231", " ", "", "23595999", "-7"})};
    TempFolder folder;
    folder.Write("foreign.dbf", image.Bytes());
    const int type = box_.TypeIndex(1);
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    auto open = box_.Get<decltype(&XOpenTable)>("XOpenTable");
    ASSERT_EQ(open(type, 0, folder.File("foreign.dbf").c_str(), &h, &block), 0);
    ASSERT_EQ(h->fieldCount, 6u);   // the I field is not offered
    EXPECT_STREQ(h->fields[4].name, "START");
    // Times come out as hundredths of a second since midnight: 08301500 is 8 * 360000 + 30 * 6000
    // + 15 * 100 = 3061500, and 23595999 is the last hundredth of the day, 8639999.
    const std::vector<std::string> want = {
        "Alice|12.5|2024-02-29|T|#3061500|42",
        "Bob|-0.25|-|F|-|-",
        "-|0|1999-12-31|-|#8639999|-7",
    };
    EXPECT_EQ(WalkRows(box_, h), want);
    EXPECT_EQ(box_.Get<decltype(&XCloseTable)>("XCloseTable")(h), 0);
}

TEST_F(ThroughEngine, CreatedTableOpensWithItsFields) {
    TempFolder folder;
    FieldDescriptor fields[3] = {};
    // The leading values are value type, length, decimals and name. For a number the length counts
    // whole digits only, so Total with 6 and 2 must come back as 6 and 2, not as its width in the
    // file.
    fields[0] = FieldDescriptor{1, 20, 0, "Customer name", 0, 0, 0, 0, 0};
    fields[1] = FieldDescriptor{0, 6, 2, "Total", 1, 1, 0, 0, 0};
    fields[2] = FieldDescriptor{2, 8, 0, "Due", 2, 2, 0, 0, 0};
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    auto create = box_.Get<decltype(&XCreateTable)>("XCreateTable");
    ASSERT_EQ(create(box_.TypeIndex(7), 0, folder.File("made.dbf").c_str(), 3, reinterpret_cast<SlotWord>(fields), &h,
                     &block), 0);
    EXPECT_EQ(WalkRows(box_, h), std::vector<std::string>{});
    ASSERT_EQ(box_.Get<decltype(&XCloseTable)>("XCloseTable")(h), 0);
    OpenParameterBlock again{};
    // The table was created under type code 7 and is opened again under type code 1, so the fields
    // below come from the file and not from the handle that created it.
    ASSERT_EQ(box_.Get<decltype(&XOpenTable)>("XOpenTable")(box_.TypeIndex(1), 0, folder.File("made.dbf").c_str(), &h,
                                                            &again), 0);
    ASSERT_EQ(h->fieldCount, 3u);
    // The name is upper-cased, its blank becomes an underscore, and it is cut to ten characters.
    EXPECT_STREQ(h->fields[0].name, "CUSTOMER_N");
    EXPECT_EQ(h->fields[1].declaredLength, 6u);
    EXPECT_EQ(h->fields[1].decimals, 2u);
    box_.Get<decltype(&XCloseTable)>("XCloseTable")(h);
}

// A protected table opened through the engine: the password value travels in
// word 2 of the open parameter block to the plug-in's check.
TEST_F(ThroughEngine, AProtectedTableOpensWithThePasswordInTheParameterBlock) {
    TempFolder folder;
    FieldDescriptor fields[1] = {};
    fields[0] = FieldDescriptor{1, 10, 0, "NAME", 0, 0, 0, 0, 0};
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    auto create = box_.Get<decltype(&XCreateTable)>("XCreateTable");
    ASSERT_EQ(create(box_.TypeIndex(1), 0, folder.File("locked.dbf").c_str(), 1, reinterpret_cast<SlotWord>(fields),
                     &h, &block), 0);
    // RTLD_NOLOAD yields a handle only if the plug-in is already loaded, so the password is set in
    // the very copy the engine uses and which knows this table handle. The dlclose below gives
    // back just this extra reference.
    void* plugin = dlopen((box_.folder() + "/vellomar/lqdbf.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plugin, nullptr);
    using SetPasswordFn = int (*)(TableHandle*, SlotWord, const uint8_t*, SlotWord);
    auto setPassword = reinterpret_cast<SetPasswordFn>(dlsym(plugin, "SetPassword"));
    ASSERT_NE(setPassword, nullptr);
    // The stored form of "KEY": length, then the upper-cased characters masked.
    std::array<uint8_t, 17> key{};
    key[0] = 3;
    // Each character is XORed with 0x5A, so 'K' (0x4B) becomes 0x11. The rest of the 17 bytes
    // stays zero.
    for (int i = 0; i < 3; ++i) key[1 + i] = static_cast<uint8_t>("KEY"[i] ^ 0x5A);
    ASSERT_EQ(setPassword(h, 2, key.data(), 0), 0);
    dlclose(plugin);
    auto close = box_.Get<decltype(&XCloseTable)>("XCloseTable");
    ASSERT_EQ(close(h), 0);
    // Byte 15 of the header marks the protection. It is read after the close, once the driver has
    // finished with the file.
    EXPECT_EQ(folder.Read("locked.dbf")[15], 'L');

    auto open = box_.Get<decltype(&XOpenTable)>("XOpenTable");
    OpenParameterBlock withKey{};
    // The word carries a pointer and not a copy, so key has to stay alive during the open call.
    withKey.words[2] = reinterpret_cast<SlotWord>(key.data());
    ASSERT_EQ(open(box_.TypeIndex(1), 0, folder.File("locked.dbf").c_str(), &h, &withKey), 0);
    EXPECT_EQ(WalkRows(box_, h), std::vector<std::string>{});
    ASSERT_EQ(close(h), 0);
}

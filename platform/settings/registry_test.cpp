/*
 * Exercises the registry calls from the public API down to the text files they produce. The
 * fixture's helpers create keys and move texts in and out with the sizes the API expects,
 * terminating NUL included. The tests cover value kinds, escaping, error codes, buffer sizes,
 * enumeration order, deletion, the classes root and damaged input. Several also read the tree file
 * itself or pre-fill it, so a change of the line format shows up here as well as a change of
 * behaviour.
 */
#include <cstring>
#include <vector>

#include "platform/win_error.h"
#include "platform/win_registry.h"
#include "settings_fixture.h"

namespace {

using namespace std::string_literals;

// Adds registry helpers to the settings fixture. Create hands back an open handle that the test
// must close.
class RegistryTest : public SettingsTest {
protected:
    HKEY Create(HKEY root, const char* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(root, path, &key), ERROR_SUCCESS);
        return key;
    }
    // Returns void because ASSERT_EQ leaves the function with a plain return. The size passed is
    // the text length plus one, so "hello" is stored with size 6.
    void SetText(HKEY key, const char* name, const char* text)
    {
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS);
    }
    // Turns a failed query into "<missing>", so tests can compare absence like a text. On success
    // it also checks that the type is REG_SZ and that the reported size counts the NUL.
    std::string QueryText(HKEY key, const char* name)
    {
        char buffer[256] = {};
        DWORD size = sizeof buffer, type = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
            return "<missing>";
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, std::strlen(buffer) + 1);
        return buffer;
    }
};

TEST_F(RegistryTest, ValuesOfEachKindRoundTripAndLandInTheUserFile)
{
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
        const char* line;
    };
    // The explicit lengths matter: 12 takes in the NUL after the 11 characters of "hello world",
    // and 4 keeps the zero bytes of the number. Bytes 50 00 00 00 are little-endian 0x50, hence
    // dword:0x00000050 in the file. The empty name stands for the key's default value, written as
    // @.
    const std::vector<Case> cases = {
        {"Text", REG_SZ, std::string("hello world", 12), "\"Text\"=sz:hello world"},
        {"Number", REG_DWORD, std::string("\x50\0\0\0", 4), "\"Number\"=dword:0x00000050"},
        {"Bytes", REG_BINARY, std::string("\x01\x02\xff", 3), "\"Bytes\"=hex:01,02,ff"},
        {"Empty", REG_BINARY, std::string(), "\"Empty\"=hex:"},
        {"", REG_SZ, std::string("dflt", 5), "@=sz:dflt"},
    };
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Quarn\\Test");
    for (const auto& c : cases) {
        ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);

    // Opening with different letter case must reach the same key, while the file keeps the
    // spelling used at creation.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\QUARN\\test", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const auto& c : cases) {
        BYTE buffer[64] = {};
        DWORD size = sizeof buffer, type = 0;
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), c.data) << c.name;
    }
    RegCloseKey(key);

    const auto file = ReadFile("registry-user.ini");
    EXPECT_NE(file.find("[Software\\Quarn\\Test]\n"), std::string::npos) << file;
    for (const auto& c : cases)
        EXPECT_NE(file.find(std::string(c.line) + "\n"), std::string::npos) << c.line << "\n" << file;
    // Writes under HKEY_CURRENT_USER must not spill into the machine tree.
    EXPECT_TRUE(ReadFile("registry-machine.ini").empty());
}

TEST_F(RegistryTest, AwkwardTextsAndNamesSurviveTheFile)
{
    // Each pair holds characters that the line format itself uses or could lose: an equals sign,
    // quotes, backslashes, line breaks, outer spaces, brackets, a semicolon and bytes above 0x7F.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a=b", "line1\nline2\r"},
        {"quote\"d", "back\\slash \"quoted\""},
        {" padded ", "  leading and trailing  "},
        {"[section]", ";not a comment"},
        {"accents \xE9\xC4", "caf\xE9 \xC4pfel \x80 \x81 \x9F"},
    };
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Odd");
    for (const auto& [name, text] : cases)
        SetText(key, name.c_str(), text.c_str());
    RegCloseKey(key);

    // A fresh process reads what is on disk, not this process's cache.
    EXPECT_TRUE(InChild([&] {
        HKEY child = nullptr;
        if (RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Odd", &child) != ERROR_SUCCESS)
            return false;
        for (const auto& [name, text] : cases) {
            char buffer[128] = {};
            DWORD size = sizeof buffer;
            if (RegQueryValueExA(child, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
                    ERROR_SUCCESS ||
                text != buffer)
                return false;
        }
        return true;
    }));
    const auto file = ReadFile("registry-user.ini");
    // The file holds UTF-8 while the API takes code page 1252 bytes. E9 becomes C3 A9, C4 becomes
    // C3 84 and 80, the euro sign, becomes E2 82 AC. Byte 81 has no character in that code page,
    // so it is written as the escape \x81.
    EXPECT_NE(file.find("caf\xC3\xA9 \xC3\x84pfel \xE2\x82\xAC \\x81"), std::string::npos) << file;
}

TEST_F(RegistryTest, MissingThingsAndBadHandlesGiveTheirCodes)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nowhere", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the null handle as it was.
    EXPECT_EQ(key, nullptr);
    key = Create(HKEY_CURRENT_USER, "Software\\Here");
    DWORD size = 4;
    BYTE data[4];
    EXPECT_EQ(RegQueryValueExA(key, "absent", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(key, "absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The first close removed the id from the open handles, so a second close and a later query
    // both report an invalid handle.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    const DWORD four = 4;
    HKEY other = Create(HKEY_CURRENT_USER, "Software\\Here");
    // A REG_DWORD must come with four bytes; a size of 2 is refused.
    EXPECT_EQ(RegSetValueExA(other, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&four), 2),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(other);
}

TEST_F(RegistryTest, SmallBuffersGetMoreDataWithTheNeededSize)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Sizes");
    SetText(key, "Greeting", "hello");
    // The buffer starts filled with x and without an early NUL, so the later comparison with
    // "hello" depends on the query having written the terminator.
    char buffer[8] = "xxxxxxx";
    DWORD size = 3, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Greeting", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    // "hello" needs 5 characters plus the NUL, so 6 is reported both when 3 bytes are too few and
    // when a null buffer merely asks for the size.
    EXPECT_EQ(size, 6u);
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Greeting", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    size = 6;
    EXPECT_EQ(RegQueryValueExA(key, "Greeting", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "hello");

    // "Greeting" needs 9 bytes with its NUL, so a name buffer of 4 fails first. The second call
    // gives the name enough room and only the data, 2 bytes against 6, is too small.
    DWORD nameSize = 4, dataSize = sizeof buffer;
    EXPECT_EQ(RegEnumValueA(key, 0, buffer, &nameSize, nullptr, &type, nullptr, &dataSize), ERROR_MORE_DATA);
    char name[16];
    nameSize = sizeof name;
    dataSize = 2;
    BYTE data[8];
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 6u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, SubkeysEnumerateInNameOrderAndValuesInStoredOrder)
{
    HKEY parent = Create(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Vorlo");
    // "Alpha\deeper" makes Alpha exist as a parent without a section of its own. Creating "ALPHA"
    // afterwards must open that same key, so the list below shows it once, in its first spelling.
    for (const char* name : {"beta", "Alpha\\deeper", "gamma", "ALPHA"})
        RegCloseKey(Create(parent, name));
    char name[32];
    std::vector<std::string> seen;
    DWORD index = 0;
    for (; RegEnumKeyA(parent, index, name, sizeof name) == ERROR_SUCCESS; ++index)
        seen.emplace_back(name);
    EXPECT_EQ(seen, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(RegEnumKeyA(parent, index, name, sizeof name), ERROR_NO_MORE_ITEMS);
    // Index 2 is "gamma", which needs 6 bytes with its NUL, so a buffer of 5 is too small.
    EXPECT_EQ(RegEnumKeyA(parent, 2, name, 5), ERROR_MORE_DATA);
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(parent, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // RegEnumKeyExA reports the name length without the NUL, 4 for "beta", unlike the data sizes
    // of value queries.
    EXPECT_EQ(size, 4u);

    for (const char* value : {"zeta", "alpha", "mid"})
        SetText(parent, value, value);
    seen.clear();
    DWORD nameSize = sizeof name;
    // The call overwrites nameSize with the length of the name returned, so it is reset to the
    // full buffer size before each round.
    for (index = 0; RegEnumValueA(parent, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) ==
                    ERROR_SUCCESS;
         ++index, nameSize = sizeof name)
        seen.emplace_back(name);
    EXPECT_EQ(seen, (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(RegEnumValueA(parent, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeysAndStaleHandlesReportIt)
{
    HKEY deep = Create(HKEY_CURRENT_USER, "Software\\Gone\\Sub\\Deeper");
    SetText(deep, "v", "1");
    HKEY sibling = Create(HKEY_CURRENT_USER, "Software\\Kept");
    SetText(sibling, "v", "2");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\gone"), ERROR_SUCCESS);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Gone\\Sub", &key), ERROR_FILE_NOT_FOUND);
    // The handle to the deleted key is still open, but writing through it must report
    // ERROR_KEY_DELETED instead of bringing the key back.
    EXPECT_EQ(RegSetValueExA(deep, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("3"), 2), ERROR_KEY_DELETED);
    // The sibling shares the parent "Software" and must survive the deletion with its value.
    EXPECT_EQ(QueryText(sibling, "v"), "2");
    EXPECT_EQ(RegDeleteValueA(sibling, "V"), ERROR_SUCCESS);
    EXPECT_EQ(QueryText(sibling, "v"), "<missing>");
    RegCloseKey(deep);
    RegCloseKey(sibling);
}

TEST_F(RegistryTest, DefaultValuesThroughTheOlderCallsAndClassesRoot)
{
    // The older call passes the text with size 0 and the full string is still stored. It becomes
    // the default value of the key, which is created on the way.
    EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".qdb", REG_SZ, "Vellomar.Database", 0), ERROR_SUCCESS);
    char buffer[64];
    LONG size = sizeof buffer;
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".QDB", buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "Vellomar.Database");
    // 17 characters plus the NUL.
    EXPECT_EQ(size, 18);
    HKEY key = nullptr;
    // The same key is reachable through HKEY_LOCAL_MACHINE, because the classes root is a view of
    // Software\Classes in the machine tree.
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qdb", &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryText(key, nullptr), "Vellomar.Database");
    RegCloseKey(key);

    // A key without a default value answers an empty text.
    RegCloseKey(Create(HKEY_CLASSES_ROOT, "Empty"));
    // The previous query left 18 in size, so the full capacity has to be set again.
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "Empty", buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "Absent", buffer, &size), ERROR_FILE_NOT_FOUND);

    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Empty", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    // The key was created a few lines above, so the call must report it as opened and not as new.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);
}

TEST_F(RegistryTest, CorruptTreeFileGivesNothingAndCanBeWrittenAgain)
{
    // The s suffix builds a std::string with its full length; as a plain C string this text would
    // end at its leading NUL byte. The lines include an unclosed header, bad digits, an unknown
    // escape, an unclosed name and an unknown kind.
    WriteFile("registry-user.ini", "\x00\xff\xfe garbage\n[Software\\Bad\n\"a\"=dword:zz\n\"b\"=sz:\\q\n"
                                               "\"c=sz:x\n\"d\"=hex:1,2\n\"e\"=nokind\n[]\n=\n"s);
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Bad");
    for (const char* name : {"a", "b", "c", "d", "e"})
        EXPECT_EQ(QueryText(key, name), "<missing>") << name;
    // Damaged content must not block later writes to the same key.
    SetText(key, "good", "fine");
    EXPECT_EQ(QueryText(key, "good"), "fine");
    RegCloseKey(key);
}

}  // namespace

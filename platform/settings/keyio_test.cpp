/*
 * Tests the settings store through its public C functions: defaults, version order, INI fallback,
 * enumeration, and use from several processes. Each fixture test gets a store opened for Quarn and
 * Vellomar with versions 99.0 and then 97.0 and VELLOMAR.INI behind them. Values are planted
 * through the store, in settings files, or straight into the registry tree with SetRegistryText,
 * which bypasses the version choice; reads then go back through the store. The base SetUp runs
 * before the store is opened and the base TearDown after it is closed.
 */
#include <cstring>
#include <string>
#include <vector>

#include "platform/keyio.h"
#include "platform/win_profile.h"
#include "platform/win_registry.h"
#include "settings_fixture.h"

namespace {

using namespace std::string_literals;

// Each item ends with \0 and the literal's own terminator adds the empty item that closes the
// list.
constexpr char kVersions[] = "99.0\0" "97.0\0";
constexpr char kApplication[] = "Vellomar\0";

class KeyIoTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        store_ = KeyIoOpen("Quarn", 0, kApplication, kVersions, "VELLOMAR.INI");
        ASSERT_NE(store_, 0u);
    }
    void TearDown() override
    {
        KeyIoClose(store_);
        SettingsTest::TearDown();
    }
    std::string ReadText(HKEYIO store, const char* path, const char* name, const char* fallback = "default")
    {
        char buffer[64];
        const DWORD length = KeyIoReadString(store, HKEY_CURRENT_USER, path, name, fallback, buffer, sizeof buffer);
        EXPECT_EQ(length, std::strlen(buffer));
        return buffer;
    }
    // The + 1 stores the terminator too. ASSERT in this helper leaves only the helper, so after a
    // failure the calling test runs on.
    static void SetRegistryText(HKEY root, const char* path, const char* name, const char* text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(root, path, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    HKEYIO store_ = 0;
};

TEST_F(KeyIoTest, ReadsGiveDefaultsUntilWrittenThenTheWrittenValues)
{
    EXPECT_EQ(ReadText(store_, "General", "sParadoxUserName"), "default");
    EXPECT_EQ(KeyIoReadNumber(store_, HKEY_CURRENT_USER, "General", "idBaseShareDatabases", 1), 1u);
    ASSERT_TRUE(KeyIoWriteString(store_, HKEY_CURRENT_USER, "General", "sParadoxUserName", "anna"));
    ASSERT_TRUE(KeyIoWriteNumber(store_, HKEY_CURRENT_USER, "General", "idBaseShareDatabases", 0));
    // An empty path and, below, a null one both mean the version key itself. The number has just
    // its top bit set, so it would show a sign or range error.
    ASSERT_TRUE(KeyIoWriteNumber(store_, HKEY_CURRENT_USER, "", "Position", 0x80000000u));
    EXPECT_EQ(ReadText(store_, "general", "SPARADOXUSERNAME"), "anna");
    EXPECT_EQ(KeyIoReadNumber(store_, HKEY_CURRENT_USER, "General", "idBaseShareDatabases", 1), 0u);
    EXPECT_EQ(KeyIoReadNumber(store_, HKEY_CURRENT_USER, nullptr, "Position", 0), 0x80000000u);

    // Three bytes hold "an" and the terminator; the result counts the 2 characters placed, not the
    // 4 of "anna".
    char buffer[3];
    EXPECT_EQ(KeyIoReadString(store_, HKEY_CURRENT_USER, "General", "sParadoxUserName", "", buffer, sizeof buffer),
              2u);
    EXPECT_STREQ(buffer, "an");
    EXPECT_EQ(KeyIoReadString(store_, HKEY_CURRENT_USER, "General", "absent", "", buffer, sizeof buffer), 0u);

    // The file shows where the writes landed: under 99.0, the first version, with the number as
    // eight hex digits.
    const auto file = ReadFile("registry-user.ini");
    EXPECT_NE(file.find("[Software\\Quarn\\Vellomar\\99.0\\General]"), std::string::npos) << file;
    EXPECT_NE(file.find("\"idBaseShareDatabases\"=dword:0x00000000"), std::string::npos) << file;
}

TEST_F(KeyIoTest, HandleZeroGivesDefaultsAndIgnoresWrites)
{
    // The value is planted where store_ would find it, so "default" from handle 0 proves that no
    // key was searched.
    SetRegistryText(HKEY_CURRENT_USER, "Software\\Quarn\\Vellomar\\99.0\\General", "name", "stored");
    EXPECT_EQ(ReadText(0, "General", "name"), "default");
    EXPECT_FALSE(KeyIoWriteString(0, HKEY_CURRENT_USER, "General", "other", "x"));
    EXPECT_FALSE(KeyIoWriteNumber(0, HKEY_CURRENT_USER, "General", "number", 5));
    EXPECT_EQ(KeyIoReadNumber(0, HKEY_CURRENT_USER, "General", "number", 7), 7u);
    EXPECT_EQ(ReadText(store_, "General", "other"), "default");
    char name[20];
    EXPECT_FALSE(KeyIoEnumSubKey(0, HKEY_CURRENT_USER, 0, "", name, sizeof name));
    DWORD size = sizeof name;
    EXPECT_LT(EnumKeyString(0, HKEY_CURRENT_USER, 0, name, &size, name, &size, "General"), 0);
    // A closed handle behaves the same.
    const HKEYIO closed = KeyIoOpen("Quarn", 0, kApplication, nullptr, nullptr);
    KeyIoClose(closed);
    EXPECT_FALSE(KeyIoWriteString(closed, HKEY_CURRENT_USER, "General", "other", "x"));
    EXPECT_EQ(KeyIoOpen(nullptr, 0, kApplication, nullptr, nullptr), 0u);
    EXPECT_EQ(KeyIoOpen("Quarn", 0, "\0", nullptr, nullptr), 0u);
}

TEST_F(KeyIoTest, OlderVersionAnswersWhatTheNewerLacks)
{
    // Old exists under 97.0 alone, Both under the two versions, so one read has to fall back and
    // the other has to stop at 99.0.
    SetRegistryText(HKEY_CURRENT_USER, "Software\\Quarn\\Vellomar\\97.0\\General", "Old", "from 97");
    SetRegistryText(HKEY_CURRENT_USER, "Software\\Quarn\\Vellomar\\97.0\\General", "Both", "from 97");
    SetRegistryText(HKEY_CURRENT_USER, "Software\\Quarn\\Vellomar\\99.0\\General", "Both", "from 99");
    EXPECT_EQ(ReadText(store_, "General", "Old"), "from 97");
    EXPECT_EQ(ReadText(store_, "General", "Both"), "from 99");
    // A store of the newer version alone does not look further.
    const HKEYIO only99 = KeyIoOpen("Quarn", 0, kApplication, "99.0\0", "VELLOMAR.INI");
    EXPECT_EQ(ReadText(only99, "General", "Old"), "default");
    KeyIoClose(only99);
    // Writes go to the first version.
    ASSERT_TRUE(KeyIoWriteString(store_, HKEY_CURRENT_USER, "General", "Old", "now 99"));
    EXPECT_EQ(ReadText(store_, "General", "Old"), "now 99");
    // The 97.0 key is read directly, because through the store 99.0 now answers first. It must
    // still hold the old text.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Quarn\\Vellomar\\97.0\\General", &key), ERROR_SUCCESS);
    char buffer[16];
    DWORD size = sizeof buffer;
    RegQueryValueExA(key, "Old", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    EXPECT_STREQ(buffer, "from 97");
    RegCloseKey(key);
}

TEST_F(KeyIoTest, IniFileAnswersWhatTheRegistryLacks)
{
    // INI sections carry the last path part: Tools\Editor reads [Editor] and the empty path
    // [General]. Position is text here and is turned into the number 12.
    WriteFile("VELLOMAR.INI", "[General]\nsParadoxUserName=bob\nPosition=12\n[Editor]\nFont=Arial\nBoth=ini\n");
    SetRegistryText(HKEY_CURRENT_USER, "Software\\Quarn\\Vellomar\\99.0\\Tools\\Editor", "Both", "registry");
    EXPECT_EQ(ReadText(store_, "General", "sParadoxUserName"), "bob");
    EXPECT_EQ(KeyIoReadNumber(store_, HKEY_CURRENT_USER, "", "Position", 0), 12u);
    EXPECT_EQ(ReadText(store_, "Tools\\Editor", "Font"), "Arial");
    EXPECT_EQ(ReadText(store_, "Tools\\Editor", "Both"), "registry");
    EXPECT_EQ(ReadText(store_, "General", "absent"), "default");
}

TEST_F(KeyIoTest, SubkeysAndVersionedValuesOfAnotherProduct)
{
    // The versions are created out of order and must be listed as 97.0, 98.0, abc. The full
    // Software path takes the store to a product other than its own.
    for (const char* version : {"97.0", "abc", "98.0"})
        SetRegistryText(HKEY_LOCAL_MACHINE, (std::string("Software\\Quarn\\Vorlo\\") + version).c_str(), "Path",
                        (std::string("C:\\Vorlo") + version + "\\vorlo.exe").c_str());
    SetRegistryText(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Vorlo\\98.0", "Program", "second.exe");
    std::vector<std::string> names;
    char name[20];
    for (DWORD i = 0; KeyIoEnumSubKey(store_, HKEY_LOCAL_MACHINE, i, "Software\\Quarn\\Vorlo", name, 20); ++i)
        names.emplace_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"97.0", "98.0", "abc"}));

    char path[260];
    EXPECT_EQ(KeyIoReadVersionedValue(store_, HKEY_LOCAL_MACHINE, "Software\\Quarn\\Vorlo", "98.0", "Path",
                                      "Program", path, sizeof path),
              std::strlen("C:\\Vorlo98.0\\vorlo.exe"));
    EXPECT_STREQ(path, "C:\\Vorlo98.0\\vorlo.exe");
    EXPECT_GT(KeyIoReadVersionedValue(store_, HKEY_LOCAL_MACHINE, "Software\\Quarn\\Vorlo", "98.0", "Missing",
                                      "Program", path, sizeof path),
              0u);
    EXPECT_STREQ(path, "second.exe");
    // There is no version 1.0, and the text left by the call before must be cleared.
    EXPECT_EQ(KeyIoReadVersionedValue(store_, HKEY_LOCAL_MACHINE, "Software\\Quarn\\Vorlo", "1.0", "Path",
                                      "Program", path, sizeof path),
              0u);
    EXPECT_STREQ(path, "");
}

TEST_F(KeyIoTest, ValueEnumerationSkipsOtherKindsAndEndsBelowZero)
{
    // The values keep the order of writing: File1 at index 0, Count at 1, File2 at 2, and index 3
    // is past the end.
    ASSERT_TRUE(KeyIoWriteString(store_, HKEY_CURRENT_USER, "Recent", "File1", "a.qdb"));
    ASSERT_TRUE(KeyIoWriteNumber(store_, HKEY_CURRENT_USER, "Recent", "Count", 2));
    ASSERT_TRUE(KeyIoWriteString(store_, HKEY_CURRENT_USER, "Recent", "File2", "b.qdb"));
    std::vector<LONG> textResults, numberResults;
    std::vector<std::string> texts;
    DWORD number = 0;
    for (DWORD i = 0; i < 4; ++i) {
        char name[261], data[261];
        // Both sizes are set anew in each round, because a successful call replaces them with the
        // lengths placed.
        DWORD nameSize = sizeof name, dataSize = sizeof data;
        const LONG result = EnumKeyString(store_, HKEY_CURRENT_USER, i, name, &nameSize, data, &dataSize, "Recent");
        textResults.push_back(result > 0 ? 1 : result < 0 ? -1 : 0);
        if (result > 0) {
            texts.push_back(std::string(name) + "=" + data);
            EXPECT_EQ(nameSize, std::strlen(name));
            EXPECT_EQ(dataSize, std::strlen(data));
        }
        nameSize = 260;
        const LONG numeric = EnumKeyDWord(store_, HKEY_CURRENT_USER, i, name, &nameSize, &number, "Recent");
        numberResults.push_back(numeric > 0 ? 1 : numeric < 0 ? -1 : 0);
        if (numeric > 0) {
            EXPECT_STREQ(name, "Count");
        }
    }
    EXPECT_EQ(textResults, (std::vector<LONG>{1, 0, 1, -1}));
    EXPECT_EQ(numberResults, (std::vector<LONG>{0, 1, 0, -1}));
    EXPECT_EQ(texts, (std::vector<std::string>{"File1=a.qdb", "File2=b.qdb"}));
    EXPECT_EQ(number, 2u);
}

TEST_F(KeyIoTest, SharedComponentPathFromTheMachineTreeElseTheLibraryFolder)
{
    char path[260];
    ASSERT_GT(GetSharedComponentPath(12, path, sizeof path), 0u);
    const std::string fallback = path;
    EXPECT_TRUE(fallback.ends_with("/lib/vellomar")) << fallback;
    SetRegistryText(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Components\\12", "Path", "/opt/shared/chart");
    EXPECT_EQ(GetSharedComponentPath(12, path, sizeof path), 17u);
    EXPECT_STREQ(path, "/opt/shared/chart");
    // Index 13 has no value of its own, so the entry for 12 must not answer for it.
    GetSharedComponentPath(13, path, sizeof path);
    EXPECT_EQ(path, fallback);
}

TEST_F(KeyIoTest, WritesAreSeenAcrossProcesses)
{
    ASSERT_TRUE(KeyIoWriteString(store_, HKEY_CURRENT_USER, "General", "Parent", "p1"));
    EXPECT_EQ(ReadText(store_, "General", "Parent"), "p1");  // now cached in this process
    // The child changes Parent to p2 behind this process's back, so the reads after it fail if the
    // cached p1 is served without checking the file. The child reads p1 first, so its own write
    // also follows a read.
    EXPECT_TRUE(InChild([&] {
        char buffer[16];
        KeyIoReadString(store_, HKEY_CURRENT_USER, "General", "Parent", "", buffer, sizeof buffer);
        return std::string(buffer) == "p1" &&
               KeyIoWriteString(store_, HKEY_CURRENT_USER, "General", "Child", "c1") &&
               KeyIoWriteString(store_, HKEY_CURRENT_USER, "General", "Parent", "p2");
    }));
    EXPECT_EQ(ReadText(store_, "General", "Child"), "c1");
    EXPECT_EQ(ReadText(store_, "General", "Parent"), "p2");
}

TEST_F(KeyIoTest, ConcurrentWritersFromManyProcessesLoseNothing)
{
    // Six children times fifteen writes make 90 names in each of two files. Every write has to
    // keep what other processes stored meanwhile; a lost update shows up as a missing name.
    constexpr int kChildren = 6;
    constexpr int kWrites = 15;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = fork();
        if (pid == 0) {
            bool ok = true;
            for (int w = 0; w < kWrites; ++w) {
                const auto name = "c" + std::to_string(c) + "w" + std::to_string(w);
                // The call stands left of &&, so a failed write does not skip the later ones.
                ok = KeyIoWriteNumber(store_, HKEY_CURRENT_USER, "Shared", name.c_str(), static_cast<DWORD>(w)) &&
                     ok;
                ok = WritePrivateProfileStringA("Shared", name.c_str(), "x", "SHARED.INI") && ok;
            }
            // _exit ends the child without running the parent's inherited cleanup or the rest of
            // the test run.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int c = 0; c < kChildren; ++c) {
        for (int w = 0; w < kWrites; ++w) {
            const auto name = "c" + std::to_string(c) + "w" + std::to_string(w);
            // 999 lies outside the written range of 0 to 14, so a lost value cannot pass for a
            // stored one.
            EXPECT_EQ(KeyIoReadNumber(store_, HKEY_CURRENT_USER, "Shared", name.c_str(), 999),
                      static_cast<DWORD>(w))
                << name;
            char buffer[4];
            GetPrivateProfileStringA("Shared", name.c_str(), "", buffer, sizeof buffer, "SHARED.INI");
            EXPECT_STREQ(buffer, "x") << name;
        }
    }
    // No temporary files are left behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename().string().find(".ini."), std::string::npos) << entry.path();
}

TEST_F(KeyIoTest, CorruptSettingsFilesGiveDefaults)
{
    // The s suffix builds the string with its full length; as a plain char pointer the text would
    // end at the embedded null.
    const std::string garbage = "\x01\x02\xff\xfe\0[Software\\Quarn\\Vellomar\\99.0\\General]\n\"n\"=dword:\n"
                              "\"s\"=sz:\\\n\"t\"=hex(zz):00\n\xc3\x28 [\n"s;
    WriteFile("registry-user.ini", garbage);
    // The INI file is corrupt too, so the fallback after the registry is also put to the test.
    WriteFile("VELLOMAR.INI", garbage);
    EXPECT_EQ(ReadText(store_, "General", "s"), "default");
    EXPECT_EQ(KeyIoReadNumber(store_, HKEY_CURRENT_USER, "General", "n", 3), 3u);
    EXPECT_EQ(KeyIoReadNumber(store_, HKEY_CURRENT_USER, "General", "t", 4), 4u);
    ASSERT_TRUE(KeyIoWriteString(store_, HKEY_CURRENT_USER, "General", "s", "repaired"));
    EXPECT_EQ(ReadText(store_, "General", "s"), "repaired");
}

}  // namespace

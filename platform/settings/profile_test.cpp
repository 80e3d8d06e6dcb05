/*
 * Drives the INI profile functions through their public Win32 interface and checks both what they
 * return and the exact bytes they leave on disk. The fixture supplies the folder and the helpers
 * that read and write files in it; each test first writes its own input, either raw or through the
 * API. Get and Items turn the caller-buffer results into values that can be compared. The provider
 * test also registers process-wide callbacks, which it has to remove again before it ends.
 */
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/profile_defaults.h"
#include "platform/win_profile.h"
#include "settings_fixture.h"

namespace {

using namespace std::string_literals;

class ProfileTest : public SettingsTest {
protected:
    // Checks on each call that the returned count leaves out the closing NUL. Values must stay
    // below 256 characters, or they come back cut.
    std::string Get(const char* section, const char* key, const char* fallback = "", const char* file = "TEST.INI")
    {
        char buffer[256];
        const DWORD length = GetPrivateProfileStringA(section, key, fallback, buffer, sizeof buffer, file);
        EXPECT_EQ(length, std::strlen(buffer));
        return buffer;
    }
    // A double-NUL list as its items.
    static std::vector<std::string> Items(const char* list)
    {
        std::vector<std::string> items;
        // Each step passes one text and its NUL; the empty text made by the second NUL ends the
        // loop.
        for (const char* p = list; *p; p += std::strlen(p) + 1)
            items.emplace_back(p);
        return items;
    }
};

TEST_F(ProfileTest, WrittenValuesReadBackIgnoringCaseAndDefaultsStandInOtherwise)
{
    // The file does not exist yet, so the default answers, without its trailing blanks.
    EXPECT_EQ(Get("Main", "Name", "fallback  "), "fallback");
    ASSERT_TRUE(WritePrivateProfileStringA("Main", "Name", "value", "TEST.INI"));
    // Section and file are spelled differently on purpose: the entry must join the existing [Main]
    // instead of starting a second section or file.
    ASSERT_TRUE(WritePrivateProfileStringA("main", "Other", "two", "test.ini"));
    EXPECT_EQ(Get("MAIN", "NAME"), "value");
    EXPECT_EQ(Get("Main", "other"), "two");
    EXPECT_EQ(Get("Main", "absent", nullptr), "");
    EXPECT_EQ(ReadFile("TEST.INI"), "[Main]\nName=value\nOther=two\n");
    ASSERT_TRUE(WritePrivateProfileStringA("MAIN", "NAME", "changed", "TEST.INI"));
    // A replaced entry keeps its place and the spelling of its key; only the value changes.
    EXPECT_EQ(ReadFile("TEST.INI"), "[Main]\nName=changed\nOther=two\n");
}

TEST_F(ProfileTest, ReadingTrimsAndUnquotesLikeTheDesktop)
{
    // Covers blanks around key and value, both kinds of quotes, a line without '=' and a comment
    // that looks like an entry.
    WriteFile("TEST.INI", "[S]\n  spaced  =  some value  \nq=\"quoted \"\ns='single'\nbare\n;c=comment\n");
    EXPECT_EQ(Get("S", "spaced"), "some value");
    // The blank inside the quotes stays, since trimming happens before the quotes come off.
    EXPECT_EQ(Get("S", "q"), "quoted ");
    EXPECT_EQ(Get("S", "s"), "single");
    // The leading semicolon makes the line a comment, so there is no key "c".
    EXPECT_EQ(Get("S", "c", "d"), "d");
}

TEST_F(ProfileTest, TruncatedTextsAndListsFollowTheWin32Counts)
{
    WritePrivateProfileStringA("First", "Key", "abcdefgh", "TEST.INI");
    WritePrivateProfileStringA("Second", "k2", "v", "TEST.INI");
    WritePrivateProfileStringA("Third", "k3", "v", "TEST.INI");
    char buffer[64];
    // Five characters hold four of the text and the NUL; the count is that of the copied part, not
    // of the full value.
    EXPECT_EQ(GetPrivateProfileStringA("First", "Key", "", buffer, 5, "TEST.INI"), 4u);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(GetPrivateProfileStringA("First", "Key", "", buffer, 0, "TEST.INI"), 0u);

    // Filled with 'x' so that a terminator the function failed to write cannot be mistaken for one
    // left in the buffer.
    std::memset(buffer, 'x', sizeof buffer);
    // 6 + 7 + 6 characters, each name with its NUL; the second closing NUL is not counted and sits
    // at index 19.
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, sizeof buffer, "TEST.INI"), 19u);
    EXPECT_EQ(Items(buffer), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(buffer[19], 0);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, "TEST.INI"), 19u);

    std::memset(buffer, 'x', sizeof buffer);
    // A cut list reports size - 2, here 8: "First", its NUL and "Se", followed by two NULs.
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, 10, "TEST.INI"), 8u);
    EXPECT_EQ(std::string_view(buffer, 10), std::string_view("First\0Se\0\0", 10));

    WritePrivateProfileStringA("Second", "k2b", "w", "TEST.INI");
    // "k2" and "k2b" with their NULs take 3 + 4 = 7; with values, "k2=v" and "k2b=w" take 5 + 6 =
    // 11.
    EXPECT_EQ(GetPrivateProfileStringA("second", nullptr, "", buffer, sizeof buffer, "TEST.INI"), 7u);
    EXPECT_EQ(Items(buffer), (std::vector<std::string>{"k2", "k2b"}));
    EXPECT_EQ(GetPrivateProfileSectionA("Second", buffer, sizeof buffer, "TEST.INI"), 11u);
    EXPECT_EQ(Items(buffer), (std::vector<std::string>{"k2=v", "k2b=w"}));
    // Six characters leave room for four of the list, which happens to cut right after "k2=v".
    EXPECT_EQ(GetPrivateProfileSectionA("Second", buffer, 6, "TEST.INI"), 4u);
    EXPECT_EQ(std::string_view(buffer, 6), std::string_view("k2=v\0\0", 6));
    EXPECT_EQ(GetPrivateProfileSectionA("Nowhere", buffer, sizeof buffer, "TEST.INI"), 0u);
    // Even the empty list of a missing section ends in two NULs.
    EXPECT_EQ(std::string_view(buffer, 2), std::string_view("\0\0", 2));
}

TEST_F(ProfileTest, NullKeyDeletesTheSectionAndNullTextTheEntry)
{
    // Uses CR LF line ends, a comment before the first section and a blank line between sections,
    // to show that deleting keeps all of them.
    WriteFile("TEST.INI", "; kept comment\r\n[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "x", nullptr, "TEST.INI"));
    EXPECT_EQ(Get("A", "x", "gone"), "gone");
    ASSERT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, "TEST.INI"));
    EXPECT_EQ(Get("B", "z", "gone"), "gone");
    // Untouched lines keep their bytes, line ends included.
    EXPECT_EQ(ReadFile("TEST.INI"), "; kept comment\r\n[A]\r\ny=2\r\n\r\n");
    // Three nulls ask for a flush and succeed; a null section with a key is an invalid call.
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "TEST.INI"));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", "TEST.INI"));
}

TEST_F(ProfileTest, NumbersReadLikeTheDesktop)
{
    // Covers a negative number, a text without digits, an empty value, digits followed by letters,
    // and blanks around a number.
    WriteFile("TEST.INI", "[N]\na=42\nb=-5\nc=abc\nd=\ne=12abc\nf= 7 \n");
    const std::vector<std::pair<const char*, UINT>> cases = {
        {"a", 42}, {"b", static_cast<UINT>(-5)}, {"c", 0}, {"d", 99}, {"e", 12}, {"f", 7}, {"missing", 99}};
    // Of the keys present, only the empty "d" falls back to 99; "c" is there but has no digits, so
    // it reads as 0.
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(GetPrivateProfileIntA("N", key, 99, "TEST.INI"), expected) << key;
}

TEST_F(ProfileTest, TextIsUtf8OnDiskAnd1252InTheInterface)
{
    ASSERT_TRUE(WritePrivateProfileStringA("Caf\xE9", "\xC4pfel", "Gr\xFC\xDF \x80", "QUARN.INI"));
    // The byte E9 becomes C3 A9 on disk, and 80, the euro sign in 1252, becomes E2 82 AC.
    EXPECT_EQ(ReadFile("QUARN.INI"), "[Caf\xC3\xA9]\n\xC3\x84pfel=Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\n");
    // Case is ignored for accented letters too, in section and key alike.
    EXPECT_EQ(Get("CAF\xC9", "\xE4PFEL", "", "quarn.ini"), "Gr\xFC\xDF \x80");
    // A file another program wrote in 1252 reads as it stands.
    WriteFile("OLD.INI", "[S]\nk=na\xEFve\n");
    // EF followed by "v" is not valid UTF-8, so the file can only be read as 1252.
    EXPECT_EQ(Get("S", "k", "", "OLD.INI"), "na\xEFve");
}

TEST_F(ProfileTest, FilesWithAFolderAreUsedWhereTheyAre)
{
    const std::string file = root_ + "/data/local.ini";
    std::filesystem::create_directories(root_ + "/data");
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", file.c_str()));
    EXPECT_TRUE(std::filesystem::exists(file));
    // A name with a folder must not end up in the settings folder as well.
    EXPECT_FALSE(std::filesystem::exists(Path("local.ini")));
    const std::string upper = root_ + "/data/LOCAL.INI";
    // The file name is matched ignoring case even outside the settings folder.
    EXPECT_EQ(Get("S", "k", "", upper.c_str()), "v");
    const std::string nowhere = root_ + "/missing/local.ini";
    // Writing creates a missing file but not a missing folder.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", nowhere.c_str()));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/missing"));
}

TEST_F(ProfileTest, CorruptFileGivesDefaults)
{
    // The s suffix keeps the leading NUL bytes; a plain literal would end at the first of them and
    // leave the file empty.
    WriteFile("TEST.INI", "\0\0\xff[\n[[]]\n=\n==\n[S\nk\n"s);
    EXPECT_EQ(Get("S", "absent", "d"), "d");
    EXPECT_EQ(GetPrivateProfileIntA("X", "y", 5, "TEST.INI"), 5u);
    // A damaged file must still accept new entries and give them back.
    EXPECT_TRUE(WritePrivateProfileStringA("New", "k", "v", "TEST.INI"));
    EXPECT_EQ(Get("New", "k"), "v");
}

TEST_F(ProfileTest, ComputedWinIniEntriesAnswerOnlyWhatIsNotStored)
{
    // Counts the provider's calls, to show later that a stored value keeps it from being asked.
    int asked = 0;
    platform::SetProfileDefault("Windows", "Device", [&]() -> std::optional<std::string> {
        ++asked;
        // A provider may read the profile itself without locking it up.
        char spooler[16];
        GetProfileStringA("windows", "spooler", "yes", spooler, sizeof spooler);
        return "Computed," + std::string(spooler) + ",FILE:";
    });
    // A provider may decline by returning nothing; the caller's default is then used.
    platform::SetProfileDefault("windows", "nothing", [] { return std::optional<std::string>(); });
    char buffer[64];
    // "Computed," is 9 characters, "yes" 3 and ",FILE:" 6, together 18.
    EXPECT_EQ(GetProfileStringA("WINDOWS", "device", "", buffer, sizeof buffer), 18u);
    EXPECT_STREQ(buffer, "Computed,yes,FILE:");
    EXPECT_EQ(platform::StoredProfileString("windows", "device"), std::nullopt);
    EXPECT_EQ(GetProfileStringA("windows", "nothing", "fallback", buffer, sizeof buffer), 8u);
    EXPECT_STREQ(buffer, "fallback");
    // Only WIN.INI has computed entries.
    EXPECT_EQ(Get("windows", "device", "other file"), "other file");
    // A snapshot rather than a fixed number, so the test does not depend on how often one read
    // asks the provider.
    const int askedBeforeWrite = asked;

    ASSERT_TRUE(WriteProfileStringA("windows", "device", "Stored,winspool,LPT1:"));
    GetProfileStringA("windows", "device", "", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Stored,winspool,LPT1:");
    EXPECT_EQ(platform::StoredProfileString("windows", "DEVICE"), "Stored,winspool,LPT1:");
    EXPECT_EQ(asked, askedBeforeWrite);
    EXPECT_EQ(ReadFile("WIN.INI"), "[windows]\ndevice=Stored,winspool,LPT1:\n");

    // Removed providers answer no more.
    ASSERT_TRUE(WriteProfileStringA("windows", "device", nullptr));
    // Needed for later tests too: the provider holds a reference to the local `asked`, which is
    // gone once this test returns.
    platform::SetProfileDefault("windows", "device", nullptr);
    platform::SetProfileDefault("windows", "nothing", nullptr);
    EXPECT_EQ(GetProfileStringA("windows", "device", "none", buffer, sizeof buffer), 4u);
    EXPECT_EQ(asked, askedBeforeWrite);
}

}  // namespace

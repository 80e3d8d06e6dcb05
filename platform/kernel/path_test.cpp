/*
 * Exercises wildcard matching, the lookup of host paths and the two Win32 path-name calls.
 * Matching is tested on plain strings, while the other tests share a fixture that puts a few
 * mixed-case names in a temporary folder. The path-name tests also change the process's current
 * folder, so they save it first and set it back as their last step.
 */
#include "platform/paths.h"

#include "file_test_support.h"
#include "platform/text_edge.h"

namespace {

TEST(WildcardMatchTest, Patterns)
{
    struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"lq*.dll", "LQDBF.DLL", true},   {"lq*.dll", "lq.dll", true},      {"lq*.dll", "lqdbf.dlx", false},
        {"*.DBF", "data.dbf", true},      {"*.DBF", "data.dbf.bak", false}, {"?.dbf", "x.DBF", true},
        {"?.dbf", "xy.dbf", false},       {"*", "", true},                  {"*a*b*", "xxaYYbzz", true},
        {"*a*b", "xxaYYbzz", false},      {"a?c", "abc", true},             {"a?c", "ac", false},
        {"\xE9t\xE9*", "\xC9T\xC9.dbf", true},  // 1252 letters fold too
        {"\x9A*", "\x8A", true},          {"*.x??", "T.X00", true},         {"*.x??", "T.X0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

// The names on disk mix upper and lower case, so a request in another case succeeds only through
// the folder scan.
class HostPathTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::filesystem::create_directory(Path("Sub"));
        WriteText("DATA.dbf", "");
        WriteText("Sub/Inner.TXT", "");
        WriteText("\xC3\xA9t\xC3\xA9.dbf", "");  // "été.dbf" on disk (UTF-8)
    }
    std::string Host(const std::string& systemPath)
    {
        std::string host;
        EXPECT_TRUE(platform::HostPath(systemPath.c_str(), host)) << systemPath;
        return host;
    }
};

// An empty component disappears but "." stays, since HostPath resolves case and does not tidy the
// path. After the first missing folder the remaining names keep the case they were given.
TEST_F(HostPathTest, FallsBackToCaseInsensitiveMatches)
{
    struct {
        std::string given, expected;
    } cases[] = {
        {dir_ + "/DATA.dbf", dir_ + "/DATA.dbf"},
        {dir_ + "/data.DBF", dir_ + "/DATA.dbf"},
        {dir_ + "\\sub\\inner.txt", dir_ + "/Sub/Inner.TXT"},
        {dir_ + "/SUB/new.txt", dir_ + "/Sub/new.txt"},           // new name kept as given
        {dir_ + "/Missing/Deeper/x.DBF", dir_ + "/Missing/Deeper/x.DBF"},
        {dir_ + "//sub/./INNER.txt", dir_ + "/Sub/./Inner.TXT"},
        {dir_ + "/sub\\", dir_ + "/Sub/"},
        {dir_ + "/\xC9T\xC9.DBF", dir_ + "/\xC3\xA9t\xC3\xA9.dbf"},  // 1252 name, case folded
        {dir_ + "/\xE9t\xE9-new", dir_ + "/\xC3\xA9t\xC3\xA9-new"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Host(c.given), c.expected);
}

// Byte 0x81 has no character in 1252. The preset text in host shows that a refused call leaves the
// output alone.
TEST_F(HostPathTest, NamesWithoutHostFormAreRefused)
{
    std::string host = "unchanged";
    SetLastError(0);
    EXPECT_FALSE(platform::HostPath((dir_ + "/a\x81.dbf").c_str(), host));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    EXPECT_EQ(host, "unchanged");
    EXPECT_FALSE(platform::HostPath(nullptr, host));
}

TEST_F(HostPathTest, FullPathNames)
{
    char saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(Path("Sub").c_str()));
    // Read back from the system instead of taken from Path("Sub"), because the two can differ when
    // the temporary folder is reached through a symbolic link.
    const std::string here = std::filesystem::current_path().string();
    struct {
        std::string given, full, filePart;
    } cases[] = {
        {"x.dbf", here + "/x.dbf", "x.dbf"},
        {"..\\a\\.\\b.dbf", std::filesystem::path(here).parent_path().string() + "/a/b.dbf", "b.dbf"},
        {"/a/b/../../../c", "/c", "c"},
        {"/a\\b\\", "/a/b/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        char buf[MAX_PATH];
        char* filePart = nullptr;
        const DWORD n = GetFullPathNameA(c.given.c_str(), MAX_PATH, buf, &filePart);
        // The returned length excludes the terminator, so it bounds the string exactly.
        EXPECT_EQ(std::string(buf, n), c.full);
        // A null file part, expected for "/a\\b\\", is compared as an empty string.
        EXPECT_EQ(filePart ? std::string(filePart) : std::string(), c.filePart);
        // A buffer of full.size() bytes lacks room for the terminator, so the call returns the
        // required size, one more than the length.
        EXPECT_EQ(GetFullPathNameA(c.given.c_str(), DWORD(c.full.size()), buf, nullptr), c.full.size() + 1);  // one short
    }
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

// The long form of an existing file's path is its full path; a missing
// file, no path or a short buffer are answered as the caller expects.
TEST_F(HostPathTest, LongPathNamesOfExistingFiles)
{
    char saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
    const std::string full = std::filesystem::current_path().string() + "/Sub/Inner.TXT";
    char buf[MAX_PATH] = {};
    EXPECT_EQ(GetLongPathNameA("Sub\\Inner.TXT", buf, MAX_PATH), full.size());
    EXPECT_EQ(std::string(buf), full);
    EXPECT_EQ(GetLongPathNameA("Sub/Inner.TXT", buf, DWORD(full.size())), full.size() + 1) << "one short: the size asked";
    EXPECT_EQ(GetLongPathNameA("Sub/Inner.TXT", nullptr, 0), full.size() + 1);
    // Clearing the last error first proves that the code checked below comes from this call.
    SetLastError(0);
    EXPECT_EQ(GetLongPathNameA("Sub/Missing.TXT", buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(GetLongPathNameA(nullptr, buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

}  // namespace

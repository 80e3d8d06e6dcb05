/*
 * Runs file searches against a real temporary folder holding seven small files and one subfolder.
 * The fixture's Find drives a whole search, from the first entry through the last to closing the
 * handle, and returns the names in the order received. The tests compare those lists with the
 * expected matches, then look at the data of single entries and at the error codes of failing
 * calls.
 */
#include <vector>

#include "file_test_support.h"

namespace {

class FindTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        // The base class has to run first: it creates the folder that WriteText and Path build on.
        TempFolderTest::SetUp();
        for (const char* name : {"lqdbf.DLL", "LQzdb.dll", "other.dll", "lq.txt", "Data.DBF", "x.dbf", "readme"})
            WriteText(name, "12345");
        std::filesystem::create_directory(Path("Drivers"));
    }

    // Names found, in order; the error when nothing is.
    std::vector<std::string> Find(const std::string& pattern, DWORD* error = nullptr)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(pattern.c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) {
            if (error)
                *error = GetLastError();
            return names;
        }
        // FindFirstFileA has already filled in the first entry, so the name is taken before asking
        // for another.
        do
            names.push_back(data.cFileName);
        while (FindNextFileA(h, &data));
        // The error is read before FindClose, as a later call could replace it.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(h));
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(FindTest, PatternsMatchCaseInsensitivelyInNameOrder)
{
    struct {
        std::string pattern;
        Names expected;
    } cases[] = {
        {"lq*.dll", {"lqdbf.DLL", "LQzdb.dll"}},
        {"*.DBF", {"Data.DBF", "x.dbf"}},
        {"?.dbf", {"x.dbf"}},
        {"README", {"readme"}},
        {"readme.*", {"readme"}},
        {"DRIV*", {"Drivers"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Find(dir_ + "/" + c.pattern), c.expected);
        // Both separators must lead to the same folder and pattern.
        EXPECT_EQ(Find(dir_ + "\\" + c.pattern), c.expected);
    }
    Names all = Find(dir_ + "/*");
    EXPECT_EQ(all.size(), 10u);  // the seven files, the folder, "." and ".."
}

TEST_F(FindTest, EntriesDescribeTheFile)
{
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir_ + "/data.dbf").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The request was in lower case; the result carries the name as stored on disk.
    EXPECT_STREQ(data.cFileName, "Data.DBF");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // FILETIME counts 100-nanosecond steps from 1601, so a present-day time has a nonzero high
    // half.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    FindClose(h);
    h = FindFirstFileA((dir_ + "/drivers").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FindClose(h);
}

TEST_F(FindTest, Failures)
{
    DWORD error = 0;
    EXPECT_TRUE(Find(dir_ + "/nomatch*", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    // A missing folder must be distinguishable from a folder without matches.
    EXPECT_TRUE(Find(dir_ + "/nofolder/*.dbf", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
    WIN32_FIND_DATAA data;
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(uintptr_t(0x10))));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace

// Starting programs: command lines split by the Windows rules, the program
// run without a shell, its working folder and exit code; documents handed
// to xdg-open (a recording stand-in on PATH).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win_error.h"
#include "platform/win_process.h"
#include "platform/win_system.h"
#include "platform/win_user.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules)
{
    // The first word of a line is checked against the program-name rule and the others against the
    // argument rules. Blank lines expect an empty list, not one empty name.
    const struct {
        const char* line;
        Args args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {"\"C:\\Program Files\\x.exe\" \"one two\" three", {"C:\\Program Files\\x.exe", "one two", "three"}},
        {"prog a\\\\b \"c\\\\\" d", {"prog", "a\\\\b", "c\\", "d"}},   // 2n backslashes before a quote: n
        {"prog \\\"x\\\" \"a\\\"b\"", {"prog", "\"x\"", "a\"b"}},      // 2n+1: n and a quote
        {"prog \"a \"\"b\"\" c\"", {"prog", "a \"b\" c"}},             // "" inside quotes
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"unclosed arg", {"prog", "unclosed arg"}},
        {"\"my prog\"", {"my prog"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, JoinedArgumentsSplitBackUnchanged)
{
    // These are the arguments that are hard to quote. The one ending in a backslash without blanks
    // goes out bare, while the one with a blank is quoted and its last backslash doubled. The
    // first has a blank but no quote, as the program name cannot carry an escaped one.
    const Args args = {"/opt/my tools/viewer", "plain", "", "two words", "quote\"inside", "trail\\", "both\\ \\",
                       "\\\"", "tab\there", "C:\\dir\\"};
    const std::string line = platform::JoinCommandLine(args);
    EXPECT_EQ(platform::SplitCommandLine(line), args) << line;
    EXPECT_EQ(platform::QuoteCommandArgument("simple"), "simple");
    EXPECT_EQ(platform::QuoteCommandArgument("a b"), "\"a b\"");
}

// Gives the tests a temporary folder whose tools folder stands first on PATH, holding a script
// that records how it was called. PATH belongs to the whole process, so it is saved here and put
// back in TearDown.
class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp writes the real name over the X characters, so the string must be writable, and
        // `root_` can be set only after the call.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/process-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        tools_ = root_ / "tools";
        fs::create_directories(tools_);
        record_ = root_ / "record.txt";
        // Writes its working folder and arguments, one a line, and exits 3.
        Script("recorder", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + record_.string() + "'\nexit 3\n");
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Our folder comes first so that its scripts win over installed programs of the same name.
        // The scripts inherit this PATH, which is how one of them can call recorder by name.
        setenv("PATH", (tools_.string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath_.c_str(), 1);
        fs::remove_all(root_);
    }
    void Script(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of this statement. That matters because Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(tools_ / name) << text;
        fs::permissions(tools_ / name, fs::perms::owner_all);
    }
    // A missing file gives an empty list, which lets a test poll before the script has written
    // anything.
    Args Recorded()
    {
        std::ifstream in(record_);
        Args lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The wait is limited to 10 seconds, so a hung program fails the test instead of blocking it.
    // The handle is closed here and must not be used afterwards.
    static DWORD WaitAndClose(HANDLE process)
    {
        EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(process, &code));
        CloseHandle(process);
        return code;
    }

    fs::path root_, tools_, record_;
    std::string oldPath_;
};

TEST_F(ProgramStart, CreateProcessRunsTheArgumentVectorInItsFolder)
{
    const fs::path folder = root_ / "work folder";
    fs::create_directories(folder);
    // The file is called recorder, so this also covers dropping the ".exe". Single quotes mean
    // nothing under the Windows rules, so they must arrive as part of the argument, with $HOME
    // unexpanded and the double blank kept.
    std::string line = "recorder.exe \"a; rm -rf x\" '$HOME' \"two  words\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                               &info));
    EXPECT_GT(info.dwProcessId, 0u);
    // Closing the thread handle at once must not disturb the wait on the process handle.
    CloseHandle(info.hThread);
    EXPECT_EQ(WaitAndClose(info.hProcess), 3u);
    // The first recorded line is the script's working folder, the rest its arguments, one a line.
    EXPECT_EQ(Recorded(), (Args{folder.string(), "a; rm -rf x", "'$HOME'", "two  words"}));

    // Cleared so that the code checked below must come from the failing call.
    SetLastError(0);
    std::string missing = "no-such-program-here x";
    EXPECT_FALSE(
        CreateProcessA(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The program in `line` can be found, so the missing folder alone causes this failure.
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                (root_ / "missing").c_str(), &startup, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(ProgramStart, WinExecStartsWithoutAShell)
{
    // A shell would run the touch command and create the file; the test passes only if the text
    // arrives literally and no file appears. The quotes keep the blank inside one argument.
    const std::string line = (tools_ / "recorder").string() + " \"$(touch " + (root_ / "pwned").string() + ")\" `x`";
    ASSERT_GT(WinExec(line.c_str(), SW_SHOWNORMAL), 31u);
    // The recorder writes its file before it ends; wait for it by polling.
    for (int i = 0; i < 1000 && Recorded().size() < 3; ++i)
        usleep(10000);
    // WinExec gives no handle to wait on, so the loop above allows 1000 rounds of 10 ms, about 10
    // seconds. Three lines are complete output: the folder and two arguments.
    const Args got = Recorded();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "$(touch " + (root_ / "pwned").string() + ")");
    EXPECT_EQ(got[2], "`x`");
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    // The values are ERROR_FILE_NOT_FOUND (2) and ERROR_BAD_FORMAT (11), both below the success
    // range.
    EXPECT_EQ(WinExec("no-such-program-here", SW_SHOWNORMAL), 2u);
    EXPECT_EQ(WinExec("", SW_SHOWNORMAL), 11u);
}

TEST_F(ProgramStart, ShellOpensDocumentsThroughXdgOpen)
{
    // The blanks in the folder name would split the document into several arguments if a command
    // line were built without quoting.
    const fs::path folder = root_ / "Vellomar R9.5 folder";
    fs::create_directories(folder);
    const fs::path document = folder / "VlxFixes.htm";
    std::ofstream(document) << "<p>fixes</p>";

    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = document.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    SetLastError(0);
    EXPECT_FALSE(ShellExecuteExA(&info));  // no xdg-open on PATH yet
    EXPECT_EQ(reinterpret_cast<intptr_t>(info.hInstApp), SE_ERR_FNF);

    // With exec the recorder takes over the same process, so waiting on the returned handle also
    // waits for the record to be written.
    Script("xdg-open", "#!/bin/sh\nexec recorder \"$@\"\n");
    // Without this flag `hProcess` stays null and there would be nothing to wait on.
    info.fMask |= SEE_MASK_NOCLOSEPROCESS;
    ASSERT_TRUE(ShellExecuteExA(&info));
    // `hInstApp` carries a number here, not a usable handle: above 32 means success, lower values
    // are error codes.
    EXPECT_GT(reinterpret_cast<intptr_t>(info.hInstApp), 32);
    ASSERT_NE(info.hProcess, nullptr);
    WaitAndClose(info.hProcess);
    EXPECT_EQ(Recorded(), (Args{folder.string(), document.string()}));

    // The opener is on PATH by now, so the refusal comes from the verb alone.
    info.lpVerb = "print";
    EXPECT_FALSE(ShellExecuteExA(&info));
    EXPECT_EQ(reinterpret_cast<intptr_t>(info.hInstApp), SE_ERR_NOASSOC);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
}

}  // namespace

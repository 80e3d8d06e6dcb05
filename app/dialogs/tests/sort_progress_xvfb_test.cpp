// A sort of a large dBASE table through the real query engine, on a private
// Xvfb server: a script writes the table, the host sorts it under a
// current view, the progress dialog comes up once the sort has run three
// seconds, one real Escape stops the sort, the engine answers "cancelled",
// the table is byte for byte as written, and python3-dbf still reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/testing/debian_python.h"
#include "platform/testing/test_paths.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

using debian_python::kPython;
constexpr const char* kCaption = "Working";

// The number of rows: 2,000,000 unless VLMR_SORT_ROWS says otherwise.
long Rows() {
    const char* rows = getenv("VLMR_SORT_ROWS");
    return rows && std::atol(rows) > 0 ? std::atol(rows) : 2'000'000;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
    if (!left || !right || fs::file_size(a) != fs::file_size(b)) return false;
    return std::equal(std::istreambuf_iterator<char>(left), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(right));
}

int Python(const std::string& mode, const fs::path& table, long rows) {
    const std::string command = std::string(kPython) + " " + test_paths::Path("SORT_ROWS_SCRIPT") + " " + mode + " " +
                                table.string() + " " + std::to_string(rows);
    return std::system(command.c_str());
}

// The table, written once per build tree and row count; a copy is what the
// host sorts.
fs::path WrittenTable(long rows) {
    const fs::path kept = fs::path(test_paths::Path("SORT_ROWS_CACHE")) / ("rows-" + std::to_string(rows) + ".dbf");
    if (fs::exists(kept)) return kept;
    fs::create_directories(kept.parent_path());
    // The partial file keeps ".dbf" at its end, as python3-dbf expects of a table.
    const fs::path partial = kept.parent_path() / ("rows-" + std::to_string(rows) + "-part.dbf");
    if (Python("write", partial, rows) != 0) return {};
    fs::rename(partial, kept);
    return kept;
}

TEST(SortProgressOnXvfb, DialogAfterThreeSecondsAndOneEscapeStopsTheSort) {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
    ASSERT_TRUE(debian_python::PythonModuleAvailable("dbf")) << "python3-dbf is missing";
    const char* build = getenv("VLMR_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    const long rows = Rows();
    const fs::path written = WrittenTable(rows);
    ASSERT_FALSE(written.empty()) << "the table could not be written";

    const fs::path home = fs::temp_directory_path() / ("vlmr-sort-xvfb-" + std::to_string(getpid()));
    fs::create_directories(home);
    const fs::path table = home / "rows.dbf";
    fs::copy_file(written, table);

    XvfbServer server;
    XSide x;
    ASSERT_TRUE(server.Start(97, "1024x768x24")) << "Xvfb did not start";
    ASSERT_TRUE(x.Open(server.Display()));
    DrivenProgram host;
    // 150 us per step: the sort's 40,000 scanning steps take six seconds or
    // more, whatever the machine, so the dialog has the time to come up.
    ASSERT_TRUE(host.Start({test_paths::Path("SORT_HOST_PROGRAM"), std::string(build) + "/lib/vellomar", table.string(),
                            "150"},
                           {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl", "VLMR_BUILD_DIR=" + std::string(build),
                            "VELLOMAR_CONFIG_DIR=" + home.string(), "TMPDIR=" + home.string()}));
    ASSERT_TRUE(host.WaitLine("ready", std::chrono::seconds(60))) << "the engine did not start";
    const auto shown = host.WaitLine("shown ", std::chrono::seconds(120));
    ASSERT_TRUE(shown) << "the progress dialog never came up";
    long shownAfter = 0;
    std::istringstream(shown->substr(6)) >> shownAfter;
    EXPECT_GE(shownAfter, 3000) << "shown before the operation ran three seconds";
    EXPECT_LT(shownAfter, 6000);
    ASSERT_TRUE(x.AwaitFocus(kCaption)) << "the dialog did not take the keyboard";

    ASSERT_EQ(x.Key("Escape"), 0);
    const auto sorted = host.WaitLine("sort ", std::chrono::seconds(120));
    ASSERT_TRUE(sorted) << "the sort did not end after Escape";
    EXPECT_EQ(*sorted, "sort -999 0") << "the engine did not report the stop";
    EXPECT_TRUE(host.WaitLine("stop flag 1"));
    EXPECT_EQ(host.Exit(std::chrono::seconds(30)), 0);
    EXPECT_TRUE(Await([&] { return !x.Named(kCaption); })) << "the dialog stayed on the screen";

    EXPECT_TRUE(SameBytes(written, table)) << "the stopped sort changed the table";
    EXPECT_EQ(Python("check", table, rows), 0) << "python3-dbf no longer reads the table as written";
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

}  // namespace

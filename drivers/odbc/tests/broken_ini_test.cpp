// Driver-manager ini files that are not ini files: the driver starts, lists
// what it can and refuses logins with clear statuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "odbc_driver.h"
#include "odbc_slots.h"
#include "platform/win_module.h"

using namespace lqodbc;
namespace fs = std::filesystem;

namespace {

// Each status check accepts a set of outcomes, because how much the driver manager salvages from
// the broken files decides whether any driver is listed.
TEST(BrokenIni, LoginsFailCleanly) {
    std::string tmpl = (fs::temp_directory_path() / "lqodbc-broken-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so the path is copied to folder only afterwards.
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    const std::string folder = tmpl;
    std::ofstream(folder + "/odbcinst.ini") << "[SQLite3\nDriver = /usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                            << "=====\n[\n\x01\x02\x03 ;;;\n";
    std::ofstream(folder + "/odbc.ini") << "[lite\nDriver\nDatabase = " << folder << "/x.db\n]]]\n\xff\xfe\n";
    std::ofstream(folder + "/user.ini") << "\x01";
    fs::create_directories(folder + "/config");
    // The variables must be set before DBInfo, the first driver call here, so that the ini lookup
    // lands in the temporary folder.
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder + "/user.ini").c_str(), 1);
    setenv("VELLOMAR_CONFIG_DIR", (folder + "/config").c_str(), 1);

    HostCallbackTable host{};
    DataSourceTypeRecord r{};
    uint32_t number = 1;
    const int info = DBInfo(&r, LoadLibraryA("QENGRSEN.DLL"), &host, 1, &number, "EN");
    ASSERT_TRUE(info == 0 || info == -7050) << info;
    ASSERT_EQ(InitDB(), info);
    if (info == 0) {
        EXPECT_EQ(Driver().types.back().typeCode, kTypeGeneric);
    }
    // The name after the exclamation mark matches the odbc.ini section whose header lacks its
    // closing bracket.
    char user[41] = {}, password[32] = {}, server[261] = "!lite", description[565] = {};
    OdbcConnection* c = nullptr;
    const int login = DBLogin(kTypeGeneric, user, password, server, description, &c, &r, 0);
    EXPECT_TRUE(login == -7051 || login == -35) << login;
    EXPECT_EQ(c, nullptr);
    // SQLite creates a missing database file when it first uses it, so a leftover x.db would show
    // that the refused login had still reached the database.
    EXPECT_FALSE(fs::exists(folder + "/x.db"));
    ExitDB(nullptr);
    fs::remove_all(folder);
}

}  // namespace

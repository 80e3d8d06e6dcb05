// Tables a script makes and deletes through the real engine and dBASE
// plug-in: CreateTable makes a table python3-dbf reads with its one field
// "_index_", DeleteTable removes it; unknown types and tables that need a
// connection are refused with the result alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/testing/python_session.h"
#include "script_tables.h"

namespace {

using namespace app::script;

class ScriptTables : public docopen_test::OpenThroughEngine {};

TEST(ScriptTableTypes, NamesGiveTheirTypeCodes) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"dBASE III+", 1}, {"dbase iv", 7},        {"Paradox", 2},
                 {"ODBC Data Sources", 100}, {"dBASE", -1}, {"QUARN VORLO - SERVER  xxxx", -1}};
    for (const Case& c : cases) EXPECT_EQ(ScrDataSourceTypeByName(c.name), c.code) << c.name;
}

TEST_F(ScriptTables, CreateTableMakesATableOtherProgramsReadAndDeleteTableRemovesIt) {
    const std::string path = data + "/newt.dbf";  // the driver writes its extension in lower case
    ScrTableRequest request{path, "dbase iii+", "", "", ""};
    // Refused: a type not known, a table that needs a connection.
    for (const ScrTableRequest& refused : {ScrTableRequest{path, "dBASE", "", "", ""},
                                           ScrTableRequest{path, "dBASE III+", "me", "", ""},
                                           ScrTableRequest{path, "dBASE III+", "", "", "server"}}) {
        EXPECT_FALSE(ScrCreateTable(refused)) << refused.type;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    ASSERT_TRUE(ScrCreateTable(request)) << [this] {
        std::string all;
        for (const auto& [id, args] : shown) all += std::to_string(id) + " " + args + "; ";
        return all;
    }();
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string reader = data + "/read_table.py";
    std::ofstream(reader) << "import dbf, sys\n"
                             "t = dbf.Table(sys.argv[1]); t.open()\n"
                             "print(t.structure()[0], len(t))\n";
    debian_python::PythonSession python;
    int status = -1;
    const std::string out = python.Run({reader, path}, &status, true);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(debian_python::OutputLines(out), (std::vector<std::string>{"_index_ N(5,0) 0"}));

    EXPECT_TRUE(ScrDeleteTable(request));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(ScrDeleteTable(request)) << "nothing left to open";
    EXPECT_FALSE(ScrDeleteTable(ScrTableRequest{data + "/a/ORDERS.DBF", "no type", "", "", ""}));
    EXPECT_TRUE(std::filesystem::exists(data + "/a/ORDERS.DBF"));
}

}  // namespace

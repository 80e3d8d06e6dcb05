// Exporting to a saved query file: over a table of a SQLite data source
// (unixODBC, the ODBC driver's own fixture) the engine writes the query, not
// the records; the statement in the file, run by sqlite3, selects what the
// view's find and sort select.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "found_sets_odbc.h"
#include "import_export.h"
#include "odbc_fixture.h"
#include "transfer_params.h"

namespace findtest {
namespace {

class SavedQueryExport : public FoundSetsOverOdbc {
protected:
    void SetUp() override {
        FoundSetsOverOdbc::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        std::string rows;
        for (int i = 1; i <= 30; ++i)
            rows += std::string(i > 1 ? "," : "") + "(" + std::to_string(i) + ",'item " + std::to_string(i) + "'," +
                    std::to_string((i * 37) % 100) + ")";
        odbctest::SqliteQuery("DROP TABLE IF EXISTS stock; CREATE TABLE stock (id INTEGER PRIMARY KEY, "
                              "name VARCHAR(12), price REAL); INSERT INTO stock VALUES " + rows + ";");
        stock_ = AttachSqliteTable("stock");
        ASSERT_NE(stock_, 0);
        state_ = foundsets::ViewDataStateCreate(&token_, doc_, stock_, 0);
        ASSERT_NE(state_, nullptr);
    }
    // Exports the fields to a query file; the engine's answer.
    int Export(const std::string& path, uint32_t options) {
        auto params = transfer::ExportParamsCreate();
        std::snprintf(params->target->tableSpec.name, sizeof params->target->tableSpec.name, "%s", path.c_str());
        params->target->typeCode = kTypeCodeSavedQuery;
        params->options = options;
        params->map.count = 2;
        params->map.entries = schemaops::FieldMapAlloc(2);
        params->map.entries[0] = {schemaops::kEntryUsed, Id(stock_, "name"), kNoFieldId};
        params->map.entries[1] = {schemaops::kEntryUsed, Id(stock_, "id"), kNoFieldId};
        const int result = transfer::ExportRecords(doc_, stock_, params.get());
        transfer::ExportParamsFree(std::move(params));
        return result;
    }
    // The statement of a query file on one line.
    static std::string Statement(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string sql = text.str();
        const size_t select = sql.find("SELECT");
        if (select == std::string::npos) return "no statement in: " + sql;
        sql = sql.substr(select);
        for (char& ch : sql)
            if (ch == '\r' || ch == '\n') ch = ' ';
        return sql;
    }

    uint16_t stock_ = 0;
};

// A found set becomes its find and sort in the query; the whole table, the
// fields alone. No record is written, only the query file.
TEST_F(SavedQueryExport, AFoundSetIsWrittenAsItsFindAndSort) {
    const uint16_t n = TypeFind({{{stock_, "price", ">50"}}});
    ASSERT_NE(n, kNoFind);
    ExpressionList* sort = SortOn({{"price", false}, {"id", true}}, stock_);
    ASSERT_EQ(foundsets::FindRunForView(n, sort, 0, nullptr), 0);
    exprDelS(sort);
    const std::string folder = folder_ + "/queries";
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_EQ(Export(folder + "/dear.qry", transfer::kExportFoundSet), 1);
    EXPECT_EQ(odbctest::SqliteQuery(Statement(folder + "/dear.QRY") + ";"),
              odbctest::SqliteQuery("SELECT name, id FROM stock WHERE price > 50 ORDER BY price DESC, id;"));
    ASSERT_EQ(Export(folder + "/all.qry", 0), 1);
    EXPECT_EQ(odbctest::SqliteQuery(Statement(folder + "/all.QRY") + ";"),
              odbctest::SqliteQuery("SELECT name, id FROM stock;"));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 2u);
    FindRelease(doc_, n);
}

}  // namespace
}  // namespace findtest

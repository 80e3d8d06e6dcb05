// Exporting fields of related tables: the view's rows are walked from the
// main table down the joins to the deepest table a field comes from, one
// exported record per row, read back by sqlite3 and compared with its LEFT
// JOIN of the same rows (customers 1:n orders 1:n lines, every seventh
// customer without orders).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import_export.h"
#include "rows_fixture.h"
#include "transfer_params.h"

namespace rows_test {
namespace {

constexpr uint32_t kDelimitedCode = 4;

class JoinExport : public RowsFixture {
protected:
    // An export to a CSV file (names on the first line) of the fields, given
    // as table and name.
    int Export(const std::string& out, const std::vector<std::pair<uint16_t, const char*>>& fields) {
        auto params = transfer::ExportParamsCreate();
        std::snprintf(params->target->tableSpec.name, sizeof params->target->tableSpec.name, "%s", out.c_str());
        params->target->typeCode = kDelimitedCode;
        params->format->separator = ',';
        params->format->textWord2 = 1;
        params->map.count = static_cast<uint16_t>(fields.size());
        params->map.entries = schemaops::FieldMapAlloc(params->map.count);
        for (size_t k = 0; k < fields.size(); ++k)
            params->map.entries[k] = {schemaops::kEntryUsed, Id(fields[k].first, fields[k].second), kNoFieldId};
        const int result = transfer::ExportRecords(doc_, kCustomers, params.get());
        transfer::ExportParamsFree(std::move(params));
        return result;
    }
    // The exported file's rows as sqlite3 imports them, numbers per line.
    static std::vector<std::vector<int>> Exported(const std::string& out, const std::string& columns) {
        const std::string query = "SELECT " + columns + " FROM x ORDER BY rowid";
        const std::string answer = out + ".answer";
        const std::string command = "sqlite3 -csv :memory: -cmd '.import --csv " + out + " x' '" + query + "' > " + answer;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return CsvNumbers(answer);
    }
};

// One row per detail: a customer with three lines under its orders gives
// three records, a customer without orders one with the related fields
// empty; the table in the middle alone gives one row per order. A name
// both tables have is given to the later field with a number.
TEST_F(JoinExport, RelatedFieldsGiveOneRecordPerDetailRow) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, const char*>> fields;
        const char* columns;
        const char* join;
    };
    const Case cases[] = {
        {"a name of both tables",
         {{kCustomers, "CUSTNO"}, {kOrders, "CUSTNO"}, {kOrders, "ORDNO"}},
         "CUSTNO, CUSTNO_2, ORDNO",
         "SELECT c.CUSTNO, o.CUSTNO, o.ORDNO FROM customer c LEFT JOIN orders o ON o.CUSTNO = c.CUSTNO "
         "ORDER BY c.rowid, o.rowid"},
        {"down to the lines",
         {{kCustomers, "CUSTNO"}, {kOrders, "ORDNO"}, {kLines, "LINENO"}, {kLines, "QTY"}},
         "CUSTNO, ORDNO, LINENO, QTY",
         "SELECT c.CUSTNO, o.ORDNO, l.LINENO, l.QTY FROM customer c LEFT JOIN orders o ON o.CUSTNO = c.CUSTNO "
         "LEFT JOIN lines l ON l.ORDNO = o.ORDNO ORDER BY c.rowid, o.rowid, l.rowid"},
        {"the orders only, fields in another order",
         {{kOrders, "ORDNO"}, {kCustomers, "CUSTNO"}},
         "ORDNO, CUSTNO",
         "SELECT o.ORDNO, c.CUSTNO FROM customer c LEFT JOIN orders o ON o.CUSTNO = c.CUSTNO ORDER BY c.rowid, o.rowid"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = data_ + "/joined" + std::to_string(++round) + ".csv";
        ASSERT_EQ(Export(out, c.fields), 1);
        const auto expected = Sqlite(c.join);
        ASSERT_GT(expected.size(), 200u);
        EXPECT_EQ(Exported(out, c.columns), expected);
    }
}

// Only fields of the main table: the table is read as it stands, one
// record per customer.
TEST_F(JoinExport, MainTableFieldsAloneGiveOneRecordPerMainRecord) {
    const std::string out = data_ + "/customers.csv";
    ASSERT_EQ(Export(out, {{kCustomers, "CUSTNO"}}), 1);
    EXPECT_EQ(Exported(out, "COUNT(*)"), (std::vector<std::vector<int>>{{kCustomerCount}}));
    EXPECT_EQ(transfer::TblJoinDepth(doc_, kCustomers, kCustomers), 1);
    EXPECT_EQ(transfer::TblJoinDepth(doc_, kCustomers, kLines), 3);
    EXPECT_EQ(transfer::TblJoinDepth(doc_, kOrders, kShops), 3) << "through the customers";
}

}  // namespace
}  // namespace rows_test

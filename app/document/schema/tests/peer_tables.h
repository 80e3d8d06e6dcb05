// Tables that python3-dbf writes and the same rows in sqlite3 (imported
// with its CSV import), in the installation folder of the linked engine,
// for tests that run the real engine over them and compare with sqlite3:
// preparing them once per suite, attaching them to a document, running an
// engine find and asking sqlite3.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "error_report.h"
#include "linked_engine.h"
#include "qengine.h"
#include "qengine_find.h"
#include "qengine_sort.h"
#include "schema.h"
#include "table_open.h"

namespace schema_test {

// Customers and their orders: CUSTOMER.DBF (CUSTNO, NAME, CITY, CREDIT) and
// ORDERS.DBF (ORDNO, CUSTNO, AMOUNT, ITEM) with CSV copies. Arguments: the
// folder, the numbers of customers and orders, the customer numbers the
// orders name (1 to this), the items ("|" between them).
inline constexpr char kCustomerOrdersWriter[] = R"(
import csv, dbf, sys
folder, customers, orders, named = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
items = sys.argv[5].split('|')
cities = ['Berlin', 'bern', 'Paris', 'PARIS', 'Oslo', 'Rome']
c = dbf.Table(folder + '/CUSTOMER.DBF', 'CUSTNO N(5,0); NAME C(20); CITY C(12); CREDIT N(6,0)', dbf_type='db3',
              codepage='cp437')
c.open(dbf.READ_WRITE)
with open(folder + '/customer.csv', 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['CUSTNO', 'NAME', 'CITY', 'CREDIT'])
    for n in range(1, customers + 1):
        row = (n, 'Customer %d' % n, cities[n % 6], (n * 53) % 1000)
        c.append(row)
        w.writerow(row)
c.close()
o = dbf.Table(folder + '/ORDERS.DBF', 'ORDNO N(6,0); CUSTNO N(5,0); AMOUNT N(8,2); ITEM C(10)', dbf_type='db3',
              codepage='cp437')
o.open(dbf.READ_WRITE)
with open(folder + '/orders.csv', 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['ORDNO', 'CUSTNO', 'AMOUNT', 'ITEM'])
    for n in range(1, orders + 1):
        row = (n, (n * 7) % named + 1, ((n * 37) % 1000) + 0.5, items[n % len(items)])
        o.append(row)
        w.writerow(row)
o.close()
)";
// The same rows in sqlite3.
inline constexpr char kCustomerOrdersImport[] = R"(
CREATE TABLE customer (CUSTNO INTEGER, NAME TEXT, CITY TEXT, CREDIT INTEGER);
CREATE TABLE orders (ORDNO INTEGER, CUSTNO INTEGER, AMOUNT REAL, ITEM TEXT);
.import --csv --skip 1 customer.csv customer
.import --csv --skip 1 orders.csv orders
)";

class PeerTables {
public:
    using Ids = std::set<uint32_t>;
    static constexpr const char* kPython = debian_python::kPython;

    // Writes the tables (`writer`: a python3 script given the folder and
    // `arguments`), imports them into sqlite3 (`import`: sqlite3 commands)
    // and starts the engine. Call from SetUpTestSuite.
    static void Prepare(const char* writer, const char* import, const std::string& arguments) {
        folder_ = EngineFolder() + "/data";
        std::filesystem::create_directories(folder_);
        havePython_ = debian_python::PythonModuleAvailable("dbf");
        if (!havePython_) return;
        std::ofstream(folder_ + "/writer.py") << writer;
        writerStatus_ =
            std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_ + " " + arguments).c_str());
        std::ofstream(folder_ + "/schema.sql") << import;
        // A second suite of the program imports the rows written again.
        std::filesystem::remove(folder_ + "/rows.db");
        sqliteStatus_ = std::system(("cd " + folder_ + " && sqlite3 rows.db < schema.sql").c_str());
        types_ = nullptr;
        startStatus_ = XInit(&types_, &typeCount_, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0);
        for (uint32_t i = 0; startStatus_ == 0 && i < typeCount_; ++i)
            if (types_[i].typeCode == kTypeCodeDbase3 && std::string(types_[i].inlineExtension) == "dbf")
                dbaseType_ = static_cast<int>(i);
    }
    // Call from TearDownTestSuite.
    static void Finish() {
        if (startStatus_ == 0) XExit();
        startStatus_ = -1;
    }
    static bool HavePython() { return havePython_; }
    // Whether the tables, their sqlite3 copy and the engine are there.
    static bool Ready() { return writerStatus_ == 0 && sqliteStatus_ == 0 && startStatus_ == 0 && dbaseType_ >= 0; }
    static const std::string& Folder() { return folder_; }

    // Opens a table of the folder through the engine and attaches it as
    // table `id` of the document.
    static bool Attach(DocumentRecord* doc, uint16_t id, const char* file) {
        return AttachOf(doc, id, dbaseType_, 0, (folder_ + "/" + file).c_str());
    }
    // Opens a table of a data source type (index of the engine's type list)
    // through the engine, over a connection (0: none), as table `id`.
    static bool AttachOf(DocumentRecord* doc, uint16_t id, int type, SlotWord connection, const char* name) {
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (type < 0 || XOpenTable(type, connection, name, &h, &block) != 0) return false;
        return docopen::TblAttach(doc, id, name, h, static_cast<uint32_t>(type), nullptr, nullptr, nullptr, {}, 0) == 1;
    }
    // The index of the data source type of that name in the engine's type
    // list, -1 when the engine has none.
    // The engine's types as the program's engine link, for code that looks
    // a data-source type up there (tables made from definitions).
    static void LinkTypes() {
        app::Engine().types = types_;
        app::Engine().typeCount = typeCount_;
    }
    static int TypeIndexNamed(const char* displayName) {
        for (uint32_t i = 0; startStatus_ == 0 && i < typeCount_; ++i)
            if (std::string(types_[i].displayName) == displayName) return static_cast<int>(i);
        return -1;
    }
    // A field's 0-based index in its table and its field id.
    static uint16_t FieldIndex(DocumentRecord* doc, uint16_t table, const char* name) {
        const TableRecord* t = schema::DocGetTable(doc, table);
        for (uint16_t i = 0; t && i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return i;
        ADD_FAILURE() << name;
        return 0;
    }
    static uint32_t FieldId(DocumentRecord* doc, uint16_t table, const char* name) {
        return MakeFieldId(table, static_cast<uint16_t>(FieldIndex(doc, table, name) + 1));
    }

    // The record ids an engine find (copied; null: all records) selects
    // with `table` as the main table, in the order of the sort (null: none);
    // at most `calls` further batches.
    static std::vector<uint32_t> RunFindInOrder(DocumentRecord* doc, const EngineFind* find,
                                                const ExpressionList* sort, uint16_t table, int calls) {
        EngineFind* f = find ? FndCopyList(find) : nullptr;
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        int strategy = -1;
        std::vector<uint32_t> ids;
        EXPECT_EQ(FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, sort, nullptr, nullptr, &strategy,
                               table, doc),
                  0);
        int more = 0;
        for (int n = 0; n <= calls && (more = FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc)) == 0;
             ++n) {
        }
        EXPECT_EQ(more, kFindMoreDone);
        int32_t count = -1;
        EXPECT_EQ(FndExecCount(nullptr, result, &count), 0);
        for (int32_t n = 1; n <= count; ++n) {
            uint32_t id = 0;
            EXPECT_EQ(ReadSort(sortNumber, static_cast<uint32_t>(n), &id), 0);
            ids.push_back(id);
        }
        dsortFree(sortNumber);
        FndResultFree(result);
        if (f) FndFree(f);
        return ids;
    }
    static Ids RunFind(DocumentRecord* doc, const EngineFind* find, uint16_t table, int calls) {
        const std::vector<uint32_t> ids = RunFindInOrder(doc, find, nullptr, table, calls);
        return Ids(ids.begin(), ids.end());
    }
    // The first column of what sqlite3 selects from the imported rows, in
    // its order.
    static std::vector<uint32_t> SqliteInOrder(const std::string& query) {
        std::vector<uint32_t> ids;
        FILE* p = popen(("cd " + folder_ + " && sqlite3 rows.db \"" + query + "\"").c_str(), "r");
        if (!p) return ids;
        char line[64];
        while (fgets(line, sizeof line, p)) ids.push_back(static_cast<uint32_t>(std::strtoul(line, nullptr, 10)));
        pclose(p);
        return ids;
    }
    static Ids Sqlite(const std::string& query) {
        const std::vector<uint32_t> ids = SqliteInOrder(query);
        return Ids(ids.begin(), ids.end());
    }

private:
    static inline std::string folder_;
    static inline HostCallbackTable host_{};
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1, sqliteStatus_ = -1, startStatus_ = -1, dbaseType_ = -1;
    static inline uint32_t typeCount_ = 0;
    static inline DataSourceTypeRecord* types_ = nullptr;
};

}  // namespace schema_test

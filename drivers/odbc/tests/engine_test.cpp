// End to end: the query engine started in a sandbox installation binds
// lqodbc, lists the fixture's data-source types, logs in to both data sources
// and lists their tables.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddl_columns.h"
#include "expr_types.h"
#include "odbc_fixture.h"
#include "qengine.h"
#include "qengine_ops.h"

namespace fs = std::filesystem;
using namespace odbctest;

namespace {

class EngineSandbox {
public:
    EngineSandbox() {
        Env();
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string lib = std::string(build ? build : ".") + "/lib/";
        folder_ = Env().folder + "/install";
        fs::create_directories(folder_ + "/vellomar");
        fs::copy_file(lib + "libqengine.so", folder_ + "/libqengine.so");
        fs::copy_file(lib + "vellomar/lqodbc.so", folder_ + "/vellomar/lqodbc.so");
        // ODBC tables are served to the engine through its scratch-table cache.
        fs::copy_file(lib + "vellomar/lqzdb.so", folder_ + "/vellomar/lqzdb.so");
        for (const char* dependency :
             {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so", "libplatform_user.so", "libvlmrans1.so"})
            if (!dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL)) throw std::runtime_error(dlerror());
        engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!engine_) throw std::runtime_error(dlerror());
    }
    ~EngineSandbox() { Stop(); }
    void Stop() {
        if (started_) Get<decltype(&XExit)>("XExit")();
        started_ = false;
    }
    template <typename Fn>
    Fn Get(const char* name) const {
        void* s = dlsym(engine_, name);
        if (!s) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(s);
    }
    int Start() {
        const int r = Get<decltype(&XInit)>("XInit")(&types_, &count_, nullptr, nullptr, &host_, nullptr, nullptr, "EN",
                                                     0, 0);
        started_ = r == 0;
        return r;
    }
    int IndexOf(const std::string& name) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (name == types_[i].displayName) return static_cast<int>(i);
        return -1;
    }
    std::vector<uint32_t> OdbcCodes() const {
        std::vector<uint32_t> codes;
        for (uint32_t i = 0; i < count_; ++i)
            if (types_[i].typeCode >= 200 && types_[i].typeCode < 300) codes.push_back(types_[i].typeCode);
        return codes;
    }

private:
    std::string folder_;
    void* engine_ = nullptr;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t count_ = 0;
    bool started_ = false;
    HostCallbackTable host_{};
};

// One engine per process: the sandbox copy is loaded once and started once,
// and stopped when the tests are done (before the process's own exit).
EngineSandbox* g_box = nullptr;

class StopEngine : public ::testing::Environment {
public:
    void TearDown() override {
        if (g_box) g_box->Stop();
    }
};
::testing::Environment* const g_stopEngine = ::testing::AddGlobalTestEnvironment(new StopEngine);

EngineSandbox& SharedBox(int* started = nullptr) {
    static int status = -1;
    if (!g_box) {
        g_box = new EngineSandbox;
        status = g_box->Start();
    }
    if (started) *started = status;
    return *g_box;
}

int CollectName(const char* name, SlotWord value) {
    reinterpret_cast<std::vector<std::string>*>(value)->push_back(name);
    return 0;
}

struct Session {
    char user[41] = {};
    char password[32] = {};
    char server[261] = {};
    char description[565] = {};
    SlotWord connection = 0;
};

TEST(ThroughEngine, TypesLoginsAndTables) {
    int started = -1;
    EngineSandbox& box = SharedBox(&started);
    ASSERT_EQ(started, 0);
    EXPECT_EQ(box.OdbcCodes(), (std::vector<uint32_t>{220, 221, 222, 223, 299}));
    const int sqlite = box.IndexOf(kSqliteDriver);
    const int generic = box.IndexOf("ODBC Data Sources");
    ASSERT_GE(sqlite, 0);
    ASSERT_GE(generic, 0);
    auto login = box.Get<decltype(&XDBLogin)>("XDBLogin");
    auto tables = box.Get<decltype(&XGetTables)>("XGetTables");
    auto logout = box.Get<decltype(&XDBLogout)>("XDBLogout");

    Session s;
    ASSERT_EQ(login(sqlite, reinterpret_cast<SlotWord>(s.user), reinterpret_cast<SlotWord>(s.password),
                    reinterpret_cast<SlotWord>(s.server), reinterpret_cast<SlotWord>(s.description),
                    reinterpret_cast<SlotWord>(&s.connection)),
              0);
    std::vector<std::string> names;
    EXPECT_EQ(tables(sqlite, s.connection, reinterpret_cast<SlotWord>(&CollectName), reinterpret_cast<SlotWord>(&names)),
              0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"customers", "orders"}));
    EXPECT_EQ(logout(sqlite, s.connection), 0);

    if (!StartPostgres()) GTEST_SKIP() << "PostgreSQL server did not start: " << Env().pgLog;
    Session p;
    std::snprintf(p.server, sizeof p.server, "!%s", kPgDsn);
    ASSERT_EQ(login(generic, reinterpret_cast<SlotWord>(p.user), reinterpret_cast<SlotWord>(p.password),
                    reinterpret_cast<SlotWord>(p.server), reinterpret_cast<SlotWord>(p.description),
                    reinterpret_cast<SlotWord>(&p.connection)),
              0);
    EXPECT_STREQ(p.user, "postgres");
    names.clear();
    EXPECT_EQ(tables(generic, p.connection, reinterpret_cast<SlotWord>(&CollectName), reinterpret_cast<SlotWord>(&names)),
              0);
    for (const char* t : {"a.t1", "c.t2", "public.pt"})
        EXPECT_NE(std::find(names.begin(), names.end(), t), names.end()) << t;
    EXPECT_EQ(logout(generic, p.connection), 0);
}

std::vector<std::string> FieldNames(const TableHandle* h) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < h->fieldCount; ++i) names.emplace_back(h->fields[i].name);
    return names;
}

// What a user does with tables: open one the tools filled and count it,
// create one, see it in the tool, and drop it again.
void UseTables(EngineSandbox& box, int type, SlotWord connection, bool postgres) {
    auto tool = [&](const std::string& sql) { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); };
    const std::string schema = postgres ? "postgres." : "";
    tool("DROP TABLE IF EXISTS " + schema + "stock; DROP TABLE IF EXISTS " + schema + "fresh; CREATE TABLE " + schema +
         "stock (sku VARCHAR(12) PRIMARY KEY, qty INTEGER, note TEXT); INSERT INTO " + schema +
         "stock VALUES ('a-1', 4, 'x'), ('b-2', 0, NULL);");
    auto open = box.Get<decltype(&XOpenTable)>("XOpenTable");
    auto create = box.Get<decltype(&XCreateTable)>("XCreateTable");
    auto close = box.Get<decltype(&XCloseTable)>("XCloseTable");
    auto drop = box.Get<decltype(&XDeleteTable)>("XDeleteTable");
    auto count = box.Get<decltype(&XRecordCount)>("XRecordCount");

    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(open(type, connection, "stock", &h, &block), 0);
    EXPECT_EQ(FieldNames(h), (std::vector<std::string>{"sku", "qty", "note"}));
    const std::string toolColumns =
        postgres ? tool("SELECT column_name FROM information_schema.columns WHERE table_schema = 'postgres' AND "
                        "table_name = 'stock' ORDER BY ordinal_position;")
                 : tool("SELECT name FROM pragma_table_info('stock') ORDER BY cid;");
    EXPECT_EQ(toolColumns, "sku\nqty\nnote\n");
    int32_t n = -1;
    EXPECT_EQ(count(h, reinterpret_cast<SlotWord>(&n), 1), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(close(h), 0);

    FieldDescriptor fields[2] = {};
    fields[0].valueType = kValueText;
    fields[0].declaredLength = 6;
    std::strcpy(fields[0].name, "code");
    fields[0].nativePosition = lqodbc::kKeyFieldMark;
    fields[1].valueType = kValueNumber;
    fields[1].declaredLength = 8;
    std::strcpy(fields[1].name, "price");
    block = {};
    ASSERT_EQ(create(type, connection, "fresh", 2, reinterpret_cast<SlotWord>(fields), &h, &block), 0);
    const std::string described =
        postgres ? tool("SELECT column_name || ' ' || data_type FROM information_schema.columns WHERE table_schema = "
                        "'postgres' AND table_name = 'fresh' ORDER BY ordinal_position;")
                 : tool("SELECT name || ' ' || type FROM pragma_table_info('fresh') ORDER BY cid;");
    EXPECT_EQ(described, postgres ? "code character varying\nprice double precision\n" : "code varchar(6)\nprice double\n");
    EXPECT_EQ(drop(h), 0);
    const std::string left = postgres ? tool("SELECT count(*) FROM pg_tables WHERE schemaname = 'postgres' AND "
                                             "tablename = 'fresh';")
                                      : tool("SELECT count(*) FROM sqlite_master WHERE name = 'fresh';");
    EXPECT_EQ(left, "0\n");
}

TEST(ThroughEngine, TablesOpenCountCreateAndDrop) {
    int started = -1;
    EngineSandbox& box = SharedBox(&started);
    ASSERT_EQ(started, 0);
    auto login = box.Get<decltype(&XDBLogin)>("XDBLogin");
    auto logout = box.Get<decltype(&XDBLogout)>("XDBLogout");
    const int sqlite = box.IndexOf(kSqliteDriver);
    ASSERT_GE(sqlite, 0);
    Session s;
    ASSERT_EQ(login(sqlite, reinterpret_cast<SlotWord>(s.user), reinterpret_cast<SlotWord>(s.password),
                    reinterpret_cast<SlotWord>(s.server), reinterpret_cast<SlotWord>(s.description),
                    reinterpret_cast<SlotWord>(&s.connection)),
              0);
    UseTables(box, sqlite, s.connection, false);
    EXPECT_EQ(logout(sqlite, s.connection), 0);

    if (!StartPostgres()) GTEST_SKIP() << "PostgreSQL server did not start: " << Env().pgLog;
    RunPsql("CREATE SCHEMA IF NOT EXISTS postgres");
    const int pgType = box.IndexOf(kPgDriver);
    ASSERT_GE(pgType, 0);
    Session p;
    std::snprintf(p.server, sizeof p.server, "!!DSN=%s", kPgDsn);
    ASSERT_EQ(login(pgType, reinterpret_cast<SlotWord>(p.user), reinterpret_cast<SlotWord>(p.password),
                    reinterpret_cast<SlotWord>(p.server), reinterpret_cast<SlotWord>(p.description),
                    reinterpret_cast<SlotWord>(&p.connection)),
              0);
    UseTables(box, pgType, p.connection, true);
    EXPECT_EQ(logout(pgType, p.connection), 0);
}

}  // namespace

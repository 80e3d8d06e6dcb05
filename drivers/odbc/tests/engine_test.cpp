// End to end: the query engine started in a sandbox installation binds
// lqodbc, lists the fixture's data-source types, logs in to both data sources
// and lists their tables.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddl_columns.h"
#include "expr_types.h"
#include "odbc_fixture.h"
#include "qengine.h"
#include "qengine_ops.h"
#include "qengine_conn.h"
#include "qengine_sql.h"
#include "vlmrexpr.h"

namespace fs = std::filesystem;
using namespace odbctest;

namespace {

// Drives the query engine through exports looked up by name in a private installation folder, and
// compares its answers with what the database tools print for the same tables. EngineSandbox
// copies, loads and starts the engine, SharedBox hands its single instance to the tests, and
// StopEngine shuts it down after the last one. A test logs in, then passes the type index and
// connection to the Use functions, which turn engine records into text through EngineRowText and
// EngineReadAll. The Use functions fill their tables with the tool first, except UseFinds and
// UseSelects, which read the ledger table as UseRecords leaves it and so must run after it.
class EngineSandbox {
public:
    // The copies must be in place before the engine is loaded from the new folder. copy_file
    // without an overwrite option throws when the target exists, so one fixture folder can be set
    // up this way once. Failures throw, because a constructor cannot use the test macros that
    // return.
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
        // The dBASE driver offers the saved-query type.
        fs::copy_file(lib + "vellomar/lqdbf.so", folder_ + "/vellomar/lqdbf.so");
        // These libraries get no copy in the sandbox, so they are loaded by full path from the
        // build folder. RTLD_GLOBAL offers their symbols to libraries loaded later, which is why
        // they come before the engine. dlerror gives the loader's text for the one that failed.
        for (const char* dependency :
             {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so", "libplatform_user.so", "libvlmrans1.so"})
            if (!dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL)) throw std::runtime_error(dlerror());
        // The driver manager stays loaded after the engine lets the plug-in
        // go: what it and its drivers keep for the life of the process is then
        // still theirs by name when the leak check runs at exit.
        if (!dlopen("libodbc.so.2", RTLD_NOW | RTLD_GLOBAL)) throw std::runtime_error(dlerror());
        engine_ = dlopen((folder_ + "/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!engine_) throw std::runtime_error(dlerror());
    }
    ~EngineSandbox() { Stop(); }
    // Runs from the environment's TearDown and again from the destructor, so started_ lets XExit
    // through once per successful start. After a failed start it does nothing. The library itself
    // stays loaded.
    void Stop() {
        if (started_) Get<decltype(&XExit)>("XExit")();
        started_ = false;
    }
    // The caller names the function type, normally with decltype on the declared export, which
    // needs no link against the engine. Nothing checks that type against the symbol, so a wrong
    // pairing of type and name compiles and fails only when called. A missing symbol throws with
    // its name rather than giving back null.
    template <typename Fn>
    Fn Get(const char* name) const {
        void* s = dlsym(engine_, name);
        if (!s) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(s);
    }
    // On success the engine has set types_ and count_, on which the lookups below rely. host_ is
    // passed by address with no callback set and lives as long as the sandbox. The status goes
    // back to the caller so that a test can report it.
    int Start() {
        const int r = Get<decltype(&XInit)>("XInit")(&types_, &count_, nullptr, nullptr, &host_, nullptr, nullptr, "EN",
                                                     0, 0);
        started_ = r == 0;
        return r;
    }
    // The answer is a position in the engine's list, not a type code; it is the number that
    // XDBLogin, XOpenTable and the other calls take as their type. Minus one means the name is not
    // listed.
    int IndexOf(const std::string& name) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (name == types_[i].displayName) return static_cast<int>(i);
        return -1;
    }
    // Gives the same kind of position as IndexOf, for a type whose code is known but not its
    // display name. The first match wins.
    int IndexOfCode(uint32_t code) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (types_[i].typeCode == code) return static_cast<int>(i);
        return -1;
    }
    // Takes codes from 200 up to but not including 300, so 299 belongs and 300 does not. They keep
    // the order of the engine's list, so a comparison with a fixed vector checks the order too.
    std::vector<uint32_t> OdbcCodes() const {
        std::vector<uint32_t> codes;
        for (uint32_t i = 0; i < count_; ++i)
            if (types_[i].typeCode >= 200 && types_[i].typeCode < 300) codes.push_back(types_[i].typeCode);
        return codes;
    }

private:
    std::string folder_;
    void* engine_ = nullptr;
    // Set by XInit and read in place; nothing in this class frees it.
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t count_ = 0;
    bool started_ = false;
    HostCallbackTable host_{};
};

// One engine per process: the sandbox copy is loaded once and started once,
// and stopped when the tests are done (before the process's own exit).
EngineSandbox* g_box = nullptr;

// GoogleTest runs TearDown after the last test and owns the registered object. Since g_box is
// never deleted, this is what stops the engine, not the sandbox's destructor. The pointer stays
// null when no selected test asked for the engine.
class StopEngine : public ::testing::Environment {
public:
    void TearDown() override {
        if (g_box) g_box->Stop();
    }
};
::testing::Environment* const g_stopEngine = ::testing::AddGlobalTestEnvironment(new StopEngine);

// The status of the one start is kept in a static, so a later test sees the same failure instead
// of starting the engine a second time. Callers that pass started should check it before using the
// box.
EngineSandbox& SharedBox(int* started = nullptr) {
    static int status = -1;
    if (!g_box) {
        g_box = new EngineSandbox;
        status = g_box->Start();
    }
    if (started) *started = status;
    return *g_box;
}

// Callback for XGetTables. The word handed over with it carries the address of the caller's
// vector, and the name is copied into that vector, so the list does not depend on the engine's
// buffer.
int CollectName(const char* name, SlotWord value) {
    reinterpret_cast<std::vector<std::string>*>(value)->push_back(name);
    return 0;
}

// Buffers for one XDBLogin call, which takes their addresses as words. The login may write to
// them: a blank user comes back filled in below. There is no destructor that logs out, so the test
// must pass connection to XDBLogout itself.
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
    // Sorting removes the order of delivery, but the comparison is still exact. Later tests in
    // this file leave tables such as stock and ledger in the SQLite database, so this test has to
    // run before them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"customers", "orders"}));
    EXPECT_EQ(logout(sqlite, s.connection), 0);

    // GTEST_SKIP returns from the test, so without a server just the PostgreSQL half is left out;
    // the SQLite checks above have already run and their failures still count.
    if (!StartPostgres()) GTEST_SKIP() << "PostgreSQL server did not start: " << Env().pgLog;
    Session p;
    // The generic type takes the data source name after a single exclamation mark, while the
    // PostgreSQL type further down is given the form with two marks and DSN=. The user is left
    // blank here, and the check after the login expects the buffer to hold the name that was used.
    std::snprintf(p.server, sizeof p.server, "!%s", kPgDsn);
    ASSERT_EQ(login(generic, reinterpret_cast<SlotWord>(p.user), reinterpret_cast<SlotWord>(p.password),
                    reinterpret_cast<SlotWord>(p.server), reinterpret_cast<SlotWord>(p.description),
                    reinterpret_cast<SlotWord>(&p.connection)),
              0);
    EXPECT_STREQ(p.user, "postgres");
    // CollectName appends, so names left from the SQLite source would otherwise mix with these.
    names.clear();
    EXPECT_EQ(tables(generic, p.connection, reinterpret_cast<SlotWord>(&CollectName), reinterpret_cast<SlotWord>(&names)),
              0);
    // Names from this source carry their schema. Membership alone is checked, since the server may
    // list further tables.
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
    // The tool's statements name the schema, but the engine is given the bare table name on both
    // sources. On PostgreSQL that bare name must therefore lead to the schema called postgres,
    // which has to exist before this function runs.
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
    // Starts at a value no count can have, so a call that reports success without writing its
    // answer still fails the check.
    int32_t n = -1;
    EXPECT_EQ(count(h, reinterpret_cast<SlotWord>(&n), 1), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(close(h), 0);

    // A column no field holds: the open's answer has 0x400, for which the
    // main program shows the driver's text (property 27), naming it.
    tool("DROP TABLE IF EXISTS " + schema + "shots; CREATE TABLE " + schema + "shots (id INTEGER PRIMARY KEY, photo " +
         (postgres ? "BYTEA" : "BLOB") + ");");
    // The block is reused, so it is cleared first; otherwise a 0x400 bit left by the earlier open
    // could pass for the answer of this one.
    block = {};
    ASSERT_EQ(open(type, connection, "shots", &h, &block), 0);
    EXPECT_EQ(block.words[0] & 0x400, 0x400u);
    auto property = box.Get<decltype(&XGetPKProperty)>("XGetPKProperty");
    char text[1024] = {};
    // The question is put to the type, not to the table handle, so it follows the open directly,
    // before another call on this type could change the text.
    ASSERT_EQ(property(type, 27, 0, reinterpret_cast<SlotWord>(text)), 0);
    EXPECT_NE(std::string(text).find("photo ("), std::string::npos) << text;
    EXPECT_EQ(close(h), 0);

    FieldDescriptor fields[2] = {};
    fields[0].valueType = kValueText;
    fields[0].declaredLength = 6;
    std::strcpy(fields[0].name, "code");
    // For a create, the key mark travels in nativePosition. The price field keeps zero there and
    // so is not marked.
    fields[0].nativePosition = lqodbc::kKeyFieldMark;
    fields[1].valueType = kValueNumber;
    fields[1].declaredLength = 8;
    std::strcpy(fields[1].name, "price");
    block = {};
    // A successful create hands back an open handle in h, replacing the one closed above.
    // XDeleteTable below takes that handle, and no close follows it.
    ASSERT_EQ(create(type, connection, "fresh", 2, reinterpret_cast<SlotWord>(fields), &h, &block), 0);
    const std::string described =
        postgres ? tool("SELECT column_name || ' ' || data_type FROM information_schema.columns WHERE table_schema = "
                        "'postgres' AND table_name = 'fresh' ORDER BY ordinal_position;")
                 : tool("SELECT name || ' ' || type FROM pragma_table_info('fresh') ORDER BY cid;");
    // The two catalogues describe the same columns differently. information_schema gives the type
    // without its length, while SQLite repeats the declared text, so the declared length of 6
    // shows only there, as varchar(6).
    EXPECT_EQ(described, postgres ? "code character varying\nprice double precision\n" : "code varchar(6)\nprice double\n");
    EXPECT_EQ(drop(h), 0);
    const std::string left = postgres ? tool("SELECT count(*) FROM pg_tables WHERE schemaname = 'postgres' AND "
                                             "tablename = 'fresh';")
                                      : tool("SELECT count(*) FROM sqlite_master WHERE name = 'fresh';");
    EXPECT_EQ(left, "0\n");
}


// A row as the tools print it: "|" between values, numbers times 100.
std::string EngineRowText(EngineSandbox& box, const TableHandle* h, uint8_t* record) {
    // Turns one record buffer into the text that the tools' queries build. The separator is
    // written before the value is looked up, so a missing value keeps its place: id 3, name cy and
    // no amount give 300|cy| with nothing after the last bar. Fields that are neither number nor
    // text, such as memos, also leave their place empty.
    auto value = box.Get<decltype(&DataBuffGetValuePtr)>("DataBuffGetValuePtr");
    std::string out;
    for (uint32_t i = 0; i < h->fieldCount; ++i) {
        if (i) out += "|";
        const void* v = value(&h->fields[i], reinterpret_cast<RecordBuffer*>(record));
        if (!v) continue;
        if (h->fields[i].valueType == kValueNumber) {
            // Copied out because the value may lie at an address not aligned for a double.
            double d;
            std::memcpy(&d, v, 8);
            // The half moves the value away from zero before the cast cuts off the fraction, so
            // both signs round to nearest: 2.5 becomes 250.5 and then 250, and -1 becomes -100.5
            // and then -100.
            out += std::to_string(static_cast<long long>(d * 100 + (d < 0 ? -0.5 : 0.5)));
        } else if (h->fields[i].valueType == kValueText) {
            out += static_cast<const char*>(v);
        }
    }
    return out;
}

// Every record the engine reads, two at a time, with copies of the buffers.
std::vector<std::string> EngineReadAll(EngineSandbox& box, TableHandle* h, std::vector<std::vector<uint8_t>>* records) {
    // Starts with XReadFirst and goes on with XReadNext from the id of the last record seen. When
    // records is given, it receives a copy of each buffer, trimmed to its used length, from which
    // callers later take record ids or build a changed record.
    auto first = box.Get<decltype(&XReadFirst)>("XReadFirst");
    auto next = box.Get<decltype(&XReadNext)>("XReadNext");
    std::vector<uint8_t> area(static_cast<size_t>(h->recordSize) * 2 + 8);
    std::vector<std::string> rows;
    std::vector<uint8_t> last(h->recordIdSize);  // the record id the next read goes on from
    for (bool start = true;; start = false) {
        // The count goes in as the number wanted and comes back as the number delivered, so it is
        // set anew for each read. With full batches, five rows arrive as 2, 2 and 1, and the next
        // read returns 0 and ends the loop.
        int32_t count = 2;
        const SlotWord c = reinterpret_cast<SlotWord>(&count), space = static_cast<SlotWord>(area.size()),
                       buffers = reinterpret_cast<SlotWord>(area.data());
        const int r = start ? first(h, 0, c, space, buffers)
                            : next(h, 0, 0, reinterpret_cast<SlotWord>(last.data()), c, space, buffers);
        // The fatal ASSERT macros need a function returning void, so this records the failure and
        // the next line leaves the loop.
        EXPECT_EQ(r, 0);
        if (r != 0 || count <= 0) break;
        uint8_t* p = area.data();
        for (int32_t i = 0; i < count; ++i) {
            // A record begins with its own length in four bytes. Records lie back to back, so that
            // length is also the step to the next one.
            uint32_t used;
            std::memcpy(&used, p, 4);
            rows.push_back(EngineRowText(box, h, p));
            if (records) records->emplace_back(p, p + used);
            // The record id follows 9 bytes and four more per field, so it starts at byte 21 in a
            // table of three fields. Overwriting it for each record leaves the id of the batch's
            // last one, from which the next read continues.
            std::memcpy(last.data(), p + 9 + 4 * h->fieldCount, last.size());
            p += used;
        }
        // Stops a read that never reports its end, for example when XReadNext keeps returning the
        // same records. With batches of two the list can reach 1002 rows at most.
        if (rows.size() > 1000) break;
    }
    return rows;
}

// What a user does with records: read a table the tool filled, add a record,
// change one, delete one, and see each step in the tool.
void UseRecords(EngineSandbox& box, int type, SlotWord connection, bool postgres) {
    auto tool = [&](const std::string& sql) { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); };
    const std::string table = postgres ? "postgres.ledger" : "ledger";
    tool("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
         " (id INTEGER PRIMARY KEY, who VARCHAR(20), amount DOUBLE PRECISION); INSERT INTO " + table +
         " VALUES (1, 'ann', 2.5), (2, 'bob', -1), (3, 'cy', NULL), (4, NULL, 7.25), (5, 'eve', 0);");
    // Builds the same text as EngineRowText, so the two can be compared directly. coalesce turns
    // NULL into an empty place: row 4, with no name and 7.25, reads 400||725 on both sides.
    const std::string toolRows = "SELECT (id * 100) || '|' || coalesce(who, '') || '|' || "
                                 "coalesce(CAST(CAST(amount * 100 AS INTEGER) AS VARCHAR(20)), '') FROM " +
                                 table + " ORDER BY id;";
    auto open = box.Get<decltype(&XOpenTable)>("XOpenTable");
    auto close = box.Get<decltype(&XCloseTable)>("XCloseTable");
    auto insert = box.Get<decltype(&XInsertRecord)>("XInsertRecord");
    auto modify = box.Get<decltype(&XModifyRecord)>("XModifyRecord");
    auto remove = box.Get<decltype(&XDeleteRecord)>("XDeleteRecord");
    auto init = box.Get<decltype(&DataBuffInit)>("DataBuffInit");
    auto set = box.Get<decltype(&DataBuffSetValue)>("DataBuffSetValue");

    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(open(type, connection, "ledger", &h, &block), 0);
    // h is pointed at the source table further down, so this keeps the handle that has to be
    // closed at the end.
    TableHandle* const cached = h;
    ASSERT_EQ(h->fieldCount, 3u);
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::string> rows = EngineReadAll(box, h, &records);
    // Text order equals id order here because the ids have one digit: 100| to 800| sort as numbers
    // do. An id of 10 would give 1000| and sort before 200|, unlike the tool's ORDER BY id.
    std::sort(rows.begin(), rows.end());
    std::string joined;
    for (const std::string& r : rows) joined += r + "\n";
    EXPECT_EQ(joined, tool(toolRows));
    ASSERT_EQ(records.size(), 5u);

    // A new record is built in three steps: room for the largest record with some to spare,
    // DataBuffInit to lay out an empty one for this field count and id size, then one
    // DataBuffSetValue per field. Each set call is told the buffer's full size.
    std::vector<uint8_t> fresh(h->recordSize + 64);
    auto* b = reinterpret_cast<RecordBuffer*>(fresh.data());
    init(h->fieldCount, h->recordIdSize, b);
    const double id = 6, amount = 1.5;
    set(&h->fields[0], b, static_cast<uint32_t>(fresh.size()), &id);
    set(&h->fields[1], b, static_cast<uint32_t>(fresh.size()), "neu");
    set(&h->fields[2], b, static_cast<uint32_t>(fresh.size()), &amount);
    ASSERT_EQ(insert(h, reinterpret_cast<SlotWord>(b), static_cast<SlotWord>(fresh.size())), 0);
    // Doubling 1.5 gives a whole number, which psql prints as 3 and SQLite, for a floating-point
    // column, as 3.0.
    EXPECT_EQ(tool("SELECT who, amount * 2 FROM " + table + " WHERE id = 6;"), "neu|3" + std::string(postgres ? "" : ".0") + "\n");

    // The record of "bob", as read, changed and then another one deleted.
    auto recordOf = [&](const std::string& prefix) -> std::vector<uint8_t>& {
        // rfind with position 0 tests for a prefix. The bar belongs in it, so that 200| matches id
        // 2 and not an id such as 20, whose text starts with 2000. When nothing matches, the first
        // record is returned, and the tool checks that follow would show the wrong row changed.
        for (size_t i = 0; i < records.size(); ++i)
            if (EngineRowText(box, h, records[i].data()).rfind(prefix, 0) == 0) return records[i];
        return records.front();
    };
    // A copy, so the records read earlier stay as they were.
    std::vector<uint8_t> bob = recordOf("200|");
    // The copy is only as long as the record read, and robert needs more room than bob. The
    // pointer into it is taken after the resize, which may move the storage. XModifyRecord gets no
    // separate id, so the one inside the buffer must stay intact.
    bob.resize(h->recordSize + 64);
    auto* bb = reinterpret_cast<RecordBuffer*>(bob.data());
    set(&h->fields[1], bb, static_cast<uint32_t>(bob.size()), "robert");
    ASSERT_EQ(modify(h, reinterpret_cast<SlotWord>(bb), static_cast<SlotWord>(bob.size())), 0);
    EXPECT_EQ(tool("SELECT who FROM " + table + " WHERE id = 2;"), "robert\n");
    const std::vector<uint8_t>& cy = recordOf("300|");
    ASSERT_EQ(remove(h, 1, reinterpret_cast<SlotWord>(cy.data() + 9 + 4 * h->fieldCount)), 0);
    EXPECT_EQ(tool("SELECT id FROM " + table + " ORDER BY id;"), "1\n2\n4\n5\n6\n");

    // Two rows in one bulk insert into the source table behind the cache,
    // then the source walked by a sequential cursor two records at a time:
    // the rows the tool prints.
    auto property = box.Get<decltype(&XGetTableProperty)>("XGetTableProperty");
    // Property 2 of a cached table answers with the handle of the data source's own table as a
    // word. UseFinds gets its source handle the same way.
    SlotWord named = 0;
    ASSERT_EQ(property(h, 2, reinterpret_cast<SlotWord>(&named)), 0);
    ASSERT_NE(named, 0u);
    TableHandle* source = reinterpret_cast<TableHandle*>(named);
    auto begin = box.Get<decltype(&XBeginInsert)>("XBeginInsert");
    auto end = box.Get<decltype(&XEndInsert)>("XEndInsert");
    // Between begin and end, inserted rows are held back from other readers. The tool still counts
    // none above id 6 after both inserts have succeeded, and it sees them once XEndInsert has
    // returned.
    ASSERT_EQ(begin(source), 0);
    for (const double k : {7.0, 8.0}) {
        // The buffer is laid out again for each row, so nothing of the previous one remains. The
        // amount is never set, which makes the row with id 8 read as 800|bulk8| with an empty last
        // place.
        init(source->fieldCount, source->recordIdSize, b);
        set(&source->fields[0], b, static_cast<uint32_t>(fresh.size()), &k);
        set(&source->fields[1], b, static_cast<uint32_t>(fresh.size()), k == 7 ? "bulk7" : "bulk8");
        ASSERT_EQ(insert(source, reinterpret_cast<SlotWord>(b), static_cast<SlotWord>(fresh.size())), 0);
    }
    EXPECT_EQ(tool("SELECT count(*) FROM " + table + " WHERE id > 6;"), "0\n");
    ASSERT_EQ(end(source), 0);
    // From here on the rows come from the source itself, so sizes and field descriptors must be
    // taken from its handle and not from the cache's.
    h = source;
    auto start = box.Get<decltype(&XSeqReadStart)>("XSeqReadStart");
    auto more = box.Get<decltype(&XSeqReadMore)>("XSeqReadMore");
    auto stop = box.Get<decltype(&XSeqClose)>("XSeqClose");
    std::vector<uint8_t> area(static_cast<size_t>(h->recordSize) * 2 + 8);
    SlotWord cursor = 0;
    int32_t count = 2;
    std::vector<std::string> walked;
    // Opening the cursor already delivers the first batch, so the loop below uses up a batch
    // before it asks for another. A count of zero with status 0 marks the end.
    int r = start(h, reinterpret_cast<SlotWord>(&cursor), 0, reinterpret_cast<SlotWord>(&count),
                  static_cast<SlotWord>(area.size()), reinterpret_cast<SlotWord>(area.data()));
    for (int guard = 0; r == 0 && count > 0 && guard < 100; ++guard) {
        const uint8_t* p = area.data();
        for (int32_t i = 0; i < count; ++i) {
            walked.push_back(EngineRowText(box, h, const_cast<uint8_t*>(p)));
            uint32_t used;
            std::memcpy(&used, p, 4);
            p += used;
        }
        // The last call overwrote the count with what it delivered. Left alone, a short batch
        // would make the next request smaller too.
        count = 2;
        r = more(h, cursor, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(area.size()),
                 reinterpret_cast<SlotWord>(area.data()));
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(stop(h, cursor), 0);
    std::sort(walked.begin(), walked.end());
    std::string walkedRows;
    for (const std::string& w : walked) walkedRows += w + "\n";
    EXPECT_EQ(walkedRows, tool(toolRows));
    EXPECT_NE(walkedRows.find("800|bulk8|"), std::string::npos) << walkedRows;
    // Closes the cached handle, not h, which now points at the source table obtained from it.
    EXPECT_EQ(close(cached), 0);
}

// Memo values written and read through the engine, as the program's save
// does: the cache over the ODBC table passes the value on to the data
// source, where the tool reads it; a value the tool wrote reads back.
void UseMemos(EngineSandbox& box, int type, SlotWord connection, bool postgres) {
    auto tool = [&](const std::string& sql) { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); };
    const std::string table = postgres ? "postgres.notes" : "notes";
    tool("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, body TEXT);" +
         " INSERT INTO " + table + " VALUES (1, 'tool text'), (2, NULL);");
    auto open = box.Get<decltype(&XOpenTable)>("XOpenTable");
    auto close = box.Get<decltype(&XCloseTable)>("XCloseTable");
    auto writeMemo = box.Get<decltype(&XWriteMemo)>("XWriteMemo");
    auto readMemo = box.Get<decltype(&XReadMemo)>("XReadMemo");
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(open(type, connection, "notes", &h, &block), 0);
    ASSERT_EQ(h->fieldCount, 2u);
    ASSERT_EQ(h->fields[1].valueType, static_cast<uint32_t>(kValueMemo));
    std::vector<std::vector<uint8_t>> records;
    EngineReadAll(box, h, &records);
    ASSERT_EQ(records.size(), 2u);
    // Points into the copies in records, so that vector must stay unchanged while these ids are in
    // use. The offset is the one used in EngineReadAll, here byte 17 for two fields.
    const auto idOf = [&](size_t i) { return reinterpret_cast<SlotWord>(records[i].data() + 9 + 4 * h->fieldCount); };
    // The order of the two records is not assumed. This finds the index of id 1, and 1 - first is
    // then the other one, which works because exactly two records were checked for above.
    const size_t first = EngineRowText(box, h, records[0].data()).rfind("100|", 0) == 0 ? 0 : 1;
    // Which records hold a memo before any is read: the NULL one is blank.
    auto value = box.Get<decltype(&DataBuffGetValuePtr)>("DataBuffGetValuePtr");
    // Reads the table anew on each call, so it shows the state after the latest write.
    // EngineRowText prints nothing for a memo; the word memo is added when the field has a value
    // pointer, which tells a filled memo from a NULL one without reading its text.
    const auto held = [&]() {
        std::vector<std::vector<uint8_t>> now;
        std::vector<std::string> rows;
        for (const std::string& row : EngineReadAll(box, h, &now)) rows.push_back(row);
        std::string out;
        for (size_t i = 0; i < now.size(); ++i)
            out += rows[i] + (value(&h->fields[1], reinterpret_cast<RecordBuffer*>(now[i].data())) ? "memo" : "") + " ";
        return out;
    };
    EXPECT_EQ(held(), first == 0 ? "100|memo 200| " : "200| 100|memo ");
    const auto read = [&](size_t i) {
        // The five-byte reference is filled in by the read, and the high bit of its first byte
        // then means there is no memo. size goes in as the room in text, which starts as zeros.
        uint8_t reference[5] = {0, 0, 0, 0, 0};
        std::vector<char> text(256, 0);
        uint32_t size = static_cast<uint32_t>(text.size()), needed = 0;
        const int r = readMemo(h, idOf(i), 1, reinterpret_cast<SlotWord>(reference), reinterpret_cast<SlotWord>(&size),
                               reinterpret_cast<SlotWord>(text.data()), reinterpret_cast<SlotWord>(&needed), 0);
        return r != 0 ? "status " + std::to_string(r) : reference[0] & 0x80 ? std::string("(none)") : std::string(text.data());
    };
    EXPECT_EQ(read(first), "tool text");
    const auto write = [&](size_t i, const std::string& text) {
        // Each write starts from a reference marked as having no memo, even when the record holds
        // one. The length counts the closing zero, so the 26 characters written below are passed
        // as 27. Empty text is passed as length 0, and the tool then finds NULL in the column.
        uint8_t reference[5] = {0x80, 0, 0, 0, 0};
        return writeMemo(h, idOf(i), 1, reinterpret_cast<SlotWord>(reference),
                         static_cast<SlotWord>(text.empty() ? 0 : text.size() + 1),
                         reinterpret_cast<SlotWord>(text.c_str()));
    };
    ASSERT_EQ(write(1 - first, "written through the engine"), 0);
    EXPECT_EQ(tool("SELECT body FROM " + table + " WHERE id = 2;"), "written through the engine\n");
    EXPECT_EQ(read(1 - first), "written through the engine");
    ASSERT_EQ(write(first, ""), 0);
    EXPECT_EQ(tool("SELECT coalesce(body, '(null)') FROM " + table + " WHERE id = 1;"), "(null)\n");
    EXPECT_EQ(held(), first == 0 ? "100| 200|memo " : "200|memo 100| ");
    EXPECT_EQ(close(h), 0);
}

// A table with suffix columns another program made, read through the
// engine: its rows as the tool has them. A read the data source refuses
// (the table dropped under the open handle) delivers no record.
void UseSuffixColumns(EngineSandbox& box, int type, SlotWord connection, bool postgres) {
    auto tool = [&](const std::string& sql) { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); };
    const std::string table = postgres ? "postgres.marked" : "marked";
    tool("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
         " (id INTEGER PRIMARY KEY, who VARCHAR(10), paid_LOGIC9 VARCHAR(1), amount_NUM9 VARCHAR(20)); INSERT INTO " +
         table + " VALUES (1, 'ann', '1', '2.5'), (2, 'bob', '0', '-1');");
    auto open = box.Get<decltype(&XOpenTable)>("XOpenTable");
    auto close = box.Get<decltype(&XCloseTable)>("XCloseTable");
    auto first = box.Get<decltype(&XReadFirst)>("XReadFirst");
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(open(type, connection, "marked", &h, &block), 0);
    ASSERT_EQ(h->fieldCount, 4u);
    std::vector<std::string> rows = EngineReadAll(box, h, nullptr);
    std::sort(rows.begin(), rows.end());
    // Both suffix columns are stored as text, yet the amount comes back as a number: 2.5 gives
    // 250. The third place is empty because EngineRowText prints only numbers and text, so this
    // does not check the value of that column.
    EXPECT_EQ(rows, (std::vector<std::string>{"100|ann||250", "200|bob||-100"}));
    EXPECT_EQ(close(h), 0);

    h = nullptr;
    ASSERT_EQ(open(type, connection, "marked", &h, &block), 0);
    // Dropped through the tool while the engine still holds the table open, so the handle
    // describes a table that is gone and the read must go to the source to notice.
    tool("DROP TABLE " + table + ";");
    std::vector<uint8_t> area(static_cast<size_t>(h->recordSize) * 2 + 8, 0);
    int32_t count = 2;
    const int r = first(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(area.size()),
                        reinterpret_cast<SlotWord>(area.data()));
    EXPECT_LT(r, 0);
    // The count went in as 2. It must come back as 0 and not stay untouched, or a caller walking
    // the buffer by count would take its contents for two records.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(close(h), 0);
}

// The engine's field question: every field of the condition belongs to the
// ODBC table behind the cache (its number is the id's low word less one).
int LedgerField(uint32_t fieldId, TableHandle** table, uint32_t* field, void* context) {
    *table = static_cast<TableHandle*>(context);
    *field = (fieldId & 0xFFFF) - 1;
    // Ids count fields from one and the engine's array from zero, so id 3 gives index 2, the
    // amount column. The low word must not be zero, because the unsigned result would wrap around.
    return 0;
}

// A find pushed down through the engine: described, counted and read at the
// data source, the same rows the tool selects.
void UseFinds(EngineSandbox& box, int type, SlotWord connection, bool postgres) {
    auto tool = [&](const std::string& sql) { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); };
    const std::string table = postgres ? "postgres.ledger" : "ledger";
    auto open = box.Get<decltype(&XOpenTable)>("XOpenTable");
    auto close = box.Get<decltype(&XCloseTable)>("XCloseTable");
    auto property = box.Get<decltype(&XGetTableProperty)>("XGetTableProperty");
    auto extCreate = box.Get<decltype(&XExtCreate)>("XExtCreate");
    auto extAddExpr = box.Get<decltype(&XExtAddExpr)>("XExtAddExpr");
    auto searchCount = box.Get<decltype(&XSearchCount)>("XSearchCount");
    auto seqSearchStart = box.Get<decltype(&XSeqSearchStart)>("XSeqSearchStart");
    auto seqClose = box.Get<decltype(&XSeqClose)>("XSeqClose");
    auto deleteIndex = box.Get<decltype(&XDeleteIndex)>("XDeleteIndex");
    auto create = box.Get<decltype(&exprCreateS)>("exprCreateS");
    auto add = box.Get<decltype(&exprAddS)>("exprAddS");
    auto drop = box.Get<decltype(&exprDelS)>("exprDelS");

    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(open(type, connection, "ledger", &h, &block), 0);
    SlotWord source = 0;
    ASSERT_EQ(property(h, 2, reinterpret_cast<SlotWord>(&source)), 0);
    // amount > 0 and who <> 'bob''s': field 3 is AMOUNT, field 2 WHO.
    std::vector<uint8_t> code = {24, 21, 0, 3, 0, 1, 0, 8, 0, 16};
    const double zero = 0;
    // The constant goes into the code as the eight bytes it has in memory.
    code.insert(code.end(), reinterpret_cast<const uint8_t*>(&zero), reinterpret_cast<const uint8_t*>(&zero) + 8);
    code.push_back(2);
    // The quotes and the second statement must reach the data source as plain text to compare
    // with. The length is stored in a single byte, so a replacement must stay within 255
    // characters; this one has 29.
    const std::string hostile = "bob's'; DROP TABLE ledger; --";
    code.insert(code.end(), {21, 1, 2, 0, 1, 0, 20, 0, 17, static_cast<uint8_t>(hostile.size())});
    code.insert(code.end(), hostile.begin(), hostile.end());
    code.insert(code.end(), {0, 9, 6, 0});
    ExpressionList* condition = nullptr;
    ASSERT_EQ(create(&condition), 0);
    ASSERT_EQ(add(code.data(), static_cast<uint32_t>(code.size()), kValueBoolean, 2, 1, &condition), 0);
    int32_t index = 0;
    // LedgerField is the callback and source its context word, which it hands back as the table
    // each field belongs to. The new index number is written to index and identifies the find in
    // the calls below.
    ASSERT_EQ(extCreate(h, 0, reinterpret_cast<SlotWord>(&index), reinterpret_cast<SlotWord>(&LedgerField), source),
              0);
    ASSERT_EQ(extAddExpr(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(condition)), 0);
    // The list is released before the find is first run, so the index has to work without it.
    drop(condition);
    int32_t count = -1;
    ASSERT_EQ(searchCount(h, static_cast<SlotWord>(index), reinterpret_cast<SlotWord>(&count), 16), 0);
    // The tool leaves out the condition on the name, since no row holds that text. Row 4 has no
    // name and an amount of 7.25 and is counted here, so the find must treat a missing name as
    // different; a bare SQL comparison with NULL would drop it. Ids 1, 4 and 6 make three.
    EXPECT_EQ(std::to_string(count) + "\n", tool("SELECT COUNT(*) FROM " + table + " WHERE amount > 0;"));
    // The found records as the engine reads a driver's result: ordered
    // entries (record ids) through the cache, then the records by those ids.
    auto searchIdx = box.Get<decltype(&XSearchIdx)>("XSearchIdx");
    auto readRecord = box.Get<decltype(&XReadRecord)>("XReadRecord");
    std::vector<uint8_t> entries(static_cast<size_t>(h->recordIdSize) * 16);
    // Goes in as the number of entries there is room for and comes back as the number found. The
    // entries are bare record ids, one directly after another.
    int32_t found = 16;
    ASSERT_EQ(searchIdx(h, static_cast<SlotWord>(index), 0, 16, reinterpret_cast<SlotWord>(&found),
                        reinterpret_cast<SlotWord>(entries.data())),
              0);
    std::vector<std::string> viaCache;
    std::vector<uint8_t> one(h->recordSize + 64);
    for (int32_t i = 0; i < found; ++i) {
        int32_t n = 1;
        ASSERT_EQ(readRecord(h, reinterpret_cast<SlotWord>(&n), reinterpret_cast<SlotWord>(entries.data() + i * h->recordIdSize),
                             static_cast<SlotWord>(one.size()), reinterpret_cast<SlotWord>(one.data()), 0),
                  0);
        viaCache.push_back(EngineRowText(box, h, one.data()));
    }
    std::sort(viaCache.begin(), viaCache.end());
    std::string joined;
    for (const std::string& r : viaCache) joined += r + "\n";
    EXPECT_EQ(joined, tool("SELECT (id * 100) || '|' || coalesce(who, '') || '|' || CAST(CAST(amount * 100 AS INTEGER) "
                           "AS VARCHAR(20)) FROM " + table + " WHERE amount > 0 ORDER BY id;"));
    std::vector<uint8_t> area(4096);
    SlotWord cursor = 0;
    int32_t n = 10;
    auto* odbc = reinterpret_cast<TableHandle*>(source);
    // Runs on the source handle with the index number that was made through the cache, so the
    // number has to be valid on both. There is no second read: the matches must fit in 10 records
    // and in the 4096 bytes of the area.
    ASSERT_EQ(seqSearchStart(odbc, reinterpret_cast<SlotWord>(&cursor), static_cast<SlotWord>(index), 0, 0,
                             reinterpret_cast<SlotWord>(&n), static_cast<SlotWord>(area.size()),
                             reinterpret_cast<SlotWord>(area.data())),
              0);
    std::string rows;
    uint8_t* p = area.data();
    for (int32_t i = 0; i < n; ++i) {
        rows += EngineRowText(box, odbc, p) + "\n";
        uint32_t used;
        std::memcpy(&used, p, 4);
        p += used;
    }
    seqClose(odbc, cursor);
    // Unlike the rows read through the cache, these are compared unsorted, so the source itself
    // must deliver them in id order.
    EXPECT_EQ(rows, tool("SELECT (id * 100) || '|' || coalesce(who, '') || '|' || CAST(CAST(amount * 100 AS INTEGER) AS VARCHAR(20)) "
                         "FROM " + table + " WHERE amount > 0 ORDER BY id;"));
    EXPECT_EQ(deleteIndex(h, static_cast<SlotWord>(index)), 0);

    // An index of the source through the cache: its number comes back in a
    // 32-bit word, and the records read in key order from the first.
    auto xindex = box.Get<decltype(&XIndex)>("XIndex");
    const std::vector<uint8_t> idCode = {24, 21, 0, 1, 0, 1, 0, 8, 0, 0};
    ExpressionList* key = nullptr;
    ASSERT_EQ(create(&key), 0);
    ASSERT_EQ(add(idCode.data(), static_cast<uint32_t>(idCode.size()), kValueNumber, 8, 1, &key), 0);
    // guard lies directly behind number, so a call that stored a full 64-bit word there would
    // overwrite the pattern, and the check below would notice.
    struct {
        int32_t number = 0;
        int32_t guard = 0x5A5A5A5A;
    } made;
    ASSERT_EQ(xindex(h, reinterpret_cast<SlotWord>(key), reinterpret_cast<SlotWord>(&made.number), 0, 0), 0);
    drop(key);
    EXPECT_GT(made.number, 0);
    EXPECT_EQ(made.guard, 0x5A5A5A5A);
    std::vector<uint8_t> keyed(static_cast<size_t>(h->recordIdSize + 16) * 16);
    int32_t inOrder = 16;
    ASSERT_EQ(searchIdx(h, static_cast<SlotWord>(made.number), 0, 5, reinterpret_cast<SlotWord>(&inOrder),
                        reinterpret_cast<SlotWord>(keyed.data())),
              0);
    // Compares how many entries came back, not their order. UseRecords leaves seven rows, so the
    // room for 16 does not cut the answer short.
    EXPECT_EQ(std::to_string(inOrder) + "\n", tool("SELECT COUNT(*) FROM " + table + ";"));
    EXPECT_EQ(deleteIndex(h, static_cast<SlotWord>(made.number)), 0);
    EXPECT_EQ(close(h), 0);
}

// A select text through the engine: the rows the tool selects; a text that
// is not one reading statement runs nothing.
void UseSelects(EngineSandbox& box, int type, SlotWord connection, bool postgres) {
    auto tool = [&](const std::string& sql) { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); };
    const std::string table = postgres ? "postgres.ledger" : "ledger";
    auto open = box.Get<decltype(&XOpenSelect)>("XOpenSelect");
    auto read = box.Get<decltype(&XReadSelect)>("XReadSelect");
    auto close = box.Get<decltype(&XCloseSelect)>("XCloseSelect");
    const std::string text = "SELECT id, who, amount FROM " + table + " WHERE amount > 0 ORDER BY id";
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(open(type, connection, text.c_str(), &h, &block, 0, 0), 0);
    std::vector<uint8_t> record(h->recordSize + 64);
    std::string rows;
    for (int guard = 0; guard < 100; ++guard) {
        // Starts as set, so a call that leaves it untouched ends the loop. The flag is tested
        // before the buffer is used, because the call that reports the end brings no new record.
        SlotWord end = 1;
        ASSERT_EQ(read(h, static_cast<SlotWord>(record.size()), reinterpret_cast<SlotWord>(record.data()),
                       reinterpret_cast<SlotWord>(&end)),
                  0);
        if (end) break;
        rows += EngineRowText(box, h, record.data()) + "\n";
    }
    EXPECT_EQ(close(h), 0);
    EXPECT_EQ(rows, tool("SELECT (id * 100) || '|' || coalesce(who, '') || '|' || CAST(CAST(amount * 100 AS INTEGER) "
                         "AS VARCHAR(20)) FROM " + table + " WHERE amount > 0 ORDER BY id;"));
    const std::string hostile = "SELECT 1; DROP TABLE " + table;
    h = nullptr;
    // A refused text gives this status and no handle to close. The count that follows shows the
    // table is still there, so the second statement did not run.
    EXPECT_EQ(open(type, connection, hostile.c_str(), &h, &block, 0, 0), -5510);
    EXPECT_NE(tool("SELECT COUNT(*) FROM " + table + ";"), "");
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
    // A failed ASSERT inside one of these functions returns from that function alone, and the next
    // still runs. A failure in UseRecords can therefore cause more in UseFinds and UseSelects,
    // which use the rows it leaves.
    UseTables(box, sqlite, s.connection, false);
    UseRecords(box, sqlite, s.connection, false);
    UseFinds(box, sqlite, s.connection, false);
    UseSelects(box, sqlite, s.connection, false);
    UseMemos(box, sqlite, s.connection, false);
    UseSuffixColumns(box, sqlite, s.connection, false);
    EXPECT_EQ(logout(sqlite, s.connection), 0);

    if (!StartPostgres()) GTEST_SKIP() << "PostgreSQL server did not start: " << Env().pgLog;
    // Needed before the functions below, whose tool statements create their tables in that schema.
    EnsurePostgresSchema();
    const int pgType = box.IndexOf(kPgDriver);
    ASSERT_GE(pgType, 0);
    Session p;
    std::snprintf(p.server, sizeof p.server, "!!DSN=%s", kPgDsn);
    ASSERT_EQ(login(pgType, reinterpret_cast<SlotWord>(p.user), reinterpret_cast<SlotWord>(p.password),
                    reinterpret_cast<SlotWord>(p.server), reinterpret_cast<SlotWord>(p.description),
                    reinterpret_cast<SlotWord>(&p.connection)),
              0);
    UseTables(box, pgType, p.connection, true);
    UseRecords(box, pgType, p.connection, true);
    UseFinds(box, pgType, p.connection, true);
    UseSelects(box, pgType, p.connection, true);
    UseMemos(box, pgType, p.connection, true);
    UseSuffixColumns(box, pgType, p.connection, true);
    EXPECT_EQ(logout(pgType, p.connection), 0);
}

// A saved query file naming the SQLite data source: opened as a table, it
// logs in with the file's user and password and serves the rows the tool
// selects; its copy holds no password and opens on the connection made.
TEST(ThroughEngine, SavedQueryFilesRunOnTheirDataSource) {
    int started = -1;
    EngineSandbox& box = SharedBox(&started);
    ASSERT_EQ(started, 0);
    const int queryType = box.IndexOfCode(kTypeCodeSavedQuery);
    ASSERT_GE(queryType, 0);
    // The rows go in out of name order, so the result is right only if the statement's own ORDER
    // BY is applied. The missing amount and the 3 fall outside the condition, which leaves
    // alpha|1200, bravo|9925 and delta|4050.
    SqliteQuery("DROP TABLE IF EXISTS qsales; CREATE TABLE qsales (name VARCHAR(20), amount NUMERIC(9,2));"
                "INSERT INTO qsales VALUES ('delta', 40.5), ('alpha', 12), ('charlie', NULL), ('bravo', 99.25),"
                "('echo', 3);");
    const std::string statement = "SELECT name, amount FROM qsales WHERE amount > 10 ORDER BY name";
    const std::string file = Env().folder + "/sales.qry";
    {
        // Binary mode keeps the line ends exactly as written. The block closes the stream, so the
        // whole file is on disk before the engine opens it.
        std::ofstream out(file, std::ios::binary);
        out << "TYPE = " << kSqliteDriver << "\r\nSERVER = " << kSqliteDsn << "\r\nUSER = ann\r\nPWD = \"s3cret\"\r\n"
            << statement << "\r\n";
    }
    auto open = box.Get<decltype(&XOpenTable)>("XOpenTable");
    auto close = box.Get<decltype(&XCloseTable)>("XCloseTable");
    auto copy = box.Get<decltype(&CopyQuery)>("CopyQuery");
    const std::string expected = SqliteQuery("SELECT name || '|' || CAST(CAST(amount * 100 AS INTEGER) AS VARCHAR(20)) "
                                             "FROM qsales WHERE amount > 10 ORDER BY name;");
    const auto rowsOf = [&](const std::string& path) {
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        // The connection is 0 because the file itself names the type, server and user. A failure
        // is returned as text, which cannot equal the expected rows and so shows its status in the
        // test output.
        const int r = open(queryType, 0, path.c_str(), &h, &block);
        if (r != 0) return "status " + std::to_string(r);
        std::string rows;
        for (const std::string& row : EngineReadAll(box, h, nullptr)) rows += row + "\n";
        close(h);
        return rows;
    };
    EXPECT_EQ(rowsOf(file), expected);
    // The copy is asked for as copied.txt but read back as copied.QRY: CopyQuery puts its own
    // extension on the target name.
    ASSERT_EQ(copy(file.c_str(), (Env().folder + "/copied.txt").c_str()), 0);
    EXPECT_EQ(ReadTextFile(Env().folder + "/copied.QRY").find("s3cret"), std::string::npos);
    // Must come after the original file was opened. The copy has no password to log in with and
    // depends on the connection made then, which closing the table has not ended.
    EXPECT_EQ(rowsOf(Env().folder + "/copied.QRY"), expected);
    auto list = box.Get<decltype(&GetConnectionList)>("GetConnectionList");
    auto remove = box.Get<decltype(&RemoveConnect)>("RemoveConnect");
    auto disconnect = box.Get<decltype(&Disconnect)>("Disconnect");
    auto release = box.Get<decltype(&FreeConnection)>("FreeConnection");
    // One connection: the copy's log-in, on the server text the driver
    // completed at the first log-in, was merged into the first one.
    int connections = 0;
    // Takes one connection at a time until none is left, so the engine keeps none from this test.
    // The texts are checked first, because the record must not be touched once it has been
    // released.
    while (EngineConnectionRecord* c = list()) {
        // A prefix test: the server text must start with the data source name and an exclamation
        // mark, whatever the driver added after it.
        EXPECT_EQ(std::string(c->server).rfind(std::string(kSqliteDsn) + "!", 0), 0u) << c->server;
        EXPECT_EQ(std::string(c->server).find("s3cret"), std::string::npos);
        EXPECT_STREQ(c->user, "ann");
        disconnect(c);
        remove(c);
        release(c);
        ++connections;
    }
    EXPECT_EQ(connections, 1);
}

}  // namespace

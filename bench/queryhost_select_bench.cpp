// The query-host driver running a saved query through the engine: sign-in,
// OpenSelect and every row read with ReadSelect, against kldhost on a
// catalogue of text, number, date and time-stamp columns, beside the
// sqlite3 tool (-csv) running the same SELECT on the same file. Min and
// median over several runs and their ratio are printed. Small with --small.
#include <dlfcn.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "LQKLD_ids.h"
#include "bench_runs.h"
#include "platform/win_dialogs.h"
#include "qengine.h"

namespace {

namespace fs = std::filesystem;

// Seeds one SQLite file with a catalogue and a sales table, serves it from a child host process,
// loads the engine into this process and times the saved query in turn with the command-line tool.
// Installation owns the folder, the child and the engine; EngineRun borrows it and keeps one
// connection for its runs. The file must be seeded before the host starts, the host must be ready
// before the sign-in, and the sign-in must come before the first run. g_rows is fixed before
// seeding, and both sides' row counts are checked against it.
uint32_t g_rows = 200'000;
// Stored as the saved query's body and also passed to sqlite3, so both sides run the same text.
// Both places wrap it in single quotes, so it must not contain one itself.
const char kSelect[] = "SELECT id, name, amount, day, changed FROM sales ORDER BY id";

bool Seed(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    std::string sql =
        "CREATE TABLE kld_objects(owner CHAR(8), name CHAR(18), type CHAR(5), subtype CHAR(8), flag CHAR(1),"
        " created TIMESTAMP, modified TIMESTAMP, last_used TIMESTAMP, remarks VARCHAR(254), body TEXT);"
        "CREATE TABLE sales(id INTEGER, name VARCHAR(20), amount DECIMAL(9,2), day DATE, changed TIMESTAMP);"
        "INSERT INTO kld_objects VALUES('BENCH','ALLSALES','QUERY','SQL','N',NULL,NULL,NULL,'All sales','";
    sql += kSelect;
    sql += "');";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    // One transaction holds all the inserts; otherwise each row would be committed on its own. The
    // first insert that fails ends the loop and the whole load is rolled back.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sales VALUES(?, ?, ?, ?, ?)", -1, &insert, nullptr);
    bool ok = true;
    for (uint32_t i = 0; i < g_rows && ok; ++i) {
        char name[24], day[16], stamp[32];
        // 7919 shares no factor with 200,000 or 2,000, so each name occurs once but out of id
        // order: i = 1 gives "Customer 007919" in the full table.
        std::snprintf(name, sizeof name, "Customer %06u", (i * 7919u) % g_rows);
        // Days stop at 28, so each date exists in its month. For i = 30 the day is 2005-07-03 and
        // the stamp adds 06:30:30.
        std::snprintf(day, sizeof day, "20%02u-%02u-%02u", i % 25, 1 + i % 12, 1 + i % 28);
        std::snprintf(stamp, sizeof stamp, "%s %02u:%02u:%02u", day, i % 24, i % 60, (i * 7) % 60);
        // A statement that has been stepped must be reset before it takes new bindings; on the
        // first pass the reset does nothing.
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, (i % 100000) / 100.0);
        sqlite3_bind_text(insert, 4, day, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, stamp, -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

// The start methods throw on failure. By then the object is fully constructed, so unwinding to
// main's catch still runs the destructor and clears up whatever was started.
class Installation {
public:
    Installation() {
        char pattern[] = "/tmp/kld-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        // Set before the fork and before the engine is loaded, so the host inherits it and the
        // engine can see it. The profile written next names the same socket path that StartHost
        // gives the host.
        setenv("VELLOMAR_CONFIG_DIR", dir_.c_str(), 1);
        std::ofstream(dir_ + "/KLDPROF.INI") << "[BENCH]\nTransport=SRPI\nServer=BENCH\nSocket=" << dir_
                                              << "/host.sock\n";
    }
    ~Installation() {
        // The engine is shut down while the host is still running; the host is then stopped and
        // reaped, and only after that is the folder with its socket and database removed.
        if (started_) Get<decltype(&XExit)>("XExit")();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const std::string& dir() const { return dir_; }

    void StartHost() {
        int ready[2];
        if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            // If the benchmark dies without reaching its destructor, the kernel ends the host. The
            // setting survives the exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]), socket = dir_ + "/host.sock", db = dir_ + "/bench.db";
            execl(KLDHOST_PATH, "kldhost", "--socket", socket.c_str(), "--catalogue", db.c_str(), "--ready-fd",
                  fd.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stdio buffers
            // copied from the parent, and closing the pipe tells the parent that the start failed.
            _exit(127);
        }
        // The parent must drop its own write end, or the read below would wait forever if the
        // child died without writing. With it closed, a dead child or a failed fork gives end of
        // file, so n is 0 and not 1.
        close(ready[1]);
        char byte = 0;
        const ssize_t n = read(ready[0], &byte, 1);
        close(ready[0]);
        if (n != 1) throw std::runtime_error("kldhost did not start");
    }

    void StartEngine() {
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string lib = std::string(build ? build : ".") + "/lib/";
        fs::create_directories(dir_ + "/engine/vellomar");
        fs::copy_file(lib + "libqengine.so", dir_ + "/engine/libqengine.so");
        fs::copy_file(lib + "vellomar/lqkld.so", dir_ + "/engine/vellomar/lqkld.so");
        // These stay in the build's folder and are loaded by full path before the copied engine.
        // RTLD_GLOBAL offers their symbols to the libraries loaded after them.
        for (const char* dependency : {"libplatform_kernel.so", "libplatform_settings.so", "libvlmrexpr.so",
                                       "libplatform_user.so", "libvlmrans1.so", "libkldapi.so"})
            if (!dlopen((lib + dependency).c_str(), RTLD_NOW | RTLD_GLOBAL)) throw std::runtime_error(dlerror());
        engine_ = dlopen((dir_ + "/engine/libqengine.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!engine_) throw std::runtime_error(dlerror());
        // A nonzero result means failure. On success types_ and count_ describe the data source
        // types that TypeIndex searches.
        if (Get<decltype(&XInit)>("XInit")(&types_, &count_, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0))
            throw std::runtime_error("the engine did not start");
        started_ = true;
    }

    template <typename Fn>
    Fn Get(const char* name) const {
        // Callers take the function type from the engine's header with decltype and pass the same
        // name as text, so the two must agree. Call this only after StartEngine has opened the
        // library.
        void* s = dlsym(engine_, name);
        if (!s) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(s);
    }
    // The engine's calls take a position in its type list, not the type code, so the code is
    // looked up here; -1 means it is not listed.
    int TypeIndex(uint32_t code) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (types_[i].typeCode == code) return static_cast<int>(i);
        return -1;
    }

private:
    static HWND NoOwner() { return nullptr; }
    std::string dir_;
    pid_t pid_ = 0;
    void* engine_ = nullptr;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t count_ = 0;
    bool started_ = false;
    HostCallbackTable host_{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &NoOwner};
};

// Signs in once; each run opens the saved query and reads every row.
struct EngineRun {
    Installation* at;
    SlotWord connection = 0;
    uint64_t read = 0;

    bool SignIn() {
        // The dialog's answer is queued before the login call that may show it, because that call
        // does not return until the sign-in is over. The category opened afterwards, BENCH, is the
        // owner under which Seed stored the query.
        platform::AnswerDialog(IDD_KLD_LOGIN, {platform::DialogStep::Press(IDOK)});
        char user[16] = "", connect[64] = "SRVR=BENCH;DB=SALES", display[128] = "";
        const int type = at->TypeIndex(350);
        return at->Get<decltype(&XDBLogin)>("XDBLogin")(type, reinterpret_cast<SlotWord>(user), 0,
                                                        reinterpret_cast<SlotWord>(connect),
                                                        reinterpret_cast<SlotWord>(display),
                                                        reinterpret_cast<SlotWord>(&connection)) == 0 &&
               at->Get<decltype(&XOpenCategory)>("XOpenCategory")(type, connection, 0,
                                                                  reinterpret_cast<SlotWord>("BENCH")) == 0;
    }

    // Times opening, reading and closing together and returns -1 if the query does not open. read
    // is reset for each run, so main sees the last run's count.
    double Once() {
        const auto start = std::chrono::steady_clock::now();
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (at->Get<decltype(&XOpenSelect)>("XOpenSelect")(at->TypeIndex(350), connection, "ALLSALES", &h, &block, 0,
                                                           0) != 0)
            return -1;
        const auto readSelect = at->Get<decltype(&XReadSelect)>("XReadSelect");
        // The record size is known only once the query is open; the buffer gets 64 bytes beyond
        // it.
        std::vector<uint8_t> buffer(h->recordSize + 64);
        read = 0;
        int32_t end = 0;
        // The call that raises the end flag delivers no row and is not counted. A failing read
        // also ends the loop and leaves read short, which main compares with g_rows.
        while (readSelect(h, static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()),
                          reinterpret_cast<SlotWord>(&end)) == 0 &&
               end == 0)
            ++read;
        at->Get<decltype(&XCloseSelect)>("XCloseSelect")(h);
        return bench::Seconds(start);
    }
};

// The time includes starting the shell and the tool as well as formatting and piping the text.
double SqliteOnce(const std::string& path, uint64_t* rows) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = std::string("sqlite3 -csv '") + path + "' '" + kSelect + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    *rows = 0;
    char line[256];
    // Only pieces holding a newline count, so a line longer than the buffer, read in several
    // pieces, is still one row.
    while (std::fgets(line, sizeof line, p))
        if (std::strchr(line, '\n')) ++*rows;
    // pclose waits for the tool and returns its status, so a failed command becomes -1 even if it
    // printed some rows.
    return pclose(p) == 0 ? bench::Seconds(start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) g_rows = 2'000;
    try {
        Installation at;
        if (!Seed(at.dir() + "/bench.db")) {
            std::fprintf(stderr, "the catalogue could not be seeded\n");
            return 1;
        }
        at.StartHost();
        at.StartEngine();
        EngineRun ours{&at};
        if (!ours.SignIn()) {
            std::fprintf(stderr, "the sign-in failed\n");
            return 1;
        }
        uint64_t sqliteRows = 0;
        const auto [engine, peer] = bench::RepeatInTurn(
            options.runs, [&] { return ours.Once(); }, [&] { return SqliteOnce(at.dir() + "/bench.db", &sqliteRows); });
        std::printf("rows %u, %d runs; read %llu (engine), %llu (sqlite3 -csv)\n", g_rows, options.runs,
                    static_cast<unsigned long long>(ours.read), static_cast<unsigned long long>(sqliteRows));
        bench::PrintLine("saved query through engine", engine, "sqlite3 -csv, same SELECT", peer);
        return engine.ok() && peer.ok() && ours.read == g_rows && sqliteRows == g_rows ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

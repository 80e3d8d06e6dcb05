#include "odbc_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/testing/tool_session.h"

namespace fs = std::filesystem;

namespace odbctest {
namespace {

constexpr char kOdbcFolder[] = "/usr/lib/x86_64-linux-gnu/odbc/";

std::string PgBin() {
    for (const char* v : {"17", "16", "15", "14", "13"}) {
        const std::string dir = std::string("/usr/lib/postgresql/") + v + "/bin/";
        if (fs::exists(dir + "pg_ctl")) return dir;
    }
    return {};
}

int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool AsRoot() { return geteuid() == 0; }

// A command run as the server's owner (postgres when we are root).
int RunAsOwner(const std::string& command) {
    const std::string full = AsRoot() ? "runuser -u postgres -- " + command : command;
    return std::system((full + " >/dev/null 2>&1").c_str());
}

constexpr char kInitdbOptions[] = "-A trust -E UTF8 -U postgres";

// initdb costs two CPU-seconds and a dozen programs: the cluster it made is
// kept in the build tree and copied for the next test program instead. The
// name tells the server's binaries and the locale initdb took from the
// environment apart; empty outside ctest.
std::string KeptClusterPath(const std::string& bin) {
    const char* build = std::getenv("VLMR_BUILD_DIR");
    if (build == nullptr || *build == '\0') return {};
    std::string key = bin + kInitdbOptions;
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        key += std::string("|") + (value ? value : "");
    }
    return std::string(build) + "/test-peers/postgres-cluster-" + std::to_string(std::hash<std::string>{}(key));
}

// Copies the folder `from` to `to` (which does not exist yet) with its
// modes, everything in it owned by `owner` when one is given.
bool CopyFolder(const std::string& from, const std::string& to, const passwd* owner) {
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) return false;
    if (owner == nullptr) return true;
    bool owned = chown(to.c_str(), owner->pw_uid, owner->pw_gid) == 0;
    for (fs::recursive_directory_iterator it(to, ec), end; owned && !ec && it != end; it.increment(ec))
        owned = lchown(it->path().c_str(), owner->pw_uid, owner->pw_gid) == 0;
    return owned && !ec;
}

// Keeps a copy of the fresh cluster `data` at `kept`; a test program that
// kept one first wins (the rename is all or nothing).
void KeepCluster(const std::string& data, const std::string& kept) {
    const std::string staging = kept + ".new-" + std::to_string(getpid());
    std::error_code ec;
    if (!CopyFolder(data, staging, nullptr) || std::rename(staging.c_str(), kept.c_str()) != 0)
        fs::remove_all(staging, ec);
}

// A fresh cluster at `data`: a copy of the kept one, or one initdb makes
// (and that is kept). One test program at a time runs initdb; the others
// wait for it and copy what it kept.
bool MakeCluster(const std::string& bin, const std::string& data) {
    const std::string kept = KeptClusterPath(bin);
    const passwd* owner = AsRoot() ? getpwnam("postgres") : nullptr;
    std::error_code ec;
    const auto copied = [&] {
        if (kept.empty() || !fs::exists(kept + "/PG_VERSION", ec)) return false;
        if (CopyFolder(kept, data, owner)) return true;
        fs::remove_all(data, ec);
        return false;
    };
    if (copied()) return true;
    int lock = -1;
    if (!kept.empty()) {
        fs::create_directories(fs::path(kept).parent_path(), ec);
        lock = open((kept + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        while (lock >= 0 && fcntl(lock, F_SETLKW, &whole) != 0 && errno == EINTR) {
        }
    }
    bool made = copied();
    if (!made) {
        made = RunAsOwner(bin + "initdb " + kInitdbOptions + " -D " + data) == 0;
        if (made && !kept.empty()) KeepCluster(data, kept);
    }
    if (lock >= 0) close(lock);
    return made;
}

bool g_traceDriverManager = false;

// The peers' own tools, each started once and kept for the test program
// (a new session forgets what the last script set: it ends an open
// transaction and, in psql, resets the session).
std::unique_ptr<peer_tools::ToolSession> g_sqlite;
std::unique_ptr<peer_tools::ToolSession> g_psql;

peer_tools::ToolSession& SqliteSession() {
    // The fixture first: setting it up makes its tables through this session.
    const std::string& file = Env().sqliteFile;
    if (!g_sqlite)
        g_sqlite = std::make_unique<peer_tools::ToolSession>(std::vector<std::string>{"sqlite3", "-batch", file},
                                                             "ROLLBACK;\n");
    return *g_sqlite;
}

// psql itself (not the wrapper script on PATH, which picks a cluster, with
// shims in front of it), over TCP as the server's superuser: the server
// trusts every local user, so no change of user is needed.
peer_tools::ToolSession& PsqlSession() {
    const int port = Env().pgPort;
    if (!g_psql)
        g_psql = std::make_unique<peer_tools::ToolSession>(
            std::vector<std::string>{PgBin() + "psql", "-X", "-q", "-At", "-h", "127.0.0.1", "-p",
                                     std::to_string(port), "-U", "postgres", "-d", "postgres"},
            "ROLLBACK;\nDISCARD ALL;\n");
    return *g_psql;
}

// What the tool printed for `script`; a tool that did not answer fails the
// running test, saying so.
std::string ToolAnswer(peer_tools::ToolSession& tool, const std::string& script) {
    peer_tools::ToolSession::Answer answer = tool.Run(script);
    if (!answer.complete) ADD_FAILURE() << answer.failure << "; the script: " << script.substr(0, 400);
    return answer.output;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void StopPostgres() {
    Fixture& f = Env();
    g_sqlite.reset();
    g_psql.reset();
    if (f.pgRunning) RunAsOwner(PgBin() + "pg_ctl stop -m fast -D " + f.folder + "/pg/data");
    f.pgRunning = false;
    std::error_code ec;
    fs::remove_all(f.folder, ec);
}

void WriteIni(Fixture& f) {
    std::ofstream inst(f.folder + "/odbcinst.ini");
    if (g_traceDriverManager)
        inst << "[ODBC]\nTrace = Yes\nTraceFile = " << f.driverManagerTraceFile << "\n\n";
    else
        inst << "[ODBC]\nTrace = No\n\n";
    inst
         << "[" << kSqliteDriver << "]\nDriver = " << kOdbcFolder << "libsqlite3odbc.so\nThreading = 0\n\n"
         << "[" << kPgDriver << "]\nDriver = " << kOdbcFolder << "psqlodbca.so\nThreading = 0\n\n"
         << "[" << kBrokenDriver << "]\nDriver = " << f.folder << "/no-such-driver.so\nThreading = 0\n\n"
         << "[" << kUnusedDriver << "]\nDriver = " << f.folder << "/no-such-driver.so\nThreading = 0\n";
    std::ofstream ini(f.folder + "/odbc.ini");
    ini << "[" << kSqliteDsn << "]\nDriver = " << kSqliteDriver << "\nDatabase = " << f.sqliteFile << "\n\n"
        << "[" << kPgDsn << "]\nDriver = " << kPgDriver << "\nServername = 127.0.0.1\nPort = " << f.pgPort
        << "\nDatabase = postgres\nUsername = postgres\n\n"
        << "[" << kPgUserDsn << "]\nDriver = " << kPgDriver << "\nServername = 127.0.0.1\nPort = " << f.pgPort
        << "\nDatabase = postgres\nUsername = b\n\n"
        << "[" << kBrokenDsn << "]\nDriver = " << kBrokenDriver << "\n\n"
        << "[" << kClosedDsn << "]\nDriver = " << kPgDriver << "\nServername = 127.0.0.1\nPort = " << FreePort()
        << "\nDatabase = postgres\n";
    std::ofstream(f.folder + "/user-odbc.ini") << "";
}

}  // namespace

Fixture& Env() {
    static Fixture* f = nullptr;
    if (f) return *f;
    f = new Fixture;
    std::string tmpl = (fs::temp_directory_path() / "lqodbc-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    f->folder = tmpl;
    f->sqliteFile = f->folder + "/lite.db";
    f->traceFile = f->folder + "/trace.log";
    f->driverManagerTraceFile = f->folder + "/driver-manager.log";
    f->pgPort = FreePort();
    fs::create_directories(f->folder + "/config");
    WriteIni(*f);
    setenv("ODBCSYSINI", f->folder.c_str(), 1);
    setenv("ODBCINI", (f->folder + "/user-odbc.ini").c_str(), 1);
    setenv("VELLOMAR_CONFIG_DIR", (f->folder + "/config").c_str(), 1);
    std::atexit(StopPostgres);
    SqliteSession().Run("CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE orders(id INTEGER);");
    return *f;
}

bool StartPostgres() {
    Fixture& f = Env();
    static bool tried = false;
    if (tried) return f.pgRunning;
    tried = true;
    const std::string bin = PgBin();
    if (bin.empty()) {
        f.pgLog = "no PostgreSQL server binaries";
        return false;
    }
    const std::string dir = f.folder + "/pg";
    fs::create_directories(dir);
    if (AsRoot()) {
        // The server refuses to run as root: its folder belongs to postgres.
        if (const passwd* pw = getpwnam("postgres")) {
            if (chown(f.folder.c_str(), pw->pw_uid, pw->pw_gid) != 0 || chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                f.pgLog = "cannot hand the server folder to postgres";
                return false;
            }
        }
    }
    const std::string log = dir + "/server.log";
    const std::string data = dir + "/data";
    if (!MakeCluster(bin, data)) {
        f.pgLog = "initdb failed";
        return false;
    }
    const std::string options = "\"-p " + std::to_string(f.pgPort) + " -k " + dir +
                                " -c listen_addresses=127.0.0.1 -c fsync=off\"";
    if (RunAsOwner(bin + "pg_ctl start -w -t 30 -D " + dir + "/data -l " + log + " -o " + options) != 0) {
        f.pgLog = ReadFile(log);
        return false;
    }
    f.pgRunning = true;
    RunPsql("CREATE ROLE b LOGIN; CREATE SCHEMA a; CREATE SCHEMA c; CREATE TABLE a.t1(id int primary key);"
            "CREATE TABLE c.t2(id int); CREATE TABLE public.pt(id int); GRANT USAGE ON SCHEMA a, c TO b;");
    return true;
}

void RequestDriverManagerTrace() { g_traceDriverManager = true; }

std::string SqliteQuery(const std::string& sql) { return ToolAnswer(SqliteSession(), sql); }

std::string PsqlQuery(const std::string& sql) { return ToolAnswer(PsqlSession(), sql); }

std::string ReadTextFile(const std::string& path) { return ReadFile(path); }

bool RunPsql(const std::string& sql) {
    // One transaction, as `psql -c` runs a script: all of it or nothing. The
    // mark is printed only when no statement failed; ERROR tells whether the
    // commit did.
    const std::string applied = "script-applied";
    const std::string out = ToolAnswer(PsqlSession(), "BEGIN;\n" + sql + "\n;\nSELECT '" + applied +
                                                          "';\nCOMMIT;\n\\echo :ERROR\n");
    return out.size() >= applied.size() + 7 && out.compare(out.size() - applied.size() - 7, std::string::npos,
                                                             applied + "\nfalse\n") == 0;
}

bool EnsurePostgresSchema() {
    static bool made = false;
    if (!made) made = RunPsql("CREATE SCHEMA IF NOT EXISTS postgres");
    return made;
}

}  // namespace odbctest

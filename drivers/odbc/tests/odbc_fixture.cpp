#include "odbc_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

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

bool g_traceDriverManager = false;

// Output of a command fed `input` on its standard input.
std::string CommandAnswer(const std::string& command, const std::string& input) {
    char name[] = "/tmp/lqodbc-input-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {};
    const bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(fd);
    chmod(name, 0644);
    std::string out;
    if (written)
        if (FILE* p = popen((command + " < " + name + " 2>/dev/null").c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, p)) out += buffer;
            pclose(p);
        }
    unlink(name);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void StopPostgres() {
    Fixture& f = Env();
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
    std::system(("sqlite3 " + f->sqliteFile +
                 " 'CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE orders(id INTEGER);'")
                    .c_str());
    std::atexit(StopPostgres);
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
    if (RunAsOwner(bin + "initdb -A trust -E UTF8 -U postgres -D " + dir + "/data") != 0) {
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

std::string SqliteQuery(const std::string& sql) {
    return CommandAnswer("sqlite3 -batch " + Env().sqliteFile, sql);
}

std::string PsqlQuery(const std::string& sql) {
    // psql itself (not the wrapper script), over TCP: the server trusts every
    // local user, so no change of user is needed.
    const std::string cmd = PgBin() + "psql -X -q -At -h 127.0.0.1 -p " + std::to_string(Env().pgPort) +
                            " -U postgres -d postgres";
    return CommandAnswer(cmd, sql);
}

std::string ReadTextFile(const std::string& path) { return ReadFile(path); }

bool RunPsql(const std::string& sql) {
    Fixture& f = Env();
    // The server's own psql: the one on PATH may be a wrapper script that
    // picks a cluster (and shims in front of it), several programs a call.
    const std::string cmd = PgBin() + "psql -X -q -h " + f.folder + "/pg -p " + std::to_string(f.pgPort) +
                            " -U postgres -d postgres -c \"" + sql + "\"";
    return RunAsOwner(cmd) == 0;
}

bool EnsurePostgresSchema() {
    static bool made = false;
    if (!made) made = RunPsql("CREATE SCHEMA IF NOT EXISTS postgres");
    return made;
}

}  // namespace odbctest

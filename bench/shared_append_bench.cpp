// Appends from two writers at once to one shared table, through the query
// engine as the program makes them: a Paradox table (the network login, so
// every change takes the table's network locks) beside a dBASE table (the
// dBASE III+ locks), the same rows each. Two processes each insert half of
// the rows (odd and even keys), a record lock conflict answered "retry".
// Min and median over several runs and the Paradox/dBASE ratio are printed;
// --syscalls paradox|dbase runs one side once (for strace -c -f: the system
// calls per append). Small size with --small (CI).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "find_sandbox.h"

namespace {

uint32_t g_rows = 10'000;
constexpr uint32_t kParadoxTypeCode = 2;

int RetryLocked(const char*) { return 1; }

struct Side {
    const char* name;
    int type = -1;
    std::string path;
    bool paradox = false;
};

std::string g_network;  // the Paradox network folder of the writers' logins

// Each writer logs in as a user of its own: Paradox through the network
// folder, dBASE with the dBASE III+ locks.
bool LogIn(FindSandbox& box, const Side& side, uint32_t writer) {
    static char user[16];
    std::snprintf(user, sizeof user, "writer%u", writer);
    if (side.paradox)
        return box.api.XDBLogin(side.type, reinterpret_cast<SlotWord>(user), 0,
                                reinterpret_cast<SlotWord>(g_network.c_str()), 0, 2) == 0;
    return box.api.XDBLogin(side.type, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 1, 0) == 0;
}

// One writer: opens the table and inserts the rows whose key has `parity`.
int Writer(FindSandbox& box, const Side& side, uint32_t parity) {
    if (!LogIn(box, side, parity)) return 1;
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    if (box.api.XOpenTable(side.type, 0, side.path.c_str(), &h, &block) != 0 || !h) return 2;
    std::vector<uint8_t> b(h->recordSize + 64);
    auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
    for (uint32_t id = 1 + parity; id <= g_rows; id += 2) {
        box.api.DataBuffInit(h->fieldCount, h->recordIdSize, rb);
        const double key = id;
        char name[16];
        std::snprintf(name, sizeof name, "N%07u", id);
        box.api.DataBuffSetValue(&h->fields[0], rb, static_cast<uint32_t>(b.size()), &key);
        box.api.DataBuffSetValue(&h->fields[1], rb, static_cast<uint32_t>(b.size()), name);
        if (box.api.XInsertRecord(h, reinterpret_cast<SlotWord>(rb), 0) != 0) return 3;
    }
    return box.api.XCloseTable(h) == 0 ? 0 : 4;
}

// A fresh table of two fields (a key number and a name), made and closed
// before any login (the writers log in on their own).
bool Make(FindSandbox& box, const Side& side) {
    std::filesystem::remove(side.path);
    const std::string stem = side.path.substr(0, side.path.rfind('.'));
    for (const char* ext : {".PX", ".VMX", ".MB", ".NDX", ".DBT"}) std::filesystem::remove(stem + ext);
    FieldDescriptor fields[2]{};
    fields[0].valueType = kValueNumber;
    fields[0].nativePosition = 1;  // the key of a keyed table
    std::strcpy(fields[0].name, "ID");
    fields[1].valueType = kValueText;
    fields[1].declaredLength = 10;
    std::strcpy(fields[1].name, "NAME");
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    if (box.api.XCreateTable(side.type, 0, side.path.c_str(), 2, reinterpret_cast<SlotWord>(fields), &h, &block) != 0 ||
        !h)
        return false;
    return box.api.XCloseTable(h) == 0;
}

// Seconds for both writers to finish; negative on failure.
double TwoWriters(FindSandbox& box, const Side& side) {
    if (!Make(box, side)) return -1;
    const auto start = std::chrono::steady_clock::now();
    pid_t writers[2];
    for (uint32_t parity = 0; parity < 2; ++parity) {
        writers[parity] = fork();
        if (writers[parity] == 0) _exit(Writer(box, side, parity));
        if (writers[parity] < 0) return -1;
    }
    bool ok = true;
    for (pid_t w : writers) {
        int status = 0;
        ok &= waitpid(w, &status, 0) == w && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const double seconds = bench::Seconds(start);
    // Every row is there.
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    if (!ok || box.api.XOpenTable(side.type, 0, side.path.c_str(), &h, &block) != 0) return -1;
    std::vector<uint8_t> space(h->recordSize * 64);
    uint32_t seen = 0;
    std::vector<uint8_t> id(h->recordIdSize);
    const uint32_t idAt = 8 + 4 * h->fieldCount + 1;
    for (bool first = true;; first = false) {
        int32_t count = 64;
        const SlotWord room = static_cast<SlotWord>(space.size());
        const SlotWord into = reinterpret_cast<SlotWord>(space.data());
        const int r = first ? box.api.XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), room, into)
                            : box.api.XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()),
                                                reinterpret_cast<SlotWord>(&count), room, into);
        if (r != 0 || count <= 0) break;
        seen += static_cast<uint32_t>(count);
        const uint8_t* p = space.data();
        for (int32_t i = 0; i + 1 < count; ++i) {
            uint32_t used;
            std::memcpy(&used, p, 4);
            p += used;
        }
        std::memcpy(id.data(), p + idAt, id.size());
    }
    box.api.XCloseTable(h);
    if (seen != g_rows) {
        std::fprintf(stderr, "%s: %u rows of %u\n", side.name, seen, g_rows);
        return -1;
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) g_rows = 1'000;
    if (!getenv("VLMR_BUILD_DIR")) {
        const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
        setenv("VLMR_BUILD_DIR", std::filesystem::path(exe).parent_path().parent_path().parent_path().c_str(), 1);
    }
    FindSandbox box(false, {"lqpdx.so"});
    box.RemoveFolderAtExit();
    static HostCallbackTable host{};
    host.askRetryLocked = &RetryLocked;
    if (box.Start(&host) != 0) {
        std::fprintf(stderr, "the engine does not start\n");
        return 1;
    }
    Side paradox{"paradox", box.TypeIndexOfCode(kParadoxTypeCode), box.File("SHARED.DB"), true};
    Side dbase{"dbase", box.DbaseType(), box.File("SHARED.DBF"), false};
    if (paradox.type < 0 || dbase.type < 0) {
        std::fprintf(stderr, "a table type is missing\n");
        return 1;
    }
    g_network = box.File("net");
    std::filesystem::create_directory(g_network);
    if (!options.syscalls.empty()) {
        const Side& side = options.syscalls == "paradox" ? paradox : dbase;
        return TwoWriters(box, side) < 0 ? 1 : 0;
    }
    std::printf("rows %u from two writers, %d runs\n", g_rows, options.runs);
    const auto [ours, theirs] = bench::RepeatInTurn(
        options.runs, [&] { return TwoWriters(box, paradox); }, [&] { return TwoWriters(box, dbase); });
    bench::PrintLine("Paradox shared appends", ours, "dBASE shared appends", theirs);
    return ours.ok() && theirs.ok() ? 0 : 1;
}

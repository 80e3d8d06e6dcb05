// Two processes append to one shared table through the locks: every record
// arrives once, under its own number.
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "write_fixture.h"

namespace {

constexpr int kAppendsPerProcess = 2000;

int AlwaysRetry(const char*) { return 1; }

// The child's whole life: its own driver start, a shared open, the appends.
int AppendAsProcess(const std::string& path, int tag) {
    HostCallbackTable host{};
    host.askRetryLocked = AlwaysRetry;
    uint32_t number = 1;
    if (DBInfo(nullptr, nullptr, &host, 1, &number, "EN") != 0 || InitDB() != 0) return 10;
    DBLogin(1, "DBASE3", 0, 0, 1, 0, 0, 0);
    SlotWord block[5] = {0, 1};
    TableHandle* h = nullptr;
    if (OpenTable(0, path.c_str(), &h, block, nullptr) != 0) return 11;
    int locked = 0;
    for (int i = 0; i < kAppendsPerProcess; ++i) {
        std::vector<uint8_t> b(h->recordSize + 64, 0);
        auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
        DataBuffInit(h->fieldCount, 4, rb);
        const double who = tag, seq = i;
        DataBuffSetValue(&h->fields[0], rb, static_cast<uint32_t>(b.size()), &who);
        DataBuffSetValue(&h->fields[1], rb, static_cast<uint32_t>(b.size()), &seq);
        int r;
        while ((r = InsertRecord(h, rb, 0)) == -3) ++locked;   // the user's retry
        if (r != 0) {
            std::fprintf(stderr, "append %d of process %d: %d\n", i, tag, r);   // shows in the test's output
            return 12;
        }
        if (i % 16 == 0) usleep(200);
    }
    CloseTable(h);
    ExitDB(nullptr);
    return 0;
}

}  // namespace

class SharedAppend : public WriteTest {};

TEST_F(SharedAppend, TwoProcessesLoseNoRecord) {
    TableHandle* h = Create("shared.dbf", 1, {Field(0, 2, 0, "WHO"), Field(0, 6, 0, "SEQ")});
    Close(h);
    ExitDB(nullptr);
    const std::string path = folder_.File("shared.dbf");
    RunInChildProcesses(2, [&](int tag) { return AppendAsProcess(path, tag); });
    ASSERT_EQ(InitDB(), 0);
    ASSERT_EQ(Open("shared.dbf", &h), 0);
    open_.push_back(h);
    int32_t count = 0;
    ASSERT_EQ(RecordCount(h, &count, 0), 0);
    ASSERT_EQ(count, 2 * kAppendsPerProcess);
    std::map<int, std::set<int>> seen;
    for (uint32_t id = 1; id <= uint32_t(count); ++id) seen[std::stoi(Value(h, id, 0))].insert(std::stoi(Value(h, id, 1)));
    ASSERT_EQ(seen.size(), 2u);
    for (auto& [who, seqs] : seen) {
        EXPECT_EQ(seqs.size(), size_t(kAppendsPerProcess)) << who;
        EXPECT_EQ(*seqs.rbegin(), kAppendsPerProcess - 1);
    }
    const std::vector<uint8_t> file = folder_.Read("shared.dbf");
    EXPECT_EQ(file.size(), 97u + 9u * 2 * kAppendsPerProcess + 1);
    EXPECT_EQ(file.back(), 0x1A);
}

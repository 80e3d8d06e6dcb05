// Two processes append to one shared table through the locks: every record
// arrives once, under its own number.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>

#include "write_fixture.h"

namespace {

// An appender's sequence numbers run from 0 to 1999, and the reader is done once a single pass has
// seen 2000 records.
constexpr int kAppendsPerProcess = 2000;

int AlwaysRetry(const char*) { return 1; }

// The child's whole life: its own driver start, a shared open, the appends.
int AppendAsProcess(const std::string& path, int tag) {
    HostCallbackTable host{};
    host.askRetryLocked = AlwaysRetry;
    uint32_t number = 1;
    // Each process starts the driver for itself. The return codes differ by step, 10 to 12 here
    // and 20 to 25 in the reader, so the code tells where a process stopped.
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
        // On -3 the same buffer is offered again, without limit, so a lock delays a sequence
        // number but does not drop it.
        int r;
        while ((r = InsertRecord(h, rb, 0)) == -3) ++locked;   // the user's retry
        if (r != 0) {
            std::fprintf(stderr, "append %d of process %d: %d\n", i, tag, r);   // shows in the test's output
            return 12;
        }
        // Sleeps 125 times in all, which leaves the other process openings between appends.
        if (i % 16 == 0) usleep(200);
    }
    CloseTable(h);
    ExitDB(nullptr);
    return 0;
}

// A reader beside the appender: reads the whole table in file order, in
// batches, until it has seen every append. Each record must be whole (its
// sequence number is its record number less one) and none may go missing.
int ReadAsProcess(const std::string& path) {
    HostCallbackTable host{};
    host.askRetryLocked = AlwaysRetry;
    uint32_t number = 1;
    if (DBInfo(nullptr, nullptr, &host, 1, &number, "EN") != 0 || InitDB() != 0) return 20;
    DBLogin(1, "DBASE3", 0, 0, 1, 0, 0, 0);
    SlotWord block[5] = {0, 1};
    TableHandle* h = nullptr;
    if (OpenTable(0, path.c_str(), &h, block, nullptr) != 0) return 21;
    std::vector<uint8_t> space(1 << 14);
    auto* buffers = reinterpret_cast<RecordBuffer*>(space.data());
    uint32_t seen = 0;
    for (int pass = 0; pass < 100000 && seen < kAppendsPerProcess; ++pass) {
        uint32_t last = 0, inPass = 0;
        bool aborted = false;
        for (bool first = true;; first = false) {
            // 200 is the most wanted; the read lowers count to what fits in the 16384 bytes, so
            // the loop below goes by the returned value.
            int32_t count = 200;
            const int r = first ? ReadFirst(h, 0, &count, static_cast<SlotWord>(space.size()), buffers)
                                : ReadNext(h, 0, nullptr, &last, &count, static_cast<SlotWord>(space.size()), buffers);
            if (r == -3) {   // locked for a moment: start the pass again
                aborted = true;
                break;
            }
            if (r != 0) return 22;
            if (count == 0) break;
            const uint8_t* p = space.data();
            for (int32_t i = 0; i < count; ++i) {
                auto* b = const_cast<RecordBuffer*>(reinterpret_cast<const RecordBuffer*>(p));
                uint32_t used, id;
                std::memcpy(&used, p, 4);
                // With two fields the record number starts at byte 17, which is not aligned for a
                // uint32_t, hence the memcpy.
                std::memcpy(&id, p + 8 + 4 * h->fieldCount + 1, 4);
                const void* who = DataBuffGetValuePtr(&h->fields[0], b);
                const void* seq = DataBuffGetValuePtr(&h->fields[1], b);
                double w = 0, q = -1;
                if (who) std::memcpy(&w, who, 8);
                if (seq) std::memcpy(&q, seq, 8);
                // A blank WHO leaves w at 0 and fails here. Record 5, for example, must hold who 1
                // and seq 4 and come right after record 4; this works because process 1 is the
                // only appender to a table that began empty.
                if (w != 1 || q != id - 1.0 || id != last + 1) {
                    std::fprintf(stderr, "record %u after %u: who %g seq %g\n", id, last, w, q);
                    return 23;
                }
                last = id;
                ++inPass;
                p += used;
            }
        }
        // A pass cut short saw only the start of the table, so its count must not be compared with
        // seen.
        if (aborted) continue;
        if (inPass < seen) {
            std::fprintf(stderr, "a pass saw %u records after %u\n", inPass, seen);
            return 24;
        }
        seen = inPass;
    }
    CloseTable(h);
    ExitDB(nullptr);
    return seen == kAppendsPerProcess ? 0 : 25;
}

}  // namespace

class SharedAppend : public WriteTest {};

TEST_F(SharedAppend, ReadsInBatchesBesideAnAppendingProcessSeeWholeRecords) {
    TableHandle* h = Create("batches.dbf", 1, {Field(0, 2, 0, "WHO"), Field(0, 6, 0, "SEQ")});
    Close(h);
    // The driver is shut down before the child processes run, as each of them does its own start;
    // InitDB brings it back here afterwards.
    ExitDB(nullptr);
    const std::string path = folder_.File("batches.dbf");
    RunInChildProcesses(2, [&](int tag) { return tag == 1 ? AppendAsProcess(path, 1) : ReadAsProcess(path); });
    ASSERT_EQ(InitDB(), 0);
}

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
    // Sets drop repeats, so 4000 records filling two sets of 2000 leave no room for a duplicate; a
    // highest number of 1999 then rules out a gap.
    for (uint32_t id = 1; id <= uint32_t(count); ++id) seen[std::stoi(Value(h, id, 0))].insert(std::stoi(Value(h, id, 1)));
    ASSERT_EQ(seen.size(), 2u);
    for (auto& [who, seqs] : seen) {
        EXPECT_EQ(seqs.size(), size_t(kAppendsPerProcess)) << who;
        EXPECT_EQ(*seqs.rbegin(), kAppendsPerProcess - 1);
    }
    const std::vector<uint8_t> file = folder_.Read("shared.dbf");
    // The header takes 32 bytes, 32 more for each of the two fields and a closing byte, 97 in all.
    // A record is its deletion flag plus 2 and 6 digits, 9 bytes, and the final 1 is the end mark.
    EXPECT_EQ(file.size(), 97u + 9u * 2 * kAppendsPerProcess + 1);
    EXPECT_EQ(file.back(), 0x1A);
}

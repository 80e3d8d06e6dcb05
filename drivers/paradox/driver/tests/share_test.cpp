// Shared tables between processes: forked children log in to one network
// directory and share one table directory, as programs on several machines
// would. Children report the first failed step as their exit code.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "byte_order.h"
#include "index_key_list.h"
#include "platform/win_files.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_heap.h"
#include "px_journal.h"
#include "px_status.h"
#include "px_lock_dir.h"
#include "px_lock_entries.h"
#include "px_fixture.h"
#include "px_memo.h"
#include "px_net_control.h"
#include "px_net_locks.h"
#include "px_share.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

const std::vector<KeyedField> kShareFields = {{"ID", pxfLong, 4}, {"NAME", pxfAlpha, 12}};
constexpr uint32_t kShareIdAt = 8 + 4 * 2 + 1;

// The columns of an old-format table made through CreateTable in
// compatibility mode: ID, a number and the key, and NAME, 12 characters.
std::vector<FieldDescriptor> OldFormatFields() {
    std::vector<FieldDescriptor> fields(2);
    fields[0].valueType = 0;
    fields[0].nativePosition = 1;  // the key
    std::snprintf(fields[0].name, sizeof fields[0].name, "ID");
    fields[1].valueType = 1;
    fields[1].declaredLength = 12;
    std::snprintf(fields[1].name, sizeof fields[1].name, "NAME");
    return fields;
}

// Old-format tables (the old network form opens no others) key on a number
// column: their record ids are 8 bytes.
bool g_numberKeys = false;

std::vector<uint8_t> ShareKey(int id) {
    std::vector<uint8_t> k(g_numberKeys ? 8 : 4);
    if (g_numberKeys) PutNumberField(id, k.data());
    else PutLongField(id, k.data());
    return k;
}

std::string ShareStored(int id, const std::string& name) {
    std::string s(16, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    PutLongField(id, p);
    PutAlphaValue(name, 12, false, p + 4);
    return s;
}

std::vector<uint8_t> ShareBufferOf(int id, const std::string& name, const std::vector<uint8_t>& recordId) {
    std::vector<uint8_t> b(kShareIdAt + recordId.size());
    b[6] = 2;
    std::memcpy(b.data() + kShareIdAt, recordId.data(), recordId.size());
    const auto put = [&](uint32_t slot, const void* v, size_t size) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        b.insert(b.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + size);
        std::memcpy(b.data() + 8 + 4 * slot, &at, 4);
    };
    const double id64 = id;
    put(0, &id64, 8);
    put(1, name.c_str(), name.size() + 1);
    const uint32_t size = static_cast<uint32_t>(b.size());
    std::memcpy(b.data(), &size, 4);
    return b;
}

// One direction of a conversation between two children.
struct Channel {
    int fd[2] = {-1, -1};
    Channel() { EXPECT_EQ(pipe(fd), 0); }
    ~Channel() {
        close(fd[0]);
        close(fd[1]);
    }
    void Say() const { (void)!write(fd[1], "x", 1); }
    // The limit only stops a child that hangs: a sanitized build on a busy
    // machine took more than 20 s for one round of 120 appends.
    bool Hear() const {
        pollfd p{fd[0], POLLIN, 0};
        char c;
        return poll(&p, 1, 120000) == 1 && read(fd[0], &c, 1) == 1;
    }
};

// A user of the shared directory inside a child process.
struct User {
    TableHandle* h = nullptr;
    int form = 2;  // the network form of the login: 2 new, 1 old (PARADOX.NET)
    User() = default;
    explicit User(int networkForm) : form(networkForm) {}
    ~User() { Leave(); }
    int Login(const std::string& name, const std::string& net) {
        return DBLogin(2, name.c_str(), 0, net.c_str(), 0, form, 0, 0);
    }
    // Logs in as user `tag` (alice or bert) and opens the table: 0, or the
    // failed step (1 login, 2 open).
    int Enter(int tag, const std::string& net, const std::string& stem) {
        if (Login(tag ? "bert" : "alice", net) != 0) return 1;
        return Open(stem) == 0 ? 0 : 2;
    }
    int Open(const std::string& stem) {
        SlotWord block[2] = {0, 0};
        return OpenTable(0, (stem + ".DB").c_str(), &h, block, nullptr);
    }
    int Insert(int id, const std::string& name) {
        std::vector<uint8_t> b = ShareBufferOf(id, name, std::vector<uint8_t>(ShareKey(id).size(), 0));
        return InsertRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), 0);
    }
    int Modify(int id, const std::string& name) {
        std::vector<uint8_t> b = ShareBufferOf(id, name, ShareKey(id));
        return ModifyRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), 0);
    }
    // Changes the key of record `id` to `to`: the record moves.
    int Move(int id, int to, const std::string& name) {
        std::vector<uint8_t> b = ShareBufferOf(to, name, ShareKey(id));
        return ModifyRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), 0);
    }
    int Read(int id, bool lock, std::string* name = nullptr) {
        std::vector<uint8_t> buffer(256, 0);
        int32_t count = 1;
        const std::vector<uint8_t> k = ShareKey(id);
        const int r = ReadRecord(h, &count, k.data(), 256, reinterpret_cast<RecordBuffer*>(buffer.data()), lock);
        if (r == 0 && count != 1) return 99;
        if (r == 0 && name) *name = reinterpret_cast<const char*>(buffer.data() + bytes::Get32(buffer.data() + 12));
        return r;
    }
    int32_t Count() {
        int32_t n = -1;
        return RecordCount(h, &n, 0) == 0 ? n : -1;
    }
    void Leave() {
        if (h) CloseTable(h);
        h = nullptr;
        DBLogout(0);
    }
};

pid_t Spawn(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// What the login's own position entry on the table says of record n: the
// lookup's answer (0, 8 changed, 16 deleted, -4 outside the window) and the
// number the record has now; 100 and up when the entry cannot be read.
int OwnPosition(const std::string& table, uint32_t n, uint32_t* now) {
    PxLockImage image;
    PxHeldBlock held;
    if (PxHoldLockBlock(table, kWaitMode, &image, &held) != 0) return 100;
    uint32_t at = 0;
    const int r = PxFindOwnPosition(image, &at) == 0 ? PxLookupPosition(image, at, n, now) : 101;
    PxReleaseLockBlock(table, &image, held, false);
    return r;
}

// The place the login's own position entry on the table keeps (record 0
// when the entry cannot be read).
PxPosition OwnSavedPosition(const std::string& table) {
    PxLockImage image;
    PxHeldBlock held;
    if (PxHoldLockBlock(table, kWaitMode, &image, &held) != 0) return {};
    uint32_t at = 0;
    const PxPosition p = PxFindOwnPosition(image, &at) == 0 ? PxSavedPosition(image, at) : PxPosition{};
    PxReleaseLockBlock(table, &image, held, false);
    return p;
}

class PxShare : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> records;
        for (int id = 1; id <= 20; ++id) records.push_back(ShareStored(id * 10, "r" + std::to_string(id)));
        ASSERT_TRUE(WriteKeyedTable(stem_, kShareFields, 1, records, true));
    }
    void TearDown() override { PxResetDriverForTests(); }

    // Every shared change syncs its unit of work: memory-backed folders keep that quick.
    static const char* Base() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }
    int32_t slot_ = -1;
    PxTempFolder net_{Base()}, data_{Base()};
    std::string stem_ = data_.File("T");
};

#define STEP(n, cond) \
    if (!(cond)) return n

// A step whose status matters when it fails: the child names it on stderr.
#define STATUS_STEP(n, call)                                                         \
    if (const int status_ = (call); status_ != 0) {                                  \
        std::fprintf(stderr, "child %d: step %d answered %d\n", getpid(), n, status_); \
        return n;                                                                    \
    }

// The tests that run in both network forms: 2 the new one (PDOXUSRS.NET,
// the directory's PDOXUSRS.LCK with a lock block per table), 1 the old one
// (PARADOX.NET, the directory's PARADOX.LCK and one lock file per table).
class PxShareForms : public PxShare, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        g_numberKeys = OldForm();
        if (!OldForm()) return PxShare::SetUp();
        std::vector<std::pair<int, std::string>> records;
        for (int id = 1; id <= 20; ++id) records.push_back({id * 10, "r" + std::to_string(id)});
        ASSERT_TRUE(WriteTable(stem_, records));
    }
    void TearDown() override {
        g_numberKeys = false;
        PxShare::TearDown();
    }
    // A keyed table of these records, in the old format for the old form.
    bool WriteTable(const std::string& stem, const std::vector<std::pair<int, std::string>>& records) const {
        if (!OldForm()) {
            std::vector<std::string> stored;
            for (const auto& [id, name] : records) stored.push_back(ShareStored(id, name));
            return WriteKeyedTable(stem, kShareFields, 1, stored, true);
        }
        Driver().compatibility = true;
        std::vector<FieldDescriptor> fields = OldFormatFields();
        User u(1);
        SlotWord block[2] = {0, 0};
        bool written = CreateTable(0, (stem + ".DB").c_str(), 2, fields.data(), &u.h, block, nullptr) == 0;
        for (size_t i = 0; written && i < records.size(); ++i)
            written = u.Insert(records[i].first, records[i].second) == 0;
        u.Leave();
        PxResetDriverForTests();
        return written;
    }
    std::string WriteThousands() const;
    int Form() const { return GetParam(); }
    bool OldForm() const { return GetParam() == 1; }
    // The lock files a directory in use holds in this form.
    std::vector<std::string> LockFiles() const {
        if (OldForm()) return {data_.File("PARADOX.LCK"), data_.File("T.LCK")};
        return {data_.File("PDOXUSRS.LCK"), data_.File("PARADOX.LCK")};
    }
    bool AnyLockFileLeft() const {
        const std::vector<std::string> files = LockFiles();
        return std::any_of(files.begin(), files.end(), [](const std::string& f) { return PxFileExists(f); });
    }
};

INSTANTIATE_TEST_SUITE_P(NetworkForms, PxShareForms, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "Old" : "New");
                         });

}  // namespace

TEST_P(PxShareForms, TwoUsersSeeEachOthersChangesAndLocks) {
    Channel aToB, bToA;
    const pid_t a = Spawn([&] {
        User u(Form());
        STEP(1, u.Login("alice", net_.path()) == 0);
        STEP(2, PxNet().slot == 0 && PxNet().userNumber == 1);
        STEP(3, u.Open(stem_) == 0 && IsLocal(u.h) == 0);
        aToB.Say();
        STEP(4, bToA.Hear());                 // B is in
        STEP(5, u.Insert(205, "new") == 0);
        aToB.Say();
        STEP(6, bToA.Hear());                 // B holds a lock on 205
        STEP(7, u.Modify(205, "mine") == -3);
        STEP(12, u.Read(205, true) == -3);     // a locking read is refused and locks nothing
        STEP(13, DeleteRecord(u.h, 1, ShareKey(205).data()) == -3);
        STEP(8, u.Modify(200, "other") == 0);  // another record is free
        aToB.Say();
        STEP(9, bToA.Hear());                 // B let go
        STEP(10, u.Modify(205, "mine") == 0);
        aToB.Say();
        STEP(11, bToA.Hear());
        u.Leave();
        aToB.Say();
        return 0;
    });
    const pid_t b = Spawn([&] {
        User u(Form());
        STEP(21, aToB.Hear());
        STEP(22, u.Login("bert", net_.path()) == 0);
        STEP(23, PxNet().slot == 1 && PxNet().userNumber == 2);
        STEP(24, u.Open(stem_) == 0);
        STEP(25, u.Count() == 20);
        bToA.Say();
        STEP(26, aToB.Hear());                // A inserted 205
        STEP(27, u.Count() == 21);
        std::string name;
        STEP(28, u.Read(205, false, &name) == 0 && name == "new");
        STEP(29, u.Read(205, true) == 0);
        bToA.Say();
        STEP(30, aToB.Hear());
        STEP(31, UnlockRecord(u.h) == 0);
        STEP(36, u.Read(205, true) == 0);     // A holds no lock on it
        STEP(37, UnlockRecord(u.h) == 0);
        bToA.Say();
        STEP(32, aToB.Hear());
        STEP(33, u.Read(205, false, &name) == 0 && name == "mine");
        STEP(34, u.Read(200, false, &name) == 0 && name == "other");
        bToA.Say();
        STEP(35, aToB.Hear());                // A left: B is the last user
        u.Leave();
        return 0;
    });
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
    // The last user out took the directory's lock files along.
    EXPECT_FALSE(AnyLockFileLeft());
    EXPECT_TRUE(PxFileExists(net_.File(OldForm() ? "PARADOX.NET" : "PDOXUSRS.NET")));
    EXPECT_FALSE(PxFileExists(net_.File(OldForm() ? "PDOXUSRS.NET" : "PARADOX.NET")));
}

// B walks to its fifth record; A's insert before it, change of it and
// delete of the record after it show in B's position entry, which B's next
// read restarts. A deletes a record it holds locked: the lock goes with the
// record instead of staying on the record that takes its number.
TEST_F(PxShare, PositionEntriesFollowTheWalkAndOtherUsersChanges) {
    Channel aToB, bToA;
    const std::string table = stem_ + ".DB";
    const pid_t a = Spawn([&] {
        User u;
        STEP(1, u.Enter(0, net_.path(), stem_) == 0);
        aToB.Say();
        STEP(2, bToA.Hear());                // B stands on record 5 (50)
        STEP(3, u.Insert(15, "before") == 0);
        aToB.Say();
        STEP(4, bToA.Hear());
        STEP(5, u.Modify(50, "changed") == 0);
        aToB.Say();
        STEP(6, bToA.Hear());                // B read on to 60
        STEP(7, u.Read(60, true) == 0);
        STEP(8, DeleteRecord(u.h, 1, ShareKey(60).data()) == 0);
        aToB.Say();
        STEP(9, bToA.Hear());
        return 0;
    });
    const pid_t b = Spawn([&] {
        User u;
        STEP(21, aToB.Hear());
        STEP(22, u.Enter(1, net_.path(), stem_) == 0);
        std::vector<uint8_t> buffer(1024);
        auto* records = reinterpret_cast<RecordBuffer*>(buffer.data());
        int32_t count = 5;
        STEP(23, ReadFirst(u.h, 0, &count, 1024, records) == 0 && count == 5);
        uint32_t now = 0;
        STATUS_STEP(24, OwnPosition(table, 5, &now));
        STEP(25, now == 5);
        bToA.Say();
        STEP(26, aToB.Hear());               // 15 inserted: 50 is record 6
        STATUS_STEP(27, OwnPosition(table, 5, &now));
        STEP(28, now == 6);
        bToA.Say();
        STEP(29, aToB.Hear());               // 50 changed
        STEP(30, OwnPosition(table, 5, &now) == 8 && now == 6);
        count = 1;
        const std::vector<uint8_t> at50 = ShareKey(50);
        // B is told of the change once; the retry reads on.
        STEP(31, ReadNext(u.h, 0, nullptr, at50.data(), &count, 1024, records) == -3);
        count = 1;
        STEP(31, ReadNext(u.h, 0, nullptr, at50.data(), &count, 1024, records) == 0 && count == 1);
        STATUS_STEP(32, OwnPosition(table, 7, &now));  // restarted on 60, record 7
        STEP(33, now == 7);
        bToA.Say();
        STEP(34, aToB.Hear());               // 60 deleted with A's lock on it
        STEP(35, OwnPosition(table, 7, &now) == 16);
        STATUS_STEP(36, u.Modify(70, "free"));  // 70 took number 7: nobody's lock is on it
        bToA.Say();
        return 0;
    });
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
}

// A read by key restarts the position entry on the record it read, at that
// record's number in key order, on a table of many data blocks: records in
// several blocks, the first and the last of the table, and a read of the
// record the table already stands on.
TEST_F(PxShare, AReadByKeyRestartsThePositionEntryAtTheRecordsNumber) {
    constexpr int kRecords = 3000;
    std::vector<std::string> records;
    for (int id = 1; id <= kRecords; ++id) records.push_back(ShareStored(id * 10, "m" + std::to_string(id)));
    const std::string stem = data_.File("MANY");
    ASSERT_TRUE(WriteKeyedTable(stem, kShareFields, 1, records, true));
    User u;
    ASSERT_EQ(u.Enter(0, net_.path(), stem), 0);
    std::vector<uint8_t> buffer(1024);
    int32_t count = 2;
    ASSERT_EQ(ReadFirst(u.h, 0, &count, 1024, reinterpret_cast<RecordBuffer*>(buffer.data())), 0);  // the entry
    const int numbers[] = {1, 2, 127, 128, 129, 1500, 2999, 3000, 3000, 44, 255, 1};
    std::set<uint16_t> blocks;
    for (int n : numbers) {
        std::string name;
        ASSERT_EQ(u.Read(n * 10, false, &name), 0) << n;
        EXPECT_EQ(name, "m" + std::to_string(n));
        EXPECT_EQ(OwnSavedPosition(stem + ".DB").record, static_cast<uint32_t>(n)) << "the entry stands on it";
        blocks.insert(OwnSavedPosition(stem + ".DB").block);
    }
    EXPECT_GE(blocks.size(), 4u) << "the records read lie in several data blocks";
    u.Leave();
}

// A read of several ids in one call: the records in the order of the ids
// (a repeated id repeats its record), under one hold of the lock file with
// the position entry left on the last record read; an id without a record
// ends the run with the count read before it, a buffer too small for the
// next record ends it with what fitted, and a locking read takes one.
TEST_F(PxShare, ARunOfReadsByKeyDeliversEachIdsRecordInTurn) {
    struct Case {
        const char* what;
        std::vector<int> ids;
        int32_t wanted;
        uint32_t space;
        SlotWord lock;
        int status;
        std::vector<std::string> names;  // delivered, in order
        int entryOn;                     // the record number the entry stands on after (0 unchanged, -1 not asked)
    } cases[] = {
        {"in the ids' order", {50, 10, 200, 30}, 4, 1024, 0, 0, {"r5", "r1", "r20", "r3"}, 3},
        {"a repeated id", {70, 70, 20}, 3, 1024, 0, 0, {"r7", "r7", "r2"}, 2},
        {"no record for the second id", {40, 55, 60}, 3, 1024, 0, kErrRecordGone, {"r4"}, 0},
        {"no record for the first id", {5, 60}, 2, 1024, 0, kErrRecordGone, {}, 0},
        {"nothing asked", {10}, 0, 1024, 0, 0, {}, 0},
        {"room for two records", {90, 100, 110}, 3, 80, 0, 0, {"r9", "r10"}, 10},
        {"a locking read takes the first", {120, 130}, 2, 1024, 1, 0, {"r12"}, -1},
    };
    User u;
    ASSERT_EQ(u.Enter(0, net_.path(), stem_), 0);
    const std::string table = stem_ + ".DB";
    std::vector<uint8_t> first(1024);
    int32_t one = 1;
    ASSERT_EQ(ReadFirst(u.h, 0, &one, 1024, reinterpret_cast<RecordBuffer*>(first.data())), 0);  // the entry
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t before = OwnSavedPosition(table).record;
        std::vector<uint8_t> ids;
        for (int id : c.ids) {
            const std::vector<uint8_t> k = ShareKey(id);
            ids.insert(ids.end(), k.begin(), k.end());
        }
        std::vector<uint8_t> buffer(c.space, 0);
        int32_t count = c.wanted;
        EXPECT_EQ(ReadRecord(u.h, &count, ids.data(), c.space, reinterpret_cast<RecordBuffer*>(buffer.data()), c.lock),
                  c.status);
        ASSERT_EQ(count, static_cast<int32_t>(c.names.size()));
        const uint8_t* p = buffer.data();
        for (const std::string& name : c.names) {
            EXPECT_EQ(reinterpret_cast<const char*>(p + bytes::Get32(p + 12)), name);
            p += bytes::Get32(p);
        }
        if (c.entryOn >= 0)
            EXPECT_EQ(OwnSavedPosition(table).record, c.entryOn ? static_cast<uint32_t>(c.entryOn) : before);
        if (c.lock) UnlockRecord(u.h);
    }
}

// Each run of reads by key refreshes once at its start: another user's
// committed change shows in the next run, and a locking read of a record
// another user holds locked is refused (-3) with nothing delivered.
TEST_F(PxShare, TheNextRunOfReadsByKeySeesAnotherUsersChange) {
    Channel aToB, bToA;
    const pid_t a = Spawn([&] {
        User u;
        STEP(1, u.Enter(0, net_.path(), stem_) == 0);
        STEP(2, bToA.Hear());  // B read 30 and 40
        STATUS_STEP(3, u.Modify(30, "a30"));
        STATUS_STEP(4, u.Read(40, true));
        aToB.Say();
        STEP(5, bToA.Hear());
        return 0;
    });
    const pid_t b = Spawn([&] {
        User u;
        STEP(21, u.Enter(1, net_.path(), stem_) == 0);
        const auto run = [&](std::vector<int> keys, SlotWord lock, int32_t* count, std::vector<std::string>* names) {
            std::vector<uint8_t> ids;
            for (int id : keys) {
                const std::vector<uint8_t> k = ShareKey(id);
                ids.insert(ids.end(), k.begin(), k.end());
            }
            std::vector<uint8_t> buffer(1024, 0);
            *count = static_cast<int32_t>(keys.size());
            const int r = ReadRecord(u.h, count, ids.data(), 1024, reinterpret_cast<RecordBuffer*>(buffer.data()), lock);
            names->clear();
            const uint8_t* p = buffer.data();
            for (int32_t i = 0; i < *count; ++i, p += bytes::Get32(p))
                names->push_back(reinterpret_cast<const char*>(p + bytes::Get32(p + 12)));
            return r;
        };
        int32_t count = 0;
        std::vector<std::string> names;
        STEP(22, run({30, 40}, 0, &count, &names) == 0 && names == (std::vector<std::string>{"r3", "r4"}));
        bToA.Say();
        STEP(23, aToB.Hear());  // A changed 30 and holds 40 locked
        STEP(24, run({20, 30, 40}, 0, &count, &names) == 0 &&
                     names == (std::vector<std::string>{"r2", "a30", "r4"}));
        STEP(25, run({40, 30}, 1, &count, &names) == -3 && count == 0);
        bToA.Say();
        return 0;
    });
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
}

// Reads the engine holds the table for keep the lock file between them: a
// change another user makes meanwhile waits until the hold ends (it is let
// go when the engine ends it, when another handle needs the lock file, and
// at the close), and the next read after the hold sees it.
TEST_F(PxShare, AHeldRunOfSingleReadsKeepsOtherUsersChangesOutUntilItEnds) {
    Channel aToB, bToA;
    const pid_t a = Spawn([&] {
        User u;
        STEP(1, u.Enter(0, net_.path(), stem_) == 0);
        STEP(2, bToA.Hear());  // B holds the table and read 30
        STATUS_STEP(3, u.Modify(30, "a30"));
        aToB.Say();
        STEP(4, bToA.Hear());  // B holds the table again and read 40
        STATUS_STEP(5, u.Modify(40, "a40"));
        aToB.Say();
        return 0;
    });
    const pid_t b = Spawn([&] {
        User u;
        STEP(21, u.Enter(1, net_.path(), stem_) == 0);
        std::string name;
        STATUS_STEP(22, SetTableProperty(u.h, kTablePropertyIndexReadHold, 1));
        const auto start = std::chrono::steady_clock::now();
        STEP(23, u.Read(30, false, &name) == 0 && name == "r3");
        bToA.Say();
        usleep(20000);  // A is waiting for the lock file now
        STEP(24, u.Read(30, false, &name) == 0);
        // Only a hold that has not lasted its while yet is sure to keep A out.
        if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(90)) STEP(25, name == "r3");
        // Another handle needs the lock file: the kept hold yields to it.
        TableHandle* other = nullptr;
        SlotWord block[2] = {0, 0};
        STATUS_STEP(26, OpenTable(0, (stem_ + ".DB").c_str(), &other, block, nullptr));
        std::vector<uint8_t> buffer(256, 0);
        int32_t count = 1;
        const std::vector<uint8_t> k20 = ShareKey(20);
        STATUS_STEP(27, ReadRecord(other, &count, k20.data(), 256, reinterpret_cast<RecordBuffer*>(buffer.data()), 0));
        CloseTable(other);
        STATUS_STEP(28, SetTableProperty(u.h, kTablePropertyIndexReadHold, 0));
        STEP(29, aToB.Hear());
        STEP(30, u.Read(30, false, &name) == 0 && name == "a30");
        // The close lets a kept hold go too.
        STATUS_STEP(31, SetTableProperty(u.h, kTablePropertyIndexReadHold, 1));
        STEP(32, u.Read(40, false, &name) == 0 && name == "r4");
        bToA.Say();
        usleep(20000);
        CloseTable(u.h);
        u.h = nullptr;
        STEP(33, aToB.Hear());
        return 0;
    });
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
}

// A reader is told once (-3, the locked status its host may retry) when
// another user changed the record it stands on; changes of other records
// pass unreported, and so does every change while the reader holds a record
// lock (its open entry). The retry reads on and sees the change.
TEST_F(PxShare, AReaderIsToldOnceThatItsRecordWasChanged) {
    enum Kind { kNext, kByKey };
    struct Row {
        int modify;  // A modifies this record first
        Kind kind;
        int from;    // B reads the record after it, or it by key
        int first;   // B's first answer
        int read;    // the record B then stands on
        const char* name;
    } rows[] = {
        {70, kNext, 50, 0, 60, "r6"},      // another record changed: nothing to tell
        {60, kByKey, 60, -3, 60, "a60"},   // B's record changed: a read by key hears it
        {60, kNext, 60, -3, 70, "a70"},    // so does a step
        {80, kNext, 70, 0, 80, "a80"},     // the next record changed: nothing to tell
    };
    Channel aToB, bToA;
    const pid_t a = Spawn([&] {
        User u;
        STEP(1, u.Enter(0, net_.path(), stem_) == 0);
        aToB.Say();
        for (const Row& row : rows) {
            STEP(2, bToA.Hear());
            STATUS_STEP(3, u.Modify(row.modify, "a" + std::to_string(row.modify)));
            aToB.Say();
        }
        STEP(4, bToA.Hear());                // B holds a lock on 200 and stands on 90
        STATUS_STEP(5, u.Modify(90, "a90"));
        aToB.Say();
        STEP(6, bToA.Hear());                // B let go of 200 and stands on 100
        STATUS_STEP(7, u.Modify(100, "a100"));
        aToB.Say();
        STEP(8, bToA.Hear());
        return 0;
    });
    const pid_t b = Spawn([&] {
        User u;
        STEP(21, aToB.Hear());
        STEP(22, u.Enter(1, net_.path(), stem_) == 0);
        std::vector<uint8_t> buffer(1024);
        auto* records = reinterpret_cast<RecordBuffer*>(buffer.data());
        int32_t count = 5;
        STEP(23, ReadFirst(u.h, 0, &count, 1024, records) == 0 && count == 5);  // on 50
        int id = 0;
        std::string name;
        const auto next = [&](int from) {
            count = 1;
            const std::vector<uint8_t> k = ShareKey(from);
            const int r = ReadNext(u.h, 0, nullptr, k.data(), &count, 1024, records);
            if (r != 0) return r;
            if (count != 1) return 99;
            double v = 0;
            std::memcpy(&v, buffer.data() + bytes::Get32(buffer.data() + 8), sizeof v);
            id = static_cast<int>(v);
            name = reinterpret_cast<const char*>(buffer.data() + bytes::Get32(buffer.data() + 12));
            return 0;
        };
        const auto read = [&](const Row& row) {
            if (row.kind == kNext) return next(row.from);
            id = row.from;
            return u.Read(row.from, false, &name);
        };
        for (const Row& row : rows) {
            bToA.Say();
            STEP(24, aToB.Hear());
            const int first = read(row);
            if (first != row.first) {
                std::fprintf(stderr, "after %d changed: %d, not %d\n", row.modify, first, row.first);
                return 25;
            }
            if (first != 0) STATUS_STEP(26, read(row));  // told once: the retry reads on
            STEP(27, id == row.read && name == row.name);
        }
        // A record lock keeps an open entry: nothing is told while it lasts.
        STATUS_STEP(28, u.Read(200, true));
        STATUS_STEP(29, u.Read(90, false));
        bToA.Say();
        STEP(30, aToB.Hear());               // 90 changed
        STATUS_STEP(31, next(90));
        STEP(32, id == 100);
        STATUS_STEP(33, UnlockRecord(u.h));
        bToA.Say();
        STEP(34, aToB.Hear());               // 100 changed, no lock held
        STEP(35, next(100) == -3);
        STATUS_STEP(36, next(100));
        STEP(37, id == 110 && name == "r11");
        bToA.Say();
        return 0;
    });
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
}

namespace {

// Another program's change of a table without primary index, under the
// table's lock file: a record inserted as number n (mode 1) or record n
// deleted (mode 2), flushed, then the other users' entries shifted.
int PeerChange(PxHeapTable* t, int mode, uint32_t n, const std::string& record = std::string()) {
    if (const int r = PxHeapHold(t); r != 0) return r;
    PxFileContext* d = t->data;
    uint16_t block = 0;
    int slot = 0;
    int r = PxLocateOrdinal(d, n, nullptr, &block, &slot);
    if (r == 0 && mode == 1) {
        PxInsertReport report;
        r = PxInsertIntoBlock(d, d->currentDesc, reinterpret_cast<const uint8_t*>(record.data()), slot, &report);
    } else if (r == 0) {
        PxDeleteReport report;
        r = PxDeleteFromBlock(d, d->currentDesc, slot, &report);
    }
    if (r == 0) r = PxFlushTable(d);
    if (r == 0) PxShiftLocks(&t->image, mode, PxPosition{n, block, static_cast<uint16_t>(slot * d->RecordSize())});
    return PxHeapRelease(t, r);
}

int IdOf(const std::vector<uint8_t>& record) {
    int32_t id = 0;
    return GetLongField(record.data(), &id) ? id : -1;
}

}  // namespace

// A reads a table without primary index in entry order through its position
// entry while B, another program, inserts before A's record and deletes
// ahead of it and then deletes A's current record: A reads every record
// once, in order, the inserted one where it went and the deleted ones not
// at all; its current record, deleted, reads as the one that took its
// place (-5). In both network forms, stepping along the chain or reading
// by number.
TEST_F(PxShare, ATableWithoutKeyIsReadThroughThePositionEntry) {
    const std::string heap = data_.File("H");
    std::vector<int> model;
    std::vector<std::string> records;
    for (int id = 1; id <= 400; ++id) {
        model.push_back(id);
        records.push_back(ShareStored(id, "h" + std::to_string(id)));
    }
    ASSERT_TRUE(WriteKeyedTable(heap, kShareFields, 0, records, true, false));
    const std::string table = heap + ".DB";
    // B's changes, on the model: 1000 becomes record 2, record 202 (id 201)
    // goes, 1001 becomes record 250 (ahead of A's window).
    model.insert(model.begin() + 1, 1000);
    model.erase(model.begin() + 201);
    model.insert(model.begin() + 249, 1001);
    const auto after = [&](int id) { return static_cast<size_t>(std::find(model.begin(), model.end(), id) - model.begin()); };
    for (const int form : {2, 1}) {
        for (const bool quick : {false, true}) {
            SCOPED_TRACE(std::string(form == 1 ? "old form" : "new form") + (quick ? ", stepping" : ", by number"));
            Channel aToB, bToA;
            const pid_t a = Spawn([&] {
                STEP(1, DBLogin(2, "alice", 0, net_.path().c_str(), 0, form, 0, 0) == 0);
                PxOpenOptions o;
                o.shared = true;
                o.readOnly = true;
                PxHeapTable* t = nullptr;
                STATUS_STEP(2, PxOpenHeapTable(table, o, &t));
                t->quickScan = quick;
                std::vector<uint8_t> r(16);
                uint32_t n = 0;
                STEP(3, PxHeapSeek(t, 0, 0) == 1);
                STATUS_STEP(4, PxHeapRead(t, r.data(), &n));
                STEP(5, n == 1 && IdOf(r) == 1);
                for (int id = 2; id <= 200; ++id) {
                    STATUS_STEP(6, PxHeapNext(t, r.data(), &n));
                    STEP(7, IdOf(r) == id && n == static_cast<uint32_t>(id));
                }
                aToB.Say();
                STEP(8, bToA.Hear());               // B changed the table
                STATUS_STEP(9, PxHeapRead(t, r.data(), &n));
                STEP(10, IdOf(r) == 200 && n == 201);  // the insert moved it on
                for (size_t i = after(200) + 1; i <= after(300); ++i) {
                    STATUS_STEP(11, PxHeapNext(t, r.data(), &n));
                    STEP(12, IdOf(r) == model[i] && n == i + 1);
                }
                aToB.Say();
                STEP(13, bToA.Hear());              // B deleted 300
                STEP(14, PxHeapRead(t, r.data(), &n) == kPxNotFound && IdOf(r) == 301);
                for (size_t i = after(301) + 1; i < model.size(); ++i) {
                    STATUS_STEP(15, PxHeapNext(t, r.data(), &n));
                    STEP(16, IdOf(r) == model[i]);
                }
                STEP(17, PxHeapNext(t, r.data(), &n) == kHeapAfterEnd);
                STATUS_STEP(18, PxCloseHeapTable(t));
                aToB.Say();
                STEP(19, bToA.Hear());
                DBLogout(0);
                return 0;
            });
            const pid_t b = Spawn([&] {
                STEP(31, aToB.Hear());
                STEP(32, DBLogin(2, "bert", 0, net_.path().c_str(), 0, form, 0, 0) == 0);
                PxOpenOptions o;
                o.shared = true;
                PxHeapTable* t = nullptr;
                STATUS_STEP(33, PxOpenHeapTable(table, o, &t));
                STATUS_STEP(34, PeerChange(t, 1, 2, ShareStored(1000, "new")));
                STATUS_STEP(35, PeerChange(t, 2, 202));
                STATUS_STEP(36, PeerChange(t, 1, 250, ShareStored(1001, "ahead")));
                bToA.Say();
                STEP(37, aToB.Hear());
                STATUS_STEP(38, PeerChange(t, 2, static_cast<uint32_t>(after(300) + 1)));
                bToA.Say();
                STEP(39, aToB.Hear());              // A closed: its entry went along
                STATUS_STEP(40, PxHeapHold(t));
                std::vector<PxEntryRef> entries;
                STATUS_STEP(41, PxListEntries(t->image, &entries));
                STEP(42, std::none_of(entries.begin(), entries.end(),
                                      [](const PxEntryRef& e) { return e.kind == PxEntryKind::kPosition; }));
                STATUS_STEP(43, PxHeapRelease(t, 0));
                // The changes undone, for the next round.
                STATUS_STEP(44, PeerChange(t, 1, static_cast<uint32_t>(after(300) + 1), ShareStored(300, "h300")));
                STATUS_STEP(45, PeerChange(t, 2, 250));
                STATUS_STEP(46, PeerChange(t, 1, 202, ShareStored(201, "h201")));
                STATUS_STEP(47, PeerChange(t, 2, 2));
                STATUS_STEP(48, PxCloseHeapTable(t));
                bToA.Say();
                DBLogout(0);
                return 0;
            });
            EXPECT_EQ(ExitCode(a), 0);
            EXPECT_EQ(ExitCode(b), 0);
        }
    }
    // What the rounds left is the table as written, as pxlib reads it.
    std::vector<std::string> read;
    ASSERT_TRUE(PxlibRecords(table, &read));
    EXPECT_EQ(read, records);
    // A keyed copy made logged in walks the table the same way.
    const pid_t c = Spawn([&] {
        STEP(51, DBLogin(2, "carl", 0, net_.path().c_str(), 0, 2, 0, 0) == 0);
        TableHandle* copy = nullptr;
        SlotWord block[2] = {0, 0};
        STATUS_STEP(52, CreateKeyTable(table.c_str(), data_.File("HK").c_str(), &copy, 0, block, 0));
        STATUS_STEP(53, CloseTable(copy));
        DBLogout(0);
        return 0;
    });
    ASSERT_EQ(ExitCode(c), 0);
    std::vector<std::string> copied;
    ASSERT_TRUE(PxlibRecords(data_.File("HK.DB"), &copied));
    ASSERT_EQ(copied.size(), records.size());
    for (size_t i = 0; i < copied.size(); ++i) {
        EXPECT_EQ(GetNumberField(reinterpret_cast<const uint8_t*>(copied[i].data())), static_cast<double>(i + 1));
        EXPECT_EQ(copied[i].substr(8), records[i]);
    }
}

TEST_P(PxShareForms, AKilledUserNeitherBlocksNorKeepsItsSlot) {
    Channel toParent, fromParent;
    const pid_t holder = Spawn([&] {
        User u(Form());
        STEP(1, u.Login("bert", net_.path()) == 0);
        STEP(2, u.Open(stem_) == 0);
        STEP(3, u.Read(30, true) == 0);
        toParent.Say();
        pause();  // killed here, its locks still in the files
        return 0;
    });
    ASSERT_TRUE(toParent.Hear());
    const pid_t a = Spawn([&] {
        User u(Form());
        STEP(11, u.Login("alice", net_.path()) == 0);
        STEP(12, PxNet().slot == 1);
        STEP(13, u.Open(stem_) == 0);
        PxTableHandle* t = AsPx(u.h);
        STEP(14, PxShareTableLock(t, 1, 1) == -3);  // refused against the record lock
        STEP(15, u.Modify(30, "x") == -3);
        toParent.Say();
        STEP(16, fromParent.Hear());                // the holder is gone
        STEP(17, PxShareTableLock(t, 1, 1) == 0);
        STEP(18, PxShareTableLock(t, 2, 1) == 0);
        STEP(19, u.Modify(30, "x") == 0);
        toParent.Say();
        STEP(20, fromParent.Hear());
        u.Leave();
        return 0;
    });
    ASSERT_TRUE(toParent.Hear());
    kill(holder, SIGKILL);
    EXPECT_EQ(ExitCode(holder), 1000 + SIGKILL);
    fromParent.Say();
    ASSERT_TRUE(toParent.Hear());
    // A third user takes the killed user's slot.
    const pid_t c = Spawn([&] {
        User u(Form());
        STEP(31, u.Login("carl", net_.path()) == 0);
        STEP(32, PxNet().slot == 0);
        STEP(33, PxNet().userNumber == 3);
        u.Leave();
        return 0;
    });
    EXPECT_EQ(ExitCode(c), 0);
    fromParent.Say();
    EXPECT_EQ(ExitCode(a), 0);
    // The killed user's entries did not keep the directory's lock files alive.
    EXPECT_FALSE(AnyLockFileLeft());
}

namespace {

// The ids of the records of a batch.
std::vector<int> IdsIn(const std::vector<uint8_t>& buffer, int32_t count) {
    std::vector<int> ids;
    const uint8_t* p = buffer.data();
    for (int32_t i = 0; i < count; ++i) {
        double v = 0;
        std::memcpy(&v, p + bytes::Get32(p + 8), sizeof v);
        ids.push_back(static_cast<int>(v));
        p += bytes::Get32(p);
    }
    return ids;
}

}  // namespace

// A keyed table of the ids 1000, 2000, ... 20000 beside the fixture's.
std::string PxShareForms::WriteThousands() const {
    std::vector<std::pair<int, std::string>> records;
    for (int id = 1000; id <= 20000; id += 1000) records.push_back({id, "r" + std::to_string(id / 1000)});
    const std::string stem = data_.File("W");
    return WriteTable(stem, records) ? stem : std::string();
}

// B walks a keyed table in batches while A deletes, moves (changes the key
// of), inserts around and changes the record B's walk stands on: B's next
// batch goes on from the key it stood on, as the table is now, with the
// record that follows it (or, backward, precedes it). Only a change in
// place of B's record is told (-3, once). Six hundred inserts before B's
// record move it to another block.
TEST_P(PxShareForms, KeyedWalksGoOnFromTheKeyAfterOtherUsersChanges) {
    const std::string stem = WriteThousands();
    ASSERT_FALSE(stem.empty());
    enum Op { kDelete, kMove, kInsert, kChange };
    struct Change {
        Op op;
        int id, to;
    };
    enum Read { kFirst, kNext, kPrev, kLast };
    struct Round {
        std::vector<Change> changes;  // A's
        Read read;                    // then B's batch
        int from, count;
        bool told;                    // B hears -3 once first
    };
    std::vector<Change> many;
    for (int id = 1; id <= 600; ++id)
        if (id != 500) many.push_back({kInsert, id, 0});
    for (int id = 10001; id <= 10003; ++id) many.push_back({kInsert, id, 0});
    const std::vector<Round> rounds = {
        {{}, kFirst, 0, 5, false},                                 // on 5000
        {{{kDelete, 5000, 0}}, kNext, 5000, 2, false},            // its follower next
        {{{kMove, 7000, 7500}}, kNext, 7000, 2, false},           // moved ahead: met again
        {{{kMove, 8000, 500}}, kNext, 8000, 2, false},            // moved behind: gone from the walk
        {many, kNext, 10000, 3, false},                           // another block now
        {{{kDelete, 10003, 0}, {kInsert, 10004, 0}}, kPrev, 10003, 3, false},
        {{{kChange, 10000, 0}}, kNext, 10000, 2, true},           // changed in place: told once
        {{{kInsert, 25000, 0}}, kLast, 0, 3, false},
    };
    // The keys of the table after a round.
    std::set<int> start;
    for (int id = 1000; id <= 20000; id += 1000) start.insert(id);
    const auto apply = [](std::set<int>* model, const Round& round) {
        for (const Change& c : round.changes) {
            if (c.op == kDelete || c.op == kMove) model->erase(c.id);
            if (c.op == kMove) model->insert(c.to);
            if (c.op == kInsert) model->insert(c.id);
        }
    };
    Channel aToB, bToA;
    const pid_t a = Spawn([&] {
        User u(Form());
        STEP(1, u.Enter(0, net_.path(), stem) == 0);
        aToB.Say();
        for (const Round& round : rounds) {
            STEP(2, bToA.Hear());
            for (const Change& c : round.changes) {
                const std::string name = "a" + std::to_string(c.id);
                const int r = c.op == kDelete ? DeleteRecord(u.h, 1, ShareKey(c.id).data())
                              : c.op == kMove ? u.Move(c.id, c.to, name)
                              : c.op == kInsert ? u.Insert(c.id, name)
                                                : u.Modify(c.id, name);
                STATUS_STEP(3, r);
            }
            aToB.Say();
        }
        return 0;
    });
    const pid_t b = Spawn([&] {
        User u(Form());
        STEP(21, aToB.Hear());
        STEP(22, u.Enter(1, net_.path(), stem) == 0);
        std::set<int> model = start;
        std::vector<uint8_t> buffer(4096);
        auto* out = reinterpret_cast<RecordBuffer*>(buffer.data());
        for (const Round& round : rounds) {
            bToA.Say();
            STEP(23, aToB.Hear());
            apply(&model, round);
            // What the walk should deliver: the records after (before) the
            // key it stood on, in the table as it is now.
            std::vector<int> expected;
            if (round.read == kFirst || round.read == kNext) {
                for (auto i = round.read == kFirst ? model.begin() : model.upper_bound(round.from);
                     i != model.end() && static_cast<int>(expected.size()) < round.count; ++i)
                    expected.push_back(*i);
            } else {
                for (auto i = round.read == kLast ? model.end() : model.lower_bound(round.from);
                     i != model.begin() && static_cast<int>(expected.size()) < round.count;)
                    expected.push_back(*--i);
            }
            const std::vector<uint8_t> from = ShareKey(round.from);
            int32_t count = 0;
            const auto batch = [&] {
                count = round.count;
                switch (round.read) {
                case kFirst: return ReadFirst(u.h, 0, &count, 4096, out);
                case kLast: return ReadLast(u.h, 0, &count, 4096, out);
                case kNext: return ReadNext(u.h, 0, nullptr, from.data(), &count, 4096, out);
                case kPrev: return ReadPrev(u.h, 0, nullptr, from.data(), &count, 4096, out);
                }
                return 99;
            };
            const int first = batch();
            if (first != (round.told ? -3 : 0)) {
                std::fprintf(stderr, "from %d: answered %d\n", round.from, first);
                return 24;
            }
            if (first != 0) STATUS_STEP(25, batch());
            const std::vector<int> got = IdsIn(buffer, count);
            if (got != expected) {
                std::fprintf(stderr, "from %d: %zu records, the first %d\n", round.from, got.size(),
                             got.empty() ? 0 : got[0]);
                return 26;
            }
        }
        bToA.Say();
        return 0;
    });
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
    // pxlib reads the table in key order with every record the rounds left.
    for (const Round& round : rounds) apply(&start, round);
    std::vector<std::string> read;
    ASSERT_TRUE(PxlibRecords(stem + ".DB", &read));
    std::vector<int> ids;
    for (const std::string& r : read) {
        const auto* p = reinterpret_cast<const uint8_t*>(r.data());
        int32_t id = 0;
        if (OldForm()) id = static_cast<int32_t>(GetNumberField(p));
        else EXPECT_TRUE(GetLongField(p, &id));
        ids.push_back(id);
    }
    EXPECT_EQ(ids, std::vector<int>(start.begin(), start.end()));
}

// A record that moves to another key is, for the other users, deleted at
// its number and inserted at another: their record locks follow the records
// they lock. The mover's own lock on the moved record goes with it; so does
// the lock on a record its holder changes in place.
TEST_P(PxShareForms, LocksFollowTheirRecordsWhenAnotherRecordMoves) {
    const std::string stem = WriteThousands();
    ASSERT_FALSE(stem.empty());
    Channel aToB, bToA;
    const pid_t a = Spawn([&] {
        User u(Form());
        STEP(1, u.Enter(0, net_.path(), stem) == 0);
        aToB.Say();
        STEP(2, bToA.Hear());                          // B locked 8000, record 8
        STATUS_STEP(3, u.Move(3000, 9500, "moved"));  // 8000 is record 7 now
        STEP(4, u.Modify(8000, "x") == -3);
        STEP(5, DeleteRecord(u.h, 1, ShareKey(8000).data()) == -3);
        STATUS_STEP(6, u.Modify(9000, "x"));          // record 8 now: nobody's lock
        STATUS_STEP(7, u.Read(4000, true));           // record 3
        STATUS_STEP(8, u.Move(4000, 9700, "moved"));  // 5000 takes number 3
        aToB.Say();
        STEP(9, bToA.Hear());
        STATUS_STEP(10, u.Read(6000, true));
        STATUS_STEP(11, u.Modify(6000, "mine"));      // ends A's lock on 6000
        aToB.Say();
        STEP(12, bToA.Hear());
        return 0;
    });
    const pid_t b = Spawn([&] {
        User u(Form());
        STEP(21, aToB.Hear());
        STEP(22, u.Enter(1, net_.path(), stem) == 0);
        STATUS_STEP(23, u.Read(8000, true));
        bToA.Say();
        STEP(24, aToB.Hear());
        STATUS_STEP(25, u.Modify(5000, "b"));         // A's lock went with 4000
        std::string name;
        STATUS_STEP(26, u.Read(9700, false, &name));
        STEP(27, name == "moved");
        STATUS_STEP(28, UnlockRecord(u.h));
        bToA.Say();
        STEP(29, aToB.Hear());
        STATUS_STEP(30, u.Modify(6000, "b"));
        STATUS_STEP(31, u.Read(6000, true));          // nobody holds it
        bToA.Say();
        return 0;
    });
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
}

// A shared change ends its unit at once (no journal stays, the other users
// see it) without a sync; the end of the command syncs what it wrote.
TEST_F(PxShare, ASharedChangeSyncsAtTheEndOfTheCommand) {
    User u;
    ASSERT_EQ(u.Login("alice", net_.path()), 0);
    ASSERT_EQ(u.Open(stem_), 0);
    const uint64_t before = PxCommitCount();
    for (int id = 1000; id < 1010; ++id) ASSERT_EQ(u.Insert(id, "n" + std::to_string(id)), 0);
    ASSERT_EQ(u.Modify(1000, "changed"), 0);
    EXPECT_EQ(PxCommitCount(), before);
    // The journal file is kept for the next change, holding no unit.
    EXPECT_FALSE(PxJournalHoldsUnit(stem_ + ".VLJ"));
    // Every change is in the file meanwhile: pxlib reads it.
    std::vector<std::string> read;
    ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &read));
    EXPECT_EQ(read.size(), 30u);
    EXPECT_TRUE(std::find(read.begin(), read.end(), ShareStored(1000, "changed")) != read.end());
    EXPECT_EQ(ExecEnd(), 0);
    // The table and its primary index, once each.
    EXPECT_EQ(PxCommitCount(), before + 2);
    EXPECT_EQ(ExecEnd(), 0);
    EXPECT_EQ(PxCommitCount(), before + 2);
    u.Leave();
    EXPECT_FALSE(PxFileExists(stem_ + ".VLJ"));
}

namespace {

void PutJournal32(std::string* out, uint32_t v) {
    uint8_t b[4];
    bytes::Put32(b, v);
    out->append(reinterpret_cast<const char*>(b), 4);
}
void PutJournal64(std::string* out, uint64_t v) {
    PutJournal32(out, static_cast<uint32_t>(v));
    PutJournal32(out, static_cast<uint32_t>(v >> 32));
}

// The journal a user leaves when it dies within a change of `file`: the
// file's bytes and size as they were when the change began.
std::string DeadUsersJournal(const std::string& file, const std::vector<uint8_t>& before) {
    std::string j = "PXJ1";
    j += 'P';
    PutJournal32(&j, 1);
    j += static_cast<char>(file.size() & 0xFF);
    j += static_cast<char>(file.size() >> 8);
    j += file;
    j += 'S';
    PutJournal32(&j, 1);
    PutJournal64(&j, before.size());
    j += 'B';
    PutJournal32(&j, 1);
    PutJournal64(&j, 0);
    PutJournal32(&j, static_cast<uint32_t>(before.size()));
    j.append(before.begin(), before.end());
    return j;
}

}  // namespace

// The journal file of a shared table stays open between its users' changes;
// a user that died within a change (its journal beside the table, the data
// file half written) is still rolled back by the next change of another,
// while a third keeps the journal file open.
TEST_F(PxShare, AUnitOfAUserThatDiedIsRolledBackWhileAnotherKeepsTheJournalOpen) {
    Channel toParent, fromParent;
    const pid_t keeper = Spawn([&] {
        User u;
        STEP(1, u.Login("bert", net_.path()) == 0);
        STEP(2, u.Open(stem_) == 0);
        STEP(3, u.Modify(10, "first") == 0);
        toParent.Say();
        STEP(4, fromParent.Hear());   // its journal file open meanwhile
        u.Leave();
        return 0;
    });
    ASSERT_TRUE(toParent.Hear());
    ASSERT_TRUE(PxFileExists(stem_ + ".VLJ"));
    const std::string data = stem_ + ".DB";
    const std::vector<uint8_t> before = data_.Read("T.DB");
    // The dead user's half-written change: bytes of the first data block gone.
    std::vector<uint8_t> torn = before;
    const size_t headerSize = bytes::Get16(before.data() + 2);
    ASSERT_LT(headerSize + 64, torn.size());
    std::fill(torn.begin() + static_cast<long>(headerSize), torn.begin() + static_cast<long>(headerSize) + 64, 0xEE);
    data_.Write("T.DB", torn);
    const std::string journal = DeadUsersJournal(data, before);
    data_.Write("T.VLJ", std::vector<uint8_t>(journal.begin(), journal.end()));
    ASSERT_TRUE(PxJournalHoldsUnit(stem_ + ".VLJ"));

    const pid_t next = Spawn([&] {
        User u;
        STEP(11, u.Login("alice", net_.path()) == 0);
        STEP(12, u.Open(stem_) == 0);
        STATUS_STEP(13, u.Modify(20, "second"));
        STEP(14, !PxJournalHoldsUnit(stem_ + ".VLJ"));
        u.Leave();
        return 0;
    });
    EXPECT_EQ(ExitCode(next), 0);
    fromParent.Say();
    EXPECT_EQ(ExitCode(keeper), 0);
    EXPECT_FALSE(PxFileExists(stem_ + ".VLJ"));
    std::vector<std::string> read;
    ASSERT_TRUE(PxlibRecords(data, &read));
    ASSERT_EQ(read.size(), 20u);
    for (int id = 1; id <= 20; ++id)
        EXPECT_EQ(read[static_cast<size_t>(id - 1)],
                  ShareStored(id * 10, id == 1 ? "first" : id == 2 ? "second" : "r" + std::to_string(id)))
            << id;
}

TEST_F(PxShare, TwoInsertingProcessesLoseNothing) {
    // A maintained secondary index on NAME, made before sharing.
    {
        TableHandle* h = nullptr;
        SlotWord block[2] = {0, 0};
        ASSERT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), 0);
        AsPx(h)->caseInsensitive = false;  // a single-field index
        const std::vector<uint8_t> list = KeyList({1});
        ASSERT_EQ(Index(h, list.data(), &slot_, 1, nullptr), 0);
        ASSERT_EQ(CloseTable(h), 0);
        PxResetDriverForTests();
    }
    ASSERT_GT(slot_, 0);
    constexpr int kEach = 2000;
    std::vector<pid_t> children;
    for (int tag = 0; tag < 2; ++tag)
        children.push_back(Spawn([&, tag] {
            User u;
            STATUS_STEP(1, u.Login(tag ? "bert" : "alice", net_.path()));
            STATUS_STEP(2, u.Open(stem_));
            for (int i = 0; i < kEach; ++i) {
                const int id = 1000 + 2 * i + tag;
                STATUS_STEP(3, u.Insert(id, "n" + std::to_string(id)));
            }
            u.Leave();
            return 0;
        }));
    for (pid_t pid : children) EXPECT_EQ(ExitCode(pid), 0);

    // pxlib reads every record once, in key order.
    std::vector<std::string> read;
    ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &read));
    std::vector<int32_t> ids;
    for (const std::string& r : read) {
        int32_t id = 0;
        EXPECT_TRUE(GetLongField(reinterpret_cast<const uint8_t*>(r.data()), &id));
        ids.push_back(id);
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), static_cast<size_t>(20 + 2 * kEach));
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](int32_t id) { return id >= 1000 && id < 1000 + 2 * kEach; }),
              2 * kEach);

    User u;
    ASSERT_EQ(u.Open(stem_), 0);
    EXPECT_EQ(u.Count(), 20 + 2 * kEach);
    std::string name;
    for (int id = 1000; id < 1000 + 2 * kEach; id += 97) {
        ASSERT_EQ(u.Read(id, false, &name), 0) << id;
        EXPECT_EQ(name, "n" + std::to_string(id));
    }
    // The index holds every record once, in name order.
    const std::vector<uint8_t> list = KeyList({1});
    AsPx(u.h)->caseInsensitive = false;
    ASSERT_EQ(Index(u.h, list.data(), &slot_, 0, nullptr), 0);
    std::vector<uint8_t> buffer(200 * 64);
    std::multiset<std::string> seen;
    int32_t count = 200;
    int r = ReadFirst(u.h, static_cast<SlotWord>(slot_), &count, static_cast<SlotWord>(buffer.size()), reinterpret_cast<RecordBuffer*>(buffer.data()));
    std::string last;
    bool ordered = true;
    while (r == 0 && count > 0) {
        const uint8_t* rec = buffer.data();
        for (int32_t i = 0; i < count; ++i) {
            const std::string n = reinterpret_cast<const char*>(rec + bytes::Get32(rec + 12));
            ordered = ordered && last <= n;
            last = n;
            seen.insert(n);
            if (i + 1 == count) break;
            rec += bytes::Get32(rec);
        }
        std::vector<uint8_t> id(rec + kShareIdAt, rec + kShareIdAt + 4);
        std::vector<uint8_t> key(14, 0);
        std::memcpy(key.data() + 1, last.data(), std::min<size_t>(last.size(), 12));
        count = 200;
        r = ReadNext(u.h, static_cast<SlotWord>(slot_), key.data(), id.data(), &count, static_cast<SlotWord>(buffer.size()),
                     reinterpret_cast<RecordBuffer*>(buffer.data()));
    }
    EXPECT_EQ(r == 0 || r == -5, true) << r;
    EXPECT_TRUE(ordered);
    EXPECT_EQ(seen.size(), static_cast<size_t>(20 + 2 * kEach));
    u.Leave();
}

TEST_F(PxShare, RestructuresWaitForOtherUsersAndTablesDoNotWaitForEachOther) {
    std::vector<std::string> records = {ShareStored(1, "one")};
    ASSERT_TRUE(WriteKeyedTable(data_.File("U"), kShareFields, 1, records, true));
    Channel aToB, bToA;
    const pid_t a = Spawn([&] {
        User u;
        STEP(1, u.Login("alice", net_.path()) == 0);
        STEP(2, u.Open(stem_) == 0);
        // Holding T's lock file keeps nobody from U.
        STEP(3, PxShareHold(AsPx(u.h)) == 0);
        aToB.Say();
        STEP(4, bToA.Hear());
        STEP(5, PxShareRelease(AsPx(u.h)) == 0);
        aToB.Say();
        STEP(6, bToA.Hear());
        u.Leave();
        aToB.Say();
        return 0;
    });
    const pid_t b = Spawn([&] {
        User u, other;
        STEP(21, aToB.Hear());
        STEP(22, u.Login("bert", net_.path()) == 0);
        STEP(23, other.Open(data_.File("U")) == 0);
        STEP(24, other.Insert(2, "two") == 0);
        STEP(25, CloseTable(other.h) == 0);
        other.h = nullptr;
        bToA.Say();
        STEP(26, aToB.Hear());
        STEP(27, u.Open(stem_) == 0);
        STEP(28, AlterTable(&u.h, 0, nullptr) == -3);  // alice has the table open
        const std::vector<uint8_t> list = KeyList({1});
        int32_t slot = -1;
        AsPx(u.h)->caseInsensitive = false;
        STEP(40, Index(u.h, list.data(), &slot, 1, nullptr) == -3);
        bToA.Say();
        STEP(29, aToB.Hear());
        STEP(30, AlterTable(&u.h, 0, nullptr) == 0);
        STEP(31, u.Count() == 20);
        AsPx(u.h)->caseInsensitive = false;
        STEP(41, Index(u.h, list.data(), &slot, 1, nullptr) == 0 && slot > 0);
        STEP(42, DeleteIndex(u.h, slot) == 0);
        u.Leave();
        return 0;
    });
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
}

TEST_F(PxShare, CopiesWaitForAnExclusiveHolder) {
    Channel aToB, bToA;
    const pid_t a = Spawn([&] {
        User u;
        STEP(1, u.Login("alice", net_.path()) == 0);
        STEP(2, u.Open(stem_) == 0);
        STEP(3, PxShareTableLock(AsPx(u.h), 1, 1) == 0);
        aToB.Say();
        STEP(4, bToA.Hear());
        STEP(5, PxShareTableLock(AsPx(u.h), 2, 1) == 0);
        aToB.Say();
        STEP(6, bToA.Hear());
        u.Leave();
        return 0;
    });
    const pid_t b = Spawn([&] {
        User u;
        STEP(21, aToB.Hear());
        STEP(22, u.Login("bert", net_.path()) == 0);
        TableHandle* copy = nullptr;
        SlotWord block[2] = {0, 0};
        const std::string keyed = data_.File("K");
        STEP(23, CreateKeyTable((stem_ + ".DB").c_str(), keyed.c_str(), &copy, 1, block, 0) == -3);
        STEP(24, u.Open(stem_) == -3);  // not even opened while alice holds it exclusively
        STEP(25, !PxFileExists(keyed + ".DB"));
        bToA.Say();
        STEP(26, aToB.Hear());
        STEP(27, CreateKeyTable((stem_ + ".DB").c_str(), keyed.c_str(), &copy, 1, block, 0) == 0);
        STEP(28, CloseTable(copy) == 0);
        STEP(29, u.Open(stem_) == 0);
        STEP(30, CopyTable(u.h, "COPY") == 0);
        STEP(31, PxFileExists(data_.File("COPY.DB")));
        bToA.Say();
        u.Leave();
        return 0;
    });
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);
}

namespace {

// The memo value a user stores for record `id` in round `round`: short ones
// go to shared memo blocks, long ones to blocks of their own.
std::string MemoValue(int id, int round) {
    const size_t length = (id % 3 == 0) ? 2500 + static_cast<size_t>(id % 7) * 700 : 20 + static_cast<size_t>(id % 50) * 9;
    std::string v = "id " + std::to_string(id) + " round " + std::to_string(round) + " ";
    while (v.size() < length) v += static_cast<char>('a' + (v.size() + static_cast<size_t>(id)) % 26);
    v.resize(length);
    return v;
}

// A table of records 1 and 2 with a memo column NOTE (20 bytes) holding
// the values pxlib writes.
bool WriteMemoTable(const std::string& stem, const std::vector<PxlibBlob>& blobs) {
    const std::vector<KeyedField> fields = {{"ID", pxfLong, 4}, {"NOTE", pxfMemoBLOb, 20}};
    std::vector<std::string> records;
    for (int id = 1; id <= 2; ++id) {
        std::string r(24, '\0');
        PutLongField(id, reinterpret_cast<uint8_t*>(r.data()));
        records.push_back(r);
    }
    return WriteKeyedTableWithBlobs(stem, fields, 1, records, blobs, true);
}

int StoreMemo(TableHandle* h, int id, const std::string& value) {
    const std::vector<uint8_t> k = ShareKey(id);
    uint8_t reference[5] = {};
    return WriteMemo(h, k.data(), 1, reference, static_cast<uint32_t>(value.size()),
                     reinterpret_cast<const uint8_t*>(value.data()));
}

bool LoadMemo(TableHandle* h, int id, std::string* value) {
    const std::vector<uint8_t> k = ShareKey(id);
    uint8_t reference[5] = {};
    uint32_t capacity = 0, length = 0;
    if (ReadMemo(h, k.data(), 1, reference, &capacity, nullptr, &length, nullptr) != 0) return false;
    std::vector<uint8_t> space(length + 1);
    capacity = length + 1;
    if (ReadMemo(h, k.data(), 1, reference, &capacity, space.data(), &length, nullptr) != 0) return false;
    // A memo text comes with its terminator.
    value->assign(reinterpret_cast<const char*>(space.data()), length);
    if (!value->empty() && value->back() == '\0') value->pop_back();
    return true;
}

}  // namespace

// Two processes store, replace and read memo values of one shared table:
// every value reads back whole in both, and afterwards in pxlib, so no two
// values ever shared memo-file space.
TEST_F(PxShare, TwoProcessesStoringMemoValuesKeepEveryValue) {
    const std::string stem = data_.File("M");
    ASSERT_TRUE(WriteMemoTable(stem, {{0, 1, "first"}}));
    constexpr int kEach = 120;
    const auto idOf = [](int tag, int i) { return 100 + 2 * i + tag; };
    Channel ready[2], go[2];
    std::vector<pid_t> children;
    for (int tag = 0; tag < 2; ++tag)
        children.push_back(Spawn([&, tag] {
            User u;
            if (const int e = u.Enter(tag, net_.path(), stem)) return e;
            for (int i = 0; i < kEach; ++i) {
                std::vector<uint8_t> b(64, 0);
                auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
                b[6] = 2;
                const double id = idOf(tag, i);
                bytes::Put32(b.data() + 8, 8 + 4 * 2 + 1 + 4);
                std::memcpy(b.data() + 8 + 4 * 2 + 1 + 4, &id, 8);
                bytes::Put32(b.data(), 8 + 4 * 2 + 1 + 4 + 8);
                STEP(3, InsertRecord(u.h, rb, 0) == 0);
                STEP(4, StoreMemo(u.h, idOf(tag, i), MemoValue(idOf(tag, i), 0)) == 0);
            }
            // Both have stored their first round; each then replaces every
            // other value of its own, freeing space the other may take.
            ready[tag].Say();
            STEP(5, go[tag].Hear());
            for (int i = 0; i < kEach; i += 2) STEP(6, StoreMemo(u.h, idOf(tag, i), MemoValue(idOf(tag, i), 1)) == 0);
            ready[tag].Say();
            STEP(7, go[tag].Hear());
            for (int who = 0; who < 2; ++who)
                for (int i = 0; i < kEach; ++i) {
                    std::string v;
                    STEP(8, LoadMemo(u.h, idOf(who, i), &v));
                    STEP(9, v == MemoValue(idOf(who, i), i % 2 == 0 ? 1 : 0));
                }
            u.Leave();
            return 0;
        }));
    for (int round = 0; round < 2; ++round) {
        for (const Channel& c : ready) ASSERT_TRUE(c.Hear());
        for (const Channel& c : go) c.Say();
    }
    for (pid_t pid : children) EXPECT_EQ(ExitCode(pid), 0);

    User u;
    ASSERT_EQ(u.Open(stem), 0);
    ASSERT_EQ(u.Count(), 2 + 2 * kEach);
    for (int tag = 0; tag < 2; ++tag)
        for (int i = 0; i < kEach; ++i) {
            std::string v;
            ASSERT_TRUE(LoadMemo(u.h, idOf(tag, i), &v)) << idOf(tag, i);
            EXPECT_EQ(v, MemoValue(idOf(tag, i), i % 2 == 0 ? 1 : 0)) << idOf(tag, i);
        }
    u.Leave();
    // pxlib: records in key order, the first value pxlib wrote, then ours.
    std::string v;
    ASSERT_TRUE(PxlibBlobValue(stem, 0, 4, 20, &v));
    EXPECT_EQ(v, "first");
    for (int n = 2; n < 2 + 2 * kEach; n += 17) {
        const int id = 100 + (n - 2);
        ASSERT_TRUE(PxlibBlobValue(stem, n, 4, 20, &v)) << id;
        const int i = (id - 100) / 2;
        EXPECT_EQ(v, MemoValue(id, i % 2 == 0 ? 1 : 0)) << id;
    }
}

// A record moving to a new key needs the memo file's header lock for the
// copies of its values: while another program holds it, the move answers
// a status and changes nothing; once it is free, the move goes through.
TEST_F(PxShare, AKeyMoveWaitsForTheMemoFilesHeaderLock) {
    const std::string stem = data_.File("M");
    ASSERT_TRUE(WriteMemoTable(stem, {{1, 1, "second"}}));
    User u;
    ASSERT_EQ(u.Enter(0, net_.path(), stem), 0);
    const std::string value = MemoValue(3, 0);  // blocks of its own
    ASSERT_EQ(StoreMemo(u.h, 1, value), 0);
    HANDLE other = CreateFileA((stem + ".MB").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_EQ(PxLockByte(other, kMemoHeaderLockAt), 0);
    const std::vector<uint8_t> memo = data_.Read("M.MB");
    std::vector<uint8_t> b = ShareBufferOf(7, "", ShareKey(1));
    // The status a memo write answers meanwhile.
    const int busy = StoreMemo(u.h, 2, value);
    EXPECT_NE(busy, 0);
    EXPECT_EQ(ModifyRecord(u.h, reinterpret_cast<RecordBuffer*>(b.data()), 0), busy);
    std::string v;
    EXPECT_TRUE(LoadMemo(u.h, 1, &v));
    EXPECT_EQ(v, value);
    EXPECT_NE(u.Read(7, false), 0);
    EXPECT_EQ(u.Count(), 2);
    EXPECT_EQ(data_.Read("M.MB"), memo);
    ASSERT_EQ(PxUnlockByte(other, kMemoHeaderLockAt), 0);
    CloseHandle(other);
    b = ShareBufferOf(7, "", ShareKey(1));
    ASSERT_EQ(ModifyRecord(u.h, reinterpret_cast<RecordBuffer*>(b.data()), 0), 0);
    EXPECT_TRUE(LoadMemo(u.h, 7, &v));
    EXPECT_EQ(v, value);
    u.Leave();
    ASSERT_TRUE(PxlibBlobValue(stem, 0, 4, 20, &v));  // 2, then 7
    EXPECT_EQ(v, "second");
    ASSERT_TRUE(PxlibBlobValue(stem, 1, 4, 20, &v));
    EXPECT_EQ(v, value);
}

// Two processes drawing from one column's sequence at once never get the
// same value, and together they get every value once.
TEST_F(PxShare, TwoProcessesDrawingFromOneSequenceNeverShareAValue) {
    {
        TableHandle* h = nullptr;
        SlotWord block[2] = {0, 0};
        ASSERT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), 0);
        int32_t column = -1;
        ASSERT_EQ(WriteSequence(h, &column, 0, 1, 1000000, 1, 1, 0), 0);
        ASSERT_EQ(CloseTable(h), 0);
        PxResetDriverForTests();
    }
    constexpr int kEach = 300;
    Channel ready[2], go[2];
    std::vector<pid_t> children;
    for (int tag = 0; tag < 2; ++tag)
        children.push_back(Spawn([&, tag] {
            User u;
            if (const int e = u.Enter(tag, net_.path(), stem_)) return e;
            ready[tag].Say();
            STEP(3, go[tag].Hear());
            std::string drawn;
            for (int i = 0; i < kEach; ++i) {
                int32_t value = 0;
                STEP(4, GetSequence(u.h, 0, &value) == 0);
                drawn += std::to_string(value) + "\n";
            }
            u.Leave();
            std::FILE* f = std::fopen(data_.File(tag ? "B.TXT" : "A.TXT").c_str(), "w");
            STEP(5, f && std::fputs(drawn.c_str(), f) >= 0 && std::fclose(f) == 0);
            return 0;
        }));
    for (const Channel& c : ready) ASSERT_TRUE(c.Hear());
    for (const Channel& c : go) c.Say();
    for (pid_t pid : children) EXPECT_EQ(ExitCode(pid), 0);
    std::set<int> values;
    for (const char* name : {"A.TXT", "B.TXT"}) {
        const std::vector<uint8_t> text = data_.Read(name);
        std::string number;
        int lines = 0;
        for (uint8_t c : text) {
            if (c != '\n') {
                number += static_cast<char>(c);
                continue;
            }
            EXPECT_TRUE(values.insert(std::stoi(number)).second) << number << " twice";
            number.clear();
            ++lines;
        }
        EXPECT_EQ(lines, kEach) << name;
    }
    ASSERT_EQ(values.size(), static_cast<size_t>(2 * kEach));
    EXPECT_EQ(*values.begin(), 1);
    EXPECT_EQ(*values.rbegin(), 2 * kEach);
}

// The old network form end to end: compatibility mode logs in through
// PARADOX.NET and shares an old-format table through its own lock file;
// two processes inserting into it lose nothing, and the last one out
// leaves no lock file. A program of the new form stays out of the
// directory while one of the old form works in it.
TEST_F(PxShare, OldFormatTablesSharedThroughTheOldNetworkForm) {
    const std::string stem = data_.File("OLD");
    {
        Driver().compatibility = true;
        std::vector<FieldDescriptor> fields = OldFormatFields();
        TableHandle* h = nullptr;
        SlotWord block[2] = {0, 0};
        ASSERT_EQ(CreateTable(0, (stem + ".DB").c_str(), 2, fields.data(), &h, block, nullptr), 0);
        ASSERT_EQ(CloseTable(h), 0);
        PxResetDriverForTests();
        ASSERT_EQ(data_.Read("OLD.DB")[57], 3);
    }
    constexpr int kEach = 300;
    std::vector<pid_t> children;
    for (int tag = 0; tag < 2; ++tag)
        children.push_back(Spawn([&, tag] {
            User u;
            STEP(1, DBLogin(2, tag ? "bert" : "alice", 0, net_.path().c_str(), 0, 1, 0, 0) == 0);
            STEP(2, Driver().compatibility && PxNet().oldForm);
            STATUS_STEP(3, u.Open(stem));
            STEP(3, IsLocal(u.h) == 0);
            for (int i = 0; i < kEach; ++i) {
                const int id = 2 * i + tag + 1;
                STEP(4, u.Insert(id, "n" + std::to_string(id)) == 0);
            }
            u.Leave();
            return 0;
        }));
    for (pid_t pid : children) EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_TRUE(PxFileExists(net_.File("PARADOX.NET")));
    // A program of the new form cannot share the directory while one of the
    // old form works in it (-1022), and can once it has left.
    Channel oldIn, newTried;
    const pid_t old = Spawn([&] {
        User u;
        STEP(1, DBLogin(2, "olga", 0, net_.path().c_str(), 0, 1, 0, 0) == 0);
        STEP(2, u.Open(stem) == 0);
        oldIn.Say();
        STEP(3, newTried.Hear());
        u.Leave();
        return 0;
    });
    ASSERT_TRUE(oldIn.Hear());
    const pid_t young = Spawn([&] {
        User u;
        PxTempFolder otherNet(Base());
        STEP(1, u.Login("nina", otherNet.path()) == 0);
        STEP(2, u.Open(stem_) == -1022);
        newTried.Say();
        return 0;
    });
    EXPECT_EQ(ExitCode(young), 0);
    EXPECT_EQ(ExitCode(old), 0);
    {
        PxTempFolder otherNet(Base());
        User n;
        ASSERT_EQ(n.Login("nina", otherNet.path()), 0);
        EXPECT_EQ(n.Open(stem_), 0);
        n.Leave();
        PxResetDriverForTests();
    }
    EXPECT_FALSE(PxFileExists(data_.File("PARADOX.LCK")));
    EXPECT_FALSE(PxFileExists(data_.File("OLD.LCK")));
    Driver().compatibility = true;
    User u;
    ASSERT_EQ(u.Open(stem), 0);
    EXPECT_EQ(u.Count(), 2 * kEach);
    std::string name;
    for (int id = 1; id <= 2 * kEach; id += 7) {
        uint8_t key[8];  // the old format's number key
        PutNumberField(id, key);
        std::vector<uint8_t> buffer(256, 0);
        int32_t count = 1;
        ASSERT_EQ(ReadRecord(u.h, &count, key, 256, reinterpret_cast<RecordBuffer*>(buffer.data()), 0), 0) << id;
        ASSERT_EQ(count, 1);
        name = reinterpret_cast<const char*>(buffer.data() + bytes::Get32(buffer.data() + 12));
        EXPECT_EQ(name, "n" + std::to_string(id));
    }
    u.Leave();
}

// A login may name the control file instead of its directory, in any case;
// a later login without a directory ends it.
TEST_F(PxShare, LoginThroughTheControlFileName) {
    ASSERT_EQ(DBLogin(2, "ann", 0, (net_.path() + "/PdoxUsrs.Net").c_str(), 0, 2, 0, 0), 0);
    EXPECT_TRUE(Driver().loggedIn);
    EXPECT_TRUE(PxFileExists(net_.File("PDOXUSRS.NET")));
    EXPECT_EQ(PxNet().slot, 0);
    ASSERT_EQ(DBLogin(2, "ann", 0, "", 0, 2, 0, 0), 0);
    EXPECT_FALSE(Driver().loggedIn);
    // The slot is free again: the next login takes it.
    ASSERT_EQ(DBLogin(2, "bob", 0, net_.path().c_str(), 0, 2, 0, 0), 0);
    EXPECT_EQ(PxNet().slot, 0);
    EXPECT_EQ(DBLogout(0), 0);
}

// Indexes kept current by the record writers, and dropped or rebuilt when
// the table changes behind the driver's back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver_state.h"
#include "index_fixture.h"
#include "locks.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

using namespace lqdbf;

namespace {

struct Row {
    double num;
    std::string name;
    bool deleted = false;
};

class IndexMaintenance : public IndexTest {
protected:
    void SetUp() override {
        IndexTest::SetUp();
        h_ = Create("keep.dbf", 1, {Field(0, 6, 0, "NUM"), Field(1, 8, 0, "NAME"), Field(4, 10, 0, "NOTE")});
    }
    void Add(double num, const std::string& name) {
        rows_.push_back({num, name});
        EXPECT_EQ(Insert(h_, {num, name}), rows_.size());
    }
    // The record numbers of the live rows in the order `less` gives, ties by record number.
    template <typename Less>
    std::vector<uint32_t> Expected(Less less) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < rows_.size(); ++i)
            if (!rows_[i].deleted) ids.push_back(i + 1);
        std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return less(rows_[a - 1], rows_[b - 1]); });
        return ids;
    }
    // Live and deleted records as RecordCount gives them, against the rows.
    void CheckCount() {
        const auto deleted = std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.deleted; });
        int32_t live = -1, gone = -1;
        ASSERT_EQ(RecordCount(h_, &live, 0), 0);
        ASSERT_EQ(RecordCount(h_, &gone, 0x8000), 0);
        EXPECT_EQ(live, static_cast<int32_t>(rows_.size() - deleted));
        EXPECT_EQ(gone, static_cast<int32_t>(deleted));
    }
    void Delete(uint32_t n) {
        rows_[n - 1].deleted = true;
        ASSERT_EQ(DeleteRecord(h_, 1, &n), 0);
    }
    void CheckAll(const std::string& step) {
        SCOPED_TRACE(step);
        CheckCount();
        EXPECT_EQ(Walk(h_, byNum_), Expected([](const Row& a, const Row& b) { return a.num < b.num; }));
        EXPECT_EQ(Walk(h_, byName_), Expected([](const Row& a, const Row& b) { return a.name < b.name; }));
        EXPECT_EQ(Walk(h_, byExpr_), Expected([](const Row& a, const Row& b) {
                      return std::make_tuple(b.name, a.num) < std::make_tuple(a.name, b.num);
                  }));
    }

    TableHandle* h_ = nullptr;
    std::vector<Row> rows_;
    int32_t byNum_ = 0, byName_ = 0, byExpr_ = 0;
};

TEST_F(IndexMaintenance, ASharedTableLocksTheOneIndexItUpgradesOrDrops) {
    for (int i = 0; i < 3; ++i) Add(i, "N" + std::to_string(i));
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_, 3), 0);
    ASSERT_EQ(MakeIndex(h_, {{1, 1, 8}}, &byName_, 3), 0);
    ASSERT_EQ(byName_, 2);
    DBLogin(1, "DBASE4", 0, 0, 1, 0, 0, 0);
    folder_.WriteText("keep.log", "!LOCKUPR\r\n");
    h_ = Reopen(h_, "keep.dbf");
    int32_t again = 0;
    ASSERT_EQ(MakeIndex(h_, {{1, 1, 8}}, &again, 1), 0);
    EXPECT_EQ(again, byName_);
    ASSERT_EQ(DeleteIndex(h_, byNum_), 0);
    std::vector<uint8_t> kinds(3);
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0, 1, 0}));
    Close(h_);
    // Each path holds its index's exclusive lock around its work, and releases it.
    const std::string log = folder_.ReadText("keep.log");
    const std::vector<std::vector<const char*>> orders = {
        {"index #1 locked", "index #1 unlocked", "index #0 locked"},
        {"index #0 locked", "Index Delete(", "index #0 unlocked"},
    };
    for (const auto& order : orders) {
        size_t at = 0;
        for (const char* text : order) {
            SCOPED_TRACE(text);
            at = log.find(text, at);
            ASSERT_NE(at, std::string::npos) << log;
        }
    }
    EXPECT_EQ(log.find("lock error"), std::string::npos) << log;
}

TEST_F(IndexMaintenance, TheFirstUseOfASharedTableChecksItsIndexesUnderTheAllIndexesLock) {
    Add(1, "A");
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_, 1), 0);
    Close(h_);
    std::vector<uint8_t> vdx = FileBytes("keep.VDX");
    std::memcpy(vdx.data() + 84, "xyz", 3);   // a language the check rewrites
    folder_.Write("keep.VDX", vdx);
    const auto language = [&] { return std::string(reinterpret_cast<const char*>(FileBytes("keep.VDX").data()) + 84, 3); };
    DBLogin(1, "DBASE4", 0, 0, 1, 0, 0, 0);
    ASSERT_EQ(Open("keep.dbf", &h_), 0);
    open_.push_back(h_);
    HANDLE other = CreateFileA(folder_.File("keep.dbf").c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const auto reader = static_cast<DWORD>(kAllIndexesOffset + kIndexLockBytes * 7 + 3);   // another's read lock
    ASSERT_TRUE(LockFile(other, reader, 0, 1, 0));
    std::vector<uint8_t> kinds(3);
    EXPECT_EQ(GetIndexes(h_, kinds.data()), kEngineLocked);
    EXPECT_EQ(language(), "xyz");
    ASSERT_TRUE(UnlockFile(other, reader, 0, 1, 0));
    CloseHandle(other);
    EXPECT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_NE(language(), "xyz");
}

// Holds one read-lock byte of an index as another user's walk would.
class ForeignReadLock {
public:
    ForeignReadLock(const std::string& path, uint32_t index)
        : file_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
          at_(static_cast<DWORD>(kAllIndexesOffset + kIndexLockBytes * index + 3)) {
        EXPECT_NE(file_, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(LockFile(file_, at_, 0, 1, 0));
    }
    ~ForeignReadLock() { Release(); }
    void Release() {
        if (file_ == INVALID_HANDLE_VALUE) return;
        UnlockFile(file_, at_, 0, 1, 0);
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE file_;
    DWORD at_;
};

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

TEST_F(IndexMaintenance, AWriteRetriedAfterALockedFirstUseKeepsTheIndexes) {
    for (int i = 0; i < 3; ++i) Add(i, "R");
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_), 0);
    Close(h_);
    DBLogin(1, "DBASE4", 0, 0, 1, 0, 0, 0);
    ASSERT_EQ(Open("keep.dbf", &h_), 0);
    open_.push_back(h_);
    ForeignReadLock reader(folder_.File("keep.dbf"), 0);
    // The first write's index check and its lock are both refused.
    Insert(h_, {5.0, std::string("R")}, kEngineLocked);
    reader.Release();
    rows_.push_back({5, "R"});
    EXPECT_EQ(Insert(h_, {5.0, std::string("R")}), 4u);
    const std::vector<uint8_t> vdx = FileBytes("keep.VDX");
    EXPECT_EQ(Word(vdx, 127), 4u) << "the retried write should be counted in the index file";
    EXPECT_EQ(Word(vdx, 22), 1u) << "the index should not have been rebuilt";
    EXPECT_EQ(Walk(h_, byNum_), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Word(FileBytes("keep.VDX"), 22), 1u);
    DBLogin(1, "NONE", 0, 0, 0, 0, 0, 0);
}

TEST_F(IndexMaintenance, AReadThroughAnIndexRebuildsItAfterAForeignAppend) {
    for (int i = 0; i < 3; ++i) Add(3 - i, "F");
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_), 0);
    Close(h_);
    DBLogin(1, "DBASE4", 0, 0, 1, 0, 0, 0);
    ASSERT_EQ(Open("keep.dbf", &h_), 0);
    open_.push_back(h_);
    ASSERT_EQ(Walk(h_, byNum_), (std::vector<uint32_t>{3, 2, 1}));
    // Another program appends record 4 (NUM 0) without the index.
    const auto appendForeign = [&](const char* num) {
        std::vector<uint8_t> dbf = FileBytes("keep.dbf");
        const uint32_t header = dbf[8] | (dbf[9] << 8), length = dbf[10] | (dbf[11] << 8);
        const uint32_t count = Word(dbf, 4);
        std::vector<uint8_t> record(dbf.begin() + header, dbf.begin() + header + length);
        std::memcpy(record.data() + 1, num, 6);
        HANDLE f = CreateFileA(folder_.File("keep.dbf").c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        record.push_back(0x1A);
        OVERLAPPED at{};
        at.Offset = header + count * length;
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(f, record.data(), static_cast<DWORD>(record.size()), &done, &at));
        const uint32_t grown = count + 1;
        at = OVERLAPPED{};
        at.Offset = 4;
        ASSERT_TRUE(WriteFile(f, &grown, 4, &done, &at));
        CloseHandle(f);
    };
    appendForeign("     0");
    EXPECT_EQ(Walk(h_, byNum_), (std::vector<uint32_t>{4, 3, 2, 1})) << "the search should rebuild the index";
    appendForeign("     9");
    space_.assign(1 << 16, 0);
    int32_t count = 10;
    ASSERT_EQ(ReadFirst(h_, byNum_, &count, static_cast<SlotWord>(space_.size()), Buffers()), 0)
        << "an index-order read should rebuild the index";
    EXPECT_EQ(Ids(h_, count, 0), (std::vector<uint32_t>{4, 3, 2, 1, 5}));
    DBLogin(1, "NONE", 0, 0, 0, 0, 0, 0);
}

TEST_F(IndexMaintenance, RandomChangesKeepEveryIndexInOrder) {
    std::mt19937 rng(12);
    auto name = [&] { return std::string(1 + rng() % 3, static_cast<char>('A' + rng() % 6)); };
    for (int i = 0; i < 40; ++i) Add(static_cast<double>(rng() % 50), name());
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_), 0);
    ASSERT_EQ(MakeIndex(h_, {{1, 1, 8}}, &byName_), 0);
    ASSERT_EQ(MakeIndex(h_, {{1, 1, 8, false}, {0, 0, 6}}, &byExpr_), 0);
    CheckAll("built");
    for (int step = 0; step < 300; ++step) {
        const uint32_t pick = 1 + rng() % rows_.size();
        Row& row = rows_[pick - 1];
        switch (rng() % 4) {
            case 0: Add(static_cast<double>(rng() % 50), name()); break;
            case 1:
                if (row.deleted) continue;
                row.num = static_cast<double>(rng() % 50);
                ASSERT_EQ(Modify(h_, pick, {row.num, row.name}), 0);
                break;
            case 2:
                if (row.deleted) continue;
                row.name = name();   // the number stays: the number index is left alone
                ASSERT_EQ(Modify(h_, pick, {row.num, row.name}), 0);
                break;
            default:
                if (row.deleted) continue;
                row.deleted = true;
                ASSERT_EQ(DeleteRecord(h_, 1, &pick), 0);
                break;
        }
        CheckAll("step " + std::to_string(step));
        if (HasFailure()) return;
    }
    // The checksum the file keeps matches the table's records.
    TableIndexes& ti = IndexesOf(AsTable(h_));
    ASSERT_EQ(ReadHeader(ti), 0);
    const RecordChecksum kept = ti.header.checksum;
    const auto bytes = FileBytes("keep.dbf");
    const uint32_t headerLength = bytes[8] | (bytes[9] << 8), recordLength = bytes[10] | (bytes[11] << 8);
    RecordChecksum fresh{};
    for (uint32_t n = 1; n <= rows_.size(); ++n) {
        const uint8_t* record = bytes.data() + headerLength + (n - 1) * recordLength;
        if (record[0] != '*') AddToChecksum(fresh, n, record, recordLength, +1);
    }
    EXPECT_EQ(kept, fresh);
}

// The count of deleted records the index file keeps answers RecordCount
// while the table has indexes; without them the table is counted again.
TEST_F(IndexMaintenance, TheKeptDeletedCountFollowsDeletionsWithAndWithoutIndexes) {
    for (int i = 0; i < 8; ++i) Add(i, "K");
    Delete(2);
    CheckCount();  // no index: counted from the table
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_), 0);
    Delete(5);
    Delete(7);
    CheckCount();
    h_ = Reopen(h_, "keep.dbf");
    CheckCount();
    ASSERT_EQ(DeleteIndex(h_, 0), 0);  // every index dropped: deletions are no longer noted
    Delete(1);
    CheckCount();
    ASSERT_EQ(MakeIndex(h_, {{1, 1, 8}}, &byName_), 0);  // the build counts again
    Add(20, "L");
    Delete(3);
    CheckCount();
    h_ = Reopen(h_, "keep.dbf");
    CheckCount();
}

TEST_F(IndexMaintenance, IndexesSurviveAReopenAndTheirNumbersStay) {
    for (int i = 0; i < 10; ++i) Add(10 - i, "N" + std::to_string(i));
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_), 0);
    int32_t again = 0;
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &again, 3), 0);
    EXPECT_EQ(again, byNum_);
    std::vector<uint8_t> kinds(3, 9);
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 0, 0}));
    h_ = Reopen(h_, "keep.dbf");
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 0, 0}));
    // A kind-3 index asked again as kind 1 is upgraded in place.
    ASSERT_EQ(MakeIndex(h_, {{1, 1, 8}}, &byName_, 3), 0);
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 3, 0}));
    ASSERT_EQ(MakeIndex(h_, {{1, 1, 8}}, &again, 1), 0);
    EXPECT_EQ(again, byName_);
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 1, 0}));
    Add(0, "Z");
    EXPECT_EQ(Walk(h_, byNum_).front(), 11u);
}

TEST_F(IndexMaintenance, MemoKeysAndCancelledBuildsLeaveNoEntry) {
    for (int i = 0; i < 30; ++i) Add(i, "X");
    int32_t n = 0;
    // A memo field read as text of length 10, alone and behind another part.
    const auto memo = FieldCode(4, 2, 10);
    ExpressionList* alone = KeyList({});
    ASSERT_EQ(exprAddS(memo.data(), static_cast<uint32_t>(memo.size()), 1, 10, 1, &alone), 0);
    lists_.back() = alone;
    EXPECT_EQ(Index(h_, alone, &n, 1, 0), -1038);
    ExpressionList* behind = KeyList({{1, 1, 8}});
    ASSERT_EQ(exprAddS(memo.data(), static_cast<uint32_t>(memo.size()), 1, 10, 1, &behind), 0);
    lists_.back() = behind;
    EXPECT_EQ(Index(h_, behind, &n, 1, 0), -1038);
    static int ticks = 0;
    Driver().host.progressStep = [] { return ++ticks >= 2 ? 1 : 0; };
    EXPECT_EQ(MakeIndex(h_, {{0, 0, 6}}, &n), -999);
    EXPECT_EQ(ticks, 2);   // every tenth record: records 10 and 20
    const auto bytes = FileBytes("keep.VDX");
    for (size_t i = 0; i < 53 * 16; ++i) ASSERT_EQ(bytes[192 + i], 0) << i;
    Driver().host.progressStep = nullptr;
}

}  // namespace

namespace {

TEST_F(IndexMaintenance, WithTheTimeCheckOnlyAnotherProgramsWriteDropsTheIndexes) {
    DBLogin(1, "NONE", 1, 0, 0, 0, 0, 0);
    h_ = Reopen(h_, "keep.dbf");
    for (int i = 0; i < 5; ++i) Add(i, "T");
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_, 3), 0);
    Add(9, "U");
    ASSERT_EQ(Modify(h_, 1, {7.0, std::string("T")}), 0);
    h_ = Reopen(h_, "keep.dbf");
    std::vector<uint8_t> kinds(3);
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds[0], 3);   // our own writes keep it
    Close(h_);
    // Another program deletes the second record an hour later.
    HANDLE f = CreateFileA(folder_.File("keep.dbf").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const auto bytes = FileBytes("keep.dbf");
    const uint32_t headerLength = bytes[8] | (bytes[9] << 8), recordLength = bytes[10] | (bytes[11] << 8);
    OVERLAPPED at{};
    at.Offset = headerLength + recordLength;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, "*", 1, &written, &at));
    rows_[1].deleted = true;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER later;
    later.LowPart = now.dwLowDateTime;
    later.HighPart = now.dwHighDateTime;
    later.QuadPart += 36000000000ull;
    FILETIME hour{later.LowPart, later.HighPart};
    ASSERT_TRUE(SetFileTime(f, nullptr, nullptr, &hour));
    CloseHandle(f);
    h_ = nullptr;
    ASSERT_EQ(Open("keep.dbf", &h_), 0);
    open_.push_back(h_);
    CheckCount();  // the count, too, sees the other program's deletion
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds[0], 0);
    DBLogin(1, "NONE", 0, 0, 0, 0, 0, 0);
}

// Without the time check, another program's change that keeps the table's
// size and record count, made within the stamp's minute, still drops the
// indexes: the records no longer sum to the index file's checksum (at the
// open), or the file changed while the driver wrote nothing (while open).
TEST_F(IndexMaintenance, WithoutTheTimeCheckAnotherProgramsChangeInPlaceDropsTheIndexes) {
    DBLogin(1, "NONE", 0, 0, 0, 0, 0, 0);
    h_ = Reopen(h_, "keep.dbf");
    for (int i = 0; i < 5; ++i) Add(i, "T");
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_, 3), 0);
    ASSERT_EQ(Modify(h_, 1, {7.0, std::string("T")}), 0);
    h_ = Reopen(h_, "keep.dbf");
    std::vector<uint8_t> kinds(3);
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds[0], 3);  // our own writes keep it
    const auto bytes = FileBytes("keep.dbf");
    const uint32_t headerLength = bytes[8] | (bytes[9] << 8), recordLength = bytes[10] | (bytes[11] << 8);
    // Written two seconds from now: well inside the minute, and not within
    // the hundredth of a second our own last write may share with it.
    const auto changeThirdNumber = [&](const char* digits) {
        const int f = ::open(folder_.File("keep.dbf").c_str(), O_WRONLY);
        ASSERT_GE(f, 0);
        EXPECT_EQ(::pwrite(f, digits, 6, headerLength + 2 * recordLength + 1), 6);
        timespec times[2]{{0, UTIME_OMIT}, {}};
        clock_gettime(CLOCK_REALTIME, &times[1]);
        times[1].tv_sec += 2;
        EXPECT_EQ(::futimens(f, times), 0);
        ::close(f);
    };
    // Changed while open: without the time check the driver does not ask the
    // table's time at every use (a keyed read would pay a system call), so
    // the change is seen at the next open.
    changeThirdNumber("    42");
    h_ = Reopen(h_, "keep.dbf");
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds[0], 0) << "changed while open, seen at the next open";
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_, 3), 0);
    EXPECT_EQ(Walk(h_, byNum_).back(), 3u);
    Close(h_);
    changeThirdNumber("    -1");
    h_ = nullptr;
    ASSERT_EQ(Open("keep.dbf", &h_), 0);
    open_.push_back(h_);
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds[0], 0) << "changed while closed";
}

}  // namespace

namespace {

constexpr int kSharedAppends = 40;

int RetryAlways(const char*) { return 1; }
int RetryNever(const char*) { return 0; }

// A second process's own driver start and shared open of `path`, a locked
// table retried as `retry` answers: 0, 10 when the driver did not start,
// 11 when the table did not open.
int OpenSharedInThisProcess(const std::string& path, int (*retry)(const char*), TableHandle** h) {
    // The driver keeps the host table for the life of the process.
    static HostCallbackTable host{};
    host.askRetryLocked = retry;
    uint32_t number = 1;
    if (DBInfo(nullptr, nullptr, &host, 1, &number, "EN") != 0 || InitDB() != 0) return 10;
    DBLogin(1, "DBASE3", 0, 0, 1, 0, 0, 0);
    SlotWord block[5] = {0, 1};  // shared
    return OpenTable(0, path.c_str(), h, block, nullptr) == 0 ? 0 : 11;
}

// A second process: its own driver start, a shared open, the appends.
int AppendShared(const std::string& path, int tag, int appends = kSharedAppends) {
    TableHandle* h = nullptr;
    if (const int failed = OpenSharedInThisProcess(path, RetryAlways, &h)) return failed;
    for (int i = 0; i < appends; ++i) {
        std::vector<uint8_t> b(h->recordSize + 64, 0);
        auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
        DataBuffInit(h->fieldCount, 4, rb);
        const double value = tag * 1000 + (i * 7) % kSharedAppends;
        DataBuffSetValue(&h->fields[0], rb, static_cast<uint32_t>(b.size()), &value);
        int r;
        while ((r = InsertRecord(h, rb, 0)) == -3) {
        }
        if (r != 0) return 12;
    }
    return CloseTable(h) == 0 ? 0 : 13;
}

// Runs `reader(ready, changed)` in a process of its own and, each time it
// writes `ready`, the next change in another process before the reader is
// let on through `changed`. The reader's exit code, -1 when it did not exit.
int ReaderBesideChanges(const std::function<int(int ready, int changed)>& reader,
                        const std::vector<std::function<int(int tag)>>& changes) {
    int ready[2], changed[2];
    if (pipe(ready) != 0 || pipe(changed) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        alarm(60);
        _exit(reader(ready[1], changed[0]));
    }
    // The reader's ends close here: a reader that ended early ends the wait.
    close(ready[1]);
    close(changed[0]);
    char byte = 0;
    for (const auto& change : changes) {
        if (read(ready[0], &byte, 1) != 1) break;
        RunInChildProcesses(1, change);
        (void)!write(changed[1], &byte, 1);
    }
    int status = 0;
    const bool exited = waitpid(child, &status, 0) == child && WIFEXITED(status);
    for (int f : {ready[0], changed[1]}) close(f);
    return exited ? WEXITSTATUS(status) : -1;
}

// Exit codes of the reading process.
constexpr int kReaderStartFailed = 20, kReaderReadFailed = 21, kReaderOutOfOrder = 22, kReaderSawTwice = 23,
              kReaderIncomplete = 25;

// One pass in index order, four records a read: the (key, record) pairs seen.
int ReadPassInIndexOrder(TableHandle* h, std::vector<std::pair<double, uint32_t>>* seen) {
    seen->clear();
    std::vector<uint8_t> space(1 << 14);
    auto* buffers = reinterpret_cast<RecordBuffer*>(space.data());
    int32_t count = 4;
    int r = ReadFirst(h, 1, &count, static_cast<SlotWord>(space.size()), buffers);
    while (r == 0 && count > 0) {
        uint8_t* p = space.data();
        uint32_t id = 0;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t used;
            std::memcpy(&used, p, 4);
            std::memcpy(&id, p + 8 + 4 * h->fieldCount + 1, 4);
            const void* v = DataBuffGetValuePtr(&h->fields[0], reinterpret_cast<RecordBuffer*>(p));
            double key = 0;
            if (v) std::memcpy(&key, v, 8);
            seen->emplace_back(key, id);
            p += used;
        }
        count = 4;
        r = ReadNext(h, 1, nullptr, &id, &count, static_cast<SlotWord>(space.size()), buffers);
    }
    return r;
}

// A second process reading in index order while `appenderDone` is open:
// every pass must be in key order and see no record twice; the pass after
// the appender ended must see every record.
int ReadSharedInIndexOrder(const std::string& path, int appenderDone, size_t total) {
    TableHandle* h = nullptr;
    if (OpenSharedInThisProcess(path, RetryAlways, &h) != 0) return kReaderStartFailed;
    fcntl(appenderDone, F_SETFL, O_NONBLOCK);
    std::vector<std::pair<double, uint32_t>> seen;
    for (bool last = false;;) {
        // The appender's end is looked at before the pass: a pass that
        // starts after it must be complete.
        char byte;
        last = last || read(appenderDone, &byte, 1) == 0;
        const int r = ReadPassInIndexOrder(h, &seen);
        if (r == kEngineLocked) continue;
        if (r != 0) return kReaderReadFailed;
        if (!std::is_sorted(seen.begin(), seen.end())) return kReaderOutOfOrder;
        std::set<uint32_t> ids;
        for (const auto& e : seen)
            if (!ids.insert(e.second).second) return kReaderSawTwice;
        if (last) {
            if (seen.size() == total) break;
            std::fprintf(stderr, "the reader saw %zu records of %zu\n", seen.size(), total);
            return kReaderIncomplete;
        }
        // A user's pace: a reader that never lets go starves the appender,
        // whose lock tries come a pause apart.
        usleep(2000);
    }
    return CloseTable(h) == 0 ? 0 : kReaderStartFailed;
}

TEST_F(IndexMaintenance, ReadsInIndexOrderBesideAnAppendingProcessStayInOrder) {
    constexpr int kAppends = 12;  // each may wait a lock pause or two for the reader
    for (int i = 0; i < 3; ++i) Add(-i, "S");
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_), 0);
    Close(h_);
    const std::string path = folder_.File("keep.dbf");
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    // Two processes holding each other off for good end by the alarm.
    constexpr unsigned kLongestSeconds = 60;
    if (reader == 0) {
        close(done[1]);
        alarm(kLongestSeconds);
        _exit(ReadSharedInIndexOrder(path, done[0], 3 + kAppends));
    }
    close(done[0]);
    RunInChildProcesses(1, [&](int tag) {
        close(done[1]);
        alarm(kLongestSeconds);
        return AppendShared(path, tag, kAppends);
    });
    close(done[1]);  // the reader's next pass is its last
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(IndexMaintenance, TwoProcessesAppendingToASharedTableKeepItsIndex) {
    for (int i = 0; i < 3; ++i) Add(-i, "S");
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_), 0);
    Close(h_);
    const std::string path = folder_.File("keep.dbf");
    RunInChildProcesses(2, [&](int tag) { return AppendShared(path, tag); });
    ASSERT_EQ(InitDB(), 0);
    ASSERT_EQ(Open("keep.dbf", &h_), 0);
    open_.push_back(h_);
    // The index the children kept is still the first one built: never dropped.
    std::vector<uint8_t> kinds(3);
    ASSERT_EQ(GetIndexes(h_, kinds.data()), 0);
    EXPECT_EQ(kinds[0], 1);
    const std::vector<uint32_t> ids = Walk(h_, 1);
    EXPECT_EQ(FileBytes("keep.VDX")[22], 1);   // last index id
    ASSERT_EQ(ids.size(), 3u + 2 * kSharedAppends);
    int32_t count = 0;
    ASSERT_EQ(RecordCount(h_, &count, 0), 0);
    EXPECT_EQ(count, static_cast<int32_t>(3 + 2 * kSharedAppends));
    std::vector<double> keys;
    for (uint32_t id : ids) keys.push_back(std::stod(Value(h_, id, 0)));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front(), -2);
    EXPECT_EQ(keys.back(), 2000 + kSharedAppends - 1);
}

// A process reading a shared table in index order twice (the second read
// may take the index blocks it kept), then again after another process
// appended, and again after another process changed the first record's key
// to the largest: 0 when those reads see the append and the change, the
// kept blocks having given way. `ready` is written before each change,
// `changed` read after it.
int ReadAroundAnotherProcessesWrites(const std::string& path, int ready, int changed) {
    TableHandle* h = nullptr;
    if (OpenSharedInThisProcess(path, RetryAlways, &h) != 0) return kReaderStartFailed;
    std::vector<std::pair<double, uint32_t>> seen;
    for (int pass = 0; pass < 2; ++pass)
        if (ReadPassInIndexOrder(h, &seen) != 0 || seen.size() != 300) return kReaderReadFailed;
    char byte = 1;
    const auto waitForChange = [&] { return write(ready, &byte, 1) == 1 && read(changed, &byte, 1) == 1; };
    if (!waitForChange()) return kReaderStartFailed;
    if (ReadPassInIndexOrder(h, &seen) != 0) return kReaderReadFailed;
    if (seen.size() != 301 || seen.back().first != 1000) return kReaderIncomplete;
    if (!waitForChange()) return kReaderStartFailed;
    if (ReadPassInIndexOrder(h, &seen) != 0) return kReaderReadFailed;
    if (seen.size() != 301 || seen.back() != std::make_pair(5000.0, 1u) || seen.front().first == 0)
        return kReaderIncomplete;
    if (!std::is_sorted(seen.begin(), seen.end())) return kReaderOutOfOrder;
    return CloseTable(h) == 0 ? 0 : kReaderStartFailed;
}

TEST_F(IndexMaintenance, KeptIndexBlocksOfASharedTableGiveWayToAnotherProcessesWrites) {
    for (int i = 0; i < 300; ++i) Add(-i, "S");
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_), 0);
    Close(h_);
    const std::string path = folder_.File("keep.dbf");
    const int status = ReaderBesideChanges(
        [&](int ready, int changed) { return ReadAroundAnotherProcessesWrites(path, ready, changed); },
        {[&](int tag) { return AppendShared(path, tag, 1); },
         [&](int) {
             TableHandle* h = nullptr;
             if (const int failed = OpenSharedInThisProcess(path, RetryAlways, &h)) return failed;
             const int r = ModifyField(h, 1, 0, 5000.0);
             return r == 0 && CloseTable(h) == 0 ? 0 : 12;
         }});
    EXPECT_EQ(status, 0) << "25: the append or the change was not seen";
}

// In another process: record `id`'s key set to 5000 on the shared table,
// without retrying a lock another holds. 0 when that ends with `wanted`.
int ChangeKeyShared(const std::string& path, uint32_t id, int wanted) {
    TableHandle* h = nullptr;
    if (const int failed = OpenSharedInThisProcess(path, RetryNever, &h)) return failed;
    std::vector<uint8_t> read(h->recordSize + 512);
    const uint32_t one = 1;
    if (ReadRecord(h, &one, &id, static_cast<SlotWord>(read.size()), reinterpret_cast<RecordBuffer*>(read.data()), 0) != 0)
        return 12;
    const double key = 5000;
    DataBuffSetValue(&h->fields[0], reinterpret_cast<RecordBuffer*>(read.data()), static_cast<uint32_t>(read.size()), &key);
    std::memcpy(read.data() + 8 + 4 * h->fieldCount + 1, &id, 4);
    const int r = ModifyRecord(h, reinterpret_cast<RecordBuffer*>(read.data()), 0);
    CloseTable(h);
    return r == wanted ? 0 : 13;
}

// A process searching a shared table's index under a search hold: its
// locks keep another process's change out until the hold ends, and the
// searches of the next hold see the change. `ready` is written before each
// change, `changed` read after it.
int SearchAroundAHold(const std::string& path, int ready, int changed) {
    TableHandle* h = nullptr;
    if (OpenSharedInThisProcess(path, RetryAlways, &h) != 0) return kReaderStartFailed;
    std::vector<uint8_t> out(1 << 16);
    constexpr uint32_t kEntry = 4 + 1 + 8;  // record number, then the key: a flag byte and the number
    // Record numbers of the first `wanted` entries in key order.
    const auto search = [&](int32_t wanted, std::vector<uint32_t>* ids) {
        int32_t count = wanted;
        const int r = SearchIdx(h, 1, nullptr, 5, &count, out.data());
        ids->clear();
        for (int32_t i = 0; r == 0 && i < count; ++i) {
            uint32_t id;
            std::memcpy(&id, out.data() + static_cast<size_t>(i) * kEntry, 4);
            ids->push_back(id);
        }
        return r;
    };
    char byte = 1;
    const auto waitForChange = [&] { return write(ready, &byte, 1) == 1 && read(changed, &byte, 1) == 1; };
    std::vector<uint32_t> ids;
    if (SetTableProperty(h, kTablePropertyIndexReadHold, 1) != 0) return kReaderStartFailed;
    if (search(10, &ids) != 0 || ids.size() != 10 || ids.front() != 300) return kReaderReadFailed;
    if (!waitForChange()) return kReaderStartFailed;  // refused: the hold's locks stand
    if (search(300, &ids) != 0 || ids.size() != 300 || ids.front() != 300) return kReaderReadFailed;
    if (SetTableProperty(h, kTablePropertyIndexReadHold, 0) != 0) return kReaderStartFailed;
    if (!waitForChange()) return kReaderStartFailed;  // taken: the hold let its locks go
    if (SetTableProperty(h, kTablePropertyIndexReadHold, 1) != 0) return kReaderStartFailed;
    if (search(300, &ids) != 0 || ids.size() != 300) return kReaderReadFailed;
    if (ids.back() != 300 || ids.front() != 299) return kReaderIncomplete;
    if (search(300, &ids) != 0 || ids.size() != 300 || ids.back() != 300) return kReaderReadFailed;
    SetTableProperty(h, kTablePropertyIndexReadHold, 0);
    return CloseTable(h) == 0 ? 0 : kReaderStartFailed;
}

TEST_F(IndexMaintenance, ASearchHoldKeepsAnotherProcessesWriteOutOnlyUntilItEnds) {
    for (int i = 0; i < 300; ++i) Add(-i, "S");
    ASSERT_EQ(MakeIndex(h_, {{0, 0, 6}}, &byNum_), 0);
    Close(h_);
    const std::string path = folder_.File("keep.dbf");
    // Record 300 has the smallest key; the change makes it the largest.
    const int status = ReaderBesideChanges(
        [&](int ready, int changed) { return SearchAroundAHold(path, ready, changed); },
        {[&](int) { return ChangeKeyShared(path, 300, kEngineLocked); },
         [&](int) { return ChangeKeyShared(path, 300, 0); }});
    EXPECT_EQ(status, 0) << "21: a search failed or saw a change the hold kept out; 25: the change was not seen";
}

}  // namespace

// Appending, rewriting and deleting records, the bulk-insert cache, and
// writes that fail midway.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "write_fixture.h"

namespace {

uint32_t CountInHeader(const std::vector<uint8_t>& file) { return file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24; }

}  // namespace

class RecordWrite : public WriteTest {
protected:
    TableHandle* People(const char* name = "people.dbf", uint32_t type = 1) {
        return Create(name, type, {Field(1, 10, 0, "NAME"), Field(0, 6, 2, "AMOUNT"), Field(5, 1, 0, "OK")});
    }
};

TEST_F(RecordWrite, InsertModifyDeleteReadBack) {
    TableHandle* h = People();
    EXPECT_EQ(Insert(h, {std::string("Alice"), 12.5, int16_t{1}}), 1u);
    EXPECT_EQ(Insert(h, {std::string("Bob"), -0.25, int16_t{0}}), 2u);
    EXPECT_EQ(Insert(h, {Cell{}, Cell{}, Cell{}}), 3u);
    EXPECT_EQ(Modify(h, 2, {std::string("Robert"), 7.0, int16_t{1}}), 0);
    EXPECT_EQ(Value(h, 1, 0) + "|" + Value(h, 1, 1) + "|" + Value(h, 1, 2), "Alice|12.5|T");
    EXPECT_EQ(Value(h, 2, 0) + "|" + Value(h, 2, 1) + "|" + Value(h, 2, 2), "Robert|7|T");
    EXPECT_EQ(Value(h, 3, 0) + "|" + Value(h, 3, 1), "-|-");
    const uint32_t two = 2;
    EXPECT_EQ(DeleteRecord(h, 1, &two), 0);
    EXPECT_EQ(Value(h, 2, 0), "error -1013");
    EXPECT_EQ(DeleteRecord(h, 1, &two), -1013);   // already deleted
    Close(h);
    const std::vector<uint8_t> file = folder_.Read("people.dbf");
    const uint32_t header = file[8] | file[9] << 8, record = file[10] | file[11] << 8;
    EXPECT_EQ(CountInHeader(file), 3u);
    ASSERT_EQ(file.size(), header + 3 * record + 1);
    EXPECT_EQ(file.back(), 0x1A);
    EXPECT_EQ(file[header + record], '*');
}

TEST_F(RecordWrite, ModifyKeepsBytesOfUnsupportedFields) {
    DbfImage image;
    image.fields = {{"NAME", 'C', 6}, {"SERIAL", 'I', 4}};
    image.records = {Record(image, {"Ann", "\x01\x02\x03\x04"})};
    folder_.Write("odd.dbf", image.Bytes());
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("odd.dbf", &h), 0);
    open_.push_back(h);
    ASSERT_EQ(Modify(h, 1, {std::string("Anna")}), 0);
    Insert(h, {std::string("Ben")});
    Close(h);
    const std::vector<uint8_t> file = folder_.Read("odd.dbf");
    const size_t at = image.HeaderLength();
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 11), std::string(" Anna  \x01\x02\x03\x04", 11));
    EXPECT_EQ(std::string(file.begin() + at + 11, file.begin() + at + 22), std::string(" Ben   ") + std::string(4, ' '));
}

TEST_F(RecordWrite, ReadOnlyTableRefusesEveryWrite) {
    Insert(People(), {std::string("x"), 1.0, int16_t{1}});
    Close(open_.back());
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("people.dbf", &h, 0x01), 0);
    open_.push_back(h);
    Insert(h, {std::string("y")}, -6);
    EXPECT_EQ(Modify(h, 1, {std::string("y")}), -6);
    const uint32_t one = 1;
    EXPECT_EQ(DeleteRecord(h, 1, &one), -6);
    EXPECT_EQ(Value(h, 1, 0), "x");
}

// A table in a folder the user may not write, in a file the user may not
// write, opens for reading: the open answers read-only, records read, and
// every write is refused without touching the file. A superuser writes any
// file, so the open runs in a child that has become "nobody" when the test
// runs as root.
TEST_F(RecordWrite, AFileTheUserMayNotWriteOpensReadOnly) {
    Insert(People(), {std::string("x"), 1.0, int16_t{1}});
    Close(open_.back());
    const std::vector<uint8_t> before = folder_.Read("people.dbf");
    ASSERT_EQ(chmod(folder_.File("people.dbf").c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder_.path().c_str(), 0555), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(10);
        TableHandle* h = nullptr;
        if (Open("people.dbf", &h, 0) != 0) _exit(11);
        if ((block_[0] & 0x01) == 0) _exit(12);
        if (Value(h, 1, 0) != "x") _exit(13);
        if (Modify(h, 1, {std::string("y")}) != -6) _exit(14);
        const uint32_t one = 1;
        if (DeleteRecord(h, 1, &one) != -6) _exit(15);
        CloseTable(h);
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(folder_.path().c_str(), 0700);
    chmod(folder_.File("people.dbf").c_str(), 0644);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no nobody, 11 refused, 12 not read-only, 13 not read, 14/15 written";
    EXPECT_EQ(folder_.Read("people.dbf"), before);
}

TEST_F(RecordWrite, BulkInsertGoesThroughTheCache) {
    TableHandle* h = Create("bulk.dbf", 1, {Field(0, 5, 0, "N")});
    Insert(h, {0.0});
    ASSERT_EQ(BeginInsert(h), 0);
    EXPECT_EQ(BeginInsert(h), 1000);
    for (int i = 1; i <= 10000; ++i) ASSERT_EQ(Insert(h, {double(i)}), uint32_t(i + 1));
    EXPECT_EQ(Value(h, 5001, 0), "5000");     // read through the cache and the file
    EXPECT_EQ(Value(h, 10001, 0), "10000");
    EXPECT_EQ(Modify(h, 2, {-1.0}), 0);         // a block written back and reloaded
    int32_t count = 0;
    ASSERT_EQ(RecordCount(h, &count, 0), 0);
    EXPECT_EQ(count, 10001);
    ASSERT_EQ(EndInsert(h), 0);
    EXPECT_EQ(Insert(h, {42.0}), 10002u);
    Close(h);
    const std::vector<uint8_t> file = folder_.Read("bulk.dbf");
    EXPECT_EQ(CountInHeader(file), 10002u);
    EXPECT_EQ(file.size(), 65u + 10002 * 6 + 1);
    EXPECT_EQ(file.back(), 0x1A);
    EXPECT_EQ(std::string(file.begin() + 65 + 6, file.begin() + 65 + 12), "    -1");
    EXPECT_EQ(std::string(file.begin() + 65 + 10001 * 6, file.end() - 1), "    42");
}

// A disk that fills during an append: the record is not half added, the old
// records and count stay, and the next append takes the same number.
TEST_F(RecordWrite, AppendThatFailsMidwayLeavesTheOldTable) {
    const int64_t record = 1 + 10 + 6 + 1;
    // Nothing written, inside the record, the end mark missing, the count not written.
    for (int64_t room : {int64_t{0}, int64_t{1}, int64_t{9}, record, record + 1}) {
        SCOPED_TRACE(room);
        const std::string name = "fail" + std::to_string(room) + ".dbf";
        TableHandle* h = People(name.c_str());
        Insert(h, {std::string("Alice"), 1.0, int16_t{1}});
        Insert(h, {std::string("Bob"), 2.0, int16_t{0}});
        const std::vector<uint8_t> before = folder_.Read(name);
        platform::SetWriteFaultAfter(room);
        Insert(h, {std::string("Carol"), 3.0, int16_t{1}}, -1009);
        platform::SetWriteFaultAfter(-1);
        // The old bytes stay; only the end mark may be missing when no byte could be written.
        std::vector<uint8_t> after = folder_.Read(name);
        ASSERT_GE(after.size() + 1, before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end() - 1, after.begin()));
        EXPECT_LE(after.size(), before.size());
        h = Reopen(h, name);
        EXPECT_EQ(Value(h, 2, 0), "Bob");
        EXPECT_EQ(Value(h, 3, 0), "error -1013");
        EXPECT_EQ(Insert(h, {std::string("Carol"), 3.0, int16_t{1}}), 3u);
        EXPECT_EQ(Value(h, 3, 0), "Carol");
        Close(h);
    }
}

TEST_F(RecordWrite, BulkWriteBackThatFailsKeepsTheLastGoodCount) {
    TableHandle* h = Create("bulkfail.dbf", 1, {Field(0, 5, 0, "N")});
    for (int i = 0; i < 3; ++i) Insert(h, {double(i)});
    ASSERT_EQ(BeginInsert(h), 0);
    for (int i = 0; i < 100; ++i) Insert(h, {double(i)});
    platform::SetWriteFaultAfter(50);
    EXPECT_EQ(EndInsert(h), -1007);
    platform::SetWriteFaultAfter(-1);
    h = Reopen(h, "bulkfail.dbf");
    int32_t count = 0;
    ASSERT_EQ(RecordCount(h, &count, 0), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Insert(h, {9.0}), 4u);
    EXPECT_EQ(Value(h, 4, 0), "9");
}

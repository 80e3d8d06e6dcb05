// Lock files on disk as bytes: the new form's PDOXUSRS.LCK with its header,
// directory block, lock blocks, move stubs and PARADOX.LCK stub; the old
// form's PARADOX.LCK and table lock files; refusals of foreign and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "byte_order.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_lock_byname.h"
#include "px_lock_dir.h"
#include "px_lock_entries.h"
#include "px_net_control.h"
#include "px_net_locks.h"
#include "platform/file_fault.h"

using namespace lqpdx;

namespace {

struct Login {
    Login(const PxTempFolder& net, bool oldForm) { EXPECT_EQ(PxNetLogin("anna", net.path().c_str(), oldForm), 0); }
    ~Login() { PxNetLogout(); }
};

const uint8_t* Block(const std::vector<uint8_t>& file, uint32_t n) { return file.data() + n * 1024; }
std::string Str(const uint8_t* p) { return reinterpret_cast<const char*>(p); }

}  // namespace

TEST(PxLockDir, JoinWritesTheDirectoryLockFile) {
    PxTempFolder net, data;
    Login login(net, false);
    const std::string table = data.File("orders.db");
    ASSERT_EQ(PxJoinLockDir(table, kWaitMode), 0);
    auto file = data.Read("PDOXUSRS.LCK");
    ASSERT_EQ(file.size(), 4u * 1024);
    const uint8_t* h = Block(file, 0);
    EXPECT_EQ(h[0], '#');
    EXPECT_EQ(h[3], 2);
    EXPECT_EQ(Str(h + 12), "a newer file format");
    EXPECT_EQ(Str(h + 110), PxNet().directory);
    EXPECT_EQ(h[238], 3);
    EXPECT_EQ(h[240], 3);
    EXPECT_EQ(bytes::Get32(h + 242), 1u);
    EXPECT_EQ(bytes::Get32(h + 246), 0u);
    EXPECT_EQ(bytes::Get16(h + 264), 4);  // blocks 0 to 3 are taken
    EXPECT_EQ(h[266], 20);
    EXPECT_EQ(bytes::Get32(h + 269), PxNet().stamp);
    const uint8_t* d = Block(file, 1);
    EXPECT_EQ(bytes::Get16(d), 0xFFFF);
    EXPECT_EQ(bytes::Get16(d + 2), 1);
    EXPECT_EQ(bytes::Get16(d + 6), 2);
    EXPECT_EQ(Str(d + 10), "PARADOX");
    EXPECT_EQ(bytes::Get16(d + 26), 3);
    EXPECT_EQ(bytes::Get16(d + 28), 2);
    EXPECT_EQ(Str(d + 30), "ORDERS");
    // The users' block carries this login's "DIR" entry.
    const uint8_t* u = Block(file, 2);
    EXPECT_EQ(bytes::Get16(u + 10), 1);
    EXPECT_EQ(u[24], 12);
    EXPECT_EQ(bytes::Get16(u + 27), PxNet().userNumber);
    EXPECT_EQ(u[31], 'w');
    EXPECT_EQ(Str(u + 32), "DIR");
    const uint8_t* t = Block(file, 3);
    EXPECT_EQ(bytes::Get16(t), 1);  // slot 2 - 1
    EXPECT_EQ(bytes::Get16(t + 2), 1);
    EXPECT_EQ(bytes::Get16(t + 8), 512);
    EXPECT_EQ(bytes::Get16(t + 12), 18);
    // The stub for programs of the old form: the header's first 110 bytes.
    const auto stub = data.Read("PARADOX.LCK");
    ASSERT_EQ(stub.size(), 110u);
    EXPECT_EQ(0, std::memcmp(stub.data(), h, 110));

    // A held block changes and is written back in place.
    PxLockImage image;
    PxHeldBlock held;
    PxTableLockState state;
    ASSERT_EQ(PxHoldLockBlock(table, kWaitMode, &image, &held), 0);
    char owner[16];
    ASSERT_EQ(PxRecordLockInImage(&image, &state, 1, 42, owner), 0);
    ASSERT_EQ(PxReleaseLockBlock(table, &image, held, true), 0);
    file = data.Read("PDOXUSRS.LCK");
    EXPECT_EQ(bytes::Get32(Block(file, 3) + 24 + 7), 42u);

    // The last user out deletes both files.
    ASSERT_EQ(PxLeaveLockDir(table), 0);
    EXPECT_FALSE(PxFileExists(data.File("PDOXUSRS.LCK")));
    EXPECT_FALSE(PxFileExists(data.File("PARADOX.LCK")));
    EXPECT_EQ(PxLeaveLockDir(table), -11);
}

TEST(PxLockDir, AnEmptyFileLeftByALostCreateIsWrittenByTheNextUser) {
    // Two programs entering an empty directory at once: the one whose
    // exclusive create lost to the other's open leaves an empty file behind.
    PxTempFolder net, data;
    Login login(net, false);
    const std::string table = data.File("orders.db");
    ASSERT_EQ(PxJoinLockDir(table, kWaitMode), 0);
    const auto created = data.Read("PDOXUSRS.LCK");
    const auto stub = data.Read("PARADOX.LCK");
    ASSERT_EQ(PxLeaveLockDir(table), 0);
    data.Write("PDOXUSRS.LCK", {});
    ASSERT_EQ(PxJoinLockDir(table, kWaitMode), 0);
    EXPECT_EQ(data.Read("PDOXUSRS.LCK"), created);
    EXPECT_EQ(data.Read("PARADOX.LCK"), stub);
    ASSERT_EQ(PxLeaveLockDir(table), 0);
    EXPECT_FALSE(PxFileExists(data.File("PDOXUSRS.LCK")));
}

TEST(PxLockDir, FullBlocksMoveAndLeaveStubs) {
    PxTempFolder net, data;
    Login login(net, false);
    const std::string table = data.File("big.db");
    ASSERT_EQ(PxJoinLockDir(table, kWaitMode), 0);
    PxLockImage image;
    PxHeldBlock held;
    char owner[16];
    ASSERT_EQ(PxHoldLockBlock(table, kWaitMode, &image, &held), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(PxPlaceNamedLock(&image, 4, std::to_string(i).c_str(), owner), 0);
    ASSERT_EQ(PxReleaseLockBlock(table, &image, held, true), 0);
    auto file = data.Read("PDOXUSRS.LCK");
    // 24 + 100 x 12 bytes need 2 KB: the block moved to block 4.
    const uint8_t* stub = Block(file, 3);
    EXPECT_EQ(bytes::Get16(stub + 2), 0xFFFD);
    EXPECT_EQ(bytes::Get16(stub + 4), 1);
    EXPECT_EQ(bytes::Get16(stub + 6), 4);
    EXPECT_EQ(bytes::Get16(Block(file, 4) + 2), 2);
    EXPECT_EQ(bytes::Get16(Block(file, 1) + 26), 4);  // the directory entry follows
    EXPECT_EQ(bytes::Get16(Block(file, 0) + 264), 6);
    ASSERT_EQ(PxHoldLockBlock(table, kWaitMode, &image, &held), 0);
    EXPECT_EQ(PxEntryCount(image), 100u);
    ASSERT_EQ(PxReleaseLockBlock(table, &image, held, false), 0);

    // The directory block grows by a kilobyte at a time, up to five; then the
    // directory is full and a further table is refused.
    int status = 0, joined = 1;
    for (int i = 0; i < 300 && status == 0; ++i) {
        status = PxJoinLockDir(data.File("T" + std::to_string(i) + ".db"), kWaitMode);
        if (status == 0) ++joined;
    }
    EXPECT_EQ(status, -18);
    EXPECT_EQ(joined, 254);  // (5 x 1024 - 6) / 20 entries, one of them the users'
    file = data.Read("PDOXUSRS.LCK");
    const uint32_t dirBlock = bytes::Get32(Block(file, 0) + 242);
    EXPECT_EQ(bytes::Get16(Block(file, dirBlock) + 2), 5);
    EXPECT_EQ(bytes::Get32(Block(file, 0) + 246), 0u);  // still one listed directory block
    EXPECT_EQ(bytes::Get16(Block(file, 1) + 2), 0xFFFD);
    // Every table still finds its own lock block.
    ASSERT_EQ(PxHoldLockBlock(table, kWaitMode, &image, &held), 0);
    EXPECT_EQ(PxEntryCount(image), 100u);
    ASSERT_EQ(PxReleaseLockBlock(table, &image, held, false), 0);
    for (int i = 0; i < joined; ++i) ASSERT_EQ(PxLeaveLockDir(table), 0);
    EXPECT_FALSE(PxFileExists(data.File("PDOXUSRS.LCK")));
}

TEST(PxLockDir, ForeignAndDamagedDirectoriesAreRefused) {
    PxTempFolder net, data;
    Login login(net, false);
    const std::string table = data.File("t.db");
    {
        // PARADOX.LCK of a program using the old form.
        PxLockImage old;
        PxInitOldLockImage(&old, "/elsewhere/");
        data.Write("PARADOX.LCK", std::vector<uint8_t>(old.bytes, old.bytes + 94));
        EXPECT_EQ(PxJoinLockDir(table, kWaitMode), -10);
        PxDeleteFile(data.File("PARADOX.LCK"));
    }
    ASSERT_EQ(PxJoinLockDir(table, kWaitMode), 0);
    ASSERT_EQ(PxLeaveLockDir(table), 0);
    auto Prepared = [&](auto change) {
        PxDeleteFile(data.File("PDOXUSRS.LCK"));
        ASSERT_EQ(PxCreateLockDirFile(data.path() + "/", false), 0);
        auto file = data.Read("PDOXUSRS.LCK");
        change(&file);
        data.Write("PDOXUSRS.LCK", file);
    };
    Prepared([](std::vector<uint8_t>* f) { bytes::Put32(f->data() + 269, 77); });  // another control file
    EXPECT_EQ(PxJoinLockDir(table, kWaitMode), -3);
    Prepared([](std::vector<uint8_t>* f) { std::memcpy(f->data() + 110, "/other/\0", 8); });
    EXPECT_EQ(PxJoinLockDir(table, kWaitMode), -10);
    // Damaged files are refused while another program has the file open,
    // and written afresh (as a first join writes them) once nobody has.
    Prepared([](std::vector<uint8_t>*) {});
    ASSERT_EQ(PxJoinLockDir(table, kWaitMode), 0);
    const std::vector<uint8_t> sound = data.Read("PDOXUSRS.LCK");
    ASSERT_EQ(PxLeaveLockDir(table), 0);
    struct Damage {
        const char* what;
        void (*change)(std::vector<uint8_t>*);
        int refused;
    } damages[] = {
        {"header", [](std::vector<uint8_t>* f) { (*f)[12] = 'A'; }, -30},
        {"block size out of range", [](std::vector<uint8_t>* f) { bytes::Put16(f->data() + 1024 + 2, 9); }, -16},
        {"stub that points at itself",
         [](std::vector<uint8_t>* f) {
             bytes::Put16(f->data() + 1024 + 2, 0xFFFD);
             bytes::Put16(f->data() + 1024 + 6, 1);
         },
         -16},
        {"short file", [](std::vector<uint8_t>* f) { f->resize(1500); }, -16},
        {"table's lock block", [](std::vector<uint8_t>* f) { bytes::Put16(f->data() + 3 * 1024 + 14, 0xFFFF); }, -16},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> damaged = sound;
        d.change(&damaged);
        data.Write("PDOXUSRS.LCK", damaged);
        HANDLE other = nullptr;
        ASSERT_EQ(PxOpenFile(data.File("PDOXUSRS.LCK"), kOpenShared, &other), 0);
        EXPECT_EQ(PxJoinLockDir(table, kWaitMode), d.refused);
        EXPECT_FALSE(PxLockDirJoined(table));
        EXPECT_EQ(data.Read("PDOXUSRS.LCK"), damaged);
        PxCloseFile(other);
        ASSERT_EQ(PxJoinLockDir(table, kWaitMode), 0);
        EXPECT_EQ(data.Read("PDOXUSRS.LCK"), sound);
        ASSERT_EQ(PxLeaveLockDir(table), 0);
    }
    PxDeleteFile(data.File("PDOXUSRS.LCK"));

    // A directory held privately by another program.
    data.Write("$PALMEM$", {1});
    HANDLE held = nullptr;
    ASSERT_EQ(PxOpenFile(data.File("$PALMEM$"), kOpenShared, &held), 0);
    EXPECT_EQ(PxJoinLockDir(table, kWaitMode), -18);
    PxCloseFile(held);
    EXPECT_EQ(PxJoinLockDir(table, kWaitMode), 0);
    EXPECT_EQ(PxLeaveLockDir(table), 0);
}

// Damage met after joining, when other users may hold entries in the file:
// never rewritten, answered with the finding's status, and neither byte 0
// nor the table's byte stays locked (another open of the file takes both).
// A table held before goes to its lock block without the directory: damage
// of the header or the directory is met by the first hold of another table.
TEST(PxLockDir, DamageFoundAfterJoiningIsAnsweredAndLeavesNoLock) {
    PxTempFolder net, data;
    Login login(net, false);
    const std::string table = data.File("t.db"), unheld = data.File("u.db");
    ASSERT_EQ(PxJoinLockDir(table, kWaitMode), 0);
    ASSERT_EQ(PxJoinLockDir(unheld, kWaitMode), 0);
    const std::vector<uint8_t> sound = data.Read("PDOXUSRS.LCK");
    ASSERT_EQ(sound.size(), 5u * 1024);  // lock blocks: t block 3, slot 2; u block 4, slot 3
    PxLockImage image;
    PxHeldBlock held;
    ASSERT_EQ(PxHoldLockBlock(table, kWaitMode, &image, &held), 0);
    ASSERT_EQ(PxReleaseLockBlock(table, &image, held, false), 0);
    struct Damage {
        const char* what;
        void (*change)(std::vector<uint8_t>*);
        int status;
        bool directory;  // met only where the directory is searched
    } damages[] = {
        {"header", [](std::vector<uint8_t>* f) { (*f)[12] = 'A'; }, -30, true},
        {"directory stub that points at itself",
         [](std::vector<uint8_t>* f) {
             bytes::Put16(f->data() + 1024 + 2, 0xFFFD);
             bytes::Put16(f->data() + 1024 + 6, 1);
         },
         -16, true},
        {"lock block of size 0", [](std::vector<uint8_t>* f) { bytes::Put16(f->data() + 3 * 1024 + 2, 0); }, -16, false},
        {"lock block of 9 KB", [](std::vector<uint8_t>* f) { bytes::Put16(f->data() + 3 * 1024 + 2, 9); }, -16, false},
        {"file cut inside the lock block", [](std::vector<uint8_t>* f) { f->resize(3 * 1024 + 100); }, -16, false},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> damaged = sound;
        d.change(&damaged);
        data.Write("PDOXUSRS.LCK", damaged);
        if (d.directory) {
            ASSERT_EQ(PxHoldLockBlock(table, kWaitMode, &image, &held), 0);
            ASSERT_EQ(PxReleaseLockBlock(table, &image, held, false), 0);
        }
        EXPECT_EQ(PxHoldLockBlock(d.directory ? unheld : table, kWaitMode, &image, &held), d.status);
        EXPECT_EQ(data.Read("PDOXUSRS.LCK"), damaged);
        HANDLE other = nullptr;
        ASSERT_EQ(PxOpenFile(data.File("PDOXUSRS.LCK"), kOpenShared, &other), 0);
        for (const uint32_t byte : {0u, kTableByteBase + 2, kTableByteBase + 3}) {
            EXPECT_EQ(PxLockByte(other, byte), 0) << byte;
            PxUnlockByte(other, byte);
        }
        PxCloseFile(other);
        data.Write("PDOXUSRS.LCK", sound);
        ASSERT_EQ(PxHoldLockBlock(table, kWaitMode, &image, &held), 0);
        ASSERT_EQ(PxReleaseLockBlock(table, &image, held, false), 0);
    }
    ASSERT_EQ(PxLeaveLockDir(unheld), 0);
    ASSERT_EQ(PxLeaveLockDir(table), 0);
}

// Block numbers read from a damaged file never lead a write over another
// block. A next free block inside the file (damage, or a user killed between
// writing a new block and the header) gives way to the end of the file; one
// past the 16-bit block numbers, and a lock block number that leads to the
// directory block, are answered -16 with the file as it was.
TEST(PxLockDir, DamagedBlockNumbersNeverLeadAWriteOverAnotherBlock) {
    PxTempFolder net, data;
    Login login(net, false);
    const std::string table = data.File("t.db"), unheld = data.File("u.db"), added = data.File("v.db");
    ASSERT_EQ(PxJoinLockDir(table, kWaitMode), 0);
    ASSERT_EQ(PxJoinLockDir(unheld, kWaitMode), 0);
    const std::vector<uint8_t> sound = data.Read("PDOXUSRS.LCK");
    ASSERT_EQ(bytes::Get16(Block(sound, 0) + 264), 5);  // header, directory, users', t's and u's blocks
    const int kUsersEntry = 1024 + 6, kUEntry = 1024 + 6 + 2 * 20, kVEntry = 1024 + 6 + 3 * 20;
    PxLockImage image;
    PxHeldBlock held;
    for (const uint16_t next : {2, 4}) {
        SCOPED_TRACE(next);
        std::vector<uint8_t> damaged = sound;
        bytes::Put16(damaged.data() + 264, next);
        data.Write("PDOXUSRS.LCK", damaged);
        ASSERT_EQ(PxJoinLockDir(added, kWaitMode), 0);
        const std::vector<uint8_t> file = data.Read("PDOXUSRS.LCK");
        ASSERT_EQ(file.size(), 6u * 1024);
        EXPECT_TRUE(std::equal(sound.begin() + 2 * 1024, sound.end(), file.begin() + 2 * 1024));
        EXPECT_EQ(bytes::Get16(file.data() + kVEntry), 5);
        EXPECT_EQ(bytes::Get16(Block(file, 0) + 264), 6);
        ASSERT_EQ(PxHoldLockBlock(added, kWaitMode, &image, &held), 0);
        EXPECT_EQ(held.block, 5u);
        ASSERT_EQ(PxReleaseLockBlock(added, &image, held, false), 0);
        ASSERT_EQ(PxLeaveLockDir(added), 0);
        data.Write("PDOXUSRS.LCK", sound);
    }
    struct Damage {
        const char* what;
        int at;
        uint16_t value;
    } damages[] = {
        {"next free block past the block numbers", 264, 0xFFFE},
        {"u's lock block is the directory block", kUEntry, 1},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> damaged = sound;
        bytes::Put16(damaged.data() + d.at, d.value);
        data.Write("PDOXUSRS.LCK", damaged);
        if (d.at == kUEntry)
            EXPECT_EQ(PxHoldLockBlock(unheld, kWaitMode, &image, &held), -16);
        else
            EXPECT_EQ(PxJoinLockDir(added, kWaitMode), -16);
        EXPECT_EQ(data.Read("PDOXUSRS.LCK"), damaged);
        data.Write("PDOXUSRS.LCK", sound);
    }
    // The last user out meets a users' block number that leads to the
    // directory block: the leave is refused and the directory kept.
    std::vector<uint8_t> damaged = sound;
    bytes::Put16(damaged.data() + kUsersEntry, 1);
    data.Write("PDOXUSRS.LCK", damaged);
    ASSERT_EQ(PxLeaveLockDir(unheld), 0);
    EXPECT_EQ(PxLeaveLockDir(table), -16);
    EXPECT_EQ(data.Read("PDOXUSRS.LCK"), damaged);
}

TEST(PxLockDir, OldFormLockFiles) {
    PxTempFolder net, data;
    Login login(net, true);
    const std::string table = data.File("orders.db");
    ASSERT_EQ(PxAddDirLockOld(table), 0);
    auto dir = data.Read("PARADOX.LCK");
    ASSERT_EQ(dir.size(), 94u + 28);
    EXPECT_EQ(dir[3], 2);
    EXPECT_EQ(bytes::Get16(&dir[4]), 1);
    EXPECT_EQ(bytes::Get32(&dir[6]), 28u);
    EXPECT_EQ(Str(&dir[12]), PxNet().directory);
    EXPECT_EQ(dir[94], 28);
    EXPECT_EQ(dir[97], 'w');
    EXPECT_EQ(Str(&dir[100]), "anna");
    EXPECT_EQ(Str(&dir[116]), "DIR");

    // A table lock file: held exclusively, written back, deleted when empty.
    const std::string lock = PxTableLockPath(table);
    EXPECT_EQ(lock, data.File("orders.LCK"));
    PxLockImage image;
    HANDLE f = nullptr;
    char owner[16];
    ASSERT_EQ(PxOpenLockFileOld(lock, kWaitMode, &image, &f), 0);
    PxLockImage other;
    HANDLE g = nullptr;
    EXPECT_EQ(PxOpenLockFileOld(lock, 0, &other, &g), -27);  // busy, not waiting
    ASSERT_EQ(PxPlaceNamedLock(&image, 1, "DB", owner), 0);
    ASSERT_EQ(PxWriteLockFileOld(lock, f, &image), 0);
    auto bytesOnDisk = data.Read("orders.LCK");
    ASSERT_EQ(bytesOnDisk.size(), 94u + 28);
    EXPECT_EQ(bytesOnDisk[97], 0);
    EXPECT_EQ(Str(&bytesOnDisk[116]), "DB");
    ASSERT_EQ(PxOpenLockFileOld(lock, kWaitMode, &image, &f), 0);
    ASSERT_EQ(PxReleaseNamedLock(&image, 1, "DB"), 0);
    ASSERT_EQ(PxWriteLockFileOld(lock, f, &image), 0);
    EXPECT_FALSE(PxFileExists(lock));

    // A file being deleted by another user (first word 1) is waited out. A
    // deleter killed between its mark and its delete leaves the mark for
    // good: once the wait runs out the file is deleted and made afresh.
    std::vector<uint8_t> deleting(94, 0);
    deleting[0] = 1;
    data.Write("orders.LCK", deleting);
    std::thread deleter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PxDeleteFile(lock);
    });
    ASSERT_EQ(PxOpenLockFileOld(lock, kWaitMode, &image, &f), 0);
    deleter.join();
    EXPECT_EQ(bytes::Get16(image.bytes + 4), 0);
    PxCloseFile(f);
    data.Write("orders.LCK", deleting);
    PxSetWaitBoundForTests(120);
    const auto waited = std::chrono::steady_clock::now();
    ASSERT_EQ(PxOpenLockFileOld(lock, kWaitMode, &image, &f), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - waited, std::chrono::milliseconds(120));
    PxSetWaitBoundForTests(10000);
    EXPECT_EQ(bytes::Get16(image.bytes), 0);
    EXPECT_EQ(Str(image.bytes + 12), PxNet().directory);
    PxCloseFile(f);
    EXPECT_EQ(data.Read("orders.LCK").size(), 94u);
    data.Write("orders.LCK", std::vector<uint8_t>(20, 0));
    EXPECT_EQ(PxOpenLockFileOld(lock, kWaitMode, &image, &f), -16);  // shorter than a header

    ASSERT_EQ(PxRemoveDirLockOld(table), 0);
    EXPECT_FALSE(PxFileExists(data.File("PARADOX.LCK")));

    // The stub of the new form refuses the directory to the old form.
    PxLockImage stub;
    PxInitOldLockImage(&stub, "a newer file format");
    stub.bytes[0] = '#';
    data.Write("PARADOX.LCK", std::vector<uint8_t>(stub.bytes, stub.bytes + 110));
    EXPECT_EQ(PxAddDirLockOld(table), -10);
}

// Another user entering at the same moment may delete an old-form lock file
// between our refused open and the look that follows it, or leave an empty
// file behind when its exclusive create lost to our open. Neither is damage:
// the open goes on and answers a file as a fresh create writes it.
TEST(PxLockDir, OldFormLockFilesGoneOrLeftEmptyByAnotherUserStillOpen) {
    PxTempFolder net, data;
    Login login(net, true);
    const std::string lock = PxTableLockPath(data.File("orders.db"));
    PxLockImage image;
    HANDLE f = nullptr;
    ASSERT_EQ(PxOpenLockFileOld(lock, kWaitMode, &image, &f), 0);
    PxCloseFile(f);
    const auto created = data.Read("orders.LCK");
    ASSERT_EQ(created.size(), 94u);
    struct Case {
        const char* what;
        bool leftEmpty;  // else: refused once, then gone
    };
    for (const Case& c : {Case{"deleted while refused", false}, Case{"left empty", true}}) {
        SCOPED_TRACE(c.what);
        if (c.leftEmpty) {
            data.Write("orders.LCK", {});
        } else {
            ASSERT_EQ(PxDeleteFile(lock), 0);
            platform::SetFileOpFaultAt(0);  // the first open is refused as if held
        }
        const int status = PxOpenLockFileOld(lock, kWaitMode, &image, &f);
        platform::SetFileOpFaultAt(-1);
        EXPECT_EQ(status, 0);
        if (status != 0) continue;
        EXPECT_EQ(bytes::Get16(image.bytes + 4), 0);
        PxCloseFile(f);
        EXPECT_EQ(data.Read("orders.LCK"), created);
    }
}

TEST(PxLockDir, LocksByNameInBothForms) {
    for (bool oldForm : {false, true}) {
        PxTempFolder net, data;
        Login login(net, oldForm);
        const std::string source = data.File("src.db");
        char owner[16];
        EXPECT_EQ(PxLockByName(source, 3, 4, owner), -4);
        EXPECT_EQ(PxLockByName(source, 1, 12, owner), -4);
        ASSERT_EQ(PxLockMemberFile(data.File("src"), "DB", 1, 4, owner), 0);
        EXPECT_EQ(PxLockByName(source, 1, 4, owner), -28);
        std::vector<uint8_t> file = data.Read(oldForm ? "src.LCK" : "PDOXUSRS.LCK");
        const uint8_t* entry = oldForm ? file.data() + 94 : file.data() + 3 * 1024 + 24;
        EXPECT_EQ(entry[0], oldForm ? 28 : 12);
        EXPECT_EQ(entry[oldForm ? 3 : 7], 'g');
        EXPECT_EQ(Str(entry + (oldForm ? 22 : 8)), "DB");
        ASSERT_EQ(PxLockByName(source, 1, 8, owner), 0);  // merged into 'C'
        ASSERT_EQ(PxLockByName(source, 2, 4, owner), 0);
        ASSERT_EQ(PxLockByName(source, 2, 8, owner), 0);
        EXPECT_EQ(PxLockByName(source, 2, 8, owner), -5);
        // Every registration was given back: the directory's files are gone.
        EXPECT_FALSE(PxFileExists(data.File("PDOXUSRS.LCK")));
        EXPECT_FALSE(PxFileExists(data.File("src.LCK")));
        EXPECT_FALSE(PxFileExists(data.File("PARADOX.LCK")));
    }
    EXPECT_EQ(PxLockByName("/x/y.db", 1, 4, nullptr), -12);
    EXPECT_EQ(PxLockMemberFile("/x/y", "DB", 1, 4, nullptr), -28);
}

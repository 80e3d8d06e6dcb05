// The network control file: its image after logins of both forms, slot
// reuse by liveness probes, user numbers, private names and damaged files.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <cstring>
#include <thread>

#include "byte_order.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_net_control.h"
#include "px_net_locks.h"
#include "px_status.h"

using namespace lqpdx;

namespace {

struct LoggedOut {
    ~LoggedOut() {
        if (PxLoggedIn()) PxNetLogout();
    }
};

std::string Text(const std::vector<uint8_t>& image, size_t at) {
    return std::string(reinterpret_cast<const char*>(image.data() + at));
}

// A control file image with live users (slot i carries user number numbers[i])
// and another program's handle that holds their liveness bytes.
struct OtherUsers {
    HANDLE file = nullptr;
    ~OtherUsers() {
        if (file) PxCloseFile(file);
    }
};

void WriteUsers(const PxTempFolder& folder, bool oldForm, const std::vector<uint16_t>& numbers, uint16_t last,
                OtherUsers* holder) {
    const PxControlLayout& l = PxControlLayoutOf(oldForm);
    std::vector<uint8_t> image(l.fileSize, 0);
    image[0] = l.formByte;
    bytes::Put16(&image[2], last);
    bytes::Put16(&image[4], static_cast<uint32_t>(numbers.size()));
    if (!oldForm) bytes::Put32(&image[8], 0x12345678);
    for (size_t i = 0; i < numbers.size(); ++i) {
        uint8_t* slot = &image[l.slotsAt + i * kSlotSize];
        std::snprintf(reinterpret_cast<char*>(slot), 16, "user%u", static_cast<unsigned>(i % 1000));
        bytes::Put16(slot + 16, numbers[i]);
        slot[18 + (i / 8) % 16] = static_cast<uint8_t>(1u << (i % 8));
    }
    folder.Write(PxControlFileName(oldForm), image);
    ASSERT_EQ(PxOpenFile(folder.File(PxControlFileName(oldForm)), kOpenShared, &holder->file), 0);
    for (size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(PxLockByte(holder->file, PxLivenessByte(oldForm, static_cast<int>(i), numbers[i])), 0);
}

}  // namespace

TEST(PxNetControl, FirstLoginCreatesTheFileInBothForms) {
    LoggedOut guard;
    for (bool oldForm : {false, true}) {
        PxTempFolder folder;
        ASSERT_EQ(PxNetLogin("alice", folder.path().c_str(), oldForm), 0);
        const PxControlLayout& l = PxControlLayoutOf(oldForm);
        const auto image = folder.Read(PxControlFileName(oldForm));
        ASSERT_EQ(image.size(), oldForm ? 8076u : 13030u);
        EXPECT_EQ(image[0], oldForm ? 2 : 4);
        EXPECT_EQ(bytes::Get16(&image[2]), 1);  // user number
        EXPECT_EQ(bytes::Get16(&image[4]), 1);  // slot count
        EXPECT_EQ(Text(image, l.slotsAt), "alice");
        EXPECT_EQ(bytes::Get16(&image[l.slotsAt + 16]), 1);
        EXPECT_EQ(image[l.slotsAt + 18], 1);  // private name 0
        // The private name of user 1: four blanks, "1-001", byte 20 = 1.
        EXPECT_EQ(std::memcmp(&image[l.nameTableAt], "    1-001\0", 10), 0);
        EXPECT_EQ(image[l.nameTableAt + 20], 1);
        EXPECT_EQ(PxNet().slot, 0);
        EXPECT_EQ(PxNet().userNumber, 1);
        // A second login is refused and leaves the first intact.
        EXPECT_EQ(PxNetLogin("bob", folder.path().c_str(), oldForm), -27);
        EXPECT_STREQ(PxNet().user, "alice");
        EXPECT_EQ(PxNetLogout(), 0);
        EXPECT_EQ(PxNetLogout(), -12);
        // Nobody alive any more: the file starts afresh, slot 0 under number 1.
        ASSERT_EQ(PxNetLogin("carol", folder.path().c_str(), oldForm), 0);
        EXPECT_EQ(PxNet().slot, 0);
        EXPECT_EQ(PxNet().userNumber, 1);
        EXPECT_EQ(Text(folder.Read(PxControlFileName(oldForm)), l.slotsAt), "carol");
        EXPECT_EQ(PxNetLogout(), 0);
    }
}

TEST(PxNetControl, LiveUsersKeepTheirSlotsAndNames) {
    LoggedOut guard;
    for (bool oldForm : {false, true}) {
        PxTempFolder folder;
        OtherUsers others;
        WriteUsers(folder, oldForm, {7, 9}, 9, &others);
        const PxControlLayout& l = PxControlLayoutOf(oldForm);
        ASSERT_EQ(PxNetLogin("dave", folder.path().c_str(), oldForm), 0) << PxLastDetail();
        EXPECT_EQ(PxNet().slot, 2);
        EXPECT_EQ(PxNet().userNumber, 10);
        const auto image = folder.Read(PxControlFileName(oldForm));
        EXPECT_EQ(bytes::Get16(&image[4]), 3);
        if (!oldForm) {
            EXPECT_EQ(bytes::Get32(&image[8]), 0x12345678u);  // the stamp stays
        }
        EXPECT_EQ(Text(image, l.slotsAt), "user0");
        EXPECT_EQ(image[l.slotsAt + 2 * kSlotSize + 18], 4);  // names 0 and 1 are taken
        EXPECT_EQ(std::memcmp(&image[l.nameTableAt + 2 * kNameEntrySize], "     10-001", 11), 0);

        char name[16];
        EXPECT_EQ(PxIsOwnerAlive(9, name), 1);
        EXPECT_STREQ(name, "user1");
        EXPECT_EQ(PxIsOwnerAlive(123, name), 0);  // no slot carries it
        PxUnlockByte(others.file, PxLivenessByte(oldForm, 1, 9));
        EXPECT_EQ(PxIsOwnerAlive(9, name), 0);  // its program is gone
        EXPECT_EQ(PxNetLogout(), 0);

        // The vanished user's slot is the next login's.
        ASSERT_EQ(PxNetLogin("erin", folder.path().c_str(), oldForm), 0);
        EXPECT_EQ(PxNet().slot, 1);
        EXPECT_EQ(PxNetLogout(), 0);
    }
}

TEST(PxNetControl, UserNumbersWrapAndFullFilesRefuseTheLogin) {
    LoggedOut guard;
    {
        PxTempFolder folder;
        OtherUsers others;
        WriteUsers(folder, false, {32768}, 32768, &others);
        ASSERT_EQ(PxNetLogin("frank", folder.path().c_str(), false), 0);
        EXPECT_EQ(PxNet().userNumber, 1);
        EXPECT_EQ(PxNetLogout(), 0);
    }
    // After the wrap, numbers still held by live logins are passed over.
    for (bool oldForm : {false, true}) {
        SCOPED_TRACE(oldForm ? "old form" : "new form");
        PxTempFolder folder;
        OtherUsers others;
        WriteUsers(folder, oldForm, {1, 2, 4}, 32768, &others);
        ASSERT_EQ(PxNetLogin("gus", folder.path().c_str(), oldForm), 0);
        EXPECT_EQ(PxNet().userNumber, 3);
        EXPECT_EQ(PxNet().slot, 3);
        EXPECT_EQ(PxNetLogout(), 0);
        ASSERT_EQ(PxNetLogin("gus", folder.path().c_str(), oldForm), 0);
        EXPECT_EQ(PxNet().userNumber, 5);
        EXPECT_EQ(bytes::Get16(&folder.Read(PxControlFileName(oldForm))[2]), 5);
        EXPECT_EQ(PxNetLogout(), 0);
    }
    for (bool oldForm : {false, true}) {
        PxTempFolder folder;
        OtherUsers others;
        const PxControlLayout& l = PxControlLayoutOf(oldForm);
        std::vector<uint16_t> numbers;
        for (uint32_t i = 0; i < l.maxSlots; ++i) numbers.push_back(static_cast<uint16_t>(100 + i));
        WriteUsers(folder, oldForm, numbers, 500, &others);
        const auto before = folder.Read(PxControlFileName(oldForm));
        EXPECT_EQ(PxNetLogin("late", folder.path().c_str(), oldForm), -18);
        EXPECT_FALSE(PxLoggedIn());
        EXPECT_EQ(folder.Read(PxControlFileName(oldForm)), before);
    }
}

TEST(PxNetControl, DamagedControlFiles) {
    LoggedOut guard;
    PxTempFolder folder;
    folder.Write("PDOXUSRS.NET", std::vector<uint8_t>(100, 4));
    EXPECT_EQ(PxNetLogin("gina", folder.path().c_str(), false), -16);
    EXPECT_FALSE(PxLoggedIn());
    // A slot count far beyond the slots is held to the slot area.
    std::vector<uint8_t> image(13030, 0);
    image[0] = 4;
    bytes::Put16(&image[4], 0xFFFF);
    folder.Write("PDOXUSRS.NET", image);
    ASSERT_EQ(PxNetLogin("gina", folder.path().c_str(), false), 0);
    EXPECT_EQ(PxNet().slot, 0);
    EXPECT_EQ(bytes::Get16(&folder.Read("PDOXUSRS.NET")[4]), 1);
    EXPECT_EQ(PxNetLogout(), 0);
    EXPECT_EQ(PxNetLogin("", folder.path().c_str(), false), -4);
    EXPECT_EQ(PxNetLogin("gina", nullptr, false), -4);
}

// Another program has created the file but not yet written its first image
// (a busy machine can hold it there for long): the login waits for it.
TEST(PxNetControl, AFileBeingCreatedIsWaitedFor) {
    LoggedOut guard;
    PxTempFolder folder;
    folder.Write("PDOXUSRS.NET", {});
    std::vector<uint8_t> image(13030, 0);
    image[0] = 4;
    std::thread creator([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        folder.Write("PDOXUSRS.NET", image);
    });
    const int status = PxNetLogin("hugo", folder.path().c_str(), false);
    creator.join();
    ASSERT_EQ(status, 0);
    EXPECT_EQ(PxNet().userNumber, 1);
    EXPECT_EQ(Text(folder.Read("PDOXUSRS.NET"), PxControlLayoutOf(false).slotsAt), "hugo");
    EXPECT_EQ(PxNetLogout(), 0);
}

// A create that lost its exclusive share mode to another program's open
// leaves an empty file nobody will write: once the wait runs out, the login
// writes it and goes on, in both forms.
TEST(PxNetControl, AFileLeftEmptyByALostCreateIsWrittenByTheLogin) {
    LoggedOut guard;
    for (const bool oldForm : {false, true}) {
        SCOPED_TRACE(oldForm ? "old form" : "new form");
        PxTempFolder folder;
        const char* name = PxControlFileName(oldForm);
        folder.Write(name, {});
        PxSetWaitBoundForTests(50);
        const int status = PxNetLogin("ivan", folder.path().c_str(), oldForm);
        PxSetWaitBoundForTests(10000);
        ASSERT_EQ(status, 0);
        const auto image = folder.Read(name);
        const PxControlLayout& l = PxControlLayoutOf(oldForm);
        EXPECT_EQ(image.size(), l.fileSize);
        EXPECT_EQ(image[0], l.formByte);
        EXPECT_EQ(Text(image, l.slotsAt), "ivan");
        EXPECT_EQ(PxNetLogout(), 0);
    }
}

// Programs entering an empty network directory together: one creates the
// control file, the others find it whole (a file met empty would hold a
// login for its whole wait, here set far beyond the test's patience), and
// each gets a slot and user number of its own. Nothing is left beside it.
TEST(PxNetControl, LoginsEnteringTogetherNeverMeetAnEmptyFile) {
    constexpr int kUsers = 12;
    for (const bool oldForm : {false, true}) {
        SCOPED_TRACE(oldForm ? "old form" : "new form");
        PxTempFolder folder;
        int results[2], release[2];
        ASSERT_EQ(pipe(results), 0);
        ASSERT_EQ(pipe(release), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kUsers; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(results[0]);
                close(release[1]);
                PxSetWaitBoundForTests(3600 * 1000);
                const std::string name = "user" + std::to_string(i);
                int32_t answer[3] = {PxNetLogin(name.c_str(), folder.path().c_str(), oldForm), PxNet().slot,
                                     PxNet().userNumber};
                (void)!write(results[1], answer, sizeof answer);
                char c;
                (void)!read(release[0], &c, 1);  // stays in until all are in
                if (answer[0] == 0) PxNetLogout();
                _exit(0);
            }
            children.push_back(pid);
        }
        close(results[1]);
        close(release[0]);
        std::set<int32_t> slots, numbers;
        int heard = 0;
        for (; heard < kUsers; ++heard) {
            pollfd p{results[0], POLLIN, 0};
            int32_t answer[3];
            if (poll(&p, 1, 60000) != 1 || read(results[0], answer, sizeof answer) != sizeof answer) break;
            EXPECT_EQ(answer[0], 0);
            slots.insert(answer[1]);
            numbers.insert(answer[2]);
        }
        EXPECT_EQ(heard, kUsers);
        close(release[1]);
        for (pid_t pid : children) {
            if (heard < kUsers) kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(results[0]);
        EXPECT_EQ(slots.size(), static_cast<size_t>(kUsers));
        EXPECT_EQ(*slots.rbegin(), kUsers - 1);
        EXPECT_EQ(numbers.size(), static_cast<size_t>(kUsers));
        EXPECT_EQ(*numbers.rbegin(), kUsers);
        EXPECT_EQ(folder.Names(), std::set<std::string>{PxControlFileName(oldForm)});
    }
}

TEST(PxNetControl, ABusyControlFileAnswersMinusThree) {
    LoggedOut guard;
    PxTempFolder folder;
    ASSERT_EQ(PxNetLogin("hank", folder.path().c_str(), false), 0);
    ASSERT_EQ(PxNetLogout(), 0);
    HANDLE other = nullptr;
    ASSERT_EQ(PxOpenFile(folder.File("PDOXUSRS.NET"), kOpenShared, &other), 0);
    ASSERT_EQ(PxLockByte(other, 0), 0);
    PxSetWaitBoundForTests(50);
    EXPECT_EQ(PxNetLogin("hank", folder.path().c_str(), false), -3);
    PxSetWaitBoundForTests(10000);
    EXPECT_FALSE(PxLoggedIn());
    PxCloseFile(other);
    EXPECT_EQ(PxNetLogin("hank", folder.path().c_str(), false), 0);
}

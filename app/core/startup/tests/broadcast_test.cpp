// The instance broadcast between two copies: the private folder, what the
// listener accepts, and a socket left behind by a copy that ended.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "broadcast.h"

namespace {

namespace fs = std::filesystem;

// Each test gets an empty runtime folder of its own, so sockets of a running copy or of another
// test cannot answer.
class Broadcast : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "broadcast-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        runtime_ = pattern;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(runtime_, ignored);
    }
    // Sends raw bytes to the listener's socket.
    void SendRaw(const std::string& bytes) {
        // Writes to the socket directly instead of through SendBroadcast, which takes a number and
        // so could not send malformed text.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = app::BroadcastSocketPath();
        // The + 1 copies the terminating zero; the path must fit into sun_path with it.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
                  static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    std::string runtime_;
};

TEST_F(Broadcast, PayloadIsOnlyANumber) {
    // The whole text must be digits that fit 32 bits: 4294967295 is the largest value, one more
    // gives none. Signs, blanks and trailing letters are refused, so "12a" has no value here,
    // although the command line takes 12 from it.
    struct Case {
        std::string text;
        std::optional<uint32_t> value;
    } cases[] = {{"5", 5},
                 {"4294967295", 4294967295u},
                 {"4294967296", std::nullopt},
                 {"12a", std::nullopt},
                 {"", std::nullopt},
                 {"-1", std::nullopt},
                 {" 7", std::nullopt},
                 {"12345678901", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(app::ParseBroadcastPayload(c.text.data(), c.text.size()), c.value) << c.text;
}

TEST_F(Broadcast, FolderIsPrivateAndAForeignOneIsRefused) {
    const std::string folder = app::BroadcastFolder();
    ASSERT_EQ(folder, runtime_ + "/vellomar");
    struct stat st{};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Once the mode is wrong the folder is reported as an empty name, and sending and listening
    // both fail rather than use it.
    chmod(folder.c_str(), 0755);  // others may enter: not ours to use
    EXPECT_EQ(app::BroadcastFolder(), "");
    EXPECT_FALSE(app::SendBroadcast(5));
    app::BroadcastListener listener;
    EXPECT_FALSE(listener.Open());
}

TEST_F(Broadcast, SecondCopyReachesTheFirstAndBadPayloadsAreDropped) {
    EXPECT_FALSE(app::SendBroadcast(3)) << "nobody listens yet";
    app::BroadcastListener first;
    ASSERT_TRUE(first.Open());
    EXPECT_FALSE(first.Poll());
    app::BroadcastListener second;
    EXPECT_FALSE(second.Open()) << "only the first copy answers";
    // Both bad datagrams are queued ahead of the good one. A single Poll must skip them and return
    // 5, and the next one finds the queue empty.
    SendRaw("12a");
    SendRaw(std::string(100, '9'));
    ASSERT_TRUE(app::SendBroadcast(5));
    EXPECT_EQ(first.Poll(), 5u);
    EXPECT_FALSE(first.Poll());
    first.Close();
    EXPECT_FALSE(app::SendBroadcast(5));
}

TEST_F(Broadcast, SocketOfAnEndedCopyIsReplaced) {
    // A bound socket whose descriptor is closed without unlinking, as after a crash.
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = app::BroadcastSocketPath();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Closing a descriptor does not remove the socket's name from the file system, so a plain
        // bind to the same path would fail. Open has to notice that nobody listens there and take
        // the name over.
        close(fd);
    }
    app::BroadcastListener listener;
    ASSERT_TRUE(listener.Open());
    ASSERT_TRUE(app::SendBroadcast(42));
    EXPECT_EQ(listener.Poll(), 42u);
}

}  // namespace

// Messages reported on a worker thread wait for the main thread; on the
// main thread they are shown at once.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "main_thread_messages.h"

namespace {

using app::script::MainThreadMessages;

TEST(MainThreadMessages, WorkerMessagesWaitForTheMainThread) {
    std::vector<std::pair<int, bool>> shown;  // id, shown on the main thread
    const std::thread::id main = std::this_thread::get_id();
    MainThreadMessages messages([&](int id) { shown.push_back({id, std::this_thread::get_id() == main}); });
    messages.NoteMainThread();

    messages.Report(11004);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(11004, true));

    std::thread([&] {
        messages.Report(11003);
        messages.ShowPending();  // not the main thread: nothing shown here
    }).join();
    EXPECT_EQ(shown.size(), 1u);
    messages.ShowPending();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], std::make_pair(11003, true));
    messages.ShowPending();  // once only
    EXPECT_EQ(shown.size(), 2u);
}

}  // namespace

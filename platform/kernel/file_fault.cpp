/*
 * Makes file operations fail on demand through two independent settings, a budget of bytes and the
 * number of a failing operation. WriteAllowance draws on the budget, while FileOpFails counts each
 * call and compares its number with the chosen one. Setting an operation fault restarts the count
 * at 0.
 */
#include "platform/file_fault.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::atomic<int64_t> g_room{-1};   // bytes still to be written; -1: no limit
std::atomic<int64_t> g_opsCounted{0};
std::atomic<int64_t> g_failingOp{-1};
std::atomic<bool> g_failFromThere{false};

}  // namespace

void SetWriteFaultAfter(int64_t bytes) {
    std::lock_guard guard(g_mutex);
    g_room = bytes < 0 ? -1 : bytes;
}

void SetFileOpFaultAt(int64_t n) {
    std::lock_guard guard(g_mutex);
    g_opsCounted = 0;
    g_failingOp = n < 0 ? -1 : n;
    g_failFromThere = false;
}

void SetFileOpsFailFrom(int64_t n) {
    std::lock_guard guard(g_mutex);
    g_opsCounted = 0;
    g_failingOp = n < 0 ? -1 : n;
    g_failFromThere = n >= 0;
}

int64_t FileOpsCounted() { return g_opsCounted.load(); }

namespace detail {

bool FileOpFails() {
    const int64_t op = g_opsCounted.fetch_add(1);
    const int64_t failing = g_failingOp.load();
    return failing >= 0 && (op == failing || (g_failFromThere.load() && op > failing));
}

// With room for 10 bytes, a request for 8 gets 8 and the next one for 8 gets 2. The mutex keeps
// reading and reducing the room one step.
uint64_t WriteAllowance(uint64_t wanted) {
    std::lock_guard guard(g_mutex);
    const int64_t room = g_room.load();
    if (room < 0) return wanted;
    const uint64_t granted = std::min<uint64_t>(wanted, static_cast<uint64_t>(room));
    g_room = room - static_cast<int64_t>(granted);
    return granted;
}

}  // namespace detail
}  // namespace platform

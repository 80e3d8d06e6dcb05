// Byte-range locks with a bounded wait for ranges another process holds.
#include <chrono>
#include <thread>

#include "engine_internal.h"
#include "qengine.h"
#include "platform/win_files.h"
#include "platform/win_error.h"

namespace qengine {

// Locks and unlocks byte ranges, retrying while a range is held elsewhere until a limit on the
// waiting time is reached. The lock call sleeps through the wait function and uses the tick count
// it returns to measure how long it has been waiting.
uint32_t g_lockWaitLimitMs = kLockWaitLimitMs;

uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace qengine

using namespace qengine;

VLMR_EXPORT uint32_t waitmsec(uint32_t milliseconds) {
    const uint32_t start = TickCount();
    uint32_t now = start;
    // Unsigned subtraction gives the elapsed time from the start tick.
    while (now - start < milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint32_t next = TickCount();
        if (next < now) return next;  // the tick count wrapped
        now = next;
    }
    return now;
}

VLMR_EXPORT int flock(HANDLE file, uint32_t offset, uint32_t length) {
    if (length == 0) return 0;
    constexpr uint32_t kRetryPauseMs = 300;
    bool waited = false;
    uint32_t firstWait = 0;
    for (;;) {
        if (LockFile(file, offset, 0, length, 0)) return 0;
        const DWORD error = GetLastError();
        // Only a lock conflict is worth a retry; any other error goes to the caller at once.
        if (error != ERROR_LOCK_VIOLATION) return static_cast<int>(error);
        const uint32_t tick = waitmsec(kRetryPauseMs);
        if (!waited) {
            waited = true;
            firstWait = tick;
        } else if (tick < firstWait || tick - firstWait >= g_lockWaitLimitMs) {
            return ERROR_LOCK_VIOLATION;
        }
    }
}

VLMR_EXPORT int fulock(HANDLE file, uint32_t offset, uint32_t length) {
    if (UnlockFile(file, offset, 0, length, 0)) return 0;
    return static_cast<int>(GetLastError());
}

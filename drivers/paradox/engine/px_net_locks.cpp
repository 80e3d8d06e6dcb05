#include "px_net_locks.h"

#include <chrono>
#include <thread>

#include "platform/win_error.h"
#include "platform/win_files.h"
#include "px_files.h"

namespace lqpdx {
namespace {

uint32_t g_waitBoundMs = 10000;

int LastLockError() {
    const DWORD e = GetLastError();
    return e == ERROR_LOCK_VIOLATION ? kLockViolation : static_cast<int>(e ? e : 1);
}

}  // namespace

int PxLockByte(HANDLE file, uint32_t offset, uint32_t length) {
    return LockFile(file, offset, 0, length, 0) ? 0 : LastLockError();
}

int PxUnlockByte(HANDLE file, uint32_t offset, uint32_t length) {
    return UnlockFile(file, offset, 0, length, 0) ? 0 : static_cast<int>(GetLastError() ? GetLastError() : 1);
}

void PxWaitMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int PxLockWithRetries(HANDLE file, uint32_t offset, unsigned mode) {
    // Another user holds the byte for one change, a few milliseconds: it is
    // tried again every millisecond (after a short spin), not after pauses
    // of up to 60 ms that left two users writing at once waiting most of the
    // time. The wait still ends after as long as 1000 such pauses took.
    constexpr auto kWaitBound = std::chrono::seconds(30);
    const auto start = std::chrono::steady_clock::now();
    for (unsigned spins = 0;; ++spins) {
        const int r = PxLockByte(file, offset);
        if (r == 0) return 0;
        if (r != kLockViolation) return kPxLockFailed;
        if (!(mode & kWaitMode)) return kPxBusy;
        if (std::chrono::steady_clock::now() - start >= kWaitBound) return kPxBusy;
        if (spins > 64) PxWaitMs(1);
    }
}

int PxLockGuardByte(HANDLE file, uint32_t offset) {
    const auto start = std::chrono::steady_clock::now();
    for (unsigned spins = 0;; ++spins) {
        const int r = PxLockByte(file, offset);
        if (r == 0) return 0;
        if (r != kLockViolation) return kPxLockFailed;
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= std::chrono::milliseconds(g_waitBoundMs)) return kPxWaitedOut;
        // The holder reads or writes a few KB: spin first, then yield the processor.
        if (spins > 64) PxWaitMs(1);
    }
}

bool PxWaitForSize(HANDLE file, int64_t size) {
    // A creator writes the first blocks at once: 100 ms, or less when the
    // wait bound is lower.
    const uint32_t limit = g_waitBoundMs < 100 ? g_waitBoundMs : 100;
    for (uint32_t waited = 0; PxFileSize(file) < size; ++waited) {
        if (waited >= limit) return false;
        PxWaitMs(1);
    }
    return true;
}

void PxSetWaitBoundForTests(uint32_t ms) { g_waitBoundMs = ms; }
uint32_t PxWaitBound() { return g_waitBoundMs; }

}  // namespace lqpdx

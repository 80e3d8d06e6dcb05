// One-byte byte-range locks of the sharing protocol and the waits around
// them. Locks are the platform's open-file-description locks: they bind only
// programs that take them, and closing the handle (or the death of its
// process) releases them.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace lqpdx {

inline constexpr int kLockViolation = 33;   // the range is locked by another program
inline constexpr unsigned kWaitMode = 128;  // repeat busy opens and locks
inline constexpr int kPxBusy = -27;         // still locked after the last attempt, or not waiting
inline constexpr int kPxLockFailed = -29;   // a lock failed for another reason than a violation
inline constexpr int kPxWaitedOut = -3;     // a wait the protocol leaves unbounded ran out

// 0, or the system error code of the failed call (33: locked by another).
int PxLockByte(HANDLE file, uint32_t offset, uint32_t length = 1);
int PxUnlockByte(HANDLE file, uint32_t offset, uint32_t length = 1);
void PxWaitMs(uint32_t ms);

// Locks one byte, tried again every millisecond while another user holds it
// (in waiting mode) for up to 30 s. 0, -29 for another lock error, -27 when
// still locked at the end of the wait or at once without waiting mode.
int PxLockWithRetries(HANDLE file, uint32_t offset, unsigned mode);

// Locks one byte that guards a short read or change of a shared file (byte 0
// of the control file and of the directory lock file): repeated while
// another program holds it, for a bounded time, then -3 so that the engine
// asks the user whether to try again. -29 for another lock error.
int PxLockGuardByte(HANDLE file, uint32_t offset);

// Waits up to 100 ms (the wait bound when that is lower) while a file
// another program has just created is shorter than `size` (its creation
// write may still be under way): whether it reached the size.
bool PxWaitForSize(HANDLE file, int64_t size);

// The bound of PxLockGuardByte and of the other bounded waits, in ms.
void PxSetWaitBoundForTests(uint32_t ms);
uint32_t PxWaitBound();

}  // namespace lqpdx

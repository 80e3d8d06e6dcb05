/*
 * Checks the system calls as a caller sees them: critical sections, events, threads, environment
 * variables, user and computer names, and version and memory figures. Threads are driven through
 * events, with short timed waits showing that something is still blocked and endless waits
 * collecting the result. Helper structures live on a test's stack and are passed to the new thread
 * by address, so each test waits for its thread before returning. Names and ids are compared with
 * what the host's own calls report.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win_error.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

namespace {

struct SectionProbe {
    CRITICAL_SECTION* section;
    BOOL entered = FALSE;
};

// The attempt has to come from a second thread, because a try by the owner succeeds by recursion
// and would tell nothing about exclusion.
DWORD TryFromOtherThread(LPVOID parameter)
{
    auto* probe = static_cast<SectionProbe*>(parameter);
    probe->entered = TryEnterCriticalSection(probe->section);
    // Gives the section back at once, otherwise this thread would end while still owning it.
    if (probe->entered)
        LeaveCriticalSection(probe->section);
    return 0;
}

BOOL EnteredFromOtherThread(CRITICAL_SECTION& section)
{
    SectionProbe probe{&section};
    HANDLE thread = CreateThread(nullptr, 0, TryFromOtherThread, &probe, 0, nullptr);
    // The endless wait keeps the probe on this stack alive while the thread uses it, and makes the
    // result complete before it is read.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    return probe.entered;
}

TEST(CriticalSection, RecursiveForItsOwnerExclusiveForOthers)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));  // same thread enters again
    EXPECT_FALSE(EnteredFromOtherThread(section));
    // The section was entered twice, so this first leave takes the count from 2 to 1 and other
    // threads stay locked out until the second.
    LeaveCriticalSection(&section);
    EXPECT_FALSE(EnteredFromOtherThread(section));  // still held once
    LeaveCriticalSection(&section);
    EXPECT_TRUE(EnteredFromOtherThread(section));
    DeleteCriticalSection(&section);
}

TEST(Event, WaitTimesOutUntilSet)
{
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(manual, nullptr);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(manual, 40), WAIT_TIMEOUT);
    // One millisecond less than the 40 asked for, so a rounding difference does not fail the test.
    EXPECT_GE(GetTickCount64() - start, 39u);
    ASSERT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // manual reset stays set
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);  // one wait consumed it

    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
    SetLastError(0);
    // The closed handle must now be unknown. Table handles are object addresses, so creating
    // another object between the close and these checks could bring the same value back into use.
    EXPECT_FALSE(SetEvent(manual));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
}

// Shared by a test and its thread. The event must be stored before the thread starts, since the
// routine reads it without a lock.
struct Worker {
    HANDLE go;
    std::atomic<DWORD> seenThreadId{0};
};

// Records its thread id first, then blocks on the event. The exit code is 77 only if the wait
// succeeded and 1 otherwise, so the code also proves how the wait ended.
DWORD WaitThenAnswer(LPVOID parameter)
{
    auto* w = static_cast<Worker*>(parameter);
    w->seenThreadId = GetCurrentThreadId();
    return WaitForSingleObject(w->go, INFINITE) == WAIT_OBJECT_0 ? 77 : 1;
}

TEST(Thread, HandleSignalsWhenTheRoutineReturns)
{
    Worker worker;
    worker.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitThenAnswer, &worker, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, GetCurrentThreadId());
    // The event is not set yet, so the routine is still blocked and its handle stays unsignalled.
    EXPECT_EQ(WaitForSingleObject(thread, 30), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(worker.go);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 77u);
    // The id handed out by CreateThread must be the one the routine saw for itself.
    EXPECT_EQ(worker.seenThreadId.load(), id);
    CloseHandle(thread);
    CloseHandle(worker.go);
}

TEST(Thread, SuspendedUntilResumed)
{
    Worker worker;
    // The event starts out set, so nothing but the suspension can hold the routine back and the
    // timeout below cannot come from its own wait.
    worker.go = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitThenAnswer, &worker, CREATE_SUSPENDED, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 30), WAIT_TIMEOUT);
    // Still 0 means that the routine has not begun, as storing the id is its first step.
    EXPECT_EQ(worker.seenThreadId.load(), 0u);
    // Returns the count before the call: 1 here, which drops to 0 and lets the routine run. The
    // later call finds 0 and leaves it there.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
    CloseHandle(worker.go);
}

TEST(Environment, ValuesCrossTheEdgeIn1252)
{
    // Byte E9 is e with an acute accent in 1252; the same character takes the two bytes C3 A9 in
    // UTF-8.
    ASSERT_TRUE(SetEnvironmentVariableA("VLMR_SYSTEM_TEST", "caf\xE9"));
    EXPECT_STREQ(getenv("VLMR_SYSTEM_TEST"), "caf\xC3\xA9");  // UTF-8 on the host
    char buffer[16];
    // On success the result leaves out the NUL: four characters, although five bytes are written.
    EXPECT_EQ(GetEnvironmentVariableA("VLMR_SYSTEM_TEST", buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "caf\xE9");
    EXPECT_EQ(GetEnvironmentVariableA("VLMR_SYSTEM_TEST", buffer, 4), 5u);  // size needed, NUL included
    // A null value removes the variable.
    ASSERT_TRUE(SetEnvironmentVariableA("VLMR_SYSTEM_TEST", nullptr));
    // A result of 0 alone could also mean an empty value, so the error is cleared first to show
    // that this call set it.
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableA("VLMR_SYSTEM_TEST", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    // An equals sign separates name from value in the environment, so a name containing one is
    // refused.
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
}

TEST(Names, UserAndComputer)
{
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    char user[256];
    DWORD size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    EXPECT_STREQ(user, pw->pw_name);
    // For the user name the size counts the NUL on success too, unlike the computer name below.
    EXPECT_EQ(size, std::strlen(user) + 1);
    DWORD small = 1;
    EXPECT_FALSE(GetUserNameA(user, &small));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The failed call writes back the size it needs, which equals the size reported by the
    // successful one.
    EXPECT_EQ(small, size);
    char network[256];
    DWORD length = sizeof network;
    EXPECT_EQ(WNetGetUserA(nullptr, network, &length), static_cast<DWORD>(NO_ERROR));
    EXPECT_STREQ(network, user);

    char computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD computerSize = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &computerSize));
    EXPECT_EQ(computerSize, std::strlen(computer));
    EXPECT_LE(computerSize, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH));
    char host[256] = {};
    // The last byte is kept out of the call and stays zero, so the text is terminated even if the
    // host name is cut.
    gethostname(host, sizeof host - 1);
    // Compares just the characters returned, so a host name longer than the limit still matches by
    // its upper-cased beginning.
    for (DWORD i = 0; i < computerSize; ++i)
        EXPECT_EQ(computer[i], static_cast<char>(toupper(static_cast<unsigned char>(host[i]))));
    DWORD tiny = 1;
    EXPECT_FALSE(GetComputerNameA(computer, &tiny));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    // On failure the needed size includes the NUL, hence one more than the length reported on
    // success.
    EXPECT_EQ(tiny, computerSize + 1);
}

TEST(SystemInfo, VersionMemoryAndIds)
{
    OSVERSIONINFOA info{};
    EXPECT_FALSE(GetVersionExA(&info));  // size not filled in
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    const DWORD packed = GetVersion();
    // The low word holds the major version in its low byte and the minor in its high byte: 5.1
    // would be 0x0105. The build number is in the high word.
    EXPECT_EQ(LOBYTE(LOWORD(packed)), info.dwMajorVersion);
    EXPECT_EQ(HIBYTE(LOWORD(packed)), info.dwMinorVersion);
    EXPECT_EQ(HIWORD(packed), info.dwBuildNumber);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));

    MEMORYSTATUS memory{};
    GlobalMemoryStatus(&memory);
    // The structure started zeroed, so the call itself must have filled in the length.
    EXPECT_EQ(memory.dwLength, sizeof memory);
    EXPECT_GT(memory.dwTotalPhys, SIZE_T{0});
    EXPECT_LE(memory.dwAvailPhys, memory.dwTotalPhys);
    EXPECT_LE(memory.dwMemoryLoad, 100u);
    EXPECT_GE(memory.dwTotalPageFile, memory.dwTotalPhys);

    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(gettid()));
    EXPECT_TRUE(MessageBeep(MB_OK));
}

}  // namespace

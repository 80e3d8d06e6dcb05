// Critical sections: a recursive mutex kept inside the caller's struct.
#include <pthread.h>

#include <new>

#include "platform/win_system.h"

namespace {

// The mutex is built inside the caller's struct, so the storage must be large enough and suitably
// aligned. A platform where it is not stops the build here.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));

// The section must have been initialised first. std::launder is needed because the storage is
// declared with a different type from the mutex living in it.
pthread_mutex_t* MutexOf(LPCRITICAL_SECTION section) { return std::launder(reinterpret_cast<pthread_mutex_t*>(section->opaque)); }

}  // namespace

extern "C" {

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Lets the owning thread enter again without blocking itself; it must leave as many times as
    // it entered.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (section->opaque) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD)
{
    InitializeCriticalSection(section);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(MutexOf(section)); }
void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(MutexOf(section)); }
// Also succeeds when the calling thread already holds the section, and that entry needs its own
// leave.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) { return pthread_mutex_trylock(MutexOf(section)) == 0; }
// No thread may hold the section at this point, and it must be initialised again before further
// use.
void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(MutexOf(section)); }

}  // extern "C"

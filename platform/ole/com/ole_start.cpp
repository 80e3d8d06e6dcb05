// OLE start and end for the process, the task allocator and the message
// filter. Everything is in-process: the count of OleInitialize calls decides
// whether OLE is up.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/win_com.h"

namespace {

// OLE 23.639: the version the program's start-up asks for at least.
constexpr WORD kOleMajor = 23;
constexpr WORD kOleMinor = 639;

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
int initCount = 0;
IMessageFilter* filter = nullptr;

// The task allocator: the C heap, as CoTaskMemAlloc is.
class TaskMalloc final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = this;
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void* Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
    void* Realloc(void* pv, SIZE_T cb) override { return std::realloc(pv, cb ? cb : 1); }
    void Free(void* pv) override { CoTaskMemFree(pv); }
    SIZE_T GetSize(void* pv) override { return pv ? malloc_usable_size(pv) : static_cast<SIZE_T>(-1); }
    int DidAlloc(void* pv) override { return pv ? -1 : 0; }  // cannot tell
    void HeapMinimize() override { malloc_trim(0); }
};

}  // namespace

PLATFORM_API DWORD OleBuildVersion(void) { return (static_cast<DWORD>(kOleMajor) << 16) | kOleMinor; }

PLATFORM_API HRESULT OleInitialize(void*) {
    std::lock_guard guard(Lock());
    return ++initCount == 1 ? S_OK : S_FALSE;
}

PLATFORM_API void OleUninitialize(void) {
    IMessageFilter* released = nullptr;
    {
        std::lock_guard guard(Lock());
        if (initCount == 0) return;
        if (--initCount == 0) {
            released = filter;
            filter = nullptr;
        }
    }
    if (released) released->Release();
}

PLATFORM_API BOOL OleIsInitialized(void) {
    std::lock_guard guard(Lock());
    return initCount > 0;
}

PLATFORM_API HRESULT CoGetMalloc(DWORD memContext, LPMALLOC* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (memContext != MEMCTX_TASK) return E_INVALIDARG;
    static TaskMalloc allocator;
    *result = &allocator;
    return S_OK;
}

PLATFORM_API HRESULT CoRegisterMessageFilter(LPMESSAGEFILTER newFilter, LPMESSAGEFILTER* previous) {
    std::lock_guard guard(Lock());
    if (initCount == 0) return CO_E_NOTINITIALIZED;
    if (newFilter) newFilter->AddRef();
    IMessageFilter* old = filter;
    filter = newFilter;
    if (previous) *previous = old;
    else if (old) old->Release();
    return S_OK;
}

PLATFORM_API LPMESSAGEFILTER CoGetMessageFilter(void) {
    std::lock_guard guard(Lock());
    return filter;
}

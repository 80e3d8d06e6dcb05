// In-process COM and OLE start-up: the OLE build version, OleInitialize and
// OleUninitialize (counted per process), the task allocator and the message
// filter that OLE consults while a call waits. Base types, GUIDs and
// IUnknown come with the structured-storage header.
#pragma once

#include "platform/storage.h"

#define RPC_E_CHANGED_MODE PLATFORM_HR(0x80010106u)
#define CO_E_NOTINITIALIZED PLATFORM_HR(0x800401F0u)

struct IMalloc : IUnknown {
    virtual void* Alloc(SIZE_T cb) = 0;
    virtual void* Realloc(void* pv, SIZE_T cb) = 0;
    virtual void Free(void* pv) = 0;
    virtual SIZE_T GetSize(void* pv) = 0;
    virtual int DidAlloc(void* pv) = 0;
    virtual void HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;

using HTASK = DWORD;  // a task id

struct INTERFACEINFO {
    IUnknown* pUnk;
    IID iid;
    WORD wMethod;
};

// Answers of a message filter.
enum : DWORD { SERVERCALL_ISHANDLED = 0, SERVERCALL_REJECTED = 1, SERVERCALL_RETRYLATER = 2 };
enum : DWORD { PENDINGMSG_CANCELCALL = 0, PENDINGMSG_WAITNOPROCESS = 1, PENDINGMSG_WAITDEFPROCESS = 2 };

struct IMessageFilter : IUnknown {
    virtual DWORD HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount, INTERFACEINFO* info) = 0;
    virtual DWORD RetryRejectedCall(HTASK callee, DWORD tickCount, DWORD rejectType) = 0;
    virtual DWORD MessagePending(HTASK callee, DWORD tickCount, DWORD pendingType) = 0;

protected:
    ~IMessageFilter() = default;
};
using LPMESSAGEFILTER = IMessageFilter*;

#define MEMCTX_TASK 1

// Major version in the high word, minor in the low word.
PLATFORM_API DWORD OleBuildVersion(void);
PLATFORM_API HRESULT OleInitialize(void* reserved);
PLATFORM_API void OleUninitialize(void);
// Whether OleInitialize is in effect (count above 0).
PLATFORM_API BOOL OleIsInitialized(void);
PLATFORM_API HRESULT CoGetMalloc(DWORD memContext, LPMALLOC* malloc);
// Installs `filter` (AddRef'd; the previous one is handed back, its
// reference passing to the caller). Needs OleInitialize.
PLATFORM_API HRESULT CoRegisterMessageFilter(LPMESSAGEFILTER filter, LPMESSAGEFILTER* previous);
// The installed filter (no reference added), or null.
PLATFORM_API LPMESSAGEFILTER CoGetMessageFilter(void);

// Events: manual-reset (stay set until reset) or auto-reset (one wait clears).
#include "kernel_object.h"
#include "platform/win_error.h"
#include "platform/win_system.h"

namespace {

using platform::detail::KernelObject;

BOOL SetSignal(HANDLE handle, bool signalled)
{
    const auto object = platform::detail::FindKernelObject(handle);
    if (!object || object->kind != KernelObject::Kind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(object->mutex);
    object->signalled = signalled;
    if (signalled) {
        if (object->autoReset)
            object->changed.notify_one();
        else
            object->changed.notify_all();
    }
    return TRUE;
}

}  // namespace

extern "C" {

// Named events are process-local here: there is no cross-process sharing.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR)
{
    auto event = std::make_shared<KernelObject>(KernelObject::Kind::Event);
    event->autoReset = !manualReset;
    event->signalled = initialState != FALSE;
    return platform::detail::RegisterKernelObject(std::move(event));
}

BOOL SetEvent(HANDLE event) { return SetSignal(event, true); }
BOOL ResetEvent(HANDLE event) { return SetSignal(event, false); }

}  // extern "C"

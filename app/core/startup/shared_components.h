// The maker's shared components, loaded by index when first needed, and
// the program's OLE message filter.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win_com.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

namespace app {

constexpr int kSharedComponentCount = 30;

// The file and display-name string of a component index; null file for the
// indexes that name none (6 and 20) and beyond the table.
const char* SharedComponentFile(int index, char* buffer, size_t size);
int SharedComponentNameId(int index);

// Loads a shared component: from the program's folder (index 3 also from
// its "spell" subfolder), then from the folder the settings store names for
// it. Never through the general search path. Missing: message 33357 with
// the component's name, and null.
HMODULE LoadSharedComponent(int index);
// The program's folder used by LoadSharedComponent (tests point it elsewhere).
void SetSharedComponentFolder(const char* folder);

// The program's COM message filter: retries a rejected call every 500 ms
// for 5 seconds, then asks through the busy dialog; input waiting for more
// than 5 seconds brings up the not-responding form of that dialog.
class COMMessageFilter final : public IMessageFilter {
public:
    // The busy dialog: returns the user's answer (kBusySwitchTo, kBusyCancel
    // or anything else to retry).
    using BusyDialog = std::function<int(HWND owner, const char* caption, HTASK callee, bool notResponding)>;
    using MessageCallback = std::function<bool(const MSG&)>;
    static constexpr int kBusySwitchTo = 1;
    static constexpr int kBusyCancel = 2;

    // Null when the task allocator fails.
    static COMMessageFilter* Create(HWND owner, const char* caption, MessageCallback callback, BusyDialog busy);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    DWORD HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount, INTERFACEINFO* info) override;
    DWORD RetryRejectedCall(HTASK callee, DWORD elapsed, DWORD rejectType) override;
    DWORD MessagePending(HTASK callee, DWORD elapsed, DWORD pendingType) override;

    DWORD incomingStatus = SERVERCALL_ISHANDLED;
    std::function<DWORD(DWORD callType)> incomingCallback;
    bool retryEnabled = true;
    bool busyDialogEnabled = true;
    bool inBusyDialog = false;

private:
    COMMessageFilter() = default;
    ~COMMessageFilter() = default;
    ULONG refs_ = 1;
    HWND owner_ = nullptr;
    char caption_[128] = {};
    MessageCallback callback_;
    BusyDialog busy_;
};

}  // namespace app

/*
 * Turns a component index into a file name and loads that library by full path, first from the
 * program's folder or its override, then from the folder in the settings store, with a message to
 * the user when both fail. The second half is a reference-counted COM message filter living in
 * task-allocator memory. COM calls it while an outgoing call is rejected or pending, and it
 * answers with a delay, a cancellation or a busy dialog supplied by the creator. Both dialog paths
 * share the 5000 ms threshold.
 */
#include "shared_components.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "message_box.h"
#include "platform/keyio.h"
#include "platform/win_files.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "startup_state.h"
#include "str_helpers.h"

namespace app {

namespace {

struct Component {
    const char* file;
    int nameId;
};

// Index to file and display-name string id.
constexpr Component kComponents[kSharedComponentCount] = {
    {"qricnc90.dll", 820}, {"qrnbc70.dll", 822},  {"qrdlgn03.dll", 825}, {"qrnpln41.dll", 797},
    {"qruin22.dll", 798},  {"qrtmc11.dll", 8294}, {nullptr, 0},          {"vorlovx.dll", 8298},
    {"qrbubn12.dll", 8299}, {nullptr, 9003},      {"qrtlsn32.dll", 9005}, {"qrnisn01.dll", 9004},
    {"qrnsn40.dll", 8460}, {"qrnun40.dll", 8461}, {"qrnpn30.dll", 8462}, {"qrlrn40.dll", 8460},
    {"qsxdata.qsx", 8463}, {"qrvb.dll", 823},     {"qrcapn20.dll", 824}, {"qrhlpn31.dll", 821},
    {nullptr, 0},          {"vlmruia1.dll", 9006}, {"qrnetn02.dll", 819}, {"qrndn40.dll", 8464},
    {"qrns98.dll", 9007},  {"QCHT12.dll", 9009},  {"QFMN11.dll", 9009},  {"QRNCSN13.dll", 9010},
    {"QRNIN10.DLL", 9011}, {"QROUIN23.DLL", 9012},
};
// Row 9 has no file in the table because its name depends on the language, so SharedComponentFile
// must test for it before the null check.
constexpr int kAssistantResources = 9;
constexpr int kSpellEngine = 3;
constexpr int kMsgComponentMissing = 33357;
constexpr DWORD kRetryWindowMs = 5000;
constexpr DWORD kRetryDelayMs = 500;

// Created on first use; an empty text means no override, and LoadSharedComponent then asks for the
// program's folder.
std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

// An empty folder stays empty instead of becoming "\", which would point at the root of the
// current drive.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

HMODULE TryLoad(const std::string& path) { return path.empty() ? nullptr : LoadLibraryA(path.c_str()); }

bool IsInputMessage(UINT m) {
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
           m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK || m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN ||
           m == WM_NCMBUTTONDOWN || m == WM_NCLBUTTONDBLCLK || m == WM_NCRBUTTONDBLCLK ||
           m == WM_NCMBUTTONDBLCLK || m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
}

// Looks without removing, so the input is still there for the program. The two key messages are
// peeked one by one because key releases and characters lie between them; the mouse ranges also
// hold releases, which IsInputMessage sorts out.
bool InputWaiting() {
    MSG m;
    for (UINT kind : {WM_KEYDOWN, WM_SYSKEYDOWN}) 
        if (PeekMessageA(&m, nullptr, kind, kind, PM_NOREMOVE | PM_NOYIELD)) return true;
    if (PeekMessageA(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_NOREMOVE | PM_NOYIELD) && IsInputMessage(m.message))
        return true;
    return PeekMessageA(&m, nullptr, WM_NCLBUTTONDOWN, WM_NCMBUTTONDBLCLK, PM_NOREMOVE | PM_NOYIELD) &&
           IsInputMessage(m.message);
}

}  // namespace

// The result is the caller's buffer, not a static text. With the language code "EN", index 9 gives
// "vlmastEN.DLL"; a name too long for the buffer is cut but still terminated.
const char* SharedComponentFile(int index, char* buffer, size_t size) {
    if (index < 0 || index >= kSharedComponentCount || size == 0) return nullptr;
    if (index == kAssistantResources) {
        std::snprintf(buffer, size, "vlmast%s.DLL", Startup().languageCode);
        return buffer;
    }
    if (!kComponents[index].file) return nullptr;
    std::snprintf(buffer, size, "%s", kComponents[index].file);
    return buffer;
}

int SharedComponentNameId(int index) {
    return index >= 0 && index < kSharedComponentCount ? kComponents[index].nameId : 0;
}

void SetSharedComponentFolder(const char* folder) { FolderOverride() = folder ? folder : ""; }

// The caller owns the returned module and must free it with FreeLibrary. The error mode is changed
// just for the load attempts and put back before the message is shown.
HMODULE LoadSharedComponent(int index) {
    char file[64];
    if (!SharedComponentFile(index, file, sizeof file)) return nullptr;
    const UINT mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    std::string folder = FolderOverride();
    if (folder.empty()) {
        char program[261] = {};
        if (AppGetProgramFolder(program)) folder = program;
    }
    folder = WithSlash(folder);
    // A length above 1 rules out both an empty folder and a lone slash.
    HMODULE module = folder.size() > 1 ? TryLoad(folder + file) : nullptr;
    if (!module && index == kSpellEngine && folder.size() > 1) module = TryLoad(folder + "spell\\" + file);
    if (!module) {
        char shared[261] = {};
        if (GetSharedComponentPath(static_cast<DWORD>(index), shared, sizeof shared) && shared[0])
            module = TryLoad(WithSlash(shared) + file);
    }
    // Never the bare name: a library found through the search path could be anyone's.
    SetErrorMode(mode);
    if (!module) {
        char name[128] = {};
        UtilLoadString(SharedComponentNameId(index), name, sizeof name);
        ShowMessageId(kMsgComponentMissing, MB_ICONSTOP, {MsgArg(name)});
    }
    return module;
}

COMMessageFilter* COMMessageFilter::Create(HWND owner, const char* caption, MessageCallback callback, BusyDialog busy) {
    IMalloc* allocator = nullptr;
    if (FAILED(CoGetMalloc(MEMCTX_TASK, &allocator)) || !allocator) return nullptr;
    void* place = allocator->Alloc(sizeof(COMMessageFilter));
    allocator->Release();
    if (!place) return nullptr;
    // Built in place in task memory, so Release must run the destructor by hand and free through
    // the same allocator; plain delete would not match. The count starts at 1, and that reference
    // belongs to the caller.
    auto* filter = new (place) COMMessageFilter;
    filter->owner_ = owner;
    if (caption) std::snprintf(filter->caption_, sizeof filter->caption_, "%s", caption);
    filter->callback_ = std::move(callback);
    filter->busy_ = std::move(busy);
    return filter;
}

HRESULT COMMessageFilter::QueryInterface(REFIID, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = static_cast<IMessageFilter*>(this);
    AddRef();
    return S_OK;
}

ULONG COMMessageFilter::AddRef() { return ++refs_; }

ULONG COMMessageFilter::Release() {
    // The count is copied first because the object no longer exists after Free.
    const ULONG left = --refs_;
    if (left == 0) {
        this->~COMMessageFilter();
        IMalloc* allocator = nullptr;
        if (SUCCEEDED(CoGetMalloc(MEMCTX_TASK, &allocator)) && allocator) {
            allocator->Free(this);
            allocator->Release();
        }
    }
    return left;
}

// A callback, when set, decides alone. Otherwise call types 2, 3 and 5 are accepted whatever
// incomingStatus says, so a refusing status affects only the others, such as 1.
DWORD COMMessageFilter::HandleInComingCall(DWORD callType, HTASK, DWORD, INTERFACEINFO*) {
    if (incomingCallback) return incomingCallback(callType);
    if (callType == 2 || callType == 3 || callType == 5) return SERVERCALL_ISHANDLED;
    return incomingStatus;
}

// COM reads -1 as cancel, 0 to 99 as retry at once and larger values as milliseconds to wait. At
// 5000 ms elapsed the answer is still 500; at 5001 the dialog appears. Elapsed time counts from
// the start of the call, so a later rejection of the same call leads straight to the dialog again.
DWORD COMMessageFilter::RetryRejectedCall(HTASK callee, DWORD elapsed, DWORD rejectType) {
    if (rejectType != SERVERCALL_RETRYLATER || !retryEnabled) return static_cast<DWORD>(-1);
    if (elapsed <= kRetryWindowMs) return kRetryDelayMs;
    if (!busy_) return static_cast<DWORD>(-1);
    // Every window of the program lives on its one user-interface thread.
    HWND active = GetActiveWindow();
    HWND owner = active ? active : owner_;
    const int answer = busy_(owner, caption_, callee, false);
    // After switching to the other program the user gets 5000 ms there before the next attempt.
    if (answer == kBusySwitchTo) return kRetryWindowMs;
    if (answer == kBusyCancel) return static_cast<DWORD>(-1);
    return 0;
}

DWORD COMMessageFilter::MessagePending(HTASK callee, DWORD elapsed, DWORD) {
    if (elapsed > kRetryWindowMs && InputWaiting()) {
        // The dialog pumps messages itself, so COM can enter here again while it is open; the flag
        // keeps a second dialog from opening on top.
        if (inBusyDialog) return PENDINGMSG_WAITDEFPROCESS;
        if (busyDialogEnabled && busy_) {
            inBusyDialog = true;
            MSG m;
            // Queued close requests are taken out before the dialog starts its own message
            // handling, so they are not delivered to a window while it is up.
            while (PeekMessageA(&m, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
            }
            busy_(owner_, caption_, callee, true);
            inBusyDialog = false;
            return PENDINGMSG_WAITNOPROCESS;
        }
    }
    if (inBusyDialog) return PENDINGMSG_WAITDEFPROCESS;
    MSG m;
    // The callback sees a copy of the message, which stays queued. True makes COM keep waiting
    // without its default handling; false, or no callback, leaves the message to that handling.
    if (callback_ && PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD))
        return callback_(m) ? PENDINGMSG_WAITNOPROCESS : PENDINGMSG_WAITDEFPROCESS;
    return PENDINGMSG_WAITDEFPROCESS;
}

}  // namespace app

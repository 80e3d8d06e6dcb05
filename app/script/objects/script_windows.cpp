/*
 * Carries out the window methods scripts call, mostly by passing them to Windows as messages or
 * ShowWindow calls. The application window's Dispatch takes its own properties and methods first
 * and leaves the rest to AScriptWindow, whose WindowMethod handles the common ones and shows a
 * message box for an unknown id. The window handle is fetched through Window() on each call, and
 * methods do nothing to a window that is null. ScrAppWindowClassProc serves the class itself,
 * handing out an existing object when a script asks to create one.
 */
#include "script_windows.h"

#include <cstdint>

#include "app_state.h"
#include "class_protocol.h"
#include "command_enabling.h"
#include "message_box.h"
#include "platform/win_user.h"
#include "script_application.h"
#include "script_classes.h"
#include "script_members.h"

namespace app::script {

using namespace scriptengine;

namespace {
constexpr int kErrMethodUnknownMessage = 11009;
// The value of MDITILE_SKIPDISABLED, which leaves disabled MDI child windows out of the cascade.
constexpr WPARAM kCascadeSkipDisabled = 2;

enum WindowMethodId : uint32_t {
    kCascade = 55000,
    kClose = 55001,
    kMaximize = 55002,
    kMinimize = 55003,
    kRestore = 55004,
    kTile = 55005,
    kGetHandle = 55006,
    kDoMenuCommand = 56000,
    kIsCommandEnabled = 56001,
    kIsCommandChecked = 56002,
};
// These numbers repeat those of kDoMenuCommand and kIsCommandEnabled without a clash, because
// property and method ids arrive under different messages.
enum AppWindowProperty : uint32_t { kAppWindowApplication = 56000, kAppWindowParent = 56001 };

// A 16-bit argument as the record holds it, whatever integer tag it has.
int ArgumentInteger(const ScrValueRecord& record) {
    return record.tag == kRecLong || record.tag == kRecConstant ? record.payload.i32 : record.payload.i16;
}

// The answer goes in the first record, so a method must read any argument it needs there before
// calling this.
void SetResult(ScrMethodBlock& call, int16_t value) {
    call.records[0].payload.i16 = value;
    call.records[0].tag = kRecInteger;
}
}  // namespace

ScrIdentity AScriptWindow::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = ClassNumber();
    return identity;
}

uint32_t AScriptWindow::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (message == kMsgCallMethod && block) return WindowMethod(*static_cast<ScrMethodBlock*>(block));
    return ScrDispatchMessage(this, context, message, slot, block);
}

uint32_t AScriptWindow::WindowMethod(ScrMethodBlock& call) {
    HWND window = Window();
    // The mark bits are removed so that an id matches the enum whether or not it carries them.
    switch (call.id & ~kMethodMark) {
    case kClose:
        // WM_CLOSE is posted, not sent, so the call returns to the script before the window acts
        // on it.
        if (window) PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case kMaximize:
        if (window) ShowWindow(window, SW_MAXIMIZE);
        return 0;
    case kMinimize:
        if (window) ShowWindow(window, SW_MINIMIZE);
        return 0;
    case kRestore:
        if (window) ShowWindow(window, SW_RESTORE);
        return 0;
    case kGetHandle:
        if (call.records) {
            // Windows keeps only 32 significant bits in a window handle, so the cut value still
            // identifies the window. A null window gives 0.
            call.records[0].payload.i32 = static_cast<int32_t>(reinterpret_cast<uintptr_t>(window));
            call.records[0].tag = kRecLong;
        }
        return 0;
    default:
        // The window classes tell the user, not the script.
        ShowMessageId(kErrMethodUnknownMessage, MB_OK | MB_ICONSTOP, {});
        return 0;
    }
}

ScrIdentity AScriptAppWindow::Identity() {
    ScrIdentity identity = AScriptWindow::Identity();
    identity.classNumber = kClassAppWindow;
    return identity;
}

HWND AScriptAppWindow::Window() const { return App().mainWindow; }

uint32_t AScriptAppWindow::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (!ScrClassGate(context, message, slot, block, kClassAppWindow)) return 0;
    if (message == kMsgGetProperty && block) {
        auto* get = static_cast<ScrPropertyBlock*>(block);
        if (get->id == kAppWindowApplication || get->id == kAppWindowParent) {
            // Application and Parent both answer with the parent object. Without a parent the
            // record stays as it was.
            if (AScriptObject* parent = Parent()) parent->StoreReference(get->record);
            return 0;
        }
    }
    if (message != kMsgCallMethod || !block) return AScriptWindow::Dispatch(context, message, slot, block);
    auto& call = *static_cast<ScrMethodBlock*>(block);
    HWND window = Window();
    switch (call.id & ~kMethodMark) {
    case kCascade:
        if (App().mdiClient) SendMessageA(App().mdiClient, WM_MDICASCADE, kCascadeSkipDisabled, 0);
        return 0;
    case kClose:
        if (window) PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case kTile:
        // Zero is MDITILE_VERTICAL, and since the skip flag is not given, disabled children are
        // tiled too.
        if (App().mdiClient) SendMessageA(App().mdiClient, WM_MDITILE, 0, 0);
        return 0;
    case kDoMenuCommand: {
        if (!window || call.count < 1) return 0;
        // The mask undoes sign extension: command 40000 held in 16 bits reads as -25536, and
        // masking gives 40000 again.
        const int command = ArgumentInteger(call.records[0]) & 0xFFFF;
        // The command is sent, so it has been handled when the method returns. If the window has a
        // child control with this id, its handle goes along as for a click; otherwise the handle
        // is null, as for a menu choice.
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(command),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, command)));
        return 0;
    }
    case kIsCommandEnabled:
    case kIsCommandChecked: {
        if (call.count < 1) return 0;
        // This method returns a value, so the first record is kept for the answer and the argument
        // is in the second; kDoMenuCommand returns none and reads its argument from the first.
        const uint32_t command = static_cast<uint32_t>(ArgumentInteger(call.records[1]) & 0xFFFF);
        const bool yes = (call.id & ~kMethodMark) == kIsCommandEnabled ? IsCommandAvailable(command) != 0
                                                                        : IsCommandChecked(command) != 0;
        SetResult(call, yes ? -1 : 0);
        return 0;
    }
    // Maximize, minimize, restore and the handle are handled by the base class, as are unknown
    // ids.
    default: return AScriptWindow::Dispatch(context, message, slot, block);
    }
}

uint32_t ScrAppWindowClassProc(void* context, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    if (!ScrClassGate(context, message, held, block, kClassAppWindow)) return 0;
    if (message == kMsgCreate) {
        *held = ScrApplicationWindowObject();
        return 0;
    }
    // For this message the block is the name to look for, as a C string.
    if (message == kMsgFindByName) return ScrFindObjectByName(context, kClassAppWindow, held, static_cast<const char*>(block));
    return ScrDefaultClassProc(context, message, slot, block);
}

}  // namespace app::script

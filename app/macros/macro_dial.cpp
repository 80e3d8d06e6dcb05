/*
 * Gets a telephone number from the field in edit or from a modal dialog and passes it to a
 * telephony entry point looked up at run time. MacDialCommand picks the source, cuts the number to
 * length, records a step when it came from a field and then calls MacDial. The dialog writes its
 * result through a string pointer passed in as the creation parameter and kept as a window
 * property. The library handle, entry point and load count sit in one process-wide record.
 */
#include "macro_dial.h"

#include <cstdint>
#include <cstring>

#include "app_services.h"
#include "app_state.h"
#include "browse_state.h"
#include "current_record.h"
#include "dialog_kit.h"
#include "error_report.h"
#include "field_text_objects.h"
#include "macro_recorder.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "prop_atoms.h"

namespace macros {
namespace {

constexpr char kTelephonyLibrary[] = "TAPI32.DLL";
constexpr char kMakeCallEntry[] = "tapiRequestMakeCall";
constexpr int kMsgLibraryMissing = 33357;
constexpr int kStrTelephonyName = 8295;
constexpr int kStrApplicationName = 30001;
constexpr size_t kApplicationNameMax = 39;
constexpr int kMsgFieldWithoutValue = 32830;
constexpr size_t kFieldValueRoom = 342;

using MakeCall = LONG (*)(LPCSTR destination, LPCSTR application, LPCSTR calledParty, LPCSTR comment);

// The library stays loaded for the life of the process.
struct Telephony {
    HMODULE module = nullptr;
    MakeCall makeCall = nullptr;
    int loads = 0;
};
Telephony& Library() {
    static Telephony telephony;
    return telephony;
}

// The message a refused request is reported with.
int MessageForCode(int code) {
    switch (code) {
    case -18: return 33372;  // invalid pointer
    case -4: return 33373;   // the number cannot be dialed
    case -2: return 33374;   // no dialer answered
    case -3: return 33375;   // the request queue is full
    // Collects the remaining nonzero codes; zero never gets here because MacDial returns on it
    // first.
    default: return 33376;
    }
}

void Report(int messageId, uint16_t kind = 0) {
    app::ErrorReportRecord record;
    record.messageId = messageId;
    record.kind = kind;
    app::ReportError(&record);
}

// The text of the field in edit of the current record; false when no field
// is in edit.
bool FieldInEditValue(std::string* number, bool* hadValue) {
    const uint32_t field = browse::FieldInEditBoundField();
    // Both outputs stay untouched here, so the caller's own initial values stand.
    if (field == 0) return false;
    browse::Row* row = browse::CurrentRow();
    *hadValue = false;
    // A field without a current row still returns true: the command then shows a message instead
    // of falling back to the dialog.
    if (!row) return true;
    char value[kFieldValueRoom] = {};
    rows::FldGetValueText(value, sizeof value, field, 0, row);
    *hadValue = true;
    *number = value;
    return true;
}

LRESULT DialHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it, which is why the IDOK branch tests it.
    auto* number = static_cast<std::string*>(GetPropA(dialog, app::PropName(0)));
    switch (message) {
    case WM_INITDIALOG:
        SetPropA(dialog, app::PropName(0), reinterpret_cast<HANDLE>(lParam));
        // The limit of 79 characters matches the 80-byte buffer read on IDOK, which needs one byte
        // for the terminator.
        SendDlgItemMessageA(dialog, kDialNumberEdit, EM_LIMITTEXT, kDialNumberMax, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && number) {
            char text[kDialNumberMax + 1] = {};
            GetDlgItemTextA(dialog, kDialNumberEdit, text, sizeof text);
            *number = text;
            EndDialog(dialog, IDOK);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return 1;
        }
        return 0;
    // Only the property goes; the string belongs to MacDialCommand, which reads it after the
    // dialog has closed.
    case WM_DESTROY: RemovePropA(dialog, app::PropName(0)); return 0;
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK DialProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(DialHandler, dialog, message, wParam, lParam);
}

}  // namespace

int MacDial(HWND /*owner*/, const std::string& number) {
    Telephony& t = Library();
    // A failed load leaves the handle null, so the next call tries again. Once the library is
    // loaded the entry point is not looked up again, and if it was not found each later call
    // reports that.
    if (!t.module) {
        t.module = LoadLibraryA(kTelephonyLibrary);
        if (!t.module) {
            Report(kMsgLibraryMissing, kStrTelephonyName);
            return 0;
        }
        ++t.loads;
        t.makeCall = reinterpret_cast<MakeCall>(GetProcAddress(t.module, kMakeCallEntry));
    }
    if (!t.makeCall) {
        Report(kMsgLibraryMissing, kStrTelephonyName);
        return 0;
    }
    const std::string application = app::UtilLoadText(kStrApplicationName).substr(0, kApplicationNameMax);
    // Zero means the request was accepted, not that the call was connected.
    const int code = t.makeCall(number.c_str(), application.c_str(), nullptr, nullptr);
    if (code == 0) return 0;
    Report(MessageForCode(code));
    return code;
}

int MacDialLibraryLoads() { return Library().loads; }

int MacDialCommand() {
    std::string number;
    bool hadValue = false;
    const bool fromField = FieldInEditValue(&number, &hadValue);
    // The number is still empty in this case, so the command ends at the empty test below without
    // dialing.
    if (fromField && !hadValue) app::ShowMessageId(kMsgFieldWithoutValue, MB_OK | MB_ICONEXCLAMATION, {});
    if (!fromField) {
        HWND frame = app::App().mainWindow;
        if (app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kDialDialog, frame, DialProc,
                                                  reinterpret_cast<LPARAM>(&number)) != IDOK)
            return 0;
    }
    // A field can supply up to 341 characters, so a text of 100 is cut to 79 here; dialog input is
    // already within the limit.
    if (number.size() > kDialNumberMax) number.resize(kDialNumberMax);
    if (number.empty()) return 0;
    // A number typed into the dialog names no field: nothing is recorded.
    auto* services = app::Neighbour().macros;
    if (fromField && services->MacRecorderIsRecording()) {
        // The step holds the field, not the digits. It is added before dialing, so it is recorded
        // whatever the call request returns.
        const int32_t field = static_cast<int32_t>(browse::FieldInEditBoundField());
        services->MacRecorderAddStep(kRecDial, &field, nullptr);
    }
    MacDial(app::App().mainWindow, number);
    return 0;
}

}  // namespace macros

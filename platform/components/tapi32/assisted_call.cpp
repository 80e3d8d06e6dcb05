// tapiRequestMakeCall: the number, checked character by character, goes
// as a tel: link to the desktop's registered dialer through xdg-open.
#include <cstring>
#include <string>

#include "platform/win_files.h"
#include "platform/win_process.h"
#include "platform/win_system.h"
#include "platform/win_types.h"
#include "platform/win_user.h"  // SW_SHOWNORMAL

namespace {

constexpr LONG kInvalidPointer = -18;
constexpr LONG kInvalidDestination = -4;
constexpr LONG kNoRequestRecipient = -2;
constexpr DWORD kHandOverWait = 5000;

// Digits, blanks and the dialing marks a phone number may carry.
bool DialableNumber(const char* number) {
    bool digit = false;
    for (const char* c = number; *c; ++c) {
        if (*c >= '0' && *c <= '9') {
            digit = true;
            continue;
        }
        if (!std::strchr(" +*#()-,.WPTwpt", *c)) return false;
    }
    return digit;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) LONG tapiRequestMakeCall(LPCSTR destination, LPCSTR /*application*/,
                                                                           LPCSTR /*calledParty*/,
                                                                           LPCSTR /*comment*/) {
    if (!destination) return kInvalidPointer;
    if (!DialableNumber(destination)) return kInvalidDestination;
    const std::string link = std::string("tel:") + destination;
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = link.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) return kNoRequestRecipient;
    LONG answer = 0;
    if (info.hProcess) {
        DWORD code = 0;
        if (WaitForSingleObject(info.hProcess, kHandOverWait) == WAIT_OBJECT_0 && GetExitCodeProcess(info.hProcess, &code) &&
            code != 0)
            answer = kNoRequestRecipient;
        CloseHandle(info.hProcess);
    }
    return answer;
}

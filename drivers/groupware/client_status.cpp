// Turning a client status into the driver's result, with the client's text
// in a message box where the status has no engine meaning.
#include <cstdio>
#include <cstring>

#include "LQVR_ids.h"
#include "platform/win_dialogs.h"
#include "vorlo_driver.h"

namespace lqvorlo {
namespace {

constexpr uint16_t kCodeMask = 0x3FFF;
constexpr size_t kTextLimit = 255;

// The client's own text for a status, in the system's character set.
std::string ClientText(uint16_t status) {
    auto text = ClientEntry<vorlo::StatusTextFn>(vorlo::kSlotStatusText);
    auto convert = ClientEntry<vorlo::ConvertTextFn>(vorlo::kSlotConvertText);
    if (!text || !convert) return {};
    char raw[kTextLimit + 1] = {};
    const uint16_t n = text(static_cast<uint16_t>(status & kCodeMask), raw, sizeof raw);
    if (n == 0) return {};
    char converted[kTextLimit + 1] = {};
    const uint16_t m = convert(1, raw, n, converted, kTextLimit);
    if (m == 0xFFFF) return {};
    return std::string(converted, m);
}

}  // namespace

int MapClientStatus(uint16_t status, int readFlag) {
    if (status == 0) return kOk;
    const auto asEngine = static_cast<int16_t>(status);
    for (int code : {-3001, -2000, -1054, -1000, -999})
        if (asEngine == code) return code;
    if (status == 1) return 1;
    switch (status & kCodeMask) {
        case 259: return kErrNotFound;
        case 549: case 551: return kErrLocked1013;
        case 582:
            if (readFlag == 1) return kErrLocked1013;
            break;
        case 1281: case 2064: return kErrGeneral;
        default: break;
    }
    std::string text;
    if (status == 0xFFFF)
        text = OwnString(IDS_VR_UNKNOWN_STATUS);
    else if (status == 42)
        text = OwnString(IDS_VR_STATUS_42);
    else
        text = ClientText(status);
    if (text.empty()) {
        char fallback[64];
        std::snprintf(fallback, sizeof fallback, "Unknown Vorlo Status for Error Code %d", status);
        text = fallback;
    }
    MessageBoxA(OwnerWindow(), text.c_str(), OwnString(IDS_VR_CAPTION).c_str(), MB_OK | MB_ICONINFORMATION);
    // The status itself would read as success or end of input to the
    // engine's loops: the failure is told as -1 once the box was shown.
    return kErrGeneral;
}

}  // namespace lqvorlo

// The entry points of the mail component (shared component 5), as the
// program binds them by name. Every entry answers a 16-bit status, 0 for
// success. Messages are the program's mail records (files::MailMessage);
// the component sees them only through these calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace files {
struct MailMessage;
}

namespace mailcomp {

// Statuses beside 0.
inline constexpr uint16_t kStatusFailed = 1;
inline constexpr uint16_t kStatusCancelled = 20;  // the user cancelled a dialog of the component
inline constexpr uint16_t kStatusResolved = 33;   // a recipient's address was resolved (see SendExResult)
inline constexpr uint16_t kStatusNextRecipient = 34;
inline constexpr uint16_t kStatusBadInput = 40;   // a header text holds a line break, or no recipient

// The mail handle mailRegister fills: the mail system's type at byte 8 (1:
// the view may go into the message body).
struct MailHandle {
    uint32_t size;
    uint32_t version;
    uint16_t type;
    uint16_t reserved;
};
static_assert(offsetof(MailHandle, type) == 8);

// The login block (588 bytes, the program's): the user's mail name at byte 20.
inline constexpr size_t kLoginBlockSize = 588;
inline constexpr size_t kLoginNameAt = 20;
inline constexpr size_t kLoginNameSize = 256;

// What mailSendEx hands back with status 33: the resolved address.
struct SendExResult {
    char* address;
};

extern "C" {
using RegisterFn = uint16_t (*)(MailHandle** handle, HWND frame, const char* language);
using UnregisterFn = uint16_t (*)(MailHandle** handle);
using CheckFn = uint16_t (*)(MailHandle* handle);
using ReadFn = uint16_t (*)(MailHandle* handle);
using SendFn = uint16_t (*)(MailHandle* handle, files::MailMessage* message);
using SendExFn = uint16_t (*)(MailHandle* handle, files::MailMessage* message, SendExResult** result);
using SendExFreeFn = uint16_t (*)(SendExResult** result);
using VersionFn = uint16_t (*)();
using LoginFn = uint16_t (*)(MailHandle* handle, uint8_t* loginBlock);
using LogoutFn = uint16_t (*)(MailHandle* handle);
using SendDlgFn = uint16_t (*)(MailHandle* handle, uint8_t* loginBlock, files::MailMessage* defaults,
                               files::MailMessage** result);
using SendDlgFreeFn = uint16_t (*)(MailHandle* handle);
using SetDateFn = uint16_t (*)(files::MailMessage* message);
using ErrorTextFn = uint16_t (*)(char* buffer, int size, MailHandle* handle);
}

}  // namespace mailcomp

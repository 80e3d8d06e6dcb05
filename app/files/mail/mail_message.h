// One message to be mailed: recipients, sender, texts, attachments and the
// routing flags. The same record goes to the mail library, is kept in a
// document's routing information and is stored in Mail steps of macros.
// Its fixed part is stored as a 196-byte image written field by field;
// pointer fields appear in the image only as 1 (present) or 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace files {

// One recipient or sender. The u32 after each text pointer belongs to the
// mail library and is neither copied nor stored.
struct MailAddress {
    uint32_t kind = 0;
    char* displayName = nullptr;
    uint32_t displayNameSpare = 0;
    char* address = nullptr;
    uint32_t addressSpare = 0;
    char* thirdText = nullptr;
    uint32_t thirdTextSpare = 0;
    char* dateText = nullptr;  // at least kMailDateTextSize bytes; the mail library fills it
    uint32_t dateTextSpare = 0;
    uint16_t state = 0;        // per-recipient state of the mail library
    uint8_t stateBytes[6] = {};
};

struct MailAddressList {
    uint32_t present = 0;
    uint16_t count = 0;
    uint16_t current = 0;  // the recipient being handled during routing
    MailAddress* entries = nullptr;
};

struct MailStringList {
    uint32_t present = 0;
    uint16_t count = 0;
    uint16_t reserved = 0;
    char** strings = nullptr;
};

// Offsets in the comments are those of the stored image.
struct MailMessage {
    uint32_t routingStep = 0;           // 0: set while routing to the next recipient
    MailAddressList recipients;         // 4
    MailAddressList sender;             // 16: the logged-in user when empty
    uint32_t reserved28 = 0;
    char* firstText = nullptr;          // 32: stored
    char* secondText = nullptr;         // 36: not stored
    char* thirdText = nullptr;          // 40: not stored
    MailStringList strings;             // 44
    uint32_t bodyFromClipboard = 0;     // 56
    uint32_t attachmentsPresent = 0;    // 60
    uint16_t attachmentCount = 0;       // 64
    uint8_t reserved66[2] = {};
    char** attachmentPaths = nullptr;   // 68
    char** attachmentTexts = nullptr;   // 72
    char** attachmentNames = nullptr;   // 76
    uint32_t routeFlag = 0;             // 80: routes the document on to its next recipient
    uint32_t returnFlag = 0;            // 84: returns to the sender after the last one
    uint32_t reserved88[2] = {};
    MailAddressList furtherRecipients;  // 96
    uint32_t reserved108 = 0;
    uint32_t routingFinished = 0;       // 112: 0 while the routing is unfinished
    uint32_t carried116[4] = {};
    uint32_t dialogPrepared = 0;        // 132
    uint32_t carried136[2] = {};
    uint32_t routeInProgress = 0;       // 144
    uint8_t reserved148[48] = {};
};

inline constexpr uint32_t kMailImageSize = 196;
inline constexpr size_t kMailDateTextSize = 33;

// Statuses beside those of the stream or document-file record.
inline constexpr int kMailOk = 0;
inline constexpr int kMailNoMemory = 1;
inline constexpr int kMailSkipTooLong = 2;
inline constexpr int kMailReadFailed = -1;
inline constexpr int kMailShortWrite = -2;

// Frees every string and array the record owns and clears its pointers and
// counts; null is ignored.
void MailFreeMessage(MailMessage* message);

// Makes `target` an independent copy of `source` (texts cut as the mail
// dialog's buffers are); the target's old contents are freed. Either null:
// nothing happens.
void MailParamsCopy(MailMessage* target, const MailMessage* source);

}  // namespace files

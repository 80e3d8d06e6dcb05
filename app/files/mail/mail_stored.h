// The stored form of a mail record: a u32 size (196, or 0 for no record),
// the record's fixed image, then its lists, first text and attachments,
// each text as a u16 length and its bytes. It is written to a stream (the
// document's ROUTEINFO) or, without one, into the current document-file
// record (a Mail step of a macro).
#pragma once

#include <cstdint>

#include "mail_message.h"
#include "platform/storage.h"

namespace files {

// The bytes MailParamsWrite writes for the record (4 for none).
uint32_t MailParamsSize(const MailMessage* message);

// 0, or the status of the stream (-2 short write) or document record.
int MailParamsWrite(const MailMessage* message, IStream* stream = nullptr);

// Reads a record into a new block (*out; null for a stored size of 0). On
// a failure *out keeps what was read; MailDeleteMessage frees it.
int MailParamsRead(MailMessage** out, IStream* stream = nullptr);

// The older form of Mail steps (files up to 0x800000FF), from the current
// document-file record.
int MailParamsReadOld(MailMessage** out);

// A new empty record (null when out of memory); MailDeleteMessage frees it.
MailMessage* MailNewMessage();

// Frees what the record owns and the record itself.
void MailDeleteMessage(MailMessage* message);

}  // namespace files

// The MACRO and SENDKEY sections of the document file: one record per
// macro (type 15) and per send-keys definition (type 21), their sizes,
// writers and readers, and the section owners that load and save them with
// the document.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "macro_model.h"

namespace macros {

inline constexpr uint16_t kRecMacro = 15;
inline constexpr uint16_t kRecOlderMacro = 14;
inline constexpr uint16_t kRecOldMacro = 12;
inline constexpr uint16_t kRecSendKey = 21;

inline constexpr uint32_t kMacroHeaderSize = 126;
inline constexpr uint32_t kStepHeadSize = 18;
inline constexpr uint32_t kPrintBlockSize = 52;

// Messages of a load: a macro or a send-keys definition that could not be
// read was left out (the argument names it).
inline constexpr int kMsgMacroUnreadable = 33102;
inline constexpr int kMsgSendKeysUnreadable = 33103;

// Status of a step whose type is outside -1 to 32.
inline constexpr int kStepTypeUnknown = 2;

// Stored size of a step (its 18 bytes and its data), of a macro's payload
// (128 and its steps) and of a send-keys payload.
uint32_t MacStepSize(const MacStep& step);
uint32_t MacStepListSize(const Macro30& macro);
uint32_t MacSendKeysSize(const MacSendKeys& keys);

// Writers into the current record of the document file; the first failing
// status.
int MacStepWrite(const MacStep& step);
int MacWriteRecord(const Macro30& macro);
int MacSendKeysWrite(const MacSendKeys& keys);
// Every macro / definition of the document: sectioned, each with its
// directory entry, into the open section; flat, one record after the other.
int MacWriteAll(DocumentRecord* doc, bool sectioned);
int MacSendKeysWriteAll(DocumentRecord* doc, bool sectioned);

// Readers of the current record (its header read) of a file of `version`.
int MacStepRead(MacStep* step, uint32_t version);
// Reads a macro's header and steps; the first failing status. The
// parameter records of Import steps are read into `doc`'s segment.
int MacReadBody(Macro30* macro, uint32_t version, DocumentRecord* doc = nullptr);
int MacSendKeysRead(MacSendKeys* keys);
// Whether the current record still holds n bytes (reads are checked before
// they are made, so that damage is the macro's own to report).
bool MacRecordHas(uint32_t n);
// A stored expression list (a sort, an older find): the current form as it
// stands, older forms converted; null for none.
int MacReadListRecord(ListPtr* out, uint32_t version);

// A record of the MACRO or SENDKEY section as the document reader hands it
// over. A record that cannot be read adds nothing; the load goes on after
// one message naming it (status 0). Records of the versions that kept no
// usable macros are skipped.
int MacReadOwnerRecord(DocumentRecord* doc, uint16_t type, uint32_t payloadLength, uint32_t version);

// Installs both section owners with the document file and the release of
// a document's lists with the document.
void MacInstallSections();
void MacUninstallSections();

}  // namespace macros

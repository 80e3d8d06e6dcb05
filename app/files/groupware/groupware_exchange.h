// A document the program serves to the groupware's document-exchange side
// carries its properties both ways as items of a groupware note: the
// exchange side pushes its exchange block (import), asks for a note with
// the document's items (export) and for the flow entry the user chose.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

struct DocumentRecord;

namespace files {

// The exchange block's copied head: 330 bytes for client version 2, 324
// for other versions; the handles read from it.
inline constexpr size_t kExchangeCopyV2 = 330, kExchangeCopyOther = 324;
inline constexpr size_t kSourceHandleV2 = 308, kNoteHandleV2 = 312;
inline constexpr size_t kSourceHandleOther = 306, kNoteHandleOther = 308;

// Routings of more recipients than this export a count of 0.
inline constexpr int kExchangeRecipientLimit = 499;

// 1 when the client is loaded and started for the exchange (already bound:
// 1), else 0; the client's version is read from entry 0 of its table.
int DocInfoGroupwareBind();
// Ends the client when bound and unloads it (the main frame's destroy).
void DocInfoGroupwareUnbind();
// The client version read when binding (0 while unbound).
int DocInfoGroupwareVersion();

// Takes a pushed exchange block's note items into the document. A block
// shorter than the head the version copies is refused.
void DocInfoImportGroupware(DocumentRecord* document, HGLOBAL block);
// Writes the document's items into a new note of the exchange's source
// (request 1: the 16-byte block returned names it) or into the exchange's
// note (request 0: null returned).
HGLOBAL DocInfoExportGroupware(DocumentRecord* document, int request);
// The value of the flow entry the user chose in the current view (window
// property "VXFlow" of the window its "RARERizo" names) in a 20-byte block;
// the choice is then forgotten. Null without a choice or entry.
HGLOBAL DocInfoFlowData(DocumentRecord* document);

// The view window's flow commands 4650 to 4689 store their entry here.
inline constexpr uint32_t kFlowCommandFirst = 4650, kFlowCommandLast = 4689;
inline constexpr char kFlowProperty[] = "VXFlow";
inline constexpr char kFlowWindowProperty[] = "RARERizo";

}  // namespace files

// Memo values of the groupware driver: the limits of one client transfer and
// the composite text written for a rich-text item shown as a memo.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vorlo_client.h"

namespace lqvorlo {

// Every client transfer of a memo value is cut at this many bytes.
inline constexpr uint32_t kMemoTextLimit = 64000;

// Appends the text (client character set, lines ending in CR LF) as a
// composite item of the document: one paragraph per line in the driver's
// paragraph style. A client status.
// A document link written after the text: the database's identity, the
// view's and the document's universal ids and the comment shown for it.
struct CompositeLink {
    uint8_t database[8];
    uint8_t view[16];
    uint8_t document[16];
    std::string comment;
};
vorlo::Status WriteCompositeText(vorlo::Handle document, const char* name, const std::string& text,
                                 const CompositeLink* link = nullptr);
// Appends the text as a text-list item, one entry per ";"-separated piece.
vorlo::Status AppendTextList(vorlo::Handle document, const char* name, const std::string& text);

struct VorloTable;
// The text room of the table's extra block number `n` (0 is ReadMemo's own
// buffer), kMemoTextLimit + 1 bytes; blocks up to it are chained on when
// the chain is shorter. Null when memory runs out.
char* ExtraTextBlock(VorloTable& t, size_t n);
// Frees the table's whole chain of extra blocks.
void FreeExtraBlocks(VorloTable& t);

}  // namespace lqvorlo

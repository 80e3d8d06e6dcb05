// Listing the stored values of a field into a list box: read in chunks of
// 20, stopping once more than 200 lines were added, with the list's former
// lines put back when the listing fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document_records.h"
#include "platform/win_types.h"

namespace pbx {

inline constexpr uint32_t kValueFillChunk = 20;
inline constexpr int kValueFillLimit = 200;
// The message of the value-list dialog when the listing fails or is cut.
inline constexpr int kValueFillTooManyMessage = 32996;
// The same for the check-box values dialog.
inline constexpr int kButtonValuesListMessage = 32756;

// Reads the distinct values of a field, a chunk at a time.
class ValueChunkReader {
public:
    virtual ~ValueChunkReader() = default;
    // The next values (none left: empty); false when the reading failed.
    virtual bool Next(uint32_t wanted, std::vector<std::string>* values) = 0;
};
// Null when the field cannot list values.
using ValueChunkOpener =
    std::function<std::unique_ptr<ValueChunkReader>(DocumentRecord* doc, uint32_t field, uint32_t valueField)>;
// Replaces the reader of the records' value lists (null puts it back).
void SetValueChunkOpener(ValueChunkOpener opener);

// Fills `list` with the values of `valueField` (for `field`'s list), then
// an empty line, selected, the parent told (item 110, LBN_SELCHANGE). A
// failure or more than 200 lines reports `messageId` with the value field;
// after a failure the former lines are back. The lines added, -1 on failure.
int ValueListFillFromField(HWND list, DocumentRecord* doc, uint32_t field, uint32_t valueField, int messageId);

}  // namespace pbx

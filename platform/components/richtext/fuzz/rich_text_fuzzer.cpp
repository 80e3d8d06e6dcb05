// libFuzzer target over the converter's reader: the first two bytes give the
// head's length, the rest of the input is split into head and body, each
// copied into a block of its exact size so that a read past either is seen.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rich_text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t split = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % (size - 1);
    const std::vector<uint8_t> head(data + 2, data + 2 + split);
    const std::vector<uint8_t> body(data + 2 + split, data + size);
    auto document = rtext::ReadRichText(head.data(), head.size(), body.data(), body.size());
    if (document) (void)document->Text(0, document->Length());
    return 0;
}

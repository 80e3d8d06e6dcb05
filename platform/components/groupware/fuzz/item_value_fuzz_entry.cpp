#include "item_value_fuzz_entry.h"

#include <string_view>
#include <vector>

#include "value_codec.h"

namespace {

vorlo::Status CountRecord(const uint8_t* record, uint16_t, uint32_t length, void* context) {
    // Touch the first and last byte: a record the walk hands on lies inside the value.
    auto* sum = static_cast<size_t*>(context);
    *sum += record[0] + record[length - 1];
    return 0;
}

}  // namespace

int FuzzItemValue(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* value = data + 1;
    const size_t length = size - 1;
    if (data[0] & 1) {
        std::vector<std::string_view> entries;
        if (vorlo::DecodeTextList(value, length, entries))
            for (std::string_view e : entries)
                if (!e.empty()) (void)e.back();
    } else {
        size_t sum = 0;
        vorlo::WalkComposite(value, length, CountRecord, &sum);
    }
    return 0;
}

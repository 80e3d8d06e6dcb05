/*
 * Feeds one byte string to one of five readers and discards what they decode. The first byte
 * modulo 5 makes the choice, so 7 goes to ReadViewFormat and 0, 5 or 10 to WalkComposite. Some
 * results are read back, so that a record or view reaching outside its data is touched here.
 */
#include "item_value_fuzz_entry.h"

#include <string_view>
#include <vector>

#include "value_codec.h"
#include "view_design.h"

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
    // For a one-byte input this points just past the data and length is 0, so the readers also
    // meet empty values.
    const uint8_t* value = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 5) {
        case 1: {
            std::vector<std::string_view> entries;
            if (vorlo::DecodeTextList(value, length, entries))
                for (std::string_view e : entries)
                    if (!e.empty()) (void)e.back();
            break;
        }
        case 2: {
            std::vector<vorlo::ViewColumn> columns;
            if (vorlo::ReadViewFormat(value, length, columns) == 0)
                for (const vorlo::ViewColumn& c : columns) (void)c.item.size();
            break;
        }
        case 3: {
            std::vector<vorlo::SortColumn> sorts;
            vorlo::ReadCollation(value, length, sorts);
            break;
        }
        case 4: {
            std::vector<vorlo::SelectTerm> terms;
            vorlo::ReadSelection(std::string_view(reinterpret_cast<const char*>(value), length), terms);
            break;
        }
        default: {
            size_t sum = 0;
            vorlo::WalkComposite(value, length, CountRecord, &sum);
        }
    }
    return 0;
}

/*
 * Adds up numeric view columns in one pass over the entries, relying on view order: a stack holds
 * the categories open above the current entry, and a document's numbers go into each of them and
 * into the overall sums. When an entry's level shows that a category has ended, its sums are
 * appended to its item table. The closing total entry is added only after the pass, so indices and
 * references into the entry list hold while it runs.
 */
#include "collection_totals.h"

#include <cstring>
#include <optional>

#include "byte_order.h"
#include "client_entries.h"
#include "value_codec.h"

namespace vorlo {
namespace {

// Appends one number under `name` to an item table (as entry 76 reads it).
void AppendNumber(std::vector<uint8_t>& table, const std::string& name, double value) {
    // Layout: total length, item count, one pair of lengths per item, then names and values in the
    // same order. The table must already hold its four-byte header. Adding "Qty" to an empty table
    // gives 4 + 4 + 3 + 10 = 21 bytes and count 1.
    const size_t count = bytes::Get16(table.data() + 2);
    const size_t valueLength = 2 + 8;
    // The total length is a 16-bit field, so a number that would push the table past 65535 bytes
    // is left out and the table stays as it was.
    if (table.size() + 4 + name.size() + valueLength > 0xFFFF) return;
    uint8_t lengths[4];
    bytes::Put16(lengths, static_cast<uint32_t>(name.size()));
    bytes::Put16(lengths + 2, static_cast<uint32_t>(valueLength));
    // The new pair goes behind the existing pairs, which moves the names and values back by four
    // bytes; the name and value then go at the very end, keeping both orders equal.
    table.insert(table.begin() + static_cast<std::ptrdiff_t>(4 + 4 * count), lengths, lengths + 4);
    table.insert(table.end(), name.begin(), name.end());
    uint8_t typed[10];
    bytes::Put16(typed, kTypeNumber);
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    bytes::Put64(typed + 2, bits);
    table.insert(table.end(), typed, typed + 10);
    bytes::Put16(table.data(), static_cast<uint32_t>(table.size()));
    bytes::Put16(table.data() + 2, static_cast<uint32_t>(count + 1));
}

std::optional<double> NumberIn(const std::vector<uint8_t>& summary, const std::string& item) {
    const uint8_t* value = nullptr;
    uint16_t type = 0, length = 0;
    if (summary.empty() || ClientSummaryValue(summary.data(), item.c_str(), &value, &type, &length) != kStatusOk)
        return std::nullopt;
    // Texts, times and lists count as no number, so such a document is skipped and not added as
    // zero.
    if (type != kTypeNumber || length < 8) return std::nullopt;
    const uint64_t bits = bytes::Get64(value);
    double v = 0;
    std::memcpy(&v, &bits, 8);
    return v;
}

// `seen` tells a sum of zero from no numbers at all: 5 and -5 write a 0, while a column without
// numbers gets no item.
struct Sums {
    std::vector<double> values;
    std::vector<bool> seen;
    explicit Sums(size_t n) : values(n, 0), seen(n, false) {}
};

}  // namespace

std::vector<std::string> ReadTotals(const StoredItem& item) {
    std::vector<std::string> out;
    std::vector<std::string_view> entries;
    if (item.type != kTypeTextList || !DecodeTextList(item.value.data(), item.value.size(), entries)) return out;
    for (std::string_view e : entries) out.emplace_back(e);
    return out;
}

void AddColumnTotals(const ViewDesign& design, const std::vector<std::string>& totals,
                     std::vector<CollectionEntry>& entries, std::vector<int>& roots) {
    std::vector<size_t> totalled;
    for (size_t k = 0; k < design.columns.size() && k < totals.size(); ++k)
        if (totals[k] == "1" || totals[k] == "2") totalled.push_back(k);
    if (totalled.empty() || entries.empty()) return;
    // The categories open above the entry being read, each with its sums.
    std::vector<std::pair<int, Sums>> open;
    Sums all(totalled.size());
    // Leaves `level` categories open. With categories of levels 0 and 1 open, a document at level
    // 2 closes none, and a category at level 1 closes the inner one.
    auto close = [&](size_t level) {
        while (open.size() > level) {
            auto& [index, sums] = open.back();
            for (size_t i = 0; i < totalled.size(); ++i)
                if (sums.seen[i])
                    AppendNumber(entries[static_cast<size_t>(index)].summary, design.columns[totalled[i]].item,
                                 sums.values[i]);
            open.pop_back();
        }
    };
    for (size_t e = 0; e < entries.size(); ++e) {
        const CollectionEntry& entry = entries[e];
        close(entry.level);
        if (entry.id & kCategoryBit) {
            open.emplace_back(static_cast<int>(e), Sums(totalled.size()));
            continue;
        }
        for (size_t i = 0; i < totalled.size(); ++i) {
            const std::optional<double> v = NumberIn(entry.summary, design.columns[totalled[i]].item);
            if (!v) continue;
            // Outer categories receive the number directly, so closing an inner one has nothing to
            // pass upwards.
            for (auto& [index, sums] : open) {
                sums.values[i] += *v;
                sums.seen[i] = true;
            }
            all.values[i] += *v;
            all.seen[i] = true;
        }
    }
    // No later entry follows to close the last categories.
    close(0);
    CollectionEntry total;
    total.id = kTotalBit;
    total.summary = {4, 0, 0, 0};
    for (size_t i = 0; i < totalled.size(); ++i)
        if (all.seen[i]) AppendNumber(total.summary, design.columns[totalled[i]].item, all.values[i]);
    // Numbered one past the existing top-level entries: after three roots it becomes 4.
    total.numbers[0] = static_cast<uint32_t>(roots.size() + 1);
    roots.push_back(static_cast<int>(entries.size()));
    entries.push_back(std::move(total));
}

}  // namespace vorlo

/*
 * Finds which documents of a view are responses and groups them by parent. ReferencedParent reads
 * one document's parent, IndexResponses takes these in view order and files each document's
 * position, and ResponsesTo looks a parent up.
 */
#include "response_levels.h"

#include <algorithm>

#include "byte_order.h"
#include "platform/vorlo_client.h"

namespace vorlo {

std::optional<Unid> ReferencedParent(const StoredItem* ref) {
    // A note-reference list: u16 count, then the ids.
    if (!ref || ref->type != kTypeNoteRefList || ref->value.size() < 2 + 16) return std::nullopt;
    const size_t count = bytes::Get16(ref->value.data());
    // The whole list must be there although only the first id is used: a count of 2 needs 34
    // bytes.
    if (count == 0 || ref->value.size() < 2 + 16 * count) return std::nullopt;
    Unid parent;
    std::copy_n(ref->value.begin() + 2, 16, parent.begin());
    return parent;
}

const std::vector<size_t>* ResponseIndex::ResponsesTo(const uint8_t unid[16]) const {
    Unid key;
    std::copy_n(unid, 16, key.begin());
    const auto it = byParent.find(key);
    // The pointer is into the index and must not outlive it.
    return it == byParent.end() ? nullptr : &it->second;
}

ResponseIndex IndexResponses(const std::vector<std::optional<Unid>>& parents) {
    ResponseIndex index;
    index.isResponse.assign(parents.size(), false);
    for (size_t i = 0; i < parents.size(); ++i) {
        if (!parents[i]) continue;
        index.isResponse[i] = true;
        index.byParent[*parents[i]].push_back(i);
    }
    return index;
}

}  // namespace vorlo

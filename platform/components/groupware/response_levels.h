// Response documents in a view: a document whose "$REF" names another
// document's universal id is shown one level below that document, and only
// where that document is shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "store.h"

namespace vorlo {

using Unid = std::array<uint8_t, 16>;

// Positions hold 32 numbers: no entry goes below level 31.
inline constexpr uint16_t kDeepestLevel = 31;

// The parent a "$REF" item names (its first universal id); nothing for a
// missing item, another type or a damaged list.
std::optional<Unid> ReferencedParent(const StoredItem* ref);

// The responses among a view's documents, by the parent they name; each list
// keeps the documents' own order.
struct ResponseIndex {
    std::map<Unid, std::vector<size_t>> byParent;
    std::vector<bool> isResponse;

    const std::vector<size_t>* ResponsesTo(const uint8_t unid[16]) const;
};
ResponseIndex IndexResponses(const std::vector<std::optional<Unid>>& parents);

}  // namespace vorlo

// A view's collection: the documents its selection picks, in the order of
// its sort columns, with a category entry above each group of a grouping
// column. Entries are kept in view order (each entry before its children)
// and found again by their positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vorlo_client.h"
#include "store.h"
#include "view_design.h"

namespace vorlo {

// Whether a note's items satisfy the selection terms.
bool SelectionHolds(const StoredNote& note, const std::vector<SelectTerm>& terms);
// An item table (as entry 76 reads it) of the note's items that fit.
std::vector<uint8_t> NoteSummary(const StoredNote& note);

// A value of a sort column, ordered: missing, numbers, times, texts.
struct SortValue {
    int kind = 0;  // 0 missing, 1 number, 2 time, 3 text
    double number = 0;
    uint64_t time = 0;
    std::string text;
};
SortValue SortValueOf(uint16_t type, const uint8_t* value, size_t length);
// -1, 0 or 1; texts without regard to case, as prefixes when asked.
int CompareSortValues(const SortValue& a, const SortValue& b, bool prefix = false);

struct CollectionEntry {
    uint32_t id = 0;
    uint8_t unid[16] = {};
    uint16_t noteClass = kClassDocument;
    uint16_t level = 0;
    uint32_t numbers[32] = {};
    int parent = -1;
    std::vector<int> children;
    std::vector<uint8_t> summary;  // item table of the entry's column values
    std::vector<SortValue> keys;   // sort-column values (documents only)
};

class Collection {
public:
    Status Build(const Store& views, const Store& data, uint32_t viewId);
    // The design notes of the store, in id order.
    Status BuildDesign(const Store& store);

    // The entry a position names; -1 when none, -2 for "before the first".
    int Find(const CollectionPosition& position) const;
    // The entry reached by one move, or -1.
    int Move(int from, uint16_t navigation) const;
    void PositionOf(int entry, CollectionPosition& position) const;

    const std::vector<CollectionEntry>& entries() const { return entries_; }
    const ViewDesign& design() const { return design_; }
    const std::vector<int>& roots() const { return roots_; }

private:
    const std::vector<int>& PeersOf(int entry) const;
    ViewDesign design_;
    std::vector<CollectionEntry> entries_;
    std::vector<int> roots_;
};

}  // namespace vorlo

/*
 * Moves positions along a grid axis, either over the items of a list part or over the records of a
 * found set with the summary rows between them. Both forms keep a running index and state bits in
 * flags; the list form pairs them with a list iterator, the record form with its own copy of the
 * row, and it can also stand on an index alone. Skipping and the last-entry test are built on
 * single steps where the source offers nothing better, with copies used to look ahead. An index
 * taken from an estimate carries kPosEstimate until an exact one replaces it.
 */
#include "grid_pos.h"

#include <cstdint>
#include <memory>

#include "grid_parts.h"

namespace grid {

// ---- Common --------------------------------------------------------------------

uint16_t VPos::Kind() const { return owner_ ? owner_->TypeCode() : 0; }

// A position that already belongs to the part is copied with its place; for a different part a
// fresh one of the matching form is made. Null comes back for no part and for a part of neither
// kind, so callers must test the result.
std::unique_ptr<VPos> VPos::MakePosition(GridPart* part) const {
    if (!part) return nullptr;
    const uint16_t code = part->TypeCode();
    if (IsKind(code) && owner_ == part) return Clone();
    if (code == kCodeListPart) return std::make_unique<ListPos>(static_cast<GridListPart*>(part));
    if (code == kCodeRecordPart) return std::make_unique<RecordPos>(static_cast<GridRecordPart*>(part));
    return nullptr;
}

// The step that runs off the last entry is taken but not counted. From the first of three list
// items, SkipForward(5) returns 2 and leaves the position at the end.
uint32_t VPos::SkipForward(uint32_t n) {
    uint32_t steps = 0;
    while (steps < n && !AtEnd()) {
        Next();
        if (AtEnd()) break;
        ++steps;
    }
    return steps;
}

uint32_t VPos::SkipBack(uint32_t n) {
    uint32_t steps = 0;
    while (steps < n && !AtStart()) {
        const uint32_t before = index;
        Prev();
        // A list position gets its start bit only from a Prev that finds it already on the first
        // item, and that call is not counted. Testing the index alone would not do: stepping back
        // from the end onto the last item also leaves the index unchanged, yet it is a real step.
        if (index == before && AtStart()) break;
        ++steps;
    }
    return steps;
}

bool VPos::IsLast() const {
    if (AtEnd()) return false;
    // The look-ahead runs on a copy, so asking the question never moves this position.
    std::unique_ptr<VPos> probe = Clone();
    probe->Next();
    return probe->AtEnd();
}

// ---- List position -------------------------------------------------------------

ListPos::ListPos(GridListPart* owner) : VPos(owner) {}

GridListPart* ListPos::ListOwner() const { return static_cast<GridListPart*>(owner_); }

VPos* ListPos::Assign(const VPos& other) {
    if (!other.IsKind(kCodeListPart)) return nullptr;
    const auto& o = static_cast<const ListPos&>(other);
    // The iterator belongs to the list of the other's owner, so owner and node have to be taken
    // over together.
    owner_ = o.owner_;
    flags = o.flags;
    index = o.index;
    hasNode = o.hasNode;
    node = o.node;
    return this;
}

// Rebuilds the index from the node by walking from the front, so a node on the third item gives 2.
// The node must still be in the list; a position without one is put on the first item.
void ListPos::Recount() {
    GridListPart* part = ListOwner();
    if (!hasNode) {
        hasNode = !part->items.empty();
        node = part->items.begin();
    }
    index = 0;
    for (auto it = part->items.begin(); hasNode && it != node && it != part->items.end(); ++it) ++index;
    // The bits are only cleared here, never set: an index of 0 leaves kPosAtStart as it was.
    if (index != 0) flags &= static_cast<uint16_t>(~kPosAtStart);
    if (hasNode && node != part->items.end()) flags &= static_cast<uint16_t>(~kPosAtEnd);
}

void ListPos::Next() {
    GridListPart* part = ListOwner();
    if (part->IsEmpty(0) || (flags & kPosAtEnd)) return;
    flags &= static_cast<uint16_t>(~kPosAtStart);
    // A position without a node counts as standing on the first item, so the step below takes it
    // to the second, index 1.
    if (!hasNode) {
        node = part->items.begin();
        hasNode = true;
    }
    ++node;
    if (node == part->items.end()) {
        flags |= kPosAtEnd;
        hasNode = false;
        // The end keeps the index of the last item: with three items it is 2, the same value Prev
        // gives when it returns from the end to that item.
        index = part->Count() - 1;
    } else {
        ++index;
    }
}

void ListPos::Prev() {
    GridListPart* part = ListOwner();
    if (part->IsEmpty(0)) return;
    if (flags & kPosAtEnd) {
        flags &= static_cast<uint16_t>(~kPosAtEnd);
        node = std::prev(part->items.end());
        hasNode = true;
        index = part->Count() - 1;
        return;
    }
    // On the first item nothing moves and only the start bit is raised. Arriving there from the
    // second item does not raise it; that takes one more Prev.
    if (!hasNode || node == part->items.begin()) {
        flags |= kPosAtStart;
        index = 0;
        return;
    }
    --node;
    --index;
}

void ListPos::GoFirst() {
    GridListPart* part = ListOwner();
    index = 0;
    hasNode = !part->items.empty();
    node = part->items.begin();
    // An empty list is at its start and at its end at once, so loops in either direction stop
    // straight away.
    flags = static_cast<uint16_t>(kPosAtStart | (part->items.empty() ? kPosAtEnd : 0));
}

void ListPos::GoLast() {
    GridListPart* part = ListOwner();
    // All bits go, even when the only item is also the first. AtFirst therefore looks at the node
    // and not at kPosAtStart.
    flags = 0;
    if (part->items.empty()) {
        index = 0;
        hasNode = false;
        return;
    }
    hasNode = true;
    node = std::prev(part->items.end());
    index = part->Count() - 1;
}

// A newly built position has no node and so reports the end until GoFirst, GoLast or Recount
// places it; SkipForward returns 0 from there.
bool ListPos::AtEnd() const { return !hasNode || ListOwner()->IsEmpty(0) || (flags & kPosAtEnd); }

bool ListPos::AtFirst() const {
    GridListPart* part = ListOwner();
    return part->items.empty() || (!(flags & kPosAtEnd) && hasNode && node == part->items.begin());
}

// ---- Record position -----------------------------------------------------------

RecordPos::RecordPos(GridRecordPart* owner) : VPos(owner) { flags = kPosAtStart; }

// The row and summary row are copied in depth, because the source writes its moves into the row it
// is given and a probe must not disturb the original. value16 starts at 0 in a copy, while Assign
// carries it over.
RecordPos::RecordPos(const RecordPos& o)
    : VPos(o), value16(0), recordIndex(o.recordIndex), summaryPart(o.summaryPart) {
    if (o.row) row = std::make_unique<GridRow>(*o.row);
    if (o.summaryRow) summaryRow = std::make_unique<GridSummaryRow>(*o.summaryRow);
}

GridRecordPart* RecordPos::RecordOwner() const { return static_cast<GridRecordPart*>(owner_); }
GridRecordSource* RecordPos::Source() const { return RecordOwner() ? RecordOwner()->source : nullptr; }

void RecordPos::RebuildSummaryRow(bool had) {
    summaryRow.reset();
    // Built from this position's own row and summaryPart, so both must be in place before the
    // call.
    if (had && row) summaryRow = std::make_unique<GridSummaryRow>(GridSummaryRow{summaryPart, *row});
}

VPos* RecordPos::Assign(const VPos& other) {
    if (other.Kind() != Kind()) return nullptr;
    const auto* o = dynamic_cast<const RecordPos*>(&other);
    if (!o) return nullptr;
    owner_ = o->owner_;
    flags = o->flags;
    index = o->index;
    recordIndex = o->recordIndex;
    summaryPart = o->summaryPart;
    value16 = o->value16;
    if (o->row) row = std::make_unique<GridRow>(*o->row);
    else row.reset();
    RebuildSummaryRow(o->summaryRow != nullptr);
    return this;
}

void RecordPos::SetRow(const GridRow* r) {
    if (r) row = std::make_unique<GridRow>(*r);
    else row.reset();
    if (r) {
        GridRecordSource* src = Source();
        const int32_t current = src ? src->CurrentRecordNumber() : -1;
        // Record numbers start at 1, so current record 5 gives index 4. Without a number the
        // middle of the estimate is taken, 50 for an estimate of 100, and marked as a guess.
        if (current > 0) {
            index = recordIndex = static_cast<uint32_t>(current - 1);
            flags &= static_cast<uint16_t>(~kPosEstimate);
        } else {
            index = recordIndex = RecordOwner()->estimate / 2;
            flags |= kPosEstimate;
        }
    }
    flags &= static_cast<uint16_t>(~(kPosAtStart | kPosAtEnd));
    // An index of 0 proves the start only when it is exact; half of an estimate of 1 is 0 too.
    if (r && index == 0 && !(flags & kPosEstimate)) flags |= kPosAtStart;
}

// Goes first through the summary rows that follow the current record, then to the next record. The
// index counts both kinds of entry and recordIndex only records: a record at index 4 with two
// summary rows has them at 5 and 6, and the next record is 7. The result tells whether a step was
// made; marking the end is left to Next.
bool RecordPos::StepForward() {
    GridRecordPart* part = RecordOwner();
    GridRecordSource* src = Source();
    const size_t parts = part->summaryMaps.size();
    if (row && src) {
        // From a record the search begins at part 0, from a summary row at the part after it, so
        // each boundary is visited once and in rising order.
        const size_t from = summaryRow ? summaryPart + 1u : 0u;
        for (size_t p = from; p < parts; ++p) {
            if (src->IsGroupBoundary(*row, part->summaryMaps[p])) {
                summaryPart = static_cast<uint16_t>(p);
                summaryRow = std::make_unique<GridSummaryRow>(GridSummaryRow{summaryPart, *row});
                ++index;
                return true;
            }
        }
    }
    bool moved = false;
    if (!row && (flags & kPosAtStart) && src) {
        // Read into a local row, so a failed MoveFirst leaves the position without a row, as it
        // was.
        GridRow first;
        if (src->MoveFirst(&first)) {
            // The first record: the index stays 0.
            row = std::make_unique<GridRow>(first);
            summaryPart = 0;
            summaryRow.reset();
            return true;
        }
        return false;
    }
    if (row && src) {
        // A record out of sort order reports a step although row and index stay put, which keeps
        // Next from marking the end.
        if ((flags & kPosSorted) && src->CompareSortOrder(*row) == -1) return true;
        if (src->MoveNext(row.get())) moved = true;
    } else if (!(flags & kPosSetEnd)) {
        moved = true;
    }
    if (moved) {
        ++recordIndex;
        summaryPart = 0;
        summaryRow.reset();
        ++index;
    }
    return moved;
}

bool RecordPos::StepBack() {
    GridRecordPart* part = RecordOwner();
    GridRecordSource* src = Source();
    if (row && src) {
        // Only summary parts below the present one lie between it and its record, so the search
        // runs down from there.
        const int from = static_cast<int>(summaryPart) - 1;
        if (summaryRow) {
            for (int p = from; p >= 0; --p) {
                if (src->IsGroupBoundary(*row, part->summaryMaps[static_cast<size_t>(p)])) {
                    summaryPart = static_cast<uint16_t>(p);
                    summaryRow = std::make_unique<GridSummaryRow>(GridSummaryRow{summaryPart, *row});
                    --index;
                    return true;
                }
            }
            // Back onto the record the summary rows follow.
            summaryPart = 0;
            summaryRow.reset();
            --index;
            return true;
        }
    }
    // An estimated 0 does not prove that nothing comes before. Without raising it to 1, the
    // recordIndex test below would refuse to ask the source.
    if (recordIndex == 0 && (flags & kPosEstimate)) index = recordIndex = 1;
    summaryPart = 0;
    summaryRow.reset();
    bool moved = false;
    if ((flags & kPosSetEnd) && !row && src) {
        GridRow last;
        if (src->MoveLast(&last)) {
            row = std::make_unique<GridRow>(last);
            moved = true;
        }
    } else if (row && src) {
        if ((flags & kPosSorted) && src->CompareSortOrder(*row) == -1) return true;
        // The move is tried on a copy, so a failed MovePrev cannot spoil the current row.
        GridRow prev = *row;
        if (recordIndex > 0 && src->MovePrev(&prev)) {
            *row = prev;
            --recordIndex;
            moved = true;
            // Land on the last summary row that follows the previous record.
            for (int p = static_cast<int>(part->summaryMaps.size()) - 1; p >= 0; --p) {
                // StepForward visits the parts upwards, so the entry just behind the next record
                // is the highest part with a boundary.
                if (src->IsGroupBoundary(*row, part->summaryMaps[static_cast<size_t>(p)])) {
                    summaryPart = static_cast<uint16_t>(p);
                    summaryRow = std::make_unique<GridSummaryRow>(GridSummaryRow{summaryPart, *row});
                    break;
                }
            }
        }
    } else if (recordIndex > 0) {
        --recordIndex;
        moved = true;
    }
    // The index is unsigned and would wrap round below 0.
    if (moved && index > 0) --index;
    return moved;
}

// Turns the pending end, kPosSetEnd, into a reached one; row and index stay as they are.
void RecordPos::ToEnd() {
    flags &= static_cast<uint16_t>(~kPosSetEnd);
    flags |= kPosAtEnd;
}

void RecordPos::Next() {
    GridRecordPart* part = RecordOwner();
    GridRecordSource* src = Source();
    // Once the count is known, a pending end is dropped if entries still follow. With a count of
    // 10, index 5 goes on stepping, while index 9 gives 10 < 10 and runs to the end.
    if ((flags & kPosSetEnd) && index + 1 < part->estimate && part->CountIsKnown())
        flags &= static_cast<uint16_t>(~kPosSetEnd);
    if ((row && src && src->IsEmptyRecord(*row)) || (flags & kPosSetEnd)) {
        ToEnd();
        return;
    }
    if (StepForward()) flags &= static_cast<uint16_t>(~kPosAtStart);
    else ToEnd();
}

void RecordPos::Prev() {
    if (flags & kPosAtStart) return;
    StepBack();
    flags &= static_cast<uint16_t>(~(kPosAtEnd | kPosSetEnd));
    // Whether this is now the first entry is found by trying one more step back on a copy. If that
    // fails the place is certain, so even an estimated index becomes an exact 0.
    RecordPos probe(*this);
    if (!probe.StepBack()) {
        index = recordIndex = 0;
        flags &= static_cast<uint16_t>(~kPosEstimate);
        flags |= kPosAtStart;
    }
}

// With a row the source skips whole records, so summary rows are not counted and the position
// always lands on a record. If 10 are asked for and 4 remain, the result is 4 and kPosSetEnd sends
// the following Next to the end.
uint32_t RecordPos::SkipForward(uint32_t n) {
    GridRecordSource* src = Source();
    if (!row || !src) return VPos::SkipForward(n);
    const int32_t skipped = src->Skip(row.get(), static_cast<int32_t>(n));
    const uint32_t k = skipped > 0 ? static_cast<uint32_t>(skipped) : 0;
    index += k;
    recordIndex += k;
    summaryRow.reset();
    summaryPart = 0;
    RecordOwner()->NotePosition(*this);
    if (k < n) flags |= kPosSetEnd;
    if (k) flags &= static_cast<uint16_t>(~kPosAtStart);
    return k;
}

uint32_t RecordPos::SkipBack(uint32_t n) {
    GridRecordSource* src = Source();
    if (!row || !src) return VPos::SkipBack(n);
    // The source counts backwards in negative numbers: for n = 5 it may answer -3, which becomes
    // 3.
    const int32_t skipped = -src->Skip(row.get(), -static_cast<int32_t>(n));
    const uint32_t k = skipped > 0 ? static_cast<uint32_t>(skipped) : 0;
    // An estimated index can be smaller than the number of records skipped, so it stops at 0 and
    // does not wrap.
    index = index >= k ? index - k : 0;
    recordIndex = recordIndex >= k ? recordIndex - k : 0;
    summaryRow.reset();
    summaryPart = 0;
    RecordOwner()->NotePosition(*this);
    if (k < n) {
        flags |= kPosAtStart;
    } else {
        // The full count was skipped, which leaves open whether this is the first record; a step
        // back on a copy decides it.
        RecordPos probe(*this);
        if (!probe.StepBack()) flags |= kPosAtStart;
    }
    if (flags & kPosAtStart) {
        index = recordIndex = 0;
        flags &= static_cast<uint16_t>(~kPosEstimate);
    }
    if (k) flags &= static_cast<uint16_t>(~(kPosAtEnd | kPosSetEnd));
    return k;
}

// A position without a row stays without one here; the start bit makes StepForward fetch the first
// record later.
void RecordPos::GoFirst() {
    GridRecordSource* src = Source();
    if (row && src) {
        GridRow first;
        if (src->MoveFirst(&first)) *row = first;
    }
    index = recordIndex = 0;
    summaryPart = 0;
    summaryRow.reset();
    flags &= static_cast<uint16_t>(~(kPosAtEnd | kPosSetEnd));
    flags |= kPosAtStart;
}

// Drops the row and stands on the count alone: an estimate of 10 gives index 9. kPosSetEnd then
// makes StepBack fetch the last record through MoveLast. Only a position on an empty record keeps
// its row, at index 0.
void RecordPos::GoLast() {
    GridRecordPart* part = RecordOwner();
    GridRecordSource* src = Source();
    flags &= static_cast<uint16_t>(~(kPosAtStart | kPosAtEnd));
    if (row && src && src->IsEmptyRecord(*row)) {
        index = recordIndex = 0;
    } else {
        // Must be asked before the row is dropped. A position on the new row lies one past the
        // counted records, so its index goes up by one.
        const bool onNew = row && src && src->IsNewRow(*row);
        row.reset();
        index = part->estimate > 0 ? part->estimate - 1 : 0;
        if (part->CountIsKnown()) flags &= static_cast<uint16_t>(~kPosEstimate);
        else flags |= kPosEstimate;
        if (onNew) ++index;
        recordIndex = index;
    }
    if (!part->CountIsKnown()) part->NotePosition(*this);
    if (index == 0) flags |= kPosAtStart;
    flags |= kPosSetEnd;
    summaryPart = 0;
    summaryRow.reset();
}

// Exact positions are compared by index; otherwise the source compares the rows. This can write to
// both positions, even though the other is passed as const: when just one is exact, the estimated
// one takes its index from it, 7 and a d of 1 giving 8, and loses its estimate mark.
int32_t RecordPos::Compare(const VPos& otherBase) {
    auto* other = const_cast<RecordPos*>(dynamic_cast<const RecordPos*>(&otherBase));
    if (!other) return static_cast<int32_t>(index) - static_cast<int32_t>(otherBase.index);
    if (!(flags & kPosEstimate) && !(other->flags & kPosEstimate))
        return static_cast<int32_t>(index) - static_cast<int32_t>(other->index);
    GridRecordSource* src = Source();
    // Without two rows and a source there is nothing to compare, and -1 is the answer then too.
    if (!row || !other->row || !src) return -1;
    RecordPos* later = index >= other->index ? this : other;
    RecordPos* earlier = later == this ? other : this;
    int32_t d = src->CompareMain(*later->row, *earlier->row);
    // The indexes may have guessed the order wrongly, so the rows are tried the other way round
    // before giving up.
    if (d == -1) {
        std::swap(later, earlier);
        d = src->CompareMain(*later->row, *earlier->row);
        if (d == -1) return -1;
    }
    const bool laterEstimated = later->flags & kPosEstimate;
    const bool earlierEstimated = earlier->flags & kPosEstimate;
    if (!earlierEstimated && laterEstimated) {
        if (d == 0) later->flags = earlier->flags;
        later->index = later->recordIndex = earlier->index + static_cast<uint32_t>(d);
        later->flags &= static_cast<uint16_t>(~kPosEstimate);
    } else if (earlierEstimated && !laterEstimated) {
        if (d == 0) earlier->flags = later->flags;
        earlier->index = earlier->recordIndex = later->index - static_cast<uint32_t>(d);
        earlier->flags &= static_cast<uint16_t>(~kPosEstimate);
    }
    // d is measured from the earlier to the later position, so its sign turns when this one is the
    // earlier.
    return later == this ? d : -d;
}

// Does not go through Compare, so neither position is changed. If an index is estimated and a row
// is missing, the answer is false.
bool RecordPos::Equal(const VPos& otherBase) {
    const auto* other = dynamic_cast<const RecordPos*>(&otherBase);
    if (!other) return false;
    if (!(flags & kPosEstimate) && !(other->flags & kPosEstimate)) return index == other->index;
    GridRecordSource* src = Source();
    if (row && other->row && src) return src->RowsEqual(*row, *other->row);
    return false;
}

// Compares only the kind of entry, not the record: two positions on plain records match wherever
// they stand.
bool RecordPos::SameEntry(const VPos& otherBase) const {
    const auto* other = dynamic_cast<const RecordPos*>(&otherBase);
    if (!other) return false;
    if (!summaryRow && !other->summaryRow) return true;
    return summaryRow && other->summaryRow && summaryPart == other->summaryPart;
}

}  // namespace grid

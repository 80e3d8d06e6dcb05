/*
 * Implements the common base of a grid's axis parts, the list part that owns its items, and the
 * record part that shows a found set's rows through one shared row item. Callers walk a part with
 * positions: First, Last and the list's insert and search methods answer a position the part
 * itself holds, so a later call moves it and a lasting copy must be cloned. Status codes run
 * through reading and writing, where 0 means success and the first failure stops the work. Reading
 * must take the fields in the order writing put them. The record part refines its estimated row
 * count as positions are looked up.
 */
#include "grid_parts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "archive.h"
#include "doc_file.h"
#include "screen_units.h"

namespace grid {

namespace {

uint32_t FormatVersion() { return DocContext().fileVersion; }

}  // namespace

void SetRaisedHeading(CellFormat& heading) {
    heading.fillColour = kButtonFace;
    heading.borders[0].colour = heading.borders[1].colour = 0xFFFFFF;
    heading.borders[2].colour = heading.borders[3].colour = kPaletteGrey;
}

// ---- Position pair -------------------------------------------------------------

PositionPair::PositionPair(const PositionPair& o) {
    if (o.start) start = o.start->Clone();
    if (o.end) end = o.end->Clone();
}

// A null start drops both ends whatever the end is, while a null end alone drops just the end.
// When Assign answers null, the held position cannot take the new value and a clone replaces it.
void PositionPair::Set(const VPos* s, const VPos* e) {
    if (!s) {
        start.reset();
        end.reset();
        return;
    }
    auto put = [](std::unique_ptr<VPos>& held, const VPos* from) {
        if (!from) held.reset();
        else if (!held || !held->Assign(*from)) held = from->Clone();
    };
    put(start, s);
    put(end, e);
}

// ---- Part ----------------------------------------------------------------------

GridPart::GridPart() : headingFormat(true), bodyFormat(false) {}

// The selection and the saved position stay empty in the copy, because they are positions made for
// the other part.
GridPart::GridPart(const GridPart& o)
    : GridPartBase(o), headingFormat(o.headingFormat), bodyFormat(o.bodyFormat), partFlags(o.partFlags) {}

void GridPart::SetExtent(VPos& position, int32_t twips) {
    GridItem* item = ItemAt(position);
    if (!item) return;
    // Walk the items up to the position so that a negative extent can flow
    // back onto the ones before it.
    std::vector<GridItem*> before;
    {
        // A position of its own does the walking, so the caller's position stays where it is.
        std::unique_ptr<VPos> walk = position.MakePosition(this);
        walk->GoFirst();
        for (uint32_t i = 0; i < position.index && !walk->AtEnd(); ++i) {
            if (GridItem* it = ItemAt(*walk)) before.push_back(it);
            walk->Next();
        }
    }
    int32_t extent = twips;
    item->flags |= kItemExplicitExtent;
    if (extent >= 0) {
        item->SetExtent(static_cast<uint32_t>(extent));
    } else {
        item->SetExtent(0);
        // Each earlier entry absorbs what it can, nearest first. With entries of 100 and 50 before
        // this one and twips of -70, the 50 becomes 0 and leaves -20, then the 100 becomes 80 and
        // the loop stops. A remainder beyond the first entry is dropped.
        for (auto it = before.rbegin(); it != before.rend() && extent < 0; ++it) {
            extent += static_cast<int32_t>((*it)->Extent());
            (*it)->SetExtent(static_cast<uint32_t>(std::max(extent, 0)));
            (*it)->flags |= kItemExplicitExtent;
        }
    }
    // The whole selected range takes the same extent, and a negative request gives 0 here,
    // overriding what was set above for entries inside the range.
    if (InSelection(&position)) {
        std::unique_ptr<VPos> walk = selection.start->Clone();
        const uint32_t width = static_cast<uint32_t>(std::max(twips, 0));
        // The guard bounds the walk in case the selection's end is never met.
        for (int guard = 0; guard < 100000 && !walk->AtEnd(); ++guard) {
            if (GridItem* it = ItemAt(*walk)) {
                it->SetExtent(width);
                it->flags |= kItemExplicitExtent;
            }
            if (walk->Equal(*selection.end)) break;
            walk->Next();
        }
    }
}

// Without a position, the question is whether the whole part is selected, which means that the
// selection runs exactly from the first entry to the last.
bool GridPart::InSelection(VPos* position) {
    if (selection.Empty() || !selection.end) return false;
    if (position) return position->GreaterOrEqual(*selection.start) && position->LessOrEqual(*selection.end);
    VPos* first = First();
    if (!first) return false;
    // The clone is needed because a part may answer First and Last with the same cursor, as the
    // list part does; Last would otherwise move the first position away.
    std::unique_ptr<VPos> f = first->Clone();
    VPos* last = Last();
    return last && f->Equal(*selection.start) && last->Equal(*selection.end);
}

// The base holds no ids besides those in its two formats, so the plain id mapper goes unused and
// kinds outside 2 to 4 change nothing.
void GridPart::RemapIds(int k, uint32_t (*)(uint32_t), uint16_t (*mapFormat)(uint16_t)) {
    if (k >= 2 && k <= 4) {
        headingFormat.RemapIds(k, mapFormat, nullptr, nullptr);
        bodyFormat.RemapIds(k, mapFormat, nullptr, nullptr);
    }
}

int GridPart::WriteHead(AArchive& a) const {
    int s = headingFormat.WriteBody(a);
    if (s == 0) s = bodyFormat.WriteBody(a);
    return s;
}

int GridPart::ReadHead(AArchive& a) {
    int s = headingFormat.ReadBody(a);
    if (s == 0) s = bodyFormat.ReadBody(a);
    return s;
}

// ---- List part -----------------------------------------------------------------

GridListPart::GridListPart() : cursor(this) {
    kind = kCodeListPart;
    SetRaisedHeading(headingFormat);
}

// The cursor starts afresh on this part, since the other's would point into the other list. Items
// are cloned because each list deletes its own; null entries stay null so that indexes match.
GridListPart::GridListPart(const GridListPart& o) : GridPart(o), cursor(this) {
    for (GridItem* item : o.items) items.push_back(item ? item->Clone().release() : nullptr);
}

GridListPart::~GridListPart() { DeleteItems(); }

void GridListPart::DeleteItems() {
    for (GridItem* item : items) delete item;
    items.clear();
}

VPos* GridListPart::First() {
    cursor.GoFirst();
    return &cursor;
}

VPos* GridListPart::Last() {
    cursor.GoLast();
    return &cursor;
}

// Answers null for a position of another kind, one not yet placed, or one past the end. A null
// entry in the list looks the same to the caller.
GridItem* GridListPart::ItemAt(VPos& position) {
    auto* p = dynamic_cast<ListPos*>(&position);
    if (!p || !p->hasNode || p->node == items.end()) return nullptr;
    return *p->node;
}

// Answers the item the position stood on before the step, so a loop starting at First gets the
// first item too.
GridItem* GridListPart::NextItem(VPos& position) {
    GridItem* item = ItemAt(position);
    position.Next();
    return item;
}

GridItem* GridListPart::PrevItem(VPos& position) {
    GridItem* item = ItemAt(position);
    position.Prev();
    return item;
}

VPos* GridListPart::AddTail(GridItem* item) {
    items.push_back(item);
    cursor.hasNode = true;
    cursor.node = std::prev(items.end());
    cursor.index = Count() - 1;
    cursor.flags = 0;
    return &cursor;
}

// Node and index must agree, as the index is taken on trust. The end of the list is marked both by
// a missing node and by the at-end flag.
VPos* GridListPart::CursorOn(std::list<GridItem*>::iterator node, uint32_t index) {
    cursor.hasNode = node != items.end();
    cursor.node = node;
    cursor.index = index;
    cursor.flags = cursor.hasNode ? 0 : kPosAtEnd;
    return &cursor;
}

VPos* GridListPart::AddHead(GridItem* item) {
    items.push_front(item);
    return CursorOn(items.begin(), 0);
}

void GridListPart::RemoveAll() { items.clear(); }

// A position without a node appends. The new item takes over the index of the one it pushes back;
// positions held elsewhere keep their nodes, but their indexes are not adjusted here.
VPos* GridListPart::InsertBefore(const VPos& position, GridItem* item) {
    const auto* p = dynamic_cast<const ListPos*>(&position);
    const auto at = p && p->hasNode ? p->node : items.end();
    return CursorOn(items.insert(at, item), p ? p->index : Count());
}

VPos* GridListPart::InsertAfter(const VPos& position, GridItem* item) {
    const auto* p = dynamic_cast<const ListPos*>(&position);
    if (!p || !p->hasNode || p->node == items.end()) {
        items.push_back(item);
        return CursorOn(std::prev(items.end()), Count() - 1);
    }
    return CursorOn(items.insert(std::next(p->node), item), p->index + 1);
}

// The item is neither deleted nor answered, so the caller must fetch its pointer with ItemAt
// beforehand.
void GridListPart::RemoveAt(const VPos& position) {
    const auto* p = dynamic_cast<const ListPos*>(&position);
    if (!p || !p->hasNode || p->node == items.end()) return;
    // Compared before the erase, which invalidates the node; the position passed in may even be
    // the cursor itself.
    const bool cursorThere = cursor.hasNode && cursor.node == p->node;
    items.erase(p->node);
    if (cursorThere) CursorOn(items.end(), 0);
}

// The pointer there is overwritten without being deleted, so the caller must already hold it.
void GridListPart::SetItemAt(const VPos& position, GridItem* item) {
    const auto* p = dynamic_cast<const ListPos*>(&position);
    if (p && p->hasNode && p->node != items.end()) *p->node = item;
}

// Matches by pointer, not by content. The start is read out before the cursor moves, so passing
// the cursor as `after` continues a search from the last hit.
VPos* GridListPart::Find(const GridItem* item, const VPos* after) {
    const auto* p = dynamic_cast<const ListPos*>(after);
    auto node = items.begin();
    uint32_t index = 0;
    if (p && p->hasNode && p->node != items.end()) {
        node = std::next(p->node);
        index = p->index + 1;
    }
    for (; node != items.end(); ++node, ++index)
        if (*node == item) return CursorOn(node, index);
    return CursorOn(items.end(), 0);
}

VPos* GridListPart::Seek(uint32_t index) {
    VPos* p = First();
    while (!p->AtEnd() && p->index < index) p->Next();
    return p;
}

GridItem* GridListPart::ItemAtIndex(size_t i) {
    if (i >= items.size()) return nullptr;
    return *std::next(items.begin(), static_cast<std::ptrdiff_t>(i));
}

// Ignores case and moves the caller's position rather than the cursor: it ends on the match, or
// past the end when there is none. Items without a title are passed over.
bool GridListPart::FindItemByTitle(const char* title, ListPos* position) {
    position->GoFirst();
    while (!position->AtEnd()) {
        GridItem* item = ItemAt(*position);
        const std::optional<std::string>* t = item ? item->GetTitle() : nullptr;
        if (t && *t && strcasecmp((*t)->c_str(), title) == 0) return true;
        position->Next();
    }
    return false;
}

void GridListPart::SelectedFieldIds(std::vector<uint32_t>* ids) {
    if (selection.Empty() || !selection.end) return;
    std::unique_ptr<VPos> walk = VPosClone(selection.start.get());
    // Allows one step more than there are items, which bounds the walk if the selection's end is
    // not met.
    for (size_t guard = 0; guard <= items.size() && !walk->AtEnd(); ++guard) {
        if (GridItem* item = ItemAt(*walk)) ids->push_back(item->GetFieldId());
        if (walk->Equal(*selection.end)) break;
        walk->Next();
    }
}

void GridListPart::RemapIds(int k, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t)) {
    for (GridItem* item : items)
        if (item) item->RemapIds(k, mapId, mapFormat);
    GridPart::RemapIds(k, mapId, mapFormat);
}

int GridListPart::Write(AArchive& a) const {
    int s = WriteHead(a);
    // The count is stored in 16 bits, so a list of more than 65535 items fails before a cut-off
    // count could be written.
    if (s == 0 && items.size() > 0xFFFF) s = kDocWriteError;
    if (s == 0) s = a.WriteU16(static_cast<uint16_t>(items.size()));
    for (const GridItem* item : items)
        if (s == 0) s = a.WriteTagged(item, item ? item->TypeCode() : 0);
    return s;
}

// Appends to whatever the list holds. After a failure, the items read so far remain in the list,
// which still owns them.
int GridListPart::Read(AArchive& a) {
    uint16_t n = 0;
    int s = ReadHead(a);
    if (s == 0) s = a.ReadU16(&n);
    const uint32_t version = FormatVersion();
    for (uint16_t i = 0; s == 0 && i < n; ++i) {
        std::unique_ptr<GridPartBase> object;
        s = ReadTaggedItem(a, version, &object);
        if (s == 0) {
            auto* item = dynamic_cast<GridItem*>(object.get());
            // A null object is valid and becomes a null entry, matching the code 0 that Write
            // passes for one.
            if (object && !item) s = kDocReadError;  // only items belong in a list
            else items.push_back(static_cast<GridItem*>(object.release()));
        }
    }
    return s;
}

// Code 0 succeeds with `out` empty, so callers must accept null along with a status of 0.
int ReadTaggedItem(AArchive& a, uint32_t version, std::unique_ptr<GridPartBase>* out) {
    out->reset();
    uint16_t code = 0;
    if (int s = a.ReadU16(&code)) return s;
    int s = 0;
    switch (code) {
    case 0:
        return 0;
    case kCodeGridItem: {
        auto item = std::make_unique<GridItem>();
        s = item->ReadHead(a);
        *out = std::move(item);
        break;
    }
    case kCodeFieldColumnItem: {
        auto item = std::make_unique<FieldColumnItem>();
        s = item->ReadColumn(a, version);
        *out = std::move(item);
        break;
    }
    case kCodeCrosstabHeading: {
        auto item = std::make_unique<CrosstabHeading>();
        s = item->Read(a, version);
        *out = std::move(item);
        break;
    }
    case kCodeHeadingOverride: {
        auto item = std::make_unique<CrosstabHeadingOverride>();
        s = item->Read(a);
        *out = std::move(item);
        break;
    }
    default:
        return kDocReadError;  // an unknown code: the rest of the stream cannot be placed
    }
    // A partly read item is dropped, so a failure never hands out an object.
    if (s) out->reset();
    return s;
}

// ---- Record part ---------------------------------------------------------------

GridRecordPart::GridRecordPart(uint32_t rowHeight, GridRecordSource* src) : position(this), source(src) {
    kind = kCodeRecordPart;
    rowItem.SetExtent(rowHeight);
    // The one row item serves all rows and refers to the part's position to know the current row,
    // so the reference must point into this same object.
    rowItem.rowReference = &position;
}

// The copy shares the source but starts without a row, keeping just the sorted flag of the
// position. Its count begins again as unknown, at the default estimate of 100.
GridRecordPart::GridRecordPart(const GridRecordPart& o)
    : GridPart(o), position(this), rowItem(o.rowItem), summaryMaps(o.summaryMaps), source(o.source) {
    position.flags = o.position.flags & kPosSorted;
    position.flags |= kPosAtStart;
    // The copied item still refers to the other part's position and must be turned to this one.
    rowItem.rowReference = &position;
}

// With no source or no first record, the position is at its start and at its end at once, so a
// walk that tests AtEnd stops immediately.
VPos* GridRecordPart::First() {
    position.row.reset();
    position.flags = static_cast<uint16_t>((position.flags & kPosSorted) | kPosAtStart);
    position.index = position.recordIndex = 0;
    position.summaryRow.reset();
    position.summaryPart = 0;
    GridRow first;
    if (source && source->MoveFirst(&first)) position.row = std::make_unique<GridRow>(first);
    else position.flags |= kPosAtEnd;
    return &position;
}

VPos* GridRecordPart::Last() {
    position.GoLast();
    return &position;
}

void GridRecordPart::SetRecordCount(int32_t count) {
    followedBelow = 0;
    if (count < 0) {
        estimate = 100;
        countKnown = 0;
    } else {
        estimate = static_cast<uint32_t>(count);
        countKnown = 1;
    }
}

// Rows held from the old set are dropped and no new one is fetched; First does that.
void GridRecordPart::ResetForFoundSet() {
    auto toStart = [](RecordPos& p) {
        p.row.reset();
        p.summaryRow.reset();
        p.summaryPart = 0;
        p.index = p.recordIndex = 0;
        p.flags = static_cast<uint16_t>((p.flags & kPosSorted) | kPosAtStart);
    };
    toStart(position);
    if (auto* saved = dynamic_cast<RecordPos*>(savedPosition.get())) toStart(*saved);
    selection.Set(nullptr, nullptr);
    const int32_t known = source ? source->KnownCount() : -1;
    SetRecordCount(known >= 0 ? known : -1);
}

// Does nothing once the count is known. Otherwise it prefers the source's own count, then a look
// ahead, then a growing guess.
void GridRecordPart::NotePosition(const RecordPos& p) {
    if (countKnown) return;
    const int32_t known = source ? source->KnownCount() : -1;
    if (known >= 0) {
        SetRecordCount(known);
        return;
    }
    if (p.row && !(p.flags & kPosEstimate) && source && p.index >= followedBelow) {
        // Skips on a copy of the row, so the position keeps its own record.
        GridRow scratch = *p.row;
        const int32_t ahead = std::max(0, source->Skip(&scratch, kEndLookAhead));
        // From index 40, a skip that manages 10 rows gives a count of 40 + 10 + 1 = 51. A full
        // skip of 64 instead sets followedBelow to 104, and positions below that need no further
        // look.
        if (ahead < kEndLookAhead) {
            // The last record lies within reach: the count is exact.
            estimate = p.index + static_cast<uint32_t>(ahead) + 1;
            if (ahead == 0) const_cast<RecordPos&>(p).flags |= kPosSetEnd;
            countKnown = 1;
            return;
        }
        followedBelow = p.index + static_cast<uint32_t>(ahead);
    }
    // The guess never shrinks here and keeps half as much again beyond the position: index 100
    // raises an estimate of 100 to 150, while index 40 leaves it alone.
    estimate = std::max(estimate, p.index * 3 / 2);
}

// Looking up an item can also update the count. The row item is answered even past the end, so
// walks must test AtEnd rather than wait for null.
GridItem* GridRecordPart::ItemAt(VPos& p) {
    if (auto* r = dynamic_cast<RecordPos*>(&p)) {
        if (!countKnown) NotePosition(*r);
    }
    return &rowItem;
}

// The position is ignored because all rows share one height. It is kept to at least one pixel so
// that rows cannot vanish, and nothing flows back onto earlier rows.
void GridRecordPart::SetExtent(VPos&, int32_t twips) {
    const int32_t pixel = std::max(1, app::ScreenTwipsPerPixel());
    rowItem.SetExtent(static_cast<uint32_t>(std::max(twips, pixel)));
    rowItem.flags |= kItemExplicitExtent;
}

// Stores the formats and the row item's head; the count, position and summary maps are not
// written.
int GridRecordPart::Write(AArchive& a) const {
    int s = WriteHead(a);
    if (s == 0) s = rowItem.WriteHead(a);
    return s;
}

int GridRecordPart::Read(AArchive& a) {
    int s = ReadHead(a);
    if (s == 0) s = rowItem.ReadHead(a);
    return s;
}

}  // namespace grid

/*
 * Walks the items between the start and end of a part's selection, and uses that walk to change
 * formats, gather common values and name the range. The walk is one pass over the range, or one
 * pass per level on a crosstab axis selected whole, with a shared set of seen items so that none
 * is visited twice. A format change reaches the part's own formats first (whole axis only), then
 * the items, then the body cells they cross. Its body changes carry one stamp, drawn from the
 * grid's counter.
 */
#include "selection_formats.h"

#include <memory>
#include <set>
#include <vector>

#include "grid_items.h"

namespace grid {

namespace {

// A selection walk ends at its end position; this bounds one that never
// meets it (ends of different forms or depths).
constexpr int kMaxSelectedSteps = 100000;

// Depths count from 1 and headings from 0, so depth 2 reads heading 1; depth 0 is taken as heading
// 0. Callers test the result for null.
GridItem* ItemOf(GridPart& part, VPos& position) {
    if (auto* crosstab = dynamic_cast<CrosstabPosition*>(&position)) {
        const int depth = crosstab->GetDepth();
        return crosstab->HeadingAt(depth > 0 ? depth - 1 : 0);
    }
    return part.ItemAt(position);
}

// Walks from `start` to `end` inclusive, each item once.
void WalkRange(GridPart& part, const VPos& start, const VPos& end, std::set<GridItem*>& seen,
               const std::function<void(GridItem&, VPos&)>& visit) {
    // A clone walks, so the selection's own start stays where it is.
    std::unique_ptr<VPos> walk = start.Clone();
    for (int step = 0; step < kMaxSelectedSteps && !walk->AtEnd(); ++step) {
        // The insert both tests and records: an item met at several positions is visited at the
        // first of them only.
        if (GridItem* item = ItemOf(part, *walk); item && seen.insert(item).second) visit(*item, *walk);
        // Tested after the visit and before the step, which makes the end inclusive; a start equal
        // to the end gives one visit.
        if (walk->Equal(end)) break;
        walk->Next();
    }
}

bool WholeAxisSelected(GridPart& part) { return !part.selection.Empty() && part.InSelection(nullptr); }

// The selected items with their positions: the range, or on a crosstab
// axis selected whole every level of it in turn.
void WalkSelection(GridPart& part, const std::function<void(GridItem&, VPos&)>& visit) {
    if (part.selection.Empty() || !part.selection.end) return;
    std::set<GridItem*> seen;
    auto* axis = dynamic_cast<CrosstabAxis*>(&part);
    if (!axis || !WholeAxisSelected(part)) {
        WalkRange(part, *part.selection.start, *part.selection.end, seen, visit);
        return;
    }
    for (int level = 1; level <= axis->LevelCount(); ++level) {
        std::unique_ptr<VPos> start = part.selection.start->Clone();
        std::unique_ptr<VPos> end = part.selection.end->Clone();
        // Both ends move to the same depth, since a walk whose end lies at another depth would not
        // meet it and would run on to the axis end or the step bound.
        start->SetDepth(static_cast<uint16_t>(level));
        end->SetDepth(static_cast<uint16_t>(level));
        WalkRange(part, *start, *end, seen, visit);
    }
}

// A format the item already owns is changed in place, even when the whole axis is selected. Only
// an item without one depends on `whole`.
void ApplyTo(std::unique_ptr<CellFormat>& own, const CellFormat& partFormat, bool stamped, bool whole,
             const CellFormat& source, const FontMask& font, uint16_t mask, uint16_t stamp) {
    if (!own) {
        // Items of an axis selected whole follow the part's format.
        if (whole) return;
        // The new format starts as a copy of the part's, so the attributes outside the change keep
        // the look the item had.
        if (stamped) own = std::make_unique<StampedCellFormat>(partFormat);
        else own = std::make_unique<CellFormat>(partFormat);
    }
    own->ApplyChange(source, font, mask, stamp);
}

// Body overrides of the cells the selected entries cross: every override on
// a selected entry takes the change; a cell of an item of the other part
// that has its own body format gets an override first, so that the newest
// change of a formatted row and a formatted column shows on top.
void ApplyToCrossingCells(GridPart& part, const SelectionFormatTarget& target, const std::vector<VPos*>& selected,
                          const CellFormat& source, const FontMask& font, uint16_t mask, uint16_t stamp) {
    // The body must not be null here; the caller tests it.
    WorksheetBody& body = *target.body;
    for (CellOverride& cell : body.overrides) {
        VPos* mine = target.partIsFirst ? cell.first.get() : cell.second.get();
        if (mine && cell.format && part.InSelection(mine)) cell.format->ApplyChange(source, font, mask, stamp);
    }
    auto* other = dynamic_cast<GridListPart*>(target.other);
    if (!other) return;  // a record part's rows carry no formats of their own
    for (VPos* position : selected) {
        for (VPos* q = other->First(); q && !q->AtEnd(); q->Next()) {
            GridItem* item = other->ItemAt(*q);
            if (!item || !item->bodyFormat) continue;
            const VPos& first = target.partIsFirst ? *position : *q;
            const VPos& second = target.partIsFirst ? *q : *position;
            // An override that exists already had its turn in the loop above, so the cell gets no
            // second one.
            if (body.FindOverride(first, second)) continue;
            // Starting from the other item's body format keeps, for example, a row's look in the
            // crossing cell wherever the column's change says nothing.
            std::unique_ptr<CellFormat> format = item->bodyFormat->Clone();
            format->ApplyChange(source, font, mask, stamp);
            body.AddOverride(first, second, std::move(format));
        }
    }
}

}  // namespace

void ForEachSelectedItem(GridPart& part, const std::function<void(GridItem& item)>& visit) {
    WalkSelection(part, [&](GridItem& item, VPos&) { visit(item); });
}

bool CommonAnswerOfSelectedItems(GridPart& part, const std::function<bool(GridItem& item, uint16_t* v)>& value,
                                 uint16_t* result, bool* any) {
    ForEachSelectedItem(part, [&](GridItem& item) {
        uint16_t v = 0;
        if (!value(item, &v)) return;
        // Once two values differ the result stays 0xFFFF: 3, 5, 5 gives 3, then 0xFFFF, which
        // again differs from 5. With *any set on entry, the first value here is compared with the
        // earlier walk's result instead of replacing it.
        if (!*any) *result = v;
        else if (*result != v) *result = 0xFFFF;
        *any = true;
    });
    return *any;
}

bool CommonOfSelectedItems(GridPart& part, const std::function<uint16_t(GridItem& item)>& value, uint16_t* result) {
    bool any = false;
    return CommonAnswerOfSelectedItems(
        part,
        [&](GridItem& item, uint16_t* v) {
            *v = value(item);
            return true;
        },
        result, &any);
}

void ApplyFormatToSelection(GridPart& part, const SelectionFormatTarget& target, uint16_t& counter,
                            const CellFormat& source, const FontMask& font, uint16_t mask) {
    // Returning before the counter moves means that a call without effect uses up no stamp.
    if (part.selection.Empty() || part.TypeCode() == kCodeRecordPart) return;
    const uint16_t stamp = ++counter;
    const uint16_t headingStamp = part.TypeCode() == kCodeCrosstabAxis ? stamp : 0;
    // Headings do not take the line change, so its bit is removed for them; bodies get the full
    // mask.
    const uint16_t headingMask = static_cast<uint16_t>(mask & ~kChangeLine);
    const bool whole = WholeAxisSelected(part);
    if (whole) {
        if (mask & kChangeHeading) part.headingFormat.ApplyChange(source, font, headingMask, headingStamp);
        if (mask & kChangeBody) part.bodyFormat.ApplyChange(source, font, mask, stamp);
    }
    std::vector<std::unique_ptr<VPos>> kept;
    WalkSelection(part, [&](GridItem& item, VPos& position) {
        if (mask & kChangeHeading)
            ApplyTo(item.headingFormat, part.headingFormat, false, whole, source, font, headingMask, headingStamp);
        if (mask & kChangeBody) ApplyTo(item.bodyFormat, part.bodyFormat, true, whole, source, font, mask, stamp);
        // The walk moves its position on after each visit, so the crossing-cell step below needs
        // copies. They stay owned by `kept` while `selected` points at them.
        kept.push_back(position.Clone());
    });
    if ((mask & kChangeBody) && target.body && part.TypeCode() != kCodeCrosstabAxis) {
        std::vector<VPos*> selected;
        for (const auto& p : kept) selected.push_back(p.get());
        ApplyToCrossingCells(part, target, selected, source, font, mask, stamp);
    }
}

void GatherFormatOfSelection(GridPart& part, CellFormat& common, FontMask& fontCommon, uint16_t& displayTypes,
                             uint16_t* mask) {
    if (part.selection.Empty()) return;
    const bool heading = (*mask & kChangeHeading) != 0;
    const CellFormat& partFormat = heading ? part.headingFormat : part.bodyFormat;
    bool partCounted = false;
    auto gather = [&](const CellFormat& format, int fieldType) {
        format.GatherCommon(common, fontCommon, displayTypes, mask, fieldType, -1);
    };
    if (WholeAxisSelected(part)) {
        // The part's format is counted up front without a field type; items lacking their own then
        // add nothing more.
        gather(partFormat, -1);
        partCounted = true;
    }
    WalkSelection(part, [&](GridItem& item, VPos&) {
        const CellFormat* own = heading ? item.headingFormat.get() : item.bodyFormat.get();
        const uint32_t field = item.GetFieldId();
        // An item bound to no field has no type to report and passes -1.
        const int type = field == 0 || field == kNoField ? -1 : FieldTypeOf(field);
        if (own) {
            gather(*own, type);
        } else if (!partCounted) {
            gather(partFormat, type);
            partCounted = true;
        }
    });
}

std::string SelectionText(GridPart& part) {
    if (part.selection.Empty() || !part.selection.end) return std::string();
    GridItem* first = ItemOf(part, *part.selection.start);
    GridItem* last = ItemOf(part, *part.selection.end);
    // A missing item or name service gives an empty name, not a failure.
    auto name = [](GridItem* item) {
        std::string text;
        const auto displayName = FieldServices().displayName;
        if (item && displayName) displayName(item->GetFieldId(), text);
        return text;
    };
    std::string text = name(first);
    if (last && last != first) text += ".." + name(last);
    return text;
}

}  // namespace grid

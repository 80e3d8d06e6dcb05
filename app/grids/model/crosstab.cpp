/*
 * Keeps one axis of a crosstab as nested lists of headings, level 0 innermost, and steps through
 * its entries. The axis builds, edits, sizes and stores the lists; a position works like an
 * odometer, with one wheel per level that holds a heading and a step within that heading's values.
 * When a wheel runs out it starts over and the next outer one moves. HeadingSteps feeds both the
 * stepping and the extents, so the two agree on how often a heading repeats. Edits that take out
 * or shift headings reset the axis's own position, because its wheels point into the lists, and
 * set kAxisNeedsLayout, which LayoutLevels clears.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive.h"
#include "doc_file.h"
#include "grid_env.h"
#include "grid_parts.h"
#include "message_box.h"
#include "platform/vlmrsup.h"
#include "screen_units.h"

namespace grid {

namespace {

constexpr int kTotalTitleString = 8789;
// Given to every heading built in this code, to group and summary headings as well as to totals.
constexpr uint32_t kTotalExtent = 1080;

}  // namespace

// ---- Axis ----------------------------------------------------------------------

CrosstabAxis::CrosstabAxis() : position(this) {
    // Every level gets an empty part at once, and the edits below put a fresh one wherever they
    // drop one, so code may dereference a level at or beyond levelCount without a null check.
    kind = kCodeCrosstabAxis;
    SetRaisedHeading(headingFormat);
    for (auto& level : levels) level = std::make_unique<GridListPart>();
}

// The copy gets list parts of its own and a position bound to itself that is not yet placed; where
// the source's position stood is not carried over.
CrosstabAxis::CrosstabAxis(const CrosstabAxis& o)
    : GridPart(o), position(this), levelCount(o.levelCount), summaryLevelFlag(o.summaryLevelFlag),
      axisMode(o.axisMode) {
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = std::make_unique<GridListPart>(*o.levels[i]);
}

CrosstabAxis::~CrosstabAxis() {
    // The position holds list positions into the levels: release them first.
    for (auto& slot : position.levels) slot.pos.reset();
}

// Field lists are given outermost first. With groups {A, B} and summary S, level 0 holds S, level
// 1 holds B, level 2 holds A, and levelCount is 3. Fields whose type lookup is negative get no
// heading.
CrosstabAxis::CrosstabAxis(const std::vector<uint32_t>& groupFields, const std::vector<uint32_t>& summaryFields,
                           bool totals, const std::vector<int>* codes, const char* totalTitle, int summaryDisplay)
    : CrosstabAxis() {
    const bool hasSummaries = !summaryFields.empty();
    int missing = 0;
    // Walking backwards with push_front leaves the headings in the order of the list.
    for (size_t i = summaryFields.size(); i-- > 0;) {
        const uint32_t id = summaryFields[i];
        if (FieldTypeOf(id) < 0) {
            ++missing;
            continue;
        }
        std::string name;
        if (FieldServices().displayName) FieldServices().displayName(id, name);
        FieldColumnItem temp(id, name, kTotalExtent);
        // The code is looked up by the index in the full list, so a skipped field does not shift
        // the codes of the others; a list that is too short falls back to 2.
        const int code = codes && i < codes->size() ? (*codes)[i] : 2;
        levels[0]->items.push_front(new CrosstabHeading(temp, kItemSummaryValue, code));
    }
    const int maxLevels = hasSummaries ? kMaxLevels : kMaxLevels - 1;
    int level = hasSummaries ? 1 : 0;
    int missingGroups = 0;
    // The last group field is the innermost, so the walk starts there and moves one level outward
    // for each heading made.
    for (size_t i = groupFields.size(); i-- > 0;) {
        const uint32_t id = groupFields[i];
        if (FieldTypeOf(id) < 0) {
            ++missingGroups;
            continue;
        }
        if (level >= kMaxLevels) break;
        std::string name;
        if (FieldServices().displayName) FieldServices().displayName(id, name);
        FieldColumnItem temp(id, name, kTotalExtent);
        GridListPart& part = *levels[static_cast<size_t>(level)];
        part.items.push_back(new CrosstabHeading(temp, 0, -1));
        if (totals) {
            // Must be set before the call below, because MakeTotalHeading takes its code and
            // summary kind from summaryReference.
            summaryReference = codes && !codes->empty() ? (*codes)[0] : 2;
            std::unique_ptr<CrosstabHeading> total = MakeTotalHeading(totalTitle);
            // A negative display keeps the kind that MakeTotalHeading gave.
            if (summaryDisplay >= 0) total->SetSummaryKind(summaryDisplay, false);
            part.items.push_back(total.release());
        }
        ++level;
    }
    const int count = static_cast<int>(groupFields.size()) + (hasSummaries ? 1 : 0) - (missing > 0 ? 1 : 0) -
                      missingGroups;
    levelCount = static_cast<uint16_t>(std::clamp(count, 0, maxLevels));
    summaryLevelFlag = hasSummaries ? 1 : 0;
}

// Builds a total that stands for no field and hands it to the caller. A null title loads the
// string resource instead.
std::unique_ptr<CrosstabHeading> CrosstabAxis::MakeTotalHeading(const char* title) const {
    FieldColumnItem temp(kNoField, std::string(), kTotalExtent);
    auto heading = std::make_unique<CrosstabHeading>(temp, kItemTotal, summaryReference);
    heading->summaryKind = static_cast<uint16_t>(summaryReference);
    if (title) {
        heading->title = std::string(title);
    } else {
        char text[260] = {};
        app::UtilLoadString(kTotalTitleString, text, sizeof text);
        heading->title = std::string(text);
    }
    // The total gets its own copy of the axis's format, so the style bit set next touches this
    // heading alone.
    heading->headingFormat = std::make_unique<CellFormat>(headingFormat);
    heading->headingFormat->fontStyle |= 0x2;
    return heading;
}

namespace {

constexpr int32_t kEmptyAxisPixels = 22;

// The first heading of a level that is neither a total nor (unless
// `summaryCounts`) a summary value.
const CrosstabHeading* FirstPlainHeading(const GridListPart& level, bool summaryCounts) {
    for (const GridItem* item : level.items) {
        const auto* h = dynamic_cast<const CrosstabHeading*>(item);
        if (!h || (h->flags & kItemTotal)) continue;
        if (!(h->flags & kItemSummaryValue) || summaryCounts) return h;
    }
    return nullptr;
}

}  // namespace

// Works the number of entries out from the value counts, without stepping through them, and stops
// at 0x7FFF.
uint32_t CrosstabAxis::Count() const {
    if (levelCount == 0) return 0;
    constexpr uint64_t kMost = 0x7FFF;
    // A run is the set of entries that a single value shows: one per summary heading, or one when
    // there is no summary level or it is empty.
    const uint64_t runs = summaryLevelFlag ? std::max<uint64_t>(levels[0]->items.size(), 1) : 1;
    uint64_t count = runs;
    for (int level = summaryLevelFlag ? 1 : 0; level < levelCount; ++level)
        for (const GridItem* item : levels[static_cast<size_t>(level)]->items) {
            const auto* h = dynamic_cast<const CrosstabHeading*>(item);
            if (!h) continue;
            // A group repeats what lies inside it for each value, while any other heading adds one
            // run. With two summaries, a group of 3 values and its total: 2 * 3 = 6, then 6 + 2 =
            // 8.
            count = h->IsGroupHeading() ? count * h->valueCount : count + runs;
            count = std::min(count, kMost);  // also keeps the product from overflowing
        }
    return static_cast<uint32_t>(count);
}

// Takes over the heading. A summary joins an existing summary level; other headings become the new
// innermost level, or fill level 0 if the axis has none yet.
void CrosstabAxis::AddHead(CrosstabHeading* heading) {
    if (summaryLevelFlag && (heading->flags & kItemSummaryValue)) {
        if (!levels[0]->items.empty()) {
            const GridItem* first = levels[0]->items.front();
            // Headings side by side in the summary level share one depth, so the newcomer takes
            // the first one's and is marked explicit to keep it.
            if ((first->flags & kItemExplicitDepth) || first->depth != heading->depth) {
                heading->depth = first->depth;
                heading->flags |= kItemExplicitDepth;
            }
        }
        levels[0]->AddTail(heading);
    } else if (levelCount <= 1 && levels[0]->IsEmpty()) {
        levels[0]->AddTail(heading);
        levelCount = 1;
    } else {
        // A new innermost level: the others move out, the fifth's headings go.
        for (auto& slot : position.levels) slot.pos.reset();
        // Rotating the reversed range moves each list one place outward and brings the outermost
        // to index 0, where the new part replaces it: [a b c d e] becomes [e a b c d], then [new a
        // b c d].
        std::rotate(levels.rbegin(), levels.rbegin() + 1, levels.rend());
        levels[0] = std::make_unique<GridListPart>();
        levels[0]->AddTail(heading);
        levelCount = static_cast<uint16_t>(std::min(levelCount + 1, kMaxLevels));
    }
    axisMode |= kAxisNeedsLayout;
    if (heading->flags & kItemSummaryValue) summaryLevelFlag = 1;
}

// Puts a summary at the end of level 0 and gives any other heading a new outermost level. On false
// the axis is full and has not taken the heading, so it still belongs to the caller.
bool CrosstabAxis::AddTail(CrosstabHeading* heading) {
    axisMode |= kAxisNeedsLayout;
    if (heading->flags & kItemSummaryValue) {
        levels[0]->AddTail(heading);
        summaryLevelFlag = 1;
        levelCount = std::max<uint16_t>(levelCount, 1);
    } else if (levelCount < 2 && levels[0]->IsEmpty()) {
        levels[0]->AddTail(heading);
        levelCount = 1;
    } else if (levelCount < kMaxLevels) {
        levels[levelCount]->AddTail(heading);
        ++levelCount;
    } else {
        return false;
    }
    return true;
}

// Takes the heading under `at` out of its list and gives it to the caller. Depth counts from 1
// here: depth 2 means list 1, while 0 and 1 both mean the innermost list. The level itself stays,
// perhaps empty, until RemoveLevel closes it.
std::unique_ptr<CrosstabHeading> CrosstabAxis::RemoveHeading(const CrosstabPosition& at) {
    const int level = at.depth > 0 ? at.depth - 1 : 0;
    const CrosstabPosition::Slot& slot = at.levels[static_cast<size_t>(level)];
    if (level >= levelCount || !slot.pos || slot.pos->AtEnd()) return nullptr;
    // Fetched before RemoveAt, which takes away the node that the slot stands on. `at` may also be
    // the axis's own position, so its slot must not be read after the reset below.
    auto* heading = dynamic_cast<CrosstabHeading*>(*slot.pos->node);
    if (!heading) return nullptr;
    GridListPart& part = *levels[static_cast<size_t>(level)];
    part.RemoveAt(*slot.pos);
    std::unique_ptr<CrosstabHeading> removed(heading);
    // The axis's own position may stand on what went.
    for (auto& held : position.levels) held.pos.reset();
    const bool groupLevel = !summaryLevelFlag || level > 0;
    const bool anyGroup = std::any_of(part.items.begin(), part.items.end(), [](const GridItem* item) {
        const auto* h = dynamic_cast<const CrosstabHeading*>(item);
        return h && h->IsGroupHeading();
    });
    // Totals have nothing to sum once the last group of their level is gone, so they go too. The
    // list holds plain pointers, hence the delete before RemoveAll. A summary level is exempt, as
    // it has no groups to begin with.
    if (groupLevel && !anyGroup) {
        for (GridItem* item : part.items) delete item;
        part.RemoveAll();
    }
    axisMode |= kAxisNeedsLayout;
    return removed;
}

// Closes the gap of an empty level; one that still has headings is refused. `n` counts from 1, and
// 0 also means the innermost level.
bool CrosstabAxis::RemoveLevel(int n) {
    const int i = n > 0 ? n - 1 : 0;
    if (i >= kMaxLevels || !levels[static_cast<size_t>(i)]->IsEmpty()) return false;
    for (auto& slot : position.levels) slot.pos.reset();
    // The lists outside the gap slide one place inward and the empty one ends up last, where a new
    // part takes its place.
    std::rotate(levels.begin() + i, levels.begin() + i + 1, levels.end());
    levels[kMaxLevels - 1] = std::make_unique<GridListPart>();
    if (levelCount > 0) --levelCount;
    if (i == 0) summaryLevelFlag = 0;
    axisMode |= kAxisNeedsLayout;
    return true;
}

// Moves a group heading to a new outermost level of another axis.
bool CrosstabAxis::MoveHeadingTo(const CrosstabPosition& at, CrosstabAxis& to) {
    const int level = at.depth > 0 ? at.depth - 1 : 0;
    const CrosstabHeading* heading = level < levelCount ? at.HeadingAt(level) : nullptr;
    // Everything that could make AddTail refuse is checked before the heading is removed; after
    // that there is no way to put it back.
    if (!heading || !heading->IsGroupHeading() || to.levelCount >= kMaxLevels || &to == this) return false;
    std::unique_ptr<CrosstabHeading> moved = RemoveHeading(at);
    if (!moved) return false;
    // RemoveHeading may have emptied the level by dropping its totals as well. RemoveLevel counts
    // from 1, hence the + 1.
    if (levels[static_cast<size_t>(level)]->IsEmpty()) RemoveLevel(level + 1);
    return to.AddTail(moved.release());
}

// Adds up the depth of one representative heading per level. An axis without headings still gets
// the height of 22 pixels, converted to twips.
uint32_t CrosstabAxis::MaxHeadingDepth() const {
    if (levelCount == 0 || IsEmpty(0)) return static_cast<uint32_t>(kEmptyAxisPixels * std::max(1, app::ScreenTwipsPerPixel()));
    uint32_t total = 0;
    bool firstCounted = true;
    for (int level = 0; level < levelCount; ++level) {
        // The summary level counts only with bit 0x1 of partFlags set. Skipping it leaves
        // firstCounted true, so summary headings are accepted in the first level that is really
        // looked at.
        if (level == 0 && summaryLevelFlag && !(partFlags & 0x1)) continue;
        if (const CrosstabHeading* h = FirstPlainHeading(*levels[static_cast<size_t>(level)], firstCounted))
            total += h->depth;
        firstCounted = false;
    }
    return total;
}

uint32_t CrosstabAxis::DefaultExtent(int level) const {
    // Level 0 stands for the whole heading area here, not for the innermost list.
    if (level == 0) return MaxHeadingDepth();
    if (level < 0 || level >= kMaxLevels) return 0;
    const CrosstabHeading* h = FirstPlainHeading(*levels[static_cast<size_t>(level)], level == 1);
    return h ? h->depth : 0;
}

// How many steps a position takes on a heading: one per value, and at least 1 so that a wheel's
// last step, the span minus 1, cannot wrap below zero. When only field names are shown, each
// heading takes one step.
uint32_t HeadingSteps(const GridItem& heading) {
    if (ViewOptions().fieldNamesOnly) return 1;
    const auto* h = dynamic_cast<const CrosstabHeading*>(&heading);
    return h ? std::max<uint32_t>(h->valueCount, 1) : 1;
}

// A heading counts once per step: a group of extent 1000 with 3 values beside a total of 1000
// gives 4000. The sum is 64-bit because the product can outgrow 32 bits.
int64_t CrosstabAxis::LevelExtent(int level) const {
    int64_t sum = 0;
    if (level < 0 || level >= kMaxLevels) return 0;
    for (const GridItem* item : levels[static_cast<size_t>(level)]->items)
        if (item) sum += int64_t{item->Extent()} * HeadingSteps(*item);
    return sum;
}

// Scales a level's headings in proportion so that they add up to `extent`. Extents 1000 and 2000
// resized to 1500 become 500 and 1000; fractions are cut off, so the new sum can fall slightly
// short. Returns true only if it scaled something.
bool CrosstabAxis::ResizeLevel(int level, int32_t extent) {
    if (level < 0 || level >= kMaxLevels || extent < 0) return false;
    const int64_t sum = LevelExtent(level);
    // An empty level would divide by zero below. The tolerance of one twip keeps LayoutLevels from
    // resizing again and again over rounding.
    if (sum == 0 || (sum >= int64_t{extent} - 1 && sum <= int64_t{extent} + 1)) return false;
    auto scaled = [&](int64_t e) { return static_cast<int32_t>(int64_t{extent} * e / sum); };
    for (GridItem* item : levels[static_cast<size_t>(level)]->items) {
        if (!item) continue;
        item->SetExtent(static_cast<uint32_t>(scaled(item->Extent())));
        if (auto* h = dynamic_cast<CrosstabHeading*>(item))
            for (auto& [caption, value] : h->overrides)
                if (value->extent != -1) value->extent = scaled(value->extent);
    }
    return true;
}

// Makes each outer heading as wide as the whole level inside it. Normally the inner level decides:
// with 3000 inside, an outer 4500 becomes 3000. In exact mode headings only widen, so the outer
// 4500 stays and the inner level is stretched to 4500 by the inward pass.
void CrosstabAxis::LayoutLevels(int fromLevel, bool exact) {
    if (levelCount == 0) return;
    constexpr uint16_t kKeepsOwnExtent = kItemFollowsLevel | kItemNoField;
    int64_t total = summaryLevelFlag ? LevelExtent(0) : 0;
    if (exact)
        for (int level = 0; level < levelCount; ++level)
            for (GridItem* item : levels[static_cast<size_t>(level)]->items)
                if (item) item->flags &= static_cast<uint16_t>(~kItemExplicitExtent);
    // The outward pass sets level i + 1 from level i, so with fromLevel 2 the first list it
    // changes is index 2.
    const int start = exact ? 0 : std::max(fromLevel - 1, 0);
    // Widening in exact mode can make an inner level wider again; a few
    // rounds settle it (each round only widens, within one twip).
    constexpr int kMaxRounds = 16;
    for (int round = 0; round < kMaxRounds; ++round) {
        bool noted = false;
        for (int i = start; i + 1 < levelCount; ++i) {
            const int64_t span = LevelExtent(i);
            // The inward pass of the round before may have resized the summary level, so the
            // extent for totals is taken anew.
            if (i == 0 && summaryLevelFlag) total = span;
            for (GridItem* item : levels[static_cast<size_t>(i + 1)]->items) {
                if (!item) continue;
                if (!(item->flags & kKeepsOwnExtent)) {
                    if (!exact) {
                        item->SetExtent(static_cast<uint32_t>(span));
                    } else if (int64_t{item->Extent()} < span) {
                        item->SetExtent(static_cast<uint32_t>(span));
                        noted = true;
                    }
                } else if ((item->flags & kItemTotal) && (partFlags & 0x1) && int64_t{item->Extent()} != total) {
                    item->SetExtent(static_cast<uint32_t>(total));
                    noted = true;
                }
            }
        }
        // Runs from the outermost level inward, so that a level stretched here passes its new
        // extent on to the next one inside.
        for (int level = levelCount - 1; level >= 1; --level)
            for (GridItem* item : levels[static_cast<size_t>(level)]->items)
                if (item && !(item->flags & kKeepsOwnExtent) &&
                    ResizeLevel(level - 1, static_cast<int32_t>(item->Extent())))
                    noted = true;
        // One round is enough outside exact mode; in exact mode the rounds end once nothing has
        // changed.
        if (!exact || !noted) break;
    }
    axisMode &= static_cast<uint16_t>(~kAxisNeedsLayout);
}

// Changes the depth of a whole level by the difference asked for at one heading, so its headings
// keep their differences. The position must have descended; at depth 0 nothing happens.
void CrosstabAxis::SetHeadingDepth(const CrosstabPosition& position, int32_t newDepth) {
    if (position.depth == 0) return;
    const CrosstabHeading* at = position.HeadingAt(position.depth - 1);
    if (!at) return;
    int32_t delta = newDepth - static_cast<int32_t>(at->depth);
    int target = position.depth - 1;
    // A total is resized through the innermost group level, whichever level it stands in.
    if (at->flags & kItemTotal) target = summaryLevelFlag ? 1 : 0;
    if (target >= kMaxLevels) return;
    GridListPart& level = *levels[static_cast<size_t>(target)];
    // Limits the change so that no heading of the level falls below 1. With depths 300 and 200,
    // asking for 50 at the first gives -250, cut to -199, and the results are 101 and 1.
    for (const GridItem* item : level.items)
        if (item && static_cast<int32_t>(item->depth) + delta < 1) delta = 1 - static_cast<int32_t>(item->depth);
    auto move = [delta](GridItem* item) {
        item->depth = static_cast<uint16_t>(std::clamp<int32_t>(item->depth + delta, 0, 0xFFFF));
        item->flags |= kItemExplicitDepth;
    };
    for (GridItem* item : level.items)
        if (item) move(item);
    // Inner headings that follow the level take the same change. The limit above did not consider
    // them, so the clamp in `move` is what stops them at 0.
    for (int inner = target - 1; inner >= 0; --inner)
        for (GridItem* item : levels[static_cast<size_t>(inner)]->items)
            if (item && (item->flags & kItemFollowsLevel)) move(item);
}

bool CrosstabAxis::InSelection(VPos* p) {
    if (selection.Empty() || !selection.end) return false;
    // With both ends at depth 0 the selection covers the whole axis, so any position lies in it.
    if (selection.start->GetDepth() == 0 && selection.end->GetDepth() == 0) return true;
    return GridPart::InSelection(p);
}

// Counts levels from 1, as RemoveLevel does, with 0 also meaning the innermost; a level beyond the
// last possible one counts as empty. LevelPart below counts from 0.
bool CrosstabAxis::IsEmpty(int level) const {
    const int i = level > 0 ? level - 1 : 0;
    return i >= kMaxLevels || levels[static_cast<size_t>(i)]->IsEmpty(0);
}

GridPart* CrosstabAxis::LevelPart(int level) {
    return level >= 0 && level < levelCount ? levels[static_cast<size_t>(level)].get() : nullptr;
}

// Returns the axis's own position, not a new one: a later First or Last moves it under whoever
// still holds the pointer.
VPos* CrosstabAxis::First() {
    position.GoFirst();
    return &position;
}

GridItem* CrosstabAxis::ItemAt(VPos& position) {
    auto* at = dynamic_cast<CrosstabPosition*>(&position);
    // Depth is used directly as the list index here, whereas RemoveHeading and SetHeadingDepth act
    // on depth - 1, the level last entered.
    if (!at || at->AtEnd() || at->depth >= levelCount) return nullptr;
    return at->HeadingAt(at->depth);
}

VPos* CrosstabAxis::Last() {
    // GoFirst sets up all wheels and returns to depth 0, so that GoLast does not start from
    // wherever the position was left.
    position.GoFirst();
    position.GoLast();
    return &position;
}

void CrosstabAxis::RemapIds(int k, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t)) {
    for (auto& level : levels) level->RemapIds(k, mapId, mapFormat);
    GridPart::RemapIds(k, mapId, mapFormat);
}

// Read expects exactly this order: head, three 16-bit values, then each level behind its code. The
// first error stops the writing and is returned.
int CrosstabAxis::Write(AArchive& a) const {
    int s = WriteHead(a);
    if (s == 0) s = a.WriteU16(levelCount);
    if (s == 0) s = a.WriteU16(summaryLevelFlag);
    if (s == 0) s = a.WriteU16(axisMode);
    for (uint16_t i = 0; s == 0 && i < levelCount && i < kMaxLevels; ++i)
        s = a.WriteTagged(levels[i].get(), kCodeListPart);
    return s;
}

int CrosstabAxis::Read(AArchive& a) {
    uint16_t stored = 0;
    int s = ReadHead(a);
    if (s == 0) s = a.ReadU16(&stored);
    if (s == 0) s = a.ReadU16(&summaryLevelFlag);
    if (s == 0) s = a.ReadU16(&axisMode);
    if (s) return s;
    const uint16_t kept = std::min<uint16_t>(stored, kMaxLevels);
    // Counts up as levels arrive, so after a failed read it covers only the levels really taken
    // in.
    levelCount = 0;
    bool ended = false;
    for (uint16_t i = 0; i < stored; ++i) {
        uint16_t code = 0;
        if ((s = a.ReadU16(&code)) != 0) return s;
        if (code == 0) {
            // A missing level is an impossible state: reported, and it ends
            // the levels the axis keeps; the stored ones after it are still
            // read so that the stream stays in step.
            if (!ended) VlmrSupInternalError();
            ended = true;
            continue;
        }
        if (code != kCodeListPart) return kDocReadError;
        auto level = std::make_unique<GridListPart>();
        if ((s = level->Read(a)) != 0) return s;
        // Levels beyond kMaxLevels are read and dropped: of 7 stored, with room for five, the last
        // two only move the stream on.
        if (i < kept && !ended) levels[levelCount++] = std::move(level);
    }
    currentLevel = -1;
    return 0;
}

// ---- Position ------------------------------------------------------------------

CrosstabPosition::CrosstabPosition(CrosstabAxis* owner) : VPos(owner) {}

// Every wheel gets its own list position, so the copy can move without disturbing the original;
// GoLast depends on this.
CrosstabPosition::CrosstabPosition(const CrosstabPosition& o)
    : VPos(o), depth(o.depth), summaryLevel(o.summaryLevel) {
    for (size_t i = 0; i < levels.size(); ++i) {
        if (o.levels[i].pos) levels[i].pos = std::make_unique<ListPos>(*o.levels[i].pos);
        levels[i].steps = o.levels[i].steps;
    }
}

CrosstabAxis* CrosstabPosition::Axis() const { return static_cast<CrosstabAxis*>(owner_); }

VPos* CrosstabPosition::Assign(const VPos& other) {
    // A position of another kind gives null and leaves this one unchanged.
    const auto* o = dynamic_cast<const CrosstabPosition*>(&other);
    if (!o) return nullptr;
    owner_ = o->owner_;
    index = o->index;
    flags = o->flags;
    depth = o->depth;
    summaryLevel = o->summaryLevel;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (!o->levels[i].pos) levels[i].pos.reset();
        else if (!levels[i].pos) levels[i].pos = std::make_unique<ListPos>(*o->levels[i].pos);
        else levels[i].pos->Assign(*o->levels[i].pos);
        levels[i].steps = o->levels[i].steps;
    }
    return this;
}

// Null when the wheel is unset, stands past its list or holds another kind of item. `level` is not
// checked and must be a valid index.
CrosstabHeading* CrosstabPosition::HeadingAt(int level) const {
    const Slot& slot = levels[static_cast<size_t>(level)];
    if (!slot.pos || slot.pos->AtEnd()) return nullptr;
    return dynamic_cast<CrosstabHeading*>(*slot.pos->node);
}

uint32_t CrosstabPosition::SpanAt(int level) const {
    const CrosstabHeading* h = HeadingAt(level);
    return h ? HeadingSteps(*h) : 1;
}

// Finds the outermost total that a wheel stands on, or -1, and mirrors it in flag bits 0x200 and
// 0x400. The summary level is left out of the search.
void CrosstabPosition::RecomputeSummaryLevel() {
    summaryLevel = -1;
    flags &= static_cast<uint16_t>(~0x600);
    CrosstabAxis* axis = Axis();
    const int lowest = axis->summaryLevelFlag ? 1 : 0;
    for (int level = axis->levelCount - 1; level >= lowest; --level) {
        const CrosstabHeading* h = HeadingAt(level);
        if (h && (h->flags & kItemTotal)) {
            summaryLevel = level;
            flags |= (h->flags & kItemSummaryValue) ? 0x200 : 0x600;
            return;
        }
    }
}

void CrosstabPosition::GoFirst() {
    CrosstabAxis* axis = Axis();
    for (int level = 0; level < kMaxLevels; ++level) {
        Slot& slot = levels[static_cast<size_t>(level)];
        if (level < axis->levelCount) {
            slot.pos = std::make_unique<ListPos>(axis->Level(level));
            slot.pos->GoFirst();
        } else {
            slot.pos.reset();
        }
        slot.steps = 0;
    }
    depth = 0;
    index = 0;
    const bool empty = axis->levelCount == 0 || axis->IsEmpty(0);
    // On an empty axis the first entry is the start and the end at once, so loops that test AtEnd
    // do not run.
    flags = static_cast<uint16_t>(kPosAtStart | (empty ? kPosAtEnd : 0));
    RecomputeSummaryLevel();
}

bool CrosstabPosition::AtEnd() const {
    CrosstabAxis* axis = Axis();
    // The axis is asked as well as the flag, because it may have lost its headings since the
    // position was placed.
    return axis->levelCount == 0 || axis->IsEmpty(0) || (flags & kPosAtEnd);
}

void CrosstabPosition::Next() {
    CrosstabAxis* axis = Axis();
    if (axis->levelCount == 0 || axis->IsEmpty(0) || (flags & kPosAtEnd)) return;
    // The axis's edits reset the wheels; a position without them starts at the first entry instead
    // of stepping.
    if (!Placed()) {
        GoFirst();
        return;
    }
    ++index;
    flags &= static_cast<uint16_t>(~kPosAtStart);
    // After a descent only the wheel of that level turns, and the end is the end of its list,
    // without a carry outward.
    if (depth > 0) {
        Slot& slot = levels[depth - 1u];
        if (++slot.steps < SpanAt(depth - 1)) return;
        slot.steps = 0;
        slot.pos->Next();
        if (slot.pos->AtEnd()) flags |= kPosAtEnd;
        return;
    }
    // Without a summary level, an outer total is a single entry, so the wheels inside it are not
    // turned. With B of 3 values inside A of 2 values and a total, that makes 2 * 3 + 1 = 7
    // entries.
    const int from = (!axis->summaryLevelFlag && summaryLevel >= 0) ? summaryLevel : 0;
    for (int level = from; level < axis->levelCount; ++level) {
        Slot& slot = levels[static_cast<size_t>(level)];
        if (++slot.steps < SpanAt(level)) return;
        slot.steps = 0;
        slot.pos->Next();
        if (!slot.pos->AtEnd()) {
            RecomputeSummaryLevel();
            return;
        }
        slot.pos->GoFirst();  // carry to the next outer level
    }
    // By now each wheel has wrapped to its first heading, so only this flag tells the end from the
    // start; Prev tests it before it looks at the wheels.
    flags |= kPosAtEnd;
}

void CrosstabPosition::Prev() {
    CrosstabAxis* axis = Axis();
    if (axis->levelCount == 0 || axis->IsEmpty(0) || (flags & kPosAtStart)) return;
    if (!Placed()) {
        GoFirst();
        return;
    }
    if (index > 0) --index;
    if (flags & kPosAtEnd) {
        // Past the end: every wheel goes to the last step of its last heading.
        flags &= static_cast<uint16_t>(~kPosAtEnd);
        for (int level = 0; level < axis->levelCount; ++level) {
            Slot& slot = levels[static_cast<size_t>(level)];
            slot.pos->GoLast();
            slot.steps = SpanAt(level) - 1;
        }
        RecomputeSummaryLevel();
        return;
    }
    // Tries the innermost wheel first: one step back within the heading, else the last step of the
    // heading before, else wrap and borrow. From step 0 of a 3-value B at step 1 of A, B goes to
    // step 2 and A to step 0.
    for (int level = 0; level < axis->levelCount; ++level) {
        Slot& slot = levels[static_cast<size_t>(level)];
        if (slot.steps > 0) {
            --slot.steps;
            RecomputeSummaryLevel();
            return;
        }
        if (!slot.pos->AtFirst()) {
            slot.pos->Prev();
            // The span must be read after the move, as it belongs to the heading the wheel now
            // stands on.
            slot.steps = SpanAt(level) - 1;
            RecomputeSummaryLevel();
            return;
        }
        slot.pos->GoLast();  // borrow from the next outer level
        slot.steps = SpanAt(level) - 1;
    }
    // Every level ran out: before the first entry.
    for (int level = 0; level < axis->levelCount; ++level) {
        // The loop above left the wheels wrapped to their last headings, so they are put back to
        // the first.
        levels[static_cast<size_t>(level)].pos->GoFirst();
        levels[static_cast<size_t>(level)].steps = 0;
    }
    index = 0;
    flags |= kPosAtStart;
    RecomputeSummaryLevel();
}

// True when every level in use has a wheel, which also holds for an axis without levels.
bool CrosstabPosition::Placed() const {
    const int count = std::min<int>(Axis()->levelCount, kMaxLevels);
    for (int level = 0; level < count; ++level)
        if (!levels[static_cast<size_t>(level)].pos) return false;
    return true;
}

void CrosstabPosition::GoLast() {
    // A position that never stood on the axis walks from its first entry.
    if (!Placed()) GoFirst();
    // Walks ahead one entry at a time and lets a probe try each step first, so the walk stops on
    // the last entry and not past it. Next keeps the index right on the way; the cost grows with
    // the number of entries left.
    CrosstabPosition walk(*this);
    uint32_t steps = 0;
    while (!walk.AtEnd()) {
        CrosstabPosition probe(walk);
        probe.Next();
        if (probe.AtEnd()) break;
        walk.Assign(probe);
        ++steps;
    }
    Assign(walk);
    (void)steps;
}

bool CrosstabPosition::Descend() {
    // Depth grows even when the answer is false; ItemAt then gives null for the position.
    ++depth;
    return depth < Axis()->levelCount;
}

// Sets the index to the number of full entries before the first one that matches this position on
// the levels it covers. With B of 3 values inside A, a position at A's level on A's second value
// gets 3.
void CrosstabPosition::Recount() {
    CrosstabPosition walk(Axis());
    walk.GoFirst();
    uint32_t n = 0;
    while (!walk.AtEnd() && walk.LevelDifference(*this) != 0) {
        walk.Next();
        ++n;
    }
    index = n;
}

// The heading's place in its list decides first, then the step within it; a wheel that is not set
// compares as equal.
int CrosstabPosition::CompareLevel(const CrosstabPosition& o, int level) const {
    const Slot& a = levels[static_cast<size_t>(level)];
    const Slot& b = o.levels[static_cast<size_t>(level)];
    if (!a.pos || !b.pos) return 0;
    if (a.pos->index == b.pos->index) return static_cast<int>(a.steps) - static_cast<int>(b.steps);
    return a.pos->index < b.pos->index ? -1 : 1;
}

int CrosstabPosition::LevelDifference(const CrosstabPosition& o) const {
    // With a descended position involved, levels inside the deeper one are ignored, so a heading
    // compares equal to every entry beneath it.
    const int lowest = (depth == 0 && o.depth == 0) ? 0 : std::max<int>(depth, o.depth) - 1;
    for (int level = Axis()->levelCount - 1; level >= lowest; --level)
        if (int d = CompareLevel(o, level)) return d;
    return 0;
}

bool CrosstabPosition::Check(const VPos& other, Test test) {
    const auto* o = dynamic_cast<const CrosstabPosition*>(&other);
    if (!o) return false;
    auto decide = [test](long d) {
        switch (test) {
        case Test::kEqual: return d == 0;
        case Test::kLess: return d < 0;
        case Test::kGreater: return d > 0;
        case Test::kLessOrEqual: return d <= 0;
        case Test::kGreaterOrEqual: return d >= 0;
        }
        return false;
    };
    if (depth != o->depth) {
        // Two descended positions at different depths have no order, so every test on them answers
        // false, not just equality.
        if (depth != 0 && o->depth != 0) return false;
        return decide(LevelDifference(*o));
    }
    if (depth != 0) {
        if (test == Test::kLess) return index < o->index;
        return decide(CompareLevel(*o, depth - 1));
    }
    // At depth 0 the index alone decides, so it has to be current. The casts make the difference
    // signed; unsigned, a smaller minus a larger index would wrap.
    return decide(static_cast<long>(index) - static_cast<long>(o->index));
}

bool CrosstabPosition::Equal(const VPos& o) { return Check(o, Test::kEqual); }
bool CrosstabPosition::Less(const VPos& o) { return Check(o, Test::kLess); }
bool CrosstabPosition::Greater(const VPos& o) { return Check(o, Test::kGreater); }
bool CrosstabPosition::LessOrEqual(const VPos& o) { return Check(o, Test::kLessOrEqual); }
bool CrosstabPosition::GreaterOrEqual(const VPos& o) { return Check(o, Test::kGreaterOrEqual); }

}  // namespace grid

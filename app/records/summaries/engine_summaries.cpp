/*
 * Lets the data source compute summary figures, and feeds what it returns into the summary maps.
 * SumBuildEngineList collects the texts to ask for and notes their positions in each item's engine
 * slots; SumCheckEngineSummaries may then drop the list if a placed summary is not covered.
 * SumReadGroupResults takes the group records in one or more batches, with the running ordinal
 * kept in the caller's state, and finishes the maps on the final batch. Slots and list belong
 * together: wherever one is cleared, so is the other.
 */
#include "engine_summaries.h"

#include <algorithm>

namespace summaries {

namespace {

// Adds a text once; its position.
uint16_t AddOnce(EngineList* list, const std::string& text) {
    // Items that need the same text share one entry: an average and a variance of one argument
    // both use its sum and count.
    const auto found = std::find(list->texts.begin(), list->texts.end(), text);
    if (found != list->texts.end()) return static_cast<uint16_t>(found - list->texts.begin());
    list->texts.push_back(text);
    return static_cast<uint16_t>(list->texts.size() - 1);
}

std::string Call(const std::string& function, const std::string& argument) { return function + "(" + argument + ")"; }

void ClearEntries(SummaryMaps* maps) {
    for (auto& map : maps->maps)
        for (SummaryItem& item : map->items) std::fill(std::begin(item.engine), std::end(item.engine), kNoEngineEntry);
}

// The entries of one item; false when the data source cannot compute it.
bool AddItem(SummaryItem* item, const EngineItemText& text, const EngineFunctionNames& names, EngineList* list) {
    // A formula item's running state is the expression library's own: the
    // data source's figures cannot be added to it.
    if (item->formula) return false;
    switch (item->code) {
        case kSumCount:
        case kSumTotal:
        case kSumMinimum:
        case kSumMaximum:
            // These four ask for the item's whole formula as described; the cases below build
            // their calls from the argument alone.
            item->engine[0] = AddOnce(list, text.formula);
            return true;
        case kSumAverage:
            // Averages of groups cannot be combined, but sums and counts can: 2 records averaging
            // 10 and 1 record of 40 give 60 over 3, which is 20, not 25.
            item->engine[0] = AddOnce(list, Call(names.sum, text.argument));
            item->engine[1] = AddOnce(list, Call(names.count, text.argument));
            return true;
        case kSumDeviation:
        case kSumVariance:
            item->engine[0] = AddOnce(list, Call(names.sum, text.argument));
            // The parentheses keep an argument such as A+B whole when it is squared. With the
            // values 2 and 4 the three figures are 6, 20 and 2, enough for the squared deviations:
            // 20 - 6*6/2 = 2.
            item->engine[1] = AddOnce(list, Call(names.sum, "(" + text.argument + ")*(" + text.argument + ")"));
            item->engine[2] = AddOnce(list, Call(names.count, text.argument));
            return true;
        case kSumFoundCount:
            item->engine[0] = AddOnce(list, Call(names.count, "1"));
            return true;
        default:   // not computable (68) or unknown
            return false;
    }
}

}  // namespace

// All or nothing: one item that cannot be computed empties the list and returns 0. Items that
// describe refuses or that lie outside the main table are passed over with their slots unset, so 1
// can also come with an empty list.
int SumBuildEngineList(SummaryMaps* maps, EngineItemDescriber describe, void* user,
                       const EngineFunctionNames& names, EngineList* list) {
    if (!maps || !describe || !list) return 0;
    list->texts.clear();
    ClearEntries(maps);
    for (auto& map : maps->maps) {
        for (SummaryItem& item : map->items) {
            EngineItemText text;
            if (!describe(item, &text, user)) continue;
            if (!text.mainTable) continue;
            if (!AddItem(&item, text, names, list)) {
                ClearEntries(maps);
                list->texts.clear();
                return 0;
            }
        }
    }
    return 1;
}

// Each record stands for a whole group. From recordsRead 0, groups of 3 and 2 records start at
// ordinals 1 and 4 and leave recordsRead at 3, then 5. Returns 0, or -1 on failure.
int SumReadGroupResults(SummaryMaps* maps, const OffsetArray& array, const std::vector<EngineGroupRecord>& records,
                        EngineReadState* state, bool final) {
    if (!maps || !state) return -1;
    for (const EngineGroupRecord& record : records) {
        const uint32_t ordinal = state->recordsRead + 1;
        for (SummaryMap* map = maps->accumulationList; map; map = map->nextAccumulated) {
            const SummaryGroup* group = SumGroupAt(maps, map->group);
            if (!group) continue;
            // Break values are stored by a map's position in maps->maps, which need not be its
            // place in the accumulation list, so the position is looked up. A record with too few
            // breaks gives an empty value.
            const auto at = std::find_if(maps->maps.begin(), maps->maps.end(),
                                         [&](const auto& m) { return m.get() == map; });
            const size_t position = static_cast<size_t>(at - maps->maps.begin());
            const BreakValue value = position < record.breaks.size() ? record.breaks[position] : BreakValue{};
            bool failed = SumAccumulate(map, *group, array, ordinal, value, {}, nullptr, &record.values) != 0;
            // The group's other records share its instance.
            for (uint32_t k = 1; !failed && k < record.records; ++k)
                failed = SumSetGroupOffset(array, group->offsetSlot, ordinal + k, map->current, 0) != 0;
            // Maps earlier in the list have already taken this record, so all are reset rather
            // than left with uneven totals.
            if (failed) {
                for (auto& m : maps->maps) SumMapReset(m.get());
                maps->passesDone = 0;
                return -1;
            }
            // A group that reports 0 records still takes up one ordinal.
            map->lastOrdinal = ordinal + std::max<uint32_t>(record.records, 1) - 1;
        }
        state->recordsRead = ordinal + std::max<uint32_t>(record.records, 1) - 1;
    }
    // Runs even when the last batch is empty, so a caller may signal the end separately.
    if (final) {
        for (SummaryMap* map = maps->accumulationList; map; map = map->nextAccumulated)
            if (const SummaryGroup* group = SumGroupAt(maps, map->group)) SumFinish(map, *group, array);
        maps->passesDone = maps->passes;
    }
    return 0;
}

bool SumFieldAvailable(const SummaryMaps* maps, uint32_t fieldId, const void* part) {
    if (!maps) return false;
    for (const auto& map : maps->maps) {
        const SummaryGroup* group = SumGroupAt(maps, map->group);
        // A group without a part serves any part, whereas a null part argument matches only such
        // groups.
        if (!group || (group->part != part && group->part != nullptr)) continue;
        // Checking slot 0 is enough, since AddItem fills it for each item it accepts.
        for (const SummaryItem& item : map->items)
            if (item.fieldId == fieldId && item.engine[0] != kNoEngineEntry) return true;
    }
    return false;
}

// Returns 1 while the list stays in use and 0 when there is none or it was dropped. Refusing the
// message keeps the list; without a confirm callback it is dropped unasked.
int SumCheckEngineSummaries(SummaryMaps* maps, EngineList* list, const std::vector<PlacedSummary>& placed,
                            bool (*confirm)(int message, void* user), void* user) {
    if (!maps || !list || list->texts.empty()) return 0;
    const bool allShown = std::all_of(placed.begin(), placed.end(), [&](const PlacedSummary& p) {
        return SumFieldAvailable(maps, p.fieldId, p.part);
    });
    if (allShown) return 1;
    if (confirm && !confirm(kMsgDropEngineSummaries, user)) return 1;
    ClearEntries(maps);
    list->texts.clear();
    return 0;
}

size_t SumPlacedRemap(std::vector<PlacedSummary>* placements, const void* from, const void* to) {
    if (!placements || !from) return 0;
    const auto moved = [&](const PlacedSummary& p) { return p.part == from; };
    // Counted first, because afterwards the matching entries are erased or carry the new part. A
    // null target means erase.
    const size_t changed = static_cast<size_t>(std::count_if(placements->begin(), placements->end(), moved));
    if (!to)
        placements->erase(std::remove_if(placements->begin(), placements->end(), moved), placements->end());
    else
        for (PlacedSummary& p : *placements)
            if (moved(p)) p.part = to;
    return changed;
}

}  // namespace summaries

// Summary groups taken from the parts and bands of a view's layout, with
// the summary fields placed in those bands as their items.
#include <algorithm>
#include <memory>
#include <vector>

#include "find_run.h"
#include "neighbours.h"
#include "summary_values.h"
#include "view_bind_services.h"

namespace foundsets {

using namespace summaries;

namespace {

constexpr uint32_t kPanelRepeated = 0x800;
constexpr uint32_t kBandTrailing = 0x40;

uint16_t ShownTable(const ViewDataState* s) { return s->detailTable ? s->detailTable : s->mainTable; }

// The panels whose rows are the main table's: the body and the panels
// under it, less every repeating panel with the panels under that.
std::vector<const void*> MainTablePanels(HGLOBAL layout) {
    std::vector<app::LayoutPanel> all;
    app::Neighbour().views->LayoutPanels(layout, &all);
    std::vector<const void*> panels;
    int skipBelow = -1;   // the depth of a repeating panel being skipped
    for (const app::LayoutPanel& p : all) {
        if (skipBelow >= 0 && p.depth > skipBelow) continue;
        skipBelow = -1;
        if (p.depth > 0 && (app::Neighbour().views->PartFlags(p.part) & kPanelRepeated)) {
            skipBelow = p.depth;
            continue;
        }
        panels.push_back(p.part);
    }
    return panels;
}

// The group a band with a summary kind gives in a panel; false for a band
// without one or without its break value.
bool GroupOfBand(const ViewDataState* s, const void* part, const app::BandEntry& band, SummaryGroup* g) {
    *g = SummaryGroup{};
    g->kind = SumGroupKindOfBand(static_cast<uint16_t>(band.flags));
    g->part = part;
    g->band = band.type;
    g->table = ShownTable(s);
    switch (g->kind) {
        case kGroupBreak:
            g->breakField = band.breakValue;
            return band.breakValue != 0 && band.breakValue != kNoFieldId;
        case kGroupEveryN:
            g->everyN = static_cast<uint16_t>(band.breakValue);
            return true;
        case kGroupRecords: {
            // The table is the key's low half (the band dialog keeps the high
            // half of a field the band broke on before).
            const uint16_t table = static_cast<uint16_t>(band.breakValue);
            // The main table's records have no parent record: the whole found
            // set. So is a key that names no table of the document, as the
            // number of a field the band was given in place of a table does.
            if (table == 0 || !s->doc || table > s->doc->tableCount || table == s->mainTable || table == g->table) {
                g->kind = kGroupEveryN;
                g->everyN = 0;
            } else {
                g->breakTable = table;
            }
            return true;
        }
        default: return false;
    }
}

// Accumulation order within a panel: every-N groups, field breaks by their
// fields, then the groups of a table's records.
int KindRank(const SummaryGroup& g) {
    return g.kind == kGroupEveryN ? 0 : g.kind == kGroupBreak ? 1 : 2;
}

// The summary fields placed in each band of the layout, by band code.
std::vector<std::pair<uint16_t, uint32_t>> PlacedSummaries(DocumentRecord* doc, HGLOBAL layout) {
    std::vector<std::pair<uint16_t, uint32_t>> placed;
    const CalcInstanceList* list = doc ? doc->calcInstances : nullptr;
    for (uint16_t i = 0; list && list->entries && i < list->count; ++i) {
        const CalcInstance& e = list->entries[i];
        if (e.calculatedField == kNoFieldId || e.view != viewbind::LayoutInstanceId(layout)) continue;
        const uint32_t id = MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(i + 1));
        if (SumIsSummaryField(doc, id)) placed.emplace_back(e.partCode, id);
    }
    return placed;
}

}  // namespace

int SumBuildLayoutGroups(ViewDataState* state, HGLOBAL layout) {
    if (!state) return 0;
    delete state->summaryMaps;
    state->summaryMaps = nullptr;
    auto maps = std::make_unique<SummaryMaps>();
    maps->layout = layout;
    const std::vector<const void*> panels = layout ? MainTablePanels(layout) : std::vector<const void*>{};
    std::vector<uint16_t> order;   // group numbers in accumulation order
    // The group of each band (a leading and a trailing band may share one).
    std::vector<std::pair<uint16_t, uint16_t>> groupOfBand;
    for (const void* part : panels) {
        std::vector<app::BandEntry> bands;
        app::Neighbour().views->PartBands(part, &bands);
        const size_t first = order.size();
        for (const app::BandEntry& band : bands) {
            SummaryGroup g;
            if (!GroupOfBand(state, part, band, &g)) continue;
            const uint16_t n = SumGroupAdd(maps.get(), g, (band.flags & kBandTrailing) ? kPlacedTrailing : kPlacedLeading);
            if (!n) continue;
            groupOfBand.emplace_back(band.type, n);
            if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
        }
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(first), order.end(), [&](uint16_t a, uint16_t b) {
            const SummaryGroup& x = maps->groups[a];
            const SummaryGroup& y = maps->groups[b];
            if (KindRank(x) != KindRank(y)) return KindRank(x) < KindRank(y);
            return x.kind == kGroupBreak && x.breakField < y.breakField;
        });
    }
    state->summaryMaps = maps.release();
    // A field placed in a band is an item of the band's group (of the first
    // panel's, should two panels use one band code).
    std::vector<std::vector<uint32_t>> items(state->summaryMaps->groups.size());
    for (const auto& [code, id] : PlacedSummaries(state->doc, layout)) {
        const auto band = std::find_if(groupOfBand.begin(), groupOfBand.end(),
                                       [code = code](const auto& b) { return b.first == code; });
        if (band != groupOfBand.end()) items[band->second].push_back(id);
    }
    for (uint16_t n : order) {
        const std::vector<uint32_t>& fields = items[n];
        if (!SumMapForFields(state, n, fields)) {
            // Without every map the view shows no summaries at all.
            delete state->summaryMaps;
            state->summaryMaps = nullptr;
            return kOutOfMemory;
        }
    }
    return 0;
}

void SumFollowViewLayout(ViewDataState* state) {
    if (!state || !state->view || (state->summaryMaps && state->summaryMaps->computing)) return;
    HGLOBAL layout = app::Neighbour().views->ViewLayoutHandle(state->view);
    if (!layout || (state->summaryMaps && state->summaryMaps->layout == layout)) return;
    SumBuildLayoutGroups(state, layout);
}

void SumForgetLayout(ViewDataState* state, HGLOBAL layout) {
    if (!state || !layout || !state->summaryMaps || state->summaryMaps->computing) return;
    if (state->summaryMaps->layout != layout) return;
    // A different layout to SumFollowViewLayout: it builds the groups again.
    state->summaryMaps->layout = nullptr;
}

}  // namespace foundsets

/*
 * Turns a converted form's row fields, across fields and summary values into a cross-tab
 * definition. CrosstabAxesOf plans both axes and keeps the kinds of the values; MakeFormCrossSpec
 * makes axis specs from that plan and has InitCrosstab build the definition. Titles and formats
 * come last, since they are set on headings that exist only then.
 */
#include "kld_crosstab.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "grid_items.h"
#include "grid_parts.h"
#include "kld_merge_formats.h"

namespace kldimport {
namespace {

// Judges a slot by its first entry, so slots holding summary values, and empty ones, add no group
// field.
std::vector<uint32_t> OwnFields(const AxisPlan& axis) {
    std::vector<uint32_t> ids;
    for (const auto& slot : axis.slots)
        if (!slot.empty() && !slot[0].value) ids.push_back(slot[0].fieldId);
    return ids;
}

// The field a value's heading shows now: its summary field over the
// value's own field (the heading keeps that one as its base).
uint32_t ShownField(grid::GridSpec& definition, uint32_t base) {
    auto* axis = dynamic_cast<grid::CrosstabAxis*>(definition.first);
    if (!axis || axis->LevelCount() == 0) return base;
    // Only the first level is searched; if no value heading there has this base, the field itself
    // is returned.
    for (grid::GridItem* item : axis->Level(0)->items) {
        const auto* heading = dynamic_cast<grid::CrosstabHeading*>(item);
        if (heading && (heading->flags & grid::kItemSummaryValue) && heading->baseField == base)
            return heading->GetFieldId();
    }
    return base;
}

// Titles every heading over the field with the column's heading.
void GiveTitle(grid::GridSpec& definition, uint32_t fieldId, const std::string& title) {
    if (title.empty()) return;
    for (grid::GridPart* part : {definition.first, definition.second}) {
        auto* axis = dynamic_cast<grid::CrosstabAxis*>(part);
        if (!axis) continue;
        for (int level = 0; level < axis->LevelCount(); ++level)
            for (grid::GridItem* item : axis->Level(level)->items)
                if (item && item->GetFieldId() == fieldId) item->SetTitle(title);
    }
}

// The headings of the axis's fields: their columns' headings and formats.
void GiveColumns(grid::GridSpec& definition, DocumentRecord* doc, const AxisPlan& axis) {
    for (const auto& slot : axis.slots)
        for (const AxisEntry& e : slot) {
            if (!e.column) continue;
            const uint32_t shown = e.value ? ShownField(definition, e.fieldId) : e.fieldId;
            GiveTitle(definition, shown, kldform::FormTrimmed(e.column->heading).Text());
            // A format of 0 counts as none and leaves the field's own format alone, just as an
            // empty title leaves the heading's.
            if (const uint16_t format = FmtIdFromEditCode(doc, *e.column)) definition.SetFieldColumns(shown, format);
        }
}

}  // namespace

// The value ids and their kinds are gathered in one loop so that they match by position. The
// values go to the column axis alone.
CrosstabAxes CrosstabAxesOf(const kldform::AKcfForm& form, const kldform::FormConversion& c) {
    CrosstabAxes axes;
    axes.totals = form.flag1506 != 0;
    std::vector<uint32_t> valueIds;
    for (const kldform::FormFieldData& f : c.summaries.fieldData) {
        valueIds.push_back(f.fieldId);
        axes.valueKinds.push_back(f.data);
    }
    axes.rows = PlanCrossAxis(c.crossRowFieldIds, c.groupColumns, {}, {}, axes.totals);
    axes.columns = PlanCrossAxis(c.acrossFieldIds, c.crossColumns, valueIds, c.summaries.columns, axes.totals);
    return axes;
}

std::unique_ptr<grid::GridSpec> MakeFormCrossSpec(DocumentRecord* doc, const CrosstabAxes& axes) {
    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = OwnFields(axes.columns);
    columns.totals = rows.totals = axes.totals;
    columns.totalTitle = rows.totalTitle = "";
    // With values present, slot 0 of the column axis holds them, one entry for each.
    if (axes.columns.hasValues)
        for (const AxisEntry& e : axes.columns.slots[0]) columns.summaryFields.push_back(e.fieldId);
    // The codes are cut to the number of summary fields, so three kinds with two fields pass on
    // the first two.
    columns.summaryCodes.assign(axes.valueKinds.begin(),
                                axes.valueKinds.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                              axes.valueKinds.size(), columns.summaryFields.size())));
    rows.groupFields = OwnFields(axes.rows);
    std::unique_ptr<grid::GridSpec> definition = grid::GridSpec::InitCrosstab(columns, rows);
    if (!definition) return nullptr;
    GiveColumns(*definition, doc, axes.rows);
    GiveColumns(*definition, doc, axes.columns);
    return definition;
}

}  // namespace kldimport

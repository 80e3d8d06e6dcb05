/*
 * Builds a crosstab layout from the fields chosen on the assistant's rows, columns and values
 * parts. BuildView reads the parts, settles the main table, has AsstMakeCrosstabGrid create the
 * grouping fields and the grid, and then creates a layout and fills it from that grid. The
 * assistant keeps the grid and the layout handle, and a null result means that the question was
 * cancelled or that the grid or layout could not be made.
 */
#include "crosstab_assistant.h"

#include <algorithm>
#include <utility>

#include "app_services.h"
#include "field_grouping.h"
#include "fields/layout_from_fields.h"
#include "layout/layouts.h"
#include "model/view_records.h"
#include "platform/afx/afxcoll.h"
#include "platform/win_memory.h"
#include "view_context.h"

namespace asst {

namespace {

// The document's counter that numbers new crosstabs' default names.
constexpr int kCrosstabNameCounter = 6;

// Fields and options always come out the same length, which AsstMakeCrosstabGrid relies on when it
// indexes both with one number. With three fields and two values the third option becomes 0. The
// clamps turn a negative count into 0 and keep reads inside the buffers.
CrosstabChoice ChoiceOf(const APartAssistant* part) {
    CrosstabChoice choice;
    if (!part) return choice;
    std::vector<uint32_t> ids(kCrosstabMaxFields);
    std::vector<int32_t> values(kCrosstabMaxFields);
    const int count = std::clamp(part->GetFieldIds(ids.data(), kCrosstabMaxFields), 0, kCrosstabMaxFields);
    const int known = std::clamp(part->GetFieldValues(values.data(), kCrosstabMaxFields), 0, kCrosstabMaxFields);
    for (int i = 0; i < count; ++i) {
        choice.fields.push_back(ids[static_cast<size_t>(i)]);
        choice.options.push_back(i < known ? values[static_cast<size_t>(i)] : 0);
    }
    return choice;
}

}  // namespace

CrosstabChoices AsstCrosstabChoices(const APartAssistantList& parts) {
    return CrosstabChoices{ChoiceOf(AsstFindPartById(parts, kCrosstabRowsPart, 0)),
                           ChoiceOf(AsstFindPartById(parts, kCrosstabColumnsPart, 0)),
                           ChoiceOf(AsstFindPartById(parts, kCrosstabValuesPart, 0))};
}

// The caller's choices are changed: a grouped field's id is passed by address and may be replaced
// by the id of its grouping field. The axis specs must therefore be filled after the grouping
// loop, or they would still hold the original fields.
std::unique_ptr<grid::GridSpec> AsstMakeCrosstabGrid(DocumentRecord* doc, CrosstabChoices& choices) {
    // The grouped field and its display format, for the headings.
    std::vector<std::pair<uint32_t, uint16_t>> grouped;
    for (CrosstabChoice* axis : {&choices.rows, &choices.columns})
        for (size_t i = 0; i < axis->fields.size(); ++i) {
            // Option 0 means the field is used as it is, without grouping. Values are not in this
            // loop because their options are summary codes.
            if (axis->options[i] == 0) continue;
            const uint16_t format = AsstGroupField(doc, &axis->fields[i], axis->options[i]);
            grouped.emplace_back(axis->fields[i], format);
        }
    grid::CrosstabAxisSpec columns, rows;
    columns.groupFields = choices.columns.fields;
    columns.summaryFields = choices.values.fields;
    columns.summaryCodes.assign(choices.values.options.begin(), choices.values.options.end());
    rows.groupFields = choices.rows.fields;
    std::unique_ptr<grid::GridSpec> made = grid::GridSpec::InitCrosstab(columns, rows);
    // A grid lacking either of its two halves counts as a failure.
    if (!made || !made->first || !made->second) return nullptr;
    for (const auto& [field, format] : grouped) made->SetFieldColumns(field, format);
    return made;
}

ACrosstabAssistant::ACrosstabAssistant(DocumentRecord* doc) : AAssistant(doc) {
    // Without a document of its own the assistant takes the name from the current view's document,
    // and BuildView falls back the same way. If no name can be made, m_name is left as it was.
    char name[views::kLayoutNameSize] = {};
    DocumentRecord* target = doc ? doc : app::CurrentView().document;
    if (views::LayoutMakeDefaultName(target, views::kKindCrosstab, name, nullptr)) m_name = name;
}

ACrosstabAssistant::ACrosstabAssistant(const ACrosstabAssistant& other) : AAssistant(other) { Assign(other); }

void ACrosstabAssistant::Assign(const AAssistant& other) {
    AAssistant::Assign(other);
    // The base part is copied from any kind of assistant, but the layout type and option only from
    // another crosstab.
    const auto* crosstab = dynamic_cast<const ACrosstabAssistant*>(&other);
    if (!crosstab || crosstab == this) return;
    m_layoutType = crosstab->m_layoutType;
    m_layoutOption = crosstab->m_layoutOption;
}

HGLOBAL ACrosstabAssistant::BuildView() {
    DocumentRecord* doc = Document() ? Document() : app::CurrentView().document;
    CrosstabChoices choices = AsstCrosstabChoices(Parts());
    for (const CrosstabChoice* axis : {&choices.rows, &choices.columns, &choices.values})
        AddTablesOf(AsstFieldIdArray(axis->fields));
    // Asked before anything is made: a cancelled question leaves neither
    // grouping fields nor a layout behind.
    const uint16_t mainTable = ChooseMainTable(1);
    if (TableDialogCancelled()) return nullptr;
    std::unique_ptr<grid::GridSpec> made = AsstMakeCrosstabGrid(doc, choices);
    if (!made) return nullptr;
    HGLOBAL handle = views::LayoutCreate(doc, views::kKindCrosstab, nullptr);
    if (!handle) return nullptr;
    views::LayoutSetName(handle, m_name.c_str());
    if (auto* layout = static_cast<views::LayoutRecord*>(::GlobalLock(handle))) {
        // The main table goes into the root part's code, and the layout memory must stay locked
        // while the part is written.
        if (views::PartRecord* body = layout->root) {
            body->code = mainTable;
            body->styleRef = views::StyleRef{static_cast<int16_t>(kCrosstabBodyStyle), 0};
        }
        ::GlobalUnlock(handle);
    }
    views::ViewDefinition definition;
    definition.kind = views::kKindCrosstab;
    definition.mainTable = mainTable;
    // The definition only borrows the grid. Ownership moves to m_grid after the layout is built,
    // since made is null from then on.
    definition.crosstab = made.get();
    views::LayoutBuildFromFields(handle, views::kKindCrosstab, 0, &definition, m_name.c_str());
    m_grid = std::move(made);
    m_layoutHandle = handle;
    // Counted only once the layout exists, so a cancelled or failed build does not advance the
    // counter.
    if (doc) ++doc->viewKindCounters[kCrosstabNameCounter];
    app::PropboxSyncSelection(1);
    return handle;
}

}  // namespace asst

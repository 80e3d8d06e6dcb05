/*
 * Builds a new form layout and fills its body with the chosen fields. BuildView settles the main
 * table, creates the layout and passes its handle to PlacePartsOnNewLayout together with the
 * screen fit and the working area. A body part then scales its own rectangle and has
 * LayoutPlaceFields put its fields into the current layout, so that layout has to be current
 * before PlaceObjects runs. The arrangement comes from the owning assistant at placing time, not
 * from the part.
 */
#include "form_assistant.h"

#include <algorithm>
#include <cstring>

#include "app_services.h"
#include "design/parts.h"
#include "fields/layout_from_fields.h"
#include "layout/current_layout.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "model/view_records.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_system.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace asst {

namespace {

// The document's counter that numbers new forms' default names.
constexpr int kFormNameCounter = 0;

// The bottom of the lowest object of the current page, `floor` at least.
int32_t LowestObjectBottom(const views::LayoutRecord* layout, int32_t floor) {
    const views::LayoutPageEntry& page = layout->current;
    // The objects are linked by slot index. Index 0 ends the list, and an index at or past the
    // capacity stops the walk before it reads outside the array.
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
        floor = std::max(floor, page.objects[i].rect.bottom);
    return floor;
}

}  // namespace

ABodyPartAssistant::ABodyPartAssistant(int partType, AAssistant& owner, const RECT& rect,
                                       std::vector<uint32_t> fieldIds, uint16_t table)
    : APartAssistant(partType, rect), m_owner(&owner), m_fieldIds(std::move(fieldIds)), m_table(table) {}

int ABodyPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    // The result is 0 here as well as after a placing, so it does not tell the caller whether
    // objects were made.
    if (!layout || m_fieldIds.empty()) return 0;
    // With scales 2 and 3, a rectangle of 10, 20, 30, 40 becomes 20, 60, 60, 120.
    const views::LRect target{Rect().left * xScale, Rect().top * yScale, Rect().right * xScale, Rect().bottom * yScale};
    views::PlaceOptions options;
    options.vertical = m_owner->GetFieldArrangement() != 0;
    options.columnar = m_owner->GetColumnar() != 0;
    options.target = &target;
    // A body made without height (a report's) opens down to the part's
    // rectangle for the placing, then ends below its lowest object.
    views::PartRecord* body = layout->root;
    const bool grows = body && body->rect.bottom <= body->rect.top;
    if (grows) body->rect.bottom = std::max(body->rect.top, target.bottom);
    views::LayoutPlaceFields(layout, m_fieldIds, options);
    // The body's top is the floor: without an object below it the body gets height 0, not a
    // negative one.
    if (grows) body->rect.bottom = LowestObjectBottom(layout, body->rect.top);
    return 0;
}

AFormAssistant::AFormAssistant(DocumentRecord* doc) : AAssistant(doc) {
    char name[views::kLayoutNameSize] = {};
    DocumentRecord* target = doc ? doc : app::CurrentView().document;
    if (views::LayoutMakeDefaultName(target, views::kKindForm, name, nullptr)) m_name = name;
}

AFormAssistant::AFormAssistant(const AFormAssistant& other) : AAssistant(other) {
    m_fieldArrangement = other.m_fieldArrangement;
    m_detailTable = other.m_detailTable;
}

void AFormAssistant::Assign(const AAssistant& other) {
    AAssistant::Assign(other);
    // For an assistant of another class the cast gives null, and the two form settings keep their
    // values.
    if (const auto* form = dynamic_cast<const AFormAssistant*>(&other); form && form != this) {
        m_fieldArrangement = form->m_fieldArrangement;
        m_detailTable = form->m_detailTable;
    }
}

HGLOBAL AFormAssistant::BuildView() {
    DocumentRecord* doc = Document() ? Document() : app::CurrentView().document;
    // Asked before the layout is made: a cancelled question builds nothing.
    const uint16_t mainTable = ChooseMainTable(1);
    if (TableDialogCancelled()) return nullptr;
    HGLOBAL handle = views::LayoutCreate(doc, views::kKindForm, nullptr);
    if (!handle) return nullptr;
    return PlacePartsOnNewLayout(handle, mainTable, views::kKindForm, GetScreenFit() != 0,
                                 AsstWorkingAreaInLayoutUnits(), kFormNameCounter);
}

}  // namespace asst

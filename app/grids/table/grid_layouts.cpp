// The design-object service that builds worksheet and crosstab layouts: the
// grid (a worksheet of the fields, or the crosstab given) as a stored table
// object over the layout's page.
#include "grid_layouts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document_fields.h"
#include "field_info.h"
#include "fields/layout_from_fields.h"
#include "layout/current_layout.h"
#include "neighbours.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "table_object.h"

namespace gridtable {
namespace {

// Columns are as wide as their field's display width or its name, in
// characters of the sheet's default font (about 100 twips each).
constexpr int32_t kCharTwips = 100;
DocumentRecord*& MeasuredDocument() {
    static DocumentRecord* doc = nullptr;
    return doc;
}
int32_t FieldColumnWidth(uint32_t fieldId) {
    schema::FieldInfo info{};
    const uint32_t width = schema::FldGetInfo(MeasuredDocument(), fieldId, &info);
    const size_t chars = std::max<size_t>(width, std::strlen(info.name));
    return static_cast<int32_t>(std::max<size_t>(chars, 4)) * kCharTwips;
}

// The layout's table object over its printable area, taking `made`.
bool PlaceTableObject(HGLOBAL handle, views::LayoutRecord* layout, std::unique_ptr<grid::GridSpec> made) {
    views::CurrentLayout current(handle, layout);
    views::ObjSlot table;
    views::ObjInitSlot(&table);
    views::ObjGetProc(views::kObjTable, &table);
    if (views::ObjSend(&table, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(made.get())) != 1) return false;
    made.release();
    table.rect = layout->printable;
    const bool built = views::ObjCreateFromTemplate(layout, &table, views::kCreateUnregistered,
                                                    views::PartRef{views::kPartPanel, layout->root}) != 0;
    if (!built) views::ObjSend(&table, views::OM_DESTROY);
    return built;
}

bool BuildWorksheet(HGLOBAL handle, uint16_t kind, const views::ViewDefinition* definition) {
    auto* layout = handle ? static_cast<views::LayoutRecord*>(GlobalLock(handle)) : nullptr;
    if (!layout) return false;
    const std::vector<uint32_t>* fields = definition && !definition->fields.empty() ? &definition->fields : nullptr;
    grid::ColumnMeasure measure;
    measure.fieldWidth = &FieldColumnWidth;
    MeasuredDocument() = layout->document;
    std::unique_ptr<grid::GridSpec> made = grid::GridSpecFromFieldList(layout->document, fields, measure);
    MeasuredDocument() = nullptr;
    bool built = false;
    if (made && made->first && made->first->Count() != 0) {
        built = PlaceTableObject(handle, layout, std::move(made));
        layout->kind = kind;
    }
    GlobalUnlock(handle);
    return built;
}

bool BuildCrosstab(HGLOBAL handle, uint16_t kind, const views::ViewDefinition* definition) {
    if (!definition || !definition->crosstab || !definition->crosstab->IsCrosstab()) return false;
    auto* layout = handle ? static_cast<views::LayoutRecord*>(GlobalLock(handle)) : nullptr;
    if (!layout) return false;
    const bool built = PlaceTableObject(handle, layout, grid::GridSpec::Copy(*definition->crosstab));
    layout->kind = kind;
    GlobalUnlock(handle);
    return built;
}

// Worksheet layouts built from fields get their grid; the rest of the
// objects interface stays with the services installed before.
class GridLayoutBuilder : public app::ForwardingObjectsServices {
public:
    bool LayoutBuildGrid(HGLOBAL layout, uint16_t kind, uint16_t flags, const void* definition) override {
        if (!(kind & views::kKindGrid)) return next->LayoutBuildGrid(layout, kind, flags, definition);
        const auto* fields = static_cast<const views::ViewDefinition*>(definition);
        // A crosstab comes with its grid; without one it is left to the
        // services installed before.
        if (kind & views::kKindCrosstabBit)
            return fields && fields->crosstab ? BuildCrosstab(layout, kind, fields)
                                              : next->LayoutBuildGrid(layout, kind, flags, definition);
        return BuildWorksheet(layout, kind, fields);
    }
};

}  // namespace

void InstallGridLayoutBuilder() {
    static GridLayoutBuilder builder;
    app::Neighbours n = app::Neighbour();
    if (n.objects == &builder) return;
    builder.next = n.objects;
    n.objects = &builder;
    app::InstallNeighbours(n);
}

}  // namespace gridtable

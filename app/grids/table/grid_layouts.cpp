// The design-object service that builds a worksheet layout from fields: the
// worksheet of the fields as a stored table object over the layout's page.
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

bool BuildWorksheet(HGLOBAL handle, uint16_t kind, const views::ViewDefinition* definition) {
    auto* layout = handle ? static_cast<views::LayoutRecord*>(GlobalLock(handle)) : nullptr;
    if (!layout) return false;
    const std::vector<uint32_t>* fields = definition && !definition->fields.empty() ? &definition->fields : nullptr;
    grid::ColumnMeasure measure;
    measure.fieldWidth = &FieldColumnWidth;
    MeasuredDocument() = layout->document;
    std::unique_ptr<grid::GridSpec> spec = grid::GridSpecFromFieldList(layout->document, fields, measure);
    MeasuredDocument() = nullptr;
    bool built = false;
    if (spec && spec->first && spec->first->Count() != 0) {
        views::CurrentLayout current(handle, layout);
        views::ObjSlot table;
        views::ObjInitSlot(&table);
        views::ObjGetProc(views::kObjTable, &table);
        if (views::ObjSend(&table, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(spec.get())) == 1) {
            spec.release();
            table.rect = layout->printable;
            built = views::ObjCreateFromTemplate(layout, &table, views::kCreateUnregistered,
                                                 views::PartRef{views::kPartPanel, layout->root}) != 0;
            if (!built) views::ObjSend(&table, views::OM_DESTROY);
        }
        layout->kind = kind;
    }
    GlobalUnlock(handle);
    return built;
}

class GridLayoutBuilder : public app::ObjectsServices {
public:
    app::ObjectsServices* next = nullptr;

    bool LayoutBuildGrid(HGLOBAL layout, uint16_t kind, uint16_t flags, const void* definition) override {
        // Crosstabs are built from their own definition elsewhere.
        if ((kind & views::kKindCrosstabBit) || !(kind & views::kKindGrid))
            return next->LayoutBuildGrid(layout, kind, flags, definition);
        return BuildWorksheet(layout, kind, static_cast<const views::ViewDefinition*>(definition));
    }
    bool RichTextLibLoad() override { return next->RichTextLibLoad(); }
    void RichTextLibFree() override { next->RichTextLibFree(); }
    bool ChartForwardRequest(int kind, void* request) override { return next->ChartForwardRequest(kind, request); }
    bool ChartIsActive(const app::ObjSlotData* object) override { return next->ChartIsActive(object); }
    int ChartSelectionTest() override { return next->ChartSelectionTest(); }
    bool LayoutBuildChart(HGLOBAL layout, const void* definition) override {
        return next->LayoutBuildChart(layout, definition);
    }
    int ContextMenuResourceId() override { return next->ContextMenuResourceId(); }
    int FontMatchFace(const char* face, int style, int charset) override {
        return next->FontMatchFace(face, style, charset);
    }
    int FontAddCharsetSuffix(char* face, int charset) override { return next->FontAddCharsetSuffix(face, charset); }
    void* StyleGetArray(int kind, DocumentRecord* doc, int create) override {
        return next->StyleGetArray(kind, doc, create);
    }
    void* StyleReadRecord() override { return next->StyleReadRecord(); }
    int StyleWriteSection(DocumentRecord* doc) override { return next->StyleWriteSection(doc); }
    intptr_t ObjProc(app::ObjSlotData* slot, UINT message, WPARAM w, LPARAM l) override {
        return next->ObjProc(slot, message, w, l);
    }
    HGLOBAL FldGetTextHandle(uint32_t fieldId, void* row, uint32_t* length) override {
        return next->FldGetTextHandle(fieldId, row, length);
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

/*
 * Builds a crosstab layout around a single table object and finds the grid definition in such a
 * layout again. The definition is made first, so a failure there leaves no layout to undo; from
 * then on every failure frees the layout before null is returned.
 */
#include "kld_crosstab_view.h"

#include <memory>

#include "layout/current_layout.h"
#include "layout/layouts.h"
#include "model/view_records.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "table_object.h"

namespace kldimport {

HGLOBAL KldBuildCrosstabView(DocumentRecord* doc, const CrosstabAxes& axes) {
    std::unique_ptr<grid::GridSpec> definition = MakeFormCrossSpec(doc, axes);
    if (!definition) return nullptr;
    HGLOBAL handle = views::LayoutCreate(doc, views::kKindCrosstab, nullptr);
    auto* layout = handle ? static_cast<views::LayoutRecord*>(GlobalLock(handle)) : nullptr;
    if (!layout) {
        if (handle) views::LayoutFree(handle);
        return nullptr;
    }
    bool built = false;
    {
        // The inner scope ends the use of the locked pointer before the handle is unlocked below.
        views::CurrentLayout current(handle, layout);
        views::ObjSlot table;
        views::ObjInitSlot(&table);
        views::ObjGetProc(views::kObjTable, &table);
        // Until the table answers 1 the definition still belongs to the unique_ptr, which deletes
        // it on failure.
        if (views::ObjSend(&table, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(definition.get())) == 1) {
            definition.release();  // the table object owns it now
            table.rect = layout->printable;
            built = views::ObjCreateFromTemplate(layout, &table, views::kCreateUnregistered,
                                                 views::PartRef{views::kPartPanel, layout->root}) != 0;
            // A table that did not get into the layout has to be destroyed here, along with the
            // definition it took over.
            if (!built) views::ObjSend(&table, views::OM_DESTROY);
        }
        layout->kind = views::kKindCrosstab;
    }
    GlobalUnlock(handle);
    if (built) return handle;
    views::LayoutFree(handle);
    return nullptr;
}

const grid::GridSpec* KldCrosstabDefinition(views::LayoutRecord* layout) {
    if (!layout || layout->kind != views::kKindCrosstab) return nullptr;
    // Index 0 ends the object chain, and the capacity check stops the walk at an index outside the
    // array.
    for (uint16_t i = layout->current.firstObject; i && i < layout->current.capacity; i = layout->current.objects[i].next) {
        views::ObjSlot* slot = &layout->current.objects[i];
        if (views::ObjSend(slot, views::OM_GETTYPE) != views::kObjTable) continue;
        const grid::GridSpec* definition = gridtable::TableStoredSpec(slot);
        if (definition && definition->IsCrosstab()) return definition;
    }
    return nullptr;
}

}  // namespace kldimport

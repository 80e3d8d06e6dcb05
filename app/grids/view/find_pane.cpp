// Which header pane shows a part of the grid.
#include "grid_view.h"

namespace gridview {

GridHeaderPane* GridFindPane(GridView* grid, const grid::GridPart* key) {
    if (!grid) return nullptr;
    auto* active = static_cast<GridBodyPane*>(grid->PaneAt(kCurrentBody));
    // A split grid answers with the header of the half its active body lies in.
    if (active && key && (grid->splitX || grid->splitY)) {
        if (active->ColumnHeader() && active->ColumnHeader()->Axis() == key) return active->ColumnHeader();
        if (active->RowHeader() && active->RowHeader()->Axis() == key) return active->RowHeader();
    }
    for (int i : {kColumnHeader0, kColumnHeader1, kRowHeader0, kRowHeader1})
        if (GridHeaderPane* header = grid->Header(i); header && key && header->Axis() == key) return header;
    return grid->Header(kColumnHeader0);
}

}  // namespace gridview

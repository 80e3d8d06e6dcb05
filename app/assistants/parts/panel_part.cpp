#include "panel_part.h"

#include <algorithm>

#include "design/drag_tracking.h"
#include "design/parts.h"
#include "field_info.h"
#include "fields/field_objects.h"
#include "fields/field_paint.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/layout_services.h"
#include "part_placement.h"

namespace asst {

namespace {

// The widest value box a panel field starts with, in characters (a memo
// the same).
constexpr uint16_t kPanelFieldChars = 10;
// The gap after each field before grid rounding.
constexpr int32_t kPanelFieldGap = 960;
constexpr uint32_t kPanelKind = views::kPartKindRepeated | 0x10000;
constexpr uint32_t kPictureType = 6, kMemoType = 4;

views::LRect Inset(views::LRect r, int32_t by) { return views::LRect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// The field's object at (x, y) as its creation makes it, not in the layout.
bool MakeFieldObject(views::ObjSlot* t, DocumentRecord* doc, uint32_t field, int32_t x, int32_t y) {
    schema::FieldInfo info{};
    schema::FldGetInfo(doc, field, &info);
    if ((info.type & 0xFFFF) == kPictureType && views::ObjTypeRegistered(views::kObjPictPlus)) {
        // A picture field: a picture object of the default square.
        views::PictPlusCreateParams p;
        p.base.rect = views::LRect{x, y, x, y};
        p.field = field;
        views::ObjInitSlot(t);
        views::ObjGetProc(views::kObjPictPlus, t);
        return views::ObjSend(t, views::OM_CREATE, 1, reinterpret_cast<LPARAM>(&p)) != 0;
    }
    uint16_t chars = kPanelFieldChars;
    if ((info.type & 0xFFFF) != kMemoType && info.displayWidth >= 1 && info.displayWidth < kPanelFieldChars)
        chars = static_cast<uint16_t>(info.displayWidth);
    views::FldCreateParams p;
    p.base.rect = views::LRect{x, y, x, y};
    p.flags = 0;   // no label: the panel's rows are the fields' values
    p.noLabel = true;
    p.field = field;
    views::FldInitTemplate(t);
    return views::ObjSend(t, views::OM_CREATE, chars, reinterpret_cast<LPARAM>(&p)) != 0;
}

// One row of the panel: the templates of the fields that fit, each at its
// place, from the row's top-left corner.
struct PanelRow {
    std::vector<views::ObjSlot> objects;
    int32_t right = 0;    // where the row ends (after the last field's gap)
    int32_t bottom = 0;   // the lowest field's bottom
};

PanelRow MeasureRow(views::LayoutRecord* layout, const std::vector<uint32_t>& fields, const views::LRect& inner) {
    PanelRow row;
    const POINT step = AsstGridStep();
    const int32_t gap = AsstGridRound(kPanelFieldGap, layout->page.left, step.x);
    const int32_t threeChars = 3 * views::FldMeasureFont(views::ObjStyleFromPreferences().font).averageWidth;
    POINT at{inner.left, inner.top};
    row.right = inner.left;
    row.bottom = inner.top + 1;
    for (uint32_t field : fields) {
        at = views::ViewSnapToGrid(nullptr, at);
        views::ObjSlot t;
        if (!MakeFieldObject(&t, layout->document, field, at.x, at.y)) continue;
        views::LRect r = t.rect;
        // A field running past the panel is cut at its edge while three
        // characters still show; otherwise the row ends before it.
        if (r.right > inner.right && inner.right - r.left >= threeChars) r.right = inner.right;
        if (r.right > inner.right) {
            views::ObjSend(&t, views::OM_DESTROY);
            row.right = at.x;
            break;
        }
        views::ObjSend(&t, views::OM_SETRECT, 64, reinterpret_cast<LPARAM>(&r));
        t.rect = r;
        row.objects.push_back(t);
        row.bottom = std::max(row.bottom, r.bottom);
        at.x = r.right + gap;
        row.right = at.x;
    }
    return row;
}

}  // namespace

int APanelPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout || !layout->root) return 0;
    const views::LRect body = views::LayoutGetPartRefRect(layout, AsstTargetRef(layout, kTargetBody));
    views::LRect inner = AsstClampIntoTarget(Inset(AsstToLRect(ScaledRect(xScale, yScale)), kPanelInset), body);
    views::PartRecord* panel = views::PartCreate(m_table, kPanelKind | 1, layout->root, &inner);
    if (!panel) return 0;
    PanelRow row = MeasureRow(layout, m_fieldIds, inner);
    // As many rows as fit, at least one; the height left over goes.
    const int32_t rowHeight = std::max<int32_t>(1, row.bottom - inner.top);
    const int32_t rows = std::clamp<int32_t>((inner.bottom - inner.top) / rowHeight, 1, 0xFF);
    inner.right = std::max(inner.left, std::min(inner.right, row.right));
    inner.bottom = std::min(inner.bottom, inner.top + rows * rowHeight);
    panel->rect = Inset(inner, -kPanelInset);
    panel->kind = kPanelKind | static_cast<uint32_t>(rows);
    const views::PartRef target{views::kPartPanel, panel};
    int placed = 0;
    for (views::ObjSlot& t : row.objects) {
        if (views::ObjCreateFromTemplate(layout, &t, 0, target))
            ++placed;
        else
            views::ObjSend(&t, views::OM_DESTROY);
    }
    if (placed < static_cast<int>(m_fieldIds.size()))
        app::ShowMessageId(kMsgPanelFieldsNotPlaced, MB_ICONEXCLAMATION, {app::MsgArg(placed)});
    return 0;
}

}  // namespace asst

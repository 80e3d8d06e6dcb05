/*
 * Turns a part's rectangle into one shape object in the page body. PlaceObjects clamps the
 * rectangle into the body, gets a created template from the class's MakeTemplate, applies the
 * style and hands the template to the layout. The classes differ in the shape type and rectangle
 * they pass to MakeShape.
 */
#include "shape_parts.h"

#include "design/parts.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "part_placement.h"

namespace asst {

int AObjectPartAssistant::PlaceObjects(int32_t xScale, int32_t yScale) {
    views::LayoutRecord* layout = AsstBuildLayout();
    if (!layout) return 0;
    const views::PartRef ref = AsstTargetRef(layout, kTargetBody);
    const views::LRect body = views::LayoutGetPartRefRect(layout, ref);
    const views::LRect r = AsstClampIntoTarget(AsstToLRect(ScaledRect(xScale, yScale)), body);
    views::ObjSlot templ;
    if (!MakeTemplate(r, &templ)) return 0;
    if (Style() >= 0) views::ObjSend(&templ, views::OM_STYLEREF, 0x2000, static_cast<LPARAM>(Style()));
    const uint16_t slot = views::ObjCreateFromTemplate(layout, &templ, 0, ref);
    // A template the layout refused still belongs to this method and is destroyed here.
    if (!slot) views::ObjSend(&templ, views::OM_DESTROY);
    return slot;
}

bool AObjectPartAssistant::MakeShape(uint16_t type, const views::LRect& rect, views::ObjSlot* templ) const {
    views::ObjInitSlot(templ);
    views::ObjGetProc(type, templ);
    views::ObjCreateParams params;
    params.rect = rect;
    if (!views::ObjSend(templ, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params))) return false;
    templ->rect = rect;
    return true;
}

views::LRect AsstProportionRect(const views::LRect& rect) {
    views::LRect r = rect;
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    // A 600 by 600 rectangle becomes 500 wide; one 300 wide and 600 high keeps its width and
    // becomes 360 high.
    if (height * 5 / 6 < width)
        r.right = r.left + height * 5 / 6;
    else if (width * 6 / 5 < height)
        r.bottom = r.top + width * 6 / 5;
    return r;
}

bool ARectPartAssistant::MakeTemplate(const views::LRect& rect, views::ObjSlot* templ) const {
    return MakeShape(views::kObjRect, m_proportion ? AsstProportionRect(rect) : rect, templ);
}

}  // namespace asst

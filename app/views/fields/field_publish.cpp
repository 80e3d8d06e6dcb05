/*
 * Turns a field's label or its value into one publishing item. Text, font and colour come from the
 * field's data or the object, and the rectangle is the object's own answer, shifted and converted
 * to window units before PublishAddItem takes the finished item. The result is 0 whether or not an
 * item was added.
 */
#include "fields/field_publish.h"

#include <cstring>
#include <utility>

#include "fields/field_objects.h"
#include "layout/units.h"
#include "objects/obj_slots.h"
#include "objects/publish_items.h"
#include "platform/win_memory.h"

namespace views {

intptr_t PublishAddFieldItem(ObjSlot* s, UINT, WPARAM w, LPARAM l) {
    const FldObjData* d = FldData(s);
    if (!d || PublishSkipsObject(s)) return 0;
    PublishItem item;
    LRect r{};
    if (w & kPublishLabel) {
        ObjSend(s, OM_GETRECT, 4, reinterpret_cast<LPARAM>(&r));
        item.text = d->label;
        item.fontHeight = d->labelFont.height;
        item.face = static_cast<int16_t>(d->labelFont.face);
        item.style = d->labelFont.style;
        item.textColour = d->labelStyle.textColour;
    } else {
        ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&r));
        char text[kFldTextSize] = {};
        HGLOBAL block = nullptr;
        FldObjGetText(s, reinterpret_cast<const void*>(l), text, true, &block);
        if (block) {
            if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
                // The length stops at the block's size, so a text without a terminator is not read
                // past its end.
                item.text.assign(p, strnlen(p, GlobalSize(block)));
                GlobalUnlock(block);
            }
            GlobalFree(block);
        } else {
            item.text = text;
        }
        item.fontHeight = s->font.height;
        item.face = static_cast<int16_t>(s->font.face);
        item.style = s->font.style;
        item.textColour = s->style.textColour;
    }
    const ViewInstance* v = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    // Where the walk draws the object for this record (its row or page).
    const POINT at = ObjDrawing().offset;
    r.left += at.x, r.right += at.x, r.top += at.y, r.bottom += at.y;
    // No view means a zero origin and 100 %; a view whose scale is 0 also counts as 100 %.
    item.rect = ViewLayoutToWindowRect(r, v ? v->origin : none, v && v->scale ? v->scale : kScale100);
    PublishAddItem(std::move(item), (w & kPublishHtml) != 0);
    return 0;
}

}  // namespace views

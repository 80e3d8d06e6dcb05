/*
 * Picks up a temporary style from an object or a layout part and paints part styles back. The
 * design surface holds it as an untyped pointer: the install function hands over four callbacks
 * that create, apply and free it. Each callback casts and then calls the public functions, and a
 * picked-up style lives until the free callback deletes it.
 */
#include "style_painter.h"

#include "design/mouse/format_painter.h"
#include "design/parts.h"

namespace styles {

AFastFormatTempStyle PainterFromObjectInLayout(views::LayoutRecord* layout, ObjSlot* object) {
    AFastFormatTempStyle painter = PainterFromObject(object);
    views::PartRecord part;
    views::PartInit(&part);
    // Without a layout or a part style, the part style stays as PainterFromObject left it.
    if (layout && views::PartGetStyle(layout, object->part, &part))
        painter.partStyle = ObjectStyleFromBlock(part.style, part.frameFlags);
    return painter;
}

bool PainterFromLayoutPart(views::LayoutRecord* layout, const views::PartRef& ref, AFastFormatTempStyle* out) {
    views::PartRecord part;
    views::PartInit(&part);
    if (!layout || !views::PartGetStyle(layout, ref, &part)) return false;
    *out = PainterFromPart(part);
    out->objectStyle = out->partStyle;
    return true;
}

bool PainterApplyToPart(const AStyleSheet& painter, views::LayoutRecord* layout, const views::PartRef& ref) {
    views::PartRecord part;
    views::PartInit(&part);
    if (!layout || !views::PartGetStyle(layout, ref, &part)) return false;
    // The old style is what the part shows at this moment, so its present values count as
    // unchanged and give way to the painter's.
    const AStyleSheet old = StyleFromPart(part);
    ObjectStyleApplyToBlock(painter.partStyle, &part.style, &part.frameFlags, old.partStyle);
    return views::PartSetStyle(layout, ref, part) != 0;
}

namespace {

// The surface keeps the painter as the base style's address, which is what
// object message 105 takes.
void* Handed(AFastFormatTempStyle* painter) { return static_cast<AStyleSheet*>(painter); }
// Goes back through AStyleSheet, the type the address was taken as; a direct cast to the derived
// type need not give the same address.
AFastFormatTempStyle* Taken(void* style) {
    return static_cast<AFastFormatTempStyle*>(static_cast<AStyleSheet*>(style));
}

void* FromObject(views::LayoutRecord* layout, ObjSlot* object) {
    return object ? Handed(new AFastFormatTempStyle(PainterFromObjectInLayout(layout, object))) : nullptr;
}

void* FromPart(views::LayoutRecord* layout, const views::PartRef& ref) {
    // Allocated before the part is known to exist, so a failed read has to delete it.
    auto* painter = new AFastFormatTempStyle;
    if (PainterFromLayoutPart(layout, ref, painter)) return Handed(painter);
    delete painter;
    return nullptr;
}

bool ApplyToPart(const void* style, views::LayoutRecord* layout, const views::PartRef& ref) {
    return style && PainterApplyToPart(*static_cast<const AStyleSheet*>(style), layout, ref);
}

void Free(void* style) { delete Taken(style); }

}  // namespace

void InstallPainterStyles() {
    views::PainterServices services;
    services.fromObject = &FromObject;
    services.fromPart = &FromPart;
    services.applyToPart = &ApplyToPart;
    services.free = &Free;
    views::InstallPainterServices(services);
}

}  // namespace styles

// Applying the format panel's display format to the Propbox target.
#include "pbx_apply_format.h"

#include <cstring>

#include "byte_order.h"
#include "display_format.h"
#include "document_records.h"
#include "format_list.h"
#include "format_records.h"
#include "model/view_records.h"
#include "objects/obj_slots.h"
#include "text_object_ops.h"
#include "pbx_answers.h"
#include "pbx_target.h"
#include "style_apply.h"
#include "view_objects.h"

namespace pbx {
namespace {

using views::ObjSlot;

// A blob starts with its own 16-bit length; null counts as length 0, so callers may pass a missing
// blob straight in.
uint16_t BlobLength(const uint8_t* blob) { return blob ? bytes::Get16(blob) : 0; }
// A blob that holds code beyond its header (a shorter one is no format).
bool Usable(const uint8_t* blob) { return BlobLength(blob) > records::kFormatHeaderSize; }

// The blob the context's id names: a format of the document's list, a
// locale default (null when the locale has none) or none for id 0.
const uint8_t* NamedBlob(DocumentRecord* doc, uint16_t id) {
    if (id == records::kFormatNone || id == records::kFormatUnchecked) return nullptr;
    // The kind bits are tested before the number, so an id carrying them never reaches the
    // document's list, whatever its number bits say.
    if (id & records::kFormatKindBits) return records::FmtDefaultFormat(id & records::kFormatKindBits);
    const uint16_t number = id & records::kFormatNumberBits;
    // Numbers are 1-based: number 1 is entry 0 and formatCount is the last valid number. A stale
    // or zero number gives null, which counts as no format.
    if (!doc || !doc->formatList || number == 0 || number > doc->formatCount) return nullptr;
    return formats::FormatEntries(doc)[number - 1].blob;
}

// Two blobs without code are equal whatever their bytes, and one with code never equals one
// without; only two usable blobs are compared by content.
bool SameFormat(const uint8_t* named, const uint8_t* built) {
    const bool namedEmpty = !Usable(named), builtEmpty = !Usable(built);
    if (namedEmpty || builtEmpty) return namedEmpty == builtEmpty;
    return formats::FormatBlobsEqual(named, built);
}

// The line-spacing flags that go with the format message.
WPARAM SpacingFlags(uint16_t spacing) {
    switch (spacing) {
        case 1: return 0x20;
        case 2: return 0x40;
        case 3: return 0x60;
        default: return 0;
    }
}

// Bit n of the mask admits field type n, so mask 0x5 admits types 0 and 2. The limit of 6 also
// keeps the shift within 32 bits.
bool FieldTypeFits(ObjSlot& s, uint16_t typeMask) {
    const uint32_t type = styles::ObjectFieldType(&s);
    return type <= 6 && (typeMask & (1u << type));
}

}  // namespace

int PbxApplyFormat(int flag) {
    if (flag) return 0;
    Context& c = Ctx();
    views::LayoutRecord* layout = CurrentLayoutRecord();
    DocumentRecord* doc = layout ? layout->document : nullptr;
    // The buffer must hold the two length bytes before they are read, and the length must not run
    // past the buffer; otherwise the built format counts as none.
    const uint8_t* built = c.format.blob.size() >= 2 && BlobLength(c.format.blob.data()) <= c.format.blob.size()
                               ? c.format.blob.data()
                               : nullptr;
    // Only the mark bit is compared; a difference in the word's other bits does not count as a
    // change.
    const bool markChanged = ((c.format.word ^ c.format.previousWord) & kFormatWordMark) != 0;
    if (SameFormat(NamedBlob(doc, c.format.id), built) && !markChanged) return 0;

    // An empty built format skips registration and goes out as kFormatNone.
    uint16_t id = records::kFormatNone;
    if (Usable(built)) {
        id = records::FmtFindOrAdd(doc, built);
        // Not registered: the objects keep the format they have.
        if (!id) return 0;
    }
    const WPARAM spacing = SpacingFlags(c.format.lineSpacing);

    if (Target().kind == kTargetFieldInEdit) {
        views::ViewInstance* view = CurrentViewInstance();
        ObjSlot* slot = TargetSlot();
        // Leaving here keeps the context's id and word as they were, so a later call compares
        // against the same old state.
        if (!view || !view->editWindow || !slot) return 0;
        objects::RichTextOps::TextObjUpdateFieldRefs(view->editWindow, slot, id);
    } else {
        // The spacing bits overlap neither word: a marked format with spacing 2 sends 0x2008 |
        // 0x40 = 0x2048.
        const WPARAM tableWord = (c.format.word & kFormatWordMark) ? 0x2008 : 0x3000;
        ForSelected([&](uint16_t, ObjSlot& s) {
            if (views::ObjSend(&s, views::OM_GETTYPE) == views::kObjTable) {
                views::ObjSend(&s, kMsgDisplayFormat, tableWord | spacing, id);
                return;
            }
            // The type mask applies to field objects only; tables were served above without it.
            if (!FieldTypeFits(s, c.format.typeMask)) return;
            views::ObjSend(&s, views::OM_HANDLES);
            // Invalidating on both sides of the format message covers the object as it stood
            // before and after the change, so keep the mirrored order.
            views::ObjSend(&s, views::OM_INVALIDATE, 256);
            views::ObjSend(&s, kMsgDisplayFormat, tableWord | spacing, id);
            views::ObjSend(&s, views::OM_INVALIDATE, 256);
            views::ObjSend(&s, views::OM_HANDLES);
        });
    }
    // Recorded before the refresh is raised, so that the refresh finds the applied format and not
    // the previous one.
    c.format.id = id;
    c.format.previousWord = c.format.word;
    RaiseRefresh();
    return 1;
}

}  // namespace pbx

/*
 * Implements the picture object as a message procedure over a slot whose typeData owns a global
 * memory block with the picture value. Creating from clipboard data, a ready value or a file ends
 * in Create, which sizes the object and takes over the block; painting reads the header to choose
 * between metafile and file-kind drawing. The storing and loading handlers deal with a length and
 * the value's bytes first and then pass the message to ObjDefaultProc, so both directions must
 * keep that order. Messages without a case of their own are offered to PictureFlagsMessage before
 * the default procedure.
 */
#include "picture_object.h"

#include <cstring>

#include "doc_file.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "picture_bitmap.h"
#include "picture_draw.h"
#include "picture_value.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "shapes/object_common.h"
#include "shapes/shape_painter.h"
#include "view_context.h"

namespace objects {

namespace {

using views::ObjSlot;

constexpr uint32_t kOldMetafileFormat = 0x80000051;   // below: trailing deletes trimmed on reading

// Clearing the handle makes a repeated call harmless and leaves the slot ready for a new value.
void FreeValue(ObjSlot* s) {
    if (s->typeData) GlobalFree(PictureValueOf(s));
    s->typeData = nullptr;
}

// The picture's size in layout units (twips x 16).
bool LayoutSize(HGLOBAL value, int64_t* width, int64_t* height) {
    SIZE size{};
    if (!PictGetSize(value, &size)) return false;
    auto* p = static_cast<const uint8_t*>(GlobalLock(value));
    PictHeader h;
    const bool metafile = p && PictReadHeader(p, GlobalSize(value), &h) && PictIsMetafileTag(h.tag);
    if (p) GlobalUnlock(value);
    if (!metafile) {
        // Pixels of the screen to twips.
        HDC screen = GetDC(nullptr);
        const int dx = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96, dy = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        // For example, 300 pixels at 96 dpi are 4500 twips, which the factor of 16 below turns
        // into 72000 layout units. A metafile skips this step, its size being used as twips
        // already.
        size.cx = static_cast<LONG>(static_cast<int64_t>(size.cx) * 1440 / (dx > 0 ? dx : 96));
        size.cy = static_cast<LONG>(static_cast<int64_t>(size.cy) * 1440 / (dy > 0 ? dy : 96));
    }
    *width = static_cast<int64_t>(size.cx) * 16;
    *height = static_cast<int64_t>(size.cy) * 16;
    return true;
}

// With kPictureValueGiven the caller hands the block over: it is freed here if it cannot be sized
// and kept by the object otherwise. Without the flag, the value is made from the clipboard data.
intptr_t Create(ObjSlot* s, WPARAM w, LPARAM l) {
    const auto* block = reinterpret_cast<const PictureCreateBlock*>(l);
    if (!block) return 0;
    HGLOBAL value = (w & kPictureValueGiven) ? static_cast<HGLOBAL>(block->data)
                                             : PictFromClipboardData(block->data, block->format, nullptr);
    if (!value) return 0;
    int64_t width = 0, height = 0;
    if (!LayoutSize(value, &width, &height)) {
        GlobalFree(value);
        return 0;
    }
    // Halved both ways while higher or wider than the page.
    if (const views::LayoutRecord* layout = views::ObjCurrentLayout()) {
        // Halving both sides together keeps the proportions: 36000 x 8000 on a page of 10000 x
        // 14000 ends as 9000 x 2000. With no layout or an empty page the natural size stays.
        const int64_t pw = layout->page.right - layout->page.left, ph = layout->page.bottom - layout->page.top;
        while (pw > 0 && ph > 0 && (width > pw || height > ph)) width /= 2, height /= 2;
    }
    const POINT o = views::ObjDrawing().offset;
    // 960 layout units are 60 twips, a small inset from the drawing's offset.
    const int32_t left = o.x + 960, top = o.y + 960;
    views::ObjSetRectFromDraw(s, views::LRect{left, top, static_cast<int32_t>(left + width), static_cast<int32_t>(top + height)});
    std::memset(s->macros, 0, sizeof s->macros);
    s->flags = 0;
    s->flags32 = 0;
    s->style = views::ObjStyleBlock{};
    s->font = views::ObjFontPart{0, 0, 0};
    s->style.lineColour = s->style.fillColour = s->style.shadowColour = views::kColourNone;
    // The old value goes only once the new one has been sized, so a failed create leaves the
    // object's picture as it was.
    FreeValue(s);
    s->typeData = value;
    return 1;
}

intptr_t Paint(ObjSlot* s, WPARAM w) {
    app::CurrentViewContext& view = app::CurrentView();
    HDC dc = view.drawDC;
    if (!dc || !s->typeData || views::ShapePaintSkipped(s, w)) return 0;
    auto* p = static_cast<const uint8_t*>(GlobalLock(PictureValueOf(s)));
    PictHeader h;
    const bool sound = p && PictReadHeader(p, GlobalSize(PictureValueOf(s)), &h);
    // Only the header is needed from here on; PictToBitmap and PictDrawFileKind lock the value
    // again for themselves.
    if (p) GlobalUnlock(PictureValueOf(s));
    if (!sound) return 0;
    const RECT frame = views::ShapeWindowRect(s);
    if (!PictIsMetafileTag(h.tag) && (w & 0x20) && dc != view.paintDC) {
        // Printing: through a device bitmap, without shadow or frame.
        views::DrawSelectObjectPens(views::StyleOfSlot(s), 0);
        // The bitmap is stretched to the frame if the sizes differ and is deleted here, as
        // PictToBitmap leaves it to its caller. If none can be made, nothing is drawn.
        if (HBITMAP bitmap = PictToBitmap(PictureValueOf(s), s)) {
            BitmapDraw(bitmap, dc, frame, false);
            DeleteObject(bitmap);
        }
        return 0;
    }
    views::DrawSelectObjectPens(views::StyleOfSlot(s), 0);
    // Order matters: shadow, then the styled rectangle, then the picture, each over the one
    // before.
    views::ShapeShadow(dc, s, frame, Rectangle, views::ShapeScale());
    views::DrawShapeStyled(dc, frame.left, frame.top, frame.right, frame.bottom, s->style);
    if (PictIsMetafileTag(h.tag)) {
        // A metafile always fits its frame, anchored at the top-left.
        ObjSlot fitted = *s;
        // Set on a copy so that the object's stored flags do not change. The copy borrows typeData
        // from the slot and must not free it.
        fitted.flags |= kPictFitFlags;
        PictDrawMetafile(&fitted, PictureValueOf(s), frame, false);
    } else {
        PictDrawFileKind(PictureValueOf(s), dc, frame);
    }
    return 0;
}

// Writes a 32-bit length and then the bytes; a missing value is a length of zero alone. A nonzero
// status means failure and is passed up.
int WriteValue(HGLOBAL value) {
    const uint32_t n = value ? static_cast<uint32_t>(GlobalSize(value)) : 0;
    if (int status = DocWriteU32(n)) return status;
    if (!n) return 0;
    const void* p = GlobalLock(value);
    const int status = DocWriteBytes(p, n);
    GlobalUnlock(value);
    return status;
}

// A value read from a record or a buffer is kept only when its header
// agrees with its length.
HGLOBAL Checked(HGLOBAL value) {
    // Takes over the block: the answer is either the same handle or null with the block freed, so
    // callers can store it directly.
    if (!value) return nullptr;
    auto* p = static_cast<const uint8_t*>(GlobalLock(value));
    PictHeader h;
    const bool sound = p && PictReadHeader(p, GlobalSize(value), &h);
    if (p) GlobalUnlock(value);
    if (!sound) {
        GlobalFree(value);
        return nullptr;
    }
    return value;
}

intptr_t Read(ObjSlot* s, WPARAM w, LPARAM l) {
    // The old value is dropped before reading, so a failed read leaves the object without a
    // picture.
    FreeValue(s);
    HGLOBAL value = nullptr;
    uint32_t size = 0;
    if (DocReadGlobalBlock(GMEM_MOVEABLE, &value, &size) != 0) return 0;
    // A rejected value leaves typeData null, but the read carries on because the block has been
    // consumed and the common part follows it.
    s->typeData = Checked(value);
    const auto* context = reinterpret_cast<const views::ObjReadContext*>(l);
    // Without a context the version is unknown and the value stays as read.
    if (s->typeData && context && context->version < kOldMetafileFormat) PictTrimValue(PictureValueOf(s));
    return views::ObjDefaultProc(s, views::OM_READ, w, l);
}

intptr_t Save(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* buffer = reinterpret_cast<views::MemBuf*>(l);
    if (!buffer) return 0;
    HGLOBAL value = PictureValueOf(s);
    const uint32_t n = value ? static_cast<uint32_t>(GlobalSize(value)) : 0;
    // The length goes out low byte first, the order Load puts it together in: 300 is written as 2C
    // 01 00 00.
    for (int i = 0; i < 4; ++i) buffer->bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
    if (n) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(value));
        buffer->bytes.insert(buffer->bytes.end(), p, p + n);
        GlobalUnlock(value);
    }
    return views::ObjDefaultProc(s, views::OM_SAVE, w, l);
}

intptr_t Load(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* buffer = reinterpret_cast<views::MemBuf*>(l);
    if (!buffer || buffer->bytes.size() - buffer->readPos < 4) return 0;
    const uint8_t* at = buffer->bytes.data() + buffer->readPos;
    const uint32_t n = at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
    // Subtracting from the bytes left, instead of adding to n, keeps a huge length from wrapping
    // round and passing the test.
    if (n > buffer->bytes.size() - buffer->readPos - 4) return 0;
    s->typeData = nullptr;   // a pasted copy owns nothing yet
    if (n) {
        HGLOBAL value = GlobalAlloc(GMEM_MOVEABLE, n);
        if (!value) return 0;
        std::memcpy(GlobalLock(value), at + 4, n);
        GlobalUnlock(value);
        s->typeData = Checked(value);
    }
    // Moves past the length and the bytes even when Checked refused the value, so that the default
    // procedure starts at its own part. The early returns above leave the position untouched.
    buffer->readPos += 4 + n;
    return views::ObjDefaultProc(s, views::OM_LOAD, w, l);
}

intptr_t FromFile(ObjSlot* s, LPARAM l) {
    const auto* request = reinterpret_cast<const PictureFileRequest*>(l);
    if (!request || !request->path) return 0;
    HGLOBAL value = PictFromFile(request->path);
    if (!value) return 0;
    PictureCreateBlock block{0, value};
    // The value passes to Create, which frees it if sizing fails, so it must not be freed here.
    // The format of 0 is not looked at when the value is given.
    return views::ObjSend(s, views::OM_CREATE, kPictureValueGiven, reinterpret_cast<LPARAM>(&block));
}

}  // namespace

intptr_t PictureFlagsMessage(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    uint16_t bit = 0;
    switch (message & 0xFFFF) {
        case kObjMsgPictAlign:
            // Only the alignment bits are replaced: flags 0x001C set to 0x0020 become 0x002C,
            // keeping shrink and enlarge.
            if (w & views::kOmSet) s->flags = static_cast<uint16_t>((s->flags & ~kPictAlignBits) | (l & kPictAlignBits));
            else if (l) *reinterpret_cast<uint16_t*>(l) = s->flags & kPictAlignBits;
            return 1;
        case kObjMsgPictShrink: bit = kPictShrink; break;
        case kObjMsgPictEnlarge: bit = kPictEnlarge; break;
        case kObjMsgPictDrawing: bit = kPictDrawingAllowed; break;
        default: return -1;
    }
    // Setting treats any nonzero l as on. A query takes l as a pointer and stores the masked bit,
    // so an enabled enlarge flag reads 0x0008 and not 1.
    if (w & views::kOmSet) s->flags = static_cast<uint16_t>(l ? (s->flags | bit) : (s->flags & ~bit));
    else if (l) *reinterpret_cast<uint16_t*>(l) = s->flags & bit;
    return 1;
}

intptr_t PictureObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    switch (message & 0xFFFF) {
        case views::OM_CREATE:
            return Create(s, w, l);
        case views::OM_DESTROY:
            FreeValue(s);
            return views::ObjDefaultProc(s, message, w, l);
        case views::OM_PAINT:
            return Paint(s, w);
        case views::OM_GETRECT:
            // Never enlarged by a frame.
            return views::ObjDefaultProc(s, message, w & 0x40, l);
        case views::OM_GETTYPE:
            return views::kObjPicture;
        case views::OM_READ:
            return Read(s, w, l);
        case views::OM_WRITE:
            if (WriteValue(PictureValueOf(s)) != 0) return 0;
            return views::ObjDefaultProc(s, message, w, l);
        case views::OM_WRITESIZE:
            // Must agree with what WriteValue puts out: the 4-byte length is there even without a
            // value, and a block of 1000 bytes counts 1004 before the common part.
            return 4 + (s->typeData ? static_cast<intptr_t>(GlobalSize(PictureValueOf(s))) : 0) +
                   views::ObjDefaultProc(s, message, w, l);
        case views::OM_ISTRANSPARENT:
        case views::OM_TEXTATTR:
        case views::OM_FONT:
            return 0;
        case views::OM_SAVE:
            return Save(s, w, l);
        case views::OM_LOAD:
            return Load(s, w, l);
        case views::OM_CMDENABLED:
            if (w == 4609 || w == 4613 || w == 4614) return 0;
            if (w == 5549 && views::ShapeViewMode() & views::kViewModeDesign) return 0;
            return views::ObjDefaultProc(s, message, w, l);
        case kObjMsgFromFile:
            return FromFile(s, l);
        default: {
            // A negative answer means the message is not about picture flags; 0 and above would be
            // a final result.
            const intptr_t flags = PictureFlagsMessage(s, message, w, l);
            return flags >= 0 ? flags : views::ObjDefaultProc(s, message, w, l);
        }
    }
}

}  // namespace objects

#include "picture_plus_object.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app_state.h"
#include "browse/insert_file.h"
#include "design/drag_tracking.h"
#include "doc_file.h"
#include "drawing_pad.h"
#include "document_records.h"
#include "editing.h"
#include "field_info.h"
#include "fields/field_messages.h"
#include "fields/field_objects.h"
#include "model/byte_io.h"
#include "neighbours.h"
#include "ole_container.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "picture_bitmap.h"
#include "picture_draw.h"
#include "picture_merge.h"
#include "picture_object.h"
#include "picture_plus_export.h"
#include "picture_types.h"
#include "picture_value.h"
#include "rich_text_renderer.h"
#include "memo_value_header.h"
#include <strings.h>
#include "platform/win_clipboard.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_registry.h"
#include "platform/win_system.h"
#include "platform/win_user.h"
#include "schema.h"
#include "shapes/object_common.h"
#include "shapes/shape_painter.h"
#include "shapes/text_object.h"
#include "util_misc.h"
#include "view_context.h"

namespace objects {

namespace {

using views::ObjSlot;

constexpr uint16_t kFieldTypePicture = 6;
// A field type asked without a document to look in: the field is kept.
constexpr int kTypeNotKnown = -2;
constexpr uint16_t kPictPlusNoEntry = 0x0800;   // blocks the drawing commands
constexpr WPARAM kInvalidateWhole = 272;
// Drawing units a frame grows by to take in the edit highlight around it.
constexpr int kFrameGrowth = 3;
constexpr UINT kMsgPageHidden = 47;
constexpr char kTiffTag[] = "TIF";
// Black one-unit frame, white inside, no shadow.
constexpr views::ObjStyleBlock kPlainFrame{0x000000, 0xFFFFFF, 0x000000, views::kColourNone, 16, 0};

// ---- The field's value ---------------------------------------------------------------------------

void* RecordsRow() {
    const views::ViewInstance* v = views::ObjCurrentView();
    return v && app::Neighbour().views ? app::Neighbour().views->ViewRowBuffer(v) : nullptr;
}

HGLOBAL RecordsValue(uint32_t field, void* record) {
    if (field == kNoFieldId || !app::Neighbour().objects) return nullptr;
    uint32_t length = 0;
    HGLOBAL block = app::Neighbour().objects->FldGetTextHandle(field, record, &length);
    if (block && !length) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

bool RecordsStore(uint32_t field, void* record, const void* bytes, uint32_t size) {
    if (field == kNoFieldId || !record) return false;
    return editing::FldSetTextHandle(field, static_cast<editing::Row*>(record), static_cast<const char*>(bytes),
                                     static_cast<int32_t>(size)) == 1;
}

int RecordsFieldType(uint32_t field) {
    schema::FieldInfo info{};
    DocumentRecord* doc = views::FldObjDocument();
    if (!doc) return kTypeNotKnown;
    if (field == kNoFieldId || !schema::FldGetInfo(doc, field, &info)) return -1;
    return static_cast<int>(info.type & 0xFFFF);
}

PictPlusFieldAccess& Access() {
    static PictPlusFieldAccess access;
    return access;
}

// A deleted or unbound field (0xAAAAAAAA) has no value.
HGLOBAL FieldValue(uint32_t field, void* record) {
    if (field == kNoFieldId) return nullptr;
    return (Access().value ? Access().value : RecordsValue)(field, record);
}
bool StoreValue(uint32_t field, void* record, const void* bytes, uint32_t size) {
    return (Access().store ? Access().store : RecordsStore)(field, record, bytes, size);
}
int FieldType(uint32_t field) { return (Access().fieldType ? Access().fieldType : RecordsFieldType)(field); }
void* CurrentRecord() { return (Access().record ? Access().record : RecordsRow)(); }

// Stores a picture value block whole.
bool StoreBlock(uint32_t field, void* record, HGLOBAL value) {
    const void* p = GlobalLock(value);
    if (!p) return false;
    const bool stored = StoreValue(field, record, p, static_cast<uint32_t>(GlobalSize(value)));
    GlobalUnlock(value);
    return stored;
}

// The header of a value; false for a block that is no sound picture value.
bool ValueHeader(HGLOBAL value, PictHeader* h) {
    const auto* p = value ? static_cast<const uint8_t*>(GlobalLock(value)) : nullptr;
    if (!p) return false;
    const bool sound = PictReadHeader(p, GlobalSize(value), h);
    GlobalUnlock(value);
    return sound;
}

bool IsOleValue(HGLOBAL value) {
    const auto* p = value ? static_cast<const uint8_t*>(GlobalLock(value)) : nullptr;
    if (!p) return false;
    const bool ole = PictIsOleItem(p, GlobalSize(value));
    GlobalUnlock(value);
    return ole;
}


// ---- OLE items held in the field ---------------------------------------------------------------

// The field option that keeps OLE objects out of a picture field.
constexpr uint16_t kFieldNoOleObjects = 0x0400;
// The longest class name an extension's registry entry is read to.
constexpr LONG kRegisteredTypeMax = 343;

bool RecordsOleAllowed(uint32_t field) {
    DocumentRecord* doc = views::FldObjDocument();
    const FieldRecord* f = doc && field != kNoFieldId ? schema::FldGetById(doc, field) : nullptr;
    return f && !(f->optionFlags & kFieldNoOleObjects);
}

bool OleAllowed(const ObjSlot* s) {
    const uint32_t field = PictPlusField(s);
    return field != kNoFieldId && (Access().oleAllowed ? Access().oleAllowed : RecordsOleAllowed)(field);
}

// A picture field's record keeps the class of the objects to insert into
// it as its text.
const char* RecordsOleClass(uint32_t field) {
    DocumentRecord* doc = views::FldObjDocument();
    const FieldRecord* f = doc && field != kNoFieldId ? schema::FldGetById(doc, field) : nullptr;
    if (!f || (f->dataType & 0xFFFF) != kFieldTypePicture || !f->text || !*f->text) return nullptr;
    return f->text;
}

// The class a click inserts an object of: only into a field that takes them.
std::string OleClassToInsert(const ObjSlot* s) {
    if (!OleAllowed(s)) return {};
    const char* name = (Access().oleClass ? Access().oleClass : RecordsOleClass)(PictPlusField(s));
    return name ? name : "";
}

std::vector<uint8_t> BytesOf(HGLOBAL value) {
    const auto* p = value ? static_cast<const uint8_t*>(GlobalLock(value)) : nullptr;
    if (!p) return {};
    std::vector<uint8_t> out(p, p + GlobalSize(value));
    GlobalUnlock(value);
    return out;
}

// The item an object holds, with the record and the value it was loaded,
// stored or made for: once the field shows another value (the view moved
// on to another record in the same row), the item is not that value's.
struct HeldItem {
    void* item = nullptr;
    void* record = nullptr;
    std::vector<uint8_t> value;
};

std::map<const ObjSlot*, HeldItem>& Held() {
    static std::map<const ObjSlot*, HeldItem> held;
    return held;
}

void ReleaseItem(const ObjSlot* s) {
    auto it = Held().find(s);
    if (it == Held().end()) return;
    if (it->second.item) Ole().FreeItem(it->second.item);
    Held().erase(it);
}

void* FindItem(const ObjSlot* s, void* record, HGLOBAL value) {
    auto it = Held().find(s);
    if (it == Held().end() || it->second.record != record || !value) return nullptr;
    return BytesOf(value) == it->second.value ? it->second.item : nullptr;
}

// A new item loaded from the storage an "OLE" value holds after its header.
void* ItemFromValue(ObjSlot* s, HGLOBAL value) {
    const auto* p = value ? static_cast<const uint8_t*>(GlobalLock(value)) : nullptr;
    if (!p) return nullptr;
    PictHeader h;
    void* item = nullptr;
    if (PictIsOleItem(p, GlobalSize(value)) && PictReadHeader(p, GlobalSize(value), &h))
        item = Ole().ItemFromStorage(s, p + memo_header::kSize, h.totalLength - memo_header::kSize);
    GlobalUnlock(value);
    return item;
}

// The object's item for the value of `record`: the one it holds, or one
// loaded from the value and held from now on.
void* ItemFor(ObjSlot* s, void* record, HGLOBAL value) {
    if (void* held = FindItem(s, record, value)) return held;
    void* item = ItemFromValue(s, value);
    if (!item) return nullptr;
    ReleaseItem(s);
    Held()[s] = HeldItem{item, record, BytesOf(value)};
    return item;
}

// An "OLE" value of the item's storage; null when it cannot be saved.
HGLOBAL ValueOfItem(void* item) {
    std::vector<uint8_t> storage;
    if (!Ole().ItemToStorage(item, &storage) || storage.empty()) return nullptr;
    HGLOBAL value = GlobalAlloc(GMEM_MOVEABLE, memo_header::kSize + storage.size());
    auto* p = value ? static_cast<uint8_t*>(GlobalLock(value)) : nullptr;
    if (!p) {
        if (value) GlobalFree(value);
        return nullptr;
    }
    memo_header::Write(p, static_cast<uint32_t>(storage.size()), kOleTag);
    std::memcpy(p + memo_header::kSize, storage.data(), storage.size());
    GlobalUnlock(value);
    return value;
}

// Stores the item's storage as the field's value of `record`; the object
// holds the item from then on (one held before is released). False when it
// was not stored; the item is then the caller's.
bool StoreItem(ObjSlot* s, void* record, void* item) {
    HGLOBAL value = ValueOfItem(item);
    const bool stored = value && StoreBlock(PictPlusField(s), record, value);
    if (stored) {
        auto it = Held().find(s);
        if (it != Held().end() && it->second.item != item) ReleaseItem(s);
        Held()[s] = HeldItem{item, record, BytesOf(value)};
    }
    if (value) GlobalFree(value);
    return stored;
}

// Where an item goes in `frame`: its extent (HIMETRIC) placed as a
// metafile of that extent would be; the whole frame without one.
RECT OleItemTarget(ObjSlot* s, void* item, const RECT& frame, bool windowDC) {
    int32_t cx = 0, cy = 0;
    if (!Ole().ItemGetExtent(item, &cx, &cy) || cx <= 0 || cy <= 0) return frame;
    const RECT t = PictMetafileTarget(METAFILEPICT{MM_ANISOTROPIC, cx, cy, nullptr}, frame, s->flags,
                                      views::kObjPictPlus, views::ObjCurrentScale(), windowDC);
    return RECT{t.left, t.top, t.right + 1, t.bottom + 1};
}

// Whether a file's extension names a type registered in the class registry.
bool ExtensionRegistered(const char* path) {
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash) || !dot[1]) return false;
    char type[kRegisteredTypeMax] = {};
    LONG size = sizeof type;
    return RegQueryValueA(HKEY_CLASSES_ROOT, dot, type, &size) == ERROR_SUCCESS && type[0] != 0;
}

// ---- The block -----------------------------------------------------------------------------------

uint8_t* Block(const ObjSlot* s) { return static_cast<uint8_t*>(s->typeData); }

void* NewBlock(uint32_t field, const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    auto* b = static_cast<uint8_t*>(views::TypeDataAlloc(kPictPlusMinSize + n));
    if (!b) return nullptr;
    std::memset(b, 0, kPictPlusMinSize + n);
    std::memcpy(b + kPictPlusFieldAt, &field, 4);
    if (n) std::memcpy(b + kPictPlusTextAt, text, n);
    return b;
}

void SetField(ObjSlot* s, uint32_t field) {
    if (s->typeData) std::memcpy(Block(s) + kPictPlusFieldAt, &field, 4);
}

// A stored part (from the field id on) made into a whole block: the text
// ends at its NUL or the part's end; a part too short for the field id and
// the reserved word (or older than the text) gets an empty text, and one
// shorter than the field id no field.
void* BlockFromStored(const uint8_t* part, size_t n, uint32_t version) {
    constexpr size_t kHead = kPictPlusTextAt - kPictPlusFieldAt;
    uint32_t field = kNoFieldId;
    if (n >= 4) std::memcpy(&field, part, 4);
    std::string text;
    if (n > kHead && version >= kPictPlusTextVersion) {
        const auto* t = reinterpret_cast<const char*>(part + kHead);
        text.assign(t, strnlen(t, n - kHead));
    }
    auto* b = static_cast<uint8_t*>(NewBlock(field, text.c_str()));
    if (b && n >= kHead) std::memcpy(b + kPictPlusFieldAt + 4, part + 4, 2);
    return b;
}

std::vector<uint8_t> StoredPart(const ObjSlot* s) {
    if (!s->typeData) return {};
    const size_t size = views::TypeDataSize(s->typeData);
    if (size < kPictPlusMinSize) return {};
    const uint8_t* b = Block(s);
    const size_t textLength = strnlen(reinterpret_cast<const char*>(b + kPictPlusTextAt), size - kPictPlusTextAt);
    return std::vector<uint8_t>(b + kPictPlusFieldAt, b + kPictPlusTextAt + textLength + 1 > b + size
                                                          ? b + size
                                                          : b + kPictPlusTextAt + textLength + 1);
}

// ---- Messages --------------------------------------------------------------------------------------

intptr_t Create(ObjSlot* s, WPARAM w, LPARAM l) {
    const auto* p = reinterpret_cast<const views::PictPlusCreateParams*>(l);
    void* block = NewBlock(p ? p->field : kNoFieldId, "");
    if (!block) return 0;
    views::TypeDataFree(s->typeData);
    s->typeData = block;
    views::ObjCreateParams base = p ? p->base : views::ObjCreateParams{};
    if (w) base.rect = views::LRect{base.rect.left, base.rect.top, base.rect.left + kPictPlusDefaultSize,
                                    base.rect.top + kPictPlusDefaultSize};
    views::ObjDefaultProc(s, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&base));
    // Without a style of its own the object is framed white: a cleared
    // style block would paint it as a black box.
    if (base.styleIndex == -1 && base.styleKind == -1) s->style = kPlainFrame;
    s->flags = p ? p->flags : 0;
    s->flags32 = 0;
    std::memset(s->macros, 0, sizeof s->macros);
    return 1;
}

// Message 8, the picture-plus tool: a drag of nothing makes the default
// size; the field comes with the drag or is the first the layout offers.
intptr_t CreateByTool(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* drag = reinterpret_cast<views::DragTrack*>(l);
    if (w & views::kTrackBegin) {
        views::PictPlusCreateParams p;
        const intptr_t made = Create(s, 1, reinterpret_cast<LPARAM>(&p));
        if (drag) views::ObjTrackDrag(&views::ObjOutlineCallback, nullptr, s, drag, views::kTrackBegin);
        return made;
    }
    if (!drag) return 1;
    const bool tracked = views::DesignDrag().tracking != 0;
    if (!(w & views::kTrackEnd)) {
        if (tracked) views::ObjTrackDrag(&views::ObjOutlineCallback, nullptr, s, drag, views::kTrackMove);
        return 1;
    }
    views::LRect r = tracked ? views::ObjTrackDrag(&views::ObjOutlineCallback, nullptr, s, drag, views::kTrackEnd)
                             : drag->rect;
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (r.right == r.left || r.bottom == r.top)
        r = views::LRect{r.left, r.top, r.left + kPictPlusDefaultSize, r.top + kPictPlusDefaultSize};
    uint32_t field = kNoFieldId;
    if (w & views::kTrackFieldGiven) {
        field = drag->field;
    } else {
        schema::FieldInfo info{};
        if (schema::FldNextForLayout(views::FldObjDocument(), 1, &info)) field = info.id;
    }
    views::PictPlusCreateParams p;
    p.base.rect = r;
    p.field = field;
    if (!Create(s, 0, reinterpret_cast<LPARAM>(&p))) return 0;
    s->rect = r;
    if (HWND window = app::CurrentView().window) UpdateWindow(window);
    return 1;
}

// Fits and aligns a file-kind picture in the frame by the flags (fitted
// whole) or crops it to the frame from its top-left (no fit flags).
void DrawFileKind(ObjSlot* s, HDC dc, HGLOBAL value, const RECT& frame) {
    SIZE pixels{};
    if (!PictGetSize(value, &pixels) || pixels.cx <= 0 || pixels.cy <= 0) return;
    pixels = PictImagePixelsOn(dc, pixels);
    POINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
    LPtoDP(dc, corners, 2);
    const RECT device{0, 0, corners[1].x - corners[0].x - 1, corners[1].y - corners[0].y - 1};
    const uint16_t flags = s->flags;
    RECT size = (flags & kPictFitFlags) ? PictFitRect(RECT{0, 0, pixels.cx - 1, pixels.cy - 1}, device, flags)
                                        : RECT{0, 0, pixels.cx - 1, pixels.cy - 1};
    POINT extent[2] = {{corners[0].x, corners[0].y}, {corners[0].x + size.right + 1, corners[0].y + size.bottom + 1}};
    DPtoLP(dc, extent, 2);
    RECT logical{0, 0, extent[1].x - extent[0].x - 1, extent[1].y - extent[0].y - 1};
    RECT target = frame;
    PictAlignRect(flags, &target, logical);
    target.right = target.left + logical.right + 1;
    target.bottom = target.top + logical.bottom + 1;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, frame.left, frame.top, frame.right, frame.bottom);
    PictDrawFileKind(value, dc, target);
    RestoreDC(dc, saved);
}

void DrawFieldName(ObjSlot* s, HDC dc, const RECT& frame) {
    char name[80] = {};
    views::FldObjDisplayName(s, name, sizeof name);
    const int saved = SaveDC(dc);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    RECT r = frame;
    DrawTextA(dc, name, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RestoreDC(dc, saved);
}

// The record a drawing pad was opened for.
constexpr char kPadRecordProp[] = "PictPlusRecord";
HWND PadOf(ObjSlot* s);

// Shows the recording of the object's pad when it is open for `record`.
bool ShowPad(ObjSlot* s, HDC dc, const RECT& frame, void* record) {
    HWND pad = (s->flags & kPictDrawingAllowed) && record ? PadOf(s) : nullptr;
    return pad && GetPropA(pad, kPadRecordProp) == record && DrawingPadShowRecording(pad, dc, frame);
}

// An OLE value: the object's item for it (or one loaded only for this
// paint) drawn from its presentation where its extent places it, then the
// pad's recording or the drawing kept with the item.
void PaintOle(ObjSlot* s, HDC dc, HGLOBAL value, const RECT& frame, void* record) {
    void* item = FindItem(s, record, value);
    const bool forPaintOnly = !item;
    if (!item) item = ItemFromValue(s, value);
    if (!item) return;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, frame.left, frame.top, frame.right + 1, frame.bottom + 1);
    Ole().ItemDraw(item, dc, OleItemTarget(s, item, frame, dc == app::CurrentView().paintDC));
    RestoreDC(dc, saved);
    views::DrawResetGdiCache();
    if (!ShowPad(s, dc, frame, record)) {
        if (HGLOBAL drawing = Ole().ItemGetDrawing(item)) {
            PictDrawMetafile(s, drawing, frame, true);
            GlobalFree(drawing);
        }
    }
    if (forPaintOnly) Ole().FreeItem(item);
}

bool IsRichTextValue(HGLOBAL value) {
    const auto* p = value ? static_cast<const uint8_t*>(GlobalLock(value)) : nullptr;
    if (!p) return false;
    char tag[memo_header::kTagSize] = {};
    const bool whole = GlobalSize(value) >= memo_header::kSize;
    if (whole) std::memcpy(tag, p + memo_header::kTagAt, memo_header::kTagSize - 1);
    const bool rich = whole && strcasecmp(tag, "VRTF") == 0;
    GlobalUnlock(value);
    return rich;
}

intptr_t Paint(ObjSlot* s, WPARAM w, LPARAM l) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc || !s->typeData || RichTextDrawing()) return 0;
    if ((w & 0x20) && views::ObjSend(s, kMsgPageHidden, w, l)) return 0;
    const RECT frame = views::ShapeWindowRect(s);
    if (!(w & 0x40)) {
        views::DrawSelectObjectPens(views::StyleOfSlot(s), 0);
        views::ShapeShadow(dc, s, frame, Rectangle, views::ShapeScale());
        views::DrawShapeStyled(dc, frame.left, frame.top, frame.right, frame.bottom, s->style);
    }
    void* record = (w & 0x10) ? CurrentRecord() : nullptr;
    HGLOBAL value = record ? FieldValue(PictPlusField(s), record) : nullptr;
    PictHeader h;
    if (value && IsRichTextValue(value)) {
        RichTextHooks().draw(s, value, static_cast<uint32_t>(w), reinterpret_cast<const RECT*>(l));
    } else if (value && IsOleValue(value)) {
        PaintOle(s, dc, value, frame, record);
    } else if (value && !IsOleValue(value) && ValueHeader(value, &h)) {
        if (PictIsMetafileTag(h.tag)) PictDrawMetafile(s, value, frame, h.magic == kPictDrawing);
        else DrawFileKind(s, dc, value, frame);
        if (!ShowPad(s, dc, frame, record) && h.magic == kPictComposite) PictDrawMetafile(s, value, frame, true);
    } else if (!value && !ShowPad(s, dc, frame, record)) {
        DrawFieldName(s, dc, frame);
    }
    if (value) GlobalFree(value);
    return 0;
}

// Message 27: a field that is no longer a picture field is let go first.
intptr_t Write(ObjSlot* s, WPARAM w, LPARAM l) {
    const int type = s->typeData ? FieldType(PictPlusField(s)) : kFieldTypePicture;
    if (type != kFieldTypePicture && type != kTypeNotKnown) SetField(s, kNoFieldId);
    if (!views::ObjDefaultProc(s, views::OM_WRITE, w, l)) return 0;
    const std::vector<uint8_t> part = StoredPart(s);
    if (DocWriteU16(static_cast<uint16_t>(part.size()))) return 0;
    return part.empty() || DocWriteBytes(part.data(), static_cast<uint32_t>(part.size())) == 0 ? 1 : 0;
}

intptr_t Read(ObjSlot* s, WPARAM w, LPARAM l) {
    views::ObjDefaultProc(s, views::OM_READ, w, l);
    const auto* context = reinterpret_cast<const views::ObjReadContext*>(l);
    const uint32_t version = context ? context->version : views::ObjReadContext{}.version;
    void* stored = nullptr;
    views::TypeBlockRead(&stored);
    const size_t n = stored ? views::TypeDataSize(stored) : 0;
    void* block = BlockFromStored(static_cast<const uint8_t*>(stored), n, version);
    views::TypeDataFree(stored);
    views::TypeDataFree(s->typeData);
    s->typeData = block;
    return 1;
}

intptr_t Save(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* buf = reinterpret_cast<views::MemBuf*>(l);
    if (!buf || !views::ObjDefaultProc(s, views::OM_SAVE, w, l)) return 0;
    const std::vector<uint8_t> part = StoredPart(s);
    views::PutU16(&buf->bytes, static_cast<uint16_t>(part.size()));
    buf->bytes.insert(buf->bytes.end(), part.begin(), part.end());
    return 1;
}

intptr_t Load(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* buf = reinterpret_cast<views::MemBuf*>(l);
    if (!buf || !views::ObjDefaultProc(s, views::OM_LOAD, w, l)) return 0;
    if (buf->bytes.size() - buf->readPos < 2) return 0;
    const uint8_t* at = buf->bytes.data() + buf->readPos;
    const size_t n = static_cast<size_t>(at[0] | at[1] << 8);
    if (buf->bytes.size() - buf->readPos - 2 < n) return 0;
    s->typeData = BlockFromStored(at + 2, n, views::ObjReadContext{}.version);
    buf->readPos += 2 + n;
    return s->typeData ? 1 : 0;
}

// Message 67: the object's text.
intptr_t Text(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!s->typeData) return 0;
    if ((w & views::kOmSet) && l) {
        const char* text = reinterpret_cast<const char*>(l);
        const size_t n = std::strlen(text);
        void* grown = views::TypeDataReAlloc(s->typeData, n + 24);
        if (!grown) return 0;
        s->typeData = grown;
        std::memcpy(Block(s) + kPictPlusTextAt, text, n + 1);
        return static_cast<intptr_t>(n + 1);
    }
    const std::string text = PictPlusText(s);
    if ((w & views::kOmQuery) && l) std::memcpy(reinterpret_cast<char*>(l), text.c_str(), text.size() + 1);
    return static_cast<intptr_t>(text.size() + 1);
}

// Message 17: the bound field (query 0x4000 writes it to lparam too).
intptr_t BoundField(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!s->typeData) return 0;
    if (w & views::kOmSet) SetField(s, static_cast<uint32_t>(l));
    const uint32_t field = PictPlusField(s);
    if ((w & views::kOmQuery) && l) *reinterpret_cast<uint32_t*>(l) = field;
    return field;
}

intptr_t RemapField(ObjSlot* s, LPARAM l) {
    auto map = reinterpret_cast<uint32_t (*)(uint32_t)>(l);
    if (!map || !s->typeData) return 0;
    const uint32_t field = PictPlusField(s);
    if (field != kNoFieldId) SetField(s, map(field));
    return 1;
}

bool InDesign() {
    const views::ViewInstance* v = views::ObjCurrentView();
    return v && (v->mode & views::kViewModeDesign);
}

// The current value is there and not empty (it is freed again).
bool HasValue(ObjSlot* s, bool* ole = nullptr) {
    void* record = CurrentRecord();
    HGLOBAL value = record ? FieldValue(PictPlusField(s), record) : nullptr;
    if (ole) *ole = value && IsOleValue(value);
    if (value) GlobalFree(value);
    return value != nullptr;
}

UINT OwnerLinkFormat() { return RegisterClipboardFormatA("OwnerLink"); }

// The clipboard format a paste takes: another program's object (offered as
// "OwnerLink") when the field takes objects and the clipboard's object
// cannot be pasted embedded, else the best picture.
UINT PasteFormat(const ObjSlot* s) {
    if (OleAllowed(s) && IsClipboardFormatAvailable(OwnerLinkFormat()) && !Ole().ClipboardHasObject())
        return OwnerLinkFormat();
    for (UINT format : {static_cast<UINT>(CF_TIFF), static_cast<UINT>(CF_METAFILEPICT), static_cast<UINT>(CF_BITMAP)})
        if (IsClipboardFormatAvailable(format)) return format;
    return 0;
}

// Message 39 (lparam the view's edit context).
intptr_t CommandAvailable(ObjSlot* s, WPARAM w, LPARAM l) {
    const auto cmd = static_cast<UINT>(w);
    if (InDesign()) {
        switch (cmd) {
            case kCmdPictCut: case kCmdPictCopy: case 4205: case kCmdPictClear: case 5543: return 1;
            default: return 0;
        }
    }
    // lparam is the current view's edit context (or null for none).
    const views::ViewInstance* context = l ? views::ObjCurrentView() : nullptr;
    switch (cmd) {
        case kCmdPictCut: case kCmdPictCopy: case kCmdPictClear: case kCmdPictExport: {
            if (!context) return 0;
            bool ole = false;
            const bool value = HasValue(s, &ole);
            if (cmd == kCmdPictExport && ole) return 0;
            return value || context->editWindow ? 1 : 0;
        }
        case kCmdPictPasteFormat: return PasteFormat(s);
        case kCmdPictInsertFile: return 1;
        case kCmdPictInsertObject: return OleAllowed(s) ? 2 : 1;
        case kCmdPictPasteSpecial: {
            bool ole = false;
            HasValue(s, &ole);
            return !ole && OleAllowed(s) ? 1 : 0;
        }
        case 854: case 855: case 5056: case 5528:
            if (context && (s->flags & kPictDrawingAllowed) && !(s->flags & kPictPlusNoEntry)) return 1;
            return views::FldObjProcCommon(s, views::OM_CMDENABLED, w, l);
        case 5543: return 1;
        default: return views::FldObjProcCommon(s, views::OM_CMDENABLED, w, l);
    }
}

void InvalidateWhole(ObjSlot* s) { views::ObjSend(s, views::OM_INVALIDATE, kInvalidateWhole, 0); }

// The object's window rectangle (twips of the view's client area, as the
// pane's clicks are measured) in the view's client pixels, where the pad
// goes: outside painting the view's DC has no mapping to convert with.
RECT TwipsToClient(HWND view, const RECT& r) {
    int dpiX = 96, dpiY = 96;
    if (HDC dc = GetDC(view)) {
        dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
        dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
        ReleaseDC(view, dc);
    }
    return RECT{MulDiv(r.left, dpiX, 1440), MulDiv(r.top, dpiY, 1440), MulDiv(r.right, dpiX, 1440),
                MulDiv(r.bottom, dpiY, 1440)};
}

// The object's frame, grown by `units` drawing units (one drawing unit is
// a pixel of the view; negative shrinks it), invalidated in the view window.
void InvalidateFrame(ObjSlot* s, int units) {
    HWND view = app::CurrentView().window;
    if (!view) return;
    RECT r = TwipsToClient(view, views::ShapeWindowRect(s));
    InflateRect(&r, units, units);
    InvalidateRect(view, &r, TRUE);
}

// Message 10 with wparam 0x40: the frame shrunk by one drawing unit, or
// grown by three to take in the edit highlight while the object is the
// field in edit.
intptr_t Invalidate(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!(w & 0x40)) return views::FldObjProcCommon(s, views::OM_INVALIDATE, w, l);
    const views::ViewInstance* v = views::ObjCurrentView();
    const uint16_t index = views::ShapeSlotIndex(s);
    InvalidateFrame(s, v && index && v->fieldInEdit == index ? kFrameGrowth : -1);
    return 0;
}

// A METAFILEPICT block for the clipboard (it owns the metafile).
HGLOBAL MetafilePictBlock(const METAFILEPICT& picture) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    if (!block) return nullptr;
    *static_cast<METAFILEPICT*>(GlobalLock(block)) = picture;
    GlobalUnlock(block);
    return block;
}

// Copy of an OLE value: the item's presentation as a metafile picture.
void CopyOle(ObjSlot* s, HGLOBAL value) {
    void* item = FindItem(s, CurrentRecord(), value);
    const bool forCopyOnly = !item;
    if (!item) item = ItemFromValue(s, value);
    METAFILEPICT picture{};
    const bool has = item && Ole().ItemMetafile(item, &picture);
    if (forCopyOnly && item) Ole().FreeItem(item);
    if (!has) return;
    HGLOBAL block = nullptr;
    if (OpenClipboard(app::App().mainWindow)) {
        EmptyClipboard();
        block = MetafilePictBlock(picture);
        if (block) SetClipboardData(CF_METAFILEPICT, block);
        CloseClipboard();
    }
    if (!block) DeleteMetaFile(picture.hMF);
}

// Copy: metafiles as a merged metafile and a bitmap, other kinds as a
// bitmap only.
void CopyValue(ObjSlot* s, HGLOBAL value) {
    PictHeader h;
    if (IsOleValue(value)) {
        CopyOle(s, value);
        return;
    }
    if (!ValueHeader(value, &h)) return;
    if (!OpenClipboard(app::App().mainWindow)) return;
    EmptyClipboard();
    METAFILEPICT merged{};
    if (PictIsMetafileTag(h.tag) && PictMergeOverlayMetafile(s, value, &merged)) {
        if (HGLOBAL block = MetafilePictBlock(merged)) SetClipboardData(CF_METAFILEPICT, block);
        else DeleteMetaFile(merged.hMF);
    }
    if (HBITMAP bitmap = PictToBitmap(value, s)) SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
}

intptr_t PadCommand(ObjSlot* s, HWND pad, WPARAM w, LPARAM l);

intptr_t ClipboardCommand(ObjSlot* s, WPARAM w, LPARAM l) {
    if (HWND pad = PadOf(s)) {
        const intptr_t r = PadCommand(s, pad, w, l);
        app::AppQueueMenuRefresh(0, 0);
        return r;
    }
    const uint32_t field = PictPlusField(s);
    void* record = CurrentRecord();
    switch (static_cast<UINT>(w)) {
        case WM_CUT: case WM_COPY: case WM_CLEAR: {
            HGLOBAL value = record ? FieldValue(field, record) : nullptr;
            if (!value) break;
            if (w != WM_CLEAR) CopyValue(s, value);
            GlobalFree(value);
            if (w == WM_COPY) break;
            ReleaseItem(s);
            if (StoreValue(field, record, nullptr, 0)) InvalidateWhole(s);
            break;
        }
        case WM_PASTE:
            if (const intptr_t format = views::ObjSend(s, views::OM_CMDENABLED, kCmdPictPasteFormat, l))
                views::ObjSend(s, kPictPlusMsgPaste, static_cast<WPARAM>(format), l);
            break;
        default:
            return 0;
    }
    app::AppQueueMenuRefresh(0, 0);
    return 1;
}

// A picture value of the clipboard's data in `format`; null when the data
// is not there or does not read as a picture.
HGLOBAL ClipboardValue(UINT format) {
    if (!OpenClipboard(app::App().mainWindow)) return nullptr;
    HANDLE data = GetClipboardData(format);
    HGLOBAL value = nullptr;
    if (data && format == CF_TIFF) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(static_cast<HGLOBAL>(data)));
        if (p && PictTypeImportable(kTiffTag)) value = PictFromBytes(p, GlobalSize(static_cast<HGLOBAL>(data)), kTiffTag);
        if (p) GlobalUnlock(static_cast<HGLOBAL>(data));
    } else if (data) {
        value = PictFromClipboardData(data, format, nullptr);
    }
    CloseClipboard();
    PictHeader h;
    if (value && !ValueHeader(value, &h)) {
        GlobalFree(value);
        value = nullptr;
    }
    return value;
}

intptr_t TakeNewItem(ObjSlot* s, void* record, void* item);

// Message 109: the clipboard's data in format wparam becomes the field's
// value: another program's object as a new item, when the format is an
// object's and the clipboard's object cannot be pasted embedded; else as
// a picture.
intptr_t Paste(ObjSlot* s, WPARAM w) {
    void* record = CurrentRecord();
    if (!record || PictPlusField(s) == kNoFieldId) return 0;
    const auto format = static_cast<UINT>(w);
    const bool link = Ole().IsLinkFormat(format);
    if ((link || Ole().IsEmbedFormat(format)) && !Ole().ClipboardHasObject())
        return TakeNewItem(s, record, Ole().ItemFromClipboard(s, format, link));
    HGLOBAL value = ClipboardValue(format);
    if (!value) return 0;
    const bool stored = StoreBlock(PictPlusField(s), record, value);
    GlobalFree(value);
    if (stored) InvalidateWhole(s);
    if (app::App().mainWindow) PostMessageA(app::App().mainWindow, WM_COMMAND, MAKEWPARAM(views::kCmdObjectClicked, 1), 0);
    app::AppQueueMenuRefresh(0, 0);
    return stored ? 1 : 0;
}

HWND PadOf(ObjSlot* s);

// Message 45: a file goes into the field (lparam the open-file request).
// With wparam 0x02 and a field that takes objects, a file of a registered
// type is embedded as an OLE object, and so is one that does not read as
// a picture; otherwise it is read as a picture. An open pad is closed
// first and opened again afterwards.
intptr_t PutFile(ObjSlot* s, WPARAM w, LPARAM l) {
    const auto* request = reinterpret_cast<const browse::FieldFileRequest*>(l);
    const char* path = request ? request->path : nullptr;
    void* record = CurrentRecord();
    if (!path || !*path || !record || PictPlusField(s) == kNoFieldId) return 0;
    views::ViewInstance* v = views::ObjCurrentView();
    const bool padOpen = PadOf(s) != nullptr;
    if (padOpen) views::ObjSend(s, views::OM_EDIT, 0x04, reinterpret_cast<LPARAM>(v));
    ReleaseItem(s);
    const bool mayEmbed = (w & kPutFileMayEmbed) && OleAllowed(s);
    const LPARAM file = reinterpret_cast<LPARAM>(path);
    intptr_t result = 0;
    if (mayEmbed && ExtensionRegistered(path)) {
        result = views::ObjSend(s, kPictPlusMsgEmbedFile, 0, file);
    } else {
        HGLOBAL value = PictFromFile(path);
        const bool stored = value && StoreBlock(PictPlusField(s), record, value);
        if (value) GlobalFree(value);
        if (stored) InvalidateWhole(s);
        result = stored ? 1 : 0;
        if (!stored && mayEmbed) result = views::ObjSend(s, kPictPlusMsgEmbedFile, 0, file);
    }
    if (padOpen && !PadOf(s)) views::ObjSend(s, views::OM_EDIT, 0x01, reinterpret_cast<LPARAM>(v));
    return result;
}

// After message 108, 109 or 110 made a new item (or none): it is stored
// and held (the one held before released), or released when it could not
// be stored.
intptr_t TakeNewItem(ObjSlot* s, void* record, void* item) {
    const bool stored = item && StoreItem(s, record, item);
    if (item && !stored) Ole().FreeItem(item);
    InvalidateWhole(s);
    if (app::App().mainWindow) PostMessageA(app::App().mainWindow, WM_COMMAND, MAKEWPARAM(views::kCmdObjectClicked, 1), 0);
    app::AppQueueMenuRefresh(0, 0);
    return stored ? 1 : 0;
}

// Message 108: the file at lparam embedded; 110: a new object of the
// class named at lparam (null: the one the user picks).
intptr_t NewItem(ObjSlot* s, UINT message, LPARAM l) {
    void* record = CurrentRecord();
    const auto* text = reinterpret_cast<const char*>(l);
    if (!record || PictPlusField(s) == kNoFieldId || (message == kPictPlusMsgEmbedFile && (!text || !*text))) return 0;
    void* item = message == kPictPlusMsgEmbedFile ? Ole().ItemCreateFromFile(s, text) : Ole().ItemInsertNew(s, text);
    return TakeNewItem(s, record, item);
}

// Message 60: the item changed or was saved (its storage goes into the
// field when it is the current record's), or was shown (the view takes
// the focus).
intptr_t OleNotify(ObjSlot* s, WPARAM w) {
    auto it = Held().find(s);
    if (it == Held().end()) return 0;
    if (w == kOleItemShown) {
        if (HWND view = app::CurrentView().window) SetFocus(view);
        views::ObjSend(s, views::OM_INVALIDATE, 64, 0);
        return 0;
    }
    if (w != kOleItemChanged && w != kOleItemSaved) return 0;
    // Only while the field still shows the item's value.
    void* record = CurrentRecord();
    HGLOBAL value = record ? FieldValue(PictPlusField(s), record) : nullptr;
    void* item = FindItem(s, record, value);
    if (value) GlobalFree(value);
    if (!item || !StoreItem(s, record, item)) return 0;
    Ole().ItemMarkModified(item);
    InvalidateFrame(s, kFrameGrowth);
    return 0;
}

// ---- Drawing on the picture --------------------------------------------------------------------

// The view's edit window when it is this object's drawing pad.
HWND PadOf(ObjSlot* s) {
    const views::ViewInstance* v = views::ObjCurrentView();
    HWND pad = v ? v->editWindow : nullptr;
    if (!pad || !IsWindow(pad)) return nullptr;
    char cls[16] = {};
    GetClassNameA(pad, cls, sizeof cls);
    if (std::strcmp(cls, kDrawingPadClass) != 0) return nullptr;
    const auto slot = static_cast<uint16_t>(reinterpret_cast<intptr_t>(GetPropA(pad, kIsFsObjectProp)));
    return slot == views::ShapeSlotIndex(s) ? pad : nullptr;
}

// A picture value without its drawing overlay.
HGLOBAL BaseOf(HGLOBAL value, const PictHeader& h) {
    HGLOBAL base = GlobalAlloc(GMEM_MOVEABLE, h.totalLength);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(value));
    if (!base || !p) {
        if (p) GlobalUnlock(value);
        if (base) GlobalFree(base);
        return nullptr;
    }
    auto* b = static_cast<uint8_t*>(GlobalLock(base));
    std::memcpy(b, p, h.totalLength);
    const uint32_t plain = kPictPlain;
    std::memcpy(b + 6, &plain, 4);
    GlobalUnlock(base);
    GlobalUnlock(value);
    return base;
}

// The field's value with `drawing` over it: a drawing replaces a drawing,
// any other picture keeps its base and takes the drawing as its overlay,
// an empty field takes the drawing alone. Null when the value cannot take
// a drawing (an OLE item or an unreadable value).
HGLOBAL CombineDrawing(HGLOBAL current, HGLOBAL drawing) {
    PictHeader h;
    if (!current) return drawing;
    if (IsOleValue(current) || !ValueHeader(current, &h)) return nullptr;
    if (h.magic == kPictDrawing) return drawing;
    HGLOBAL base = h.magic == kPictComposite ? BaseOf(current, h) : current;
    if (!base) return nullptr;
    uint32_t size = 0;
    HGLOBAL combined = PictAppendOverlay(base, drawing, &size);
    if (combined == base) combined = nullptr;
    if (base != current) GlobalFree(base);
    return combined;
}

int32_t ToHimetric(int32_t layoutUnits) {
    return static_cast<int32_t>(static_cast<int64_t>(layoutUnits) / 16 * 2540 / 1440);
}

intptr_t BeginDrawing(ObjSlot* s, views::ViewInstance* v) {
    HWND view = app::CurrentView().window;
    void* record = CurrentRecord();
    if (!view || !v || !record) return 0;
    HMETAFILE start = nullptr;
    if (HGLOBAL value = FieldValue(PictPlusField(s), record)) {
        PictHeader h;
        METAFILEPICT picture{};
        if (IsOleValue(value)) {
            void* item = ItemFor(s, record, value);
            if (HGLOBAL drawing = item ? Ole().ItemGetDrawing(item) : nullptr) {
                start = PictToMetafile(drawing, &picture, true);
                GlobalFree(drawing);
            }
        } else if (ValueHeader(value, &h) && (h.magic == kPictDrawing || h.magic == kPictComposite)) {
            start = PictToMetafile(value, &picture, true);
        }
        GlobalFree(value);
    }
    HWND pad = DrawingPadCreate(view, TwipsToClient(view, views::ShapeWindowRect(s)), views::ShapeSlotIndex(s), start);
    if (!pad) return 0;
    SetPropA(pad, kPadRecordProp, static_cast<HANDLE>(record));
    v->editWindow = pad;
    return 1;
}

void ClosePad(HWND pad, views::ViewInstance* v) {
    RemovePropA(pad, kIsFsObjectProp);
    RemovePropA(pad, kPadRecordProp);
    DestroyWindow(pad);
    if (v && v->editWindow == pad) v->editWindow = nullptr;
}

// The end of drawing: the pad's recording becomes a drawing value stored
// with the field (unless wparam 0x1000 drops it); 0 when the pad closed,
// non-zero when the store failed and the pad stays.
intptr_t EndDrawing(ObjSlot* s, views::ViewInstance* v, WPARAM w) {
    HWND pad = PadOf(s);
    if (!pad) return 0;
    void* record = GetPropA(pad, kPadRecordProp);
    const bool stroked = (GetWindowLongPtrA(pad, kPadState) & kPadChanged) != 0;
    if (!stroked || (w & 0x1000) || !record) {
        ClosePad(pad, v);
        return 0;
    }
    HMETAFILE recording = DrawingPadCopyRecording(pad);
    HGLOBAL drawing = recording ? PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, ToHimetric(s->rect.right - s->rect.left),
                                                                ToHimetric(s->rect.bottom - s->rect.top), recording},
                                                   true)
                                : nullptr;
    if (recording) DeleteMetaFile(recording);
    bool stored = false;
    if (drawing) {
        HGLOBAL current = FieldValue(PictPlusField(s), record);
        // Over an OLE object the drawing is kept in the item's storage,
        // which the notification stores.
        void* item = current && IsOleValue(current) ? ItemFor(s, record, current) : nullptr;
        if (item) {
            stored = Ole().ItemSetDrawing(item, drawing);
            if (stored) views::ObjSend(s, kPictPlusMsgOleNotify, kOleItemChanged, 0);
        }
        HGLOBAL result = item ? nullptr : CombineDrawing(current, drawing);
        if (!item) stored = result && StoreBlock(PictPlusField(s), record, result);
        if (result && result != drawing) GlobalFree(result);
        if (current) GlobalFree(current);
        GlobalFree(drawing);
    }
    if (!stored && drawing) return 1;
    ClosePad(pad, v);
    if (stored) InvalidateWhole(s);
    return 0;
}

intptr_t Edit(ObjSlot* s, WPARAM w, LPARAM l) {
    if (w & (0x08 | 0x40)) return 0;
    auto* v = l ? reinterpret_cast<views::ViewInstance*>(l) : views::ObjCurrentView();
    if (w & 0x100) {
        if (HWND pad = PadOf(s)) InvalidateRect(pad, nullptr, FALSE);
    }
    if (w & 0x01) app::AppQueueMenuRefresh(0, 0);
    if (s->flags & kPictDrawingAllowed) {
        if (w & 0x01) return BeginDrawing(s, v);
        if (w & 0x04) return EndDrawing(s, v, w);
        return 0;
    }
    if (v) v->editWindow = nullptr;
    return (w & 0x01) ? 1 : 0;
}

// Clipboard commands while the pad is open: clear clears the drawing;
// with nothing to clear, and for cut, copy and paste, editing ends, the
// command goes to the stored value and editing starts again. Undo drops
// the strokes made since editing began.
intptr_t PadCommand(ObjSlot* s, HWND pad, WPARAM w, LPARAM l) {
    if (w == WM_UNDO) {
        SendMessageA(pad, WM_UNDO, 0, 0);
        return 1;
    }
    if (w == WM_CLEAR && (GetWindowLongPtrA(pad, kPadState) & kPadDrawn)) {
        SendMessageA(pad, WM_CLEAR, 0, 0);
        return 1;
    }
    if (w != WM_CUT && w != WM_COPY && w != WM_PASTE && w != WM_CLEAR) return 0;
    views::ViewInstance* v = views::ObjCurrentView();
    if (views::ObjSend(s, views::OM_EDIT, 0x04, reinterpret_cast<LPARAM>(v)) != 0) return 0;
    views::ObjSend(s, views::OM_EDITCMD, w, l);
    views::ObjSend(s, views::OM_EDIT, 0x01, reinterpret_cast<LPARAM>(v));
    return 1;
}

// Message 22, a click in browse mode: on an OLE value editing ends and the
// item's primary verb runs over where it is shown.
intptr_t Click(ObjSlot* s, WPARAM w) {
    if (!(w & 0x10)) {
        if (!app::App().mainWindow) return 0;
        PostMessageA(app::App().mainWindow, WM_COMMAND, views::kCmdObjectClicked, 0);
        return 1;
    }
    void* record = CurrentRecord();
    if (!record) return 0;
    HGLOBAL value = FieldValue(PictPlusField(s), record);
    const bool ole = value && IsOleValue(value);
    if (value) GlobalFree(value);
    if (!ole) {
        // A field that names a class gets a new object of it.
        const std::string name = OleClassToInsert(s);
        if (!name.empty()) views::ObjSend(s, kPictPlusMsgInsertObject, 0, reinterpret_cast<LPARAM>(name.c_str()));
        return 0;
    }
    views::ObjSend(s, views::OM_EDIT, 0x04, reinterpret_cast<LPARAM>(views::ObjCurrentView()));
    value = FieldValue(PictPlusField(s), record);
    if (void* item = value ? ItemFor(s, record, value) : nullptr) {
        const RECT r = OleItemTarget(s, item, views::ShapeWindowRect(s), false);
        Ole().DoVerb(item, kOleVerbPrimary, &r, nullptr);
    }
    if (value) GlobalFree(value);
    return 0;
}

// Message 49: the value goes to a file the user names; an open pad is
// closed for the while (its drawing stored first) and opened again.
intptr_t Export(ObjSlot* s) {
    views::ViewInstance* v = views::ObjCurrentView();
    const bool padOpen = PadOf(s) != nullptr;
    if (padOpen) views::ObjSend(s, views::OM_EDIT, 0x04, reinterpret_cast<LPARAM>(v));
    void* record = CurrentRecord();
    HGLOBAL value = record ? FieldValue(PictPlusField(s), record) : nullptr;
    const intptr_t written = value && !IsOleValue(value) ? PictExportValue(s, value) : 0;
    if (value) GlobalFree(value);
    if (padOpen && !PadOf(s)) views::ObjSend(s, views::OM_EDIT, 0x01, reinterpret_cast<LPARAM>(v));
    return written;
}

}  // namespace

uint32_t PictPlusField(const ObjSlot* s) {
    if (!s || !s->typeData || views::TypeDataSize(s->typeData) < kPictPlusTextAt) return kNoFieldId;
    uint32_t field = kNoFieldId;
    std::memcpy(&field, Block(s) + kPictPlusFieldAt, 4);
    return field;
}

std::string PictPlusText(const ObjSlot* s) {
    if (!s || !s->typeData) return {};
    const size_t size = views::TypeDataSize(s->typeData);
    if (size <= kPictPlusTextAt) return {};
    const auto* t = reinterpret_cast<const char*>(Block(s) + kPictPlusTextAt);
    return std::string(t, strnlen(t, size - kPictPlusTextAt));
}

PictPlusFieldAccess InstallPictPlusFieldAccess(const PictPlusFieldAccess& access) {
    const PictPlusFieldAccess before = Access();
    Access() = access;
    return before;
}

namespace {

intptr_t Handle(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    switch (message & 0xFFFF) {
        case views::OM_CREATE: return Create(s, w, l);
        case views::OM_DESTROY:
            if (HWND pad = PadOf(s)) ClosePad(pad, views::ObjCurrentView());
            ReleaseItem(s);
            views::TypeDataFree(s->typeData);
            s->typeData = nullptr;
            return views::FldObjProcCommon(s, message, w, l);
        case views::OM_PAINT: return Paint(s, w, l);
        case views::OM_INVALIDATE: return Invalidate(s, w, l);
        case views::OM_DRAG: return CreateByTool(s, w, l);
        case views::OM_EDIT: return Edit(s, w, l);
        case views::OM_GETFIELD: return BoundField(s, w, l);
        case views::OM_ACTIVATE: return Click(s, w);
        case views::OM_GETTYPE: return views::kObjPictPlus;
        case views::OM_READ: return Read(s, w, l);
        case views::OM_WRITE: return Write(s, w, l);
        case views::OM_WRITESIZE:
            return views::ObjDefaultProc(s, message, w, l) + 2 + static_cast<intptr_t>(StoredPart(s).size());
        case views::OM_SAVE: return Save(s, w, l);
        case views::OM_LOAD: return Load(s, w, l);
        case views::OM_EDITCMD: return ClipboardCommand(s, w, l);
        case views::OM_HIGHLIGHT: case views::OM_TEXTATTR: case views::OM_FONT: case 68: return 0;
        case views::OM_CMDENABLED: return CommandAvailable(s, w, l);
        case kPictPlusMsgPutFile: return PutFile(s, w, l);
        case kPictPlusMsgExport: return Export(s);
        case kPictPlusMsgText: return Text(s, w, l);
        case 70: return RemapField(s, l);
        case kPictPlusMsgPaste: return Paste(s, w);
        case kPictPlusMsgEmbedFile: case kPictPlusMsgInsertObject: return NewItem(s, message & 0xFFFF, l);
        case kPictPlusMsgOleNotify: return OleNotify(s, w);
        case views::OM_CONVERT: return views::FldObjConvertKind(s, static_cast<uint16_t>(w));
        case views::OM_INERT:
            // Like a field, the picture takes clicks in browse mode (else it
            // is never hit and so never edited) unless it was made inert.
            if (w & views::kOmQuery) return (s->flags32 & views::kObjInertFlag) ? 0 : 1;
            return views::FldObjProcCommon(s, message, w, l);
        default: {
            const intptr_t flags = PictureFlagsMessage(s, message, w, l);
            return flags >= 0 ? flags : views::FldObjProcCommon(s, message, w, l);
        }
    }
}

}  // namespace

// Objects on a rich-text field let the renderer see every message first
// and have the last word on the result.
intptr_t PictPlusObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    RichTextLibraryLoader();
    if (!IsRichTextField(PictPlusField(s))) return Handle(s, message, w, l);
    const RichTextEntryTable& hooks = RichTextHooks();
    RichTextResult* record = nullptr;
    int handled = 0;
    hooks.preProcess(s, message, w, l, &record, &handled);
    const intptr_t own = handled ? 0 : Handle(s, message, w, l);
    return hooks.postProcess(s, message, w, l, record, own);
}

}  // namespace objects

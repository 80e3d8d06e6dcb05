/*
 * Turns a table column into a layout object, for its heading or its body, and reads an object's
 * list choices and edit settings back into the column. A single static slot holds the object.
 * ItemAsObject empties that slot, picks the format and has a text, field or picture object created
 * in it; ItemFromObject goes the other way and works on whatever slot it is handed. Because the
 * slot is shared, a returned pointer is good only until the next ItemAsObject or ReleaseItemObject
 * call.
 */
#include "item_objects.h"

#include <cstring>
#include <memory>
#include <vector>

#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"

namespace gridtable {

namespace {

// The object's size when the caller names no height.
constexpr int32_t kDefaultObjectHeight = 5000;
// Item flags that stand for the list presentation of the column's object:
// 0x2000 drop-down list (0x100), 0x4000 in-place list (0x200), 0x1000 no
// entry (0x800).
constexpr uint16_t kItemListBits = grid::kItemSummaryValue | grid::kItemOption2 | grid::kItemTotal;
// Edit settings keep the field object's drop button and list kind.
constexpr uint32_t kSettingsDropButton = 0x4;
constexpr uint32_t kSettingsListKind = 0x300;
// Border sides drawn by a column's object when its format has a line colour;
// the first column leaves out its left one, the last its right one.
constexpr uint16_t kSidesWithLines = 0xC;
constexpr uint16_t kSideOfFirst = 0x4;
constexpr uint16_t kSideOfLast = 0x8;

void TakeStyle(views::ObjSlot& slot, const grid::CellFormat& format) {
    slot.style.lineColour = format.lineColour;
    slot.style.fillColour = format.fillColour;
    slot.style.textColour = format.textColour;
    slot.style.shadowColour = format.shadowColour;
    slot.style.lineWidth = format.lineWidth;
    slot.style.lineKind = format.lineStyle;
    slot.font.height = format.fontHeight;
    slot.font.face = format.fontId;
    slot.font.style = format.fontStyle;
}

// Compares addresses, so the item must be the very one the part holds. A part that is not a list,
// or an empty one, has neither a first nor a last item, and its column then keeps both side
// borders.
bool IsFirstOf(const grid::GridPart& part, const grid::GridItem& item) {
    const auto* list = dynamic_cast<const grid::GridListPart*>(&part);
    return list && !list->items.empty() && list->items.front() == &item;
}

bool IsLastOf(const grid::GridPart& part, const grid::GridItem& item) {
    const auto* list = dynamic_cast<const grid::GridListPart*>(&part);
    return list && !list->items.empty() && list->items.back() == &item;
}

// The copy of a column's list block lent to the field column object in the
// slot: a column object leaves its list to its owner when destroyed.
HGLOBAL& LentList() {
    static HGLOBAL lent = nullptr;
    return lent;
}

// Empties the slot: an object still in it is destroyed, the lent list freed.
void ClearSlot() {
    // The destroy message goes out before the lent block is freed, since the object may still hold
    // that handle. Resetting the slot last keeps flags, style and type data from leaking into the
    // next object.
    views::ObjSlot& slot = GridItemObjectSlot();
    if (slot.proc && slot.typeData) views::ObjSend(&slot, views::OM_DESTROY, 0, 0);
    if (HGLOBAL& lent = LentList()) {
        GlobalFree(lent);
        lent = nullptr;
    }
    slot = views::ObjSlot{};
}

HGLOBAL CopyBlock(const std::vector<uint8_t>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) return nullptr;
    if (void* p = GlobalLock(block)) {
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return block;
}

// Copies the whole allocation as GlobalSize reports it, which can be more than was asked of
// GlobalAlloc, so a list may come back with extra bytes at its end. A null or empty block gives an
// empty vector.
std::vector<uint8_t> BytesOf(HGLOBAL block) {
    std::vector<uint8_t> bytes;
    const size_t size = block ? GlobalSize(block) : 0;
    if (size == 0) return bytes;
    if (const void* p = GlobalLock(block)) {
        const auto* from = static_cast<const uint8_t*>(p);
        bytes.assign(from, from + size);
        GlobalUnlock(block);
    }
    return bytes;
}

// Writes the column's edit settings into the field object's list settings.
void GiveSettings(views::ObjSlot& slot, const grid::FieldEditSettings& settings) {
    views::FldObjData* data = views::FldData(&slot);
    if (!data) return;
    if (settings.flags & kSettingsDropButton) slot.flags32 |= views::kFld32DropButton;
    else slot.flags32 &= ~views::kFld32DropButton;
    // The list kind in settings.flags is not read here; BodyObject takes it from the item's flags.
    for (size_t i = 0; i < views::kFldObjLookupWords; ++i) data->lookup[i] = settings.ids[i];
    // The object and LentList share one handle, which ClearSlot later frees. An object that
    // already has a value list keeps it, and nothing is lent.
    if (settings.listBlock && !data->valueList) data->valueList = LentList() = CopyBlock(*settings.listBlock);
}

views::ObjSlot* HeadingObject(grid::FieldColumnItem& item, const grid::CellFormat& format, const views::LRect& rect) {
    views::ObjSlot& slot = GridItemObjectSlot();
    views::ObjGetProc(views::kObjText, &slot);
    views::ObjDrawing().offset = POINT{0, 0};
    views::ObjCreateParams create;
    create.rect = rect;
    // The text is borrowed from the item's title, which must outlive the create message.
    create.text = item.title ? item.title->c_str() : "";
    if (!views::ObjSend(&slot, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&create))) return nullptr;
    // Style and rect are written after OM_CREATE so that they win over whatever creation put
    // there.
    TakeStyle(slot, format);
    slot.rect = rect;
    return &slot;
}

views::ObjSlot* BodyObject(grid::FieldColumnItem& item, const grid::GridPart& part, const grid::CellFormat& format,
                           const views::LRect& rect) {
    const bool picture = grid::FieldTypeOf(item.fieldId) == grid::kValueTypePicture;
    views::ObjSlot& slot = GridItemObjectSlot();
    views::ObjGetProc(picture ? views::kObjPictPlus : views::kObjColumnField, &slot);
    views::ObjDrawing().offset = POINT{0, 0};
    views::FldCreateParams create;
    create.base.rect = rect;
    create.flags = 0;
    create.noLabel = true;
    create.field = item.fieldId;
    create.format = format.displayFormat;
    if (!views::ObjSend(&slot, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&create))) return nullptr;
    TakeStyle(slot, format);
    slot.rect = rect;

    const uint16_t kind = item.flags & grid::kItemKindBits;
    // This assignment replaces any flags left by creation, so the list and border bits must be
    // added after it.
    slot.flags = kind == grid::kItemKindPicture ? kColumnObjectPictureFlags
                 : kind == grid::kItemKindMemo  ? kColumnObjectMemoFlags
                                                : 0;
    if (!picture) {
        // Item flags 0x6000, for example, give the object 0x300: drop-down and in-place together.
        if (item.flags & grid::kItemSummaryValue) slot.flags |= views::kFldListDropDown;
        if (item.flags & grid::kItemOption2) slot.flags |= views::kFldListInPlace;
        if (item.flags & grid::kItemTotal) slot.flags |= views::kFldNoEntry;
        if (item.editSettings) GiveSettings(slot, *item.editSettings);
    }
    if (grid::IsColour(format.lineColour)) {
        // Starting from no side bits, a middle column ends with 0xC, the first with 0x8, the last
        // with 0x4, and a sole column with neither.
        slot.flags |= kSidesWithLines;
        if (IsFirstOf(part, item)) slot.flags &= static_cast<uint16_t>(~kSideOfFirst);
        if (IsLastOf(part, item)) slot.flags &= static_cast<uint16_t>(~kSideOfLast);
    }
    // A number shows right-aligned unless the format chose an alignment.
    if (kind == grid::kItemKindNumber && !(format.flags & grid::kFormatAlignmentSet))
        slot.font.style = static_cast<uint16_t>((slot.font.style & ~views::kFontAlignMask) | views::kFontRightAligned);
    return &slot;
}

}  // namespace

views::ObjSlot& GridItemObjectSlot() {
    static views::ObjSlot slot;
    return slot;
}

void ReleaseItemObject() { ClearSlot(); }

// Returns null for an item that is not a field column, for a body without a field, or when
// creation fails; the previous object is gone even then. A heading needs no field.
views::ObjSlot* ItemAsObject(grid::GridItem& item, const grid::GridPart& part, int32_t height, bool heading) {
    ClearSlot();
    auto* column = dynamic_cast<grid::FieldColumnItem*>(&item);
    if (!column) return nullptr;
    const grid::CellFormat* own = heading ? column->headingFormat.get() : column->bodyFormat.get();
    // The column's own format wins over the part's as a whole; the two are not merged.
    const grid::CellFormat& format = own ? *own : heading ? part.headingFormat : part.bodyFormat;
    if (!heading && (column->fieldId == grid::kNoField || (column->flags & grid::kItemNoField))) return nullptr;
    // The extent is scaled by 16, so 100 becomes a width of 1600; a height of 0 becomes 5000.
    const views::LRect rect{0, 0, static_cast<int32_t>(column->Extent()) * 16,
                            height ? height : kDefaultObjectHeight};
    return heading ? HeadingObject(*column, format, rect) : BodyObject(*column, part, format, rect);
}

void ItemFromObject(grid::GridItem& item, views::ObjSlot* object, bool keepSettings) {
    auto* column = dynamic_cast<grid::FieldColumnItem*>(&item);
    if (!column || !object) return;
    // The list bits are cleared first so that a choice removed in the object also disappears from
    // the column.
    column->flags &= static_cast<uint16_t>(~kItemListBits);
    const uint16_t list = object->flags;
    if ((list & views::kFldListCombo) == views::kFldListCombo) column->flags |= grid::kItemSummaryValue | grid::kItemOption2;
    else if (list & views::kFldListDropDown) column->flags |= grid::kItemSummaryValue;
    if (list & views::kFldNoEntry) column->flags |= grid::kItemTotal;
    // The list bits above are already updated at this point; an early return leaves the column's
    // existing edit settings as they were.
    if (keepSettings || views::ObjSend(object, views::OM_GETTYPE, 0, 0) != views::kObjField) return;
    const views::FldObjData* data = views::FldData(object);
    if (!data) return;
    auto settings = std::make_unique<grid::FieldEditSettings>();
    // An object with the drop button and flags 0x108 gives 0x104: the border bit 0x8 is masked
    // off.
    settings->flags = (object->flags32 & views::kFld32DropButton ? kSettingsDropButton : 0) |
                      (object->flags & kSettingsListKind);
    for (size_t i = 0; i < views::kFldObjLookupWords; ++i) settings->ids[i] = data->lookup[i];
    // The bytes are copied, so the settings stay valid after the object and its block are gone.
    if (data->valueList) settings->listBlock = BytesOf(data->valueList);
    column->editSettings = std::move(settings);
}

}  // namespace gridtable

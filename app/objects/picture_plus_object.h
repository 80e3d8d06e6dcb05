// The picture-plus object (type 15): shows and changes the value of a
// picture field of the current record (paste, import, copy, cut, clear);
// design mode shows the field's name. Its type data is a block of the
// document's segment: a 16-byte run-time area, the field id, a reserved
// word and a NUL-terminated text; everything from the field id on is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/view_records.h"
#include "platform/win_types.h"
#include "rich_text_host.h"

namespace objects {

inline constexpr size_t kPictPlusRuntimeSize = 16;
inline constexpr size_t kPictPlusFieldAt = 16;
inline constexpr size_t kPictPlusTextAt = 22;
inline constexpr size_t kPictPlusMinSize = 23;
static_assert(offsetof(rich_text_host::PicturePlusTypeHead, field) == kPictPlusFieldAt, "the renderer reads the field id there");
// Documents before this version store no text.
inline constexpr uint32_t kPictPlusTextVersion = 0x8000000D;
// The default size of a new object: 1.25 inch both ways.
inline constexpr int32_t kPictPlusDefaultSize = 28800;

// Messages beyond the common ones.
inline constexpr UINT kPictPlusMsgPutFile = 45;
inline constexpr UINT kPictPlusMsgExport = 49;
inline constexpr UINT kPictPlusMsgText = 67;
inline constexpr UINT kPictPlusMsgPaste = 109;
inline constexpr UINT kPictPlusMsgEmbedFile = 108, kPictPlusMsgInsertObject = 110;
inline constexpr UINT kPictPlusMsgOleNotify = 60;
// Notifications of message 60.
inline constexpr WPARAM kOleItemChanged = 0, kOleItemShown = 1, kOleItemSaved = 2;
// Message 45's wparam bit that lets a file be embedded as an OLE object.
inline constexpr WPARAM kPutFileMayEmbed = 0x02;

// Commands whose availability message 39 answers.
inline constexpr UINT kCmdPictCut = 4202, kCmdPictCopy = 4203, kCmdPictPasteFormat = 4204, kCmdPictClear = 4211;
inline constexpr UINT kCmdPictExport = 4206, kCmdPictInsertFile = 4207;
inline constexpr UINT kCmdPictInsertObject = 4212, kCmdPictPasteSpecial = 4213;

intptr_t PictPlusObjProc(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// The bound field of an object's block (kNoFieldId without one).
uint32_t PictPlusField(const views::ObjSlot* slot);
// The object's text (message 67).
std::string PictPlusText(const views::ObjSlot* slot);

// Where the object reads and stores its field's value; tests put their
// own in place. `record` is the view's row.
struct PictPlusFieldAccess {
    // A new moveable block of the field's value (the caller frees it), or
    // null for none.
    HGLOBAL (*value)(uint32_t field, void* record) = nullptr;
    // Stores `size` bytes (null: the field emptied); true when stored.
    bool (*store)(uint32_t field, void* record, const void* bytes, uint32_t size) = nullptr;
    // The field's data type (6 picture); -1 when there is no such field,
    // -2 when there is no document to look in (the field is then kept).
    int (*fieldType)(uint32_t field) = nullptr;
    // The current view's row.
    void* (*record)() = nullptr;
    // Whether the field takes OLE objects (its record does not forbid them).
    bool (*oleAllowed)(uint32_t field) = nullptr;
    // The class of the objects a click on the field inserts (its picture
    // option), or null for none.
    const char* (*oleClass)(uint32_t field) = nullptr;
};
// Installs `access` (empty entries: the records' own); returns the ones
// installed before.
PictPlusFieldAccess InstallPictPlusFieldAccess(const PictPlusFieldAccess& access);

}  // namespace objects

// The picture object (type 100): a static picture on a layout, its picture
// value as its type data, stored in the page record, the design clipboard
// and undo records.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace objects {

intptr_t PictureObjProc(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// The creation block of message 1: a clipboard format and its data; with
// wparam kPictureValueGiven the data is a picture value already.
struct PictureCreateBlock {
    uint32_t format = 0;
    HANDLE data = nullptr;
};
inline constexpr WPARAM kPictureValueGiven = 0x0800;

// Message 45: create from a picture file.
inline constexpr UINT kObjMsgFromFile = 45;
struct PictureFileRequest {
    const char* path = nullptr;
};

// Messages 80 to 83: the picture flags.
inline constexpr UINT kObjMsgPictAlign = 80;
inline constexpr UINT kObjMsgPictShrink = 81;
inline constexpr UINT kObjMsgPictEnlarge = 82;
inline constexpr UINT kObjMsgPictDrawing = 83;
// Handles messages 80 to 83 on the slot's flags word (shared with the
// picture-plus object); -1 for other messages.
intptr_t PictureFlagsMessage(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// The picture value of a picture object (its type data).
inline HGLOBAL PictureValueOf(const views::ObjSlot* slot) { return static_cast<HGLOBAL>(slot->typeData); }

}  // namespace objects

// Check boxes and radio buttons (type 14): a field-bound box that shows
// whether the field's value equals the on text, and the "DERoz" window that
// takes the mouse and keys over the box while a record is edited.
#pragma once

#include <functional>
#include <string>

#include "model/view_records.h"
#include "objects/obj_default.h"

namespace views {

intptr_t CheckBoxObjProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK CheckBoxWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
bool RegisterCheckBoxClass();

inline constexpr char kCheckBoxClassName[] = "DERoz";
inline constexpr char kIsFsObjectProp[] = "IsFSObject";
inline constexpr int kFieldEditId = 11111;

// Flags word: check box (clear: radio button), has a label, label position.
inline constexpr uint16_t kCheckIsBox = 0x2;
inline constexpr uint16_t kCheckHasLabel = 0x20;
inline constexpr uint16_t kCheckLabelSide = 0xC0;   // 0 above, 0x40 below, 0x80 left, 0xC0 right
inline constexpr uint16_t kCheckGlobalText = 0x400;
// Flags-dword bits of the three-state value.
inline constexpr uint32_t kThreeStateA = 0x01000000;
inline constexpr uint32_t kThreeStateB = 0x02000000;

// Bitmaps of the marks (4 x 3 cells) by three-state value; strings of the
// default on and off texts.
inline constexpr UINT kCheckMarkBitmap = 27610;
inline constexpr UINT kCheckDefaultOn = 27613;
inline constexpr UINT kCheckDefaultOff = 27614;

// Creation block of a check box or radio button; it begins as the field
// objects' block does (flags word, field, format, label), so that either
// creates one.
struct CheckBoxCreateParams {
    ObjCreateParams base;
    uint16_t flags = kCheckIsBox;
    uint32_t fieldId = 0xAAAAAAAA;
    uint16_t format = 0;
    const char* label = nullptr;
};

// How check boxes reach the values of their fields: the text of the value
// for a record (the painted one, or the view's current one when null), the
// field's data type, and storing a text (as a global text block when
// asked). The default goes through the records services.
struct CheckBoxFieldAccess {
    std::function<bool(uint32_t fieldId, const void* record, std::string* text)> getText;
    std::function<int(uint32_t fieldId)> fieldType;
    std::function<bool(uint32_t fieldId, const char* text, bool globalBlock)> store;
};
void InstallCheckBoxFieldAccess(const CheckBoxFieldAccess& access);
// The procedure check boxes pass the messages they do not handle to (the
// field objects' shared one when installed, else the default procedure).
void InstallCheckBoxFallback(ObjProc proc);

// Whether the field's text shows the box marked (number fields compare as
// numbers).
bool CheckBoxShowsOn(const std::string& value, const std::string& on, int fieldType);

// The mark's size in layout units; true when it is drawn with shapes.
bool CheckMarkSize(SIZE* size, const LRect& rect, int32_t lineHeight);
// Draws the box and its mark over the window rectangle.
void DrawCheckMark(ObjSlot* slot, const RECT& rect, bool marked, bool pressed, bool radio);

}  // namespace views

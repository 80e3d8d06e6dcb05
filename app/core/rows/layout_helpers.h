// Shared operations on the current layout and the design objects of its
// current page: parts, object lookup, the selection chain, object
// procedures by type, notifications, value lists, object script events.
#pragma once

#include <cstdint>

#include "neighbours.h"

namespace app {

// Procedure of an object type (the views' object procedures).
enum class ObjProcKind : uint8_t {
    Default, Text, Rect, Ellipse, RoundRect, Line, Chart, Field, CheckBox, PictPlus, Button, PageButton,
    RichText, Picture, Ole, Group, Table, FieldColumn, OleCtl
};
struct ObjProcEntry {
    ObjProcKind proc;
    int flags;  // -1: the slot's flags word stays
};
ObjProcEntry ObjProcForType(uint16_t typeCode);
// What ObjGetProc stores into a slot.
struct ObjSlotProc {
    ObjProcKind proc = ObjProcKind::Default;
    void* typeData = nullptr;
    uint32_t flags = 0;
};
ObjSlotProc* ObjGetProc(uint16_t typeCode, ObjSlotProc* slot);

inline constexpr UINT kObjMsgPaint = 3;
inline constexpr UINT kObjMsgRect = 5;
inline constexpr UINT kObjMsgType = 25;
inline constexpr UINT kObjMsgNotify = 32;
inline constexpr UINT kObjMsgCurrentField = 118;
void ObjPaint(uint32_t index, LPARAM argument);
// The part's object list.
void* LayoutSelectPart(void* layout, int part);
struct LayoutObjectKey {
    uint16_t partCode;
    uint32_t recordSource;
};
// 0 when none.
uint32_t LayoutFindObject(const LayoutObjectKey* key);
void LayoutSelectAddObject(uint32_t index);
void LayoutNotifyObjects(uint32_t flags);
void LayoutNotifyObjectsOnce(bool reselect);
void LayoutSetBlockText(void* layout, int part, const char* text, bool copy);

// Value list of a field object: the range (four words) and a moveable list
// block (4-byte head, then the items); outputs start as kNoValue.
inline constexpr uint32_t kNoValue = 0xAAAAAAAAu;
struct ObjValueRange {
    uint32_t words[4] = {kNoValue, kNoValue, kNoValue, kNoValue};
};
uint32_t ObjGetValueList(ObjSlotData* object, ObjValueRange* range, HGLOBAL* list);

int ScrRaiseObjectEvent(void* scriptObject, DocumentRecord* doc, uint32_t objectKey, void* target, int event,
                        int argCount, const void* args);
int ScrRaiseObjectEvent3(uint32_t objectKey, int event, int a, int b, int c);

}  // namespace app

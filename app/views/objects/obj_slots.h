// Object slots: initialising, copying, the procedure of each type, the
// default names and the type of each design tool.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/view_records.h"

namespace views {

// The command an object posts to the main window when it is clicked.
inline constexpr UINT kCmdObjectClicked = 1540;

// Bits of an object's flags dword (ObjSlotData::flags32).
inline constexpr uint32_t kObjHiddenInData = 0x10000000;   // byte 0x10
inline constexpr uint32_t kObjShownInPageView = 0x80000000;

// The drawing state the object procedures share: the drawing offset (the
// origin of the part being drawn), one device pixel in window logical
// units, and the switch that turns hit testing off; while a layout wider
// than its page is drawn, the page across being drawn (1-based, 0 none) or
// whether its pages are shown side by side.
struct ObjDrawState {
    POINT offset{0, 0};
    int32_t pixel = 15;
    bool hitTestOff = false;
    uint16_t pageAcross = 0;
    bool pagesAcrossShown = false;
};
ObjDrawState& ObjDrawing();

void ObjInitSlot(ObjSlot* slot);
// Copies the object's own state (procedure through type words).
void ObjCopyTemplate(ObjSlot* destination, const ObjSlot* templ);
// Installs the type's procedure (the default one until the type's own is
// registered) and a null type data pointer; groups and tables get their
// flags word.
void ObjGetProc(uint16_t type, ObjSlot* slot);
void ObjRegisterProc(uint16_t type, ObjProc proc);
// Whether the type has its own registered procedure: only those read their
// objects' stored data whole.
bool ObjTypeRegistered(uint16_t type);
// Sends a message to the procedure stored in the slot.
intptr_t ObjSend(ObjSlot* slot, UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
// A group keeps its first and last member in the low and high word of its
// type-data word; the members are chained through their list links.
bool ObjIsGroup(ObjSlot* slot);
uint16_t GroupFirstMember(const ObjSlot& group);
uint16_t GroupLastMember(const ObjSlot& group);
// Slot `index` of the current page; null for 0, past the page's slots or
// without a current layout.
ObjSlot* ObjCurrentSlot(uint16_t index);
// Calls `f` with the object at `index` of the current page or, for a group,
// with each of its members (members that are groups in turn likewise).
void ObjForGroupMembers(LayoutRecord* layout, uint16_t index, const std::function<void(uint16_t)>& f);
// The script name of an object without a name.
const char* ObjDefaultName(ObjSlot* slot);
// The object type a design tool command makes (4: the selection tool).
uint16_t DesignToolObjType(int command, bool worksheetMode);

// Sets the rectangle from a drawn one, less the drawing offset (and taken
// back from the pages shown side by side).
void ObjSetRectFromDraw(ObjSlot* slot, const LRect& r);
// The rectangle where the object is drawn: plus the drawing offset, then
// placed in the page across being drawn or on the pages shown side by side.
LRect ObjGetDrawRect(const ObjSlot* slot);

// An object script: bytes appended by message 34 and read back by 35.
struct MemBuf {
    std::vector<uint8_t> bytes;
    size_t readPos = 0;
};

// The page stream's read context of message 26.
struct ObjReadContext {
    uint32_t version = 0x80000130;
};

}  // namespace views

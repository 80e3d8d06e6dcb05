// The Propbox panel library (component 4, qruin22): the floating properties
// panel of design mode. The library owns the panel window, its tabs and the
// controls on each panel; every value shown comes from the registered client
// through its request callback, by property id, and every value the user
// edits goes back the same way.
//
// The program binds one entry (ordinal 50 on the original platform); this
// platform resolves entries by name only, so it is exported as
// kQruiEntryName.
#pragma once

#include <cstdint>

#include "platform/win_gdi.h"
#include "platform/win_user.h"

constexpr char kQruiEntryName[] = "QruiCommand";

// Command codes (the entry's first argument).
enum QruiCommandCode : int {
    kQruiOpen = 1,           // null -> the panel window, null on failure
    kQruiRefresh = 2,        // null
    kQruiClose = 3,          // null
    kQruiDetach = 4,         // null
    kQruiGetColours = 5,     // QruiColourTableQuery*
    kQruiSetColours = 6,     // QruiColourSetRecord*
    kQruiCreateControl = 7,  // QruiControlCreateRecord* -> control handle, 0 on failure
    kQruiControlWindow = 8,  // control handle -> window
    kQruiControlRefresh = 9, // control handle
    kQruiControlDestroy = 10,
    kQruiControlRelease = 11,
    kQruiRegister = 22,      // QruiClientRecord* -> client number, -1 refused
    kQruiGeometry = 23,      // QruiGeometryRecord* -> non-zero with the rectangle
    kQruiClientState = 33,   // QruiClientStateRecord*
};

// Request numbers (the callback's second argument).
enum QruiRequest : int {
    kQruiReqClosed = 1,
    kQruiReqActive = 2,     // buffer: int32, non-zero while active
    kQruiReqTitle = 3,      // buffer: 128 characters
    kQruiReqHelp = 4,
    kQruiReqGet = 5,        // value request
    kQruiReqSet = 6,        // value request
    kQruiReqPanelInfo = 7,  // QruiPanelInfo*
    kQruiReqLimit = 8,      // value request
    kQruiReqActiveClient = 18,  // buffer value: the now active client's handle
};

constexpr int kQruiTitleSize = 128;
constexpr int kQruiProgramClient = 100;

// Value states.
enum QruiState : uint16_t {
    kQruiNoValue = 1,
    kQruiValue = 2,
    kQruiMixed = 4,
    kQruiNeedBuffer = 6,
    kQruiBufferSmall = 7,
    kQruiWantChoices = 10,
};

// The value exchanged for one property. Text and choice-list values carry a
// pointer to the caller's buffer in `value` and its size in `size`.
struct QruiValueRecord {
    uint16_t id = 0;
    uint16_t size = 0;
    uint16_t state = 0;
    intptr_t value = 0;
};

// What the library passes to the program's own client (id 100) in place of
// a value record; operations in this order.
class QruiRequestObject {
public:
    virtual uint16_t PropertyId() = 0;
    virtual bool ChoicesWanted() = 0;
    virtual void SetSecondWord(uint16_t word) = 0;
    virtual uint16_t SecondWord() = 0;
    virtual intptr_t Value() = 0;
    virtual void SetValue(intptr_t value) = 0;
    virtual uint16_t State() = 0;
    virtual void SetState(uint16_t state) = 0;
    virtual void ReportMixed() = 0;
    virtual void ReportNoValue() = 0;
    virtual void ReportValue() = 0;
    virtual void SetPropertyId(uint16_t id) = 0;

protected:
    ~QruiRequestObject() = default;
};

// Choice-list block written into a value buffer: this header, then per item
// the NUL-terminated text, an int32 value and a QruiItemMark.
struct QruiChoiceHeader {
    uint32_t zero = 0;
    int32_t current = 0;
    uint32_t count = 0;
    uint32_t one = 1;
    uint32_t reserved[4] = {};
    uint32_t count2 = 0;
};
struct QruiItemMark {
    uint32_t id = 0;
    uint32_t zero = 0;
    uint32_t module = 0;
    uint32_t kind = 0;
};
static_assert(sizeof(QruiChoiceHeader) == 36, "choice-list header is nine words");
// Bytes an item takes after its text (text length + 1 for the NUL + this).
constexpr int kQruiItemTail = 4 + static_cast<int>(sizeof(QruiItemMark));
constexpr uint32_t kQruiTrueTypeMark = 0x7E800000;

using QruiCallback = int (*)(int source, int request, void* buffer);

struct QruiClientRecord {
    HWND owner = nullptr;
    QruiCallback callback = nullptr;
    int32_t clientId = 0;
    int32_t reserved = 0;
    const char* language = nullptr;
    int32_t handle = -1;  // out
    uint32_t flags = 0;
};

struct QruiClientStateRecord {
    int32_t handle = 0;
    int32_t selector = 0;  // 1 option flag, 2 make `value` the active client
    int32_t value = 0;
};

struct QruiColourTableQuery {
    uint32_t first = 0;
    uint32_t second = 0;
    const int32_t* table = nullptr;  // out: the library's 16 entries
    uint32_t fourth = 0;
    uint32_t fifth = 0;
};

struct QruiColourSetRecord {
    HPALETTE palette = nullptr;
    uint32_t zero = 0;
    const int32_t* table = nullptr;  // 16 palette indices, -2 no colour
    uint32_t flags = 0;              // 1: the client's own table
    uint32_t zero2 = 0;
};

// Filled by the client on request 7; fields the client does not write keep
// what the library passed.
struct QruiPanelInfo {
    HMODULE resources = nullptr;
    HMODULE resources2 = nullptr;
    intptr_t third = 0;
    intptr_t fourth = 0;
    intptr_t fifth = 0;
    int32_t panelSet = 0;      // RCDATA id of the panel set
    int32_t panelCode = 0;     // which entry of the set to show
    intptr_t eighth = 0;
    intptr_t ninth = 0;
    intptr_t tenth = 0;
    int32_t initialPanel = 0;  // panel template to show first, 0 none
};

struct QruiControlCreateRecord {
    HWND owner = nullptr;
    int32_t controlId = 0;
    HMODULE resources = nullptr;
    HMODULE resources2 = nullptr;
    uint32_t style = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct QruiGeometryRecord {
    HWND window = nullptr;
    int32_t mode = 0;
    RECT rect{};
};

// Embedded control ids: colour pickers 32360 + slot (value: a palette
// index), alignment selectors 32330 + slot (value 0 to 3). The value of an
// embedded control lives with the client under property 2000 + slot and
// 2100 + slot.
constexpr int kQruiPickerFirstId = 32360;
constexpr int kQruiPickerIds = 10;
constexpr int kQruiSelectorFirstId = 32330;
constexpr int kQruiSelectorIds = 5;
constexpr int kQruiPickerValueId = 2000;
constexpr int kQruiSelectorValueId = 2100;

// Window classes a panel template may name for the library's own controls;
// the control id is the property id.
constexpr char kQruiPickerClass[] = "QruiColourPicker";
constexpr char kQruiSelectorClass[] = "QruiAlignSelector";
// The panel window's class.
constexpr char kQruiPanelClass[] = "QruiPropbox";

// Panel-set RCDATA: int16 words: per entry the panel code, the number of
// panels, then that many panel template ids in tab order; code -1 ends it.

extern "C" {
using QruiCommandFn = intptr_t (*)(int code, void* argument);
}

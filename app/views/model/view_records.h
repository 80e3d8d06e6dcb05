// The records a document's views are made of: the layout record with its
// pages and the part tree with its bands, with the object message numbers
// and type codes (the object slot and the view instance are shared with the
// rich-text renderer in view_objects.h). Lengths and coordinates are layout units (1/16 twip) unless a
// field says otherwise. Pointers are native; the stored forms are written
// field by field by their readers and writers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "view_objects.h"

struct DocumentRecord;

namespace views {

// Part reference codes.
inline constexpr uint16_t kPartAreaHeader = 1;
inline constexpr uint16_t kPartAreaFooter = 2;
inline constexpr uint16_t kPartAreaHeader2 = 3;
inline constexpr uint16_t kPartAreaFooter2 = 4;
inline constexpr uint16_t kPartPage = 5;
inline constexpr uint16_t kPartPanel = 16;
inline constexpr uint16_t kPartRepeatBlock = 17;
inline constexpr uint16_t kPartRootNoEntry = 256;
inline bool PartCodeIsBand(uint16_t code) { return (code & 0x100) != 0 && code != kPartRootNoEntry; }

// One band of a panel.
struct BandEntry {
    uint16_t code = 0;          // 257..511, unique in its panel
    int32_t size = 0;
    uint16_t flags = 0;         // kBand* below
    uint32_t breakValue = 0;    // FieldId (flag 0x2) or panel code (flag 0x4)
    ObjStyleBlock style;
    uint16_t frameFlags = 0;
    char* text = nullptr;       // owned 257-byte block or null
    StyleRef styleRef;
};
inline constexpr uint16_t kBandBreakField = 0x2;
inline constexpr uint16_t kBandGrandSummary = 0x4;
inline constexpr uint16_t kBandMadeTrailing = 0x40;
inline constexpr uint16_t kBandTop = 0x100;
inline constexpr uint16_t kBandBottom = 0x200;
inline constexpr uint16_t kBandRight = 0x400;
inline constexpr uint16_t kBandLeft = 0x800;
inline constexpr uint16_t kBandLevelMask = 0xF00;
inline constexpr int kMaxBands = 32;
inline constexpr int kMaxChildPanels = 10;
inline constexpr uint32_t kBlockTextSize = 257;

// A panel of the part tree (the root is the layout's body).
struct PartRecord {
    uint16_t code = 0;
    uint16_t attributes = 0;
    uint32_t kind = 0;          // 0x800 repeated rows (low byte the count); 0x2000, 0x8000 slide
    LRect rect;
    ObjStyleBlock style;
    PartRecord* parent = nullptr;
    uint16_t childCount = 0;
    PartRecord* children[kMaxChildPanels] = {};
    uint16_t bandCount = 0;
    uint16_t nextBandCode = 0;
    BandEntry bands[kMaxBands];
    HGLOBAL sortOrder = nullptr;
    uint16_t frameFlags = 0;    // sides drawn: 1 top, 2 bottom, 4 left, 8 right
    StyleRef styleRef;
    char* text = nullptr;
    uint16_t page = 0;
};
inline constexpr uint32_t kPartKindRepeated = 0x800;
// The body panel's kind bit of a layout made as columns (its view edits
// them as wholes: the columnar option).
inline constexpr uint32_t kPanelKindColumnar = 0x4000;

// One entry of a layout's part table.
struct PartTableEntry {
    LRect rect;
    uint16_t sides = 0;         // 1 top, 2 bottom, 4 left, 8 right may be dragged
    uint16_t code = 0;
    PartRecord* part = nullptr;
};

// The objects of one layout page.
struct LayoutPageEntry {
    HGLOBAL objectTable = nullptr;  // moveable block of ObjSlots (slot 0 unused)
    ObjSlot* objects = nullptr;     // the locked table
    uint16_t lastObject = 0;        // top of the drawing order
    uint16_t firstObject = 0;       // bottom
    uint16_t freeHint = 0;
    uint16_t capacity = 0;          // slots in the table, slot 0 included
    int16_t tabFirst = 0;
    int16_t tabLast = 0;
    char* pageName = nullptr;
};
inline constexpr int kMaxPages = 5;
inline constexpr uint16_t kMaxPageObjects = 642;
inline constexpr uint16_t kObjectTableGrowth = 199;

// Kind word of a layout (the kind proper under kLayoutKindMask).
inline constexpr uint16_t kKindForm = 16;
inline constexpr uint16_t kKindReport = 32;
inline constexpr uint16_t kKindLabels = 64;
inline constexpr uint16_t kKindFormLetter = 272;
inline constexpr uint16_t kKindChart = 16416;
inline constexpr uint16_t kKindWorksheet = 2048;
inline constexpr uint16_t kKindCrosstab = 6144;
inline constexpr uint16_t kKindEnvelope = 32784;
inline constexpr uint16_t kLayoutKindMask = 0xd970;
inline constexpr uint16_t kKindAreaVariant = 0x2;
inline constexpr uint16_t kKindObjectsMarked = 0x8;
inline constexpr uint16_t kKindFormLike = 0x10;
inline constexpr uint16_t kKindReportLike = 0x20;
inline constexpr uint16_t kKindLabelLike = 0x40;
inline constexpr uint16_t kKindPageGiven = 0x80;
// The paper of a tractor-feed label layout (kKindPageGiven) starts this far
// (layout units) right of the left margin given for its labels.
inline constexpr int32_t kTractorFeedEdge = 3200;
inline constexpr uint16_t kKindGrid = 0x800;
inline constexpr uint16_t kKindCrosstabBit = 0x1000;
inline constexpr uint16_t kKindPanelProperty = 0x2000;
inline constexpr uint16_t kKindChartBit = 0x4000;
inline constexpr uint16_t kKindEnvelopeBits = 0x8010;
inline bool KindIsEnvelope(uint16_t kind) { return (kind & kKindEnvelopeBits) == kKindEnvelopeBits; }

// Option word of a layout.
inline constexpr uint32_t kLayoutOptNewForm = 0x1;
inline constexpr uint32_t kLayoutOptNoWorksheetReuse = 0x10;
// The title page's header and footer were made once (copied from the page's).
inline constexpr uint32_t kLayoutOptTitleAreasMade = 0x4;
inline constexpr uint32_t kLayoutOptTallEnvelope = 0x100;

inline constexpr int kLayoutNameSize = 80;
inline constexpr int kLayoutFormNameSize = 260;

// The field ids a layout keeps a list of (the no-entry fields), owned by
// the layout.
using LayoutFieldList = std::vector<uint32_t>;

// The stored definition of one view.
struct LayoutRecord {
    uint32_t revision = 0;
    char name[kLayoutNameSize] = {};
    uint8_t viewBytes[10] = {};
    int32_t screenDpi[2] = {};
    int32_t printerDpi[2] = {};
    LRect page;
    LRect content;
    LRect printable;
    int32_t surfaceExtent[2] = {};
    int32_t labelSize[2] = {};
    int32_t labelGaps[2] = {};
    LRect areas[4];
    uint16_t repeatColumns = 0;
    int32_t columnStarts[10] = {};
    uint16_t kind = 0;
    uint32_t options = 0;
    uint16_t pageCount = 0;
    uint16_t properties[2] = {};
    ObjStyleBlock defaultStyle;
    uint16_t unitCode = 0;      // measurement unit code (4108 inches, 10 otherwise)
    LayoutPageEntry pages[kMaxPages];
    PartRecord* root = nullptr;
    uint16_t currentPage = 0;
    LayoutPageEntry current;
    PartTableEntry* partTable = nullptr;
    int16_t partTableWord = 0;
    uint16_t partCount = 0;
    uint16_t partCapacity = 0;  // entries the part table holds (it grows)
    uint16_t activePart = 0;    // index + 1, 0 none
    uint8_t dragState[20] = {};
    int16_t selectedCount = 0;
    uint32_t linkCount = 0;
    DocumentRecord* document = nullptr;
    HGLOBAL printerSettings = nullptr;
    void* viewObject = nullptr;
    char* menuName = nullptr;       // owned
    char* worksheetName = nullptr;  // owned
    // A report's second table (0 none, else 1..255 and not the main table
    // while the document has two or more), and the view's description.
    uint16_t secondTable = 0;
    char* description = nullptr;    // owned
    uint32_t partTreeRecord = 0;
    PartRecord areaParts[4];
    uint16_t paperCode = 0;
    uint32_t pageRecordIds[kMaxPages] = {};
    uint32_t pageRecordHeads[kMaxPages] = {};
    uint16_t rememberedPage = 0;
    char formName[kLayoutFormNameSize] = {};
    LayoutFieldList* fieldList = nullptr;
    uint32_t sectionRecord = 0;
    uint32_t changeCount = 0;
    int32_t modified = 0;
    int32_t deleted = 0;
};

// Object type codes (answer of message 25).
inline constexpr uint16_t kObjSelectTool = 4;
inline constexpr uint16_t kObjText = 6;
inline constexpr uint16_t kObjRect = 7;
inline constexpr uint16_t kObjEllipse = 8;
inline constexpr uint16_t kObjRoundRect = 9;
inline constexpr uint16_t kObjLine = 10;
inline constexpr uint16_t kObjChart = 12;
inline constexpr uint16_t kObjField = 13;
inline constexpr uint16_t kObjCheckBox = 14;
inline constexpr uint16_t kObjPictPlus = 15;
inline constexpr uint16_t kObjButton = 18;
inline constexpr uint16_t kObjRadio = 19;
inline constexpr uint16_t kObjPageButton = 20;
inline constexpr uint16_t kObjRichText = 21;
inline constexpr uint16_t kObjPicture = 100;
inline constexpr uint16_t kObjOle = 101;
inline constexpr uint16_t kObjGroup = 102;
inline constexpr uint16_t kObjCheckGroup = 103;
inline constexpr uint16_t kObjTable = 104;
inline constexpr uint16_t kObjColumnField = 105;
inline constexpr uint16_t kObjOleControl = 110;

// Object messages.
enum ObjMessage : UINT {
    OM_CREATE = 1,
    OM_DESTROY = 2,
    OM_PAINT = 3,
    OM_INTERSECTS = 4,
    OM_GETRECT = 5,
    OM_MOUSE = 6,
    OM_STYLE = 7,
    OM_DRAG = 8,
    OM_DRAGHANDLE = 9,
    OM_INVALIDATE = 10,
    OM_HANDLES = 11,
    OM_HITHANDLE = 12,
    OM_OUTLINE = 13,
    OM_SETRECT = 14,
    OM_EDIT = 15,
    OM_GETFIELD = 17,
    OM_FOCUSIN = 18,
    OM_FOCUSOUT = 19,
    OM_ACTIVATE = 22,
    OM_GETTYPE = 25,
    OM_READ = 26,
    OM_WRITE = 27,
    OM_WRITESIZE = 28,
    OM_REHOME = 29,
    OM_ISTRANSPARENT = 30,
    OM_ALIGNTO = 31,
    OM_MARK = 32,
    OM_EDITCMD = 33,
    OM_SAVE = 34,
    OM_LOAD = 35,
    OM_RUNMACRO = 36,
    OM_HIGHLIGHT = 37,
    OM_MACRO = 38,
    OM_CMDENABLED = 39,
    OM_FLAGS = 40,
    OM_ALIGN = 41,
    OM_TEXTATTR = 42,
    OM_TABLABEL = 44,
    OM_PAGEHIDE = 47,
    OM_FONT = 48,
    OM_FLAG4000 = 50,
    OM_FLAG2000 = 51,
    OM_FLAG1000 = 52,
    OM_GETFLAGS = 54,
    OM_FONTREMAP = 55,
    OM_FONTCOUNT = 56,
    OM_NOTIFY = 58,
    OM_MOVEBY = 59,
    OM_MINSIZE = 61,
    OM_FIXPART = 62,
    OM_STOREVALUE = 65,
    OM_RELOADVALUE = 66,
    OM_STYLEREF = 77,
    OM_COLORS = 78,
    OM_LINE = 79,
    OM_FONTDOUBLE = 84,
    OM_INSERTTEXT = 86,   // text for the edit window in wparam
    OM_FLAGS32 = 97,
    OM_EXTRADATA = 101,
    OM_APPLYSTYLE = 105,
    OM_PART = 106,
    OM_TABMARK = 111,
    OM_TOGGLE4000000 = 114,
    OM_TEST4000000 = 115,
    OM_HTML = 119,
    OM_NAME = 120,
    OM_CONVERT = 0x7B,
    OM_INERT = 124,
};

// Attribute-message wparam vocabulary.
inline constexpr WPARAM kOmQuery = 0x4000;
inline constexpr WPARAM kOmSet = 0x2000;
inline constexpr WPARAM kOmClear = 0x1000;
// An object made inert takes no clicks in browse mode (flags32).
inline constexpr uint32_t kObjInertFlag = 0x00800000;

}  // namespace views

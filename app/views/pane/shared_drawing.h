// Drawing routines several view painters share: wrapped text, the one-line
// text of fields, frame borders of parts and objects, object shadows, and
// the storage of a view's page table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace app {
struct RecPosBufferData;
}  // namespace app

namespace views {

// ---- Text -----------------------------------------------------------------------------------
// Alignment flags of the style record handed to the text routines.
inline constexpr uint32_t kTextLeft = 0x10;
inline constexpr uint32_t kTextCentre = 0x20;
inline constexpr uint32_t kTextRight = 0x40;
// Flags of TextDrawWrapped.
inline constexpr uint32_t kWrapOpaque = 0x2;
inline constexpr uint32_t kWrapNoPlaceholder = 0x20;
inline constexpr uint32_t kWrapCountAll = 0x4000;
inline constexpr uint32_t kWrapCountFitting = 0x8000;

// One line of text from `start`: its length in characters and where the
// next line starts. A line ends at NUL, CR or LF (CR LF counts once); it
// breaks at the last space or tab that keeps it within `width` (measured
// with the DC's font), else by characters (at least one per line); a space
// or tab at the break is skipped.
struct LineBreak {
    size_t length = 0;
    size_t next = 0;
    bool ended = false;   // no text after this line
};
LineBreak TextNextLine(HDC dc, const char* text, size_t start, int32_t width);

// Lays out and draws (or measures) text in the rectangle (logical units)
// with the DC's font; see the result rules in the implementation's comment.
int TextDrawWrapped(HDC dc, const char* text, const RECT& rect, RECT* out, uint32_t flags, uint32_t alignment,
                    int skipLines);

// Format bits of FldDrawText.
inline constexpr uint32_t kFieldOpaque = 0x2;
inline constexpr uint32_t kFieldWordWrap = 0x4;
inline constexpr uint32_t kFieldPrintSizing = 0x20;
inline constexpr uint32_t kFieldSecond = 0x40;
inline constexpr uint32_t kFieldMeasureOnly = 0x8000;
// Draws or measures one line of a field's text from character `first`:
// the characters of that line in the low 15 bits, 0x8000 when the text
// ended with it; `extent` gets the line's size.
uint32_t FldDrawText(HDC dc, const char* text, const RECT& rect, SIZE* extent, uint32_t format, uint32_t alignment,
                     size_t first);

// ---- Frames and shadows ---------------------------------------------------------------------
// The fill and the frame sides (1 top, 2 bottom, 4 left, 8 right) of a
// style in logical units; colours of 0x4000000 and above draw nothing.
int DrawFrameBorders(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, const ObjStyleBlock& style,
                     uint16_t sides, uint32_t scale = 16);
// A shape drawn by `primitive` with the cached shadow brush, no pen,
// offset by half the line width plus five pixels; nothing without one.
using ShapePrimitive = BOOL (*)(HDC, int, int, int, int);
void DrawObjectShadow(HDC dc, const RECT& shape, uint16_t lineWidth, ShapePrimitive primitive, uint32_t scale = 16);

// Clips drawing to the clip rectangle within the shape with two opposite
// corners cut off (orientation 0: top-left and bottom-right, else the other
// pair), by b = (min(width, height) + 2) / 4 device pixels; with noClip (or
// when no region can be made) the cut corners are left out of the clip
// instead, a one-pixel staircase at a time. Logical rectangles.
void ShapeClipFolded(HDC dc, const RECT& clip, const RECT& shape, int orientation, bool noClip);

// ---- Stored values and points ---------------------------------------------------------------
// A u32 of the current record; false at its end.
bool DocReadU32Value(uint32_t* out);
// A point of the current record: two i32 from format 0x80000100, else two
// u16 widened without sign.
bool DocReadPoint(POINT* out, uint32_t version);
// A layout point in the current view's logical units (against its origin).
POINT LayoutToLogicalPoint(int32_t x, int32_t y);

// ---- The page table ---------------------------------------------------------------------------
// A row of the view kept by the page table (freed with it).
struct PageRecordFree {
    void operator()(app::RecPosBufferData* row) const;
};
using PageRecord = std::unique_ptr<app::RecPosBufferData, PageRecordFree>;

struct PageEntry {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t bandMask = 0;   // bit i: band i of the body shows with the record
    uint8_t flags = 0;       // 2: the record starts a group
};
// What each entry of a built page shows: the record (copy) and where the
// flow put it: its column, the part of it the pages before already showed
// (`split`), and whether it goes on past the page's room.
struct PageEntryRecord {
    PageRecord record;
    uint16_t column = 0;
    int32_t split = 0;
    bool continues = false;
};
// Where a page's flow starts (its row-cache entry): its first record (none
// past the found set's end), the part of that record the page before
// already showed, the label copies of it already placed, its 0-based place
// in the found set and the break texts of the record before it (the bands
// it shows depend on them).
struct PageStart {
    PageRecord record;
    int32_t split = 0;
    uint16_t copiesUsed = 0;
    int32_t ordinal = 0;
    bool hasPrevious = false;
    std::vector<std::string> previousKeys;
};
struct PageRowList {
    uint16_t page = 0;
    std::vector<PageEntry> entries;         // grows by 10
    std::vector<PageEntryRecord> records;   // one per entry
    bool built = false;                     // entries and records laid out
    bool held = false;                      // kept in memory (shown rows)
    bool startKnown = false;                // `start` is set (in memory or spilled)
    bool startSpilled = false;              // `start` lives in the spill file
    PageStart start;
};
struct PageTable {
    PageTable() = default;
    PageTable(const PageTable&) = delete;
    PageTable& operator=(const PageTable&) = delete;
    ~PageTable();   // the spill file goes with the table
    uint32_t capacity = 0;
    int32_t recordCount = 0;
    uint16_t nextPage = 1;   // pages 1 .. nextPage-1 are built
    uint16_t lastPage = 0;   // 0 until a build meets the found set's end
    uint16_t entrySize = 0;  // bytes of one spilled entry
    bool spilled = false;    // the spill file was made
    bool spillFailed = false;   // a read or write failed (reported once; no more spilling)
    char spillPath[260] = {};
    std::map<uint16_t, std::unique_ptr<PageRowList>> rows;
};
// The capacity of a table for a found set of n records: the smallest power
// of two from 16 not below n + 10.
uint32_t PageTableCapacity(int32_t records);
// The current view's table: created, or made again when the found set's
// count changed.
PageTable* PageTableEnsure(const ViewInstance* view, int32_t records);
PageTable* PageTableOf(const ViewInstance* view);
void PageTableDropFrom(const ViewInstance* view, uint16_t page);
void ViewFreePages(const ViewInstance* view);
PageRowList* PageRowListGet(const ViewInstance* view, uint16_t page);

}  // namespace views

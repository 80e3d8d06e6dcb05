/*
 * Answers object messages for a table by reading or changing its live grid. Colours, font, grid
 * lines and display format are kept in the column axis's body format, which GridFormat hands out
 * for direct writing. Messages meant for a column take a detour: ItemAsObject presents the column
 * as an object, the message is sent to it, ItemFromObject may copy the outcome back, and
 * ReleaseItemObject empties the slot. There is one such slot for all grids, so a second object
 * must not be requested while the first is still needed.
 */
#include "table_messages.h"

#include <cstring>
#include <memory>
#include <string>

#include "cell_format.h"
#include "grid_items.h"
#include "grid_view.h"
#include "item_objects.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "shapes/text_operations.h"
#include "table_object.h"

namespace gridtable {
namespace {

constexpr WPARAM kCellTextAsked = 0x40;       // message 15 is about the cell's text
constexpr WPARAM kCellTextOfRow = 0x100;      // lparam names the record instead of the current one
constexpr WPARAM kCellTextForEditing = 0x40000;
constexpr UINT kMsgCellTextRequest = 87;
constexpr UINT kMsgSelectedColumnsBit = 72;
constexpr int kEditRequest = 2;

// Colour bits of message 78 and where each goes in a format.
constexpr WPARAM kColourFill = 1, kColourLine = 2, kColourText = 4;

// The format a live grid's body cells fall back on; null without a grid.
grid::CellFormat* GridFormat(views::ObjSlot* s) {
    // The pointer leads into the column axis itself: writing through it changes the grid at once,
    // and it must not be kept after the message.
    gridview::GridView* grid = TableLiveGrid(s);
    return grid && grid->ColumnAxis() ? &grid->ColumnAxis()->bodyFormat : nullptr;
}

void Repaint(views::ObjSlot* s) {
    if (gridview::GridView* grid = TableLiveGrid(s)) InvalidateRect(grid->HostWindow(), nullptr, TRUE);
}

// The block includes the terminating zero, so "abc" takes 4 bytes. Whoever receives the handle has
// to free it.
HGLOBAL TextMemory(const std::string& text) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!memory) return nullptr;
    if (auto* p = static_cast<char*>(GlobalLock(memory))) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
    }
    return memory;
}

std::string WindowText(HWND window) {
    const auto length = static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
    // WM_GETTEXT counts the terminating zero in the buffer size but not in its answer. For "abc"
    // the buffer is 4 bytes, the answer 3, and the text is cut back to 3.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const auto got = static_cast<int>(SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

// The height of the object that stands for a column's cell.
constexpr int32_t kCellObjectHeight = 3200;

// The current column's item, with a current cell; null otherwise.
grid::GridItem* CurrentColumnItem(gridview::GridView* grid) {
    // Accepts a null grid. An item in return means that grid, body, current cell and column axis
    // all exist, which the callers rely on when they use them untested.
    grid::GridBody* body = grid ? grid->GridBodyPart() : nullptr;
    grid::VPos* column = body ? body->CurrentColumn() : nullptr;
    if (!column || !body->CurrentRow() || !grid->ColumnAxis()) return nullptr;
    return grid->ColumnAxis()->ItemAt(*column);
}

// Sends the message to the column's field object and gives the column what
// the object then holds; answers the object's flags word (0 without object).
intptr_t ThroughColumnObject(grid::GridItem& item, const grid::GridPart& part, UINT message, WPARAM w, LPARAM l) {
    views::ObjSlot* object = ItemAsObject(item, part, 0, false);
    if (!object) return 0;
    views::ObjSend(object, message, w, l);
    // Without this step the change would end with the temporary object; false lets the column's
    // list settings follow as well.
    ItemFromObject(item, object, false);
    // Read before the release, which destroys the object.
    const intptr_t flags = object->flags;
    ReleaseItemObject();
    return flags;
}

}  // namespace

intptr_t TableCellText(views::ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    gridview::GridView* grid = TableLiveGrid(s);
    if (!grid || grid->IsCrosstab() || !grid->GridBodyPart()) return 0;
    // Message 87 is always about the cell's text; the other one must say so with 0x40.
    if (message != kMsgCellTextRequest && !(w & kCellTextAsked)) return 0;
    auto* pane = dynamic_cast<gridview::GridPaneBase*>(grid->PaneAt(gridview::kCurrentBody));
    if (!pane || !pane->IsBody()) return 0;
    grid::GridBody* body = grid->GridBodyPart();
    grid::VPos* column = body->CurrentColumn();
    grid::VPos* row = body->CurrentRow();
    // A query is answered before any text is fetched, so it leaves no memory to free.
    if (w & views::kOmQuery) return column && row ? 1 : 0;
    if (!column || !row) return 0;
    std::unique_ptr<grid::VPos> otherRow;
    // For message 87 lparam is the text request, so it is not read as a record position.
    if (message != kMsgCellTextRequest && (w & kCellTextOfRow) && l) {
        // The copy is owned here and lives until the return, which keeps the row pointer valid.
        otherRow = reinterpret_cast<const grid::VPos*>(l)->Clone();
        row = otherRow.get();
    }
    std::string text;
    // An open editor holds what the user has typed so far, but it belongs to the current cell, so
    // a request for another record bypasses it.
    if (grid->cellEditor && IsWindow(grid->cellEditor) && !otherRow) text = WindowText(grid->cellEditor);
    else if (w & kCellTextForEditing) {
        if (!grid->CellEditText(*column, *row, kEditRequest, &text)) return 0;
    } else if (!grid->CellText(*column, *row, &text)) {
        return 0;
    }
    HGLOBAL memory = TextMemory(text);
    if (!memory) return 0;
    if (message != kMsgCellTextRequest) return reinterpret_cast<intptr_t>(memory);
    auto* request = reinterpret_cast<views::TextRequest*>(l);
    if (!request) {
        // Nobody will receive the memory on this path, so it is freed here.
        GlobalFree(memory);
        return 0;
    }
    request->text = memory;
    request->oldLength = static_cast<uint16_t>(text.size() + 1);
    return 1;
}

intptr_t TableColours(views::ObjSlot* s, WPARAM w, LPARAM l) {
    grid::CellFormat* format = GridFormat(s);
    if (!format) return 0;
    // Setting writes every chosen colour, while asking returns the first in the order fill, line,
    // text: wparam bits 2 and 4 together answer the line colour.
    uint32_t* chosen[] = {(w & kColourFill) ? &format->fillColour : nullptr,
                          (w & kColourLine) ? &format->lineColour : nullptr,
                          (w & kColourText) ? &format->textColour : nullptr};
    if (w & views::kOmSet) {
        // A value that is not a colour is stored as kNoColour, so passing one removes the colour.
        const uint32_t colour = grid::IsColour(static_cast<uint32_t>(l)) ? static_cast<uint32_t>(l) : grid::kNoColour;
        for (uint32_t* c : chosen)
            if (c) *c = colour;
        Repaint(s);
        return 1;
    }
    for (uint32_t* c : chosen)
        if (c) return static_cast<intptr_t>(*c);
    return static_cast<intptr_t>(grid::kNoColour);
}

intptr_t TableFont(views::ObjSlot* s, WPARAM w, LPARAM l) {
    grid::CellFormat* format = GridFormat(s);
    auto* font = reinterpret_cast<views::ObjFontPart*>(l);
    if (!format || !font) return 0;
    // The format keeps bold as a bit; an object's font keeps a weight in
    // hundreds at bits 7-10; italic, underline and the alignment bits match.
    constexpr uint16_t kShared = 0x2 | 0x4 | 0x70;
    if (w & views::kOmSet) {
        format->fontHeight = font->height;
        format->fontId = font->face;
        // A weight of 600 or more counts as bold. Since only one bit is kept, 600 is read back as
        // 700 and 500 as 400.
        const bool bold = ((font->style >> 7) & 0xF) >= 6;
        // Clears just the shared bits and bold before merging, so the format's other style bits
        // survive.
        format->fontStyle = static_cast<uint16_t>((format->fontStyle & ~(kShared | 0x1)) | (font->style & kShared) |
                                                  (bold ? 0x1 : 0));
        Repaint(s);
        return 1;
    }
    font->height = format->fontHeight;
    font->face = format->fontId;
    // Bold becomes 7 << 7 = 0x380, anything else 4 << 7 = 0x200.
    font->style = static_cast<uint16_t>((format->fontStyle & kShared) | (((format->fontStyle & 0x1) ? 7 : 4) << 7));
    return 2;
}

intptr_t TableGridLines(views::ObjSlot* s, WPARAM w, LPARAM l) {
    grid::CellFormat* format = GridFormat(s);
    if (!format) return 0;
    if (w & views::kOmSet) {
        // Only the low four bits are replaced; the format's other flags stay as they are.
        format->flags = static_cast<uint16_t>((format->flags & ~0xF) | (w & 0xF));
        Repaint(s);
        return 1;
    }
    if (l) reinterpret_cast<grid::CellFormat*>(l)->Assign(*format);
    return format->flags & 0xF;
}

intptr_t TableDisplayValue(views::ObjSlot* s, WPARAM w, LPARAM l) {
    grid::CellFormat* format = GridFormat(s);
    if (!format) return 0;
    if (w & views::kOmSet) {
        // Bit 15 is dropped: 0x8005 is stored as 5.
        format->displayFormat = static_cast<uint16_t>(l & 0x7FFF);
        Repaint(s);
        return 1;
    }
    if (l) *reinterpret_cast<uint16_t*>(l) = format->displayFormat;
    return format->displayFormat & 0x7FFF;
}

intptr_t TablePlacePart(views::ObjSlot*, LPARAM l) {
    views::LayoutRecord* layout = views::ObjCurrentLayout();
    // Works without a live grid, since the answer comes from the current layout alone.
    if (!layout || !layout->root || !l) return 0;
    // A grid sits in the body unless the layout places objects by their own part.
    const uint16_t code = (layout->options & 0x10) ? layout->root->code : views::kPartPanel;
    *reinterpret_cast<views::PartRef*>(l) = views::PartRef{code, layout->root};
    return 1;
}

intptr_t TableColumnFlags(views::ObjSlot* s, WPARAM w, LPARAM l) {
    gridview::GridView* grid = TableLiveGrid(s);
    grid::GridItem* item = CurrentColumnItem(grid);
    if (!item) return 0;
    if (w & views::kOmQuery) return item->flags;
    // A message that neither sets nor clears ends here, before an object is made for nothing.
    if (!(w & (views::kOmSet | views::kOmClear))) return 0;
    const intptr_t flags = ThroughColumnObject(*item, *grid->ColumnAxis(), views::OM_FLAGS, w, l);
    Repaint(s);
    return flags;
}

// Message 72 set: every selected column through its field object.
static intptr_t SetOnSelectedColumns(views::ObjSlot* s, grid::GridPart& columns, WPARAM w, LPARAM l) {
    if (columns.selection.Empty() || !columns.selection.end) return 0;
    std::unique_ptr<grid::VPos> at = columns.selection.start->Clone();
    // Both ends are copied, so the walk does not depend on the selection staying unchanged while
    // the columns' objects handle the message.
    std::unique_ptr<grid::VPos> last = columns.selection.end->Clone();
    for (int guard = 0; guard < 4096 && !at->AtEnd(); ++guard, at->Next()) {
        if (grid::GridItem* item = columns.ItemAt(*at)) ThroughColumnObject(*item, columns, kMsgSelectedColumnsBit, w, l);
        // Tested after the column has been handled, so the last one is included.
        if (at->Equal(*last)) break;
    }
    Repaint(s);
    return 1;
}

intptr_t TableColumnsBit11(views::ObjSlot* s, WPARAM w, LPARAM l) {
    gridview::GridView* grid = TableLiveGrid(s);
    grid::GridBody* body = grid ? grid->GridBodyPart() : nullptr;
    grid::GridPart* columns = grid ? grid->ColumnAxis() : nullptr;
    if (!body || !columns) return 0;
    // Whatever is not a query is treated as a change of the selected columns.
    if (!(w & views::kOmQuery)) return SetOnSelectedColumns(s, *columns, w, l);
    std::unique_ptr<grid::VPos> at, last;
    // With a value in lparam but no current column, the selection is used instead.
    if (l && body->CurrentColumn()) {
        at = body->CurrentColumn()->Clone();
        // Equal ends make the loop below look at a single column.
        last = at->Clone();
    } else if (!columns->selection.Empty() && columns->selection.end) {
        at = columns->selection.start->Clone();
        last = columns->selection.end->Clone();
    } else {
        return -1;
    }
    // Here -1 means that no column has been seen yet. Bits 1, 1, 0 end at the third column with
    // the answer -1, and positions without an item do not count.
    int agreed = -1;
    for (int guard = 0; guard < 4096 && !at->AtEnd(); ++guard, at->Next()) {
        if (grid::GridItem* item = columns->ItemAt(*at)) {
            const int bit = (item->flags >> 11) & 1;
            if (agreed >= 0 && bit != agreed) return -1;
            agreed = bit;
        }
        if (at->Equal(*last)) break;
    }
    return agreed;
}

intptr_t TableColumnObject(views::ObjSlot* s, WPARAM w, LPARAM l) {
    gridview::GridView* grid = TableLiveGrid(s);
    grid::GridItem* item = CurrentColumnItem(grid);
    if (!item) return 0;
    // The object is deliberately left in the slot, because the caller goes on using it; releasing
    // it here would return a dead pointer.
    if (w & views::kOmQuery) return reinterpret_cast<intptr_t>(ItemAsObject(*item, *grid->ColumnAxis(), 0, false));
    auto* object = reinterpret_cast<views::ObjSlot*>(l);
    if (!(w & views::kOmSet) || !object) return 0;
    ItemFromObject(*item, object, false);
    Repaint(s);
    return 1;
}

intptr_t TableCellObjectMessage(views::ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    gridview::GridView* grid = TableLiveGrid(s);
    grid::GridItem* item = CurrentColumnItem(grid);
    if (!item) return 0;
    grid::GridBody* body = grid->GridBodyPart();
    // Comes before the object is made, so a refusal leaves nothing to release.
    if (!grid->PrepareCellChange(*body->CurrentColumn(), *body->CurrentRow(), kEditRequest)) return 0;
    views::ObjSlot* object = ItemAsObject(*item, *grid->ColumnAxis(), kCellObjectHeight, false);
    if (!object) return 0;
    const intptr_t result = views::ObjSend(object, message, w, l);
    // Nothing is copied back to the column: the message concerns the cell, and what it changes on
    // the object itself is lost here.
    ReleaseItemObject();
    Repaint(s);
    return result;
}

intptr_t TableSelectionStyle(views::ObjSlot* s, WPARAM w, LPARAM l) {
    gridview::GridView* grid = TableLiveGrid(s);
    auto* block = reinterpret_cast<views::ObjStyleAndFont*>(l);
    if (!grid || !block) return 0;
    if (w & views::kOmSet) {
        // The object's style mask: 1 line colour, 2 fill, 0x2000 text colour.
        const auto objectMask = static_cast<uint32_t>(w >> 16);
        uint16_t change = 0;
        if (objectMask & 0x1) change |= grid::kChangeLine;
        if (objectMask & 0x2) change |= grid::kChangeFill;
        if (objectMask & 0x2000) change |= grid::kChangeText;
        // Carries the three colours only; the change bits tell the grid which of them to apply, so
        // the font mask stays empty.
        grid::CellFormat source;
        source.lineColour = block->style.lineColour;
        source.fillColour = block->style.fillColour;
        source.textColour = block->style.textColour;
        // With no known bit in the mask the answer is 0 and the grid is not called.
        return change && grid->ApplySelectionFormat(source, grid::FontMask{}, change) ? 1 : 0;
    }
    grid::CellFormat common;
    grid::FontMask font;
    // On failure the caller's block is left untouched.
    if (!grid->GetSelectionFormat(common, font, grid::kChangeFill | grid::kChangeLine | grid::kChangeText)) return 0;
    block->style.lineColour = common.lineColour;
    block->style.fillColour = common.fillColour;
    block->style.textColour = common.textColour;
    block->style.shadowColour = common.shadowColour;
    block->style.lineWidth = common.lineWidth;
    block->style.lineKind = common.lineStyle;
    block->font.height = common.fontHeight;
    block->font.face = common.fontId;
    return 1;
}

}  // namespace gridtable

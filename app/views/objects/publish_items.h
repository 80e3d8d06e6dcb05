// Publishing items: while a view page is written out as HTML, rich text or
// plain text, every text-bearing object describes itself (object message
// 119) as one item with its rectangle, text, font and colour; the page
// writers turn the collection into their output. One collection for the
// process, used from the main thread by one publishing run at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/view_records.h"

namespace views {

// Message 119's wparam: HTML mode (clear: rich text), and the field
// object's label.
inline constexpr WPARAM kPublishHtml = 0x10000;
inline constexpr WPARAM kPublishLabel = 0x400;

// Style word of an item: bit 0 bold, 1 italic, 2 underline, 3 strike-out;
// bits 4-6 the alignment; bits 7-10 the weight / 100 (0 none given).
inline constexpr uint16_t kPublishBold = 0x1, kPublishItalic = 0x2, kPublishUnderline = 0x4, kPublishStrike = 0x8;
inline constexpr uint16_t kPublishAlignMask = 0x70, kPublishCentre = 0x20, kPublishRight = 0x40;

struct PublishItem {
    LRect rect;                  // window units of the view (twips at 100 %)
    std::string text;            // line breaks are character 10
    int32_t fontHeight = 0;      // twips
    int16_t face = 0;
    uint16_t style = 0;
    uint32_t textColour = 0;
    std::string rtf;             // a rich-text frame written in place of the text
};

// Two coordinates this close (twips) count as one; preference 38377.
int32_t PublishRowTolerance();
void PublishSetRowTolerance(int32_t twips);

// Adds an item in reading order; in HTML mode its edges join the grid.
void PublishAddItem(PublishItem item, bool html);
// A text object's item: its font, text colour and framed rectangle
// (message 5 with 0x20) with the given text. 0 when the object is hidden
// while data is shown.
int PublishAddTextItem(ObjSlot* slot, const char* text, bool html);
// A text object's formatted text (`value`: the version, the text and its
// character and paragraph records) as an item: a rich-text frame in rich
// text, its plain text in HTML. The printing code installs the writer that
// makes the frame; without one nothing is added and 0 is answered.
using FormattedTextPublisher = int (*)(ObjSlot* slot, std::string_view value, bool html);
void PublishInstallFormattedText(FormattedTextPublisher publisher);
int PublishAddFormattedText(ObjSlot* slot, std::string_view value, bool html);
// The item a text object makes for the record drawn now: its framed
// rectangle in window units, font and text colour, without text.
PublishItem PublishItemOf(ObjSlot* slot);
// Whether an object hidden in data modes is skipped now (the view shows
// data outside design mode).
bool PublishSkipsObject(const ObjSlot* slot);

// The page's items in reading order, and the grid's coordinates (x: left
// and right edges, y: top and bottom edges), ascending.
const std::vector<PublishItem>& PublishItems();
const std::vector<int32_t>& PublishGridX();
const std::vector<int32_t>& PublishGridY();
// Drops the items; with clearGrid also the grid.
void PublishResetPage(bool clearGrid);

// The colour's 1-based number in the colour table (added when new), 0 when
// the table's 256 colours are taken; PublishResetColours empties it.
int PublishColourNumber(uint32_t colour);
void PublishResetColours();
// The colour table in number order (colour 1 first).
const std::vector<uint32_t>& PublishColours();

// The page as plain text: the items' texts each followed by a tab, a line
// end before every item whose top differs from the one before and after
// the last. False (nothing written) for an empty page.
bool PublishTextPage(std::string* out);

// Text as HTML character data (also fit for a quoted attribute): "<", ">",
// "&" and the double quote as entities, line breaks as <BR>, other control
// bytes dropped; bytes from 0x80 on stay as they are (code page 1252).
void HtmlAppendText(std::string_view text, std::string* out);

// One item as an HTML table cell spanning columns and rows.
void HtmlWriteItemCell(const PublishItem& item, int columns, int rows, std::string* out);
// The page's items as one HTML table laid on the grid (cells spanning the
// grid columns and rows they cover, empty cells before them), followed by a
// rule. False (nothing written) when the page or the grid is empty.
bool HtmlWritePageTable(bool border, std::string* out);

}  // namespace views

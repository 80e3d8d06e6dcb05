// The rules of the field mapping dialog as plain functions over plain data:
// the rows the four column lists show for a map and the map OK writes back
// from them, the import modes, which list follows which when they drift
// apart, the shared scroll bar, the exchange of target rows by dragging, and
// the record preview's steps over the source tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "field_id_map.h"

namespace files::mapping {

// Purpose flags of the dialog (one byte).
inline constexpr uint8_t kMapKeepUsedFields = 0x08;
inline constexpr uint8_t kMapPictureRules = 0x10;
inline constexpr uint8_t kPurposeImport = 0x20;
inline constexpr uint8_t kPurposeViews = 0x40;
inline constexpr uint8_t kPurposeRefresh = 0x80;
// What the callers pass.
inline constexpr uint8_t kMappingImport = 0x36;
inline constexpr uint8_t kMappingViews = 0x41;
inline constexpr uint8_t kMappingRefresh = 0x8B;

// The first of import, views and refresh that is set (the build flag the
// map builders take), 0 for none.
uint8_t MappingPurpose(uint8_t flags);

// One row of the four lists: the marks of the match and mapped columns, the
// source column's text and field id (0xAAAAAAAA none), the target column's.
struct MappingRow {
    bool match = false;
    bool mapped = false;
    std::string source;
    uint32_t sourceId = kNoFieldId;
    std::string target;
    uint32_t targetId = kNoFieldId;
};

// Whether a field is left out of the lists (a field without a name).
bool MappingFieldUnlisted(DocumentRecord* doc, uint32_t fieldId);
// The text a field shows in a column: the bare name, or the table's display
// name, "." and the name when the document has several tables, the field is
// of an ordinary table and `qualify` allows it.
std::string MappingFieldText(DocumentRecord* doc, uint32_t fieldId, bool qualify);

// The rows of a map, entry by entry: an entry whose source field is left
// out, or that has no field on either side, gets no row. A source id that
// no longer names a field becomes none in the entry itself.
std::vector<MappingRow> MappingRowsFromMap(DocumentRecord* source, DocumentRecord* target, uint8_t purpose,
                                           schemaops::FieldIdMapEntry* entries, uint16_t count);

// Rewrites the first `count` entries from the rows (entry r from row r;
// entries beyond the rows come back empty): flag 1 when mapped, flag 2 when
// matched outside mode 1, the ids from the rows. The number of match entries.
uint16_t MappingMapFromRows(const std::vector<MappingRow>& rows, uint32_t modeItem,
                            schemaops::FieldIdMapEntry* entries, uint16_t count);

// Import modes: the request's 1, 2, 4 and the mode list's items 1, 2, 3.
uint32_t MappingModeItem(uint32_t requestMode);
uint32_t MappingRequestMode(uint32_t modeItem);
// OK is offered when a row is mapped and, outside mode 1, one is matched.
bool MappingOkAllowed(bool anyMapped, bool anyMatched, uint32_t modeItem);

// Which lists take the target list's top row when the top rows of the
// target (105), mapped (104) and match (102) lists differ.
enum class LineUp { kNothing, kAllFollow, kMappedFollows, kMatchFollows };
LineUp MappingLineUp(int targetTop, int mappedTop, int matchTop);

// The shared scroll bar's next position for a scroll code (SB_LINEUP …
// SB_BOTTOM, the thumb codes taking `thumb`), clamped to 0..rangeMax.
int MappingScrollTo(int code, int position, int thumb, int rowsPerPage, int rangeMax);

// A row of the target list as the drag moves it: its text and item data.
struct DragRow {
    std::string text;
    uint32_t data = 0;
    bool operator==(const DragRow&) const = default;
};
// The target list the drag works on: reading a row and showing another
// text and item data in it.
class DragRows {
public:
    virtual ~DragRows() = default;
    virtual DragRow Row(int row) const = 0;
    virtual void Show(int row, const DragRow& shown) = 0;
};
// The drag in progress: the row it started on and what it held, the row
// hovered and what that row held before it showed the dragged one. Texts
// are kept whole.
struct DragState {
    int start = -1;
    DragRow started;
    int hovered = -1;
    DragRow saved;
};
// Starts a drag on `row` (-1: none, no drag); whether it started.
bool DragBegin(DragState* state, const DragRows& rows, int row);
// The cursor over `row`: the hovered row gets its own back, `row` shows the
// dragged row's contents and the start row shows `row`'s. Whether rows
// changed (nothing for -1 or the row already hovered).
bool DragOver(DragState* state, DragRows* rows, int row);
// The drop on `row` (-1: the hovered row): the start and drop rows have
// exchanged their contents and the drag state is empty. Whether anything
// was exchanged.
bool DragDrop(DragState* state, DragRows* rows, int row);
// A cancelled drag: the rows get their own contents back, the state is empty.
void DragCancel(DragState* state, DragRows* rows);

// The number of characters a preview value shows before "..." for the
// source list's width: base unit × width ÷ (4 × average character width),
// at most 252.
int PreviewCutWidth(int baseUnitX, int listWidth, int averageCharWidth);
// The text cut to `width` characters and "..." when it is that long or longer.
std::string PreviewCut(const std::string& text, int width);

// The source tables as the preview reads them.
enum class PreviewRead { kFirst, kNext, kPrevious, kLast };
class PreviewSource {
public:
    virtual ~PreviewSource() = default;
    virtual int TableCount() = 0;
    // 0: a record was read; 1: the read succeeded without finding one;
    // anything else: the read failed.
    virtual int Read(int table, PreviewRead how) = 0;
    // The current record's values of the table, one per field.
    virtual std::vector<std::string> Values(int table) = 0;
    // The source fields, table by table, with their ids (left-out fields
    // left out).
    virtual std::vector<std::pair<std::string, uint32_t>> Names() = 0;
};

// The preview's state: the step counter, the largest record count of the
// source tables (-1 unknown), and whether the names or the last records show.
struct PreviewState {
    long position = 0;
    long maximum = -1;
    bool atNames = true;
    bool atEnd = false;
};
// What a preview step shows: whether list 103 changed, its rows (text and
// item data; padded with empty rows by the dialog), whether it keeps its top
// row (values) or takes the target list's (names, last), and whether the
// counter is written (with position and maximum).
struct PreviewView {
    bool changed = false;
    std::vector<std::pair<std::string, uint32_t>> rows;
    bool keepTop = false;
    bool counter = false;
};
enum class PreviewCommand { kNames = 110, kPrevious = 111, kNext = 112, kLast = 113 };
PreviewView PreviewStep(PreviewState* state, PreviewCommand command, PreviewSource* source, int cutWidth);

}  // namespace files::mapping

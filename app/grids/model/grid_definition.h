// The complete, storable definition of a worksheet or crosstab grid: two
// axis parts, the body that holds the current cell and selection, the 6 x 6
// table of crosstab cells, option words and name; and the stream that keeps
// it in documents.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid_parts.h"
#include "neighbour_grids.h"

namespace grid {

inline constexpr uint16_t kCodeGridSpec = 257;
inline constexpr uint16_t kCodeGridBody = 263;
inline constexpr uint16_t kCodeWorksheetBody = 264;
inline constexpr uint16_t kCodeCrosstabBody = 265;
inline constexpr uint16_t kCodeCrosstabCell = 276;
inline constexpr uint16_t kCellTableMarker = 277;
inline constexpr int kCellTableSize = 36;

class CrosstabCell : public GridPartBase {
public:
    uint16_t ArchiveCode() const override { return kCodeCrosstabCell; }
    int SerializeSecond(AArchive& a) const override { return Write(a); }
    int Write(AArchive& a) const;
    int Read(AArchive& a, uint32_t formatVersion);

    std::vector<uint32_t> fieldIds;
    uint32_t summaryReference = 0;
};
using CellTable = std::array<CrosstabCell*, kCellTableSize>;

// The bodies hold the current cell (column, row) and the selection
// (column from, row from, column to, row to) as clones of positions.
class GridBody : public GridPartBase, public app::GridSubObject {
public:
    GridBody(const VPos* column, const VPos* row);
    GridBody(const GridBody& other);
    virtual std::unique_ptr<GridBody> Clone() const { return std::make_unique<GridBody>(*this); }
    virtual uint16_t TypeCode() const { return kCodeGridBody; }
    uint16_t ArchiveCode() const override { return TypeCode(); }
    VPos* CurrentColumn() { return static_cast<VPos*>(current[0]); }
    VPos* CurrentRow() { return static_cast<VPos*>(current[1]); }
    // Sets the four held selection positions (assigning into held ones);
    // with null, drops them.
    void SetSelection(const VPos* c0, const VPos* r0, const VPos* c1, const VPos* r1);

    app::GridHolder2 current;
    app::GridHolder4 selection;
    app::GridHolder2 spare;
};

// A body cell formatted on its own: copies of its column (first axis) and
// row (second axis) positions, and its format.
struct CellOverride {
    std::unique_ptr<VPos> first, second;
    std::unique_ptr<CellFormat> format;
};

class WorksheetBody : public GridBody {
public:
    using GridBody::GridBody;
    WorksheetBody(const WorksheetBody& other);
    std::unique_ptr<GridBody> Clone() const override { return std::make_unique<WorksheetBody>(*this); }
    uint16_t TypeCode() const override { return kCodeWorksheetBody; }

    // The override of the cell where the two positions stand (any position
    // objects on the same column and the same record or item); null when
    // the cell has none.
    CellOverride* FindOverride(const VPos& first, const VPos& second);
    CellOverride& AddOverride(const VPos& first, const VPos& second, std::unique_ptr<CellFormat> format);
    // A format change for every selected cell (rows from the selection's
    // start to its end, in each the columns likewise): a cell with an
    // override changes it; another gets one, a copy of its column's body
    // format, else its row's, else the rows' part's, with the change.
    void ApplyToSelection(GridPart& columns, GridPart& rows, const CellFormat& source, const FontMask& font,
                          uint16_t mask);

    std::vector<CellOverride> overrides;
};

class CrosstabBody : public WorksheetBody {
public:
    CrosstabBody(const VPos* column, const VPos* row, CellTable* cells) : WorksheetBody(column, row), cells(cells) {}
    CrosstabBody(const CrosstabBody& other) = default;
    std::unique_ptr<GridBody> Clone() const override { return std::make_unique<CrosstabBody>(*this); }
    uint16_t TypeCode() const override { return kCodeCrosstabBody; }
    CellTable* cells;  // the grid definition's, not owned
};

// Four style objects (the row and column styles of a selection), owned.
struct GridStyleSet {
    GridStyleSet(const CellFormat* a, const CellFormat* b, const CellFormat* c, const CellFormat* d);
    std::array<std::unique_ptr<CellFormat>, 4> styles;
};

// What a grid's column ids become: the display names and widths the
// worksheet constructor lays out.
struct ColumnMeasure {
    // Text height and external leading of the default font, in twips.
    int32_t textHeight = 195;
    int32_t externalLeading = 0;
    // Measured display width of a field's values and title, in twips.
    int32_t (*fieldWidth)(uint32_t fieldId) = nullptr;
};

struct CrosstabAxisSpec {
    std::vector<uint32_t> groupFields;
    std::vector<uint32_t> summaryFields;
    bool totals = false;
    std::vector<int> summaryCodes;
    const char* totalTitle = nullptr;
    int summaryDisplay = -1;
};

class GridSpec : public GridPartBase {
public:
    // No parts, not owning.
    GridSpec();
    // A worksheet from field ids, measured with `measure`; a field without
    // a display name is left out.
    GridSpec(const std::vector<uint32_t>& fieldIds, const ColumnMeasure& measure,
             GridRecordSource* source = nullptr);
    // A worksheet of the given columns (field id and title) in order.
    GridSpec(const std::vector<std::pair<uint32_t, std::string>>& columns, const ColumnMeasure& measure,
             GridRecordSource* source = nullptr);
    ~GridSpec() override;
    GridSpec(const GridSpec&) = delete;
    GridSpec& operator=(const GridSpec&) = delete;

    static std::unique_ptr<GridSpec> InitCrosstab(const CrosstabAxisSpec& columns, const CrosstabAxisSpec& rows);
    // A deep copy: parts cloned, cells copied, body cloned over the new table.
    static std::unique_ptr<GridSpec> Copy(const GridSpec& other);
    void Assemble(GridPart* first, GridPart* second, GridBody* body, CellTable* table, bool owns);
    // Lays this grid definition over another's parts without copying.
    void AssignShallow(const GridSpec& other);

    bool IsCrosstab() const;
    void ClearCells();
    // Calls back for every field the grid shows: a worksheet's columns in
    // order (0 and the no-field id skipped); a crosstab's summary headings
    // with the field list of each cell, after the cells were rebuilt (and
    // bound again afterwards).
    using FieldCallback = void (*)(uint32_t fieldId, const std::vector<uint32_t>* cellIds, void* context);
    void ForEachField(FieldCallback callback, void* context);
    // The same walk passing each field as its item answers it now: a
    // summary heading's field for its current summary kind.
    void ForEachFieldValue(FieldCallback callback, void* context);
    // The same walk, pointing every walked item whose field is `key` at
    // `replacement`; the cell summaries are bound again at the end.
    void ReplaceFieldReference(uint32_t key, uint32_t replacement);
    // The walk the three above share: a worksheet's items in order (no cell
    // list), or a crosstab's summary-value headings once per cell with the
    // cell's field list and then the detail cell (null item) when no axis
    // holds summaries; a crosstab's cells are rebuilt before and their
    // summaries bound again after.
    void WalkFieldItems(const std::function<void(GridItem* item, const std::vector<uint32_t>* cellIds)>& visit);
    // Sets the display format of every crosstab heading over the field; 0
    // for worksheets.
    int SetFieldColumns(uint32_t fieldId, uint16_t value);
    // Builds the cell of totals a (rows) and b (columns): the fields its
    // summary is broken down by.
    void BuildCellFieldList(int a, int b, bool rowTotal, bool columnTotal);
    // Builds every cell the axes' total headings call for, and the detail cell.
    void RebuildCells();
    // Binds each cell to the view's summary over its field list (none until
    // the view's summaries answer).
    void BindCellSummaries();

    uint16_t ArchiveCode() const override { return kCodeGridSpec; }
    int SerializeFirst(AArchive& a) const override { return Write(a); }
    int Write(AArchive& a) const;
    // Reads the stored form after its code; the grid definition owns what it read.
    int Read(AArchive& a, uint32_t formatVersion);
    // The same, when the code of the first part was read already.
    int ReadAfterFirstCode(AArchive& a, uint32_t formatVersion, uint16_t firstCode);

    uint32_t ownsParts = 0;
    GridPart* first = nullptr;
    GridPart* second = nullptr;
    GridBody* body = nullptr;
    CellTable* cells = nullptr;
    uint16_t optionA = 0;
    uint16_t optionB = 0;
    std::string name;
    uint32_t scratch1 = 0, scratch2 = 0;

private:
    void ReleaseOwned();
};

// Reads a grid definition whose code 257 was read already: null with
// *status set when the stream is cut, malformed or names an unknown object;
// nothing read stays behind.
std::unique_ptr<GridSpec> GridTableSpecRead(AArchive& a, int* status);
// Reads the grid at the head of a table object's record: its own fields,
// untagged, or the code 257 and then those fields, as earlier builds stored
// it. Null with *status set as above.
std::unique_ptr<GridSpec> GridTableObjectSpecRead(AArchive& a, int* status);
// Registers the archive constructors of every grid class.
void GridRegisterArchiveClasses();

}  // namespace grid

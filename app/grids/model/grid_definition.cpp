/*
 * Builds, copies, walks, saves and loads grid definitions, both worksheets and crosstabs. A
 * definition holds a first part for the columns, a second for the rows, a body whose positions
 * point into those parts, and a 6 x 6 table of crosstab cells. The `ownsParts` flag decides
 * whether the definition frees them, and the body must go first. For crosstabs the cells are
 * derived data: RebuildCells works out their field lists from the axes, and BindCellSummaries then
 * looks up the summary for each list. Loading collects everything in temporary holders and fills
 * the definition only when the whole read has succeeded.
 */
#include "grid_definition.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive.h"
#include "doc_file.h"
#include "screen_units.h"

namespace grid {

namespace {

// The limits do not all work alike: this one and the next name the first version with the new
// layout, while kVersionWideReference is the last version with the old one.
constexpr uint32_t kVersionOptionWords = 0x80000038u;
constexpr uint32_t kVersionSixBySix = 0x80000055u;
constexpr uint32_t kVersionWideReference = 0x800000FFu;
constexpr int kOldTableSide = 9;
// Row r and column c are stored at 6 * r + c, so row 2, column 3 is entry 15; an index of 6 or
// more has to be rejected before it is used.
constexpr int kTableSide = 6;

// The cast holds only while every position slot of a body contains a VPos. The copy is released to
// the slot, which owns it.
VPos* CloneOrNull(const app::GridSubObject* p) { return VPosClone(static_cast<const VPos*>(p)).release(); }

// Looked up at each call, so the document context must carry the file's version before a grid
// object is read.
uint32_t ReadingVersion() { return DocContext().fileVersion; }

// The parts and cell table a read builds, freed unless handed on.
struct ReadParts {
    std::unique_ptr<GridPart> first, second;
    std::unique_ptr<CellTable> cells;
    ~ReadParts() {
        // The table holds plain pointers, so the cells have to be deleted one by one before the
        // table itself goes. After a successful read the table has been released and nothing
        // happens here.
        if (cells)
            for (CrosstabCell* c : *cells) delete c;
    }
};

// Reads the part whose code was read already.
int ReadPartAfterCode(AArchive& a, uint32_t version, uint16_t code, std::unique_ptr<GridPart>* out) {
    int s = 0;
    switch (code) {
    case 0:
        // Code 0 stands for a missing part and is no error; `*out` stays empty.
        return 0;
    case kCodeListPart: {
        auto part = std::make_unique<GridListPart>();
        s = part->Read(a);
        *out = std::move(part);
        break;
    }
    case kCodeRecordPart: {
        auto part = std::make_unique<GridRecordPart>();
        s = part->Read(a);
        *out = std::move(part);
        break;
    }
    case kCodeCrosstabAxis: {
        auto part = std::make_unique<CrosstabAxis>();
        s = part->Read(a);
        *out = std::move(part);
        break;
    }
    default:
        return kDocReadError;
    }
    (void)version;
    // A part that failed halfway is dropped, so the caller never holds a half-read one.
    if (s) out->reset();
    return s;
}

int ReadPart(AArchive& a, uint32_t version, std::unique_ptr<GridPart>* out) {
    uint16_t code = 0;
    if (int s = a.ReadU16(&code)) return s;
    return ReadPartAfterCode(a, version, code, out);
}

// A code of 0 is an empty slot and succeeds with null; any other code but that of a crosstab cell
// is a read error. The caller owns the cell.
int ReadCell(AArchive& a, uint32_t version, CrosstabCell** out) {
    *out = nullptr;
    uint16_t code = 0;
    if (int s = a.ReadU16(&code)) return s;
    if (code == 0) return 0;
    if (code != kCodeCrosstabCell) return kDocReadError;
    auto cell = std::make_unique<CrosstabCell>();
    if (int s = cell->Read(a, version)) return s;
    *out = cell.release();
    return 0;
}

}  // namespace

// ---- Cells ---------------------------------------------------------------------

int CrosstabCell::Write(AArchive& a) const {
    // The status carries the first failure through the rest of the method, and nothing more is
    // written after it. The count takes 16 bits, which Read expects ahead of the ids.
    int s = a.WriteU16(static_cast<uint16_t>(fieldIds.size()));
    for (uint32_t id : fieldIds)
        if (s == 0) s = a.WriteU32(id);
    if (s == 0) s = a.WriteU32(summaryReference);
    return s;
}

// Replaces the ids held so far. After a failure the list may be incomplete, so the cell should be
// thrown away, as ReadCell does.
int CrosstabCell::Read(AArchive& a, uint32_t version) {
    uint16_t n = 0;
    int s = a.ReadU16(&n);
    fieldIds.clear();
    for (uint16_t i = 0; s == 0 && i < n; ++i) {
        uint32_t id = 0;
        s = a.ReadU32(&id);
        fieldIds.push_back(id);
    }
    if (s == 0) {
        // A file at exactly kVersionWideReference still has the 16-bit reference; reading the
        // wrong width would shift everything that follows.
        if (version > kVersionWideReference) {
            s = a.ReadU32(&summaryReference);
        } else {
            uint16_t narrow = 0;
            s = a.ReadU16(&narrow);
            summaryReference = narrow;
        }
    }
    return s;
}

// ---- Bodies --------------------------------------------------------------------

GridBody::GridBody(const VPos* column, const VPos* row) {
    // Even slots hold column positions and odd ones row positions. The selection is a start pair
    // (0, 1) and an end pair (2, 3), so it begins as the single cell given. Every slot gets a
    // clone of its own because SetSelection replaces and deletes them singly.
    current[0] = column ? column->Clone().release() : nullptr;
    current[1] = row ? row->Clone().release() : nullptr;
    selection[0] = column ? column->Clone().release() : nullptr;
    selection[1] = row ? row->Clone().release() : nullptr;
    selection[2] = column ? column->Clone().release() : nullptr;
    selection[3] = row ? row->Clone().release() : nullptr;
    spare[0] = column ? column->Clone().release() : nullptr;
    spare[1] = row ? row->Clone().release() : nullptr;
}

GridBody::GridBody(const GridBody& o) : GridPartBase(o), app::GridSubObject(o) {
    // The constness is cast away only to read the slots; the source's positions are cloned and
    // stay as they are.
    auto& src = const_cast<GridBody&>(o);
    for (size_t i = 0; i < 2; ++i) {
        current[i] = CloneOrNull(src.current[i]);
        spare[i] = CloneOrNull(src.spare[i]);
    }
    for (size_t i = 0; i < 4; ++i) selection[i] = CloneOrNull(src.selection[i]);
}

// Copies each override deeply, so neither body's changes show in the other. An override without a
// format stays without one.
WorksheetBody::WorksheetBody(const WorksheetBody& o) : GridBody(o) {
    for (const CellOverride& cell : o.overrides)
        overrides.push_back(CellOverride{VPosClone(cell.first.get()), VPosClone(cell.second.get()),
                                         cell.format ? cell.format->Clone() : nullptr});
}

// Positions are matched by value, column first and row second, the order ApplyToSelection uses.
// The first match wins.
CellOverride* WorksheetBody::FindOverride(const VPos& first, const VPos& second) {
    for (CellOverride& cell : overrides)
        if (cell.first && cell.second && cell.first->Equal(first) && cell.second->Equal(second)) return &cell;
    return nullptr;
}

// Clones the positions, so a caller may go on advancing its own. It does not look for an existing
// pair; call FindOverride first, since a second entry for the same cell would never be found.
CellOverride& WorksheetBody::AddOverride(const VPos& first, const VPos& second, std::unique_ptr<CellFormat> format) {
    overrides.push_back(CellOverride{first.Clone(), second.Clone(), std::move(format)});
    return overrides.back();
}

// Goes through the selected cells row by row, both ends included: columns 1 to 2 and rows 3 to 4
// give (1,3), (2,3), (1,4), (2,4). The start must not lie after the end, or the walk runs on until
// the part ends.
void WorksheetBody::ApplyToSelection(GridPart& columns, GridPart& rows, const CellFormat& source, const FontMask& font,
                                     uint16_t mask) {
    auto* columnFrom = static_cast<VPos*>(selection[0]);
    auto* rowFrom = static_cast<VPos*>(selection[1]);
    auto* columnTo = static_cast<VPos*>(selection[2]);
    auto* rowTo = static_cast<VPos*>(selection[3]);
    if (!columnFrom || !rowFrom || !columnTo || !rowTo) return;
    for (std::unique_ptr<VPos> row = rowFrom->Clone(); !row->AtEnd(); row->Next()) {
        GridItem* rowItem = rows.ItemAt(*row);
        for (std::unique_ptr<VPos> column = columnFrom->Clone(); rowItem && !column->AtEnd(); column->Next()) {
            GridItem* columnItem = columns.ItemAt(*column);
            if (!columnItem) break;
            if (CellOverride* cell = FindOverride(*column, *row); cell && cell->format) {
                cell->format->ApplyChange(source, font, mask, 0);
            } else {
                // A cell without a format of its own starts from what it inherits: the column's
                // format, then the row item's, then that of the rows part. The change goes onto a
                // clone, so other cells with the same source keep their look.
                std::unique_ptr<CellFormat> format = columnItem->bodyFormat ? columnItem->bodyFormat->Clone()
                                                     : rowItem->bodyFormat  ? rowItem->bodyFormat->Clone()
                                                                            : rows.bodyFormat.Clone();
                format->ApplyChange(source, font, mask, 0);
                AddOverride(*column, *row, std::move(format));
            }
            // Tested after the cell was handled, so the last column is included and a selection of
            // one cell still gets its change.
            if (column->Equal(*columnTo)) break;
        }
        if (!rowItem || row->Equal(*rowTo)) break;
    }
}

// A null first column clears the whole selection, whatever the other arguments are. Otherwise each
// null clears just its own slot.
void GridBody::SetSelection(const VPos* c0, const VPos* r0, const VPos* c1, const VPos* r1) {
    if (!c0) {
        selection.CleanUp();
        return;
    }
    const VPos* from[4] = {c0, r0, c1, r1};
    for (size_t i = 0; i < 4; ++i) {
        auto* held = static_cast<VPos*>(selection[i]);
        if (!from[i]) {
            // Release takes the pointer out of the slot before it is deleted, so the slot is not
            // left pointing at freed memory.
            delete selection.Release(i);
        } else if (!held || !held->Assign(*from[i])) {
            // Assign can refuse, and then the held position is replaced by a clone of the new one.
            delete selection.Release(i);
            selection[i] = from[i]->Clone().release();
        }
    }
}

GridStyleSet::GridStyleSet(const CellFormat* a, const CellFormat* b, const CellFormat* c, const CellFormat* d) {
    const CellFormat* from[4] = {a, b, c, d};
    for (size_t i = 0; i < 4; ++i)
        if (from[i]) styles[i] = from[i]->Clone();
}

// ---- Grid definition -------------------------------------------------------------

GridSpec::GridSpec() = default;

namespace {

// Fields without a display name are left out, so the grid may get fewer columns than ids, and none
// at all when no name service is installed.
std::vector<std::pair<uint32_t, std::string>> NamedColumns(const std::vector<uint32_t>& fieldIds) {
    std::vector<std::pair<uint32_t, std::string>> columns;
    for (uint32_t id : fieldIds) {
        std::string title;
        if (FieldServices().displayName && FieldServices().displayName(id, title)) columns.emplace_back(id, title);
    }
    return columns;
}

}  // namespace

GridSpec::GridSpec(const std::vector<uint32_t>& fieldIds, const ColumnMeasure& measure, GridRecordSource* source)
    : GridSpec(NamedColumns(fieldIds), measure, source) {}

GridSpec::GridSpec(const std::vector<std::pair<uint32_t, std::string>>& named, const ColumnMeasure& measure,
                   GridRecordSource* source) {
    // Sizes are in twips; the lower bound of 1 keeps the division below from dividing by zero.
    const int32_t u = std::max(1, app::ScreenTwipsPerPixel());
    // Whole pixels of text height, with three added for the row. At 15 twips per pixel, a height
    // of 200 and a leading of 20 give 219 / 15 = 14, and the row becomes (14 + 3) * 15 = 255
    // twips.
    const int32_t n = (measure.textHeight + measure.externalLeading - 1) / u;
    auto records = std::make_unique<GridRecordPart>(static_cast<uint32_t>((n + 3) * u), source);
    auto columns = std::make_unique<GridListPart>();
    for (const auto& [id, title] : named) {
        const int32_t width = measure.fieldWidth ? measure.fieldWidth(id) : 0;
        // Six pixels are added to the measured width: 1000 twips at 15 per pixel become 1090.
        // Without a measuring function the column is only that margin wide.
        columns->items.push_back(new FieldColumnItem(id, title, static_cast<uint32_t>(width + 6 * u)));
    }
    auto table = std::make_unique<CellTable>();
    table->fill(nullptr);
    // The body takes its positions from the parts while the local holders still own them;
    // releasing them afterwards moves the same objects, so the positions stay valid.
    body = new WorksheetBody(columns->First(), records->First());
    first = columns.release();
    second = records.release();
    cells = table.release();
    ownsParts = 1;
}

GridSpec::~GridSpec() { ReleaseOwned(); }

// Every pointer is cleared after its delete, so a second call, such as the destructor's after a
// failed read, finds nothing left to free. Borrowed parts are left alone.
void GridSpec::ReleaseOwned() {
    if (!ownsParts) return;
    delete body;  // its positions point into the parts
    body = nullptr;
    delete second;
    second = nullptr;
    delete first;
    first = nullptr;
    if (cells) {
        for (CrosstabCell* c : *cells) delete c;
        delete cells;
        cells = nullptr;
    }
}

std::unique_ptr<GridSpec> GridSpec::InitCrosstab(const CrosstabAxisSpec& c, const CrosstabAxisSpec& r) {
    auto gridDef = std::make_unique<GridSpec>();
    // An empty list of summary codes is passed as null, so the axis can tell that none were given.
    auto columns = std::make_unique<CrosstabAxis>(c.groupFields, c.summaryFields, c.totals,
                                                  c.summaryCodes.empty() ? nullptr : &c.summaryCodes, c.totalTitle,
                                                  c.summaryDisplay);
    auto rows = std::make_unique<CrosstabAxis>(r.groupFields, r.summaryFields, r.totals,
                                               r.summaryCodes.empty() ? nullptr : &r.summaryCodes, r.totalTitle,
                                               r.summaryDisplay);
    auto table = std::make_unique<CellTable>();
    table->fill(nullptr);
    gridDef->body = new CrosstabBody(columns->First(), rows->First(), table.get());
    gridDef->first = columns.release();
    gridDef->second = rows.release();
    gridDef->cells = table.release();
    // BindCellSummaries reads bits 8 and 9 of this word as its mode, so a new crosstab starts with
    // mode 1.
    gridDef->optionB = 0x0100;
    gridDef->ownsParts = 1;
    return gridDef;
}

// The copy owns all it holds and shares nothing with the original's parts, cells or body.
std::unique_ptr<GridSpec> GridSpec::Copy(const GridSpec& o) {
    auto gridDef = std::make_unique<GridSpec>();
    gridDef->ownsParts = 1;
    gridDef->first = o.first ? o.first->Clone().release() : nullptr;
    gridDef->second = o.second ? o.second->Clone().release() : nullptr;
    if (o.cells) {
        gridDef->cells = new CellTable();
        gridDef->cells->fill(nullptr);
        for (size_t i = 0; i < o.cells->size(); ++i)
            if ((*o.cells)[i]) (*gridDef->cells)[i] = new CrosstabCell(*(*o.cells)[i]);
    }
    if (o.body) {
        // The body is made anew, not cloned, because its positions must point into the copied
        // parts. It therefore starts at their first items, with no selection or overrides taken
        // over from `o`.
        VPos* column = gridDef->first ? gridDef->first->First() : nullptr;
        VPos* row = gridDef->second ? gridDef->second->First() : nullptr;
        switch (o.body->TypeCode()) {
        case kCodeCrosstabBody: gridDef->body = new CrosstabBody(column, row, gridDef->cells); break;
        case kCodeWorksheetBody: gridDef->body = new WorksheetBody(column, row); break;
        default: gridDef->body = new GridBody(column, row); break;
        }
    }
    gridDef->optionA = o.optionA;
    gridDef->optionB = o.optionB;
    gridDef->name = o.name;
    return gridDef;
}

// Does not free what the definition held before, so use it on an empty or borrowing one. With
// `owns` set, the destructor will delete all four objects.
void GridSpec::Assemble(GridPart* f, GridPart* s, GridBody* b, CellTable* t, bool owns) {
    first = f;
    second = s;
    body = b;
    cells = t;
    ownsParts = owns ? 1 : 0;
}

// Only the pointers are copied, and `ownsParts` is left as it is. The target must not be an owner,
// since its destructor would then delete what `o` still uses, and `o` has to outlive that use.
void GridSpec::AssignShallow(const GridSpec& o) {
    first = o.first;
    second = o.second;
    body = o.body;
    cells = o.cells;
    optionA = o.optionA;
    optionB = o.optionB;
    name = o.name;
}

// One axis is enough here; methods that need two axes check both parts themselves.
bool GridSpec::IsCrosstab() const {
    return first && second && (first->TypeCode() == kCodeCrosstabAxis || second->TypeCode() == kCodeCrosstabAxis);
}

// Keeps the table and empties its slots, because a crosstab body was given the same table pointer.
void GridSpec::ClearCells() {
    if (!cells) return;
    for (CrosstabCell*& c : *cells) {
        delete c;
        c = nullptr;
    }
}

// A worksheet's items are visited once each with a null id list. In a crosstab only summary value
// headings are visited, once for every cell they belong to, so a callback must cope with repeats.
// The id lists live in cells that the next rebuild deletes: `visit` must neither keep them nor
// start another walk.
void GridSpec::WalkFieldItems(const std::function<void(GridItem*, const std::vector<uint32_t>*)>& visit) {
    if (!IsCrosstab()) {
        auto* list = dynamic_cast<GridListPart*>(first);
        if (!list) return;
        for (GridItem* item : list->items)
            if (item) visit(item, nullptr);
        return;
    }
    auto* columns = dynamic_cast<CrosstabAxis*>(first);
    auto* rows = dynamic_cast<CrosstabAxis*>(second);
    if (!columns || !rows || !cells) return;
    RebuildCells();
    for (int r = rows->levelCount; r >= 0; --r) {
        for (int c = columns->levelCount; c >= 0; --c) {
            // An axis can have more levels than the table has room for; such cells do not exist.
            if (r >= kTableSide || c >= kTableSide) continue;
            const CrosstabCell* cell = (*cells)[static_cast<size_t>(kTableSide * r + c)];
            if (!cell) continue;
            // Table index 0 is the detail and index n + 1 the total at level n, so indexes 0 and 1
            // both lead to level 0 and index 3 leads to level 2.
            for (GridListPart* level : {rows->Level(r < 2 ? 0 : r - 1), columns->Level(c < 2 ? 0 : c - 1)})
                for (GridItem* item : level->items) {
                    auto* h = dynamic_cast<CrosstabHeading*>(item);
                    if (h && (h->flags & kItemSummaryValue)) visit(h, &cell->fieldIds);
                }
        }
    }
    // With no summary level on either axis there is no heading to report the detail cell through,
    // so it is visited with a null item.
    if (!rows->summaryLevelFlag && !columns->summaryLevelFlag && (*cells)[0]) visit(nullptr, &(*cells)[0]->fieldIds);
    // The rebuild at the start made new cells, so their summary references have to be looked up
    // again before the walk ends.
    BindCellSummaries();
}

// Plain items with no field (0 or kNoField) are skipped, but summary headings and the detail cell
// are always reported, so the callback must accept kNoField.
void GridSpec::ForEachField(FieldCallback callback, void* context) {
    WalkFieldItems([&](GridItem* item, const std::vector<uint32_t>* cellIds) {
        if (!item) {
            callback(kNoField, cellIds, context);  // the detail cell
        } else if (auto* h = dynamic_cast<CrosstabHeading*>(item); h && cellIds) {
            callback(h->fieldId, cellIds, context);  // the stored field
        } else {
            const uint32_t id = item->GetFieldId();
            if (id != 0 && id != kNoField) callback(id, cellIds, context);
        }
    });
}

void GridSpec::ForEachFieldValue(FieldCallback callback, void* context) {
    WalkFieldItems([&](GridItem* item, const std::vector<uint32_t>* cellIds) {
        if (!item) {
            callback(kNoField, cellIds, context);
        } else if (auto* h = dynamic_cast<CrosstabHeading*>(item); h && cellIds) {
            // The one difference from ForEachField: the heading is asked for the field that
            // supplies its value, where the other passes on the stored id.
            callback(h->FieldForKind(-1), cellIds, context);
        } else {
            const uint32_t id = item->GetFieldId();
            if (id != 0 && id != kNoField) callback(id, cellIds, context);
        }
    });
}

// The cells' id lists stay right although they were built before the change, because summary value
// headings are never entered in them.
void GridSpec::ReplaceFieldReference(uint32_t key, uint32_t replacement) {
    WalkFieldItems([&](GridItem* item, const std::vector<uint32_t>*) {
        if (item && item->GetFieldId() == key) item->SetFieldId(replacement);
    });
}

int GridSpec::SetFieldColumns(uint32_t fieldId, uint16_t value) {
    if (!IsCrosstab()) return 0;
    int changed = 0;
    for (GridPart* part : {first, second}) {
        auto* axis = dynamic_cast<CrosstabAxis*>(part);
        if (!axis) continue;
        for (auto& level : axis->levels)
            for (GridItem* item : level->items) {
                if (!item || item->GetFieldId() != fieldId) continue;
                // A heading without a format of its own gets a copy of the axis's first, so the
                // change does not reach its neighbours.
                if (!item->headingFormat) item->headingFormat = std::make_unique<CellFormat>(axis->headingFormat);
                // The top bit is masked off, so 0x8003 is stored as 3.
                item->headingFormat->displayFormat = value & 0x7FFF;
                ++changed;
            }
    }
    return changed;
}

// Lists the fields that group one cell, rows before columns and the deepest level first. A total
// at level `a` keeps only the levels below it and goes to index a + 1. With three row levels, one
// column level and a row total at level 1, the list is the field of row level 2 and that of column
// level 0, stored at 6 * 2 + 0 = 12.
void GridSpec::BuildCellFieldList(int a, int b, bool rowTotal, bool columnTotal) {
    auto* columns = dynamic_cast<CrosstabAxis*>(first);
    auto* rows = dynamic_cast<CrosstabAxis*>(second);
    if (!columns || !rows || !cells) return;
    std::vector<uint32_t> ids;
    auto collect = [&ids](CrosstabAxis* axis, int downTo) {
        for (int level = axis->levelCount - 1; level >= downTo && level >= 0; --level) {
            for (GridItem* item : axis->Level(level)->items) {
                auto* h = dynamic_cast<CrosstabHeading*>(item);
                if (!h || (h->flags & (kItemTotal | kItemSummaryValue))) continue;
                const uint32_t id = h->GetFieldId();
                // One field per level, from its first heading that is neither total nor summary
                // value; the break ends the level even when the id was not taken. The list stops
                // growing at ten ids.
                if (id != 0 && id != kNoField && ids.size() < 10) ids.push_back(id);
                break;
            }
        }
    };
    collect(rows, rowTotal ? a + 1 : 0);
    collect(columns, columnTotal ? b + 1 : 0);
    const int row = rowTotal ? a + 1 : a;
    const int column = columnTotal ? b + 1 : b;
    if (row >= kTableSide || column >= kTableSide) return;
    CrosstabCell*& slot = (*cells)[static_cast<size_t>(kTableSide * row + column)];
    // RebuildCells can reach the same slot more than once, so the earlier cell is freed and the
    // last list wins.
    delete slot;
    slot = new CrosstabCell();
    slot->fieldIds = std::move(ids);
}

namespace {

// The first heading of a level whose role bits (0x1000 | 0x2000) are `role`.
CrosstabHeading* FirstHeadingWith(CrosstabAxis* axis, int level, uint16_t role) {
    for (GridItem* item : axis->Level(level)->items) {
        auto* h = dynamic_cast<CrosstabHeading*>(item);
        // Both role bits must match, so a heading that is a total and a summary value at once is
        // not found as kItemTotal.
        if (h && h->Role() == role) return h;
    }
    return nullptr;
}

}  // namespace

void GridSpec::RebuildCells() {
    auto* columns = dynamic_cast<CrosstabAxis*>(first);
    auto* rows = dynamic_cast<CrosstabAxis*>(second);
    if (!columns || !rows || !cells) return;
    // A summary level at the top of an axis with other levels is no grouping, so the loops stop
    // short of level 0.
    const int r0 = rows->summaryLevelFlag && rows->levelCount > 1 ? 1 : 0;
    const int c0 = columns->summaryLevelFlag && columns->levelCount > 1 ? 1 : 0;
    ClearCells();
    for (int i = rows->levelCount - 1; i >= r0; --i) {
        const bool rowTotal = FirstHeadingWith(rows, i, kItemTotal) != nullptr;
        for (int j = columns->levelCount - 1; j >= c0; --j) {
            const bool columnTotal = FirstHeadingWith(columns, j, kItemTotal) != nullptr;
            // A cell is built where two totals cross, where one total meets the other axis's
            // outermost level, and for the plain detail. With one level and a total on each axis
            // this fills entry 7 (grand total), 6 and 1 (the single totals), and the line after
            // the loops adds entry 0.
            if ((rowTotal && (columnTotal || j == c0)) || (columnTotal && i == r0) || (i == r0 && j == c0)) {
                BuildCellFieldList(rowTotal ? i : 0, columnTotal ? j : 0, rowTotal, columnTotal);
                if (rowTotal && columnTotal) {
                    BuildCellFieldList(i, 0, true, false);
                    BuildCellFieldList(0, j, false, true);
                }
            }
        }
    }
    // Guarantees a detail cell, which WalkFieldItems reads without another check of the table.
    if (!(*cells)[0]) BuildCellFieldList(0, 0, false, false);
}

void GridSpec::BindCellSummaries() {
    auto* rows = dynamic_cast<CrosstabAxis*>(second);
    if (!cells || !rows) return;
    const auto find = FieldServices().findSummary;
    const int mode = (optionB >> 8) & 0x3;
    for (int r = 0; r < kTableSide; ++r) {
        for (int c = 0; c < kTableSide; ++c) {
            CrosstabCell* cell = (*cells)[static_cast<size_t>(kTableSide * r + c)];
            if (!cell) continue;
            // The number of row levels still grouped: with two levels, table rows 0, 1 and 2 give
            // 2, 1 and 0, and later rows stay at 0.
            const int depth = std::max(rows->levelCount - r, 0);
            // Without a lookup service the reference is cleared, so no stale one from an earlier
            // document remains.
            cell->summaryReference = find ? find(cell->fieldIds, depth, mode) : 0;
        }
    }
}

int GridSpec::Write(AArchive& a) const {
    // The order here is the file format and must match ReadAfterFirstCode step by step. A
    // definition without cells writes 0 in place of the marker, and no cells follow.
    int s = a.WriteTagged(first, first ? first->TypeCode() : 0);
    if (s == 0) s = a.WriteTagged(second, second ? second->TypeCode() : 0);
    if (s == 0) s = a.WriteTagged(body, body ? body->TypeCode() : 0);
    if (s == 0) s = a.WriteU16(cells ? kCellTableMarker : 0);
    if (cells)
        for (const CrosstabCell* cell : *cells)
            if (s == 0) s = a.WriteTagged(cell, kCodeCrosstabCell);
    if (s == 0) s = a.WriteU16(optionA);
    if (s == 0) s = a.WriteU16(optionB);
    if (s == 0) s = a.WriteString(name);
    return s;
}

int GridSpec::Read(AArchive& a, uint32_t version) {
    uint16_t firstCode = 0;
    if (int s = a.ReadU16(&firstCode)) {
        // Even when the very first read fails, the old contents go, so a failed read leaves the
        // definition empty in either case.
        ReleaseOwned();
        return s;
    }
    return ReadAfterFirstCode(a, version, firstCode);
}

int GridSpec::ReadAfterFirstCode(AArchive& a, uint32_t version, uint16_t firstCode) {
    // The old contents are freed before anything is read. On an error the new pieces are freed
    // with `parts`, and the definition stays without parts, body or cells.
    ReleaseOwned();
    ReadParts parts;
    int s = ReadPartAfterCode(a, version, firstCode, &parts.first);
    if (s == 0) s = ReadPart(a, version, &parts.second);
    uint16_t bodyCode = 0;
    if (s == 0) s = a.ReadU16(&bodyCode);
    // Only the body's code is taken from the file; the body itself is built from the parts at the
    // end.
    if (s == 0 && bodyCode != 0 && (bodyCode < kCodeGridBody || bodyCode > kCodeCrosstabBody)) s = kDocReadError;
    uint16_t marker = 0;
    if (s == 0) s = a.ReadU16(&marker);
    if (s == 0 && marker == kCellTableMarker) {
        parts.cells = std::make_unique<CellTable>();
        parts.cells->fill(nullptr);
        if (version >= kVersionSixBySix) {
            for (size_t i = 0; s == 0 && i < parts.cells->size(); ++i) s = ReadCell(a, version, &(*parts.cells)[i]);
        } else {
            // An old 9 x 9 table: cells beyond the sixth row or column have no
            // place among 6 x 6 and are dropped, with one line in the log.
            int dropped = 0;
            for (int r = 0; s == 0 && r < kOldTableSide; ++r) {
                for (int c = 0; s == 0 && c < kOldTableSide; ++c) {
                    CrosstabCell* cell = nullptr;
                    s = ReadCell(a, version, &cell);
                    if (s == 0 && cell && r < kTableSide && c < kTableSide) {
                        (*parts.cells)[static_cast<size_t>(kTableSide * r + c)] = cell;
                    } else {
                        // All 81 entries have to be read, even those that are dropped, or the
                        // option words after the table would be read from the wrong place. Row 5,
                        // column 5 goes to entry 35; row 6 has no entry.
                        if (cell) ++dropped;
                        delete cell;
                    }
                }
            }
            if (s == 0 && dropped)
                std::fprintf(stderr, "grid: %d cell(s) of an old 9 x 9 crosstab table dropped\n", dropped);
        }
    }
    // Files before kVersionOptionWords do not hold these values, so they must not keep those of an
    // earlier read.
    optionA = optionB = 0;
    name.clear();
    if (s == 0 && version >= kVersionOptionWords) {
        s = a.ReadU16(&optionA);
        if (s == 0) s = a.ReadU16(&optionB);
        if (s == 0) s = a.ReadString(name);
    }
    if (s) return s;
    // Nothing can fail from here on, so ownership passes over now. The parts and cells are set
    // before the body, which takes its positions and table from them.
    ownsParts = 1;
    scratch1 = scratch2 = 0;
    cells = parts.cells.release();
    first = parts.first.release();
    second = parts.second.release();
    if (bodyCode) {
        VPos* column = first ? first->First() : nullptr;
        VPos* row = second ? second->First() : nullptr;
        switch (bodyCode) {
        case kCodeCrosstabBody: body = new CrosstabBody(column, row, cells); break;
        case kCodeWorksheetBody: body = new WorksheetBody(column, row); break;
        default: body = new GridBody(column, row); break;
        }
    }
    return 0;
}

// `status` may be null; a null result is then the only sign of failure.
std::unique_ptr<GridSpec> GridTableSpecRead(AArchive& a, int* status) {
    auto gridDef = std::make_unique<GridSpec>();
    const int s = gridDef->Read(a, ReadingVersion());
    if (status) *status = s;
    if (s) return nullptr;
    return gridDef;
}

std::unique_ptr<GridSpec> GridTableObjectSpecRead(AArchive& a, int* status) {
    uint16_t firstCode = 0;
    if (int s = a.ReadU16(&firstCode)) {
        if (status) *status = s;
        return nullptr;
    }
    // The code of a grid definition is no part code, so it opens only the
    // tagged form earlier builds stored.
    if (firstCode == kCodeGridSpec) return GridTableSpecRead(a, status);
    // The code already taken from the archive belongs to the first part, so it is handed on
    // instead of being read again.
    auto gridDef = std::make_unique<GridSpec>();
    const int s = gridDef->ReadAfterFirstCode(a, ReadingVersion(), firstCode);
    if (status) *status = s;
    if (s) return nullptr;
    return gridDef;
}

namespace {

// Shared by the builders below: a failed read frees the object and gives null, and the error code
// itself is lost. On success the caller owns the object.
template <class T, class ReadFn>
AArchivable* Build(AArchive& a, ReadFn read) {
    auto object = std::make_unique<T>();
    if (read(*object, a) != 0) return nullptr;
    return object.release();
}

AArchivable* BuildSpec(AArchive& a) {
    int status = 0;
    return GridTableSpecRead(a, &status).release();
}
AArchivable* BuildList(AArchive& a) {
    return Build<GridListPart>(a, [](GridListPart& p, AArchive& ar) { return p.Read(ar); });
}
AArchivable* BuildRecords(AArchive& a) {
    return Build<GridRecordPart>(a, [](GridRecordPart& p, AArchive& ar) { return p.Read(ar); });
}
AArchivable* BuildAxis(AArchive& a) {
    return Build<CrosstabAxis>(a, [](CrosstabAxis& p, AArchive& ar) { return p.Read(ar); });
}
AArchivable* BuildColumn(AArchive& a) {
    // This reader depends on the file version, which is fetched when the object is read, not when
    // the class is registered.
    return Build<FieldColumnItem>(a, [](FieldColumnItem& p, AArchive& ar) { return p.ReadColumn(ar, ReadingVersion()); });
}
AArchivable* BuildItem(AArchive& a) {
    return Build<GridItem>(a, [](GridItem& p, AArchive& ar) { return p.ReadHead(ar); });
}
AArchivable* BuildHeading(AArchive& a) {
    return Build<CrosstabHeading>(a, [](CrosstabHeading& p, AArchive& ar) { return p.Read(ar, ReadingVersion()); });
}
AArchivable* BuildCell(AArchive& a) {
    return Build<CrosstabCell>(a, [](CrosstabCell& p, AArchive& ar) { return p.Read(ar, ReadingVersion()); });
}
AArchivable* BuildFormat(AArchive& a) {
    return Build<CellFormat>(a, [](CellFormat& p, AArchive& ar) { return p.ReadBody(ar); });
}
AArchivable* BuildStamped(AArchive& a) {
    return Build<StampedCellFormat>(a, [](StampedCellFormat& p, AArchive& ar) {
        const int s = p.ReadBody(ar);
        // The stamps follow the format body in the archive, so they are read only when the body
        // succeeded.
        return s ? s : p.ReadStamps(ar);
    });
}
AArchivable* BuildOverride(AArchive& a) {
    return Build<CrosstabHeadingOverride>(a, [](CrosstabHeadingOverride& p, AArchive& ar) { return p.Read(ar); });
}
AArchivable* BuildSettings(AArchive& a) {
    return Build<FieldEditSettings>(a, [](FieldEditSettings& p, AArchive& ar) { return p.Read(ar); });
}

}  // namespace

// Ties each class code to its builder, so it must run before an archive is asked to create one of
// these objects by code. A new archived class needs both a builder above and a line here.
void GridRegisterArchiveClasses() {
    ArchiveRegisterClass(kArcGridDefinition, BuildSpec);
    ArchiveRegisterClass(kCodeListPart, BuildList);
    ArchiveRegisterClass(kCodeRecordPart, BuildRecords);
    ArchiveRegisterClass(kCodeCrosstabAxis, BuildAxis);
    ArchiveRegisterClass(kCodeFieldColumnItem, BuildColumn);
    ArchiveRegisterClass(kCodeGridItem, BuildItem);
    ArchiveRegisterClass(kCodeCrosstabHeading, BuildHeading);
    ArchiveRegisterClass(kCodeCrosstabCell, BuildCell);
    ArchiveRegisterClass(kCodeCellFormat, BuildFormat);
    ArchiveRegisterClass(kCodeStampedCellFormat, BuildStamped);
    ArchiveRegisterClass(kCodeHeadingOverride, BuildOverride);
    ArchiveRegisterClass(kCodeFieldEditSettings, BuildSettings);
}

}  // namespace grid

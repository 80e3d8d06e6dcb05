// The axis parts of a grid: the common base with its two formats and
// selection, the list part whose entries are items, the record part whose
// entries are the rows of the found set, and the crosstab axis of up to
// five levels with the position that steps through them like an odometer.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "cell_format.h"
#include "grid_items.h"
#include "grid_part_base.h"
#include "grid_pos.h"

namespace grid {

struct CellOverride;

inline constexpr uint16_t kCodeListPart = 260;
inline constexpr uint16_t kCodeRecordPart = 261;
inline constexpr uint16_t kCodeCrosstabAxis = 262;
inline constexpr int kMaxLevels = 5;
// Axis mode bit: the levels need laying out again.
inline constexpr uint16_t kAxisNeedsLayout = 0x2;

// Two owned positions: the start and end of a range.
struct PositionPair {
    PositionPair() = default;
    PositionPair(const PositionPair& o);
    PositionPair& operator=(const PositionPair&) = delete;
    // Assigns into the held positions (cloning where none is held); with
    // null, drops both.
    void Set(const VPos* start, const VPos* end);
    bool Empty() const { return !start; }
    std::unique_ptr<VPos> start, end;
};

class GridPart : public GridPartBase {
public:
    GridPart();
    GridPart(const GridPart& other);
    GridPart& operator=(const GridPart&) = delete;
    ~GridPart() override = default;

    virtual uint16_t TypeCode() const { return 0; }
    virtual uint32_t Count() const { return 0; }
    virtual bool IsEmpty(int /*level*/ = 0) const { return true; }
    virtual int LevelCount() const { return 1; }
    virtual GridPart* LevelPart(int level) { return level == 0 ? this : nullptr; }
    virtual VPos* First() { return nullptr; }
    virtual VPos* Last() { return nullptr; }
    virtual GridItem* NextItem(VPos&) { return nullptr; }
    virtual GridItem* PrevItem(VPos&) { return nullptr; }
    virtual GridItem* ItemAt(VPos&) { return nullptr; }
    // Sets an entry's extent; a negative extent flows back onto the entries
    // before it; a selected entry sizes the whole selected range.
    virtual void SetExtent(VPos& position, int32_t twips);
    virtual bool InSelection(VPos* position);
    virtual std::unique_ptr<GridPart> Clone() const { return nullptr; }
    virtual void RemapIds(int kind, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t));
    virtual bool CountIsKnown() const { return true; }
    virtual int Write(AArchive& a) const { return WriteHead(a); }
    // Sizes the rows to the fonts of the cells they cross (the columns of
    // `columns`, and the cells of those columns formatted on their own in
    // `overrides`); only a record part has rows to size.
    virtual void AutoFit(GridPart* /*columns*/, const std::vector<CellOverride>* /*overrides*/ = nullptr) {}
    // The largest line height of the part's heading format and of the
    // items' own heading formats, in twips.
    virtual uint32_t HeadingLineHeight() const;
    // The depth of the part's heading band: 22 pixels unless the part says.
    virtual uint32_t MaxHeadingDepth() const;
    // The extent of a new entry (of a level of a crosstab axis).
    virtual uint32_t DefaultExtent(int /*level*/ = 0) const { return 0; }

    uint16_t ArchiveCode() const override { return TypeCode(); }
    int SerializeGridPart(AArchive& a) const override { return Write(a); }

    int WriteHead(AArchive& a) const;
    int ReadHead(AArchive& a);

    CellFormat headingFormat;  // format A
    CellFormat bodyFormat;     // format B
    PositionPair selection;
    uint16_t partFlags = 0;
    std::unique_ptr<VPos> savedPosition;
};

class GridListPart : public GridPart {
public:
    GridListPart();
    GridListPart(const GridListPart& other);
    ~GridListPart() override;

    uint16_t TypeCode() const override { return kCodeListPart; }
    uint32_t Count() const override { return static_cast<uint32_t>(items.size()); }
    bool IsEmpty(int = 0) const override { return items.empty(); }
    VPos* First() override;
    VPos* Last() override;
    GridItem* NextItem(VPos& position) override;
    GridItem* PrevItem(VPos& position) override;
    GridItem* ItemAt(VPos& position) override;
    std::unique_ptr<GridPart> Clone() const override { return std::make_unique<GridListPart>(*this); }
    void RemapIds(int kind, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t)) override;
    int Write(AArchive& a) const override;
    int Read(AArchive& a);

    // Each of these takes ownership of the item and answers the part's
    // cursor standing on it.
    VPos* AddTail(GridItem* item);
    VPos* AddHead(GridItem* item);
    VPos* InsertBefore(const VPos& position, GridItem* item);
    VPos* InsertAfter(const VPos& position, GridItem* item);
    // Unlinks the item at the position (the caller takes it over) or puts
    // another in its place (the one there likewise).
    void RemoveAt(const VPos& position);
    void SetItemAt(const VPos& position, GridItem* item);
    // Empties the list without deleting the items.
    void RemoveAll();
    // The cursor on the item (searched after `after` when given), or past
    // the end when it is not there.
    VPos* Find(const GridItem* item, const VPos* after = nullptr);
    // The cursor at `index`, or past the end.
    VPos* Seek(uint32_t index);
    void DeleteItems();
    bool FindItemByTitle(const char* title, ListPos* position);
    // Appends the field ids of the selected items (start to end) to `ids`;
    // nothing selected leaves it as it is.
    void SelectedFieldIds(std::vector<uint32_t>* ids);
    GridItem* ItemAtIndex(size_t i);
    uint32_t HeadingLineHeight() const override;
    // The deepest heading of the items, or one heading line when none has
    // a depth.
    uint32_t MaxHeadingDepth() const override;
    uint32_t DefaultExtent(int = 0) const override { return MaxHeadingDepth(); }
    // Sizes every item to its title in the part's heading font plus 6
    // pixels: with `alongTitles`, the title width becomes the extent and the
    // heading line height the depth; without, the other way round.
    void AutoWidth(bool alongTitles);

    std::list<GridItem*> items;  // owned
    ListPos cursor;

private:
    VPos* CursorOn(std::list<GridItem*>::iterator node, uint32_t index);
};

class GridRecordPart : public GridPart {
public:
    explicit GridRecordPart(uint32_t rowHeight = 0, GridRecordSource* source = nullptr);
    GridRecordPart(const GridRecordPart& other);

    uint16_t TypeCode() const override { return kCodeRecordPart; }
    uint32_t Count() const override { return estimate; }
    bool IsEmpty(int = 0) const override { return false; }
    VPos* First() override;
    VPos* Last() override;
    GridItem* ItemAt(VPos& position) override;
    void SetExtent(VPos& position, int32_t twips) override;
    void AutoFit(GridPart* columns, const std::vector<CellOverride>* overrides = nullptr) override;
    std::unique_ptr<GridPart> Clone() const override { return std::make_unique<GridRecordPart>(*this); }
    bool CountIsKnown() const override { return countKnown != 0; }
    int Write(AArchive& a) const override;
    int Read(AArchive& a);

    // -1: unknown again (100); otherwise the exact count.
    void SetRecordCount(int32_t count);
    // After the view's found set was replaced: the part's own and its saved
    // position back at their start without a record, no selection, and the
    // count as far as the view knows it (else unknown again).
    void ResetForFoundSet();
    // Runs the count estimate for a position the grid reached.
    void NotePosition(const RecordPos& position);
    uint32_t RowExtent() const { return rowItem.GetExtent(); }

    // How far one look for the found set's end reaches past a position: a
    // screen of rows, so a walk through a screen looks once rather than at
    // every row (each look moves the view's row away and back).
    static constexpr int32_t kEndLookAhead = 64;

    uint32_t estimate = 100;
    uint32_t countKnown = 0;
    // Positions of a lower index have a record after them (a look ahead saw
    // it): their count estimate needs no look of its own.
    uint32_t followedBelow = 0;
    RecordPos position;
    GridItem rowItem;
    std::vector<uint32_t> summaryMaps;  // one map id per summary part
    GridRecordSource* source;            // not owned
};

class CrosstabAxis;

class CrosstabPosition : public VPos {
public:
    explicit CrosstabPosition(CrosstabAxis* owner);
    CrosstabPosition(const CrosstabPosition& other);
    VPos* Assign(const VPos& other) override;
    std::unique_ptr<VPos> Clone() const override { return std::make_unique<CrosstabPosition>(*this); }
    bool IsKind(uint16_t code) const override { return code == 262; }
    bool Equal(const VPos& other) override;
    bool Less(const VPos& other) override;
    bool Greater(const VPos& other) override;
    bool LessOrEqual(const VPos& other) override;
    bool GreaterOrEqual(const VPos& other) override;
    void Recount() override;
    void Next() override;
    void Prev() override;
    bool Descend() override;
    uint16_t GetDepth() const override { return depth; }
    void SetDepth(uint16_t d) override { depth = d; }
    void GoFirst() override;
    void GoLast() override;
    bool AtEnd() const override;
    CrosstabAxis* Axis() const;
    // The heading the position stands in at a level.
    CrosstabHeading* HeadingAt(int level) const;

    struct Slot {
        std::unique_ptr<ListPos> pos;
        uint32_t steps = 0;
    };
    std::array<Slot, kMaxLevels> levels;
    uint16_t depth = 0;
    int32_t summaryLevel = -1;

private:
    // Whether every level in use has its level position (a new position
    // has none until it first goes to an entry).
    bool Placed() const;
    uint32_t SpanAt(int level) const;
    void RecomputeSummaryLevel();
    int LevelDifference(const CrosstabPosition& other) const;
    int CompareLevel(const CrosstabPosition& other, int level) const;
    enum class Test { kEqual, kLess, kGreater, kLessOrEqual, kGreaterOrEqual };
    bool Check(const VPos& other, Test test);
};

class CrosstabAxis : public GridPart {
public:
    CrosstabAxis();
    CrosstabAxis(const CrosstabAxis& other);
    // An axis from field lists: grouping fields (outermost first), summary
    // fields, whether totals are shown, summary codes, total title.
    CrosstabAxis(const std::vector<uint32_t>& groupFields, const std::vector<uint32_t>& summaryFields, bool totals,
                 const std::vector<int>* summaryCodes, const char* totalTitle, int summaryDisplay);
    ~CrosstabAxis() override;

    uint16_t TypeCode() const override { return kCodeCrosstabAxis; }
    // A selection whose two ends stand on leaves (depth 0) takes in every
    // position; otherwise the ends decide.
    bool InSelection(VPos* position) override;
    bool IsEmpty(int level = 0) const override;
    int LevelCount() const override { return levelCount; }
    GridPart* LevelPart(int level) override;
    GridListPart* Level(int level) { return levels[static_cast<size_t>(level)].get(); }
    const GridListPart* Level(int level) const { return levels[static_cast<size_t>(level)].get(); }
    VPos* First() override;
    VPos* Last() override;
    // The heading an entry stands in: that of the level the position's
    // depth names (0: the innermost, one entry per value).
    GridItem* ItemAt(VPos& position) override;
    std::unique_ptr<GridPart> Clone() const override { return std::make_unique<CrosstabAxis>(*this); }
    void RemapIds(int kind, uint32_t (*mapId)(uint32_t), uint16_t (*mapFormat)(uint16_t)) override;
    int Write(AArchive& a) const override;
    int Read(AArchive& a);

    std::unique_ptr<CrosstabHeading> MakeTotalHeading(const char* title) const;
    // The entries the axis expands into: the summaries, times the values of
    // each group heading, plus one run of summaries per total or summary
    // heading of a group level; at most 32767, 0 without levels.
    uint32_t Count() const override;
    // Places a heading (taken over): a summary value at the end of the
    // summary level (with the depth its first heading has); else into an
    // empty axis, or as a new innermost level (the fifth level's headings
    // deleted when five are in use).
    void AddHead(CrosstabHeading* heading);
    // Appends a heading (taken over): a summary value to the summary level;
    // else into an empty axis, or as a new outermost level. False (the
    // heading not taken) when five levels are in use.
    bool AddTail(CrosstabHeading* heading);
    // Unlinks the heading the position stands on (the level its depth
    // names) and hands it over; a group level left without a group heading
    // loses the headings still in it (its total).
    std::unique_ptr<CrosstabHeading> RemoveHeading(const CrosstabPosition& at);
    // Deletes level n - 1 (level 0 for 0) when it is empty, the levels
    // outside it moving in; false when it holds headings.
    bool RemoveLevel(int n);
    // Moves the group heading the position stands on (with the level it
    // leaves, when empty) to the outer end of `to`: a pivot. False, with
    // nothing moved, for a heading that is no group heading or when `to`
    // has five levels.
    bool MoveHeadingTo(const CrosstabPosition& at, CrosstabAxis& to);
    // The depth of the heading band: the first plain heading's depth of
    // every level in use (22 pixels for an empty axis).
    uint32_t MaxHeadingDepth() const override;
    uint32_t DefaultExtent(int level) const override;
    // Resizes the band of the level the position stands on (no heading of
    // it below 1 twip); deeper headings marked to follow move along.
    void SetHeadingDepth(const CrosstabPosition& position, int32_t depth);
    // The extent of every entry of a level: each heading's extent once per
    // value it stands for.
    int64_t LevelExtent(int level) const;
    // Resizes a level proportionally to `extent` (headings and the extents
    // of their values' overrides); false when it is within one twip already
    // or empty.
    bool ResizeLevel(int level, int32_t extent);
    // Makes outer headings as long as one pass over the level inside them
    // (from `fromLevel` - 1 outward; every level when `exact`, where
    // headings are only widened and the inner levels follow until nothing
    // changes); a total heading takes the summary level's length when the
    // part's flags have 0x1. Clears the axis's need of layout.
    void LayoutLevels(int fromLevel, bool exact);

    CrosstabPosition position;
    uint16_t levelCount = 0;
    uint16_t summaryLevelFlag = 0;
    uint16_t axisMode = 3;
    std::array<std::unique_ptr<GridListPart>, kMaxLevels> levels;
    int32_t summaryReference = -1;
    int32_t currentLevel = -1;
};

// How many entries of its axis a heading stands for: one per value, or one
// in the field-names state.
uint32_t HeadingSteps(const GridItem& heading);

// Heading formats of list parts and axes: button-face fill, raised borders.
void SetRaisedHeading(CellFormat& heading);

// Reads one tagged item of a list part (273, 274, 275, 279 or the null
// word); an unknown code fails the read.
int ReadTaggedItem(AArchive& a, uint32_t formatVersion, std::unique_ptr<GridPartBase>* out);

}  // namespace grid

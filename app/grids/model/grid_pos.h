// Positions along the axes of a grid: the common interface, the list
// position over a list part's items and the record position over the rows
// of a found set (records and the summary rows between them).
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "neighbour_grids.h"

namespace grid {

class GridPart;
class GridListPart;
class GridRecordPart;
class GridItem;
class RecordPos;

enum : uint16_t {
    kPosAtStart = 0x1,
    kPosAtEnd = 0x2,
    kPosEstimate = 0x10,
    kPosSetEnd = 0x40,
    kPosSorted = 0x80,
};

// The run-time class name all position forms answer.
inline constexpr const char kVPosClassName[] = "VPos";

class VPos : public app::VPos, public app::GridSubObject {
public:
    explicit VPos(GridPart* owner) : owner_(owner) {}
    VPos(const VPos&) = default;
    VPos& operator=(const VPos&) = delete;
    ~VPos() override = default;

    static const char* ClassName() { return kVPosClassName; }
    int32_t Ordinal() const override { return static_cast<int32_t>(index); }

    // Null (and nothing changed) when the other is of another form.
    virtual VPos* Assign(const VPos& other) = 0;
    virtual std::unique_ptr<VPos> Clone() const = 0;
    uint16_t Kind() const;
    virtual bool IsKind(uint16_t code) const = 0;
    std::unique_ptr<VPos> MakePosition(GridPart* part) const;
    virtual int32_t Compare(const VPos& other) { return static_cast<int32_t>(index) - static_cast<int32_t>(other.index); }
    virtual bool Equal(const VPos& other) { return Compare(other) == 0; }
    virtual bool Less(const VPos& other) { return Compare(other) < 0; }
    virtual bool Greater(const VPos& other) { return Compare(other) > 0; }
    virtual bool LessOrEqual(const VPos& other) { return Compare(other) <= 0; }
    virtual bool GreaterOrEqual(const VPos& other) { return Compare(other) >= 0; }
    uint32_t Index() const { return index; }
    virtual void Recount() {}
    virtual void Next() = 0;
    virtual void Prev() = 0;
    virtual uint32_t SkipForward(uint32_t n);
    virtual uint32_t SkipBack(uint32_t n);
    virtual bool Descend() { return false; }
    virtual bool Ascend() { return false; }
    virtual uint16_t GetDepth() const { return 0; }
    virtual void SetDepth(uint16_t) {}
    virtual void GoFirst() = 0;
    virtual void GoLast() = 0;
    virtual bool AtStart() const { return flags & kPosAtStart; }
    virtual bool AtEnd() const { return flags & kPosAtEnd; }
    virtual bool IsLast() const;
    virtual bool SameEntry(const VPos&) const { return true; }
    virtual RecordPos* AsRecordPosition() { return nullptr; }

    GridPart* Owner() const { return owner_; }

    uint16_t flags = 0;
    uint32_t index = 0;

protected:
    GridPart* owner_;
};

// A copy of any position form (null for none).
inline std::unique_ptr<VPos> VPosClone(const VPos* position) { return position ? position->Clone() : nullptr; }

class ListPos : public VPos {
public:
    using Node = std::list<GridItem*>::iterator;
    explicit ListPos(GridListPart* owner);
    VPos* Assign(const VPos& other) override;
    std::unique_ptr<VPos> Clone() const override { return std::make_unique<ListPos>(*this); }
    bool IsKind(uint16_t code) const override { return code == 260; }
    void Recount() override;
    void Next() override;
    void Prev() override;
    void GoFirst() override;
    void GoLast() override;
    bool AtEnd() const override;
    bool AtFirst() const;
    GridListPart* ListOwner() const;

    bool hasNode = false;
    Node node{};
};

// A record of the found set as the record position holds it.
struct GridRow {
    uint64_t record = 0;
    bool operator==(const GridRow&) const = default;
};
// The summary row that follows a record, tagged for one summary part.
struct GridSummaryRow {
    uint16_t part = 0;
    GridRow after;
};

// What a record position walks: the found set of the view's main panel.
// The program answers through its record navigation; tests through a
// table of their own.
class GridRecordSource {
public:
    virtual ~GridRecordSource() = default;
    virtual bool MoveFirst(GridRow* row) = 0;
    virtual bool MoveNext(GridRow* row) = 0;
    virtual bool MovePrev(GridRow* row) = 0;
    virtual bool MoveLast(GridRow* row) = 0;
    // Records skipped (negative n: backward).
    virtual int32_t Skip(GridRow* row, int32_t n) = 0;
    // 0 the same record, otherwise the sort-order comparison -1 or 1.
    virtual int CompareMain(const GridRow& later, const GridRow& earlier) = 0;
    // -1 when the record is out of the found set's sort order.
    virtual int CompareSortOrder(const GridRow&) { return 0; }
    virtual bool IsGroupBoundary(const GridRow& row, uint32_t summaryMap) = 0;
    virtual bool IsEmptyRecord(const GridRow&) { return false; }
    virtual bool IsNewRow(const GridRow&) { return false; }
    // The found count the view already knows, -1 when it does not.
    virtual int32_t KnownCount() = 0;
    // The current record number of the view (1-based), -1 when unknown.
    virtual int32_t CurrentRecordNumber() { return -1; }
    virtual bool RowsEqual(const GridRow& a, const GridRow& b) { return a == b; }
};

class RecordPos : public VPos {
public:
    explicit RecordPos(GridRecordPart* owner);
    RecordPos(const RecordPos& other);
    VPos* Assign(const VPos& other) override;
    std::unique_ptr<VPos> Clone() const override { return std::make_unique<RecordPos>(*this); }
    bool IsKind(uint16_t code) const override { return code == 261; }
    int32_t Compare(const VPos& other) override;
    bool Equal(const VPos& other) override;
    void Next() override;
    void Prev() override;
    uint32_t SkipForward(uint32_t n) override;
    uint32_t SkipBack(uint32_t n) override;
    void GoFirst() override;
    void GoLast() override;
    bool SameEntry(const VPos& other) const override;
    RecordPos* AsRecordPosition() override { return this; }

    // Places the position on a record (or drops its row).
    void SetRow(const GridRow* row);
    bool StepForward();
    bool StepBack();
    bool OnSummaryRow() const { return summaryRow != nullptr; }
    GridRecordPart* RecordOwner() const;

    std::unique_ptr<GridRow> row;
    uint16_t value16 = 0;
    std::unique_ptr<GridSummaryRow> summaryRow;
    uint32_t recordIndex = 0;
    uint16_t summaryPart = 0;

private:
    GridRecordSource* Source() const;
    void RebuildSummaryRow(bool had);
    void ToEnd();
};

}  // namespace grid

// The least of the worksheet and crosstab grids the core reads: grid
// positions and their order, the temporary holders of grid sub-objects, and
// a worksheet's pane pair. The grids themselves implement these interfaces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace app {

// A position in a grid. Positions are equal when their keys are equal and
// ordered by key; LessOrEqual compares their ordinal values, which a kind
// of position may count in its own way (by default the key itself).
class VPos {
public:
    explicit VPos(int32_t key = 0) : key_(key) {}
    virtual ~VPos() = default;
    VPos(const VPos&) = default;
    VPos& operator=(const VPos&) = default;

    int32_t Key() const { return key_; }
    virtual int32_t Ordinal() const { return key_; }
    bool LessOrEqual(const VPos& other) const { return Ordinal() <= other.Ordinal(); }

    friend bool operator==(const VPos& a, const VPos& b) { return a.key_ == b.key_; }
    friend bool operator<(const VPos& a, const VPos& b) { return a.key_ < b.key_; }

private:
    int32_t key_;
};

// A part a grid builds while it works (an axis, a selection, a pane's
// cache); deleted through this base.
class GridSubObject {
public:
    virtual ~GridSubObject() = default;
};

// Holds up to N sub-objects a grid operation makes before it hands them on;
// whatever is still held when the holder is cleaned up is deleted.
template <std::size_t N>
class GridTempHolder {
public:
    GridTempHolder() = default;
    GridTempHolder(const GridTempHolder&) = delete;
    GridTempHolder& operator=(const GridTempHolder&) = delete;
    ~GridTempHolder() { CleanUp(); }

    GridSubObject*& operator[](std::size_t i) { return parts_.at(i); }
    // Gives the i-th sub-object back to the caller without deleting it.
    GridSubObject* Release(std::size_t i) {
        GridSubObject* part = parts_.at(i);
        parts_.at(i) = nullptr;
        return part;
    }
    void CleanUp() {
        for (GridSubObject*& part : parts_) {
            delete part;
            part = nullptr;
        }
    }

private:
    std::array<GridSubObject*, N> parts_{};
};
using GridHolder4 = GridTempHolder<4>;
using GridHolder2 = GridTempHolder<2>;

// A pane of a worksheet and the kind it answers.
class GridPane {
public:
    virtual ~GridPane() = default;
    virtual int PaneKind() const = 0;
};

// The pane kind GridHasPaneKind262 looks for.
inline constexpr int kGridPaneKind262 = 262;

// A worksheet as the core sees it: its pane pair (0 and 1), each null while
// the worksheet does not have it. A worksheet without panes answers none.
class GridWorksheet {
public:
    virtual ~GridWorksheet() = default;
    virtual const GridPane* PairPane(int /*which*/) const { return nullptr; }
};

// 1 when the worksheet has both panes of its pair and one of them answers
// kind 262; 0 otherwise (also for no worksheet).
int GridHasPaneKind262(const GridWorksheet* worksheet);

}  // namespace app

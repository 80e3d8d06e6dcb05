// The items a value-list drop-down holds: never the whole value list, only
// a window of about one page around what is visible, loaded forward or
// backward from the texts at its ends as the user scrolls, jumps or types.
// The list control mirrors `Items()`; the scroll bar is driven by an
// estimate of the whole list's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fields/field_list_source.h"   // FldCustomListItems

namespace views {

// Flags of a held window.
inline constexpr uint16_t kListAtStart = 0x1;     // the first value is held
inline constexpr uint16_t kListAtEnd = 0x2;       // the last value is held
inline constexpr uint16_t kListCustom = 0x4;      // a fixed list typed by the user
inline constexpr uint16_t kListEstimateFixed = 0x40;  // the length is known

// A run of values fetched from a list, in the list's order.
struct ListFetch {
    std::vector<std::string> items;
    uint32_t first = 0;   // index of items[0] in the whole list
};

// Where the values come from.
class ListItemSource {
  public:
    virtual ~ListItemSource() = default;
    // Up to n values from the first one not below `from` on (null: from
    // the first value).
    virtual ListFetch Forward(const char* from, uint32_t n) = 0;
    // Up to n values ending with the last one not above `from` (null: the
    // last value).
    virtual ListFetch Backward(const char* from, uint32_t n) = 0;
    // Whether every value has been read; how many were read.
    virtual bool Complete(uint32_t* count) = 0;
};

class ListPager {
  public:
    // Over a value list (`source`, not owned) or, when `source` is null, the
    // custom items held whole.
    ListPager(ListItemSource* source, std::vector<std::string> custom, uint32_t visibleRows);

    // The first page held; the estimate set from it.
    void Init();
    void SetVisibleRows(uint32_t rows) { visible_ = rows ? rows : 1; }

    bool FirstPage();
    bool LastPage();
    // Load n items past the last held one (dropping as many at the top), or
    // before the first held one; whether anything was loaded.
    bool LoadAfter(uint32_t n);
    bool LoadBefore(uint32_t n);
    void ReviseEstimate();

    // Scroll position 0..100 of the item shown at `top` (list index).
    int ScrollPosition(uint32_t top);
    // The whole-list index a thumb position stands for.
    uint32_t ThumbTarget(int position) const;
    // Moves the held window so that whole-list `target` is held; the list
    // index of it.
    uint32_t JumpTo(int position);

    // A text among the held items, reloading around it when it is not held
    // (type-ahead): exact (case-sensitive, whole) or prefix (case-insensitive).
    // The list index, or -1; `*found` whether the text itself was met.
    int Find(const std::string& text, bool exact, bool* found);

    // Whether the simulated scroll bar is needed.
    bool NeedsScrollBar();

    const std::vector<std::string>& Items() const { return items_; }
    uint32_t FirstIndex() const { return first_; }
    uint32_t Estimate() const { return estimate_; }
    uint16_t Flags() const { return flags_; }
    uint32_t VisibleRows() const { return visible_; }

  private:
    void SetEstimateFromSource();
    int FindHeld(const std::string& text, bool exact) const;

    ListItemSource* source_;
    std::vector<std::string> items_;
    std::vector<std::string> custom_;
    uint32_t visible_;
    uint32_t first_ = 0;
    uint32_t estimate_ = 0;
    uint16_t flags_ = 0;
};

}  // namespace views

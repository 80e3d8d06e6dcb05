// What a field list hands a view window while fields are dragged from it
// (message 1041): the dragged field ids, the pointer in the target's client
// coordinates, the list's drag image, and five words the target keeps for
// itself across the drag.
#pragma once

#include <cstdint>

namespace views {

inline constexpr unsigned kMsgFieldDrag = 1041;

// The drag's step (wparam of message 1041).
inline constexpr int kFieldDragMoved = 0;   // the pointer moved on
inline constexpr int kFieldDragOver = 1;    // may the fields drop here?
inline constexpr int kFieldDragDrop = 2;
inline constexpr int kFieldDragLeave = 3;   // the drag ended elsewhere

struct FieldDragRecord {
    const uint32_t* fields = nullptr;
    uint32_t count = 0;
    int32_t x = 0;
    int32_t y = 0;
    void* image = nullptr;   // null in a drop
    uint32_t targetWords[5] = {};
};

}  // namespace views

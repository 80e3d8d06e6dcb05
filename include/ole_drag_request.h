// The record a drop target sends with message 1039 to the window under a
// drag: the step, the pointer in screen coordinates, the key and button
// state, and the dragged data object (on entering and dropping only). The
// window's answer is the effect: 1 copy, 2 link, 3 move, anything else none.
#pragma once

#include <cstdint>

namespace views {

inline constexpr unsigned kMsgOleDrag = 1039;

inline constexpr uint32_t kOleDragEnter = 0;
inline constexpr uint32_t kOleDragOver = 1;
inline constexpr uint32_t kOleDragDrop = 2;
inline constexpr uint32_t kOleDragLeave = 3;

inline constexpr int kOleEffectCopy = 1;
inline constexpr int kOleEffectLink = 2;
inline constexpr int kOleEffectMove = 3;

struct OleDragRequest {
    uint32_t operation = kOleDragEnter;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t keys = 0;
    void* data = nullptr;
};

}  // namespace views

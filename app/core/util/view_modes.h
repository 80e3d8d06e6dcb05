// Mode bits of a view instance and the kind bits of a layout the core reads.
#pragma once

#include <cstdint>

namespace app {

// Mode word of a view instance.
inline constexpr uint32_t kModeDesign = 0x01;
inline constexpr uint32_t kModeData = 0x02;
inline constexpr uint32_t kModeFind = 0x04;
inline constexpr uint32_t kModeTabOrder = 0x08;
inline constexpr uint32_t kModeBlocked = 0x10;
inline constexpr uint32_t kModeGrid = 0x20;
inline constexpr uint32_t kModePreview = 0x40;
inline constexpr uint32_t kModeBodyFlagged = 0x80;
// Browse: data shown outside design.
inline constexpr uint32_t kModeBrowse = kModeData;
inline bool ModeIsBrowse(uint32_t mode) { return (mode & (kModeData | kModeDesign)) == kModeData; }

// Option word of a view (ViewsServices::ViewOptionWord).
inline constexpr uint32_t kOptionRulers = 0x01;
inline constexpr uint32_t kOptionGrouped = 0x08;  // summary grouping shown

// Flag word of a layout (ViewsServices::LayoutFlags).
inline constexpr uint32_t kLayoutFixedHeader = 0x0020;

// Kind word of a layout (ViewsServices::LayoutKindWord).
inline constexpr uint32_t kLayoutForm = 0x0010;
inline constexpr uint32_t kLayoutReport = 0x0020;
inline constexpr uint32_t kLayoutLabels = 0x0040;
inline constexpr uint32_t kLayoutWorksheet = 0x0800;
inline constexpr uint32_t kLayoutCrosstab = 0x1800;
// Worksheets and crosstabs (grid layouts).
inline constexpr uint32_t kLayoutGridKinds = 0x1800;
inline bool LayoutIsGrid(uint32_t kind) { return (kind & kLayoutGridKinds) != 0; }

// Views menu entries: 4701 shows the document's first view, 4799 its 99th.
inline constexpr unsigned kCmdFirstViewNumber = 4701;
inline constexpr unsigned kCmdLastViewNumber = 4799;

}  // namespace app

// The base of the grid specification and grid part objects of worksheet and
// crosstab views: the archive builds them by type code, and the grids lay
// them out and paint them through these accessors.
#pragma once

#include <cstdint>

#include "archive.h"

namespace app {
struct ObjSlotData;
struct RecPosBufferData;
}  // namespace app

// Lengths longer than this are cut to it while a view shows its grid layout.
inline constexpr uint32_t kGridLayoutMaxLength = 15000;

class GridPartBase : public AArchivable {
public:
    // The length in twips; outside print preview rounded to whole screen
    // pixels (half a pixel up), and at most kGridLayoutMaxLength while the
    // current view is in grid-layout mode.
    virtual uint32_t GridPartPixelLength() const;
    virtual uint16_t GridPartKindWord(int /*unused*/) const { return kind; }
    // The row kept by the field-bearing object the part belongs to; null
    // without one.
    virtual app::RecPosBufferData* GridPartRecordPos() const;
    // The attached block; without one, the block that begins 4 bytes into
    // `parent` (null when there is no parent either).
    virtual void* GridPartBlockOrParent(void* parent, int /*unused*/) const;
    virtual void* GridPartBlock() const { return block; }

    uint16_t kind = 0;
    void* block = nullptr;           // not owned
    uint32_t lengthTwips = 0;
    app::ObjSlotData* owner = nullptr;  // the field-bearing object, not owned
};

// The current state as the availability and check-state tables read it:
// the active child's view made current, its view instance, layout and
// document, and the mode, kind and option tests of those records.
#pragma once

#include <cstdint>

#include "view_modes.h"

struct DocumentRecord;

namespace app {

struct CommandContext {
    bool view = false;             // a current view
    const void* instance = nullptr;
    const void* layout = nullptr;
    DocumentRecord* document = nullptr;
    uint32_t mode = 0;             // 0 without the records
    uint32_t kind = 0;             // 0 without the records
    uint32_t options = 0;          // 0 without a view instance

    // Both records present.
    bool Records() const { return instance && layout; }
    bool Mode(uint32_t bits) const { return Records() && (mode & bits); }
    bool Design() const { return Mode(kModeDesign); }
    bool Browse() const { return Records() && ModeIsBrowse(mode); }
    bool Find() const { return Mode(kModeFind); }
    bool Preview() const { return Mode(kModePreview); }
    bool Blocked() const { return Mode(kModeBlocked); }
    bool Grid() const { return Mode(kModeGrid); }
    bool TabDesign() const { return Records() && (mode & (kModeDesign | kModeTabOrder)) == (kModeDesign | kModeTabOrder); }
    // The kind proper (masked with 0xD970) and the kind tests.
    uint32_t KindProper() const { return kind & 0xD970; }
    bool Kind(uint32_t bits) const { return Records() && (kind & bits); }
    bool Worksheet() const { return Records() && ((kind >> 11) & 3) == 1; }
    bool Crosstab() const { return Records() && ((kind >> 11) & 3) == 3; }
    bool Option(uint32_t bits) const { return instance && (options & bits); }
    bool CrosstabGridOption() const { return Option(0x0040); }
    bool DocFlag(uint32_t bits) const;
    bool Embedded() const { return DocFlag(0x1000); }
    bool InPlace() const;
    bool DesignWritable() const;
};

// Worksheets and crosstabs: the grid layouts.
inline bool GridKind(const CommandContext& c) { return c.Worksheet() || c.Crosstab(); }

// Makes the active MDI child's view current when it has one and reads the
// current context.
CommandContext MakeCommandContext();

// The answer of the availability table for a listed id; false when the
// table does not list it (the default rule applies).
bool AvailabilityRow(uint32_t id, const CommandContext& c, int* answer);

}  // namespace app

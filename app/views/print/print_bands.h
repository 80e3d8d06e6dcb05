// Which summary bands of a list layout's body print with a record: a
// leading band when the record starts a group, a trailing band (flag 0x40)
// when it ends one. Groups run over a break field's value (flag 0x2), the
// whole found set (0x4), or every N records (0x1, N the break value). A
// shown band with flag 0x10 starts its record on a new page (leading) or
// ends the page after it (trailing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/view_records.h"

namespace views {

inline constexpr uint16_t kBandEveryN = 0x1;
inline constexpr uint16_t kBandNewPage = 0x10;
inline constexpr uint16_t kBandGroupKinds = 0x7;

// One record as the bands see it: its 0-based place in the found set,
// whether it is the last, and the text of each band's break field (empty
// for bands without one), band by band.
struct BandRecordKeys {
    int32_t ordinal = 0;
    bool last = false;
    std::vector<std::string> keys;
};

// What the shown bands ask of a record.
struct BandChoice {
    uint32_t mask = 0;           // bit i: band i shows with the record
    bool groupStart = false;     // a leading band shows
    bool newPageBefore = false;
    bool breakAfter = false;
};

// The bands of a panel shown with `current`, given the records before and
// after it (null at either end of the found set).
BandChoice PrintBandsFor(const PartRecord& panel, const BandRecordKeys* previous, const BandRecordKeys& current,
                         const BandRecordKeys* next);

// The printed height of one record of a panel with the bands of `mask`:
// the body (`bodyHeight`, its designed height when nothing slides) and the
// shown horizontal bands (`bandHeights[i]`, or the designed size when the
// list is shorter).
int32_t PrintRecordHeight(const PartRecord& panel, uint32_t mask, int32_t bodyHeight,
                          const std::vector<int32_t>& bandHeights = {});

// Whether a band runs across the panel (a row above or below the body).
inline bool BandIsHorizontal(const BandEntry& band) { return (band.flags & (kBandTop | kBandBottom)) != 0; }
// Whether a band comes after its group (a trailing summary).
inline bool BandIsTrailing(const BandEntry& band) { return (band.flags & kBandMadeTrailing) != 0; }

}  // namespace views

/*
 * Decides which summary bands show with a record and how tall it then prints. Each band is tested
 * for a group boundary against the neighbouring records, and those that pass set mask bits and
 * page-break flags. The height sum reads the same mask, so both loops must number bands alike.
 */
#include "print_bands.h"

#include <algorithm>

namespace views {

namespace {

const std::string& KeyOf(const BandRecordKeys& r, int band) {
    static const std::string none;
    return band < static_cast<int>(r.keys.size()) ? r.keys[band] : none;
}

// Whether the record starts (leading) or ends (trailing) a group of the band.
bool AtBoundary(const BandEntry& band, int index, const BandRecordKeys* previous, const BandRecordKeys& current,
                const BandRecordKeys* next) {
    const bool trailing = BandIsTrailing(band);
    const BandRecordKeys* neighbour = trailing ? next : previous;
    // Also true without a neighbour, so the break-field case stops before it dereferences a null
    // pointer.
    const bool atEnd = trailing ? (current.last || !next) : (current.ordinal == 0 || !previous);
    switch (band.flags & kBandGroupKinds) {
        case kBandBreakField:
            return atEnd || KeyOf(*neighbour, index) != KeyOf(current, index);
        case kBandGrandSummary:
            return atEnd;
        case kBandEveryN: {
            // A break value of 0 counts as 1, which keeps the modulo from dividing by zero. With
            // 3, leading bands show at ordinals 0, 3 and 6, trailing ones at 2, 5 and the last
            // record.
            const int32_t n = static_cast<int32_t>(std::max<uint32_t>(1, std::min<uint32_t>(band.breakValue, 0x7FFFFFFF)));
            return trailing ? (atEnd || current.ordinal % n == n - 1) : current.ordinal % n == 0;
        }
        // Combined group kinds, such as 0x3, match no case and never show.
        default:
            return false;
    }
}

}  // namespace

BandChoice PrintBandsFor(const PartRecord& panel, const BandRecordKeys* previous, const BandRecordKeys& current,
                         const BandRecordKeys* next) {
    BandChoice choice;
    const int count = std::min<int>(panel.bandCount, kMaxBands);
    for (int i = 0; i < count; ++i) {
        const BandEntry& band = panel.bands[i];
        if (!AtBoundary(band, i, previous, current, next)) continue;
        choice.mask |= 1u << i;
        if (BandIsTrailing(band)) {
            if (band.flags & kBandNewPage) choice.breakAfter = true;
        } else {
            choice.groupStart = true;
            if (band.flags & kBandNewPage) choice.newPageBefore = true;
        }
    }
    return choice;
}

int32_t PrintRecordHeight(const PartRecord& panel, uint32_t mask, int32_t bodyHeight,
                          const std::vector<int32_t>& bandHeights) {
    int32_t height = std::max<int32_t>(0, bodyHeight);
    const int count = std::min<int>(panel.bandCount, kMaxBands);
    for (int i = 0; i < count; ++i) {
        const BandEntry& band = panel.bands[i];
        if (!BandIsHorizontal(band) || !(mask & (1u << i))) continue;
        height += i < static_cast<int>(bandHeights.size()) ? bandHeights[i] : band.size;
    }
    return height;
}

}  // namespace views

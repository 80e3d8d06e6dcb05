// Taking a deleted main record out of a found set, so that the rows never
// step onto it and the set's counts drop with it.
#pragma once

#include <cstdint>

#include "found_set.h"

namespace app {
struct RecPosBufferData;
}

namespace foundsets {

using Row = app::RecPosBufferData;

// Removes the image of the row's main record from the main table's sort
// file (looked up by its record key, from the row's position backwards,
// then forwards, since earlier removals close the set up). The links of
// the tables joined to the main table follow (links to the record become
// 0), the set's record count drops by one (unless not counted), the
// record tree's positions follow and the row's position moves to the
// record before, so that the next step reaches the record that followed.
// 0 when removed, 1 when the set does not list it, else a sort status.
int FoundSetRemoveMain(Row* row, FoundSet* set);

// While one is alive, deletes leave the found set alone: for callers that
// delete many records and run the find again afterwards.
class FoundSetKeepDeleted {
public:
    FoundSetKeepDeleted();
    ~FoundSetKeepDeleted();
    FoundSetKeepDeleted(const FoundSetKeepDeleted&) = delete;
    FoundSetKeepDeleted& operator=(const FoundSetKeepDeleted&) = delete;
    static bool Active();
};

}  // namespace foundsets

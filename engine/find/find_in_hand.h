// The found record a run holds while the caller's record callback runs:
// FndFoundRecord hands it to the callback so that the caller need not read
// the record again by its id.
#pragma once

#include "qengine_find.h"

namespace qengine::find {

// Marks `record` (every field converted, its id at `recordId`) as the
// record in hand for the life of the holder; holders nest.
class RecordInHand {
public:
    RecordInHand(const void* recordId, const RecordBuffer* record);
    ~RecordInHand();
    RecordInHand(const RecordInHand&) = delete;
    RecordInHand& operator=(const RecordInHand&) = delete;

private:
    const void* outerId_;
    const RecordBuffer* outerRecord_;
};

}  // namespace qengine::find

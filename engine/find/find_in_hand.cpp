#include "find/find_in_hand.h"

namespace qengine::find {
namespace {

struct InHand {
    const void* id = nullptr;
    const RecordBuffer* record = nullptr;
};

thread_local InHand g_inHand;

}  // namespace

RecordInHand::RecordInHand(const void* recordId, const RecordBuffer* record)
    : outerId_(g_inHand.id), outerRecord_(g_inHand.record) {
    g_inHand = {recordId, record};
}

RecordInHand::~RecordInHand() { g_inHand = {outerId_, outerRecord_}; }

}  // namespace qengine::find

VLMR_EXPORT const RecordBuffer* FndFoundRecord(const void* recordId) {
    using qengine::find::g_inHand;
    return recordId && recordId == g_inHand.id ? g_inHand.record : nullptr;
}

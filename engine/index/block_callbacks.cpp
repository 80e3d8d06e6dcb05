// Default block callbacks: units taken from and given back to the two free
// run lists of the state's file, or from and to the file's end.
#include "index/index_internal.h"
#include "platform/vlmrsup.h"

namespace qengine {
namespace {

constexpr uint32_t kFreeRunMarker = 0xFFFFFFFFu;
constexpr uint32_t kFreeRunHeaderSize = 12;

// Blocks are counted in node sizes, so a leaf spans several. With a leaf size of 4096 and a node
// size of 1024 one leaf unit is 4 blocks.
uint32_t BlocksPerUnit(const IndexState* s, int kind) {
    return kind == kIndexKindNode ? 1 : s->file->leafSize / s->file->nodeSize;
}

// Returns a reference, so callers move the list head by assigning to it.
uint32_t& ListHead(IndexState* s, int kind) {
    return kind == kIndexKindNode ? s->file->freeNodeHead : s->file->freeLeafHead;
}

uint64_t ByteOffset(const IndexState* s, uint32_t block) {
    return static_cast<uint64_t>(block) * s->file->nodeSize;
}

bool ServedByDefaults(const IndexState* s) {
    if (s->ownerEntry == -1) return true;
    VlmrSupInternalError();
    return false;
}

}  // namespace
}  // namespace qengine

using namespace qengine;

VLMR_EXPORT int IndexAllocBlock(IndexState* state, uint32_t* block, int kind) {
    if (!state) return kIndexNoState;
    if (!ServedByDefaults(state)) return kIndexNoState;
    uint32_t& head = ListHead(state, kind);
    const uint32_t unit = BlocksPerUnit(state, kind);
    if (head != kIndexNoBlock) {
        uint8_t header[kFreeRunHeaderSize];
        if (!ReadBytesAt(state, ByteOffset(state, head), header, kFreeRunHeaderSize)) return kIndexFreeRunRead;
        // A head block without the marker is not taken as a free run: the list stays as it is and
        // the unit comes from the file's end.
        if (Get32(header) == kFreeRunMarker) {
            const uint32_t length = Get32(header + 8);
            // The run's last unit is its header block itself, so the head moves on to the next
            // run.
            if (length <= 1) {
                *block = head;
                head = Get32(header + 4);
                return 0;
            }
            *block = head + (length - 1) * unit;
            // The unit came off the run's far end, so the header stays where it is and only its
            // length changes. Head 40, length 3 and unit 4 give out block 48 and leave length 2.
            Put32(header + 8, length - 1);
            if (!WriteBytesAt(state, ByteOffset(state, head), header, kFreeRunHeaderSize)) return kIndexFreeRunWrite;
            return 0;
        }
    }
    *block = state->file->blockCount;
    state->file->blockCount += unit;
    return 0;
}

VLMR_EXPORT int IndexFreeBlocks(IndexState* state, uint32_t first, uint32_t count, int kind) {
    if (!state) return kIndexNoState;
    if (!ServedByDefaults(state)) return kIndexNoState;
    const uint32_t blocks = count * BlocksPerUnit(state, kind);
    // A run that reaches the file's end needs no header; the block count just drops to its start.
    if (first + blocks >= state->file->blockCount) {
        state->file->blockCount = first;
        return 0;
    }
    uint32_t& head = ListHead(state, kind);
    uint8_t header[kFreeRunHeaderSize];
    Put32(header, kFreeRunMarker);
    Put32(header + 4, head);
    Put32(header + 8, count);
    // The header, which links to the old head, is written before the head moves, so a failed write
    // leaves the list as it was.
    if (!WriteBytesAt(state, ByteOffset(state, first), header, kFreeRunHeaderSize)) return kIndexFreeRunWrite;
    head = first;
    return 0;
}

VLMR_EXPORT int IndexRootChanged(IndexState*) { return 0; }

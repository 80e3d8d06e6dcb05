// A structural check of an index's B-tree before the B-tree operations are
// let loose on it: every node and leaf read once, every count, offset, key
// length and link kept inside its block. A file damaged by a crash or by
// another program is then dropped and rebuilt instead of being trusted.
#include <cstring>
#include <set>

#include "byte_order.h"
#include "own_index.h"

namespace lqdbf {
namespace {

// Bounds the recursion of Node. The root is depth 0, so depth 40 is still accepted and 41 fails.
constexpr uint32_t kMaxDepth = 40;


// One walk over one index: Node descends from the root and checks the leaves below it, then Chain
// follows the leaves' links from the leftmost one.
struct TreeCheck {
    TableIndexes& ti;
    const OwnIndex& s;
    // A node met twice fails the check, which stops cycles. A leaf met twice passes, because Chain
    // comes back to the leaves the descent has already read.
    std::set<uint32_t> nodes, leaves;
    uint32_t firstLeaf = kIdxNone;

    // The sum is made in 64 bits, as a damaged block number near the 32-bit limit would otherwise
    // wrap round and seem to lie inside the file.
    bool InFile(uint32_t block, uint32_t blocks) const {
        return block >= ti.header.firstNode && static_cast<uint64_t>(block) + blocks <= ti.desc.blockCount;
    }
    // Block numbers count in units of nodeSize for leaves too; a leaf spans several of them when
    // leafSize is larger.
    bool Read(uint32_t block, std::vector<uint8_t>& buffer) const {
        return IdxReadAt(ti.table->indexFile, static_cast<uint64_t>(block) * ti.desc.nodeSize, buffer.data(),
                         static_cast<uint32_t>(buffer.size()));
    }
    bool TextKeys() const { return s.bt.keyType == kIndexKeyText; }
    // Text keys may be stored shorter than the index's key length, other keys may not.
    bool KeyLengthOk(uint32_t length) const {
        return length >= 1 && length <= s.bt.keyLength && (TextKeys() || length == s.bt.keyLength);
    }
    // Text keys are compared as NUL-terminated strings: a non-blank one must
    // end inside its bytes.
    bool KeyOk(const uint8_t* key, uint32_t length) const {
        if (!KeyLengthOk(length)) return false;
        if (!TextKeys() || (key[0] & 0x80)) return true;
        return std::memchr(key + 1, 0, length - 1) != nullptr;
    }

    bool Leaf(uint32_t block) {
        const uint32_t perLeaf = ti.desc.leafSize / ti.desc.nodeSize;
        if (!InFile(block, perLeaf)) return false;
        // The block is noted before it is read, so a later visit costs nothing; a failed leaf ends
        // the whole check anyway.
        if (!leaves.insert(block).second) return true;
        std::vector<uint8_t> leaf(ti.desc.leafSize);
        if (!Read(block, leaf)) return false;
        const uint32_t groups = bytes::Get16(leaf.data()), L = ti.desc.leafSize, D = s.bt.dataLength;
        // A leaf starts with 12 bytes of head and 4 bytes per group (count, offset). The groups'
        // keys and data fill the block from its end downwards.
        if (12 + 4ull * groups > L) return false;
        uint32_t end = L;
        for (uint32_t g = 0; g < groups; ++g) {
            const uint32_t count = bytes::Get16(leaf.data() + 12 + 4 * g), offset = bytes::Get16(leaf.data() + 14 + 4 * g);
            if (offset < 12 + 4 * groups || offset >= end) return false;
            const uint64_t size = end - offset, data = static_cast<uint64_t>(count) * D;
            // What the data does not use is the key, and it must have at least one byte. With a
            // leaf of 1024 bytes, data length 4 and a first group of count 3 at offset 1000, size
            // is 24, data 12 and the key 12 bytes; the next group must then start below 1000.
            if (size <= data || !KeyOk(leaf.data() + offset, static_cast<uint32_t>(size - data))) return false;
            end = offset;
        }
        for (uint32_t link : {bytes::Get32(leaf.data() + 4), bytes::Get32(leaf.data() + 8)})
            if (link != kIdxNone && !InFile(link, perLeaf)) return false;
        return true;
    }

    bool Node(uint32_t block, uint32_t depth, bool first) {
        if (depth > kMaxDepth || !InFile(block, 1) || !nodes.insert(block).second) return false;
        std::vector<uint8_t> node(ti.desc.nodeSize);
        if (!Read(block, node)) return false;
        const uint32_t count = bytes::Get16(node.data()), leavesBelow = bytes::Get16(node.data() + 2), N = ti.desc.nodeSize;
        // A text entry is a 2-byte key offset and a 4-byte child block; other entries hold the key
        // itself before the child.
        const uint32_t stride = TextKeys() ? 6 : s.bt.keyLength + 4;
        if (count == 0 || leavesBelow > 1 || 4 + static_cast<uint64_t>(count) * stride > N) return false;
        std::vector<uint32_t> children;
        uint32_t end = N;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = node.data() + 4 + i * stride;
            if (TextKeys()) {
                const uint32_t offset = bytes::Get16(e);
                if (offset < 4 + 6 * count || offset >= end || !KeyOk(node.data() + offset, end - offset)) return false;
                end = offset;
                children.push_back(bytes::Get32(e + 2));
            } else {
                children.push_back(bytes::Get32(e + s.bt.keyLength));
            }
        }
        for (size_t i = 0; i < children.size(); ++i) {
            // Stays true only along the first child of each level, so firstLeaf is set once, to
            // the start of the chain.
            const bool leftmost = first && i == 0;
            if (leavesBelow) {
                if (!Leaf(children[i])) return false;
                if (leftmost) firstLeaf = children[i];
            } else if (!Node(children[i], depth + 1, leftmost)) {
                return false;
            }
        }
        return true;
    }

    // The chain of leaves, continuations included, ends and stays valid.
    bool Chain() {
        uint32_t seen = 0;
        for (uint32_t leaf = firstLeaf; leaf != kIdxNone; ++seen) {
            // Leaf passes known blocks, so only this counter ends a chain that runs in a circle.
            if (seen > ti.desc.blockCount || !Leaf(leaf)) return false;
            uint8_t head[12];
            if (!IdxReadAt(ti.table->indexFile, static_cast<uint64_t>(leaf) * ti.desc.nodeSize, head, 12)) return false;
            leaf = bytes::Get32(head + 8);
        }
        return true;
    }
};

}  // namespace

// A root of -1 is an empty tree with nothing to read. Chain must come after Node, which finds
// firstLeaf.
bool IndexTreeIsSound(TableIndexes& ti, const OwnIndex& s) {
    if (s.bt.rootBlock == -1) return true;
    if (s.bt.keyLength == 0 || s.bt.dataLength != 4) return false;
    TreeCheck check{ti, s, {}, {}};
    return check.Node(static_cast<uint32_t>(s.bt.rootBlock), 0, true) && check.Chain();
}

}  // namespace lqdbf

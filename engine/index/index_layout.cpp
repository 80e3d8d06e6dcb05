/*
 * Translates index blocks between their stored bytes and images whose groups and entries can be
 * changed freely. A caller decodes a block, edits the image, checks that it still fits and encodes
 * it into an output buffer. In leaves and text nodes a directory follows the head while keys and
 * data are packed down from the block's end, so a length follows from the neighbouring offset. The
 * order of groups and entries is therefore part of the format. No state is kept between calls.
 */
#include "index/index_layout.h"

#include <algorithm>
#include <cstring>

namespace qengine {

LeafImage DecodeLeaf(const LeafView& v) {
    LeafImage leaf;
    leaf.flags = v.Flags();
    leaf.prev = v.Prev();
    leaf.next = v.Next();
    const uint32_t g = v.Count();
    leaf.groups.resize(g);
    for (uint32_t i = 0; i < g; ++i) {
        LeafGroup& group = leaf.groups[i];
        group.count = v.PartCount(i);
        const uint8_t* key = v.Key(i);
        // The key comes first and the data parts follow it. No key length is stored: a group of 30
        // bytes with 2 parts of 8 has a key of 14.
        const uint32_t k = v.KeyLength(i);
        group.key.assign(key, key + k);
        group.data.assign(key + k, key + v.GroupSize(i));
    }
    return leaf;
}

// The image must already fit, because no bound is checked while groups are packed down towards the
// directory.
void EncodeLeaf(const LeafImage& leaf, uint32_t leafSize, uint32_t, uint8_t* out) {
    std::memset(out, 0, leafSize);
    Put16(out, static_cast<uint32_t>(leaf.groups.size()));
    Put16(out + 2, leaf.flags);
    Put32(out + 4, leaf.prev);
    Put32(out + 8, leaf.next);
    uint32_t end = leafSize;
    for (size_t i = 0; i < leaf.groups.size(); ++i) {
        const LeafGroup& group = leaf.groups[i];
        // With a leaf size of 4096, groups of 30 and 20 bytes start at 4066 and 4046. The second
        // one's end is read back as the first one's offset, so no gap may be left between them.
        const uint32_t offset = end - static_cast<uint32_t>(group.key.size() + group.data.size());
        std::memcpy(out + offset, group.key.data(), group.key.size());
        if (!group.data.empty()) std::memcpy(out + offset + group.key.size(), group.data.data(), group.data.size());
        uint8_t* dir = out + kLeafHead + kLeafDirEntry * i;
        Put16(dir, group.count);
        Put16(dir + 2, offset);
        end = offset;
    }
}

uint32_t LeafUsedBytes(const LeafImage& leaf) {
    uint32_t used = 0;
    for (const LeafGroup& g : leaf.groups) used += static_cast<uint32_t>(g.key.size() + g.data.size()) + kLeafDirEntry;
    return used;
}

// The used bytes leave out the leaf's head, so it is added here.
bool LeafFits(const LeafImage& leaf, uint32_t leafSize) { return LeafUsedBytes(leaf) + kLeafHead <= leafSize; }

NodeImage DecodeNode(const NodeView& v) {
    NodeImage node;
    node.level = v.Level();
    const uint32_t c = v.Count();
    node.entries.resize(c);
    for (uint32_t i = 0; i < c; ++i) {
        const uint8_t* key = v.Key(i);
        node.entries[i].key.assign(key, key + v.KeyBytes(i));
        node.entries[i].child = v.Child(i);
    }
    return node;
}

void EncodeNode(const NodeImage& node, uint32_t nodeSize, uint32_t keyLength, bool textKeys, uint8_t* out) {
    std::memset(out, 0, nodeSize);
    Put16(out, static_cast<uint32_t>(node.entries.size()));
    Put16(out + 2, node.level);
    uint32_t end = nodeSize;
    for (size_t i = 0; i < node.entries.size(); ++i) {
        const NodeEntry& e = node.entries[i];
        if (textKeys) {
            const uint32_t offset = end - static_cast<uint32_t>(e.key.size());
            std::memcpy(out + offset, e.key.data(), e.key.size());
            uint8_t* dir = out + kNodeHead + kTextNodeDirEntry * i;
            Put16(dir, offset);
            Put32(dir + 2, e.child);
            end = offset;
        } else {
            uint8_t* entry = out + kNodeHead + i * (keyLength + 4);
            // A shorter key keeps the zeros set above as its padding; a longer one is cut to the
            // fixed length.
            std::memcpy(entry, e.key.data(), std::min<size_t>(e.key.size(), keyLength));
            Put32(entry + keyLength, e.child);
        }
    }
}

uint32_t NodeEntryBytes(const NodeEntry& e, uint32_t keyLength, bool textKeys) {
    return textKeys ? static_cast<uint32_t>(e.key.size()) + kTextNodeDirEntry : keyLength + 4;
}

bool NodeFits(const NodeImage& node, uint32_t nodeSize, uint32_t keyLength, bool textKeys) {
    uint32_t used = kNodeHead;
    for (const NodeEntry& e : node.entries) used += NodeEntryBytes(e, keyLength, textKeys);
    // The last entry had to find its size plus 6 spare bytes when it was added.
    return used + 6 <= nodeSize;
}

}  // namespace qengine

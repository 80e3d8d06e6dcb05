// Node and leaf images of an index file: views that read a block in place,
// and decoded forms that the update operations change and encode again.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_order.h"
#include "qengine_index.h"

namespace qengine {

using bytes::Get16;
using bytes::Get32;
using bytes::Put16;
using bytes::Put32;

constexpr uint32_t kNodeHead = 4;
constexpr uint32_t kLeafHead = 12;
constexpr uint32_t kLeafDirEntry = 4;
constexpr uint32_t kTextNodeDirEntry = 6;

// A leaf block read in place.
struct LeafView {
    const uint8_t* p;
    uint32_t leafSize;
    uint32_t dataLength;

    uint32_t Count() const { return Get16(p); }
    uint16_t Flags() const { return Get16(p + 2); }
    uint32_t Prev() const { return Get32(p + 4); }
    uint32_t Next() const { return Get32(p + 8); }
    uint32_t PartCount(uint32_t g) const { return Get16(p + kLeafHead + kLeafDirEntry * g); }
    uint32_t Offset(uint32_t g) const { return Get16(p + kLeafHead + kLeafDirEntry * g + 2); }
    uint32_t End(uint32_t g) const { return g == 0 ? leafSize : Offset(g - 1); }
    uint32_t GroupSize(uint32_t g) const { return End(g) - Offset(g); }
    uint32_t KeyLength(uint32_t g) const { return GroupSize(g) - PartCount(g) * dataLength; }
    const uint8_t* Key(uint32_t g) const { return p + Offset(g); }
    const uint8_t* Data(uint32_t g, uint32_t i) const { return p + Offset(g) + KeyLength(g) + i * dataLength; }
};

// An inner node read in place; text keys are packed from the end, other keys
// stand in fixed entries.
struct NodeView {
    const uint8_t* p;
    uint32_t nodeSize;
    uint32_t keyLength;
    bool textKeys;

    uint32_t Count() const { return Get16(p); }
    uint16_t Level() const { return Get16(p + 2); }
    const uint8_t* Key(uint32_t i) const {
        return textKeys ? p + Get16(p + kNodeHead + kTextNodeDirEntry * i) : p + kNodeHead + i * (keyLength + 4);
    }
    uint32_t KeyBytes(uint32_t i) const {
        if (!textKeys) return keyLength;
        const uint32_t end = i == 0 ? nodeSize : Get16(p + kNodeHead + kTextNodeDirEntry * (i - 1));
        return end - Get16(p + kNodeHead + kTextNodeDirEntry * i);
    }
    uint32_t Child(uint32_t i) const {
        return textKeys ? Get32(p + kNodeHead + kTextNodeDirEntry * i + 2) : Get32(p + kNodeHead + i * (keyLength + 4) + keyLength);
    }
};

struct LeafGroup {
    std::vector<uint8_t> key;
    std::vector<uint8_t> data;  // count x data length
    uint32_t count = 0;
};

struct LeafImage {
    uint16_t flags = 0;
    uint32_t prev = kIndexNoBlock;
    uint32_t next = kIndexNoBlock;
    std::vector<LeafGroup> groups;
};

struct NodeEntry {
    std::vector<uint8_t> key;
    uint32_t child = kIndexNoBlock;
};

struct NodeImage {
    uint16_t level = 0;
    std::vector<NodeEntry> entries;
};

LeafImage DecodeLeaf(const LeafView& v);
void EncodeLeaf(const LeafImage& leaf, uint32_t leafSize, uint32_t dataLength, uint8_t* out);
// Bytes a leaf's groups take with their directory entries.
uint32_t LeafUsedBytes(const LeafImage& leaf);
bool LeafFits(const LeafImage& leaf, uint32_t leafSize);

NodeImage DecodeNode(const NodeView& v);
void EncodeNode(const NodeImage& node, uint32_t nodeSize, uint32_t keyLength, bool textKeys, uint8_t* out);
uint32_t NodeEntryBytes(const NodeEntry& e, uint32_t keyLength, bool textKeys);
// An entry set fits while it leaves the 6 spare bytes that an addition needs.
bool NodeFits(const NodeImage& node, uint32_t nodeSize, uint32_t keyLength, bool textKeys);

}  // namespace qengine

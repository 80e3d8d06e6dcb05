/*
 * Turns a compound file into a tree of storage and stream elements without loading stream
 * contents. The reader checks the header, loads the FAT, then follows chains through it for the
 * directory, the mini FAT and the root's mini container, and last walks the directory entries into
 * elements. The order matters because later steps use the tables that earlier ones filled. Streams
 * get extents, which are positions in the medium. Two shared bitmaps record the sectors already
 * claimed, so that loops and crossed chains are refused as corruption.
 */
#include "cfb_reader.h"

#include <algorithm>
#include <new>

#include "cfb_format.h"

namespace platform::cfb {
namespace {

// The do/while makes the macro a single statement, so it can be the body of an unbraced `for`.
#define RETURN_IF_FAILED(expr)          \
    do {                                \
        HRESULT hr_ = (expr);           \
        if (FAILED(hr_)) return hr_;    \
    } while (0)

// Depth counts from the root at 0, so storages at depth 256 are accepted and those at 257 refused.
constexpr uint32_t kMaxNesting = 256;

struct Geometry {
    uint32_t sectorSize = 0;
    uint64_t mediumSize = 0;
    uint32_t sectorCount = 0;  // sectors that start inside the medium
    uint32_t miniCutoff = kMiniStreamCutoff;

    // Sector 0 follows the header, which takes up one full sector: with 512-byte sectors, sector 2
    // starts at 1536, and with 4096-byte ones at 12288.
    uint64_t SectorOffset(uint32_t sector) const { return (static_cast<uint64_t>(sector) + 1) * sectorSize; }
};

// Appends a piece of a stream, merging it with the previous one when both
// are contiguous in the medium.
void AppendExtent(std::vector<Extent>& extents, uint64_t streamOffset, uint64_t mediumOffset, uint64_t length) {
    if (!extents.empty()) {
        Extent& last = extents.back();
        // Both offsets must continue the last extent: {0, 1024, 512} followed by stream offset 512
        // at 1536 becomes {0, 1024, 1024}.
        if (last.mediumOffset + last.length == mediumOffset && last.streamOffset + last.length == streamOffset) {
            last.length += length;
            return;
        }
    }
    extents.push_back({streamOffset, mediumOffset, length});
}

class TreeReader {
public:
    explicit TreeReader(ByteStore& store) : store_(store) {}
    HRESULT Read(ElementPtr* root);

private:
    HRESULT ReadHeader();
    HRESULT ReadFatSectorList(std::vector<uint32_t>& fatSectors);
    HRESULT ReadFat();
    // Follows a chain from `start`; with `wanted` > 0 stops after that many
    // sectors and fails when the chain is shorter. A sector met twice, in this
    // chain or an earlier one (`used`), means a loop or crossed chains.
    HRESULT Chain(const std::vector<uint32_t>& table, uint32_t limit, uint32_t start, uint64_t wanted,
                  std::vector<bool>& used, std::vector<uint32_t>& out) const;
    HRESULT ReadChainBytes(uint32_t start, std::vector<uint8_t>& out);
    HRESULT ReadMiniFat();
    HRESULT MapMiniContainer();
    HRESULT StreamExtents(uint32_t start, uint64_t size, std::vector<Extent>& out);
    HRESULT BuildTree(ElementPtr* root);
    HRESULT MakeElement(uint32_t id, ElementPtr* element);
    const uint8_t* Entry(uint32_t id) const { return dir_.data() + static_cast<size_t>(id) * kDirEntrySize; }
    uint32_t EntryCount() const { return static_cast<uint32_t>(dir_.size() / kDirEntrySize); }

    ByteStore& store_;
    uint8_t header_[kHeaderSize]{};
    Geometry geo_;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint8_t> dir_;
    std::vector<Extent> miniContainer_;
    // Shared by the FAT chains for the whole read; mini sectors have numbers of their own and so a
    // separate bitmap.
    std::vector<bool> usedSectors_;
    std::vector<bool> usedMiniSectors_;
    uint64_t miniContainerSize_ = 0;
};

HRESULT TreeReader::ReadHeader() {
    RETURN_IF_FAILED(store_.Size(&geo_.mediumSize));
    // A medium that is too short or lacks the signature is not a compound file, which gets a
    // different code from a damaged one.
    if (geo_.mediumSize < kHeaderSize) return STG_E_FILEALREADYEXISTS;
    RETURN_IF_FAILED(ReadExact(store_, 0, header_, kHeaderSize));
    if (std::memcmp(header_, kSignature, sizeof kSignature) != 0) return STG_E_FILEALREADYEXISTS;
    uint16_t major = Get16(header_ + hdr::kMajorVersion);
    uint16_t shift = Get16(header_ + hdr::kSectorShift);
    if (Get16(header_ + hdr::kByteOrder) != 0xFFFE) return STG_E_INVALIDHEADER;
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return STG_E_INVALIDHEADER;
    if (Get16(header_ + hdr::kMiniSectorShift) != 6) return STG_E_INVALIDHEADER;
    geo_.sectorSize = 1u << shift;
    // Rounds up so that a last sector cut short still counts: 1300 bytes with 512-byte sectors
    // give (1300 - 512 + 511) / 512 = 2.
    uint64_t sectors = geo_.mediumSize > geo_.sectorSize
                           ? (geo_.mediumSize - geo_.sectorSize + geo_.sectorSize - 1) / geo_.sectorSize
                           : 0;
    geo_.sectorCount = static_cast<uint32_t>(std::min<uint64_t>(sectors, kMaxRegSect));
    geo_.miniCutoff = Get32(header_ + hdr::kMiniCutoff);
    if (geo_.miniCutoff != kMiniStreamCutoff) return STG_E_INVALIDHEADER;
    return S_OK;
}

HRESULT TreeReader::ReadFatSectorList(std::vector<uint32_t>& fatSectors) {
    uint32_t fatCount = Get32(header_ + hdr::kNumFatSectors);
    // A count larger than the file could hold is refused before it sizes the FAT.
    if (fatCount > geo_.sectorCount) return STG_E_DOCFILECORRUPT;
    // The first 109 FAT sector numbers are in the header; with that many or fewer, the loop over
    // DIFAT sectors does not run and its start field is not checked.
    for (uint32_t i = 0; i < kHeaderDifatCount && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(Get32(header_ + hdr::kDifat + 4 * i));

    // The last 32-bit slot of a DIFAT sector links to the next one, which leaves 127 of 128 slots
    // in a 512-byte sector.
    const uint32_t perSector = geo_.sectorSize / 4 - 1;
    std::vector<uint8_t> sector(geo_.sectorSize);
    uint32_t next = Get32(header_ + hdr::kFirstDifatSector);
    for (uint32_t steps = 0; fatSectors.size() < fatCount; ++steps) {
        if (next >= geo_.sectorCount || steps >= geo_.sectorCount) return STG_E_DOCFILECORRUPT;
        RETURN_IF_FAILED(ReadExact(store_, geo_.SectorOffset(next), sector.data(), sector.size()));
        for (uint32_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(Get32(sector.data() + 4 * i));
        next = Get32(sector.data() + 4 * perSector);
    }
    for (uint32_t s : fatSectors)
        if (s >= geo_.sectorCount) return STG_E_DOCFILECORRUPT;
    return S_OK;
}

HRESULT TreeReader::ReadFat() {
    std::vector<uint32_t> fatSectors;
    RETURN_IF_FAILED(ReadFatSectorList(fatSectors));
    const uint32_t perSector = geo_.sectorSize / 4;
    // Entry n holds the sector that follows sector n: with 128 entries per FAT sector, the link of
    // sector 300 is entry 44 of FAT sector 2, counting from 0.
    fat_.resize(static_cast<size_t>(fatSectors.size()) * perSector);
    std::vector<uint8_t> sector(geo_.sectorSize);
    for (size_t i = 0; i < fatSectors.size(); ++i) {
        RETURN_IF_FAILED(ReadExact(store_, geo_.SectorOffset(fatSectors[i]), sector.data(), sector.size()));
        for (uint32_t k = 0; k < perSector; ++k) fat_[i * perSector + k] = Get32(sector.data() + 4 * k);
    }
    return S_OK;
}

HRESULT TreeReader::Chain(const std::vector<uint32_t>& table, uint32_t limit, uint32_t start, uint64_t wanted,
                          std::vector<bool>& used, std::vector<uint32_t>& out) const {
    out.clear();
    const uint64_t bound = std::min<uint64_t>(limit, table.size());
    if (used.size() < bound) used.resize(bound, false);
    uint32_t s = start;
    // Without a wanted count the chain runs to its end marker. With one, the rest of the chain is
    // not looked at, and an end marker met too early fails the check below because it is larger
    // than `bound`.
    while (wanted == 0 ? s != kEndOfChain : out.size() < wanted) {
        if (s >= bound || used[s]) return STG_E_DOCFILECORRUPT;
        used[s] = true;
        out.push_back(s);
        s = table[s];
    }
    return S_OK;
}

HRESULT TreeReader::ReadChainBytes(uint32_t start, std::vector<uint8_t>& out) {
    std::vector<uint32_t> chain;
    RETURN_IF_FAILED(Chain(fat_, geo_.sectorCount, start, 0, usedSectors_, chain));
    out.resize(static_cast<size_t>(chain.size()) * geo_.sectorSize);
    // A sector cut off by the end of the medium is an error here, unlike in streams, where just
    // the bytes in use must exist.
    for (size_t i = 0; i < chain.size(); ++i)
        RETURN_IF_FAILED(
            ReadExact(store_, geo_.SectorOffset(chain[i]), out.data() + i * geo_.sectorSize, geo_.sectorSize));
    return S_OK;
}

HRESULT TreeReader::ReadMiniFat() {
    uint32_t start = Get32(header_ + hdr::kFirstMiniFatSector);
    // With no mini FAT the table stays empty, and Chain then refuses a small stream that is not
    // empty.
    if (start == kEndOfChain || start == kFreeSect || Get32(header_ + hdr::kNumMiniFatSectors) == 0) return S_OK;
    std::vector<uint8_t> bytes;
    RETURN_IF_FAILED(ReadChainBytes(start, bytes));
    miniFat_.resize(bytes.size() / 4);
    for (size_t i = 0; i < miniFat_.size(); ++i) miniFat_[i] = Get32(bytes.data() + 4 * i);
    return S_OK;
}

HRESULT TreeReader::MapMiniContainer() {
    const uint8_t* root = Entry(0);
    uint32_t start = Get32(root + dir::kStart);
    miniContainerSize_ = Get32(root + dir::kSize);
    if (miniContainerSize_ == 0) return S_OK;
    std::vector<uint32_t> chain;
    // 1000 bytes in 512-byte sectors want (1000 + 511) / 512 = 2 sectors, used for 512 and 488
    // bytes.
    uint64_t wanted = (miniContainerSize_ + geo_.sectorSize - 1) / geo_.sectorSize;
    RETURN_IF_FAILED(Chain(fat_, geo_.sectorCount, start, wanted, usedSectors_, chain));
    for (size_t i = 0; i < chain.size(); ++i) {
        uint64_t offset = static_cast<uint64_t>(i) * geo_.sectorSize;
        uint64_t length = std::min<uint64_t>(geo_.sectorSize, miniContainerSize_ - offset);
        AppendExtent(miniContainer_, offset, geo_.SectorOffset(chain[i]), length);
    }
    return S_OK;
}

HRESULT TreeReader::StreamExtents(uint32_t start, uint64_t size, std::vector<Extent>& out) {
    out.clear();
    if (size == 0) return S_OK;
    std::vector<uint32_t> chain;
    if (size >= geo_.miniCutoff) {
        uint64_t wanted = (size + geo_.sectorSize - 1) / geo_.sectorSize;
        RETURN_IF_FAILED(Chain(fat_, geo_.sectorCount, start, wanted, usedSectors_, chain));
        for (size_t i = 0; i < chain.size(); ++i) {
            uint64_t offset = static_cast<uint64_t>(i) * geo_.sectorSize;
            uint64_t length = std::min<uint64_t>(geo_.sectorSize, size - offset);
            uint64_t at = geo_.SectorOffset(chain[i]);
            // The sector count admits a partial last sector, so the bytes in use are checked
            // against the medium itself.
            if (at + length > geo_.mediumSize) return STG_E_DOCFILECORRUPT;
            AppendExtent(out, offset, at, length);
        }
        return S_OK;
    }
    uint64_t wanted = (size + kMiniSectorSize - 1) / kMiniSectorSize;
    uint64_t miniSectors = (miniContainerSize_ + kMiniSectorSize - 1) / kMiniSectorSize;
    RETURN_IF_FAILED(Chain(miniFat_, static_cast<uint32_t>(std::min<uint64_t>(miniSectors, kMaxRegSect)), start,
                           wanted, usedMiniSectors_, chain));
    for (size_t i = 0; i < chain.size(); ++i) {
        uint64_t offset = static_cast<uint64_t>(i) * kMiniSectorSize;
        uint64_t length = std::min<uint64_t>(kMiniSectorSize, size - offset);
        uint64_t inContainer = static_cast<uint64_t>(chain[i]) * kMiniSectorSize;
        if (inContainer + length > miniContainerSize_) return STG_E_DOCFILECORRUPT;
        // A mini sector never straddles two container sectors (64 divides both sizes).
        auto it = std::upper_bound(miniContainer_.begin(), miniContainer_.end(), inContainer,
                                   [](uint64_t v, const Extent& e) { return v < e.streamOffset; });
        if (it == miniContainer_.begin()) return STG_E_DOCFILECORRUPT;
        // upper_bound gives the first extent that starts after the position, so the one before it
        // holds the position. Mini sector 9 is container offset 576; if that extent starts at 512,
        // the data lies 64 bytes into it.
        --it;
        uint64_t at = it->mediumOffset + (inContainer - it->streamOffset);
        if (at + length > geo_.mediumSize) return STG_E_DOCFILECORRUPT;
        AppendExtent(out, offset, at, length);
    }
    return S_OK;
}

HRESULT TreeReader::MakeElement(uint32_t id, ElementPtr* element) {
    const uint8_t* e = Entry(id);
    auto type = static_cast<EntryType>(e[dir::kType]);
    // A root entry is refused here too: it is valid as entry 0, which BuildTree handles itself.
    if (type != EntryType::Storage && type != EntryType::Stream) return STG_E_DOCFILECORRUPT;

    std::u16string name;
    // The stored length is in bytes; capping it at 32 units keeps the read inside the 64-byte name
    // field when the length is corrupt.
    uint32_t units = std::min<uint32_t>(Get16(e + dir::kNameLength) / 2, kMaxNameChars + 1);
    for (uint32_t i = 0; i < units; ++i) {
        char16_t c = static_cast<char16_t>(Get16(e + dir::kName + 2 * i));
        if (c == 0) break;
        name.push_back(c);
    }
    ElementPtr out = type == EntryType::Storage ? NewStorage(std::move(name)) : NewStream(std::move(name));
    std::memcpy(&out->clsid, e + dir::kClsid, sizeof(CLSID));
    out->stateBits = Get32(e + dir::kStateBits);
    out->created = {Get32(e + dir::kCreated), Get32(e + dir::kCreated + 4)};
    out->modified = {Get32(e + dir::kModified), Get32(e + dir::kModified + 4)};
    if (type == EntryType::Stream) {
        // Version 3 files keep only the low half of the size.
        out->size = geo_.sectorSize == kSectorSize ? Get32(e + dir::kSize) : Get64(e + dir::kSize);
        out->inMemory = false;
        RETURN_IF_FAILED(StreamExtents(Get32(e + dir::kStart), out->size, out->extents));
    }
    *element = std::move(out);
    return S_OK;
}

HRESULT TreeReader::BuildTree(ElementPtr* rootOut) {
    if (EntryCount() == 0 || static_cast<EntryType>(Entry(0)[dir::kType]) != EntryType::Root)
        return STG_E_DOCFILECORRUPT;
    ElementPtr root = NewStorage(u"Root Entry");
    std::memcpy(&root->clsid, Entry(0) + dir::kClsid, sizeof(CLSID));
    root->stateBits = Get32(Entry(0) + dir::kStateBits);
    root->created = root->modified = FILETIME{};

    // Entry ids come from the file, and one met twice means a loop or a shared node. Marking the
    // root first also refuses links back to it.
    std::vector<bool> seen(EntryCount(), false);
    seen[0] = true;
    // Storages whose directory trees are still to be walked, with their depth.
    struct Pending {
        Element* storage;
        uint32_t top;
        uint32_t depth;
    };
    // Explicit stacks replace recursion, so the shape of the file's trees cannot exhaust the call
    // stack here.
    std::vector<Pending> storages{{root.get(), Get32(Entry(0) + dir::kChild), 0}};
    std::vector<uint32_t> nodes;
    while (!storages.empty()) {
        Pending p = storages.back();
        storages.pop_back();
        nodes.assign(1, p.top);
        while (!nodes.empty()) {
            uint32_t id = nodes.back();
            nodes.pop_back();
            if (id == kNoStream) continue;
            if (id >= EntryCount() || seen[id]) return STG_E_DOCFILECORRUPT;
            seen[id] = true;
            ElementPtr element;
            RETURN_IF_FAILED(MakeElement(id, &element));
            element->parent = p.storage;
            if (element->isStorage) {
                // Real documents nest a few levels; thousands would only serve
                // to exhaust the stack of whoever walks the tree.
                if (p.depth + 1 > kMaxNesting) return STG_E_DOCFILECORRUPT;
                // The raw pointer stays valid because the parent's `children` keeps the element
                // once it is inserted below.
                storages.push_back({element.get(), Get32(Entry(id) + dir::kChild), p.depth + 1});
            }
            // Two siblings whose names give the same key are refused. Children are stored by key,
            // so the left and right links serve just to find the nodes.
            if (!p.storage->children.emplace(NameKey(element->name), element).second) return STG_E_DOCFILECORRUPT;
            nodes.push_back(Get32(Entry(id) + dir::kLeft));
            nodes.push_back(Get32(Entry(id) + dir::kRight));
        }
    }
    *rootOut = std::move(root);
    return S_OK;
}

HRESULT TreeReader::Read(ElementPtr* root) {
    RETURN_IF_FAILED(ReadHeader());
    RETURN_IF_FAILED(ReadFat());
    RETURN_IF_FAILED(ReadChainBytes(Get32(header_ + hdr::kFirstDirSector), dir_));
    if (EntryCount() == 0) return STG_E_DOCFILECORRUPT;
    // The mini FAT and the container must be in place before BuildTree, which maps small streams
    // through both.
    RETURN_IF_FAILED(ReadMiniFat());
    RETURN_IF_FAILED(MapMiniContainer());
    return BuildTree(root);
}

}  // namespace

// A read error or a short medium also counts as no signature, so the caller cannot tell these
// cases apart.
bool HasSignature(ByteStore& store) {
    uint8_t head[sizeof kSignature];
    size_t got = 0;
    if (FAILED(store.ReadAt(0, head, sizeof head, &got)) || got != sizeof head) return false;
    return std::memcmp(head, kSignature, sizeof head) == 0;
}

HRESULT ReadTree(ByteStore& store, ElementPtr* root) {
    // Vectors and elements allocate throughout the read, so one catch here turns a failed
    // allocation into an HRESULT.
    try {
        return TreeReader(store).Read(root);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

}  // namespace platform::cfb

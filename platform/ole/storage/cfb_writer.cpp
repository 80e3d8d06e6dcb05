/*
 * Turns an element tree into the bytes of a complete compound file in one memory buffer. The
 * directory plan numbers the elements and links siblings, the layout step then sizes every part
 * and gives each stream its start, and the write steps fill in what the layout fixed. Sectors run
 * in a set order: FAT, DIFAT, directory, mini FAT, mini stream container, large streams. Each part
 * is one contiguous run, so a start and a count describe it. The medium is only read here; the
 * caller receives the image and the new stream offsets.
 */
#include "cfb_writer.h"

#include <new>

#include "cfb_format.h"

namespace platform::cfb {
namespace {

// Rounds up: 513 bytes need 2 sectors of 512, and 0 bytes need none.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// A record's index in the plan is its directory id, and left, right and child hold such ids. The
// element is borrowed, so the tree must not change while the plan is in use. With mini set, start
// counts mini sectors inside the container, otherwise regular sectors; an empty stream keeps
// kEndOfChain.
struct DirRecord {
    Element* element;
    uint32_t left = kNoStream;
    uint32_t right = kNoStream;
    uint32_t child = kNoStream;
    Color color = Color::Black;
    uint32_t start = kEndOfChain;
    bool mini = false;
};

// Gives every element a directory id (the root is 0) and links each storage's
// children into a balanced tree. Nodes on the bottom level of a tree that is
// not full are red, all others black, which keeps every path's black count
// equal.
class DirectoryPlan {
public:
    explicit DirectoryPlan(Element& root) {
        records_.push_back({&root});
        std::vector<uint32_t> pending{0};
        while (!pending.empty()) {
            uint32_t id = pending.back();
            pending.pop_back();
            std::vector<uint32_t> ids;
            // The map iterates in NameKeyLess order, so ids lists the siblings sorted. The
            // push_back may move the records, but the loop walks the element's own map, which
            // stays put.
            for (auto& [key, child] : records_[id].element->children) {
                ids.push_back(static_cast<uint32_t>(records_.size()));
                records_.push_back({child.get()});
                if (child->isStorage) pending.push_back(ids.back());
            }
            if (ids.empty()) continue;
            // Counts the tree's levels as the smallest h with 2^h above the number of children: 3
            // children give 2, 4 give 3.
            uint32_t height = 0;
            while ((size_t{1} << height) <= ids.size()) ++height;
            records_[id].child = Link(ids, 0, ids.size(), 0, height);
        }
    }
    std::vector<DirRecord>& records() { return records_; }
    const std::vector<DirRecord>& records() const { return records_; }

private:
    // Makes the middle of the half-open range [lo, hi) the subtree's root and recurses into both
    // halves, so an in-order walk yields the sorted ids. With 3 children the middle one is a black
    // root and the two at depth 1 are red. A lone child stays black because depth 0 is excluded.
    uint32_t Link(const std::vector<uint32_t>& ids, size_t lo, size_t hi, uint32_t depth, uint32_t height) {
        if (lo >= hi) return kNoStream;
        size_t mid = lo + (hi - lo) / 2;
        DirRecord& r = records_[ids[mid]];
        r.color = depth > 0 && depth + 1 == height ? Color::Red : Color::Black;
        uint32_t left = Link(ids, lo, mid, depth + 1, height);
        uint32_t right = Link(ids, mid + 1, hi, depth + 1, height);
        records_[ids[mid]].left = left;
        records_[ids[mid]].right = right;
        return ids[mid];
    }
    std::vector<DirRecord> records_;
};

// One instance serves one Build: LayOut adds to miniSectors_, so a second run would count the mini
// streams again.
class ImageWriter {
public:
    ImageWriter(Element& root, ByteStore& medium) : plan_(root), medium_(medium) {}
    HRESULT Build(std::vector<uint8_t>& image, std::vector<Placement>& placed);

private:
    HRESULT LayOut();
    void FillFat(std::vector<uint32_t>& fat) const;
    void WriteHeader(uint8_t* out) const;
    void WriteDifat(uint8_t* image) const;
    void WriteTable(uint8_t* image, uint32_t firstSector, const std::vector<uint32_t>& table) const;
    void WriteDirectory(uint8_t* image) const;
    HRESULT WriteStreamBytes(uint8_t* image, std::vector<Placement>& placed);
    uint64_t SectorOffset(uint64_t sector) const { return kHeaderSize + sector * kSectorSize; }
    // Adding mini sectors straight to the container's offset works only because the container is
    // contiguous. With the container at sector 4, mini sector 3 lies at 512 + 4 * 512 + 3 * 64 =
    // 2752.
    uint64_t StreamOffset(const DirRecord& r) const {
        return r.mini ? SectorOffset(containerStart_) + uint64_t{r.start} * kMiniSectorSize : SectorOffset(r.start);
    }

    DirectoryPlan plan_;
    ByteStore& medium_;
    uint32_t miniSectors_ = 0;
    uint32_t fatSectors_ = 0, difatSectors_ = 0, dirSectors_ = 0, miniFatSectors_ = 0, containerSectors_ = 0;
    uint32_t dirStart_ = 0, miniFatStart_ = 0, containerStart_ = 0;
    uint64_t totalSectors_ = 0;
    std::vector<uint32_t> miniFat_;
};

// Needs two passes over the records: a large stream starts behind the FAT, and the FAT's length
// depends on how many sectors the large streams take.
HRESULT ImageWriter::LayOut() {
    auto& records = plan_.records();
    uint64_t bigSectors = 0;
    for (auto& r : records) {
        const Element& e = *r.element;
        if (e.isStorage || e.size == 0) continue;
        if (e.size > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
        r.mini = e.size < kMiniStreamCutoff;
        if (r.mini) {
            // The running total doubles as the next free mini sector. Streams of 100 and 50 bytes
            // start at 0 and 2 and leave the total at 3.
            r.start = miniSectors_;
            miniSectors_ += static_cast<uint32_t>(CeilDiv(e.size, kMiniSectorSize));
        } else {
            bigSectors += CeilDiv(e.size, kSectorSize);
        }
    }
    dirSectors_ = static_cast<uint32_t>(CeilDiv(records.size(), kSectorSize / kDirEntrySize));
    miniFatSectors_ = static_cast<uint32_t>(CeilDiv(miniSectors_, kSectorSize / 4));
    containerSectors_ = static_cast<uint32_t>(CeilDiv(uint64_t{miniSectors_} * kMiniSectorSize, kSectorSize));
    uint64_t dataSectors = uint64_t{dirSectors_} + miniFatSectors_ + containerSectors_ + bigSectors;

    // The FAT must also cover its own sectors and those of the DIFAT.
    const uint64_t perFat = kSectorSize / 4, perDifat = perFat - 1;
    uint64_t fat = CeilDiv(dataSectors, perFat), difat = 0;
    // Each added FAT sector covers 128 more sectors but costs at most two, itself and perhaps a
    // DIFAT sector, so the loop ends. For 16388 data sectors it starts at 129, which covers 16512,
    // short of the 16518 needed with 129 FAT and 1 DIFAT sectors; 130 is enough.
    for (;;) {
        difat = fat > kHeaderDifatCount ? CeilDiv(fat - kHeaderDifatCount, perDifat) : 0;
        if (fat * perFat >= dataSectors + fat + difat) break;
        ++fat;
    }
    totalSectors_ = dataSectors + fat + difat;
    // Sector numbers from kMaxRegSect up are reserved for marks such as kFreeSect and kEndOfChain,
    // so no real sector may reach them. The bound also makes the casts below lossless.
    if (totalSectors_ >= kMaxRegSect) return STG_E_MEDIUMFULL;
    fatSectors_ = static_cast<uint32_t>(fat);
    difatSectors_ = static_cast<uint32_t>(difat);
    dirStart_ = fatSectors_ + difatSectors_;
    miniFatStart_ = dirStart_ + dirSectors_;
    containerStart_ = miniFatStart_ + miniFatSectors_;

    uint32_t next = containerStart_ + containerSectors_;
    for (auto& r : records) {
        // This filter must pick the same streams as the first pass, or the starts would not match
        // the sectors counted in bigSectors.
        if (r.element->isStorage || r.element->size == 0 || r.mini) continue;
        r.start = next;
        next += static_cast<uint32_t>(CeilDiv(r.element->size, kSectorSize));
    }
    return S_OK;
}

// Links consecutive entries: start 5 with count 3 sets entry 5 to 6, 6 to 7 and 7 to kEndOfChain.
// A count of 0 touches nothing, so absent parts need no check by the caller.
void ChainRun(std::vector<uint32_t>& table, uint32_t start, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) table[start + i] = i + 1 < count ? start + i + 1 : kEndOfChain;
}

// FAT and DIFAT sectors get marks instead of chains, since they are found through the header's
// list. Entries past the last used sector stay kFreeSect.
void ImageWriter::FillFat(std::vector<uint32_t>& fat) const {
    fat.assign(size_t{fatSectors_} * (kSectorSize / 4), kFreeSect);
    for (uint32_t i = 0; i < fatSectors_; ++i) fat[i] = kFatSect;
    for (uint32_t i = 0; i < difatSectors_; ++i) fat[fatSectors_ + i] = kDifSect;
    ChainRun(fat, dirStart_, dirSectors_);
    ChainRun(fat, miniFatStart_, miniFatSectors_);
    ChainRun(fat, containerStart_, containerSectors_);
    for (const auto& r : plan_.records())
        if (!r.element->isStorage && r.element->size > 0 && !r.mini)
            ChainRun(fat, r.start, static_cast<uint32_t>(CeilDiv(r.element->size, kSectorSize)));
}

// Fields not set here stay zero, because Build hands over a zero-filled image. The shifts 9 and 6
// state the sector sizes as powers of two, 512 and 64, and must agree with the constants used for
// the layout.
void ImageWriter::WriteHeader(uint8_t* out) const {
    std::memcpy(out, kSignature, sizeof kSignature);
    Put16(out + hdr::kMinorVersion, 0x003E);
    Put16(out + hdr::kMajorVersion, 3);
    Put16(out + hdr::kByteOrder, 0xFFFE);
    Put16(out + hdr::kSectorShift, 9);
    Put16(out + hdr::kMiniSectorShift, 6);
    Put32(out + hdr::kNumFatSectors, fatSectors_);
    Put32(out + hdr::kFirstDirSector, dirStart_);
    Put32(out + hdr::kMiniCutoff, kMiniStreamCutoff);
    Put32(out + hdr::kFirstMiniFatSector, miniFatSectors_ ? miniFatStart_ : kEndOfChain);
    Put32(out + hdr::kNumMiniFatSectors, miniFatSectors_);
    Put32(out + hdr::kFirstDifatSector, difatSectors_ ? fatSectors_ : kEndOfChain);
    Put32(out + hdr::kNumDifatSectors, difatSectors_);
    // The FAT occupies the first sectors of the image, so its i-th sector is simply sector i.
    for (uint32_t i = 0; i < kHeaderDifatCount; ++i)
        Put32(out + hdr::kDifat + 4 * i, i < fatSectors_ ? i : kFreeSect);
}

// Continues the list of FAT sectors where the header's ends; each DIFAT sector holds 127 numbers
// and, in its last slot, the number of the next one. With 110 FAT sectors the single DIFAT sector
// is number 110, its first slot names sector 109 and the rest are free.
void ImageWriter::WriteDifat(uint8_t* image) const {
    const uint32_t perDifat = kSectorSize / 4 - 1;
    uint32_t fatIndex = kHeaderDifatCount;
    for (uint32_t d = 0; d < difatSectors_; ++d) {
        uint8_t* p = image + SectorOffset(fatSectors_ + d);
        for (uint32_t i = 0; i < perDifat; ++i, ++fatIndex)
            Put32(p + 4 * i, fatIndex < fatSectors_ ? fatIndex : kFreeSect);
        Put32(p + 4 * perDifat, d + 1 < difatSectors_ ? fatSectors_ + d + 1 : kEndOfChain);
    }
}

// The table must fill whole sectors, as its callers size it. An empty table writes nothing, so
// firstSector does not matter then.
void ImageWriter::WriteTable(uint8_t* image, uint32_t firstSector, const std::vector<uint32_t>& table) const {
    uint8_t* p = image + SectorOffset(firstSector);
    for (size_t i = 0; i < table.size(); ++i) Put32(p + 4 * i, table[i]);
}

void ImageWriter::WriteDirectory(uint8_t* image) const {
    const auto& records = plan_.records();
    uint8_t* base = image + SectorOffset(dirStart_);
    const size_t slots = size_t{dirSectors_} * (kSectorSize / kDirEntrySize);
    for (size_t id = 0; id < slots; ++id) {
        uint8_t* p = base + id * kDirEntrySize;
        // Spare slots in the last directory sector keep the type 0 of the zero-filled image, which
        // marks them unused, but their links need kNoStream because 0 would be the root's id.
        if (id >= records.size()) {
            Put32(p + dir::kLeft, kNoStream);
            Put32(p + dir::kRight, kNoStream);
            Put32(p + dir::kChild, kNoStream);
            continue;
        }
        const DirRecord& r = records[id];
        const Element& e = *r.element;
        // The conditional yields a temporary string in both cases, and the reference keeps it
        // alive for the rest of the iteration.
        const std::u16string& name = id == 0 ? std::u16string(u"Root Entry") : e.name;
        for (size_t i = 0; i < name.size(); ++i) Put16(p + dir::kName + 2 * i, name[i]);
        // The length is in bytes and includes the terminator, whose zero comes from the blank
        // image: "sub" gives 8.
        Put16(p + dir::kNameLength, static_cast<uint16_t>((name.size() + 1) * 2));
        p[dir::kType] = static_cast<uint8_t>(id == 0 ? EntryType::Root
                                                     : e.isStorage ? EntryType::Storage : EntryType::Stream);
        p[dir::kColor] = static_cast<uint8_t>(r.color);
        Put32(p + dir::kLeft, r.left);
        Put32(p + dir::kRight, r.right);
        Put32(p + dir::kChild, r.child);
        if (e.isStorage) {
            std::memcpy(p + dir::kClsid, &e.clsid, sizeof(CLSID));
            Put32(p + dir::kStateBits, e.stateBits);
            if (id != 0) {  // the root keeps no creation time
                Put32(p + dir::kCreated, e.created.dwLowDateTime);
                Put32(p + dir::kCreated + 4, e.created.dwHighDateTime);
            }
            Put32(p + dir::kModified, e.modified.dwLowDateTime);
            Put32(p + dir::kModified + 4, e.modified.dwHighDateTime);
        }
        // The root's start and size describe the mini stream container. The size counts whole mini
        // sectors, so 3 of them give 192 although the container fills a full sector. Other
        // storages leave both fields zero.
        if (id == 0) {
            Put32(p + dir::kStart, containerSectors_ ? containerStart_ : kEndOfChain);
            Put64(p + dir::kSize, uint64_t{miniSectors_} * kMiniSectorSize);
        } else if (!e.isStorage) {
            Put32(p + dir::kStart, e.size ? r.start : kEndOfChain);
            Put64(p + dir::kSize, e.size);
        }
    }
}

// Copies each non-empty stream to its planned offset and records that offset. Extents may be
// scattered in the medium, but streamOffset puts each at its place in the single new run. After a
// failed read, placed covers only the streams done so far.
HRESULT ImageWriter::WriteStreamBytes(uint8_t* image, std::vector<Placement>& placed) {
    for (const auto& r : plan_.records()) {
        Element& e = *r.element;
        if (e.isStorage || e.size == 0) continue;
        uint64_t at = StreamOffset(r);
        if (e.inMemory) {
            std::memcpy(image + at, e.data.data(), e.size);
        } else {
            for (const Extent& x : e.extents) {
                HRESULT hr = ReadExact(medium_, x.mediumOffset, image + at + x.streamOffset, x.length);
                if (FAILED(hr)) return hr;
            }
        }
        placed.push_back({&e, at});
    }
    return S_OK;
}

// LayOut must come first, since every later step uses its counts and starts. The zero fill must
// precede the write steps, which leave unused fields and padding alone.
HRESULT ImageWriter::Build(std::vector<uint8_t>& image, std::vector<Placement>& placed) {
    HRESULT hr = LayOut();
    if (FAILED(hr)) return hr;
    image.assign(SectorOffset(totalSectors_), 0);
    WriteHeader(image.data());
    WriteDifat(image.data());
    std::vector<uint32_t> fat;
    FillFat(fat);
    WriteTable(image.data(), 0, fat);
    miniFat_.assign(size_t{miniFatSectors_} * (kSectorSize / 4), kFreeSect);
    for (const auto& r : plan_.records())
        if (r.mini && r.element->size > 0)
            ChainRun(miniFat_, r.start, static_cast<uint32_t>(CeilDiv(r.element->size, kMiniSectorSize)));
    WriteTable(image.data(), miniFatStart_, miniFat_);
    WriteDirectory(image.data());
    return WriteStreamBytes(image.data(), placed);
}

}  // namespace

HRESULT BuildImage(Element& root, ByteStore& medium, std::vector<uint8_t>& image, std::vector<Placement>& placed) {
    // The constructor already allocates the directory plan, so it has to run inside the try as
    // well. On failure the image may be partly filled and must not be used.
    try {
        placed.clear();
        return ImageWriter(root, medium).Build(image, placed);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

}  // namespace platform::cfb

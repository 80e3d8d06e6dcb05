/*
 * Turns panels into document records and back. Each panel is one record holding its bands and sort
 * order, and the records of its children follow it depth first, matched on reading by the child
 * count alone. Writing uses one fixed form, while reading tests the format version field by field
 * and fills in what older files lack. The same decoding templates serve bytes in memory and the
 * open document. The order of fields in the encoders and decoders must stay the same.
 */
#include "design/part_records.h"

#include <cstdlib>
#include <cstring>

#include "design/parts.h"
#include "doc_file.h"
#include "model/byte_io.h"
#include "objects/obj_records.h"
#include "platform/win_memory.h"

namespace views {

namespace {

constexpr uint32_t kFmtOldPackedPanel = 0x8000001C;  // below: one packed block (not read here)
constexpr uint32_t kFmtSortOrder = 0x80000038;       // above: sort order stored
constexpr uint32_t kFmtFrameFlags = 0x80000042;      // from: frame flags stored
constexpr uint32_t kFmtPage = 0x80000102;            // from: page stored
constexpr uint32_t kFmtText = 0x80000112;            // from: text stored
constexpr uint32_t kFmtAttributes = 0x80000114;      // above: attribute word stored
constexpr uint32_t kFmtKindU32 = 0x80000120;         // from: kind as u32
constexpr uint32_t kFmtWhiteReports = 0x80000126;    // up to: report fills none become white
constexpr uint16_t kReportLikeKinds = 0x8160;
// Checked before memory is allocated, so a damaged length cannot ask for more than 1048576 bytes.
constexpr uint32_t kMaxSortBlock = 1u << 20;
constexpr int kStatusReadError = -1;
constexpr int kStatusBadRecord = -2;

// Writes a length and then the block itself; no block, or one that cannot be locked, becomes
// length 0.
void PutSortOrder(std::vector<uint8_t>* out, HGLOBAL sort) {
    const auto* block = sort ? static_cast<const uint8_t*>(GlobalLock(sort)) : nullptr;
    if (!block) {
        PutU32(out, 0);
        return;
    }
    uint32_t size = 0;
    // The block carries its own length in its second 32-bit word, so it must be at least 8 bytes
    // long.
    std::memcpy(&size, block + 4, sizeof size);
    const size_t available = GlobalSize(sort);
    // The stored length is cut to the real size of the block so that the copy stays inside it.
    if (size > available) size = static_cast<uint32_t>(available);
    PutU32(out, size);
    out->insert(out->end(), block, block + size);
    GlobalUnlock(sort);
}

// A length of 0 succeeds and leaves the handle as it was. The handle is given out only after the
// whole block has been read; on a short read it is freed here.
template <typename R>
bool SortOrder(R& r, HGLOBAL* out) {
    uint32_t size = 0;
    if (!U32(r, &size)) return false;
    if (size == 0) return true;
    if (size > kMaxSortBlock) return false;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!h) return false;
    const bool ok = r.Bytes(GlobalLock(h), size);
    GlobalUnlock(h);
    if (!ok) {
        GlobalFree(h);
        return false;
    }
    *out = h;
    return true;
}

// Stands in for the flags that older files lack: all four low bits when the line has both a width
// and a colour, otherwise none.
uint16_t OldFrameFlags(const ObjStyleBlock& s) { return s.lineWidth > 0 && !ColourIsNone(s.lineColour) ? 0xF : 0; }

void EncodeBand(const BandEntry& b, std::vector<uint8_t>* out) {
    PutU16(out, b.code);
    PutU32(out, static_cast<uint32_t>(b.size));
    PutU16(out, b.flags);
    PutU32(out, b.breakValue);
    ObjStyleBlockEncode(b.style, out);
    PutU16(out, b.frameFlags);
    PutU32(out, StyleRefWord(b.styleRef));
    PutCountedText(out, b.text);
}

// The inherited style reference is that of the band's panel and stays in force when the version
// stores none for bands.
template <typename R>
bool DecodeBand(R& r, const PartReadContext& c, StyleRef inherited, BandEntry* b) {
    uint32_t size = 0, ref = 0;
    if (!U16(r, &b->code) || !U32(r, &size) || !U16(r, &b->flags) || !U32(r, &b->breakValue) ||
        !StyleBlock(r, c.version, &b->style))
        return false;
    b->size = static_cast<int32_t>(size);
    if (c.version >= kFmtFrameFlags) {
        if (!U16(r, &b->frameFlags)) return false;
    } else {
        b->frameFlags = OldFrameFlags(b->style);
    }
    b->styleRef = inherited;
    if (c.version >= kFmtStyleRef) {
        if (!U32(r, &ref)) return false;
        b->styleRef = StyleRefFromWord(ref);
    }
    if (c.version >= kFmtText && !CountedText(r, &b->text)) return false;
    if (c.version <= kFmtWhiteReports && (c.layoutKind & kReportLikeKinds) && ColourIsNone(b->style.fillColour))
        b->style.fillColour = 0xFFFFFF;
    return true;
}

// Expects a panel already set to its defaults, since fields missing from older versions, such as
// attributes, are left alone. On failure the panel is partly filled and the caller has to deal
// with it.
template <typename R>
bool Decode(R& r, PartRecord* p, const PartReadContext& c) {
    if (c.version < kFmtOldPackedPanel) return false;
    if (!U16(r, &p->code)) return false;
    if (c.version > kFmtAttributes && !U16(r, &p->attributes)) return false;
    if (c.version >= kFmtKindU32) {
        if (!U32(r, &p->kind)) return false;
    } else {
        uint16_t k = 0;
        if (!U16(r, &k)) return false;
        p->kind = k;
    }
    uint16_t children = 0, bands = 0;
    if (!Rect(r, &p->rect) || !StyleBlock(r, c.version, &p->style) || !U16(r, &children) || !U16(r, &bands) ||
        !U16(r, &p->nextBandCode))
        return false;
    // Both counts come from the file and later index fixed arrays, so they are checked before any
    // use.
    if (children > kMaxChildPanels || bands > kMaxBands) return false;
    p->childCount = children;  // the children themselves follow as records of their own
    if (c.version >= kFmtFrameFlags) {
        if (!U16(r, &p->frameFlags)) return false;
    } else {
        p->frameFlags = OldFrameFlags(p->style);
    }
    p->styleRef = c.inherited;
    if (c.version >= kFmtStyleRef) {
        uint32_t ref = 0;
        if (!U32(r, &ref)) return false;
        p->styleRef = StyleRefFromWord(ref);
    }
    p->page = 1;
    if (c.version >= kFmtPage && !U16(r, &p->page)) return false;
    if (c.version >= kFmtText && !CountedText(r, &p->text)) return false;
    if (c.version <= kFmtWhiteReports && (c.layoutKind & kReportLikeKinds) && ColourIsNone(p->style.fillColour))
        p->style.fillColour = 0xFFFFFF;
    for (uint16_t i = 0; i < bands; ++i) {
        // Defaults are set first because an older band record does not fill every field.
        BandInit(&p->bands[i]);
        if (!DecodeBand(r, c, p->styleRef, &p->bands[i])) return false;
        // Raised one band at a time, so after a failure the count covers just the bands that were
        // read whole.
        p->bandCount = static_cast<uint16_t>(i + 1);
    }
    if (c.version > kFmtSortOrder && !SortOrder(r, &p->sortOrder)) return false;
    return true;
}

}  // namespace

// Writes the child count but not the children. The result has every optional field and a 32-bit
// kind, so it must be decoded with a version that expects them.
void PartEncodeRecord(const PartRecord* p, std::vector<uint8_t>* out) {
    PutU16(out, p->code);
    PutU16(out, p->attributes);
    PutU32(out, p->kind);
    PutRect(out, p->rect);
    ObjStyleBlockEncode(p->style, out);
    PutU16(out, p->childCount);
    PutU16(out, p->bandCount);
    PutU16(out, p->nextBandCode);
    PutU16(out, p->frameFlags);
    PutU32(out, StyleRefWord(p->styleRef));
    PutU16(out, p->page);
    PutCountedText(out, p->text);
    for (int i = 0; i < p->bandCount; ++i) EncodeBand(p->bands[i], out);
    PutSortOrder(out, p->sortOrder);
}

bool PartDecodeRecord(PartRecord* panel, const uint8_t* data, size_t size, const PartReadContext& context,
                      size_t* used) {
    SpanReader r{data, size};
    const bool ok = Decode(r, panel, context);
    // Set on failure too, as the position where reading stopped.
    if (used) *used = r.pos;
    return ok;
}

// The record is built in memory first because its length has to be given before its bytes. The
// first nonzero status ends the writing, with the records already written left in place.
int PartWrite(const PartRecord* panel) {
    std::vector<uint8_t> record;
    PartEncodeRecord(panel, &record);
    if (int s = DocBeginRecord(static_cast<uint32_t>(record.size()), kPartRecordType)) return s;
    if (int s = DocWriteBytes(record.data(), static_cast<uint32_t>(record.size()))) return s;
    for (int i = 0; i < panel->childCount; ++i)
        if (int s = PartWrite(panel->children[i])) return s;
    return 0;
}

// Returns a panel with all its descendants, or null with a status; a panel that fails is freed
// here together with the children it already has.
PartRecord* PartRead(PartRecord* parent, const PartReadContext& context, int* status) {
    *status = 0;
    uint32_t length = 0;
    uint16_t type = 0;
    if (DocReadRecordHeader(&length, &type) != 0) {
        *status = kStatusReadError;
        return nullptr;
    }
    if (type != kPartRecordType) {
        *status = kStatusBadRecord;
        return nullptr;
    }
    PartRecord* p = PartCreate(0, 0, nullptr, nullptr);
    if (!p) {
        *status = kStatusReadError;
        return nullptr;
    }
    PartInit(p);
    DocReader r;
    if (!Decode(r, p, context)) {
        // Decode may have stored a count although no child is linked yet, so it is cleared before
        // the panel is freed.
        p->childCount = 0;
        PartFree(p);
        *status = kStatusBadRecord;
        return nullptr;
    }
    const uint16_t children = p->childCount;
    // The count restarts at 0 and grows with each child linked. If the second of three children
    // fails, it is 1, and the status set by the inner call goes up unchanged.
    p->childCount = 0;
    p->parent = parent;
    PartReadContext inner = context;
    // Children without a stored style reference take the one of this panel, not that of the outer
    // context.
    inner.inherited = p->styleRef;
    for (uint16_t i = 0; i < children; ++i) {
        PartRecord* child = PartRead(p, inner, status);
        if (!child) {
            PartFree(p);
            return nullptr;
        }
        p->children[p->childCount++] = child;
    }
    return p;
}

}  // namespace views

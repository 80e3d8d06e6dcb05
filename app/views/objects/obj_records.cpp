/*
 * Converts the common part of an object between its slot and two byte layouts. The page record is
 * written in one form but read in several, with version deciding which fields are present and how
 * they are adjusted. DecodePage is a template over the reader, so memory and the document stream
 * share that logic. The script record has a single layout, adds the font, and is read from
 * MemBuf's readPos on, so records saved one after another load in the same order. Writers and
 * readers must keep the same field order.
 */
#include "objects/obj_records.h"

#include <cstdlib>
#include <cstring>

#include "doc_file.h"
#include "model/byte_io.h"

namespace views {

namespace {

// Format numbers where the stored object record changed.
constexpr uint32_t kFmtFlagsDword = 0x80000027;         // above: flags dword stored
constexpr uint32_t kFmtFlagsDwordFull = 0x80000036;     // below: only bits 0x80000001 kept
constexpr uint32_t kFmtThreeMacros = 0x80000028;        // above: three event macros
constexpr uint32_t kFmtFontHeightTwips = 0x8000000A;    // below: font heights were doubled
constexpr uint32_t kFmtObjectName = 0x80000101;         // from: name stored

uint16_t NameLength(const char* name) {
    if (!name) return 0;
    return static_cast<uint16_t>(strnlen(name, kObjNameMax));
}

// A name block of max(257, n + 1) bytes holding the first n bytes read.
template <typename R>
bool ReadNameBlock(R& r, uint16_t n, uint16_t keep, char** out) {
    *out = nullptr;
    if (n == 0) return true;
    // At least keep + 1 zeroed bytes, so the name is terminated without writing a terminator.
    char* block = static_cast<char*>(std::calloc(keep + 1u > kBlockTextSize ? keep + 1u : kBlockTextSize, 1));
    if (!block) return false;
    if (!r.Bytes(block, keep)) {
        std::free(block);
        return false;
    }
    // Reads past the part not kept, so the reader ends up behind the whole name: with n 300 and
    // keep 256, another 44 bytes are consumed.
    for (uint16_t skipped = keep; skipped < n; ++skipped) {
        uint8_t dummy;
        if (!U8(r, &dummy)) {
            std::free(block);
            return false;
        }
    }
    *out = block;
    return true;
}

// Reads the fields in stored order and stops at the first short read, which leaves the slot partly
// filled. Version 0x80000028 shows how the limits differ: it has the flags dword, masked to
// 0x80000001, but still a single macro byte, which goes to macros[2].
template <typename R>
bool DecodePage(ObjSlot* slot, R& r, uint32_t version) {
    if (!Rect(r, &slot->rect) || !StyleBlock(r, version, &slot->style) || !U16(r, &slot->flags)) return false;
    slot->flags32 = 0;
    if (version > kFmtFlagsDword) {
        if (!U32(r, &slot->flags32)) return false;
        if (version < kFmtFlagsDwordFull) slot->flags32 &= 0x80000001;
    }
    if (version > kFmtThreeMacros) {
        for (uint16_t& m : slot->macros)
            if (!U16(r, &m)) return false;
    } else {
        uint8_t m = 0;
        if (!U8(r, &m)) return false;
        slot->macros[0] = slot->macros[1] = 0;
        slot->macros[2] = m;
    }
    // The height is not part of this record, so the slot must already hold it. Each decode of such
    // an old version halves it, for example 480 to 240.
    if (version < kFmtFontHeightTwips) slot->font.height /= 2;
    slot->styleRef = StyleRef{};
    if (version >= kFmtStyleRef) {
        uint32_t w = 0;
        if (!U32(r, &w)) return false;
        slot->styleRef = StyleRefFromWord(w);
    }
    if (version >= kFmtObjectName) {
        uint16_t n = 0;
        if (!U16(r, &n)) return false;
        char* name = nullptr;
        if (!ReadNameBlock(r, n, n < kObjNameMax ? n : kObjNameMax, &name)) return false;
        // The old name is freed only once the new one has been read, so a failed read keeps it. A
        // stored length of 0 leaves the slot without a name.
        std::free(slot->name);
        slot->name = name;
    }
    return true;
}

}  // namespace

void ObjStyleBlockEncode(const ObjStyleBlock& s, std::vector<uint8_t>* out) {
    PutU32(out, s.lineColour);
    PutU32(out, s.fillColour);
    PutU32(out, s.textColour);
    PutU32(out, s.shadowColour);
    PutU16(out, s.lineWidth);
    PutU32(out, s.lineKind);
}

void ObjEncodePageRecord(const ObjSlot* slot, std::vector<uint8_t>* out) {
    PutRect(out, slot->rect);
    ObjStyleBlockEncode(slot->style, out);
    PutU16(out, slot->flags);
    PutU32(out, slot->flags32);
    for (uint16_t m : slot->macros) PutU16(out, m);
    PutU32(out, StyleRefWord(slot->styleRef));
    const uint16_t n = NameLength(slot->name);
    PutU16(out, n);
    out->insert(out->end(), slot->name, slot->name + n);
}

// The fixed part is rectangle 16, style block 22, flags 2, flags dword 4, macros 6, style
// reference 4 and name length 2, together 56. A name of 5 characters gives 61. It must change
// along with ObjEncodePageRecord.
uint32_t ObjPageRecordSize(const ObjSlot* slot) { return 56u + NameLength(slot->name); }

bool ObjDecodePageRecord(ObjSlot* slot, const uint8_t* data, size_t size, uint32_t version, size_t* used) {
    SpanReader r{data, size};
    const bool ok = DecodePage(slot, r, version);
    if (used) *used = r.pos;
    return ok;
}

bool ObjReadPageRecord(ObjSlot* slot, uint32_t version) {
    DocReader r;
    return DecodePage(slot, r, version);
}

// Stores the rectangle as drawn, with the drawing offset applied; ObjLoadScript puts it into the
// slot's rect unchanged.
void ObjSaveScript(const ObjSlot* slot, StyleRef partStyle, MemBuf* buf) {
    std::vector<uint8_t>* out = &buf->bytes;
    PutRect(out, ObjGetDrawRect(slot));
    ObjStyleBlockEncode(slot->style, out);
    PutU32(out, static_cast<uint32_t>(slot->font.height));
    PutU16(out, slot->font.face);
    PutU16(out, slot->font.style);
    PutU16(out, slot->flags);
    PutU32(out, slot->flags32);
    for (uint16_t m : slot->macros) PutU16(out, m);
    StyleRef ref = slot->styleRef;
    // Marks a style equal to the part's own with bit 0x4000 in the kind, so kind 1 is stored as
    // 0x4001. Loading does not remove the bit.
    if (ref.index == partStyle.index && ref.kind == partStyle.kind) ref.kind = static_cast<int16_t>(ref.kind | 0x4000);
    PutU32(out, StyleRefWord(ref));
    const uint16_t n = NameLength(slot->name);
    PutU16(out, n);
    out->insert(out->end(), slot->name, slot->name + n);
}

bool ObjLoadScript(ObjSlot* slot, MemBuf* buf) {
    SpanReader r{buf->bytes.data(), buf->bytes.size(), buf->readPos};
    uint32_t height = 0, ref = 0;
    bool ok = Rect(r, &slot->rect) && StyleBlock(r, 0xFFFFFFFF, &slot->style) && U32(r, &height) &&
              U16(r, &slot->font.face) && U16(r, &slot->font.style) && U16(r, &slot->flags) &&
              U32(r, &slot->flags32);
    for (int i = 0; ok && i < 3; ++i) ok = U16(r, &slot->macros[i]);
    ok = ok && U32(r, &ref);
    uint16_t n = 0;
    ok = ok && U16(r, &n);
    if (ok) {
        slot->font.height = static_cast<int32_t>(height);
        slot->styleRef = StyleRefFromWord(ref);
        char* name = nullptr;
        ok = ReadNameBlock(r, n, n, &name);
        if (ok) slot->name = name;
    }
    // Advanced on failure too, so the position then lies inside the broken record.
    buf->readPos = r.pos;
    return ok;
}

}  // namespace views

/*
 * Turns a field object's data block into its stored bytes and back. Writing uses the current
 * layout alone, while reading follows the document's version: the size functions tell how much of
 * the fixed part that version holds, and missing values are derived or left at their defaults. The
 * size functions and the readers must agree byte for byte, since the decoder checks the fixed size
 * once before it starts.
 */
#include "fields/field_object_data.h"

#include "model/byte_io.h"

namespace views {
namespace {

inline constexpr size_t kLabelMax = 255;   // characters kept of a stored label

// Must equal what ReadLabelStyle consumes: 30 bytes after the line-kind version, 26 at it and 18
// before it.
size_t LabelStyleStoredSize(uint32_t version) {
    if (version > kFldFmtLabelLineKind) return kFldObjLabelStyleSize;
    if (version == kFldFmtLabelLineKind) return kFldObjLabelStyleSize - 4;  // no line kind yet
    return 18;                                                              // line, fill, width, font
}

// Words a version does not store keep the kNoFieldId that FldObjData starts with.
size_t LookupWordsStored(uint32_t version) {
    if (version < kFldFmtLookupFirstPair) return 0;
    if (version < kFldFmtLookupSecondPair) return 2;
    return kFldObjLookupWords;
}

template <typename R>
bool ReadLabelStyle(R& r, uint32_t version, FldObjData* d) {
    ObjStyleBlock& s = d->labelStyle;
    if (!U32(r, &s.lineColour) || !U32(r, &s.fillColour)) return false;
    if (version >= kFldFmtLabelLineKind) {
        if (!U32(r, &s.textColour) || !U32(r, &s.shadowColour)) return false;
    } else {
        s.textColour = s.lineColour;
        s.shadowColour = kColourNone;
    }
    if (!U16(r, &s.lineWidth)) return false;
    if (version > kFldFmtLabelLineKind) {
        if (!U32(r, &s.lineKind)) return false;
    } else {
        // The frame kind was once kept as a marker in the line colour.
        s.lineKind = 0;
        // A marker is no real colour, so the line colour becomes 0: 0xDF000000 gives kind 1 and
        // 0xBF000000 kind 2.
        if (s.lineColour == 0xDF000000) s.lineColour = 0, s.lineKind = 1;
        else if (s.lineColour == 0xBF000000) s.lineColour = 0, s.lineKind = 2;
        // The text colour was copied above while the line colour could still be a marker, so it is
        // copied again.
        if (version < kFldFmtLabelLineKind) s.textColour = s.lineColour;
    }
    uint32_t height = 0;
    if (!U32(r, &height) || !U16(r, &d->labelFont.face) || !U16(r, &d->labelFont.style)) return false;
    d->labelFont.height = static_cast<int32_t>(height);
    return true;
}

}  // namespace

size_t FldObjDataStoredFixedSize(uint32_t version) {
    // 39 is 22 bytes up to the format word and 17 from the list word to the line count. The
    // current layout gives 39 + 30 + 16 = 85, where the label starts.
    return 39 + LabelStyleStoredSize(version) + 4 * LookupWordsStored(version);
}

void FldObjDataEncode(const FldObjData& d, std::vector<uint8_t>* out, bool valueListMark) {
    // The buffer may already hold other data, so the block's length is counted from here.
    const size_t start = out->size();
    PutU32(out, 0);                     // scroll bar: rebuilt on reading
    PutU32(out, d.spare[0]);
    PutU32(out, d.spare[1]);
    PutU32(out, 0);                     // list window
    PutU32(out, d.field);
    PutU16(out, d.format);
    const ObjStyleBlock& s = d.labelStyle;
    PutU32(out, s.lineColour);
    PutU32(out, s.fillColour);
    PutU32(out, s.textColour);
    PutU32(out, s.shadowColour);
    PutU16(out, s.lineWidth);
    PutU32(out, s.lineKind);
    PutU32(out, static_cast<uint32_t>(d.labelFont.height));
    PutU16(out, d.labelFont.face);
    PutU16(out, d.labelFont.style);
    // WriteBlock puts the list itself after the common record; ReadBlock looks for one only when
    // this word is not 0.
    PutU32(out, valueListMark && d.valueList ? 1u : 0u);
    PutU32(out, static_cast<uint32_t>(d.labelWidth));
    PutU32(out, static_cast<uint32_t>(d.labelHeight));
    PutU32(out, static_cast<uint32_t>(d.lineHeight));
    out->push_back(d.lineCount);
    for (uint32_t w : d.lookup) PutU32(out, w);
    const size_t n = d.label.size() < kLabelMax ? d.label.size() : kLabelMax;
    out->insert(out->end(), d.label.begin(), d.label.begin() + static_cast<std::ptrdiff_t>(n));
    // With the ending zero the block is 86 + n bytes long; the loop pads it to 87 + n, so a
    // 5-character label gives 92.
    out->push_back(0);
    while (out->size() - start < kFldObjDataFixedSize + n) out->push_back(0);
}

bool FldObjDataDecode(const uint8_t* data, size_t size, uint32_t version, FldObjData* d, bool* hadValueList) {
    if (hadValueList) *hadValueList = false;
    if (!data || size < FldObjDataStoredFixedSize(version)) return false;
    // Filled aside and moved to the caller's block only at the end, so a failed read leaves that
    // block as it was.
    FldObjData out;
    SpanReader r{data, size};
    uint32_t handle = 0;
    uint16_t format = 0;
    uint32_t list = 0;
    uint32_t width = 0, height = 0, line = 0;
    bool ok = U32(r, &handle) && U32(r, &out.spare[0]) && U32(r, &out.spare[1]) && U32(r, &handle) &&
              U32(r, &out.field) && U16(r, &format) && ReadLabelStyle(r, version, &out) && U32(r, &list) &&
              U32(r, &width) && U32(r, &height) && U32(r, &line) && U8(r, &out.lineCount);
    for (size_t i = 0; ok && i < LookupWordsStored(version); ++i) ok = U32(r, &out.lookup[i]);
    if (!ok) return false;
    out.format = format;
    out.labelWidth = static_cast<int32_t>(width);
    out.labelHeight = static_cast<int32_t>(height);
    out.lineHeight = static_cast<int32_t>(line);
    // Without a first lookup word there is no lookup, so leftover words are cleared.
    if (out.lookup[0] == kNoFieldId) out.lookup[1] = out.lookup[2] = out.lookup[3] = kNoFieldId;
    // A stored 480 becomes 240.
    if (version < kFldFmtLabelFontHalved) out.labelFont.height /= 2;
    if (version < kFldFmtFormatMark) out.format |= kFmtMarkBit;
    const char* label = reinterpret_cast<const char*>(data + r.pos);
    // The label ends at its zero, at the block's end or after 255 characters, whichever comes
    // first.
    size_t n = 0;
    while (r.pos + n < size && label[n] != 0 && n < kLabelMax) ++n;
    out.label.assign(label, n);
    if (hadValueList) *hadValueList = list != 0;
    *d = std::move(out);
    return true;
}

}  // namespace views

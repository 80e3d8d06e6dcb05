#include "picture_merge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "picture_draw.h"
#include "picture_value.h"
#include "platform/win_memory.h"

namespace objects {

namespace {

constexpr uint16_t kMetaSetWindowExt = 0x020C;

// A metafile's size in HIMETRIC: its extents, or its display size when it
// has none of its own (no extents, or only an aspect ratio).
SIZE ComponentSize(const METAFILEPICT& picture) {
    if (picture.xExt > 0 && picture.yExt > 0) return SIZE{picture.xExt, picture.yExt};
    SIZE twips{};
    MetafileDisplaySize(&twips, picture, kDefaultPictureTwips, kDefaultPictureTwips);
    const SIZE himetric = LogicalToHimetric(twips);
    return SIZE{std::max<LONG>(1, himetric.cx), std::max<LONG>(1, himetric.cy)};
}

// Calls `visit` with each record before the end record, its size checked
// against the bits.
template <typename Visit>
void ForEachRecord(std::vector<uint8_t>& bits, Visit visit) {
    const size_t size = bits.size();
    size_t at = 2u * bytes::Get16(bits.data() + 2);
    while (at + 6 <= size) {
        const uint32_t words = bytes::Get32(bits.data() + at);
        if (words < 3 || words > (size - at) / 2 || bytes::Get16(bits.data() + at + 4) == 0) return;
        visit(bits.data() + at, words);
        at += 2u * words;
    }
}

int16_t Widened(int16_t extent, LONG whole, LONG share) {
    const long long v = static_cast<long long>(extent) * whole / share;
    return static_cast<int16_t>(std::clamp<long long>(v, -32767, 32767));
}

// The metafile's bits with each window extent widened by whole / share, so
// that played under a window of `whole` it fills `share` of it from the
// top-left corner. A metafile that sets no window draws in the units of the
// sizes and needs no change. Empty when the bits cannot be had.
std::vector<uint8_t> ScaledToShare(HMETAFILE metafile, SIZE share, SIZE whole) {
    const UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
    if (size < 18) return {};
    std::vector<uint8_t> bits(size);
    if (GetMetaFileBitsEx(metafile, size, bits.data()) != size) return {};
    ForEachRecord(bits, [&](uint8_t* record, uint32_t words) {
        if (bytes::Get16(record + 4) != kMetaSetWindowExt || words < 5) return;
        uint8_t* y = record + 6;
        uint8_t* x = record + 8;
        bytes::Put16(y, static_cast<uint16_t>(Widened(static_cast<int16_t>(bytes::Get16(y)), whole.cy, share.cy)));
        bytes::Put16(x, static_cast<uint16_t>(Widened(static_cast<int16_t>(bytes::Get16(x)), whole.cx, share.cx)));
    });
    return bits;
}

// Records the metafile's drawing into `recording` between a save and a
// relative restore, record by record: a whole-metafile play would record
// its own restore by absolute level, which means another state once the
// merged metafile is played inside someone else's saves.
void PlayShare(HDC recording, HMETAFILE metafile, SIZE share, SIZE whole) {
    std::vector<uint8_t> bits = ScaledToShare(metafile, share, whole);
    if (bits.empty()) return;
    const UINT objects = bytes::Get16(bits.data() + 10);
    std::vector<HGDIOBJ> handles(std::max<UINT>(1, objects), nullptr);
    auto* table = reinterpret_cast<HANDLETABLE*>(handles.data());
    SaveDC(recording);
    ForEachRecord(bits, [&](uint8_t* record, uint32_t words) {
        std::vector<uint16_t> aligned(words);
        std::memcpy(aligned.data(), record, 2u * words);
        PlayMetaFileRecord(recording, table, reinterpret_cast<METARECORD*>(aligned.data()), objects);
    });
    RestoreDC(recording, -1);
    for (HGDIOBJ h : handles)
        if (h) DeleteObject(h);
}

bool ReadKind(HGLOBAL value, PictHeader* out) {
    const auto* p = value ? static_cast<const uint8_t*>(GlobalLock(value)) : nullptr;
    if (!p) return false;
    const bool read = PictReadHeader(p, GlobalSize(value), out);
    GlobalUnlock(value);
    return read;
}

}  // namespace

int PictMergeOverlayMetafile(const views::ObjSlot* slot, HGLOBAL value, METAFILEPICT* out) {
    if (!out) return 0;
    *out = METAFILEPICT{};
    PictHeader h;
    if (!ReadKind(value, &h) || !PictIsMetafileTag(h.tag)) return 0;
    METAFILEPICT base{};
    HMETAFILE baseMetafile = PictToMetafile(value, &base, h.magic == kPictDrawing);
    if (!baseMetafile) return 0;
    base.hMF = baseMetafile;
    METAFILEPICT overlay{};
    HMETAFILE overlayMetafile = h.magic == kPictComposite ? PictToMetafile(value, &overlay, true) : nullptr;
    if (!overlayMetafile) {
        *out = base;
        return 1;
    }
    const SIZE overlaySize = ComponentSize(overlay);
    const SIZE baseNatural = ComponentSize(base);
    const RECT fitted = PictFitRect(RECT{0, 0, baseNatural.cx, baseNatural.cy}, RECT{0, 0, overlaySize.cx, overlaySize.cy},
                                    static_cast<uint16_t>(slot ? slot->flags : 0));
    const SIZE baseSize{std::max<LONG>(1, fitted.right), std::max<LONG>(1, fitted.bottom)};
    const SIZE whole{std::max(baseSize.cx, overlaySize.cx), std::max(baseSize.cy, overlaySize.cy)};
    HDC recording = CreateMetaFileA(nullptr);
    if (recording) {
        SetMapMode(recording, MM_ANISOTROPIC);
        SetWindowOrgEx(recording, 0, 0, nullptr);
        SetWindowExtEx(recording, whole.cx, whole.cy, nullptr);
        PlayShare(recording, baseMetafile, baseSize, whole);
        PlayShare(recording, overlayMetafile, overlaySize, whole);
    }
    HMETAFILE merged = recording ? CloseMetaFile(recording) : nullptr;
    DeleteMetaFile(baseMetafile);
    DeleteMetaFile(overlayMetafile);
    if (!merged) return 0;
    *out = METAFILEPICT{MM_ANISOTROPIC, static_cast<LONG>(whole.cx), static_cast<LONG>(whole.cy), merged};
    return 1;
}

}  // namespace objects

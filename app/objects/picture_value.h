// Picture values: one moveable block headed by the 23-byte memo value
// header (total length, header size, magic, kind tag, and for metafiles
// their mapping mode and extents), then the picture's bytes. A composite
// value is a base picture followed by a drawing overlay, itself a whole
// metafile value. Conversions between values, metafiles, bitmaps, the
// clipboard and files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memo_value_header.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"

namespace objects {

inline constexpr uint32_t kPictPlain = 0xABCD;
inline constexpr uint32_t kPictComposite = 0xABCE;
inline constexpr uint32_t kPictDrawing = 0xABCF;
inline constexpr char kMetafileTag[] = "WMF";
inline constexpr char kBitmapTag[] = "BMP";
inline constexpr char kOleTag[] = "OLE";
// A metafile shown without extents of its own: 4 inches in twips.
inline constexpr int32_t kDefaultPictureTwips = 5760;

// A value's header as read from its block.
struct PictHeader {
    uint32_t totalLength = 0;
    uint32_t magic = 0;
    char tag[memo_header::kTagSize] = {};
    int16_t mapMode = 0;
    int16_t xExt = 0;
    int16_t yExt = 0;
};

// Reads and checks the header of a value of `size` bytes (the block's
// size): the header size is 23, the total length lies within the block,
// and a composite's overlay is a whole drawing inside it. A metafile's
// bits must hold at least their own header.
bool PictReadHeader(const uint8_t* value, size_t size, PictHeader* out);
bool PictIsMetafileTag(const char* tag);

// A "WMF" value of the metafile's bits (magic kPictDrawing with `drawing`).
HGLOBAL PictFromMetafile(const METAFILEPICT& picture, bool drawing);
// A metafile of a "WMF" value (without `overlay` not of a drawing; with it
// the drawing itself or a composite's overlay); `out` gets the mapping mode
// and the extents. Null when the value has none.
HMETAFILE PictToMetafile(HGLOBAL value, METAFILEPICT* out, bool overlay);
// A "BMP" value of a bitmap (`bits` 0: the bitmap's own).
HGLOBAL PictFromBitmap(HBITMAP bitmap, DWORD compression, WORD bits);
// Clipboard formats: 0 a drawing recorded on the drawing pad, 2 a bitmap,
// 3 a METAFILEPICT. `size` receives the value's size.
HGLOBAL PictFromClipboardData(HANDLE data, UINT format, uint32_t* size);
// A value of a picture file's bytes as they stand, kind from `tag`.
HGLOBAL PictFromBytes(const uint8_t* bytes, size_t size, const char* tag);
// A value of a picture file: metafiles (placeable or not) as "WMF" values,
// other importable types as their bytes; null when the type is not
// importable (refused before the file is opened), it cannot be read or its
// picture cannot be measured.
HGLOBAL PictFromFile(const char* path);
// A "WMF" value of a metafile file's bytes.
HGLOBAL PictFromMetafileBytes(const uint8_t* bytes, size_t size);
// Writes the value to `path` (metafiles with a placeable header); the
// message shown or 0.
int PictWriteFile(const char* path, HGLOBAL value);
// A composite of `base` and a drawing `overlay`; an overlay that holds no
// GDI objects leaves a plain value followed by a cleared header. `base` is
// answered unchanged when memory is short. Neither argument is freed.
HGLOBAL PictAppendOverlay(HGLOBAL base, HGLOBAL overlay, uint32_t* size);
// Cuts a run of delete-object records that ends the metafile: true when
// the bits were changed.
bool PictTrimMetafileDeletes(uint8_t* bits, uint32_t length);
// Trims the metafile of a "WMF" value in place; true when it changed.
bool PictTrimValue(HGLOBAL value);
bool PictTypeImportable(const char* tag);
bool PictIsOleItem(const uint8_t* value, size_t size);
// The picture's own size: pixels of a file kind from its filter, twips of
// a metafile (kDefaultPictureTwips without extents); false when unreadable.
bool PictGetSize(HGLOBAL value, SIZE* out);

uint32_t DibColorCount(const void* header);
uint32_t DibPaletteSize(const void* header);

// The message ids PictWriteFile shows.
inline constexpr int kMsgTargetInUse = 32940;
inline constexpr int kMsgCannotCreate = -9998;
inline constexpr int kMsgCannotDelete = -9975;
inline constexpr int kMsgValueUnreadable = 33088;

}  // namespace objects

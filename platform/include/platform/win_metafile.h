// Windows metafiles (WMF): recording through a metafile DC, the byte form,
// playing back, enumerating records, and the placeable header.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_gdi.h"

struct METAHEADER {
    WORD mtType;
    WORD mtHeaderSize;
    WORD mtVersion;
    DWORD mtSize;
    WORD mtNoObjects;
    DWORD mtMaxRecord;
    WORD mtNoParameters;
};

struct METARECORD {
    DWORD rdSize;  // in 16-bit words, this header included
    WORD rdFunction;
    WORD rdParm[1];
};
using LPMETARECORD = METARECORD*;

struct HANDLETABLE {
    HGDIOBJ objectHandle[1];
};
using LPHANDLETABLE = HANDLETABLE*;

struct METAFILEPICT {
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
};
using LPMETAFILEPICT = METAFILEPICT*;

using MFENUMPROC = int(CALLBACK*)(HDC, HANDLETABLE*, METARECORD*, int, LPARAM);

// Record functions.
#define META_EOF 0x0000
#define META_SETBKCOLOR 0x0201
#define META_SETBKMODE 0x0102
#define META_SETMAPMODE 0x0103
#define META_SETROP2 0x0104
#define META_SETPOLYFILLMODE 0x0106
#define META_SETSTRETCHBLTMODE 0x0107
#define META_SETTEXTCHAREXTRA 0x0108
#define META_SETTEXTCOLOR 0x0209
#define META_SETWINDOWORG 0x020B
#define META_SETWINDOWEXT 0x020C
#define META_SETVIEWPORTORG 0x020D
#define META_SETVIEWPORTEXT 0x020E
#define META_OFFSETCLIPRGN 0x0220
#define META_LINETO 0x0213
#define META_MOVETO 0x0214
#define META_EXCLUDECLIPRECT 0x0415
#define META_INTERSECTCLIPRECT 0x0416
#define META_ARC 0x0817
#define META_ELLIPSE 0x0418
#define META_PIE 0x081A
#define META_RECTANGLE 0x041B
#define META_ROUNDRECT 0x061C
#define META_PATBLT 0x061D
#define META_SAVEDC 0x001E
#define META_SETPIXEL 0x041F
#define META_TEXTOUT 0x0521
#define META_POLYGON 0x0324
#define META_POLYLINE 0x0325
#define META_RESTOREDC 0x0127
#define META_SELECTOBJECT 0x012D
#define META_SETTEXTALIGN 0x012E
#define META_CHORD 0x0830
#define META_EXTTEXTOUT 0x0A32
#define META_POLYPOLYGON 0x0538
#define META_DIBBITBLT 0x0940
#define META_DIBSTRETCHBLT 0x0B41
#define META_STRETCHDIB 0x0F43
#define META_DELETEOBJECT 0x01F0
#define META_CREATEPENINDIRECT 0x02FA
#define META_CREATEFONTINDIRECT 0x02FB
#define META_CREATEBRUSHINDIRECT 0x02FC
#define META_DIBCREATEPATTERNBRUSH 0x0142

extern "C" {
// Null file name: a memory metafile; otherwise written there on closing.
PLATFORM_API HDC CreateMetaFileA(LPCSTR fileName);
PLATFORM_API HMETAFILE CloseMetaFile(HDC dc);
PLATFORM_API BOOL DeleteMetaFile(HMETAFILE metafile);
PLATFORM_API UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID data);
PLATFORM_API HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
PLATFORM_API HMETAFILE GetMetaFileA(LPCSTR fileName);
PLATFORM_API HMETAFILE CopyMetaFileA(HMETAFILE metafile, LPCSTR fileName);
PLATFORM_API BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);
PLATFORM_API BOOL EnumMetaFile(HDC dc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data);
PLATFORM_API BOOL PlayMetaFileRecord(HDC dc, LPHANDLETABLE handles, LPMETARECORD record, UINT objects);
}

#define CreateMetaFile CreateMetaFileA
#define GetMetaFile GetMetaFileA
#define CopyMetaFile CopyMetaFileA

namespace platform {
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// A placeable header (22 bytes) for a picture `box` in units of 1/`unitsPerInch`.
PLATFORM_API std::vector<uint8_t> PlaceableHeader(const RECT& box, WORD unitsPerInch);
// Reads a metafile from file bytes with or without a placeable header;
// `box` and `unitsPerInch` (when given) receive the header's values, or
// zeros when there is none.
PLATFORM_API HMETAFILE MetaFileFromBytes(const uint8_t* data, size_t size, RECT* box, WORD* unitsPerInch);
}  // namespace platform

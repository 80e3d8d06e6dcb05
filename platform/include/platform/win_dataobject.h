// Uniform data transfer: the data object a clipboard or drag source offers,
// the format it is asked for and the storage medium the data comes in.
#pragma once

#include "platform/storage.h"
#include "platform/win_clipboard.h"
#include "platform/win_metafile.h"

using CLIPFORMAT = WORD;

// Storage medium kinds.
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16
#define TYMED_MFPICT 32
#define TYMED_ENHMF 64
#define TYMED_NULL 0

#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8

#define DV_E_FORMATETC PLATFORM_HR(0x80040064u)
#define DV_E_TYMED PLATFORM_HR(0x80040069u)

struct DVTARGETDEVICE {
    DWORD tdSize;
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    BYTE tdData[1];
};

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hMetaFilePict;  // a METAFILEPICT in global memory
        HGLOBAL hGlobal;
        char* lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    // Set while the medium still belongs to the data source: releasing the
    // medium then releases this object instead of freeing the data.
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

struct IDataObject : IUnknown {
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;

protected:
    ~IDataObject() = default;
};
using LPDATAOBJECT = IDataObject*;

extern "C" {
// A copy of data of `format` in a new handle: global memory (with `flags`)
// for most formats, a bitmap for CF_BITMAP, a METAFILEPICT with its own
// metafile for CF_METAFILEPICT. Null when it cannot be copied.
PLATFORM_API HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags);
// Frees a medium's data, or releases its release object when it has one.
PLATFORM_API void ReleaseStgMedium(STGMEDIUM* medium);
}

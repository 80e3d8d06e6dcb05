#include "data_handle.h"

#include "platform/vlmrans1.h"
#include "platform/win_memory.h"

namespace app {

namespace {

DWORD MediumFor(CLIPFORMAT format) {
    if (format == CF_BITMAP) return TYMED_GDI;
    if (format == CF_METAFILEPICT) return TYMED_MFPICT;
    return TYMED_HGLOBAL;
}

// Global memory whose first byte can be read. A block that cannot be
// locked at all is no readable data either.
bool Readable(HGLOBAL block) {
    const void* bytes = GlobalLock(block);
    if (!bytes) return false;
    const bool readable = GlobalSize(block) >= 1;
    GlobalUnlock(block);
    return readable;
}

}  // namespace

HANDLE OleGetDataHandle(IDataObject* data, CLIPFORMAT format, DVTARGETDEVICE* target, DWORD aspect,
                        STGMEDIUM* medium) {
    if (!data || !medium) return nullptr;
    FORMATETC wanted{format, target, aspect, -1, MediumFor(format)};
    *medium = STGMEDIUM{};
    if (FAILED(data->GetData(&wanted, medium))) return nullptr;
    HANDLE handle = medium->hGlobal;
    if (!handle) return nullptr;
    if (wanted.tymed != TYMED_GDI && !Readable(static_cast<HGLOBAL>(handle))) {
        ::AnsReleaseStgMedium(medium);
        return nullptr;
    }
    if (medium->pUnkForRelease) {
        // Still the source's: our own copy, the source's medium given back.
        HANDLE copy = ::OleDuplicateData(handle, format, GMEM_DDESHARE | GMEM_ZEROINIT | GMEM_MOVEABLE);
        ::AnsReleaseStgMedium(medium);
        medium->pUnkForRelease = nullptr;
        medium->tymed = wanted.tymed;
        medium->hGlobal = static_cast<HGLOBAL>(copy);
        handle = copy;
    }
    return handle;
}

}  // namespace app

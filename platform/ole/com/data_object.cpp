/*
 * Duplicates clipboard data and frees what a storage medium holds. The copy routine is picked by
 * format, because a bitmap is a GDI object, a metafile picture is a memory block with a further
 * handle inside, and the rest is treated as plain global memory. The caller owns the copy. Release
 * goes by `tymed`, unless the medium names an owner object, which is then released instead.
 */
#include <cstring>

#include "platform/win_dataobject.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"

namespace {

HANDLE CopyGlobal(HGLOBAL source, UINT flags) {
    // A size of 0 covers an empty block and a handle that GlobalSize refuses; both give null.
    const SIZE_T size = GlobalSize(source);
    const void* from = size ? GlobalLock(source) : nullptr;
    if (!from) return nullptr;
    HGLOBAL copy = GlobalAlloc(flags, size);
    void* to = copy ? GlobalLock(copy) : nullptr;
    if (to) std::memcpy(to, from, size);
    if (to) GlobalUnlock(copy);
    GlobalUnlock(source);
    // GlobalFree returns null on success, so a copy that could not be locked is reported as null.
    if (!to && copy) copy = GlobalFree(copy);
    return copy;
}

// A byte copy would leave two blocks naming one metafile, and releasing both would delete it
// twice; so the metafile is copied too.
HANDLE CopyPicture(HGLOBAL source, UINT flags) {
    if (GlobalSize(source) < sizeof(METAFILEPICT)) return nullptr;
    const auto* from = static_cast<const METAFILEPICT*>(GlobalLock(source));
    if (!from) return nullptr;
    METAFILEPICT picture = *from;
    GlobalUnlock(source);
    picture.hMF = picture.hMF ? CopyMetaFileA(picture.hMF, nullptr) : nullptr;
    if (!picture.hMF) return nullptr;
    HGLOBAL copy = GlobalAlloc(flags, sizeof picture);
    auto* to = copy ? static_cast<METAFILEPICT*>(GlobalLock(copy)) : nullptr;
    if (!to) {
        // Until the block is filled, nothing else owns the new metafile.
        DeleteMetaFile(picture.hMF);
        if (copy) GlobalFree(copy);
        return nullptr;
    }
    *to = picture;
    GlobalUnlock(copy);
    return copy;
}

HANDLE CopyBitmap(HBITMAP source) {
    BITMAP info{};
    if (!GetObjectA(source, sizeof info, &info)) return nullptr;
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    // One bit per pixel stays so; other depths become 32, and BitBlt converts the pixels.
    HBITMAP copy = CreateBitmap(info.bmWidth, info.bmHeight, 1, info.bmBitsPixel == 1 ? 1 : 32, nullptr);
    if (copy) {
        HGDIOBJ a = SelectObject(from, source), b = SelectObject(to, copy);
        BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
        SelectObject(from, a);
        SelectObject(to, b);
    }
    DeleteDC(from);
    DeleteDC(to);
    return copy;
}

}  // namespace

extern "C" {

PLATFORM_API HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags) {
    if (!source) return nullptr;
    if (!flags) flags = GMEM_MOVEABLE;
    switch (format) {
    case CF_BITMAP: return CopyBitmap(static_cast<HBITMAP>(source));
    case CF_METAFILEPICT: return CopyPicture(static_cast<HGLOBAL>(source), flags);
    default: return CopyGlobal(static_cast<HGLOBAL>(source), flags);
    }
}

PLATFORM_API void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium) return;
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL:
            if (medium->hGlobal) GlobalFree(medium->hGlobal);
            break;
        case TYMED_GDI:
            if (medium->hBitmap) DeleteObject(medium->hBitmap);
            break;
        case TYMED_MFPICT:
            if (medium->hMetaFilePict) {
                // The metafile handle is stored inside the block, so it is deleted before the
                // block is freed.
                if (auto* picture = static_cast<METAFILEPICT*>(GlobalLock(medium->hMetaFilePict))) {
                    if (picture->hMF) DeleteMetaFile(picture->hMF);
                    GlobalUnlock(medium->hMetaFilePict);
                }
                GlobalFree(medium->hMetaFilePict);
            }
            break;
        case TYMED_ISTREAM:
            if (medium->pstm) medium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (medium->pstg) medium->pstg->Release();
            break;
        default: break;
        }
    }
    // With TYMED_NULL and no owner, a second call on the same medium frees nothing.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

}

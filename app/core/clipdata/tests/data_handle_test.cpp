// Data taken out of a data object: the medium asked for by format, a copy
// of data the source keeps (its medium released), memory that cannot be
// read, and a source that gives nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_handle.h"
#include "platform/win_memory.h"

namespace {

// Counts the releases of the source's hold on its medium.
struct Holder : IUnknown {
    // The holder lives on the test's stack, so Release just counts and deletes nothing.
    int released = 0;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return static_cast<ULONG>(++released); }
};

// Hands out a plain copy of give, so the handle inside is the very one the test put there and can
// be compared with the result.
struct Source : IDataObject {
    std::vector<FORMATETC> asked;
    HRESULT answer = S_OK;
    STGMEDIUM give{};
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
        // Recorded before the answer is looked at, so a refused request can be examined too.
        asked.push_back(*format);
        if (FAILED(answer)) return answer;
        *medium = give;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return S_OK; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
};

// One byte more than the text, for the closing null that Text relies on when it reads the block
// back.
HGLOBAL Block(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

std::string Text(HGLOBAL block) {
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    std::string text = bytes ? bytes : "";
    GlobalUnlock(block);
    return text;
}

TEST(OleGetDataHandle, AsksForTheMediumOfTheFormat) {
    Source source;
    // A refusal is enough here: the request is recorded, and no medium comes back that would need
    // freeing.
    source.answer = DV_E_FORMATETC;
    STGMEDIUM medium{};
    DVTARGETDEVICE device{};
    // Two formats have a medium of their own; the other two, a low number and a high one, must
    // both fall back to global memory.
    const struct {
        CLIPFORMAT format;
        DWORD tymed;
    } cases[] = {{CF_BITMAP, TYMED_GDI}, {CF_METAFILEPICT, TYMED_MFPICT}, {1, TYMED_HGLOBAL}, {0xC123, TYMED_HGLOBAL}};
    for (const auto& c : cases) {
        EXPECT_EQ(app::OleGetDataHandle(&source, c.format, &device, DVASPECT_ICON, &medium), nullptr);
        ASSERT_FALSE(source.asked.empty());
        const FORMATETC& f = source.asked.back();
        EXPECT_EQ(f.cfFormat, c.format);
        EXPECT_EQ(f.tymed, c.tymed) << c.format;
        EXPECT_EQ(f.lindex, -1);
        EXPECT_EQ(f.dwAspect, static_cast<DWORD>(DVASPECT_ICON));
        EXPECT_EQ(f.ptd, &device);
    }
    // A medium without a handle gives nothing either.
    source.answer = S_OK;
    // GetData succeeds this time but the handle is null, which must give null as the failed call
    // did.
    source.give = STGMEDIUM{};
    source.give.tymed = TYMED_HGLOBAL;
    EXPECT_EQ(app::OleGetDataHandle(&source, 1, nullptr, DVASPECT_CONTENT, &medium), nullptr);
}

TEST(OleGetDataHandle, DataTheSourceKeepsIsCopiedAndItsMediumReleased) {
    Holder holder;
    Source source;
    HGLOBAL kept = Block("kept by the source");
    source.give.tymed = TYMED_HGLOBAL;
    source.give.hGlobal = kept;
    // A medium with a pUnkForRelease still belongs to its source: releasing it calls Release on
    // the holder and does not free the block. That makes OleGetDataHandle copy the data first.
    source.give.pUnkForRelease = &holder;
    STGMEDIUM medium{};
    HANDLE got = app::OleGetDataHandle(&source, 1, nullptr, DVASPECT_CONTENT, &medium);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, kept);
    EXPECT_EQ(Text(static_cast<HGLOBAL>(got)), "kept by the source");
    EXPECT_EQ(holder.released, 1);
    // Cleared so that a later release of the medium would free the copy and not call the holder a
    // second time.
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    EXPECT_EQ(medium.hGlobal, got);
    EXPECT_EQ(Text(kept), "kept by the source");  // the source's block is still the source's
    // GlobalFree returns null on success, so this shows that the copy is a block the caller can
    // free.
    EXPECT_EQ(GlobalFree(static_cast<HGLOBAL>(got)), nullptr);
    GlobalFree(kept);

    // Data handed over outright comes back as it is.
    HGLOBAL given = Block("ours");
    source.give.hGlobal = given;
    source.give.pUnkForRelease = nullptr;
    // With no holder there is nothing to copy: the same handle comes back, and the test frees it
    // once.
    EXPECT_EQ(app::OleGetDataHandle(&source, 1, nullptr, DVASPECT_CONTENT, &medium), given);
    GlobalFree(given);
}

TEST(OleGetDataHandle, AMetafilePictureTheSourceKeepsGetsItsOwnMetafile) {
    HDC meta = CreateMetaFileA(nullptr);
    Rectangle(meta, 0, 0, 10, 10);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block));
    *picture = METAFILEPICT{MM_ANISOTROPIC, 1000, 500, CloseMetaFile(meta)};
    // Kept aside because the picture can no longer be read through the pointer once the block is
    // unlocked.
    const HMETAFILE original = picture->hMF;
    GlobalUnlock(block);
    Holder holder;
    Source source;
    source.give.tymed = TYMED_MFPICT;
    source.give.hMetaFilePict = block;
    source.give.pUnkForRelease = &holder;
    STGMEDIUM medium{};
    HANDLE got = app::OleGetDataHandle(&source, CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, &medium);
    ASSERT_NE(got, nullptr);
    auto* copy = static_cast<METAFILEPICT*>(GlobalLock(static_cast<HGLOBAL>(got)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->xExt, 1000);
    EXPECT_EQ(copy->yExt, 500);
    // The block holds just a handle to the metafile. A byte-for-byte copy would share that handle,
    // and deleting the copy's metafile would destroy the source's as well.
    EXPECT_NE(copy->hMF, original);
    // With a null buffer GetMetaFileBitsEx returns the size needed, so this compares the sizes of
    // the two metafiles, not their contents.
    EXPECT_EQ(GetMetaFileBitsEx(copy->hMF, 0, nullptr), GetMetaFileBitsEx(original, 0, nullptr));
    // Freeing the block does not delete the metafile it names, so that goes first, while the block
    // is still locked and hMF can be read.
    DeleteMetaFile(copy->hMF);
    GlobalUnlock(static_cast<HGLOBAL>(got));
    GlobalFree(static_cast<HGLOBAL>(got));
    EXPECT_EQ(holder.released, 1);
    DeleteMetaFile(original);
    GlobalFree(block);
}

TEST(OleGetDataHandle, MemoryThatCannotBeReadGivesNothing) {
    Holder holder;
    Source source;
    // GlobalLock returns null for a discarded block, so Readable refuses it before its size is
    // asked.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);  // made discarded: nothing to read
    source.give.tymed = TYMED_HGLOBAL;
    source.give.hGlobal = empty;
    source.give.pUnkForRelease = &holder;
    STGMEDIUM medium{};
    EXPECT_EQ(app::OleGetDataHandle(&source, 1, nullptr, DVASPECT_CONTENT, &medium), nullptr);
    // The refusal happens before the copy is made, so this release comes from the unreadable
    // branch, and exactly once.
    EXPECT_EQ(holder.released, 1);  // the source's medium goes back all the same
    GlobalFree(empty);
}

}  // namespace

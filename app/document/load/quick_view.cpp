// QUICKVIEW: the current view's picture in the document file.
#include "quick_view.h"

#include <cstring>
#include <vector>

#include "byte_order.h"
#include "doc_layout.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "platform/win_metafile.h"
#include "platform/win_user.h"
#include "privileges.h"
#include "view_context.h"

namespace docio {
namespace {

// Carries a picture of the current view from the view pane into the document file and back. For a
// save, TakeCurrentViewPicture obtains a metafile from the pane and DocWriteQuickView stores its
// bits behind a fixed head; DocReadQuickViewPicture checks such a stream and rebuilds the
// metafile. Writer and reader must agree on the head: the layout name at byte 4, the extents at 84
// and 88, the bits from 92 on. A metafile handed out belongs to the caller.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

constexpr char kSwitchProp[] = "QuickViewSwitch";
constexpr char kRenderProp[] = "QuickViewRender";
constexpr WPARAM kPictureRequest = 3;

// The pane's answer taken apart; the reply is freed, the metafile kept.
bool TakePictureReply(HGLOBAL reply, ViewPicture* picture) {
    // Without a reply nothing is filled in, so the metafile stays null and the result is false.
    const auto* pict = reply ? static_cast<const METAFILEPICT*>(GlobalLock(reply)) : nullptr;
    if (pict) {
        picture->metafile = pict->hMF;
        picture->xExtent = pict->xExt;
        picture->yExtent = pict->yExt;
        GlobalUnlock(reply);
    }
    if (reply) GlobalFree(reply);
    return picture->metafile != nullptr;
}

}  // namespace

bool TakeCurrentViewPicture(DocumentRecord* doc, ViewPicture* picture) {
    const app::CurrentViewContext& current = app::CurrentView();
    if (!doc || current.document != doc || !current.window || !current.layout) return false;
    // The current window is the view window or, once made current, its pane.
    HWND window = current.window;
    HWND pane = app::WndFindViewPane(window);
    // No pane below the window can mean that the window is the pane itself. Its parent confirms
    // that by finding it, and then takes the window's place so that each property lands on the
    // right one.
    if (!pane && app::WndFindViewPane(GetParent(window)) == window) {
        pane = window;
        window = GetParent(window);
    }
    if (!pane) return false;
    *picture = ViewPicture{};
    if (const char* name = app::Neighbour().views->LayoutName(current.layout))
        std::strncpy(picture->layoutName, name, sizeof picture->layoutName - 1);
    SetPropA(window, kSwitchProp, reinterpret_cast<HANDLE>(1));
    SetPropA(pane, kRenderProp, reinterpret_cast<HANDLE>(1));
    // SendMessageA returns only after the pane has answered, so both properties are in place for
    // the whole request and can be removed straight after it.
    const auto reply = reinterpret_cast<HGLOBAL>(SendMessageA(pane, kMsgPanePicture, kPictureRequest, 0));
    RemovePropA(pane, kRenderProp);
    RemovePropA(window, kSwitchProp);
    return TakePictureReply(reply, picture);
}

// 0x4000 bytes of bits still fit the standard buffer of 0x4000, while 0x4001 bytes get 0x5001.
uint32_t QuickViewBufferSize(uint32_t bits) { return bits <= kQuickViewBuffer ? kQuickViewBuffer : bits + kQuickViewGrowth; }

int DocWriteQuickView(const DocumentRecord* doc, IStorage* root, const ViewPicture& picture) {
    if (!root || !picture.metafile) return 1;
    const UINT bits = GetMetaFileBitsEx(picture.metafile, 0, nullptr);
    if (bits == 0) return 1;
    std::vector<uint8_t> buffer(QuickViewBufferSize(bits));
    // The size was asked for first; a different count on the second call means the bits are not
    // the ones measured, and nothing is stored.
    if (GetMetaFileBitsEx(picture.metafile, static_cast<UINT>(buffer.size()), buffer.data()) != bits) return 1;
    IStorage* storage = nullptr;
    if (FAILED(root->CreateStorage(docfile::kQuickViewStorage, kCreate, 0, 0, &storage))) return -2;
    int status = 0;
    // A document that asks for a password shows no picture of its contents.
    if (!PrivPasswordRequired(doc)) {
        // The zero fill also supplies the head's first four bytes, which are not set below.
        std::vector<uint8_t> stream(kQuickViewHeadSize + bits, 0);
        std::memcpy(stream.data() + 4, picture.layoutName, sizeof picture.layoutName);
        // The last name byte is 4 + 80 - 1 = 83, right before the extents, and is forced to zero
        // so that the stored name ends.
        stream[4 + sizeof picture.layoutName - 1] = 0;
        bytes::Put32(stream.data() + 84, static_cast<uint32_t>(picture.xExtent));
        bytes::Put32(stream.data() + 88, static_cast<uint32_t>(picture.yExtent));
        std::memcpy(stream.data() + kQuickViewHeadSize, buffer.data(), bits);
        IStream* s = nullptr;
        ULONG put = 0;
        if (FAILED(storage->CreateStream(docfile::kQuickViewStream, kCreate, 0, 0, &s)) ||
            FAILED(s->Write(stream.data(), static_cast<ULONG>(stream.size()), &put)) || put != stream.size())
            status = -2;
        if (s) s->Release();
    }
    // For a document with a password this commits a storage without a stream, which the reader
    // reports as kQuickViewNoPicture.
    if (status == 0 && FAILED(storage->Commit(0))) status = -2;
    storage->Release();
    return status;
}

int DocReadQuickViewPicture(IStorage* root, HMETAFILE* metafile, ViewPicture* head) {
    if (metafile) *metafile = nullptr;
    IStorage* storage = nullptr;
    if (!root || FAILED(root->OpenStorage(docfile::kQuickViewStorage, nullptr, kRead, nullptr, 0, &storage)))
        return kQuickViewMissing;
    IStream* s = nullptr;
    const HRESULT hr = storage->OpenStream(docfile::kQuickViewStream, nullptr, kRead, 0, &s);
    storage->Release();
    if (FAILED(hr)) return kQuickViewNoPicture;
    STATSTG st{};
    std::vector<uint8_t> data;
    int status = kQuickViewDamaged;
    // The size comes from the file, so it is checked before it sizes the buffer: at least the
    // 92-byte head, at most 0x4000000 bytes.
    if (SUCCEEDED(s->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart >= kQuickViewHeadSize &&
        st.cbSize.QuadPart <= 0x4000000) {
        data.resize(static_cast<size_t>(st.cbSize.QuadPart));
        ULONG got = 0;
        if (SUCCEEDED(s->Read(data.data(), static_cast<ULONG>(data.size()), &got)) && got == data.size())
            status = kQuickViewRead;
    }
    s->Release();
    if (status != kQuickViewRead) return status;
    const size_t bits = data.size() - kQuickViewHeadSize;
    // A stream of exactly 92 bytes has a head and no bits; it makes no metafile and counts as
    // damaged.
    HMETAFILE picture = bits ? SetMetaFileBitsEx(static_cast<UINT>(bits), data.data() + kQuickViewHeadSize) : nullptr;
    // The bits must be exactly one metafile: its own size says how long it is.
    if (!picture || GetMetaFileBitsEx(picture, 0, nullptr) != bits) {
        if (picture) DeleteMetaFile(picture);
        return kQuickViewDamaged;
    }
    if (head) {
        std::memcpy(head->layoutName, data.data() + 4, sizeof head->layoutName);
        // The stored name may fill all 80 bytes, so the terminator is set here again.
        head->layoutName[sizeof head->layoutName - 1] = 0;
        head->xExtent = static_cast<int32_t>(bytes::Get32(data.data() + 84));
        head->yExtent = static_cast<int32_t>(bytes::Get32(data.data() + 88));
    }
    // A caller that passes no metafile pointer wants only the head, and the handle made for the
    // check is deleted.
    if (metafile) *metafile = picture;
    else DeleteMetaFile(picture);
    return kQuickViewRead;
}

}  // namespace docio

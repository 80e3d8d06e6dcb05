/*
 * Keeps embedded objects of other programs as raw bytes, opened as a storage only to read their
 * picture or to read or replace a drawing. Items enter from a document, a memory buffer or a
 * storage and leave the same ways. Drawing, measuring and metafile export share one path: a copy
 * of the bytes is opened in memory, its presentation stream is parsed, and the metafile found
 * there is used. Ole() gives the installed container or the built-in one, and items pass through
 * it as untyped pointers, so each must go back to the container that made it.
 */
#include "ole_container.h"

#include <cstring>
#include <vector>

#include "doc_file.h"
#include "ole_object.h"
#include "pane/draw_state.h"
#include "pane/view_paint.h"
#include "picture_draw.h"
#include "picture_value.h"
#include "platform/storage.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_metafile.h"

namespace objects {

namespace {

// An item of another program, kept as its stored record's bytes (a
// compound file from documents of this format, an OLE 1 object stream from
// older ones): written back unchanged and drawn from the picture its
// storage caches.
struct KeptItem {
    std::vector<uint8_t> bytes;
    views::ObjSlot* slot = nullptr;
    // Tells whether record holds a position; clearing it leaves the old value there.
    bool hasRecord = false;
    views::RowPos record;
    uint32_t tag = 0;
};

// The cast is unchecked, so the pointer must be an item of this container.
KeptItem* Kept(void* item) { return static_cast<KeptItem*>(item); }

// The cached picture of a storage's first presentation stream: a
// metafile's bits and its extent in HIMETRIC.
struct CachedPicture {
    std::vector<uint8_t> bits;
    int32_t width = 0;
    int32_t height = 0;
};

constexpr uint32_t kClipFormatMarker = 0xFFFFFFFF;
constexpr uint32_t kMetafilePict = 3;
constexpr uint32_t kContentAspect = 1;

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A missing stream and an empty one both give an empty vector, which the presentation parser
// refuses at its first read.
std::vector<uint8_t> StreamBytes(IStorage* storage, const char* name) {
    std::vector<uint8_t> out;
    IStream* stream = nullptr;
    // A storage opens its inner streams only in exclusive share mode.
    if (storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK || !stream) return out;
    uint8_t chunk[4096];
    ULONG got = 0;
    while (stream->Read(chunk, sizeof chunk, &got) == S_OK && got) out.insert(out.end(), chunk, chunk + got);
    stream->Release();
    return out;
}

// Reads the presentation stream: the clipboard format (a marker and a
// number for standard formats), the target device (its size counts
// itself), aspect, index, advise flags, a reserved word, the extent and
// the counted data. Only a content-aspect metafile is taken.
bool ParsePresentation(const std::vector<uint8_t>& s, CachedPicture* out) {
    size_t at = 0;
    auto u32 = [&](uint32_t* v) {
        // The offset never passes the end, so this subtraction cannot wrap.
        if (s.size() - at < 4) return false;
        *v = U32(s.data() + at);
        at += 4;
        return true;
    };
    uint32_t marker = 0, format = 0, device = 0, aspect = 0, skip = 0, width = 0, height = 0, size = 0;
    if (!u32(&marker) || marker != kClipFormatMarker || !u32(&format) || format != kMetafilePict) return false;
    // The size includes its own 4 bytes: 4 means no device data, 60 means 56 bytes to skip, and
    // less than 4 would wrap the subtraction below.
    if (!u32(&device) || device < 4 || device - 4 > s.size() - at) return false;
    at += device - 4;
    if (!u32(&aspect) || aspect != kContentAspect) return false;
    for (int i = 0; i < 3; ++i)
        if (!u32(&skip)) return false;
    if (!u32(&width) || !u32(&height) || !u32(&size) || size > s.size() - at || size == 0) return false;
    // The result is filled only after every check has passed, so a refused stream leaves it as it
    // was.
    out->bits.assign(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + size));
    out->width = static_cast<int32_t>(width);
    out->height = static_cast<int32_t>(height);
    return true;
}

// Opens the storage held in `bytes` (read-only, or for writing when
// `write`) and runs `use` on it; with `write` the bytes become the storage
// as `use` left it. False when they hold no storage or `use` failed.
template <typename Use>
bool WithStorage(std::vector<uint8_t>& bytes, bool write, Use use) {
    if (bytes.empty()) return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) return false;
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    ILockBytes* lock = nullptr;
    // TRUE hands the block to the byte array object, which frees it on its last release; only when
    // creation fails is it freed here.
    if (CreateILockBytesOnHGlobal(block, TRUE, &lock) != S_OK || !lock) {
        GlobalFree(block);
        return false;
    }
    IStorage* storage = nullptr;
    const DWORD mode = write ? (STGM_READWRITE | STGM_SHARE_EXCLUSIVE) : (STGM_READ | STGM_SHARE_DENY_WRITE);
    bool done = StgOpenStorageOnILockBytes(lock, nullptr, mode, nullptr, 0, &storage) == S_OK && storage;
    if (done) {
        // The commit and the release come before the bytes are copied out below, so that the block
        // holds the finished storage.
        done = use(storage) && (!write || storage->Commit(STGC_DEFAULT) == S_OK);
        storage->Release();
    }
    STATSTG stat{};
    HGLOBAL held = nullptr;
    // The block can be larger than the storage in it, so the length comes from Stat and is checked
    // against the block. If any of these steps fails, the write counts as failed and the caller's
    // bytes stay as they were.
    if (done && write && lock->Stat(&stat, STATFLAG_NONAME) == S_OK && GetHGlobalFromILockBytes(lock, &held) == S_OK &&
        held && stat.cbSize.QuadPart <= GlobalSize(held)) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(held));
        bytes.assign(p, p + stat.cbSize.QuadPart);
        GlobalUnlock(held);
    } else if (write) {
        done = false;
    }
    lock->Release();
    return done;
}

// Nothing is remembered between calls: each one copies the bytes and parses the storage again.
bool ReadCachedPicture(std::vector<uint8_t> bytes, CachedPicture* out) {
    return WithStorage(bytes, false,
                       [&](IStorage* storage) { return ParsePresentation(StreamBytes(storage, "\002OlePres000"), out); });
}

// The stream in which a drawing made over an item is kept: the drawing
// value as it stands. Names beginning with 3 are the container's own.
constexpr char kDrawingStream[] = "\003VlmrDrawing";

void DrawFrame(HDC dc, const RECT& r) {
    // The null brush leaves the inside of the frame unpainted.
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, pen);
    SelectObject(dc, brush);
}

void DrawCached(const CachedPicture& picture, HDC dc, const RECT& r) {
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(picture.bits.size()), picture.bits.data());
    if (!mf) {
        DrawFrame(dc, r);
        return;
    }
    const METAFILEPICT mp{MM_ANISOTROPIC, picture.width, picture.height, mf};
    // The metafile's records can change the device context's objects and modes, so the cached GDI
    // state is dropped before and after playback, and SaveDC with RestoreDC undoes the changes.
    views::DrawResetGdiCache();
    const int saved = SaveDC(dc);
    // A clip rectangle excludes its right and bottom edges: with r from 10 to 50, adding 1 keeps
    // pixel column 50 visible.
    IntersectClipRect(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    MetafilePlayInto(dc, mf, mp, r);
    RestoreDC(dc, saved);
    views::DrawResetGdiCache();
    DeleteMetaFile(mf);
}

// An OLE 1 object stream is kept only when it reads whole within its block.
bool SoundOle1(std::vector<uint8_t>& bytes) {
    OleStreamInit(nullptr);
    MemCursor cursor{bytes.data(), bytes.size()};
    OleStreamSetMode(kOle1Memory, nullptr, &cursor);
    const uint32_t length = Ole1ObjectLength(OleStreamRecord());
    // The cursor is a local variable, so the stream is switched away from it before returning.
    OleStreamSetMode(kOle1Count, nullptr, nullptr);
    return length != 0 && length <= bytes.size();
}

// Works without the program that made an item: items can be measured, drawn, copied and saved, but
// not activated.
class KeptItemContainer final : public OleContainer {
public:
    bool ItemGetExtent(void* item, int32_t* width, int32_t* height) override {
        CachedPicture picture;
        if (!item || !ReadCachedPicture(Kept(item)->bytes, &picture)) return false;
        *width = picture.width;
        *height = picture.height;
        return true;
    }
    void ItemDraw(void* item, HDC dc, const RECT& r) override {
        if (!item || !dc) return;
        CachedPicture picture;
        // Bytes that hold no storage, or no metafile the parser takes, show as a frame.
        if (ReadCachedPicture(Kept(item)->bytes, &picture)) DrawCached(picture, dc, r);
        else DrawFrame(dc, r);
    }
    bool DoVerb(void*, int, const RECT*, const void*) override { return false; }
    // The byte count goes first, and a nonzero status from either write is passed back to the
    // caller.
    int ItemWrite(void* item) override {
        const uint32_t n = item ? static_cast<uint32_t>(Kept(item)->bytes.size()) : 0;
        if (int status = DocWriteU32(n)) return status;
        return n ? DocWriteBytes(Kept(item)->bytes.data(), n) : 0;
    }
    uint32_t ItemWriteSize(void* item) override {
        // The 4 bytes are the count in front: an item of 100 bytes takes 104.
        return item ? 4 + static_cast<uint32_t>(Kept(item)->bytes.size()) : 0;
    }
    void ItemSaveToBuffer(void* item, views::MemBuf* buffer) override {
        const std::vector<uint8_t>& b = Kept(item)->bytes;
        const auto n = static_cast<uint32_t>(b.size());
        // The count is stored low byte first, as U32 reads it back: 300 becomes 44, 1, 0, 0.
        for (int i = 0; i < 4; ++i) buffer->bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
        buffer->bytes.insert(buffer->bytes.end(), b.begin(), b.end());
    }
    void* ItemLoadFromBuffer(views::MemBuf* buffer) override {
        // The position is compared with the size first, because the subtraction after it would
        // wrap for a position past the end.
        if (buffer->readPos > buffer->bytes.size() || buffer->bytes.size() - buffer->readPos < 4) return nullptr;
        const uint8_t* at = buffer->bytes.data() + buffer->readPos;
        const uint32_t n = U32(at);
        // With 10 bytes left, a count of 6 fits and 7 is refused. A refusal does not move the read
        // position, while a count of 0 is consumed and also gives null.
        if (n > buffer->bytes.size() - buffer->readPos - 4) return nullptr;
        buffer->readPos += 4 + n;
        return n ? KeptItemFromBytes(at + 4, n) : nullptr;
    }
    void* ItemRead(views::ObjSlot* slot, uint32_t version) override {
        HGLOBAL block = nullptr;
        uint32_t size = 0;
        if (DocReadGlobalBlock(GMEM_MOVEABLE, &block, &size) != 0 || !block) return nullptr;
        auto* item = new KeptItem;
        const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
        // The item takes its own copy, so the block read from the document can be freed at once.
        if (p) item->bytes.assign(p, p + size);
        GlobalUnlock(block);
        GlobalFree(block);
        // Only items of the older versions are test-read here; later ones are accepted on being
        // non-empty.
        if (item->bytes.empty() || (version <= kOle1LastVersion && !SoundOle1(item->bytes))) {
            delete item;
            return nullptr;
        }
        item->slot = slot;
        return item;
    }
    void FreeItem(void* item) override { delete Kept(item); }
    void ItemSetDesignObject(void* item, views::ObjSlot* slot) override { Kept(item)->slot = slot; }
    // A null record detaches the item and tells whether it had one. Otherwise the position is
    // copied in, but an item that already has one keeps it and answers false unless force is set.
    bool ItemSetRecord(void* item, const void* record, bool force) override {
        KeptItem* k = Kept(item);
        if (!record) {
            const bool had = k->hasRecord;
            k->hasRecord = false;
            return had;
        }
        if (k->hasRecord && !force) return false;
        k->record = *static_cast<const views::RowPos*>(record);
        k->hasRecord = true;
        return true;
    }
    // From here to DeactivateInPlace, the tag aside, the calls do nothing and answer zero, null or
    // false, since a kept item has no running object, window or control.
    uint32_t ItemMiscStatus(void*) override { return 0; }
    void* ItemInPlaceObject(void*) override { return nullptr; }
    HWND ItemInPlaceWindow(void*) override { return nullptr; }
    void ItemUpdatePresentation(void*) override {}
    void ItemSyncInPlaceWindow(void*, views::ViewInstance*) override {}
    void ItemPrepareSave(void*) override {}
    int ItemRaiseWindow(void*, HWND) override { return 0; }
    void ItemSetTag(void* item, uint32_t tag) override { Kept(item)->tag = tag; }
    void CtlFireClick(void*, const RECT&, const void*) override {}
    void* CtlInfo(void*) override { return nullptr; }
    bool CreateControlObject(int, views::ObjSlot*) override { return false; }
    int ControlToolIndex() override { return 0; }
    void DeactivateInPlace(HWND) override {}

    // The bytes are copied without being opened, so a bad storage is noticed only when a picture
    // or drawing is wanted from it.
    void* ItemFromStorage(views::ObjSlot* slot, const uint8_t* bytes, size_t size) override {
        if (!bytes || !size) return nullptr;
        auto* item = static_cast<KeptItem*>(KeptItemFromBytes(bytes, static_cast<uint32_t>(size)));
        item->slot = slot;
        return item;
    }
    bool ItemToStorage(void* item, std::vector<uint8_t>* out) override {
        if (!item) return false;
        *out = Kept(item)->bytes;
        return true;
    }
    bool ItemMetafile(void* item, METAFILEPICT* out) override {
        CachedPicture picture;
        if (!item || !ReadCachedPicture(Kept(item)->bytes, &picture)) return false;
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(picture.bits.size()), picture.bits.data());
        if (!mf) return false;
        *out = METAFILEPICT{MM_ANISOTROPIC, picture.width, picture.height, mf};
        return true;
    }
    HGLOBAL ItemGetDrawing(void* item) override {
        std::vector<uint8_t> drawing;
        if (!item || !WithStorage(Kept(item)->bytes, false, [&](IStorage* storage) {
                drawing = StreamBytes(storage, kDrawingStream);
                // True even when the stream is missing: the drawing is then empty, and the header
                // check below decides.
                return true;
            }))
            return nullptr;
        PictHeader h;
        if (!PictReadHeader(drawing.data(), drawing.size(), &h) || h.magic != kPictDrawing) return nullptr;
        // The caller gets a block of its own, separate from the item's bytes.
        HGLOBAL value = GlobalAlloc(GMEM_MOVEABLE, drawing.size());
        if (value) {
            std::memcpy(GlobalLock(value), drawing.data(), drawing.size());
            GlobalUnlock(value);
        }
        return value;
    }
    bool ItemSetDrawing(void* item, HGLOBAL drawing) override {
        if (!item) return false;
        // The change is made on a copy that replaces the item's bytes only on success, so a failed
        // write leaves the item with its earlier drawing.
        std::vector<uint8_t> bytes = Kept(item)->bytes;
        const bool set = WithStorage(bytes, true, [&](IStorage* storage) {
            // The result is ignored because there may be no drawing yet. With a null drawing,
            // removing the stream is the whole job.
            storage->DestroyElement(kDrawingStream);
            if (!drawing) return true;
            IStream* stream = nullptr;
            if (storage->CreateStream(kDrawingStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream) !=
                    S_OK ||
                !stream)
                return false;
            const void* p = GlobalLock(drawing);
            const auto n = static_cast<ULONG>(GlobalSize(drawing));
            ULONG written = 0;
            // A short write counts as a failure. The drawing block is only read and stays the
            // caller's.
            const bool whole = p && stream->Write(p, n, &written) == S_OK && written == n;
            GlobalUnlock(drawing);
            stream->Release();
            return whole;
        });
        if (set) Kept(item)->bytes = std::move(bytes);
        return set;
    }
};

KeptItemContainer& Builtin() {
    static KeptItemContainer container;
    return container;
}
// A static inside a function is set up on first use, so a container can be installed from any
// start-up code.
OleContainer*& Installed() {
    static OleContainer* installed = nullptr;
    return installed;
}

}  // namespace

// Default answers for a container that lacks these abilities. The built-in one overrides the first
// five, so it cannot create items from files, by class or from the clipboard.
void* OleContainer::ItemFromStorage(views::ObjSlot*, const uint8_t*, size_t) { return nullptr; }
bool OleContainer::ItemToStorage(void*, std::vector<uint8_t>*) { return false; }
bool OleContainer::ItemMetafile(void*, METAFILEPICT*) { return false; }
HGLOBAL OleContainer::ItemGetDrawing(void*) { return nullptr; }
bool OleContainer::ItemSetDrawing(void*, HGLOBAL) { return false; }
void OleContainer::ItemMarkModified(void*) {}
void* OleContainer::ItemCreateFromFile(views::ObjSlot*, const char*) { return nullptr; }
void* OleContainer::ItemInsertNew(views::ObjSlot*, const char*) { return nullptr; }
void* OleContainer::ItemFromClipboard(views::ObjSlot*, UINT, bool) { return nullptr; }
bool OleContainer::ClipboardHasObject() { return false; }
bool OleContainer::IsEmbedFormat(UINT) { return false; }
bool OleContainer::IsLinkFormat(UINT) { return false; }

// The choice is made anew on every call, so changing the container while items exist would pass
// them to one that did not make them.
OleContainer& Ole() { return Installed() ? *Installed() : Builtin(); }

// Null brings back the built-in container. The returned pointer is null when none was installed
// before, so passing it back later restores the earlier state.
OleContainer* InstallOleContainer(OleContainer* container) {
    OleContainer* before = Installed();
    Installed() = container;
    return before;
}

// The pointer leads into the item's own bytes: it is valid until the item is freed or its drawing
// is replaced.
const void* KeptItemBytes(const void* item, uint32_t* size) {
    const auto* k = static_cast<const KeptItem*>(item);
    *size = k ? static_cast<uint32_t>(k->bytes.size()) : 0;
    return k ? k->bytes.data() : nullptr;
}

// The new item has no slot, record or tag yet; the caller owns it and releases it through
// FreeItem.
void* KeptItemFromBytes(const void* bytes, uint32_t size) {
    auto* item = new KeptItem;
    const auto* p = static_cast<const uint8_t*>(bytes);
    item->bytes.assign(p, p + size);
    return item;
}

}  // namespace objects

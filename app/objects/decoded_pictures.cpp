/*
 * Draws encoded pictures through the image filters and keeps recently decoded ones as device
 * bitmaps, so that a repaint needs only a stretch. A metafile DC bypasses the kept list; any other
 * draw searches the list, moves a match to the front or decodes a new entry there, then trims from
 * the back. The list, its byte total and the mutex sit in one shared object. The mutex is held
 * through the drawing as well, so no other thread can drop a bitmap while it is in use.
 */
#include "decoded_pictures.h"

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image_filters.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"

namespace objects {

namespace {

// A decoded picture as a device bitmap, beside a copy of the bytes it was
// decoded from (what finds it again).
struct KeptPicture {
    std::string tag;
    std::vector<uint8_t> bytes;
    HBITMAP bitmap = nullptr;
    int width = 0, height = 0;
    uint64_t decodedBytes = 0;

    ~KeptPicture() {
        if (bitmap) DeleteObject(bitmap);
    }
    // The lengths are compared first, so memcmp reads only as many bytes as both buffers have.
    bool Holds(const char* t, const uint8_t* data, size_t length) const {
        return bytes.size() == length && tag == t && std::memcmp(bytes.data(), data, length) == 0;
    }
    // Stretched into the inclusive rectangle, as the filters draw.
    bool Draw(HDC dc, const RECT& frame) const {
        HDC memory = CreateCompatibleDC(dc);
        if (!memory) return false;
        HGDIOBJ old = SelectObject(memory, bitmap);
        // Both edges belong to the frame, hence the + 1: left 10 and right 19 cover 10 pixels.
        const BOOL drawn = StretchBlt(dc, frame.left, frame.top, frame.right - frame.left + 1,
                                      frame.bottom - frame.top + 1, memory, 0, 0, width, height, SRCCOPY);
        // The bitmap has to leave the memory DC here: GDI does not delete a selected bitmap, nor
        // select it into a second DC.
        SelectObject(memory, old);
        DeleteDC(memory);
        return drawn != FALSE;
    }
};

struct KeptPictures {
    std::mutex lock;
    std::list<std::unique_ptr<KeptPicture>> newestFirst;
    uint64_t decodedBytes = 0;

    // The newest entry's size does not count against the byte limit: a 200 MB newest beside 90 MB
    // of others stays as it is, while 100 MB of others loses entries from the back. The
    // subtraction cannot wrap, because the total already includes the front entry; callers must
    // add a picture's size before calling.
    void DropBeyondLimits() {
        while (newestFirst.size() > kKeptPictures ||
               (newestFirst.size() > 1 && decodedBytes - newestFirst.front()->decodedBytes > kKeptPictureBytes)) {
            decodedBytes -= newestFirst.back()->decodedBytes;
            newestFirst.pop_back();
        }
    }
};

// Never destroyed: the GDI's own tables may be gone when statics are.
KeptPictures& Kept() {
    static auto* kept = new KeptPictures;
    return *kept;
}

// An image stream over bytes the caller keeps locked.
imgfilt::ImgStream StreamOver(const uint8_t* data, size_t length) {
    imgfilt::ImgStream stream;
    stream.data = data;
    stream.length = static_cast<uint32_t>(length);
    return stream;
}

// Drawn straight from the filter, nothing kept (a metafile DC records the
// decoded rows themselves).
bool DrawOnce(const char* tag, const uint8_t* data, size_t length, HDC dc, const RECT& frame) {
    imgfilt::ImgStream stream = StreamOver(data, length);
    imgfilt::HIMG image = imgfilt::ImgOpen(tag, &stream, 0);
    if (!image) return false;
    const bool drawn = imgfilt::ImgDraw(image, dc, frame, nullptr) == 1;
    imgfilt::ImgClose(image);
    return drawn;
}

// The picture decoded into a device bitmap; null when it cannot be.
std::unique_ptr<KeptPicture> Decode(const char* tag, const uint8_t* data, size_t length) {
    imgfilt::ImgStream stream = StreamOver(data, length);
    imgfilt::HIMG image = imgfilt::ImgOpen(tag, &stream, 0);
    if (!image) return nullptr;
    auto picture = std::make_unique<KeptPicture>();
    if (HGLOBAL dib = imgfilt::ImgGetDIB(image, false, nullptr)) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
        const auto* info = reinterpret_cast<const BITMAPINFO*>(p);
        picture->width = info->bmiHeader.biWidth;
        // A negative height marks a top-down DIB; the stretch needs the plain row count.
        picture->height = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
        HDC screen = GetDC(nullptr);
        // The pixels are taken from directly behind the header, so no colour table is expected
        // between them. CBM_INIT fills the new bitmap from them at once.
        picture->bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, p + sizeof(BITMAPINFOHEADER), info,
                                         DIB_RGB_COLORS);
        if (screen) ReleaseDC(nullptr, screen);
        GlobalUnlock(dib);
    }
    imgfilt::ImgClose(image);
    if (!picture->bitmap) return nullptr;
    picture->tag = tag;
    picture->bytes.assign(data, data + length);
    // Counted at four bytes a pixel whatever the real depth: 4000 by 3000 counts as 48,000,000.
    picture->decodedBytes = static_cast<uint64_t>(picture->width) * static_cast<uint64_t>(picture->height) * 4;
    return picture;
}

}  // namespace

bool DecodedPictureDraw(const char* tag, const uint8_t* data, size_t length, HDC dc, const RECT& frame) {
    // The stream's length field has 32 bits; a longer input would be cut short by the cast in
    // StreamOver.
    if (!tag || !data || !dc || length > UINT32_MAX) return false;
    if (GetDeviceCaps(dc, TECHNOLOGY) == DT_METAFILE) return DrawOnce(tag, data, length, dc, frame);
    KeptPictures& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    auto& list = kept.newestFirst;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!(*it)->Holds(tag, data, length)) continue;
        // Splicing relinks the node without copying the picture, and the loop is left at once.
        list.splice(list.begin(), list, it);
        return list.front()->Draw(dc, frame);
    }
    std::unique_ptr<KeptPicture> picture = Decode(tag, data, length);
    if (!picture) return false;
    // The picture is kept even when this draw fails, since the decoding itself succeeded.
    const bool drawn = picture->Draw(dc, frame);
    kept.decodedBytes += picture->decodedBytes;
    list.push_front(std::move(picture));
    kept.DropBeyondLimits();
    return drawn;
}

size_t DecodedPictureCount() {
    KeptPictures& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    return kept.newestFirst.size();
}

void DecodedPicturesClear() {
    KeptPictures& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.newestFirst.clear();
    // The total goes back to zero together with the list; otherwise later additions would be
    // trimmed against bytes that are gone.
    kept.decodedBytes = 0;
}

}  // namespace objects

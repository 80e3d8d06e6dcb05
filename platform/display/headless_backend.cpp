// The headless backend: no display; windows keep their last image, and
// events come only from InjectEvent.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "cursor_pictures.h"
#include "injectable_backend.h"

namespace platform::display {

namespace {
// Keeps windows, cursors, clipboard and an event queue in memory, with one mutex guarding all the
// state that changes after construction. Present copies the caller's pixels into the window's
// record, and ReadImage copies them out again. Inject and Wake signal the condition variable on
// which NextEvent sleeps, so another thread can feed or interrupt the event loop. The screen size
// is fixed by the constructor and is read without the lock.
class Headless : public InjectableBackend {
public:
    Headless(int w, int h) : screenWidth_(w), screenHeight_(h) {}
    const char* Name() const override { return "headless"; }

    // Position and title are dropped. Ids count up from 1, which leaves 0 free to mean "no window"
    // in active_.
    uint32_t OpenWindow(int, int, int width, int height, const std::string&) override {
        std::lock_guard guard(lock_);
        uint32_t id = next_++;
        // The pixels stay unallocated until the first Present: most windows
        // of a headless run (dialogs answered at once) are never shown.
        windows_[id] = Image{width, height, {}};
        return id;
    }
    void CloseWindow(uint32_t window) override {
        std::lock_guard guard(lock_);
        windows_.erase(window);
        // Otherwise ActivatedWindow would go on naming a window that is gone.
        if (active_ == window) active_ = 0;
    }
    void ShowWindow(uint32_t, bool) override {}
    void MoveWindow(uint32_t, int, int, int, int) override {}
    void SetTitle(uint32_t, const std::string&) override {}

    void Present(uint32_t window, const uint32_t* pixels, int width, int height, int stride) override {
        std::lock_guard guard(lock_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return;
        Image& image = it->second;
        image.width = width;
        image.height = height;
        // Row by row into the kept image, without clearing it first.
        image.pixels.clear();
        // clear() kept the capacity, so presenting again at the same size allocates nothing. The
        // cast makes the multiplication run in size_t rather than int.
        image.pixels.reserve(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            // The stride counts bytes, hence the byte pointer: at width 100 and stride 512, row 2
            // starts 1024 bytes in, and the 112 bytes after each row's pixels are not copied.
            const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                                static_cast<size_t>(y) * stride);
            image.pixels.insert(image.pixels.end(), row, row + width);
        }
    }

    bool ReadImage(uint32_t window, std::vector<uint32_t>& pixels, int& width, int& height) override {
        std::lock_guard guard(lock_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return false;
        const Image& image = it->second;
        // A window not yet presented reads as zeros in the size it was opened with: 3 by 2 gives
        // six zero pixels.
        if (image.pixels.empty()) pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
        else pixels = image.pixels;
        width = image.width;
        height = image.height;
        return true;
    }

    void ActivateWindow(uint32_t window) override {
        std::lock_guard guard(lock_);
        active_ = window;
    }
    uint32_t ActivatedWindow() const override {
        std::lock_guard guard(lock_);
        return active_;
    }

    void SetCursor(int cursorId) override {
        std::lock_guard guard(lock_);
        cursor_ = cursorId;
    }
    int CurrentCursor() const override {
        std::lock_guard guard(lock_);
        return cursor_;
    }
    int CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) override {
        std::lock_guard guard(lock_);
        return cursors_.Add(argb, width, height, hotX, hotY);
    }
    void DestroyCursor(int cursorId) override {
        std::lock_guard guard(lock_);
        // Only a successful removal of the cursor in use falls back to the arrow, so CurrentCursor
        // does not keep a destroyed id.
        if (cursors_.Remove(cursorId) && cursor_ == cursorId) cursor_ = kArrowCursor;
    }
    bool CursorPicture(int cursorId, std::vector<uint32_t>& argb, int& width, int& height) const override {
        std::lock_guard guard(lock_);
        const auto* picture = cursors_.Find(cursorId);
        if (!picture) return false;
        argb = picture->argb;
        width = picture->width;
        height = picture->height;
        return true;
    }

    bool NextEvent(Event& event, int timeoutMs) override {
        std::unique_lock guard(lock_);
        auto ready = [&] { return !events_.empty() || woken_; };
        // A negative timeout waits without limit, zero only polls, and a positive one is an upper
        // bound. The predicate covers spurious wake-ups and events queued before the wait began.
        if (timeoutMs < 0)
            wake_.wait(guard, ready);
        else if (timeoutMs > 0)
            wake_.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
        // Cleared even when an event is returned, so several Wake calls collapse into one. A
        // wake-up with an empty queue returns false, just as a timeout does.
        woken_ = false;
        if (events_.empty()) return false;
        event = events_.front();
        events_.pop_front();
        return true;
    }

    void Wake() override {
        {
            // Setting the flag under the lock keeps a waiter from missing it between testing the
            // predicate and going to sleep.
            std::lock_guard guard(lock_);
            woken_ = true;
        }
        wake_.notify_all();
    }

    void ScreenSize(int& width, int& height) override {
        width = screenWidth_;
        height = screenHeight_;
    }
    bool SetClipboardText(const std::string& utf8) override {
        std::lock_guard guard(lock_);
        clipboard_ = utf8;
        return true;
    }
    bool GetClipboardText(std::string& utf8) override {
        std::lock_guard guard(lock_);
        utf8 = clipboard_;
        return true;
    }

    void Inject(const Event& event) override {
        {
            std::lock_guard guard(lock_);
            events_.push_back(event);
        }
        wake_.notify_all();
    }

private:
    struct Image {
        int width, height;
        // Packed rows without padding, whatever stride the caller presented with.
        std::vector<uint32_t> pixels;
    };
    // Mutable so that the const getters can lock it too.
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::map<uint32_t, Image> windows_;
    std::deque<Event> events_;
    uint32_t next_ = 1;
    bool woken_ = false;
    int cursor_ = 0;
    uint32_t active_ = 0;
    CursorPictures cursors_;
    int screenWidth_, screenHeight_;
    std::string clipboard_;
};
}  // namespace

PLATFORM_API std::unique_ptr<Backend> MakeHeadlessBackend(int screenWidth, int screenHeight) {
    return std::make_unique<Headless>(screenWidth, screenHeight);
}

}  // namespace platform::display

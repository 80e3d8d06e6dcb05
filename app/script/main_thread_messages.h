// Messages for the user from a thread that may not be the main one: shown
// at once on the main thread, kept otherwise until the main thread asks
// for them (window work belongs to the main thread).
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace app::script {

class MainThreadMessages {
public:
    using Show = std::function<void(int id)>;
    explicit MainThreadMessages(Show show) : show_(std::move(show)) {}

    // The calling thread becomes the main thread.
    void NoteMainThread() { main_ = std::this_thread::get_id(); }
    bool OnMainThread() const { return std::this_thread::get_id() == main_; }

    // Shows `id` now on the main thread; on another thread keeps it (the
    // last one kept wins).
    void Report(int id) {
        if (OnMainThread()) show_(id);
        else pending_ = id;
    }
    // On the main thread: shows the message kept, if any, once.
    void ShowPending() {
        if (!OnMainThread()) return;
        if (const int id = pending_.exchange(0)) show_(id);
    }

private:
    Show show_;
    std::thread::id main_ = std::this_thread::get_id();
    std::atomic<int> pending_{0};
};

}  // namespace app::script

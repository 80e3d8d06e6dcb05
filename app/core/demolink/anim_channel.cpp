/*
 * Receives the player's requests on a non-blocking datagram socket and returns the link's status
 * to each sender that has an address. InstallDemoLink gives the link its hooks, opens the one
 * process-wide channel and starts a timer; each tick drains the socket through Poll, which passes
 * each parsed number to TheAnimLink(). The link calls back into the hook functions here, which act
 * on the main frame, the current view and the button bar.
 */
#include "anim_channel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "anim_link.h"
#include "app_object.h"
#include "app_state.h"
#include "broadcast.h"
#include "document_records.h"
#include "main_frame.h"
#include "preferences.h"
#include "smart_butt_bar.h"
#include "view_context.h"

namespace demolink {

namespace {

constexpr unsigned kPollMs = 100;

AnimChannel& Channel() {
    static AnimChannel channel;
    return channel;
}

void CALLBACK PollTimer(HWND, UINT, UINT_PTR, DWORD) { Channel().Poll(); }

HWND OpenThroughFrame(const char* path) {
    HWND frame = app::App().mainWindow;
    if (!frame) return nullptr;
    HWND opened = reinterpret_cast<HWND>(
        ::SendMessageA(frame, app::kMsgOpenDocument, 0, reinterpret_cast<LPARAM>(path)));
    if (opened)
        if (app::CApp* application = app::TheApp()) application->OneShotTestAndSet();
    return opened;
}

HWND CurrentViewWindow() { return app::CurrentView().window; }

void CloseThroughFrame(HWND) {
    HWND client = app::App().mdiClient;
    HWND active = client ? reinterpret_cast<HWND>(::SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    if (DocumentRecord* doc = app::CurrentView().document) {
        // No save question for a document the player opened.
        doc->changedFlags = 0;
        doc->calcTableChanged = 0;
    }
    // Sent after the change flags are cleared, so the close handling already finds the document
    // unchanged.
    if (active) ::SendMessageA(active, WM_CLOSE, 0, 0);
}

LRESULT ButtonBarRect(int mode, AnimAnswer* answer) {
    // A missing main window or one of another class gives null here, and falls into the same
    // kAnimNotFound answer as a hidden bar.
    auto* frame = dynamic_cast<app::CFrame*>(CWnd::FromHandlePermanent(app::App().mainWindow));
    app::ASmartButtBar* bar = frame ? frame->ToolBar() : nullptr;
    if (!bar || !bar->m_hWnd || !::IsWindowVisible(bar->m_hWnd)) return kAnimNotFound;
    app::ModeAnimation record{mode, RECT{}, nullptr};
    if (bar->GetModeButtonRect(&record) != 0) return kAnimNotFound;
    answer->rect = record.rect;
    answer->window = record.bar;
    return kAnimDone;
}

std::string LanguageFolder() {
    char folder[MAX_PATH + 1] = {};
    app::UtilGetLanguageFolder(folder);
    return folder;
}

}  // namespace

std::string AnimSocketPath() {
    const std::string folder = app::BroadcastFolder();
    return folder.empty() ? folder : folder + "/anim";
}

AnimChannel::~AnimChannel() { Close(); }

bool AnimChannel::Open() {
    // Opening again first gives up the earlier descriptor and socket file.
    Close();
    const std::string path = AnimSocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating zero, so a length equal to the array size is refused
    // too.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(path.c_str());  // a copy that listened before has ended: the broadcast decides who runs
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // Stored only once bind has succeeded, so Close unlinks only a path that this object bound.
    fd_ = fd;
    path_ = path;
    return true;
}

int AnimChannel::Poll() {
    int answered = 0;
    // The socket does not block, so the loop ends when recvfrom finds nothing more to read, and
    // the message loop goes on.
    while (fd_ >= 0) {
        char buffer[32];
        sockaddr_un from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0) break;
        const auto request = app::ParseBroadcastPayload(buffer, static_cast<size_t>(n));
        if (!request) continue;
        const std::string status = std::to_string(TheAnimLink().OnMessage(*request));
        // A sender that bound no address cannot be answered. Its request has still been carried
        // out and counts in the result.
        if (fromSize > sizeof(sa_family_t))
            ::sendto(fd_, status.data(), status.size(), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
        ++answered;
    }
    return answered;
}

void AnimChannel::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.c_str());
    fd_ = -1;
    path_.clear();
}

void InstallDemoLink() {
    AnimHooks hooks;
    hooks.openDocument = OpenThroughFrame;
    hooks.currentView = CurrentViewWindow;
    hooks.closeDocument = CloseThroughFrame;
    hooks.languageFolder = LanguageFolder;
    hooks.buttonBarRect = ButtonBarRect;
    TheAnimLink().SetHooks(hooks);
    // The hooks are in place before the first datagram can be read. Without a socket no timer is
    // started.
    if (Channel().Open()) ::SetTimer(nullptr, 0, kPollMs, PollTimer);
}

}  // namespace demolink

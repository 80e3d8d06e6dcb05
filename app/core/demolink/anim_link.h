// The demonstration player's link: the player fills the shared block
// "AnimSharedInfo" and sends the registered message "WM_ANIM"; the program
// answers with the screen place of an element the player names, or opens
// and closes a document for it. Our windows live in one process, so the
// message arrives through the per-user channel of program start-up and the
// block is a POSIX shared-memory object of the same user (mode 0600).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace demolink {

// Statuses of a request.
inline constexpr LRESULT kAnimDone = 0;
inline constexpr LRESULT kAnimNoMemory = 1;
inline constexpr LRESULT kAnimOldVersion = 2;
inline constexpr LRESULT kAnimNotAnswered = 3;
inline constexpr LRESULT kAnimNotFound = 4;

// Modes and requests of the block.
inline constexpr uint16_t kModePropbox = 1024;
inline constexpr uint16_t kModeIconBar = 1280;
inline constexpr uint16_t kModeProgram = 2048;
inline constexpr WPARAM kRequestLocate = 1;
inline constexpr WPARAM kRequestOpen = 3;
inline constexpr WPARAM kRequestClose = 5;
inline constexpr WPARAM kRequestUnmap = 6;
inline constexpr WPARAM kRequestProbe = 1234;
inline constexpr uint16_t kMinimumVersion = 11;

// Block layout (little-endian).
inline constexpr size_t kBlockSize = 296;
inline constexpr size_t kNameOffset = 4, kNameSize = 256;
inline constexpr size_t kKindOffset = 260, kIdOffset = 262, kPartOffset = 264;
inline constexpr size_t kAnswerOffset = 276, kAnswerWindowOffset = 292;

// The block's name for this user.
std::string AnimSharedName();

// The answer of a locate request: a rectangle in the client coordinates of
// `window` (or screen coordinates when it is null).
struct AnimAnswer {
    RECT rect{};
    HWND window = nullptr;
};

// The link object's request handling over a mapped block of `size` bytes.
// What it needs of the program beyond the window system is behind hooks so
// that a test can stand in for it.
struct AnimHooks {
    // Opens a document (the full path); the opened window or null.
    HWND (*openDocument)(const char* path) = nullptr;
    // The view window current now (remembered after request 3).
    HWND (*currentView)() = nullptr;
    // Closes the document of the remembered view without a save question.
    void (*closeDocument)(HWND view) = nullptr;
    // The program's language folder.
    std::string (*languageFolder)() = nullptr;
    // The main frame's button bar, when shown, for the button of a view
    // mode: 0 with its rectangle (bar client coordinates) and the bar
    // window, 4 when the bar is hidden or has no such button.
    LRESULT (*buttonBarRect)(int mode, AnimAnswer* answer) = nullptr;
};

// The design object of the current layout named `name` (case counts), made
// current from `view` when that is given: its rectangle in device pixels
// of the view window, returned as `window`; false when there is none.
using AnimObjectLocator = bool (*)(HWND view, const char* name, RECT* rect, HWND* window);

class AnimLink {
public:
    AnimLink();
    ~AnimLink();
    AnimLink(const AnimLink&) = delete;
    AnimLink& operator=(const AnimLink&) = delete;

    // The registered message "WM_ANIM".
    UINT Message() const { return message_; }
    // Handles one "WM_ANIM" (wparam = request); the status.
    LRESULT OnMessage(WPARAM request);
    // Hands the link a block of memory instead of the shared object (tests).
    void UseBlock(uint8_t* block, size_t size);
    void SetHooks(const AnimHooks& hooks) { hooks_ = hooks; }
    // The views' answer to target kind 3 (design objects by name).
    void SetObjectLocator(AnimObjectLocator locator) { locateObject_ = locator; }
    bool Mapped() const { return block_ != nullptr; }

private:
    bool Map();
    void Unmap();
    LRESULT Locate();
    LRESULT OpenDocument();
    LRESULT CloseDocument();
    void PutAnswer(const AnimAnswer& answer);
    uint16_t Word(size_t offset) const;
    std::string Name() const;

    UINT message_ = 0;
    uint8_t* block_ = nullptr;
    size_t size_ = 0;
    bool shared_ = false;
    HWND openedView_ = nullptr;
    AnimHooks hooks_;
    AnimObjectLocator locateObject_ = nullptr;
};

// The process-wide link.
AnimLink& TheAnimLink();

// A document name from the block: refused when it holds a path separator
// or "..", or is empty.
bool AnimNameIsPlain(const std::string& name);

// Locates an element for a mode-2048 request of target kind 2 (a dialog
// control, or an item of a list control) or 4 (an item of the view's tab
// list); false when there is none.
bool AnimLocateControl(HWND active, int id, const std::string& text, AnimAnswer* answer);
bool AnimLocateViewListItem(HWND viewWindow, const std::string& text, AnimAnswer* answer);

}  // namespace demolink

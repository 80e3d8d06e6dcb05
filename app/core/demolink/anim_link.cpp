/*
 * Answers requests about a 296-byte block that holds a mode, a version, a name, a target kind and
 * an id. OnMessage maps the block when needed, checks its size and version, and then locates an
 * element or opens or closes a document. Program-specific work goes through the hooks and the
 * object locator, while dialog controls and tab items are searched here by window calls. The view
 * remembered by OpenDocument serves later design-object searches and CloseDocument.
 */
#include "anim_link.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace demolink {

namespace {

constexpr char kMessageName[] = "WM_ANIM";
constexpr char kViewFrameProperty[] = "RARERizo";
constexpr char kDialogClass[] = "#32770";
constexpr int kTabBarId = 30;
constexpr int kTabStripId = 234;
constexpr uint16_t kKindControl = 2;
constexpr uint16_t kKindDesignObject = 3;
constexpr uint16_t kKindViewList = 4;
constexpr uint16_t kKindButtonBar = 5;

// Stores the low byte first whatever the machine's own order: 0x1234 becomes 34 12 00 00.
void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A control of `id` in `window` or, depth first, in its visible child dialogs.
HWND FindControl(HWND window, int id) {
    // GetDlgItem sees direct children only, so a match at this level wins over one in a nested
    // dialog.
    if (HWND found = ::GetDlgItem(window, id)) return found;
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char name[16] = {};
        ::GetClassNameA(child, name, sizeof name);
        if (std::strcmp(name, kDialogClass) != 0 || !::IsWindowVisible(child)) continue;
        if (HWND found = FindControl(child, id)) return found;
    }
    return nullptr;
}

bool ListItem(HWND list, const std::string& text, AnimAnswer* answer) {
    // A start of -1 searches from the first item. The match covers the whole text but ignores
    // case.
    const LRESULT at = ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(text.c_str()));
    if (at < 0) return false;
    RECT r{};
    if (::SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
        return false;
    // The answer is written only after both messages succeeded, so a failed search leaves it as it
    // was.
    answer->rect = r;
    answer->window = list;
    return true;
}

}  // namespace

std::string AnimSharedName() { return "/AnimSharedInfo-" + std::to_string(getuid()); }

bool AnimNameIsPlain(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

bool AnimLocateControl(HWND active, int id, const std::string& text, AnimAnswer* answer) {
    if (!active || !answer) return false;
    HWND control = FindControl(active, id);
    if (!control) return false;
    // When the text is not found as an item, the search falls through and answers with the whole
    // control.
    if (!text.empty() && ListItem(control, text, answer)) return true;
    RECT r{};
    ::GetClientRect(control, &r);
    ::MapWindowPoints(control, active, reinterpret_cast<POINT*>(&r), 2);
    answer->rect = r;
    answer->window = active;
    return true;
}

bool AnimLocateViewListItem(HWND viewWindow, const std::string& text, AnimAnswer* answer) {
    // The path runs from the view's property to its frame, then to the bar and the strip by id. A
    // null at one step makes the later ones null, so the single test of `strip` covers them.
    HWND frame = viewWindow ? static_cast<HWND>(::GetPropA(viewWindow, kViewFrameProperty)) : nullptr;
    HWND bar = frame ? ::GetDlgItem(frame, kTabBarId) : nullptr;
    HWND strip = bar ? ::GetDlgItem(bar, kTabStripId) : nullptr;
    if (!strip || !::IsWindowVisible(bar) || !::IsWindowVisible(strip)) return false;
    return ListItem(strip, text, answer);
}

AnimLink::AnimLink() : message_(::RegisterWindowMessageA(kMessageName)) {}

AnimLink::~AnimLink() { Unmap(); }

AnimLink& TheAnimLink() {
    static AnimLink link;
    return link;
}

// The caller keeps ownership of the memory and must keep it alive while the link uses it. With
// `shared_` false, Unmap forgets the pointer without calling munmap.
void AnimLink::UseBlock(uint8_t* block, size_t size) {
    Unmap();
    block_ = block;
    size_ = size;
    shared_ = false;
}

bool AnimLink::Map() {
    // A block in use stays until Unmap, so a shared object created anew under the same name is not
    // noticed before then.
    if (block_) return true;
    const int fd = ::shm_open(AnimSharedName().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return false;
    struct stat st{};
    // Only a block of this user that nobody else may touch, whole.
    const bool usable = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) == 0 &&
                        st.st_size >= static_cast<off_t>(kBlockSize);
    // An unusable object takes the same path as a failed mmap, so the descriptor is closed in one
    // place. The mapping outlives the descriptor.
    void* view = usable ? ::mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (view == MAP_FAILED) return false;
    block_ = static_cast<uint8_t*>(view);
    size_ = kBlockSize;
    shared_ = true;
    return true;
}

void AnimLink::Unmap() {
    if (block_ && shared_) ::munmap(block_, size_);
    block_ = nullptr;
    size_ = 0;
    shared_ = false;
}

uint16_t AnimLink::Word(size_t offset) const {
    return static_cast<uint16_t>(block_[offset] | (block_[offset + 1] << 8));
}

std::string AnimLink::Name() const {
    const char* text = reinterpret_cast<const char*>(block_ + kNameOffset);
    // The name may fill all 256 bytes without a zero; the limit stops the read at offset 260,
    // where the kind begins.
    return std::string(text, strnlen(text, kNameSize));
}

void AnimLink::PutAnswer(const AnimAnswer& answer) {
    // The four edges fill offsets 276 to 291 and the window 292 to 295, the end of the block.
    // Negative coordinates are stored in two's complement.
    Put32(block_ + kAnswerOffset, static_cast<uint32_t>(answer.rect.left));
    Put32(block_ + kAnswerOffset + 4, static_cast<uint32_t>(answer.rect.top));
    Put32(block_ + kAnswerOffset + 8, static_cast<uint32_t>(answer.rect.right));
    Put32(block_ + kAnswerOffset + 12, static_cast<uint32_t>(answer.rect.bottom));
    // The window travels as its 32-bit handle value.
    Put32(block_ + kAnswerWindowOffset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer.window)));
}

LRESULT AnimLink::OnMessage(WPARAM request) {
    // Handled before Map, so that a request to let go of the block does not first map one.
    if (request == kRequestUnmap) {
        Unmap();
        return kAnimNotAnswered;
    }
    // Map accepts a block that UseBlock has set whatever its length, so the size is checked here
    // before offsets are read.
    if (!Map() || size_ < kBlockSize) return kAnimNoMemory;
    // The probe comes before the version check: a block of version 10 gets 3 here, while its other
    // requests get 2.
    if (request == kRequestProbe) return kAnimNotAnswered;
    if (Word(2) < kMinimumVersion) return kAnimOldVersion;
    const uint16_t mode = Word(0);
    switch (request) {
    case kRequestLocate:
        // The Propbox panel library and the icon-bar manager are not
        // loaded in this program: their elements are not available.
        if (mode == kModePropbox || mode == kModeIconBar) return kAnimNotFound;
        return mode == kModeProgram ? Locate() : kAnimNotAnswered;
    case kRequestOpen: return mode == kModeProgram ? OpenDocument() : kAnimNotAnswered;
    case kRequestClose: return mode == kModeProgram ? CloseDocument() : kAnimNotAnswered;
    default: return kAnimNotAnswered;
    }
}

LRESULT AnimLink::Locate() {
    AnimAnswer answer;
    bool found = false;
    switch (Word(kKindOffset)) {
    case kKindControl: found = AnimLocateControl(::GetActiveWindow(), Word(kIdOffset), Name(), &answer); break;
    case kKindViewList:
        found = AnimLocateViewListItem(hooks_.currentView ? hooks_.currentView() : nullptr, Name(), &answer);
        break;
    case kKindDesignObject:
        // Searched in the document the player opened, when it opened one.
        found = locateObject_ && locateObject_(openedView_, Name().c_str(), &answer.rect, &answer.window);
        break;
    case kKindButtonBar:
        found = hooks_.buttonBarRect && hooks_.buttonBarRect(Word(kIdOffset), &answer) == kAnimDone;
        break;
    default: break;
    }
    // On failure the answer fields of the block keep their earlier bytes, so only the status tells
    // whether they are valid.
    if (!found) return kAnimNotFound;
    PutAnswer(answer);
    return kAnimDone;
}

LRESULT AnimLink::OpenDocument() {
    const std::string name = Name();
    // The name is checked before it is joined to the folder, because a separator or ".." could
    // lead out of the language folder.
    if (!AnimNameIsPlain(name) || !hooks_.openDocument) return kAnimNotFound;
    std::string folder = hooks_.languageFolder ? hooks_.languageFolder() : std::string();
    // "/lang" and "demo.vlm" give "/lang/demo.vlm". An empty folder leaves the bare name.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    if (!hooks_.openDocument((folder + name).c_str())) return kAnimNotFound;
    // Replaced only after a successful open; a failed one keeps the view remembered before.
    openedView_ = hooks_.currentView ? hooks_.currentView() : nullptr;
    return kAnimDone;
}

LRESULT AnimLink::CloseDocument() {
    // With nothing remembered this still reports success. Clearing the view makes a second close
    // do nothing.
    if (openedView_ && hooks_.closeDocument) hooks_.closeDocument(openedView_);
    openedView_ = nullptr;
    return kAnimDone;
}

}  // namespace demolink

// The demonstration player's requests over a block in memory and over the
// user's shared object, its control lookup on the headless window system,
// and the per-user channel the requests arrive through.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim_channel.h"
#include "anim_link.h"
#include "platform/display.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace {

using namespace demolink;

// The hooks are plain function pointers and cannot carry a test object, so the paths are recorded
// in a global that SetUp clears.
std::vector<std::string> opened;

// The 1 only has to be non-null to report success; it is not used as a window.
HWND RecordOpen(const char* path) {
    opened.push_back(path);
    return reinterpret_cast<HWND>(1);
}
std::string Folder() { return "/lang"; }

// A request block as the player would fill it. It starts as zeros, so fields that a test does not
// set read as 0 or as an empty name.
struct Block {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kBlockSize, 0);
    Block(uint16_t mode, uint16_t version, const std::string& name = {}, uint16_t kind = 0, uint16_t id = 0) {
        Word(0, mode);
        Word(2, version);
        // At most 255 bytes are copied, which leaves a zero at the end of the name field.
        std::memcpy(bytes.data() + kNameOffset, name.data(), std::min(name.size(), kNameSize - 1));
        Word(kKindOffset, kind);
        Word(kIdOffset, id);
    }
    void Word(size_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    // Indices 0 to 3 are left, top, right and bottom. Index 4 starts at 276 + 16 = 292, which is
    // the window field.
    int32_t Answer(int i) const {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(bytes[kAnswerOffset + 4 * i + b]) << (8 * b);
        return static_cast<int32_t>(v);
    }
};

// Each test has a link of its own instead of the process-wide one, so no remembered view passes
// between tests. The default hooks have no currentView, so a successful open remembers null.
class AnimLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        opened.clear();
        AnimHooks hooks;
        hooks.openDocument = RecordOpen;
        hooks.languageFolder = Folder;
        link.SetHooks(hooks);
    }
    // Each call swaps in another block, but the link keeps its hooks, locator and remembered view,
    // so one test can open with one block and locate with the next. The link still points at the
    // block afterwards, yet does not release it.
    LRESULT Ask(Block& block, WPARAM request, size_t size = kBlockSize) {
        link.UseBlock(block.bytes.data(), size);
        return link.OnMessage(request);
    }
    AnimLink link;
};

TEST_F(AnimLinkTest, StatusesByVersionModeRequestAndKind) {
    struct Case {
        uint16_t mode, version, kind;
        WPARAM request;
        LRESULT status;
    } const cases[] = {
        {kModeProgram, 10, 2, kRequestLocate, kAnimOldVersion},  // old blocks answer 2 ...
        {kModeProgram, 10, 0, kRequestOpen, kAnimOldVersion},
        {kModeProgram, 10, 0, kRequestClose, kAnimOldVersion},
        {kModeProgram, 10, 0, kRequestProbe, kAnimNotAnswered},  // ... except the probe
        {kModeProgram, 11, 7, kRequestLocate, kAnimNotFound},    // an unknown target kind
        {kModeProgram, 11, 3, kRequestLocate, kAnimNotFound},    // no design objects installed
        {kModePropbox, 11, 0, kRequestOpen, kAnimNotAnswered},   // open does not fit the Propbox
        {kModePropbox, 11, 0, kRequestLocate, kAnimNotFound},    // no Propbox library
        {kModeIconBar, 11, 0, kRequestLocate, kAnimNotFound},    // no icon-bar manager window
        {7, 11, 0, kRequestLocate, kAnimNotAnswered},            // an unknown mode
        {kModeProgram, 11, 0, 9, kAnimNotAnswered},              // an unknown request
        {kModeProgram, 11, 0, kRequestClose, kAnimDone},         // nothing opened: still done
    };
    // The empty name does not matter to these rows, as none of them reaches the name check in
    // OpenDocument.
    for (const Case& c : cases) {
        Block block(c.mode, c.version, "", c.kind);
        EXPECT_EQ(Ask(block, c.request), c.status) << "mode " << c.mode << " version " << c.version << " kind "
                                                   << c.kind << " request " << c.request;
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(AnimLinkTest, ShortOrMissingBlocksAndUnmapping) {
    Block block(kModeProgram, 11);
    // The pointer is set, so Map succeeds; the status comes from 100 being less than kBlockSize.
    EXPECT_EQ(Ask(block, kRequestLocate, 100), kAnimNoMemory);
    // The size check comes before the probe, so even a probe needs a whole block.
    EXPECT_EQ(Ask(block, kRequestProbe, 0), kAnimNoMemory);
    // Status 3 is the normal answer to unmapping, and Mapped() shows that the pointer was dropped.
    EXPECT_EQ(Ask(block, kRequestUnmap), kAnimNotAnswered);
    EXPECT_FALSE(link.Mapped());
}

TEST_F(AnimLinkTest, DocumentNamesWithAPathAreRefused) {
    // "sub\\demo.vlm" shows that a backslash counts as a separator too, and ".." is refused
    // without one.
    for (const char* name : {"../secret.vlm", "sub/demo.vlm", "sub\\demo.vlm", "..", ""}) {
        Block block(kModeProgram, 11, name);
        EXPECT_EQ(Ask(block, kRequestOpen), kAnimNotFound) << name;
    }
    EXPECT_TRUE(opened.empty());
    // Version 12 shows that 11 is a minimum and not the one accepted value.
    Block block(kModeProgram, 12, "demo.vlm");
    EXPECT_EQ(Ask(block, kRequestOpen), kAnimDone);
    EXPECT_EQ(opened, std::vector<std::string>({"/lang/demo.vlm"}));
}

// Stands in for a bar with a single button, for mode 0. The id word of the block arrives as
// `mode`.
LRESULT BarWithBrowseButton(int mode, AnimAnswer* answer) {
    if (mode != 0) return kAnimNotFound;
    answer->rect = RECT{30, 2, 53, 24};
    answer->window = reinterpret_cast<HWND>(0x1234);
    return kAnimDone;
}

TEST_F(AnimLinkTest, TheButtonBarAnswersForItsModeButtons) {
    // The hooks from SetUp have no buttonBarRect, so the null hook itself leads to kAnimNotFound.
    Block none(kModeProgram, 11, "", 5, 0);
    EXPECT_EQ(Ask(none, kRequestLocate), kAnimNotFound);  // no button bar
    AnimHooks hooks;
    hooks.buttonBarRect = BarWithBrowseButton;
    // SetHooks replaces the whole set, so openDocument and languageFolder are null from here on.
    link.SetHooks(hooks);
    Block browse(kModeProgram, 11, "", 5, 0);
    ASSERT_EQ(Ask(browse, kRequestLocate), kAnimDone);
    EXPECT_EQ(std::vector<int32_t>({browse.Answer(0), browse.Answer(1), browse.Answer(2), browse.Answer(3),
                                    browse.Answer(4)}),
              std::vector<int32_t>({30, 2, 53, 24, 0x1234}));
    // Id 1 reaches the hook as mode 1, and its status of 4 ends as not found.
    Block design(kModeProgram, 11, "", 5, 1);
    EXPECT_EQ(Ask(design, kRequestLocate), kAnimNotFound);
}

HWND lookedIn = nullptr;
// Records the view it was given before comparing the name, so a search that fails still shows
// where the link looked.
bool ObjectNamedTotal(HWND view, const char* name, RECT* rect, HWND* window) {
    lookedIn = view;
    if (std::strcmp(name, "Total") != 0) return false;
    *rect = RECT{12, 40, 112, 58};
    *window = reinterpret_cast<HWND>(0x77);
    return true;
}
HWND OpenedView() { return reinterpret_cast<HWND>(0x55); }

TEST_F(AnimLinkTest, LocatesADesignObjectByNameInTheDocumentItOpened) {
    link.SetObjectLocator(ObjectNamedTotal);
    // Differs from "Total" only in case, and nothing has been opened yet, so the locator receives
    // a null view.
    Block other(kModeProgram, 11, "total", 3);
    EXPECT_EQ(Ask(other, kRequestLocate), kAnimNotFound) << "case counts";
    EXPECT_EQ(lookedIn, nullptr) << "nothing opened: the current view";
    AnimHooks hooks;
    hooks.openDocument = RecordOpen;
    // With this hook present, OpenDocument can remember 0x55 as the opened view.
    hooks.currentView = OpenedView;
    link.SetHooks(hooks);
    // These hooks name no language folder, so the bare name is passed on, and RecordOpen accepts
    // it.
    Block open(kModeProgram, 11, "demo.vlm");
    ASSERT_EQ(Ask(open, kRequestOpen), kAnimDone);
    Block total(kModeProgram, 11, "Total", 3);
    ASSERT_EQ(Ask(total, kRequestLocate), kAnimDone);
    // The view comes from the earlier open request, not from the block that asks for "Total".
    EXPECT_EQ(lookedIn, OpenedView());
    EXPECT_EQ(std::vector<int32_t>({total.Answer(0), total.Answer(1), total.Answer(2), total.Answer(3),
                                    total.Answer(4)}),
              std::vector<int32_t>({12, 40, 112, 58, 0x77}));
}

TEST_F(AnimLinkTest, LocatesADialogControlOrAnItemOfItsList) {
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    HWND top = CreateWindowExA(0, "Static", "player target", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    // For a child window the menu argument is its control id, 77, which the block names below.
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 20, 30, 120, 100, top,
                                reinterpret_cast<HMENU>(77), nullptr, nullptr);
    for (const char* item : {"First", "Second"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Locate starts its search at GetActiveWindow(), so the parent of the list has to be active.
    SetActiveWindow(top);

    Block item(kModeProgram, 11, "Second", 2, 77);
    ASSERT_EQ(Ask(item, kRequestLocate), kAnimDone);
    RECT expected{};
    // The expected rectangle is asked of the list itself, so the test does not depend on the
    // height of a row. Item rectangles are in the list's own client coordinates.
    SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&expected));
    EXPECT_EQ(std::vector<int32_t>({item.Answer(0), item.Answer(1), item.Answer(2), item.Answer(3)}),
              std::vector<int32_t>({expected.left, expected.top, expected.right, expected.bottom}));
    // The first row starts at 0, so an answer for "First" would not pass.
    EXPECT_GT(expected.top, 0);  // the second row

    // With an empty name the item search is skipped and the whole control is located.
    Block control(kModeProgram, 11, "", 2, 77);
    ASSERT_EQ(Ask(control, kRequestLocate), kAnimDone);
    // The place is relative to the active window: 20 and 30 are the list's position in its parent,
    // without the parent's own screen offset of 10.
    EXPECT_EQ(control.Answer(0), 20);
    EXPECT_EQ(control.Answer(1), 30);

    Block missing(kModeProgram, 11, "", 2, 78);
    EXPECT_EQ(Ask(missing, kRequestLocate), kAnimNotFound);
    DestroyWindow(top);
    platform::ResetWindowManager();
}

TEST_F(AnimLinkTest, LocatesATabOfTheViewsList) {
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    // Builds the windows that the lookup walks: a frame holding bar 30, the bar holding strip 234,
    // and the view beside the bar.
    HWND frame = CreateWindowExA(0, "Static", "document", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND bar = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24, frame,
                               reinterpret_cast<HMENU>(30), nullptr, nullptr);
    HWND strip = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24, bar,
                                 reinterpret_cast<HMENU>(234), nullptr, nullptr);
    HWND view = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 24, 400, 276, frame, nullptr, nullptr,
                                nullptr);
    // The lookup finds the frame through this property and does not ask for the view's parent.
    SetPropA(view, "RARERizo", frame);
    for (const char* name : {"Customers", "Orders"}) SendMessageA(strip, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    AnimAnswer answer;
    // Called directly because the fixture's hooks have no currentView, so a request through the
    // link would pass a null view.
    ASSERT_TRUE(AnimLocateViewListItem(view, "Orders", &answer));
    RECT expected{};
    SendMessageA(strip, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&expected));
    EXPECT_EQ(answer.window, strip);
    EXPECT_EQ(std::vector<LONG>({answer.rect.left, answer.rect.top, answer.rect.right, answer.rect.bottom}),
              std::vector<LONG>({expected.left, expected.top, expected.right, expected.bottom}));
    // A missing tab gives false. Unlike the control lookup, there is no fallback to the whole
    // strip.
    EXPECT_FALSE(AnimLocateViewListItem(view, "Invoices", &answer));
    EXPECT_FALSE(AnimLocateViewListItem(nullptr, "Orders", &answer));
    // Only the bar is hidden; the strip and its items stay in place, so the refusal comes from the
    // visibility check.
    ShowWindow(bar, SW_HIDE);  // hidden tabs answer nothing
    EXPECT_FALSE(AnimLocateViewListItem(view, "Orders", &answer));
    DestroyWindow(frame);
    platform::ResetWindowManager();
}

// The user's shared object: only whole blocks the user alone may touch.
TEST_F(AnimLinkTest, SharedBlockOfTheUserOnly) {
    const std::string name = AnimSharedName();
    struct Case {
        mode_t mode;
        off_t size;
        // Mode 0644 fails because 0644 & 077 is 044, not 0. The last row has the right mode but
        // only 100 of the 296 bytes.
        LRESULT status;
    } const cases[] = {{0600, kBlockSize, kAnimNotAnswered}, {0644, kBlockSize, kAnimNoMemory}, {0600, 100, kAnimNoMemory}};
    for (const Case& c : cases) {
        // Removes an object left from before, since O_EXCL refuses a name that exists.
        shm_unlink(name.c_str());
        const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        // The mode is set after creation because the umask could take bits away from a mode given
        // to shm_open.
        fchmod(fd, c.mode);
        ASSERT_EQ(ftruncate(fd, c.size), 0);
        close(fd);
        // A new link for each row: one that had already mapped a block would keep it and not look
        // at the new object.
        AnimLink shared;
        EXPECT_EQ(shared.OnMessage(kRequestProbe), c.status) << std::oct << c.mode << std::dec << " " << c.size;
    }
    shm_unlink(name.c_str());
    // With the name unlinked, shm_open fails and Map has nothing to use, which gives status 1.
    AnimLink none;
    EXPECT_EQ(none.OnMessage(kRequestProbe), kAnimNoMemory);
}

TEST(AnimChannelTest, AnswersTheSendersRequest) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("vlmr-anim-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    // Without a shared object the probe must fail with 1, which makes the expected reply certain.
    shm_unlink(AnimSharedName().c_str());
    AnimChannel channel;
    ASSERT_TRUE(channel.Open());

    const int player = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un own{};
    own.sun_family = AF_UNIX;
    const std::string ownPath = (folder / "player").string();
    std::strcpy(own.sun_path, ownPath.c_str());
    // The player binds a path of its own, because Poll can send the status only to a sender with
    // an address.
    ASSERT_EQ(bind(player, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    std::strcpy(to.sun_path, AnimSocketPath().c_str());
    // Both datagrams wait in the socket before the single Poll. "1234" is the probe request and
    // "WM_ANIM" is not a decimal number.
    for (const char* text : {"1234", "WM_ANIM"})
        sendto(player, text, std::strlen(text), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    EXPECT_EQ(channel.Poll(), 1);  // the text that is no request is dropped
    // The zeros and the one byte held back from recv end the reply as a string, as the datagram
    // carries no terminator.
    char answer[16] = {};
    ASSERT_GT(recv(player, answer, sizeof answer - 1, 0), 0);
    EXPECT_STREQ(answer, "1");  // no shared block
    close(player);
    // Closed while the folder still exists, so that Close can unlink its socket file there.
    channel.Close();
    std::filesystem::remove_all(folder);
}

}  // namespace

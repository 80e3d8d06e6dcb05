// On a real X display: a value of a bold and a plain run drawn by the
// renderer shows both words on the screen; activated in place, a real mouse
// drag over the second word and Ctrl+C put that word on the desktop
// clipboard, read back with xclip. Each input is sent once and its effect
// awaited before the next.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/vlmrchtx.h"
#include "renderer_host.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

using namespace rtext_host;
using platform::testing::Await;
using platform::testing::ScreenRect;

// Columns of a screen row band that hold ink, grouped into words: runs of
// inked columns split by at least `gap` blank ones.
std::vector<std::pair<long, long>> Words(const std::vector<uint32_t>& pixels, long width, long height, long gap) {
    std::vector<bool> ink(static_cast<size_t>(width), false);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            if ((pixels[static_cast<size_t>(y * width + x)] & 0xFF) < 0x80) ink[static_cast<size_t>(x)] = true;
    std::vector<std::pair<long, long>> words;
    long blank = gap;
    for (long x = 0; x < width; ++x) {
        if (!ink[static_cast<size_t>(x)]) {
            ++blank;
            continue;
        }
        if (blank >= gap || words.empty())
            words.emplace_back(x, x);
        else
            words.back().second = x;
        words.back().second = x;
        blank = 0;
    }
    return words;
}

// xclip's answer, pumping our messages meanwhile: the program owns the
// selection and must answer xclip's request.
std::optional<std::string> ReadClipboard(const std::string& display) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    pid_t pid = platform::testing::SpawnProgram({"/usr/bin/xclip", "-o", "-selection", "clipboard"},
                                                {"DISPLAY=" + display}, out[1]);
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    int status = 0;
    const bool done = Await([&] {
        platform::PumpPendingMessages();
        char buffer[256];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        return waitpid(pid, &status, WNOHANG) == pid;
    });
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::optional<std::string>(text) : std::nullopt;
}

std::pair<int32_t, int32_t> Selection(HWND control) {
    int32_t range[2] = {-1, -1};
    SendMessageA(control, kTextGetSelection, 0, reinterpret_cast<LPARAM>(range));
    return {range[0], range[1]};
}

TEST(RendererOnXvfb, DrawnValueShowsBothWordsAndADragCopiesOneWord) {
    if (!platform::testing::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
    ASSERT_EQ(access("/usr/bin/xclip", X_OK), 0) << "xclip is missing (scripts/packages.txt)";
    platform::testing::XvfbServer server;
    ASSERT_TRUE(server.Start(160, "1024x768x24")) << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("VELLOMAR_DISPLAY", "sdl", 1);
    auto backend = platform::display::MakeSdlBackend();
    ASSERT_TRUE(backend) << "SDL could not open the display";
    platform::display::UseBackend(std::move(backend));
    platform::testing::XSide x;
    ASSERT_TRUE(x.Open(server.Display()));
    ASSERT_TRUE(BindRenderer(false));
    std::optional<ScreenRect> frame;
    ASSERT_TRUE(Await([&] {
        platform::PumpPendingMessages();
        return (frame = x.WindowRect("Frame")).has_value();
    })) << "the frame is not on the screen";

    TestObject object;
    Prepare(object);
    HGLOBAL value = MakeValue(BoldAndPlainRecords());
    Values().fieldValue = value;
    S().entries.draw(&object.slot, value, 1, nullptr);
    // The value's first line on the screen: view (100, 100) and 40 rows down.
    const POINT at = ViewToImage(POINT{100, 100});
    const ScreenRect band{frame->left + at.x, frame->top + at.y, frame->left + at.x + 600, frame->top + at.y + 40};
    std::vector<std::pair<long, long>> words;
    ASSERT_TRUE(Await([&] {
        platform::PumpPendingMessages();
        words = Words(x.Grab(band), band.width(), band.height(), 4);
        return words.size() == 2;
    })) << "words on the screen: " << words.size();
    EXPECT_GT(words[0].second - words[0].first, words[1].second - words[1].first) << "\"Heavy\" in bold is wider";

    // In place, from the host's side: message 15 with 1.
    void* record = &object;
    RichTextResult* r = nullptr;
    int handled = 0;
    S().entries.preProcess(&object.slot, 15, 1, reinterpret_cast<LPARAM>(&record), &r, &handled);
    ASSERT_EQ(S().entries.postProcess(&object.slot, 15, 1, reinterpret_cast<LPARAM>(&record), r, 0), 1);
    HWND control = GetFocus();
    ASSERT_NE(control, nullptr);
    const long y = band.top + 12;
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(band.left + words[1].first - 1), std::to_string(y), "mousedown", "1"}),
              0);
    ASSERT_TRUE(Await([&] {
        platform::PumpPendingMessages();
        return Selection(control) == std::make_pair(6, 6);
    })) << "pressed at " << Selection(control).first;
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(band.left + words[1].second + 3), std::to_string(y), "mouseup", "1"}),
              0);
    ASSERT_TRUE(Await([&] {
        platform::PumpPendingMessages();
        return Selection(control) == std::make_pair(6, 11);
    })) << "dragged to " << Selection(control).second;
    ASSERT_EQ(x.Key("ctrl+c"), 0);
    std::optional<std::string> copied;
    EXPECT_TRUE(Await([&] {
        copied = ReadClipboard(server.Display());
        return copied == "light";
    })) << "clipboard: " << copied.value_or("<none>");
    S().entries.postProcess(&object.slot, 15, 4, reinterpret_cast<LPARAM>(&record), nullptr, 0);
    GlobalFree(value);
    // SDL lets go of the display before the server stops.
    ReleaseWindows();
    platform::ResetWindowManager();
    platform::display::UseBackend(platform::display::MakeHeadlessBackend());
}

}  // namespace

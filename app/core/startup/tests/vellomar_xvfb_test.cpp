// The program on a private Xvfb server with the sdl backend and real X
// input: it greets with its start-up dialog, shows its frame with the menu bar, a second copy started with
// BROADCAST=5 hands the number to it and ends with 0, Alt+F4 ends it with 0
// and its placement written, and the next start reopens it there.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "app_state.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/test_paths.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "VLMRES_ids.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;
using std::chrono::milliseconds;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kStartupTitle[] = "Welcome to Vellomar";

class VellomarOnXvfb : public ProgramOnXvfb {
protected:
    VellomarOnXvfb() : ProgramOnXvfb("program", 171) {}

    // Starts the program and waits for its frame; the frame's rectangle.
    std::optional<ScreenRect> StartProgram(DrivenProgram& program) {
        if (!program.Start({test_paths::Path("VELLOMAR_PROGRAM")}, Environment())) return std::nullopt;
        auto line = program.WaitLine("frame ready");
        if (!line) return std::nullopt;
        std::istringstream in(line->substr(std::string("frame ready").size()));
        // Started without a document, the program greets with its start-up
        // dialog over the frame; Escape leaves the frame empty.
        if (!x.AwaitFocus(kStartupTitle) || x.Key("Escape") != 0) return std::nullopt;
        if (!x.AwaitFocus(kTitle)) return std::nullopt;
        return ParseRect(in);
    }
    // Alt+F drops the File menu over the frame's client area and Escape
    // closes it again (the bar stays selected); what went wrong, or "".
    std::string OpenAndCloseTheFileMenu(const ScreenRect& frame) {
        const ScreenRect area{frame.left + 4, frame.top + 44, frame.left + 140, frame.top + 160};
        const std::vector<uint32_t> plain = Settled(area);
        if (x.Key("alt+f") != 0) return "Alt+F not sent";
        if (!Await([&] { return DifferingPixels(plain, x.Grab(area), area) > 200; }))
            return "Alt+F did not open the File menu";
        if (x.Key("Escape") != 0) return "Escape not sent";
        if (!Await([&] { return DifferingPixels(plain, x.Grab(area), area) == 0; }))
            return "Escape did not close the File menu";
        return "";
    }
    // Pixels of `r` once they stop changing.
    std::vector<uint32_t> Settled(const ScreenRect& r) {
        std::vector<uint32_t> last = x.Grab(r), now;
        int same = 0;
        Await([&] {
            std::this_thread::sleep_for(milliseconds(50));
            now = x.Grab(r);
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        });
        return last;
    }

};

// The preferences the program wrote, read through the settings store.
std::vector<long> StoredPlacement(const fs::path& home) {
    setenv("VELLOMAR_CONFIG_DIR", home.c_str(), 1);
    app::AppSettingsClose();
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    std::vector<long> values;
    for (int id : {IDS_PREF_FRAME_LEFT, IDS_PREF_FRAME_TOP, IDS_PREF_FRAME_RIGHT, IDS_PREF_FRAME_BOTTOM,
                   IDS_PREF_FRAME_MAXIMIZED})
        values.push_back(static_cast<long>(static_cast<int32_t>(app::GetPreference(id, 0xDEAD))));
    app::AppSettingsClose();
    return values;
}

TEST_F(VellomarOnXvfb, ShowsItsFrameAnswersABroadcastAndEndsOnAltF4) {
    DrivenProgram program;
    auto frame = StartProgram(program);
    ASSERT_TRUE(frame) << "the frame did not come up";

    // The menu bar: Alt+F drops the File menu over the client area, Escape closes it.
    EXPECT_EQ(OpenAndCloseTheFileMenu(*frame), "");
    ASSERT_EQ(x.Key("Escape"), 0);

    // A second copy hands its number over and ends at once.
    DrivenProgram second;
    ASSERT_TRUE(second.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-BROADCAST=5"}, Environment()));
    EXPECT_EQ(second.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_TRUE(program.WaitLine("broadcast 5")) << "the first copy did not receive 1998 with 5";

    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    auto placement = program.WaitLine("placement");
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    ASSERT_TRUE(placement) << "the frame did not store its placement";
    std::vector<long> stored = StoredPlacement(home);
    EXPECT_EQ(stored, (std::vector<long>{frame->left, frame->top, frame->right, frame->bottom, 0}));

    // A broadcast with nobody listening still ends with 0.
    DrivenProgram lonely;
    ASSERT_TRUE(lonely.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-BROADCAST=5"}, Environment()));
    EXPECT_EQ(lonely.Exit(std::chrono::seconds(20)), std::optional<int>(0));

    // The next start opens the frame where it was.
    DrivenProgram again;
    auto reopened = StartProgram(again);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(std::vector<long>({reopened->left, reopened->top, reopened->right, reopened->bottom}),
              std::vector<long>(stored.begin(), stored.begin() + 4));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(again.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Alt+F opens the File menu and Escape closes it, leaving the bar
// selected; the next Alt+F4 ends the program (the menu loop took it before
// and a second Alt+F4 was needed).
TEST_F(VellomarOnXvfb, AltF4RightAfterClosingAMenuWithEscapeEndsTheProgram) {
    DrivenProgram program;
    auto frame = StartProgram(program);
    ASSERT_TRUE(frame) << "the frame did not come up";
    ASSERT_EQ(OpenAndCloseTheFileMenu(*frame), "");
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_TRUE(program.WaitLine("placement")) << "the first Alt+F4 did not close the frame";
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Along the bottom of the frame runs the status bar: a strip in the colour
// of buttons with the sunken edges of its panes, where the documents' area
// (a darker grey) would otherwise reach.
TEST_F(VellomarOnXvfb, ShowsTheStatusBarAlongTheBottomOfItsFrame) {
    DrivenProgram program;
    auto frame = StartProgram(program);
    ASSERT_TRUE(frame) << "the frame did not come up";
    const ScreenRect row{frame->left + 8, frame->bottom - 14, frame->right - 8, frame->bottom - 13};
    const ScreenRect above{frame->left + 8, frame->bottom - 60, frame->right - 8, frame->bottom - 59};
    auto count = [](const std::vector<uint32_t>& pixels, uint32_t colour) {
        return std::count(pixels.begin(), pixels.end(), colour);
    };
    std::vector<uint32_t> bar, area;
    EXPECT_TRUE(Await([&] {
        bar = x.Grab(row);
        return count(bar, 0xC0C0C0) > static_cast<long>(bar.size()) / 2;
    })) << "no status bar along the bottom";
    // The start-up dialog's place is painted again after the bar shows.
    Await([&] {
        area = x.Grab(above);
        return count(area, 0x808080) > static_cast<long>(area.size()) / 2;
    });
    EXPECT_GT(count(area, 0x808080), static_cast<long>(area.size()) / 2) << "the documents' area above it";
    // Only the panes' sunken edges are dark; they cross the row here and there.
    const long edges = count(bar, 0x808080);
    EXPECT_GT(edges, 2) << "the panes' edges";
    EXPECT_LT(edges, static_cast<long>(bar.size()) / 10);
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

TEST_F(VellomarOnXvfb, GreetsWithTheStartupDialogOverItsFrame) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM")}, Environment()));
    auto line = program.WaitLine("frame ready");
    ASSERT_TRUE(line) << "the frame did not come up";
    std::istringstream in(line->substr(std::string("frame ready").size()));
    const ScreenRect frame = ParseRect(in);
    ASSERT_TRUE(x.AwaitFocus(kStartupTitle)) << "no start-up dialog";
    auto dialog = x.WindowRect(kStartupTitle);
    ASSERT_TRUE(dialog);
    EXPECT_GT(dialog->width(), 200);
    EXPECT_GT(dialog->height(), 150);
    // Shown on the screen, in front of the frame it belongs to.
    EXPECT_GE(dialog->left, 0);
    EXPECT_LE(dialog->right, 1024);
    EXPECT_LE(dialog->bottom, 768);
    EXPECT_LT(dialog->left, frame.right);
    EXPECT_GT(dialog->right, frame.left);
    // It is drawn: its pixels are not all one colour.
    std::vector<uint32_t> pixels = Settled(*dialog);
    EXPECT_GT(DifferingPixels(pixels, std::vector<uint32_t>(pixels.size(), pixels.front()), *dialog), 500);
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    EXPECT_FALSE(x.WindowRect(kStartupTitle)) << "the dialog is still there";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Alt+F4 closes the start-up dialog and leaves the frame's menu bar alone,
// also when Alt is let go before F4: Ctrl+O then brings the open dialog at
// once (with the bar selected, Down dropped the File menu and Ctrl+O did
// nothing).
TEST_F(VellomarOnXvfb, AltF4OnTheStartupDialogLeavesTheMenuBarAlone) {
    const std::vector<std::vector<std::string>> orders = {
        {"keydown", "alt", "keydown", "F4", "keyup", "F4", "keyup", "alt"},
        {"keydown", "alt", "keydown", "F4", "keyup", "alt", "keyup", "F4"},
    };
    for (const std::vector<std::string>& keys : orders) {
        SCOPED_TRACE(keys[5] == "F4" ? "F4 let go first" : "Alt let go first");
        DrivenProgram program;
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S"}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(x.AwaitFocus(kStartupTitle)) << "no start-up dialog";
        ASSERT_EQ(x.Tool(keys), 0);
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        EXPECT_FALSE(x.WindowRect(kStartupTitle)) << "the dialog is still there";
        ASSERT_EQ(x.Key("Down"), 0);
        ASSERT_EQ(x.Key("ctrl+o"), 0);
        EXPECT_TRUE(x.AwaitFocus("Open")) << "the menu bar took the keys";
        ASSERT_EQ(x.Key("Escape"), 0);
        if (!x.AwaitFocus(kTitle)) {
            // Out of the menus the test left open.
            for (int i = 0; i < 3; ++i) ASSERT_EQ(x.Key("Escape"), 0);
            ASSERT_TRUE(x.AwaitFocus(kTitle));
        }
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
}

// The splash picture as ImageMagick decodes it, 0x00RRGGBB top row first;
// empty when it cannot be decoded to `width` x `height`.
std::vector<uint32_t> DecodedSplash(const fs::path& folder, long width, long height) {
    const fs::path rgb = folder / "splash.rgb";
    const std::string command =
        "/usr/bin/convert '" + test_paths::Path("SPLASH_PICTURE") + "' -depth 8 'rgb:" + rgb.string() + "'";
    std::vector<uint32_t> out;
    if (std::system(command.c_str()) != 0) return out;
    std::ifstream in(rgb, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != static_cast<size_t>(width * height * 3)) return out;
    for (size_t i = 0; i < bytes.size(); i += 3)
        out.push_back(static_cast<uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]));
    return out;
}

// Where the last mapped window of this size lies among the mapped ones
// (bottom first), and its rectangle; -1 when none is mapped.
long SizedIndex(const std::vector<ScreenRect>& stacked, long width, long height, ScreenRect* found = nullptr) {
    for (size_t i = stacked.size(); i-- > 0;)
        if (stacked[i].width() == width && stacked[i].height() == height) {
            if (found) *found = stacked[i];
            return static_cast<long>(i);
        }
    return -1;
}

// The rectangle of a trace line "<prefix> left top right bottom".
ScreenRect TracedRect(const std::string& line, const std::string& prefix) {
    std::istringstream in(line.substr(prefix.size()));
    return ParseRect(in);
}

ScreenRect Shifted(const ScreenRect& r, long dx, long dy) {
    return ScreenRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Started without S the program greets with its splash, made centred on
// the screen; on X it stays there in front of the frame that comes up behind it and
// shows its picture pixel for pixel outside the lines of text; it goes
// after about two seconds and the start-up dialog follows.
TEST_F(VellomarOnXvfb, GreetsWithItsSplashInFrontOfTheFrame) {
    // Decoded before the program starts: ImageMagick can take longer than the
    // splash stays on a busy machine.
    constexpr long kSplashWidth = 300, kSplashHeight = 160;
    const std::vector<uint32_t> picture = DecodedSplash(home, kSplashWidth, kSplashHeight);
    ASSERT_FALSE(picture.empty()) << "ImageMagick did not decode " << test_paths::Path("SPLASH_PICTURE");
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM")}, Environment()));
    auto ready = program.WaitLine("splash ready");
    ASSERT_TRUE(ready) << "no splash";
    const auto shown = Clock::now();
    const ScreenRect made = TracedRect(*ready, "splash ready");
    EXPECT_EQ(std::vector<long>({made.left, made.top, made.width(), made.height()}),
              std::vector<long>({(1024 - kSplashWidth) / 2, (768 - kSplashHeight) / 2, kSplashWidth, kSplashHeight}));
    auto frameLine = program.WaitLine("frame ready");
    ASSERT_TRUE(frameLine) << "the frame did not come up";
    const ScreenRect frame = TracedRect(*frameLine, "frame ready");
    std::vector<ScreenRect> texts;
    for (const std::string& line : program.seen())
        if (line.starts_with("splash text")) texts.push_back(TracedRect(line, "splash text"));
    EXPECT_GE(texts.size(), 3u) << "the title, the version and the white line";

    // Once the frame is mapped the splash lies above it, where it was made:
    // the frame coming up neither activates nor moves it.
    ScreenRect splash;
    std::vector<std::pair<long, long>> places;
    auto notePlace = [&] {
        if (places.empty() || places.back() != std::pair(splash.left, splash.top))
            places.emplace_back(splash.left, splash.top);
    };
    long splashAt = -1, frameAt = -1;
    EXPECT_TRUE(Await([&] {
        const auto stacked = x.Mapped();
        splashAt = SizedIndex(stacked, made.width(), made.height(), &splash);
        frameAt = SizedIndex(stacked, frame.width(), frame.height());
        if (splashAt >= 0) notePlace();
        return splashAt >= 0 && frameAt >= 0 && splashAt > frameAt;
    })) << "splash at " << splashAt << ", frame at " << frameAt << " (bottom first)";

    long differing = -1, texted = -1;
    // Polled until drawn, where it lies now; a splash that went first has failed.
    Await([&] {
        if (SizedIndex(x.Mapped(), made.width(), made.height(), &splash) < 0) return true;
        notePlace();
        std::vector<ScreenRect> over;
        for (const ScreenRect& t : texts) over.push_back(Shifted(t, splash.left - made.left, splash.top - made.top));
        const std::vector<uint32_t> shot = x.Grab(splash);
        differing = DifferingPixels(shot, picture, splash, over);
        texted = DifferingPixels(shot, picture, splash);
        return differing == 0;
    });
    EXPECT_EQ(differing, 0) << "pixels differ from the picture outside the texts";
    EXPECT_GT(texted, 50) << "no texts drawn over the picture";

    EXPECT_TRUE(Await([&] {
        if (SizedIndex(x.Mapped(), made.width(), made.height(), &splash) < 0) return true;
        notePlace();
        return false;
    })) << "the splash stayed";
    EXPECT_EQ(places, (std::vector<std::pair<long, long>>{{made.left, made.top}})) << "the splash moved";
    EXPECT_GE(Clock::now() - shown, milliseconds(1500)) << "the splash went before its time";
    EXPECT_TRUE(x.AwaitFocus(kStartupTitle)) << "no start-up dialog after the splash";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

TEST_F(VellomarOnXvfb, TheSSwitchSkipsTheSplash) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S"}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    bool splashMapped = false;
    EXPECT_TRUE(Await([&] {
        splashMapped = splashMapped || SizedIndex(x.Mapped(), 300, 160) >= 0;
        return x.FocusOn(kStartupTitle);
    })) << "no start-up dialog";
    EXPECT_FALSE(splashMapped) << "a splash-sized window showed";
    program.Drain();
    for (const std::string& line : program.seen()) EXPECT_FALSE(line.starts_with("splash")) << line;
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}


// Started with Q (no start-up dialog) and nothing to open, the frame takes
// the keyboard at once: Ctrl+O brings the open dialog and Alt+F the File
// menu, with the splash and without it.
TEST_F(VellomarOnXvfb, WithoutTheStartupDialogTheFrameTakesKeysAtOnce) {
    for (const bool splash : {false, true}) {
        SCOPED_TRACE(splash ? "with the splash" : "without the splash");
        DrivenProgram program;
        std::vector<std::string> args{test_paths::Path("VELLOMAR_PROGRAM"), "-Q"};
        if (!splash) args.push_back("-S");
        ASSERT_TRUE(program.Start(args, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        ASSERT_TRUE(program.WaitLine("start-up handled")) << "the start-up was not handed to the frame";
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("ctrl+o"), 0);
        ASSERT_TRUE(x.AwaitFocus("Open")) << "Ctrl+O did nothing";
        ASSERT_EQ(x.Key("Escape"), 0);
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
}

}  // namespace

// The icons' faces of the icon library the program builds, as ImageMagick
// reads the pictures they were made from, against the buttons the manager
// draws: normal (black, greys and white in the system's button colours),
// pressed (one pixel down and right), disabled (ink in the shadow colour
// over its highlight one pixel down and right) and a latched face.
#include "icon_bar_manager_fixture.h"

#include "platform/testing/imagemagick_picture.h"
#include "platform/testing/test_paths.h"
#include "platform/win_gdi.h"

namespace {

using icon_bar_test::IconBarManager;
using test_pictures::InButtonColours;

constexpr int kButtonWidth = 24, kButtonHeight = 22, kBarEdge = 2;

class IconFaces : public IconBarManager {
protected:
    void SetUp() override {
        if (!std::ifstream("/usr/bin/convert").good()) GTEST_SKIP() << "imagemagick is not installed";
        IconBarManager::SetUp();
    }
    // What the manager drew for the icon at `slot`, in button coordinates.
    COLORREF Drawn(HWND strip, int slot, int x, int y) {
        HDC dc = GetDC(strip);
        const COLORREF c = GetPixel(dc, kBarEdge + slot * kButtonWidth + x, kBarEdge + y);
        ReleaseDC(strip, dc);
        return c;
    }
    // Wrong pixels of a face drawn in a button against the picture file,
    // and where the first one is.
    struct Mismatch {
        long wrong = 0;
        std::string first;
    };
    Mismatch Compare(HWND strip, int slot, int face, bool pressed, bool disabled) {
        const test_pictures::Picture p =
            test_pictures::ReadWithImageMagick(test_paths::Path("ICON_FACES_DIR") + "/" + std::to_string(face) + ".bmp");
        EXPECT_FALSE(p.pixels.empty()) << "ImageMagick could not read face " << face;
        if (p.pixels.empty()) return {-1, "unread"};
        RedrawWindow(strip, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const COLORREF faceColour = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
        auto ink = [&](int x, int y) {
            if (x < 0 || y < 0) return false;
            const COLORREF c = InButtonColours(p.At(x, y));
            return c != faceColour && c != light;
        };
        const int left = (kButtonWidth - p.width) / 2 + (pressed ? 1 : 0);
        const int top = (kButtonHeight - p.height) / 2 + (pressed ? 1 : 0);
        Mismatch m;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const COLORREF expected = !disabled ? InButtonColours(p.At(x, y))
                                          : ink(x, y)       ? GetSysColor(COLOR_BTNSHADOW)
                                          : ink(x - 1, y - 1) ? light
                                                              : faceColour;
                const COLORREF drawn = Drawn(strip, slot, left + x, top + y);
                if (drawn != expected && m.wrong++ == 0) {
                    char where[96];
                    std::snprintf(where, sizeof where, "face %d at (%d, %d): drawn %06x, picture %06x", face, x, y,
                                  static_cast<unsigned>(drawn), static_cast<unsigned>(expected));
                    m.first = where;
                }
            }
        return m;
    }
};

TEST_F(IconFaces, ButtonsShowTheLibrarysFacesAsImageMagickReadsThem) {
    ASSERT_EQ(Send(kIbmSetFolder, 22, dir_.c_str()), 1);
    Write("faces.tbs", "[Faces]\n4321\n3411\n4401\n9999\n");
    ASSERT_NE(Send(kIbmLoadSetFile, 0, "faces.tbs"), 0);
    const LONG bar = static_cast<LONG>(Send(kIbmCreateBar, 0, owner_));
    ASSERT_EQ(Send(kIbmApplySet, bar, nullptr), 1);
    ASSERT_EQ(Send(kIbmShowBar, bar, nullptr), 1);
    HWND strip = reinterpret_cast<HWND>(Send(kIbmTestBarWindow, bar, nullptr));
    ASSERT_NE(strip, nullptr);
    // Without a library the buttons show numbers: not the picture.
    EXPECT_GT(Compare(strip, 0, 4321, false, false).wrong, 0) << "no library yet";
    ASSERT_EQ(Send(kIbmLoadLibrary, 2, test_paths::Path("ICON_LIBRARY").c_str()), 1);

    auto same = [&](int slot, int face, bool pressed, bool disabled) {
        const Mismatch m = Compare(strip, slot, face, pressed, disabled);
        return m.wrong == 0 ? std::string("same") : m.first;
    };
    EXPECT_EQ(same(0, 4321, false, false), "same") << "normal";
    ASSERT_EQ(Send(kIbmFindIcon, 4321, nullptr), 1);
    Send(kIbmPress, 0, nullptr);
    EXPECT_EQ(same(0, 4321, true, false), "same") << "pressed";
    ASSERT_EQ(Send(kIbmFindIcon, 4401, nullptr), 1);
    Send(kIbmDisableIcon, 0, nullptr);
    EXPECT_EQ(same(2, 4401, false, true), "same") << "disabled";
    ASSERT_EQ(Send(kIbmFindIcon, 3411, nullptr), 1);
    Send(kIbmShowFace, 3411 + 30, nullptr);
    EXPECT_EQ(same(1, 3411 + 30, false, false), "same") << "the latched face";
    // An icon without a face in the library shows its number: not all face.
    RedrawWindow(strip, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    long marked = 0;
    for (int y = 4; y < kButtonHeight - 4; ++y)
        for (int x = 4; x < kButtonWidth - 4; ++x) marked += Drawn(strip, 3, x, y) != GetSysColor(COLOR_BTNFACE);
    EXPECT_GT(marked, 5);
}

}  // namespace

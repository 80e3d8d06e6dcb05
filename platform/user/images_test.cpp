// Bitmaps, icons and cursors from a bundle, from files and from the system,
// and the controls that show them.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/test_paths.h"
#include "platform/win_commctrl.h"
#include "platform/win_dialogs.h"
#include "platform/win_menus.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "testdata/images/IMGTEST_ids.h"
#include "user_test_support.h"

namespace {

// Loads test pictures with known colours and checks them by reading pixels back, mostly through a
// Canvas, whose memory DC makes a bitmap readable and drawable. The fixture opens the resource
// bundle before a test and frees it afterwards. The later tests hand the same pictures to image
// lists, tool bars, tabs, statics and buttons. For the controls, ControlPixels cuts the client
// area out of the captured top-level window, and CountIn counts one colour in a part of it. The
// odd green backdrop shows where a draw left the target alone.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
constexpr COLORREF kBackdrop = RGB(10, 100, 10);

// The number travels inside the pointer value, so the result is a resource identifier and must not
// be read as a string.
LPCSTR Id(int id) { return MAKEINTRESOURCE(id); }

// A memory DC over a 32-bit bitmap, or over a given bitmap.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    // True only when the constructor made the bitmap itself. A bitmap passed in stays with the
    // caller, who has to delete it.
    bool owned;
    HGDIOBJ old;
    explicit Canvas(HBITMAP b) : bitmap(b), owned(false) { old = SelectObject(dc, bitmap); }
    // The bitmap is created without pixel data, so the fill gives it a known starting colour.
    Canvas(int w, int h, COLORREF fill) : bitmap(CreateBitmap(w, h, 1, 32, nullptr)), owned(true) {
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    // The old object goes back first, because a bitmap can't be deleted while it is selected into
    // a DC.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        if (owned) DeleteObject(bitmap);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

BITMAP Info(HBITMAP b) {
    BITMAP bm{};
    // GetObjectA returns the number of bytes it filled in, so a bad handle shows up here as 0. The
    // check doesn't stop the test; the caller then gets a zeroed BITMAP.
    EXPECT_EQ(GetObjectA(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    return bm;
}

std::string Source(const char* file) { return test_paths::Path("IMAGE_SOURCE_DIR") + "/" + file; }

// The bundle lives inside the base fixture's lifetime: it is loaded after the base SetUp and freed
// before the base TearDown.
class ImagesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        bundle = platform::LoadLanguageBundle(test_paths::Path("IMAGE_TESTDATA_DIR").c_str(), "IMGTEST", "EN");
        ASSERT_NE(bundle, nullptr);
    }
    void TearDown() override {
        FreeLibrary(bundle);
        WindowTest::TearDown();
    }
    // Loaded without LR_SHARED, so the caller owns the icon and has to destroy it. A side of 0
    // leaves the choice of size to LoadImageA.
    HICON Icon(int side) { return static_cast<HICON>(LoadImageA(bundle, Id(IDI_SAMPLE), IMAGE_ICON, side, side, 0)); }
    HMODULE bundle = nullptr;
};

TEST_F(ImagesTest, BitmapsKeepTheirSizeColoursAndDepth) {
    HBITMAP strip = LoadBitmapA(bundle, Id(IDB_STRIP));
    ASSERT_NE(strip, nullptr);
    BITMAP bm = Info(strip);
    EXPECT_EQ(bm.bmWidth, 48);
    EXPECT_EQ(bm.bmHeight, 16);
    {
        // The strip is three cells of 16 x 16, so x = 8, 24 and 40 fall into the first, second and
        // third. The third is blue at y = 4 but magenta at y = 12, which would expose an
        // upside-down picture. The inner block lets go of the bitmap before it is deleted.
        Canvas c(strip);
        EXPECT_EQ(c.At(0, 0), kMagenta);
        EXPECT_EQ(c.At(8, 8), kRed);
        EXPECT_EQ(c.At(24, 8), kGreen);
        EXPECT_EQ(c.At(40, 4), kBlue);
        EXPECT_EQ(c.At(40, 12), kMagenta);
    }
    DeleteObject(strip);

    HBITMAP mono = LoadBitmapA(bundle, Id(IDB_MONO));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(Info(mono).bmBitsPixel, 1);
    {
        Canvas c(mono);
        // Pixels 3 and 4 share one byte of the row and differ in colour, so reading the bits in
        // reverse order would swap them and fail.
        EXPECT_EQ(c.At(3, 3), kBlack);
        EXPECT_EQ(c.At(4, 3), kWhite);
    }
    DeleteObject(mono);

    // A run-length encoded resource: bottom row red, top row blue.
    HBITMAP rle = LoadBitmapA(bundle, Id(IDB_RLE8));
    ASSERT_NE(rle, nullptr);
    {
        Canvas c(rle);
        EXPECT_EQ(c.At(0, 0), kBlue);
        EXPECT_EQ(c.At(3, 1), kRed);
    }
    DeleteObject(rle);

    // Asked sizes stretch; a DIB section keeps the same pixels.
    HBITMAP wide = static_cast<HBITMAP>(LoadImageA(bundle, Id(IDB_STRIP), IMAGE_BITMAP, 96, 8, 0));
    ASSERT_NE(wide, nullptr);
    // The strip is 48 x 16, so this request doubles the width and halves the height; each
    // direction scales on its own.
    EXPECT_EQ(Info(wide).bmWidth, 96);
    EXPECT_EQ(Info(wide).bmHeight, 8);
    DeleteObject(wide);
    HBITMAP section = static_cast<HBITMAP>(LoadImageA(bundle, Id(IDB_STRIP), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(section, nullptr);
    DIBSECTION ds{};
    // Only a DIB section fills the whole DIBSECTION structure. A plain bitmap would report just
    // the size of a BITMAP, so the returned count tells the two apart.
    EXPECT_EQ(GetObjectA(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_NE(ds.dsBm.bmBits, nullptr);
    {
        Canvas c(section);
        EXPECT_EQ(c.At(24, 8), kGreen);
    }
    DeleteObject(section);
}

TEST_F(ImagesTest, ColourFlagsMapTheClassicGreysAndTheFirstPixel) {
    // The order counts: mine[i] becomes the value of which[i], so mine[0] is the face colour,
    // mine[1] shadow, mine[2] light and mine[3] window.
    const INT which[] = {COLOR_3DFACE, COLOR_3DSHADOW, COLOR_3DLIGHT, COLOR_WINDOW};
    COLORREF saved[4], mine[] = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(11, 12, 13)};
    // The system colours outlive this bitmap test, so the old values are kept for the last
    // statement to put back.
    for (int i = 0; i < 4; ++i) saved[i] = GetSysColor(which[i]);
    SetSysColors(4, which, mine);
    // Expected colours for one flag combination. LR_LOADTRANSPARENT alone turns the first stored
    // pixel, RGB(10, 20, 30), into the window colour, RGB(11, 12, 13). Together with
    // LR_LOADMAP3DCOLORS it becomes the face colour instead, RGB(1, 2, 3).
    struct Case {
        UINT flags;
        COLORREF top[3];  // the 192, 128 and 223 greys
        COLORREF first;   // the first stored pixel (bottom left)
    } cases[] = {
        {0, {RGB(192, 192, 192), RGB(128, 128, 128), RGB(223, 223, 223)}, RGB(10, 20, 30)},
        {LR_LOADMAP3DCOLORS, {mine[0], mine[1], mine[2]}, RGB(10, 20, 30)},
        {LR_LOADTRANSPARENT, {RGB(192, 192, 192), RGB(128, 128, 128), RGB(223, 223, 223)}, mine[3]},
        {LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS, {mine[0], mine[1], mine[2]}, mine[0]},
    };
    for (const Case& c : cases) {
        HBITMAP b = static_cast<HBITMAP>(LoadImageA(bundle, Id(IDB_GREYS), IMAGE_BITMAP, 0, 0, c.flags));
        ASSERT_NE(b, nullptr);
        Canvas canvas(b);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(canvas.At(x, 0), c.top[x]) << "flags " << c.flags << " x " << x;
        // Red is neither one of the mapped greys nor the first stored pixel, so it has to survive
        // all four flag combinations.
        EXPECT_EQ(canvas.At(3, 0), kRed);
        EXPECT_EQ(canvas.At(0, 1), c.first) << "flags " << c.flags;
        DeleteObject(b);
    }
    SetSysColors(4, which, saved);
}

TEST_F(ImagesTest, DamagedOrMissingImagesAreRefusedCleanly) {
    // Clears the last error before calling load, so that the code compared afterwards can't be
    // left over from an earlier attempt. The load parameter is generic because each lambda passed
    // in has its own type.
    auto attempt = [](const char* what, auto load, DWORD error) {
        SetLastError(0);
        HANDLE h = load();
        EXPECT_EQ(h, nullptr) << what;
        EXPECT_EQ(GetLastError(), error) << what;
    };
    attempt("too few bits", [&] { return HANDLE(LoadBitmapA(bundle, Id(IDB_DAMAGED))); }, ERROR_INVALID_DATA);
    attempt("absurd size", [&] { return HANDLE(LoadBitmapA(bundle, Id(IDB_HUGE))); }, ERROR_INVALID_DATA);
    attempt("png icon", [&] { return HANDLE(LoadIconA(bundle, Id(IDI_PNGONLY))); }, ERROR_INVALID_DATA);
    // A name that isn't there gives a different error from data that is there but can't be
    // decoded, as in the attempts before this one.
    attempt("no such bitmap", [&] { return HANDLE(LoadBitmapA(bundle, Id(999))); }, ERROR_RESOURCE_NAME_NOT_FOUND);
    attempt("no such icon", [&] { return HANDLE(LoadIconA(bundle, Id(999))); }, ERROR_RESOURCE_NAME_NOT_FOUND);
    attempt("no such cursor", [&] { return HANDLE(LoadCursorA(bundle, Id(999))); }, ERROR_RESOURCE_NAME_NOT_FOUND);
    attempt("damaged file",
            [&] { return LoadImageA(nullptr, Source("damaged.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE); },
            ERROR_INVALID_DATA);
    // FilesLoadLikeResources loads this same file as a bitmap, so here it is the requested type
    // that makes the load fail.
    attempt("bitmap file read as icon",
            [&] { return LoadImageA(nullptr, Source("strip.bmp").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE); },
            ERROR_INVALID_DATA);
    attempt("truncated icon file",
            [&] { return LoadImageA(nullptr, Source("truncated.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE); },
            ERROR_INVALID_DATA);
    attempt("missing file",
            [&] { return LoadImageA(nullptr, Source("absent.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE); },
            ERROR_FILE_NOT_FOUND);
    // With a null module the identifier is looked up among the system's own pictures, and 1234 is
    // not one of them.
    attempt("unknown system bitmap", [&] { return HANDLE(LoadBitmapA(nullptr, Id(1234))); },
            ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(ImagesTest, IconsPickTheBestSizeAndKeepTheirMask) {
    // One requested size and the expected result. The colour identifies the source: red is the
    // 16-pixel image, blue the 32-pixel one. Asking for 24 must therefore give a blue icon with a
    // side of 24.
    struct Case {
        int asked;
        int side;         // what comes back
        COLORREF centre;  // which image was chosen
        bool cornerClear;
    } cases[] = {
        {16, 16, kRed, true},
        {32, 32, kBlue, true},
        {24, 24, kBlue, true},   // shrinking the larger one beats growing the smaller
        {12, 12, kRed, true},
        {0, 32, kBlue, true},    // no size: the best for the system size, as it is
    };
    for (const Case& c : cases) {
        HICON icon = Icon(c.asked);
        ASSERT_NE(icon, nullptr) << c.asked;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        EXPECT_TRUE(info.fIcon);
        // GetIconInfo hands over two bitmaps that belong to the caller, hence the two deletions at
        // the end of each round.
        BITMAP colour = Info(info.hbmColor), mask = Info(info.hbmMask);
        EXPECT_EQ(colour.bmWidth, c.side) << c.asked;
        EXPECT_EQ(mask.bmBitsPixel, 1);
        {
            Canvas image(info.hbmColor), bits(info.hbmMask);
            // Despite its name this is the point at three quarters of the side, such as 24 for a
            // side of 32. The larger image is clear in its top-left quarter, and this point stays
            // well inside the painted part.
            const int centre = c.side * 3 / 4;
            EXPECT_EQ(image.At(centre, centre), c.centre) << c.asked;
            // In the mask, black marks a painted pixel and white a clear one.
            EXPECT_EQ(bits.At(centre, centre), kBlack) << c.asked;
            EXPECT_EQ(bits.At(0, 0), c.cornerClear ? kWhite : kBlack) << c.asked;
        }
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        EXPECT_TRUE(DestroyIcon(icon));
    }
    // LoadIcon shares one handle per icon, which DestroyIcon leaves alone.
    HICON shared = LoadIconA(bundle, Id(IDI_SAMPLE));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(LoadIconA(bundle, Id(IDI_SAMPLE)), shared);
    EXPECT_TRUE(DestroyIcon(shared));
    ICONINFO info{};
    // This has to work although DestroyIcon was just called and returned true, which shows that
    // the shared handle is still alive.
    ASSERT_TRUE(GetIconInfo(shared, &info));
    EXPECT_EQ(Info(info.hbmColor).bmWidth, GetSystemMetrics(SM_CXICON));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

TEST_F(ImagesTest, IconsDrawThroughTheirMask) {
    HICON small = Icon(16), large = Icon(32);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    // DI_MASK paints the mask itself, so the clear corner turns white and the painted part black.
    // DI_IMAGE paints the colours without the mask, so the clear corner comes out black. DI_NORMAL
    // combines both and leaves the backdrop in the corner.
    struct Case {
        HICON icon;
        UINT flags;
        COLORREF corner, centre;
        int probe;  // where the centre colour shows
    } cases[] = {
        {small, DI_NORMAL, kBackdrop, kRed, 12},
        {small, DI_MASK, kWhite, kBlack, 12},
        {small, DI_IMAGE, kBlack, kRed, 12},
        {large, DI_NORMAL, kBackdrop, kBlue, 20},  // its transparency comes from alpha
    };
    for (const Case& c : cases) {
        Canvas canvas(40, 40, kBackdrop);
        // Zero width and height without DI_DEFAULTSIZE mean the icon's own size. Drawn at (2, 2),
        // the large icon covers 2 to 33, which leaves (38, 38) outside.
        ASSERT_TRUE(DrawIconEx(canvas.dc, 2, 2, c.icon, 0, 0, 0, nullptr, c.flags));
        EXPECT_EQ(canvas.At(2, 2), c.corner) << c.flags;
        EXPECT_EQ(canvas.At(c.probe, c.probe), c.centre) << c.flags;
        if (c.icon == large) {
            // Canvas point (12, 12) is image point (10, 10), inside the top-left 16 x 16 quarter
            // that is clear.
            EXPECT_EQ(canvas.At(12, 12), kBackdrop) << "the clear quarter";
        }
        EXPECT_EQ(canvas.At(38, 38), kBackdrop) << "outside";
    }
    // DrawIcon draws at the system size: the small icon doubled.
    Canvas canvas(40, 40, kBackdrop);
    ASSERT_TRUE(DrawIcon(canvas.dc, 0, 0, small));
    // The small icon has a clear border of 2 pixels around a red square from 2 to 13. Doubled, the
    // square runs from 4 to 27, so 3 and 29 still show the backdrop while 5 and 27 are red.
    EXPECT_EQ(canvas.At(3, 3), kBackdrop);
    EXPECT_EQ(canvas.At(5, 5), kRed);
    EXPECT_EQ(canvas.At(27, 27), kRed);
    EXPECT_EQ(canvas.At(29, 29), kBackdrop);
    // A stretched draw with a flicker-free brush fills around the picture.
    HBRUSH white = CreateSolidBrush(kWhite);
    // Shrunk to 8 x 8, the clear border is one pixel wide. The brush fills it, so the corner is
    // white and no longer shows what the canvas held before.
    ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, small, 8, 8, 0, white, DI_NORMAL));
    EXPECT_EQ(canvas.At(0, 0), kWhite);
    EXPECT_EQ(canvas.At(4, 4), kRed);
    DeleteObject(white);
    // A made-up handle has to be refused with a false result.
    EXPECT_FALSE(DrawIcon(canvas.dc, 0, 0, reinterpret_cast<HICON>(0x12345)));
    DestroyIcon(small);
    DestroyIcon(large);
}

TEST_F(ImagesTest, CursorsKeepTheirHotSpotAndWorkWithSetCursor) {
    HCURSOR pointer = LoadCursorA(bundle, Id(IDC_POINTER));
    ASSERT_NE(pointer, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(pointer, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 5u);
    EXPECT_EQ(info.yHotspot, 7u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // A system cursor's handle is the identifier value itself.
    EXPECT_EQ(arrow, reinterpret_cast<HCURSOR>(IDC_ARROW));
    // SetCursor returns the cursor it replaces, so the arrow is set first to make the next result
    // predictable.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(pointer), arrow);
    EXPECT_EQ(GetCursor(), pointer);
    SetCursor(arrow);
    // The system's own pictures draw too.
    Canvas canvas(40, 40, kBackdrop);
    EXPECT_TRUE(DrawIcon(canvas.dc, 0, 0, arrow));
    // These three points cover the arrow's black outline, its white inside and the area it leaves
    // alone.
    EXPECT_EQ(canvas.At(0, 5), kBlack);
    EXPECT_EQ(canvas.At(2, 8), kWhite);
    EXPECT_EQ(canvas.At(30, 30), kBackdrop);
    EXPECT_TRUE(DrawIcon(canvas.dc, 0, 0, LoadIconA(nullptr, IDI_QUESTION)));
    EXPECT_EQ(canvas.At(16, 1), kBlack) << "the disc's outline";

    // From a .cur file: the hot spot comes from its directory.
    HCURSOR file = static_cast<HCURSOR>(
        LoadImageA(nullptr, Source("pointer.cur").c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(GetIconInfo(file, &info));
    EXPECT_EQ(info.xHotspot, 5u);
    EXPECT_EQ(info.yHotspot, 7u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyCursor(file));
    SetLastError(0);
    // The first call released the cursor, so the same handle is now unknown and has to be refused
    // with its own error code.
    EXPECT_FALSE(DestroyCursor(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
}

TEST_F(ImagesTest, CreateIconIndirectRoundTripsAndCopiesAreIndependent) {
    Canvas colour(4, 4, kBlue), mask(4, 4, kBlack);
    // At (0, 0) the mask is white and the colour black, the pair that means clear: the target is
    // kept and nothing is added to it. The other mask pixels stay black, so their colours are
    // painted.
    SetPixel(mask.dc, 0, 0, kWhite);
    SetPixel(colour.dc, 0, 0, kBlack);
    SetPixel(colour.dc, 3, 3, kRed);
    ICONINFO in{TRUE, 0, 0, mask.bitmap, colour.bitmap};
    HICON icon = CreateIconIndirect(&in);
    ASSERT_NE(icon, nullptr);
    HICON copy = CopyIcon(icon);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, icon);
    // The original goes first on purpose: the drawing further down then proves that the copy has
    // pixels of its own.
    EXPECT_TRUE(DestroyIcon(icon));
    SetLastError(0);
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ICON_HANDLE));
    Canvas target(4, 4, kBackdrop);
    ASSERT_TRUE(DrawIconEx(target.dc, 0, 0, copy, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(target.At(0, 0), kBackdrop);
    EXPECT_EQ(target.At(1, 0), kBlue);
    EXPECT_EQ(target.At(3, 3), kRed);
    DestroyIcon(copy);

    // Monochrome: the mask bitmap holds the AND rows over the XOR rows.
    HBITMAP both = CreateBitmap(2, 4, 1, 1, nullptr);
    {
        Canvas m(both);
        // For a 2 x 2 cursor the bitmap is 2 x 4. White counts as 1 and black as 0, so the AND
        // rows are 1 0 and 0 0, and the XOR rows are 0 1 and 1 0.
        const COLORREF rows[4][2] = {{kWhite, kBlack}, {kBlack, kBlack}, {kBlack, kWhite}, {kWhite, kBlack}};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x) SetPixel(m.dc, x, y, rows[y][x]);
    }
    // FALSE asks for a cursor, with its hot spot at (1, 0). The null colour bitmap is what makes
    // the mask count as two stacked halves.
    ICONINFO mono{FALSE, 1, 0, both, nullptr};
    HICON cursor = CreateIconIndirect(&mono);
    ASSERT_NE(cursor, nullptr);
    ICONINFO out{};
    ASSERT_TRUE(GetIconInfo(cursor, &out));
    EXPECT_EQ(out.xHotspot, 1u);
    // Half of the four rows: the colour bitmap that comes back has the cursor's real height.
    EXPECT_EQ(Info(out.hbmColor).bmHeight, 2);
    Canvas back(2, 2, kBackdrop);
    DrawIconEx(back.dc, 0, 0, cursor, 0, 0, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(back.At(0, 0), kBackdrop);       // AND 1, XOR 0: unchanged
    EXPECT_EQ(back.At(1, 0), kWhite);          // AND 0, XOR 1: white
    EXPECT_EQ(back.At(0, 1), kWhite ^ kBlack); // AND 0, XOR 1
    EXPECT_EQ(back.At(1, 1), kBlack);          // AND 0, XOR 0: black
    DeleteObject(out.hbmColor);
    DeleteObject(out.hbmMask);
    DeleteObject(both);
    DestroyCursor(cursor);
    EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
}

TEST_F(ImagesTest, FilesLoadLikeResources) {
    HBITMAP strip = static_cast<HBITMAP>(
        LoadImageA(nullptr, Source("strip.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(strip, nullptr);
    {
        Canvas c(strip);
        // The same points as in the bundle's strip, plus the bottom-left corner, which belongs to
        // the row stored first in the file.
        EXPECT_EQ(c.At(24, 8), kGreen);
        EXPECT_EQ(c.At(0, 15), kMagenta);
    }
    DeleteObject(strip);
    HICON icon = static_cast<HICON>(LoadImageA(nullptr, Source("sample.ico").c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    Canvas c(16, 16, kBackdrop);
    DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    // A clear corner and a red middle mean that the 16-pixel image was picked from the file and
    // its mask was used.
    EXPECT_EQ(c.At(0, 0), kBackdrop);
    EXPECT_EQ(c.At(8, 8), kRed);
    DestroyIcon(icon);
}

TEST_F(ImagesTest, SystemBitmapsAreDrawnPictures) {
    HBITMAP check = LoadBitmapA(nullptr, Id(OBM_CHECK));
    ASSERT_NE(check, nullptr);
    BITMAP bm = Info(check);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmWidth, LOWORD(GetMenuCheckMarkDimensions()));
    int black = 0;
    {
        Canvas c(check);
        for (int y = 0; y < bm.bmHeight; ++y)
            for (int x = 0; x < bm.bmWidth; ++x) black += c.At(x, y) == kBlack;
    }
    // The limits rule out a blank picture and a solid block. A 16 x 16 check mark would need
    // between 17 and 127 black pixels.
    EXPECT_GT(black, bm.bmWidth);
    EXPECT_LT(black, bm.bmWidth * bm.bmHeight / 2);
    DeleteObject(check);
    // Each arrow points its own way: the glyph's ink leans to its tip.
    auto ink = [](int id) {
        HBITMAP b = LoadBitmapA(nullptr, Id(id));
        // A fatal assertion returns without a value, which a lambda with a result can't do, so
        // this is only an expectation.
        EXPECT_NE(b, nullptr) << id;
        // Ink per row and per column. Only coordinates 3 to 12 are counted, which leaves the outer
        // edge of the picture out of the totals.
        std::vector<int> rows(16), cols(16);
        {
            Canvas c(b);
            const COLORREF text = GetSysColor(COLOR_BTNTEXT);
            for (int y = 3; y < 13; ++y)
                for (int x = 3; x < 13; ++x)
                    if (c.At(x, y) == text) ++rows[y], ++cols[x];
        }
        DeleteObject(b);
        return std::make_pair(rows, cols);
    };
    auto [upRows, upCols] = ink(OBM_UPARROW);
    auto [downRows, downCols] = ink(OBM_DNARROW);
    auto [leftRows, leftCols] = ink(OBM_LFARROW);
    // An arrow has less ink near its tip. Row 6 lies above row 9, so the up arrow has fewer dark
    // pixels in row 6 and the down arrow more. For the left arrow the same holds for columns.
    EXPECT_LT(upRows[6], upRows[9]);      // narrow at the top
    EXPECT_GT(downRows[6], downRows[9]);  // wide at the top
    EXPECT_LT(leftCols[6], leftCols[9]);
    for (int id : {OBM_COMBO, OBM_CLOSE, OBM_RGARROW, OBM_UPARROWD, OBM_MNARROW}) {
        HBITMAP b = LoadBitmapA(nullptr, Id(id));
        EXPECT_NE(b, nullptr) << id;
        DeleteObject(b);
    }
}

TEST_F(ImagesTest, ImageListsTakeBundleStripsAndIcons) {
    // The width of 16 splits the 48-pixel strip into three pictures, and magenta becomes their
    // transparent colour.
    HIMAGELIST list = ImageList_LoadImageA(bundle, Id(IDB_STRIP), 16, 1, kMagenta, IMAGE_BITMAP, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    HICON icon = Icon(16);
    // The result is the new picture's index, which is 3 because the strip already took 0 to 2.
    EXPECT_EQ(ImageList_AddIcon(list, icon), 3);
    struct Case {
        int index;
        COLORREF centre;
    } cases[] = {{0, kRed}, {1, kGreen}, {2, kBlue}, {3, kRed}};
    for (const Case& c : cases) {
        Canvas canvas(16, 16, kBackdrop);
        // Each round starts from a fresh backdrop, so the corner shows whether the key colour was
        // left out of the drawing.
        ASSERT_TRUE(ImageList_Draw(list, c.index, canvas.dc, 0, 0, ILD_TRANSPARENT));
        EXPECT_EQ(canvas.At(0, 0), kBackdrop) << c.index;
        EXPECT_EQ(canvas.At(8, 8), c.centre) << c.index;
    }
    // Back out as an icon, masked the same way.
    HICON green = ImageList_GetIcon(list, 1, ILD_NORMAL);
    ASSERT_NE(green, nullptr);
    Canvas canvas(16, 16, kBackdrop);
    DrawIconEx(canvas.dc, 0, 0, green, 0, 0, 0, nullptr, DI_NORMAL);
    EXPECT_EQ(canvas.At(1, 1), kBackdrop);
    EXPECT_EQ(canvas.At(8, 8), kGreen);
    // A replacement returns the index it was given. The list holds four pictures, so index 9 is
    // out of range and gives -1.
    EXPECT_EQ(ImageList_ReplaceIcon(list, 0, green), 0);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 9, green), -1);
    DestroyIcon(green);
    DestroyIcon(icon);
    ImageList_Destroy(list);
    // CLR_DEFAULT: the top-left pixel is the transparent colour.
    list = ImageList_LoadImageA(bundle, Id(IDB_STRIP), 16, 1, CLR_DEFAULT, IMAGE_BITMAP, 0);
    ASSERT_NE(list, nullptr);
    Canvas again(16, 16, kBackdrop);
    // Index 2 is the blue cell. Its corner keeps the backdrop only if magenta was found from the
    // strip's own pixels.
    ImageList_Draw(list, 2, again.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(again.At(0, 0), kBackdrop);
    EXPECT_EQ(again.At(8, 8), kBlue);
    ImageList_Destroy(list);
    // A missing strip must give a null list and not an empty one.
    EXPECT_EQ(ImageList_LoadImageA(bundle, Id(999), 16, 1, kMagenta, IMAGE_BITMAP, 0), nullptr);
}

// Pixels of a control's client area as its top-level window shows them.
std::vector<COLORREF> ControlPixels(HWND control, int& width, int& height) {
    // Painting is driven by messages, so the pending ones are handled first; otherwise the
    // captured image could show the control as it was earlier.
    platform::PumpPendingMessages();
    std::vector<uint32_t> pixels;
    int surfaceWidth = 0, surfaceHeight = 0;
    HWND top = GetAncestor(control, GA_ROOT);
    EXPECT_TRUE(platform::GetWindowImage(top, pixels, surfaceWidth, surfaceHeight));
    // The control's client origin is turned into screen coordinates, because the captured image
    // starts at the top-left corner of the whole window, frame included.
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    RECT frame, client;
    GetWindowRect(top, &frame);
    GetClientRect(control, &client);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
    width = client.right;
    height = client.bottom;
    std::vector<COLORREF> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With the client origin at (110, 140) and the window at (100, 100), control pixel (2,
            // 3) is read from row 43, column 12 of the captured image.
            uint32_t p = pixels[static_cast<size_t>(origin.y - frame.top + y) * surfaceWidth + (origin.x - frame.left + x)];
            // The captured value has red in bits 16 to 23, whereas a COLORREF has it in the lowest
            // byte, so the channels are taken apart and rebuilt. The top byte is dropped.
            out.push_back(RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff));
        }
    return out;
}

// The rectangle uses the same client coordinates as the pixels and has to lie inside them. Its
// right and bottom edges are not counted, as is usual for a RECT.
int CountIn(const std::vector<COLORREF>& pixels, int width, const RECT& r, COLORREF colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += pixels[static_cast<size_t>(y) * width + x] == colour;
    return n;
}

TEST_F(ImagesTest, ToolBarsShowBundleAndStandardPictures) {
    HWND top = Top();
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    HWND bar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    TBADDBITMAP mine{bundle, IDB_STRIP}, std{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
    // The result is the index of the first picture added: 0 for the empty bar, then 3 once the
    // bundle's three pictures are in.
    EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&mine)), 0);
    EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&std)), 3);
    // The expected value is the total so far: three from the bundle, the standard strip up to
    // STD_PRINT and the view strip up to VIEW_VIEWMENU, each plus one because their indexes start
    // at 0.
    EXPECT_EQ(SendMessageA(bar, TB_LOADIMAGES, IDB_VIEW_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL)),
              3 + STD_PRINT + 1 + VIEW_VIEWMENU + 1);
    TBADDBITMAP missing{bundle, 999};
    EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&missing)), -1);
    TBBUTTON buttons[3]{};
    // Picture 1 is the bundle's green cell. The standard strip starts at 3, so its new-file
    // picture is at 3 + STD_FILENEW. Picture 2 is the blue cell, used for the disabled button.
    const int images[] = {1, 3 + STD_FILENEW, 2};
    for (int i = 0; i < 3; ++i) {
        buttons[i].iBitmap = images[i];
        buttons[i].idCommand = 100 + i;
        buttons[i].fsState = i == 2 ? 0 : TBSTATE_ENABLED;
        // An index of -1 means that the button has no text.
        buttons[i].iString = -1;
    }
    ASSERT_TRUE(SendMessageA(bar, TB_ADDBUTTONSA, 3, reinterpret_cast<LPARAM>(buttons)));
    int w = 0, h = 0;
    std::vector<COLORREF> pixels = ControlPixels(bar, w, h);
    RECT r[3];
    // The item rectangles are in the bar's client coordinates, so they fit the pixels from
    // ControlPixels without any shift.
    for (int i = 0; i < 3; ++i) SendMessageA(bar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r[i]));
    EXPECT_GT(CountIn(pixels, w, r[0], kGreen), 30) << "the bundle strip's second picture";
    EXPECT_EQ(CountIn(pixels, w, r[1], kMagenta), 0) << "the standard strip's key colour is transparent";
    EXPECT_GT(CountIn(pixels, w, r[1], kWhite), 20) << "the new-file page";
    EXPECT_GT(CountIn(pixels, w, r[1], kBlack), 20);
    EXPECT_EQ(CountIn(pixels, w, r[2], kBlue), 0) << "a disabled button is greyed";
    // The disabled picture has to be redrawn in the shadow colour; the missing blue alone would
    // also pass if nothing had been drawn.
    EXPECT_GT(CountIn(pixels, w, r[2], GetSysColor(COLOR_BTNSHADOW)), 10);
}

TEST_F(ImagesTest, TabsDrawTheirImagesBeforeTheirLabels) {
    HWND top = Top();
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES};
    InitCommonControlsEx(&init);
    HWND tab = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE, 0, 0, 280, 120, top, nullptr, nullptr, nullptr);
    ASSERT_NE(tab, nullptr);
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<char*>("Data");
    // The image index is set before the tab has an image list, so the first measurement shows the
    // label alone.
    item.iImage = 1;
    SendMessageA(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    RECT plain{};
    SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&plain));
    HIMAGELIST list = ImageList_LoadImageA(bundle, Id(IDB_STRIP), 16, 1, kMagenta, IMAGE_BITMAP, 0);
    SendMessageA(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list));
    RECT withImage{};
    SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&withImage));
    // With the list attached, the tab has to grow by at least the 16 pixels of one picture.
    EXPECT_GE(withImage.right - withImage.left, plain.right - plain.left + 16);
    EXPECT_GE(withImage.bottom - withImage.top, 16);
    int w = 0, h = 0;
    std::vector<COLORREF> pixels = ControlPixels(tab, w, h);
    RECT left = withImage;
    // Only the left half is searched, so a picture drawn after the label would not be counted
    // here.
    left.right = (withImage.left + withImage.right) / 2;
    EXPECT_GT(CountIn(pixels, w, left, kGreen), 30) << "the picture sits left of the label";
    EXPECT_EQ(CountIn(pixels, w, RECT{0, 0, w, h}, kMagenta), 0);
    DestroyWindow(tab);
    // A tab control doesn't own its image list, so the list is freed separately, after the window
    // that uses it.
    ImageList_Destroy(list);
}

TEST_F(ImagesTest, StaticsAndButtonsShowRealImages) {
    HWND dialog = CreateDialogParamA(bundle, Id(IDD_PICTURES), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    HWND picture = GetDlgItem(dialog, IDC_PICTURE);
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(SendMessageA(picture, STM_GETICON, 0, 0), 0);
    int w = 0, h = 0;
    std::vector<COLORREF> pixels = ControlPixels(picture, w, h);
    EXPECT_EQ(w, 32) << "an icon static takes its icon's size";
    EXPECT_EQ(h, 32);
    // The clear quarter shows the dialog behind it, which leaves 32 x 32 x 3 / 4 = 768 blue
    // pixels.
    EXPECT_EQ(CountIn(pixels, w, RECT{0, 0, w, h}, kBlue), 32 * 32 * 3 / 4) << "the 32-pixel icon, one quarter clear";

    HWND top = Top();
    HBITMAP strip = LoadBitmapA(bundle, Id(IDB_STRIP));
    HWND still = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, 60, 20, top, nullptr, nullptr, nullptr);
    SendMessageA(still, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(strip));
    pixels = ControlPixels(still, w, h);
    EXPECT_EQ(pixels[static_cast<size_t>(8) * w + 24], kGreen);
    EXPECT_EQ(pixels[0], kMagenta) << "a static shows a bitmap as it is";
    // Without SS_CENTERIMAGE the control shrinks from the 60 x 20 it was created with to the
    // bitmap's 48 x 16.
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 16);
    HWND centred = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE, 0, 70, 60, 20,
                                   top, nullptr, nullptr, nullptr);
    SendMessageA(centred, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(strip));
    pixels = ControlPixels(centred, w, h);
    EXPECT_EQ(w, 60) << "SS_CENTERIMAGE keeps the control's size";
    // The spare space is split evenly: (60 - 48) / 2 = 6 across and (20 - 16) / 2 = 2 down. Strip
    // point (24, 8) therefore appears at (30, 10).
    EXPECT_EQ(pixels[static_cast<size_t>(10) * w + 6 + 24], kGreen);
    DestroyWindow(centred);

    HICON icon = Icon(16);
    HWND button = CreateWindowExA(0, "BUTTON", "Text", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_ICON, 0, 30, 40, 40,
                                  top, nullptr, nullptr, nullptr);
    SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    pixels = ControlPixels(button, w, h);
    EXPECT_EQ(pixels[static_cast<size_t>(20) * w + 20], kRed) << "centred icon";
    // All of the icon's red square has to be there, 12 x 12 = 144 pixels, and no other part of the
    // button may be red.
    EXPECT_EQ(CountIn(pixels, w, RECT{0, 0, w, h}, kRed), 12 * 12);
    EnableWindow(button, FALSE);
    pixels = ControlPixels(button, w, h);
    EXPECT_EQ(CountIn(pixels, w, RECT{0, 0, w, h}, kRed), 0);
    DestroyWindow(dialog);
    DestroyWindow(still);
    DestroyWindow(button);
    // The controls were given only the handles, so the bitmap and icon are released here, once the
    // windows showing them are gone.
    DeleteObject(strip);
    DestroyIcon(icon);
}

}  // namespace

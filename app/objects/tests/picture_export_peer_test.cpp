// A picture-plus object's value exported through its save dialog (played
// by a fake that picks the name and type) and read by other programs:
// libwmf's wmf2svg reads an exported metafile with its drawing merged in,
// python3-pil reads exported bitmaps at the right size and a JPEG exported
// in its own kind byte for byte. Strokes drawn on the drawing pad and
// stored with the field are read back by both where they were drawn; drawn
// over another program's OLE object, they are kept in its storage, where
// python3-olefile finds them beside the object's own streams unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "design_surface.h"
#include "dialog_runners.h"
#include "drawing_pad.h"
#include "fields/field_objects.h"
#include "memo_value_header.h"
#include "objects/obj_slots.h"
#include "ole_item_storage.h"
#include "picture_draw.h"
#include "picture_plus_object.h"
#include "picture_value.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/python_session.h"
#include "platform/win_commdlg.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_metafile.h"
#include "platform/win_module.h"
#include "platform/win_user.h"

namespace objects {
namespace {

namespace fs = std::filesystem;
using namespace views;

constexpr uint32_t kField = 0x00010002;
std::vector<uint8_t> fieldValue;
char theRecord = 0;

HGLOBAL FieldBlock(uint32_t, void*) {
    if (fieldValue.empty()) return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, fieldValue.size());
    std::memcpy(GlobalLock(h), fieldValue.data(), fieldValue.size());
    GlobalUnlock(h);
    return h;
}
bool Store(uint32_t, void*, const void* bytes, uint32_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    fieldValue.assign(p, p + (p ? size : 0));
    return true;
}
int PictureType(uint32_t) { return 6; }
void* Record() { return &theRecord; }

std::string chosenPath;
DWORD chosenType = 0;
BOOL PickNameAndType(OPENFILENAMEA* ofn) {
    std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", chosenPath.c_str());
    ofn->nFilterIndex = chosenType;
    return TRUE;
}

std::vector<uint8_t> Bytes(HGLOBAL h) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    std::vector<uint8_t> out(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return out;
}

HGLOBAL RectValue(COLORREF colour, int x0, int y0, int x1, int y1, bool drawing) {
    HDC rec = CreateMetaFileA(nullptr);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetWindowExtEx(rec, 100, 100, nullptr);
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old = SelectObject(rec, brush);
    Rectangle(rec, x0, y0, x1, y1);
    SelectObject(rec, old);
    DeleteObject(brush);
    HMETAFILE mf = CloseMetaFile(rec);
    HGLOBAL v = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 2540, 1270, mf}, drawing);
    DeleteMetaFile(mf);
    return v;
}

// A blue metafile with a red drawing over its right half.
std::vector<uint8_t> DrawnMetafile() {
    HGLOBAL base = RectValue(RGB(0, 0, 255), 0, 0, 100, 100, false);
    HGLOBAL drawing = RectValue(RGB(255, 0, 0), 50, 0, 100, 100, true);
    uint32_t size = 0;
    HGLOBAL both = PictAppendOverlay(base, drawing, &size);
    std::vector<uint8_t> out = Bytes(both);
    if (both != base) GlobalFree(both);
    GlobalFree(base);
    GlobalFree(drawing);
    return out;
}

// Prints "<width> <height> <colours>" of a picture, the colours being the
// distinct pure reds and blues among its pixels (r, b).
constexpr char kReader[] = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
rgb = im.convert('RGB')
colours = set()
for r, g, b in rgb.getdata():
    if r > 200 and g < 60 and b < 60: colours.add('r')
    if b > 200 and r < 60 and g < 60: colours.add('b')
print(im.format, im.size[0], im.size[1], ''.join(sorted(colours)))
)";
// Prints the box "<left> <top> <right> <bottom>" of the picture's red
// pixels, and "blue" when it shows blue too.
constexpr char kRedBox[] = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
w, h = im.size
px = im.load()
red = [(x, y) for y in range(h) for x in range(w) if px[x, y][0] > 200 and px[x, y][1] < 60 and px[x, y][2] < 60]
blue = any(b > 200 and r < 60 and g < 60 for r, g, b in im.getdata())
if red:
    print(min(x for x, _ in red), min(y for _, y in red), max(x for x, _ in red), max(y for _, y in red), 'blue' if blue else '')
else:
    print('none')
)";
// Prints the storage's streams ('#' for control characters), whether the
// streams of the original are there unchanged, and the kind tag of the
// drawing value kept in the drawing stream.
constexpr char kStorageReader[] = R"(
import sys, olefile
a, b = olefile.OleFileIO(sys.argv[1]), olefile.OleFileIO(sys.argv[2])
names = sorted('/'.join(e) for e in b.listdir())
print(' '.join(''.join('#' if ord(c) < 32 else c for c in n) for n in names))
kept = all(a.openstream(n).read() == b.openstream(n).read() for n in ('/'.join(e) for e in a.listdir()))
print('kept' if kept else 'changed')
print(b.openstream('\x03VlmrDrawing').read()[10:13].decode())
)";
constexpr char kJpegWriter[] = R"(
import sys
from PIL import Image
Image.new('RGB', (40, 24), (255, 0, 0)).save(sys.argv[1], 'JPEG')
)";

class PictureExportPeer : public DesignSurface {
protected:
    void SetUp() override {
        if (access("/usr/bin/wmf2svg", X_OK) != 0 || !debian_python::PythonModuleAvailable("PIL"))
            GTEST_SKIP() << "wmf2svg (libwmf-bin) or python3-pil is not installed";
        DesignSurface::SetUp();
        view.mode = kViewModeData;
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        ObjRegisterProc(kObjPictPlus, PictPlusObjProc);
        PictPlusFieldAccess access{FieldBlock, Store, PictureType, Record};
        before_ = InstallPictPlusFieldAccess(access);
        dialogs_ = DlgCommonDialogs();
        DlgCommonDialogs().getSaveFileName = &PickNameAndType;
        char pattern[] = "/tmp/pictplus-export-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ + "/reader.py") << kReader;
        std::ofstream(folder_ + "/jpeg.py") << kJpegWriter;
        std::ofstream(folder_ + "/redbox.py") << kRedBox;
        ObjInitSlot(&slot_);
        ObjGetProc(kObjPictPlus, &slot_);
        PictPlusCreateParams p;
        p.base.rect = LRect{0, 0, 1440 * 16, 720 * 16};   // 1 x 0.5 inch
        p.field = kField;
        p.flags = kPictDrawingAllowed;   // where drawings are made
        ASSERT_EQ(ObjSend(&slot_, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        made_ = true;
    }
    void TearDown() override {
        if (!made_) return;
        ObjSend(&slot_, OM_DESTROY);
        if (window_) DestroyWindow(window_);
        DlgCommonDialogs() = dialogs_;
        InstallPictPlusFieldAccess(before_);
        ObjRegisterProc(kObjPictPlus, nullptr);
        FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
        fs::remove_all(folder_);
        fieldValue.clear();
        DesignSurface::TearDown();
    }
    // The user names `name` and picks type `type` (1 the bitmap, 2 the own kind).
    std::string Export(const std::string& name, DWORD type) {
        chosenPath = folder_ + "/" + name;
        chosenType = type;
        EXPECT_EQ(ObjSend(&slot_, kPictPlusMsgExport, 16, reinterpret_cast<LPARAM>(&view.recordState)), 1) << name;
        return chosenPath;
    }
    std::string Python(const std::vector<std::string>& argv) {
        int status = -1;
        const std::string out = python_.Run(argv, &status, true);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    static int Dpi(int which) {
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, which);
        ReleaseDC(nullptr, screen);
        return dpi;
    }
    // A view window for the drawing pad to lie on.
    void OpenViewWindow() {
        ASSERT_TRUE(RegisterDrawingPadClass());
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "PictureExportPeerView";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        app::CurrentView().window = window_;
    }
    void Stroke(HWND pad, POINT from, POINT to) {
        SendMessageA(pad, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        SendMessageA(pad, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
        SendMessageA(pad, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        SendMessageA(pad, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    }
    HWND window_ = nullptr;
    ObjSlot slot_;
    bool made_ = false;
    PictPlusFieldAccess before_;
    CommonDialogBinding dialogs_;
    std::string folder_;
    debian_python::PythonSession python_;
};

TEST_F(PictureExportPeer, AnExportedMetafileCarriesItsDrawingAndItsBitmapHasTheObjectsSize) {
    fieldValue = DrawnMetafile();
    const std::string wmf = Export("drawn", 2) + ".wmf";
    const std::string svg = folder_ + "/drawn.svg";
    ASSERT_EQ(std::system(("/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str()), 0);
    std::stringstream text;
    text << std::ifstream(svg).rdbuf();
    EXPECT_NE(text.str().find("fill:blue"), std::string::npos) << "the base picture\n" << text.str();
    EXPECT_NE(text.str().find("fill:red"), std::string::npos) << "the drawing merged over it\n" << text.str();

    const std::string bmp = Export("drawn", 1) + ".bmp";
    std::ostringstream expected;
    expected << "BMP " << Dpi(LOGPIXELSX) << " " << Dpi(LOGPIXELSY) / 2 << " br\n";
    EXPECT_EQ(Python({folder_ + "/reader.py", bmp}), expected.str()) << "the object's frame in screen pixels, both colours";
}

// Red strokes drawn on the pad (the layout's line colour) over an empty
// field and over a blue picture: once stored, the exported bitmap shows
// them at the pad's pixels (the pad lies over the object's frame, which is
// the bitmap's size), and libwmf finds the red lines in the metafile.
TEST_F(PictureExportPeer, StrokesDrawnOnThePadAreStoredWhereTheyWereDrawn) {
    ASSERT_EQ(Dpi(LOGPIXELSX), 96);
    OpenViewWindow();
    layout.defaultStyle.lineColour = RGB(255, 0, 0);
    for (const bool onBase : {false, true}) {
        SCOPED_TRACE(onBase ? "over a picture" : "on an empty field");
        fieldValue.clear();
        if (onBase) {
            HGLOBAL base = RectValue(RGB(0, 0, 255), 0, 0, 30, 30, false);
            fieldValue = Bytes(base);
            GlobalFree(base);
        }
        ASSERT_EQ(ObjSend(&slot_, OM_EDIT, 0x01, reinterpret_cast<LPARAM>(&view)), 1);
        HWND pad = view.editWindow;
        ASSERT_NE(pad, nullptr);
        RECT client{};
        GetClientRect(pad, &client);
        EXPECT_EQ(client.right, 96);
        EXPECT_EQ(client.bottom, 48);
        Stroke(pad, POINT{40, 20}, POINT{80, 20});
        Stroke(pad, POINT{80, 20}, POINT{80, 40});
        ASSERT_EQ(ObjSend(&slot_, OM_EDIT, 0x04, reinterpret_cast<LPARAM>(&view)), 0);
        ASSERT_FALSE(fieldValue.empty()) << "the drawing was stored";

        const std::string bmp = Export("pad", 1) + ".bmp";
        // A line stops short of its last point.
        EXPECT_EQ(Python({folder_ + "/redbox.py", bmp}), onBase ? "40 20 80 39 blue\n" : "40 20 80 39 \n");

        const std::string wmf = Export("pad", 2) + ".wmf";
        const std::string svg = folder_ + "/pad.svg";
        ASSERT_EQ(std::system(("/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str()), 0);
        std::stringstream text;
        text << std::ifstream(svg).rdbuf();
        EXPECT_NE(text.str().find("stroke:red"), std::string::npos) << text.str();
        EXPECT_EQ(text.str().find("fill:blue") != std::string::npos, onBase) << text.str();
    }
}

TEST_F(PictureExportPeer, AStrokeOverAnOleObjectIsKeptInItsStorageBesideItsOwnStreams) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile is not installed";
    OpenViewWindow();
    const std::string original = folder_ + "/object.stg";
    const std::vector<uint8_t> storage = ole_test::StorageWithPicture(original);
    ASSERT_FALSE(storage.empty());
    fieldValue.assign(memo_header::kSize, 0);
    memo_header::Write(fieldValue.data(), static_cast<uint32_t>(storage.size()), kOleTag);
    fieldValue.insert(fieldValue.end(), storage.begin(), storage.end());

    ASSERT_EQ(ObjSend(&slot_, OM_EDIT, 0x01, reinterpret_cast<LPARAM>(&view)), 1);
    ASSERT_NE(view.editWindow, nullptr);
    Stroke(view.editWindow, POINT{10, 10}, POINT{60, 30});
    ASSERT_EQ(ObjSend(&slot_, OM_EDIT, 0x04, reinterpret_cast<LPARAM>(&view)), 0);
    ASSERT_GT(fieldValue.size(), memo_header::kSize);
    char tag[memo_header::kTagSize] = {};
    ASSERT_TRUE(memo_header::Parse(fieldValue.data(), fieldValue.size(), tag)) << "a whole value";
    EXPECT_STREQ(tag, kOleTag);

    const std::string drawn = folder_ + "/drawn.stg", script = folder_ + "/storage.py";
    std::ofstream(drawn, std::ios::binary)
        .write(reinterpret_cast<const char*>(fieldValue.data() + memo_header::kSize),
               static_cast<std::streamsize>(fieldValue.size() - memo_header::kSize));
    std::ofstream(script) << kStorageReader;
    EXPECT_EQ(Python({script, original, drawn}), "#OlePres000 #VlmrDrawing\nkept\nWMF\n");
}

TEST_F(PictureExportPeer, AJpegExportsAsABitmapOfItsOwnSizeOrAsItsOwnBytes) {
    const std::string jpeg = folder_ + "/red.jpg";
    Python({folder_ + "/jpeg.py", jpeg});
    std::ifstream in(jpeg, std::ios::binary);
    const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(original.empty());
    HGLOBAL value = PictFromFile(jpeg.c_str());
    ASSERT_NE(value, nullptr);
    fieldValue = Bytes(value);
    GlobalFree(value);

    const std::string bmp = Export("photo.bmp", 1);
    EXPECT_EQ(Python({folder_ + "/reader.py", bmp}), "BMP 40 24 r\n");
    const std::string again = Export("photo", 2) + ".jpg";
    std::ifstream written(again, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(written)), {}), original);
}

}  // namespace
}  // namespace objects

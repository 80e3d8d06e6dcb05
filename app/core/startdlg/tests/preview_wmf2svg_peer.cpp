// The preview of a saved document against libwmf: the picture the document
// saver stores is read back as the start-up dialog reads it, rendered into
// its preview bitmap, and compared with wmf2svg's reading of the same bits.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "document_records.h"
#include "platform/storage.h"
#include "platform/vlmrans1.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "preview_picture.h"
#include "quick_view.h"
#include "startdlg_fixture.h"

namespace {

// Draws a page, a box and an ellipse into a metafile, sends them through a saved document and
// back, then lets RenderPreview and the wmf2svg program each read the result. The SVG's elements
// become Shape values kept in paint order, which serve as the expected picture. A grid of preview
// pixels is scaled into SVG units and looked up in both readings. Samples close to an outline or
// outside the shapes are skipped, so only solid areas are compared.
struct Shape {
    bool ellipse;
    double a, b, c, d;  // rect: x, y, width, height; ellipse: cx, cy, rx, ry
    bool black;
    bool Contains(double x, double y) const {
        if (!ellipse) return x >= a && x <= a + c && y >= b && y <= b + d;
        // Dividing by the radii turns the ellipse into a unit circle. With centre 825, 400 and
        // radii 125, 50, the point 825, 450 gives u = 0 and v = 1 and still counts as inside.
        const double u = (x - a) / c, v = (y - b) / d;
        return u * u + v * v <= 1.0;
    }
    // Distance in pixels to the shape's outline, roughly.
    double Edge(double x, double y) const {
        // Measures to the four side lines as if they ran on for ever. A box from 100 to 600 with
        // its top at 50 gives 0 at x = 900, y = 50, so some samples level with a side are skipped
        // too.
        if (!ellipse) return std::min({std::fabs(x - a), std::fabs(x - a - c), std::fabs(y - b), std::fabs(y - b - d)});
        const double u = (x - a) / c, v = (y - b) / d;
        // Scaling by the smaller radius gives too small a distance along the longer axis: with
        // radii 125 and 50, a point 10 beyond the right end gives 0.08 * 50 = 4. That only skips
        // more samples.
        return std::fabs(std::sqrt(u * u + v * v) - 1.0) * std::min(c, d);
    }
};

double Attribute(const std::string& element, const std::string& name) {
    std::smatch m;
    // The word boundary keeps "x" from matching inside "cx" or "rx". A missing attribute becomes
    // NAN, and Contains is then false for that shape because comparisons with NAN fail.
    if (!std::regex_search(element, m, std::regex("\\b" + name + "=\"([-0-9.]+)\""))) return NAN;
    return std::stod(m[1]);
}

class PreviewPeer : public StartdlgTest {};

TEST_F(PreviewPeer, ThePreviewMatchesLibwmfsReadingOfTheSavedPicture) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    // The picture of a view: a white page with a black box and a black ellipse.
    HDC meta = CreateMetaFileA(nullptr);
    SelectObject(meta, GetStockObject(WHITE_BRUSH));
    // Drawn first so the black shapes lie over it, and as large as the 1000 by 500 extent saved
    // below, so both readings cover the same area.
    Rectangle(meta, 0, 0, 1000, 500);
    SelectObject(meta, GetStockObject(BLACK_BRUSH));
    Rectangle(meta, 100, 50, 600, 300);
    Ellipse(meta, 700, 350, 950, 450);
    HMETAFILE drawn = CloseMetaFile(meta);

    // Stored by the saver, read back as the dialog reads it.
    const std::string document = Path("pictured.vlm");
    IStorage* root = nullptr;
    ASSERT_EQ(StgCreateDocfile(document.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
    DocumentRecord doc{};
    docio::ViewPicture view;
    view.metafile = drawn;
    view.xExtent = 1000;
    view.yExtent = 500;
    ASSERT_EQ(docio::DocWriteQuickView(&doc, root, view), 0);
    root->Commit(0);
    root->Release();
    DeleteMetaFile(drawn);
    ASSERT_EQ(AnsStgOpenStorage(document.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
    HMETAFILE picture = nullptr;
    docio::ViewPicture head;
    ASSERT_EQ(docio::DocReadQuickViewPicture(root, &picture, &head), docio::kQuickViewRead);
    root->Release();

    // The call without a buffer only returns the size; the second one fills the vector.
    std::vector<uint8_t> bits(GetMetaFileBitsEx(picture, 0, nullptr));
    ASSERT_FALSE(bits.empty());
    GetMetaFileBitsEx(picture, static_cast<UINT>(bits.size()), bits.data());
    const std::string wmf = Path("picture.wmf"), svg = Path("picture.svg");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // wmf2svg opens it.
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(bits.data()),
                                               static_cast<std::streamsize>(bits.size()));
    ASSERT_EQ(std::system(("wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str()), 0);
    std::stringstream text;
    text << std::ifstream(svg).rdbuf();
    const std::string out = text.str();

    // libwmf fits the drawing's bounds (the page here) into its picture.
    std::smatch size;
    ASSERT_TRUE(std::regex_search(out, size, std::regex("<svg width=\"([0-9.]+)\" height=\"([0-9.]+)\"")));
    const double svgWidth = std::stod(size[1]), svgHeight = std::stod(size[2]);
    std::vector<Shape> shapes;
    const std::regex element("<(rect|ellipse)[^>]*>");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), element); it != std::sregex_iterator(); ++it) {
        const std::string e = it->str();
        const bool ellipse = (*it)[1] == "ellipse";
        Shape s{ellipse,
                Attribute(e, ellipse ? "cx" : "x"),
                Attribute(e, ellipse ? "cy" : "y"),
                Attribute(e, ellipse ? "rx" : "width"),
                Attribute(e, ellipse ? "ry" : "height"),
                e.find("fill:black") != std::string::npos};
        shapes.push_back(s);
    }
    // Page, box and ellipse, in that order; the loop below relies on later shapes covering earlier
    // ones.
    ASSERT_EQ(shapes.size(), 3u) << out;

    const SIZE preview{400, 200};
    HBITMAP bitmap = startdlg::RenderPreview(picture, head.xExtent, head.yExtent, preview);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    int black = 0, white = 0, differing = 0;
    // Every fourth pixel each way from 2 gives 100 by 50, or 5000 samples.
    for (int y = 2; y < preview.cy; y += 4) {
        for (int x = 2; x < preview.cx; x += 4) {
            const double sx = (x + 0.5) * svgWidth / preview.cx, sy = (y + 0.5) * svgHeight / preview.cy;
            const double px = svgWidth / preview.cx;  // one preview pixel in picture units
            bool near = false, fill = false, inside = false;
            for (const Shape& s : shapes) {
                near = near || s.Edge(sx, sy) < 3 * px;
                if (s.Contains(sx, sy)) {
                    // The last shape holding the point wins: inside the box the page first sets
                    // white, then the box sets black.
                    fill = s.black;
                    inside = true;
                }
            }
            if (near || !inside) continue;
            const bool ours = GetPixel(dc, x, y) == RGB(0, 0, 0);
            (fill ? black : white)++;
            if (ours != fill) ++differing;
        }
    }
    // The bitmap must leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteMetaFile(picture);
    // These floors give the zero below its meaning, since a run that skipped nearly all samples
    // would have no differences either. The box alone covers 200 by 100 preview pixels, about 1250
    // samples before the margin.
    EXPECT_GT(black, 300);
    EXPECT_GT(white, 1500);
    EXPECT_EQ(differing, 0);
}

}  // namespace

// A form's drawn objects painted into a metafile and converted by libwmf's
// wmf2svg: every shape, frame and text stands where the layout puts it.
#include "shapes_fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win_metafile.h"
#include "shapes/drawing_objects.h"
#include "shapes/text_operations.h"

using namespace shapes_test;

namespace {

// The picture in twips, as a view draws: 15 logical units to a pixel of
// the coordinates below.
constexpr int kWidth = 400, kHeight = 300, kUnit = 15;
// Converts picture pixels to layout units, 16 of them to a logical unit: L(20) = 20 * 15 * 16 =
// 4800. Make takes logical units and applies the 16 itself, so 20 * kUnit there and L(20) here
// name the same place.
constexpr int32_t L(int px) { return px * kUnit * 16; }   // layout units

// Writes the metafile to dir, runs the converter and returns the SVG text. The result is empty
// when the command fails or its output cannot be read, which the caller takes as failure. Error
// output goes to errors.txt in the same directory.
std::string RunWmf2Svg(const std::vector<uint8_t>& wmf, const std::string& dir) {
    const std::string in = dir + "/form.wmf", out = dir + "/form.svg";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the converter opens the file.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(wmf.data()), static_cast<std::streamsize>(wmf.size()));
    const std::string command = "/usr/bin/wmf2svg -o '" + out + "' '" + in + "' 2>'" + dir + "/errors.txt'";
    if (std::system(command.c_str()) != 0) return {};
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    return text.str();
}

// The word boundary keeps a search for x from matching inside rx. A missing attribute gives NAN,
// and since comparisons with NAN are false, such an element is passed over by the position
// searches and fails the numeric checks.
double Attribute(const std::string& element, const char* name) {
    const std::regex re(std::string("\\b") + name + "=\"(-?[0-9.]+)\"");
    std::smatch m;
    return std::regex_search(element, m, re) ? std::stod(m[1]) : NAN;
}

// Collects opening tags up to their closing bracket, in document order. Text between tags is not
// included, which is why the text objects are searched for separately.
std::vector<std::string> Elements(const std::string& svg, const char* tag) {
    std::vector<std::string> found;
    const std::string open = std::string("<") + tag;
    for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1))
        found.push_back(svg.substr(at, svg.find('>', at) - at + 1));
    return found;
}

class MetafilePeer : public ShapesTest {};

TEST_F(MetafilePeer, Wmf2SvgShowsEveryObjectWhereTheLayoutPutsIt) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    // Without a file name the metafile is kept in memory, and its bytes can be fetched after
    // closing.
    HDC meta = CreateMetaFile(nullptr);
    ASSERT_NE(meta, nullptr);
    // The mapping mode must come before the window extent, which is ignored in the fixed-scale
    // modes. The window is then 6000 by 4500 logical units.
    SetMapMode(meta, MM_ANISOTROPIC);
    SetWindowOrgEx(meta, 0, 0, nullptr);
    SetWindowExtEx(meta, kWidth * kUnit, kHeight * kUnit, nullptr);
    app::CurrentView().drawDC = meta;
    // One pixel is 15 logical units here, so offsets counted in pixels, such as those of the
    // double frame, land on the grid used by the checks below.
    ObjDrawing().pixel = kUnit;
    DrawInitGlobals();
    // The form: a filled rectangle, an ellipse, a rounded rectangle, a rising
    // line, a text and a transparent rectangle with a double frame.
    ObjSlot rect = Make(kObjRect, 20 * kUnit, 30 * kUnit, 120 * kUnit, 90 * kUnit);
    rect.style = Style(kBlack, kBlue);
    ObjSlot ellipse = Make(kObjEllipse, 150 * kUnit, 30 * kUnit, 250 * kUnit, 110 * kUnit);
    ellipse.style = Style(kBlack, kRed);
    ObjSlot round = Make(kObjRoundRect, 280 * kUnit, 30 * kUnit, 380 * kUnit, 90 * kUnit);
    round.style = Style(kBlack, kGreen);
    ObjCreateParams lp;
    lp.rect = LRect{L(20), L(150), L(200), L(250)};
    // The end is the top-right corner, so the line is the rising diagonal from (200, 150) to (20,
    // 250).
    lp.end = POINT{L(200), L(150)};
    ObjSlot line = Make(kObjLine, 0, 0, 0, 0, &lp);
    line.style = Style(kBlack, kColourNone);
    ObjCreateParams tp;
    tp.rect = LRect{L(230), L(150), L(390), L(190)};
    tp.text = "Invoice";
    ObjSlot text = Make(kObjText, 0, 0, 0, 0, &tp);
    text.style = Style(kColourNone, kColourNone);
    text.font = ObjFontPart{240, 0xFFFF, 0};   // 12 points
    ObjSlot frame = Make(kObjRect, 230 * kUnit, 220 * kUnit, 390 * kUnit, 280 * kUnit);
    frame.style = Style(kBlack, kColourNone, 7);
    tp.rect = LRect{L(20), L(100), L(120), L(140)};
    tp.text = "Send";
    ObjSlot button = Make(kObjButton, 0, 0, 0, 0, &tp);
    button.rect = tp.rect;
    button.font = ObjFontPart{200, 0xFFFF, 0};
    for (ObjSlot* s : {&rect, &ellipse, &round, &line, &text, &frame, &button}) EXPECT_EQ(ObjSend(s, OM_PAINT, 16), 1);
    // Pens and brushes are kept between paints, so they are dropped while the metafile's device
    // context still exists; closing the metafile ends that context.
    DrawResetGdiCache();
    app::CurrentView().drawDC = nullptr;
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    // A plain metafile does not carry the bounding box and units per inch that the placeable
    // header adds. At 1440 units per inch the coordinates are twips.
    std::vector<uint8_t> file = platform::PlaceableHeader(RECT{0, 0, kWidth * kUnit, kHeight * kUnit}, 1440);
    // The first call, with no buffer, returns the size. The second writes the bits behind the
    // header's 22 bytes.
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);
    ObjSend(&text, OM_DESTROY);
    ObjSend(&button, OM_DESTROY);

    const std::string svg = RunWmf2Svg(file, root_);
    ASSERT_FALSE(svg.empty()) << "wmf2svg failed";
    // wmf2svg scales the picture: the filled rectangle gives the scale and
    // the origin, every other object must agree with them.
    const std::vector<std::string> rects = Elements(svg, "rect");
    const std::vector<std::string> ellipses = Elements(svg, "ellipse");
    ASSERT_GE(rects.size(), 1u) << svg;
    std::string blue;
    // The fill may be written as a name or as a hex colour, so both spellings are accepted.
    for (const std::string& r : rects)
        if (r.find("fill:blue") != std::string::npos || r.find("#0000ff") != std::string::npos) blue = r;
    ASSERT_FALSE(blue.empty()) << svg;
    const double x0 = Attribute(blue, "x"), y0 = Attribute(blue, "y");
    // The blue rectangle runs from (20, 30) to (120, 90), so its SVG width is divided by 100
    // pixels and its height by 60. A missing attribute gives NAN and fails the assertions that
    // follow.
    const double sx = Attribute(blue, "width") / 100.0, sy = Attribute(blue, "height") / 60.0;
    ASSERT_GT(sx, 0);
    ASSERT_GT(sy, 0);
    // X and Y turn picture pixels into SVG coordinates, measured from the blue rectangle's corner.
    // With x0 = 40 and sx = 2, X(200) would be 40 + 180 * 2 = 400.
    auto X = [&](double px) { return x0 + (px - 20) * sx; };
    auto Y = [&](double py) { return y0 + (py - 30) * sy; };
    // Two picture pixels at the larger of the two scales, which leaves room for rounding in the
    // metafile and the converter.
    const double tolerance = 2.0 * std::max(sx, sy);
    // The ellipse (150, 30)-(250, 110): centre (200, 70), radii 50 and 40.
    bool ellipseFound = false;
    // The ellipse is recognised by its centre, and its radii are checked afterwards, so a wrong
    // size is reported as such and not as a missing shape.
    for (const std::string& e : ellipses)
        if (std::abs(Attribute(e, "cx") - X(200)) < tolerance && std::abs(Attribute(e, "cy") - Y(70)) < tolerance) {
            ellipseFound = true;
            EXPECT_NEAR(Attribute(e, "rx"), 50 * sx, tolerance);
            EXPECT_NEAR(Attribute(e, "ry"), 40 * sy, tolerance);
        }
    EXPECT_TRUE(ellipseFound) << svg;
    // The double frame: two rectangles one pixel outside and inside
    // (229, 219)-(391, 281) and (231, 221)-(389, 279).
    int frames = 0;
    // The two corners are two pixels apart, about as much as the tolerance. They are joined in one
    // condition so that a rectangle adds at most one to the count.
    for (const std::string& r : rects) {
        const double x = Attribute(r, "x"), y = Attribute(r, "y");
        if ((std::abs(x - X(229)) < tolerance && std::abs(y - Y(219)) < tolerance) ||
            (std::abs(x - X(231)) < tolerance && std::abs(y - Y(221)) < tolerance))
            ++frames;
    }
    EXPECT_EQ(frames, 2) << svg;
    // The rounded rectangle and the line: at their places in the drawing.
    // The line from the top-right corner to the bottom-left one.
    int lineFound = 0;
    // The end points are compared in drawing order, top right first; the same line written from
    // the other end would not be counted.
    for (const std::string& l : Elements(svg, "line"))
        if (std::abs(Attribute(l, "x1") - X(200)) < tolerance && std::abs(Attribute(l, "y1") - Y(150)) < tolerance &&
            std::abs(Attribute(l, "x2") - X(20)) < tolerance && std::abs(Attribute(l, "y2") - Y(250)) < tolerance)
            ++lineFound;
    EXPECT_EQ(lineFound, 1) << svg;
    // The rounded rectangle (280, 30)-(380, 90): corners of 60 / 4 = 15.
    bool roundFound = false;
    for (const std::string& r : rects)
        if (std::abs(Attribute(r, "x") - X(280)) < tolerance && std::abs(Attribute(r, "y") - Y(30)) < tolerance) {
            roundFound = true;
            EXPECT_NEAR(Attribute(r, "width"), 100 * sx, tolerance);
            // The SVG attribute rx is a radius, while 15 is the corner's diameter, hence the
            // doubling.
            EXPECT_NEAR(2 * Attribute(r, "rx"), 15 * sx, tolerance);
        }
    EXPECT_TRUE(roundFound) << "the rounded rectangle\n" << svg;
    // The text at the text object's top-left corner: wmf2svg places it by a
    // transform to its baseline, one font size at most below the top.
    bool textFound = false;
    for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        // Cut up to the closing tag so that the content is part of the element and the word can be
        // looked for in it.
        const std::string element = svg.substr(at, svg.find("</text>", at) - at);
        if (element.find("Invoice") == std::string::npos) continue;
        textFound = true;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(element, m, std::regex("matrix\\(([-0-9. ]+)\\)"))) << element;
        std::istringstream values(m[1].str());
        double matrix[6] = {};
        for (double& v : matrix) values >> v;
        std::smatch size;
        ASSERT_TRUE(std::regex_search(element, size, std::regex("font-size:([0-9.]+)"))) << element;
        // The fifth and sixth numbers of an SVG matrix are its shift in x and y. The x must meet
        // the object's left edge at 230, and the y is the baseline, which lies below the top edge
        // at 150.
        EXPECT_NEAR(matrix[4], X(230), tolerance) << element;
        EXPECT_GT(matrix[5], Y(150)) << element;
        EXPECT_LE(matrix[5], Y(150) + std::stod(size[1]) + tolerance) << element;
    }
    EXPECT_TRUE(textFound) << svg;
    // The button's frame (20, 100)-(120, 140) and its label inside it.
    bool buttonFound = false;
    // Any rectangle that starts at the button's corner must also have its full size of 100 by 40
    // pixels.
    for (const std::string& r : rects)
        if (std::abs(Attribute(r, "x") - X(20)) < tolerance && std::abs(Attribute(r, "y") - Y(100)) < tolerance) {
            buttonFound = true;
            EXPECT_NEAR(Attribute(r, "width"), 100 * sx, tolerance);
            EXPECT_NEAR(Attribute(r, "height"), 40 * sy, tolerance);
        }
    EXPECT_TRUE(buttonFound) << svg;
    const size_t label = svg.find(">Send");
    ASSERT_NE(label, std::string::npos) << svg;
    // The search for the label found the end of its opening tag, so going backwards from there
    // reaches the text element that holds it, with the transform inside the piece cut out.
    const size_t open = svg.rfind("<text", label);
    std::smatch m;
    const std::string element = svg.substr(open, label - open);
    ASSERT_TRUE(std::regex_search(element, m, std::regex("matrix\\(([-0-9. ]+)\\)"))) << element;
    std::istringstream values(m[1].str());
    double matrix[6] = {};
    for (double& v : matrix) values >> v;
    EXPECT_GT(matrix[4], X(20)) << "centred in the button";
    // The button's centre is at (20 + 120) / 2 = 70. A centred label starts left of it, and the
    // check above keeps the start inside the left edge.
    EXPECT_LT(matrix[4], X(70));
    EXPECT_GT(matrix[5], Y(100));
    EXPECT_LT(matrix[5], Y(140) + tolerance) << svg;
}

}  // namespace

// A field object painted into a metafile and drawn by libwmf's wmf2svg: the
// label, the value and the frame of the value box stand where the object's
// geometry puts them.
#include "fields_fixture.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <regex>
#include <sstream>

#include "fields/field_paint.h"
#include "pane/view_paint.h"
#include "platform/win_metafile.h"

namespace fieldtest {
namespace {

constexpr int kTwips = 1440;

// The x where wmf2svg puts the <text> element holding `word` (its
// transform's translation), -1e9 when there is none.
double TextX(const std::string& svg, const std::string& word) {
    const std::regex text("<text[^>]*matrix\\([-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ ([-0-9.]+) [-0-9.]+\\)\"\\s*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
        if ((*it)[2].str().find(word) != std::string::npos) return std::stod((*it)[1].str());
    return -1e9;
}

TEST_F(FieldsTest, TheMetafileOfAFieldDrawsLabelValueAndFrameWhereTheGeometrySays) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    records_.values[kAge] = "1234";
    ObjSlot* s = Slot(AddField(kAge, Px(20), Px(20), kFldLabelShown | kFldLabelLeft | 0xF, 8));
    ObjSend(s, kFldMsgLabelText, 0x20, reinterpret_cast<LPARAM>("Amount"));
    ObjSend(s, kFldMsgLabelOffFrame, kOmSet, 1);
    s->style.lineColour = 0x0000FF;   // red frame
    s->style.lineKind = 0;
    s->style.lineWidth = 16 * 15;     // one pixel
    const LRect label = [&] { LRect r{}; ObjSend(s, OM_GETRECT, 4, reinterpret_cast<LPARAM>(&r)); return r; }();
    const LRect box = [&] { LRect r{}; ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&r)); return r; }();
    ASSERT_LT(label.right, box.right);

    // The picture: twips, 400 x 300 pixels at 96 dpi.
    HDC meta = CreateMetaFile(nullptr);
    ASSERT_NE(meta, nullptr);
    SetMapMode(meta, MM_ANISOTROPIC);
    SetWindowOrgEx(meta, 0, 0, nullptr);
    SetWindowExtEx(meta, 400 * 15, 300 * 15, nullptr);
    app::CurrentView().drawDC = meta;
    PaintFrame frame;
    frame.record = &row_;
    frame.panel = Layout()->root;
    ASSERT_EQ(ObjSend(s, OM_PAINT, 0x10, reinterpret_cast<LPARAM>(&frame)), 1);
    app::CurrentView().drawDC = nullptr;
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    std::vector<uint8_t> file = platform::PlaceableHeader(RECT{0, 0, 400 * 15, 300 * 15}, kTwips);
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);

    const std::string wmf = root_ + "/field.wmf", svg = root_ + "/field.svg";
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
    ASSERT_EQ(std::system(("/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str()), 0);
    std::stringstream text;
    text << std::ifstream(svg).rdbuf();
    const std::string out = text.str();
    ASSERT_NE(out.find("<svg"), std::string::npos);
    // wmf2svg fits the drawing to its picture, each axis on its own: the
    // frame's red bars give the horizontal scale.
    const std::regex rect("<rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\""
                          "[^>]*fill:red");
    std::vector<std::array<double, 4>> bars;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), rect); it != std::sregex_iterator(); ++it)
        bars.push_back({std::stod((*it)[1].str()), std::stod((*it)[2].str()), std::stod((*it)[3].str()),
                        std::stod((*it)[4].str())});
    ASSERT_EQ(bars.size(), 4u) << "four sides of the value box\n" << out;
    double left = 1e9, right = -1e9;
    for (const auto& b : bars) left = std::min(left, b[0]), right = std::max(right, b[0] + b[2]);
    const double unit = (right - left) / (box.right - box.left);   // svg units per layout unit
    // The top and bottom bars span the box; the sides are one pixel wide.
    int spanning = 0, sides = 0;
    for (const auto& b : bars) {
        if (std::abs(b[2] - (right - left)) < 0.5) ++spanning;
        if (std::abs(b[2] - 15 * 16 * unit) < 0.5) ++sides;
    }
    EXPECT_EQ(spanning, 2);
    EXPECT_EQ(sides, 2);
    const double labelX = TextX(out, "Amount"), valueX = TextX(out, "1234");
    ASSERT_GE(labelX, -1e8) << out;
    ASSERT_GE(valueX, -1e8) << out;
    // libwmf places text by its own font metrics: only the order is kept.
    EXPECT_LT(labelX, left) << "the label left of the value box";
    EXPECT_GT(valueX, left) << "the value inside its box";
    EXPECT_LT(valueX, right);
    EXPECT_GT(valueX, (left + right) / 2) << "a number stands on the right";
}

}  // namespace
}  // namespace fieldtest

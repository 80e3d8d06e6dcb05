// The program on a private Xvfb server with real X input, over a document on
// python3-dbf's ORDERS whose form holds, besides its fields, a rectangle, a
// dashed line, a button, a group of two rectangles and a JPEG picture
// written by python3-pil: each shows at the place the form gives it, the
// picture as PIL scales the same file to the object's size; Ctrl+Down shows
// record 2 in the field and Ctrl+Up record 1 again, the picture redrawn the
// same each time. Printed to "PDF file", poppler finds one image and
// renders the same page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document_on_xvfb.h"
#include "platform/testing/command_output.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

// Named: the program tests of this folder share one unity batch.
namespace design_form_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kTables[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ORDNO N(6,0); ITEM C(10)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for row in ((731, 'Lamp'), (98765, 'Desk')):
    t.append(row)
t.close()
)";
// A 320 x 240 JPEG: red rising to the right, green downwards, blue only in
// the left half; then the same file scaled by PIL to 160 x 120 as raw RGB.
constexpr char kPicture[] = R"(
from PIL import Image
import sys
im = Image.new('RGB', (320, 240))
im.putdata([(x * 255 // 319, y * 255 // 239, 230 if x < 160 else 20) for y in range(240) for x in range(320)])
im.save(sys.argv[1], 'JPEG', quality=95)
open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').resize((160, 120), Image.BILINEAR).tobytes())
)";

int Channel(uint32_t p, int k) { return static_cast<int>((p >> (16 - 8 * k)) & 0xFF); }

using test_pictures::CommandOutput;

// A page rendered by pdftoppm: 0x00RRGGBB pixels, row by row.
struct Page {
    long width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(long x, long y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y * width + x)] : 0xFF000000u;
    }
    std::vector<uint32_t> Cut(const ScreenRect& r) const {
        std::vector<uint32_t> out;
        for (long y = r.top; y < r.bottom; ++y)
            for (long x = r.left; x < r.right; ++x) out.push_back(At(x, y));
        return out;
    }
};

Page ReadPpm(const fs::path& path) {
    Page page;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int depth = 0;
    in >> magic >> page.width >> page.height >> depth;
    in.get();
    if (magic != "P6" || depth != 255 || page.width <= 0 || page.height <= 0) return Page{};
    std::vector<unsigned char> rgb(static_cast<size_t>(page.width * page.height * 3));
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) page.pixels.push_back(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return page;
}

bool Near(uint32_t a, uint32_t b, int by) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(Channel(a, k) - Channel(b, k)) > by) return false;
    return true;
}

class DesignFormOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    DesignFormOnXvfb() : DocumentOnXvfb("design", 197, "dbf") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const fs::path table = home / "data" / "ORDERS.DBF";
        ASSERT_EQ(RunPython("tables.py", kTables, table.string()), 0);
        const fs::path jpeg = home / "data" / "picture.jpg", scaled = home / "scaled.rgb";
        ASSERT_EQ(RunPython("picture.py", kPicture, jpeg.string() + " " + scaled.string()), 0);
        std::ifstream in(scaled, std::ios::binary);
        pil.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_EQ(pil.size(), 160u * 120u * 3u);
        document = WriteDocument(table);
        ASSERT_FALSE(HasFailure());
        const fs::path out = home / "places.txt";
        const std::string add = test_paths::Path("DESIGN_FORM") + " " + document.string() + " " + jpeg.string() +
                                " > " + out.string();
        ASSERT_EQ(std::system(add.c_str()), 0) << "the objects were not added";
        std::ifstream places(out);
        std::string line;
        while (std::getline(places, line)) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            at[name] = ParseRect(words);
        }
        for (const char* name : {"field", "rect", "line", "button", "group", "member1", "member2", "picture"})
            ASSERT_GT(at[name].width(), 0) << name << " has no place";
    }
    // Starts the program on the document; the pane's screen rectangle.
    ScreenRect Open(DrivenProgram& program) { return OpenDocument(program, document.string()); }
    // An object's place on the screen: the form is drawn from the pane's
    // corner at 100 %.
    ScreenRect On(const ScreenRect& pane, const std::string& name) {
        const ScreenRect& r = at[name];
        return ScreenRect{pane.left + r.left, pane.top + r.top, pane.left + r.right, pane.top + r.bottom};
    }
    ScreenRect Inset(const ScreenRect& r, long by) const {
        return ScreenRect{r.left + by, r.top + by, r.right - by, r.bottom - by};
    }
    // Every pixel of `r` is `colour`.
    bool Filled(const ScreenRect& r, uint32_t colour) {
        const std::vector<uint32_t> pixels = x.Grab(r);
        return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == colour; });
    }
    // The largest difference of one channel between the picture on the
    // screen (its inner part, off the frame's edge) and PIL's scaling, as
    // means over 8 x 8 blocks, and the mean difference of single pixels.
    void CompareWithPil(const std::vector<uint32_t>& shown, int* worstBlock, double* meanPixel) const {
        *worstBlock = 0;
        long total = 0, count = 0;
        for (int by = 0; by < 120 / 8; ++by)
            for (int bx = 0; bx < 160 / 8; ++bx)
                for (int k = 0; k < 3; ++k) {
                    long ours = 0, theirs = 0, n = 0;
                    for (int y = by * 8; y < by * 8 + 8; ++y)
                        for (int x = bx * 8; x < bx * 8 + 8; ++x) {
                            if (x < 2 || y < 2 || x >= 158 || y >= 118) continue;
                            const int a = Channel(shown[static_cast<size_t>(y) * 160 + x], k);
                            const int b = pil[(static_cast<size_t>(y) * 160 + x) * 3 + k];
                            ours += a, theirs += b, ++n;
                            total += std::abs(a - b), ++count;
                        }
                    if (n) *worstBlock = std::max(*worstBlock, static_cast<int>(std::abs(ours - theirs) / n));
                }
        *meanPixel = count ? static_cast<double>(total) / count : 255;
    }
    // With VLMR_KEEP_SHOTS set, the screen inside `r` is kept there as
    // `name`.ppm.
    void Keep(const ScreenRect& r, const std::string& name) {
        const char* keep = std::getenv("VLMR_KEEP_SHOTS");
        if (!keep) return;
        std::ofstream out(fs::path(keep) / (name + ".ppm"), std::ios::binary);
        out << "P6\n" << r.width() << " " << r.height() << "\n255\n";
        for (uint32_t p : x.Grab(r)) out << static_cast<char>(p >> 16) << static_cast<char>(p >> 8) << static_cast<char>(p);
    }
    // The first page rendered by pdftoppm at the screen's 96 dpi shows the
    // objects placed as on the screen (found from the red rectangle), the
    // picture as PIL scales it.
    void PrintedPageShowsTheForm(const fs::path& pdf) {
        if (const char* keep = std::getenv("VLMR_KEEP_SHOTS"))
            fs::copy_file(pdf, fs::path(keep) / "printed.pdf", fs::copy_options::overwrite_existing);
        // A page a record; the first record's page holds one image (the
        // printed raster, with its mask as the image's own soft mask).
        const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
        EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
        std::istringstream list(CommandOutput("pdfimages -f 1 -l 1 -list '" + pdf.string() + "' 2>/dev/null"));
        std::string row;
        std::map<std::string, int> kinds;
        for (int n = 0; std::getline(list, row); ++n) {
            std::istringstream words(row);
            std::string page, number, type;
            if (n >= 2 && words >> page >> number >> type) ++kinds[type];
        }
        EXPECT_EQ(kinds["image"], 1) << "one image wanted on the first page";
        EXPECT_LE(kinds.size(), 2u) << "only the image and its mask";
        const fs::path prefix = home / "page";
        const std::string render = "pdftoppm -r 96 -f 1 -singlefile '" + pdf.string() + "' " + prefix.string();
        ASSERT_EQ(std::system(render.c_str()), 0);
        const Page page = ReadPpm(prefix.string() + ".ppm");
        ASSERT_GT(page.width, 0) << "pdftoppm wrote no page";
        if (const char* keep = std::getenv("VLMR_KEEP_SHOTS"))
            fs::copy_file(prefix.string() + ".ppm", fs::path(keep) / "printed.ppm", fs::copy_options::overwrite_existing);
        // The red rectangle's top-left inner pixel: the leftmost red column
        // (the picture's red half lies further right).
        long redX = -1, redY = -1;
        for (long x = 0; x < page.width && redX < 0; ++x)
            for (long y = 0; y < page.height; ++y)
                if (Near(page.At(x, y), 0xFF0000, 40)) {
                    redX = x, redY = y;
                    break;
                }
        ASSERT_GE(redX, 0) << "no red rectangle on the page";
        // Where the form's pixel (0, 0) falls on the page.
        const long dx = redX - at["rect"].left - 1, dy = redY - at["rect"].top - 1;
        auto placed = [&](const std::string& name) {
            const ScreenRect& r = at[name];
            return ScreenRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        };
        const ScreenRect rect = placed("rect"), member1 = placed("member1"), member2 = placed("member2"),
                         line = placed("line"), picture = placed("picture"), button = placed("button");
        EXPECT_TRUE(Near(page.At(rect.cx(), rect.cy()), 0xFF0000, 24));
        EXPECT_TRUE(Near(page.At(member1.cx(), member1.cy()), 0x00C000, 24)) << "the group's green rectangle";
        EXPECT_TRUE(Near(page.At(member2.cx(), member2.cy()), 0xFFFF00, 24)) << "the group's yellow rectangle";
        EXPECT_TRUE(Near(page.At(member1.right + 5, member1.cy()), 0xFFFFFF, 8)) << "between the group's members";
        // The line is one printer pixel thick: blue-tinted at 96 dpi.
        long blue = 0;
        for (long x = line.left; x < line.right; ++x) {
            bool tinted = false;
            for (long y = line.top - 1; y <= line.top + 1; ++y)
                tinted = tinted || Channel(page.At(x, y), 2) > Channel(page.At(x, y), 0) + 8;
            blue += tinted ? 1 : 0;
        }
        EXPECT_GT(blue, line.width() / 4) << "the dashed line";
        EXPECT_LT(blue, line.width() - 10) << "the line is not dashed";
        // Buttons are made to stay off paper.
        const std::vector<uint32_t> face = page.Cut(button);
        EXPECT_TRUE(std::all_of(face.begin(), face.end(), [](uint32_t p) { return Near(p, 0xFFFFFF, 8); }))
            << "a button was printed";
        int worst = 0;
        double mean = 0;
        CompareWithPil(page.Cut(picture), &worst, &mean);
        EXPECT_LE(worst, 24) << "a block of the printed picture differs from PIL's scaling";
        EXPECT_LE(mean, 12.0) << "the printed picture differs from PIL's scaling";
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    fs::path document;
    std::map<std::string, ScreenRect> at;
    std::vector<uint8_t> pil;
};

TEST_F(DesignFormOnXvfb, EachObjectShowsAtItsPlaceAndThePictureAsPilScalesIt) {
    DrivenProgram program;
    const ScreenRect pane = Open(program);
    ASSERT_GT(pane.width(), 0);
    const ScreenRect rect = On(pane, "rect"), line = On(pane, "line"), button = On(pane, "button"),
                     member1 = On(pane, "member1"), member2 = On(pane, "member2"), picture = On(pane, "picture"),
                     field = On(pane, "field");
    // The form's own colour, between the rectangle and the line.
    const uint32_t paper = x.Pixel(rect.right + 15, rect.top + 5);
    Keep(pane, "form");
    EXPECT_NE(paper, 0xFF0000u);

    // Filled rectangles inside their frames, the form's colour just outside.
    EXPECT_TRUE(Await([&] { return Filled(Inset(rect, 2), 0xFF0000); })) << "the red rectangle";
    EXPECT_TRUE(Filled(Inset(member1, 2), 0x00C000)) << "the group's green rectangle";
    EXPECT_TRUE(Filled(Inset(member2, 2), 0xFFFF00)) << "the group's yellow rectangle";
    EXPECT_TRUE(Filled(ScreenRect{member1.right + 2, member1.top + 2, member2.left - 2, member1.bottom - 2}, paper))
        << "the gap between the group's members";
    EXPECT_TRUE(Filled(ScreenRect{rect.left, rect.bottom + 3, rect.right, rect.bottom + 8}, paper))
        << "below the rectangle";

    // The dashed line: blue along its row, broken into dashes.
    const std::vector<uint32_t> row = x.Grab(ScreenRect{line.left, line.top, line.right, line.top + 1});
    const auto blue = std::count(row.begin(), row.end(), 0x0000FFu);
    EXPECT_GT(blue, line.width() / 4) << "too little of the line is drawn";
    EXPECT_LT(blue, line.width() - 10) << "the line is not dashed";
    EXPECT_TRUE(Filled(ScreenRect{line.left, line.top + 3, line.right, line.top + 6}, paper)) << "below the line";

    // The button: a dark frame at its edges, its label (grey: no script
    // is attached) darker than its face in the middle.
    const std::vector<uint32_t> edge = x.Grab(ScreenRect{button.left, button.cy(), button.left + 1, button.cy() + 1});
    EXPECT_EQ(edge, std::vector<uint32_t>{0x000000}) << "the button's frame";
    const std::vector<uint32_t> face = x.Grab(Inset(button, 3));
    const uint32_t faceColour = x.Pixel(button.left + 4, button.cy());
    EXPECT_GT(std::count_if(face.begin(), face.end(), [&](uint32_t p) { return Channel(p, 1) + 48 < Channel(faceColour, 1); }),
              8) << "the button has no label";

    // The picture, compared with PIL's scaling of the same file.
    const std::vector<uint32_t> first = x.Grab(picture);
    ASSERT_EQ(first.size(), 160u * 120u);
    int worst = 0;
    double mean = 0;
    CompareWithPil(first, &worst, &mean);
    EXPECT_LE(worst, 12) << "a block of the picture differs from PIL's scaling";
    EXPECT_LE(mean, 8.0) << "the picture differs from PIL's scaling";

    // Ctrl+Down: record 2's number in the field; the picture drawn again the
    // same. Ctrl+Up: record 1 again.
    const std::vector<uint32_t> record1 = x.Grab(field);
    ASSERT_EQ(x.Key("ctrl+Down"), 0);
    EXPECT_TRUE(Await([&] { return x.Grab(field) != record1; })) << "Ctrl+Down did not show record 2";
    ASSERT_TRUE(program.WaitLine("view pane painted"));
    EXPECT_EQ(x.Grab(picture), first) << "the picture changed on record 2";
    ASSERT_EQ(x.Key("ctrl+Up"), 0);
    EXPECT_TRUE(Await([&] { return x.Grab(field) == record1; })) << "Ctrl+Up did not show record 1 again";
    ASSERT_TRUE(program.WaitLine("view pane painted"));
    EXPECT_EQ(x.Grab(picture), first) << "the picture changed on record 1";

    // Printed to "PDF file" (the default printer in the test's home): the
    // print dialog confirmed, the file named in the dialog that follows.
    const fs::path pdf = home / "form.pdf";
    ASSERT_FALSE(PrintToPdf(pdf).empty());
    Quit(program);
    PrintedPageShowsTheForm(pdf);
}

}  // namespace design_form_xvfb

// The program on a private Xvfb server over a document on python3-dbf's
// PEOPLE, whose default form shows the picture field LOGO in a picture-plus
// object that allows drawing: a click puts the drawing pad over it; Edit >
// Insert File with a JPEG (written by python3-pil) typed into the open
// dialog puts the picture into the field; a stroke dragged on the pad adds
// to it. Ctrl+S leaves the unchanged document as it was; once the window
// closes python3-dbfread finds the JPEG's bytes with the drawing after them;
// opened again both show, and printed to "PDF file" pdftoppm's page shows
// both.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document_on_xvfb.h"
#include "platform/testing/command_output.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

// Named: the program tests of this folder share one unity batch.
namespace picture_plus_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr uint32_t kGreen = 0x00C800;
constexpr char kTables[] = R"(
import dbf, sys
from PIL import Image
t = dbf.Table(sys.argv[1], 'NAME C(20); LOGOPC9 M', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('Alice', ''))
t.close()
Image.new('RGB', (64, 48), (0, 200, 0)).save(sys.argv[2], 'JPEG', quality=95)
)";
// The stored value of record 1 through python3-dbfread (raw, for its memo
// block) and the .DBT at that block: its kind tag, its magic, whether the
// JPEG's bytes follow the header unchanged, and what follows them.
constexpr char kReader[] = R"(
import struct, sys
from dbfread import DBF
table, jpeg = sys.argv[1], open(sys.argv[2], 'rb').read()
memo = open(table[:-4] + '.DBT', 'rb').read()
r = next(iter(DBF(table, raw=True, encoding='cp437')))
field = r['LOGOPC9'].strip(b' \x00')
if not field:
    print('empty')
    sys.exit(0)
at = int(field) * 512
length = struct.unpack('<I', memo[at + 56:at + 60])[0]
value = memo[at + 80:at + 80 + length]
total = struct.unpack('<I', value[0:4])[0]
print(value[10:14].split(b'\0')[0].decode(), hex(struct.unpack('<I', value[6:10])[0]),
      value[23:total] == jpeg, value[total + 10:total + 14].split(b'\0')[0].decode(), len(value) > total)
)";

bool Near(uint32_t a, uint32_t b, int by) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(static_cast<int>((a >> (8 * k)) & 0xFF) - static_cast<int>((b >> (8 * k)) & 0xFF)) > by)
            return false;
    return true;
}
long CountNear(const std::vector<uint32_t>& pixels, uint32_t colour, int by) {
    return std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return Near(p, colour, by); });
}

using test_pictures::CommandOutput;

class PicturePlusOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    PicturePlusOnXvfb() : DocumentOnXvfb("pictplus", 283, "dbf, dbfread, PIL") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        table = home / "data" / "PEOPLE.DBF";
        jpeg = home / "LOGO.JPG";
        ASSERT_EQ(RunPython("tables.py", kTables, table.string() + " " + jpeg.string()), 0);
        std::ofstream(home / "reader.py") << kReader;
        document = WriteDocument(table);
        ASSERT_FALSE(HasFailure());
        const fs::path out = home / "places.txt";
        const std::string make = test_paths::Path("PICTURE_FORM") + " " + document.string() + " > " + out.string();
        ASSERT_EQ(std::system(make.c_str()), 0) << "the form was not made";
        std::ifstream places(out);
        for (std::string line; std::getline(places, line);) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            at[name] = ParseRect(words);
        }
        ASSERT_GT(at["picture"].width(), 0);
        ASSERT_GT(at["field"].width(), 0);
    }
    ScreenRect On(const ScreenRect& pane, const std::string& name) {
        const ScreenRect& r = at[name];
        return ScreenRect{pane.left + r.left, pane.top + r.top, pane.left + r.right, pane.top + r.bottom};
    }
    // The stroke's pixels: dark ones in the part of the frame the JPEG
    // leaves (right of and below it), off the frame's edge.
    static ScreenRect StrokeArea(const ScreenRect& p) { return ScreenRect{p.left + 70, p.top + 55, p.right - 3, p.bottom - 3}; }
    long Dark(const ScreenRect& r) { return CountNear(x.Grab(r), 0x000000, 90); }
    void Shot(const char* name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root picture-plus-xvfb-" + std::string(name) + ".png");
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    fs::path table, jpeg, document;
    std::map<std::string, ScreenRect> at;
};

TEST_F(PicturePlusOnXvfb, AnInsertedJpegAndAStrokeAreStoredShownAgainAndPrinted) {
    constexpr long kJpegPixels = 64 * 48;
    DrivenProgram program;
    const ScreenRect pane = OpenDocument(program, document.string());
    ASSERT_GT(pane.width(), 0);
    const ScreenRect picture = On(pane, "picture");
    EXPECT_EQ(CountNear(x.Grab(picture), kGreen, 40), 0) << "the field starts empty";

    Shot("opened");
    // A click puts the drawing pad over the picture.
    ASSERT_EQ(x.Click(picture.cx(), picture.cy()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Shot("clicked");
    // Edit > Insert File... (the sixteenth entry), the JPEG typed into the
    // open dialog.
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+e"), 0);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(x.Key("Down"), 0);
    Shot("menu");
    ASSERT_EQ(x.Key("Return"), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Shot("dialog");
    if (!x.AwaitFocus("Insert File")) {
        program.Drain();
        std::string tail;
        const auto& seen = program.seen();
        for (size_t i = seen.size() > 40 ? seen.size() - 40 : 0; i < seen.size(); ++i) tail += seen[i] + "\n";
        FAIL() << "no open dialog; the program's last lines:\n" << tail;
    }
    ASSERT_EQ(x.Tool({"type", jpeg.string()}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    const auto inserted = program.WaitLine("browse command 4207 result ");
    ASSERT_TRUE(inserted) << "Insert File did not run";
    EXPECT_EQ(inserted->rfind("browse command 4207 result 1", 0), 0u) << *inserted;
    EXPECT_TRUE(Await([&] { return CountNear(x.Grab(picture), kGreen, 40) >= kJpegPixels * 9 / 10; }))
        << "the JPEG does not show";
    Shot("inserted");

    // A stroke dragged on the pad, right of and below the JPEG.
    const ScreenRect stroke = StrokeArea(picture);
    const long darkBefore = Dark(stroke);
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(stroke.left + 5), std::to_string(stroke.top + 5)}), 0);
    ASSERT_EQ(x.Tool({"mousedown", "1"}), 0);
    for (int step = 1; step <= 6; ++step)
        ASSERT_EQ(x.Tool({"mousemove", std::to_string(stroke.left + 5 + step * 6), std::to_string(stroke.top + 5 + step * 6)}), 0);
    ASSERT_EQ(x.Tool({"mouseup", "1"}), 0);
    EXPECT_TRUE(Await([&] { return Dark(stroke) >= darkBefore + 20; })) << "the stroke does not show";
    Shot("stroked");

    // Ctrl+S with the pad still open: the document itself is unchanged,
    // so Save is not offered and its file stays as it was; closing the
    // window ends the drawing and commits the record.
    const auto written = fs::last_write_time(document);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    program.Drain();
    ASSERT_EQ(x.Key("ctrl+s"), 0);
    EXPECT_TRUE(program.WaitLine("menu popup")) << "the key did not reach the menus";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(fs::last_write_time(document), written) << "an unchanged document was written";
    Quit(program);
    EXPECT_EQ(Run(std::string(debian_python::kPython) + " " + (home / "reader.py").string() + " " + table.string() +
                  " " + jpeg.string()),
              "JPG 0xabce True WMF True\n")
        << "python3-dbfread: the JPEG's bytes unchanged, the drawing after them";

    // Opened again: both show.
    DrivenProgram again;
    const ScreenRect pane2 = OpenDocument(again, document.string());
    const ScreenRect picture2 = On(pane2, "picture");
    EXPECT_TRUE(Await([&] { return CountNear(x.Grab(picture2), kGreen, 40) >= kJpegPixels * 9 / 10; }))
        << "the JPEG does not show again";
    EXPECT_GE(Dark(StrokeArea(picture2)), darkBefore + 20) << "the stroke does not show again";
    Shot("reopened");

    // Printed to "PDF file".
    const fs::path pdf = home / "picture.pdf";
    ASSERT_FALSE(PrintToPdf(pdf).empty());
    Quit(again);
    const fs::path prefix = home / "page";
    ASSERT_EQ(std::system(("pdftoppm -r 96 -f 1 -singlefile '" + pdf.string() + "' " + prefix.string()).c_str()), 0);
    std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
    std::string magic;
    long width = 0, height = 0;
    int depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    std::vector<unsigned char> rgb(static_cast<size_t>(std::max(0L, width * height * 3)));
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    std::vector<uint32_t> page;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) page.push_back(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    ASSERT_EQ(magic, "P6");
    EXPECT_GE(CountNear(page, kGreen, 48), kJpegPixels * 8 / 10) << "the printed page lacks the JPEG";
    // The stroke: grey to black pixels (the printer's pen is thinner than
    // a pixel of the page read at 96 dpi) right of and below the JPEG
    // (found by its top-left green pixel), inside the frame.
    long gx = width, gy = height;
    for (long i = 0; i < static_cast<long>(page.size()); ++i) {
        if (!Near(page[static_cast<size_t>(i)], kGreen, 48)) continue;
        gx = std::min(gx, i % width);
        gy = std::min(gy, i / width);
    }
    long strokeDark = 0;
    for (long y = gy + 55; y < std::min(height, gy + 114); ++y)
        for (long x0 = gx + 70; x0 < std::min(width, gx + 114); ++x0)
            strokeDark += Near(page[static_cast<size_t>(y * width + x0)], 0x000000, 200);
    EXPECT_GE(strokeDark, 20) << "the printed page lacks the stroke";
}

}  // namespace picture_plus_xvfb

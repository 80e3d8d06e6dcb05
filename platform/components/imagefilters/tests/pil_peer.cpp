// python3-pil writes pictures of every built-in format in its usual
// variants and reads each back as RGB; our decoders give the same pixels
// (JPEG within 2 per channel, as decoders may round the colour transform
// differently).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filters_internal.h"
#include "image_filters.h"
#include "platform/testing/python_session.h"
#include "platform/win_memory.h"

namespace imgfilt {
namespace {

// The script and the test share a small protocol: for each picture the script saves the file, then
// its pixels as NAME.rgb (packed RGB, top row first), then prints "NAME WIDTH HEIGHT". The width
// of 37 makes a 24-bit row 111 bytes, not a multiple of four, so mistakes in row padding show up.
// The sample formulas stay in range: the largest 16-bit value is 36 * 1700 + 22 * 60 = 62520, and
// the smooth picture peaks at 216 and 220.
constexpr char kWriter[] = R"(
import sys
from PIL import Image
folder = sys.argv[1]
w, h = 37, 23
im = Image.new('RGB', (w, h))
for y in range(h):
    for x in range(w):
        im.putpixel((x, y), ((x * 7) % 256, (y * 11) % 256, ((x * y) * 3) % 256))
smooth = Image.new('RGB', (w, h))
for y in range(h):
    for x in range(w):
        smooth.putpixel((x, y), (x * 6, y * 10, 128))
gray16 = Image.new('I;16', (w, h))
for y in range(h):
    for x in range(w):
        gray16.putpixel((x, y), x * 1700 + y * 60)
variants = [
    ('baseline.jpg', smooth, 'JPEG', dict(quality=95)),
    ('progressive.jpg', smooth, 'JPEG', dict(quality=95, progressive=True)),
    ('palette.png', im.convert('P', palette=Image.ADAPTIVE, colors=64), 'PNG', {}),
    ('sixteen.png', gray16, 'PNG', {}),
    ('rgb.png', im, 'PNG', {}),
    ('lzw.tif', im, 'TIFF', dict(compression='tiff_lzw')),
    ('packbits.tif', im, 'TIFF', dict(compression='packbits')),
    ('interlaced.gif', im.convert('P', palette=Image.ADAPTIVE, colors=200), 'GIF', dict(interlace=True)),
    ('transparent.gif', im.convert('P', palette=Image.ADAPTIVE, colors=100), 'GIF', dict(transparency=5)),
    ('rgb.pcx', im, 'PCX', {}),
    ('palette.pcx', im.convert('P', palette=Image.ADAPTIVE, colors=50), 'PCX', {}),
    ('mono.pcx', im.convert('1'), 'PCX', {}),
    ('rgb.bmp', im, 'BMP', {}),
    ('palette.bmp', im.convert('P', palette=Image.ADAPTIVE, colors=16), 'BMP', {}),
    ('mono.bmp', im.convert('1'), 'BMP', {}),
]
for name, picture, fmt, options in variants:
    path = folder + '/' + name
    picture.save(path, fmt, **options)
    back = Image.open(path)
    if name == 'sixteen.png':
        # Sixteen-bit samples shown in eight bits: their high byte.
        back = Image.frombytes('L', back.size, bytes(v >> 8 for v in back.getdata()))
    with open(path + '.rgb', 'wb') as f:
        f.write(back.convert('RGB').tobytes())
    print(name, back.size[0], back.size[1])
# A photograph too large to decode whole within the limit: read at half
# scale, as libjpeg's reduced decode (PIL's draft) gives it.
ramp = Image.linear_gradient('L')
photo = Image.merge('RGB', (ramp.resize((4000, 3000)), ramp.rotate(90).resize((4000, 3000)),
                            Image.new('L', (4000, 3000), 90)))
photo.save(folder + '/large.jpg', 'JPEG', quality=90)
back = Image.open(folder + '/large.jpg')
back.draft('RGB', (2000, 1500))
with open(folder + '/large.jpg.rgb', 'wb') as f:
    f.write(back.convert('RGB').tobytes())
print('large.jpg', back.size[0], back.size[1])
)";

// A file that cannot be opened comes back as an empty vector, not as an error; for the expected
// pixels the size check in the test then fails.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageFiltersPeer, DecodesWhatPilWritesAsPilReadsIt) {
    if (!debian_python::PythonModuleAvailable("PIL")) GTEST_SKIP() << "python3-pil is not installed";
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/imgfilt-peer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    {
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before Python starts.
        std::ofstream(folder + "/writer.py") << kWriter;
    }
    debian_python::PythonSession python;
    int status = 0;
    const std::string out = python.Run({folder + "/writer.py", folder}, &status, true);
    ASSERT_EQ(status, 0) << out;
    const auto lines = debian_python::OutputLines(out);
    // Fifteen variants and large.jpg print one line each. A variant added to the script must raise
    // this count.
    ASSERT_EQ(lines.size(), 16u) << out;
    for (const std::string& line : lines) {
        const std::string name = line.substr(0, line.find(' '));
        const std::vector<uint8_t> file = ReadFile(folder + "/" + name);
        const std::vector<uint8_t> expected = ReadFile(folder + "/" + name + ".rgb");
        // The stream points into `file`, which lives until the end of this pass and so outlasts
        // the ImgClose below.
        ImgStream s;
        s.data = file.data();
        s.length = static_cast<uint32_t>(file.size());
        const std::string extension = name.substr(name.find('.') + 1);
        HIMG image = ImgOpen(extension.c_str(), &s, 0);
        ASSERT_NE(image, nullptr) << name << ": " << ImgErrorText();
        HGLOBAL dib = ImgGetDIB(image, false, nullptr);
        ASSERT_NE(dib, nullptr) << name << ": " << ImgErrorText();
        const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
        BITMAPINFOHEADER h;
        std::memcpy(&h, p, sizeof h);
        // This check guards the pixel loop: it proves that `expected` holds three bytes for each
        // pixel before it is indexed. A negative biHeight would wrap to a huge size and fail here
        // too.
        ASSERT_EQ(static_cast<size_t>(h.biWidth) * h.biHeight * 3, expected.size()) << name;
        // The rest of the printed line is compared as text, for example "37 23".
        EXPECT_EQ(std::to_string(h.biWidth) + " " + std::to_string(h.biHeight), line.substr(line.find(' ') + 1)) << name;
        const int tolerance = extension == "jpg" ? 2 : 0;
        const size_t row = Rows24Bytes(static_cast<uint32_t>(h.biWidth));
        // Only the largest difference is kept, so a bad picture reports one failure and not one
        // for each sample.
        int worst = 0;
        for (LONG y = 0; y < h.biHeight; ++y)
            for (LONG x = 0; x < h.biWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The DIB stores its bottom row first and each pixel as blue, green, red. For
                    // y = 0 in a picture 23 high this reads stored row 22, and red (c = 0) comes
                    // from byte 2 of the pixel.
                    const int ours = p[sizeof h + (h.biHeight - 1 - y) * row + 3 * x + (2 - c)];
                    // These rows have no padding: pixel (2, 1) of a picture 37 wide starts at byte
                    // (37 + 2) * 3 = 117.
                    const int theirs = expected[(static_cast<size_t>(y) * h.biWidth + x) * 3 + c];
                    worst = std::max(worst, std::abs(ours - theirs));
                }
        EXPECT_LE(worst, tolerance) << name;
        GlobalUnlock(dib);
        ImgClose(image);
    }
    // A failed ASSERT returns before this line, so the pictures of a failed run stay in the
    // folder.
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace imgfilt

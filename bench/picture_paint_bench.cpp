// A photograph painted by a picture object: a 4000 x 3000 JPEG written by
// python3-pil, its value painted ten times into a 400 x 300 frame of a
// memory DC as a pane repainting ten times paints it (the first paint of a
// run decodes it, the kept pictures forgotten before each run; the others
// stretch the kept picture), beside python3-pil opening and resizing the
// same file to 400 x 300 ten times, timed inside its interpreter in the same
// run. Min and median ratios printed. --small: a 1000 x 750 photograph, for
// CI.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "decoded_pictures.h"
#include "picture_draw.h"
#include "picture_value.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"

namespace {

constexpr int kPaints = 10;
constexpr int kFrameWidth = 400, kFrameHeight = 300;

// python3-pil writing a smooth photograph-like picture; false on failure.
bool WritePhoto(const std::string& path, int width, int height) {
    const std::string command =
        "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
        "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
        "ramp = Image.linear_gradient(\"L\")\n"
        "noise = Image.effect_noise((w, h), 40)\n"
        "Image.merge(\"RGB\", (ramp.resize((w, h)), ramp.rotate(90).resize((w, h)), noise))"
        ".save(sys.argv[1], \"JPEG\", quality=90)\n' " +
        path + " " + std::to_string(width) + " " + std::to_string(height);
    return std::system(command.c_str()) == 0;
}

// python3-pil opening the file and resizing it to the frame, ten times; the
// seconds it measured (interpreter start left out), negative on failure.
double PilSeconds(const std::string& path) {
    const std::string command =
        "/usr/bin/python3 -c 'import sys, time\nfrom PIL import Image\n"
        "t = time.perf_counter()\n"
        "for i in range(" + std::to_string(kPaints) + "):\n"
        "    im = Image.open(sys.argv[1])\n"
        "    small = im.convert(\"RGB\").resize((" + std::to_string(kFrameWidth) + ", " + std::to_string(kFrameHeight) +
        "))\n"
        "print(time.perf_counter() - t, small.size[0])\n' " + path;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    double seconds = -1;
    int width = 0;
    if (std::fscanf(p, "%lf %d", &seconds, &width) != 2 || width != kFrameWidth) seconds = -1;
    return pclose(p) == 0 ? seconds : -1;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    const int width = options.small ? 1000 : 4000, height = options.small ? 750 : 3000;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("picture_paint_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "photo.jpg").string();
    if (!WritePhoto(path, width, height)) {
        std::fprintf(stderr, "python3-pil could not write the photograph\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    const std::vector<uint8_t> file = ReadFile(path);
    HGLOBAL value = objects::PictFromBytes(file.data(), file.size(), "JPG");
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, kFrameWidth, kFrameHeight);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    const RECT frame{0, 0, kFrameWidth, kFrameHeight};
    auto paint = [&] {
        objects::DecodedPicturesClear();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPaints; ++i)
            if (!objects::PictDrawFileKind(value, dc, frame)) return -1.0;
        return bench::Seconds(start);
    };
    int status = 0;
    if (!value || paint() < 0) {
        std::fprintf(stderr, "the photograph could not be painted\n");
        status = 1;
    } else {
        std::printf("photograph: %d x %d JPEG, %zu bytes, painted %d times into %d x %d\n", width, height, file.size(),
                    kPaints, kFrameWidth, kFrameHeight);
        const auto [ours, theirs] = bench::RepeatInTurn(options.runs, paint, [&] { return PilSeconds(path); });
        bench::PrintLine("picture painted (x10)", ours, "PIL open + resize (x10)", theirs);
        status = ours.ok() && theirs.ok() ? 0 : 1;
    }
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    if (value) GlobalFree(value);
    std::filesystem::remove_all(dir);
    return status;
}

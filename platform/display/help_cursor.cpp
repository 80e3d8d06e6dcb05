// The help cursor, which SDL has no system shape for: the arrow with a
// question mark beside it.
#include "platform/display.h"

namespace platform::display {

namespace {
// 'B' black, 'W' white, anything else transparent; the hot spot is the tip.
const char* const kHelpArt[] = {
    "B",
    "BB",
    "BWB",
    "BWWB",
    "BWWWB",
    "BWWWWB",
    "BWWWWWB",
    "BWWWWWWB     BBBBBB",
    "BWWWWWWWB   BWWWWWWB",
    "BWWWWWWWWB BWWBBBBWWB",
    "BWWWWWBBBB BWWB  BWWB",
    "BWWBWWB      BB BWWB",
    "BWB BWWB       BWWB",
    "BB  BWWB      BWWB",
    "B    BWWB     BWWB",
    "     BWWB     BBBB",
    "      BB      BWWB",
    "              BWWB",
    "              BBBB",
};
constexpr int kSide = 32;
}  // namespace

PLATFORM_API std::vector<uint32_t> HelpCursorPicture(int& width, int& height, int& hotX, int& hotY) {
    width = height = kSide;
    hotX = hotY = 0;
    std::vector<uint32_t> pixels(kSide * kSide, 0);
    int y = 0;
    for (const char* row : kHelpArt) {
        for (int x = 0; row[x] && x < kSide; ++x)
            if (row[x] == 'B' || row[x] == 'W') pixels[y * kSide + x] = row[x] == 'B' ? 0xff000000 : 0xffffffff;
        ++y;
    }
    return pixels;
}

}  // namespace platform::display

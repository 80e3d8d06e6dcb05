// Display-format records as documents bring them: shown on a value of each
// kind and read back into the format dialog's controls; a record that cannot
// be used shows nothing and reads back as no format.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display_format.h"
#include "fmt_controls.h"
#include "vlmrexpr.h"

namespace formatfuzz {
int lastKind = 0;
int shown = 0;
}  // namespace formatfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the room of one record: a claimed length past it must be refused.
    std::vector<uint8_t> format(records::kFormatBlobMax, 0);
    std::memcpy(format.data(), data, std::min(size, format.size()));
    const double number = -1234.56;
    const uint32_t date = toDate(1967, 2, 5), time = 5000000;
    const char* text = "Fuzz";
    const void* values[] = {&number, text, &date, &time};
    for (uint32_t type = 0; type < 4; ++type) {
        char shown[256];
        int length = 0;
        formatfuzz::shown += records::FmtEvalFormulaText(type, format.data(), values[type], &length, shown, sizeof shown);
        formatfuzz::shown += records::FmtEvalFormulaText(type, format.data(), nullptr, &length, shown, sizeof shown);
    }
    pbx::FmtControls controls;
    pbx::FmtReadBack(format.data(), 0xF, controls);
    formatfuzz::lastKind = controls.kind;
    // What was read back builds again.
    if (controls.kind != pbx::kFormatKindNone) {
        std::vector<uint8_t> built(records::kFormatBlobMax, 0);
        pbx::FmtBuildFromControls(controls, built.data());
    }
    return 0;
}

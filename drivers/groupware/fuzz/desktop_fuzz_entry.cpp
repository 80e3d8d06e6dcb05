#include "desktop_fuzz_entry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "desktop_list.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

// The reader's only ties to the loaded client and the language bundle, kept
// plain here: titles pass unchanged when they fit, the bundle's texts are
// fixed.
namespace lqvorlo {
DriverGlobals& Globals() {
    static DriverGlobals globals;
    return globals;
}
std::string OwnString(unsigned, size_t) { return "on"; }
bool FromClientText(std::string_view text, std::string& out, size_t room) {
    if (text.size() > room) return false;
    out.assign(text);
    return true;
}
}  // namespace lqvorlo

int FuzzDesktopFile(const uint8_t* data, size_t size) {
    // A block of exactly the input's size, so that a read past it is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    // The signature, a known version (7, 8 or 9), an entry count below 24
    // and a block count below 4 are written over the header from its own
    // bytes, so that the runs reach the entries; the entries stay the input's.
    if (size >= 20) {
        copy[0] = static_cast<uint8_t>(7 + data[0] % 3);
        copy[1] = 0;
        copy[4] = 0x44;
        copy[5] = 0x54;
        copy[12] = static_cast<uint8_t>(data[12] % 24);
        copy[13] = 0;
        copy[18] = static_cast<uint8_t>(data[18] % 4);
        copy[19] = 0;
    }
    const auto read = [&](uint32_t offset, uint8_t* buffer, uint32_t n) {
        if (offset > size || n > size - offset) return false;
        std::memcpy(buffer, copy.get() + offset, n);
        return true;
    };
    const auto serverOf = [](const std::string& path) { return path.substr(0, path.find("!!")); };
    const auto netPath = [](const std::string& server, const std::string& path) { return server + "!!" + path; };
    std::unique_ptr<lqvorlo::VorloDesktopList> list(lqvorlo::ParseDesktop(read, serverOf, netPath));
    if (!list) return 0;
    for (size_t k = 0; k < lqvorlo::DesktopCount(list.get()); ++k) {
        const lqvorlo::VorloDesktopEntry* e = lqvorlo::DesktopEntryAt(list.get(), k);
        if (!e || e->path.size() > 100 + 2 + 32) std::abort();
        // The shown title: at most 33 characters, the server and extension after it.
        if (e->title.size() > lqvorlo::kDesktopTitleLimit + 255 + 8) std::abort();
        if (lqvorlo::DesktopFind(list.get(), e->title) < 0) std::abort();
    }
    return 0;
}

/*
 * Loads string resources from a module and cuts or fills them; BundleList feeds BundleString's
 * text to Split, so an id that fails to load yields an empty list.
 */
#include "demo_strings.h"

#include "platform/win_resources.h"

namespace demo {

std::string BundleString(HINSTANCE bundle, UINT id) {
    char text[512];
    return LoadStringA(bundle, id, text, sizeof text) > 0 ? text : "";
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        pieces.push_back(text.substr(start, end - start));
        // Skips the separator: "a||b|" gives "a", "" and "b", then start equals the size and the
        // loop ends.
        start = end + 1;
    }
    return pieces;
}

std::vector<std::string> BundleList(HINSTANCE bundle, UINT id, char separator) {
    return Split(BundleString(bundle, id), separator);
}

std::string Fill(const std::string& pattern, const std::string& value) {
    std::string out = pattern;
    size_t at = out.find("%d");
    // Tried only without a "%d", so "%s of %d" gets its "%d" filled.
    if (at == std::string::npos) at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace demo

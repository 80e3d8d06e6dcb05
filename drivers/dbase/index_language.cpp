/*
 * Reads the Windows language setting and falls back to "enu" when it is too short.
 */
#include "index_language.h"

#include <cstring>

#include "platform/win_profile.h"

namespace lqdbf {

void IndexLanguageCode(char out[3]) {
    char text[16] = {};
    GetProfileStringA("intl", "sLanguage", "enu", text, sizeof text);
    if (std::strlen(text) < 3) std::strcpy(text, "enu");
    // Exactly three letters are copied, without a terminator, so `out` is not a C string.
    std::memcpy(out, text, 3);
}

}  // namespace lqdbf

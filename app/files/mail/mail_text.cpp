/*
 * Copies mail strings into zeroed pool blocks, so a text cut at `cut` still ends in a null byte,
 * and shows the message for operations that ran out of memory.
 */
#include "mail_text.h"

#include <algorithm>
#include <cstring>

#include "app_state.h"
#include "message_box.h"

namespace files {
namespace {

constexpr int kShowLowMemory = 3;

}  // namespace

char* MailDupText(const char* text, size_t cut, size_t minSize) {
    if (!text) return nullptr;
    const size_t n = std::min(std::strlen(text), cut);
    char* copy = static_cast<char*>(app::MemAllocZeroed(std::max(n + 1, minSize)));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void MailReportNoMemory() { app::FatalMessageBox(kShowLowMemory); }

}  // namespace files

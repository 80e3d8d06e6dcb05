/*
 * Looks up the environment variable once, on first use, where even an empty value counts, then
 * flushes every line as it is written.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace app {

bool TraceEnabled() {
    static const bool enabled = std::getenv("VELLOMAR_TRACE") != nullptr;
    return enabled;
}

void Trace(const char* format, ...) {
    if (!TraceEnabled()) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

}  // namespace app

#include "platform/vlmrsup.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

std::atomic<unsigned long> g_reports{0};

// "libqengine.so+0x1a2b" for the caller's address, so that a report in a log
// can be traced back without a debugger attached.
void DescribeCaller(const void* address, char* text, size_t size)
{
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname) {
        const char* name = info.dli_fname;
        for (const char* p = name; *p; ++p)
            if (*p == '/')
                name = p + 1;
        auto offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
        std::snprintf(text, size, "%s+0x%zx", name, static_cast<size_t>(offset));
    } else {
        std::snprintf(text, size, "%p", address);
    }
}

}  // namespace

extern "C" void VlmrSupInternalError(void)
{
    unsigned long number = ++g_reports;
    char caller[512];
    DescribeCaller(__builtin_extract_return_addr(__builtin_return_address(0)), caller, sizeof caller);
    std::fprintf(stderr, "vellomar: internal error #%lu reported from %s\n", number, caller);
}

namespace platform {

unsigned long InternalErrorCount() { return g_reports.load(); }

}  // namespace platform

/*
 * Reads server profiles from the INI file through the Windows-style profile calls and lays one out
 * as a block of fixed text fields. ProfileValue does the key lookups for the other functions,
 * ProfileExists judges a section by its Transport key, and ProfileNames lists the sections that
 * pass that test.
 */
#include "profile.h"

#include <algorithm>
#include <cstring>

#include "kldapi.h"
#include "platform/win_profile.h"

namespace kld {
namespace {

// Copies text zero-terminated into a field, cut to fit.
void PutField(char* details, size_t offset, size_t width, const std::string& text) {
    // The width includes the terminating zero, so a field of 9 holds at most 8 characters.
    const size_t n = std::min(text.size(), width - 1);
    std::memcpy(details + offset, text.data(), n);
    details[offset + n] = '\0';
}

}  // namespace

std::string ProfileValue(const std::string& server, const char* key) {
    char buffer[1024] = {};
    GetPrivateProfileStringA(server.c_str(), key, "", buffer, sizeof buffer, kProfileFile);
    return buffer;
}

bool ProfileExists(const std::string& server) {
    return !server.empty() && server.size() <= kProfileNameLimit && !ProfileValue(server, "Transport").empty();
}

void FillServerDetails(const std::string& server, char* details) {
    std::memset(details, 0, kKldServerDetailsSize);
    PutField(details, 0, 9, server);
    PutField(details, 9, 23, ProfileValue(server, "Transport"));
    const bool srpi = ProfileValue(server, "Transport") == "SRPI";
    PutField(details, 32, 9, ProfileValue(server, srpi ? "Server" : "Destination"));
    PutField(details, 41, 18, ProfileValue(server, "Partner"));
    PutField(details, 59, 9, ProfileValue(server, "Mode"));
    PutField(details, 68, 65, ProfileValue(server, "Program"));
    PutField(details, 133, 9, ProfileValue(server, "Security"));
}

std::vector<std::string> ProfileNames() {
    std::vector<char> buffer(16384);
    const DWORD n = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()), kProfileFile);
    std::vector<std::string> names;
    // The names stand one after another, each closed by a zero, and an empty name ends the list.
    // With DEMO and HR, i goes from 0 to 5 to 8 and stops.
    for (size_t i = 0; i < n && buffer[i] != '\0';) {
        std::string name(buffer.data() + i);
        i += name.size() + 1;
        if (ProfileExists(name)) names.push_back(name);
    }
    return names;
}

}  // namespace kld

// Server profiles of the client library: sections of KLDPROF.INI in the
// settings folder, one per server, e.g.
//   [DEMO]
//   Transport=SRPI
//   Server=DEMOHOST
//   Socket=/run/user/1000/kldhost.sock
//   Startup=KDQSIROW=100,KDQSDBCS=NO
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kld {

constexpr const char* kProfileFile = "KLDPROF.INI";
constexpr size_t kProfileNameLimit = 8;

// The profile's value of `key`, empty when missing.
std::string ProfileValue(const std::string& server, const char* key);
// True when the server has a profile (its Transport key is set).
bool ProfileExists(const std::string& server);
// Fills the 244-byte server details block of a known profile.
void FillServerDetails(const std::string& server, char* details);
// Every server that has a profile, in file order.
std::vector<std::string> ProfileNames();

}  // namespace kld

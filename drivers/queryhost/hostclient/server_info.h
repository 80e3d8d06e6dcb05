// Server profiles: the library's 244-byte server details and the startup
// string of a profile, parsed into the 163-byte startup structure.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lqkld {

constexpr size_t kServerDetailsSize = 244;
constexpr size_t kStartupStructSize = 163;
constexpr size_t kStartupRecordSize = 188;

enum StartupOption { kOptBstg, kOptDbcs, kOptDbug, kOptIrow, kOptPill, kOptPlan, kOptPrid, kOptRstg, kOptSubs,
                     kOptLang, kOptRun, kOptionCount };

class AKccServerInfo {
public:
    AKccServerInfo() = default;
    // Loads the profile through the client library; raises for a name
    // longer than 8 or a bad startup string.
    explicit AKccServerInfo(const std::string& name);
    // From a details block the library filled (the transport completes it).
    static AKccServerInfo FromDetails(const char* details);

    const std::string& Name() const { return name_; }
    int32_t Transport() const { return transport_; }
    bool IsAppc() const { return transport_ == 1; }
    int32_t Security() const { return security_; }
    const std::string& ServerName() const { return serverName_; }
    const std::string& DestinationName() const { return destination_; }
    bool Check() const;
    bool Given(StartupOption option) const { return flags_[option] != 0; }
    std::string Value(StartupOption option) const;  // raises when not given
    const std::array<char, kStartupStructSize>& StartupStruct() const { return startup_; }

    // Parses a startup string into the structure and the option flags.
    void ParseStartup(const std::string& text);
    // The start request's 188-byte startup record for a database.
    std::string StartupRecord(const std::string& database) const;

    static int TransportCode(const std::string& text);
    static int SecurityCode(const std::string& text);
    static int LanguageCode(char letter);

private:
    void LoadFromDetails(const char* details);
    void LoadStrings();

    std::string name_, serverName_, destination_, partner_, mode_, program_, userId_, password_, profileString_;
    int32_t transport_ = 0, security_ = 0;
    std::array<char, kStartupStructSize> startup_{};
    std::array<uint32_t, kOptionCount> flags_{};
};

}  // namespace lqkld

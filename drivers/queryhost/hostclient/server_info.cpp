/*
 * Turns the profile of a server into checked connection settings and a fixed-layout startup
 * record. The details block is read first and cut into fields according to the transport, then the
 * profile and startup strings are fetched by name. ParseStartup checks the keywords and stores
 * their values as zero-terminated fields in startup_, with a flag for each option given. Value
 * reads those fields back, and StartupRecord moves them to the blank-padded columns of the record.
 * The kOptions table ties these steps together, since its index is also the option number.
 */
#include "server_info.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "kcc_errors.h"
#include "kldapi.h"

namespace lqkld {
namespace {

// The position of a letter is its code, so reordering the string changes what LanguageCode
// returns: C gives 0, E gives 2 and K gives 6.
constexpr const char* kLanguages = "CDEFHIKPQRSTUVYZ";
const std::string kStruct = "AKccServerInfo::asStartupStruct...";

// One keyword and the place of its value in startup_. The width includes the ending zero, so a
// width of 9 holds 8 characters. A letter of zero means that the option has no short form.
struct OptionRow {
    const char* keyword;
    char letter;
    size_t offset, width;
};

// In the order of the structure's fields (and of StartupOption).
constexpr OptionRow kOptions[kOptionCount] = {
    {"KDQSBSTG", 'B', 0, 9}, {"KDQSDBCS", 'K', 9, 4}, {"KDQSDBUG", 'T', 13, 5}, {"KDQSIROW", 'F', 18, 9},
    {"KDQSPILL", 'L', 27, 4}, {"KDQSPLAN", 'P', 31, 9}, {"KDQSPRID", 'U', 40, 8}, {"KDQSRSTG", 'R', 48, 9},
    {"KDQSSUBS", 'S', 57, 5}, {"KDQALANG", '\0', 62, 2}, {"KDQSRUN", 'I', 64, 99}};

std::string Upper(std::string s) {
    // The cast to unsigned char is required, as toupper is undefined for negative values other
    // than EOF.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string ZField(const char* details, size_t offset, size_t width) {
    // strnlen stops at the width, so a field filled to its last byte without a zero does not run
    // into the next one.
    return std::string(details + offset, strnlen(details + offset, width));
}

// A decimal number of at most 8 digits in [low, 99999999]; text without
// leading digits reads as 0.
bool NumberIn(const std::string& value, long low) {
    if (value.size() > 8) return false;
    if (!value.empty() && value[0] == '-') return false;
    // Reading stops at the first character that is not a digit, and an empty value gives 0. An
    // empty value therefore passes where low is 0 and fails where it is 1, as for KDQSIROW.
    const long n = std::strtol(value.c_str(), nullptr, 10);
    return n >= low && n <= 99999999;
}

// Holds a handle for one scope and frees it on each way out, including an exception from
// ParseStartup. A handle of 0 means that the allocation failed, so users test it before a call.
struct DssScope {
    uint32_t handle = 0;
    DssScope() {
        const KldAllocateBlock block{8, "", "", 0};
        if (DasAllocate(&handle, &block) != 0) handle = 0;
    }
    ~DssScope() {
        if (handle && DasFree(&handle) != 0) handle = 0;
    }
};

}  // namespace

// Codes 1 and 2 select the field layout in LoadFromDetails and the rules in Check; with 0 no
// fields are loaded and Check returns false.
int AKccServerInfo::TransportCode(const std::string& text) {
    const std::string u = Upper(text);
    return u == "APPC" ? 1 : u == "SRPI" ? 2 : 0;
}

int AKccServerInfo::SecurityCode(const std::string& text) {
    const std::string u = Upper(text);
    return u == "PGM" ? 2 : u == "SAME" ? 3 : u == "NONE" ? 1 : 0;
}

int AKccServerInfo::LanguageCode(char letter) {
    // Zero is excluded first because strchr would find the string's own ending zero and yield 16,
    // which is no letter's position.
    const char* at = letter ? std::strchr(kLanguages, std::toupper(static_cast<unsigned char>(letter))) : nullptr;
    if (!at) throw AKccException("Value does not represent a KLD NLF.");
    return static_cast<int>(at - kLanguages);
}

AKccServerInfo::AKccServerInfo(const std::string& name) : name_(name) {
    if (name.size() > 8) {
        name_.clear();
        throw AKccException("Profile Name is not valid.  Check length.");
    }
    if (name.empty()) return;
    DssScope dss;
    std::vector<char> details(kServerDetailsSize, '\0');
    // The name goes in at the start of the details block, which serves as input and output of the
    // query. With at most 8 characters the zero after it remains.
    name.copy(details.data(), name.size());
    // A failed allocation or query is not raised: the object keeps its name but gets no settings
    // from the profile.
    if (!dss.handle ||
        DasQueryServerDetails(&dss.handle, 1, details.data(), static_cast<uint32_t>(kServerDetailsSize)) != 0)
        return;
    transport_ = TransportCode(ZField(details.data(), 9, 17));
    // Needs transport_ set, as the same bytes are read differently for each transport.
    LoadFromDetails(details.data());
    LoadStrings();
}

// Builds the object from a details block the caller already has, so only the strings are queried.
// Any transport text other than exactly SRPI counts as 1 here, whereas the constructor maps
// unknown text to 0.
AKccServerInfo AKccServerInfo::FromDetails(const char* details) {
    AKccServerInfo info;
    info.name_ = ZField(details, 0, 9);
    info.transport_ = ZField(details, 9, 17) == "SRPI" ? 2 : 1;
    info.LoadFromDetails(details);
    info.LoadStrings();
    return info;
}

void AKccServerInfo::LoadFromDetails(const char* details) {
    if (transport_ == 2) {
        // Offset 32 holds the server name for transport 2 but the destination for transport 1. The
        // fields for transport 1 follow each other without gaps, for example 41 + 18 = 59 for the
        // mode.
        serverName_ = ZField(details, 32, 9);
    } else if (transport_ == 1) {
        destination_ = ZField(details, 32, 9);
        partner_ = ZField(details, 41, 18);
        mode_ = ZField(details, 59, 9);
        program_ = ZField(details, 68, 65);
        security_ = SecurityCode(ZField(details, 133, 9));
        userId_ = ZField(details, 142, 9);
        password_ = ZField(details, 151, 9);
    }
}

void AKccServerInfo::LoadStrings() {
    DssScope dss;
    if (!dss.handle) return;
    char buffer[256] = {};
    if (DasQueryServerString(&dss.handle, name_.c_str(), 1, buffer, sizeof buffer) == 0) profileString_ = buffer;
    // Emptied between the calls, so the text of string 1 cannot be parsed as startup parameters if
    // the second call writes nothing.
    buffer[0] = '\0';
    if (DasQueryServerString(&dss.handle, name_.c_str(), 2, buffer, sizeof buffer) == 0 && buffer[0])
        ParseStartup(buffer);
}

bool AKccServerInfo::Check() const {
    if (name_.empty() || name_.size() > 8) return false;
    const auto emptyOrStar = [](const std::string& s) { return s.empty() || s == "*"; };
    // The limits are one below the field widths in the details block, which leaves room for the
    // ending zero. Empty values are accepted for this transport.
    if (transport_ == 1)
        return destination_.size() <= 8 && partner_.size() <= 17 && mode_.size() <= 8 && program_.size() <= 64 &&
               userId_.size() <= 8 && password_.size() <= 8;
    // This transport needs a server name, and the fields of the other one must be empty or a star,
    // with a security code of 0.
    if (transport_ == 2)
        return !serverName_.empty() && serverName_.size() <= 8 && emptyOrStar(destination_) && emptyOrStar(partner_) &&
               emptyOrStar(mode_) && emptyOrStar(program_) && emptyOrStar(userId_) && emptyOrStar(password_) &&
               security_ == 0;
    return false;
}

// Works in two passes: the text is first split into upper-case pairs, then each pair is matched,
// checked and stored. For "F=0500,K=yes" this puts "500" at offset 18 and "YES" at offset 9.
void AKccServerInfo::ParseStartup(const std::string& text) {
    if (text.empty()) throw AKccException("Startup parameter string was empty for " + name_ + ".");
    // Pairs KEYWORD=VALUE, separated by commas or blanks.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string piece;
    const auto invalid = [&] {
        return AKccException("Invalid startup string found in KLDPROF.INI (" + text + ") for " + name_ + ".");
    };
    const auto flush = [&] {
        // Lets separators follow one another, as in a comma and a blank, without producing an
        // empty pair.
        if (piece.empty()) return;
        const auto eq = piece.find('=');
        // A piece needs a keyword before its equals sign, and the seventeenth pair is refused.
        // Only the first equals sign splits, so a value may contain more of them.
        if (eq == std::string::npos || eq == 0 || pairs.size() == 16) throw invalid();
        pairs.emplace_back(Upper(piece.substr(0, eq)), Upper(piece.substr(eq + 1)));
        piece.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t') flush();
        else piece += c;
    }
    flush();
    if (pairs.empty()) throw AKccException("No parameters found in startup string for " + name_ + ".");
    // Values are collected here and reach startup_ only after the last pair has been accepted.
    std::array<char, kStartupStructSize> parsed{};
    flags_.fill(0);
    for (const auto& pair : pairs) {
        // Named references, not a structured binding: the lambda below uses
        // the keyword, and not every compiler lets a lambda capture a binding.
        const std::string& keyword = pair.first;
        const std::string& value = pair.second;
        const auto* row = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionRow& r) {
            // Matches the full keyword or its single letter, so KDQSPLAN=X and P=X mean the same.
            return keyword == r.keyword || (r.letter && keyword.size() == 1 && keyword[0] == r.letter);
        });
        if (row == std::end(kOptions))
            throw AKccException("Invalid keyword (" + keyword + ") found in KLDPROF.INI for " + name_ + ".");
        // The row's index is used as the option, which is why the table and the enum must keep the
        // same order.
        const auto option = static_cast<StartupOption>(row - kOptions);
        bool ok = true;
        std::string message;
        switch (option) {
        case kOptBstg: ok = NumberIn(value, 0); message = kStruct + "Invalid max storage for reports."; break;
        case kOptDbcs: ok = value == "YES" || value == "NO"; message = kStruct + "Invalid DBCS Support option."; break;
        case kOptDbug: ok = value == "ALL" || value == "NONE"; message = kStruct + "Invalid trace option."; break;
        case kOptIrow: ok = NumberIn(value, 1); message = kStruct + "Invalid number of fetched rows."; break;
        case kOptPill: ok = value == "YES" || value == "NO"; message = kStruct + "Invalid Spill file optio."; break;
        case kOptPlan: ok = value.size() <= 8; message = kStruct + "Name of Application plan is too long."; break;
        case kOptPrid: ok = value == "TSOID" || value == "PRIMEID"; message = kStruct + "Invalid profile key."; break;
        case kOptRstg: ok = NumberIn(value, 0); message = kStruct + "Invalid reserved storage."; break;
        case kOptSubs: ok = value.size() <= 4; message = kStruct + "SubSystem Name is too long."; break;
        case kOptLang:
            ok = value.empty() || (value.size() == 1 && std::strchr(kLanguages, value[0]));
            message = "Invalid NL Feature (" + value + ") for " + name_ + ".";
            break;
        case kOptRun:
            ok = value.size() <= 98;
            message = "Initial proc and parameters are too long for " + name_ + ".  Max length is 98.";
            break;
        default: break;
        }
        if (!ok) throw AKccException(message);
        std::string stored = value;
        // Numbers are stored in plain form, so "0500" becomes "500" and an empty value becomes
        // "0".
        if (option == kOptBstg || option == kOptIrow || option == kOptRstg)
            stored = std::to_string(std::strtol(value.c_str(), nullptr, 10));
        // Clearing the whole field matters when a keyword comes twice: the last value wins, and a
        // shorter one must not keep the end of the longer one. Copying at most width - 1
        // characters keeps the ending zero.
        std::fill_n(parsed.begin() + row->offset, row->width, '\0');
        stored.copy(parsed.data() + row->offset, row->width - 1);
        flags_[option] = 1;
    }
    startup_ = parsed;
}

std::string AKccServerInfo::Value(StartupOption option) const {
    // An option that was not given raises instead of returning an empty string, so callers ask
    // Given first, as StartupRecord does.
    if (!Given(option))
        throw AKccException(option == kOptDbug ? "Valid not available."
                            : option == kOptIrow ? "Value is not available." : "Value not available.");
    const OptionRow& row = kOptions[option];
    const std::string value(startup_.data() + row.offset, strnlen(startup_.data() + row.offset, row.width));
    if (option == kOptDbcs && value != "YES" && value != "NO") throw AKccException("Value for KDQSDBCS is corrupted.");
    if (option == kOptPill && value != "YES" && value != "NO") throw AKccException("kdqSPILL option is corrupted.");
    return value;
}

std::string AKccServerInfo::StartupRecord(const std::string& database) const {
    // Starts as blanks, so options not given and the rest of short values are already padded.
    std::string record(kStartupRecordSize, ' ');
    const auto put = [&](StartupOption option, size_t offset, size_t width) {
        if (Given(option)) {
            const std::string v = Value(option);
            // Replaces as many characters as it inserts, so later columns do not move. A value of
            // "500" for KDQSIROW fills columns 1 to 3 and leaves 4 to 8 blank.
            record.replace(offset, std::min(v.size(), width), v, 0, width);
        }
    };
    put(kOptLang, 0, 1);
    put(kOptIrow, 1, 8);
    put(kOptRstg, 9, 8);
    put(kOptDbcs, 17, 3);
    put(kOptDbug, 20, 12);
    put(kOptPlan, 32, 8);
    put(kOptSubs, 40, 12);
    put(kOptBstg, 52, 8);
    put(kOptPrid, 60, 8);
    put(kOptPill, 68, 3);
    // The database name is cut at 18 characters, which ends it at 71 + 18 = 89, where the next
    // field starts.
    record.replace(71, std::min<size_t>(database.size(), 18), database, 0, 18);
    put(kOptRun, 89, 98);
    // The last field ends at 89 + 98 = 187, so the zero goes right behind it; the record size must
    // be greater than 187.
    record[187] = '\0';
    return record;
}

}  // namespace lqkld

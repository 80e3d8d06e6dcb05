/*
 * Holds the host client's error data: fixed-offset records parsed into fields, the answers that
 * carry them, and the exception that turns them into user text. An AKccHostAnswer accepts or drops
 * a host text, ErrorInfo() cuts the 615-character record from it, and AKccException combines that
 * record with a library error. The record keeps its full length through every change, since the
 * field readers index it without checking. The trace hook and driver strings are process-wide and
 * do nothing until set.
 */
#include "kcc_errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ixf.h"

namespace lqkld {
namespace {

// A function-local static is built on first use, so tracing works even during the start-up of
// other static objects.
TraceHook& Hook() {
    static TraceHook hook;
    return hook;
}

// Writes the lowest byte first on any machine: 258 becomes 02 01 00 00.
void PutI32(char* at, int32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

int32_t GetI32(const char* at) {
    uint32_t v = 0;
    // The cast to unsigned char stops bytes from 0x80 up from being sign-extended over the other
    // bytes.
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(at[i])) << (8 * i);
    return static_cast<int32_t>(v);
}

}  // namespace

void SetTraceHook(TraceHook hook) { Hook() = std::move(hook); }
void Trace(const std::string& line) {
    if (Hook()) Hook()(line);
}

bool TraceEnabled() { return static_cast<bool>(Hook()); }

std::string TrimRight(const std::string& text) {
    // The explicit length 2 keeps the NUL in the search set; without it the literal would end
    // after the blank.
    const auto end = text.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void AKccApiError::ToRaw(char* raw) const {
    std::memset(raw, 0, kApiErrorRawSize);
    PutI32(raw, returnCode);
    PutI32(raw + 4, codeDetail);
    PutI32(raw + 8, messageValue);
    // Copies at most 255 bytes, so the last of the 256 text bytes stays zero as a terminator.
    messageText.copy(raw + 12, std::min<size_t>(messageText.size(), 255));
}

AKccApiError AKccApiError::FromRaw(const char* raw) {
    AKccApiError e;
    e.returnCode = GetI32(raw);
    e.codeDetail = GetI32(raw + 4);
    e.messageValue = GetI32(raw + 8);
    e.messageText.assign(raw + 12, strnlen(raw + 12, 256));
    return e;
}

AKccSqlca::AKccSqlca(const char* text) {
    if (!text) throw AKccException("Can't build an SQLCA with a nul pointer.");
    // Takes 173 bytes whatever they contain, NULs included, so the pointer must have that many
    // behind it.
    text_.assign(text, kSqlcaSize);
}

int32_t AKccSqlca::SqlCode() const { return std::atoi(text_.substr(12, 9).c_str()); }
std::string AKccSqlca::SqlState() const { return text_.substr(168, 5); }
std::string AKccSqlca::Tokens() const {
    // The tokens start at 25 and the SQL state at 168, which leaves room for 143 characters; the
    // clamp keeps a bad length out of the state.
    const int n = std::clamp(std::atoi(text_.substr(21, 4).c_str()), 0, 143);
    return text_.substr(25, static_cast<size_t>(n));
}

AKccErrorInfo::AKccErrorInfo(const char* raw, int32_t promptFlag) : AKccErrorInfo() {
    if (raw) record_.assign(raw, kErrorInfoSize);
    promptFlag_ = promptFlag;
}

AKccErrorInfo::AKccErrorInfo(const std::string& text) : record_(kErrorInfoSize, ' ') {
    record_.replace(0, std::min(text.size(), kErrorInfoSize), text, 0, kErrorInfoSize);
}

// Null or the object's own record changes nothing; any other source must have 615 bytes and also
// resets the prompt flag.
AKccErrorInfo& AKccErrorInfo::operator=(const char* raw) {
    if (raw && raw != record_.data()) {
        record_.assign(raw, kErrorInfoSize);
        promptFlag_ = 0;
    }
    return *this;
}

int AKccErrorInfo::StatusCode() const {
    const int code = std::atoi(record_.substr(0, 2).c_str());
    return code == 4 ? 0 : code;
}

std::string AKccErrorInfo::Field(size_t offset, size_t width) const { return TrimRight(record_.substr(offset, width)); }

void AKccErrorInfo::SetMessageText(const std::string& text) {
    // Clears the whole field first, so a shorter text leaves no tail of the old one. Text past 128
    // characters is cut.
    std::fill_n(record_.begin() + 185, 128, '\0');
    record_.replace(185, std::min<size_t>(text.size(), 128), text, 0, 128);
}

void AKccHostAnswer::Assign(const std::string& text) {
    text_ = text;
    // The length test must come first, because compare at offset 42 throws on a shorter text.
    // text_ is already set, as IsPrompt and IsReturn read it.
    if (text.size() < 42 || !IsIxfHeader(text) || !(IsPrompt() || IsReturn())) text_.clear();
}

AKccErrorInfo AKccHostAnswer::ErrorInfo() const {
    if (!Valid()) return AKccErrorInfo();
    if (IsPrompt()) return AKccErrorInfo(std::string(kErrorInfoSize, '\0').data(), 1);
    return AKccErrorInfo(text_.size() > 55 ? text_.substr(55) : std::string());
}

// The result tells whether the answer is a prompt, not whether storing worked. For a prompt or an
// invalid answer only the flag is written, and the record bytes stay as they were.
bool AKccHostAnswer::StoreInto(char* block) const {
    if (!block) {
        Trace("Cannot update pErrorInfo with zero address.");
        return false;
    }
    const int32_t prompt = Valid() && IsPrompt() ? 1 : 0;
    PutI32(block, prompt);
    if (Valid() && IsReturn()) ErrorInfo().CopyTo(block + kResultBlockInfoOffset);
    return prompt == 1;
}

bool AKccHostAnswer::SetReturn(int status, const std::string& message) {
    if (!Valid() || !IsReturn()) return false;
    AKccErrorInfo info(text_.size() > 55 ? text_.substr(55, kErrorInfoSize) : std::string());
    std::string record = info.Record();
    const std::string digits = "00" + std::to_string(status);
    // Keeps the last two digits: status 8 gives "008" and then "08", and 16 gives "0016" and then
    // "16".
    record.replace(0, 2, digits.substr(digits.size() - 2));
    record.replace(2, 8, "KDQ00000");
    AKccErrorInfo updated(record);
    updated.SetMessageText(message);
    text_ = text_.substr(0, 55) + updated.Record();
    return true;
}

// A library error takes precedence over the status in the host's record.
int32_t AKccException::Kind() const {
    if (api_.returnCode != 0) return 17;
    return info_.StatusCode() == 8 ? 8 : 18;
}

// The first match decides: an exception with its own message shows only driver text 21, then comes
// a library error, then a host record with status 8. Anything else gives an empty text.
std::string AKccException::FullText(const std::function<std::string(int)>& strings) const {
    if (!message_.empty()) return strings(21);
    const auto sqlcaLines = [&]() -> std::string {
        const AKccSqlca sqlca = info_.Sqlca();
        // A blank or zero-filled SQLCA also reads as code 0, so its lines are left out.
        if (sqlca.SqlCode() == 0) return "";
        return "\n" + strings(15) + "\n\n" + strings(16) + " " + sqlca.SqlState() + "\n" + strings(17) + " " +
               std::to_string(sqlca.SqlCode()) + "\n" + strings(18) + " " + sqlca.Tokens() + "\n";
    };
    if (api_.returnCode != 0) return strings(12) + "  " + strings(13) + "\n\n" + api_.messageText + "\n\r";
    if (info_.StatusCode() != 8) return "";
    // When a second message exists, it is shown in place of the first.
    if (!info_.HasSecondMessage())
        return strings(14) + "  " + strings(13) + "\n\n" + info_.MessageId() + ": " + info_.MessageText() + "\n" +
               sqlcaLines() + "\r";
    return strings(14) + " " + strings(19) + "\n" + strings(13) + "\n\n" + info_.SecondMessageId() + ": " +
           info_.SecondMessageText() + "\n" + sqlcaLines() + "\r";
}

namespace {
std::function<std::string(int)>& DriverStrings() {
    static std::function<std::string(int)> strings;
    return strings;
}
}  // namespace

void SetDriverStrings(std::function<std::string(int)> strings) { DriverStrings() = std::move(strings); }

std::string DriverString(int id) { return DriverStrings() ? DriverStrings()(id) : std::string(); }

}  // namespace lqkld

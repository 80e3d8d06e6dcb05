// Host error information: the 615-character error-information record, the
// character SQLCA inside it, the host's answer records, the client
// library's error record, and the host client's exception.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lqkld {

constexpr size_t kErrorInfoSize = 615;
constexpr size_t kSqlcaSize = 173;
constexpr size_t kApiErrorRawSize = 268;
constexpr size_t kResultBlockSize = 887;  // prompt flag, error information, API error
constexpr size_t kResultBlockInfoOffset = 4;
constexpr size_t kResultBlockApiOffset = 619;

// The client library's error for one failed call.
struct AKccApiError {
    int32_t returnCode = 0;
    int32_t codeDetail = 0;
    int32_t messageValue = 0;
    std::string messageText;  // at most 256 bytes

    // 268 bytes, zero-filled: the three numbers, then the text.
    void ToRaw(char* raw) const;
    static AKccApiError FromRaw(const char* raw);
};

class AKccSqlca {
public:
    explicit AKccSqlca(const char* text);  // raises on null
    bool Present() const { return !text_.empty(); }
    int32_t SqlCode() const;
    std::string SqlState() const;
    std::string Tokens() const;

private:
    std::string text_;
};

class AKccErrorInfo {
public:
    AKccErrorInfo() : record_(kErrorInfoSize, '\0') {}
    AKccErrorInfo(const char* raw, int32_t promptFlag);
    explicit AKccErrorInfo(const std::string& text);  // blanks, then the text over them
    AKccErrorInfo& operator=(const char* raw);         // null leaves the record

    int StatusCode() const;  // 4 reads as 0
    bool IsError() const { return StatusCode() == 8 || StatusCode() == 16; }
    std::string MessageId() const { return Field(2, 8); }
    std::string SecondMessageId() const { return Field(10, 8); }
    std::string MessageText() const { return Field(185, 128); }
    std::string SecondMessageText() const { return Field(313, 128); }
    bool HasSecondMessage() const { return !SecondMessageId().empty() || !SecondMessageText().empty(); }
    bool LocationValid() const { return record_[23] == 'Y'; }
    std::string Location() const { return Field(24, 18); }
    std::string AuthorisationId() const { return Field(53, 8); }
    AKccSqlca Sqlca() const { return AKccSqlca(record_.data() + 441); }
    void SetMessageText(const std::string& text);
    int32_t PromptFlag() const { return promptFlag_; }
    void SetPromptFlag(int32_t flag) { promptFlag_ = flag; }
    const std::string& Record() const { return record_; }
    void CopyTo(char* block) const { record_.copy(block, kErrorInfoSize); }

private:
    std::string Field(size_t offset, size_t width) const;
    std::string record_;
    int32_t promptFlag_ = 0;
};

// A host answer: a 42-character IXF header, then "APROMPT" or
// "AKLD_RETURN" and, for a return, the error-information record from 56.
class AKccHostAnswer {
public:
    void Assign(const std::string& text);  // an invalid text leaves it empty
    void Clear() { text_.clear(); }
    bool Valid() const { return !text_.empty(); }
    bool IsPrompt() const { return text_.compare(42, 7, "APROMPT") == 0; }
    bool IsReturn() const { return text_.compare(42, 11, "AKLD_RETURN") == 0; }
    size_t ErrorInfoOffset() const { return IsReturn() ? 55 : 0; }
    AKccErrorInfo ErrorInfo() const;
    // Fills the prompt flag and, for a return, the record of a result block.
    bool StoreInto(char* resultBlock) const;
    bool SetReturn(int status, const std::string& message);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

class AKccException {
public:
    AKccException() = default;
    explicit AKccException(std::string message) : message_(std::move(message)) {}
    AKccException(const AKccErrorInfo& info, const AKccApiError& api) : info_(info), api_(api) {}
    AKccException(std::string message, const AKccErrorInfo& info, const AKccApiError& api)
        : info_(info), api_(api), message_(std::move(message)) {}
    virtual ~AKccException() = default;
    virtual const char* ClassName() const { return "AKccException"; }

    int32_t Kind() const;  // 17 library, 8 host error, 18 other
    const std::string& Message() const { return message_; }
    const AKccErrorInfo& ErrorInfo() const { return info_; }
    const AKccApiError& ApiError() const { return api_; }

    // The text the user sees; `strings` gives the driver's numbered texts.
    std::string FullText(const std::function<std::string(int)>& strings) const;

private:
    AKccErrorInfo info_;
    AKccApiError api_;
    std::string message_;
};

// Diagnostic lines of the host client; the default hook keeps nothing.
using TraceHook = std::function<void(const std::string&)>;
void SetTraceHook(TraceHook hook);
void Trace(const std::string& line);
// Whether a hook takes the lines (callers skip building lines nobody keeps).
bool TraceEnabled();

std::string TrimRight(const std::string& text);

// The driver's numbered texts of its language library, for the few that
// the host client shows itself; empty until the driver installs them.
void SetDriverStrings(std::function<std::string(int)> strings);
std::string DriverString(int id);

}  // namespace lqkld

// The program's string object: a value type owning one string.
#pragma once

#include <cstddef>
#include <string>

namespace app {

class AStringHolder {
public:
    AStringHolder() = default;
    AStringHolder(const AStringHolder&) = default;
    AStringHolder& operator=(const AStringHolder&) = default;
    explicit AStringHolder(long value) : text_(std::to_string(value)) {}
    explicit AStringHolder(const char* text) : text_(text ? text : "") {}
    virtual ~AStringHolder() = default;

    const char* Text() const { return text_.c_str(); }
    size_t Length() const { return text_.size(); }
    void Assign(const char* text, size_t n) { text_.assign(text, n); }
    void Assign(const char* text) { text_ = text ? text : ""; }

    // Holder's text followed by `text` (null adds nothing).
    AStringHolder Concat(const char* text) const;
    AStringHolder Mid(size_t first, size_t count) const;
    void TrimInPlace();
    void ReplaceChar(char from, char to);
    // Reads setting string (key id, value id) with the holder's text as the
    // default (at most 260 characters); returns the read's length.
    int ReadSetting(int keyId, int valueId);

private:
    std::string text_;
};

// The process-wide empty holder.
const AStringHolder& EmptyStringHolder();

}  // namespace app

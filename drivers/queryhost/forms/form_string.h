// The host report-form library's text string: 8-bit text with 1-based
// positions, searches answering 0 for "not found". The form reader of the
// main program and the query-host driver share it.
#pragma once

#include <istream>
#include <string>

namespace kldform {

class FormString {
public:
    FormString() = default;
    FormString(const char* text) : text_(text ? text : "") {}  // NOLINT: texts convert
    FormString(std::string text) : text_(std::move(text)) {}   // NOLINT
    FormString(const char* text, size_t n);                   // the first n characters
    FormString(size_t n, char c) : text_(n, c) {}
    static FormString FromInteger(long value) { return FormString(std::to_string(value)); }

    const std::string& Text() const { return text_; }
    const char* CStr() const { return text_.c_str(); }
    size_t Length() const { return text_.size(); }
    bool Empty() const { return text_.empty(); }
    bool operator==(const FormString& other) const { return text_ == other.text_; }

    char At(long i) const;  // i clamped to 1 .. length
    FormString& TrimLeft();
    FormString& TrimRight();
    // Position of needle at or after `start` (1 or less: the whole text); 0 when none or empty.
    size_t Find(const FormString& needle, long start = 1) const;
    size_t FindOneOf(const FormString& characters, long start = 1) const;
    bool Contains(const FormString& needle) const { return Find(needle, 1) > 0; }
    FormString From(size_t i) const;
    // n characters from i, padded with `fill` when the text ends sooner.
    FormString Substring(size_t i, size_t n, char fill = ' ') const;
    // Replaces up to `limit` occurrences found from `start` on, in one pass.
    FormString& Replace(const FormString& old, const FormString& with, long start, size_t limit);
    bool IsAllDigits() const;
    long ToInteger() const;  // the leading decimal number, 0 when none

    // The driver's additions.
    size_t WordPosition(size_t n) const;  // where the n-th word starts, 0 when fewer
    FormString Word(size_t n) const;
    FormString& Squeeze();
    FormString& KeepFirst(size_t n);  // keeps n - 1 characters
    FormString& Delete(size_t position, size_t count);
    double Number() const;
    static FormString ReadUpTo(std::istream& in, char delimiter);
    FormString Hex() const;
    FormString RightJustify(size_t n, char fill) const;
    FormString Fit(size_t n, char fill) const;
    FormString& ReplaceCharacter(char from, char to);

private:
    std::string text_;
};

// The text without white space at either end.
FormString FormTrimmed(FormString text);

// Replaces every occurrence of `token` that ends where a delimiter
// follows or the text ends, so that "&A" leaves "&AB" alone.
FormString& FormReplaceToken(FormString& text, const FormString& token, const FormString& with,
                             const char* delimiters);

// A blank of the driver's additions: space, tab or line feed.
bool IsFormBlank(char c);

}  // namespace kldform

/*
 * Keeps the text in a std::string and converts between its 0-based offsets and the 1-based
 * positions of the callers, which leaves 0 free to mean no match. Editing methods change the text
 * in place and return the object so that calls can be chained; extracting methods return a new
 * string. Positions outside the text are clamped or yield empty or unchanged text.
 */
#include "form_string.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kldform {
namespace {

// Counts the carriage return, which IsFormBlank does not, so trimming also strips the end of a
// line closed by "\r\n".
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

FormString FormTrimmed(FormString text) {
    text.TrimLeft();
    text.TrimRight();
    return text;
}

FormString& FormReplaceToken(FormString& text, const FormString& token, const FormString& with,
                             const char* delimiters) {
    // An empty token matches without moving the search forward, so the loop below would not end.
    if (token.Empty()) return text;
    const std::string& in = text.Text();
    const std::string ends(delimiters);
    std::string out;
    size_t copied = 0;
    for (size_t at = in.find(token.Text()); at != std::string::npos; at = in.find(token.Text(), at)) {
        const size_t end = at + token.Length();
        if (end < in.size() && ends.find(in[end]) == std::string::npos) {
            ++at;  // only the start of a longer token
            continue;
        }
        out.append(in, copied, at - copied);
        out += with.Text();
        copied = at = end;
    }
    out.append(in, copied, std::string::npos);
    // in refers to the text's own storage, so the result may replace it only after the tail is
    // copied.
    text = FormString(std::move(out));
    return text;
}

bool IsFormBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Stops at a zero byte or after n characters, so the buffer needs no terminator; null gives empty
// text.
FormString::FormString(const char* text, size_t n) {
    if (!text) return;
    size_t length = 0;
    while (length < n && text[length]) ++length;
    text_.assign(text, length);
}

char FormString::At(long i) const {
    // The empty case comes first: clamping to a length of 0 would index before the start. In
    // "abc", position 0 gives 'a' and 9 gives 'c'.
    if (text_.empty()) return '\0';
    if (i < 1) i = 1;
    if (static_cast<size_t>(i) > text_.size()) i = static_cast<long>(text_.size());
    return text_[static_cast<size_t>(i) - 1];
}

FormString& FormString::TrimLeft() {
    size_t n = 0;
    while (n < text_.size() && IsWhite(text_[n])) ++n;
    text_.erase(0, n);
    return *this;
}

FormString& FormString::TrimRight() {
    while (!text_.empty() && IsWhite(text_.back())) text_.pop_back();
    return *this;
}

size_t FormString::Find(const FormString& needle, long start) const {
    if (needle.Empty()) return 0;
    const size_t from = start <= 1 ? 0 : static_cast<size_t>(start) - 1;
    if (from >= text_.size()) return 0;
    const size_t at = text_.find(needle.text_, from);
    return at == std::string::npos ? 0 : at + 1;
}

size_t FormString::FindOneOf(const FormString& characters, long start) const {
    const size_t from = start <= 1 ? 0 : static_cast<size_t>(start) - 1;
    if (from >= text_.size() || characters.Empty()) return 0;
    const size_t at = text_.find_first_of(characters.text_, from);
    return at == std::string::npos ? 0 : at + 1;
}

FormString FormString::From(size_t i) const {
    if (i < 1) i = 1;
    return i > text_.size() ? FormString() : FormString(text_.substr(i - 1));
}

FormString FormString::Substring(size_t i, size_t n, char fill) const {
    if (i < 1) i = 1;
    std::string out = i > text_.size() ? std::string() : text_.substr(i - 1, n);
    // Fixes the length at n: four characters from position 2 of "abc" are "bc" and two fill
    // characters.
    out.resize(n, fill);
    return FormString(out);
}

FormString& FormString::Replace(const FormString& old, const FormString& with, long start, size_t limit) {
    if (old.Empty() || limit == 0) return *this;
    std::string out;
    size_t copied = 0, found = 0;
    // The search resumes right after the last match in the unchanged text, so inserted text is not
    // searched. "&A+&AB" with "&A" to "1" matches at 1 and 4 and gives "1+1B".
    for (size_t at = Find(old, start); at && found < limit; at = Find(old, static_cast<long>(copied) + 1)) {
        out.append(text_, copied, at - 1 - copied);
        out += with.text_;
        copied = at - 1 + old.Length();
        ++found;
    }
    out.append(text_, copied, std::string::npos);
    text_ = out;
    return *this;
}

bool FormString::IsAllDigits() const {
    if (text_.empty()) return false;
    for (const char c : text_)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

long FormString::ToInteger() const { return std::strtol(text_.c_str(), nullptr, 10); }

// Counts word starts, characters that follow a blank or open the text: in "ab cd" word 2 starts at
// 4. Word 0 gives 0.
size_t FormString::WordPosition(size_t n) const {
    size_t word = 0;
    for (size_t i = 0; i < text_.size(); ++i)
        if (!IsFormBlank(text_[i]) && (i == 0 || IsFormBlank(text_[i - 1])) && ++word == n) return i + 1;
    return 0;
}

FormString FormString::Word(size_t n) const {
    const size_t at = WordPosition(n);
    if (!at) return FormString();
    size_t end = at - 1;
    while (end < text_.size() && !IsFormBlank(text_[end])) ++end;
    return FormString(text_.substr(at - 1, end - (at - 1)));
}

FormString& FormString::Squeeze() {
    size_t first = 0, last = text_.size();
    while (first < last && IsWhite(text_[first])) ++first;
    while (last > first && IsWhite(text_[last - 1])) --last;
    std::string out;
    // Keeps the first blank of each run. The look at i - 1 is not reached for the first character,
    // since the trim left no blank there.
    for (size_t i = first; i < last; ++i)
        if (!IsFormBlank(text_[i]) || !IsFormBlank(text_[i - 1])) out += text_[i];
    text_ = out;
    return *this;
}

FormString& FormString::KeepFirst(size_t n) {
    // Fits a position from Find: the text is cut before the match, and 0 leaves it whole.
    if (n > 0 && n - 1 < text_.size()) text_.resize(n - 1);
    return *this;
}

FormString& FormString::Delete(size_t position, size_t count) {
    if (position >= 1 && position <= text_.size()) text_.erase(position - 1, count);
    return *this;
}

double FormString::Number() const { return std::strtod(text_.c_str(), nullptr); }

FormString FormString::ReadUpTo(std::istream& in, char delimiter) {
    std::string out;
    std::getline(in, out, delimiter);
    return FormString(out);
}

FormString FormString::Hex() const {
    char buffer[32];
    // "255" gives "FF"; a negative number wraps to its unsigned form.
    const int n = std::snprintf(buffer, sizeof buffer, "%-X", static_cast<unsigned>(std::atoi(text_.c_str())));
    return n > 0 ? FormString(std::string(buffer, static_cast<size_t>(n))) : FormString();
}

FormString FormString::RightJustify(size_t n, char fill) const {
    // Longer text loses its front: width 3 turns "12345" into "345", and "7" into "007" with fill
    // '0'.
    if (text_.size() >= n) return FormString(text_.substr(text_.size() - n));
    return FormString(std::string(n - text_.size(), fill) + text_);
}

FormString FormString::Fit(size_t n, char fill) const {
    std::string out = text_.substr(0, n);
    out.resize(n, fill);
    return FormString(out);
}

FormString& FormString::ReplaceCharacter(char from, char to) {
    for (char& c : text_)
        if (c == from) c = to;
    return *this;
}

}  // namespace kldform

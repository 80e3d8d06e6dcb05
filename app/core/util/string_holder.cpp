/*
 * Edits and derives text for the string object: Concat and Mid build a new holder and leave this
 * one as it was, while trimming and replacing change it in place.
 */
#include "string_holder.h"

#include <vector>

#include "str_helpers.h"

namespace app {

AStringHolder AStringHolder::Concat(const char* text) const {
    AStringHolder r(*this);
    if (text) r.text_ += text;
    return r;
}

AStringHolder AStringHolder::Mid(size_t first, size_t count) const {
    AStringHolder r;
    if (first < text_.size()) r.text_ = text_.substr(first, count);
    return r;
}

void AStringHolder::TrimInPlace() {
    // StrTrimBlanks needs a writable, terminated buffer, so the text passes through a copy.
    std::vector<char> buffer(text_.begin(), text_.end());
    buffer.push_back('\0');
    StrTrimBlanks(buffer.data());
    text_ = buffer.data();
}

void AStringHolder::ReplaceChar(char from, char to) {
    if (from == to) return;
    for (char& c : text_)
        if (c == from) c = to;
}

const AStringHolder& EmptyStringHolder() {
    static const AStringHolder empty;
    return empty;
}

}  // namespace app

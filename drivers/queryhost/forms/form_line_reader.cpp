/*
 * Pulls characters straight from the stream's buffer up to a line feed, and remembers in ended_
 * that the end or a failure was met, so later calls return false at once with an empty line.
 */
#include "form_line_reader.h"

#include <streambuf>
#include <string>

namespace kldform {

bool FormLineReader::Next(FormString& line) {
    line = FormString();
    if (ended_) return false;
    std::streambuf* buffer = in_.rdbuf();
    if (!buffer || !in_.good()) {
        ended_ = true;
        return false;
    }
    std::string text;
    try {
        for (;;) {
            const int c = buffer->sbumpc();
            if (c == std::char_traits<char>::eof()) {
                ended_ = true;
                break;
            }
            // Only the line feed is removed; a carriage return before it stays in the line.
            if (c == '\n') break;
            if (text.size() < kLineBuffer - 1) text.push_back(static_cast<char>(c));
        }
    } catch (...) {
        ended_ = true;  // a failed read ends the file
    }
    line = FormString(std::move(text));
    return !ended_;
}

}  // namespace kldform

// Reads a host form file one line at a time into a bounded buffer.
#pragma once

#include <cstddef>
#include <istream>

#include "form_string.h"

namespace kldform {

class FormLineReader {
public:
    static constexpr size_t kLineBuffer = 7290;  // at most 7,289 characters a line
    explicit FormLineReader(std::istream& in) : in_(in) {}
    // Clears `line` and reads the next line into it, without its line feed;
    // characters past the buffer are read and dropped. False when the end of
    // the file (or a failed read) was met by this read: `line` then holds
    // what stood before it.
    bool Next(FormString& line);

private:
    std::istream& in_;
    bool ended_ = false;
};

}  // namespace kldform

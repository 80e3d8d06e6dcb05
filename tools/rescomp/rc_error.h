// A compile error with the place in the source it refers to.
#pragma once

#include <stdexcept>
#include <string>

namespace rescomp {

struct SourcePos {
    const std::string* file = nullptr;
    int line = 0;
};

class CompileError : public std::runtime_error {
public:
    CompileError(SourcePos pos, const std::string& message)
        : std::runtime_error(Format(pos, message)) {}

private:
    static std::string Format(SourcePos pos, const std::string& message)
    {
        if (pos.file == nullptr) return message;
        return *pos.file + ":" + std::to_string(pos.line) + ": " + message;
    }
};

}  // namespace rescomp

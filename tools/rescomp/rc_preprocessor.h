// The preprocessor of resource sources: #include, #define (object-like),
// #undef, #if/#ifdef/#ifndef/#elif/#else/#endif, comments, line splicing.
// Included files other than .rc sources contribute their directives only,
// so a C/C++ header full of declarations can be shared with the code.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rc_token.h"

namespace rescomp {

class Preprocessor {
public:
    explicit Preprocessor(std::vector<std::filesystem::path> includeDirs);

    // The tokens of `rcFile` with macros expanded.
    std::vector<Token> Run(const std::filesystem::path& rcFile);

    // Every file read so far (for build dependency lists).
    const std::set<std::string>& FilesRead() const { return filesRead_; }

private:
    struct Macro {
        std::string body;
        SourcePos pos;
        bool functionLike = false;
    };
    struct Conditional {
        bool parentActive = true;
        bool active = true;
        bool taken = false;  // some branch was already active
        bool seenElse = false;
        int line = 0;  // of the #if, for an unterminated one
    };

    void ProcessFile(const std::filesystem::path& path, SourcePos includedFrom, bool rcSource,
                     std::vector<Token>& out);
    void Directive(std::string_view text, SourcePos pos, const std::filesystem::path& dir,
                   std::vector<Conditional>& stack, bool rcSource, std::vector<Token>& out);
    void Include(std::string_view arg, SourcePos pos, const std::filesystem::path& dir, std::vector<Token>& out);
    void Define(std::string_view arg, SourcePos pos);
    bool Condition(std::string_view expr, SourcePos pos);
    void Expand(const std::vector<Token>& in, std::vector<Token>& out, std::set<std::string>& active);
    const std::string* Intern(const std::string& name);

    std::vector<std::filesystem::path> includeDirs_;
    std::filesystem::path rcDir_;
    std::map<std::string, Macro> macros_;
    std::deque<std::string> names_;
    std::set<std::string> filesRead_;
    int depth_ = 0;
};

// Removes /* */ and // comments, keeping line breaks and string literals.
std::string StripComments(std::string_view text);

}  // namespace rescomp

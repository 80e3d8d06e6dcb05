// The scanner of the formula language: one token per call, names and text
// literals written into text slots.
#pragma once

#include <cstddef>
#include <cstdint>

namespace expr {

enum TokenCode : int {
    kTokEnd = 0,
    kTokError = 256,
    kTokNumber = 257,
    kTokText = 258,
    kTokName = 259,
    kTokOr = 260,
    kTokAnd = 261,
    kTokLessEqual = 262,
    kTokGreaterEqual = 263,
    kTokNotEqual = 264,
    kTokNot = 267,
    // Single characters stand for themselves: ( ) * + - / = < > , .
};

// Message ids of the main program for unbalanced text.
inline constexpr int kMsgTextNotClosed = 33010;
inline constexpr int kMsgNameNotClosed = 33011;
inline constexpr int kMsgMissingClose = 33012;
inline constexpr int kMsgMissingOpen = 33013;

struct Token {
    int code = kTokEnd;
    int slot = -1;        // name or text literal
    double number = 0;    // number
    size_t start = 0;     // characters of the formula before the token
    size_t end = 0;       // characters up to the token's end
    bool first = false;   // the first token of the formula
};

class FormulaScanner {
public:
    explicit FormulaScanner(const char* text) : text_(text) {}
    // Reads the next token; 0 or an error code (the token is then kTokEnd).
    int Next(Token& token);
    int ParenthesisDepth() const { return depth_; }

private:
    int ScanNumber(Token& token, size_t begin);
    int ScanRunAsName(Token& token, size_t begin, const char* stops);
    int ScanQuoted(Token& token, char quote);
    int ScanWord(Token& token);
    int TakeName(Token& token, const char* text, size_t length);
    char At(size_t i) const { return text_[i]; }

    const char* text_;
    size_t pos_ = 0;
    int depth_ = 0;
    bool started_ = false;
};

}  // namespace expr

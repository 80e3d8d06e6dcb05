// Sounds-like keys: the letter groups of the language bundle turn a text
// into a key in which words that sound alike are equal (function 70 and the
// engine's sounds-like find operator).
#include <cstring>
#include <string>
#include <vector>

#include "builtin_support.h"
#include "builtin_tables.h"
#include "expr_state.h"
#include "text_compare.h"
#include "platform/win_text.h"
#include "text_matching.h"

namespace expr {
namespace {

// IsCharAlphaA follows the ANSI code page of the system, so accented letters count as letters too.
bool IsLetter(char c) { return IsCharAlphaA(c) && !IsDigit(c); }

// One walk over a text: where the current word began and what the key holds.
class SoundWalk {
public:
    // Only a view is kept, so the text must outlive the walk.
    explicit SoundWalk(std::string_view text) : text_(text) {}

    std::string Key() {
        const ExpressionSettingsRecord& s = Settings();
        size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (IsDigit(c)) {
                // A digit stands for itself and does not end the segment, so a letter right after
                // a digit is still inside the word.
                key_ += c;
                ++i;
            } else if (IsLetter(c)) {
                // Letter returns at least 1, which is what makes this loop end.
                i += Letter(s, i);
            } else {
                // Segment and word end together at the first other character. The whole run of
                // such characters is skipped, so the next word starts at a letter or digit, or at
                // the end of the text.
                EndSegment();
                while (i < text_.size() && !IsDigit(text_[i]) && !IsLetter(text_[i])) ++i;
                wordStart_ = i;
            }
        }
        // The last segment has not been reduced yet when the text ends in a letter or digit.
        EndSegment();
        return key_;
    }

private:
    // Tries the groups at `i`; returns how many characters were consumed.
    size_t Letter(const ExpressionSettingsRecord& s, size_t i) {
        // The first matching group wins, so the order of the groups in the bundle decides between
        // a longer and a shorter pattern.
        for (uint32_t g = 0; g < s.soundsLikeCount; ++g) {
            int consumed = 0;
            if (!Matches(s.soundsLikeGroups[g], i, &consumed)) continue;
            // A code of 0 makes the letters silent: they are consumed and add nothing, and equal
            // codes on either side of them still merge.
            if (s.soundsLikeCodes && s.soundsLikeCodes[g]) key_ += static_cast<char>(s.soundsLikeCodes[g]);
            // A pattern with "&" or "%" can bring the count to 0 or below; stepping by 1 then
            // keeps the walk moving.
            return consumed > 0 ? static_cast<size_t>(consumed) : 1;
        }
        // A letter without a group adds nothing but ends the segment, so equal codes before and
        // after it both stay.
        EndSegment();
        return 1;
    }

    bool LetterAt(size_t pos, char wanted, bool differ) const {
        // This comes before the comparison, so "differ" also needs a letter: the end of the text
        // or a digit never passes as a different letter.
        if (pos >= text_.size() || !IsLetter(text_[pos])) return false;
        return (platform::AnsiUpper(text_[pos]) == wanted) != differ;
    }

    // An alternatives list "(a,b,...)" at `p`: moves `p` past it and `pos`
    // past the letters of the first alternative that matches.
    bool Alternatives(const char*& p, size_t& pos) const {
        // The letters matched here move only the position, not the count in Matches. With the
        // pattern "C(E,I)" and the text "CE", 1 is consumed and the E is looked at again in the
        // next step.
        bool matched = false;
        size_t matchedEnd = pos;
        while (*p && *p != ')') {
            ++p;  // "(" or ","
            size_t at = pos;
            bool all = true;
            // An empty alternative, as in "(A,)", matches without taking a letter. Later
            // alternatives are still read after a match, because the pattern pointer has to get
            // past the ")".
            for (; *p && *p != ',' && *p != ')'; ++p) all = all && LetterAt(at++, *p, false);
            if (all && !matched) {
                matched = true;
                matchedEnd = at;
            }
        }
        if (*p == ')') ++p;
        pos = matchedEnd;
        return matched;
    }

    // Walks pattern and text side by side; "pos" is where the next letter is tested, "count" is
    // how many letters the group uses up. The two part ways where a pattern looks at neighbouring
    // letters without consuming them.
    bool Matches(const char* pattern, size_t start, int* consumed) const {
        size_t pos = start;
        bool differ = false, steppedBack = false;
        int count = 0;
        for (const char* p = pattern; *p;) {
            switch (*p) {
                case '-': differ = true; ++p; continue;
                case '(':
                    if (!Alternatives(p, pos)) return false;
                    continue;
                case '%':
                    // Past this test the start lies beyond wordStart_, so stepping back cannot go
                    // below 0.
                    if (start == wordStart_) return false;
                    if (!steppedBack) {
                        steppedBack = true;
                        // The next pattern letter now tests the character before the start, and
                        // the lowered count offsets it. "%SC" at the C of "SC" goes -1, 0, 1, so
                        // only the C is consumed.
                        --pos;
                        --count;
                    }
                    break;
                // Gives one tested letter back: "SC&" needs both letters but consumes only the S.
                case '&': --count; break;
                case '<':
                    if (start != wordStart_) return false;
                    break;
                case '>':
                    // This is the end of the whole text, not of a word inside it.
                    if (pos != text_.size()) return false;
                    break;
                default:
                    if (!LetterAt(pos, *p, differ)) return false;
                    ++pos;
                    ++count;
                    differ = false;
                    break;
            }
            ++p;
        }
        *consumed = count;
        return true;
    }

    // Runs of equal characters made since the segment began become one.
    void EndSegment() {
        // Earlier segments are copied unchanged, so equal characters on both sides of a boundary
        // stay: "1" followed by a segment "11" gives "11", not "1".
        std::string reduced = key_.substr(0, segmentStart_);
        for (size_t i = segmentStart_; i < key_.size(); ++i)
            if (i == segmentStart_ || key_[i] != key_[i - 1]) reduced += key_[i];
        key_ = reduced;
        segmentStart_ = key_.size();
    }

    std::string_view text_;
    std::string key_;
    // An index into key_, while wordStart_ is an index into text_.
    size_t segmentStart_ = 0;
    size_t wordStart_ = 0;
};

bool SoundKeyOf(ValueCell& c, std::string* key, int* status) {
    std::string text;
    if (!TextArg(c, &text, status)) return false;
    *key = SoundWalk(text).Key();
    return true;
}

// Both arguments are converted before blanks are looked at, so a failed conversion of the second
// one is reported even when the first is blank.
int SoundsLike(FunctionCall& f) {
    std::string a, b;
    int status = kExprOk;
    const bool hasA = SoundKeyOf(f.args[0], &a, &status);
    if (status) return status;
    const bool hasB = SoundKeyOf(f.args[1], &b, &status);
    if (status) return status;
    if (!hasA || !hasB) return BlankResult(f.args[0], kValueBoolean);
    return BooleanResult(f.args[0], a == b);
}

}  // namespace

const FunctionEntry kSoundFunctionEntries[] = {{70, SoundsLike}};
const size_t kSoundFunctionEntryCount = sizeof kSoundFunctionEntries / sizeof kSoundFunctionEntries[0];

}  // namespace expr

// Writes the key with its ending zero and returns the length including that zero; a null text
// gives an empty key and 1. Each step consumes at least one character and adds at most one, so a
// buffer of the text's length plus 1 is enough.
VLMR_EXPORT int MakeSound(const char* text, char* key) {
    const std::string made = expr::SoundWalk(text ? text : "").Key();
    std::memcpy(key, made.c_str(), made.size() + 1);
    return static_cast<int>(made.size()) + 1;
}

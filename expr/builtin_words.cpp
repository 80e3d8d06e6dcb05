// Built-in function 109: a number written out in words, with the words of
// the language bundle.
#include <cmath>
#include <string>

#include "builtin_support.h"
#include "builtin_tables.h"
#include "expr_state.h"
#include "platform/win_text.h"
#include "text_compare.h"

namespace expr {
namespace {

// Below this limit the count of billions is at most 999, which the modulus in Whole relies on, and
// the conversion to a 64-bit integer fits.
constexpr double kTooLarge = 1e12;
constexpr double kFractionBias = 0.1;

class NumberWords {
public:
    explicit NumberWords(const ExpressionSettingsRecord& s) : s_(s) {}

    std::string Of(double value, int style) {
        if (value < 0) {
            // Written before the size test, so a large negative number gives the minus word and
            // then the too-large word.
            Add(FieldText(s_.minusWord));
            value = -value;
        }
        if (value >= kTooLarge) {
            Add(FieldText(s_.tooLargeWord));
            return out_;
        }
        const double whole = std::floor(value);
        Whole(static_cast<int64_t>(whole));
        // The style is the number of decimals to write; 0 writes the whole part only.
        if (style >= 1 && style <= 3) Fraction(value - whole, style);
        return out_;
    }

private:
    void Add(std::string_view word) {
        // An empty word adds no space either, so words left out of the bundle leave no double
        // spaces.
        if (word.empty()) return;
        if (!out_.empty()) out_ += ' ';
        out_ += word;
    }
    void Number(int n) { Add(n >= 0 && n < 100 && s_.numberWords[n] ? s_.numberWords[n] : ""); }
    bool Flag() const { return s_.scaleWordsFlag != 0; }

    // Billions, millions, thousands and hundreds, then the rest below 100;
    // the zero word when nothing was written.
    void Whole(int64_t n) {
        static const int64_t kScales[4] = {1000000000, 1000000, 1000, 100};
        // The text may already hold a minus word or the whole part, so "nothing written" means no
        // growth since here, not an empty text.
        const size_t before = out_.size();
        for (int i = 0; i < 4; ++i) {
            // Each count leaves out what the larger scales cover: 1234567 gives 0 billions, 1
            // million, 234 thousands and 5 hundreds, and 67 goes to Rest.
            const int64_t count = (n / kScales[i]) % (i == 0 ? 1000 : (i == 3 ? 10 : 1000));
            if (count == 0) continue;
            // The count is below 1000, so the recursion goes at most two levels deeper: 234 writes
            // its own hundreds through Whole(2), then 34.
            Whole(count);
            if (Flag()) Add(FieldText(s_.scaleWords[i]));
        }
        Rest(static_cast<int>(n % 100));
        if (out_.size() == before) Add(FieldText(s_.zeroWord));
    }

    void Rest(int rest) {
        if (rest == 0) return;
        // With the flag set the bundle has one word for each number below 100; without it the
        // number is read digit by digit, 42 as the words for 4 and 2.
        if (Flag() || rest < 10) {
            Number(rest);
            return;
        }
        Number(rest / 10);
        Number(rest % 10);
    }

    void Fraction(double fraction, int style) {
        static const double kScale[4] = {1, 10, 100, 1000};
        // The bias makes up for binary fractions just under their decimal value: 0.29 * 100 is
        // slightly below 29 and would be cut to 28. It does not round to nearest: 0.125 with two
        // decimals gives 12.6 and so 12.
        const int count = static_cast<int>(std::floor(fraction * kScale[style] + kFractionBias));
        Add(FieldText(s_.fractionWord));
        if (style == 1) Number(count);
        else Whole(count);
        if (!Flag()) return;
        const bool one = count == 1;
        switch (style) {
            case 1: Add(one ? FieldText(s_.tenthWord) : FieldText(s_.tenthsWord)); break;
            case 2: Add(one ? FieldText(s_.hundredthWord) : FieldText(s_.hundredthsWord)); break;
            default: Add(one ? FieldText(s_.thousandthWord) : FieldText(s_.thousandthsWord)); break;
        }
    }

    const ExpressionSettingsRecord& s_;
    std::string out_;
};

int NumberInWords(FunctionCall& f) {
    double value = 0, style = 0;
    int status = kExprOk;
    const bool present = NumberArg(f.args[0], &value, &status);
    if (status) return status;
    NumberArg(f.args[1], &style, &status);
    if (status) return status;
    if (!present) return BlankResult(f.args[0], kValueText);
    // The cap keeps the style within the four entries of kScale in Fraction; a blank style stays 0
    // and writes no fraction.
    std::string words = NumberWords(Settings()).Of(value, static_cast<int>(CappedInteger(style, 0, 3)));
    if (!words.empty()) words[0] = platform::AnsiUpper(words[0]);
    return SetResultText(f.args[0], words);
}

}  // namespace

const FunctionEntry kWordFunctionEntries[] = {{109, NumberInWords}};
const size_t kWordFunctionEntryCount = sizeof kWordFunctionEntries / sizeof kWordFunctionEntries[0];

}  // namespace expr

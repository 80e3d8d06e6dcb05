// The entry template of a number shown through a display-format picture:
// the picture's fixed characters stay in place, the integer part is typed
// from the right up to the digits the control's width holds, the decimals
// after the decimal point, and "-" anywhere toggles the sign (switching to
// the picture's negative section when it has one).
#pragma once

#include <cstddef>
#include <string>

namespace views {

class NumberTemplate {
  public:
    // `picture`: the compiled codes of the section that shows the most
    // digits; a code 1 splits off the negative section. `capacity`: the
    // integer digits that fit.
    NumberTemplate(const std::string& picture, size_t capacity, char decimalSeparator, char thousandsSeparator);

    void SetValue(const std::string& value);
    // The typed number ("-", digits, the decimal separator and decimals).
    std::string Value() const;
    std::string Shown() const;
    bool Negative() const { return negative_; }

    // One character; false when refused (the control beeps unless pasting).
    bool Type(char c);
    void Backspace();
    // Characters one by one, the refused ones dropped without a beep;
    // whether any was taken.
    bool Paste(const std::string& text);

  private:
    struct Section {
        std::string codes;
        bool decimalPoint = false;
        bool grouping = false;
        size_t decimals = 0;
    };
    static Section Read(const std::string& codes);
    const Section& InUse() const { return negative_ && !negativeSection_.codes.empty() ? negativeSection_ : positive_; }
    std::string IntegerText() const;

    Section positive_, negativeSection_;
    size_t capacity_;
    char decimal_, thousands_;
    std::string integer_, decimals_;
    bool negative_ = false;
    bool inDecimals_ = false;   // the caret lies after the decimal point
};

}  // namespace views

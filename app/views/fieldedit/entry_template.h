// Entry templates: a date or time field, or a field shown through a mask
// picture such as a phone number, is typed through a template that shows
// the fixed characters (separators, parentheses, the AM/PM blank) and a "_"
// in each place the user may type. The template keeps only what was typed
// (the raw text) and rebuilds the shown text from it after every change;
// digits go into their group (day, month, year; hours, minutes, seconds),
// a separator typed into an empty group fills it from today's clock, and
// deleting a digit pulls the rest of its group left.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace views {

// Attribute bits of a shown place.
inline constexpr uint8_t kPlaceFixed = 0x1;     // fixed, or an unfilled place after the first
inline constexpr uint8_t kPlaceDigit = 0x2;
inline constexpr uint8_t kPlaceLetter = 0x10;
inline constexpr uint8_t kPlaceGroup = 0x20;
inline constexpr uint8_t kPlaceFilled = 0x80;

// Date orders as the locale gives them.
inline constexpr int kOrderMonthDayYear = 0;
inline constexpr int kOrderDayMonthYear = 1;
inline constexpr int kOrderYearMonthDay = 2;

// Time precisions.
inline constexpr int kPrecisionHundredths = 1;
inline constexpr int kPrecisionSeconds = 2;
inline constexpr int kPrecisionMinutes = 3;
inline constexpr int kPrecisionHours = 4;

// What autofill reads of the local clock.
struct TemplateClock {
    int year = 0, month = 0, day = 0;
    int hours = 0, minutes = 0, seconds = 0;
};
TemplateClock LocalClockNow();

class EntryTemplate {
  public:
    static EntryTemplate ForDate(int order, char separator, bool fourDigitYear);
    // AM and PM texts lose their leading blanks; with neither, no letter places.
    static EntryTemplate ForTime(int precision, std::string am, std::string pm, bool clock24, char separator,
                                 char decimalSeparator);
    // A mask: the compiled codes of a picture section whose places are
    // broken by fixed characters; at most `lengthLimit` characters typed.
    static EntryTemplate ForMask(const std::string& codes, size_t lengthLimit, char decimalSeparator);

    bool IsDate() const { return date_; }
    bool IsMask() const { return mask_; }

    // A field's value text into the raw text (an unreadable or empty one
    // leaves every place unfilled); the caret goes to the first place.
    void SetValue(const std::string& value);
    // The raw text as a value text: separators put back, unfilled places
    // dropped; empty when no digit was typed.
    std::string Value() const;
    std::string Shown() const;
    const std::string& Raw() const { return raw_; }
    const std::vector<uint8_t>& Attributes() const { return attributes_; }

    size_t Caret() const { return caret_; }
    // A selection in shown places (start == end: the caret).
    void Select(size_t start, size_t end);

    // One typed character; false when refused (the control beeps).
    bool Type(char c);
    void Backspace();
    void Delete();
    // A pasted text replaces the raw text when it reads as a date or time;
    // a mask types it character by character. Whether anything was taken.
    bool Paste(const std::string& text);

    // "FormatOff": a separator typed into an empty group fills nothing.
    void SetFormatOff(bool off) { formatOff_ = off; }
    void SetClock(std::function<TemplateClock()> clock) { clock_ = std::move(clock); }

    // Where the caret may stand, searching from shown place `p` towards
    // the start or the end: on a typable place, never past the first
    // unfilled one, over runs of fixed characters.
    size_t SnapCaret(size_t p, bool forward) const;
    // Home and End: the first typable place; the place after the last typed.
    size_t HomeCaret() const { return SnapCaret(0, false); }
    size_t EndCaret() const { return SnapCaret(LastTypable() + 1, true); }

    // Shown and raw positions.
    size_t ShownToRaw(size_t shown) const;
    size_t RawToShown(size_t raw) const;

  private:
    struct Place {
        char fixed = 0;        // shown as itself when not a typable place
        bool digit = false;
        bool letter = false;
        bool group = false;    // typed into its run: the rest shifts, not replaced
    };
    struct Group {
        size_t shownFirst = 0, shownLast = 0;   // places of the group
        size_t rawFirst = 0, width = 0;
    };

    void Rebuild();
    std::vector<Group> Groups() const;
    std::optional<Group> GroupOfRaw(size_t raw) const;
    size_t FirstTypable() const;
    size_t LastTypable() const;
    size_t TypableCount() const { return digits_ + letters_; }
    // How many characters may be typed: every place, a mask no more than
    // its field holds.
    size_t RawLimit() const { return mask_ ? std::min(TypableCount(), lengthLimit_) : TypableCount(); }
    void DeleteRaw(size_t start, size_t end);
    bool Autofill();
    void StepCaret();
    std::string TimeRaw(int hours, int minutes, int seconds, int hundredths) const;

    std::vector<Place> places_;
    std::vector<uint8_t> attributes_;
    std::string raw_;
    size_t caret_ = 0;
    size_t selStart_ = 0, selEnd_ = 0;
    size_t digits_ = 0, letters_ = 0;
    bool date_ = false;
    bool mask_ = false;
    size_t lengthLimit_ = 256;
    int order_ = kOrderMonthDayYear;
    bool fourDigitYear_ = false;
    int precision_ = kPrecisionSeconds;
    std::string am_, pm_;
    bool clock24_ = true;
    char separator_ = '/';
    char decimal_ = '.';
    bool formatOff_ = false;
    std::function<TemplateClock()> clock_;
};

}  // namespace views

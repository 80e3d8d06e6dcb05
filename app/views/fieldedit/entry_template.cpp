/*
 * Models the text of an entry field with a template: it lays out the places, takes typing,
 * deletion and pasting, and converts to and from the field's value. The factory methods fill
 * places_ with digit, letter and fixed places; raw_ holds only the characters of the typable
 * places, in order, with "_" for a gap. Each change of raw_ must be followed by Rebuild(), because
 * ShownToRaw() and RawToShown() count filled places in attributes_. Caret and selection are shown
 * positions, so edits convert them to raw positions first and back afterwards.
 */
#include "entry_template.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

#include "vlmrexpr.h"

namespace views {

namespace {

// The cast and the remainder keep the result at exactly two characters for any int, which the
// fixed positions in raw_ rely on: 7 gives "07" and 2024 gives "24".
std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u", static_cast<unsigned>(value) % 100u);
    return text;
}

std::string FourDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(value) % 10000u);
    return text;
}

// A text of blanks only becomes empty, which leaves the time template without letter places;
// anything else is cut to eight characters.
std::string WithoutLeadingBlanks(std::string text) {
    text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
    return text.substr(0, 8);
}

bool IsDigitClass(char c) {
    // The character functions need a value in the unsigned char range; a negative char passed
    // directly would be undefined behaviour.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) && !std::isalpha(u);
}

}  // namespace

TemplateClock LocalClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    TemplateClock clock;
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar numbers.
    clock.year = local.tm_year + 1900;
    clock.month = local.tm_mon + 1;
    clock.day = local.tm_mday;
    clock.hours = local.tm_hour;
    clock.minutes = local.tm_min;
    clock.seconds = local.tm_sec;
    return clock;
}

EntryTemplate EntryTemplate::ForDate(int order, char separator, bool fourDigitYear) {
    EntryTemplate t;
    t.date_ = true;
    t.order_ = order;
    t.fourDigitYear_ = fourDigitYear;
    t.separator_ = separator;
    const size_t count = fourDigitYear ? 10 : 8;
    const bool yearFirst = order == kOrderYearMonthDay && fourDigitYear;
    for (size_t i = 1; i <= count; ++i) {
        Place p;
        // Positions count from 1 here. A leading four-digit year puts the separators at 5 and 8
        // (four, two and two digits); the other layouts have them at 3 and 6, with the year's two
        // or four digits last or a two-digit year first.
        const bool sep = yearFirst ? (i == 5 || i == 8) : (i == 3 || i == 6);
        if (sep) p.fixed = separator;
        else p.digit = p.group = true;
        t.places_.push_back(p);
    }
    t.digits_ = count - 2;
    t.clock_ = &LocalClockNow;
    // Needs the finished places_: it fills raw_ with blanks, builds attributes_ and sets the
    // caret.
    t.SetValue(std::string());
    return t;
}

EntryTemplate EntryTemplate::ForTime(int precision, std::string am, std::string pm, bool clock24, char separator,
                                     char decimalSeparator) {
    EntryTemplate t;
    t.precision_ = std::clamp(precision, kPrecisionHundredths, kPrecisionHours);
    t.am_ = WithoutLeadingBlanks(std::move(am));
    t.pm_ = WithoutLeadingBlanks(std::move(pm));
    t.clock24_ = clock24;
    t.separator_ = separator;
    t.decimal_ = decimalSeparator;
    // Two digits for the hours and three places, a separator and two digits, for each further
    // part: precision 3 gives 2 + 3 * 1 = 5 places, precision 1 gives 2 + 3 * 3 = 11.
    const size_t count = t.precision_ < kPrecisionHours ? 2 + 3 * static_cast<size_t>(4 - t.precision_) : 2;
    for (size_t i = 1; i <= count; ++i) {
        Place p;
        // Every third place is fixed; the ninth, before the hundredths, takes the decimal
        // separator.
        if (i % 3 == 0) p.fixed = i == 9 ? decimalSeparator : separator;
        else p.digit = p.group = true, ++t.digits_;
        t.places_.push_back(p);
    }
    // The longer of the two texts decides the number of letter places; if both are empty, the
    // blank before them is left out too.
    const size_t letters = std::max(t.am_.size(), t.pm_.size());
    if (letters) {
        Place blank;
        blank.fixed = ' ';
        t.places_.push_back(blank);
        for (size_t i = 0; i < letters; ++i) {
            Place p;
            p.letter = true;
            t.places_.push_back(p);
        }
        t.letters_ = letters;
    }
    t.clock_ = &LocalClockNow;
    t.SetValue(std::string());
    return t;
}

EntryTemplate EntryTemplate::ForMask(const std::string& codes, size_t lengthLimit, char decimalSeparator) {
    // Codes of a compiled picture: 2 a percent sign, 6 and 7 the decimal
    // point, 8 to 11 digit places ("0" 8 and 9, "#" 10 and 11), 12 quotes,
    // 15 a letter place; above 15, or quoted, a fixed character.
    EntryTemplate t;
    t.mask_ = true;
    // A limit of 0 counts as 256.
    t.lengthLimit_ = lengthLimit ? lengthLimit : 256;
    bool quoted = false, allGrouped = true;
    for (unsigned char c : codes) {
        Place p;
        if (c == 12) {
            quoted = !quoted;
            continue;
        }
        if (quoted || c > 15) p.fixed = static_cast<char>(c);
        else if (c == 2) p.fixed = '%';
        else if (c == 6 || c == 7) p.fixed = decimalSeparator;
        else if (c >= 8 && c <= 11) {
            p.digit = true;
            // Only the unbroken run of codes 10 and 11 before the first 8 or 9 belongs to groups:
            // 10, 10, 8, 10 gives two group places and then two plain digit places. Fixed
            // characters do not end the run.
            allGrouped = allGrouped && c >= 10;
            p.group = allGrouped;
            ++t.digits_;
        } else if (c == 15) {
            p.letter = true;
            ++t.letters_;
        } else {
            continue;   // sign, grouping and exponent codes take no place
        }
        t.places_.push_back(p);
    }
    t.clock_ = &LocalClockNow;
    t.SetValue(std::string());
    return t;
}

// k runs over typable places only, so it is the raw index of place i. A "_" in raw_ counts as
// filled, as it takes up its position. Of the places past the end of raw_ the first stays open for
// the caret and the later ones get the fixed bit as well.
void EntryTemplate::Rebuild() {
    attributes_.assign(places_.size(), 0);
    size_t k = 0;
    bool firstUnfilled = true;
    for (size_t i = 0; i < places_.size(); ++i) {
        const Place& p = places_[i];
        if (!p.digit && !p.letter) {
            attributes_[i] = kPlaceFixed;
            continue;
        }
        uint8_t a = p.digit ? kPlaceDigit : kPlaceLetter;
        if (p.group) a |= kPlaceGroup;
        if (k < raw_.size()) a |= kPlaceFilled;
        else if (firstUnfilled) firstUnfilled = false;
        else a |= kPlaceFixed;
        attributes_[i] = a;
        ++k;
    }
}

std::string EntryTemplate::Shown() const {
    std::string shown;
    size_t k = 0;
    for (const Place& p : places_) {
        if (!p.digit && !p.letter) {
            shown += p.fixed;
            continue;
        }
        // A gap held in raw_ and a place past its end both show as "_".
        shown += k < raw_.size() ? raw_[k] : '_';
        ++k;
    }
    return shown;
}

size_t EntryTemplate::FirstTypable() const {
    for (size_t i = 0; i < places_.size(); ++i)
        if (places_[i].digit || places_[i].letter) return i;
    return 0;
}

size_t EntryTemplate::LastTypable() const {
    size_t last = 0;
    for (size_t i = 0; i < places_.size(); ++i)
        if (places_[i].digit || places_[i].letter) last = i;
    return last;
}

// Finds a caret position near p, looking right or left past fixed places. With four digit places
// and raw_ "12", position 4 going forward is walked back to 3, since place 3 counts as fixed, and
// the last step moves it to 2, the first unfilled place.
size_t EntryTemplate::SnapCaret(size_t p, bool forward) const {
    const size_t n = attributes_.size();
    if (n == 0) return 0;
    // Fixed characters, and unfilled places after the first unfilled one.
    auto fixed = [&](size_t i) { return i < n && (attributes_[i] & kPlaceFixed) != 0; };
    const size_t first = FirstTypable(), last = LastTypable();
    size_t at;
    if (forward) {
        at = std::min(p, last + 1);
        while (at < last + 1 && at > 0 && fixed(at) && fixed(at - 1)) ++at;
        if (at == last + 1 && at > 0 && fixed(at - 1) && (at >= n || fixed(at) || !(attributes_[at] & kPlaceFilled)))
            while (at > first && fixed(at - 1)) --at;
    } else {
        at = std::max(std::min(p, last), first);
        while (at > first && fixed(at) && fixed(at - 1)) --at;
        if (at == first)
            while (at < last && fixed(at)) ++at;
    }
    // Not past an unfilled place: the caret waits on the first of them.
    if (at > 0 && at - 1 < n && (attributes_[at - 1] & (kPlaceDigit | kPlaceFilled)) == kPlaceDigit) --at;
    return at;
}

// Fixed characters and unfilled places add nothing, so positions on both sides of a separator give
// the same raw index: in a template with a separator at place 2, shown 2 and 3 both give raw 2.
size_t EntryTemplate::ShownToRaw(size_t shown) const {
    size_t raw = 0;
    for (size_t i = 0; i < std::min(shown, attributes_.size()); ++i)
        if (attributes_[i] & kPlaceFilled) ++raw;
    return raw;
}

// Gives the position just after the raw-th filled place. With a separator at place 2, raw 2 ends
// at 2 and moves on to 3. A raw index above the number of filled places gives the end of the
// template.
size_t EntryTemplate::RawToShown(size_t raw) const {
    if (raw == 0) return FirstTypable();
    size_t lastTypable = 0;
    for (size_t i = 0; i < places_.size(); ++i)
        if (places_[i].digit || places_[i].letter) lastTypable = i;
    size_t count = 0;
    size_t at = attributes_.size();
    for (size_t i = 0; i < attributes_.size(); ++i) {
        if (attributes_[i] & kPlaceFilled) ++count;
        if (count == raw) {
            at = i + 1;
            break;
        }
    }
    // Over the fixed places that follow, but not past the last typable one.
    while (at <= lastTypable && at < attributes_.size() && attributes_[at] == kPlaceFixed) ++at;
    return at;
}

std::vector<EntryTemplate::Group> EntryTemplate::Groups() const {
    std::vector<Group> groups;
    size_t k = 0;
    for (size_t i = 0; i < places_.size(); ++i) {
        if (places_[i].group) {
            // A group breaks where shown places are not adjacent. Eight date places with
            // separators at 2 and 5 give shown 0-1, 3-4 and 6-7, starting at raw 0, 2 and 4.
            if (groups.empty() || groups.back().shownLast + 1 != i) groups.push_back(Group{i, i, k, 0});
            groups.back().shownLast = i;
            ++groups.back().width;
        }
        if (places_[i].digit || places_[i].letter) ++k;
    }
    return groups;
}

std::optional<EntryTemplate::Group> EntryTemplate::GroupOfRaw(size_t raw) const {
    for (const Group& g : Groups())
        if (raw >= g.rawFirst && raw < g.rawFirst + g.width) return g;
    return std::nullopt;
}

void EntryTemplate::Select(size_t start, size_t end) {
    selStart_ = std::min(start, end);
    selEnd_ = std::max(start, end);
    // The caret stays at the end that was passed last, even when it lies before start.
    caret_ = end;
}

std::string EntryTemplate::TimeRaw(int hours, int minutes, int seconds, int hundredths) const {
    std::string ampm = hours >= 12 ? pm_ : am_;
    if (clock24_) ampm = pm_;
    // On the 12-hour clock 0 and 12 become 12, and 13 becomes 1; the letters were chosen before,
    // while the hour was still the full one.
    if (!clock24_) hours = hours % 12 == 0 ? 12 : hours % 12;
    std::string raw = TwoDigits(hours);
    if (precision_ <= kPrecisionMinutes) raw += TwoDigits(minutes);
    if (precision_ <= kPrecisionSeconds) raw += TwoDigits(seconds);
    if (precision_ <= kPrecisionHundredths) raw += TwoDigits(hundredths);
    return letters_ ? raw + ampm.substr(0, letters_) : raw;
}

void EntryTemplate::SetValue(const std::string& value) {
    // The blanks stay in place when a date or time is empty or cannot be read, so the template
    // then shows empty.
    raw_.assign(TypableCount(), '_');
    int error = 1;
    if (mask_) {
        // What the field holds, as far as the places and the field take it.
        raw_ = value;
        // A mask keeps no gaps: "_" is dropped and the rest closes up before the cut to
        // RawLimit().
        raw_.erase(std::remove(raw_.begin(), raw_.end(), '_'), raw_.end());
        raw_.resize(std::min(raw_.size(), RawLimit()));
    } else if (!value.empty() && date_) {
        const uint32_t day = atodate(value.c_str(), &error);
        int year = 0, month = 0, dayOfMonth = 0;
        if (!error && convDate(day, &year, &month, &dayOfMonth) >= 0 && month > 0) {
            const std::string y = fourDigitYear_ ? FourDigits(year) : TwoDigits(year % 100);
            if (order_ == kOrderMonthDayYear) raw_ = TwoDigits(month) + TwoDigits(dayOfMonth) + y;
            else if (order_ == kOrderDayMonthYear) raw_ = TwoDigits(dayOfMonth) + TwoDigits(month) + y;
            else raw_ = y + TwoDigits(month) + TwoDigits(dayOfMonth);
        }
    } else if (!value.empty()) {
        const uint32_t time = atotime(value.c_str(), &error);
        int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
        if (!error && convTime(time, &hours, &minutes, &seconds, &hundredths) >= 0)
            raw_ = TimeRaw(hours, minutes, seconds, hundredths);
    }
    Rebuild();
    caret_ = FirstTypable();
    selStart_ = selEnd_ = caret_;
}

std::string EntryTemplate::Value() const {
    // Letters alone do not make a value: a time with only its am or pm text filled counts as
    // empty.
    if (std::none_of(raw_.begin(), raw_.end(), [](char c) { return IsDigitClass(c); })) return std::string();
    if (mask_) {
        std::string out = raw_;
        out.erase(std::remove(out.begin(), out.end(), '_'), out.end());
        return out;
    }
    // Where a separator goes: after the first group, then after every two
    // digits while digit places remain; a year after the day and month
    // takes no separator inside it.
    std::vector<size_t> cuts;
    if (date_) {
        if (order_ == kOrderYearMonthDay && fourDigitYear_) cuts = {4, 6};
        else cuts = {2, 4};
    } else {
        // With eight digits the cuts are 2, 4 and 6, and the one at 6 takes the decimal separator.
        for (size_t at = 2; at < digits_; at += 2) cuts.push_back(at);
    }
    const size_t digitPart = std::min(raw_.size(), digits_);
    std::string out;
    for (size_t i = 0; i < digitPart; ++i) {
        if (std::find(cuts.begin(), cuts.end(), i) != cuts.end())
            out += !date_ && i == 6 ? decimal_ : separator_;
        out += raw_[i];
    }
    out += raw_.substr(digitPart);
    // Gaps go only after the separators are in, as the cuts are raw positions. Raw "1030____"
    // becomes "10:30:__.__", then "10:30:." and, with the trailing separators taken off, "10:30".
    out.erase(std::remove(out.begin(), out.end(), '_'), out.end());
    while (!out.empty() && (out.back() == separator_ || (!date_ && out.back() == decimal_))) out.pop_back();
    return out;
}

// Removes raw characters from start up to, but not including, end. Digit groups keep their width,
// with "_" filling up, while other places close the gap.
void EntryTemplate::DeleteRaw(size_t start, size_t end) {
    end = std::min(end, raw_.size());
    if (start < end) {
        // The first selected place outside a digit group cuts the rest out.
        for (size_t q = start; q < end; ++q)
            if (!GroupOfRaw(q)) {
                raw_.erase(q, end - q);
                end = q;
                break;
            }
        // Group places pull the rest of their group left and leave "_" at
        // its end; from the last one back so earlier places stay put.
        for (size_t q = end; q-- > start;) {
            // The lookup cannot come back empty: the loop above ended the range at the first place
            // outside a group.
            const Group g = *GroupOfRaw(q);
            const size_t groupEnd = std::min(g.rawFirst + g.width, raw_.size());
            raw_.erase(q, 1);
            // Raw "123124" without its first character becomes "23124" and, with "_" put at the
            // end of the first group, "2_3124"; the later groups stay where they are.
            raw_.insert(groupEnd - 1, 1, '_');
        }
    }
    // Date and time digits are read by position, so raw_ must never hold fewer than digits_ of
    // them.
    if (!mask_ && raw_.size() < digits_) raw_.append(digits_ - raw_.size(), '_');
    Rebuild();
}

void EntryTemplate::Backspace() {
    size_t start = ShownToRaw(selStart_), end = ShownToRaw(selEnd_);
    if (start == end) {
        if (start == 0) return;
        // Nothing selected: takes the raw character before the caret, which right after a
        // separator is the digit on its other side.
        start = end - 1;
    }
    DeleteRaw(start, end);
    caret_ = RawToShown(start);
    selStart_ = selEnd_ = caret_;
}

void EntryTemplate::Delete() {
    size_t start = ShownToRaw(selStart_), end = ShownToRaw(selEnd_);
    if (start == end) end = start + 1;
    if (start >= raw_.size()) return;
    DeleteRaw(start, end);
    // Converted only after DeleteRaw() has rebuilt attributes_, which RawToShown() reads.
    caret_ = RawToShown(start);
    selStart_ = selEnd_ = caret_;
}

// Completes the group at the caret and moves on to the next. An empty group takes its part of the
// current date or time; one with any character in it is left as it is. Returns false when the
// caret touches no group.
bool EntryTemplate::Autofill() {
    const std::vector<Group> groups = Groups();
    size_t number = 0;
    const Group* group = nullptr;
    // The position right after a group still belongs to it, so a separator typed there finishes
    // the group just entered.
    for (size_t i = 0; i < groups.size() && !group; ++i)
        if (caret_ >= groups[i].shownFirst && caret_ <= groups[i].shownLast + 1) group = &groups[i], number = i + 1;
    if (!group) return false;
    if (group->rawFirst >= digits_) {
        if (caret_ < places_.size() && places_[caret_].letter) {
            ++caret_;
            return true;
        }
        return false;
    }
    bool empty = true;
    for (size_t q = group->rawFirst; q < group->rawFirst + group->width; ++q)
        if (q < raw_.size() && raw_[q] != '_') empty = false;
    if (empty) {
        if (formatOff_) return true;
        const TemplateClock now = clock_ ? clock_() : LocalClockNow();
        std::string text;
        if (date_) {
            static const int kComponent[3][3] = {{1, 2, 0}, {2, 1, 0}, {0, 1, 2}};   // 0 year, 1 month, 2 day
            // The row is the date order and the column the group: in order 0 the second group
            // gives 2, the day.
            const int component = kComponent[std::clamp(order_, 0, 2)][number - 1];
            if (component == 0) text = group->width == 4 ? FourDigits(now.year) : TwoDigits(now.year % 100);
            else text = TwoDigits(component == 1 ? now.month : now.day);
        } else {
            // At 15 hours on the 12-hour clock the first group gets "03", and the letters below
            // are set from the unconverted hour. A fourth group gets "00".
            const int hours = number == 1 && !clock24_ ? (now.hours % 12 == 0 ? 12 : now.hours % 12) : now.hours;
            text = TwoDigits(number == 1 ? hours : number == 2 ? now.minutes : number == 3 ? now.seconds : 0);
            if (number == 1 && !clock24_ && letters_) {
                // The digits must be full length first, so that the letters start at raw index
                // digits_.
                if (raw_.size() < digits_) raw_.append(digits_ - raw_.size(), '_');
                raw_ = raw_.substr(0, digits_) + (now.hours < 12 ? am_ : pm_).substr(0, letters_);
            }
        }
        if (raw_.size() < group->rawFirst + group->width) raw_.resize(group->rawFirst + group->width, '_');
        raw_.replace(group->rawFirst, group->width, text.substr(0, group->width));
        Rebuild();
    }
    caret_ = RawToShown(group->rawFirst + group->width);
    selStart_ = selEnd_ = caret_;
    return true;
}

// Moves past the place at the caret and over any with the fixed bit; if no open place follows, it
// advances by one at most, up to the end of the template.
void EntryTemplate::StepCaret() {
    const size_t n = attributes_.size();
    size_t at = caret_ + 1;
    while (at < n && (attributes_[at] & kPlaceFixed)) ++at;
    caret_ = at >= n ? std::min(caret_ + 1, n) : at;
    selStart_ = selEnd_ = caret_;
}

bool EntryTemplate::Type(char c) {
    if (selStart_ != selEnd_) {
        // Both ends are converted before DeleteRaw() changes what they are counted from. The
        // selection is gone even if the character is refused below.
        const size_t start = ShownToRaw(selStart_);
        DeleteRaw(start, ShownToRaw(selEnd_));
        caret_ = RawToShown(start);
    } else {
        caret_ = selEnd_;
    }
    selStart_ = selEnd_ = caret_;
    // The class of the character: accepted (0x1), the text full (0x8), a
    // separator or blank that fills a group (0x10).
    size_t next = caret_;
    while (next < places_.size() && !places_[next].digit && !places_[next].letter) ++next;
    // In a time template the next typable place decides: before a letter place any character is
    // taken, not just digits.
    const bool atLetter = !mask_ && next < places_.size() && places_[next].letter;
    unsigned cls = 0;
    if (IsDigitClass(c)) {
        cls = raw_.size() >= digits_ ? 0xB : 0x3;
        if (raw_.size() >= RawLimit()) cls |= 0x8;
    }
    if (atLetter) cls |= 0x9;
    if (!mask_ && (c == separator_ || c == ' ')) cls |= 0x10;
    // A separator or blank is not entered itself; in a date or time it asks Autofill() to finish
    // the group.
    if (!(cls & 0x1)) return (cls & 0x10) ? Autofill() : false;

    const bool full = (cls & 0x8) != 0;
    const size_t r = ShownToRaw(caret_);
    if (r < raw_.size()) {
        if (const std::optional<Group> g = GroupOfRaw(r)) {
            // Into the group: its characters after the caret shift right
            // over the group's first unfilled place.
            const size_t groupEnd = std::min(g->rawFirst + g->width, raw_.size());
            // In a group holding "2_", typing 1 before the 2 removes the gap and gives "12". In a
            // full group the typed character replaces the one at the caret, so the width stays the
            // same.
            const size_t hole = raw_.find('_', r);
            if (hole != std::string::npos && hole < groupEnd) {
                raw_.erase(hole, 1);
                raw_.insert(r, 1, c);
            } else {
                raw_[r] = c;
            }
        } else {
            // When the text is full the old character makes way, so typing overwrites; otherwise
            // the rest moves right.
            if (full) raw_.erase(r, 1);
            raw_.insert(r, 1, c);
        }
    } else if (!full && raw_.size() < RawLimit()) {
        raw_.push_back(c);
    } else {
        return false;
    }
    Rebuild();
    // Goes back to the place of the character just entered, using the rebuilt attributes_;
    // StepCaret() then moves beyond it and any separator.
    caret_ = RawToShown(r);
    StepCaret();
    return true;
}

bool EntryTemplate::Paste(const std::string& text) {
    if (mask_) {
        // Typed one by one; what the mask refuses is dropped.
        bool taken = false;
        // Type() stands first so that it runs for every character, even after one was taken.
        for (char c : text) taken = Type(c) || taken;
        return taken;
    }
    int error = 1;
    if (date_) atodate(text.c_str(), &error);
    else atotime(text.c_str(), &error);
    // The text is tried before SetValue(), which would blank the template if it could not be read.
    // A date or time replaces the whole value, whatever is selected.
    if (error || text.empty()) return false;
    SetValue(text);
    return true;
}

}  // namespace views

// Typed cells of host results, and the host's time stamps.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace lqkld {

// Define rejects 0, 18 and codes above 21. It also takes 15 to 17 and 19 to 21, which have no name
// here.
enum HostColumnTypeCode : uint32_t {
    kCellUndefined = 0, kCellChar = 1, kCellDate = 2, kCellDecimal = 3, kCellFloat8 = 4, kCellGraphic = 5,
    kCellInteger = 6, kCellLongVarchar = 7, kCellLongVargraphic = 8, kCellFloat4 = 9, kCellSmallint = 10,
    kCellTime = 11, kCellTimestamp = 12, kCellVarchar = 13, kCellVargraphic = 14, kCellInvalid = 18,
};

struct LqkldCellDefinition {
    std::string name;
    uint32_t type = 0;
    uint32_t nullIndicator = 0;  // 0 may be null, 1 or 2 never null
    uint16_t length = 0;         // the precision of a decimal column
    uint16_t scale = 0;
};

// Holds the cell as text, with a parsed number beside it for some types. There is no public
// setter, so type, length and text are settled together at construction.
class LqkldCellValue {
public:
    // A null cell, or one with the type's default for a never-null column.
    explicit LqkldCellValue(const LqkldCellDefinition& definition);
    LqkldCellValue(const LqkldCellDefinition& definition, const std::string& text);

    uint32_t Type() const { return type_; }
    uint16_t Length() const { return length_; }
    // Meaningful only for decimal cells, where length_ carries the scale in its high byte and the
    // precision in its low byte.
    uint8_t Precision() const { return static_cast<uint8_t>(length_ & 0xFF); }
    uint8_t Scale() const { return static_cast<uint8_t>(length_ >> 8); }
    bool IsNull() const { return null_; }
    const std::string& Text() const { return text_; }
    double Number() const;

private:
    void Define(const LqkldCellDefinition& definition);
    void SetText(const std::string& text);
    void SetDecimal(const std::string& text);

    uint32_t type_ = 0;
    uint16_t length_ = 0;
    bool null_ = true;
    std::string text_;
    // Set only for types 4 and 9; a decimal is parsed from text_ on demand.
    double real_ = 0;
    int32_t integer_ = 0;
};

using LqkldRow = std::vector<LqkldCellValue>;

class LqkldTimeStamp {
public:
    LqkldTimeStamp() = default;
    explicit LqkldTimeStamp(const std::string& text);  // 0, 10 or 26 characters
    static LqkldTimeStamp Now();

    std::string DateText() const { return hasDate_ ? text_.substr(0, 10) : ""; }
    // Hours and minutes only, such as 14.30.
    std::string TimeText() const { return hasTime_ ? text_.substr(11, 5) : ""; }
    // A stamp with only a date gives its ten characters, not 26.
    std::string FullText() const { return hasDate_ ? text_ : "0000-00-00-00.00.00.000000"; }
    std::tm Calendar() const { return hasDate_ ? calendar_ : std::tm{}; }
    bool HasDate() const { return hasDate_; }
    bool HasTime() const { return hasTime_; }

private:
    std::tm calendar_{};
    std::string text_;
    // hasTime_ implies hasDate_: the text constructor sets the date first, and Now() sets both.
    bool hasDate_ = false, hasTime_ = false;
};

}  // namespace lqkld

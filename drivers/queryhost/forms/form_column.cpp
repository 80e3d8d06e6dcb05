/*
 * Turns a fixed-width row of a form's column table into a FormColumn, or builds one from values
 * already split. Keywords for type and alignment become codes, and alignment codes can be turned
 * back into keywords. The usage text decides whether a column is a break, a group or an aggregate.
 * Both constructors end by computing the sort key from usage and sequence, so code that changes
 * either later must call ComputeSortKey again.
 */
#include "form_column.h"

#include <cctype>

namespace kldform {

// The match is exact and in capitals, so callers trim the keyword first. A blank or unlisted
// keyword gives kFormUnknown, unlike the word UNKNOWN itself.
int FormDataTypeOf(const FormString& keyword) {
    const std::string& k = keyword.Text();
    if (k == "NUMERIC") return kFormNumeric;
    if (k == "CHAR" || k == "UNKNOWN") return kFormChar;  // an unknown type reads as character
    if (k == "GRAPHIC") return kFormGraphic;
    if (k == "DATE") return kFormDate;
    if (k == "TIME") return kFormTime;
    if (k == "TIMEST") return kFormTimestamp;
    return kFormUnknown;
}

// Anything unlisted, blank included, becomes the default alignment.
int FormAlignmentOf(const FormString& keyword) {
    const std::string& k = keyword.Text();
    if (k == "LEFT") return kAlignLeft;
    if (k == "RIGHT") return kAlignRight;
    if (k == "CENTER") return kAlignCenter;
    if (k == "APPEND") return kAlignAppend;
    return kAlignDefault;
}

const char* FormAlignmentKeyword(int code) {
    switch (code) {
    case kAlignLeft: return "LEFT";
    case kAlignRight: return "RIGHT";
    case kAlignCenter: return "CENTER";
    case kAlignAppend: return "APPEND";
    default: return "DEFAULT";
    }
}

// Skips blanks, takes one optional sign and reads digits up to the first other character: "  -12x"
// gives -12, and a blank field gives 0. The constructor's fields are at most six characters wide,
// too short to overflow.
long FormFieldNumber(const FormString& line, size_t position, size_t width) {
    const std::string field = line.Substring(position, width).Text();
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    long value = 0;
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) value = value * 10 + (field[i] - '0');
    return negative ? -value : value;
}

// Fields are separated by one character: the type takes positions 3 to 9, the heading 11 to 50,
// the usage 52 to 58. Positions count from 1, so the definition at 108 is index 107 of the plain
// text.
FormColumn::FormColumn(int columnNumber, const FormString& row) : number(columnNumber) {
    dataType = FormDataTypeOf(FormTrimmed(row.Substring(3, 7)));
    heading = FormTrimmed(row.Substring(11, 40));
    // An underscore in the row stands for a blank in the heading: "DEPT_NAME" becomes "DEPT NAME".
    // The other constructor takes its heading unchanged.
    heading.ReplaceCharacter('_', ' ');
    usage = FormTrimmed(row.Substring(52, 7));
    indent = static_cast<int>(FormFieldNumber(row, 60, 6));
    width = static_cast<int>(FormFieldNumber(row, 67, 5));
    editCode = row.Substring(73, 5);
    // Only trailing blanks go; leading ones stay part of the code.
    editCode.TrimRight();
    sequence = static_cast<int>(FormFieldNumber(row, 79, 3));
    headingAlign = FormAlignmentOf(FormTrimmed(row.Substring(83, 8)));
    dataAlign = FormAlignmentOf(FormTrimmed(row.Substring(92, 8)));
    FormString yes = row.Substring(101, 6);
    flag = yes.TrimRight().Text() == "YES" ? 1 : 0;
    // The definition is taken as it stands, as far as the row goes.
    definition = row.Length() >= 108 ? FormString(row.Text().substr(107, 50)) : FormString();
    ComputeSortKey();
}

FormColumn::FormColumn(int columnNumber, const FormString& columnHeading, int type, const FormString& columnUsage,
                       int columnIndent, int columnWidth, const FormString& code, int columnSequence,
                       const FormString& headingAlignment, const FormString& dataAlignment, int columnFlag)
    : number(columnNumber), heading(columnHeading), dataType(type), usage(columnUsage), indent(columnIndent),
      width(columnWidth), editCode(code), sequence(columnSequence),
      headingAlign(FormAlignmentOf(FormTrimmed(headingAlignment))),
      dataAlign(FormAlignmentOf(FormTrimmed(dataAlignment))), flag(columnFlag) {
    ComputeSortKey();
}

const char* FormColumn::HeadingAlignText() const {
    return headingAlign == kAlignDefault ? "RIGHT" : FormAlignmentKeyword(headingAlign);
}

const char* FormColumn::DataAlignText() const {
    if (dataAlign != kAlignDefault) return FormAlignmentKeyword(dataAlign);
    return dataType == kFormChar ? "RIGHT" : "LEFT";
}

bool FormColumn::IsBreak() const { return usage.Text().compare(0, 5, "BREAK") == 0; }

// Takes the first digit only: "BREAK2" gives 2, and a plain "BREAK" gives 0, the same as a column
// that is no break.
int FormColumn::BreakLevel() const {
    if (!IsBreak()) return 0;
    for (const char c : usage.Text())
        if (std::isdigit(static_cast<unsigned char>(c))) return c - '0';
    return 0;
}

// Decided by exclusion: a usage that is not blank and none of the named words counts as an
// aggregate, for example "SUM".
bool FormColumn::IsAggregate() const {
    const std::string& u = usage.Text();
    return !u.empty() && u != "OMIT" && !IsBreak() && u != "GROUP" && u != "ACROSS";
}

// Orders breaks first, then groups, then plain columns, then aggregates. BREAK2 gives 1002, GROUP
// with sequence 3 gives 2003, a blank usage with sequence 1 gives 3001 and SUM with sequence 2
// gives 5002. Breaks ignore the sequence; sequences from 0 to 999 keep the ranges apart.
void FormColumn::ComputeSortKey() {
    if (IsBreak()) sortKey = 1000 + BreakLevel();
    else if (usage.Text() == "GROUP") sortKey = 2000 + sequence;
    else if (IsAggregate()) sortKey = 5000 + sequence;
    else sortKey = 3000 + sequence;
}

}  // namespace kldform

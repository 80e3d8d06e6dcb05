// The in-memory model of one host report form: what the form reader fills
// from the exported-form file and what the conversion reads and amends.
#pragma once

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "form_column.h"
#include "form_string.h"

namespace kldform {

// Text positions of a form's text lines.
enum FormTextPosition : int { kTextLeft = 1001, kTextRight = 1002, kTextCenter = 1003, kTextAppend = 1004 };

struct FormTextLine {
    int position = 0;
    FormString text;
    int lineNumber = 0;
    // 2 right, 1 centre, 0 left.
    int TextAlignment() const;
};

struct FormTextBlock {
    std::vector<std::unique_ptr<FormTextLine>> lines;
    int linesBefore = 0, linesAfter = 0, flag = 0;
    // The largest line number among the lines with text; 0 when none.
    int HighestUsedLine() const;
    void SortByLineNumber();
};

struct FormCalc {
    FormCalc() = default;
    explicit FormCalc(const FormString& row);  // a row of table 1180
    int id = 0;
    int width = 0;
    FormString editCode;
    int flag = 0;
    FormString expression;
};

struct FormBreak {
    int level = 0;
    FormTextBlock heading, footing;
    int number3202 = 0;
    int flag3102 = 0;
    // A break the conversion adds for a break column without one.
    static std::unique_ptr<FormBreak> Default(int level);
};

struct FormDetail {
    int number = 0;
    FormTextBlock heading, body;
    int number2902 = 0;
    int flag2791 = 0, flag2906 = 0, flag2907 = 0, flag2805 = 0;
};

// A calculation referred to in text as "&CALC" + its id.
struct FormCalcField {
    int id = 0;
    int kind = 2;  // 1 numeric, 2 other
    int width = 0;
    FormString editCode;
    FormString fieldName;
    static int KindOfEditCode(const FormString& editCode);
};

// The report construction's object; the form owns and destroys it.
class FormReportObject {
public:
    virtual ~FormReportObject() = default;
};

class AKcfForm {
public:
    AKcfForm() = default;
    AKcfForm(const AKcfForm&) = delete;
    AKcfForm& operator=(const AKcfForm&) = delete;

    // Reads the file; an unreadable file gives an empty form. Always ends.
    void Load(const std::string& path);
    // Reads a stream to its end (the parse loop of Load).
    void Load(std::istream& in);

    FormTextBlock pageHeading, pageFooting, finalText;
    int finalSummaryLine = 0;
    int option1501 = 0, option1511 = 0, option1513 = 0, option1515 = 0;
    int flag1502 = 0, flag1503 = 0, flag1505 = 0, flag1506 = 0, flag1507 = 0, flag1508 = 0, flag1509 = 0,
        flag1510 = 0, flag1512 = 0;
    int usageInGroupHeadings = 0;
    int orderByUsage = 0;
    std::vector<std::unique_ptr<FormColumn>> columns;
    std::vector<std::unique_ptr<FormCalc>> calcs;
    std::vector<std::unique_ptr<FormCalcField>> calcFields;
    std::map<int, std::unique_ptr<FormBreak>> breaks;
    std::vector<std::unique_ptr<FormDetail>> details;
    std::vector<FormColumn*> reportFields;  // not owned
    FormBreak* currentBreak = nullptr;
    FormDetail* currentDetail = nullptr;
    FormString headerText;
    FormString path;
    int loaded = 0;
    std::unique_ptr<FormReportObject> report;

    FormColumn* ColumnNumbered(long number) const;
    const FormCalc* CalcWithId(long id) const;
    FormBreak* BreakAt(int level) const;

    // Value and table ids.
    static constexpr int kColumnTable = 1110, kCalcTable = 1180;

private:
    class LineReader;
    void ReadTable(LineReader& reader, const FormString& record);
    void ReadValue(const FormString& record);
    void ReadTextRows(LineReader& reader, FormTextBlock& block, long rows);
};

// A value line's text (the length field bounded by the line), trimmed.
FormString FormValueText(const FormString& record);
// "YES" after trimming gives 1.
int FormFlagOf(const FormString& text);

}  // namespace kldform

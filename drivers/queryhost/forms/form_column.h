// A report column of a host form: one row of the form file's column table
// (table 1110), read from its fixed columns.
#pragma once

#include "form_string.h"

namespace kldform {

// Data types of a form column.
enum FormDataType : int { kFormUnknown = 0, kFormNumeric = 1, kFormChar = 2, kFormGraphic = 3, kFormDate = 4,
                          kFormTime = 5, kFormTimestamp = 6 };

// Alignment codes.
enum FormAlignment : int { kAlignDefault = 1000, kAlignLeft = 1001, kAlignRight = 1002, kAlignCenter = 1003,
                           kAlignAppend = 1004 };

int FormDataTypeOf(const FormString& keyword);
int FormAlignmentOf(const FormString& keyword);
const char* FormAlignmentKeyword(int code);
// A number from exactly the given columns: leading blanks and a sign, then
// digits up to the first other character; 0 when there is none.
long FormFieldNumber(const FormString& line, size_t position, size_t width);

struct FormColumn {
    FormColumn() = default;
    // Makes the column numbered `number` from its row of table 1110.
    FormColumn(int number, const FormString& row);
    // Makes a column from values; the alignments are keywords.
    FormColumn(int number, const FormString& heading, int dataType, const FormString& usage, int indent, int width,
               const FormString& editCode, int sequence, const FormString& headingAlign,
               const FormString& dataAlign, int flag);

    int number = 0;
    FormString heading;
    int dataType = kFormUnknown;
    FormString usage;
    int indent = 0;
    int width = 0;
    FormString editCode;
    int sequence = 0;
    int headingAlign = kAlignDefault, dataAlign = kAlignDefault;
    int flag = 0;
    FormString definition;
    int fieldId = 0;
    int groupIndex = 0;
    int sortKey = 0;

    bool IsBreak() const;
    int BreakLevel() const;
    bool IsAggregate() const;
    void ComputeSortKey();
    // The alignment keywords, "DEFAULT" given as the side the host prints.
    const char* HeadingAlignText() const;
    const char* DataAlignText() const;
};

}  // namespace kldform

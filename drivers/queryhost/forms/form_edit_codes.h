// Host edit codes ("D2", "TDY-", "TTS.") as the pictures and time styles of
// the display formats that come closest to them.
#pragma once

#include <string>

#include "form_column.h"

namespace kldform {

struct FormNumberSeparators {
    std::string decimal = ".", thousands = ",";
};

struct EditCodeFormat {
    enum Kind { kNone, kNumber, kDate, kTime };
    Kind kind = kNone;
    std::string picture;  // numbers and dates: the template's argument
    // Times: the time template's arguments.
    int timeStyle = 0, clock24 = 0;
    std::string first, second, separator;
};

// What the column's edit code asks for; kNone for types without a format.
EditCodeFormat EditCodeFormatOf(const FormColumn& column, const FormNumberSeparators& locale);

}  // namespace kldform

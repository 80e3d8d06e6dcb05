#include "strip_down_form.h"

#include <string>

namespace kldform {

AKcfStripDownForm::AKcfStripDownForm(std::istream& in) {
    FormString line;
    while (ReadLine(in, line)) {
        if (line.Empty() || line.At(1) != 'T') continue;
        try {
            ReadTable(in, line);
        } catch (...) {
            // "Exception caught in AKcfStripDownForm::readTable": the rest of the file is still read.
        }
    }
}

// One line of at most 7,289 characters; the rest of a longer line is
// skipped so that it cannot pass for a record of its own.
bool AKcfStripDownForm::ReadLine(std::istream& in, FormString& line) {
    std::string text;
    if (!std::getline(in, text)) return false;
    if (text.size() > kLineBuffer - 1) text.resize(kLineBuffer - 1);
    line = FormString(std::move(text));
    return true;
}

void AKcfStripDownForm::ReadTable(std::istream& in, const FormString& record) {
    const long table = FormFieldNumber(record, 3, 4);
    const long rows = FormFieldNumber(record, 8, 3);
    if (table != kColumnTable) return;  // its rows are skipped line by line
    for (long i = 1; i <= rows; ++i) {
        FormString row;
        // Past the end of the file a row reads as an empty line.
        if (!ReadLine(in, row)) row = FormString();
        columns_.emplace_back(static_cast<int>(i), row);
    }
}

}  // namespace kldform

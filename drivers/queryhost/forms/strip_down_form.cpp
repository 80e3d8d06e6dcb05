#include "strip_down_form.h"

namespace kldform {

AKcfStripDownForm::AKcfStripDownForm(std::istream& in) {
    // The same line reader as the full form: a last line without a line
    // feed is not a record.
    FormLineReader reader(in);
    FormString line;
    while (reader.Next(line)) {
        if (line.Empty() || line.At(1) != 'T') continue;
        try {
            ReadTable(reader, line);
        } catch (...) {
            // "Exception caught in AKcfStripDownForm::readTable": the rest of the file is still read.
        }
    }
}

void AKcfStripDownForm::ReadTable(FormLineReader& reader, const FormString& record) {
    const long table = FormFieldNumber(record, 3, 4);
    const long rows = FormFieldNumber(record, 8, 3);
    if (table != kColumnTable) return;  // its rows are skipped line by line
    for (long i = 1; i <= rows; ++i) {
        FormString row;
        reader.Next(row);  // past the end of the file a row reads as an empty line
        columns_.emplace_back(static_cast<int>(i), row);
    }
}

}  // namespace kldform

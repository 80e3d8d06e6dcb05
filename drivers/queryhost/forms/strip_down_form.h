// The driver's reduced reader of a host report form: only the column
// table (table 1110) is read, so that a form's columns can be described as
// fields without building the whole form.
#pragma once

#include <istream>
#include <vector>

#include "form_column.h"
#include "form_line_reader.h"

namespace kldform {

class AKcfStripDownForm {
public:
    // Reads the whole stream.
    explicit AKcfStripDownForm(std::istream& in);

    const std::vector<FormColumn>& Columns() const { return columns_; }
    size_t Count() const { return columns_.size(); }

    static constexpr size_t kLineBuffer = FormLineReader::kLineBuffer;
    static constexpr int kColumnTable = 1110;

private:
    void ReadTable(FormLineReader& reader, const FormString& record);

    std::vector<FormColumn> columns_;
};

}  // namespace kldform

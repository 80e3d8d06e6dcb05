// The driver's reduced reader of a host report form: only the column
// table (table 1110) is read, so that a form's columns can be described as
// fields without building the whole form.
#pragma once

#include <istream>
#include <vector>

#include "form_column.h"

namespace kldform {

class AKcfStripDownForm {
public:
    // Reads the whole stream.
    explicit AKcfStripDownForm(std::istream& in);

    const std::vector<FormColumn>& Columns() const { return columns_; }
    size_t Count() const { return columns_.size(); }

    static constexpr size_t kLineBuffer = 7290;  // a line holds at most 7,289 characters
    static constexpr int kColumnTable = 1110;

private:
    bool ReadLine(std::istream& in, FormString& line);
    void ReadTable(std::istream& in, const FormString& record);

    std::vector<FormColumn> columns_;
};

}  // namespace kldform

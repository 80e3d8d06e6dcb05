// The host report form over PEOPLE.DBF that the import tests use: every
// column, a break on CITY and AGE summed, titled "People by city".
#pragma once

#include <fstream>
#include <string>

#include "form_samples.h"

namespace kldform_samples {

inline ColumnSample Column(const char* type, const char* heading, int sequence, int width, const char* usage) {
    ColumnSample c;
    c.type = type;
    c.heading = heading;
    c.sequence = sequence;
    c.width = width;
    c.usage = usage;
    return c;
}

// Writes the form into `folder`; its path.
inline std::string WriteReportForm(const std::string& folder) {
    const std::string form = folder + "/people.kld";
    std::ofstream out(form);
    out << TableLine(1110, 4, 11) << "\n";
    for (const ColumnSample& c : {Column("NUMERIC", "ID", 1, 4, ""), Column("CHAR", "NAME", 2, 20, ""),
                                  Column("CHAR", "CITY", 3, 15, "BREAK1"), Column("NUMERIC", "AGE", 4, 3, "SUM")})
        out << ColumnRow(c) << "\n";
    for (const std::string& line : {ValueLine(1502, "YES"), ValueLine(1402, "1"), TableLine(1210, 1),
                                    TextRow(1, "CENTER", "People by city")})
        out << line << "\n";
    return form;
}

}  // namespace kldform_samples

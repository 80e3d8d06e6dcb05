// Lines of host form files written from the file's column layout, for the
// tests of the form reader, the query-host driver and the host's catalogue.
#pragma once

#include <cstdio>
#include <string>

namespace kldform_samples {

// "T" line: table id, row count, column count.
inline std::string TableLine(int table, int rows, int columns = 3) {
    char line[32];
    std::snprintf(line, sizeof line, "T %04d %03d %03d", table, rows, columns);
    return line;
}

// "V" line; a length of -1 takes the text's own.
inline std::string ValueLine(int id, const std::string& text, int length = -1) {
    char head[32];
    std::snprintf(head, sizeof head, "V %04d %03d ", id, length < 0 ? static_cast<int>(text.size()) : length);
    return head + text;
}

struct ColumnSample {
    const char* type = "CHAR";
    const char* heading = "";
    const char* usage = "";
    int indent = 0;
    int width = 10;
    const char* editCode = "";
    int sequence = 1;
    const char* headingAlign = "DEFAULT";
    const char* dataAlign = "DEFAULT";
    const char* flag = "";
    const char* definition = "";
};

// A row of the column table (1110).
inline std::string ColumnRow(const ColumnSample& c) {
    char row[256];
    std::snprintf(row, sizeof row, "R %-7s %-40s %-7s %6d %5d %-5s %3d %-8s %-8s %-6s %s", c.type, c.heading, c.usage,
                  c.indent, c.width, c.editCode, c.sequence, c.headingAlign, c.dataAlign, c.flag, c.definition);
    return row;
}

// A row of the calculation table (1180).
inline std::string CalcRow(int id, int width, const char* editCode, const char* flag, const char* expression) {
    char row[160];
    std::snprintf(row, sizeof row, "R %03d %5d %-5s %-6s %s", id, width, editCode, flag, expression);
    return row;
}

// A text row: line number, position keyword or number, text.
inline std::string TextRow(int lineNumber, const char* position, const std::string& text) {
    char head[32];
    std::snprintf(head, sizeof head, "R %04d %-6s ", lineNumber, position);
    return head + text;
}

}  // namespace kldform_samples

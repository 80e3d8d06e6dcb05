// Reads the host's answer lines back for the tests: the data rows of an
// IXF result as texts ("NULL" for a null cell) and the host's return record.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace kldtest {

// Built from a C line. Code 484 fills precision and scale, the other codes length; position says
// where the cell lies in a D line.
struct Column {
    int code = 0, length = 0, precision = 0, scale = 0, position = 0;
};

// Characters a cell takes after its null mark. For 484 that is the precision plus one, and one
// more for the point if there is a scale: 8 and 2 give 10. An unknown code gives 0 and so an empty
// cell.
inline int Width(const Column& c) {
    switch (c.code) {
    case 384: return 10;
    case 388: return 8;
    case 392: return 26;
    case 448: return c.length + 10;
    case 452: return c.length;
    case 480: return c.length ? 14 : 23;
    case 484: return c.precision + 1 + (c.scale ? 1 : 0);
    case 496: return 11;
    case 500: return 6;
    default: return 0;
    }
}

inline std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

struct Result {
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
    std::string answer;  // the AKLD_RETURN line
    // -1 means that no return record arrived, which keeps a missing answer apart from status 0.
    int Status() const { return answer.size() > 57 ? std::atoi(answer.substr(55, 2).c_str()) : -1; }
    // Needs a return record: substr throws when the answer is shorter than 57 characters.
    std::string MessageId() const { return Trim(answer.substr(57, 8)); }
    std::string Text() const { return answer.size() >= 55 + 313 ? Trim(answer.substr(55 + 185, 128)) : ""; }
};

// Columns are collected as their C lines pass and then used to cut the D lines, so the C lines
// must come first. If several return records arrive, the last one counts.
inline Result ReadResult(const std::vector<std::string>& lines) {
    Result r;
    for (const auto& line : lines) {
        if (line.rfind("HIXF", 0) == 0 && line.compare(42, 11, "AKLD_RETURN") == 0) r.answer = line;
        if (line[0] == 'C') {
            Column c;
            c.code = std::atoi(line.substr(25, 3).c_str());
            if (c.code == 484) {
                c.precision = std::atoi(line.substr(38, 3).c_str());
                c.scale = std::atoi(line.substr(41, 2).c_str());
            } else {
                c.length = std::atoi(line.substr(38, 5).c_str());
            }
            c.position = std::atoi(line.substr(43, 6).c_str());
            r.columns.push_back(c);
        }
        if (line[0] != 'D') continue;
        std::vector<std::string> row;
        for (const auto& c : r.columns) {
            // The null mark stands just before the data: position 1 puts the mark at index 5 and
            // the cell at index 6.
            const size_t at = static_cast<size_t>(c.position) + 4;  // 0-based P + 5
            if (line[at] == '-') {
                row.push_back("NULL");
                continue;
            }
            std::string cell = line.substr(at + 1, static_cast<size_t>(Width(c)));
            // Code 448 begins with a five-digit length, so "00003Ann" gives Ann and blanks inside
            // that length survive. Code 452 keeps its padding; the rest is trimmed.
            if (c.code == 448) cell = cell.substr(5, std::strtoul(cell.substr(0, 5).c_str(), nullptr, 10));
            else if (c.code != 452) cell = Trim(cell);
            row.push_back(cell);
        }
        r.rows.push_back(row);
    }
    return r;
}

}  // namespace kldtest

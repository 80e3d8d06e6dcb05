// Where a worksheet shows its parts on the screen, read from the program's
// "worksheet painted" lines.
#pragma once

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_on_xvfb.h"

namespace views_xvfb {

using namespace platform::testing;

// A worksheet paint line: "worksheet painted pane L T R B body L T R B row H
// columns X… hbar L T R B vbar L T R B" (screen pixels).
struct WorksheetPlaces {
    ScreenRect pane, body, hbar, vbar;
    long row = 0;
    std::vector<long> columns;  // the edges of the visible columns
};

inline std::optional<WorksheetPlaces> ParsePlaces(const std::string& line) {
    std::istringstream in(line.substr(std::string("worksheet painted").size()));
    WorksheetPlaces p;
    std::string word;
    in >> word;
    if (word != "pane") return std::nullopt;
    p.pane = ParseRect(in);
    in >> word;
    if (word != "body") return std::nullopt;
    p.body = ParseRect(in);
    in >> word >> p.row >> word;
    if (word != "columns") return std::nullopt;
    while (in >> word && word != "hbar") p.columns.push_back(std::stol(word));
    p.hbar = ParseRect(in);
    in >> word;
    p.vbar = ParseRect(in);
    if (!in || word != "vbar") return std::nullopt;
    return p;
}

// The last worksheet paint once painting has settled.
inline std::optional<WorksheetPlaces> SettledPlaces(DrivenProgram& program) {
    auto line = program.WaitLine("worksheet painted");
    while (line)
        if (auto later = program.WaitLine("worksheet painted", std::chrono::milliseconds(700))) line = later;
        else break;
    return line ? ParsePlaces(*line) : std::nullopt;
}

}  // namespace views_xvfb

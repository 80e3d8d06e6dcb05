// What the user chose in the demo's control dialog, and its one-line report.
#pragma once

#include <string>
#include <vector>

namespace demo {

struct Choices {
    std::string name;        // single-line edit
    std::string notes;       // multi-line edit
    unsigned check = 0;      // check box (BST_*)
    unsigned threeState = 0; // 3-state box: 0, 1 or 2 (indeterminate)
    int radio = 0;           // 1 or 2, 0 when neither
    int pushes = 0;          // presses of the push button
    int swatch = 0;          // colour index of the owner-drawn button
    std::vector<int> fruit;  // selected list box items
    std::string kind;        // simple combo text
    std::string colour;      // drop-down combo text
    std::string size;        // drop-down list choice ("" for none)
    int scroll = 0;          // scroll bar position
    int tab = 0;             // selected tab
    int field = -1;          // selected list view row
    int progress = 0;        // progress bar (follows the trackbar)
    int trackbar = 0;
    int count = 0;           // up-down value shown in its buddy edit
};

// "name="Ann" notes="a\nb" check=1 ..." with quotes, backslashes and line
// breaks escaped, so that the report stays on one line.
std::string Describe(const Choices& c);

}  // namespace demo

/*
 * Turns a Choices into a single line of key=value fields in a fixed order, quoting the texts so
 * that the line can be split again.
 */
#include "demo_choices.h"

namespace demo {
namespace {

// The text a"b comes out as "a\"b", so a quote inside a value cannot be taken for its end; CR and
// LF become backslash sequences of two characters each.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') out += '\\', out += ch;
        else if (ch == '\n') out += "\\n";
        else if (ch == '\r') out += "\\r";
        else out += ch;
    }
    return out + '"';
}

// {1, 3} gives 1,3 and an empty list gives a dash, so the field is never blank.
std::string List(const std::vector<int>& items) {
    std::string out;
    for (int i : items) out += (out.empty() ? "" : ",") + std::to_string(i);
    return out.empty() ? "-" : out;
}

}  // namespace

std::string Describe(const Choices& c) {
    return "name=" + Quoted(c.name) + " notes=" + Quoted(c.notes) + " check=" + std::to_string(c.check) +
           " three=" + std::to_string(c.threeState) + " radio=" + std::to_string(c.radio) +
           " pushes=" + std::to_string(c.pushes) + " swatch=" + std::to_string(c.swatch) + " fruit=" + List(c.fruit) +
           " kind=" + Quoted(c.kind) + " colour=" + Quoted(c.colour) + " size=" + Quoted(c.size) +
           " scroll=" + std::to_string(c.scroll) + " tab=" + std::to_string(c.tab) +
           " field=" + std::to_string(c.field) + " progress=" + std::to_string(c.progress) +
           " trackbar=" + std::to_string(c.trackbar) + " count=" + std::to_string(c.count);
}

}  // namespace demo

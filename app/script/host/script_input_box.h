// InputBox for scripts: dialog 26392 with the caption as its title, the
// prompt above an edit field that holds the default text. OK gives the
// edited text (an empty field gives the empty text), Cancel the empty text.
#pragma once

#include <string>

namespace app::script {

constexpr int kInputBoxDialog = 26392;
constexpr int kInputBoxEdit = 210;
constexpr int kInputBoxPrompt = 220;
// x and y place the box in the main window's client area; -1 keeps the
// template's place.
std::string ScrShowInputBox(const std::string& prompt, const std::string& caption, const std::string& initial, int x,
                            int y);

}  // namespace app::script

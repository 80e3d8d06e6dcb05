// Find and replace over the texts of the current view: the search of one
// text with its matches shown and replaced as the user commands, the
// Replace-all confirmation, and the closing report.
#pragma once

#include <cstdint>
#include <string>

#include "text_walk.h"

namespace files {

// Commands of the find and progress dialogs.
inline constexpr int kFindNext = 1, kFindCancel = 2, kFindReplace = 140, kFindReplaceAll = 141;
// Options: match case, whole text only.
inline constexpr uint8_t kFindMatchCase = 0x1, kFindWholeText = 0x2;
// The longest find and replace texts.
inline constexpr size_t kFindTextMax = 128;

// The user's side of a run: the dialogs, or a test's answers.
class FindPrompt {
public:
    virtual ~FindPrompt() = default;
    // Serves the dialog until a command is pressed; `first` before any
    // match (the find buttons stay as they are).
    virtual int WaitCommand(bool first) = 0;
    // Lets the dialog take its waiting messages; the command pressed, 0 none.
    virtual int Poll() = 0;
    // Asks message 33646 (Yes, No); true for Yes.
    virtual bool ConfirmReplaceAll() = 0;
};

struct FindReplaceContext {
    TextWalk* walk = nullptr;
    FindPrompt* prompt = nullptr;
    uint8_t options = 0;
    std::string find, replace;   // the find text lower-cased unless matching case
    int lastCommand = 0;
    uint32_t count = 0;
    int matchStart = 0, matchEnd = 0;
    bool cancelled = false;
};

// The next command, Replace all asked for confirmation (No waits again).
int FindWaitCommand(FindPrompt* prompt, bool first);
// Searches one text; false when the user cancelled.
bool FindReplaceText(FindReplaceContext* c, WalkText& text);
// The report's string id after a run (0 after a cancel): none found, the
// search done, one replacement, or many (a format with the count).
int FindReportString(const FindReplaceContext& c);

// The run as the files interface calls it: kind 1 browse, 2 design. False
// when the view has nothing to search.
bool TextFindReplace(int kind);

}  // namespace files

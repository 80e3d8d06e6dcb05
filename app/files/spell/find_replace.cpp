/*
 * Searches the texts a walker hands over one at a time, stopping at a match for the user's command
 * or replacing straight on. FindReplaceContext carries the state from one text to the next: after
 * Replace all the last command stays in force and later matches are replaced without a stop, until
 * a cancel ends the run. FindPrompt supplies the commands; TextWalk shows matches and makes the
 * replacements.
 */
#include "find_replace.h"

#include "VLMRES_ids.h"
#include "platform/win_text.h"

namespace files {

namespace {

// Lowered in place, so a position in the copy is the same position in the original text.
std::string Lowered(std::string text, size_t from) {
    if (from < text.size()) CharLowerBuffA(text.data() + from, static_cast<DWORD>(text.size() - from));
    return text;
}

}  // namespace

int FindWaitCommand(FindPrompt* prompt, bool first) {
    for (;;) {
        const int command = prompt->WaitCommand(first);
        if (command != kFindReplaceAll || prompt->ConfirmReplaceAll()) return command;
    }
}

bool FindReplaceText(FindReplaceContext* c, WalkText& text) {
    // A poll that returns 0 keeps the previous command, which is what lets Replace all run on.
    if (const int pressed = c->prompt->Poll()) c->lastCommand = pressed;
    if (c->lastCommand == kFindCancel) {
        c->cancelled = true;
        return false;
    }
    const size_t n = c->find.size();
    if (n == 0) return true;
    const bool matchCase = (c->options & kFindMatchCase) != 0;
    const bool whole = (c->options & kFindWholeText) != 0;
    const bool selection = c->walk->scope == kScopeField && text.selEnd > text.selStart;
    const size_t start = c->walk->scope == kScopeField ? static_cast<size_t>(text.selStart) : 0;
    std::string copy = matchCase ? text.text : Lowered(text.text, start);
    for (size_t p = start;; ++p) {
        if (whole && p > start) break;
        if (selection && p > static_cast<size_t>(text.selEnd)) break;
        // The position is compared first because the subtraction is unsigned and would wrap past
        // the end.
        if (p > copy.size() || copy.size() - p < n) break;
        if (copy.compare(p, n, c->find) != 0 || (whole && p + n != copy.size())) continue;
        ++c->count;
        c->matchStart = static_cast<int>(p);
        c->matchEnd = static_cast<int>(p + n);
        if (c->lastCommand != kFindReplaceAll) {
            c->walk->ShowMatch(text, c->matchStart, c->matchEnd);
            c->lastCommand = FindWaitCommand(c->prompt, false);
            c->walk->HideMatch();
        }
        if (c->lastCommand == kFindCancel) {
            c->cancelled = true;
            return false;
        }
        if (c->lastCommand == kFindNext) continue;
        if (!c->walk->Replace(text, c->matchStart, c->matchEnd, c->replace)) {
            // The field or object refused: its row's edit is given up and
            // the search goes on with the next text.
            c->walk->ClearTableMarks();
            return true;
        }
        // The copy is taken again from the text as Replace left it. A 4-byte replacement at 10
        // sets p to 13 and the loop goes on at 14; an empty one at 0 wraps p and the increment
        // brings it back to 0.
        copy = matchCase ? text.text : Lowered(text.text, start);
        // Not searched again: the search goes on right after the new text.
        // (unsigned: one before the position, which the loop then takes)
        p = p + c->replace.size() - 1;
    }
    return true;
}

int FindReportString(const FindReplaceContext& c) {
    if (c.cancelled) return 0;
    if (c.count == 0) return IDS_FIND_NONE;
    if (c.lastCommand != kFindReplaceAll) return IDS_FIND_DONE;
    return c.count == 1 ? IDS_FIND_REPLACED_ONE : IDS_FIND_REPLACED_MANY;
}

}  // namespace files

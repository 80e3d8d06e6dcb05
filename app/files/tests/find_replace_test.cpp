// Find and replace over a fake walker of several texts: case, whole text,
// the Replace-all confirmation, the report strings, a longer replacement
// not searched again, a refused replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "find_replace.h"

namespace files {
namespace {

// Stands in for the document: it hands each text to the visitor and stores the result. `visiting`
// tells Replace which text is being worked on, so that `refuseIn` can make one of them read-only;
// -1 refuses none.
struct Texts : TextWalk {
    std::vector<std::string> texts;
    std::vector<std::string> shown;
    int refuseIn = -1, cleared = 0, visiting = 0;
    void Run(const std::function<bool(WalkText&)>& visit) override {
        for (visiting = 0; visiting < static_cast<int>(texts.size()); ++visiting) {
            // The two zeros are an empty selection at the start of the text.
            WalkText t{texts[static_cast<size_t>(visiting)], 0, 0};
            const bool goOn = visit(t);
            // The text is stored before the loop may stop, so replacements made in it are kept
            // even when the visitor ends the search there.
            texts[static_cast<size_t>(visiting)] = t.text;
            if (!goOn) break;
        }
    }
    bool Replace(WalkText& t, int start, int end, const std::string& with) override {
        if (visiting == refuseIn) return false;
        // `end` is exclusive, while std::string::replace takes a length, hence the subtraction.
        t.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), with);
        return true;
    }
    void ShowMatch(WalkText& t, int start, int end) override {
        shown.push_back(t.text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    }
    void ClearTableMarks() override { ++cleared; }
};

struct Answers : FindPrompt {
    std::vector<int> commands;
    std::vector<bool> confirmations;
    int asked = 0, confirmAsked = 0;
    int WaitCommand(bool) override {
        ++asked;
        // An exhausted script answers with Cancel, so a search that asks more often than planned
        // ends instead of waiting forever.
        if (commands.empty()) return kFindCancel;
        const int c = commands.front();
        commands.erase(commands.begin());
        return c;
    }
    int Poll() override { return 0; }
    bool ConfirmReplaceAll() override {
        ++confirmAsked;
        // With no scripted answer the confirmation is a yes.
        const bool yes = confirmations.empty() || confirmations.front();
        if (!confirmations.empty()) confirmations.erase(confirmations.begin());
        return yes;
    }
};

struct Search {
    std::vector<std::string> texts;
    std::string find, replace;
    uint8_t options;
    int first;   // the command that started the search
    std::vector<int> commands;
    std::vector<std::string> after;
    // Counts matches, replaced or not: the find-next run changes one text and still expects 4.
    uint32_t count;
    int report;
};

void Check(const Search& r) {
    Texts walk;
    walk.texts = r.texts;
    Answers user;
    user.commands = r.commands;
    FindReplaceContext c;
    c.walk = &walk;
    c.prompt = &user;
    c.options = r.options;
    c.find = r.find;
    c.replace = r.replace;
    // Starting with Replace all lets the search run without asking. With 0 the prompt is asked at
    // each match, and the scripted commands answer in turn: for {next, replace, next, next} the
    // second match, "APPLE pie", is the one replaced.
    c.lastCommand = r.first == kFindReplaceAll ? kFindReplaceAll : 0;
    walk.Run([&](WalkText& t) { return FindReplaceText(&c, t); });
    EXPECT_EQ(walk.texts, r.after) << r.find;
    EXPECT_EQ(c.count, r.count) << r.find;
    EXPECT_EQ(FindReportString(c), r.report) << r.find;
}

TEST(FindReplace, SearchesAndReplacesAsCommanded) {
    // Together the texts cover a word inside a sentence, another case, a match within a longer
    // word and a text that is exactly the word.
    const std::vector<std::string> notes = {"Red apple", "APPLE pie", "pineapple", "apple"};
    // After a replacement the search goes on behind the inserted text. "ab ab" becomes "abab ab",
    // the search resumes at 4 and finds the old "ab" at 5, which gives "abab abab" and a count of
    // 2. An empty replacement resumes where the match was, so "aaa" is used up in three steps.
    const Search runs[] = {
        // Without match case the lower-cased find text finds every spelling.
        {notes, "apple", "pear", 0, kFindReplaceAll, {}, {"Red pear", "pear pie", "pinepear", "pear"}, 4,
         IDS_FIND_REPLACED_MANY},
        {notes, "apple", "pear", kFindMatchCase, kFindReplaceAll, {}, {"Red pear", "APPLE pie", "pinepear", "pear"}, 3,
         IDS_FIND_REPLACED_MANY},
        // Whole text only: the field holding exactly the text.
        {notes, "apple", "pear", kFindWholeText, kFindReplaceAll, {}, {"Red apple", "APPLE pie", "pineapple", "pear"},
         1, IDS_FIND_REPLACED_ONE},
        {notes, "plum", "pear", 0, kFindReplaceAll, {}, notes, 0, IDS_FIND_NONE},
        // Find next through all, then one Replace: the search is done.
        {notes, "apple", "pear", 0, kFindNext, {kFindNext, kFindReplace, kFindNext, kFindNext}, 
         {"Red apple", "pear pie", "pineapple", "apple"}, 4, IDS_FIND_DONE},
        // A longer replacement that holds the find text is not searched again.
        {{"ab ab"}, "ab", "abab", 0, kFindReplaceAll, {}, {"abab abab"}, 2, IDS_FIND_REPLACED_MANY},
        {{"aaa"}, "a", "", 0, kFindReplaceAll, {}, {""}, 3, IDS_FIND_REPLACED_MANY},
        // Cancel at the second match: no report.
        {notes, "apple", "pear", 0, kFindNext, {kFindReplace, kFindCancel}, {"Red pear", "APPLE pie", "pineapple", "apple"},
         2, 0},
    };
    for (const Search& r : runs) Check(r);
}

TEST(FindReplace, ReplaceAllIsConfirmedAndNoWaitsAgain) {
    Answers user;
    // The first Replace all is declined, which sends FindWaitCommand back for another command; the
    // second is accepted and returned. That makes two questions and two confirmations.
    user.commands = {kFindReplaceAll, kFindReplaceAll};
    user.confirmations = {false, true};
    EXPECT_EQ(FindWaitCommand(&user, false), kFindReplaceAll);
    EXPECT_EQ(user.asked, 2);
    EXPECT_EQ(user.confirmAsked, 2);
    user.commands = {kFindReplace};
    EXPECT_EQ(FindWaitCommand(&user, false), kFindReplace);
    EXPECT_EQ(user.confirmAsked, 2) << "only Replace all is confirmed";
}

TEST(FindReplace, ARefusedReplacementClearsTheRowMarksAndGoesOn) {
    Texts walk;
    walk.texts = {"one apple, two apples", "apple"};
    // The refusal hits the text with two matches, so the test also shows that its second match is
    // not tried.
    walk.refuseIn = 0;
    Answers user;
    FindReplaceContext c;
    c.walk = &walk;
    c.prompt = &user;
    c.find = "apple";
    c.replace = "pear";
    c.lastCommand = kFindReplaceAll;
    walk.Run([&](WalkText& t) { return FindReplaceText(&c, t); });
    EXPECT_EQ(walk.cleared, 1);
    EXPECT_EQ(walk.texts, (std::vector<std::string>{"one apple, two apples", "pear"}));
    // One is the refused match, counted although nothing changed, and one is the replacement in
    // the second text.
    EXPECT_EQ(c.count, 2u) << "the refused text is left after its first match";
}

TEST(FindReplace, FieldScopeSearchesFromTheSelectionToItsEnd) {
    Texts walk;
    walk.scope = kScopeField;
    Answers user;
    FindReplaceContext c;
    c.walk = &walk;
    c.prompt = &user;
    c.find = "ab";
    c.replace = "X";
    c.lastCommand = kFindReplaceAll;
    // The matches start at 0, 3, 6 and 9 and the selection runs from 3 to 6. Those at 3 and 6 are
    // replaced, the first and last stay. The text is passed directly because Run would give it an
    // empty selection.
    WalkText t{"ab ab ab ab", 3, 6};
    EXPECT_TRUE(FindReplaceText(&c, t));
    EXPECT_EQ(t.text, "ab X X ab");
}

}  // namespace
}  // namespace files

// The spelling check over a fake engine and a fake walker: which words are
// asked about, what the user's answers do to the text and the engine's
// lists, the user dictionary's pending edits, and the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "core_fixture.h"
#include "platform/win_registry.h"
#include "spell_session.h"
#include "spell_settings.h"
#include "spell_words.h"

namespace files {
namespace {

// The engine: a fixed word list, repeated words, skip-all, replace-all and a
// user list; every unknown word gets the suggestion "receive".
struct FakeEngine {
    // Words are compared exactly, case included: "Paris" is known here, "paris" is not.
    std::set<std::string> known{"the", "a", "is", "receive", "cat", "Paris", "sat", "we", "it", "and"};
    // The last word asked about, known or not; a word equal to it counts as repeated.
    std::string previous;
    std::set<std::string> skipped, user;
    std::map<std::string, std::string> replaced;
    std::vector<std::string> calls;
    // When false, AddUser fails and leaves the user list as it was.
    bool userWritable = true;
};
// The engine's entries are lambdas without captures and reach the current test's fake through this
// pointer. The fixture sets it in SetUp and clears it in TearDown, so the entries can be called
// only in between.
FakeEngine* engine = nullptr;

// Fills in the entries that checking a text and editing the user list go through. Those for
// opening dictionaries are left out; the test that opens dictionaries adds its own.
SpellEngine FakeEntries() {
    SpellEngine e;
    e.ClearPrevious = [](void*, int) { engine->previous.clear(); return 1; };
    e.QuickVerify = [](void*, const char* word, int, int, char* replacement) {
        engine->calls.push_back(word);
        const std::string w = word;
        const bool repeated = w == engine->previous;
        // Stored before the first return, so a word that is replaced or unknown also counts as the
        // previous one.
        engine->previous = w;
        // The replace-all list comes before the word lists, and the new word goes back through the
        // caller's buffer.
        if (auto r = engine->replaced.find(w); r != engine->replaced.end()) {
            std::strcpy(replacement, r->second.c_str());
            return kSpellAutoReplace;
        }
        // Unknown wins over repeated: a misspelt word written twice is reported as unknown both
        // times unless it is on one of the lists.
        if (!engine->known.count(w) && !engine->skipped.count(w) && !engine->user.count(w)) return kSpellUnknown;
        return repeated ? kSpellRepeated : kSpellCorrect;
    };
    e.NewCorrect = [](void*, const char*, int, char* block, int, int) {
        // The suggestion goes one word slot into the block; the first slot is left untouched.
        std::strcpy(block + kSpellWordBytes, "receive");
        return 1;
    };
    e.NewSkipAll = [](void*, const char*, const char* word, int) { return engine->skipped.insert(word), 1; };
    e.NewReplaceAll = [](void*, const char*, const char* word, int, const char* with) {
        engine->replaced[word] = with;
        return 1;
    };
    e.AddUser = [](void*, void*, const char* word, int, int, int) {
        if (!engine->userWritable) return kSpellFailed;
        // Adding a word that is already there counts as a failure, as does deleting one that is
        // missing; the test of pending edits relies on the latter.
        return engine->user.insert(word).second ? kSpellDone : kSpellFailed;
    };
    e.DeleteUser = [](void*, void*, const char* word, int) {
        return engine->user.erase(word) ? kSpellDone : kSpellFailed;
    };
    return e;
}

// One text, changed in place.
struct FakeWalk : TextWalk {
    bool refuse = false;
    // Empty because the tests hand one text straight to SpellCheckText instead of walking through
    // records.
    void Run(const std::function<bool(WalkText&)>&) override {}
    bool Replace(WalkText& t, int start, int end, const std::string& with) override {
        if (refuse) return false;
        // The range is half open: `end` is the position after the last character replaced.
        t.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), with);
        return true;
    }
};

// The user's answers in order: a command and the replacement box's text.
struct ScriptedUser : SpellPrompt {
    std::vector<std::pair<int, std::string>> answers;
    std::vector<std::string> asked;
    std::vector<int> messages;
    int Ask(const SpellQuestion& q, std::string* replacement) override {
        // Gives entries such as "repeated the" or "zorp -> receive", which the tests compare as
        // they are.
        asked.push_back((q.repeated ? "repeated " : "") + q.word +
                        (q.suggestions.empty() ? "" : " -> " + q.suggestions.front()));
        // Without a scripted answer each question is skipped, so a test can collect the questions
        // and leave the text unchanged.
        if (answers.empty()) return kSpellSkip;
        // Taken as a copy, since the erase below destroys the entry.
        auto [command, text] = answers.front();
        answers.erase(answers.begin());
        *replacement = text;
        return command;
    }
    void Message(int id, UINT) override { messages.push_back(id); }
};

// Joins the fakes into one session, new for each test. A test scripts `user.answers`, runs Check,
// and then looks at the returned text, the questions in `user.asked` and the fake engine's lists.
class SpellCheck : public ::testing::Test {
protected:
    void SetUp() override {
        engine = &fake;
        session.engine = FakeEntries();
        // The fake entries don't read these blocks, so a few zero bytes will do, and userOpen is
        // set by hand because no dictionary is opened here.
        session.mainBlock.assign(16, '\0');
        session.userBlock.assign(16, '\0');
        session.userOpen = true;
        session.walk = &walk;
        session.prompt = &user;
    }
    void TearDown() override { engine = nullptr; }
    // Checks one text; its words afterwards.
    std::string Check(const std::string& text, uint32_t options = 0, int scope = kScopeRecord, int selStart = 0,
                      int selEnd = 0) {
        session.options = options;
        walk.scope = scope;
        WalkText t{text, selStart, selEnd};
        // Kept in the fixture because Check returns the text; it is false after the user cancels.
        finished = SpellCheckText(&session, &t);
        return t.text;
    }
    FakeEngine fake;
    FakeWalk walk;
    ScriptedUser user;
    SpellSession session;
    bool finished = false;
};

// With no options a capitalised word such as "Lyon" is passed over, but "LYON" in capitals is
// asked about. A line break between two equal words keeps them from counting as repeated, and the
// misspelt word between << and >> is not asked about at all.
TEST_F(SpellCheck, OptionBitsDecideWhatIsAsked) {
    const struct {
        const char* text;
        uint32_t options;
        std::vector<std::string> asked;
    } cases[] = {
        {"the cat sat", 0, {}},
        {"Lyon is", 0, {}},
        {"Lyon is", kSpellCapitalised, {"Lyon -> receive"}},
        {"LYON is", 0, {"LYON -> receive"}},
        {"R2D2 sat", 0, {}},
        {"R2D2 sat", kSpellWordsWithDigits, {"R2D2 -> receive"}},
        {"the the cat", 0, {}},
        {"the the cat", kSpellRepeatedWords, {"repeated the"}},
        {"a a cat", kSpellRepeatedWords, {"repeated a"}},
        {"the\nthe cat", kSpellRepeatedWords, {}},
        {"Dear <<recieve>> cat", kSpellCapitalised, {"Dear -> receive"}},
    };
    for (const auto& c : cases) {
        user.asked.clear();
        // Cleared so that the last word of one row can't make the first word of the next look
        // repeated.
        fake.previous.clear();
        EXPECT_EQ(Check(c.text, c.options), c.text);
        EXPECT_EQ(user.asked, c.asked) << c.text << " options " << c.options;
    }
}

TEST_F(SpellCheck, AnswersChangeTheTextAndTheEngineLists) {
    // The engine's lists carry over from one step of this test to the next. "recieve" stays on the
    // replace-all list once it is put there, which is why the later steps use other words.
    user.answers = {{kSpellReplace, "receive"}};
    EXPECT_EQ(Check("we recieve it"), "we receive it");
    user.asked.clear();
    // The replacement is checked again from its start: "receive" is known.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"we", "recieve", "receive", "it"}));

    user.answers = {{kSpellReplaceAll, "receive"}};
    EXPECT_EQ(Check("recieve and recieve"), "receive and receive");
    EXPECT_EQ(user.asked.size(), 1u) << "the second one goes by the replace-all list";
    user.asked.clear();

    user.asked.clear();
    // The first "zorp" puts the word on the skip list, so the second is found there and raises no
    // question.
    user.answers = {{kSpellSkipAll, ""}};
    EXPECT_EQ(Check("zorp and zorp"), "zorp and zorp");
    EXPECT_EQ(user.asked, (std::vector<std::string>{"zorp -> receive"}));

    user.answers = {{kSpellAdd, ""}};
    Check("blorf");
    EXPECT_TRUE(fake.user.count("blorf"));
    EXPECT_TRUE(session.userChanged);

    // An empty replacement deletes the second "the"; if its blank stayed, the result would have
    // two blanks before "cat".
    user.answers = {{kSpellReplace, ""}};
    EXPECT_EQ(Check("the the cat", kSpellRepeatedWords), "the cat") << "the blank before it goes too";
}

TEST_F(SpellCheck, CancelStopsAndRefusedReplacementLeavesTheText) {
    // The check ends at "zorp", so "recieve" is not asked about and the result is false.
    user.answers = {{kSpellCancel, ""}};
    EXPECT_EQ(Check("zorp recieve"), "zorp recieve");
    EXPECT_FALSE(finished);
    EXPECT_EQ(user.asked.size(), 1u);

    // A refused replacement is not asked about again, which would loop forever, and the check
    // still counts as finished.
    walk.refuse = true;
    user.asked.clear();
    user.answers = {{kSpellReplace, "receive"}};
    EXPECT_EQ(Check("recieve cat"), "recieve cat");
    EXPECT_TRUE(finished);
    EXPECT_EQ(user.asked.size(), 1u);
}

TEST_F(SpellCheck, FieldScopeWithASelectionChecksOnlyWordsOverlappingIt) {
    // "blorf" covers positions 5 to 10, so the selection from 7 to 8 lies inside it and touches
    // neither neighbour. An overlap is enough; the word need not be selected whole.
    EXPECT_EQ(Check("zorp blorf quux", 0, kScopeField, 7, 8), "zorp blorf quux");
    EXPECT_EQ(user.asked, (std::vector<std::string>{"blorf -> receive"}));
    user.asked.clear();
    Check("zorp blorf", 0, kScopeField, 3, 3);
    EXPECT_EQ(user.asked.size(), 2u) << "no selection: every word";
}

TEST_F(SpellCheck, UnwritableUserDictionaryReportsAndGoesOn) {
    fake.userWritable = false;
    // The failed addition gives one message, and the check goes on to ask about "zorp".
    user.answers = {{kSpellAdd, ""}};
    Check("blorf zorp");
    EXPECT_EQ(user.messages, (std::vector<int>{IDS_MSG_SPELL_USER_UNCHANGED}));
    EXPECT_EQ(user.asked.size(), 2u);
}

TEST_F(SpellCheck, PendingUserDictionaryEditsAreAppliedAtTheEnd) {
    // Pending edits stay in the session until they are applied, and opposite edits of the same
    // word cancel out. What is left is to add "new" and remove "old", which turns {old, gone} into
    // {gone, new}.
    fake.user = {"old", "gone"};
    SpellPendingAdd(&session, "new");
    SpellPendingRemove(&session, "gone");
    SpellPendingAdd(&session, "gone");     // takes the removal back
    SpellPendingAdd(&session, "twice");
    SpellPendingRemove(&session, "twice");  // takes the addition back
    SpellPendingRemove(&session, "old");
    EXPECT_EQ(session.pendingAdd, (std::vector<std::string>{"new"}));
    EXPECT_EQ(session.pendingRemove, (std::vector<std::string>{"old"}));
    EXPECT_TRUE(SpellApplyPendingEdits(&session));
    EXPECT_EQ(fake.user, (std::set<std::string>{"gone", "new"}));
    EXPECT_TRUE(session.pendingAdd.empty() && session.pendingRemove.empty());

    // A removal that fails keeps the additions back and is reported.
    SpellPendingRemove(&session, "never");
    SpellPendingAdd(&session, "later");
    // Removals go to the engine before additions. "never" is not in the user list, so its removal
    // fails and "later" is not added.
    EXPECT_FALSE(SpellApplyPendingEdits(&session));
    EXPECT_FALSE(fake.user.count("later"));
    EXPECT_EQ(user.messages, (std::vector<int>{IDS_MSG_SPELL_USER_UNCHANGED}));
}

TEST_F(SpellCheck, UnusableDictionariesAreReported) {
    // Static, because the entries below capture nothing; each row sets these before the
    // dictionaries are opened.
    static int mainReady, userType, userLanguage;
    session.engine.ICBuffSize = [](int) { return 16; };
    session.engine.PDBuffSize = [] { return 16; };
    session.engine.MainDictInit = [](void*, const char*, int) { return mainReady; };
    session.engine.UserDictType = [](const char*) { return userType; };
    session.engine.SLtoLISDB = [](int) { return userLanguage; };
    session.engine.UserDictInit = [](void*, void*, const char*, int, const char*) { return 1; };
    session.language = 1033;
    // Without the main dictionary opening fails. A user dictionary of an unsuitable type (-1 or 0)
    // or of another language (1031 against the session's 1033) is reported and stays closed, but
    // opening still succeeds.
    const struct {
        int mainReady, userType, userLanguage;
        bool opened, userOpen;
        std::vector<int> messages;
    } cases[] = {
        {0, 1, 1033, false, false, {IDS_MSG_SPELL_NO_DICTIONARY}},
        {1, -1, 1033, true, false, {IDS_MSG_SPELL_NO_USER_DICTIONARY}},
        {1, 0, 1033, true, false, {IDS_MSG_SPELL_NO_USER_DICTIONARY}},
        {1, 1, 1031, true, false, {IDS_MSG_SPELL_NO_USER_DICTIONARY}},
        {1, 1, 1033, true, true, {}},
    };
    for (const auto& c : cases) {
        mainReady = c.mainReady;
        userType = c.userType;
        userLanguage = c.userLanguage;
        // Undoes the fixture's userOpen and the row before, so that a flag found set was set by
        // this call.
        session.mainOpen = session.userOpen = false;
        user.messages.clear();
        EXPECT_EQ(SpellOpenDictionaries(&session), c.opened);
        EXPECT_EQ(session.userOpen, c.userOpen);
        EXPECT_EQ(user.messages, c.messages) << c.mainReady << " " << c.userType << " " << c.userLanguage;
    }
}

TEST(SpellSettingsPath, UserDictionaryRules) {
    // The file name is appended directly below, so the folder has to end with its separator.
    const std::string own = platform::UserSettingsFolder();
    // Only the first name in the list counts. With a folder of its own it is taken as written,
    // case included; a bare name goes into the first multi-user folder, else the main folder, else
    // the user's settings folder. Multi-user and main folders come out in lower case, and a
    // trailing backslash is not doubled.
    const struct {
        const char* files;
        const char* multiUser;
        const char* mainFolder;
        std::string path;
    } cases[] = {
        {"c:\\dicts\\Mine.udc;other.udc", "", "c:\\spell", "c:\\dicts\\Mine.udc"},
        {"mine.udc", "F:\\Shared\\Spell;g:\\x", "c:\\spell", "f:\\shared\\spell\\mine.udc"},
        {"mine.udc", "", "C:\\Spell\\", "c:\\spell\\mine.udc"},
        {"mine.udc;two.udc", "", "", own + "mine.udc"},
    };
    for (const auto& c : cases) EXPECT_EQ(SpellUserDictionaryPath(c.files, c.multiUser, c.mainFolder), c.path) << c.files;
}

class SpellSettings : public CoreTest {};

TEST_F(SpellSettings, MissingUserDictionaryValueIsWrittenWithTheDefault) {
    SpellSession s;
    // Loading also writes: with no user dictionary value stored, the default name is put into the
    // registry, where the test then reads it directly.
    SpellLoadSettings(&s);
    EXPECT_EQ(s.language, 1033);
    EXPECT_EQ(s.options, 0u);
    EXPECT_EQ(s.userPath, platform::UserSettingsFolder() + kSpellDefaultUserDictionary);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSpellKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    char data[64] = {};
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "UserDictionaryFiles", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(data, kSpellDefaultUserDictionary);

    s.language = 2057;
    s.options = 0x1B;
    SpellSaveSettings(&s);
    // A second session shows that the values came back from the registry and not from the one that
    // saved them.
    SpellSession again;
    SpellLoadSettings(&again);
    EXPECT_EQ(again.language, 2057);
    EXPECT_EQ(again.options, 0x1Bu);
    EXPECT_FALSE(again.tempFolder.empty());
}

TEST_F(SpellSettings, LanguageNamesComeFromTheLanguageLibrary) {
    EXPECT_EQ(SpellLanguageName(1033), "English (US)");
    EXPECT_EQ(SpellLanguageName(1031), "German");
    // An identifier without a known name falls back to its number, so the result can still be
    // shown.
    EXPECT_EQ(SpellLanguageName(4242), "Language 4242");
}

}  // namespace
}  // namespace files

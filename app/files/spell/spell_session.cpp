/*
 * Walks a text word by word, has the spelling engine judge each word and puts the doubtful ones to
 * the user through the session's prompt. SpellOpenDictionaries must succeed before SpellCheckText
 * runs, because the engine calls work on the blocks it sizes and initialises. The functions talk
 * to each other through SpellSession: the answer is left in command, the new text in replacement,
 * and the place to scan from in position. A replacement moves position, which is how the walk
 * follows a text that changes under it.
 */
#include "spell_session.h"

#include <algorithm>
#include <cstring>

#include "VLMRES_ids.h"
#include "platform/win_files.h"
#include "platform/win_module.h"
#include "platform/win_system.h"
#include "platform/win_text.h"

namespace files {

namespace {

constexpr UINT kStop = MB_ICONHAND, kWarn = MB_ICONEXCLAMATION;
constexpr int kSuggestionsWanted = 20;

// The cast is unchecked, so the field's type in SpellEngine must match the exported function
// exactly. A name that is not found leaves null in the field.
template <typename Entry>
bool Bind(HMODULE module, const char* name, Entry* entry) {
    *entry = reinterpret_cast<Entry>(GetProcAddress(module, name));
    return *entry != nullptr;
}

// True for "Paris", false for "NATO" and "iPod": only the first character may be upper case.
bool IsCapitalisedWord(const std::string& w) {
    if (w.empty() || !IsCharUpperA(w[0])) return false;
    return std::none_of(w.begin() + 1, w.end(), [](char c) { return IsCharUpperA(c); });
}

bool HasDigit(const std::string& w) {
    return std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Both ranges exclude their end, so a word at 4 to 7 does not overlap a selection that starts at
// 7.
bool Overlaps(const SpellWord& w, const WalkText& t) { return w.start < t.selEnd && w.end > t.selStart; }

std::vector<std::string> Suggestions(SpellSession* s, const std::string& w) {
    // One slot more than the suggestions wanted, because the loop below reads slots 1 to 20 and
    // leaves slot 0 alone.
    std::vector<char> block(static_cast<size_t>(kSuggestionsWanted + 1) * kSpellWordBytes, '\0');
    const int depth = (s->options & kSpellMoreSuggestions) ? 3 : 2;
    const int n = s->engine.NewCorrect(s->Main(), w.c_str(), 0, block.data(), kSuggestionsWanted, depth);
    std::vector<std::string> out;
    // A zero or negative count gives an empty list, and a count above 20 is cut to the slots the
    // block has.
    for (int i = 1; i <= std::min(n, kSuggestionsWanted); ++i) {
        const char* entry = block.data() + static_cast<ptrdiff_t>(i) * kSpellWordBytes;
        out.emplace_back(entry, strnlen(entry, kSpellWordBytes - 1));
    }
    return out;
}

// Replaces the word and, unless the replacement came from the engine's
// replace-all list (which would find it again), checks from the word's
// start once more.
void ReplaceAndResume(SpellSession* s, bool again) {
    // Saved first because SpellReplaceWord changes both word.start and position. After a failed
    // replacement position is left alone, so the same word is not asked about again.
    const int start = s->word.start;
    if (SpellReplaceWord(s) && again) s->position = start;
}

void AskRepeated(SpellSession* s, const std::string& w) {
    SpellQuestion q;
    q.repeated = true;
    q.word = w;
    std::string typed;
    s->command = s->prompt->Ask(q, &typed);
    // An empty replacement is valid here and takes the repeated word out. Other answers change
    // nothing; a cancel is picked up from command by SpellCheckText.
    if (s->command != kSpellReplace) return;
    s->replacement = typed;
    ReplaceAndResume(s, true);
}

void AskUnknown(SpellSession* s, const std::string& w) {
    SpellQuestion q;
    q.word = w;
    q.suggestions = Suggestions(s, w);
    std::string typed;
    s->command = s->prompt->Ask(q, &typed);
    switch (s->command) {
        case kSpellReplaceAll:
            // Gives the engine the pair for later occurrences, which then come back from
            // QuickVerify as kSpellAutoReplace; the fall through replaces the present one.
            s->engine.NewReplaceAll(s->Main(), s->tempFolder.c_str(), w.c_str(), 0, typed.c_str());
            [[fallthrough]];
        case kSpellReplace:
            s->replacement = typed;
            ReplaceAndResume(s, true);
            break;
        case kSpellSkipAll:
            s->engine.NewSkipAll(s->Main(), s->tempFolder.c_str(), w.c_str(), 0);
            break;
        case kSpellAdd:
            // Writes to the dictionary at once, without the pending lists. The userOpen test comes
            // first so that AddUser never gets a user block that was not opened.
            if (s->userOpen && s->engine.AddUser(s->Main(), s->User(), w.c_str(), 0, 0, 0) == kSpellDone)
                s->userChanged = true;
            else
                s->prompt->Message(IDS_MSG_SPELL_USER_UNCHANGED, kWarn);
            break;
        default:
            break;
    }
}

}  // namespace

const char* SpellBindEngine(HMODULE module, SpellEngine* e) {
    struct Entry {
        const char* name;
        bool bound;
    };
    // The whole table is built before any result is looked at, so every entry is bound or nulled
    // even when an early one is missing. LISDBtoHM always counts as bound, so its pointer needs a
    // null test before use.
    const Entry entries[] = {
        {"ICBuffSize", Bind(module, "ICBuffSize", &e->ICBuffSize)},
        {"PDBuffSize", Bind(module, "PDBuffSize", &e->PDBuffSize)},
        {"MainDictInit", Bind(module, "MainDictInit", &e->MainDictInit)},
        {"UserDictInit", Bind(module, "UserDictInit", &e->UserDictInit)},
        {"ClearPrevious", Bind(module, "ClearPrevious", &e->ClearPrevious)},
        {"QuickVerify", Bind(module, "QuickVerify", &e->QuickVerify)},
        {"NewCorrect", Bind(module, "NewCorrect", &e->NewCorrect)},
        {"UserDictTerm", Bind(module, "UserDictTerm", &e->UserDictTerm)},
        {"MainDictTerm", Bind(module, "MainDictTerm", &e->MainDictTerm)},
        {"UserDictChangeLang", Bind(module, "UserDictChangeLang", &e->UserDictChangeLang)},
        {"AddUser", Bind(module, "AddUser", &e->AddUser)},
        {"DeleteUser", Bind(module, "DeleteUser", &e->DeleteUser)},
        {"ClearSkipAll", Bind(module, "ClearSkipAll", &e->ClearSkipAll)},
        {"NewSkipAll", Bind(module, "NewSkipAll", &e->NewSkipAll)},
        {"NewReplaceAll", Bind(module, "NewReplaceAll", &e->NewReplaceAll)},
        {"ParseWord", Bind(module, "ParseWord", &e->ParseWord)},
        {"QueryLanguages", Bind(module, "QueryLanguages", &e->QueryLanguages)},
        {"UserDictType", Bind(module, "UserDictType", &e->UserDictType)},
        {"SLtoLISDB", Bind(module, "SLtoLISDB", &e->SLtoLISDB)},
        {"LISDBtoHM", Bind(module, "LISDBtoHM", &e->LISDBtoHM) || true},
        {"InitReadUserDict", Bind(module, "InitReadUserDict", &e->InitReadUserDict)},
        {"ReadUserDict", Bind(module, "ReadUserDict", &e->ReadUserDict)},
    };
    for (const Entry& entry : entries)
        if (!entry.bound) return entry.name;
    return nullptr;
}

std::string SpellTempFolder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small, so
    // both cases must be ruled out before the buffer is used.
    if (n > 0 && n < sizeof folder && folder[0]) return folder;
    return "/tmp/";
}

bool SpellCheckText(SpellSession* s, WalkText* text) {
    s->text = text;
    s->position = 0;
    s->previousSingle = 0;
    s->engine.ClearPrevious(s->Main(), 0);
    // Run at line breaks, so that a single character ending one line and the same one starting the
    // next do not count as repeated.
    const auto lineBreak = [s] {
        s->engine.ClearPrevious(s->Main(), 0);
        s->previousSingle = 0;
    };
    while (SpellNextWord(text->text, &s->position, &s->word, lineBreak)) {
        const bool selection = text->selEnd > text->selStart;
        // With a selection in field scope the words outside it are still scanned, but not checked.
        if (s->walk->scope != kScopeField || !selection || Overlaps(s->word, *text)) SpellCheckWord(s, s->word.text);
        if (s->command == kSpellCancel) return false;
        // Cleared so that an old answer is not taken for the next word's.
        s->command = 0;
    }
    return true;
}

int SpellCheckWord(SpellSession* s, const std::string& w) {
    if (w.size() == 1) {
        // Repeats of one-character words are found here, without the engine. The comparison is
        // exact, so "a a" is a repeat and "A a" is not.
        const bool repeated = s->previousSingle == w[0];
        s->previousSingle = w[0];
        if (repeated && (s->options & kSpellRepeatedWords)) AskRepeated(s, w);
        return 1;
    }
    s->previousSingle = 0;
    char automatic[kSpellWordBytes] = {};
    const int verdict = s->engine.QuickVerify(s->Main(), w.c_str(), 0, 16, automatic);
    switch (verdict) {
        case kSpellCorrect:
            return 1;
        case kSpellAutoReplace:
            s->replacement.assign(automatic, strnlen(automatic, kSpellWordBytes - 1));
            // No second look at the word: the engine's list would match it again and the walk
            // would not move on.
            ReplaceAndResume(s, false);
            return 1;
        case kSpellRepeated:
            if (s->options & kSpellRepeatedWords) AskRepeated(s, w);
            return 1;
        default:
            break;
    }
    // Reached only by words the engine did not settle. Without the option an unknown "Paris"
    // passes silently, and the next test does the same for "B52".
    if (IsCapitalisedWord(w) && !(s->options & kSpellCapitalised)) return 1;
    if (HasDigit(w) && !(s->options & kSpellWordsWithDigits)) return 1;
    AskUnknown(s, w);
    return 1;
}

bool SpellReplaceWord(SpellSession* s) {
    WalkText& t = *s->text;
    // In "the the cat" the second word spans 4 to 7; with an empty replacement the start drops to
    // 3 and "the cat" remains.
    int start = s->word.start;
    // Taking a repeated word out takes the blank before it too.
    if (s->replacement.empty() && start > 0 && t.text[static_cast<size_t>(start) - 1] == ' ') --start;
    const bool done = s->walk->Replace(t, start, s->word.end, s->replacement);
    if (done) {
        s->word.start = start;
        // Continues just behind the new text: a six-letter replacement at 10 gives 16.
        s->position = start + static_cast<int>(s->replacement.size());
    }
    s->engine.ClearPrevious(s->Main(), 0);
    s->previousSingle = 0;
    return done;
}

bool SpellOpenDictionaries(SpellSession* s) {
    // Blocks are allocated once and kept for later openings. The minimum of 1 keeps data() usable
    // if the engine reports no size.
    if (s->mainBlock.empty()) s->mainBlock.assign(static_cast<size_t>(std::max(s->engine.ICBuffSize(0), 1)), '\0');
    if (s->userBlock.empty()) s->userBlock.assign(static_cast<size_t>(std::max(s->engine.PDBuffSize(), 1)), '\0');
    if (!s->engine.MainDictInit(s->Main(), s->mainFolder.c_str(), s->language)) {
        s->prompt->Message(IDS_MSG_SPELL_NO_DICTIONARY, kStop);
        return false;
    }
    s->mainOpen = true;
    s->userChanged = false;
    const int type = s->engine.UserDictType(s->userPath.c_str());
    // The user dictionary is opened only if its type is known and its language is the session's.
    // Otherwise the check goes on with the main dictionary alone, hence the true result.
    if (type == -1 || type == 0 || s->engine.SLtoLISDB(type) != s->language ||
        !s->engine.UserDictInit(s->Main(), s->User(), s->userPath.c_str(), 0, s->tempFolder.c_str())) {
        s->prompt->Message(IDS_MSG_SPELL_NO_USER_DICTIONARY, kWarn);
        return true;
    }
    s->userOpen = true;
    return true;
}

void SpellCloseDictionaries(SpellSession* s) {
    // The user dictionary goes first, since closing it still needs the main block. The cleared
    // flags make a second call harmless.
    if (s->userOpen) s->engine.UserDictTerm(s->Main(), s->User());
    if (s->mainOpen) s->engine.MainDictTerm(s->Main());
    s->userOpen = s->mainOpen = false;
}

std::vector<std::string> SpellReadUserWords(SpellSession* s) {
    std::vector<std::string> words;
    if (!s->userOpen || !s->engine.InitReadUserDict(s->Main(), s->User())) return words;
    char word[kSpellWordBytes] = {};
    int work = 0;
    while (s->engine.ReadUserDict(s->Main(), s->User(), word, &work)) {
        const std::string w(word, strnlen(word, kSpellWordBytes - 1));
        if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
    }
    return words;
}

// Together with SpellPendingRemove this keeps a word in at most one list, and once there. Adding a
// word that waits for removal just cancels the removal, so the engine is not called for it.
void SpellPendingAdd(SpellSession* s, const std::string& word) {
    auto& removing = s->pendingRemove;
    if (auto at = std::find(removing.begin(), removing.end(), word); at != removing.end())
        removing.erase(at);
    else if (std::find(s->pendingAdd.begin(), s->pendingAdd.end(), word) == s->pendingAdd.end())
        s->pendingAdd.push_back(word);
}

void SpellPendingRemove(SpellSession* s, const std::string& word) {
    auto& adding = s->pendingAdd;
    if (auto at = std::find(adding.begin(), adding.end(), word); at != adding.end())
        adding.erase(at);
    else if (std::find(s->pendingRemove.begin(), s->pendingRemove.end(), word) == s->pendingRemove.end())
        s->pendingRemove.push_back(word);
}

bool SpellApplyPendingEdits(SpellSession* s) {
    bool failed = false;
    for (const std::string& w : s->pendingRemove) {
        if (s->engine.DeleteUser(s->Main(), s->User(), w.c_str(), 0) == kSpellDone)
            s->userChanged = true;
        else
            failed = true;
    }
    // One failed removal holds back all additions, but the other removals are still tried and
    // those done are not undone.
    if (!failed) {
        for (const std::string& w : s->pendingAdd) {
            if (s->engine.AddUser(s->Main(), s->User(), w.c_str(), 0, 0, 0) == kSpellDone)
                s->userChanged = true;
            else
                failed = true;
        }
    }
    // Emptied after a failure too, so edits that failed are not tried again by a later call.
    s->pendingRemove.clear();
    s->pendingAdd.clear();
    if (failed) s->prompt->Message(IDS_MSG_SPELL_USER_UNCHANGED, kWarn);
    return !failed;
}

}  // namespace files

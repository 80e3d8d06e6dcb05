// One run of the spelling check: the engine's entries, its work blocks and
// dictionaries, the options and language, the word being checked and the
// user's answers, and the user dictionary's pending edits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qrnpln41.h"
#include "platform/win_types.h"
#include "spell_words.h"
#include "text_walk.h"

namespace files {

// Option bits (preference 424).
inline constexpr uint32_t kSpellRepeatedWords = 0x1;
inline constexpr uint32_t kSpellWordsWithDigits = 0x2;
inline constexpr uint32_t kSpellCapitalised = 0x4;
inline constexpr uint32_t kSpellMoreSuggestions = 0x8;
inline constexpr uint32_t kSpellCheckBox = 0x10;
inline constexpr uint32_t kSpellStoredOptions = 0xF;

// The check dialog's commands.
inline constexpr int kSpellCancel = 2, kSpellSkip = 105, kSpellReplaceAll = 110, kSpellSkipAll = 111,
                     kSpellAdd = 112, kSpellReplace = 113;

// The engine's entries, bound by name.
struct SpellEngine {
    SpellICBuffSize ICBuffSize = nullptr;
    SpellPDBuffSize PDBuffSize = nullptr;
    SpellMainDictInit MainDictInit = nullptr;
    SpellUserDictInit UserDictInit = nullptr;
    SpellClearPrevious ClearPrevious = nullptr;
    SpellQuickVerify QuickVerify = nullptr;
    SpellNewCorrect NewCorrect = nullptr;
    SpellUserDictTerm UserDictTerm = nullptr;
    SpellMainDictTerm MainDictTerm = nullptr;
    SpellUserDictChangeLang UserDictChangeLang = nullptr;
    SpellAddUser AddUser = nullptr;
    SpellDeleteUser DeleteUser = nullptr;
    SpellClearSkipAll ClearSkipAll = nullptr;
    SpellNewSkipAll NewSkipAll = nullptr;
    SpellNewReplaceAll NewReplaceAll = nullptr;
    SpellParseWord ParseWord = nullptr;
    SpellQueryLanguages QueryLanguages = nullptr;
    SpellUserDictType UserDictType = nullptr;
    SpellSLtoLISDB SLtoLISDB = nullptr;
    SpellLISDBtoHM LISDBtoHM = nullptr;
    SpellInitReadUserDict InitReadUserDict = nullptr;
    SpellReadUserDict ReadUserDict = nullptr;
};
// Binds the entries of a loaded engine; the name of the first one missing
// (LISDBtoHM may be) or null when all are there.
const char* SpellBindEngine(HMODULE module, SpellEngine* engine);

// What the check dialog is asked: a repeated word (IDS 8650) or a word not
// in the dictionaries (8651) with the engine's suggestions.
struct SpellQuestion {
    bool repeated = false;
    std::string word;
    std::vector<std::string> suggestions;
};

// The user's side of the check: the check dialog, or a test's answers.
class SpellPrompt {
public:
    virtual ~SpellPrompt() = default;
    // The command pressed (kSpellSkip ... kSpellReplace, kSpellCancel) and
    // the text of the replacement box.
    virtual int Ask(const SpellQuestion& question, std::string* replacement) = 0;
    // Shows a message of the language library (flags as MessageBox's).
    virtual void Message(int id, UINT flags) = 0;
};

struct SpellSession {
    SpellEngine engine;
    std::vector<char> mainBlock, userBlock;
    bool mainOpen = false, userOpen = false, userChanged = false;
    uint32_t options = 0;
    int language = 1033;
    std::string mainFolder, userPath, tempFolder;
    std::vector<int> languages;
    // Pending edits of the user dictionary dialog.
    std::vector<std::string> pendingRemove, pendingAdd;

    TextWalk* walk = nullptr;
    SpellPrompt* prompt = nullptr;
    // The text being checked, the scanning position and the word.
    WalkText* text = nullptr;
    int position = 0;
    SpellWord word;
    char previousSingle = 0;
    int command = 0;
    std::string replacement;

    void* Main() { return mainBlock.data(); }
    void* User() { return userBlock.data(); }
};

// The temporary folder the engine keeps its lists in: the platform's,
// never an empty name.
std::string SpellTempFolder();

// Checks every word of one text; false when the user cancelled.
bool SpellCheckText(SpellSession* s, WalkText* text);
// Asks the engine, and the user where needed, about the current word.
int SpellCheckWord(SpellSession* s, const std::string& word);
// Replaces the current word by the session's replacement.
bool SpellReplaceWord(SpellSession* s);

// Opens the main dictionary and the user dictionary (messages 33648 and
// 33649); false when the main one cannot be opened.
bool SpellOpenDictionaries(SpellSession* s);
void SpellCloseDictionaries(SpellSession* s);
// The user dictionary's words, each once.
std::vector<std::string> SpellReadUserWords(SpellSession* s);
// Applies the pending removals, then (unless one failed) the pending
// additions; message 33650 on a failure. The lists are emptied.
bool SpellApplyPendingEdits(SpellSession* s);
// A word typed in the user dictionary dialog: a removal pending for it is
// taken back, else it is added to the pending additions (and the reverse).
void SpellPendingAdd(SpellSession* s, const std::string& word);
void SpellPendingRemove(SpellSession* s, const std::string& word);

}  // namespace files

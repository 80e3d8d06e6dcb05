// The spell engine (shared component 3, qrnpln41): a main dictionary per
// language and a user dictionary, behind entries the program binds by name.
// Work blocks are memory the program allocates in the sizes the engine
// gives (ICBuffSize, PDBuffSize); the engine keeps its state behind them.
#pragma once

#include <cstdint>

// The entries' names, in the order the program binds them.
inline constexpr const char* kSpellEntryNames[] = {
    "ICBuffSize",  "PDBuffSize",  "MainDictInit",  "UserDictInit",       "ClearPrevious",  "QuickVerify",
    "NewCorrect",  "UserDictTerm", "MainDictTerm", "UserDictChangeLang", "AddUser",        "DeleteUser",
    "ClearSkipAll", "NewSkipAll", "NewReplaceAll", "ParseWord",          "QueryLanguages", "UserDictType",
    "SLtoLISDB",   "LISDBtoHM",   "InitReadUserDict", "ReadUserDict",
};
inline constexpr int kSpellEntryCount = sizeof kSpellEntryNames / sizeof kSpellEntryNames[0];

// Words the engine takes and gives: up to 64 bytes and a terminating zero.
inline constexpr int kSpellWordBytes = 65;
// QuickVerify's answers.
inline constexpr int kSpellUnknown = 0, kSpellCorrect = 1, kSpellRepeated = 2, kSpellAutoReplace = 4;
// AddUser's and DeleteUser's answers.
inline constexpr int kSpellDone = 1, kSpellFailed = 2;
// The languages QueryLanguages fills in: a count, then that many ids.
inline constexpr int kSpellMaxLanguages = 64;
struct SpellLanguageList {
    uint16_t count;
    uint16_t ids[kSpellMaxLanguages];
};

extern "C" {
using SpellICBuffSize = int (*)(int);
using SpellPDBuffSize = int (*)();
using SpellMainDictInit = int (*)(void* main, const char* folder, int language);
using SpellUserDictInit = int (*)(void* main, void* user, const char* path, int, const char* tempFolder);
using SpellClearPrevious = int (*)(void* main, int);
using SpellQuickVerify = int (*)(void* main, const char* word, int, int, char* replacement);
using SpellNewCorrect = int (*)(void* main, const char* word, int, char* suggestions, int most, int depth);
using SpellUserDictTerm = int (*)(void* main, void* user);
using SpellMainDictTerm = int (*)(void* main);
using SpellUserDictChangeLang = int (*)(void* main, void* user, int language);
using SpellAddUser = int (*)(void* main, void* user, const char* word, int, int, int);
using SpellDeleteUser = int (*)(void* main, void* user, const char* word, int);
using SpellClearSkipAll = int (*)(void* main);
using SpellNewSkipAll = int (*)(void* main, const char* tempFolder, const char* word, int);
using SpellNewReplaceAll = int (*)(void* main, const char* tempFolder, const char* word, int, const char* replacement);
using SpellParseWord = int (*)(const char* text, int length);
using SpellQueryLanguages = int (*)(SpellLanguageList* list, const char* folder);
using SpellUserDictType = int (*)(const char* path);
using SpellSLtoLISDB = int (*)(int type);
using SpellLISDBtoHM = int (*)(int language);
using SpellInitReadUserDict = int (*)(void* main, void* user);
using SpellReadUserDict = int (*)(void* main, void* user, char* word, int* work);
}


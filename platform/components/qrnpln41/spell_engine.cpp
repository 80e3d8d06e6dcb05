// The spell engine's entries over hunspell. The main work block holds the
// open main dictionary with the session's skip-all and replace-all lists
// and the previous word; the user work block holds the user dictionary,
// whose words the main dictionary also accepts while it is open.
#include <dirent.h>
#include <hunspell.hxx>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dictionary_names.h"
#include "platform/paths.h"
#include "platform/qrnpln41.h"
#include "user_words.h"

namespace {

using qrnpln41::CodePage1252FromUtf8;
using qrnpln41::Utf8From1252;

constexpr const char* kSystemDictionaries = "/usr/share/hunspell";
constexpr uint32_t kMainMark = 0x4E49414D, kUserMark = 0x52455355;  // "MAIN", "USER"
// The only list type handed out: UserDictType returns it and SLtoLISDB recognises it.
constexpr int kUserListType = 0x10000;

struct UserState;

// Owned by the main block from MainDictInit to MainDictTerm. The word lists hold words as the
// program passes them, not in the dictionary's encoding.
struct MainState {
    std::unique_ptr<Hunspell> dictionary;
    bool utf8 = true;
    std::string previous;
    std::set<std::string> skipAll;
    std::map<std::string, std::string> replaceAll;
    // Borrowed; the user block owns it, and UserDictTerm clears this pointer.
    UserState* user = nullptr;
};

struct UserState {
    qrnpln41::UserWords words;
    // Index of the word ReadUserDict hands out next.
    size_t reading = 0;
};

// Laid over memory the program supplies, so it holds just a mark and a pointer to the real state.
struct Block {
    uint32_t mark;
    void* state;
};
constexpr int kBlockSize = static_cast<int>(sizeof(Block)) + 16;

// The language of the main dictionary opened last: a plain word list has
// no language of its own, so it takes the one it is used with.
int& CurrentLanguage() {
    static int language = 1033;
    return language;
}

// Null for a null block, a closed one (its mark is 0) or a user block passed by mistake. The
// exported functions rely on this as their check that a dictionary is open.
MainState* Main(void* block) {
    auto* b = static_cast<Block*>(block);
    return b && b->mark == kMainMark ? static_cast<MainState*>(b->state) : nullptr;
}

UserState* User(void* block) {
    auto* b = static_cast<Block*>(block);
    return b && b->mark == kUserMark ? static_cast<UserState*>(b->state) : nullptr;
}

// Falls back to the system folder when no folder is given or the path cannot be mapped. Trailing
// slashes are cut because callers add their own; a lone "/" stays.
std::string HostFolder(const char* folder) {
    std::string host;
    if (!folder || !*folder || !platform::HostPath(folder, host) || host.empty()) return kSystemDictionaries;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return host;
}

std::string ToDictionary(const MainState& m, const std::string& word) { return m.utf8 ? Utf8From1252(word) : word; }
std::string FromDictionary(const MainState& m, const std::string& word) {
    return m.utf8 ? CodePage1252FromUtf8(word) : word;
}

// `target` needs room for kSpellWordBytes; longer words are cut and the result is always
// terminated.
void CopyWord(char* target, const std::string& word) {
    const size_t n = std::min(word.size(), static_cast<size_t>(kSpellWordBytes - 1));
    std::memcpy(target, word.data(), n);
    target[n] = '\0';
}

// The session's and the user's words are compared as exact bytes before any conversion, so they
// are accepted even if the dictionary could not express them.
bool Accepted(MainState& m, const std::string& word) {
    if (m.skipAll.count(word) || (m.user && m.user->words.Has(word))) return true;
    const std::string asked = ToDictionary(m, word);
    // A word without a form in the dictionary's encoding is not known.
    return !asked.empty() && asked.find('?') == std::string::npos && m.dictionary->spell(asked);
}

bool FileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// A dictionary starts with its word count; one that does not is damaged
// (hunspell would load it as an empty dictionary and reject every word).
bool CountLineLeads(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int c = std::fgetc(f);
    if (c == 0xEF) {  // a UTF-8 mark before the count
        std::fgetc(f);
        std::fgetc(f);
        c = std::fgetc(f);
    }
    std::fclose(f);
    // An empty file gives EOF here, which is no digit, so it is refused too.
    return c >= '0' && c <= '9';
}

#define SPELL_EXPORT extern "C" __attribute__((visibility("default")))

}  // namespace

SPELL_EXPORT int ICBuffSize(int) { return kBlockSize; }
SPELL_EXPORT int PDBuffSize() { return kBlockSize; }

// Both files are checked first because the Hunspell constructor reports no failure. With no
// folder, 1033 opens en_US.aff and en_US.dic in /usr/share/hunspell. A block still in use must go
// through MainDictTerm first, since its old state pointer is overwritten here.
SPELL_EXPORT int MainDictInit(void* main, const char* folder, int language) {
    const char* name = qrnpln41::DictionaryName(language);
    if (!main || !name) return 0;
    const std::string base = HostFolder(folder) + "/" + name;
    if (!FileExists(base + ".aff") || !CountLineLeads(base + ".dic")) return 0;
    auto state = std::make_unique<MainState>();
    state->dictionary = std::make_unique<Hunspell>((base + ".aff").c_str(), (base + ".dic").c_str());
    // Decides for the life of the dictionary whether words are converted to UTF-8 or passed on
    // unchanged.
    state->utf8 = std::strcmp(state->dictionary->get_dic_encoding(), "UTF-8") == 0;
    *static_cast<Block*>(main) = {kMainMark, state.release()};
    CurrentLanguage() = language;
    return 1;
}

// Clearing the mark makes a second call return 0 instead of deleting twice. An attached user
// dictionary is left to its own block.
SPELL_EXPORT int MainDictTerm(void* main) {
    MainState* m = Main(main);
    if (!m) return 0;
    delete m;
    *static_cast<Block*>(main) = {0, nullptr};
    return 1;
}

SPELL_EXPORT int UserDictType(const char* path) {
    std::string host;
    if (!path || !*path || !platform::HostPath(path, host)) return -1;
    // Used only to tell whether the path is a folder. A file that does not exist yet still counts
    // as a user list.
    DIR* folder = opendir(host.c_str());
    if (folder) {
        closedir(folder);
        return -1;
    }
    return kUserListType;
}

SPELL_EXPORT int SLtoLISDB(int type) { return type == kUserListType ? CurrentLanguage() : 0; }
SPELL_EXPORT int LISDBtoHM(int language) { return language; }

SPELL_EXPORT int UserDictInit(void* main, void* user, const char* path, int, const char*) {
    MainState* m = Main(main);
    std::string host;
    if (!m || !user || !path || !platform::HostPath(path, host)) return 0;
    auto state = std::make_unique<UserState>();
    if (!state->words.Open(host)) return 0;
    // One user dictionary counts at a time: opening another on the same main block replaces this
    // pointer, while the earlier block stays open.
    m->user = state.get();
    *static_cast<Block*>(user) = {kUserMark, state.release()};
    return 1;
}

SPELL_EXPORT int UserDictTerm(void* main, void* user) {
    UserState* u = User(user);
    if (!u) return 0;
    // Must come before the delete, or Accepted would follow a dangling pointer. The comparison
    // keeps a user dictionary opened later attached when an earlier one closes.
    if (MainState* m = Main(main); m && m->user == u) m->user = nullptr;
    delete u;
    *static_cast<Block*>(user) = {0, nullptr};
    return 1;
}

// Changes nothing; it only confirms that both blocks are open.
SPELL_EXPORT int UserDictChangeLang(void* main, void* user, int) { return Main(main) && User(user) ? 1 : 0; }

SPELL_EXPORT int ClearPrevious(void* main, int) {
    MainState* m = Main(main);
    if (!m) return 0;
    // The next word then cannot count as a repeat.
    m->previous.clear();
    return 1;
}

// The order of the tests sets the answer: a replace-all entry wins, then an unknown word, and only
// an accepted word can be a repeat. For "the the" the second call gives kSpellRepeated, but an
// unknown word typed twice gives kSpellUnknown both times.
SPELL_EXPORT int QuickVerify(void* main, const char* word, int, int, char* replacement) {
    MainState* m = Main(main);
    // With no open dictionary or an empty word nothing is flagged, and the previous word is kept.
    if (!m || !word || !*word) return kSpellCorrect;
    std::string w(word, strnlen(word, kSpellWordBytes - 1));
    const bool repeated = !m->previous.empty() && m->previous == w;
    // Stored before the returns below, so replaced and unknown words also count as the previous
    // word.
    m->previous = w;
    if (auto r = m->replaceAll.find(w); r != m->replaceAll.end()) {
        if (replacement) CopyWord(replacement, r->second);
        return kSpellAutoReplace;
    }
    if (!Accepted(*m, w)) return kSpellUnknown;
    return repeated ? kSpellRepeated : kSpellCorrect;
}

SPELL_EXPORT int NewCorrect(void* main, const char* word, int, char* suggestions, int most, int) {
    MainState* m = Main(main);
    if (!m || !word || !suggestions || most <= 0) return 0;
    int n = 0;
    for (const std::string& s : m->dictionary->suggest(ToDictionary(*m, word))) {
        const std::string shown = FromDictionary(*m, s);
        // Suggestions that are too long are skipped, not cut, since a shortened word would be a
        // wrong one. A '?' marks a character the program's code page lacks.
        if (shown.empty() || shown.size() >= static_cast<size_t>(kSpellWordBytes) ||
            shown.find('?') != std::string::npos)
            continue;
        // Slot 0 is left untouched: with `most` at 3, results go into slots 1 to 3, so the buffer
        // needs most + 1 slots of kSpellWordBytes.
        CopyWord(suggestions + static_cast<ptrdiff_t>(n + 1) * kSpellWordBytes, shown);
        if (++n == most) break;
    }
    return n;
}

// Empties the replace-all list as well, despite the name.
SPELL_EXPORT int ClearSkipAll(void* main) {
    MainState* m = Main(main);
    if (!m) return 0;
    m->skipAll.clear();
    m->replaceAll.clear();
    return 1;
}

SPELL_EXPORT int NewSkipAll(void* main, const char*, const char* word, int) {
    MainState* m = Main(main);
    if (!m || !word || !*word) return 0;
    // Cut to the same length as in QuickVerify; otherwise an overlong word would never match its
    // entry.
    m->skipAll.insert(std::string(word, strnlen(word, kSpellWordBytes - 1)));
    return 1;
}

SPELL_EXPORT int NewReplaceAll(void* main, const char*, const char* word, int, const char* replacement) {
    MainState* m = Main(main);
    if (!m || !word || !*word || !replacement) return 0;
    // A second call for the same word overwrites its replacement, and an empty replacement is
    // kept.
    m->replaceAll[std::string(word, strnlen(word, kSpellWordBytes - 1))] =
        std::string(replacement, strnlen(replacement, kSpellWordBytes - 1));
    return 1;
}

SPELL_EXPORT int AddUser(void* main, void* user, const char* word, int, int, int) {
    UserState* u = User(user);
    // The main dictionary must be open too, although only the user's words change.
    if (!Main(main) || !u || !word || !*word) return kSpellFailed;
    return u->words.Add(std::string(word, strnlen(word, kSpellWordBytes - 1))) ? kSpellDone : kSpellFailed;
}

SPELL_EXPORT int DeleteUser(void* main, void* user, const char* word, int) {
    UserState* u = User(user);
    if (!Main(main) || !u || !word) return kSpellFailed;
    return u->words.Remove(std::string(word, strnlen(word, kSpellWordBytes - 1))) ? kSpellDone : kSpellFailed;
}

SPELL_EXPORT int InitReadUserDict(void* main, void* user) {
    UserState* u = User(user);
    if (!Main(main) || !u) return 0;
    // Starts a new pass; ReadUserDict then gives one word per call until it returns 0.
    u->reading = 0;
    return 1;
}

SPELL_EXPORT int ReadUserDict(void* main, void* user, char* word, int* work) {
    UserState* u = User(user);
    if (!Main(main) || !u || !word || u->reading >= u->words.Words().size()) return 0;
    CopyWord(word, u->words.Words()[u->reading++]);
    // Read after the increment, so it is the count of words given so far: 1 after the first.
    if (work) *work = static_cast<int>(u->reading);
    return 1;
}

// Word boundaries are the program's; the engine takes the text as one word.
SPELL_EXPORT int ParseWord(const char* text, int length) { return text ? length : 0; }

SPELL_EXPORT int QueryLanguages(SpellLanguageList* list, const char* folder) {
    if (!list) return 0;
    // Set before the folder is opened, so a failure leaves an empty list.
    list->count = 0;
    const std::string host = HostFolder(folder);
    DIR* dir = opendir(host.c_str());
    if (!dir) return 0;
    // A set gives each id once, in ascending order, whatever order readdir uses.
    std::set<int> found;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // The length test drops a file named just ".dic" and keeps the subtraction from going
        // below zero.
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".dic") != 0) continue;
        name.resize(name.size() - 4);
        const int id = qrnpln41::LanguageOfDictionary(name.c_str());
        // Names the table lacks give 0 and are passed over, as are word lists without their .aff
        // file. es_ES is listed as 3082 only.
        if (id && FileExists(host + "/" + name + ".aff")) found.insert(id);
    }
    closedir(dir);
    for (int id : found) {
        // When more are found than fit, the lowest ids are kept.
        if (list->count == kSpellMaxLanguages) break;
        list->ids[list->count++] = static_cast<uint16_t>(id);
    }
    return list->count;
}

// The spell engine component beside the hunspell command on the same
// dictionaries: over a 2,000-word text with every option bit set, the words
// the engine calls unknown are those `hunspell -l` lists; words added to the
// user dictionary are no longer listed by `hunspell -p` over that file; the
// languages offered follow the dictionaries installed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "platform/paths.h"
#include "platform/win_module.h"
#include "spell_session.h"
#include "spell_words.h"

namespace files {
namespace {

namespace fs = std::filesystem;

// Captures only what the command writes to standard output and ignores its exit status. A command
// that cannot start or that fails gives an empty or short string, so a caller must rule out empty
// output before trusting a comparison.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The set drops order, repeats and blank lines. `hunspell -l` can print a word once per
// occurrence, and this makes its output comparable with the set that Unknown builds.
std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.insert(line);
    return out;
}

// EXPECT is used because ASSERT cannot return from a function with a result; a failed conversion
// is recorded and the string is still handed back.
std::string SystemForm(const fs::path& host) {
    std::string system;
    EXPECT_TRUE(platform::SystemPath(host.string(), system));
    return system;
}

class SpellEnginePeer : public ::testing::Test {
protected:
    // A missing hunspell or dictionary skips the test, while a missing engine path fails it. The
    // order matters: the engine has to be bound before it can be asked for its block sizes.
    void SetUp() override {
        if (access("/usr/bin/hunspell", X_OK) != 0 || access("/usr/share/hunspell/en_US.dic", R_OK) != 0)
            GTEST_SKIP() << "hunspell or hunspell-en-us is not installed (scripts/packages.txt)";
        const char* file = std::getenv("SPELL_ENGINE");
        ASSERT_NE(file, nullptr) << "run through ctest";
        module = LoadLibraryA(SystemForm(file).c_str());
        ASSERT_NE(module, nullptr);
        // A null result means success here. It fills session.engine, through which the later calls
        // reach the loaded module.
        ASSERT_EQ(SpellBindEngine(module, &session.engine), nullptr);
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("spell-peer-" + std::to_string(getpid()));
        fs::create_directories(folder);
        session.mainBlock.assign(static_cast<size_t>(session.engine.ICBuffSize(0)), '\0');
        session.userBlock.assign(static_cast<size_t>(session.engine.PDBuffSize()), '\0');
    }
    // Runs even when SetUp skipped or failed part way, so each step checks that its resource
    // exists. The user dictionary closes first because the call still takes the main block, and
    // the module goes last because the engine's functions live in it.
    void TearDown() override {
        if (session.userOpen) session.engine.UserDictTerm(session.Main(), session.User());
        if (session.mainOpen) session.engine.MainDictTerm(session.Main());
        if (module) FreeLibrary(module);
        std::error_code ignored;
        // An empty path means SetUp stopped before choosing a folder. The error_code overload
        // keeps a failed removal from throwing.
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
    // Each flag is set straight after its own call succeeds, so TearDown closes exactly what was
    // opened. A failed ASSERT leaves only this function, not the test that called it.
    void Open(const fs::path& userFile) {
        ASSERT_TRUE(session.engine.MainDictInit(session.Main(), "", 1033));
        session.mainOpen = true;
        const std::string user = SystemForm(userFile);
        const int type = session.engine.UserDictType(user.c_str());
        ASSERT_GT(type, 0);
        ASSERT_EQ(session.engine.SLtoLISDB(type), 1033);
        ASSERT_TRUE(session.engine.UserDictInit(session.Main(), session.User(), user.c_str(), 0, "/tmp/"));
        session.userOpen = true;
    }
    // The words of a text the engine calls unknown (QuickVerify 0).
    std::set<std::string> Unknown(const std::string& text) {
        std::set<std::string> out;
        int position = 0;
        SpellWord w;
        char replacement[kSpellWordBytes] = {};
        while (SpellNextWord(text, &position, &w)) {
            // Words of one character are never put to the engine, so they cannot appear in the
            // result.
            if (w.text.size() > 1 &&
                session.engine.QuickVerify(session.Main(), w.text.c_str(), 0, 16, replacement) == kSpellUnknown)
                out.insert(w.text);
        }
        return out;
    }
    HMODULE module = nullptr;
    SpellSession session;
    fs::path folder;
};

// A text of real words, misspellings, capitalised words and words with
// digits, repeated words among them.
std::string MixedText(int words) {
    // "the" stands twice among the 32 entries, so it is drawn about twice as often as any other
    // word.
    const char* pool[] = {"the",     "letter",  "recieve", "Paris",    "R2D2",    "house",    "teh",     "quick",
                          "brown",   "definately", "London", "seperate", "garden",  "acommodate", "river", "window",
                          "xqzt",    "running", "beleive", "accross",  "mountain", "B52",     "weather", "occured",
                          "friend",  "Thursday", "wierd",  "apple",    "the",      "goverment", "table",  "chair"};
    // The fixed seed and the plain remainder below give the same text on every run and platform; a
    // standard distribution could differ between libraries.
    std::mt19937 random(140);
    std::string text;
    for (int i = 0; i < words; ++i) {
        text += pool[random() % (sizeof pool / sizeof pool[0])];
        // Every thirteenth word (i = 12, 25, ...) ends a sentence and a line, so the scan must
        // also drop full stops and cross line breaks.
        text += (i % 13 == 12) ? ".\n" : " ";
    }
    return text;
}

TEST_F(SpellEnginePeer, UnknownWordsAreThoseHunspellLists) {
    Open(folder / "user.dic");
    session.options = 0xF;
    const std::string text = MixedText(2000);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // hunspell reads it.
    std::ofstream(folder / "text.txt") << text;
    const std::set<std::string> listed = Lines(Shell("hunspell -l -d en_US " + (folder / "text.txt").string()));
    // Empty output would mean that the command failed, since the text is full of misspellings.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(Unknown(text), listed);
    EXPECT_TRUE(listed.count("recieve"));
    EXPECT_FALSE(listed.count("receive"));

    // The engine's suggestions are hunspell's.
    std::vector<char> block(21 * kSpellWordBytes, '\0');
    // The block has 21 slots of kSpellWordBytes, one more than the 20 passed here, and the first
    // suggestion is read from slot 1, not slot 0.
    ASSERT_GT(session.engine.NewCorrect(session.Main(), "recieve", 0, block.data(), 20, 2), 0);
    EXPECT_STREQ(block.data() + kSpellWordBytes, "receive");
}

TEST_F(SpellEnginePeer, WordsAddedToTheUserDictionaryAreAcceptedByHunspell) {
    const fs::path user = folder / "user.dic";
    Open(user);
    std::ofstream(folder / "text.txt") << "zorbix quendle flarpy teh\n";
    for (const char* w : {"zorbix", "quendle", "flarpy"})
        EXPECT_EQ(session.engine.AddUser(session.Main(), session.User(), w, 0, 0, 0), kSpellDone) << w;
    // Adding a word that is already there is refused rather than silently accepted.
    EXPECT_EQ(session.engine.AddUser(session.Main(), session.User(), "zorbix", 0, 0, 0), kSpellFailed);
    // The session still has the user dictionary open, so this passes only if AddUser has already
    // written the words to the file; holding them back until UserDictTerm would break it.
    EXPECT_EQ(Lines(Shell("hunspell -d en_US -p " + user.string() + " -l " + (folder / "text.txt").string())),
              std::set<std::string>{"teh"});
    EXPECT_EQ(Unknown("zorbix quendle flarpy teh"), std::set<std::string>{"teh"});
    EXPECT_EQ(session.engine.DeleteUser(session.Main(), session.User(), "quendle", 0), kSpellDone);
    EXPECT_EQ(Lines(Shell("hunspell -d en_US -p " + user.string() + " -l " + (folder / "text.txt").string())),
              (std::set<std::string>{"quendle", "teh"}));
}

TEST_F(SpellEnginePeer, AUserDictionaryThatCannotBeWrittenIsRefused) {
    ASSERT_TRUE(session.engine.MainDictInit(session.Main(), "", 1033));
    session.mainOpen = true;
    const std::string nowhere = SystemForm(folder / "missing" / "user.dic");
    EXPECT_EQ(session.engine.UserDictInit(session.Main(), session.User(), nowhere.c_str(), 0, "/tmp/"), 0);
    const std::string writable = SystemForm(folder / "user.dic");
    // The refused call must leave the main dictionary usable, because the same session and blocks
    // now open a writable file.
    EXPECT_NE(session.engine.UserDictInit(session.Main(), session.User(), writable.c_str(), 0, "/tmp/"), 0);
    session.userOpen = true;
}

TEST_F(SpellEnginePeer, LanguagesFollowTheInstalledDictionaries) {
    SpellLanguageList list{};
    ASSERT_GT(session.engine.QueryLanguages(&list, ""), 0);
    const std::set<int> offered(list.ids, list.ids + list.count);
    EXPECT_TRUE(offered.count(1033));
    // Checked both ways: German must be offered when its dictionary is installed and must be
    // absent when it is not.
    EXPECT_EQ(offered.count(1031) == 1, access("/usr/share/hunspell/de_DE.dic", R_OK) == 0);

    // A folder with a damaged dictionary offers it but cannot open it.
    std::ofstream(folder / "en_US.aff") << "SET UTF-8\n";
    // A hunspell .dic file begins with its word count, so this first line spoils the dictionary.
    std::ofstream(folder / "en_US.dic") << "garbage without a count\n";
    const std::string damaged = SystemForm(folder);
    // mainOpen stays false because both calls are expected to fail, leaving TearDown nothing to
    // close.
    EXPECT_EQ(session.engine.MainDictInit(session.Main(), damaged.c_str(), 1033), 0);
    EXPECT_EQ(session.engine.MainDictInit(session.Main(), damaged.c_str(), 4242), 0) << "no dictionary named";
}

}  // namespace
}  // namespace files

// The command line: switches in their order of tests, documents, the
// broadcast number and arguments that are too long.
#include <gtest/gtest.h>

#include <set>

#include "command_line.h"

namespace {

using app::StartupState;

// Owns the login texts that parsing allocates, which the state itself does not free. A copy would
// free the same pointers twice, so objects are passed by reference.
struct Parsed {
    StartupState state;
    app::CommandLineOutcome outcome;
    ~Parsed() {
        free(state.defaultUser);
        free(state.defaultPassword);
    }
};

// The installed languages come from a callback, which lets a test choose them without any
// installation. The default list mixes comma and semicolon as separators.
void Parse(Parsed& p, const std::vector<std::string>& args, const std::string& installed = "EN,DE;FR") {
    p.outcome = app::ParseCommandLine(args, p.state, [installed] { return installed; });
}

TEST(CommandLine, UserKeepsItsCaseAndTheSecondWins) {
    Parsed p;
    Parse(p, {"/user=MixedCase"});
    ASSERT_NE(p.state.defaultUser, nullptr);
    EXPECT_STREQ(p.state.defaultUser, "MixedCase");
    Parsed q;
    // Covers both switch characters and mixed case in the switch name; only the value keeps its
    // case.
    Parse(q, {"-USER=first", "/User=Second", "-pwd=Secret"});
    EXPECT_STREQ(q.state.defaultUser, "Second");
    EXPECT_STREQ(q.state.defaultPassword, "Secret");
}

TEST(CommandLine, SwitchTable) {
    struct Case {
        std::vector<std::string> args;
        bool noSplash;
        int normally, embedding, automation, show, files;
        const char* language;
    } cases[] = {
        {{"/S"}, true, 1, 0, 0, 1, 0, "EN"},
        {{"-s"}, true, 1, 0, 0, 1, 0, "EN"},
        {{"/SOMETHING"}, true, 1, 0, 0, 1, 0, "EN"},  // only the first letter counts
        {{"/Q"}, false, 1, 0, 0, 1, 0, "EN"},
        {{"/p", "a.vlm"}, false, 1, 0, 0, 1, 1, "EN"},
        {{"/Embedding"}, false, 0, 1, 0, 0, 0, "EN"},
        {{"-AUTOMATION"}, false, 0, 0, 1, 0, 0, "EN"},
        {{"/L=DE"}, false, 1, 0, 0, 1, 0, "DE"},
        {{"/L=de"}, false, 1, 0, 0, 1, 0, "EN"},    // compared as typed
        {{"/L=IT"}, false, 1, 0, 0, 1, 0, "EN"},    // not installed
        {{"/L=F"}, false, 1, 0, 0, 1, 0, "EN"},     // too short
        {{"/home/me/a.vlm"}, false, 1, 0, 0, 1, 1, "EN"},  // an absolute path, not a switch
        {{"/INI=/etc/other.ini"}, false, 1, 0, 0, 1, 0, "EN"},
    };
    // A row repeats the defaults of StartupState except where its switch changes them.
    // "/Embedding", for example, turns normally from 1 to 0, embedding from 0 to 1 and show from 1
    // to 0.
    for (const Case& c : cases) {
        Parsed p;
        Parse(p, c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(p.state.noSplash, c.noSplash);
        EXPECT_EQ(p.state.startedNormally, c.normally);
        EXPECT_EQ(p.state.startedForEmbedding, c.embedding);
        EXPECT_EQ(p.state.startedForAutomation, c.automation);
        EXPECT_EQ(p.state.showCommand, c.show);
        EXPECT_EQ(p.state.hasFileArgs, c.files);
        EXPECT_STREQ(p.state.languageCode, c.language);
        EXPECT_FALSE(p.outcome.broadcast);
    }
    // The table has no column for the file name, so it is checked here; the slashes inside the
    // value do not start new switches.
    Parsed ini;
    Parse(ini, {"/INI=/etc/other.ini"});
    EXPECT_EQ(ini.state.iniFileName, "/etc/other.ini");
}

TEST(CommandLine, BroadcastTakesLeadingDigitsAndStopsParsing) {
    // Leading digits count, so "12a" gives 12. No digits, or a number beyond 32 bits such as
    // 99999999999, gives no value, but the argument is still a broadcast.
    struct Case {
        const char* arg;
        std::optional<uint32_t> value;
    } cases[] = {{"/BROADCAST=12a", 12},   {"-broadcast=5", 5},  {"/BROADCAST=abc", std::nullopt},
                 {"/BROADCAST=", std::nullopt}, {"/BROADCAST=99999999999", std::nullopt},
                 {"/BROADCAST=4294967295", 4294967295u}};
    for (const Case& c : cases) {
        Parsed p;
        Parse(p, {c.arg, "/S", "doc.vlm"});
        SCOPED_TRACE(c.arg);
        EXPECT_TRUE(p.outcome.broadcast);
        EXPECT_EQ(p.outcome.broadcastValue, c.value);
        // The text appears only on failure, when the "/S" behind the broadcast has taken effect.
        EXPECT_FALSE(p.state.noSplash) << "parsing goes on after a broadcast";
        EXPECT_EQ(p.state.hasFileArgs, 0);
    }
}

TEST(CommandLine, OverLongArgumentsAreLeftOut) {
    Parsed p;
    Parse(p, {"/USER=" + std::string(5000, 'x'), std::string(70000, 'd'), "/S"});
    EXPECT_EQ(p.outcome.droppedArguments, 2);
    // An argument that is too long is dropped whole and not cut short, so no login is set; the
    // "/S" after the two dropped ones still counts.
    EXPECT_EQ(p.state.defaultUser, nullptr);
    EXPECT_EQ(p.state.hasFileArgs, 0);
    EXPECT_TRUE(p.state.noSplash);
}

TEST(CommandLine, DocumentsRejoinUnquotedHalvesOfAPath) {
    const std::set<std::string> files{"/data/My Docs/a b.vlm", "/data/x.vlm", "/data/y.vlm"};
    // Stands in for the disk, so only the three names in the set exist.
    auto exists = [&](const std::string& p) { return files.count(p) > 0; };
    // The parts are joined with single blanks until a name exists: "/data/My", then "/data/My
    // Docs/a", then "/data/My Docs/a b.vlm", which is in the set.
    EXPECT_EQ(app::CommandLineDocuments({"/data/My", "Docs/a", "b.vlm"}, exists),
              (std::vector<std::string>{"/data/My Docs/a b.vlm"}));
    // Two files that exist stay two; a switch between parts stops the join.
    EXPECT_EQ(app::CommandLineDocuments({"/data/x.vlm", "/data/y.vlm"}, exists),
              (std::vector<std::string>{"/data/x.vlm", "/data/y.vlm"}));
    // The switch ends the join and is not itself returned as a document.
    EXPECT_EQ(app::CommandLineDocuments({"/data/My", "-p", "Docs/a"}, exists),
              (std::vector<std::string>{"/data/My", "Docs/a"}));
    // Quotes are removed, the case stays, a name that never resolves stays alone.
    EXPECT_EQ(app::CommandLineDocuments({"\"Mixed Case.VLM\"", "lost", "part"}, exists),
              (std::vector<std::string>{"Mixed Case.VLM", "lost", "part"}));
}

}  // namespace

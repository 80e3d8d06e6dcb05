// The program on a private Xvfb server: its script engine comes up on the
// worker thread while the frame shows (no message box, the data extension
// loaded, the frame hears the start is over with the engine started), and
// Alt+F4 still ends it with 0 after the stop has waited for and torn down
// the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kStartupTitle[] = "Welcome to Vellomar";

class ScriptEngineOnXvfb : public ProgramOnXvfb {
protected:
    ScriptEngineOnXvfb() : ProgramOnXvfb("script", 181) {}
};

TEST_F(ScriptEngineOnXvfb, EngineStartsOnTheWorkerThreadAndAltF4EndsTheProgram) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM")}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    const std::optional<std::string> thread = program.WaitLine("script engine started on the");
    ASSERT_TRUE(thread) << "the frame did not hear that the engine start was over";
    EXPECT_EQ(*thread, "script engine started on the worker thread");
    const std::optional<std::string> state = program.WaitLine("script engine start");
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, "script engine start 1");
    // The data extension heard the instance and registered its classes
    // (the start may be over before the frame shows).
    const std::vector<std::string>& seen = program.seen();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "script data extension loaded"), seen.end());
    // No message box came before the start-up dialog: it has the focus.
    ASSERT_TRUE(x.AwaitFocus(kStartupTitle)) << "no start-up dialog";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_TRUE(program.WaitLine("script engine stopped")) << "the frame did not stop the engine";
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

}  // namespace

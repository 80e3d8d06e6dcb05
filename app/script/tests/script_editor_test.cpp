// The script editor's rules as tables: command states from editor flag
// words, titles with long document names, the icon bar's share of the
// frame, the stored frame rectangle, export names, tab widths, template
// titles, find options and help windows; procedures put into a module.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "script_editor_print.h"
#include "script_editor_rules.h"
#include "editor_text.h"

namespace {

using namespace app::script;

// Holds the editor's rule and text functions to fixed answers, calling them directly with plain
// values and opening no window. Most tests walk a local table of inputs and wanted results. The
// checks are of the kind that carries on after a failure, so one run reports every row that is
// wrong, with its label or input in the message. The tests share nothing but this helper, which
// builds a flag word from bit numbers 0 to 31, and can run in any order.
constexpr uint32_t B(int n) { return 1u << n; }

TEST(ScriptEditorRules, CommandStatesFollowTheEditorFlags) {
    // Several rows come in pairs that pin one bit. Command 1300 is on with bit 8 alone and off
    // with every bit but 8, so no other bit may enable it. Command 1320 depends on two: with bit
    // 25 set, bit 21 decides; with bit 25 clear, bit 23 does. Command 1350 takes bit 16 or 17,
    // while 1351 takes 17 only. Command 1280 stays off without a document even when all flags are
    // set.
    const struct {
        int command;
        bool hasDocument;
        uint32_t flags;
        bool enabled;
    } cases[] = {
        {1279, false, 0, true},  {1352, false, 0, true},  {1280, false, ~0u, false}, {1280, true, 0, true},
        {1283, false, 0, false}, {1322, true, 0, true},   {1281, false, 0, true},   {1321, false, 0, true},
        {1300, true, B(8), true}, {1300, true, ~B(8), false}, {1301, true, B(9), true}, {1302, true, B(10), true},
        {1303, true, B(2), true}, {1304, true, B(1), true}, {1305, true, B(0), true}, {1305, true, B(1), false},
        {1306, true, B(3), true}, {1307, true, B(4), true}, {1309, true, B(6), true}, {1310, true, B(7), true},
        {1310, true, B(6), false},
        {1320, true, B(25) | B(21), true}, {1320, true, B(25) | B(23), false}, {1320, true, B(23), true},
        {1320, true, B(21), false},
        {1327, true, 0, true}, {1327, true, B(26), false}, {1329, true, B(30), false}, {1330, true, B(28), false},
        {1331, true, B(29), false}, {1331, true, B(28), true},
        {1332, true, B(25), true}, {1332, true, B(25) | B(27), false}, {1332, true, 0, false},
        {1340, true, B(18), true}, {1341, true, B(19), true}, {1342, true, B(20), true}, {1343, true, B(21), true},
        {1344, true, B(22), true}, {1344, true, B(21), false},
        {1345, true, B(12), true}, {1346, true, B(11), true}, {1347, true, B(13), true}, {1348, true, B(14), true},
        {1349, true, B(15), true}, {1349, true, B(16), false},
        {1350, true, B(16), true}, {1350, true, B(17), true}, {1350, true, B(15), false},
        {1351, true, B(17), true}, {1351, true, B(16), false},
        {1308, false, 0, true},  {1289, false, 0, true},
    };
    // The command is streamed before std::hex, so it prints in decimal and only the flag word in
    // hexadecimal.
    for (const auto& c : cases)
        EXPECT_EQ(ScrIdeCommandEnabled(c.command, c.hasDocument, c.flags), c.enabled)
            << c.command << " flags " << std::hex << c.flags;

    // Command 1287 follows the bar's visibility and ignores the flags; the other checked rows
    // follow the flags though the bar is hidden. Bits 26, 30, 28 and 29 check the same commands
    // that they disable in the table above. Command 1332 needs bits 25 and 27 together, and 1300
    // stays unchecked even with all bits set.
    const struct {
        int command;
        bool barVisible;
        uint32_t flags;
        bool checked;
    } checks[] = {
        {1287, true, 0, true},   {1287, false, ~0u, false}, {1327, false, B(26), true}, {1329, false, B(30), true},
        {1330, false, B(28), true}, {1331, false, B(29), true}, {1331, false, B(28), false},
        {1332, false, B(27) | B(25), true}, {1332, false, B(27), false}, {1300, true, ~0u, false},
    };
    for (const auto& c : checks)
        EXPECT_EQ(ScrIdeCommandChecked(c.command, c.barVisible, c.flags), c.checked) << c.command;
}

TEST(ScriptEditorRules, TitlesAddTheLongNameTextAfterTwentyCharacters) {
    // The two names sit on either side of the limit: 20 characters add nothing, 21 add the second
    // text. The name itself is kept whole, not cut.
    const std::string twenty(20, 'n'), twentyOne(21, 'n');
    EXPECT_EQ(ScrTextWithName("Script - %s%s", twenty, "..."), "Script - " + twenty);
    EXPECT_EQ(ScrTextWithName("Script - %s%s", twentyOne, "..."), "Script - " + twentyOne + "...");
    // A format with a single %s takes the name alone, and %% comes out as one percent sign.
    EXPECT_EQ(ScrTextWithName("100%% of %s", "A.VLM", "..."), "100% of A.VLM");
}

TEST(ScriptEditorRules, AnIconBarTakesAtMostEightyPixels) {
    const RECT client{0, 0, 600, 400};
    // The host gets what the bar leaves over on its own side. A bar at the right 120 wide gives up
    // only 80, so the host ends at 600 - 80 = 520; one at the left 30 wide takes its real 30. A
    // floating or hidden bar takes nothing, whatever its rectangle says.
    const struct {
        const char* what;
        bool visible;
        RECT bar;
        int side;
        RECT host;
    } cases[] = {
        {"left, 120 wide", true, {0, 0, 120, 400}, kBarLeft, {80, 0, 600, 400}},
        {"left, 30 wide", true, {0, 0, 30, 400}, kBarLeft, {30, 0, 600, 400}},
        {"right, 120 wide", true, {480, 0, 600, 400}, kBarRight, {0, 0, 520, 400}},
        {"top, 28 high", true, {0, 0, 600, 28}, kBarTop, {0, 28, 600, 400}},
        {"bottom, 100 high", true, {0, 300, 600, 400}, kBarBottom, {0, 0, 600, 320}},
        {"floating", true, {10, 10, 200, 40}, kBarFloating, {0, 0, 600, 400}},
        {"hidden", false, {0, 0, 120, 400}, kBarLeft, {0, 0, 600, 400}},
    };
    for (const auto& c : cases) {
        const RECT host = ScrEditorHostRect(client, c.visible, c.bar, c.side);
        EXPECT_EQ(host.left, c.host.left) << c.what;
        EXPECT_EQ(host.top, c.host.top) << c.what;
        EXPECT_EQ(host.right, c.host.right) << c.what;
        EXPECT_EQ(host.bottom, c.host.bottom) << c.what;
    }
}

TEST(ScriptEditorRules, AFrameClosedMaximisedReopensMaximised) {
    const RECT frame{40, 30, 840, 630};
    for (bool maximised : {true, false}) {
        // The maximised state travels inside the stored rectangle, so reading it back must yield
        // both the state and the plain coordinates. The test holds the round trip only and leaves
        // the way of marking open.
        const RECT stored = ScrFrameRectToStore(frame, maximised);
        EXPECT_EQ(ScrStoredFrameMaximised(stored), maximised);
        const RECT back = ScrStoredFrameRect(stored);
        EXPECT_EQ(back.right, 840);
        EXPECT_EQ(back.left, 40);
    }
}

TEST(ScriptEditorRules, NamesAndSettingsTheDialogsAccept) {
    // One ending is dropped, and only where another stands before it in either letter case: three
    // become two, and a lone one stays.
    const struct { const char* in; const char* out; } names[] = {
        {"/tmp/a.qso.qso", "/tmp/a.qso"}, {"/tmp/A.QSO.qso", "/tmp/A.QSO"}, {"/tmp/a.qso", "/tmp/a.qso"},
        {"a.qso.qso.qso", "a.qso.qso"},  {".qso.qso", ".qso"},              {"qso", "qso"},
    };
    for (const auto& c : names) EXPECT_EQ(ScrCompiledExportName(c.in), c.out) << c.in;
    // The accepted widths run from 2 to 16, both ends included; 1 and 17 are the nearest refusals.
    for (int width : {1, 17, 0, -2}) EXPECT_FALSE(ScrTabWidthAccepted(width)) << width;
    for (int width : {2, 4, 16}) EXPECT_TRUE(ScrTabWidthAccepted(width)) << width;
}

TEST(ScriptEditorRules, TemplatesListUnderTheirTitleOrPath) {
    const std::string path = "/opt/SCRIPTS/LOOP.TPL";
    // A title is a line starting with an apostrophe, found here on the first or third line, and
    // returned without the apostrophe or the carriage return. An apostrophe with nothing after it
    // counts as no title. In the last row the title is on the third line but starts at byte 602,
    // beyond the 512 bytes looked at, so the path is used.
    const struct { const char* what; std::string text; std::string title; } cases[] = {
        {"title on the first line", "'Loop over records\r\nSub Main\r\n", "Loop over records"},
        {"title on the third line", "Option Explicit\nDim x\n'Loop over records\nSub Main\n", "Loop over records"},
        {"no apostrophe", "Sub Main\nEnd Sub\n", path},
        {"third line is code", "a\nb\nSub Main\n", path},
        {"an empty title", "'\r\nSub Main\n", path},
        {"fewer than three lines", "Sub Main\n", path},
        {"empty file", "", path},
        {"title past 512 bytes", std::string(600, 'x') + "\n\n'Late\n", path},
    };
    for (const auto& c : cases) EXPECT_EQ(ScrTemplateTitle(c.text, path), c.title) << c.what;
}

TEST(ScriptEditorRules, FindOptionsAndHelpWindows) {
    ScrFindChecks none;
    EXPECT_EQ(ScrFindOptions(none), 0x18u);  // no case, no whole words: both "not checked" bits
    ScrFindChecks all{true, true, true, true, true, true, true};
    // With everything checked, both "not checked" bits 0x08 and 0x10 must be gone.
    EXPECT_EQ(ScrFindOptions(all), 0x01u | 0x02u | 0x04u | 0xC0u);
    ScrFindChecks seventy;
    seventy.box170 = true;
    seventy.box130 = true;
    // Against the empty set, these two boxes remove 0x08 and add 0x40 while 0x10 stays: 0x18
    // becomes 0x50.
    EXPECT_EQ(ScrFindOptions(seventy), 0x10u | 0x40u);

    // The rows mark the edges of two id ranges: 59999 to 61998 opens the member window, 61999 to
    // 62050 the class window, and ids just outside fall back to the overview. The file name is
    // compared without regard to case, and another file gets the overview even for an id within a
    // range.
    const struct { const char* file; uint32_t id; const char* window; } help[] = {
        {"QSEN31", 61999, ">Classdef"}, {"qsen31", 62050, ">Classdef"}, {"QSEN31", 62051, ">Overview"},
        {"QSEN31", 59999, ">Memdef"},   {"QSEN31", 61998, ">Memdef"},    {"QSEN31", 59998, ">Overview"},
        {"OTHER", 61999, ">Overview"},
    };
    for (const auto& c : help) EXPECT_STREQ(ScrHelpWindow(c.file, "QSEN31", c.id), c.window) << c.file << c.id;
}

TEST(ScriptEditorText, ProceduresAreAddedOrReplacedByName) {
    const std::string body = "CurrentWindow.Browse\n";
    // An added procedure is set off by a blank line, with a missing last line feed supplied first;
    // an empty module gets no blank line. A replacement spans from the old opening line through
    // its End line, so "Private" and "Function" go too, while the neighbours keep their own line
    // ends. Without an End line there is nothing to bound the old text, so the new procedure is
    // appended instead.
    const struct { const char* what; std::string module; std::string out; } cases[] = {
        {"empty module", "", "Sub Go\nCurrentWindow.Browse\nEnd Sub\n"},
        {"added after others", "Sub Other\nEnd Sub\n", "Sub Other\nEnd Sub\n\nSub Go\nCurrentWindow.Browse\nEnd Sub\n"},
        {"a module without a last line feed", "Dim x", "Dim x\n\nSub Go\nCurrentWindow.Browse\nEnd Sub\n"},
        {"replaced in other letters, neighbours kept",
         "Sub A\nEnd Sub\r\nsub GO ()\r\n  Beep\r\nEnd Sub\r\nSub B\nEnd Sub\n",
         "Sub A\nEnd Sub\r\nSub Go\nCurrentWindow.Browse\nEnd Sub\nSub B\nEnd Sub\n"},
        {"a function of the name", "Private Function Go(x)\nGo = x\nEnd   Function\n",
         "Sub Go\nCurrentWindow.Browse\nEnd Sub\n"},
        {"a longer name is another procedure", "Sub GoOn\nEnd Sub\n",
         "Sub GoOn\nEnd Sub\n\nSub Go\nCurrentWindow.Browse\nEnd Sub\n"},
        {"an unfinished procedure is left", "Sub Go\nBeep\n", "Sub Go\nBeep\n\nSub Go\nCurrentWindow.Browse\nEnd Sub\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(scriptengine::PutProcedure(c.module, "Go", body), c.out) << c.what;
}

// The editor runs the procedure the caret is in: from its Sub or Function
// line to its End line, nothing between procedures.
TEST(ScriptEditorText, TheProcedureAtTheCaret) {
    // The last End Sub has no line end, which lets the table tell the text's very end, still in
    // "Last", from an offset past it.
    const std::string module = "Dim n\r\nSub Main()\r\n  n = 1\r\nEnd Sub\r\n\r\n"
                               "Private Function Twice(x)\r\n  Twice = 2 * x\r\nEnd Function\r\nSub Last\r\nEnd Sub";
    // Offsets are looked up in the text, so they still fit if the module is edited. Adding 2 to
    // the double line end skips the one closing End Sub and lands on the blank line.
    const struct {
        const char* what;
        size_t offset;
        const char* name;
    } cases[] = {
        {"the declarations", 2, ""},
        {"the Sub line", module.find("Sub Main"), "Main"},
        {"inside", module.find("n = 1"), "Main"},
        {"on its End line", module.find("End Sub"), "Main"},
        {"between procedures", module.find("\r\n\r\n") + 2, ""},
        {"a private function", module.find("Twice = 2"), "Twice"},
        {"the text's very end, after End Sub", module.size(), "Last"},
        {"past the text", module.size() + 5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(scriptengine::ProcedureAt(module, c.offset), c.name) << c.what;
    // Offset 9 is the start of "Beep", just after the nine bytes of the first line.
    EXPECT_EQ(scriptengine::ProcedureAt("Sub Open\nBeep\n", 9), "") << "an unfinished procedure";
}

TEST(ScriptEditorText, FindGoesFromTheSelectionWithTheOptions) {
    using scriptengine::FindInText;
    constexpr size_t npos = std::string::npos;
    const std::string text = "ab Ab ab_x ab";  // at 0, 3, 6, 11
    // The rows show the option bits at work: 0x01 wraps round, 0x02 goes backwards, 0x04 wants
    // whole words and 0x08 ignores case. Forward search begins at the selection's end, so from 0-2
    // plain "ab" skips "Ab" and finds 6. Backward search looks before the start: from 6 it finds
    // 0, or 3 when case is ignored. An underscore belongs to a word, so whole "ab" from 3 passes
    // "ab_x" and finds 11. An empty text is never found, and a start past the end still wraps.
    const struct {
        const char* what;
        size_t start, end;
        uint32_t options;
        size_t found;
    } cases[] = {
        {"ab", 0, 0, 0, 0},       {"ab", 0, 2, 0, 6},       {"ab", 0, 2, 0x08, 3},     {"ab", 12, 12, 0, npos},
        {"ab", 12, 12, 0x01, 0},  {"ab", 6, 6, 0x02, 0},    {"ab", 6, 6, 0x0A, 3},     {"ab", 0, 0, 0x02, npos},
        {"ab", 0, 0, 0x03, 11},   {"ab", 3, 3, 0x04, 11},   {"AB", 0, 0, 0x0C, 0},     {"ab", 13, 13, 0x02, 11},
        {"", 0, 0, 0x01, npos},   {"abcdefghijklmnop", 0, 0, 0x01, npos},             {"b A", 99, 99, 0x09, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindInText(text, c.what, c.start, c.end, c.options), c.found)
            << c.what << " from " << c.start << "-" << c.end << " options " << c.options;
}

TEST(ScriptEditorText, OnlyScriptTextIsTakenFromFiles) {
    using scriptengine::ScriptTextCheck;
    // Bytes 0x81, 0x8D and 0x9D have no character in Windows-1252, while 0xE9 and 0x80 do. A line
    // may hold 32768 bytes without its line feed, and a whole text 4194304; both limits are
    // themselves accepted. The size rows consist of line feeds so that the line limit cannot
    // answer first, and the NUL row gives its length because a plain literal would end at the NUL.
    const struct {
        std::string bytes;
        ScriptTextCheck wanted;
    } cases[] = {
        {"Sub A\r\n  s = \"\xE9\x80\"\r\nEnd Sub\r\n", ScriptTextCheck::kAccepted},
        {"", ScriptTextCheck::kAccepted},
        {std::string("a\0b", 3), ScriptTextCheck::kNulByte},
        {"\x81", ScriptTextCheck::kNotWindowsText},
        {"\x8D", ScriptTextCheck::kNotWindowsText},
        {"\x9D", ScriptTextCheck::kNotWindowsText},
        {std::string(32u << 10, 'x') + "\n" + std::string(32u << 10, 'y'), ScriptTextCheck::kAccepted},
        {std::string((32u << 10) + 1, 'x'), ScriptTextCheck::kLineTooLong},
        {std::string(4u << 20, '\n'), ScriptTextCheck::kAccepted},
        {std::string((4u << 20) + 1, '\n'), ScriptTextCheck::kTooLarge},
    };
    // The row number stands in for the text in the message, as some rows are megabytes long.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(scriptengine::CheckScriptText(cases[i].bytes), cases[i].wanted) << "case " << i;
}

TEST(ScriptEditorText, NewProcedureNames) {
    // The longest name here has 40 characters and the refused one below has 41. A name starts with
    // a letter; digits and underscores may only follow, and the byte 0xE9 is refused.
    for (const char* name : {"A", "Go_2", "abcdefghijabcdefghijabcdefghijabcdefghij"})
        EXPECT_TRUE(scriptengine::IsProcedureName(name)) << name;
    for (const char* name : {"", "2go", "_go", "go on", "g\xE9", "abcdefghijabcdefghijabcdefghijabcdefghijk"})
        EXPECT_FALSE(scriptengine::IsProcedureName(name)) << name;
    // Lookup ignores case and accepts a private function, but needs the full name, so "Go" does
    // not match "Goes". A Sub line behind an apostrophe is a comment and declares nothing.
    const std::string module = "Sub Goes\r\nEnd Sub\r\nPrivate Function Run(x)\r\nEnd Function\r\n' Sub Noted\r\n";
    EXPECT_TRUE(scriptengine::HasProcedure(module, "run"));
    EXPECT_TRUE(scriptengine::HasProcedure(module, "Goes"));
    EXPECT_FALSE(scriptengine::HasProcedure(module, "Go"));
    EXPECT_FALSE(scriptengine::HasProcedure(module, "Noted"));
}

TEST(ScriptEditorRules, PrintJobsAfterTheFirstGoToNumberedFiles) {
    // From the second job on, the number goes before the extension. Only a dot in the last path
    // part counts as one, after either kind of slash: "/out.d/script" has none and gets "-3" at
    // its end.
    const struct {
        const char* chosen;
        int job;
        const char* file;
    } cases[] = {{"/out/script.pdf", 1, "/out/script.pdf"}, {"/out/script.pdf", 2, "/out/script-2.pdf"},
                 {"/out.d/script", 3, "/out.d/script-3"},    {"C:\\a.b\\s.pdf", 12, "C:\\a.b\\s-12.pdf"}};
    for (const auto& c : cases) EXPECT_EQ(ScrPrintJobFile(c.chosen, c.job), c.file) << c.chosen << " " << c.job;
}

}  // namespace

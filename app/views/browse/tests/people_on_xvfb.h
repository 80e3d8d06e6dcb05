// The program on a private Xvfb server over PEOPLE.DBF (people_program.h),
// with the same rows in sqlite3 and the field in edit read through the
// desktop clipboard.
#pragma once

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "people_program.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace people_program {

inline constexpr char kProgramTitle[] = "Quarn Vellomar";

class PeopleOnXvfb : public platform::testing::ProgramOnXvfb {
protected:
    // `modules`: the python3 modules the test needs besides dbf.
    PeopleOnXvfb(const char* name, int display, const char* modules = "dbf")
        : ProgramOnXvfb(name, display, modules, true) {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        table = (home / "data" / "PEOPLE.DBF").string();
        const std::string csv = (home / "people.csv").string();
        ASSERT_EQ(RunPython("writer.py", kPeopleWriter, table + " " + csv), 0);
        const std::string db = (home / "people.db").string();
        ASSERT_EQ(std::system(("sqlite3 " + db + " 'CREATE TABLE people (ID INTEGER, NAME TEXT, CITY TEXT, AGE INTEGER);' "
                               "'.import --csv " + csv + " people'").c_str()),
                  0);
    }
    // The NAMEs sqlite3 answers for a query over the same rows.
    std::vector<std::string> Sqlite(const std::string& query) {
        std::vector<std::string> names;
        std::istringstream in(Run("sqlite3 " + (home / "people.db").string() + " \"" + query + "\""));
        for (std::string line; std::getline(in, line);) names.push_back(line);
        return names;
    }
    // Starts the program on PEOPLE.DBF (`arguments` before the table) and
    // gives where the view pane paints at last (the idle task may place the
    // view tab bar over it after its first paint); empty when the frame or
    // the pane did not come.
    platform::testing::ScreenRect StartOnPeople(platform::testing::DrivenProgram& program,
                                                std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), test_paths::Path("VELLOMAR_PROGRAM"));
        arguments.push_back(table);
        if (!program.Start(arguments, Environment()) || !program.WaitLine("frame ready") ||
            !x.AwaitFocus(kProgramTitle))
            return {};
        auto painted = program.WaitLine("view pane painted");
        if (!painted) return {};
        while (auto again = program.WaitLine("view pane painted", std::chrono::seconds(2))) painted = again;
        std::istringstream line(painted->substr(std::string("view pane painted").size()));
        return platform::testing::ParseRect(line);
    }
    std::string Clipboard() {
        return Run("DISPLAY=" + server.Display() + " timeout 5 /usr/bin/xclip -o -selection clipboard");
    }
    // NAME's whole text from the field in edit through the clipboard (the
    // copy awaited until it holds what is expected, or the time is up).
    std::string NameShown(platform::testing::DrivenProgram& program, const platform::testing::ScreenRect& pane,
                          const std::string& expected) {
        program.Drain();   // a line left from before must not stand for this click's edit
        x.Tool({"keyup", "Control_L"});   // Home below must not arrive as Ctrl+Home (first record)
        // By turns on two places of NAME's box: two quick clicks on one
        // place would make a double click.
        const long at = pane.left + kNameX + 30 * (clicks++ % 2);
        if (x.Click(at, pane.top + kNameY) != 0) return "<no click>";
        if (!program.WaitLine("field edit begun")) return "<no edit>";
        return CopiedText(expected);
    }
    // The whole text of the field in edit through the clipboard.
    std::string CopiedText(const std::string& expected) {
        // Under load a key may reach the window before the edit has taken
        // the click; the copy is asked again now and then until the time is up.
        const auto copy = [&] {
            x.Key("Home");
            x.Key("shift+End");
            x.Key("ctrl+c");
        };
        copy();
        auto asked = std::chrono::steady_clock::now();
        std::string text;
        platform::testing::Await([&] {
            text = Clipboard();
            if (text == expected) return true;
            if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(3)) {
                copy();
                asked = std::chrono::steady_clock::now();
            }
            return false;
        });
        return text;
    }

    std::string table;
    int clicks = 0;
};

}  // namespace people_program

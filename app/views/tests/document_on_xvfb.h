// The program on a private Xvfb server over a document written headless:
// the tests of forms, objects, styles and reports write a table, make a
// document with its default form beside it, start the program on it and
// take the view pane's place from its trace once it stops repainting.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace views_xvfb {

class DocumentOnXvfb : public platform::testing::ProgramOnXvfb {
protected:
    using ProgramOnXvfb::ProgramOnXvfb;
    using DrivenProgram = platform::testing::DrivenProgram;
    using ScreenRect = platform::testing::ScreenRect;

    // Writes a document with the default form over `table` (the headless
    // writer of the test's program); the document's path, beside the table.
    std::filesystem::path WriteDocument(const std::filesystem::path& table) {
        const std::string write = test_paths::Path("WRITE_DOCUMENT") + " " + table.string() + " > /dev/null";
        EXPECT_EQ(std::system(write.c_str()), 0) << "the document over " << table << " was not written";
        return std::filesystem::path(table).replace_extension(".VLM");
    }
    // Starts the program on `file`; the pane's screen rectangle once it
    // paints no more for a while.
    ScreenRect OpenDocument(DrivenProgram& program, const std::string& file) {
        EXPECT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), file}, Environment()));
        EXPECT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        EXPECT_TRUE(x.AwaitFocus(kProgramTitle));
        return SettledPane(program);
    }
    // Where the pane now stands: bars shown after a paint, or bars of the
    // frame docking beside the view, move it; its last place once it paints
    // no more for a while. Its scroll bars' sizes go to scrollWidth and
    // scrollHeight.
    ScreenRect SettledPane(DrivenProgram& program) {
        constexpr char kPainted[] = "view pane painted";
        auto painted = program.WaitLine(kPainted);
        EXPECT_TRUE(painted) << "the view pane did not paint";
        if (!painted) return ScreenRect{};
        for (int i = 0; i < 8; ++i)
            if (auto later = program.WaitLine(kPainted, std::chrono::milliseconds(700))) painted = later;
            else break;
        std::istringstream line(painted->substr(sizeof kPainted - 1));
        const ScreenRect pane = platform::testing::ParseRect(line);
        std::string word;
        line >> word >> scrollWidth >> scrollHeight;
        EXPECT_EQ(word, "scroll") << *painted;
        return pane;
    }

    static constexpr char kProgramTitle[] = "Quarn Vellomar";
    int scrollWidth = 0, scrollHeight = 0;
};

}  // namespace views_xvfb

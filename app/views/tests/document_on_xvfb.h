// The program on a private Xvfb server over a document written headless:
// the tests of forms, objects, styles and reports write a table, make a
// document with its default form beside it, start the program on it and
// take the view pane's place from its trace once it stops repainting.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

    // Prints the view shown to "PDF file" (the default printer in the
    // test's home): the print dialog confirmed, `pdf` named in the dialog
    // that follows. What pdfinfo says of the file once it is written; empty
    // (with the failure noted) when a dialog or the file did not come.
    std::string PrintToPdf(const std::filesystem::path& pdf) {
        if (x.Key("ctrl+p") != 0 || !x.AwaitFocus("Print")) {
            ADD_FAILURE() << "no print dialog";
            return {};
        }
        if (x.Key("Return") != 0 || !x.AwaitFocus("Print to File")) {
            ADD_FAILURE() << "no output file asked for";
            return {};
        }
        if (x.Tool({"type", pdf.string()}) != 0 || x.Key("Return") != 0) {
            ADD_FAILURE() << "the file's name was not typed";
            return {};
        }
        std::string info;
        const bool written = platform::testing::Await([&] {
            info = Run("pdfinfo '" + pdf.string() + "'");
            return info.find("Pages:") != std::string::npos;
        }, std::chrono::seconds(30));
        if (!written) ADD_FAILURE() << "no PDF was written";
        return written ? info : std::string();
    }

    // The whole text of a file; empty when it cannot be read.
    static std::string ReadWholeFile(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // How tesseract reads a screen shot: scaled first by `scale`, made black
    // and white at `threshold` (empty keeps the grays), read with page
    // segmentation `psm` (11 scattered words, 7 one line, 6 one block).
    struct ShotReading {
        std::string scale = "200%";
        std::string threshold = "60%";
        int psm = 11;
    };
    // What tesseract reads in `area` of the screen. The shot is `name`.ppm
    // in the test's home, copied into VLMR_KEEP_SHOTS when that is set.
    std::string ReadScreen(const ScreenRect& area, const std::string& name, const ShotReading& how) {
        namespace fs = std::filesystem;
        const fs::path shot = home / (name + ".ppm"), gray = home / (name + "-gray.ppm");
        platform::testing::WritePpm(shot, x.Grab(area), area.width(), area.height());
        if (const char* keep = std::getenv("VLMR_KEEP_SHOTS"))
            fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
        const std::string blackAndWhite = how.threshold.empty() ? std::string() : " -threshold " + how.threshold;
        const std::string convert = "/usr/bin/convert " + shot.string() + " -colorspace Gray" + blackAndWhite +
                                    " -scale " + how.scale + " " + gray.string();
        if (std::system(convert.c_str()) != 0) return std::string();
        // One thread: on a busy machine tesseract's thread pool is slower by far.
        const std::string run = "OMP_THREAD_LIMIT=1 /usr/bin/tesseract " + gray.string() + " " + (home / name).string() +
                                " --psm " + std::to_string(how.psm) + " > /dev/null 2>&1";
        return std::system(run.c_str()) == 0 ? ReadWholeFile(home / (name + ".txt")) : std::string();
    }

    static constexpr char kProgramTitle[] = "Quarn Vellomar";
    int scrollWidth = 0, scrollHeight = 0;
};

}  // namespace views_xvfb

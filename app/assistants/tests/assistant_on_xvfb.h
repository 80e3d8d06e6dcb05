// What the view assistants' window tests share: the program on a private
// Xvfb server over a table python3-dbf writes, an assistant opened from
// View > New View, and the program closed at the end without keeping the
// view it made.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <unistd.h>

#include "document_on_xvfb.h"
#include "program_on_xvfb.h"

namespace assistants_xvfb {

// PEOPLE.DBF of five address fields and two records, Alice's and Bob's.
inline constexpr char kAddressWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'FIRST C(12); LAST C(12); STREET C(24); TOWN C(16); CODE C(6)', dbf_type='db3',
              codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('Alice', 'Smith', '12 Elm Street', 'Springfield', '90210'))
t.append(('Bob', 'Jones', '3 Oak Road', 'Shelbyville', '10001'))
t.close()
)";

class AssistantOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    // `name` and `display` as for the program's server; `writer` writes the
    // table `file` (in the home's data folder) given as its one argument.
    // With `reads`, the test reads the screen and needs tesseract.
    AssistantOnXvfb(const char* name, int display, const char* writer, const char* file, bool reads = false)
        : DocumentOnXvfb(name, display, "dbf"), writer_(writer), file_(file), reads_(reads) {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        if (reads_) {
            ASSERT_EQ(access("/usr/bin/tesseract", X_OK), 0) << "tesseract is missing (scripts/packages.txt)";
        }
        table = (home / "data" / file_).string();
        ASSERT_EQ(RunPython("writer.py", writer_, table), 0);
    }

    // Starts the program on the table and chooses View > New View and the
    // item of `key`; true once the dialog captioned `assistant` has focus.
    bool OpenAssistant(DrivenProgram& program, const char* key, const char* assistant) {
        if (OpenDocument(program, table).width() <= 100) {
            ADD_FAILURE() << "the table's view did not show";
            return false;
        }
        if (x.Key("alt+v") != 0 || x.Key("n") != 0 || x.Key(key) != 0) return false;
        return x.AwaitFocus(assistant);
    }

    // Alt+F4 on the program; the question whether to keep the document the
    // new view changed is answered No.
    void CloseProgram(DrivenProgram& program) {
        ASSERT_EQ(x.Key("alt+F4"), 0);
        if (!program.Exit(std::chrono::seconds(5))) {
            x.Key("n");
            EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
        }
    }

    std::string table;

private:
    const char* writer_;
    const char* file_;
    bool reads_;
};

}  // namespace assistants_xvfb

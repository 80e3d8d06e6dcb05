// File > Access Privileges… in the program on a private Xvfb server over a
// document written headless on python3-dbf's ORDERS: the fourth of the
// default users is deleted, OK keeps the others without passwords, and
// Ctrl+S saves the list; python3-olefile reads USERS/PRIVILEGES, which must
// equal the record encoded here by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kUsersTitle[] = "Users and Privileges";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ORDNO N(6,0); ITEM C(10)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append((731, 'Lamp'))
t.close()
)";
// Compares the stored list with the record worked out from its layout:
// format version, flags (the never-stored bit 0 clear; no login needed, as
// every user is without a password), the count, then per user the rights,
// the name tagged as a string (tag 1, 16-bit length), the empty password
// (length 0) and the two empty name sets.
constexpr char kPrivilegesReader[] = R"(
import olefile, struct, sys
ole = olefile.OleFileIO(sys.argv[1])
if not ole.exists('USERS/PRIVILEGES'):
    print('no list')
    sys.exit(0)
data = ole.openstream('USERS/PRIVILEGES').read()
users = ((0x06, b'Administrator'), (0x02, b'Designer'), (0x00, b'Editor'))
expected = struct.pack('<IIH', 0x00010000, 0, len(users))
for rights, name in users:
    expected += struct.pack('<IHH', rights, 1, len(name)) + name + b'\x00' + struct.pack('<II', 0, 0)
print('equal' if data == expected else 'differs: ' + data.hex() + ' / ' + expected.hex())
)";

class PrivilegesOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    PrivilegesOnXvfb() : DocumentOnXvfb("privileges", 383, "dbf, olefile") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const fs::path table = home / "data" / "ORDERS.DBF";
        ASSERT_EQ(RunPython("writer.py", kWriter, table.string()), 0);
        document = WriteDocument(table);
        ASSERT_FALSE(HasFailure());
        std::ofstream(home / "privileges.py") << kPrivilegesReader;
    }
    std::string StoredList() {
        const fs::path out = home / "out.txt";
        const std::string run = std::string(debian_python::kPython) + " " + (home / "privileges.py").string() + " " +
                                document.string() + " > " + out.string();
        return std::system(run.c_str()) == 0 ? ReadWholeFile(out) : "<failed>";
    }
    // Sends a key to a message box over the users dialog once it has come.
    void AnswerBox(const char* key) {
        ASSERT_TRUE(Await([&] { return !x.FocusOn(kUsersTitle); })) << "no message box came";
        ASSERT_EQ(x.Key(key), 0);
    }
    void Shot(const char* name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root privileges-xvfb-" + std::string(name) +
            ".png");
    }

    fs::path document;
};

TEST_F(PrivilegesOnXvfb, UsersEditedInAccessPrivilegesAreSavedAsTheirRecord) {
    EXPECT_EQ(StoredList(), "no list\n") << "the document as written has no users";
    DrivenProgram program;
    ASSERT_GT(OpenDocument(program, document.string()).width(), 0) << "the program did not come up";
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_EQ(x.Key("v"), 0);
    ASSERT_TRUE(x.AwaitFocus(kUsersTitle)) << "the users dialog did not come";
    // The list, its last user (Guest), Delete and Yes to the question.
    ASSERT_EQ(x.Key("alt+u"), 0);
    ASSERT_EQ(x.Key("End"), 0);
    Shot("1-last-user");
    ASSERT_EQ(x.Key("alt+d"), 0);
    AnswerBox("alt+y");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(x.AwaitFocus(kUsersTitle)) << "the question did not close";
    // OK asks whether to remove the users without a password: No keeps them.
    ASSERT_EQ(x.Key("Return"), 0);
    AnswerBox("alt+n");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Await([&] { return x.FocusOn(kTitle); })) << "the dialog did not close";
    const auto written = fs::last_write_time(document);
    ASSERT_EQ(x.Key("ctrl+s"), 0);
    EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != written; })) << "nothing was saved";
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(StoredList(), "equal\n") << "read by python3-olefile";
}

}  // namespace

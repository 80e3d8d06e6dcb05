// The program on a private Xvfb server with real X input copies a groupware
// database of the client stand-in: File > Groupware > Open Groupware
// Database, "Local", a folder opened with a double click, the database
// picked, a new file named and Copy pressed; sqlite3 then counts the copy's
// documents against the source's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/testing/command_output.h"
#include "platform/testing/test_paths.h"
#include "platform/vorlo_client.h"
#include "program_on_xvfb.h"
#include "vorlo_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kCopyTitle[] = "Copy Groupware Database";
// A table to open, so that the frame shows its full menu.
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append((1,))
t.close()
)";

std::string Sql(const std::string& file, const std::string& query) {
    std::string out = test_pictures::CommandOutput("sqlite3 '" + file + "' \"" + query + "\" 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class GroupwareOnXvfb : public ProgramOnXvfb {
protected:
    GroupwareOnXvfb() : ProgramOnXvfb("groupware", 197, "dbf") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        table = (home / "data" / "ITEMS.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
        // The stand-in keeps its local databases below the settings folder.
        setenv("VELLOMAR_CONFIG_DIR", home.c_str(), 1);
        const vorlo::ProcedureTable* t = vorlo::LoadClientTable();
        ASSERT_NE(t, nullptr) << "client stand-in not loadable";
        ASSERT_EQ(vorlo::Entry<vorlo::StartFn>(t, vorlo::kSlotStart)(), 0);
        fs::create_directories(home / "vorlo-data" / "sales");
        source = (home / "vorlo-data" / "sales" / "contacts.vkb").string();
        vorlo::Builder b(t);
        vorlo::Handle db = 0;
        ASSERT_EQ(b.CreateDatabase(source, "Contacts", db), 0);
        uint32_t form = 0;
        ASSERT_EQ(b.AddForm(db, "Person", {vorlo::FormField("Name", vorlo::kTypeText)}, form), 0);
        for (int i = 0; i < 4; ++i) {
            uint32_t id = 0;
            ASSERT_EQ(b.AddDocument(db, "Person", {{"Name", "P" + std::to_string(i)}}, id), 0);
        }
        ASSERT_EQ(b.CloseDatabase(db), 0);
        vorlo::Entry<vorlo::EndFn>(t, vorlo::kSlotEnd)();
    }

    // The screen as a picture in the test's home (kept while it runs).
    void Shot(const char* file) {
        const ScreenRect screen{0, 0, 1024, 768};
        WritePpm(home / file, x.Grab(screen), 1024, 768);
    }
    // A point of the dialog in its dialog units (the template's font gives
    // 6 by 13 pixels a character: 1.5 and 1.625 pixels a unit).
    void ClickDialog(const ScreenRect& dialog, double du_x, double du_y, int clicks) {
        const long px = dialog.left + static_cast<long>(du_x * 1.5);
        const long py = dialog.top + captionHeight + static_cast<long>(du_y * 1.625);
        for (int i = 0; i < clicks; ++i) ASSERT_EQ(x.Click(px, py), 0);
    }

    std::string source, table;
    long captionHeight = 24;
};

TEST_F(GroupwareOnXvfb, ADatabaseIsCopiedFromTheFileMenu) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open")) << "the table did not open";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup")) << "File did not drop";
    // Down to Groupware (the eleventh item), into it, and its first item.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(x.Key("Down"), 0);
    ASSERT_EQ(x.Key("Right"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup")) << "Groupware did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Shot("groupware-menu.ppm");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(x.AwaitFocus(kCopyTitle)) << "the copy dialog did not come up";
    const std::optional<ScreenRect> dialog = x.WindowRect(kCopyTitle);
    ASSERT_TRUE(dialog);
    Shot("groupware-copy-root.ppm");
    // "Local" lists the data folder: its folder "[sales]" is the first row.
    ClickDialog(*dialog, 30, 38, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Shot("groupware-copy-folder.ppm");
    // The database row is picked; the new file is named.
    ClickDialog(*dialog, 30, 38, 1);
    ClickDialog(*dialog, 120, 142, 1);
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    const std::string target = (home / "copy.vkb").string();
    ASSERT_EQ(x.Tool({"type", target}), 0);
    Shot("groupware-copy-named.ppm");
    ASSERT_EQ(x.Key("Return"), 0);
    ASSERT_TRUE(Await([&] { return fs::exists(target); })) << "Copy made no file";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Shot("groupware-copy-done.ppm");
    ASSERT_EQ(x.Key("Return"), 0);  // the confirmation
    ASSERT_TRUE(x.AwaitFocus(kCopyTitle));
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));

    EXPECT_EQ(Sql(target, "SELECT count(*) FROM notes WHERE class = 1"),
              Sql(source, "SELECT count(*) FROM notes WHERE class = 1"));
    EXPECT_EQ(Sql(target, "SELECT count(*) FROM notes WHERE class = 1"), "4");
    EXPECT_EQ(Sql(target, "SELECT value FROM vorlo_database WHERE key = 'title'"), "Contacts");
}

}  // namespace

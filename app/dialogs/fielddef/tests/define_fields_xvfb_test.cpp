// The program on a private Xvfb server with real X input, over ORDERS.DBF
// written by python3-dbf: Records > Define Fields shows the table's fields
// in the grid control; a field typed into the grid's empty row and OK
// restructure the file, which python3-dbf then reads with the new field
// and the old records intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "orders_on_xvfb.h"
#include "platform/testing/test_paths.h"

namespace {

using namespace views_xvfb;

constexpr char kOrdersReader[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
print(' '.join(n.upper() for n in t.field_names))
for r in t:
    print('|'.join(str(v).strip() for v in r))
t.close()
)";

class DefineFieldsOnXvfb : public OrdersOnXvfb {
protected:
    explicit DefineFieldsOnXvfb(const char* name = "definefields", int display = 81) : OrdersOnXvfb(name, display) {}
    std::string ReadBack() {
        std::ofstream(home / "reader.py") << kOrdersReader;
        return Run(std::string(debian_python::kPython) + " " + (home / "reader.py").string() + " " + table);
    }
    // Records > Define Fields, the menu's last entry; the trace line that
    // lists the grid's field names.
    std::optional<std::string> OpenDefineFields(DrivenProgram& program) {
        if (x.Key("alt+r") || x.Key("Up") || x.Key("Return")) return std::nullopt;
        auto shown = program.WaitLine("field grid shows");
        if (!shown || !x.AwaitFocus("Define Fields")) return std::nullopt;
        return shown;
    }
};

TEST_F(DefineFieldsOnXvfb, TheGridShowsTheFieldsAndANewFieldReachesTheFile) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // Records > Define Fields, the menu's last entry.
    ASSERT_EQ(x.Key("alt+r"), 0);
    ASSERT_EQ(x.Key("Up"), 0);
    ASSERT_EQ(x.Key("Return"), 0);
    const auto shown = program.WaitLine("field grid shows");
    ASSERT_TRUE(shown) << "the field grid was not filled";
    EXPECT_EQ(*shown, "field grid shows 3 rows: ID|CUSTOMER|");
    ASSERT_TRUE(x.AwaitFocus("Define Fields")) << "Define Fields did not open";
    // The grid paints its cells: the name cells of the first rows are white.
    const auto opened = x.WindowRect("Define Fields");
    ASSERT_TRUE(opened);
    const ScreenRect names{opened->left + 40, opened->top + 97, opened->left + 150, opened->top + 120};
    auto whiteShare = [&] {
        const std::vector<uint32_t> pixels = x.Grab(names);
        const auto white = std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; });
        return pixels.empty() ? 0.0 : static_cast<double>(white) / static_cast<double>(pixels.size());
    };
    EXPECT_TRUE(Await([&] { return whiteShare() > 0.5; })) << "the field grid shows no cells: " << whiteShare();
    // Down to the empty row, a name typed into it, Tab to the type column.
    ASSERT_EQ(x.Key("Down"), 0);
    ASSERT_EQ(x.Key("Down"), 0);
    ASSERT_EQ(x.Tool({"type", "--delay", "60", "NOTE"}), 0);
    ASSERT_EQ(x.Key("Tab"), 0);
    // OK stands at the dialog's top right.
    const auto dialog = x.WindowRect("Define Fields");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(x.Click(dialog->right - 49, dialog->top + 38), 0);
    ASSERT_TRUE(Await([&] { return !x.WindowRect("Define Fields"); })) << "Define Fields did not close";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // Closing asks to save the changed document: No.
    const size_t windows = x.Mapped().size();
    ASSERT_EQ(x.Key("alt+F4"), 0);
    ASSERT_TRUE(Await([&] { return x.Mapped().size() > windows; })) << "closing the changed document asked nothing";
    ASSERT_EQ(x.Key("n"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(ReadBack(), "ID CUSTOMER NOTE\n1|Customer 1|\n2|Customer 2|\n3|Customer 3|\n");
}

// Define Fields is modal: after a click on the frame beside it the frame's
// menus do not open (Records > Define Fields opened a second dialog over
// the same table); Escape closes it and the frame takes the keys again.
TEST_F(DefineFieldsOnXvfb, WhileItIsOpenTheFrameTakesNoClicksNorMenuKeys) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    const auto ready = program.WaitLine("frame ready");
    ASSERT_TRUE(ready) << "the frame did not come up";
    std::istringstream in(ready->substr(std::string("frame ready").size()));
    const ScreenRect frame = ParseRect(in);
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_TRUE(OpenDefineFields(program)) << "Define Fields did not open";
    const auto dialog = x.WindowRect("Define Fields");
    ASSERT_TRUE(dialog);
    // Where in the stack (bottom first) the window of that rectangle lies.
    const auto stackIndex = [&](const ScreenRect& r) {
        const std::vector<ScreenRect> stacked = x.Mapped();
        for (size_t i = stacked.size(); i-- > 0;)
            if (stacked[i].left == r.left && stacked[i].top == r.top && stacked[i].width() == r.width()) return static_cast<long>(i);
        return -1L;
    };
    const auto frameNow = x.WindowRect(kTitle);
    ASSERT_TRUE(frameNow);
    ASSERT_LT(stackIndex(*frameNow), stackIndex(*dialog));
    // A point of the frame the dialog leaves free: left of it, or below.
    const long clickX = dialog->left - frame.left > 30 ? frame.left + 15 : (frame.left + frame.right) / 2;
    const long clickY = dialog->left - frame.left > 30 ? (frame.top + frame.bottom) / 2 : frame.bottom - 40;
    program.Drain();
    ASSERT_EQ(x.Click(clickX, clickY), 0);
    ASSERT_EQ(x.Key("alt+r"), 0);
    EXPECT_FALSE(program.WaitLine("menu popup", std::chrono::seconds(2))) << "the frame's menu opened";
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root definefields-modal.png");
    ASSERT_TRUE(x.WindowRect("Define Fields")) << "Define Fields went";
    // The dialog takes the keys again (the click may have raised the frame).
    ASSERT_EQ(x.Click(dialog->left + dialog->width() / 2, dialog->top + 10), 0);
    ASSERT_TRUE(x.AwaitFocus("Define Fields"));
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(Await([&] { return !x.WindowRect("Define Fields"); })) << "Escape did not close Define Fields";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+r"), 0);
    EXPECT_TRUE(program.WaitLine("menu popup")) << "the frame's menus stayed shut after the dialog";
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
}

// Where the field grid stands in the dialog (pixels from the window's
// top left corner, the title bar included).
constexpr long kHeaderLeft = 21, kFirstRowTop = 94, kRowPixels = 17;

class DragFieldsOnXvfb : public DefineFieldsOnXvfb {
protected:
    DragFieldsOnXvfb() : DefineFieldsOnXvfb("dragfields", 82) {}
};

// The custom order by dragging: CUSTOMER's row header pressed, the mouse
// moved up above ID and let go; after OK the dialog opens again with
// CUSTOMER first, and so it does in the program opened again on the saved
// document. The table's file keeps its fields and records.
TEST_F(DragFieldsOnXvfb, AFieldRowDraggedToTheTopStaysThereWhenTheDialogOpensAgain) {
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", table}, Environment()));
    ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
    ASSERT_TRUE(program.WaitLine("document open"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    const auto shown = OpenDefineFields(program);
    ASSERT_TRUE(shown) << "Define Fields did not open";
    EXPECT_EQ(*shown, "field grid shows 3 rows: ID|CUSTOMER|");
    const auto dialog = x.WindowRect("Define Fields");
    ASSERT_TRUE(dialog);
    // The row headers stand left of the name cells; rows are kRowPixels high.
    const long headerX = dialog->left + kHeaderLeft, firstRowY = dialog->top + kFirstRowTop;
    const long customerY = firstRowY + kRowPixels + kRowPixels / 2;
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(headerX), std::to_string(customerY), "mousedown", "1"}), 0);
    for (long y = customerY - 4; y > firstRowY; y -= 4)
        ASSERT_EQ(x.Tool({"mousemove", std::to_string(headerX), std::to_string(y)}), 0);
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(headerX), std::to_string(firstRowY + 1), "mouseup", "1"}), 0);
    ASSERT_EQ(x.Click(dialog->right - 49, dialog->top + 38), 0);  // OK
    ASSERT_TRUE(Await([&] { return !x.WindowRect("Define Fields"); })) << "Define Fields did not close";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    const auto again = OpenDefineFields(program);
    ASSERT_TRUE(again) << "Define Fields did not open again";
    EXPECT_EQ(*again, "field grid shows 3 rows: CUSTOMER|ID|");
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(Await([&] { return !x.WindowRect("Define Fields"); })) << "Escape did not cancel Define Fields";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    // Closing saves the document (Yes); the program opened on the saved
    // document shows the custom order again.
    const size_t windows = x.Mapped().size();
    ASSERT_EQ(x.Key("alt+F4"), 0);
    ASSERT_TRUE(Await([&] { return x.Mapped().size() > windows; })) << "closing the changed document asked nothing";
    ASSERT_EQ(x.Key("y"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    const std::string document = (home / "data" / "ORDERS.VLM").string();
    ASSERT_TRUE(std::filesystem::exists(document)) << "the document was not saved";
    DrivenProgram second;
    ASSERT_TRUE(second.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document}, Environment()));
    ASSERT_TRUE(second.WaitLine("document open"));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    const auto saved = OpenDefineFields(second);
    ASSERT_TRUE(saved) << "Define Fields did not open on the saved document";
    EXPECT_EQ(*saved, "field grid shows 3 rows: CUSTOMER|ID|");
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_TRUE(Await([&] { return !x.WindowRect("Define Fields"); }));
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(second.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    EXPECT_EQ(ReadBack(), "ID CUSTOMER\n1|Customer 1\n2|Customer 2\n3|Customer 3\n");
}

}  // namespace

// From the groupware to the screen: a rich-text item written through the
// client stand-in's builder, read through the driver as a "VRTF" value, drawn
// by the renderer on a view, and shown in place with the same words.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "platform/vlmrchtx.h"
#include "platform/win_clipboard.h"
#include "renderer_host.h"
#include "vorlo_builder.h"
#include "vorlo_settings.h"

namespace {

using namespace lqvorlo;
using namespace vorlo;

// Writes a one-document database with the builder, closes it, then opens the same file through the
// driver and leaves the open table and the document's id for the test. The composite setting is
// switched on before the login and off again in TearDown, so that it does not outlast the test.
class EndToEnd : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        StartWithClient();
        path_ = folder_ + "/letters.vkb";
        std::filesystem::remove(path_);
        Builder b(Globals().procedures);
        Handle db = 0;
        uint32_t form = 0;
        ASSERT_EQ(b.CreateDatabase(path_, "Letters", db), 0);
        ASSERT_EQ(b.AddForm(db, "Letter", {{"Body", kTypeComposite}}, form), 0);
        using namespace rtext_test;
        std::vector<uint8_t> fonts = Head(FontEntries({{5, "Liberation Serif"}}));
        fonts.erase(fonts.begin(), fonts.begin() + 2);  // an item's value carries no type word here
        std::vector<uint8_t> body;
        // The records are laid end to end with no separator; the space belongs to the second run,
        // which is why the copied text later reads "Heavy light".
        for (const auto& r : {ParagraphRecord(), RunRecord(FontId(5, 1, 0, 14), "Heavy"),
                              RunRecord(FontId(1, 0, 0, 14), " light")})
            body.insert(body.end(), r.begin(), r.end());
        ASSERT_EQ(b.AddDocument(db, "Letter", {{"$Fonts", Composite{fonts}}, {"Body", Composite{body}}}, id_), 0);
        b.CloseDatabase(db);
        WriteSettingNumber(kSettingOpenCompositeAsPicture, 1);
        char name[300], display[300];
        std::snprintf(name, sizeof name, "%s", path_.c_str());
        ASSERT_EQ(DBLogin(17, 0, 0, name, display, &connection_, 0, 0), 0);
        ASSERT_EQ(OpenTable(connection_, "Letter", &table_, nullptr, 0), 0);
    }
    void TearDown() override {
        // googletest runs TearDown even when an assertion stopped SetUp, so either pointer may
        // still be null. The table is closed before the connection it was opened on.
        if (table_) CloseTable(table_);
        if (connection_) DBLogout(connection_);
        WriteSettingNumber(kSettingOpenCompositeAsPicture, 0);
        DriverTest::TearDown();
    }
    std::string path_;
    uint32_t id_ = 0;
    VorloConnection* connection_ = nullptr;
    VorloTable* table_ = nullptr;
};

TEST_F(EndToEnd, ABuilderItemReadThroughTheDriverIsDrawnAndShownInPlace) {
    std::vector<uint8_t> value(4096);
    uint8_t nullFlag = 0;
    uint32_t size = static_cast<uint32_t>(value.size()), length = 0, id = id_;
    ASSERT_EQ(ReadMemo(table_, &id, FieldOf(table_, "Body"), &nullFlag, &size, value.data(), &length, nullptr), 0);
    ASSERT_EQ(nullFlag, 0);
    ASSERT_GT(length, 75u);
    value.resize(length);
    ASSERT_EQ(std::memcmp(value.data() + 10, "VRTF", 5), 0);
    // The block takes the value's real length rather than that of the 4096-byte buffer, because
    // the renderer's reader checks the stored lengths against the block's size.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, value.size());
    std::memcpy(GlobalLock(block), value.data(), value.size());
    GlobalUnlock(block);

    using namespace rtext_host;
    ASSERT_TRUE(BindRenderer());
    TestObject object;
    Prepare(object);
    Values().fieldValue = block;
    InvalidateRect(S().frame, nullptr, TRUE);
    UpdateWindow(S().frame);
    const Image before = FrameImage();
    S().entries.draw(&object.slot, block, 1, nullptr);
    const Image after = FrameImage();
    int dark = 0;
    // Counts pixels that changed and whose low byte is now under 0x60; the picture taken before
    // drawing keeps anything already dark out of the count.
    for (size_t i = 0; i < after.pixels.size() && i < before.pixels.size(); ++i)
        if (after.pixels[i] != before.pixels[i] && (after.pixels[i] & 0xFF) < 0x60) ++dark;
    EXPECT_GT(dark, 100) << "the value's words are drawn";

    void* record = &object;
    const LPARAM lParam = reinterpret_cast<LPARAM>(&record);
    RichTextResult* r = nullptr;
    int handled = 0;
    S().entries.preProcess(&object.slot, 15, 1, lParam, &r, &handled);
    ASSERT_EQ(S().entries.postProcess(&object.slot, 15, 1, lParam, r, 0), 1);
    // Beginning in place hands the focus to the control, which is how the test gets its window.
    HWND control = GetFocus();
    ASSERT_NE(control, nullptr);
    int32_t all[2] = {0, -1};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    SendMessageA(control, WM_COPY, 0, 0);
    std::string copied;
    ASSERT_TRUE(OpenClipboard(S().frame));
    if (HGLOBAL h = reinterpret_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        copied = static_cast<const char*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    EXPECT_EQ(copied, "Heavy light");
    // Editing is ended before the value is freed and before the object, a local of this test, goes
    // away.
    S().entries.preProcess(&object.slot, 15, 4, lParam, &r, &handled);
    S().entries.postProcess(&object.slot, 15, 4, lParam, r, 0);
    Values().fieldValue = nullptr;
    CurrentObject() = nullptr;
    GlobalFree(block);
    ReleaseWindows();
}

}  // namespace

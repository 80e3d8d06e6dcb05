// The small services: the drawing window, field columns and opening
// document stores.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "doc_store.h"
#include "draw_window.h"
#include "field_column.h"
#include "fields/field_object_data.h"
#include "objects/obj_slots.h"
#include "platform/vlmrans1.h"
#include "platform/win_files.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace objects {
namespace {

// Each return value tells whether the window changed: 1 for a, 0 for a again, 1 for b and 1 for
// null. CurrentView() hands out a reference, so c shows every change at once.
TEST(DrawWindow, TheSameWindowChangesNothingAnotherTakesOver) {
    HWND a = CreateWindowExA(0, "STATIC", "a", 0, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, "STATIC", "b", 0, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(a && b);
    app::CurrentViewContext& c = app::CurrentView();
    EXPECT_EQ(ViewSetDrawWindow(a), 1);
    EXPECT_EQ(c.window, a);
    ASSERT_NE(c.drawDC, nullptr);
    EXPECT_EQ(c.paintDC, c.drawDC);
    // Kept to show that the repeated call leaves the same device context in place instead of
    // fetching another.
    const HDC first = c.drawDC;
    EXPECT_EQ(ViewSetDrawWindow(a), 0) << "already the drawing window";
    EXPECT_EQ(c.drawDC, first);
    EXPECT_EQ(ViewSetDrawWindow(b), 1);
    EXPECT_EQ(c.window, b);
    EXPECT_EQ(ViewSetDrawWindow(nullptr), 1);
    EXPECT_EQ(c.window, nullptr);
    EXPECT_EQ(c.drawDC, nullptr);
    // Puts a blank context back so that nothing set here reaches a later test.
    app::CurrentView() = app::CurrentViewContext{};
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(FieldColumn, DestroyingAColumnLeavesItsTablesValueListAlive) {
    HGLOBAL shared = GlobalAlloc(GMEM_MOVEABLE, 64);
    // A known pattern, so that the last byte read back after the destroy proves the block kept its
    // contents as well as its handle.
    std::memset(GlobalLock(shared), 0x42, 64);
    GlobalUnlock(shared);
    views::ObjSlot column;
    views::ObjInitSlot(&column);
    column.proc = FieldColumnObjProc;
    auto* data = new views::FldObjData;
    data->valueList = shared;
    column.typeData = data;
    views::ObjSend(&column, views::OM_DESTROY, 0x1000, 0);
    EXPECT_EQ(column.proc, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(shared));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[63], 0x42);
    GlobalUnlock(shared);
    // The test still owns the block; had the column freed it too, this would be a second free.
    GlobalFree(shared);
}

class DocStores : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/objects-stores-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string folder_;
};

TEST_F(DocStores, PlainFilesKeepTheirWholePathAndSharing) {
    // A path well past 127 characters.
    const std::string deep = folder_ + "/" + std::string(90, 'd') + "/" + std::string(60, 'e');
    // With the 26-character folder the whole path comes to 26 + 1 + 90 + 1 + 60 + 10 = 188
    // characters.
    std::filesystem::create_directories(deep);
    const std::string path = deep + "/plain.txt";
    // The temporary stream closes at the end of this statement, so the text is written before the
    // store is opened.
    std::ofstream(path) << "plain";
    ASSERT_GT(path.size(), 160u);
    DocStoreRequest r;
    r.path = path;
    // False does not mean failure: a plain file gives false with a usable handle, the missing file
    // below false with an invalid one. Callers have to look at the handle.
    EXPECT_FALSE(DocStoreOpen(&r, 0x1 | 0x2 | 0x30));
    ASSERT_NE(r.file, INVALID_HANDLE_VALUE) << r.error;
    ASSERT_NE(r.file, nullptr);
    EXPECT_EQ(r.path, path);
    // 0x30 shares reading and writing: another writer gets in.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    CloseHandle(r.file);
    EXPECT_EQ(DocStoreShareMode(0x10), 0u);
    EXPECT_EQ(DocStoreShareMode(0x20), static_cast<DWORD>(FILE_SHARE_READ));
    EXPECT_EQ(DocStoreShareMode(0x30), static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
    // A missing file: the invalid handle and the system's error.
    DocStoreRequest missing;
    missing.path = folder_ + "/missing.txt";
    EXPECT_FALSE(DocStoreOpen(&missing, 0x2));
    EXPECT_EQ(missing.file, INVALID_HANDLE_VALUE);
    EXPECT_NE(missing.error, 0u);
}

TEST_F(DocStores, CompoundFilesOpenAsStores) {
    const std::string path = folder_ + "/doc.vlm";
    IStorage* made = nullptr;
    ASSERT_GE(AnsStgCreateDocfile(path.c_str(), 0x1012, 0, &made), 0);
    // Drops the only reference before the same path is opened again below.
    made->Release();
    DocStoreRequest r;
    r.path = path;
    // Here the result is true and the document arrives in store, which the caller must release.
    ASSERT_TRUE(DocStoreOpen(&r, 0x12));
    ASSERT_NE(r.store, nullptr);
    r.store->Release();
}

}  // namespace
}  // namespace objects

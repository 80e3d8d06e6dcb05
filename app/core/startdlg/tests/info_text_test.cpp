// The properties text of described files: its fields, its limits, and
// files that are no compound file or have no properties stream.
#include <cstring>
#include <fstream>

#include "info_text.h"
#include "platform/storage.h"
#include "startdlg_fixture.h"

namespace {

// Writes real compound files through the storage API, so the reader meets the same container
// format as in use.
class InfoText : public StartdlgTest {
protected:
    // A compound file with the given root streams.
    void WriteCompound(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams) {
        IStorage* root = nullptr;
        // A failing ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        for (const auto& [name, data] : streams) {
            IStream* s = nullptr;
            ASSERT_EQ(root->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
            ULONG put = 0;
            s->Write(data.data(), static_cast<ULONG>(data.size()), &put);
            s->Release();
        }
        root->Commit(0);
        root->Release();
    }
};

TEST_F(InfoText, FieldsCountOnlyWhenTheirLineEnds) {
    const std::string path = Path("orders.mlm");
    // Each pair of line feeds in the stream becomes one CR LF in the text read back. The last word
    // has no line end, which makes it the unfinished field.
    WriteCompound(path, {{"INFO", "Orders\n\nOrder entry\n\nCustomers, orders and items\n\nlast"}});
    char* text = startdlg::FileReadInfoText(path.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Orders\r\nOrder entry\r\nCustomers, orders and items\r\nlast");
    // Fields count from 1, so index 0 gives nothing. A limit shortens the field without rejecting
    // it: 5 turns "Order entry" into "Order".
    struct {
        int index;
        size_t limit;
        const char* field;
    } const cases[] = {{1, 260, "Orders"}, {2, 255, "Order entry"}, {3, 255, "Customers, orders and items"},
                       {4, 255, ""},  // no CR LF after it
                       {2, 5, "Order"}, {0, 255, ""}};
    for (const auto& c : cases) EXPECT_EQ(startdlg::InfoTextField(text, c.index, c.limit), c.field) << c.index;
    startdlg::FileFreeInfoText(text);
    EXPECT_EQ(startdlg::InfoTextField(nullptr, 1, 10), "");
}

// Covers a plain text file, a compound file without an INFO stream, a missing file and a null
// path, which all give null.
TEST_F(InfoText, UnreadableFilesGiveNoText) {
    const std::string plain = Path("plain.mlm"), bare = Path("bare.mlm"), big = Path("big.mlm");
    std::ofstream(plain) << "Orders\n\nOrder entry\n\n";
    WriteCompound(bare, {{"OTHER", "Orders\n\nOrder entry\n\n"}});
    // Oversized text is not refused but cut. The cut removes the only line end, so field 1 comes
    // back empty although the text is full.
    WriteCompound(big, {{"INFO", std::string(5000, 'x') + "\n\n"}});
    EXPECT_EQ(startdlg::FileReadInfoText(plain.c_str()), nullptr);
    EXPECT_EQ(startdlg::FileReadInfoText(bare.c_str()), nullptr);
    EXPECT_EQ(startdlg::FileReadInfoText(Path("missing.mlm").c_str()), nullptr);
    EXPECT_EQ(startdlg::FileReadInfoText(nullptr), nullptr);
    char* text = startdlg::FileReadInfoText(big.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), startdlg::kInfoTextLimit);  // cut before its line end
    EXPECT_EQ(startdlg::InfoTextField(text, 1, 5000), "");
    startdlg::FileFreeInfoText(text);
}

}  // namespace

// Text objects with the design objects' text operations: hand-made text
// blocks, a headless picture to paint into, and the build's text-control
// library with a main frame for its converter.
#pragma once

#include "shapes_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "doc_file.h"
#include "objects_install.h"
#include "pane/view_paint.h"
#include "platform/vlmrchtx.h"
#include "rich_text_binding.h"
#include "shapes/object_common.h"
#include "shapes/text_operations.h"

namespace text_object_test {

using namespace shapes_test;

using Raw = std::vector<uint8_t>;

// Appends the value lowest byte first by shifting, so the bytes come out the same whatever the
// host's byte order: 18 becomes 12 00 00 00 in hex.
inline void Put32(Raw& r, uint32_t v) {
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A version-211 stream of `text` with no records.
inline Raw Stream211(const char* text, uint16_t flags) {
    // The block opens with a 16-byte header, so the stream's version word stands at byte 16, the
    // text length at 18 and the text at 22. Tests that patch or read single bytes count on these
    // offsets.
    Raw b(16, 0);
    b[0] = 1;
    b[2] = static_cast<uint8_t>(flags);
    b.insert(b.end(), {211, 0});
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    Put32(b, n);
    // Copies n + 1 characters to take the closing NUL along, while the stored length leaves it
    // out.
    b.insert(b.end(), text, text + n + 1);
    // This size must equal the number of bytes that follow it. A test breaks just this number to
    // get a stream that does not add up.
    Put32(b, 18);
    b.insert(b.end(), 18, 0);
    return b;
}

// A current stream of `text` in one run of Arial 12 pt, bold or not.
inline Raw Stream301(const char* text, bool bold) {
    Raw b(16, 0);
    b[0] = 1;
    b[2] = 0x10;
    // 0x2D, 0x01 is 301 with the low byte first, the version word of a current stream.
    b.insert(b.end(), {0x2D, 0x01});
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    Put32(b, n);
    b.insert(b.end(), text, text + n + 1);
    // The size counts what follows it: 20 bytes for the rest of the area's head, 20 for one run,
    // 61 for one font and 66 for one paragraph, 167 in all. Change a part below and this sum must
    // change with it.
    Put32(b, 20 + 61 + 66 + 20);
    b.insert(b.end(), {1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    b.insert(b.end(), 8, 0);
    // The run starts at character 0 and covers the whole text. Its length is written as one byte
    // and a zero, so the text must stay below 256 characters.
    b.insert(b.end(), {static_cast<uint8_t>(bold ? 1 : 0), 0, 0, 0, static_cast<uint8_t>(n), 0});
    Put32(b, 0);
    Put32(b, 0);
    b.insert(b.end(), {1, 0, 0, 0, 0, 0});
    // The height of 12 pt is stored as 24, in half points. The font record is this number, 24 zero
    // bytes, 32 bytes of face name and one closing byte, 61 together.
    Put32(b, 24);
    b.insert(b.end(), 24, 0);
    char face[32] = "Arial";
    b.insert(b.end(), face, face + 32);
    b.push_back(0);
    b.insert(b.end(), 24, 0);
    // Fourteen tab stops of three bytes, a 1 and a 16-bit position: the first at 720 (D0 02), the
    // last at 10080 (60 27). With the 24 zero bytes before them they fill the 66-byte paragraph
    // record.
    for (uint32_t i = 1; i <= 14; ++i) b.insert(b.end(), {1, static_cast<uint8_t>(720 * i), static_cast<uint8_t>((720 * i) >> 8)});
    return b;
}

// The block comes from TypeDataAlloc because it is meant for a slot's typeData, which the tests
// release with TypeDataFree. Free the slot's old block before storing this one.
inline void* BlockOf(const Raw& bytes) {
    void* block = TypeDataAlloc(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

class TextObjectOpsTest : public ShapesTest {
protected:
    // The base set-up goes first, since root_ is used below. The library path is pointed at
    // nothing, so a test begins without the text control until it calls UseTheControlLibrary.
    void SetUp() override {
        ShapesTest::SetUp();
        objects::InstallObjects();
        objects::RichTextUseLibraryPath("/nonexistent/vlmrchtx.so");
        std::snprintf(app::App().textKeywords.page, sizeof app::App().textKeywords.page, "Page");
        file_ = std::string(root_) + "/text.bin";
    }
    void TearDown() override {
        // Controls go before their library.
        if (frame_) DestroyWindow(frame_);
        // The main window was the frame just destroyed, so the pointer is cleared before the
        // library goes.
        app::App().mainWindow = nullptr;
        objects::RichTextFreeLibrary();
        objects::RichTextUseLibraryPath("");
        InstallTextObjectOps(nullptr);
        ShapesTest::TearDown();
    }
    // Reads a text object's record of format 0x8000001C holding `block`.
    void ReadText(ObjSlot* out, const Raw& block, uint32_t version) {
        // The fixed part takes 16 + 16 + 5 + 2 = 39 bytes. The last two are the block's length,
        // low byte first, so a block may have at most 65535 bytes.
        Raw r;
        for (uint32_t v : {320u, 320u, 3200u, 800u}) Put32(r, v);
        for (uint32_t v : {0u, 0xFFFFFFu, 0u, 0x0000FFu}) Put32(r, v);
        r.insert(r.end(), {16, 0, 0, 0, 0});
        r.push_back(static_cast<uint8_t>(block.size()));
        r.push_back(static_cast<uint8_t>(block.size() >> 8));
        r.insert(r.end(), block.begin(), block.end());
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // The record is written through the document layer and read back from the file, so the
        // object meets it as it would in a real document. The ASSERT macros return without a
        // value, which is why this helper is void and hands the slot back through `out`.
        ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(r.size()), 99), 0);
        ASSERT_EQ(DocWriteBytes(r.data(), static_cast<uint32_t>(r.size())), 0);
        CloseHandle(DocContext().flatFile);
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        uint32_t length = 0;
        uint16_t type = 0;
        ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
        // The slot is initialised without releasing what it held, so a caller that reuses one must
        // send OM_DESTROY first.
        ObjInitSlot(out);
        ObjGetProc(kObjText, out);
        ObjReadContext ctx;
        ctx.version = version;
        EXPECT_EQ(ObjSend(out, OM_READ, 0, reinterpret_cast<LPARAM>(&ctx)), 1);
        CloseHandle(DocContext().flatFile);
        DocResetContext();
    }
    std::string Text(ObjSlot* s) { return TextObjText(s); }
    // Dark pixels in the object's area of the picture.
    int Ink() {
        // The lowest byte of a COLORREF is red, so black text counts and white paper does not. The
        // area of 220 by 60 is a little larger than the 200 by 50 object, so text running over its
        // edge counts too.
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 220; ++x)
                if ((Pixel(x, y) & 0xFF) < 0x80) ++n;
        return n;
    }
    // The library of the build and a main frame for the converter.
    void UseTheControlLibrary() {
        const char* build = getenv("VLMR_BUILD_DIR");
        objects::RichTextUseLibraryPath(std::string(build ? build : "..") + "/lib/vellomar/vlmrchtx.so");
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "TextOpsFrame";
        RegisterClassA(&wc);
        frame_ = CreateWindowExA(0, "TextOpsFrame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        // The converter is made as a child of the main window, so the frame must be in place
        // before the converter's first use. Call this once in a test, as TearDown destroys the one
        // window in frame_.
        app::App().mainWindow = frame_;
    }
    // The picture's pixels after painting `stream` as a text object.
    std::vector<COLORREF> Painted(const Raw& stream, WPARAM w = 0, LPARAM l = 0) {
        ObjSlot s = Make(kObjText, 0, 0, 200, 50);
        TypeDataFree(s.typeData);
        s.typeData = BlockOf(stream);
        // Fill and line are white like the cleared picture, so dark pixels can come from the text
        // alone.
        s.style = Style(kWhite, kWhite);
        Clear(kWhite);
        ObjSend(&s, OM_PAINT, w, l);
        ObjSend(&s, OM_DESTROY);
        // Pixels are stored row by row, 220 to a row, so index i is column i % 220 of row i / 220.
        // InkHeight and the tests' own measuring rely on this width.
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 220; ++x) pixels.push_back(Pixel(x, y));
        return pixels;
    }
    // Rows from the first to the last with ink.
    static int InkHeight(const std::vector<COLORREF>& pixels) {
        int first = -1, last = -1;
        for (size_t i = 0; i < pixels.size(); ++i)
            if ((pixels[i] & 0xFF) < 0x80) {
                const int y = static_cast<int>(i / 220);
                if (first < 0) first = y;
                last = y;
            }
        // Both end rows count, so ink in rows 4 to 12 gives 9. A picture without ink gives 0.
        return first < 0 ? 0 : last - first + 1;
    }
    static int InkOf(const std::vector<COLORREF>& pixels) {
        int n = 0;
        for (COLORREF c : pixels) n += (c & 0xFF) < 0x80;
        return n;
    }
    std::string file_;
    // Stays null in tests that do without the control library, and TearDown then has no window to
    // destroy.
    HWND frame_ = nullptr;
};

}  // namespace text_object_test

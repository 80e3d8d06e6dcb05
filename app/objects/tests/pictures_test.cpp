// Picture values and their placing: the block format and its checks,
// metafile and bitmap conversions, overlays, trimming, placeable files,
// fitting, alignment and display sizes, and drawing into raster DCs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "byte_order.h"
#include "decoded_pictures.h"
#include "design/mouse/design_insert.h"
#include "design_picture_insert.h"
#include "image_filters.h"
#include "message_box.h"
#include "msg_args.h"
#include "picture_bitmap.h"
#include "picture_draw.h"
#include "picture_merge.h"
#include "objects/obj_slots.h"
#include "picture_object.h"
#include "picture_types.h"
#include "picture_value.h"
#include "platform/file_fault.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "platform/win_files.h"
#include "platform/win_module.h"
#include "VLMRES_ids.h"
#include "app_state.h"
#include "platform/win_memory.h"
#include "view_context.h"

namespace objects {
namespace {

// A metafile of a red rectangle in a window of 100 x 100.
HMETAFILE RectangleMetafile() {
    // A null file name records into memory. The window origin and extents are recorded too, so a
    // player that sets only a viewport gets the rectangle scaled to it. The brush is deselected
    // before it is deleted, and the caller owns the returned handle and must pass it to
    // DeleteMetaFile.
    HDC rec = CreateMetaFileA(nullptr);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetWindowExtEx(rec, 100, 100, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(rec, brush);
    Rectangle(rec, 0, 0, 100, 100);
    SelectObject(rec, old);
    DeleteObject(brush);
    return CloseMetaFile(rec);
}

// Copies the whole block, header included, up to GlobalSize. The copy stays valid after the handle
// is freed, so offsets in these tests count from the start of the value, not from the picture
// inside it.
std::vector<uint8_t> Bytes(HGLOBAL h) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    std::vector<uint8_t> out(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return out;
}

// Makes a value straight from raw bytes without the picture functions, so it can hold headers they
// would refuse. The bytes must not be empty, since a movable block of size zero has no memory to
// lock. The caller frees the block.
HGLOBAL Block(const std::vector<uint8_t>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// Rectangles here are inclusive: 0 to 1999 is 2000 wide and the frame 0 to 999 is 1000 wide. Each
// case is fitted first and then aligned, because the alignment needs the fitted size to know how
// much of the frame is left over.
TEST(PictureFit, TheFitAndAlignmentNumbers) {
    struct Case {
        RECT picture;
        uint16_t flags;
        // Only right and bottom are compared with this, since the fitted rectangles start at 0, 0.
        RECT fitted;
        // The left and top expected after alignment. With 0x50 half of the free space goes before
        // the picture: 100 x 50 in 1000 x 1000 gives 450 and 475. With 0xA0 all of it does, giving
        // 900 and 950.
        LONG movedRight, movedDown;
    } cases[] = {
        {{0, 0, 1999, 999}, kPictShrink, {0, 0, 999, 499}, 0, 0},      // 2000 x 1000 shrunk to 1000 x 500
        {{0, 0, 1999, 999}, 0, {0, 0, 1999, 999}, 0, 0},                // drawn whole, clipped by the frame
        {{0, 0, 99, 49}, kPictEnlarge | 0x50, {0, 0, 999, 499}, 0, 250},
        {{0, 0, 99, 49}, 0x50, {0, 0, 99, 49}, 450, 475},
        {{0, 0, 99, 49}, 0xA0, {0, 0, 99, 49}, 900, 950},                // right, bottom
        {{0, 0, 0, 0}, kPictFitFlags, {0, 0, 999, 999}, 0, 0},          // no picture size: the frame's
    };
    const RECT frame{0, 0, 999, 999};
    for (const Case& c : cases) {
        const RECT r = PictFitRect(c.picture, frame, c.flags);
        EXPECT_EQ(r.right, c.fitted.right) << c.flags;
        EXPECT_EQ(r.bottom, c.fitted.bottom) << c.flags;
        // Alignment starts from the frame and moves just its left and top. For the centred 100 x
        // 50 picture the result runs from 450 to 999, which is wider than the picture, so the size
        // to draw must come from the fitted rectangle and not from this one.
        RECT moved = frame;
        PictAlignRect(c.flags, &moved, r);
        EXPECT_EQ(moved.left, c.movedRight) << c.flags;
        EXPECT_EQ(moved.top, c.movedDown) << c.flags;
        EXPECT_EQ(moved.right, 999) << "right and bottom stay";
    }
}

// The last two arguments are the room available, 5760 by 5760. Positive extents are hundredths of
// a millimetre and become 1440 units an inch, so 2540 gives 1440. Zero extents take all the room,
// and negative ones give a ratio alone. For -1000 by -500 the height is 5761 * 501 / 1001 = 2883
// inclusive, which is 2882 as a difference. The return value tells whether the mapping mode lets
// the picture be scaled.
TEST(PictureFit, MetafileDisplaySizes) {
    struct Case {
        LONG mm, x, y;
        SIZE size;
        bool scalable;
    } cases[] = {
        {MM_ANISOTROPIC, 0, 0, {5760, 5760}, true},
        {MM_ANISOTROPIC, -1000, -500, {5760, 2882}, true},   // 1001 x 501 fitted into 5761 x 5761
        {MM_ISOTROPIC, 2540, 1270, {1440, 720}, true},       // HIMETRIC: an inch by half an inch
        {MM_TEXT, 2540, 2540, {1440, 1440}, false},
    };
    for (const Case& c : cases) {
        SIZE s{};
        EXPECT_EQ(MetafileDisplaySize(&s, METAFILEPICT{c.mm, c.x, c.y, nullptr}, 5760, 5760), c.scalable) << c.x;
        EXPECT_EQ(s.cx, c.size.cx) << c.x;
        EXPECT_EQ(s.cy, c.size.cy) << c.x;
    }
}

// The picture is an inch square, 1440 units, in a frame of 5760 units. A scale of 16 leaves it at
// 1440 and 32 halves it to 720, but only when the last argument says that the target is the
// window. Any other target keeps the full size.
TEST(PictureFit, ViewScaleHalvesTheMetafileOnlyOnTheWindowDC) {
    const METAFILEPICT inch{MM_ANISOTROPIC, 2540, 2540, nullptr};
    const RECT frame{100, 200, 100 + 5759, 200 + 5759};
    const RECT window = PictMetafileTarget(inch, frame, 0, views::kObjPicture, 32, true);
    EXPECT_EQ(window.right - window.left, 720);
    const RECT printer = PictMetafileTarget(inch, frame, 0, views::kObjPicture, 32, false);
    EXPECT_EQ(printer.right - printer.left, 1440);
    EXPECT_EQ(printer.left, 100);
    // Picture-plus objects align; a picture object is anchored at the top-left.
    const RECT centred = PictMetafileTarget(inch, frame, 0x50, views::kObjPictPlus, 16, true);
    // Both halves are integer divisions: 100 + 2879 - 720 = 2259. Writing the sum as one division
    // could differ by a unit.
    EXPECT_EQ(centred.left, 100 + 5759 / 2 - 1440 / 2);
    const RECT anchored = PictMetafileTarget(inch, frame, 0x50, views::kObjPicture, 16, true);
    EXPECT_EQ(anchored.left, 100);
}

// Follows one metafile through the value and back, then joins a plain value and a drawing. The
// second argument of PictFromMetafile decides which of the two is made, and the last argument of
// PictToMetafile must ask for the same kind or nothing comes back.
TEST(PictureValues, MetafileValuesKeepTheirBitsAndRefuseWhatTheyAreNot) {
    HMETAFILE mf = RectangleMetafile();
    HGLOBAL plain = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, -300, -200, mf}, false);
    HGLOBAL drawing = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 0, 0, mf}, true);
    ASSERT_NE(plain, nullptr);
    const std::vector<uint8_t> b = Bytes(plain);
    // The header is read by offset: the total length at 0, the header's own length of 23 at 4, the
    // magic at 6, the zero-ended type tag at 10 and the horizontal extent at 17. The metafile bits
    // begin at 23.
    EXPECT_EQ(bytes::Get32(b.data()), b.size());
    EXPECT_EQ(bytes::Get16(b.data() + 4), 23);
    EXPECT_EQ(bytes::Get32(b.data() + 6), kPictPlain);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 10), "WMF");
    // Extents are stored in 16 bits, so -300 has to be read as signed. Taken as unsigned it would
    // be 65236, and a negative ratio would turn into a huge size.
    EXPECT_EQ(static_cast<int16_t>(bytes::Get16(b.data() + 17)), -300);
    METAFILEPICT out{};
    // The metafile that comes back is a new handle apart from mf and from the value, so each one
    // obtained here is deleted on its own.
    HMETAFILE back = PictToMetafile(plain, &out, false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(out.xExt, -300) << "extents sign-extended";
    EXPECT_EQ(out.mm, MM_ANISOTROPIC);
    DeleteMetaFile(back);
    EXPECT_EQ(PictToMetafile(drawing, nullptr, false), nullptr) << "a drawing needs the overlay flag";
    HMETAFILE d = PictToMetafile(drawing, nullptr, true);
    EXPECT_NE(d, nullptr);
    DeleteMetaFile(d);
    EXPECT_EQ(PictToMetafile(plain, nullptr, true), nullptr);
    // Composite: the overlay flag reaches the drawing after the base.
    uint32_t size = 0;
    // The join returns a block of its own and leaves both inputs with the caller, which is why
    // three values are freed at the end. Its size is the sum of the two whole blocks: the overlay
    // keeps its 23-byte header behind the base, while the magic of the first header changes to the
    // composite one.
    HGLOBAL composite = PictAppendOverlay(plain, drawing, &size);
    ASSERT_NE(composite, plain);
    EXPECT_EQ(size, GlobalSize(plain) + GlobalSize(drawing));
    EXPECT_EQ(bytes::Get32(Bytes(composite).data() + 6), kPictComposite);
    HMETAFILE overlay = PictToMetafile(composite, nullptr, true);
    EXPECT_NE(overlay, nullptr);
    DeleteMetaFile(overlay);
    GlobalFree(composite);
    DeleteMetaFile(mf);
    GlobalFree(plain);
    GlobalFree(drawing);
}

TEST(PictureValues, AnEmptyOverlayLeavesAPlainValueAndAClearedHeader) {
    HMETAFILE mf = RectangleMetafile();
    HGLOBAL base = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 0, 0, mf}, false);
    // A metafile that only moves the pen holds a record but draws nothing, so this drawing counts
    // as empty although its value is well formed.
    HDC rec = CreateMetaFileA(nullptr);
    MoveToEx(rec, 0, 0, nullptr);
    HMETAFILE nothing = CloseMetaFile(rec);
    HGLOBAL empty = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 0, 0, nothing}, true);
    uint32_t size = 0;
    HGLOBAL joined = PictAppendOverlay(base, empty, &size);
    ASSERT_NE(joined, base);
    // Only the 23 header bytes of the overlay are appended, without its metafile bits. The first
    // header therefore stays plain, and a reader does not look for an overlay behind the base.
    EXPECT_EQ(size, GlobalSize(base) + 23);
    const std::vector<uint8_t> b = Bytes(joined);
    EXPECT_EQ(bytes::Get32(b.data() + 6), kPictPlain);
    // The appended header starts where the base ends, so its fields lie at this offset plus their
    // usual ones.
    const size_t at = GlobalSize(base);
    EXPECT_EQ(b[at + 10], 0) << "tag cleared";
    EXPECT_EQ(bytes::Get32(b.data() + at + 6), 0u) << "magic cleared";
    GlobalFree(joined);
    GlobalFree(base);
    GlobalFree(empty);
    DeleteMetaFile(mf);
    DeleteMetaFile(nothing);
}

// Rows in a bitmap file are padded to a multiple of four bytes, so one more pixel of width can add
// more than three bytes to a row. Width 101 gives 54 + 304 * 50 = 15254.
TEST(PictureValues, BitmapValuesCarryABitmapFileWithPaddedRows) {
    struct Case {
        int width;
        uint32_t fileSize;   // 14 + 40 + rows
    } cases[] = {
        {100, 15054},   // rows of 300 bytes, already a multiple of four
        {101, 15254},   // rows of 303 bytes padded to 304
    };
    for (const Case& c : cases) {
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, c.width, 50);
        ReleaseDC(nullptr, screen);
        HGLOBAL value = PictFromBitmap(bitmap, 0, 24);
        ASSERT_NE(value, nullptr);
        const std::vector<uint8_t> b = Bytes(value);
        EXPECT_EQ(b.size(), 23u + c.fileSize);
        EXPECT_EQ(bytes::Get32(b.data()), b.size()) << "total length is the block's size";
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 10), "BMP");
        // The file begins right after the 23-byte value header. Its size field at file offset 2 is
        // thus at 25, and the offset of its bits, file offset 10, is at 33.
        EXPECT_EQ(b[23], 'B');
        EXPECT_EQ(bytes::Get32(b.data() + 25), c.fileSize);
        EXPECT_EQ(bytes::Get32(b.data() + 33), 54u) << "bits offset";
        // The value is a bitmap file the BMP filter reads back at its size.
        SIZE size{};
        ASSERT_TRUE(PictGetSize(value, &size));
        EXPECT_EQ(size.cx, c.width);
        EXPECT_EQ(size.cy, 50);
        GlobalFree(value);
        DeleteObject(bitmap);
    }
}

// The bits of a metafile with `deletes` delete-object records before its end.
std::vector<uint8_t> WithTrailingDeletes(int deletes) {
    HMETAFILE mf = RectangleMetafile();
    // The first call, without a buffer, returns the size needed; the second fills the buffer.
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    // The end record is three words, 6 bytes. It has to come off before records are added, because
    // playing stops at it and anything behind it would be ignored.
    bits.resize(bits.size() - 6);   // the end record
    for (int i = 0; i < deletes; ++i) {
        // A record starts with its length in words, here 4, as 32 bits, low byte first. The
        // function number 0x01F0 follows, and then the index of the object to delete.
        const uint8_t record[8] = {4, 0, 0, 0, 0xF0, 0x01, static_cast<uint8_t>(i), 0};
        bits.insert(bits.end(), record, record + 8);
    }
    const uint8_t end[6] = {3, 0, 0, 0, 0, 0};
    bits.insert(bits.end(), end, end + 6);
    // The metafile header holds the length of the whole metafile at offset 6, counted in 16-bit
    // words. It must be renewed after the insertions, or the header would disagree with the bytes.
    bytes::Put32(bits.data() + 6, static_cast<uint32_t>(bits.size() / 2));
    return bits;
}

TEST(PictureValues, TrailingDeleteRecordsAreCutAtTheFirstOfTheRun) {
    std::vector<uint8_t> bits = WithTrailingDeletes(3);
    const uint32_t before = bytes::Get32(bits.data() + 6);
    HGLOBAL value = PictFromBytes(bits.data(), bits.size(), "WMF");
    // The value is trimmed under the same handle, and the result tells whether anything was cut.
    // That is why the second call further down has to answer false.
    ASSERT_TRUE(PictTrimValue(value));
    const std::vector<uint8_t> after = Bytes(value);
    // The count is at 6 inside the metafile, which starts at 23 inside the value. Three added
    // records of 8 bytes are 12 words, so the count must drop by exactly 12.
    const uint32_t words = bytes::Get32(after.data() + 23 + 6);
    EXPECT_EQ(words, before - 3 * 4) << "three records of four words cut";
    // The metafile now ends in the end record where the run began.
    EXPECT_EQ(bytes::Get32(after.data() + 23 + 2 * (words - 3)), 3u);
    EXPECT_EQ(bytes::Get16(after.data() + 23 + 2 * (words - 3) + 4), 0);
    EXPECT_FALSE(PictTrimValue(value)) << "nothing more to cut";
    // Converting after the cut shows that the lengths in the value header and in the metafile
    // still agree, as a value with lengths that disagree is refused.
    HMETAFILE played = PictToMetafile(value, nullptr, false);
    EXPECT_NE(played, nullptr);
    DeleteMetaFile(played);
    GlobalFree(value);
    // Deletes followed by drawing are kept.
    std::vector<uint8_t> middle = WithTrailingDeletes(0);
    HGLOBAL kept = PictFromBytes(middle.data(), middle.size(), "WMF");
    EXPECT_FALSE(PictTrimValue(kept));
    GlobalFree(kept);
}

// Gives each test a new empty folder and removes it with all its files afterwards, so tests can
// use the same file names without meeting each other's files.
class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/objects-pictures-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string File(const char* name) const { return folder_ + "/" + name; }
    void Write(const char* name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the code under test opens it. A file already there is replaced.
        std::ofstream(File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> Read(const char* name) const {
        // A file that cannot be opened gives an empty vector, so callers check the size before
        // they look at offsets.
        std::ifstream in(File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string folder_;
};

TEST_F(PictureFiles, PlaceableAndPlainMetafilesAndTheirExtents) {
    HMETAFILE mf = RectangleMetafile();
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    Write("plain.wmf", bits);
    // A box of 1440 by 720 at 1440 units an inch is an inch by half an inch, which the value holds
    // as 2540 by 1270 hundredths of a millimetre. The plain file has no such header, so its mode
    // and extents stay 0. The capital extension shows that the type is found whatever its case.
    std::vector<uint8_t> placeable = platform::PlaceableHeader(RECT{0, 0, 1440, 720}, 1440);
    placeable.insert(placeable.end(), bits.begin(), bits.end());
    Write("placed.WMF", placeable);
    struct Case {
        const char* name;
        int16_t mm, x, y;
    } cases[] = {{"plain.wmf", 0, 0, 0}, {"placed.WMF", MM_ANISOTROPIC, 2540, 1270}};
    for (const Case& c : cases) {
        HGLOBAL value = PictFromFile(File(c.name).c_str());
        ASSERT_NE(value, nullptr) << c.name;
        PictHeader h;
        const std::vector<uint8_t> b = Bytes(value);
        ASSERT_TRUE(PictReadHeader(b.data(), b.size(), &h));
        EXPECT_EQ(h.mapMode, c.mm) << c.name;
        EXPECT_EQ(h.xExt, c.x) << c.name;
        EXPECT_EQ(h.yExt, c.y) << c.name;
        GlobalFree(value);
    }
    // Written back with a placeable header of its display size in twips.
    HGLOBAL value = PictFromFile(File("placed.WMF").c_str());
    // Zero means success; other results are message numbers. The extents go back to twips, 2540 *
    // 1440 / 2540 = 1440, so the box written equals the one read.
    ASSERT_EQ(PictWriteFile(File("out.wmf").c_str(), value), 0);
    const std::vector<uint8_t> written = Read("out.wmf");
    ASSERT_GT(written.size(), 22u);
    EXPECT_EQ(bytes::Get32(written.data()), platform::kPlaceableKey);
    EXPECT_EQ(bytes::Get16(written.data() + 10), 1440);
    EXPECT_EQ(bytes::Get16(written.data() + 12), 720);
    EXPECT_EQ(bytes::Get16(written.data() + 14), 1440);
    uint16_t check = 0;
    // The checksum is the exclusive or of the ten words before it, bytes 0 to 19, and is kept at
    // 20. The metafile itself starts at 22 and must come back unchanged.
    for (int i = 0; i < 10; ++i) check ^= bytes::Get16(written.data() + 2 * i);
    EXPECT_EQ(bytes::Get16(written.data() + 20), check);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 22, written.end()), bits);
    GlobalFree(value);
    // Lying metafiles: a size past the bytes, a header of the wrong size, no units per inch.
    std::vector<uint8_t> longer = bits;
    // The field counts words but gets the number of bytes here, so the metafile claims twice its
    // real length.
    bytes::Put32(longer.data() + 6, static_cast<uint32_t>(bits.size()));
    std::vector<uint8_t> badHeader = bits;
    bytes::Put16(badHeader.data() + 2, 3);
    std::vector<uint8_t> noUnits = placeable;
    // Extents are found by dividing the box by the units per inch, so a zero has to be refused
    // before that step.
    bytes::Put16(noUnits.data() + 14, 0);
    for (const auto* bad : {&longer, &badHeader, &noUnits})
        EXPECT_EQ(PictFromMetafileBytes(bad->data(), bad->size()), nullptr);
}

// Insert Picture on the design surface asks for a picture file and makes a
// picture object of it, sized by the picture; a cancelled choice or a file
// that is no picture makes nothing, and pasted or dropped objects are not
// made here.
TEST_F(PictureFiles, InsertPictureMakesAPictureObjectOfTheChosenFile) {
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    // The insert can make a picture object only when a procedure is registered for its type. The
    // registration is shared by the whole process, so the end of the test takes it back.
    views::ObjRegisterProc(views::kObjPicture, PictureObjProc);
    HMETAFILE mf = RectangleMetafile();
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    std::vector<uint8_t> placeable = platform::PlaceableHeader(RECT{0, 0, 1440, 720}, 1440);
    placeable.insert(placeable.end(), bits.begin(), bits.end());
    Write("wide.wmf", placeable);
    // The extension is one that can be imported, so the refusal has to come from the contents.
    Write("fake.wmf", {1, 2, 3, 4});
    using platform::DialogStep;
    constexpr int kFileName = 1152;
    // The file dialog is modal, so its answers are laid down before the call that opens it: first
    // the path is typed, then OK is pressed. Each later insert that opens the dialog gets its own
    // answer in the same way.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kFileName, File("wide.wmf")), DialogStep::Press(IDOK)});
    views::ObjSlot t;
    ASSERT_TRUE(MakeDesignInsert(views::kInsertPictureFile, nullptr, &t));
    EXPECT_EQ(views::ObjSend(&t, views::OM_GETTYPE), views::kObjPicture);
    EXPECT_NE(PictureValueOf(&t), nullptr);
    const int32_t width = t.rect.right - t.rect.left, height = t.rect.bottom - t.rect.top;
    EXPECT_GT(height, 0);
    EXPECT_EQ(width, 2 * height) << "sized as the picture: twice as wide as high";
    // The object is destroyed before the slot is used again for the failing inserts. After those
    // the slot must have no procedure, so that no caller takes it for an object.
    views::ObjSend(&t, views::OM_DESTROY);
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(MakeDesignInsert(views::kInsertPictureFile, nullptr, &t)) << "cancelled";
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kFileName, File("fake.wmf")), DialogStep::Press(IDOK)});
    EXPECT_FALSE(MakeDesignInsert(views::kInsertPictureFile, nullptr, &t)) << "no picture in the file";
    EXPECT_EQ(t.proc, nullptr);
    EXPECT_FALSE(MakeDesignInsert(views::kInsertDropped, nullptr, &t));
    platform::ClearDialogAnswers();
    views::ObjRegisterProc(views::kObjPicture, nullptr);
    app::App().resources = nullptr;
}

TEST_F(PictureFiles, TypesWithoutAFilterAreRefusedBeforeTheFileIsOpened) {
    EXPECT_EQ(PictFromFile(File("missing.xyz").c_str()), nullptr);
    EXPECT_FALSE(PictTypeImportable("XYZ"));
    EXPECT_TRUE(PictTypeImportable("wmf"));
    EXPECT_TRUE(PictTypeImportable("png"));
    // A file whose bytes no filter can read is not taken.
    Write("fake.png", std::vector<uint8_t>(300, 0x11));
    EXPECT_EQ(PictFromFile(File("fake.png").c_str()), nullptr);
}

TEST_F(PictureFiles, ATargetThatCannotBeDeletedIsLeftAsItWasWithAMessage) {
    // One message as the observer saw it. The arguments are kept as descriptions such as "text:"
    // and the path, which makes their kind part of the comparison.
    struct Shown {
        int id;
        std::vector<std::string> args;
    };
    std::vector<Shown> shown;
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    // Both message boxes are modal and would wait for a user, so an OK is prepared for each.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    // The observer holds a reference to the local list and must be removed before the test ends,
    // or a later message would write into a list that is gone.
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
        std::vector<std::string> texts;
        for (const app::MsgArg& a : args) texts.push_back(a.Describe());
        shown.push_back({id, texts});
    });
    HMETAFILE mf = RectangleMetafile();
    HGLOBAL value = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 1000, 1000, mf}, false);
    DeleteMetaFile(mf);
    const std::string target = File("old.wmf");
    // Bytes that are no metafile, so a target that was partly overwritten or replaced would show
    // at once in the comparison.
    const std::vector<uint8_t> old(40, 0x5A);
    Write("old.wmf", old);
    // Held open elsewhere without leave to delete: message 32940 with the path.
    HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PictWriteFile(target.c_str(), value), kMsgTargetInUse);
    CloseHandle(held);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, kMsgTargetInUse);
    EXPECT_EQ(shown[0].args, (std::vector<std::string>{"text:" + target}));
    EXPECT_EQ(Read("old.wmf"), old);
    // Any other deletion error goes to the error reporter with its code.
    shown.clear();
    // Makes the first file operation fail, and -1 turns that off again. It must be off before the
    // old file is read back and written for real.
    platform::SetFileOpFaultAt(0);
    EXPECT_EQ(PictWriteFile(target.c_str(), value), kMsgCannotDelete);
    platform::SetFileOpFaultAt(-1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, kMsgCannotDelete);
    EXPECT_EQ(shown[0].args, (std::vector<std::string>{"text:" + target, "number:" + std::to_string(ERROR_ACCESS_DENIED)}));
    EXPECT_EQ(Read("old.wmf"), old);
    // Released, the target is replaced.
    shown.clear();
    EXPECT_EQ(PictWriteFile(target.c_str(), value), 0);
    EXPECT_TRUE(shown.empty());
    const std::vector<uint8_t> written = Read("old.wmf");
    ASSERT_GT(written.size(), 22u);
    EXPECT_EQ(bytes::Get32(written.data()), platform::kPlaceableKey);
    app::SetMessageObserver(nullptr);
    platform::ClearDialogAnswers();
    FreeLibrary(app::App().resources);
    app::App().resources = nullptr;
    GlobalFree(value);
}

// Each bad value differs from a sound one in a single field, and the header reader, conversion,
// size and trimming must all refuse it. The untouched bytes are accepted afterwards, so the
// refusals come from the changed field and not from the way the block was built.
TEST(PictureValues, LengthsThatDisagreeWithTheBlockAreRefused) {
    HMETAFILE mf = RectangleMetafile();
    HGLOBAL good = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 0, 0, mf}, false);
    DeleteMetaFile(mf);
    const std::vector<uint8_t> b = Bytes(good);
    GlobalFree(good);
    PictHeader h;
    std::vector<uint8_t> longer = b;
    bytes::Put32(longer.data(), static_cast<uint32_t>(b.size() + 1));
    std::vector<uint8_t> header = b;
    // One less than the 23 bytes that the header takes.
    bytes::Put16(header.data() + 4, 22);
    std::vector<uint8_t> composite = b;   // says an overlay follows; none does
    bytes::Put32(composite.data() + 6, kPictComposite);
    std::vector<uint8_t> metafile = b;    // the metafile claims more than the value holds
    // The metafile's word count is set to the byte count of the whole value, about twice what the
    // block holds.
    bytes::Put32(metafile.data() + 23 + 6, static_cast<uint32_t>(b.size()));
    for (const auto* bad : {&longer, &header, &composite, &metafile}) {
        EXPECT_FALSE(PictReadHeader(bad->data(), bad->size(), &h));
        HGLOBAL block = Block(*bad);
        EXPECT_EQ(PictToMetafile(block, nullptr, false), nullptr);
        SIZE size{};
        EXPECT_FALSE(PictGetSize(block, &size));
        EXPECT_FALSE(PictTrimValue(block));
        GlobalFree(block);
    }
    EXPECT_TRUE(PictReadHeader(b.data(), b.size(), &h));
    // Fixed-seed damage to a sound value: a status, never a read past the block.
    srand(100);
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> damaged = b;
        for (int k = 0; k < 4; ++k) damaged[static_cast<size_t>(rand()) % damaged.size()] = static_cast<uint8_t>(rand());
        // Odd rounds also cut the value short. The remainder plus one lies between 1 and the old
        // size, so the block is never empty.
        if (round % 2) damaged.resize(static_cast<size_t>(rand()) % damaged.size() + 1);
        HGLOBAL block = Block(damaged);
        SIZE size{};
        PictGetSize(block, &size);
        PictTrimValue(block);
        if (HMETAFILE m = PictToMetafile(block, nullptr, false)) DeleteMetaFile(m);
        GlobalFree(block);
    }
}

// A drawing of a blue square in the lower right quarter of its 100 x 100 window.
HMETAFILE CornerDrawing() {
    HDC rec = CreateMetaFileA(nullptr);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetWindowExtEx(rec, 100, 100, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(rec, brush);
    // Without a pen a rectangle comes out one unit smaller at the right and bottom, which is why
    // it is drawn to 101 to reach the edge of the window. Nothing is painted elsewhere, so a base
    // beneath it stays visible.
    HGDIOBJ oldPen = SelectObject(rec, GetStockObject(NULL_PEN));
    Rectangle(rec, 50, 50, 101, 101);
    SelectObject(rec, oldPen);
    SelectObject(rec, old);
    DeleteObject(brush);
    return CloseMetaFile(rec);
}

// The colours of a metafile played over white into a 200 x 200 bitmap, at
// points given as fractions of its size.
std::vector<COLORREF> PlayedColours(HMETAFILE mf, const std::vector<std::pair<double, double>>& points) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // A new memory DC holds a single monochrome pixel, so a bitmap compatible with the screen is
    // selected to get colours.
    HBITMAP target = CreateCompatibleBitmap(screen, 200, 200);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    PatBlt(dc, 0, 0, 200, 200, WHITENESS);
    // GetPixel takes logical coordinates. Restoring the DC undoes the mapping set here and by the
    // metafile, so the points below are plain pixels; 0.1 and 0.25 become 20 and 50.
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 200, 200, nullptr);
    PlayMetaFile(dc, mf);
    RestoreDC(dc, saved);
    std::vector<COLORREF> out;
    for (const auto& [x, y] : points) out.push_back(GetPixel(dc, static_cast<int>(x * 200), static_cast<int>(y * 200)));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return out;
}

TEST(PictureValues, AnOverlayIsMergedOverItsBaseEachInItsShareOfTheLargerSize) {
    HMETAFILE red = RectangleMetafile();
    HMETAFILE corner = CornerDrawing();
    // The base is two by one, the overlay square.
    HGLOBAL base = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 2000, 1000, red}, false);
    HGLOBAL drawing = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 1000, 1000, corner}, true);
    DeleteMetaFile(red);
    DeleteMetaFile(corner);
    HGLOBAL composite = PictAppendOverlay(base, drawing, nullptr);
    ASSERT_NE(composite, base);
    const COLORREF R = RGB(255, 0, 0), B = RGB(0, 0, 255), W = RGB(255, 255, 255);
    struct Case {
        const char* what;
        HGLOBAL value;
        uint16_t flags;
        LONG x, y;
        std::vector<COLORREF> colours;
    } cases[] = {
        // Unfitted: 2000 x 1000; the overlay takes the left half.
        {"composite", composite, 0, 2000, 1000, {R, B, R, R}},
        // The base shrunk into the overlay: 1000 x 500 at the top of 1000 x 1000.
        {"shrunk base", composite, kPictShrink, 1000, 1000, {R, W, B, R}},
        {"plain", base, kPictShrink, 2000, 1000, {R, R, R, R}},
        {"drawing alone", drawing, 0, 1000, 1000, {W, W, B, W}},
    };
    // Four points tell the layouts apart. Unfitted, the overlay covers the left half and its blue
    // quarter spans 0.25 to 0.5 across and 0.5 to 1 down, so only the second point is blue. With
    // the base shrunk, red ends at half the height: the second point is white and the third lies
    // in the overlay's blue quarter.
    const std::vector<std::pair<double, double>> points = {{0.1, 0.25}, {0.4, 0.75}, {0.75, 0.75}, {0.9, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        views::ObjSlot slot{};
        // The flags are the only part of the slot filled in for the merge; they decide whether the
        // base is shrunk.
        slot.flags = c.flags;
        METAFILEPICT merged{};
        ASSERT_EQ(PictMergeOverlayMetafile(&slot, c.value, &merged), 1);
        ASSERT_NE(merged.hMF, nullptr);
        EXPECT_EQ(merged.mm, MM_ANISOTROPIC);
        EXPECT_EQ(merged.xExt, c.x);
        EXPECT_EQ(merged.yExt, c.y);
        EXPECT_EQ(PlayedColours(merged.hMF, points), c.colours);
        DeleteMetaFile(merged.hMF);
    }
    // Other kinds are refused.
    std::vector<uint8_t> bmp(60, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    HGLOBAL bitmap = PictFromBytes(bmp.data(), bmp.size(), "BMP");
    ASSERT_NE(bitmap, nullptr);
    METAFILEPICT none{1, 2, 3, nullptr};
    EXPECT_EQ(PictMergeOverlayMetafile(nullptr, bitmap, &none), 0);
    EXPECT_EQ(none.hMF, nullptr);
    GlobalFree(bitmap);
    GlobalFree(composite);
    GlobalFree(drawing);
    GlobalFree(base);
}

TEST(PictureDrawing, AMetafileFillsItsFittedPlaceInAMemoryDC) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 200, 100);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    PatBlt(dc, 0, 0, 200, 100, WHITENESS);
    HMETAFILE mf = RectangleMetafile();
    // A square picture in a 200 x 100 frame: fitted to 100 x 100 at the left.
    HGLOBAL value = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 1000, 1000, mf}, false);
    DeleteMetaFile(mf);
    // The drawing takes its target from the current view and not from an argument. The view is
    // shared, so it is put back right after the call and does not keep a DC that is deleted below.
    app::CurrentViewContext saved = app::CurrentView();
    app::CurrentView().drawDC = dc;
    app::CurrentView().paintDC = nullptr;
    PictDrawMetafile(nullptr, value, RECT{0, 0, 199, 99}, false);
    app::CurrentView() = saved;
    EXPECT_EQ(GetPixel(dc, 50, 50), RGB(255, 0, 0));
    // Close to the lower right corner of the fitted square, so a picture drawn too small would
    // fail here. The point at 150 fails if the square was stretched over the frame.
    EXPECT_EQ(GetPixel(dc, 95, 95), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 150, 50), RGB(255, 255, 255)) << "right of the fitted square";
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    GlobalFree(value);
}

}  // namespace
}  // namespace objects

namespace objects {
namespace {

TEST(PictureBitmaps, AFileKindBecomesADeviceBitmapDrawnExactOrStretched) {
    // An 8 x 4 bitmap file: red left half, blue right half (100 bytes at least).
    std::vector<uint8_t> file(54 + 4 * 24 + 20, 0);
    file[0] = 'B', file[1] = 'M';
    bytes::Put32(file.data() + 10, 54);
    bytes::Put32(file.data() + 14, 40);
    bytes::Put32(file.data() + 18, 8);
    bytes::Put32(file.data() + 22, 4);
    bytes::Put16(file.data() + 26, 1);
    bytes::Put16(file.data() + 28, 24);
    // Pixels are stored blue, green, red, so byte 2 makes the left four columns red and byte 0 the
    // right four blue. All rows are alike, so their order from the bottom up does not matter.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) file[54 + y * 24 + 3 * x + (x < 4 ? 2 : 0)] = 255;
    HGLOBAL value = PictFromBytes(file.data(), file.size(), "BMP");
    HBITMAP bitmap = PictToBitmap(value, nullptr);
    ASSERT_NE(bitmap, nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 40, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    PatBlt(dc, 0, 0, 40, 40, WHITENESS);
    // Right and bottom are exclusive here, unlike the inclusive frames of the fitting tests: 2 to
    // 10 is 8 wide. Pixel 9, 5 is thus the last one drawn and 10, 6 is still white.
    BitmapDraw(bitmap, dc, RECT{2, 2, 10, 6}, false);      // 8 x 4: unscaled
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 9, 5), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 10, 6), RGB(255, 255, 255));
    // In 16 x 8 each column is two pixels wide, so the fourth red column ends at 7 and blue starts
    // at 8.
    BitmapDraw(bitmap, dc, RECT{0, 20, 16, 28}, false);    // doubled
    EXPECT_EQ(GetPixel(dc, 7, 27), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 8, 20), RGB(0, 0, 255));
    // The place is 16 wide, but the bitmap keeps its 8 columns: 20 to 23 are red, 24 to 27 blue,
    // and 28 is untouched.
    BitmapDraw(bitmap, dc, RECT{20, 20, 36, 28}, true);    // exact: not stretched
    EXPECT_EQ(GetPixel(dc, 28, 20), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 24, 20), RGB(0, 0, 255));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DeleteObject(bitmap);
    GlobalFree(value);
}

// A 2 x 2 picture type of its own whose decodes are counted: "CNT", one
// byte of red, green and blue for every pixel, then 1 when it is damaged;
// 100 bytes in all (what a filter is shown first).
int countedDecodes = 0;
std::vector<uint8_t> Counted(uint8_t r, uint8_t g, uint8_t b, bool damaged = false) {
    // Filled up with zeros to the probe size, so the file is long enough to be offered to a
    // filter.
    std::vector<uint8_t> file(imgfilt::kProbeSize, 0);
    std::memcpy(file.data(), "CNT", 3);
    file[3] = r, file[4] = g, file[5] = b, file[6] = damaged ? 1 : 0;
    return file;
}
imgfilt::FilterDef CountedFilter() {
    return imgfilt::FilterDef{
        "CNT", "counted",
        [](const uint8_t* head, size_t size) { return size >= 3 && std::memcmp(head, "CNT", 3) == 0; },
        [](const uint8_t*, size_t, imgfilt::ImgInfo* out) {
            *out = imgfilt::ImgInfo{2, 2};
            return static_cast<int>(imgfilt::kOk);
        },
        [](const uint8_t* data, size_t size, const imgfilt::ImgInfo&, uint8_t* rows, size_t rowBytes) {
            // Counted before the damage check, so a failed decode counts as well.
            ++countedDecodes;
            if (size < 7 || data[6] == 1) return static_cast<int>(imgfilt::kBadImage);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    // Rows are placed by the caller's row length, which may hold padding beyond
                    // the 6 bytes used. The file has red first but the output wants blue first, so
                    // the bytes are taken in reverse.
                    uint8_t* p = rows + y * rowBytes + 3 * x;
                    p[0] = data[5], p[1] = data[4], p[2] = data[3];
                }
            return static_cast<int>(imgfilt::kOk);
        }};
}

// Repaints of one value decode it once; a value whose bytes changed in
// place, or another value with other bytes, is decoded again and drawn in
// its own colour; only a few pictures are kept.
TEST(PictureDrawing, APictureIsDecodedOnceForManyPaintsAndAgainWhenItsBytesChange) {
    ASSERT_GT(imgfilt::RegisterFilter(CountedFilter()), 0);
    // The kept pictures and the counter outlive a test, so both are reset first; a picture left
    // from earlier would hide a decode.
    DecodedPicturesClear();
    countedDecodes = 0;
    const std::vector<uint8_t> red = Counted(255, 0, 0);
    HGLOBAL value = PictFromBytes(red.data(), red.size(), "CNT");
    ASSERT_NE(value, nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 20, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    const RECT frame{0, 0, 9, 9};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(PictDrawFileKind(value, dc, frame));
    EXPECT_EQ(countedDecodes, 1);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));

    // The same handle, other bytes: the value's last colour byte is blue's.
    auto* p = static_cast<uint8_t*>(GlobalLock(value));
    const size_t size = GlobalSize(value);
    ASSERT_EQ(size, memo_header::kSize + red.size());
    // The handle and the size stay the same and only two bytes of the file change, red to 0 and
    // blue to 255. The kept picture can therefore be told from the new one only by the contents.
    p[memo_header::kSize + 3] = 0, p[memo_header::kSize + 5] = 255;
    GlobalUnlock(value);
    EXPECT_TRUE(PictDrawFileKind(value, dc, frame));
    EXPECT_EQ(countedDecodes, 2);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 255));
    GlobalFree(value);

    // Both colours stay kept: a new value of the red bytes is not decoded.
    HGLOBAL again = PictFromBytes(red.data(), red.size(), "CNT");
    EXPECT_TRUE(PictDrawFileKind(again, dc, frame));
    EXPECT_EQ(countedDecodes, 2);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(DecodedPictureCount(), 2u);
    GlobalFree(again);

    // Past the limit the oldest go.
    for (size_t i = 0; i < kKeptPictures + 3; ++i) {
        const std::vector<uint8_t> grey = Counted(static_cast<uint8_t>(i), static_cast<uint8_t>(i), 7);
        HGLOBAL v = PictFromBytes(grey.data(), grey.size(), "CNT");
        EXPECT_TRUE(PictDrawFileKind(v, dc, frame));
        GlobalFree(v);
    }
    EXPECT_EQ(DecodedPictureCount(), kKeptPictures);
    // A picture that cannot be decoded draws nothing and is not kept.
    DecodedPicturesClear();
    const std::vector<uint8_t> damaged = Counted(1, 2, 3, true);
    HGLOBAL broken = PictFromBytes(damaged.data(), damaged.size(), "CNT");
    ASSERT_NE(broken, nullptr);
    // The filter recognises the file and gives its size, and fails only when decoding. Nothing may
    // be kept for it, so the count stays 0 after the clearing above.
    EXPECT_FALSE(PictDrawFileKind(broken, dc, frame));
    GlobalFree(broken);
    EXPECT_EQ(DecodedPictureCount(), 0u);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DecodedPicturesClear();
    imgfilt::ResetFilters();
}

// The types of the language strings in their order, each with its own
// description and pattern; a type without a filter is left out until one is
// registered for it.
TEST(PictureTypes, TheListHoldsTheImportableTypesInTheStringsOrder) {
    HMODULE resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(resources, nullptr);
    // Builds the list anew on each call, so a filter registered between two calls shows up in the
    // second.
    auto tags = [&] {
        std::vector<std::string> out;
        for (const PictType& t : PictBuildTypeList(resources)) out.push_back(t.tag);
        return out;
    };
    EXPECT_EQ(tags(), (std::vector<std::string>{"BMP", "WMF", "PCX", "TIF", "GIF", "JPG", "PNG"}));
    const std::vector<PictType> types = PictBuildTypeList(resources);
    // Stops the test when the count is wrong, as the checks below index up to the sixth entry.
    ASSERT_EQ(types.size(), 7u);
    EXPECT_EQ(types[0].description, "Windows bitmap (*.bmp)");
    EXPECT_EQ(types[0].pattern, "*.bmp");
    EXPECT_EQ(types[3].description, "TIF") << "the tag's own string describes it";
    EXPECT_EQ(types[5].pattern, "*.jpg;*.jpeg");
    // Its test accepts no file and it has no functions to read one; being registered is enough to
    // bring its type into the list. It appears last because the strings put it after the other
    // seven, and with it all the slots are used.
    const imgfilt::FilterDef targa{"TGA", "test", [](const uint8_t*, size_t) { return false; }, nullptr, nullptr};
    ASSERT_GT(imgfilt::RegisterFilter(targa), 0);
    EXPECT_EQ(tags().back(), "TGA");
    EXPECT_EQ(tags().size(), kPictTypeSlots);
    // Registered filters are shared by the process, so they are reset to keep this one out of
    // later tests. A null module then gives an empty list, not an error.
    imgfilt::ResetFilters();
    EXPECT_TRUE(PictBuildTypeList(nullptr).empty());
}

}  // namespace
}  // namespace objects

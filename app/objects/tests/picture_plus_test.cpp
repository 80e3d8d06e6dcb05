// The picture-plus object over fields played by a small table of values:
// its block and stored forms, painting, the clipboard commands, command
// availability, files put into the field, and turning field objects into
// picture-plus objects and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "browse/insert_file.h"
#include "design_surface.h"
#include "drawing_pad.h"
#include "doc_file.h"
#include "document_records.h"
#include "fields/field_objects.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "ole_container.h"
#include "ole_item_storage.h"
#include "picture_draw.h"
#include "picture_plus_object.h"
#include "picture_plus_export.h"
#include "dialog_runners.h"
#include "picture_value.h"
#include "rich_text_renderer.h"
#include "app_state.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "platform/win_clipboard.h"
#include "platform/win_files.h"
#include "platform/win_memory.h"
#include "platform/win_print.h"
#include "platform/win_registry.h"
#include "shapes/object_common.h"
#include "layout/view_instance.h"
#include "view_context.h"

namespace objects {
namespace pictplus_test {
namespace {

using namespace views;

// Field ids carry the table in the high word and the field in the low word, both counted from 1:
// TheFieldsRecordNamesTheClassAClickInserts reaches the first field of its one table as
// 0x00010001. In a saved record the id lies low byte first, so this one appears as 02 00 01 00 in
// the hand-made tails further down.
constexpr uint32_t kPictureField = 0x00010002;
constexpr uint32_t kTextField = 0x00010003;

// The fields' values and types; a store replaces (or with null removes) a value.
std::map<uint32_t, std::vector<uint8_t>>& Values() {
    // Built on first use and shared by all tests of the program, so the fixture's SetUp has to
    // clear it. An absent key and an empty vector both read as an empty field through FakeValue.
    static std::map<uint32_t, std::vector<uint8_t>> values;
    return values;
}
// Counts every call of FakeStore, including those that remove a value, so a test can tell "stored
// again" and "cleared" from "left alone". SetUp sets it back to 0.
int stores = 0;
// Only the address matters: FakeRecord hands it out as the current record, and FakeValue answers
// nothing when it is given a null record. The byte itself is not read.
char theRecord = 0;

// Each call hands out a fresh movable block with a copy of the bytes, so changing Values()
// afterwards does not reach a block already given out. No record, no entry and an empty entry all
// answer null, which also keeps a block of zero bytes from being allocated and locked.
HGLOBAL FakeValue(uint32_t field, void* record) {
    auto found = Values().find(field);
    if (!record || found == Values().end() || found->second.empty()) return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, found->second.size());
    std::memcpy(GlobalLock(h), found->second.data(), found->second.size());
    GlobalUnlock(h);
    return h;
}
// The count goes up before the bytes are looked at, so a cut that stores "nothing" still counts as
// one store. Null bytes or a size of 0 erase the entry rather than leave an empty vector, which is
// why the tests can check for an empty field with count() == 0.
bool FakeStore(uint32_t field, void*, const void* bytes, uint32_t size) {
    ++stores;
    if (!bytes || !size) Values().erase(field);
    else Values()[field].assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    return true;
}
// Stands for a field whose type cannot be asked. FakeType gives it -2, where a field missing from
// the table gets -1; the round trip through the layout record keeps the id in the first case and
// drops it in the second.
constexpr uint32_t kFieldOfNoDocument = 0x00020001;
// Type 6 is the picture field and 1 the text field of this fake. Any other id answers -1, as a
// deleted field does, so a test can use an invented id such as 0x00010077 without preparing
// anything.
int FakeType(uint32_t field) {
    if (field == kFieldOfNoDocument) return -2;
    return field == kPictureField ? 6 : field == kTextField ? 1 : -1;
}
void* FakeRecord() { return &theRecord; }
// Together with oleClass below, what the picture field says about OLE objects. Both are plain
// globals read at the moment of the call, so a test can change them between two messages to the
// same object; SetUp puts them back to "no objects" and "no class".
bool oleAllowed = false;
bool FakeOleAllowed(uint32_t field) { return oleAllowed && field == kPictureField; }
const char* oleClass = nullptr;
const char* FakeOleClass(uint32_t field) { return field == kPictureField ? oleClass : nullptr; }

// Copies the whole block as GlobalSize reports it and leaves the block with the caller, who still
// has to free it.
std::vector<uint8_t> Bytes(HGLOBAL h) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    std::vector<uint8_t> out(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return out;
}

// A metafile of a rectangle of `colour` over (x0, y0)-(x1, y1) in a window
// of 100 x 100.
HMETAFILE RectMetafile(COLORREF colour, int x0, int y0, int x1, int y1) {
    // Recorded in memory, as no file name is given. Pen and brush share one colour so that the
    // rectangle has no black outline a pixel check could hit. Both are deselected before they are
    // deleted, and the caller owns the metafile that CloseMetaFile returns.
    HDC rec = CreateMetaFileA(nullptr);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetWindowExtEx(rec, 100, 100, nullptr);
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(rec, brush);
    HGDIOBJ oldPen = SelectObject(rec, pen);
    Rectangle(rec, x0, y0, x1, y1);
    SelectObject(rec, oldBrush);
    SelectObject(rec, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    return CloseMetaFile(rec);
}

// The metafile is deleted as soon as the value is made, and the block as soon as it is copied, so
// the vector returned depends on no GDI object. Pass `drawing` as true for a value that
// PictAppendOverlay is to lay over another one.
std::vector<uint8_t> MetafileValue(COLORREF colour, int x0, int y0, int x1, int y1, bool drawing = false) {
    HMETAFILE mf = RectMetafile(colour, x0, y0, x1, y1);
    HGLOBAL v = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 1000, 1000, mf}, drawing);
    DeleteMetaFile(mf);
    std::vector<uint8_t> out = Bytes(v);
    GlobalFree(v);
    return out;
}

// The bitmap is made compatible with the screen because a new memory DC holds a monochrome bitmap
// and would give a monochrome one. Its pixels are not set, so tests may rely on the value being a
// bitmap but not on what it shows.
std::vector<uint8_t> BitmapValue() {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    HGLOBAL v = PictFromBitmap(bitmap, 0, 0);
    DeleteObject(bitmap);
    std::vector<uint8_t> out = Bytes(v);
    GlobalFree(v);
    return out;
}

// An unreadable header gives a word that is no tag, so a failed comparison says what happened. The
// tag comes back in the case in which it was stored; compare without case where a file's type may
// have supplied it.
std::string Tag(const std::vector<uint8_t>& value) {
    PictHeader h;
    if (!PictReadHeader(value.data(), value.size(), &h)) return "unreadable";
    return h.tag;
}

// Puts the object's procedure over the fake fields above. SetUp registers the procedure and
// installs the access table before any object exists, Make creates objects and keeps them in
// made_, and TearDown undoes this in the opposite direction. Derived fixtures call these two
// methods and add windows, dialogs or a container around them.
class PictPlus : public DesignSurface {
protected:
    void SetUp() override {
        DesignSurface::SetUp();
        view.mode = kViewModeData;
        ObjRegisterProc(kObjPictPlus, PictPlusObjProc);
        InstallFieldObjects();
        PictPlusFieldAccess access;
        access.value = FakeValue;
        access.store = FakeStore;
        access.fieldType = FakeType;
        access.record = FakeRecord;
        access.oleAllowed = FakeOleAllowed;
        access.oleClass = FakeOleClass;
        // The table that was installed before is kept and goes back in TearDown, because the
        // access table is shared by the whole process.
        before_ = InstallPictPlusFieldAccess(access);
        oleAllowed = false;
        oleClass = nullptr;
        Values().clear();
        stores = 0;
        // The clipboard outlives a test, and several tests compare the exact list of formats on
        // it.
        platform::ResetClipboard();
    }
    void TearDown() override {
        // Objects go first, while their procedure and the fake fields are still in place, since
        // OM_DESTROY is itself a message to that procedure. A fixture that has to destroy them
        // earlier must clear made_, or they would be destroyed and deleted a second time here.
        for (ObjSlot* s : made_) ObjSend(s, OM_DESTROY), delete s;
        InstallPictPlusFieldAccess(before_);
        ObjRegisterProc(kObjPictPlus, nullptr);
        platform::ResetClipboard();
        DesignSurface::TearDown();
    }
    // The default frame is one inch square: 1440 twips times 16 layout units give 23040. The slot
    // returned stays owned by made_, so a test that deletes it must also take it out of that list.
    ObjSlot* Make(uint32_t field, uint16_t flags = 0, LRect rect = LRect{0, 0, 23040, 23040}) {
        auto* s = new ObjSlot;
        ObjInitSlot(s);
        ObjGetProc(kObjPictPlus, s);
        PictPlusCreateParams p;
        p.base.rect = rect;
        p.field = field;
        p.flags = flags;
        EXPECT_EQ(ObjSend(s, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        made_.push_back(s);
        return s;
    }
    PictPlusFieldAccess before_;
    std::vector<ObjSlot*> made_;
};

TEST_F(PictPlus, TheBlockHoldsFieldAndTextAndCreationTakesTheDefaultSize) {
    // The rectangle is empty on purpose. Make sends OM_CREATE with wParam 0; the default size is
    // looked at further down, where the message is sent with 1.
    ObjSlot* s = Make(kPictureField, 0x0009, LRect{1000, 2000, 1000, 2000});
    EXPECT_EQ(ObjSend(s, OM_GETTYPE), kObjPictPlus);
    EXPECT_EQ(TypeDataSize(s->typeData), kPictPlusMinSize);
    uint32_t field = 0;
    EXPECT_EQ(static_cast<uint32_t>(ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field))), kPictureField);
    EXPECT_EQ(field, kPictureField);
    EXPECT_EQ(s->flags, 0x0009);
    EXPECT_EQ(s->style.fillColour, 0xFFFFFFu) << "without a style of its own the object is no black box";
    EXPECT_EQ(s->style.shadowColour, kColourNone);
    EXPECT_EQ(ObjSend(s, kPictPlusMsgText), 1) << "an empty text answers its length + 1";
    // Setting the text answers its length with the NUL, 8 for "caption". The type data grows with
    // the text: 7 characters on top of 24 bytes make the 31 expected below.
    EXPECT_EQ(ObjSend(s, kPictPlusMsgText, kOmSet, reinterpret_cast<LPARAM>("caption")), 8);
    EXPECT_EQ(TypeDataSize(s->typeData), 7u + 24u);
    char text[32] = {};
    ObjSend(s, kPictPlusMsgText, kOmQuery, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "caption");
    EXPECT_EQ(PictPlusField(s), kPictureField) << "the text leaves the field alone";

    // This slot is made by hand because Make has no way to pass wParam 1. With it, the empty
    // rectangle at (1000, 2000) keeps its top-left corner and becomes 28800 units wide and high,
    // one and a quarter inches at 23040 units an inch, so its right edge lies at 29800.
    ObjSlot sized;
    ObjInitSlot(&sized);
    ObjGetProc(kObjPictPlus, &sized);
    PictPlusCreateParams p;
    p.base.rect = LRect{1000, 2000, 1000, 2000};
    ASSERT_EQ(ObjSend(&sized, OM_CREATE, 1, reinterpret_cast<LPARAM>(&p)), 1);
    EXPECT_EQ(sized.rect.right - sized.rect.left, 28800);
    EXPECT_EQ(sized.rect.bottom - sized.rect.top, 28800);
    EXPECT_EQ(sized.rect.left, 1000);
    // The slot lives on the stack and is not in made_, so TearDown would not destroy it.
    ObjSend(&sized, OM_DESTROY);
}

// Adds a real file under the record writer and reader, both of which work through
// DocContext().flatFile. The context is shared by the process, so RoundTrip resets it before
// writing, between writing and reading, and at the end.
class PictPlusStored : public PictPlus {
protected:
    void SetUp() override {
        PictPlus::SetUp();
        // The process id keeps test programs that run at the same time from writing the same file.
        file_ = (std::filesystem::temp_directory_path() / ("pictplus_" + std::to_string(getpid()) + ".bin")).string();
    }
    void TearDown() override {
        std::remove(file_.c_str());
        PictPlus::TearDown();
    }
    // Writes message 27's record and reads it into `out` as a document of `version`.
    void RoundTrip(ObjSlot* in, ObjSlot* out, uint32_t version) {
        // The size is asked before anything is written because the record header, with its length,
        // goes out ahead of the body. DocCheckRecordComplete then finds out whether OM_WRITE
        // produced as many bytes as OM_WRITESIZE promised; a change to one of the two messages has
        // to be made to the other as well.
        const intptr_t size = ObjSend(in, OM_WRITESIZE);
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(size), 99), 0);
        ASSERT_EQ(ObjSend(in, OM_WRITE), 1);
        EXPECT_EQ(DocCheckRecordComplete(), 0) << "message 28 gives what 27 writes";
        CloseHandle(DocContext().flatFile);
        // Drops what the context remembers of the write before the same file is opened again for
        // reading.
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // The header has to be read first: it moves the file to the record's body, which is where
        // OM_READ begins.
        uint32_t length = 0;
        uint16_t type = 0;
        ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
        // `out` is set up here as an empty slot with the picture-plus procedure, so it must not
        // already hold an object. On success the caller owns what the message put into it and has
        // to send OM_DESTROY.
        ObjInitSlot(out);
        ObjGetProc(kObjPictPlus, out);
        ObjReadContext context;
        context.version = version;
        EXPECT_EQ(ObjSend(out, OM_READ, 0, reinterpret_cast<LPARAM>(&context)), 1);
        CloseHandle(DocContext().flatFile);
        DocResetContext();
    }
    std::string file_;
};

TEST_F(PictPlusStored, TheFieldAndTextGoThroughTheLayoutRecordAndADeletedFieldIsLetGo) {
    struct Case {
        uint32_t field;
        uint32_t version;
        uint32_t storedField;
        const char* text;
    } cases[] = {
        {kPictureField, ObjReadContext{}.version, kPictureField, "note"},
        {kTextField, ObjReadContext{}.version, kNoFieldId, "note"},     // no longer a picture field
        {0x00010077, ObjReadContext{}.version, kNoFieldId, "note"},     // deleted from the table
        {kFieldOfNoDocument, ObjReadContext{}.version, kFieldOfNoDocument, "note"},   // nothing to ask: kept
    };
    // What decides is the type that FakeType gives. 6 keeps the id; 1 (a text field) and -1 (gone
    // from the table) turn it into kNoFieldId; -2 means the question could not be answered, and
    // the id stays. The text survives in all four cases, so losing the field does not lose the
    // caption.
    for (const Case& c : cases) {
        ObjSlot* s = Make(c.field);
        ObjSend(s, kPictPlusMsgText, kOmSet, reinterpret_cast<LPARAM>("note"));
        ObjSlot back;
        RoundTrip(s, &back, c.version);
        EXPECT_EQ(PictPlusField(&back), c.storedField) << std::hex << c.field;
        EXPECT_EQ(PictPlusText(&back), c.text);
        EXPECT_GE(TypeDataSize(back.typeData), kPictPlusMinSize);
        ObjSend(&back, OM_DESTROY);
    }
}

TEST_F(PictPlus, ScriptRecordsWithShortOrLyingPartsReadAsNoField) {
    ObjSlot* s = Make(kPictureField);
    ObjSend(s, kPictPlusMsgText, kOmSet, reinterpret_cast<LPARAM>("abc"));
    MemBuf saved;
    ASSERT_EQ(ObjSend(s, OM_SAVE, 0, reinterpret_cast<LPARAM>(&saved)), 1);
    // The object's own part is the last thing OM_SAVE writes, with a 16-bit length in front of it.
    // For "abc" the part is 10 bytes, so the last 12 bytes of the buffer are the length word and
    // the part.
    const size_t part = 4 + 2 + 4;   // field, reserved word, "abc" and its NUL
    ASSERT_GT(saved.bytes.size(), part + 2);
    // Everything before that length word stays as it was saved. Each case replaces only the tail,
    // so a difference in the result comes from the part alone.
    const std::vector<uint8_t> head(saved.bytes.begin(), saved.bytes.end() - part - 2);
    struct Case {
        std::vector<uint8_t> tail;
        intptr_t result;
        uint32_t field;
        const char* text;
    } cases[] = {
        {std::vector<uint8_t>(saved.bytes.end() - part - 2, saved.bytes.end()), 1, kPictureField, "abc"},
        {{6, 0, 0x02, 0x00, 0x01, 0x00, 0, 0}, 1, kPictureField, ""},               // field and reserved word only
        {{2, 0, 0x02, 0x00}, 1, kNoFieldId, ""},                                   // too short for the field id
        {{7, 0, 0x02, 0x00, 0x01, 0x00, 0, 0, 'x'}, 1, kPictureField, "x"},          // text without its NUL
        {{40, 0, 0x02, 0x00, 0x01, 0x00}, 0, kNoFieldId, ""},                       // length past the record
    };
    // The first two bytes of a tail are its length, low byte first. 6 covers field and reserved
    // word, so the text is empty; 7 adds one character, read as "x" although no NUL follows. 2
    // does not cover the four bytes of the id, which gives no field but still a loaded object. 40
    // with four bytes left makes OM_LOAD answer 0.
    for (const Case& c : cases) {
        MemBuf buf;
        buf.bytes = head;
        buf.bytes.insert(buf.bytes.end(), c.tail.begin(), c.tail.end());
        ObjSlot back;
        ObjInitSlot(&back);
        ObjGetProc(kObjPictPlus, &back);
        EXPECT_EQ(ObjSend(&back, OM_LOAD, 0, reinterpret_cast<LPARAM>(&buf)), c.result);
        EXPECT_EQ(PictPlusField(&back), c.field);
        EXPECT_EQ(PictPlusText(&back), c.text);
        // Sent after the failed load too, so whatever the slot holds by then is released.
        ObjSend(&back, OM_DESTROY);
    }
}

// A 96 x 96 pixel memory DC mapped so that the object's inch of window
// units fills it.
class PaintTarget {
public:
    // The bitmap is larger than the mapped inch, 120 pixels against 96, so that a test can look
    // just past an object's frame, as at pixel (100, 100). The mapping of 1440 units to 96 pixels
    // makes 15 twips one pixel.
    PaintTarget() {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, 120, 120);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        // Painted white before the mapping is set, while coordinates still are pixels. White then
        // means "nothing was drawn here" in the tests.
        PatBlt(dc_, 0, 0, 120, 120, WHITENESS);
        SetMapMode(dc_, MM_ANISOTROPIC);
        SetWindowExtEx(dc_, 1440, 1440, nullptr);
        SetViewportExtEx(dc_, 96, 96, nullptr);
        // Painting goes to the current view's drawDC, so the target takes that place for as long
        // as it lives. Keep it in a scope of its own when something else has to draw afterwards.
        saved_ = app::CurrentView();
        app::CurrentView().drawDC = dc_;
    }
    ~PaintTarget() {
        // Only drawDC goes back; other changes made to the current view meanwhile are kept. The
        // bitmap is deselected before it is deleted, because GDI does not delete a bitmap that is
        // still selected into a DC.
        app::CurrentView().drawDC = saved_.drawDC;
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // The colour of device pixel (x, y).
    COLORREF At(int x, int y) const {
        // GetPixel takes logical coordinates, so the mapping is switched to MM_TEXT for the one
        // call. SaveDC and RestoreDC bring back the mapping with its extents, and the same target
        // can be painted again after it was read.
        const int saved = SaveDC(dc_);
        SetMapMode(dc_, MM_TEXT);
        const COLORREF c = GetPixel(dc_, x, y);
        RestoreDC(dc_, saved);
        return c;
    }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    app::CurrentViewContext saved_;
};

TEST_F(PictPlus, PaintShowsTheValueItsOverlayAndNothingForADeletedField) {
    constexpr uint16_t kFit = kPictShrink | kPictEnlarge;
    ObjSlot* s = Make(kPictureField, kFit);
    // The same flags but no field, for the second block below: there the painted area has to stay
    // white.
    ObjSlot* gone = Make(kNoFieldId, kFit);
    // A red square with a blue drawing over its lower-right quarter.
    const std::vector<uint8_t> base = MetafileValue(RGB(255, 0, 0), 0, 0, 100, 100);
    // The drawing covers 50 to 100 of a 100-unit window. Fitted to 96 pixels, pixel 20 is about
    // unit 21, where only the base lies, and pixel 80 about unit 83, inside the drawing.
    const std::vector<uint8_t> drawing = MetafileValue(RGB(0, 0, 255), 50, 50, 100, 100, true);
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, base.size()), d = GlobalAlloc(GMEM_MOVEABLE, drawing.size());
    std::memcpy(GlobalLock(b), base.data(), base.size()), GlobalUnlock(b);
    std::memcpy(GlobalLock(d), drawing.data(), drawing.size()), GlobalUnlock(d);
    uint32_t size = 0;
    HGLOBAL composite = PictAppendOverlay(b, d, &size);
    Values()[kPictureField] = Bytes(composite);
    GlobalFree(composite);
    GlobalFree(b);
    GlobalFree(d);
    {
        PaintTarget target;
        ObjSend(s, OM_PAINT, 0x10 | 0x40, 0);
        EXPECT_EQ(target.At(20, 20), RGB(255, 0, 0)) << "the base";
        EXPECT_EQ(target.At(80, 80), RGB(0, 0, 255)) << "the overlay over it";
    }
    {
        PaintTarget target;
        // A red picture is put under the very id that means "no field". If painting ever asked for
        // that id, the pixels below would turn red instead of staying white.
        Values()[kNoFieldId] = base;   // never asked for
        ObjSend(gone, OM_PAINT, 0x10 | 0x40, 0);
        EXPECT_EQ(target.At(20, 20), RGB(255, 255, 255));
        EXPECT_EQ(target.At(80, 80), RGB(255, 255, 255));
    }
    {
        // A value whose length lies draws nothing.
        PaintTarget target;
        std::vector<uint8_t> lying = base;
        // The value begins with its length. Here it claims 100 bytes more than there are, so a
        // reader that believed it would run past the block.
        bytes::Put32(lying.data(), static_cast<uint32_t>(lying.size() + 100));
        Values()[kPictureField] = lying;
        ObjSend(s, OM_PAINT, 0x10 | 0x40, 0);
        EXPECT_EQ(target.At(20, 20), RGB(255, 255, 255));
    }
}

// An image's pixels are the screen's: a 64 x 48 image covers as much of a
// printer's page as of the screen, whatever the printer's resolution.
TEST(PictImagePixels, AreScreenPixelsOnEveryDevice) {
    struct Case {
        const char* what;
        short quality;   // 0: the screen's memory DC
        SIZE expected;
    };
    const Case cases[] = {
        {"a memory DC like the screen", 0, SIZE{64, 48}},
        {"a 300 dpi printer", 300, SIZE{200, 150}},
        {"a 600 dpi printer", 600, SIZE{400, 300}},
    };
    // The expected sizes follow from the ratio of the resolutions: 64 x 300 / 96 = 200 and 48 x
    // 300 / 96 = 150, and twice that at 600 dpi. The memory DC has the screen's own resolution and
    // changes nothing.
    for (const Case& c : cases) {
        HDC dc = nullptr;
        if (c.quality) {
            DEVMODEA mode{};
            mode.dmSize = sizeof mode;
            // A DEVMODE member counts only when its bit is set in dmFields; without it the
            // resolution asked for on the next line would be ignored.
            mode.dmFields = DM_PRINTQUALITY;
            mode.dmPrintQuality = c.quality;
            // An information context is enough here, since the device is only asked for its
            // measurements and no page is printed.
            dc = CreateICA("WINSPOOL", platform::kPdfPrinterName, nullptr, &mode);
        } else {
            HDC screen = GetDC(nullptr);
            dc = CreateCompatibleDC(screen);
            ReleaseDC(nullptr, screen);
        }
        ASSERT_NE(dc, nullptr) << c.what;
        const SIZE got = PictImagePixelsOn(dc, SIZE{64, 48});
        EXPECT_EQ(got.cx, c.expected.cx) << c.what;
        EXPECT_EQ(got.cy, c.expected.cy) << c.what;
        DeleteDC(dc);
    }
}

std::vector<UINT> ClipboardFormats() {
    // The list is empty both when the clipboard holds nothing and when it could not be opened. The
    // loop passes each format back to get the next one and stops at 0; the formats come in the
    // order in which they were offered, so compare them sorted when that order is not the point.
    std::vector<UINT> formats;
    if (!OpenClipboard(nullptr)) return formats;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
    CloseClipboard();
    return formats;
}

TEST_F(PictPlus, CopyPutsABitmapAndForMetafilesAlsoTheMetafileAndCutEmptiesTheField) {
    ObjSlot* s = Make(kPictureField);
    Values()[kPictureField] = BitmapValue();
    ASSERT_EQ(ObjSend(s, OM_EDITCMD, WM_COPY, 0), 1);
    EXPECT_EQ(ClipboardFormats(), std::vector<UINT>{CF_BITMAP});
    EXPECT_EQ(stores, 0);

    Values()[kPictureField] = MetafileValue(RGB(255, 0, 0), 0, 0, 100, 100);
    // Cutting is a copy followed by a store of nothing: the clipboard gets both formats, the field
    // loses its value, and the count goes from 0 to 1.
    ObjSend(s, OM_EDITCMD, WM_CUT, 0);
    std::vector<UINT> formats = ClipboardFormats();
    std::sort(formats.begin(), formats.end());
    EXPECT_EQ(formats, (std::vector<UINT>{CF_BITMAP, CF_METAFILEPICT}));
    EXPECT_EQ(Values().count(kPictureField), 0u) << "cut stores an empty value";
    EXPECT_EQ(stores, 1);

    // Clear empties the field and leaves the clipboard alone; an empty field
    // stores nothing.
    Values()[kPictureField] = BitmapValue();
    ObjSend(s, OM_EDITCMD, WM_CLEAR, 0);
    EXPECT_EQ(Values().count(kPictureField), 0u);
    // Still the two formats from the cut. Clear neither empties the clipboard nor adds the bitmap
    // it removed.
    EXPECT_EQ(ClipboardFormats().size(), 2u);
    // The field is already empty at this point, so the count stays at 2: one store for the first
    // cut and one for the clear.
    ObjSend(s, OM_EDITCMD, WM_CUT, 0);
    EXPECT_EQ(stores, 2);
}

// Puts `format` on the clipboard with the data block.
void Offer(UINT format, HANDLE data) {
    // The clipboard is not emptied first, so a second offer adds a format to those already there;
    // tests use that to put two on it. Once set, the data belongs to the clipboard and the caller
    // must not free it.
    ASSERT_TRUE(OpenClipboard(nullptr));
    SetClipboardData(format, data);
    CloseClipboard();
}

TEST_F(PictPlus, PasteTakesTheBestFormatAndRefusesABlockTooSmallForItsRecord) {
    ObjSlot* s = Make(kPictureField);
    // The answer is not a yes or no but the format that a paste would take, and 0 when there is
    // none.
    EXPECT_EQ(ObjSend(s, OM_CMDENABLED, kCmdPictPasteFormat, 0), 0) << "nothing to paste";
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    Offer(CF_BITMAP, bitmap);
    EXPECT_EQ(ObjSend(s, OM_CMDENABLED, kCmdPictPasteFormat, 0), CF_BITMAP);
    ObjSend(s, OM_EDITCMD, WM_PASTE, 0);
    ASSERT_EQ(Values().count(kPictureField), 1u);
    EXPECT_EQ(Tag(Values()[kPictureField]), "BMP");

    // A metafile picture comes before the bitmap; one in a block of the
    // wrong size is refused whole.
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 4);
    Offer(CF_METAFILEPICT, small);
    // The choice goes by the formats on offer and not by their content: the metafile picture wins
    // although its block turns out to be useless when it is pasted.
    EXPECT_EQ(ObjSend(s, OM_CMDENABLED, kCmdPictPasteFormat, 0), CF_METAFILEPICT);
    // Removes the bitmap pasted before, so that finding no value afterwards shows that the refused
    // paste stored nothing.
    Values().erase(kPictureField);
    EXPECT_EQ(ObjSend(s, kPictPlusMsgPaste, CF_METAFILEPICT, 0), 0);
    EXPECT_EQ(Values().count(kPictureField), 0u);

    // Takes away both the bitmap and the short block. What is pasted next can then come only from
    // the well-formed metafile picture.
    platform::ResetClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    *static_cast<METAFILEPICT*>(GlobalLock(block)) = METAFILEPICT{MM_ANISOTROPIC, 1000, 1000,
                                                                  RectMetafile(RGB(0, 255, 0), 0, 0, 100, 100)};
    GlobalUnlock(block);
    Offer(CF_METAFILEPICT, block);
    ObjSend(s, OM_EDITCMD, WM_PASTE, 0);
    ASSERT_EQ(Values().count(kPictureField), 1u);
    EXPECT_EQ(Tag(Values()[kPictureField]), "WMF");
}

TEST_F(PictPlus, CommandAvailabilityInDesignAndBrowse) {
    ObjSlot* s = Make(kPictureField, kPictDrawingAllowed);
    // Differs from `s` only by flag 0x0800. In the table below this is what turns the answer to
    // command 855 from 1 to 0.
    ObjSlot* blocked = Make(kPictureField, kPictDrawingAllowed | 0x0800);
    const auto ctx = reinterpret_cast<LPARAM>(&view.recordState);
    struct Case {
        uint16_t mode;
        bool value;
        bool pad;
        ObjSlot* slot;
        UINT command;
        LPARAM context;
        intptr_t answer;
    } cases[] = {
        {kViewModeDesign, false, false, s, kCmdPictCopy, 0, 1},
        {kViewModeDesign, false, false, s, kCmdPictInsertFile, 0, 0},
        {kViewModeData, true, false, s, kCmdPictCopy, ctx, 1},
        {kViewModeData, false, false, s, kCmdPictCopy, ctx, 0},
        {kViewModeData, false, true, s, kCmdPictCut, ctx, 1},      // the pad is open
        {kViewModeData, true, false, s, kCmdPictClear, 0, 0},      // no edit context
        {kViewModeData, true, false, s, kCmdPictExport, ctx, 1},
        {kViewModeData, false, false, s, kCmdPictInsertFile, 0, 1},
        {kViewModeData, false, false, s, 4212, 0, 1},
        {kViewModeData, false, false, s, 855, ctx, 1},
        {kViewModeData, false, false, blocked, 855, ctx, 0},
        {kViewModeData, false, false, s, 5543, 0, 1},
    };
    // No real window. It stands for "a pad is open", which is what makes Cut available over an
    // empty field in the table.
    HWND pad = reinterpret_cast<HWND>(0x1);
    for (const Case& c : cases) {
        view.mode = c.mode;
        if (c.value) Values()[kPictureField] = BitmapValue();
        else Values().erase(kPictureField);
        // Mode, value and pad are all set anew for each row, so the rows do not depend on their
        // order.
        view.editWindow = c.pad ? pad : nullptr;
        EXPECT_EQ(ObjSend(c.slot, OM_CMDENABLED, c.command, c.context), c.answer)
            << "command " << c.command << " mode " << c.mode;
    }
    // The made-up handle must not stay behind as the view's edit window when the objects are
    // destroyed in TearDown.
    view.editWindow = nullptr;
}

// A click in browse mode finds the picture (and so puts it in edit, which
// the drawing pad and Insert File need) unless the picture was made inert;
// in design it is found either way.
TEST_F(PictPlus, AClickInBrowseHitsThePictureUnlessItIsInert) {
    ObjSlot* s = Make(kPictureField, kPictDrawingAllowed);
    const RECT frame = ShapeWindowRect(s);
    // The point travels as two 16-bit halves, x in the low one and y in the high one, in the
    // window's pixels. The middle of the frame is surely inside it; the other point lies 20 pixels
    // past the lower right corner.
    const LPARAM inside = MAKELONG((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    const LPARAM outside = MAKELONG(frame.right + 20, frame.bottom + 20);
    const struct Case {
        uint16_t mode;
        bool inert;
        LPARAM point;
        intptr_t hit;
    } cases[] = {
        {kViewModeData, false, inside, 1},
        {kViewModeData, false, outside, 0},
        {kViewModeData, true, inside, 0},
        {kViewModeDesign, true, inside, 1},
    };
    for (const Case& c : cases) {
        view.mode = c.mode;
        // Only the inert bit is changed; the object's other flags stay as they were when it was
        // created.
        s->flags32 = c.inert ? (s->flags32 | kObjInertFlag) : (s->flags32 & ~kObjInertFlag);
        EXPECT_EQ(ObjSend(s, OM_INTERSECTS, 0, c.point), c.hit) << "mode " << c.mode << " inert " << c.inert;
    }
}

TEST_F(PictPlus, AFileGoesIntoTheFieldAsItsBytesOrIsRefused) {
    ObjSlot* s = Make(kPictureField);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pictplus_files_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // An 8 x 4 bitmap file.
    std::vector<uint8_t> bmp(54 + 4 * 24, 0);
    // The 54 bytes are the 14-byte file header and the 40-byte info header. A row of 8 pixels at 3
    // bytes takes 24, already a multiple of four, so no padding is needed, and 4 rows make a file
    // of 150 bytes. The pixels stay zero.
    bmp[0] = 'B', bmp[1] = 'M';
    bytes::Put32(bmp.data() + 2, static_cast<uint32_t>(bmp.size()));
    bytes::Put32(bmp.data() + 10, 54);
    bytes::Put32(bmp.data() + 14, 40);
    bytes::Put32(bmp.data() + 18, 8);
    bytes::Put32(bmp.data() + 22, 4);
    bytes::Put16(bmp.data() + 26, 1);
    bytes::Put16(bmp.data() + 28, 24);
    const std::string picture = (folder / "p.bmp").string(), unknown = (folder / "p.xyz").string();
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
    std::ofstream(unknown, std::ios::binary) << "not a picture";
    // The request is used twice. strncpy fills the rest of the range it is given with NULs, so
    // nothing of the first path is left behind the second, whichever is longer.
    browse::FieldFileRequest request;
    std::strncpy(request.path, unknown.c_str(), MAX_PATH - 1);
    // A file that cannot be read as a picture is refused before anything is stored: the answer is
    // 0 and the count stays at 0. The flag for embedding is not given, so the file is not made
    // into an object either.
    EXPECT_EQ(ObjSend(s, kPictPlusMsgPutFile, browse::kPutFileGiven, reinterpret_cast<LPARAM>(&request)), 0);
    EXPECT_EQ(stores, 0);
    std::strncpy(request.path, picture.c_str(), MAX_PATH - 1);
    EXPECT_EQ(ObjSend(s, kPictPlusMsgPutFile, browse::kPutFileGiven, reinterpret_cast<LPARAM>(&request)), 1);
    ASSERT_EQ(Values().count(kPictureField), 1u);
    const std::vector<uint8_t>& value = Values()[kPictureField];
    EXPECT_EQ(strcasecmp(Tag(value).c_str(), "BMP"), 0) << Tag(value);
    // The value is a header of 23 bytes followed by the file as it is, 173 bytes for this one.
    ASSERT_EQ(value.size(), 23 + bmp.size());
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), value.begin() + 23)) << "the file's bytes as they stand";
    std::filesystem::remove_all(folder);
}

// Field objects take their styles from the language bundle.
class PictPlusConvert : public PictPlus {
protected:
    // The bundle has to be there before a test converts an object, and it goes away after the base
    // class has destroyed the objects in TearDown. That order keeps the resources loaded for as
    // long as a field object may use them.
    void SetUp() override {
        PictPlus::SetUp();
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    void TearDown() override {
        PictPlus::TearDown();
        FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
    }
};

TEST_F(PictPlusConvert, FieldObjectsTurnIntoPicturePlusObjectsAndBack) {
    ObjSlot* s = Make(kPictureField, 0, LRect{100, 200, 30100, 20200});
    s->style.fillColour = RGB(1, 2, 3);
    // The conversion happens in place: `s` stays the same slot, only its type and procedure
    // change. Field, frame and fill colour are therefore checked through the same pointer, and
    // made_ still owns the object.
    ASSERT_EQ(ObjSend(s, OM_CONVERT, kObjField), 1);
    EXPECT_EQ(ObjSend(s, OM_GETTYPE), kObjField);
    uint32_t field = 0;
    ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field));
    EXPECT_EQ(field, kPictureField);
    EXPECT_EQ(s->rect.left, 100);
    EXPECT_EQ(s->rect.bottom, 20200);
    EXPECT_EQ(s->style.fillColour, RGB(1, 2, 3));
    EXPECT_EQ(ObjSend(s, OM_CONVERT, kObjField), 0) << "already a field object";

    ASSERT_EQ(ObjSend(s, OM_CONVERT, kObjPictPlus), 1);
    EXPECT_EQ(ObjSend(s, OM_GETTYPE), kObjPictPlus);
    EXPECT_EQ(PictPlusField(s), kPictureField);
    EXPECT_EQ(s->rect.right, 30100);
    // A rectangle is no target for this object, and a refused conversion leaves it what it was.
    // The same holds below, when the procedure for field objects has been withdrawn.
    EXPECT_EQ(ObjSend(s, OM_CONVERT, kObjRect), 0);
    ObjRegisterProc(kObjField, nullptr);
    EXPECT_EQ(ObjSend(s, OM_CONVERT, kObjField), 0) << "no field objects to turn into";
    EXPECT_EQ(ObjSend(s, OM_GETTYPE), kObjPictPlus);
    // Registers the field objects again, since the line further up took them out of a table that
    // the whole process shares.
    InstallFieldObjects();
}

// ---- Drawing on the picture ----------------------------------------------------------------------

std::vector<int>& Events() {
    static std::vector<int> events;
    return events;
}
int spaces = 0;

// Keeps the event number and drops the object and the position. The tests count events and compare
// their order, nothing more.
void RecordEvent(uint16_t, int event, int, int, int) { Events().push_back(event); }

std::string keys;   // the other characters the view was given

// Spaces are counted apart from other characters because the pad makes them out of mouse presses,
// while `keys` collects what was typed on the pad and handed on. Every message still goes to
// DefWindowProcA.
LRESULT CALLBACK ViewProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CHAR && wp == ' ') ++spaces;
    else if (m == WM_CHAR) keys += static_cast<char>(wp);
    return DefWindowProcA(w, m, wp, lp);
}

void Pump() {
    // Runs until the thread's queue is empty, including messages that are posted while others are
    // handled. There is no TranslateMessage, so key presses would not become characters here; the
    // tests send WM_CHAR themselves.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

uint32_t Magic(const std::vector<uint8_t>& value) {
    // 0 stands for an unreadable value, so that comparing it with one of the kinds fails instead
    // of reading a header that was never filled in.
    PictHeader h;
    return PictReadHeader(value.data(), value.size(), &h) ? h.magic : 0;
}

// The base of a value: its first picture with the plain magic.
std::vector<uint8_t> BaseBytes(const std::vector<uint8_t>& value) {
    // The length in the first header covers the base alone, and the overlay follows it. The magic
    // at offset 6 tells plain from composite and changes when an overlay is added, so it is set
    // back to plain; after that the base can be compared byte for byte with the value that was
    // there before drawing.
    PictHeader h;
    if (!PictReadHeader(value.data(), value.size(), &h)) return {};
    std::vector<uint8_t> base(value.begin(), value.begin() + h.totalLength);
    bytes::Put32(base.data() + 6, kPictPlain);
    return base;
}

// Adds a view window and the drawing pad's window class. A test opens the pad with Begin, draws
// with Stroke and closes it with End; what was drawn reaches Values() only at End. The pad's
// events and the characters it passes on are collected in the globals above.
class PictPlusDrawing : public PictPlus {
protected:
    void SetUp() override {
        PictPlus::SetUp();
        ASSERT_TRUE(RegisterDrawingPadClass());
        WNDCLASSA wc{};
        wc.lpfnWndProc = ViewProc;
        wc.lpszClassName = "PictPlusTestView";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "PictPlusTestView", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 400, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        app::CurrentView().window = window_;
        // This before_ holds the earlier event sink and hides the base class's member of the same
        // name, which keeps the earlier field access. Each class restores its own.
        before_ = InstallDrawingPadEventSink(RecordEvent);
        Events().clear();
        spaces = 0;
        // 1600 units are less than seven pixels at 240 units a pixel, so strokes such as (2, 2) to
        // (40, 30) run past this pad. The tests on s_ check states, events and stored bytes; those
        // that check pixels make a larger object of their own.
        s_ = Make(kPictureField, kPictDrawingAllowed, LRect{0, 0, 1600, 1600});
    }
    void TearDown() override {
        InstallDrawingPadEventSink(before_);
        // The objects are destroyed here, ahead of the window, because one of them may still have
        // a pad lying on it. Clearing the list keeps PictPlus::TearDown from doing it again.
        for (ObjSlot* s : made_) ObjSend(s, OM_DESTROY), delete s;
        made_.clear();
        DestroyWindow(window_);
        PictPlus::TearDown();
    }
    HWND Begin() {
        // 0x01 starts editing. The pad is not returned by the message; the object leaves its
        // handle in view.editWindow.
        EXPECT_EQ(ObjSend(s_, OM_EDIT, 0x01, reinterpret_cast<LPARAM>(&view)), 1);
        HWND pad = view.editWindow;
        EXPECT_NE(pad, nullptr);
        return pad;
    }
    void Stroke(HWND pad, POINT from, POINT to) {
        // Positions are in the pad's own pixels. The move to the halfway point makes each stroke
        // two lines long, which matters where recorded pens are counted. The messages are sent and
        // not posted, so the stroke is complete on return.
        SendMessageA(pad, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        SendMessageA(pad, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
        SendMessageA(pad, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        SendMessageA(pad, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    }
    // 0x04 ends editing, stores the drawing if it changed and closes the pad. Pass 0x1000 as
    // `extra` to close it without storing.
    intptr_t End(WPARAM extra = 0) { return ObjSend(s_, OM_EDIT, 0x04 | extra, reinterpret_cast<LPARAM>(&view)); }
    HWND window_ = nullptr;
    DrawingPadEventSink before_ = nullptr;
    ObjSlot* s_ = nullptr;
};

// The pad covers the object's frame in the view's pixels (the frame is
// measured in twips of the client area: 15 to a pixel at 96 dpi).
TEST_F(PictPlusDrawing, ThePadLiesOverTheFrameInTheViewsPixels) {
    HDC dc = GetDC(window_);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(window_, dc);
    ASSERT_EQ(dpi, 96);
    // With 16 units a twip and 15 twips a pixel, 300, 600, 1740 and 1320 twips become the pixels
    // 20, 40, 116 and 88 expected below.
    ObjSlot* s = Make(kPictureField, kPictDrawingAllowed, LRect{300 * 16, 600 * 16, 1740 * 16, 1320 * 16});
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x01, reinterpret_cast<LPARAM>(&view)), 1);
    ASSERT_NE(view.editWindow, nullptr);
    RECT r{};
    GetWindowRect(view.editWindow, &r);
    // GetWindowRect answers in screen coordinates. The rectangle is passed as its two corner
    // points and turned into coordinates of the view's client area.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}), std::vector<LONG>({20, 40, 116, 88}));
    ObjSend(s, OM_EDIT, 0x04 | 0x1000, reinterpret_cast<LPARAM>(&view));
}

TEST_F(PictPlusDrawing, ThePadRaisesItsEventsAndTurnsTwoQuickPressesIntoOneSpace) {
    HWND pad = Begin();
    char cls[16] = {};
    GetClassNameA(pad, cls, sizeof cls);
    EXPECT_STREQ(cls, kDrawingPadClass);
    EXPECT_EQ(GetParent(pad), window_);
    EXPECT_EQ(GetWindowLongPtrA(pad, kPadState), kPadWaitingFirstClick);

    SendMessageA(pad, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(Events(), std::vector<int>{kPadEventMouseMove}) << "a move without a button";
    EXPECT_FALSE(GetWindowLongPtrA(pad, kPadState) & kPadDrawn);

    // Presses posted as the user makes them: the second within the
    // double-click time posts one space; the third none.
    const int spacesAfter[3] = {0, 1, 1};
    // The presses follow each other without a wait, so the second falls within the double-click
    // time. The third does not form a new pair with the second, and the count stays at 1. The
    // press that answers the pad's wait for its first click raises no mouse-down event, which
    // leaves two such events for three presses but three mouse-up events.
    for (int press = 0; press < 3; ++press) {
        PostMessageA(pad, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageA(pad, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        Pump();
        EXPECT_EQ(spaces, spacesAfter[press]) << "after press " << press + 1;
    }
    EXPECT_EQ(std::count(Events().begin(), Events().end(), kPadEventMouseDown), 2) << "after the first click";
    EXPECT_EQ(std::count(Events().begin(), Events().end(), kPadEventMouseUp), 3);

    // A double-click message gives the view its space and begins no stroke.
    SendMessageA(pad, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(spaces, 2);
    EXPECT_FALSE(GetWindowLongPtrA(pad, kPadState) & kPadStroke);
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(view.editWindow, nullptr);
    EXPECT_FALSE(IsWindow(pad));
    EXPECT_EQ(stores, 0) << "nothing drawn, nothing stored";
}

// Tab, Enter and Esc pressed on the pad go on to the view it lies on
// (here marked as a document's view window); other characters stay.
TEST_F(PictPlusDrawing, ThePadHandsTabEnterAndEscapeToTheView) {
    HWND pad = Begin();
    // `keys` is a global and may hold characters from an earlier test.
    keys.clear();
    for (const char c : {'\t', 'a', '\r', '\x1b'}) SendMessageA(pad, WM_CHAR, static_cast<WPARAM>(c), 0);
    Pump();
    EXPECT_EQ(keys, "") << "a window that is no view takes none";
    // The property is what tells a view from any other window. Its value is not a real instance;
    // the first loop shows that without the property nothing is handed on.
    SetPropA(window_, kInstanceProp, reinterpret_cast<HANDLE>(1));
    for (const char c : {'\t', 'a', '\r', '\x1b'}) SendMessageA(pad, WM_CHAR, static_cast<WPARAM>(c), 0);
    Pump();
    EXPECT_EQ(keys, "\t\r\x1b");
    RemovePropA(window_, kInstanceProp);
    EXPECT_EQ(End(), 0);
}

TEST_F(PictPlusDrawing, DrawingOnAnEmptyFieldStoresADrawingAlone) {
    HWND pad = Begin();
    Stroke(pad, POINT{2, 2}, POINT{40, 30});
    // kPadDrawn is the state by which the pad knows that it holds a drawing. With no picture below
    // it, End stores the drawing as a value of its own and not as a composite.
    EXPECT_TRUE(GetWindowLongPtrA(pad, kPadState) & kPadDrawn);
    EXPECT_EQ(End(), 0);
    ASSERT_EQ(Values().count(kPictureField), 1u);
    EXPECT_EQ(Magic(Values()[kPictureField]), kPictDrawing);
    EXPECT_EQ(Tag(Values()[kPictureField]), "WMF");
    EXPECT_EQ(view.editWindow, nullptr);
}

TEST_F(PictPlusDrawing, DrawingOverAMetafileKeepsTheBaseAndRemakesOnlyTheOverlay) {
    const std::vector<uint8_t> base = MetafileValue(RGB(255, 0, 0), 0, 0, 100, 100);
    Values()[kPictureField] = base;
    Stroke(Begin(), POINT{2, 2}, POINT{40, 30});
    ASSERT_EQ(End(), 0);
    // A copy, because the second End replaces the value in the map.
    const std::vector<uint8_t> first = Values()[kPictureField];
    EXPECT_EQ(Magic(first), kPictComposite);
    EXPECT_EQ(BaseBytes(first), base);

    HWND pad = Begin();
    // Opened over a value that already has an overlay, the pad starts with that drawing in it. New
    // strokes are added to it, and the next End writes base and whole overlay again.
    EXPECT_EQ(GetWindowLongPtrA(pad, kPadState), kPadWaitingFirstClick | kPadDrawn) << "the overlay goes on";
    Stroke(pad, POINT{50, 50}, POINT{10, 60});
    ASSERT_EQ(End(), 0);
    const std::vector<uint8_t> second = Values()[kPictureField];
    EXPECT_EQ(Magic(second), kPictComposite);
    EXPECT_EQ(BaseBytes(second), base) << "the base is never drawn into";
    EXPECT_GT(second.size(), first.size()) << "the overlay holds both strokes";
}

// What was drawn on the pad shows where it was drawn once stored: a stroke
// across the lower right of an inch-square object lands there when the
// stored value is painted again, also after the view was repainted while
// the pad was open (the pad's pixels are the view's).
TEST_F(PictPlusDrawing, AStoredStrokeIsPaintedWhereItWasDrawn) {
    constexpr int32_t kPixel = 15 * 16;   // layout units of a pixel at 96 dpi
    // The rectangle fills the upper left quarter, pixels 0 to 47 of the object's 96. The stroke is
    // drawn in the lower right, where the base leaves the background white.
    const std::vector<uint8_t> base = MetafileValue(RGB(255, 0, 0), 0, 0, 50, 50);
    // At 0 the view's pixels and the pad's are the same numbers. The second round shifts the
    // object by 20 pixels, so that mixing up the two would show; 20 + 96 still fits the target's
    // 120.
    for (const int at : {0, 20}) {
        ObjSlot* s = Make(kPictureField, kPictDrawingAllowed, LRect{at * kPixel, at * kPixel, (at + 96) * kPixel, (at + 96) * kPixel});
        for (const bool onBase : {false, true}) {
            SCOPED_TRACE(std::string(onBase ? "over a picture" : "on an empty field") + " at " + std::to_string(at));
            Values().clear();
            if (onBase) Values()[kPictureField] = base;
            ASSERT_EQ(ObjSend(s, OM_EDIT, 0x01, reinterpret_cast<LPARAM>(&view)), 1);
            HWND pad = view.editWindow;
            ASSERT_NE(pad, nullptr);
            {
                // The view repaints while the pad is open: the pad's
                // recording is shown and goes on.
                PaintTarget shown;
                ObjSend(s, OM_PAINT, 0x10 | 0x40, 0);
            }
            // Three rows next to each other, of which the middle one is checked. A shift of one
            // pixel by rounding between layout units and pixels then still finds a black pixel in
            // row 61.
            for (int y = 60; y <= 62; ++y) Stroke(pad, POINT{55, y}, POINT{90, y});
            ASSERT_EQ(ObjSend(s, OM_EDIT, 0x04, reinterpret_cast<LPARAM>(&view)), 0);
            PaintTarget target;
            ObjSend(s, OM_PAINT, 0x10 | 0x40, 0);
            int dark = 0;
            // 35 pixels are looked at and 30 are enough, which leaves room for rounding at the two
            // ends of the stroke.
            for (int x = 55; x < 90; ++x) dark += target.At(at + x, at + 61) == RGB(0, 0, 0);
            EXPECT_GE(dark, 30) << "the stroke's row";
            EXPECT_EQ(target.At(at + 10, at + 10), onBase ? RGB(255, 0, 0) : RGB(255, 255, 255));
            EXPECT_EQ(target.At(at + 70, at + 30), RGB(255, 255, 255)) << "nothing off the stroke";
        }
    }
}

int CALLBACK CountPens(HDC, HANDLETABLE*, METARECORD* record, int, LPARAM data) {
    // Counts the records that create a pen and answers 1 each time, since 0 would stop the
    // enumeration.
    if (record->rdFunction == META_CREATEPENINDIRECT) ++*reinterpret_cast<int*>(data);
    return 1;
}

// How many pens the drawing of a value creates.
int PensOf(const std::vector<uint8_t>& value) {
    // The metafile does not depend on the block, which is freed before the records are counted. -1
    // means that the value has no drawing to read, as opposed to a drawing without a pen.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, value.size());
    std::memcpy(GlobalLock(h), value.data(), value.size());
    GlobalUnlock(h);
    METAFILEPICT picture{};
    HMETAFILE mf = PictToMetafile(h, &picture, true);
    GlobalFree(h);
    int pens = 0;
    if (mf) EnumMetaFile(nullptr, mf, CountPens, reinterpret_cast<LPARAM>(&pens));
    if (mf) DeleteMetaFile(mf);
    return mf ? pens : -1;
}

// A pen goes into the recording when its colour changes, not with every
// line: strokes of one colour record one pen however many lines they
// hold; a repaint while drawing (the recording goes on in a new one)
// records it again.
TEST_F(PictPlusDrawing, ThePenIsRecordedOnlyWhenItChanges) {
    HWND pad = Begin();
    // Five strokes, at y = 2, 4, 6, 8 and 10, each of several lines, and all in the layout's one
    // line colour: a single pen record is expected.
    for (int y = 2; y < 12; y += 2) Stroke(pad, POINT{2, y}, POINT{40, y + 1});
    ASSERT_EQ(End(), 0);
    EXPECT_EQ(PensOf(Values()[kPictureField]), 1);

    Values().clear();
    pad = Begin();
    Stroke(pad, POINT{2, 2}, POINT{40, 3});
    // The pad takes the line colour from the layout while it is open. Black gives the first pen
    // and red the second, which the stroke at y = 9 uses again.
    layout.defaultStyle.lineColour = RGB(255, 0, 0);
    Stroke(pad, POINT{2, 6}, POINT{40, 7});
    Stroke(pad, POINT{2, 9}, POINT{40, 9});
    // Copying closes the current recording and goes on in a new one, which has no pen yet, so the
    // last stroke records red once more and makes it three. The copy belongs to the caller.
    HMETAFILE shown = DrawingPadCopyRecording(pad);
    DeleteMetaFile(shown);
    Stroke(pad, POINT{2, 12}, POINT{40, 12});
    ASSERT_EQ(End(), 0);
    EXPECT_EQ(PensOf(Values()[kPictureField]), 3) << "black, red, and red again after the copy";
}

TEST_F(PictPlusDrawing, UndoDropsTheStrokesSinceEditingBeganAndClearWorksOnce) {
    const std::vector<uint8_t> base = MetafileValue(RGB(255, 0, 0), 0, 0, 100, 100);
    Values()[kPictureField] = base;
    Stroke(Begin(), POINT{2, 2}, POINT{40, 30});
    ASSERT_EQ(End(), 0);
    const std::vector<uint8_t> drawn = Values()[kPictureField];
    // Taken after the first drawing was stored, so that the comparison below covers the undone
    // session alone.
    const int storesBefore = stores;

    HWND pad = Begin();
    Stroke(pad, POINT{50, 50}, POINT{10, 60});
    // Undo goes back to the drawing as it was when this session began, not to an empty pad:
    // kPadChanged goes off, while kPadDrawn stays on for the earlier stroke. Without kPadChanged,
    // End has nothing to store.
    EXPECT_EQ(ObjSend(s_, OM_EDITCMD, WM_UNDO, 0), 1);
    EXPECT_EQ(view.editWindow, pad) << "the pad stays open";
    EXPECT_EQ(GetWindowLongPtrA(pad, kPadState) & (kPadChanged | kPadDrawn), kPadDrawn);
    EXPECT_EQ(End(), 0);
    EXPECT_EQ(stores, storesBefore) << "nothing new to store";
    EXPECT_EQ(Values()[kPictureField], drawn);

    // Clear right after opening over a drawing clears it; a second clear
    // has nothing left and answers 1 all the same.
    pad = Begin();
    EXPECT_EQ(SendMessageA(pad, WM_CLEAR, 0, 0), 1);
    EXPECT_EQ(GetWindowLongPtrA(pad, kPadState) & kPadDrawn, 0);
    EXPECT_EQ(SendMessageA(pad, WM_CLEAR, 0, 0), 1);
    // Ending without storing drops the cleared drawing.
    EXPECT_EQ(End(0x1000), 0);
    EXPECT_EQ(Values()[kPictureField], drawn);
}

// Clearing blanks the pad at once through its own DC: white inside a black
// line over its client area, while the view around it is left as it is.
TEST_F(PictPlusDrawing, ClearingBlanksThePadAtOnce) {
    ObjSlot* s = Make(kPictureField, kPictDrawingAllowed, LRect{300 * 16, 600 * 16, 1740 * 16, 1320 * 16});
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x01, reinterpret_cast<LPARAM>(&view)), 1);
    HWND pad = view.editWindow;
    Stroke(pad, POINT{10, 10}, POINT{60, 30});
    // The view was created without WS_CLIPCHILDREN, so its DC also reaches the area under the pad.
    // Everything becomes black first; white pixels found later must come from the clear, and black
    // ones outside show that it stayed within the pad.
    HDC dc = GetDC(window_);
    RECT all{0, 0, 200, 200};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window_, dc);
    ASSERT_EQ(SendMessageA(pad, WM_CLEAR, 0, 0), 1);
    dc = GetDC(window_);
    // The pad lies over (20, 40)-(116, 88) of the view.
    EXPECT_EQ(GetPixel(dc, 60, 60), RGB(255, 255, 255)) << "inside";
    // The frame's right and bottom edges are exclusive: its last pixels are 115 and 87 and carry
    // the line, which makes (114, 86) the innermost corner of the white area.
    EXPECT_EQ(GetPixel(dc, 114, 86), RGB(255, 255, 255)) << "inside";
    EXPECT_EQ(GetPixel(dc, 20, 60), RGB(0, 0, 0)) << "its line";
    EXPECT_EQ(GetPixel(dc, 115, 60), RGB(0, 0, 0)) << "its line";
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0)) << "the view outside";
    ReleaseDC(window_, dc);
    EXPECT_EQ(ObjSend(s, OM_EDIT, 0x04 | 0x1000, reinterpret_cast<LPARAM>(&view)), 0);
}

// ---- The rich-text renderer binding -----------------------------------------------------------------

std::string LibFolder() {
    // Goes from the running program to the folder two levels up and from there to the lib folder
    // beside it: for /b/app/tests/prog the answer is /b/app/../lib/, which is /b/lib/. It reads
    // /proc and so works on Linux only.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/../lib/";
}

TEST_F(PictPlus, TheRendererLibraryIsLookedForOnceAndAMissingOneKeepsTheBuiltInEntries) {
    // The path has to be set before the reset, because the library is looked for at the first
    // message after it. A path to a file that is not there makes that search fail.
    RichTextRendererUsePath(LibFolder() + "libvlmrtext_missing.so");
    RichTextRendererReset();
    const RichTextEntryTable builtIn = RichTextHooks();
    ASSERT_NE(builtIn.draw, nullptr);
    // Taken before the first message. Two messages follow and the count may go up by one only, so
    // a failed search is remembered and not repeated with each paint.
    const int loads = RichTextLibraryLoads();
    ObjSlot* s = Make(kPictureField);
    ObjSend(s, OM_GETTYPE);
    ObjSend(s, OM_PAINT, 0, 0);
    EXPECT_EQ(RichTextLibraryLoads(), loads + 1) << "tried on the first message only";
    EXPECT_FALSE(RichTextLibraryBound());
    EXPECT_EQ(RichTextHooks().draw, builtIn.draw);
    EXPECT_EQ(RichTextHooks().postProcess, builtIn.postProcess);
    for (void* entry : RichTextHostServices().entries) EXPECT_NE(entry, nullptr) << "every host service is there";

    // The library itself takes the entries over.
    RichTextRendererUsePath(LibFolder() + "libvlmrtext.so");
    RichTextRendererReset();
    ObjSend(s, OM_GETTYPE);
    ASSERT_TRUE(RichTextLibraryBound());
    // Loading a library that is already in the process only adds a reference to the same module,
    // so the address looked up here can be compared with the one that was bound. FreeLibrary gives
    // back just this reference.
    HMODULE library = LoadLibraryA((LibFolder() + "libvlmrtext.so").c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(RichTextHooks().draw), reinterpret_cast<void*>(GetProcAddress(library, "DrawRTTX")));
    FreeLibrary(library);
    RichTextRendererUsePath("");
    RichTextRendererReset();
}


// ---- Export: the picture save dialog played by a fake ------------------------------------------

struct SaveDialog {
    // A test sets choose, path and filterIndex as the user's part; the fake fills calls, filter
    // and preselected with what it was shown. Assign a new SaveDialog to start over, as the
    // fixtures do.
    int calls = 0;
    bool choose = true;
    std::string path;            // what the user types
    DWORD filterIndex = 1;       // the type the user picks (1-based)
    std::vector<std::string> filter;
    DWORD preselected = 0;
};
SaveDialog& Saved() {
    static SaveDialog dialog;
    return dialog;
}
BOOL FakeSave(OPENFILENAMEA* ofn) {
    SaveDialog& d = Saved();
    ++d.calls;
    d.filter.clear();
    // The filter is a row of NUL-terminated strings closed by an empty one, a label and its
    // pattern for each type. Two types therefore give four entries.
    for (const char* p = ofn->lpstrFilter; p && *p; p += std::strlen(p) + 1) d.filter.push_back(p);
    // Noted before the fake writes its own choice into the same member a few lines below. Filter
    // and preselection are recorded for a cancelled dialog too, which is how the offered types are
    // checked without a file being written.
    d.preselected = ofn->nFilterIndex;
    if (!d.choose) return FALSE;
    std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", d.path.c_str());
    ofn->nFilterIndex = d.filterIndex;
    return TRUE;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    // A file that is missing or cannot be opened gives an empty vector, so check the size before
    // reading at fixed offsets.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A metafile with a drawing over it, as drawing on it leaves it.
std::vector<uint8_t> CompositeValue() {
    // Blue in the upper left quarter and red in the lower right. The two do not overlap, so both
    // can be found again, as shapes or as pixels.
    const std::vector<uint8_t> base = MetafileValue(RGB(0, 0, 255), 0, 0, 50, 50);
    const std::vector<uint8_t> drawing = MetafileValue(RGB(255, 0, 0), 50, 50, 100, 100, true);
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, base.size()), d = GlobalAlloc(GMEM_MOVEABLE, drawing.size());
    std::memcpy(GlobalLock(b), base.data(), base.size());
    std::memcpy(GlobalLock(d), drawing.data(), drawing.size());
    GlobalUnlock(b);
    GlobalUnlock(d);
    uint32_t size = 0;
    HGLOBAL both = PictAppendOverlay(b, d, &size);
    std::vector<uint8_t> out = Bytes(both);
    // The result is compared with the base before it is freed, so that a block handed back as it
    // came is not released twice.
    if (both != b) GlobalFree(both);
    GlobalFree(b);
    GlobalFree(d);
    return out;
}

std::vector<uint8_t> TaggedBytes(const char* tag, const std::string& bytes) {
    // Gives the bytes any kind tag without checking that they fit it. Export can then be tested
    // with bytes that are no real picture.
    HGLOBAL v = PictFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), tag);
    std::vector<uint8_t> out = Bytes(v);
    GlobalFree(v);
    return out;
}

class PictPlusExport : public PictPlusConvert {
protected:
    void SetUp() override {
        // The bundle comes from PictPlusConvert and is needed here for the names of the file
        // types. The whole set of dialogs is saved and put back, although only the save dialog is
        // replaced.
        PictPlusConvert::SetUp();
        saved_ = DlgCommonDialogs();
        DlgCommonDialogs().getSaveFileName = &FakeSave;
        Saved() = SaveDialog{};
        folder_ = std::filesystem::temp_directory_path() / ("pictplus_export_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        DlgCommonDialogs() = saved_;
        std::filesystem::remove_all(folder_);
        PictPlusConvert::TearDown();
    }
    // Exports the field's value as the user picks `type` under `name`.
    intptr_t Export(ObjSlot* s, DWORD type, const std::string& name) {
        // The name may come without an extension; the tests then expect the one of the chosen type
        // on the file. The answer is 1 when a file was written and 0 when not.
        Saved().path = (folder_ / name).string();
        Saved().filterIndex = type;
        return ObjSend(s, kPictPlusMsgExport, 16, reinterpret_cast<LPARAM>(&view.recordState));
    }
    std::string At(const std::string& name) const { return (folder_ / name).string(); }
    CommonDialogBinding saved_;
    std::filesystem::path folder_;
};

TEST_F(PictPlusExport, TheBitmapTypeAndTheValuesOwnKindAreOffered) {
    const struct Case {
        const char* what;
        std::vector<uint8_t> value;
        std::vector<std::string> filter;
        DWORD preselected;
    } cases[] = {
        {"metafile", MetafileValue(RGB(0, 0, 255), 0, 0, 50, 50),
         {"Windows bitmap (*.bmp)", "*.bmp", "Windows metafile (*.wmf)", "*.wmf"}, 2},
        {"bitmap", BitmapValue(), {"Windows bitmap (*.bmp)", "*.bmp"}, 1},
        {"jpeg tagged in lower case", TaggedBytes("jpg", "\xFF\xD8 not decoded"),
         {"Windows bitmap (*.bmp)", "*.bmp", "JPEG picture (*.jpg)", "*.jpg;*.jpeg"}, 2},
        {"kind no type names", TaggedBytes("XYZ", "bytes"), {"Windows bitmap (*.bmp)", "*.bmp", "XYZ (*.xyz)", "*.xyz"}, 2},
    };
    ObjSlot* s = Make(kPictureField);
    // With the dialog cancelled each time, the rows look at the offered types alone and can share
    // one object.
    Saved().choose = false;
    for (const Case& c : cases) {
        // The bitmap type comes first in every list. A value of another kind adds its own as the
        // second and has it preselected, while a bitmap has just the one. The kind is matched
        // without case, "jpg" being offered as JPEG, and an unknown tag is offered under its own
        // name with a pattern made from it.
        Values()[kPictureField] = c.value;
        Saved().calls = 0;
        EXPECT_EQ(ObjSend(s, kPictPlusMsgExport, 16, reinterpret_cast<LPARAM>(&view.recordState)), 0) << c.what;
        ASSERT_EQ(Saved().calls, 1) << c.what;
        EXPECT_EQ(Saved().filter, c.filter) << c.what;
        EXPECT_EQ(Saved().preselected, c.preselected) << c.what << ": the value's own kind comes first";
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_)) << "a cancelled dialog writes nothing";

    // Nothing to export: an empty field, an OLE item. The dialog is not
    // shown for either.
    Saved().calls = 0;
    Values().erase(kPictureField);
    EXPECT_EQ(ObjSend(s, kPictPlusMsgExport, 16, 0), 0);
    Values()[kPictureField] = TaggedBytes("OLE", "storage bytes");
    EXPECT_EQ(ObjSend(s, kPictPlusMsgExport, 16, 0), 0);
    EXPECT_EQ(Saved().calls, 0);
    EXPECT_TRUE(PictExportTypes(nullptr, app::App().resources).empty());
}

TEST_F(PictPlusExport, TheValueIsWrittenInItsOwnKindOrAsABitmapUnderTheChosenName) {
    ObjSlot* s = Make(kPictureField, 0, LRect{0, 0, 1440 * 16, 720 * 16});
    const std::string jpeg = "\xFF\xD8\xFF\xE0 stands for a JPEG's bytes";
    Values()[kPictureField] = TaggedBytes("JPG", jpeg);
    ASSERT_EQ(Export(s, 2, "photo"), 1);
    const std::vector<uint8_t> written = FileBytes(At("photo.jpg"));
    EXPECT_EQ(std::string(written.begin(), written.end()), jpeg) << "the own kind is the value's bytes, named by its type";

    Values()[kPictureField] = CompositeValue();
    ASSERT_EQ(Export(s, 2, "drawn.wmf"), 1);
    const std::vector<uint8_t> wmf = FileBytes(At("drawn.wmf"));
    ASSERT_GT(wmf.size(), 22u + 18u);
    EXPECT_EQ(bytes::Get32(wmf.data()), 0x9AC6CDD7u) << "a placeable metafile";
    // The drawing is merged into one metafile: it holds both rectangles,
    // where the base alone holds one.
    int rectangles = 0;
    // The walk starts behind the 22-byte placeable header and the 18-byte metafile header. Each
    // record gives its length in 16-bit words and then its function number, which is compared with
    // that of a rectangle. No record is shorter than three words; stopping at a smaller length
    // also keeps a 0 from looping for ever.
    for (size_t at = 22 + 18; at + 6 <= wmf.size();) {
        const uint32_t words = bytes::Get32(wmf.data() + at);
        if (words < 3) break;
        if (bytes::Get16(wmf.data() + at + 4) == 0x041B) ++rectangles;
        at += 2 * static_cast<size_t>(words);
    }
    EXPECT_EQ(rectangles, 2);

    ASSERT_EQ(Export(s, 1, "drawn"), 1);
    const std::vector<uint8_t> bmp = FileBytes(At("drawn.bmp"));
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bytes::Get32(bmp.data() + 2), bmp.size()) << "the file header's size is the file's";
    EXPECT_EQ(stores, 0) << "export leaves the field alone";
}


TEST_F(PictPlusDrawing, ExportStoresTheOpenPadsDrawingFirstAndOpensThePadAgain) {
    // This fixture does not come from PictPlusConvert, so the test loads the bundle and swaps the
    // dialog itself and has to undo both at its end.
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    const CommonDialogBinding saved = DlgCommonDialogs();
    DlgCommonDialogs().getSaveFileName = &FakeSave;
    Saved() = SaveDialog{};
    const std::string file =
        (std::filesystem::temp_directory_path() / ("pictplus_pad_" + std::to_string(getpid()) + ".wmf")).string();
    Saved().path = file;
    Saved().filterIndex = 2;
    HWND pad = Begin();
    // Nothing has been stored at this point: the stroke exists in the open pad alone. Export must
    // end that editing first, or it would find an empty field.
    Stroke(pad, POINT{2, 2}, POINT{40, 30});
    EXPECT_EQ(ObjSend(s_, kPictPlusMsgExport, 16, reinterpret_cast<LPARAM>(&view.recordState)), 1);
    ASSERT_EQ(Values().count(kPictureField), 1u) << "the drawing is stored before it is exported";
    EXPECT_EQ(Magic(Values()[kPictureField]), kPictDrawing);
    // The file has 22 bytes in front of the metafile and the value has 23, so what remains of each
    // has the same length when both hold the same drawing.
    EXPECT_EQ(FileBytes(file).size() - 22, Values()[kPictureField].size() - 23) << "the file holds what was drawn";
    EXPECT_FALSE(IsWindow(pad));
    EXPECT_TRUE(view.editWindow && IsWindow(view.editWindow)) << "drawing goes on in a new pad";
    EXPECT_EQ(End(), 0);
    std::filesystem::remove(file);
    DlgCommonDialogs() = saved;
    FreeLibrary(app::App().resources);
    app::App().resources = nullptr;
}


// ---- OLE objects in the field -------------------------------------------------------------------

// An "OLE" value of a storage's bytes.
std::vector<uint8_t> OleValue(const std::vector<uint8_t>& storage) {
    // The length written into the header is that of the storage, without the header itself. The
    // result reads as a value with the tag "OLE".
    std::vector<uint8_t> value(memo_header::kSize);
    memo_header::Write(value.data(), static_cast<uint32_t>(storage.size()), kOleTag);
    value.insert(value.end(), storage.begin(), storage.end());
    return value;
}
std::vector<uint8_t> StorageOf(const std::vector<uint8_t>& value) {
    // A value no longer than its header has no storage and gives an empty vector.
    return value.size() > memo_header::kSize ? std::vector<uint8_t>(value.begin() + memo_header::kSize, value.end())
                                              : std::vector<uint8_t>{};
}

// The streams of a storage held in memory, by name.
std::map<std::string, std::vector<uint8_t>> Streams(const std::vector<uint8_t>& bytes) {
    std::map<std::string, std::vector<uint8_t>> out;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    ILockBytes* lock = nullptr;
    IStorage* storage = nullptr;
    // TRUE hands the block to the lock-bytes object, which frees it on its last release; freeing
    // it here as well would be wrong.
    CreateILockBytesOnHGlobal(block, TRUE, &lock);
    if (lock && StgOpenStorageOnILockBytes(lock, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage) == S_OK) {
        IEnumSTATSTG* entries = nullptr;
        storage->EnumElements(0, nullptr, 0, &entries);
        STATSTG stat{};
        // Entries that do not open as a stream, such as a storage inside this one, are left out.
        // The name is allocated for each entry and freed after its use as the key.
        while (entries && entries->Next(1, &stat, nullptr) == S_OK) {
            IStream* stream = nullptr;
            if (storage->OpenStream(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) == S_OK) {
                std::vector<uint8_t> data(static_cast<size_t>(stat.cbSize.QuadPart));
                ULONG got = 0;
                stream->Read(data.data(), static_cast<ULONG>(data.size()), &got);
                out[stat.pwcsName] = data;
                stream->Release();
            }
            CoTaskMemFree(stat.pwcsName);
        }
        if (entries) entries->Release();
        storage->Release();
    }
    if (lock) lock->Release();
    return out;
}

class PictPlusOle : public PictPlusDrawing {
protected:
    void SetUp() override {
        PictPlusDrawing::SetUp();
        // An array and not a pointer to the literal, because mkdtemp writes the name it found into
        // it.
        char folder[] = "/tmp/pictplus-ole-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        // Half an inch square, red.
        storage_ = ole_test::StorageWithPicture(folder_ + "/item.stg", RGB(255, 0, 0), 1270, 1270);
        // A storage that could not be built would otherwise show up later as a confusing failure
        // in painting or copying.
        ASSERT_FALSE(storage_.empty());
    }
    void TearDown() override {
        PictPlusDrawing::TearDown();
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
    std::vector<uint8_t> storage_;
};

// An OLE object is drawn from the picture its storage caches, at its own
// size from the frame's top-left, or fitted to the frame by the flags; no
// field name shows.
TEST_F(PictPlusOle, AnObjectIsDrawnFromItsCachedPictureAtItsSizeOrFitted) {
    constexpr int32_t kInch = 23040;
    for (const uint16_t flags : {uint16_t{0}, uint16_t(kPictShrink | kPictEnlarge)}) {
        SCOPED_TRACE(flags ? "fitted" : "its own size");
        ObjSlot* s = Make(kPictureField, flags, LRect{0, 0, kInch, kInch});
        Values()[kPictureField] = OleValue(storage_);
        PaintTarget target;
        ObjSend(s, OM_PAINT, 0x10 | 0x40, 0);
        EXPECT_EQ(target.At(20, 20), RGB(255, 0, 0));
        // Half an inch is 48 pixels. Pixel 70 therefore lies past the object at its own size and
        // inside it when it is fitted to the one-inch frame. Pixel 100 is past the frame in both
        // cases.
        EXPECT_EQ(target.At(70, 70), flags ? RGB(255, 0, 0) : RGB(255, 255, 255));
        EXPECT_EQ(target.At(100, 100), RGB(255, 255, 255)) << "nothing past the frame";
    }
}

// Copy puts the object's picture as a metafile picture, and only that; cut
// empties the field.
TEST_F(PictPlusOle, CopyPutsTheObjectsPictureAndCutEmptiesTheField) {
    ObjSlot* s = Make(kPictureField);
    Values()[kPictureField] = OleValue(storage_);
    ASSERT_EQ(ObjSend(s, OM_EDITCMD, WM_COPY, 0), 1);
    EXPECT_EQ(ClipboardFormats(), std::vector<UINT>{CF_METAFILEPICT});
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle still belongs to the clipboard, so it is not freed here, and it is used only
    // until the clipboard is closed.
    const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(static_cast<HGLOBAL>(GetClipboardData(CF_METAFILEPICT))));
    ASSERT_NE(picture, nullptr);
    // The extents are in hundredths of a millimetre: 1270 is half an inch, the size with which the
    // fixture made the storage.
    EXPECT_EQ(picture->xExt, 1270);
    EXPECT_EQ(picture->yExt, 1270);
    EXPECT_NE(picture->hMF, nullptr);
    CloseClipboard();
    ObjSend(s, OM_EDITCMD, WM_CUT, 0);
    EXPECT_EQ(Values().count(kPictureField), 0u);
}

// Strokes drawn over an OLE object are kept in its storage beside its own
// streams, which stay as they were; painted again, the object shows with
// the strokes over it, and the next drawing goes on from them.
TEST_F(PictPlusOle, DrawingOverAnObjectIsKeptInItsStorage) {
    constexpr int32_t kInch = 23040;
    ObjSlot* s = Make(kPictureField, kPictDrawingAllowed, LRect{0, 0, kInch, kInch});
    Values()[kPictureField] = OleValue(storage_);
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x01, reinterpret_cast<LPARAM>(&view)), 1);
    HWND pad = view.editWindow;
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(pad, kPadState), kPadWaitingFirstClick) << "no drawing yet";
    for (int y = 70; y <= 72; ++y) Stroke(pad, POINT{55, y}, POINT{90, y});
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x04, reinterpret_cast<LPARAM>(&view)), 0);
    EXPECT_EQ(view.editWindow, nullptr);

    // The value keeps its tag "OLE": unlike a drawing over a metafile it does not become a
    // composite, because the drawing goes into a stream inside the storage.
    const std::vector<uint8_t> value = Values()[kPictureField];
    EXPECT_EQ(Tag(value), "OLE");
    std::map<std::string, std::vector<uint8_t>> before = Streams(storage_), after = Streams(StorageOf(value));
    ASSERT_EQ(after.count("\003VlmrDrawing"), 1u);
    EXPECT_EQ(Magic(after["\003VlmrDrawing"]), kPictDrawing);
    // Taking the added stream out leaves two maps that must be equal in names and in bytes, so a
    // stream that was lost, renamed or changed is found as well.
    after.erase("\003VlmrDrawing");
    EXPECT_EQ(after, before) << "the object's own streams are kept byte for byte";
    {
        PaintTarget target;
        ObjSend(s, OM_PAINT, 0x10 | 0x40, 0);
        EXPECT_EQ(target.At(20, 20), RGB(255, 0, 0));
        int dark = 0;
        for (int x = 55; x < 90; ++x) dark += target.At(x, 71) == RGB(0, 0, 0);
        EXPECT_GE(dark, 30) << "the stroke's row";
    }
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x01, reinterpret_cast<LPARAM>(&view)), 1);
    // The drawing was found in the storage again and loaded into the pad, so the state has
    // kPadDrawn now, which it did not have the first time.
    EXPECT_EQ(GetWindowLongPtrA(view.editWindow, kPadState), kPadWaitingFirstClick | kPadDrawn);
    EXPECT_EQ(ObjSend(s, OM_EDIT, 0x04 | 0x1000, reinterpret_cast<LPARAM>(&view)), 0);
}

// A container that makes items of a storage's bytes and records what it
// is asked.
struct FakeItem {
    // The bytes are short words such as "inserted" and not a real storage, so a test can read from
    // the field's value which item was stored.
    std::vector<uint8_t> storage;
};
// Takes the place of the real container. Making an item, running a verb and marking an item
// modified are written to `calls`; the item's bytes travel to the field through ItemToStorage and
// come back through ItemFromStorage. Tests steer it through hasObject, makes and embedFormat.
class RecordingContainer final : public OleContainer {
public:
    std::vector<std::string> calls;
    bool hasObject = false;
    bool makes = true;
    UINT embedFormat = 0;

    // The item made last, for a test to change its bytes as an editing program would. It is not
    // owned here: the item is deleted through FreeItem, and the pointer is of no use after that.
    FakeItem* last = nullptr;

    // The call is noted even when `makes` is false, so a test can tell an attempt that failed from
    // none at all.
    FakeItem* Make(const std::string& call, const std::string& storage) {
        calls.push_back(call);
        last = makes ? new FakeItem{std::vector<uint8_t>(storage.begin(), storage.end())} : nullptr;
        return last;
    }
    bool ItemGetExtent(void*, int32_t* w, int32_t* h) override { *w = *h = 1270; return true; }
    void ItemDraw(void*, HDC, const RECT&) override {}
    // One line for each verb with its number, the item's bytes and the width of the rectangle, or
    // -1 when none is given. That is enough to see which item was run and over which size.
    bool DoVerb(void* item, int verb, const RECT* r, const void*) override {
        calls.push_back("verb " + std::to_string(verb) + " " + std::string(Of(item).begin(), Of(item).end()) + " " +
                        std::to_string(r ? r->right - r->left : -1));
        return true;
    }
    // Apart from FreeItem, the overrides from here to DeactivateInPlace do nothing or answer 0,
    // false or null, and none of them leaves a trace in `calls`. A test that comes to depend on
    // one has to make it record first.
    int ItemWrite(void*) override { return 0; }
    uint32_t ItemWriteSize(void*) override { return 0; }
    void ItemSaveToBuffer(void*, views::MemBuf*) override {}
    void* ItemLoadFromBuffer(views::MemBuf*) override { return nullptr; }
    void* ItemRead(views::ObjSlot*, uint32_t) override { return nullptr; }
    void FreeItem(void* item) override { delete static_cast<FakeItem*>(item); }
    void ItemSetDesignObject(void*, views::ObjSlot*) override {}
    bool ItemSetRecord(void*, const void*, bool) override { return false; }
    uint32_t ItemMiscStatus(void*) override { return 0; }
    void* ItemInPlaceObject(void*) override { return nullptr; }
    HWND ItemInPlaceWindow(void*) override { return nullptr; }
    void ItemUpdatePresentation(void*) override {}
    void ItemSyncInPlaceWindow(void*, views::ViewInstance*) override {}
    void ItemPrepareSave(void*) override {}
    int ItemRaiseWindow(void*, HWND) override { return 0; }
    void ItemSetTag(void*, uint32_t) override {}
    void CtlFireClick(void*, const RECT&, const void*) override {}
    void* CtlInfo(void*) override { return nullptr; }
    bool CreateControlObject(int, views::ObjSlot*) override { return false; }
    int ControlToolIndex() override { return 0; }
    void DeactivateInPlace(HWND) override {}

    // Not recorded and not kept in `last`, unlike the items that come from Make: it rebuilds an
    // item from what the field already holds.
    void* ItemFromStorage(views::ObjSlot*, const uint8_t* bytes, size_t size) override {
        return new FakeItem{std::vector<uint8_t>(bytes, bytes + size)};
    }
    bool ItemToStorage(void* item, std::vector<uint8_t>* out) override {
        *out = Of(item);
        return true;
    }
    void* ItemCreateFromFile(views::ObjSlot*, const char* path) override {
        // Only the file's name is noted, since the folder is a new one in each run.
        return Make("file " + std::filesystem::path(path).filename().string(), "embedded");
    }
    void* ItemInsertNew(views::ObjSlot*, const char* className) override {
        // A null class name means that the user picks the class, noted as "(chosen)".
        return Make(std::string("insert ") + (className ? className : "(chosen)"), "inserted");
    }
    void* ItemFromClipboard(views::ObjSlot*, UINT, bool link) override {
        return Make(link ? "paste link" : "paste", "pasted");
    }
    void ItemMarkModified(void* item) override {
        calls.push_back("modified " + std::string(Of(item).begin(), Of(item).end()));
    }
    bool ClipboardHasObject() override { return hasObject; }
    // Format 0 is excluded first, as it would otherwise match embedFormat while that is still
    // unset.
    bool IsEmbedFormat(UINT format) override { return format && format == embedFormat; }

    static std::vector<uint8_t>& Of(void* item) { return static_cast<FakeItem*>(item)->storage; }
};

// PictPlus with the recording container installed and one file type, .vlmrembed, registered to a
// class. The key in the registry and the container are both shared by the process and are removed
// in TearDown.
class PictPlusContainer : public PictPlus {
protected:
    void SetUp() override {
        PictPlus::SetUp();
        before_ = InstallOleContainer(&container_);
        char folder[] = "/tmp/pictplus-embed-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".vlmrembed", REG_SZ, "VlmrTest.Document", 0), ERROR_SUCCESS);
    }
    void TearDown() override {
        // An object may still hold an item, which goes back through the container's FreeItem, so
        // the objects are destroyed while the recording container is installed. After that the
        // list is cleared for the base class.
        for (ObjSlot* s : made_) ObjSend(s, OM_DESTROY), delete s;
        made_.clear();
        InstallOleContainer(before_);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, ".vlmrembed");
        std::filesystem::remove_all(folder_);
        PictPlus::TearDown();
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    intptr_t PutFile(ObjSlot* s, const std::string& path, WPARAM w) {
        browse::FieldFileRequest request;
        std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
        return ObjSend(s, kPictPlusMsgPutFile, w, reinterpret_cast<LPARAM>(&request));
    }
    std::string Stored() {
        // Gives the field as one string, the tag, a colon and the bytes behind the header, such as
        // "OLE:embedded", or "empty" when there is no value. It suits the short made-up storages
        // of this fixture.
        auto found = Values().find(kPictureField);
        if (found == Values().end()) return "empty";
        const std::vector<uint8_t> storage = StorageOf(found->second);
        return Tag(found->second) + ":" + std::string(storage.begin(), storage.end());
    }
    RecordingContainer container_;
    OleContainer* before_ = nullptr;
    std::string folder_;
};

// A file is embedded only with wparam 0x02 and a field that takes objects:
// one of a registered type at once, any other only when it does not read
// as a picture.
TEST_F(PictPlusContainer, AFileIsEmbeddedOnlyWhenAllowedAndNeeded) {
    const std::string registered = File("letter.vlmrembed", {'d', 'o', 'c'});
    const std::string unknown = File("notes.unknownkind", {'x'});
    const std::vector<uint8_t> picture = MetafileValue(RGB(0, 0, 255), 0, 0, 100, 100);
    // Without the value's header the rest is a plain metafile, which is what a .wmf file on disk
    // holds.
    const std::string wmf = File("blue.wmf", std::vector<uint8_t>(picture.begin() + memo_header::kSize, picture.end()));
    struct Case {
        const char* what;
        std::string path;
        WPARAM wparam;
        bool allowed;
        intptr_t result;
        std::string calls;
        std::string stored;
    } cases[] = {
        {"registered, allowed", registered, kPutFileMayEmbed, true, 1, "file letter.vlmrembed", "OLE:embedded"},
        {"registered, no 0x02", registered, 0, true, 0, "", "empty"},
        {"registered, field forbids", registered, kPutFileMayEmbed, false, 0, "", "empty"},
        {"a picture of an unregistered type", wmf, kPutFileMayEmbed, true, 1, "", "WMF:"},
        {"unreadable, allowed", unknown, kPutFileMayEmbed, true, 1, "file notes.unknownkind", "OLE:embedded"},
        {"unreadable, no 0x02", unknown, 0, true, 0, "", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjSlot* s = Make(kPictureField);
        Values().clear();
        container_.calls.clear();
        oleAllowed = c.allowed;
        EXPECT_EQ(PutFile(s, c.path, c.wparam), c.result);
        std::string calls;
        // Joined without a separator, which is enough because every row expects one call at most.
        for (const std::string& call : container_.calls) calls += call;
        EXPECT_EQ(calls, c.calls);
        const std::string stored = Stored();
        // Only the beginning is compared: "WMF:" settles the kind of the picture without spelling
        // out its bytes, while "OLE:embedded" names the whole value.
        EXPECT_EQ(stored.substr(0, c.stored.size()), c.stored);
    }
    // A container that makes nothing leaves the field as it was.
    ObjSlot* s = Make(kPictureField);
    Values().clear();
    oleAllowed = true;
    // The type is registered and the field allows objects, so the one thing that goes wrong is the
    // container. The answer must be 0 and nothing may be stored.
    container_.makes = false;
    EXPECT_EQ(PutFile(s, registered, kPutFileMayEmbed), 0);
    EXPECT_EQ(Stored(), "empty");
}

TEST_F(PictPlusContainer, CommandsOfferObjectsOnlyWhereTheFieldTakesThem) {
    ObjSlot* s = Make(kPictureField);
    const UINT ownerLink = RegisterClipboardFormatA("OwnerLink");
    // The object's format goes up first and the bitmap is added to it. Which of the two is
    // answered depends on the row: the bitmap when the field takes no objects or when the
    // container reports an object of its own, the link format otherwise.
    Offer(ownerLink, GlobalAlloc(GMEM_MOVEABLE, 8));
    HDC screen = GetDC(nullptr);
    Offer(CF_BITMAP, CreateCompatibleBitmap(screen, 8, 8));
    ReleaseDC(nullptr, screen);
    struct Case {
        bool allowed;
        bool hasObject;
        bool oleValue;
        intptr_t insertObject, pasteSpecial, pasteFormat;
    } cases[] = {
        {false, false, false, 1, 0, CF_BITMAP},
        {true, false, false, 2, 1, static_cast<intptr_t>(ownerLink)},
        {true, true, false, 2, 1, CF_BITMAP},
        {true, false, true, 2, 0, static_cast<intptr_t>(ownerLink)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "allowed " << c.allowed << ", object " << c.hasObject << ", OLE value " << c.oleValue);
        oleAllowed = c.allowed;
        container_.hasObject = c.hasObject;
        Values().clear();
        if (c.oleValue) Values()[kPictureField] = OleValue({'s', 't', 'o', 'r', 'a', 'g', 'e'});
        const LPARAM context = reinterpret_cast<LPARAM>(&view);
        // Insert Object answers 1 where the field takes no objects and 2 where it does. Paste
        // Special is on offer only for a field that takes objects and does not already hold one.
        EXPECT_EQ(ObjSend(s, OM_CMDENABLED, kCmdPictInsertObject, context), c.insertObject);
        EXPECT_EQ(ObjSend(s, OM_CMDENABLED, kCmdPictPasteSpecial, context), c.pasteSpecial);
        EXPECT_EQ(ObjSend(s, OM_CMDENABLED, kCmdPictPasteFormat, context), c.pasteFormat);
    }
    // Pasting an object's format makes the item through the container.
    oleAllowed = true;
    container_.hasObject = false;
    // Makes IsEmbedFormat agree to the format that paste will choose, which sends the paste to the
    // container instead of to the picture formats. `calls` is still empty here, as asking for
    // availability records nothing.
    container_.embedFormat = ownerLink;
    Values().clear();
    ObjSend(s, OM_EDITCMD, WM_PASTE, 0);
    EXPECT_EQ(container_.calls, std::vector<std::string>{"paste"});
    EXPECT_EQ(Stored(), "OLE:pasted");
}

// A new object is stored as the field's value; the changes the container
// notifies are stored while the field still shows that object, and a click
// runs its primary verb over where it is shown.
TEST_F(PictPlusContainer, ANewObjectIsStoredWithItsChangesAndAClickRunsItsVerb) {
    constexpr int32_t kInch = 23040;
    ObjSlot* s = Make(kPictureField, 0, LRect{0, 0, kInch, kInch});
    oleAllowed = true;
    ASSERT_EQ(ObjSend(s, kPictPlusMsgInsertObject, 0, reinterpret_cast<LPARAM>("Sketch.Pad")), 1);
    EXPECT_EQ(Stored(), "OLE:inserted");
    ASSERT_EQ(container_.calls, std::vector<std::string>{"insert Sketch.Pad"});

    // The click runs the verb of the item made; what the verb changes is
    // stored when notified.
    container_.calls.clear();
    EXPECT_EQ(ObjSend(s, OM_ACTIVATE, 0x10, 0), 0);
    ASSERT_EQ(container_.calls.size(), 1u);
    // The container gives 1270 hundredths of a millimetre as the item's size, half an inch or 720
    // twips; the rectangle passed on is 721 wide. The frame's full inch is not used, since the
    // object is not fitted to it.
    EXPECT_EQ(container_.calls[0], "verb 0 inserted 721") << "half an inch of its own size, placed as a metafile";
    // Changes the item behind the object's back, as a program editing it would. The field goes on
    // holding "inserted" until the container notifies that the item was saved.
    container_.last->storage.assign({'e', 'd', 'i', 't', 'e', 'd'});
    stores = 0;
    ObjSend(s, kPictPlusMsgOleNotify, kOleItemShown, 0);
    EXPECT_EQ(stores, 0) << "shown is no change";
    ObjSend(s, kPictPlusMsgOleNotify, kOleItemSaved, 0);
    EXPECT_EQ(Stored(), "OLE:edited");

    ObjSend(s, kPictPlusMsgInsertObject, 0, 0);
    EXPECT_EQ(Stored(), "OLE:inserted");
    EXPECT_EQ(container_.calls.back(), "insert (chosen)");

    // Once the field shows another value, a notification of the old item
    // stores nothing.
    Values()[kPictureField] = BitmapValue();
    stores = 0;
    ObjSend(s, kPictPlusMsgOleNotify, kOleItemChanged, 0);
    EXPECT_EQ(stores, 0);
    // A click on a picture that is no object runs no verb.
    container_.calls.clear();
    ObjSend(s, OM_ACTIVATE, 0x10, 0);
    EXPECT_EQ(container_.calls, std::vector<std::string>{});
}

// A click on a field that is no object inserts one of the class the
// field names, when the field takes objects.
TEST_F(PictPlusContainer, AClickInsertsAnObjectOfTheClassTheFieldNames) {
    struct Case {
        const char* what;
        bool allowed;
        const char* className;
        bool picture;
        std::vector<std::string> calls;
        std::string stored;
    } cases[] = {
        {"an empty field naming a class", true, "Sketch.Pad", false, {"insert Sketch.Pad"}, "OLE:inserted"},
        {"a picture, the field naming a class", true, "Sketch.Pad", true, {"insert Sketch.Pad"}, "OLE:inserted"},
        {"no class named", true, nullptr, false, {}, "empty"},
        {"a field that forbids objects", false, "Sketch.Pad", false, {}, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjSlot* s = Make(kPictureField);
        Values().clear();
        if (c.picture) Values()[kPictureField] = BitmapValue();
        container_.calls.clear();
        oleAllowed = c.allowed;
        oleClass = c.className;
        // The answer is 0 in all four rows, so it does not tell whether an object was inserted;
        // the calls and the stored value do. The second row shows that a picture already in the
        // field is replaced.
        EXPECT_EQ(ObjSend(s, OM_ACTIVATE, 0x10, 0), 0);
        EXPECT_EQ(container_.calls, c.calls);
        EXPECT_EQ(Stored(), c.stored);
    }
}

// Without a table of values the field's own record decides: its text
// names the class, and its option 0x0400 keeps objects out.
TEST_F(PictPlusContainer, TheFieldsRecordNamesTheClassAClickInserts) {
    // An array, because the record's text is a pointer to characters that may be changed.
    char className[] = "Sketch.Pad";
    FieldRecord field{};
    std::strcpy(field.name, "PHOTO");
    field.dataType = 6;
    field.text = className;
    TableRecord table{};
    table.fields = &field;
    table.fieldCount = 1;
    TableRecord* tables[] = {&table};
    DocumentRecord doc{};
    doc.tables = tables;
    doc.tableCount = 1;
    constexpr uint32_t kPhoto = 0x00010001;
    layout.document = &doc;
    // Installing returns the table that was in place, which is the only way to get at it: an empty
    // one goes in for a moment, the two OLE entries are cleared in the old one, and that goes
    // back. With them null, the object has to ask the field's record. TearDown restores the table
    // from before the fixture.
    PictPlusFieldAccess access = InstallPictPlusFieldAccess(PictPlusFieldAccess{});
    access.oleAllowed = nullptr;
    access.oleClass = nullptr;
    InstallPictPlusFieldAccess(access);
    ObjSlot* s = Make(kPhoto);
    for (const uint16_t options : {uint16_t{0}, uint16_t{0x0400}}) {
        SCOPED_TRACE(options);
        field.optionFlags = options;
        // The first round left an inserted object in the field. Without clearing it, the second
        // click would run that object's verb instead of deciding about an insertion.
        Values().clear();
        container_.calls.clear();
        ObjSend(s, OM_ACTIVATE, 0x10, 0);
        EXPECT_EQ(container_.calls, options ? std::vector<std::string>{} : std::vector<std::string>{"insert Sketch.Pad"});
    }
    // The document and its tables are local to this test, so the object is destroyed while the
    // layout still points to them, and the pointer is cleared at the end. Taking the slot out of
    // made_ keeps TearDown from deleting it again.
    ObjSend(s, OM_DESTROY);
    made_.erase(std::find(made_.begin(), made_.end(), s));
    delete s;
    layout.document = nullptr;
}

// What the object invalidates in the view, in the view's pixels: its
// frame shrunk by a pixel when asked (grown by three while it is the field
// in edit, for the highlight around it), and grown by three when a change
// of its object is stored, which also marks the object modified. Being
// shown gives the view the focus.
TEST_F(PictPlusContainer, NotificationsAndRepaintsInvalidateTheFrameTheyName) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PictPlusInvalidateView";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "PictPlusInvalidateView", "", WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    app::CurrentView().window = window;
    // At 96 dpi the frame lies over the pixels (20, 40)-(116, 88).
    ObjSlot* made = Make(kPictureField, 0, LRect{300 * 16, 600 * 16, 1740 * 16, 1320 * 16});
    // The object is copied into the layout, because the tests below need an object number to
    // compare with view.fieldInEdit. 0 means that no object was made.
    const uint16_t index = ObjCreateFromTemplate(&layout, made, kCreateUnregistered, PartRef{kPartPanel, layout.root});
    ASSERT_NE(index, 0);
    made->typeData = nullptr;   // the layout's copy owns the block
    ObjSlot* s = &layout.current.objects[index];
    oleAllowed = true;
    ASSERT_EQ(ObjSend(s, kPictPlusMsgInsertObject, 0, reinterpret_cast<LPARAM>("Sketch.Pad")), 1);

    using Rect = std::vector<LONG>;
    // Marks the whole window valid, runs the action and reads what it made invalid. When nothing
    // was invalidated, the update rectangle is all zeros.
    auto invalidated = [&](auto send) {
        ValidateRect(window, nullptr);
        send();
        RECT r{};
        GetUpdateRect(window, &r, FALSE);
        return Rect{r.left, r.top, r.right, r.bottom};
    };
    // From the frame (20, 40)-(116, 88): one pixel in on each side gives (21, 41)-(115, 87), three
    // pixels out give (17, 37)-(119, 91).
    const Rect shrunk{21, 41, 115, 87}, grown{17, 37, 119, 91};
    for (const bool inEdit : {false, true}) {
        SCOPED_TRACE(inEdit ? "the field in edit" : "another field in edit");
        view.fieldInEdit = inEdit ? index : 0;
        EXPECT_EQ(invalidated([&] { ObjSend(s, OM_INVALIDATE, 0x40); }), inEdit ? grown : shrunk);
        container_.calls.clear();
        // New bytes in the item, so that the store below can be told from the value inserted
        // before. The order matters too: the item is marked modified with these bytes already in
        // it.
        container_.last->storage.assign({'s', 'a', 'v', 'e', 'd'});
        EXPECT_EQ(invalidated([&] { ObjSend(s, kPictPlusMsgOleNotify, kOleItemSaved, 0); }), grown);
        EXPECT_EQ(container_.calls, std::vector<std::string>{"modified saved"});
        EXPECT_EQ(Stored(), "OLE:saved");
        // The focus is taken away first; otherwise the window might have it from the round before
        // and the check would prove nothing.
        SetFocus(nullptr);
        EXPECT_EQ(invalidated([&] { ObjSend(s, kPictPlusMsgOleNotify, kOleItemShown, 0); }), inEdit ? grown : shrunk);
        EXPECT_EQ(GetFocus(), window);
    }
    // A change of an item the field no longer shows marks and repaints nothing.
    Values()[kPictureField] = BitmapValue();
    container_.calls.clear();
    EXPECT_EQ(invalidated([&] { ObjSend(s, kPictPlusMsgOleNotify, kOleItemChanged, 0); }), Rect({0, 0, 0, 0}));
    EXPECT_EQ(container_.calls, std::vector<std::string>{});
    // Set back before the object is removed, so that the view does not name an object number that
    // no longer exists.
    view.fieldInEdit = 0;
    ObjRemoveFromLayout(&layout, index, false, true);
    app::CurrentView().window = nullptr;
    DestroyWindow(window);
}

}  // namespace
}  // namespace pictplus_test
}  // namespace objects

// A form holding an OLE object whose item is another program's storage
// (a compound file with a content stream and a cached metafile picture)
// saved with its document and opened again: the item comes back byte for
// byte, python3-olefile finds the same streams with the same bytes in it,
// and the object is sized from the picture's extent.
#include "sections_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "objects_install.h"
#include "ole_container.h"
#include "picture_draw.h"
#include "platform/storage.h"
#include "platform/testing/python_session.h"

using namespace sections_test;

namespace {

// Least significant byte first, the order the metafile and the presentation stream use: 2540,
// which is 0x9EC, goes out as EC 09 00 00.
void Put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>* b, uint16_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}

// A content-aspect metafile presentation of 2540 x 1270 HIMETRIC holding
// an empty metafile.
std::vector<uint8_t> Presentation() {
    std::vector<uint8_t> wmf;
    // The metafile header fills 18 bytes, or 9 words, and the closing record 3 words more, which
    // gives the 12 written as the total. Adding a record here means raising that total, and the
    // largest-record field if the new record is longer than 3 words.
    for (uint16_t w : {1, 9, 0x300}) Put16(&wmf, w);
    Put32(&wmf, 12);   // words in all
    Put16(&wmf, 0);
    Put32(&wmf, 3);    // the largest record
    Put16(&wmf, 0);
    Put32(&wmf, 3);    // end of file
    Put16(&wmf, 0);
    std::vector<uint8_t> b;
    Put32(&b, 0xFFFFFFFF);
    Put32(&b, 3);             // CF_METAFILEPICT
    Put32(&b, 4);             // no target device
    Put32(&b, 1);             // content
    Put32(&b, 0xFFFFFFFF);    // index
    Put32(&b, 0);
    Put32(&b, 0);
    Put32(&b, 2540);
    Put32(&b, 1270);
    // This length is in bytes, 24 here, while the metafile's own header counts the same data in
    // 16-bit words.
    Put32(&b, static_cast<uint32_t>(wmf.size()));
    b.insert(b.end(), wmf.begin(), wmf.end());
    return b;
}

// The storage stays the caller's. A stream that can't be created and a write that stops short both
// answer false.
bool WriteStream(IStorage* storage, const char* name, const std::vector<uint8_t>& bytes) {
    IStream* s = nullptr;
    if (storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s) != S_OK) return false;
    ULONG written = 0;
    const bool ok = s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written) == S_OK && written == bytes.size();
    // Released whether or not the write succeeded, so no open stream is left when the caller
    // commits the storage.
    s->Release();
    return ok;
}

// A file that can't be opened gives an empty vector rather than an error, so the caller has to
// check for emptiness itself.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The raw string passes \x02 on for Python to interpret. Names are compared before contents, and
// the "and" stops there if they differ, so a stream missing from the second file prints
// "different" instead of raising an exception.
constexpr char kCompare[] = R"(import sys, olefile
a, b = olefile.OleFileIO(sys.argv[1]), olefile.OleFileIO(sys.argv[2])
names = sorted('/'.join(e) for e in a.listdir())
print(' '.join(n.replace('\x02', '#') for n in names))
same = names == sorted('/'.join(e) for e in b.listdir()) and all(
    a.openstream(n).read() == b.openstream(n).read() for n in names)
print('same' if same else 'different')
)";

class OleDocument : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        objects::InstallObjects();
    }
    void TearDown() override {
        // Undoes the registrations of these six types before the base fixture is torn down, the
        // reverse of the order in SetUp.
        for (uint16_t t : {kObjPicture, kObjGroup, kObjCheckGroup, kObjColumnField, kObjOle, kObjOleControl})
            ObjRegisterProc(t, nullptr);
        ViewSections::TearDown();
    }
};

TEST_F(OleDocument, AnItemOfAnotherProgramKeepsItsStorageThroughSaveAndReload) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile is not installed";
    const std::string item = (dir_ / "item.stg").string();
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(item.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
    // 5000 bytes is above the 4096-byte limit under which a compound file packs streams into its
    // mini stream, and the 64-byte presentation is below it, so the file uses both ways of storing
    // a stream.
    ASSERT_TRUE(WriteStream(storage, "Contents", std::vector<uint8_t>(5000, 0x5A)));
    ASSERT_TRUE(WriteStream(storage, "\002OlePres000", Presentation()));
    // Commit and release come before the file is read back, so that `original` is the finished
    // storage.
    storage->Commit(0);
    storage->Release();
    const std::vector<uint8_t> original = FileBytes(item);
    ASSERT_FALSE(original.empty());

    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
    LayoutRecord* l = Lock(h);
    // The current view names this layout while the object is made. It is reset before the handle
    // is unlocked, so that it keeps no pointer into an unlocked record.
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjOle, &t);
    ASSERT_EQ(ObjSend(&t, OM_CREATE, 0,
                      reinterpret_cast<LPARAM>(objects::KeptItemFromBytes(original.data(),
                                                                          static_cast<uint32_t>(original.size())))),
              1);
    // Layout units are sixteenths of a logical unit, hence the factor of 16. The tolerance of 32
    // allows two logical units of rounding.
    const SIZE expected = objects::HimetricToLogical(SIZE{2540, 1270});
    EXPECT_NEAR(t.rect.right - t.rect.left, expected.cx * 16, 32) << "sized from the cached picture";
    EXPECT_NEAR(t.rect.bottom - t.rect.top, expected.cy * 16, 32);
    // The layout gets its own slot made from `t`. The local one is never sent OM_DESTROY, so the
    // item is left to the layout's copy.
    ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(h);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* b = Lock(DocLayoutAt(back, 0));
    app::CurrentView().layout = b;
    // Index 0 means that there is no object, so the slot may be looked up only after this check.
    const uint16_t first = b->current.firstObject;
    ASSERT_NE(first, 0);
    ObjSlot* read = &b->current.objects[first];
    EXPECT_EQ(ObjSend(read, OM_GETTYPE), kObjOle);
    uint32_t size = 0;
    const auto* kept = static_cast<const uint8_t*>(objects::KeptItemBytes(read->typeData, &size));
    ASSERT_NE(kept, nullptr);
    // Copied out while the layout is still locked, because the comparison and the Python step
    // below run after it is unlocked.
    const std::vector<uint8_t> again(kept, kept + size);
    EXPECT_EQ(again, original) << "the item's storage byte for byte";
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(DocLayoutAt(back, 0));

    const std::string reread = (dir_ / "reread.stg").string(), script = (dir_ / "compare.py").string();
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // Python opens the file. The script below is written the same way.
    std::ofstream(reread, std::ios::binary).write(reinterpret_cast<const char*>(again.data()),
                                                  static_cast<std::streamsize>(again.size()));
    std::ofstream(script) << kCompare;
    debian_python::PythonSession python;
    int status = -1;
    const std::string out = python.Run({script, item, reread}, &status, true);
    EXPECT_EQ(status, 0) << out;
    // The names are sorted before \x02 is replaced by #, and byte 2 sorts ahead of C, so the
    // picture stream comes first.
    EXPECT_EQ(out, "#OlePres000 Contents\nsame\n");
}

TEST_F(OleDocument, AnObjectWithoutAnItemReadsAsAPlainObjectAndWhatFollowsItReadsWhole) {
    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
    LayoutRecord* l = Lock(h);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjOle, &t);
    ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, 0), 1);
    // A missing item accounts for four bytes, its zero length, so anything above 4 shows that the
    // common part of the record is counted too.
    EXPECT_GT(ObjSend(&t, OM_WRITESIZE), 4);
    ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
    ObjSlot r;
    ObjInitSlot(&r);
    r.proc = ObjDefaultProc;
    // This second object is the probe: if reading the first took too many or too few bytes, these
    // coordinates would come back wrong.
    r.rect = LRect{100, 40000, 6400, 46400};
    ObjCreateFromTemplate(l, &r, kCreateUnregistered, PartRef{kPartPanel, l->root});
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(h);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    LayoutRecord* b = Lock(DocLayoutAt(back, 0));
    std::vector<ObjSlot*> objects;
    // The objects form a list linked by index and ended by 0. The collected pointers lead into the
    // locked layout, so the unlock has to wait until the last check.
    for (uint16_t i = b->current.firstObject; i; i = b->current.objects[i].next) objects.push_back(&b->current.objects[i]);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->proc, &ObjDefaultProc) << "no item: a plain object";
    EXPECT_EQ(objects[0]->typeData, nullptr);
    EXPECT_EQ(objects[1]->rect.top, 40000);
    EXPECT_EQ(objects[1]->rect.right, 6400);
    GlobalUnlock(DocLayoutAt(back, 0));
}

}  // namespace

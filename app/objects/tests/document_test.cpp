// A form holding a picture inserted from a PNG file and a group of two
// rectangles saved with its document and opened again: the picture's bytes
// and the group's members come back, and saving again writes the same VIEW
// records.
#include "sections_fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "group_object.h"
#include "objects_install.h"
#include "picture_object.h"

using namespace sections_test;

namespace {

class PictureDocument : public ViewSections {
protected:
    void SetUp() override {
        ViewSections::SetUp();
        objects::InstallObjects();
    }
    void TearDown() override {
        // These four types lose their procs before the base fixture goes, so later tests do not
        // find them registered.
        for (uint16_t t : {kObjPicture, kObjGroup, kObjCheckGroup, kObjColumnField}) ObjRegisterProc(t, nullptr);
        ViewSections::TearDown();
    }
};

TEST_F(PictureDocument, PicturesAndGroupsComeBackWithTheirData) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-pil";
    const std::string png = (dir_ / "logo.png").string();
    const std::string make = "/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (90, 60), (200, 40, 10)).save('" +
                             png + "')\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::ifstream in(png, std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable; without them it would
    // declare a function.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    DocumentRecord* doc = BuildDocument();
    HGLOBAL h = LayoutCreate(doc, kKindForm, nullptr);
    LayoutRecord* l = Lock(h);
    app::CurrentView().layout = l;
    app::CurrentView().layoutHandle = h;
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjPicture, &t);
    objects::PictureFileRequest request{png.c_str()};
    ASSERT_EQ(ObjSend(&t, objects::kObjMsgFromFile, 0, reinterpret_cast<LPARAM>(&request)), 1);
    ObjCreateFromTemplate(l, &t, kCreateUnregistered, PartRef{kPartPanel, l->root});
    uint16_t members[2] = {};
    for (int k = 0; k < 2; ++k) {
        ObjSlot r;
        ObjInitSlot(&r);
        r.proc = ObjDefaultProc;
        // With k = 0 the rectangle runs from 40000 to 46400 and with k = 1 from 48000 to 54400;
        // the group's rectangle below, 40000 to 54400, spans both. The group is given no list: its
        // members are the objects marked selected here.
        r.rect = LRect{0, 40000 + 8000 * k, 6400, 46400 + 8000 * k};
        members[k] = ObjCreateFromTemplate(l, &r, kCreateUnregistered, PartRef{kPartPanel, l->root});
        l->current.objects[members[k]].selected = 1;
    }
    ObjSlot g;
    ObjInitSlot(&g);
    ObjGetProc(kObjGroup, &g);
    ObjCreateParams params;
    params.rect = LRect{0, 40000, 6400, 54400};
    ASSERT_EQ(ObjSend(&g, OM_CREATE, 0, reinterpret_cast<LPARAM>(&params)), 1);
    ObjCreateFromTemplate(l, &g, kCreateUnregistered, PartRef{kPartPanel, l->root});
    // The view holds the locked pointer l, so it is cleared before the unlock.
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(h);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const Streams first = FileStreams(path_);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* b = Lock(DocLayoutAt(back, 0));
    app::CurrentView().layout = b;
    std::vector<ObjSlot*> objects;
    // Follows the page's chain by index, where 0 ends it. Two are expected, not four: the group's
    // rectangles are reached through the group.
    for (uint16_t i = b->current.firstObject; i; i = b->current.objects[i].next) objects.push_back(&b->current.objects[i]);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(ObjSend(objects[0], OM_GETTYPE), kObjPicture);
    HGLOBAL value = objects::PictureValueOf(objects[0]);
    ASSERT_NE(value, nullptr);
    // The value is 23 bytes followed by the PNG file as it was. The size is asserted first because
    // the comparison below reads file.size() bytes from offset 23.
    ASSERT_EQ(GlobalSize(value), 23 + file.size());
    const auto* p = static_cast<const uint8_t*>(GlobalLock(value));
    EXPECT_EQ(std::vector<uint8_t>(p + 23, p + 23 + file.size()), file) << "the PNG's bytes unchanged";
    GlobalUnlock(value);
    EXPECT_EQ(ObjSend(objects[1], OM_GETTYPE), kObjGroup);
    const std::vector<uint16_t> read = objects::GroupMembers(*objects[1]);
    ASSERT_EQ(read.size(), 2u);
    // Member indexes refer to the same object table. The second rectangle's top was 40000 + 8000 =
    // 48000, so the order of the members has survived too.
    EXPECT_EQ(b->current.objects[read[1]].rect.top, 48000);
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(DocLayoutAt(back, 0));

    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    Streams second = FileStreams(path_);
    // Only streams whose name starts with VIEW are compared. Looking one up with [] yields an
    // empty entry if the second save lacks it, which then differs from the data the first save
    // wrote.
    for (const auto& [name, data] : first) {
        if (name.rfind("VIEW", 0) == 0) {
            EXPECT_EQ(second[name], data) << name;
        }
    }
}

}  // namespace

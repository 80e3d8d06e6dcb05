// A formatted text object recorded into a metafile by the text control and
// read by libwmf's wmf2svg: the words are there, in order.
#include "text_object_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "picture_value.h"
#include "platform/win_memory.h"

using namespace text_object_test;

namespace {

TEST_F(TextObjectOpsTest, Wmf2SvgReadsTheWordsOfATextObjectRecordedByTheControl) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    UseTheControlLibrary();
    HDC rec = CreateMetaFileA(nullptr);
    SetMapMode(rec, MM_ANISOTROPIC);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetWindowExtEx(rec, 400, 100, nullptr);
    ObjSlot s = Make(kObjText, 0, 0, 380, 80);
    TypeDataFree(s.typeData);
    s.typeData = BlockOf(Stream301("Heavy light page <<#>>", true));
    s.style = Style(kWhite, kWhite);
    app::CurrentView().drawDC = rec;
    ObjSend(&s, OM_PAINT, 0, 0);
    app::CurrentView().drawDC = dc_;
    ObjSend(&s, OM_DESTROY);
    HMETAFILE mf = CloseMetaFile(rec);
    HGLOBAL value = objects::PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 10160, 2540, mf}, false);
    DeleteMetaFile(mf);
    ASSERT_NE(value, nullptr);
    char pattern[] = "/tmp/objects-text-wmf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, wmf = dir + "/text.wmf", svg = dir + "/text.svg";
    ASSERT_EQ(objects::PictWriteFile(wmf.c_str(), value), 0);
    GlobalFree(value);
    const std::string command = "/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream text;
    text << std::ifstream(svg).rdbuf();
    const std::string out = text.str();
    const size_t heavy = out.find("Heavy"), light = out.find("light"), page = out.find("<<Page>>");
    EXPECT_NE(heavy, std::string::npos) << out;
    EXPECT_NE(light, std::string::npos) << out;
    EXPECT_LT(heavy, light);
    EXPECT_NE(page, std::string::npos) << "the page reference shown by its keyword outside a record\n" << out;
    std::filesystem::remove_all(dir);
}

}  // namespace

// A JPEG file put into a picture field of a python3-dbf table (a memo field
// named with the "PC9" ending) through Insert File, committed when the
// record is left, and read back raw by python3-dbfread: the memo file holds
// the driver's picture header, then the value's 23-byte header tagged "JPG"
// and the file's bytes as they stand; the next record's text memo is still
// read whole, and the program reads the picture back whole.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "browse_fixture.h"
#include "byte_order.h"
#include "fields/layout_from_fields.h"
#include "field_text_objects.h"
#include "fieldedit_install.h"
#include "field_edit.h"
#include "fields/field_objects.h"
#include "insert_file.h"
#include "memo_value_header.h"
#include "model/view_records.h"
#include "objects_install.h"
#include "record_moves.h"

namespace {

using namespace browse_test;

// PEOPLE.DBF with a picture field, and a small JPEG made by python3-pil.
constexpr char kPictureWriter[] = R"(
import dbf, sys
from PIL import Image
folder = sys.argv[1]
t = dbf.Table(folder + '/PEOPLE.DBF', 'ID N(4,0); NAME C(20); LOGOPC9 M', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append((1, 'Person 01', ''))
t.append((2, 'Person 02', 'A memo of plain words'))
t.close()
image = Image.new('RGB', (40, 24))
image.putdata([((x * 6) % 256, (y * 10) % 256, (x * y) % 256) for y in range(24) for x in range(40)])
image.save(folder + '/LOGO.JPG', 'JPEG', quality=90)
)";

// Each record through python3-dbfread: raw, its memo block number, for
// record 1 followed by the driver's picture header at that block of the
// .DBT (its block field, the value's length, the end mark at byte 16) and
// the value in hex; read normally, the text memo of record 2.
constexpr char kRawReader[] = R"(
import struct, sys
from dbfread import DBF
table = sys.argv[1]
memo = open(table[:-4] + '.DBT', 'rb').read()
for r in DBF(table, raw=True, encoding='cp437'):
    field = r['LOGOPC9'].strip(b' \x00')
    if not field:
        print('empty')
        continue
    at = int(field) * 512
    if int(r['ID']) != 1:
        print(int(field))
        continue
    head = memo[at:at + 80]
    length = struct.unpack('<I', head[56:60])[0]
    print(int(field), struct.unpack('<I', head[52:56])[0], length, head[16], memo[at + 80:at + 80 + length].hex())
for r in DBF(table, encoding='cp437'):
    print(r['ID'], r['NAME'], r['LOGOPC9'] if r['ID'] == 2 else '')
)";

class PictureFieldPeer : public BrowseTest {
protected:
    static void SetUpTestSuite() {
        BrowseTest::SetUpTestSuite();
        pictures_ = folder_ + "/pictures";
        fs::create_directories(pictures_);
        havePil_ = havePython_ && debian_python::PythonModuleAvailable("PIL");
        if (!havePil_) return;
        std::ofstream(pictures_ + "/writer.py") << kPictureWriter;
        std::ofstream(folder_ + "/raw_reader.py") << kRawReader;
        pictureWriterStatus_ =
            std::system((std::string(kPython) + " " + pictures_ + "/writer.py " + pictures_).c_str());
    }
    void CopyTables() override {
        for (const char* name : {"PEOPLE.DBF", "PEOPLE.DBT", "LOGO.JPG"})
            fs::copy_file(pictures_ + "/" + name, data_ + "/" + name);
    }
    void SetUp() override {
        if (!havePil_) GTEST_SKIP() << "python3-pil, python3-dbf or python3-dbfread is not installed";
        ASSERT_EQ(pictureWriterStatus_, 0);
        BrowseTest::SetUp();
    }
    // The picture field (LOGOPC9, shown as LOGO) placed as the default form places it, made the field in edit.
    views::ObjSlot* PictureInEdit() {
        // As the program installs them: the objects read field values
        // through the rows, under the views' object messages.
        rows::InstallFieldTextObjects();
        views::InstallObjectMessages();
        objects::InstallObjects();
        views::InstallFieldObjects();
        views::InstallFieldEditing();
        auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
        EXPECT_EQ(views::LayoutPlaceFields(layout, {Id("LOGO")}, views::DefaultFormOptions()), 1);
        for (uint16_t i = 1; i < layout->current.capacity; ++i) {
            views::ObjSlot* s = &layout->current.objects[i];
            if (s->proc && views::ObjSend(s, views::OM_GETTYPE) == views::kObjPictPlus) {
                view_->fieldInEdit = i;
                return s;
            }
        }
        ADD_FAILURE() << "no picture-plus object for LOGOPC9";
        return nullptr;
    }
    // A line of the raw reader for record 1.
    struct RawPicture {
        uint32_t block = 0, headerBlock = 0, length = 0, endMark = 0;
        std::string hex;
    };
    static RawPicture Raw(const std::string& line) {
        RawPicture r;
        std::istringstream in(line);
        in >> r.block >> r.headerBlock >> r.length >> r.endMark >> r.hex;
        return r;
    }
    static std::string Hex(const std::vector<uint8_t>& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (uint8_t b : bytes) out += {digits[b >> 4], digits[b & 15]};
        return out;
    }

    static inline std::string pictures_;
    static inline bool havePil_ = false;
    static inline int pictureWriterStatus_ = -1;
};

TEST_F(PictureFieldPeer, AnInsertedJpegIsStoredWithItsHeaderAndBytesUnchanged) {
    ASSERT_NE(PictureInEdit(), nullptr);
    const std::string jpeg = data_ + "/LOGO.JPG";
    std::ifstream in(jpeg, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(file.size(), 100u);

    // python3-dbf stores the empty memo as a block of two end marks, which
    // has no picture header; nothing changes before the record is left.
    const std::string beforeLine = ReadThrough("raw_reader.py", "PEOPLE.DBF").front();
    const RawPicture before = Raw(beforeLine);
    EXPECT_GT(before.block, 0u) << beforeLine;
    EXPECT_EQ(before.headerBlock, 0u);
    EXPECT_EQ(before.length, 0u);
    ASSERT_EQ(browse::FldInsertFromFile(jpeg.c_str()), 1);
    EXPECT_EQ(ReadThrough("raw_reader.py", "PEOPLE.DBF").front(), beforeLine);
    views::ViewCancelFieldEdit();
    ASSERT_EQ(browse::ViewNextRecord(), 1);

    std::vector<uint8_t> value(memo_header::kSize);
    memo_header::Write(value.data(), static_cast<uint32_t>(file.size()), "JPG");
    value.insert(value.end(), file.begin(), file.end());
    const std::vector<std::string> lines = ReadThrough("raw_reader.py", "PEOPLE.DBF");
    ASSERT_EQ(lines.size(), 4u);
    const auto [block, headerBlock, length, endMark, hex] = Raw(lines[0]);
    EXPECT_GT(block, 0u) << lines[0];
    EXPECT_EQ(headerBlock, block);
    EXPECT_EQ(length, value.size());
    EXPECT_EQ(endMark, 0x1Au);
    EXPECT_EQ(hex.substr(0, 2 * memo_header::kSize), Hex(value).substr(0, 2 * memo_header::kSize)) << "the value's header";
    EXPECT_EQ(hex, Hex(value)) << "the file's bytes";
    EXPECT_NE(lines[1], "empty");
    EXPECT_NE(std::atoi(lines[1].c_str()), static_cast<int>(block)) << "the second record's memo keeps its blocks";
    EXPECT_EQ(lines[2], "1 Person 01 ");
    EXPECT_EQ(lines[3], "2 Person 02 A memo of plain words");

    // Back on the record, the program reads the value whole again, as the
    // picture object asks for it to draw.
    ASSERT_EQ(browse::ViewPrevRecord(), 1);
    uint32_t size = 0;
    HGLOBAL again = app::Neighbour().objects->FldGetTextHandle(Id("LOGO"), browse::CurrentRow(), &size);
    ASSERT_NE(again, nullptr);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(again));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + size), value);
    GlobalUnlock(again);
    GlobalFree(again);
}

}  // namespace

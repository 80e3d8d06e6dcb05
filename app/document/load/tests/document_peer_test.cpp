// python3-olefile reads a document file that SaveDocument wrote, with a
// parser of its own written from the record layouts.
#include <stdio.h>
#include <sys/wait.h>

#include <array>

#include "platform/testing/debian_python.h"
#include "load_fixture.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "quick_view.h"

using namespace load_test;

namespace {

// Standard output is read to the end before pclose, so a command with much output cannot stall on
// a full pipe. The added 2>&1 binds to the last command of the string: in "cd parts && gsf ..."
// only gsf's errors join the result. rc receives the exit code alone, 0 to 255.
std::string Shell(const std::string& command, int* rc) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) out.append(chunk.data(), n);
    *rc = WEXITSTATUS(pclose(p));
    return out;
}

// Without VLMR_SOURCE_DIR the script is looked up two folders above the working directory, so the
// test then depends on where it is started.
std::string Checker() {
    const char* s = std::getenv("VLMR_SOURCE_DIR");
    return std::string(s ? s : "../..") + "/app/document/records/tests/peer/schema_sections.py";
}

// Lower-case digits with no prefix or leading zeros, the form in which the checker prints: 0x4020
// gives "4020".
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// Reads back the length that LoadTest::Formula stored in the block's head. The expected text thus
// follows whatever exprParse produced instead of a fixed number. Valid only for fields that have a
// formula, such as the two of calcTable.
uint16_t CodeLength(const DocumentRecord* doc, uint16_t i) {
    return bytes::Get16(doc->calcTable->fields[i].formula + kFormulaCodeLengthAt);
}

class DocumentPeer : public LoadTest {
protected:
    // The base SetUp has to run first: TearDown also runs after a skip and needs the folder and
    // hooks in place. A skip raised here keeps the test body from running.
    void SetUp() override {
        LoadTest::SetUp();
        int rc = 0;
        // The comma operator runs the command for its exit code and drops its text; only rc != 0
        // decides.
        if (Shell("/usr/bin/python3 -c 'import olefile'", &rc), rc != 0) GTEST_SKIP() << "python3-olefile is needed";
    }
};

TEST_F(DocumentPeer, OlefileReadsASavedDocument) {
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    int rc = 0;
    const std::string out = Shell("/usr/bin/python3 " + Checker() + " " + path_, &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::string dbf = dir_.string() + "/cust.dbf";
    // The values follow BuildDocument. Field ids print in hex with the table in the high half, so
    // MakeFieldId(1, 3) appears as 10003 and the join pair as 10002=20001. The first count is 2
    // because the variable and calculated tables are not counted; they get the AUXTABLE and
    // CALCTABLE lines. The option word is expected without bits 0x4000 and 0x0020, whatever the
    // document in memory holds.
    const std::string expected =
        "VERSION 80000136\n"
        "DOCINFO " + path_ + " counts=2,1,0,0,1,1,0 kinds=3,0,0,0,0,0,0,0 option=" + Hex(doc->optionBits & ~0x4020u) +
        " dword=" + Hex(doc->flags) + " view=1 find=0 password=0\n"
        "TABLE 1 path=" + dbf + " code=1 conn=0 name=Customers alias=1 words=11223344,7 sql='' type= "
        "order=10003,10001 sort=6 pw=0,5 pk=0\n"
        "  Name pos=0 type=1 width=30 valid=1,0,0,0\n"
        "  Balance pos=1 type=0 width=10 dec=-2 serial=1001+5\n"
        "  Note pos=2 type=1 width=60 text='kept text' typed=3:typed\n"
        "  Flag pos=3 type=5 width=1 options=53,4321\n"
        "TABLE 2 path=orders code=204 conn=1 name=Orders alias=0 words=0,0 sql='SELECT id, total FROM orders' "
        "type= order= sort=0 pw=0,0 pk=0\n"
        "  id pos=0 type=0 width=11 dec=0\n"
        "  total pos=1 type=0 width=12 dec=2\n"
        "AUXTABLE 1 path= code=32512 conn=0 name= alias=0 words=0,0 sql='' type= order= sort=0 pw=0,0 pk=0\n"
        "  Counter pos=0 type=0 width=8 dec=0\n"
        "CALCTABLE Double value=0 position=0 type=0 code=" + std::to_string(CodeLength(doc, 0)) + "\n"
        "CALCTABLE Label value=1 position=1 type=1 code=" + std::to_string(CodeLength(doc, 1)) + "\n"
        "JOIN 1: 1(0) 2(0) 10002=20001\n"
        "FORMAT 1: kind=1 extra=0 body='#,##0.00'\n"
        "LCONNECTION 1: code=204 server=dsn=orders user=ann data=0 type=\n"
        "NORMTABLE 1: empty\n";
    // The whole report is compared as one string, so an additional, missing or reordered line
    // fails as well as a wrong value.
    EXPECT_EQ(out, expected);
}

// Stands in for the hook that supplies the view's picture; the document is not looked at. The
// rectangle and the line are what the test later looks for in the SVG as <rect and <line, so both
// must stay.
bool DrawPicture(DocumentRecord*, docio::ViewPicture* picture) {
    HDC dc = CreateMetaFileA(nullptr);
    if (!dc) return false;
    Rectangle(dc, 10, 10, 400, 300);
    MoveToEx(dc, 10, 10, nullptr);
    LineTo(dc, 400, 300);
    // CloseMetaFile ends the recording and uses up dc, which must not be touched afterwards. The
    // metafile handle is left in picture for the caller.
    picture->metafile = CloseMetaFile(dc);
    picture->xExtent = 4000;
    picture->yExtent = 3000;
    std::strcpy(picture->layoutName, "Form 1");
    return picture->metafile != nullptr;
}

// The view's picture, taken out of the file by python3-olefile, is drawn by
// libwmf's wmf2svg.
TEST_F(DocumentPeer, Wmf2svgDrawsTheStoredPicture) {
    int rc = 0;
    if (Shell("command -v wmf2svg", &rc), rc != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is needed";
    // Starting from the installed hooks keeps the message and convert hooks that SetUp put in;
    // only the picture hook changes.
    docio::DocIoHooks hooks = docio::DocGetIoHooks();
    hooks.takeViewPicture = DrawPicture;
    docio::DocSetIoHooks(&hooks);
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const std::string wmf = (dir_ / "view.wmf").string(), svg = (dir_ / "view.svg").string();
    // In the stream, bytes 4 to 83 hold the layout name, cut at its first zero byte, and the
    // metafile starts at byte 92. The script prints the name, which becomes out, and writes the
    // rest to the file given as its second argument.
    const std::string extract = "/usr/bin/python3 -c 'import sys, olefile; d = olefile.OleFileIO(sys.argv[1])"
                                ".openstream(\"QUICKVIEW/CurrentView\").read(); print(d[4:84].split(b\"\\0\")[0]"
                                ".decode()); open(sys.argv[2], \"wb\").write(d[92:])' " + path_ + " " + wmf;
    std::string out = Shell(extract, &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "Form 1\n");
    out = Shell("wmf2svg -o " + svg + " " + wmf, &rc);
    ASSERT_EQ(rc, 0) << out;
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("<svg"), std::string::npos) << text;
    EXPECT_NE(text.find("<rect"), std::string::npos) << text;
    EXPECT_NE(text.find("<line"), std::string::npos) << text;
}

// Table files kept in the document: python3-dbf writes the table, the save
// packs it, the load unpacks it, and python3-dbfread reads the unpacked file.
TEST_F(DocumentPeer, PackedTableUnpacksForDbfread) {
    int rc = 0;
    // Checked in this test and not in SetUp, because the other tests of the class do without these
    // two modules.
    if (!debian_python::PythonModuleAvailable("dbf, dbfread")) GTEST_SKIP() << "python3-dbf and dbfread are needed";
    const std::string base = (dir_ / "cust").string();
    std::string out = Shell("/usr/bin/python3 -c 'import sys, dbf; t = dbf.Table(sys.argv[1], \"NAME C(20); QTY N(5,0)\", "
                            "dbf_type=\"db3\"); t.open(dbf.READ_WRITE); [t.append(r) for r in "
                            "((\"ann\", 3), (\"bo\", 12), (\"cy\", 0))]; t.close()' " + base + ".dbf", &rc);
    ASSERT_EQ(rc, 0) << out;
    // Plain text, not a real index: it only gives the table a companion file of the same base
    // name. No check below reads its content.
    std::ofstream(base + ".VDX") << "index";
    DocumentRecord* doc = BuildDocument();
    // The same path BuildDocument sets, written from base so that the record surely names the file
    // made above.
    std::snprintf(doc->tables[0]->fileName, sizeof doc->tables[0]->fileName, "%s.dbf", base.c_str());
    doc->tables[1]->tableFlags = 0x0100;  // shares table 1's files
    doc->optionBits |= 0x0200;
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    // With the originals gone, the rows read at the end can only come from the copy inside the
    // document.
    std::filesystem::remove(base + ".dbf");
    std::filesystem::remove(base + ".VDX");

    // Flags of 0 ask for the full load; Load's default, kOpenRecordsOnly, would read the records
    // alone.
    DocumentRecord* back = Load(path_, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->optionBits & 0x0200);
    // The load chooses the name of the unpacked file, so it is taken from the record. Table 2
    // shares table 1's files and must therefore show the identical path.
    const std::string unpacked = back->tables[0]->fileName;
    EXPECT_STREQ(back->tables[1]->fileName, unpacked.c_str());
    EXPECT_EQ(std::filesystem::path(unpacked).parent_path(), std::filesystem::temp_directory_path());
    out = Shell("/usr/bin/python3 -c 'import sys, dbfread; [print(r[\"NAME\"], r[\"QTY\"]) for r in "
                "dbfread.DBF(sys.argv[1])]' " + unpacked, &rc);
    // The unpacked files lie in the system's temporary folder, outside dir_, so TearDown does not
    // reach them. They are removed before the assertion on rc, which would otherwise leave them
    // behind when it fails.
    std::filesystem::remove(unpacked);
    std::filesystem::remove(std::filesystem::path(unpacked).replace_extension(".VDX"));
    ASSERT_EQ(rc, 0) << out;
    // The names come back without the padding of their 20-character column.
    EXPECT_EQ(out, "ann 3\nbo 12\ncy 0\n");
}

// Files of older versions assembled by libgsf's "gsf createole" from a
// VERSION stream and a flat DOCUMENT stream of records load.
TEST_F(DocumentPeer, OldFilesAssembledByGsfLoad) {
    int rc = 0;
    if (Shell("command -v gsf", &rc), rc != 0) GTEST_SKIP() << "gsf (libgsf-bin) is needed";
    DocumentRecord* model = BuildDocument();
    // The flags decide what becomes of the version: a records-only load leaves 0x8000012E as it
    // is, while a quiet conversion turns 0x8000012D into 0x80000136.
    struct Case {
        uint32_t version;
        uint32_t flags;
        uint32_t versionAfter;
    };
    for (const Case& c : {Case{0x8000012E, docio::kOpenRecordsOnly, 0x8000012E},
                          Case{0x8000012D, docio::kOpenConvertQuietly, 0x80000136}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        const std::filesystem::path parts = dir_ / "parts";
        std::filesystem::create_directories(parts);
        {
            // The enclosing block matters: the destructor closes DOCUMENT at its end, before gsf
            // reads the file and before Load uses the shared record context.
            FlatFile f((parts / "DOCUMENT").string());
            f.Version(c.version);
            // Two tables are announced although four table records follow; the calculated and
            // variable tables are not part of the count.
            f.DocInfo(2);
            for (TableRecord* t : {model->tables[0], model->tables[1], model->calcTable, model->variableTable})
                f.Table(model, t);
        }
        uint8_t version[4];
        bytes::Put32(version, c.version);
        // The temporary stream is destroyed at the end of the statement, so the four bytes are on
        // disk before gsf runs.
        std::ofstream((parts / "VERSION").string(), std::ios::binary).write(reinterpret_cast<char*>(version), 4);
        const std::string file = (dir_ / "old.vlm").string();
        // Clears the compound file of the previous pass, so each pass loads what gsf has just
        // made.
        std::filesystem::remove(file);
        // Changing into the folder first lets the parts be named without a path, which gives
        // streams called plainly VERSION and DOCUMENT.
        const std::string out = Shell("cd " + parts.string() + " && gsf createole " + file + " VERSION DOCUMENT", &rc);
        ASSERT_EQ(rc, 0) << out;
        DocumentRecord* doc = Load(file, c.flags);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->formatVersion, c.versionAfter);
        ASSERT_EQ(doc->tableCount, 2);
        EXPECT_STREQ(doc->tables[1]->queryText, "SELECT id, total FROM orders");
        EXPECT_EQ(doc->tables[0]->fieldCount, 4);
        EXPECT_EQ(doc->calcTable->fieldCount, 2);
        EXPECT_EQ(doc->variableTable->fieldCount, 1);
        EXPECT_TRUE(shown.empty());
    }
}

}  // namespace

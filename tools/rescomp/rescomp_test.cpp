// The resource compiler: source text in, bundle entries out.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/resource_templates.h"
#include "platform/testing/test_paths.h"
#include "rc_compiler.h"
#include "rc_error.h"

namespace {

namespace fs = std::filesystem;
using platform::bundle::Entry;
using platform::bundle::ResId;
using Bytes = std::vector<uint8_t>;

// Gives each test its own temporary directory, where Write puts the input files and from which
// Compile reads them, so that tests cannot see each other's files.
class RescompTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in this buffer, so it has to be a writable string,
        // not a temporary or a literal. The path is copied into dir_ before the buffer goes away.
        std::string pattern = (fs::temp_directory_path() / "rescompXXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& name, const std::string& text)
    {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        // Binary mode keeps the bytes as given. The stream is a temporary, closed at the end of
        // the statement, so the content is complete before anything reads the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Results are keyed by type first, then name. The source is written as test.rc in the test's
    // directory, which is why error tests look for that name and why relative file names resolve
    // beside it.
    std::map<std::pair<ResId, ResId>, Bytes> Compile(const std::string& source, std::vector<fs::path> includes = {})
    {
        std::map<std::pair<ResId, ResId>, Bytes> out;
        for (Entry& e : rescomp::CompileResourceFile(Write("test.rc", source), includes).entries)
            out[{e.type, e.name}] = std::move(e.data);
        return out;
    }

    // Type 10 is RCDATA. If the entry is absent, at() throws and the test fails.
    Bytes Rcdata(const std::string& items)
    {
        auto entries = Compile("1 RCDATA BEGIN " + items + " END\n");
        return entries.at({ResId::Number(10), ResId::Number(1)});
    }

    // The error message of compiling `source`, or "" when it compiles.
    std::string ErrorOf(const std::string& source)
    {
        // Only CompileError is turned into text; another exception type escapes and fails the
        // test.
        try {
            Compile(source);
        } catch (const rescomp::CompileError& e) {
            return e.what();
        }
        return "";
    }

    // String `id` as stored in its block.
    std::string StringOf(const std::map<std::pair<ResId, ResId>, Bytes>& entries, uint16_t id)
    {
        const Bytes& block = entries.at({ResId::Number(6), ResId::Number(platform::bundle::StringBlockOf(id))});
        std::string_view text;
        // The view does not own its characters, so the result is copied into a string before
        // returning.
        EXPECT_TRUE(platform::bundle::StringInBlock(block, platform::bundle::StringSlotOf(id), text));
        return std::string(text);
    }

    fs::path dir_;
};

TEST_F(RescompTest, DataItemsEncodeAsWordsLongsAndBytes)
{
    struct Case {
        const char* items;
        Bytes bytes;
    };
    // Plain numbers take two bytes and L numbers four, low byte first. -1 and 65535 give the same
    // two bytes, and -32768 is 0x8000, stored as 00 80. The expressions come to 7, (1 | 4) << 1 =
    // 10 and 255. Strings get no terminator: "ab" adds two bytes, and the zero after c is there
    // because it was written.
    const Case cases[] = {
        {"1, 2", {1, 0, 2, 0}},
        {"-1, 65535, -32768", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80}},
        {"0x12345678L", {0x78, 0x56, 0x34, 0x12}},
        {"-2L, 1l", {0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}},
        {"1 + 2 * 3, (1 | 4) << 1, ~0 & 0xFF", {7, 0, 10, 0, 0xFF, 0}},
        {"\"ab\", \"c\\0\"", {'a', 'b', 'c', 0}},
        {"\"\", 3", {3, 0}},
        {"1,", {1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Rcdata(c.items), c.bytes) << c.items;
    // A symbol's value needs an L number in the item to be stored as 32 bits.
    EXPECT_EQ(Rcdata("WS_CHILD | 0L"), (Bytes{0, 0, 0, 0x40}));
    EXPECT_EQ(Rcdata("VK_F1, IDOK"), (Bytes{0x70, 0, 1, 0}));
}

TEST_F(RescompTest, TextBecomesCodePage1252WithEscapes)
{
    auto entries = Compile(
        "STRINGTABLE\nBEGIN\n"
        "  1 \"caf\xC3\xA9\"\n"                        // é as UTF-8
        "  2, \"\xE2\x82\xAC 5 \xE2\x80\x94 \xC5\xA0\"\n"  // € — Š live in 0x80-0x9F
        "  3 \"a\\tb\\nc\\\\d\\\"e\"\"f\\x41\\101\\0g\"\n"
        "  4 \"one \" \"two\"\n"
        "  0xFFFF L\"wide prefix\"\n"
        "END\n");
    EXPECT_EQ(StringOf(entries, 1), "caf\xE9");
    EXPECT_EQ(StringOf(entries, 2), "\x80 5 \x97 \x8A");
    // The explicit length of 15 keeps the embedded zero byte and the g after it, which a plain
    // literal would cut off. Both \x41 and the octal \101 are A, and the doubled quote is one
    // quote character.
    EXPECT_EQ(StringOf(entries, 3), std::string("a\tb\nc\\d\"e\"fAA\0g", 15));
    EXPECT_EQ(StringOf(entries, 4), "one two");
    EXPECT_EQ(StringOf(entries, 0xFFFF), "wide prefix");
}

TEST_F(RescompTest, BadInputIsReportedWithItsLine)
{
    struct Case {
        const char* source;
        int line;
        const char* message;
    };
    // Lines count from 1. A duplicate is reported at its second occurrence, an unclosed #if at the
    // #if itself, and a missing END on the last line that holds a token. The BITMAP case names
    // test.rc because that file exists but is no bitmap.
    const Case cases[] = {
        {"STRINGTABLE BEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", 3, "duplicate string id 1"},
        {"STRINGTABLE BEGIN\n 1 \"a\"\n 2 bad\nEND\n", 3, "expected the string's text"},
        {"STRINGTABLE BEGIN\n 1 \"\xE2\x9C\x93\"\nEND\n", 2, "without a code page 1252 form"},
        {"STRINGTABLE BEGIN\n 1 \"\xC3\"\nEND\n", 2, "without a code page 1252 form"},
        {"1 RCDATA BEGIN\n 70000\nEND\n", 2, "does not fit in 16 bits"},
        {"\n\n1 RCDATA BEGIN 1 2 END\n", 3, "expected ',' or END"},
        {"1 RCDATA BEGIN\n \"abc\nEND\n", 2, "unterminated string"},
        {"1 RCDATA BEGIN\n \"\\q\"\nEND\n", 2, "unknown escape"},
        {"1 RCDATA BEGIN\n UNDEFINED_X\nEND\n", 2, "undefined symbol 'UNDEFINED_X'"},
        {"1 RCDATA BEGIN\n 1,\n", 2, "missing END"},
        {"1 RCDATA BEGIN 1 END\n\n1 RCDATA BEGIN 2 END\n", 3, "duplicate resource 1"},
        {"0 RCDATA BEGIN 1 END\n", 1, "out of range"},
        {"1 RCDATA \"nofile.bin\"\n", 1, "cannot open"},
        {"\n#include \"missing.h\"\n", 2, "cannot find include file"},
        {"#define A 1\n#define A 2\n", 2, "'A' redefined"},
        {"#define F(x) x\n1 RCDATA BEGIN F(1) END\n", 2, "takes arguments"},
        {"\n#if 1\n", 2, "#if without #endif"},
        {"#endif\n", 1, "#endif without #if"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n BOGUS \"x\", 1, 0, 0, 1, 1\nEND\n", 3, "expected a control statement"},
        {"1 DIALOG 0, 0, 10 BEGIN\nEND\n", 1, "expected ','"},
        {"1 MENU\nBEGIN\n MENUITEM \"x\" 5\nEND\n", 3, "expected ','"},
        {"1 MENU\nBEGIN\n MENUITEM \"x\", 5, BOLD\nEND\n", 3, "expected a menu option"},
        {"1 ACCELERATORS\nBEGIN\n \"^C\", 1, VIRTKEY\nEND\n", 3, "cannot be VIRTKEY"},
        {"1 ACCELERATORS\nBEGIN\n \"C\", 1, SHIFT\nEND\n", 3, "need a VIRTKEY"},
        {"1 ACCELERATORS\nBEGIN\n \"abc\", 1\nEND\n", 3, "one character"},
        {"1 BITMAP \"test.rc\"\n", 1, "not a .bmp file"},
        {"1 MENUEX BEGIN END\n", 1, "not supported"},
        {"1 RCDATA BEGIN 1 $ END\n", 1, "unexpected character '$'"},
        {"1 TOOLBAR 16 15\nBEGIN\nEND\n", 1, "expected ','"},
        {"1 TOOLBAR 16, 15\nBEGIN\n BUTTON 0\nEND\n", 3, "button command id"},
        {"1 TOOLBAR 16, 15\nBEGIN\n MENUITEM 5\nEND\n", 3, "expected BUTTON, SEPARATOR or END"},
    };
    for (const Case& c : cases) {
        // If a source compiles by mistake the error is empty, so both searches below fail and the
        // case is printed.
        const std::string error = ErrorOf(c.source);
        const std::string where = "test.rc:" + std::to_string(c.line) + ": ";
        EXPECT_NE(error.find(where), std::string::npos) << c.source << "\n=> " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.source << "\n=> " << error;
    }
}

TEST_F(RescompTest, PreprocessorIncludesDefinesAndConditions)
{
    Write("ids/app_ids.h",
          "#pragma once\n#ifndef APP_IDS_H\n#define APP_IDS_H\n"
          "#define IDS_A 100\n#define IDS_B (IDS_A + 1) /* derived */\n"
          "#define LONG_ONE \\\n  7\n"
          "typedef struct { int x; } NotForRc; // C code lines are skipped\n"
          "#endif\n");
    // The // inside the quoted text must survive comment removal.
    Write("local.h", "#include \"app_ids.h\"\n#define URL \"http://example/x\"\n");
    // PICK is 1 and NOT_DEFINED is unknown, so the #if is 0 || 0 and its #error is skipped.
    // LONG_ONE is 7 after line joining, so the #elif defines SEVEN. IDS_B expands in two steps to
    // (100 + 1), the id 101 checked below.
    auto entries = Compile(
        "#include <windows.h>\nLANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
        "#include \"local.h\"\n#include \"app_ids.h\"\n"
        "/* a block comment\n   over lines */\n"
        "#ifdef IDS_A\n#define PICK 1\n#else\n#define PICK 2\n#endif\n"
        "#if defined(NOT_DEFINED) || PICK != 1\n#error wrong branch\n#elif LONG_ONE == 7\n#define SEVEN 7\n#endif\n"
        "STRINGTABLE BEGIN IDS_A URL IDS_B \"b\" SEVEN \"seven\" END // trailing\n",
        {dir_ / "ids"});
    EXPECT_EQ(StringOf(entries, 100), "http://example/x");
    EXPECT_EQ(StringOf(entries, 101), "b");
    EXPECT_EQ(StringOf(entries, 7), "seven");
}

TEST_F(RescompTest, NamesAndTypes)
{
    // The length is given because the first byte is zero and would otherwise end the literal at
    // once.
    Write("blob.bin", std::string("\x00\x01\xFE\xFF", 4));
    auto entries = Compile(
        "#define RT_OWN 858\n"
        "FuncGroup RCDATA { 1 }\n"
        "yyYACCTBL UD_RES_yyYACC BEGIN 2 END\n"
        "26300 RT_OWN PRELOAD DISCARDABLE BEGIN 3 END\n"
        "5 RCDATA \"blob.bin\"\n"
        "\"Quoted\" RCDATA BEGIN 4 END\n");
    // Names come back in upper case whatever the source used, quoted or not. A macro that expands
    // to a number gives a numeric type, as RT_OWN does with 858.
    EXPECT_EQ(entries.at({ResId::Number(10), ResId::Name("FUNCGROUP")}), (Bytes{1, 0}));
    EXPECT_EQ(entries.at({ResId::Name("UD_RES_YYYACC"), ResId::Name("YYYACCTBL")}), (Bytes{2, 0}));
    EXPECT_EQ(entries.at({ResId::Number(858), ResId::Number(26300)}), (Bytes{3, 0}));
    EXPECT_EQ(entries.at({ResId::Number(10), ResId::Number(5)}), (Bytes{0, 1, 0xFE, 0xFF}));
    EXPECT_EQ(entries.at({ResId::Number(10), ResId::Name("QUOTED")}), (Bytes{4, 0}));
}

TEST_F(RescompTest, ToolBarHoldsButtonSizeAndCommandIds)
{
    // The words are stored low byte first: 0xE100 becomes 00 E1, and 600, which is 0x258, becomes
    // 58 02.
    auto entries = Compile(
        "#define ID_NEW 0xE100\n"
        "128 TOOLBAR 16, 15\n"
        "BEGIN\n"
        "    BUTTON ID_NEW\n"
        "    SEPARATOR\n"
        "    BUTTON 600\n"
        "END\n");
    // version 1, 16 x 15, three entries: 0xE100, separator (0), 600.
    EXPECT_EQ(entries.at({ResId::Number(241), ResId::Number(128)}),
              (Bytes{1, 0, 16, 0, 15, 0, 3, 0, 0x00, 0xE1, 0, 0, 0x58, 0x02}));
}

TEST_F(RescompTest, DialogDefaultsAndStyleLists)
{
    auto entries = Compile(
        "1 DIALOG 1, 2, 3, 4\n"
        "BEGIN\n"
        "  CTEXT \"c\", -1, 0, 0, 1, 1, SS_NOPREFIX | NOT WS_GROUP\n"
        "  LISTBOX 10, 0, 0, 1, 1\n"
        "  GROUPBOX \"g\", 11, 0, 0, 1, 1, WS_GROUP, WS_EX_TRANSPARENT\n"
        "  CONTROL \"t\", 12, BUTTON, BS_AUTORADIOBUTTON | NOT WS_VISIBLE, 0, 0, 1, 1\n"
        "END\n"
        "2 DIALOG 0, 0, 1, 1 CAPTION \"x\" BEGIN END\n");
    platform::DialogTemplate d;
    ASSERT_TRUE(platform::DecodeDialogTemplate(entries.at({ResId::Number(5), ResId::Number(1)}), d));
    EXPECT_FALSE(d.extended);
    EXPECT_EQ(d.style, 0x80880000u);  // no STYLE: WS_POPUP | WS_BORDER | WS_SYSMENU
    ASSERT_EQ(d.controls.size(), 4u);
    // WS_CHILD and WS_VISIBLE make 0x50000000, SS_NOPREFIX adds 0x80 and the centering of CTEXT
    // adds 1. WS_GROUP, 0x20000, must be absent because of the NOT.
    EXPECT_EQ(d.controls[0].style, 0x50000081u);
    // Without written styles a list box has WS_BORDER (0x800000) and LBS_NOTIFY (1) on top of the
    // child and visible bits.
    EXPECT_EQ(d.controls[1].style, 0x50800001u);
    EXPECT_EQ(d.controls[1].className.name, "LISTBOX");
    EXPECT_EQ(d.controls[2].style, 0x50020007u);
    EXPECT_EQ(d.controls[2].exStyle, 0x20u);
    // NOT also removes a default in a generic CONTROL: WS_VISIBLE is gone, leaving WS_CHILD and
    // BS_AUTORADIOBUTTON (9).
    EXPECT_EQ(d.controls[3].style, 0x40000009u);
    EXPECT_EQ(d.controls[3].className.name, "BUTTON");
    ASSERT_TRUE(platform::DecodeDialogTemplate(entries.at({ResId::Number(5), ResId::Number(2)}), d));
    // WS_CAPTION is 0xC00000 and contains the WS_BORDER bit, so 0x80880000 becomes 0x80C80000.
    EXPECT_EQ(d.style, 0x80C80000u);  // CAPTION adds WS_CAPTION
}

// A combo box's kind is a choice, not a flag: the statement's simple kind
// applies only when the written styles name none.
TEST_F(RescompTest, ComboBoxKindFromWrittenStyles)
{
    auto entries = Compile(
        "1 DIALOG 0, 0, 9, 9\n"
        "BEGIN\n"
        "  COMBOBOX 1, 0, 0, 1, 1\n"
        "  COMBOBOX 2, 0, 0, 1, 1, CBS_DROPDOWN | WS_VSCROLL\n"
        "  COMBOBOX 3, 0, 0, 1, 1, CBS_DROPDOWNLIST\n"
        "  COMBOBOX 4, 0, 0, 1, 1, CBS_SORT\n"
        "END\n");
    platform::DialogTemplate d;
    ASSERT_TRUE(platform::DecodeDialogTemplate(entries.at({ResId::Number(5), ResId::Number(1)}), d));
    ASSERT_EQ(d.controls.size(), 4u);
    // The low two bits hold the kind: 1 simple, 2 drop-down, 3 drop-down list. Adding the simple
    // default to a written CBS_DROPDOWN would give 1 | 2 = 3, a different kind. CBS_SORT (0x100)
    // names no kind, so the fourth box stays simple.
    const uint32_t kinds[] = {0x1, 0x2, 0x3, 0x1};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(d.controls[i].style & 0x3u, kinds[i]) << "control " << i + 1;
    EXPECT_EQ(d.controls[1].style, 0x50210002u);  // WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL
    EXPECT_EQ(d.controls[3].style & 0x100u, 0x100u);
}

TEST_F(RescompTest, CursorFileSplitsIntoImagesAndGroup)
{
    // One 2x2 cursor image with hot spot (1, 0).
    Bytes cur = {0, 0, 2, 0, 1, 0, 2, 2, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 22, 0, 0, 0, 'I', 'M', 'G', '!'};
    Write("arrow.cur", std::string(cur.begin(), cur.end()));
    auto entries = Compile("IDC_CUR_ARROW CURSOR \"arrow.cur\"\n");
    // The image is stored as type 1 with the hot spot in front, two words x = 1 and y = 0, then
    // the data unchanged.
    EXPECT_EQ(entries.at({ResId::Number(1), ResId::Number(1)}), (Bytes{1, 0, 0, 0, 'I', 'M', 'G', '!'}));
    // In the group, type 12, the height is 4, twice the image's 2, because a cursor holds two
    // masks one above the other. The size is 8, the 4 data bytes plus the 4 of the hot spot, and
    // the last word is the image's id, 1.
    EXPECT_EQ(entries.at({ResId::Number(12), ResId::Name("IDC_CUR_ARROW")}),
              (Bytes{0, 0, 2, 0, 1, 0, 2, 0, 4, 0, 1, 0, 1, 0, 8, 0, 0, 0, 1, 0}));
}

// Returns the program's exit code, or -1 if it did not exit normally, such as when a signal ended
// it. Error output is dropped because failing runs are expected here.
int RunRescomp(const std::string& args)
{
    const int status = std::system((test_paths::Path("RESCOMP_PATH") + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RescompTest, ProgramExitsNonZeroAndLeavesNoOutputOnError)
{
    const fs::path out = dir_ / "out.vrb";
    const fs::path good = Write("good.rc", "1 RCDATA BEGIN 1 END\n");
    const fs::path bad = Write("bad.rc", "1 RCDATA BEGIN 1 END\n2 RCDATA BEGIN oops END\n");
    // This run must succeed, since the output file it leaves is what the failing run below has to
    // get rid of.
    ASSERT_EQ(RunRescomp("-o " + out.string() + " -d " + (dir_ / "out.d").string() + " " + good.string()), 0);
    EXPECT_TRUE(fs::exists(out));
    std::ifstream depfile(dir_ / "out.d");
    std::string deps((std::istreambuf_iterator<char>(depfile)), std::istreambuf_iterator<char>());
    EXPECT_NE(deps.find(good.string()), std::string::npos);

    // The first resource in bad.rc is valid and the second is not, so the error comes after some
    // input was accepted. No output may remain, not even the file from the earlier run.
    EXPECT_EQ(RunRescomp("-o " + out.string() + " " + bad.string()), 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NE(RunRescomp("-o " + out.string()), 0);
}

}  // namespace

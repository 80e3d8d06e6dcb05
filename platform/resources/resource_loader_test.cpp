// The resource functions over the sample bundle (testdata/RESTEST.rc).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bundle_module.h"
#include "platform/resource_templates.h"
#include "platform/testing/test_paths.h"
#include "platform/win_error.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "testdata/RESTEST_ids.h"

namespace {

namespace fs = std::filesystem;
using platform::detail::BundleModule;

const std::string kEnglish = test_paths::Path("RESOURCE_TESTDATA_DIR") + "/restesten.vrb";

// A file that can't be opened reads as an empty vector, so tests that depend on its contents check
// the size or compare bytes.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating matters because one path is reused: a shorter case must not keep the tail of a longer
// one.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Takes ints so that values like 0xFF and characters like 'a' can share one list without narrowing
// errors.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// A fresh directory for one test, removed with its contents when the object goes out of scope,
// even if an ASSERT leaves the test early.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "vrbtestXXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer rather than a literal.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Opens the English sample bundle anew for each test. bundle_ is what gets closed at the end;
// module_ is the handle form that the Win32-style functions take.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bundle_ = platform::detail::OpenBundleModule(kEnglish);
        // A failed ASSERT in SetUp keeps the test body from running with a null bundle.
        ASSERT_NE(bundle_, nullptr) << "cannot open " << kEnglish;
        module_ = platform::detail::BundleModuleHandle(bundle_);
    }
    void TearDown() override { platform::detail::CloseBundleModule(bundle_); }

    // The bytes of a resource through FindResource/LoadResource/LockResource/SizeofResource.
    std::vector<uint8_t> Read(LPCSTR name, LPCSTR type)
    {
        HRSRC found = FindResourceA(module_, name, type);
        // A resource that isn't found gives an empty vector, so the caller's comparison fails with
        // a readable message.
        if (found == nullptr) return {};
        HGLOBAL loaded = LoadResource(module_, found);
        EXPECT_NE(loaded, nullptr);
        const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
        EXPECT_NE(data, nullptr);
        // The size comes from the found handle and the data from the loaded one, as in Win32.
        return std::vector<uint8_t>(data, data + SizeofResource(module_, found));
    }

    std::string String(UINT id, int size = 256)
    {
        // The 'X' filler makes sure that the terminator found below was written by LoadStringA and
        // not left over from a zeroed buffer.
        std::vector<char> buffer(static_cast<size_t>(size) + 1, 'X');
        const int n = LoadStringA(module_, id, buffer.data(), size);
        // The returned length must exclude the terminator, and no zero byte may come earlier in
        // the text.
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer.data()));
        return std::string(buffer.data(), static_cast<size_t>(n));
    }

    BundleModule* bundle_ = nullptr;
    HMODULE module_ = nullptr;
};

// Text is kept in code page 1252, one byte per character: the accented letter in "Caf\xE9" is the
// single byte E9, not a two-byte UTF-8 sequence.
TEST_F(BundleTest, StringsLoadAsAuthoredIn1252)
{
    EXPECT_EQ(String(IDS_GREETING), "Hello, world");
    EXPECT_EQ(String(IDS_CAFE), "Caf\xE9 cr\xE8me");
    EXPECT_EQ(String(IDS_ESCAPES), "Tab\there \"quoted\" back\\slash AA end\n");
    EXPECT_EQ(String(IDS_LAST), "last id");
}

TEST_F(BundleTest, MissingStringIsEmptyWithLengthZero)
{
    // 70000 doesn't fit in 16 bits and is refused by a check of its own, yet it must look the same
    // to the caller as an id nobody defined.
    for (UINT id : {3u, 16u, 18u, 999u, 65534u, 70000u}) {
        // Starts with text, so the check on buffer[0] shows that a failed load still clears the
        // buffer.
        char buffer[8] = "junk";
        SetLastError(0);
        EXPECT_EQ(LoadStringA(module_, id, buffer, sizeof buffer), 0) << id;
        EXPECT_EQ(buffer[0], '\0') << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << id;
    }
}

TEST_F(BundleTest, StringIsTruncatedToTheBuffer)
{
    struct Case {
        int size;
        std::string expected;
    };
    // "Hello, world" has 12 characters, so 13 is the smallest size that holds it whole. Size 12
    // loses the last letter, and size 1 has room for the terminator only.
    for (const Case& c : {Case{1, ""}, Case{2, "H"}, Case{6, "Hello"}, Case{12, "Hello, worl"}, Case{13, "Hello, world"},
                          Case{100, "Hello, world"}}) {
        EXPECT_EQ(String(IDS_GREETING, c.size), c.expected) << c.size;
    }
    // With size 0 there is no room even for a terminator, so the buffer must not be touched.
    char untouched[4] = "abc";
    EXPECT_EQ(LoadStringA(module_, IDS_GREETING, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(BundleTest, RcdataReadsBackByteExact)
{
    struct Case {
        LPCSTR name;
        LPCSTR type;
        std::vector<uint8_t> bytes;
    };
    // The same resources are asked for in several spellings: "#26988" for the number, "#10" for
    // RT_RCDATA, and "funcgroup" to show that names ignore case. The byte pair 0x34, 0x12 is the
    // word 0x1234, low byte first.
    const Case cases[] = {
        {MAKEINTRESOURCE(IDRC_WORDS), RT_RCDATA,
         Bytes({1, 0, 0x34, 0x12, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00, 'a', 'b', 'c', 0, 0, 0})},
        {"#26988", RT_RCDATA, Bytes({1, 0, 0x34, 0x12, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00, 'a', 'b', 'c', 0, 0, 0})},
        {"FuncGroup", RT_RCDATA, Bytes({3, 0, 'a', 'n', 'd', 2, 0, 0, 0})},
        {"funcgroup", "#10", Bytes({3, 0, 'a', 'n', 'd', 2, 0, 0, 0})},
        {"yyYACCTBL", "UD_RES_yyYACC", Bytes({2, 1, 2, 1, 0, 0, 'y', 'y'})},
        {MAKEINTRESOURCE(IDR_RECORDS), MAKEINTRESOURCE(RT_RECORDS), Bytes({7, 0, 8, 0})},
    };
    for (const Case& c : cases) {
        // A numeric name is not a readable string, so it is printed as its number.
        const std::string label = IS_INTRESOURCE(c.name) ? std::to_string(reinterpret_cast<uintptr_t>(c.name)) : c.name;
        EXPECT_EQ(Read(c.name, c.type), c.bytes) << label;
    }
    // Compares with the source file itself, so the embedded data must come through compiling and
    // loading unchanged.
    EXPECT_EQ(Read(MAKEINTRESOURCE(IDRC_EMBEDDED), RT_RCDATA),
              ReadFile(test_paths::Path("RESOURCE_TESTDATA_SOURCE_DIR") + "/embedded.bin"));
}

TEST_F(BundleTest, MissingResourcesSayWhatIsMissing)
{
    struct Case {
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    };
    // The error tells apart a type the bundle doesn't have at all from a name that is absent under
    // a known type. IDRC_WORDS exists, but under RCDATA, so asking for it as type 11 reports the
    // type.
    const Case cases[] = {
        {MAKEINTRESOURCE(26999), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"NoSuchName", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCE(IDRC_WORDS), MAKEINTRESOURCE(11), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"yyYACCTBL", "UD_RES_OTHER", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"#", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Reset before each call, so an error left by the previous case can't satisfy the check.
        SetLastError(0);
        EXPECT_EQ(FindResourceA(module_, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    // A null module resolves to no bundle here, which is a different error from a resource missing
    // in a bundle.
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(IDRC_WORDS), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_EQ(LoadResource(module_, nullptr), nullptr);
    // The address of module_ is readable memory but no bundle entry, so handles must be checked
    // against the open bundles and not simply cast back.
    EXPECT_EQ(SizeofResource(module_, reinterpret_cast<HRSRC>(&module_)), 0u);
}

// Names differ in case and arguments in order, but both lookups must arrive at the same entry.
TEST_F(BundleTest, FindResourceExTakesTypeFirst)
{
    HRSRC a = FindResourceA(module_, "FuncGroup", RT_RCDATA);
    HRSRC b = FindResourceExA(module_, RT_RCDATA, "FUNCGROUP", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Null works as the module because only the resource handle counts, and loading one resource
    // twice gives the same handle.
    EXPECT_EQ(LoadResource(module_, a), LoadResource(nullptr, b));
    EXPECT_FALSE(FreeResource(LoadResource(module_, a)));
}

TEST_F(BundleTest, DialogTemplateDecodesToTheSource)
{
    platform::DialogTemplate d;
    // Decoding uses the span form, so it also shows that no bytes are left over after the last
    // control.
    ASSERT_TRUE(platform::DecodeDialogTemplate(Read(MAKEINTRESOURCE(IDD_SAMPLE), RT_DIALOG), d));
    EXPECT_TRUE(d.extended);
    // The bits add up to 0x80C800C0.
    EXPECT_EQ(d.style, 0x80000000u | 0x00C00000u | 0x00080000u | 0x80u | 0x40u);  // popup caption sysmenu modalframe setfont
    // 0x97 is the long dash in code page 1252. The space after it also ends the hex escape, which
    // would otherwise swallow the "d" of "dialog".
    EXPECT_EQ(d.caption, "Sample \x97 dialog");
    EXPECT_EQ(std::vector<int16_t>({d.x, d.y, d.cx, d.cy}), std::vector<int16_t>({10, 20, 200, 120}));
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.faceName, "MS Sans Serif");
    EXPECT_EQ(d.weight, 400);
    EXPECT_EQ(d.charset, 1);

    using platform::TemplateRef;
    const uint32_t child = 0x50000000;  // WS_CHILD | WS_VISIBLE
    // The values are positional, so reordering the fields of DialogControl would break this table.
    // The id -1 checks that signs survive. An empty {} is a control without any text reference,
    // while Name("") is one whose text is present but empty; the stored kind byte keeps them
    // apart.
    const std::vector<platform::DialogControl> expected = {
        {TemplateRef::Name("STATIC"), TemplateRef::Name("&Name:"), -1, 7, 9, 30, 8, child | 0x20000, 0, 0},
        {TemplateRef::Name("EDIT"), {}, IDC_NAME, 40, 7, 150, 12, child | 0x10000 | 0x80, 0, 0},
        {TemplateRef::Name("BUTTON"), TemplateRef::Name("&Sorted"), IDC_SORTED, 7, 25, 60, 10, child | 0x10000 | 3, 0, 0},
        {TemplateRef::Name("COMBOBOX"), {}, IDC_KIND, 40, 40, 100, 60, child | 0x10000 | 3 | 0x200000, 0, 0},
        {TemplateRef::Name("msctls_progress32"), TemplateRef::Name(""), 1004, 7, 60, 180, 8, child | 0x800000, 0x200, 0},
        {TemplateRef::Name("STATIC"), TemplateRef::Number(IDI_SAMPLE), -1, 7, 75, 0, 0, child | 3, 0, 0},
        {TemplateRef::Name("BUTTON"), TemplateRef::Name("OK"), 1, 80, 100, 50, 14, child | 0x10000 | 1, 0, 0},
        {TemplateRef::Name("BUTTON"), TemplateRef::Name("Cancel"), 2, 140, 100, 50, 14, child, 0, 0},
    };
    // Has to stop the test on a mismatch, because the loop indexes d.controls by the expected
    // count.
    ASSERT_EQ(d.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(d.controls[i], expected[i]) << "control " << i;
}

TEST_F(BundleTest, MenuAndAcceleratorsDecodeToTheSource)
{
    platform::MenuTemplate menu;
    ASSERT_TRUE(platform::DecodeMenuTemplate(Read(MAKEINTRESOURCE(IDM_MAIN), RT_MENU), menu));
    using platform::MenuItem;
    // Popups and the separator carry id 0, and the separator has empty text as well. The popup
    // flag is stored together with others, as "&Edit" shows with the help flag.
    const platform::MenuTemplate expectedMenu{{
        MenuItem{platform::kMenuPopup, 0, "&File",
                 {MenuItem{0, ID_FILE_OPEN, "&Open...\tCtrl+O", {}},
                  MenuItem{platform::kMenuSeparator, 0, "", {}},
                  MenuItem{platform::kMenuGrayed, ID_FILE_EXIT, "E&xit", {}}}},
        MenuItem{platform::kMenuPopup | platform::kMenuHelp, 0, "&Edit",
                 {MenuItem{platform::kMenuChecked, ID_EDIT_COPY, "&Copy", {}}}},
    }};
    EXPECT_EQ(menu, expectedMenu);

    platform::AcceleratorTable table;
    ASSERT_TRUE(platform::DecodeAcceleratorTable(Read(MAKEINTRESOURCE(IDA_MAIN), RT_ACCELERATOR), table));
    // Without kAccelVirtKey the key is a character code: 15 is Ctrl+O, O being the 15th letter.
    // With it the key is a virtual key, such as 0x70 for F1 or 0x2D for Insert.
    const platform::AcceleratorTable expectedTable = {
        {0, 15, ID_FILE_OPEN},
        {platform::kAccelVirtKey, 0x70, ID_FILE_EXIT},
        {platform::kAccelVirtKey | platform::kAccelControl | platform::kAccelShift, 'C', ID_EDIT_COPY},
        {platform::kAccelVirtKey | platform::kAccelAlt | platform::kAccelNoInvert, 0x2D, ID_EDIT_COPY},
    };
    EXPECT_EQ(table, expectedTable);
}

TEST_F(BundleTest, ImagesAreStoredAsWin32Keeps)
{
    const std::vector<uint8_t> bmp = ReadFile(test_paths::Path("RESOURCE_TESTDATA_SOURCE_DIR") + "/sample.bmp");
    // A .bmp file starts with a 14-byte file header that the resource form leaves out.
    EXPECT_EQ(Read(MAKEINTRESOURCE(IDB_SAMPLE), RT_BITMAP), std::vector<uint8_t>(bmp.begin() + 14, bmp.end()));

    const std::vector<uint8_t> group = Read(MAKEINTRESOURCE(IDI_SAMPLE), RT_GROUP_ICON);
    // A group is a 6-byte header plus 14 bytes per image, 34 bytes for two. It describes the
    // images only; their pixels are separate RT_ICON resources.
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(group[4], 2);  // two images
    const std::vector<uint8_t> ico = ReadFile(test_paths::Path("RESOURCE_TESTDATA_SOURCE_DIR") + "/sample.ico");
    for (int i = 0; i < 2; ++i) {
        // The second image's entry starts at byte 20.
        const uint8_t* entry = group.data() + 6 + 14 * i;
        EXPECT_EQ(entry[4] | entry[5] << 8, 1) << "planes from the image header";
        EXPECT_EQ(entry[6] | entry[7] << 8, 32) << "bit count from the image header";
        // The last two bytes of an entry hold the id of its RT_ICON resource. An .ico file has a
        // 4-byte file offset there instead, so its entries are 16 bytes long.
        const int id = entry[12] | entry[13] << 8;
        const std::vector<uint8_t> image = Read(MAKEINTRESOURCE(id), RT_ICON);
        // Image data in the .ico begins after 6 + 2 * 16 = 38 bytes. Multiplying by this image's
        // own size works as long as both images in sample.ico are equally large and stored in
        // order.
        const size_t offset = 6 + 2 * 16 + static_cast<size_t>(i) * image.size();
        ASSERT_LE(offset + image.size(), ico.size());
        EXPECT_EQ(image, std::vector<uint8_t>(ico.begin() + offset, ico.begin() + offset + image.size()));
    }
}

TEST(BundleFileTest, DamagedOrMissingFilesAreRefused)
{
    TempDir dir;
    const std::vector<uint8_t> good = ReadFile(kEnglish);
    // Guarantees that the fixed offsets up to 40 below lie inside the file.
    ASSERT_GT(good.size(), 64u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // One flipped bit must be noticed wherever it falls, from the first byte to the last, so
    // checking only the header would not pass.
    for (size_t at : {size_t{0}, size_t{9}, size_t{40}, good.size() / 2, good.size() - 1}) {
        Case c{"flipped byte", good};
        c.bytes[at] ^= 0x10;
        cases.push_back(c);
    }
    // Size 0 is an existing but empty file, and has to give the bad-format error rather than
    // file-not-found.
    for (size_t size : {size_t{0}, size_t{10}, good.size() / 2, good.size() - 1})
        cases.push_back(Case{"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size))});
    // Extra data at the end is refused as well, so a bundle's length must match exactly.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back(Case{"trailing byte", longer});

    const std::string path = dir.Path() + "/damaged.vrb";
    // Every kind of damage gives the same error code; the label only tells which case failed.
    for (const Case& c : cases) {
        WriteFile(path, c.bytes);
        SetLastError(0);
        EXPECT_EQ(platform::detail::OpenBundleModule(path), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.what;
    }
    SetLastError(0);
    EXPECT_EQ(platform::detail::OpenBundleModule(dir.Path() + "/missing.vrb"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Handles taken from a bundle must be recognised as stale once it is closed, not followed into
// freed memory.
TEST(BundleFileTest, HandlesDieWithTheirBundle)
{
    BundleModule* bundle = platform::detail::OpenBundleModule(kEnglish);
    ASSERT_NE(bundle, nullptr);
    HMODULE module = platform::detail::BundleModuleHandle(bundle);
    HRSRC found = FindResourceA(module, "FuncGroup", RT_RCDATA);
    HGLOBAL loaded = LoadResource(module, found);
    // Resource handles survive a trip through a 4-byte field.
    const uint32_t stored = HandleToU32(loaded);
    // Checked while the bundle is still open, so the refusals below can only come from closing it.
    ASSERT_NE(LockResource(U32ToHandle(stored)), nullptr);
    platform::detail::CloseBundleModule(bundle);

    char buffer[16] = "junk";
    // The module handle no longer resolves, yet the buffer is still emptied.
    EXPECT_EQ(LoadStringA(module, IDS_GREETING, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LockResource(loaded), nullptr);
    // found was an entry's address, so it has to be looked up among the open bundles before it is
    // read.
    EXPECT_EQ(SizeofResource(module, found), 0u);
    EXPECT_EQ(LoadResource(module, found), nullptr);
}

// Through LoadLibrary: the Windows names of language bundles.
TEST(LanguageBundleTest, RequestedLanguageElseEnglish)
{
    struct Case {
        const char* code;
        const char* greeting;
    };
    // "fr" shows that the code's case doesn't matter. DE ends up with the English greeting because
    // that language can't be loaded, and an empty code goes straight to English.
    for (const Case& c : {Case{"FR", "Bonjour"}, Case{"fr", "Bonjour"}, Case{"DE", "Hello, world"},
                          Case{"EN", "Hello, world"}, Case{"", "Hello, world"}}) {
        const std::string folder = test_paths::Path("RESOURCE_TESTDATA_DIR");
        HMODULE module = platform::LoadLanguageBundle(folder.c_str(), "RESTEST", c.code);
        ASSERT_NE(module, nullptr) << c.code;
        char buffer[32] = "";
        LoadStringA(module, IDS_GREETING, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.greeting) << c.code;
        // Strings the French bundle lacks are not taken from English.
        if (std::string(c.greeting) == "Bonjour") {
            // The fallback picks a whole bundle, not single strings: once French is loaded, a
            // string it lacks stays missing.
            EXPECT_EQ(LoadStringA(module, IDS_CAFE, buffer, sizeof buffer), 0);
        }
        // Each round gives its module back before the next one loads.
        EXPECT_TRUE(FreeLibrary(module));
    }
    SetLastError(0);
    // Neither the German nor the English bundle of this stem exists, so the fallback fails too.
    // The test only asks for some error code, not a certain one.
    EXPECT_EQ(platform::LoadLanguageBundle(test_paths::Path("RESOURCE_TESTDATA_DIR").c_str(), "NOSUCH", "DE"), nullptr);
    EXPECT_NE(GetLastError(), 0u);
}

TEST(LanguageBundleTest, LoadLibraryOpensBundleByWindowsName)
{
    // Upper case and .DLL, while the file in that folder is restesten.vrb, so LoadLibraryA has to
    // translate the name.
    const std::string name = test_paths::Path("RESOURCE_TESTDATA_DIR") + "/RESTESTEN.DLL";
    HMODULE module = LoadLibraryA(name.c_str());
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCE(IDR_RECORDS), MAKEINTRESOURCE(RT_RECORDS));
    ASSERT_NE(found, nullptr);
    // The record resource is the four bytes 7, 0, 8, 0 that the RCDATA test lists.
    EXPECT_EQ(SizeofResource(module, found), 4u);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 7);
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace

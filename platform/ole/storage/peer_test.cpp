// Interoperability with other compound-file programs: files we write are read
// by python3-olefile and libgsf's gsf tool with the same names and bytes, and
// files written by gnumeric's ssconvert and by gsf are read by us.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/text_edge.h"
#include "platform/win_memory.h"
#include "test_support.h"

namespace {

using namespace storage_test;
using Contents = std::map<std::string, std::vector<uint8_t>>;  // UTF-8 path -> bytes

// Returns the wait status from pclose, or -1 if no pipe could be opened; 0 means the command ran
// and exited with 0. Output is appended to the string, and error output is included only if the
// command redirects it.
int RunCommand(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n;
    // The pipe is drained even when the caller wants no output, so the command cannot stall on a
    // full pipe.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output) output->append(buffer, n);
    return pclose(pipe);
}

// Tests the same interpreter path that ReadWithOlefile runs, so another python3 on the PATH cannot
// give a misleading answer.
bool HaveOlefile() { return RunCommand("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0; }
bool HaveProgram(const char* name) { return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1") == 0; }

// A file that cannot be opened yields an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every stream of a file as olefile reads it, checked strictly: any structure
// olefile counts as incorrect fails the read.
Contents ReadWithOlefile(const std::string& file, const std::string& dir) {
    // The script saves each stream in a file named by its index and prints index, tab and path.
    // Stream names thus never have to serve as file names, and binary data stays out of the
    // printed text.
    static const char* kScript = R"(
import olefile, os, sys
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for i, entry in enumerate(ole.listdir(streams=True, storages=False)):
    data = ole.openstream(entry).read()
    with open(os.path.join(sys.argv[2], str(i)), 'wb') as f:
        f.write(data)
    print(str(i) + '\t' + '/'.join(entry))
)";
    std::string script = dir + "/list.py";
    // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
    // script before python starts.
    std::ofstream(script) << kScript;
    std::string out;
    // The forced encoding makes the printed names UTF-8 whatever the locale, to match the keys
    // ReadWithUs builds. Error output joins the listing so that a failed run shows its traceback
    // in the message below.
    int rc = RunCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + script + " '" + file + "' '" + dir + "' 2>&1", &out);
    // A gtest ASSERT needs a function returning void, so a failure is recorded here and the
    // function still returns what it could parse.
    EXPECT_EQ(rc, 0) << out;
    Contents contents;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        auto tab = line.find('\t');
        // Lines without a tab, such as those of a traceback, are not stream entries.
        if (tab == std::string::npos) continue;
        // For a line of 3, tab, DOCINFO/HEADER the key is DOCINFO/HEADER and the bytes come from
        // the file named 3 in dir.
        contents[line.substr(tab + 1)] = ReadFileBytes(dir + "/" + line.substr(0, tab));
    }
    return contents;
}

// Every stream of a storage as we read it, keyed like olefile's paths.
void ReadWithUs(IStorage* stg, const std::string& prefix, Contents& out) {
    // Walks the tree depth first, adding a slash to the prefix at each level. Storages get no
    // entry of their own, so an empty storage leaves no trace in the result, just as the olefile
    // listing leaves storages out.
    for (const auto& [name, type] : ListElements(stg)) {
        std::string path = prefix + platform::AnsiToUtf8(name);
        if (type == STGTY_STREAM) {
            ASSERT_EQ(GetStream(stg, name.c_str(), out[path]), S_OK) << path;
        } else {
            Ref<IStorage> sub;
            ASSERT_EQ(stg->OpenStorage(name.c_str(), nullptr, kOpenRead, nullptr, 0, sub.put()), S_OK) << path;
            ReadWithUs(sub.get(), path + "/", out);
        }
    }
}

Contents ReadFileWithUs(const std::string& file) {
    Contents out;
    Ref<IStorage> root;
    EXPECT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.put()), S_OK);
    // The EXPECT above does not stop the function, so a failed open must be caught here before the
    // null root is used.
    if (root) ReadWithUs(root.get(), "", out);
    return out;
}

class Peer : public ::testing::Test {
protected:
    // A document shaped like ours: nested storages, record streams, an empty
    // stream, sizes around the mini-stream limit, a large stream, a name
    // with a character beyond ASCII.
    Contents WriteSample(const std::string& file) {
        Contents expected;
        // The root is released when the function returns, after info and table, which are declared
        // later. By then the file is complete and another program can open it.
        Ref<IStorage> root;
        EXPECT_EQ(StgCreateDocfile(file.c_str(), kCreateMode, 0, root.put()), S_OK);
        // Writes a stream under its ANSI name and records the bytes under the UTF-8 path that
        // peers report. The move comes after PutStream has used the bytes.
        auto put = [&](IStorage* stg, const std::string& prefix, const char* name, std::vector<uint8_t> bytes) {
            EXPECT_EQ(PutStream(stg, name, bytes), S_OK);
            expected[prefix + platform::AnsiToUtf8(name)] = std::move(bytes);
        };
        put(root.get(), "", "VERSION", Pattern(10, 1));
        put(root.get(), "", "empty", {});
        // The literal is split because c is a hex digit and would otherwise be taken into the \xFC
        // escape.
        put(root.get(), "", "B\xFC" "cher", Pattern(4097, 2));
        put(root.get(), "", "DBF", Pattern(3u << 20, 3));
        Ref<IStorage> info, table;
        EXPECT_EQ(root->CreateStorage("DOCINFO", kCreateMode, 0, 0, info.put()), S_OK);
        put(info.get(), "DOCINFO/", "HEADER", Pattern(118, 4));
        // At 4095 bytes a stream still lives in the mini stream, while at 4096 it moves to
        // ordinary sectors; this pair covers both sides of the boundary.
        put(info.get(), "DOCINFO/", "limit", Pattern(4095, 5));
        put(info.get(), "DOCINFO/", "limit2", Pattern(4096, 6));
        EXPECT_EQ(info->CreateStorage("TABLE_1", kCreateMode, 0, 0, table.put()), S_OK);
        // Sizes run from 0 to 299, with streams 300 and 600 empty, while the seed grows with i, so
        // streams of equal size still have their own seeds.
        for (int i = 1; i <= 700; ++i)
            put(table.get(), "DOCINFO/TABLE_1/", std::to_string(i).c_str(), Pattern(i % 300, 100 + i));
        return expected;
    }

    TempDir temp_;
};

TEST_F(Peer, OlefileReadsOurFiles) {
    if (!HaveOlefile()) GTEST_SKIP() << "python3-olefile is not installed (apt-get install python3-olefile)";
    std::string file = temp_.File("ours.vdb");
    Contents expected = WriteSample(file);
    Contents theirs = ReadWithOlefile(file, temp_.path());
    // The loop below looks up just the expected paths, so this count is what catches an extra
    // stream.
    EXPECT_EQ(theirs.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
        auto it = theirs.find(path);
        // The fatal form leaves the test before the end iterator could be dereferenced.
        ASSERT_NE(it, theirs.end()) << path;
        EXPECT_TRUE(it->second == bytes) << path;
    }
}

TEST_F(Peer, GsfListsAndCatsOurFiles) {
    if (!HaveProgram("gsf")) GTEST_SKIP() << "gsf is not installed (apt-get install libgsf-bin)";
    std::string file = temp_.File("ours.vdb");
    Contents expected = WriteSample(file);
    std::string listing;
    ASSERT_EQ(RunCommand("gsf list '" + file + "'", &listing), 0) << listing;
    std::map<std::string, size_t> listed;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        // A stream's line begins with f and ends with its size and path, so one ending in 118
        // DOCINFO/HEADER gives listed the value 118. Splitting at blanks relies on the sample's
        // names having none.
        if (w.size() >= 3 && w[0] == "f") listed[w.back()] = std::stoul(w[w.size() - 2]);
    }
    EXPECT_EQ(listed.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
        ASSERT_EQ(listed.count(path), 1u) << path;
        EXPECT_EQ(listed[path], bytes.size()) << path;
    }
    for (const char* path : {"VERSION", "DBF", "DOCINFO/limit2", "DOCINFO/TABLE_1/299"}) {
        std::string out;
        ASSERT_EQ(RunCommand("gsf cat '" + file + "' " + path, &out), 0);
        // RunCommand appends by length, so zero bytes in a stream survive the trip through the
        // string.
        EXPECT_TRUE(std::vector<uint8_t>(out.begin(), out.end()) == expected[path]) << path;
    }
}

TEST_F(Peer, WeReadWorkbooksGnumericWrites) {
    // Both are needed because ssconvert writes the workbooks and olefile supplies the reading that
    // ours is compared with.
    if (!HaveProgram("ssconvert") || !HaveOlefile())
        GTEST_SKIP() << "needs gnumeric (ssconvert) and python3-olefile installed";
    std::string csv = temp_.File("table.csv");
    {
        std::ofstream out(csv);
        out << "name,amount\n";
        for (int i = 0; i < 2000; ++i) out << "row" << i << "," << i * 3 << "\n";
    }
    for (const char* format : {"excel_biff8", "excel_biff7"}) {
        std::string xls = temp_.File(std::string(format) + ".xls");
        ASSERT_EQ(RunCommand(std::string("ssconvert -T Gnumeric_Excel:") + format + " '" + csv + "' '" + xls +
                      "' >/dev/null 2>&1"),
                  0);
        std::string dir = temp_.File(format);
        // ReadWithOlefile writes its script and numbered files into dir but does not create it. A
        // directory per format keeps the two sets apart.
        std::filesystem::create_directory(dir);
        Contents theirs = ReadWithOlefile(xls, dir);
        Contents ours = ReadFileWithUs(xls);
        // Two empty maps would compare equal, so the comparison proves something only once ours is
        // known to have streams.
        ASSERT_FALSE(ours.empty());
        EXPECT_TRUE(ours == theirs) << format;
    }

    // The workbook reader's sequence: test, open transacted and shared,
    // copy "Book" whole into a memory stream and read it in place.
    std::string xls = temp_.File("excel_biff7.xls");
    ASSERT_EQ(StgIsStorageFile(xls.c_str()), S_OK);
    Ref<IStorage> root;
    // The mode is STGM_TRANSACTED, 0x10000, plus STGM_SHARE_DENY_NONE, 0x40; the access bits are
    // zero, which means read.
    ASSERT_EQ(StgOpenStorage(xls.c_str(), nullptr, 0x10040, nullptr, 0, root.put()), S_OK);
    Ref<IStream> book, memory;
    ASSERT_EQ(root->OpenStream("Book", nullptr, 0x10, 0, book.put()), S_OK);
    // The stream has to stay usable after its root storage is released, since the copy below reads
    // from it.
    root.Reset();
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, memory.put()), S_OK);
    ULARGE_INTEGER all, read, written;
    // The count is far beyond the stream's length, so CopyTo stops at the end of the data, and
    // read and written report the real size.
    all.QuadPart = 0xFFFFFFFFu;
    ASSERT_EQ(book->CopyTo(memory.get(), all, &read, &written), S_OK);
    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(memory.get(), &block), S_OK);
    auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    // The length is taken from written. Its low half is enough, because the requested count
    // already fits in 32 bits.
    std::vector<uint8_t> copied(bytes, bytes + written.u.LowPart);
    GlobalUnlock(block);
    EXPECT_EQ(read.QuadPart, written.QuadPart);
    EXPECT_TRUE(copied == ReadFileWithUs(xls)["Book"]);
    // The record type is stored low byte first: 0x09 | 0x08 << 8 gives 0x0809.
    EXPECT_EQ(copied[0] | copied[1] << 8, 0x0809);  // beginning-of-file record
}

TEST_F(Peer, WeReadArchivesGsfCreates) {
    if (!HaveProgram("gsf")) GTEST_SKIP() << "gsf is not installed (apt-get install libgsf-bin)";
    std::string src = temp_.File("src");
    std::filesystem::create_directories(src + "/folder");
    Contents expected;
    // Writes a plain file for gsf to pack and records the same bytes under the relative path,
    // which is also the path expected inside the archive.
    auto put = [&](const std::string& rel, size_t size, uint32_t seed) {
        auto bytes = Pattern(size, seed);
        std::ofstream(src + "/" + rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
        expected[rel] = bytes;
    };
    put("small", 100, 1);
    put("limit", 4096, 2);
    put("large", 300000, 3);
    put("folder/inner", 5000, 4);
    put("folder/tiny", 1, 5);
    std::string ole = temp_.File("theirs.ole");
    // Changing into src first lets the members be named by relative paths, so the archive's paths
    // match the keys in expected.
    ASSERT_EQ(RunCommand("cd '" + src + "' && gsf createole '" + ole + "' small limit large folder >/dev/null 2>&1"), 0);
    // Comparing whole maps catches missing and extra streams as well as differing bytes.
    EXPECT_TRUE(ReadFileWithUs(ole) == expected);
}

}  // namespace

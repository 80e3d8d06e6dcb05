// Other programs read our document files, and we read theirs: python3-olefile
// with a checker written from the layout tables, libgsf's `gsf list`, `gsf
// cat` and `gsf createole`; and a second process meets the in-use status.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "byte_order.h"
#include "doc_file.h"
#include "privileges.h"
#include "revision.h"
#include "skeleton.h"

using namespace docfile;
using namespace docfile_test;

namespace {

// Compares our document files with what outside tools make of them, in both directions. The first
// two tests write a skeleton document and let the Python checker and gsf read it; the third reads
// back a file that gsf packed; the last has a second process open a file held here. Shell carries
// the traffic, returning standard output and errors as one text and the exit code through rc.
// WriteDocument closes the file before it gives out the path, because the document context is
// global and would otherwise still hold it.
std::string Shell(const std::string& command, int* rc = nullptr) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    // rc is left untouched when the shell cannot start, so callers begin with -1 to make their
    // check fail.
    if (!p) return out;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) out.append(chunk.data(), n);
    const int status = pclose(p);
    if (rc) *rc = WEXITSTATUS(status);
    return out;
}

std::string SourceDir() {
    const char* s = std::getenv("VLMR_SOURCE_DIR");
    return std::string(s ? s : "../..") + "/app/document/file/tests/peer";
}

class Peer : public ::testing::Test {
protected:
    void SetUp() override {
        // A successful import prints nothing, so any output, including a missing interpreter,
        // skips the tests.
        if (!std::filesystem::exists("/usr/bin/gsf") || Shell("/usr/bin/python3 -c 'import olefile'") != "")
            GTEST_SKIP() << "gsf (libgsf-bin) and python3-olefile are needed";
        std::string pattern = std::filesystem::temp_directory_path().string() + "/docpeer-XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
        // dir_ is set only once the directory exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        DocSetRecordReporter([](int id, uint32_t) { ADD_FAILURE() << "length message " << id; });
        ASSERT_TRUE(DocReserveReadBuffer(256));
    }
    void TearDown() override {
        DocResetContext();
        DocFreeReadBuffer();
        DocSetRecordReporter(nullptr);
        // TearDown also runs after a skip or a failed SetUp, when dir_ is still empty and there is
        // nothing to remove.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string WriteDocument() {
        const std::string path = dir_ + "/skeleton.vlm";
        EXPECT_EQ(DocCreateFile(path.c_str()), 0);
        // This path is text stored inside the document, which the checker reports back; the file
        // itself is at the path above.
        EXPECT_EQ(WriteSkeleton("C:\\docs\\skeleton.vlm"), 0);
        EXPECT_EQ(DocCloseFile(0, nullptr), 0);
        return path;
    }
    std::string dir_;
};

TEST_F(Peer, OlefileCheckerReadsEverySectionAndRecordFrame) {
    const std::string path = WriteDocument();
    int rc = -1;
    const std::string out = Shell("/usr/bin/python3 " + SourceDir() + "/docfile_check.py check " + path, &rc);
    ASSERT_EQ(rc, 0) << out;
    std::ostringstream want;
    want << "DOCUMENT path=C:\\docs\\skeleton.vlm\nREVISION 1\nMAREVISION 0\nMAFIELDNAMES Name,City\n"
         << "PRIVILEGES entries=2\n";
    // The expected report has one line per section. VIEW has three records, and CALCTABLE adds a
    // directory entry with a name as VIEW does, while EXDOCINFO shows a record type and no text.
    for (const char* s : kSectionWriteOrder) {
        want << s << " next=2 ids=1 types=";
        if (std::string(s) == kView) want << "3,4,5 " << SkeletonText(s) << "|page 1|object 1|name=Form 1 value=7 changes=0";
        else if (std::string(s) == kCalcTable) want << "23 " << SkeletonText(s) << "|name=Form 1 value=7 changes=0";
        else if (std::string(s) == kExDocInfo) want << "18 ";
        else want << SectionRecordType(s) << " " << SkeletonText(s);
        want << "\n";
    }
    EXPECT_EQ(out, want.str());
}

TEST_F(Peer, GsfListsAndCatsTheStreams) {
    const std::string path = WriteDocument();
    int rc = -1;
    const std::string list = Shell("/usr/bin/gsf list " + path, &rc);
    ASSERT_EQ(rc, 0) << list;
    for (const char* s : kSectionWriteOrder) {
        EXPECT_NE(list.find(std::string(" ") + s + "/HEADER\n"), std::string::npos) << s;
        EXPECT_NE(list.find(std::string(" ") + s + "/1\n"), std::string::npos) << s;
    }
    // The leading blank and the line end make these whole-name matches: without the blank,
    // REVISION would also be found inside MAREVISION.
    for (const char* e : {" VERSION\n", " DOCUMENT\n", " USERS/PRIVILEGES\n", " REVISION\n", " MAREVISION\n",
                          " MAFIELDNAMES\n"})
        EXPECT_NE(list.find(e), std::string::npos) << e;
    const std::string version = Shell("/usr/bin/gsf cat " + path + " VERSION", &rc);
    // The length is given because the zero byte would end the text early. The four bytes are
    // 0x80000136, low byte first.
    EXPECT_EQ(version, std::string("\x36\x01\x00\x80", 4));
    const std::string header = Shell("/usr/bin/gsf cat " + path + " TABLE/HEADER", &rc);
    ASSERT_EQ(header.size(), 6u + 112u);
    // Count 1 in two bytes, next id 2 in four, and then the first entry's record id 1.
    EXPECT_EQ(header.substr(0, 10), std::string("\x01\x00\x02\x00\x00\x00\x01\x00\x00\x00", 10));
    const std::string doc = Shell("/usr/bin/gsf cat " + path + " DOCUMENT", &rc);
    ASSERT_GE(doc.size(), 10u);
    // The first record declares 10 bytes, six of header and four of payload, has type 7 and
    // repeats the value of the VERSION stream.
    EXPECT_EQ(doc.substr(0, 10), std::string("\x0a\x00\x00\x00\x07\x00\x36\x01\x00\x80", 10));
}

TEST_F(Peer, FilesPackedByGsfReadBackRecordByRecord) {
    const std::string tree = dir_ + "/tree", packed = dir_ + "/packed.vlm";
    int rc = -1;
    std::string out = Shell("/usr/bin/python3 " + SourceDir() + "/docfile_check.py write " + tree, &rc);
    ASSERT_EQ(rc, 0) << out;
    // Running inside the tree makes the names relative, so its streams and storages land in the
    // root. The packed file lies outside the tree and is not picked up by the wildcard.
    out = Shell("cd " + tree + " && /usr/bin/gsf createole " + packed + " *", &rc);
    ASSERT_EQ(rc, 0) << out;

    ASSERT_EQ(DocOpenFile(packed.c_str(), false), 0);
    EXPECT_EQ(DocContext().fileVersion, kVersionCurrent);
    ASSERT_EQ(DocOpenRootRecordStream(kDocumentStream), 0);
    uint32_t len = 0, v = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    ASSERT_EQ(type, kRecVersion);
    ASSERT_EQ(DocReadU32(&v), 0);
    EXPECT_EQ(v, kVersionCurrent);
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    ASSERT_EQ(type, kRecDocInfo);
    char text[260];
    ASSERT_EQ(DocReadString(text, sizeof text), 0);
    EXPECT_STREQ(text, "C:\\docs\\packed.vlm");

    for (const char* section : kSectionReadOrder) {
        SCOPED_TRACE(section);
        uint16_t count = 0;
        DocDirectoryEntry* e = nullptr;
        ASSERT_EQ(DocReadSectionDirectory(section, &count, &e), 0);
        const bool ex = std::string(section) == kExDocInfo;
        ASSERT_EQ(count, ex ? 1 : 2);
        std::vector<std::string> read;
        for (uint16_t i = 0; i < count; ++i) {
            EXPECT_EQ(e[i].changeCount, 2u);
            // Records are followed in directory order and not by id, which is why the expected
            // lists have 3 ahead of 1.
            ASSERT_EQ(DocOpenRecordStream(e[i].recordId), 0);
            for (;;) {
                ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
                // A header read past the last record succeeds with type 0, which ends the loop.
                if (type == 0) break;
                uint32_t marker = 0;
                ASSERT_EQ(DocReadU32(&marker), 0);
                EXPECT_EQ(marker, kSkeletonMarker);
                // This record holds the marker and no string; reading on would run past its
                // payload.
                if (type == kRecExDocInfo) {
                    read.push_back("marker");
                    continue;
                }
                ASSERT_EQ(DocReadString(text, sizeof text), 0);
                read.push_back(std::to_string(type) + ":" + text);
            }
        }
        if (std::string(section) == kView) {
            EXPECT_STREQ(e[0].name, "Form 3");
            EXPECT_EQ(e[0].value, 30u);
            EXPECT_EQ(read, (std::vector<std::string>{"3:VIEW 3", "4:page", "5:object", "3:VIEW 1", "4:page",
                                                      "5:object"}));
        } else if (!ex) {
            const std::string t = std::to_string(SectionRecordType(section)) + ":" + section;
            EXPECT_EQ(read, (std::vector<std::string>{t + " 3", t + " 1"}));
        } else {
            EXPECT_EQ(read, std::vector<std::string>{"marker"});
        }
        delete[] e;
    }
}

TEST_F(Peer, ASecondProcessGetsTheInUseStatus) {
    const std::string path = WriteDocument();
    const char* build = std::getenv("VLMR_BUILD_DIR");
    const std::string probe = std::string(build ? build : "..") + "/bin/tests/docfile_open_probe '" + path + "'";
    ASSERT_EQ(DocOpenFile(path.c_str(), true), 0);
    // The section is held open while the probe runs. The probe prints the first failing status of
    // opening the file and reading VIEW, so a refusal at either step shows here.
    ASSERT_EQ(DocOpenSectionStorage(kView), 0);
    EXPECT_EQ(Shell(probe), "-9988\n");
    // Resetting the context lets go of the file, and the same command then succeeds, so the
    // earlier status came from the file being in use.
    DocResetContext();
    EXPECT_EQ(Shell(probe), "0\n");
}

}  // namespace

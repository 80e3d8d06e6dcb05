// Start-up, driver binding, the driver list file and dispatch through fake
// drivers, with the engine loaded from a sandbox installation folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "drivermgr/driver_list.h"
#include "drivermgr/type_record_image.h"
#include "engine_sandbox.h"

using namespace qengine;

namespace {

// Answers that AskRetry hands out from the front, one for each question. Once they run out it
// answers 0, which ends the retries, so a test with too few answers cannot loop forever.
std::vector<int> g_retryAnswers;
// Counts the questions asked, including those met by an empty queue. It is not reset between
// tests, so a test that checks it sets it to 0 first.
int g_retryQuestions = 0;

int AskRetry(const char*) {
    ++g_retryQuestions;
    if (g_retryAnswers.empty()) return 0;
    const int answer = g_retryAnswers.front();
    g_retryAnswers.erase(g_retryAnswers.begin());
    return answer;
}

// Each test fills the sandbox folder with fake drivers and calls Start, often several times, to
// see what the engine keeps between starts in its driver list file. types_ and count_ describe the
// last start only.
class Binding : public ::testing::Test {
protected:
    static void SetUpTestSuite() { box_ = std::make_unique<EngineSandbox>(); }
    static void TearDownTestSuite() { box_.reset(); }
    // The engine is shut down before the drivers are removed, as it may still have them loaded
    // from the test before. The launch state is put back to 0 because one test changes it.
    void SetUp() override {
        box_->api.exit();
        box_->ClearDrivers();
        box_->api.setLaunchState(0);
        host_ = HostCallbackTable{};
        host_.askRetryLocked = AskRetry;
    }

    // Begins with exit, so a second call in a test is a real restart that has to read the list
    // file again. Record pointers and indexes taken before the call must be looked up anew.
    int Start(const char* language = "EN") {
        box_->api.exit();
        types_ = nullptr;
        count_ = 0;
        const int r = box_->api.init(&types_, &count_, nullptr, nullptr, &host_, nullptr, nullptr, language, 0, 0);
        // The engine's own sources follow the drivers' types; count_ keeps to the drivers'.
        builtIn_ = 0;
        while (builtIn_ < count_ && types_[count_ - 1 - builtIn_].libraryKind == kLibraryKindBuiltIn) ++builtIn_;
        // With five driver types and the four built-in ones init reports 9. The loop counts 4 from
        // the end, and count_ becomes 5.
        count_ -= builtIn_;
        return r;
    }

    // Finds the first record of a library only, since its further types carry an empty name. Those
    // follow directly, so the third type of lqfour.so is at IndexOf("lqfour.so") + 2.
    int IndexOf(const char* library) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (std::strcmp(types_[i].libraryName, library) == 0) return static_cast<int>(i);
        return -1;
    }

    // Decodes the file as it is on disk now. The result's read flag tells whether the list was
    // accepted for the given language.
    DriverList ReadList(const char* language = "EN") const { return DecodeDriverList(box_->ReadList(), language); }

    static std::unique_ptr<EngineSandbox> box_;
    HostCallbackTable host_{};
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t count_ = 0;
    uint32_t builtIn_ = 0;
};
std::unique_ptr<EngineSandbox> Binding::box_;

TEST_F(Binding, EmptyFolderRegistersNothingAndWritesNoList) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(count_, 0u);
    EXPECT_EQ(builtIn_, 4u);  // delimited and fixed-length text, workbook, worksheet
    EXPECT_FALSE(std::filesystem::exists(box_->ListPath()));
}

TEST_F(Binding, OneAndFourTypeLibrariesAreDescribedAndListed) {
    box_->AddDriver("one", "lqone.so");
    box_->AddDriver("four", "lqfour.so");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(count_, 5u);
    const int one = IndexOf("lqone.so"), four = IndexOf("lqfour.so");
    ASSERT_GE(one, 0);
    ASSERT_GE(four, 0);
    int* c = box_->Counters("lqfour.so");
    // The library is started once however many types it has, and then asked to describe each of
    // its four types.
    EXPECT_EQ(c[kDbInfoStart], 1);
    EXPECT_EQ(c[kInitDb], 1);
    EXPECT_EQ(c[kDbInfoDescribe], 4);
    for (int i = 1; i < 4; ++i) {
        const DataSourceTypeRecord& t = types_[four + i];
        EXPECT_STREQ(t.libraryName, "");
        // In a further type the library field holds the index of the library's first record, not a
        // module handle.
        EXPECT_EQ(t.library, static_cast<uintptr_t>(four));
        EXPECT_EQ(t.driverRow, types_[four].driverRow);
        EXPECT_EQ(t.typeCode, 1u + i);
        EXPECT_EQ(t.libraryKind, kLibraryKindDriver);
    }
    const DataSourceTypeRecord& head = types_[four];
    // The version 9.5 is packed with 9 in the high word and 5 in the low word.
    EXPECT_EQ(head.versionMs, (9u << 16) | 5u);
    EXPECT_EQ(head.versionLs, 7u);
    // Slots count from the high bit of each byte: slot n is bit 0x80 >> (n % 8) of byte n / 8.
    // Slot 130 is therefore byte 16, bit 0x20, and slot 14 is byte 1, bit 0x02.
    EXPECT_EQ(head.slotBitmap[0] & 0x80, 0x80);   // slot 0
    EXPECT_EQ(head.slotBitmap[16] & 0x20, 0x20);  // slot 130
    EXPECT_EQ(head.slotBitmap[1] & 0x02, 0);      // slot 14 is only a named export
    EXPECT_NE(types_[one].driverRow, head.driverRow);

    // The list file: header, then the records exactly as in memory.
    const std::vector<uint8_t> file = box_->ReadList();
    // A header of 14 bytes, five type records of 1495, and two blocks of 318, as many as there are
    // libraries: 8125 bytes in all.
    ASSERT_EQ(file.size(), 14u + 5 * 1495 + 2 * 318);
    // Bytes 10 and 11 hold the record count, low byte first, and the last two the language. Other
    // tests patch the count at these places.
    const uint8_t header[14] = {0xFE, 0xF2, 0x01, 0x45, 7, 0, 255, 0, 14, 0, 5, 0, 'E', 'N'};
    EXPECT_EQ(std::memcmp(file.data(), header, 14), 0);
    for (uint32_t i = 0; i < count_; ++i) {
        // A record begins with the checksum of its image, and the image itself starts 12 bytes in.
        // The sum covers the image alone, not the bytes around it.
        const uint8_t* rec = file.data() + 14 + i * 1495;
        uint8_t image[kTypeRecordImageSize];
        WriteTypeRecordImage(types_[i], image);
        EXPECT_EQ(std::memcmp(rec + 12, image, sizeof image), 0) << "record " << i;
        uint32_t sum;
        // Copied out rather than read through a cast, because records of 1495 bytes do not keep
        // the sum on a four-byte boundary.
        std::memcpy(&sum, rec, 4);
        EXPECT_EQ(sum, ImageChecksum(rec + 12, kTypeRecordImageSize));
        EXPECT_STREQ(reinterpret_cast<const char*>(rec + 727), types_[i].inlineExtension);
    }
    const uint8_t* fourRecord = file.data() + 14 + four * 1495 + 12;
    EXPECT_STREQ(reinterpret_cast<const char*>(fourRecord + 409), "lqfour.so");
    EXPECT_EQ(fourRecord[224], 1);
    EXPECT_EQ(std::memcmp(fourRecord + 228, "\0\0\0\0", 4), 0);  // a module handle is not stored
}

TEST_F(Binding, UnchangedFolderReusesTheListWithoutLoadingDrivers) {
    box_->AddDriver("one", "lqone.so");
    box_->AddDriver("four", "lqfour.so");
    ASSERT_EQ(Start(), 0);
    const std::vector<uint8_t> before = box_->ReadList();
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(count_, 5u);
    EXPECT_FALSE(box_->DriverLoaded("lqone.so"));
    EXPECT_FALSE(box_->DriverLoaded("lqfour.so"));
    EXPECT_EQ(box_->ReadList(), before);
    const int four = IndexOf("lqfour.so");
    // A type taken from the list has no driver row until its library is first used, yet the link
    // from a further type to its first record is already in place.
    EXPECT_EQ(types_[four].driverRow, kNoDriverRow);
    EXPECT_EQ(types_[four + 2].library, static_cast<uintptr_t>(four));

    // First use loads, binds and starts the driver once for all its types.
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    // Opens the third type, whose code is 3. Binding fills in the driver row for the first record
    // and for the fourth type as well, although neither was opened, while the open count belongs
    // to the opened type.
    ASSERT_EQ(box_->api.openTable(four + 2, 0, "people", &h, &block), 0);
    EXPECT_TRUE(box_->DriverLoaded("lqfour.so"));
    EXPECT_EQ(h->driverRow, types_[four].driverRow);
    EXPECT_EQ(types_[four + 3].driverRow, types_[four].driverRow);
    EXPECT_EQ(types_[four + 2].openCount, 1u);
    EXPECT_EQ(block.words[1], 3);  // the type code
    EXPECT_EQ(box_->api.closeTable(h), 0);
}

TEST_F(Binding, ReplacedOrDeletedLibraryIsRegisteredAgainOrDropped) {
    box_->AddDriver("one", "lqone.so");
    box_->AddDriver("four", "lqfour.so");
    ASSERT_EQ(Start(), 0);
    // Only the entry of the replaced library is out of date, so lqone.so is loaded and described
    // again while lqfour.so is still served from the list.
    box_->AddDriver("named", "lqone.so");  // a different build under the same name
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(box_->DriverLoaded("lqone.so"));
    EXPECT_FALSE(box_->DriverLoaded("lqfour.so"));
    // Type code 16 comes from the new build and shows that the old record was not kept.
    EXPECT_EQ(types_[IndexOf("lqone.so")].typeCode, 16u);
    DriverList list = ReadList();
    ASSERT_TRUE(list.read);
    EXPECT_EQ(list.records.size(), 5u);

    box_->RemoveDriver("lqfour.so");
    ASSERT_EQ(Start(), 0);
    // Only the single type of lqone.so is left: the four records of the deleted library go
    // together.
    EXPECT_EQ(count_, 1u);
    list = ReadList();
    ASSERT_TRUE(list.read);
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_STREQ(list.records[0].record.libraryName, "lqone.so");
}

TEST_F(Binding, FlippedByteOrOtherLanguageInvalidatesTheList) {
    box_->AddDriver("one", "lqone.so");
    ASSERT_EQ(Start(), 0);
    std::vector<uint8_t> file = box_->ReadList();
    // Skips the 14 header bytes and the 12 bytes before the image, then changes byte 700 of the
    // image. The stored checksum no longer fits, so the list is refused and the driver is loaded
    // again.
    file[14 + 12 + 700] ^= 0x01;  // a byte of the slot bitmap
    box_->WriteList(file);
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(box_->DriverLoaded("lqone.so"));  // registered anew
    EXPECT_TRUE(ReadList().read);                 // and the file rewritten

    // A list belongs to one language. Starting with another one replaces the file, which then no
    // longer decodes for EN.
    ASSERT_EQ(Start("de"), 0);
    EXPECT_FALSE(ReadList("EN").read);
    EXPECT_TRUE(ReadList("DE").read);
}

TEST_F(Binding, GarbageListFilesAreReplaced) {
    box_->AddDriver("one", "lqone.so");
    ASSERT_EQ(Start(), 0);
    const std::vector<uint8_t> good = box_->ReadList();
    std::vector<uint8_t> hugeCount(good.begin(), good.begin() + 14);
    // Sets the record count to 65535 in a file that ends right after its header, so the count must
    // be checked against the file's size before records are read.
    hugeCount[10] = hugeCount[11] = 0xFF;
    std::vector<uint8_t> noise(3000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
    // The last case cuts 700 bytes off a file of 14 + 1495 + 318 = 1827. The remaining 1127 end
    // inside the only record, so more than the trailing block is lost.
    const std::vector<std::vector<uint8_t>> damaged = {
        {}, {0xFE, 0xF2}, hugeCount, noise, std::vector<uint8_t>(good.begin(), good.end() - 700),
    };
    for (const std::vector<uint8_t>& bytes : damaged) {
        box_->WriteList(bytes);
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(count_, 1u);
        EXPECT_TRUE(box_->DriverLoaded("lqone.so")) << "registered anew";
        // The rebuilt file must equal the first one byte for byte, so nothing that differs from
        // start to start may be written into it.
        EXPECT_EQ(box_->ReadList(), good);
    }
}

// A list that passes every check of the format but lists a different number
// of types for a library than the library offers: found when the library is
// first used, and the list is rebuilt at the next start.
TEST_F(Binding, ListedTypesTheLibraryDoesNotOfferAreNotServed) {
    box_->AddDriver("one", "lqone.so");
    ASSERT_EQ(Start(), 0);
    DriverList list = ReadList();
    ASSERT_EQ(list.records.size(), 1u);
    // The second record becomes a further type of the first: no library name, 0 as the index of
    // the first record, and type code 2, which lqone.so does not offer.
    std::vector<DataSourceTypeRecord> forged = {list.records[0].record, list.records[0].record};
    forged[1].libraryName[0] = '\0';
    forged[1].library = 0;
    forged[1].typeCode = 2;
    // The copies still hold the extensions pointer of the record they were made from, so each is
    // pointed at its own inline text before encoding.
    for (DataSourceTypeRecord& r : forged) r.extensions = r.inlineExtension;
    box_->WriteList(EncodeDriverList(forged, "EN", list.probes));

    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(count_, 2u);  // taken from the list as it stands
    EXPECT_FALSE(box_->DriverLoaded("lqone.so"));
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    // This open loads the library and finds the mismatch. Only the type that is not offered is
    // refused; type 0 of the same library opens normally below.
    EXPECT_EQ(box_->api.openTable(1, 0, "ghost", &h, &block), -3002);
    EXPECT_EQ(box_->api.isSupported(1, kSlotOpenTable), 0);
    ASSERT_EQ(box_->api.openTable(0, 0, "real", &h, &block), 0);
    EXPECT_EQ(box_->api.closeTable(h), 0);
    // Removing the list file is what makes the next start register the library anew, with its one
    // real type.
    EXPECT_FALSE(std::filesystem::exists(box_->ListPath()));

    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(count_, 1u);
    EXPECT_EQ(ReadList().records.size(), 1u);
}

TEST_F(Binding, ListThatLacksTypesOfALibraryIsRebuilt) {
    box_->AddDriver("four", "lqfour.so");
    ASSERT_EQ(Start(), 0);
    std::vector<uint8_t> file = box_->ReadList();
    // The cut also drops the block of 318 bytes at the end, and the count is lowered to match. The
    // start below still accepts the list with its two types.
    file.resize(14 + 2 * 1495);  // the head and one further type
    file[10] = 2;
    box_->WriteList(file);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(count_, 2u);
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    // The listed type is valid and opens, but using the library shows that it offers four types,
    // so the list file is removed all the same.
    ASSERT_EQ(box_->api.openTable(1, 0, "t", &h, &block), 0);
    EXPECT_EQ(box_->api.closeTable(h), 0);
    EXPECT_FALSE(std::filesystem::exists(box_->ListPath()));
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(count_, 4u);
}

// A driver whose start fails, or whose version is wrong, must not stop the start or take a place
// in the type table: init still returns 0 and the good driver gets index 0.
TEST_F(Binding, FailingOrWronglyVersionedDriversAreLeftOut) {
    box_->AddDriver("initfail", "lqbad.so");
    box_->AddDriver("oldversion", "lqold.so");
    box_->AddDriver("one", "lqone.so");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(count_, 1u);
    EXPECT_EQ(IndexOf("lqone.so"), 0);
    EXPECT_FALSE(box_->DriverLoaded("lqold.so"));
}

TEST_F(Binding, OdbcTypesComeLast) {
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/libodbc.so.2"))
        GTEST_SKIP() << "the ODBC driver manager is not installed";
    box_->AddDriver("odbc", "lqodbc.so");
    box_->AddDriver("one", "lqa.so");
    box_->AddDriver("four", "lqz.so");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(count_, 7u);
    // By name lqodbc.so would stand between the other two. It comes after the one type of lqa.so
    // and the four of lqz.so instead, at 1 + 4 = 5.
    EXPECT_STREQ(types_[5].libraryName, "lqodbc.so");
    EXPECT_EQ(types_[5].typeCode, 202u);
    EXPECT_EQ(types_[6].typeCode, 203u);
}

// The ODBC driver's types are one per installed ODBC driver: a start whose
// driver manager reads another installed-driver file (another ODBCSYSINI or
// ODBCINSTINI, or the file changed) asks the driver again instead of serving the types
// of the file the list was written with; an unchanged one loads nothing.
TEST_F(Binding, OdbcTypesFollowTheDriverManagersInstalledDriverFile) {
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/libodbc.so.2"))
        GTEST_SKIP() << "the ODBC driver manager is not installed";
    const char* kept = std::getenv("ODBCSYSINI");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable. Later the pointer only tells whether the variable was set at all.
    const std::string keptValue = kept ? kept : "";
    const char* keptName = std::getenv("ODBCINSTINI");
    const std::string keptNameValue = keptName ? keptName : "";
    unsetenv("ODBCINSTINI");
    const std::string first = box_->folder() + "/odbc-first", second = box_->folder() + "/odbc-second";
    for (const std::string& folder : {first, second}) {
        std::filesystem::create_directories(folder);
        // The folder's path serves as the section name, so the two files name different drivers.
        std::ofstream(folder + "/odbcinst.ini") << "[" << folder << "]\nDriver = none.so\n";
    }
    std::ofstream(first + "/other.ini") << "[other]\nDriver = none.so\n";
    box_->AddDriver("odbc", "lqodbc.so");
    box_->AddDriver("one", "lqa.so");

    // One restart of the engine. The registered field tells whether that start has to load
    // lqodbc.so and ask it for its types again.
    struct Step {
        const char* what;
        const std::string* folder;
        const char* fileName;  // ODBCINSTINI; null: not set
        int launchState;
        bool rewriteFile;
        bool registered;
    };
    setenv("ODBCSYSINI", first.c_str(), 1);
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(box_->DriverLoaded("lqodbc.so"));
    // Each step is measured against the list left by the steps before, so their order matters. The
    // start for embedding serves the list written for the second folder as it stands and does not
    // rewrite it, which is why the ordinary start after it must register again.
    const Step steps[] = {
        {"same file", &first, nullptr, 0, false, false},
        {"another folder", &second, nullptr, 0, false, true},
        {"that folder again", &second, nullptr, 0, false, false},
        {"its file rewritten", &second, nullptr, 0, true, true},
        {"the first folder, started for embedding", &first, nullptr, 1, false, false},
        {"the first folder, ordinary start", &first, nullptr, 0, false, true},
        {"another file of that folder", &first, "other.ini", 0, false, true},
        {"that file again", &first, "other.ini", 0, false, false},
        {"back to the folder's odbcinst.ini", &first, nullptr, 0, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        setenv("ODBCSYSINI", step.folder->c_str(), 1);
        if (step.fileName)
            setenv("ODBCINSTINI", step.fileName, 1);
        else
            unsetenv("ODBCINSTINI");
        if (step.rewriteFile) std::ofstream(*step.folder + "/odbcinst.ini", std::ios::app) << "Setup = none.so\n";
        box_->api.setLaunchState(step.launchState);
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(box_->DriverLoaded("lqodbc.so"), step.registered);
        EXPECT_FALSE(box_->DriverLoaded("lqa.so")) << "the other drivers come from the list";
        // One type of lqa.so and two of the ODBC driver, whose first one is therefore at index 1.
        ASSERT_EQ(count_, 3u);
        EXPECT_EQ(types_[1].typeCode, 202u);
    }
    // The launch state and the environment belong to the whole process, so both are put back for
    // the tests that follow. A variable that was not set before is removed, not set to an empty
    // text.
    box_->api.setLaunchState(0);
    if (kept)
        setenv("ODBCSYSINI", keptValue.c_str(), 1);
    else
        unsetenv("ODBCSYSINI");
    if (keptName)
        setenv("ODBCINSTINI", keptNameValue.c_str(), 1);
    else
        unsetenv("ODBCINSTINI");
}

TEST_F(Binding, LockConflictAsksUntilTheUserGivesUp) {
    box_->AddDriver("one", "lqone.so");
    ASSERT_EQ(Start(), 0);
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(box_->api.openTable(0, 0, "orders", &h, &block), 0);
    int* c = box_->Counters("lqone.so");
    // With -1 the fake driver answers locked on every read, so only the user's answer can end the
    // loop.
    c[kLockedAnswers] = -1;
    c[kReadNext] = 0;
    // Read, ask, 1; read, ask, 1; read, ask, 0: three reads and three questions, and then the call
    // gives up with -999.
    g_retryAnswers = {1, 1, 0};
    g_retryQuestions = 0;
    EXPECT_EQ(box_->api.readNext(h, 0, 0, 0, 0, 0, 0), -999);
    EXPECT_EQ(c[kReadNext], 3);
    EXPECT_EQ(g_retryQuestions, 3);

    c[kLockedAnswers] = 1;  // locked once, then free
    g_retryAnswers = {1};
    EXPECT_EQ(box_->api.readNext(h, 0, 0, 0, 0, 0, 0), 0);
    c[kLockedAnswers] = 0;
    EXPECT_EQ(box_->api.closeTable(h), 0);
}

TEST_F(Binding, NamedExportsAndEngineDefaults) {
    box_->AddDriver("named", "lqnamed.so");
    box_->AddDriver("one", "lqone.so");
    ASSERT_EQ(Start(), 0);
    const int named = IndexOf("lqnamed.so"), one = IndexOf("lqone.so");
    // This driver has no GetFuncVec table: its slots are filled from the functions it exports by
    // name, and ReadNext is not among them.
    EXPECT_EQ(box_->api.isSupported(named, kSlotOpenTable), 1);
    EXPECT_EQ(box_->api.isSupported(named, kSlotReadNext), 0);
    EXPECT_EQ(box_->api.isSupported(one, kSlotReadPrev), 0);  // GetFuncVec wins over names
    TableHandle* a = nullptr;
    TableHandle* b = nullptr;
    OpenParameterBlock block{};
    ASSERT_EQ(box_->api.openTable(named, 0, "a", &a, &block), 0);
    ASSERT_EQ(box_->api.openTable(one, 0, "b", &b, &block), 0);
    // An empty slot gives an error code and is never called through.
    EXPECT_EQ(box_->api.readNext(a, 0, 0, 0, 0, 0, 0), -3001);
    uint32_t size = 0;
    EXPECT_EQ(box_->api.recordSize(a, &size), 0);
    EXPECT_EQ(size, 64u);    // the handle's own size
    EXPECT_EQ(box_->api.recordSize(b, &size), 0);
    EXPECT_EQ(size, 4321u);  // the driver's answer
    EXPECT_EQ(box_->api.isSameTable(a, b), 0);  // different drivers: not asked
    EXPECT_EQ(box_->api.isSameTable(b, b), 1);
    box_->api.closeTable(a);
    box_->api.closeTable(b);
}

}  // namespace

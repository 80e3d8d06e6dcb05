/*
 * Exercises the engine's sort files: builds in arrival order, keyed sorts, reads, writes, appends
 * and shutdown, then the naming of temporary files. Most feeds put an entry's own arrival number
 * in its data part, so a test knows what position n must hold without keeping a copy. A build
 * hands out a sort file number counted from 1, and later calls and the record lookup both go by
 * that number. The fixture needs the file manager up before a sort file is built, and releases the
 * sort files before the manager; after that no temporary file may remain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "index_temp_folder.h"
#include "platform/vlmrsup.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "qengine.h"
#include "qengine_sort.h"
#include "vlmrexpr.h"

namespace {

// Hands out entries i = 1 .. count: data part (4 bytes, i) and trailing part
// (2 bytes, i * 7), or a sort key of one number part.
struct Feed {
    // Tests write Feed{n}, which sets the first member only, so count has to stay first.
    uint32_t count = 0;
    uint32_t next = 0;
    // Returned once the entries run out: 1 is the normal end, while a test sets a negative value
    // to act as a failing source.
    int endCode = 1;
    uint32_t id = 0;
    uint16_t trailing = 0;
    uint8_t key[9] = {};
    double (*keyOf)(uint32_t) = nullptr;

    // The pointers handed back lead into the feed itself and the next call overwrites what they
    // show, so an entry must be used before another is fetched.
    static int Fetch(void* context, const void** key, const void** data) {
        auto* f = static_cast<Feed*>(context);
        if (f->next == f->count) return f->endCode;
        f->id = ++f->next;
        // Wraps past 65535: entry 9362 carries 65534, entry 9363 carries 5.
        f->trailing = static_cast<uint16_t>(f->id * 7);
        if (f->keyOf) {
            const double v = f->keyOf(f->id);
            // A zero byte, then the eight bytes of the double at an odd offset, hence memcpy. This
            // makes the key length of 9 that the tests pass to Sort.
            f->key[0] = 0;
            std::memcpy(f->key + 1, &v, 8);
            *key = f->key;
        } else {
            *key = &f->trailing;
        }
        *data = &f->id;
        return 0;
    }
};

// Number 0 would index far outside the table, and after a shutdown there is no table, so call this
// only for a number in use or known to be in the table.
SortFileRecord& Record(uint32_t number) { return GetsortStruct()[number - 1]; }

// The buffer holds four bytes, so this suits only sort files with a 4-byte data part. Feeds count
// from 1, so the starting 0 cannot pass for an entry when a read fails and leaves it untouched.
uint32_t Entry(uint32_t number, uint32_t n) {
    uint32_t v = 0;
    EXPECT_EQ(ReadSort(number, n, &v), 0) << "entry " << n;
    return v;
}

// The lengths 2 and 4 are those of the trailing part and the data part. With no keyOf set, the
// feed delivers the trailing part through the key pointer.
uint32_t ArrivalSortFile(uint32_t count) {
    Feed feed{count};
    uint32_t number = 0;
    EXPECT_EQ(NoSort(Feed::Fetch, &feed, 0, 2, 4, &number), 0);
    return number;
}

// Looks at the folder's own entries without descending, so files in a subfolder are not counted.
// The rfind from position 0 is a prefix test, and its result adds 1 or 0.
size_t TempFilesLeft() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(FreshTempFolder::Folder()))
        n += e.path().filename().string().rfind("VLM", 0) == 0;
    return n;
}

class SortFiles : public ::testing::Test {
protected:
    // The argument is the number of slots for open files; 30 is ample here, and one test calls
    // again with 2 to force closing.
    void SetUp() override { ASSERT_EQ(FMInit(30), 0); }
    // Tests may leave sort files open, since the shutdown releases them. The count comes last,
    // because files still open at the end of a test would be counted too.
    void TearDown() override {
        ShutdownSort();
        FMExit();
        EXPECT_EQ(TempFilesLeft(), 0u);
    }
};

TEST_F(SortFiles, ArrivalOrderInMemoryKeepsTrailingPartsAndMovesToAFileWhenAppendsOutgrowIt) {
    const uint32_t number = ArrivalSortFile(100);
    SortFileRecord& r = Record(number);
    ASSERT_EQ(r.state, kSortFileInMemory);
    EXPECT_EQ(r.entrySize, 4u);
    EXPECT_EQ(r.stride, 6u);
    EXPECT_EQ(r.trailingLength, 2u);
    uint16_t trailing = 0;
    // Entry 100 starts at 99 * 6 = 594; its trailing part follows the four data bytes at 598 and
    // holds 100 * 7 = 700.
    std::memcpy(&trailing, r.memory + 99 * 6 + 4, 2);
    EXPECT_EQ(trailing, 700);
    const uint32_t capacity = r.windowCapacity;
    ASSERT_GE(capacity, 100u);

    uint32_t count = 0;
    // Each appended value equals the entry number it gets, so the checks below can go on expecting
    // n at entry n, across the change from memory to file.
    for (uint32_t v = 101; v <= capacity + 1500; ++v) ASSERT_EQ(AppendSort(number, &v, &count), 0);
    EXPECT_EQ(count, capacity + 1500);
    EXPECT_EQ(Record(number).state, kSortFileInFile);
    // Reading down from the end and then up in steps of 37 makes the window move in both
    // directions over the old and the appended entries.
    for (uint32_t n = count; n >= 1; --n) ASSERT_EQ(Entry(number, n), n);
    for (uint32_t n = 1; n <= count; n += 37) ASSERT_EQ(Entry(number, n), n);
    EXPECT_EQ(TempFilesLeft(), 1u);
    EXPECT_EQ(CloseSort(number, 0), 0);
    EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(SortFiles, FileBackedWindowMovesBothWaysAndWritesReachTheFile) {
    const uint32_t number = ArrivalSortFile(20000);
    ASSERT_EQ(Record(number).state, kSortFileInFile);
    ASSERT_EQ(Record(number).count, 20000u);
    EXPECT_EQ(Entry(number, 20000), 20000u);
    EXPECT_EQ(Record(number).windowFirst, 20000u);  // a forward move starts at the entry, never passes the count
    EXPECT_EQ(Record(number).windowLast, 20000u);
    EXPECT_EQ(Entry(number, 9000), 9000u);  // backward: the window ends at the entry read
    const uint32_t capacity = Record(number).windowCapacity;
    EXPECT_EQ(capacity, 4096u / 6);
    EXPECT_EQ(Record(number).windowLast, 9000u);
    // With 4096 / 6 = 682 entries to a window, one that ends at 9000 starts at 9000 - 682 + 1 =
    // 8319.
    EXPECT_EQ(Record(number).windowFirst, 9000u - capacity + 1);

    // The entries lie at the start, at and just below the end of the present window, and well
    // beyond it. Adding 1000000 gives values that no entry had before, so a lost write shows as
    // the old number.
    for (uint32_t n : {1u, 8999u, 9000u, 15000u}) {
        const uint32_t v = n + 1000000;
        ASSERT_EQ(WriteSort(number, n, &v), 0);
    }
    uint32_t count = 0, extra = 77;
    ASSERT_EQ(AppendSort(number, &extra, &count), 0);  // a dirty appending window
    EXPECT_EQ(Entry(number, 5), 5u);                   // written back before the window moves
    for (uint32_t n : {1u, 8999u, 9000u, 15000u}) EXPECT_EQ(Entry(number, n), n + 1000000);
    EXPECT_EQ(Entry(number, 20001), 77u);
}

TEST_F(SortFiles, RangeAndNumberErrors) {
    const uint32_t inMemory = ArrivalSortFile(10);
    const uint32_t inFile = ArrivalSortFile(10000);
    uint32_t v = 0;
    // The same limits must hold for both kinds of storage: ten entries stay in memory, ten
    // thousand go to a file.
    for (uint32_t number : {inMemory, inFile}) {
        const uint32_t count = Record(number).count;
        EXPECT_EQ(ReadSort(number, 0, &v), kSortEntryOutOfRange);
        EXPECT_EQ(ReadSort(number, count + 1, &v), kSortEntryOutOfRange);
        EXPECT_EQ(WriteSort(number, count + 1, &v), kSortEntryOutOfRange);
    }
    // Two files exist, so 0 and 3 are the numbers just outside the valid ones. Closing an unknown
    // number succeeds, while freeing it is an error.
    EXPECT_EQ(ReadSort(0, 1, &v), kSortNoSuchFile);
    EXPECT_EQ(ReadSort(3, 1, &v), kSortNoSuchFile);
    EXPECT_EQ(dsortFree(3), kSortNoSuchFile);
    EXPECT_EQ(CloseSort(3, 0), 0);
}

TEST_F(SortFiles, FilesClosedByTheHandleManagerReopenWithTheSameData) {
    // Cuts the slots set up by the fixture to two before a sort file exists.
    ASSERT_EQ(FMInit(2), 0);
    std::vector<uint32_t> numbers;
    // The counts differ, 6000 to 6300, so data taken from the wrong file would show at the last
    // entry.
    for (int i = 0; i < 4; ++i) numbers.push_back(ArrivalSortFile(6000 + 100 * i));
    int closed = 0;
    for (uint32_t number : numbers) closed += Record(number).state == kSortFileClosed;
    EXPECT_EQ(closed, 2);  // only two slots
    // With four files and two slots, the reads keep reopening closed files at the cost of others.
    // Going from the last entry to the first makes the window leave the part it holds, and the
    // second round returns to files closed during the first.
    for (int round = 0; round < 2; ++round)
        for (uint32_t number : numbers) {
            const uint32_t count = Record(number).count;
            EXPECT_EQ(Entry(number, count), count);
            EXPECT_EQ(Entry(number, 1), 1u);
            EXPECT_EQ(Record(number).state, kSortFileInFile);
        }
    ASSERT_EQ(FMDeselectAll(), 0);
    for (uint32_t number : numbers) EXPECT_EQ(Record(number).state, kSortFileClosed);
    // This file has 6100 entries, so 6050 is in range, and reading it must reopen the file.
    EXPECT_EQ(Entry(numbers[1], 6050), 6050u);
    EXPECT_EQ(CloseSort(numbers[0], 0), 0);  // a closed file is deleted too
}

TEST_F(SortFiles, TableReusesFreeRecordsAndShrinksOnlyPastThree) {
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
    SortFileRecord* r = nullptr;
    ASSERT_EQ(dsortAlloc(&a, &r), 0);
    EXPECT_EQ(r->state, kSortFileAllocated);
    ASSERT_EQ(dsortAlloc(&b, &r), 0);
    ASSERT_EQ(dsortAlloc(&c, &r), 0);
    ASSERT_EQ(dsortAlloc(&d, &r), 0);
    EXPECT_EQ(d, 4u);
    // Leaves a hole at number 2, which the next allocation must fill instead of growing the table
    // to 5.
    EXPECT_EQ(dsortFree(b), 0);
    ASSERT_EQ(dsortAlloc(&e, &r), 0);
    EXPECT_EQ(e, b);
    EXPECT_EQ(dsortFree(d), 0);  // the last of four: the table shrinks
    uint32_t v = 0;
    EXPECT_EQ(ReadSort(4, 1, &v), kSortNoSuchFile);
    EXPECT_EQ(dsortFree(c), 0);  // the last of three stays
    // Record 3 can be looked at only because the table kept it, now marked free.
    EXPECT_EQ(Record(3).state, kSortFileFree);
}

// Gives 50 key values, 0 down to -49, each shared by 60 of 3000 entries. Ascending order therefore
// starts with ids 49, 99, 149 and ends with the multiples of 50.
double Descending(uint32_t id) { return -static_cast<double>(id % 50); }

TEST_F(SortFiles, SortOrdersByTheKeyListStablyAndReportsFetchErrors) {
    ExpressionList* list = nullptr;
    ASSERT_EQ(exprCreateS(&list), 0);
    const uint8_t code[4] = {0, 0, 0, 0};  // never evaluated: the keys come ready-made
    ASSERT_EQ(exprAddS(code, sizeof code, kValueNumber, 8, 1, &list), 0);
    Feed feed{3000};
    feed.keyOf = Descending;
    uint32_t number = 0;
    ASSERT_EQ(Sort(Feed::Fetch, &feed, 0, 9, 4, &number, list), 0);
    ASSERT_EQ(Record(number).count, 3000u);
    uint32_t previous = Entry(number, 1);
    for (uint32_t n = 2; n <= 3000; ++n) {
        const uint32_t id = Entry(number, n);
        // Either the key rises, or it is equal and the id rises. As this order is strict, it also
        // shows that no id comes out twice.
        const bool ordered = Descending(previous) < Descending(id) ||
                             (Descending(previous) == Descending(id) && previous < id);
        ASSERT_TRUE(ordered) << "entry " << n;
        previous = id;
    }

    uint32_t empty = 0;
    // No keyOf is needed, as the first fetch already reports the end. An empty result counts as a
    // file with no entries, not as one in memory.
    Feed none{0};
    ASSERT_EQ(Sort(Feed::Fetch, &none, 0, 9, 4, &empty, list), 0);
    EXPECT_EQ(Record(empty).state, kSortFileInFile);
    EXPECT_EQ(Record(empty).count, 0u);

    Feed failing{10};
    failing.keyOf = Descending;
    // Ten entries arrive before the error, so the sort has work to undo; the code must reach the
    // caller unchanged.
    failing.endCode = -4711;
    uint32_t unused = 0;
    EXPECT_EQ(Sort(Feed::Fetch, &failing, 0, 9, 4, &unused, list), -4711);
    // This feed is at its end and would answer -4711 again, so getting kSortNoList shows that the
    // missing list takes precedence.
    EXPECT_EQ(Sort(Feed::Fetch, &failing, 0, 9, 4, &unused, nullptr), kSortNoList);
    // The two failed sorts must have given their records back; only the two finished files may
    // still hold one.
    for (uint32_t n = 1; GetsortStruct() && n <= 3; ++n) {
        if (n == number || n == empty) continue;
        EXPECT_EQ(Record(n).state, kSortFileFree) << "sort file " << n;
    }
    exprDelS(list);
}

TEST_F(SortFiles, ShutdownReportsAndReleasesFilesStillInUse) {
    ArrivalSortFile(10);
    ArrivalSortFile(10000);
    uint32_t allocated = 0;
    ASSERT_EQ(dsortAlloc(&allocated, nullptr), 0);
    // The counter may already stand above zero, so the test compares the rise and not the value.
    const unsigned long before = platform::InternalErrorCount();
    // Only the file of 10000 entries has a temporary file; the small one is in memory and the
    // third record is merely allocated.
    EXPECT_EQ(TempFilesLeft(), 1u);
    // The fixture shuts the sort files down once more afterwards, so a shutdown with no table left
    // must be harmless.
    EXPECT_EQ(XExit(), 0);  // the engine's exit shuts the sort files down
    EXPECT_EQ(platform::InternalErrorCount() - before, 2u);
    EXPECT_EQ(GetsortStruct(), nullptr);
    EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST(SortPaths, NameParts) {
    struct Case {
        const char* path;
        const char* extension;
        const char* renamed;
        const char* name;
    };
    // The rows cover a plain name, a dot in a folder name that must not be taken for an extension,
    // a double extension of which only the last part is replaced, and a path with an empty name.
    const Case cases[] = {
        {"/data/sub/name.txt", ".idx", "/data/sub/name.idx", "name.txt"},
        {"/data/a.b/name", ".x", "/data/a.b/name.x", "name"},
        {"name.tar.gz", ".tmp", "name.tar.tmp", "name.tar.gz"},
        {"rel/dir/", ".ext", "rel/dir/.ext", ""},
    };
    for (const Case& c : cases) {
        char path[MAX_PATH], out[MAX_PATH];
        std::strcpy(path, c.path);
        EXPECT_STREQ(dfind_fname(path), c.name) << c.path;
        EXPECT_EQ(dname_full(out, c.path, c.extension), 0);
        EXPECT_STREQ(out, c.renamed) << c.path;
    }
}

// The numbers the first try can take during the next two seconds.
std::set<uint32_t> FirstNumbersSoon() {
    // Steps the clock through 2000 milliseconds and collects the number for each; equal results
    // are kept once.
    SYSTEMTIME t{};
    GetLocalTime(&t);
    std::set<uint32_t> numbers;
    uint32_t ms = t.wMilliseconds, s = t.wSecond, m = t.wMinute, h = t.wHour;
    for (int step = 0; step < 2000; ++step) {
        // At 12:34:56.789 the sum is 89157 + 986 + 168 + 12 = 90323, which leaves 24787, or 60D3
        // in hexadecimal.
        numbers.insert((113 * ms + 29 * m + 3 * s + h) % 65536);
        if (++ms == 1000) {
            ms = 0;
            if (++s == 60) s = 0, m = (m + 1) % 60;
        }
    }
    return numbers;
}

TEST(SortPaths, TempNameAvoidsExistingFilesAndLeavesThemAlone) {
    const std::filesystem::path folder = std::filesystem::path(FreshTempFolder::Folder()) / "names";
    std::filesystem::create_directories(folder);
    char name[32];
    // Occupies the names the first try could pick, such as TST60D3.DAT, so the call has to move on
    // to another number.
    for (uint32_t x : FirstNumbersSoon()) {
        std::snprintf(name, sizeof name, "TST%X.DAT", x);
        std::ofstream(folder / name) << "keep";
    }
    const size_t before = std::distance(std::filesystem::directory_iterator(folder), {});
    char path[MAX_PATH];
    // Only the folder part matters: the call replaces the last part with the name it found.
    std::snprintf(path, sizeof path, "%s/placeholder", folder.c_str());
    ASSERT_EQ(dtempName(path, "TST", "DAT"), 0);
    // The file is created, empty, and not just named; the folder must therefore hold exactly one
    // entry more.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), static_cast<long>(before + 1));
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path() == path) continue;
        std::ifstream in(e.path());
        std::string text;
        in >> text;
        EXPECT_EQ(text, "keep") << e.path();
    }
    std::filesystem::remove_all(folder);

    // In a folder that does not exist no name can be created, so the call must give up with an
    // error.
    std::snprintf(path, sizeof path, "%s/missing/placeholder", FreshTempFolder::Folder().c_str());
    EXPECT_EQ(dtempName(path, "TST", "DAT"), kSortCannotMakeFile);
}

}  // namespace

// Records of a large data part (40 bytes: the id, then bytes made from it)
// with a text key of few values written in varied case, and a few long texts
// that agree on their first sixteen characters: sorted on the key without
// case, equal keys in arrival order, every data part whole.
struct WideFeed {
    // The longest text has 21 characters, so every key ends in at least three zero bytes.
    static constexpr uint32_t kRoom = 24;
    uint32_t count = 0;
    uint32_t next = 0;
    uint8_t key[1 + kRoom] = {};
    uint8_t data[40] = {};

    // As 7 and 10 share no factor, ten ids in a row use each text once: id 1 takes index 7, id 2
    // index 4, id 7 the empty text.
    static std::string TextOf(uint32_t id) {
        static const char* const kTexts[] = {"Oslo", "bern", "OSLO", "Bern", "lima", "oslo", "LongCityNameWithTail2",
                                             "LongCityNameWithTail1", "Lima", ""};
        return kTexts[(id * 7) % 10];
    }
    // The bytes after the id follow from it, so a test can rebuild the data part of a given id and
    // notice bytes mixed from two records. Values wrap at 256.
    static void DataOf(uint32_t id, uint8_t* out) {
        std::memcpy(out, &id, 4);
        for (uint32_t i = 4; i < 40; ++i) out[i] = static_cast<uint8_t>(id * 31 + i);
    }
    static int Fetch(void* context, const void** key, const void** data) {
        auto* f = static_cast<WideFeed*>(context);
        if (f->next == f->count) return 1;
        const uint32_t id = ++f->next;
        // Without clearing, "lima" for id 2 would be read as "limaCityNameWithTail1", with the
        // tail of id 1 still behind it.
        std::memset(f->key, 0, sizeof f->key);
        const std::string text = TextOf(id);
        std::memcpy(f->key + 1, text.data(), text.size());
        DataOf(id, f->data);
        *key = f->key;
        *data = f->data;
        return 0;
    }
};

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, which a signed char can give, hence
    // the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST_F(SortFiles, WideRecordsSortOnTheirKeysStablyInMemoryAndWhenTheyOutgrowIt) {
    ExpressionList* list = nullptr;
    ASSERT_EQ(exprCreateS(&list), 0);
    const uint8_t code[4] = {0, 0, 0, 0};  // never evaluated: the keys come ready-made
    ASSERT_EQ(exprAddS(code, sizeof code, kValueText, WideFeed::kRoom, 1, &list), 0);
    struct Case {
        const char* name;
        uint32_t count;
        uint64_t memoryCap;  // 0: the default
        SortFileState state;
    } const cases[] = {
        {"in memory", 20000, 0, kSortFileInMemory},
        {"outgrows memory", 20000, 256 * 1024, kSortFileInFile},
        {"empty", 0, 0, kSortFileInFile},
    };
    for (const Case& c : cases) {
        const uint64_t oldCap = c.memoryCap ? usortSetMemoryCap(c.memoryCap) : 0;
        WideFeed feed{c.count};
        uint32_t number = 0;
        const int status = Sort(WideFeed::Fetch, &feed, 0, 1 + WideFeed::kRoom, 40, &number, list);
        // The cap outlives this call, so it is put back before the first assertion that could
        // leave the test.
        if (c.memoryCap) usortSetMemoryCap(oldCap);
        ASSERT_EQ(status, 0) << c.name;
        EXPECT_EQ(Record(number).state, c.state) << c.name;
        ASSERT_EQ(Record(number).count, c.count) << c.name;
        std::vector<uint32_t> wanted(c.count);
        for (uint32_t i = 0; i < c.count; ++i) wanted[i] = i + 1;
        // The ids start in arrival order, so a stable sort on the lowered text gives the one order
        // that is right, ties included.
        std::stable_sort(wanted.begin(), wanted.end(), [](uint32_t a, uint32_t b) {
            return Lower(WideFeed::TextOf(a)) < Lower(WideFeed::TextOf(b));
        });
        uint8_t entry[40], expected[40];
        for (uint32_t n = 1; n <= c.count; ++n) {
            ASSERT_EQ(ReadSort(number, n, entry), 0) << c.name << " entry " << n;
            WideFeed::DataOf(wanted[n - 1], expected);
            ASSERT_EQ(std::memcmp(entry, expected, 40), 0) << c.name << " entry " << n;
        }
        EXPECT_EQ(CloseSort(number, 0), 0);
    }
    exprDelS(list);
}

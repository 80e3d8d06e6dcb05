// Handle lists, string helpers, dialog numbers, sorting, the small classes
// and typed message formatting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "component_forwarders.h"
#include "handle_list.h"
#include "msg_args.h"
#include "neighbour_grids.h"
#include "own_classes.h"
#include "str_helpers.h"
#include "string_holder.h"
#include "util_misc.h"

using namespace app;

namespace {

// Next returns the handle under the cursor and steps on; at the end it returns 0 and rewinds, so
// the following call starts again at the head. This makes 0 the end mark, unfit as a handle in
// such loops.
TEST(HandleList, CursorVisitsEachHandleOnceAndRewinds) {
    AHandleList* list = HandleListCreate(2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(HandleListNext(list), 0u);  // empty: 0 every time
    EXPECT_EQ(HandleListNext(list), 0u);
    HandleListAddTail(list, 11);
    HandleListAddTail(list, 22);
    const std::vector<uint32_t> expected = {11, 22, 0, 11, 22, 0};
    for (uint32_t e : expected) EXPECT_EQ(HandleListNext(list), e);
    // Blocks of two: a third node needs a second block.
    HandleListAddTail(list, 33);
    EXPECT_EQ(HandleListCount(list), 3);
    HandleListRemove(list, 99);  // absent: unchanged
    EXPECT_EQ(HandleListCount(list), 3);
    EXPECT_TRUE(HandleListContains(list, 22));
    EXPECT_EQ(HandleListNext(list), 11u);
    // The call above returned 11 and left the cursor on 22. Removal has to move the cursor on to
    // 33, or the next call would follow a node no longer in the list.
    HandleListRemove(list, 22);  // the node under the cursor
    EXPECT_EQ(HandleListNext(list), 33u);
    EXPECT_EQ(HandleListNext(list), 0u);
    EXPECT_FALSE(HandleListContains(list, 22));
    // Indexes count from 0: the list is now 11, 33, so index 1 is 33 and index 2 is past the end.
    EXPECT_EQ(list->FindIndex(1)->handle, 33u);
    EXPECT_EQ(list->FindIndex(2), nullptr);
    // A null position inserts at the head, giving 5, 11, 33; placing 7 after 11 then gives 5, 11,
    // 7, 33.
    list->InsertBefore(nullptr, 5);
    list->InsertAfter(list->Find(11), 7);
    std::vector<uint32_t> order;
    // The cursor was rewound by the 0 returned above, so this walk begins at the new head, 5.
    for (uint32_t h; (h = HandleListNext(list)) != 0;) order.push_back(h);
    EXPECT_EQ(order, (std::vector<uint32_t>{5, 11, 7, 33}));
    HandleListDestroy(list);
    HandleListDestroy(nullptr);
}

TEST(StringHelpers, TrimSplitFindAndDouble) {
    struct Trim {
        const char* in;
        const char* out;
    } trims[] = {{"  word  ", "word"}, {"    ", ""}, {"", ""}, {"a b ", "a b"}};
    for (const Trim& t : trims) {
        char buffer[32];
        // The trimming works on a writable buffer, so the literal is copied first.
        std::strcpy(buffer, t.in);
        EXPECT_STREQ(StrTrimBlanks(buffer), t.out) << '"' << t.in << '"';
    }
    EXPECT_EQ(StrTrimBlanks(nullptr), nullptr);

    char first[16];
    // The split copies the part before the separator into first and returns a pointer to the part
    // after it. With no separator it returns null and first receives the whole text.
    EXPECT_STREQ(UtilSplitAtChar("name=value", first, sizeof first, '='), "value");
    EXPECT_STREQ(first, "name");
    EXPECT_EQ(UtilSplitAtChar("novalue", first, sizeof first, '='), nullptr);
    EXPECT_STREQ(first, "novalue");
    // The size counts the terminator, so 8 leaves room for the seven characters "averyve". The
    // search for '=' still runs over the full name.
    EXPECT_STREQ(UtilSplitAtChar("averyverylongname=x", first, 8, '='), "x");  // bounded copy
    EXPECT_STREQ(first, "averyve");
    // Splits at the first separator, so the rest can be split again with the same call.
    EXPECT_STREQ(UtilSplitAtSemicolon("a;b;c", first, sizeof first), "b;c");

    const char* path = "C:\\data\\sales\\jan.vlm";
    // Unlike the split, the find helpers return a pointer to the character itself, so the
    // backslash is part of the result.
    EXPECT_STREQ(StrFindLastChar(path, '\\'), "\\jan.vlm");
    EXPECT_STREQ(StrFindChar(path, '\\'), "\\data\\sales\\jan.vlm");
    EXPECT_EQ(StrFindChar(path, '#'), nullptr);

    // Pairs are merged from left to right and a single quote stays: of three quotes the first two
    // become one and the third is kept, leaving two.
    struct Undouble {
        const char* in;
        const char* out;
    } undoubles[] = {{"a\"\"\"b", "a\"\"b"}, {"\"\"", "\""}, {"plain", "plain"}, {"x\"y", "x\"y"}};
    for (const Undouble& u : undoubles) {
        char buffer[32];
        std::strcpy(buffer, u.in);
        EXPECT_STREQ(StrUndoubleChar(buffer, '"'), u.out) << u.in;
    }
    // Doubling turns 4 characters into 6, and with the terminator that takes 7 of the 8 bytes.
    char room[8] = "a&b&";
    EXPECT_TRUE(StrDoubleChar(room, sizeof room, '&'));
    EXPECT_STREQ(room, "a&&b&&");
    // "a&&b" needs 5 bytes with its terminator and the buffer has 4, so the call must refuse
    // before it changes anything.
    char tight[4] = "a&b";
    EXPECT_FALSE(StrDoubleChar(tight, sizeof tight, '&'));  // would not fit: unchanged
    EXPECT_STREQ(tight, "a&b");
    char copy[4];
    EXPECT_STREQ(StrCopyN(copy, "abcdef", sizeof copy), "abc");
    // Returns the length of the leading run made of characters in the set: two blanks and a tab,
    // stopping at 'x'.
    EXPECT_EQ(StrSpanUntilSet("  \tx", " \t"), 3u);
    // Finds the last character that is in the set, so the backslash wins over the earlier colon.
    EXPECT_STREQ(StrRPbrkMb("a:b\\c", ":\\"), "\\c");
    EXPECT_EQ(StrToUInt("42abc"), 42u);
}

// With a limit of 30 the middle folders give way to "...", leaving 27 characters. With 12 there is
// no room for a shortened folder part, as the name alone has 11 and 11 + 5 is 16, so the bare name
// remains.
TEST(StringHelpers, ShortenPath) {
    struct Case {
        const char* in;
        int maximum;
        const char* out;
    } cases[] = {
        {"C:\\projects\\reports\\annual\\summary.vlm", 30, "C:\\projects\\...\\summary.vlm"},
        {"C:\\projects\\reports\\annual\\summary.vlm", 12, "summary.vlm"},  // below name + 5
        {"C:\\short\\a.vlm", 60, "C:\\short\\a.vlm"},
    };
    for (const Case& c : cases) {
        char buffer[300];
        std::strcpy(buffer, c.in);
        UtilShortenPath(buffer, c.maximum);
        EXPECT_STREQ(buffer, c.out) << c.in << " at " << c.maximum;
        // The bound is the larger of the limit and the expected length, because a bare file name
        // is allowed to be longer than the limit.
        EXPECT_LE(static_cast<int>(std::strlen(buffer)), std::max(c.maximum, static_cast<int>(std::strlen(c.out))));
    }
}

// A slash, a backslash and a drive colon all end the folder part. A path that ends in a separator
// yields an empty name, and so does null, so callers get a string in either case.
TEST(StringHelpers, FileNamePart) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/data/PEOPLE.VLM", "PEOPLE.VLM"}, {"C:\\docs\\ORDERS.VLM", "ORDERS.VLM"},
        {"C:ORDERS.VLM", "ORDERS.VLM"},         {"ORDERS.VLM", "ORDERS.VLM"},
        {"/tmp/data/", ""},                     {"", ""},
    };
    for (auto [path, name] : cases) EXPECT_STREQ(UtilFileNamePart(path), name) << path;
    EXPECT_STREQ(UtilFileNamePart(nullptr), "");
}

// The extension is taken from the file-name part only: a dot in a folder
// name is not one.
TEST(StringHelpers, FileExtensionText) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/data/ORDERS.DBF", "DBF"}, {"/tmp/v1.2/ORDERS", ""},  {"C:\\a.b\\list.tab", "tab"},
        {"archive.tar.gz", "gz"},        {"trailing.", ""},         {"", ""},
    };
    // The last dot counts, so "archive.tar.gz" gives "gz"; the letter case is kept as written.
    for (auto [path, extension] : cases) EXPECT_EQ(UtilFileExtensionText(path), extension) << path;
}

// Blanks around the number are accepted, but a trailing letter rejects the whole text instead of
// giving the digits before it. The range is 32 bits: 4294967295 passes unsigned, while 2147483648
// fails signed and -2147483648 still passes. Failure gives value 0, so just the ok flag tells it
// from a typed 0.
TEST(DialogNumbers, ParseItemInt) {
    struct Case {
        const char* text;
        bool isSigned;
        long value;
        int ok;
    } cases[] = {
        {"-12", true, -12, 1},  {"12a", true, 0, 0},          {" 42 ", false, 42, 1},  {"-5", false, 0, 0},
        {"+7", true, 7, 1},     {"", true, 0, 0},             {"123456789012", false, 0, 0},
        {"4294967295", false, 4294967295L, 1}, {"2147483648", true, 0, 0}, {"-2147483648", true, -2147483648L, 1},
    };
    for (const Case& c : cases) {
        // Starts at a value that is neither outcome, so the check also shows that the flag is
        // written on failure.
        int ok = -1;
        EXPECT_EQ(ParseItemInt(c.text, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(Versions, NewShellAbove777) {
    EXPECT_FALSE(UtilIsNewShellFor(3, 0));
    EXPECT_TRUE(UtilIsNewShellFor(3, 10));
    EXPECT_TRUE(UtilIsNewShellFor(4, 0));
    EXPECT_FALSE(UtilIsNewShellFor(3, 9));
}

int CompareInts(const void* a, const void* b) {
    const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    // Compares instead of subtracting, since x - y can overflow for values far apart.
    return x < y ? -1 : x > y ? 1 : 0;
}

TEST(QuickSort, SortsEveryShapeOfInput) {
    std::vector<std::vector<int>> inputs = {{}, {1}, {2, 1}, {3, 3, 3}, {5, -1, 4, 0, 9, 2, 2}};
    // Long sorted and reversed runs are the classic bad case for a quick sort with a poorly chosen
    // pivot, which would recurse about once per element.
    std::vector<int> ascending(200000), descending(200000), organ(100001);
    std::iota(ascending.begin(), ascending.end(), 0);
    // Filled from the back, so the vector runs from 199999 down to 0.
    std::iota(descending.rbegin(), descending.rend(), 0);
    // Rises from 0 to 49999, then falls from 50001 to 1, so most values occur twice, on opposite
    // sides of the peak.
    for (size_t i = 0; i < organ.size(); ++i) organ[i] = static_cast<int>(i < organ.size() / 2 ? i : organ.size() - i);
    inputs.push_back(ascending);
    inputs.push_back(descending);
    inputs.push_back(organ);
    for (std::vector<int>& v : inputs) {
        std::vector<int> expected = v;
        std::sort(expected.begin(), expected.end());
        UtilQuickSort(v.data(), v.size(), sizeof(int), CompareInts);
        EXPECT_EQ(v, expected);
    }
}

// These exceptions are thrown as pointers to one static object, so a handler catches the pointer
// and must not delete it. Both slots start as null, so a call that failed to throw would show up
// in the check below.
TEST(OwnClasses, ExceptionsAreTheSameStaticObject) {
    const void* seen[2] = {};
    for (const void*& s : seen) {
        try {
            ThrowBoundaryException();
        } catch (ABoundaryException* e) {
            s = e;
        }
    }
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_THROW(ThrowWindowsException(), AWindowsException*);
}

// Counts through a pointer to the test's variable, so the total can still be read after the items
// are gone.
struct Item : AObject {
    explicit Item(int* deaths) : deaths_(deaths) {}
    ~Item() override { ++*deaths_; }
    int* deaths_;
};

TEST(OwnClasses, CheckedArrayBoundsStepsAndOwnership) {
    int deaths = 0;
    {
        // True makes the array own its elements: leaving this block deletes both items, and the
        // null entries are passed over, hence 2 deaths.
        ACheckedObArray owning(true);
        Item* a = new Item(&deaths);
        Item* b = new Item(&deaths);
        owning.Add(a);
        owning.Add(nullptr);
        owning.Add(b);
        owning.Add(nullptr);
        EXPECT_EQ(owning.GetAtChecked(2), b);
        // The array holds four entries, so 4 is the first index past the end and must throw, as
        // must -1.
        EXPECT_THROW(owning.GetAtChecked(4), ABoundaryException*);
        EXPECT_THROW(owning.ElementAtChecked(-1), ABoundaryException*);
        // The count is in non-null elements and the walk wraps around. Items sit at 0 and 2: from
        // 2 one step forward skips the null at 3 and lands on 0; from 0 two steps pass 2 and
        // return to 0. A count of 0 stays put, even on the null at index 1.
        struct Step {
            int from, count, next, prev;
        } steps[] = {{2, 1, 0, 0}, {0, 1, 2, 2}, {0, 2, 0, 0}, {1, 0, 1, 1}, {3, 1, 0, 2}};
        for (const Step& s : steps) {
            EXPECT_EQ(owning.NextNonNull(s.from, s.count), s.next) << s.from << "," << s.count;
            EXPECT_EQ(owning.PrevNonNull(s.from, s.count), s.prev) << s.from << "," << s.count;
        }
    }
    EXPECT_EQ(deaths, 2);
    // With no element to land on, the walk has to give up and return its start instead of
    // circling.
    ACheckedObArray empty;
    empty.Add(nullptr);
    EXPECT_EQ(empty.NextNonNull(0, 3), 0);  // no non-null element: the start
}

// Tabs separate cells and line ends separate rows, so the text gives a row of two cells and a row
// of one. Reading outside the table yields an empty string, while SetCell enlarges it: setting (1,
// 1) makes it 2 by 2, and setting (3, 2) brings it to four rows with a widest row of three.
TEST(OwnClasses, TextTables) {
    const char text[] = "a\tb\r\nc";
    TextTable t(text, sizeof text - 1);
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.MaxCells(), 2);
    EXPECT_FALSE(t.Rectangular());
    EXPECT_EQ(t.Cell(0, 1), "b");
    EXPECT_EQ(t.Cell(1, 0), "c");
    EXPECT_EQ(t.Cell(1, 1), "");
    EXPECT_EQ(t.Cell(5, 0), "");
    EXPECT_EQ(t.SetCell(1, 1, "d"), 1);
    EXPECT_TRUE(t.Rectangular());
    EXPECT_EQ(t.SetCell(3, 2, "x"), 1);
    EXPECT_EQ(t.RowCount(), 4);
    EXPECT_EQ(t.MaxCells(), 3);

    // A table without rows does not count as rectangular, so callers need no separate test for
    // empty input.
    TextTable none(nullptr, 0);
    EXPECT_EQ(none.RowCount(), 0);
    EXPECT_FALSE(none.Rectangular());

    // With the third argument true, control characters do the separating. The escapes are octal: 3
    // ends a cell, 13 ends a row, and 14 sets the page mark without adding a third row.
    const char marked[] = "x\3y\13z\14";
    TextTable m(marked, sizeof marked - 1, true);
    EXPECT_EQ(m.RowCount(), 2);
    EXPECT_EQ(m.Cell(0, 1), "y");
    EXPECT_TRUE(m.PageMark());
}

// Supplies no value of its own, which leaves the checksum in the state where nothing can be
// compared.
struct Uncomputable : AChecksum {};

// Equals and Differs can both be false, so neither may be replaced by the negation of the other:
// with an uncomputable value the answer is unknown.
TEST(OwnClasses, ChecksumsThreeStatesAndJustification) {
    Uncomputable u1, u2;
    EXPECT_FALSE(AChecksum::Equals(u1, u2));
    EXPECT_FALSE(AChecksum::Differs(u1, u2));
    EXPECT_THROW(u1.GetValue(), ABoundaryException*);

    // Exactly one of the bits 0x20, 0x40 and 0x2000 selects 1, 2 or 3. Two together, as in 0x60 or
    // 0x2020, give 0, the same as none.
    struct J {
        uint32_t style;
        uint16_t justification;
    } js[] = {{0x20, 1}, {0x40, 2}, {0x2000, 3}, {0x10, 0}, {0x60, 0}, {0x2020 & 0x2070, 0}};
    for (const J& j : js) {
        AXJustify x(j.style);
        EXPECT_EQ(x.Justification(), j.justification) << std::hex << j.style;
        EXPECT_TRUE(x.Flag());
        EXPECT_EQ(x.GetValue(), j.justification + 1u);
    }
    // Both have justification 2, but the state decides the value: the set one gives 0, the
    // undetermined one 2 + 1 = 3.
    AXJustify set(ThreeState(5), 2), undetermined(ThreeState(-1), 2);
    EXPECT_EQ(set.GetValue(), 0u);
    EXPECT_EQ(undetermined.GetValue(), 3u);
    EXPECT_TRUE(AChecksum::Differs(set, undetermined));
    AXJustify copy = undetermined;
    EXPECT_TRUE(AChecksum::Equals(copy, undetermined));

    EXPECT_EQ(ThreeState(0).Value(), 0);
    EXPECT_EQ(ThreeState(-1).Value(), -1);
    EXPECT_EQ(ThreeState(7).Value(), 1);
    // An undetermined part makes the result undetermined, unless some part is 0, which settles it
    // as 0.
    EXPECT_EQ(ThreeState::Combine(ThreeState(1), ThreeState(1), ThreeState(-1)).Value(), -1);
    EXPECT_EQ(ThreeState::Combine(ThreeState(0), ThreeState(1), ThreeState(-1)).Value(), 0);
}

// Trimming b must leave a as it was, so a copy behaves as a separate value.
TEST(StringHolder, ValueSemantics) {
    AStringHolder a("  padded text ");
    AStringHolder b = a;
    b.TrimInPlace();
    EXPECT_STREQ(a.Text(), "  padded text ");
    EXPECT_STREQ(b.Text(), "padded text");
    EXPECT_STREQ(b.Concat(nullptr).Text(), "padded text");
    // Concat returns a new holder and b keeps its text without the "!". Mid takes what is there:
    // from position 7 of "padded text!" it returns 5 characters though 10 are asked for, and a
    // start past the end gives an empty text.
    EXPECT_STREQ(b.Concat("!").Mid(7, 10).Text(), "text!");
    EXPECT_STREQ(AStringHolder(-42L).Text(), "-42");
    b.ReplaceChar(' ', '_');
    EXPECT_STREQ(b.Text(), "padded_text");
    EXPECT_STREQ(b.Mid(99, 3).Text(), "");
}

TEST(MessageFormatting, PlaceholdersMeetTheirKinds) {
    struct Case {
        const char* format;
        MsgArgs args;
        const char* out;
    } cases[] = {
        {"%s (error %d)", {"SALES", -1002}, "SALES (error -1002)"},
        {"%s", {MsgArg::Number(77)}, "77"},              // a number never read as a pointer
        {"%d items", {"seven"}, "seven items"},           // a text for a number placeholder
        {"%s and %s", {"one"}, "one and "},               // a missing argument writes nothing
        {"100%% of %lu", {MsgArg::Number(-1)}, "100% of 4294967295"},
        {"%5d|%-4s|", {12, "ab"}, "   12|ab  |"},
        {"%q stays", {}, "%q stays"},
    };
    for (const Case& c : cases) {
        char out[64];
        FormatMessageText(out, sizeof out, c.format, c.args);
        EXPECT_STREQ(out, c.out) << c.format;
    }
    char small[6];
    // The result is the number of characters written, 5, not the 9 the full text would need; the
    // sixth byte holds the terminator.
    EXPECT_EQ(FormatMessageText(small, sizeof small, "%s", {"truncated"}), 5u);
    EXPECT_STREQ(small, "trunc");
    // A literal "%%" takes no argument and so has no kind, and %lu counts as a number like %d.
    EXPECT_EQ(PlaceholderKinds("%s: %d of %lu %%"), "sdd");
}

}  // namespace

// The three calls the frame passes on reach the rich-text component only
// while one is held; of the settings changes only the system section's.
TEST(ComponentForwarders, ReachTheHeldComponentOnly) {
    struct Recorder : app::RichTextComponent {
        std::vector<std::string> calls;
        void ActivateApp(BOOL active, DWORD thread) override {
            calls.push_back("activate " + std::to_string(active) + " " + std::to_string(thread));
        }
        void SettingsChanged(UINT message, const char* section) override {
            calls.push_back("settings " + std::to_string(message) + " " + (section ? section : "-"));
        }
        void SysColorChange() override { calls.push_back("colours"); }
    } recorder;
    // No component is held yet, so these three calls must do nothing; the exact comparison at the
    // end would expose a stray entry.
    app::AppForwardActivateApp(TRUE, 7);
    app::AppForwardSysColorChange();
    app::AppForwardSettingsChange(WM_WININICHANGE, "windows");
    app::AppSetRichTextComponent(&recorder);
    app::AppForwardActivateApp(TRUE, 7);
    app::AppForwardSysColorChange();
    // The section is compared without regard to case, so "windows" and "Windows" get through,
    // while "intl", an empty name and null are dropped.
    for (const char* section : std::initializer_list<const char*>{"windows", "Windows", "intl", "", nullptr})
        app::AppForwardSettingsChange(WM_WININICHANGE, section);
    // The section filter does not apply to this message, so a null section is passed on and
    // recorded as "settings 27 -".
    app::AppForwardSettingsChange(WM_DEVMODECHANGE, nullptr);
    // Detaches the recorder, a local object, before it goes out of scope; the colour change that
    // follows must not reach it.
    app::AppSetRichTextComponent(nullptr);
    app::AppForwardSysColorChange();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"activate 1 7", "colours", "settings 26 windows",
                                                        "settings 26 Windows", "settings 27 -"}));
}


// A position that counts by row and column: its ordinal is not its key.
class CellPos : public VPos {
public:
    CellPos(int32_t key, int32_t row, int32_t column) : VPos(key), row_(row), column_(column) {}
    // Unique while columns stay below 100: row 1, column 2 gives 102 and row 2, column 0 gives
    // 200.
    int32_t Ordinal() const override { return row_ * 100 + column_; }

private:
    int32_t row_, column_;
};

TEST(GridNeighbours, PositionsCompareByKeyAndOrdinal) {
    struct Case {
        int32_t keyA, keyB;
        bool equal, less;
    };
    for (const Case& c : {Case{5, 5, true, false}, Case{4, 5, false, true}, Case{6, 5, false, false},
                          Case{-1, 0, false, true}}) {
        EXPECT_EQ(VPos(c.keyA) == VPos(c.keyB), c.equal) << c.keyA << " " << c.keyB;
        EXPECT_EQ(VPos(c.keyA) < VPos(c.keyB), c.less) << c.keyA << " " << c.keyB;
        EXPECT_EQ(VPos(c.keyA).LessOrEqual(VPos(c.keyB)), c.keyA <= c.keyB);
    }
    // Keys order the operators; ordinals order LessOrEqual.
    const CellPos early(9, 1, 2), late(3, 2, 0), same(7, 1, 2);
    EXPECT_TRUE(late < early);
    EXPECT_FALSE(early == same);
    EXPECT_TRUE(early.LessOrEqual(late));
    EXPECT_FALSE(late.LessOrEqual(early));
    EXPECT_TRUE(early.LessOrEqual(same));
    EXPECT_TRUE(same.LessOrEqual(early));
}

// Logs its id on deletion, which shows both which parts were deleted and in what order. The vector
// must outlive the parts.
struct CountedPart : GridSubObject {
    explicit CountedPart(std::vector<int>* gone, int id) : gone_(gone), id_(id) {}
    ~CountedPart() override { gone_->push_back(id_); }
    std::vector<int>* gone_;
    int id_;
};

TEST(GridNeighbours, HoldersDeleteEachPartThatIsSet) {
    std::vector<int> gone;
    {
        GridHolder4 four;
        four[0] = new CountedPart(&gone, 1);
        four[2] = new CountedPart(&gone, 3);
        four[3] = new CountedPart(&gone, 4);
        // Release hands slot 3 to the caller and empties it, so the clean-up deletes parts 1 and 3
        // and the test has to delete part 4 itself.
        GridSubObject* kept = four.Release(3);
        four.CleanUp();
        EXPECT_EQ(gone, (std::vector<int>{1, 3}));
        EXPECT_EQ(four[0], nullptr);
        four.CleanUp();  // a second clean-up finds nothing to delete
        EXPECT_EQ(gone.size(), 2u);
        delete kept;
        gone.clear();
        // The holder can be filled again after a clean-up. Locals are destroyed in reverse order,
        // so two goes before four and the log reads 6, 2.
        four[1] = new CountedPart(&gone, 2);
        GridHolder2 two;
        two[1] = new CountedPart(&gone, 6);
    }
    EXPECT_EQ(gone, (std::vector<int>{6, 2}));
    GridHolder2 two;
    EXPECT_THROW(two[2], std::out_of_range);
}

struct KindPane : GridPane {
    explicit KindPane(int kind) : kind_(kind) {}
    int PaneKind() const override { return kind_; }
    int kind_;
};

struct PairSheet : GridWorksheet {
    const GridPane* panes[2] = {};
    // Any index other than 0 and 1 has no pane. The sheet only borrows its panes.
    const GridPane* PairPane(int which) const override { return which == 0 || which == 1 ? panes[which] : nullptr; }
};

// Both panes must be present and at least one must be of kind 262, in either position. A lone 262
// beside an empty slot gives 0.
TEST(GridNeighbours, PaneKind262NeedsBothPanesOfThePair) {
    const KindPane k262(262), k261(261), k263(263);
    struct Case {
        const GridPane* first;
        const GridPane* second;
        int expected;
    };
    for (const Case& c : {Case{&k262, &k261, 1}, Case{&k261, &k262, 1}, Case{&k262, &k262, 1},
                          Case{&k261, &k263, 0}, Case{&k262, nullptr, 0}, Case{nullptr, &k262, 0},
                          Case{nullptr, nullptr, 0}}) {
        PairSheet sheet;
        sheet.panes[0] = c.first;
        sheet.panes[1] = c.second;
        EXPECT_EQ(GridHasPaneKind262(&sheet), c.expected);
    }
    // The base sheet supplies no pair, and a null sheet is accepted too; both count as not having
    // the kind.
    const GridWorksheet bare;
    EXPECT_EQ(GridHasPaneKind262(&bare), 0);
    EXPECT_EQ(GridHasPaneKind262(nullptr), 0);
}

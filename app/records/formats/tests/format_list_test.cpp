// The document's format list: finding or adding, the format dialog through
// the dialog kit, renumbering for a copy and compacting before a save.
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "format_fixture.h"
#include "format_list.h"
#include "format_records.h"
#include "format_services.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "qengine.h"

using namespace records;

namespace {

// The format ids the objects of the document's views hold.
std::vector<uint16_t> objectFormats;

// Plays the part of the views: each id is passed through `remap` and replaced by the answer, zeros
// and repeated ids included, in the order they stand. That order decides the numbers formats get
// when a list is compacted.
void WalkObjects(DocumentRecord*, uint16_t (*remap)(uint16_t)) {
    for (uint16_t& id : objectFormats) id = remap(id);
}

// A format dialog that compiles the text it is given, or cancels.
class ScriptedFormatDialog : public app::DialogKitServices {
public:
    // Notes the length and mask it was called with before it acts, so a test can check what the
    // dialog was shown even when it is cancelled.
    INT_PTR FmtFormatDialog(uint8_t* format, uint16_t* kindMask) override {
        shownLength = bytes::Get16(format);
        maskSeen = *kindMask;
        // Cancelling returns before anything is written, leaving the caller's format and mask as
        // they were.
        if (!accept) return IDCANCEL;
        // An empty answer is stored as length zero, which stands for no format. Compiling the
        // empty text instead would give the fallback format, which is a real one.
        if (answer.empty()) bytes::Put16(format, 0);
        else FmtCompileFormula(answer.c_str(), format);
        *kindMask = 4;
        return IDOK;
    }
    bool accept = true;
    std::string answer;
    uint16_t shownLength = 0;
    uint16_t maskSeen = 0;
};

// Adds two global hooks to the base fixture: the walk over object ids and the scripted dialog.
// Tests set `objectFormats` and the dialog's fields, call the list functions, then compare the ids
// and the stored blobs.
class FormatList : public formattest::FormatFixture {
protected:
    void SetUp() override {
        FormatFixture::SetUp();
        FmtSetFormatIdWalk(&WalkObjects);
        app::Neighbours n{};
        n.dialogs = &dialog_;
        app::InstallNeighbours(n);
    }
    void TearDown() override {
        // The installed neighbours point to `dialog_`, a member of this fixture, so they are
        // cleared before it goes away. `objectFormats` outlives a single test and is emptied for
        // the same reason of keeping tests apart.
        app::Neighbours n{};
        app::InstallNeighbours(n);
        FmtSetFormatIdWalk(nullptr);
        objectFormats.clear();
        FormatFixture::TearDown();
    }
    static std::vector<uint8_t> Compiled(const char* text) {
        std::vector<uint8_t> format(kFormatBlobMax, 0);
        FmtCompileFormula(text, format.data());
        // The first two bytes of a compiled format hold its whole length, so the buffer is cut to
        // that and two formats can be compared as vectors.
        format.resize(bytes::Get16(format.data()));
        return format;
    }
    // Appends a format to a list without looking for an equal one.
    static uint16_t Append(DocumentRecord* doc, const char* text) {
        const std::vector<uint8_t> format = Compiled(text);
        const uint16_t count = doc->formatCount;
        // The blob comes from the document's own segment, as does the list, so both belong to the
        // document and not to the test.
        auto* blob = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, static_cast<uint32_t>(format.size()), doc->segment));
        std::memcpy(blob, format.data(), format.size());
        const uint32_t size = sizeof(formats::FormatEntry) * (count + 1u);
        // The first append has no list to enlarge and allocates one; later ones may move it, so
        // the returned pointer has to be stored before the entries are reached again.
        doc->formatList = doc->formatList ? SubReAlloc(doc->formatList, size, schema::kZeroFill)
                                          : SubAlloc(schema::kZeroFill, size, doc->segment);
        formats::FormatEntries(doc)[count] = formats::FormatEntry{blob, 0};
        // Numbers count from 1: the entry written at index `count` gets number count + 1, which is
        // also the new length of the list.
        return ++doc->formatCount;
    }
    static std::vector<uint8_t> Entry(const DocumentRecord* doc, uint16_t number) {
        // `number` must lie between 1 and the list's count. 0 means no format and has no entry.
        const uint8_t* blob = formats::FormatEntries(doc)[number - 1].blob;
        return std::vector<uint8_t>(blob, blob + bytes::Get16(blob));
    }
    ScriptedFormatDialog dialog_;
};

// Equality goes by the compiled bytes: adding the first format again returns 1 and the count stays
// at 2. A null pointer and a blob of length zero both give 0 and add nothing.
TEST_F(FormatList, EqualFormatsAreFoundAndNewOnesAppended) {
    const std::vector<uint8_t> a = Compiled("FormatNumber(Value, '0.00')"), b = Compiled("Upper(Value)");
    EXPECT_EQ(FmtFindOrAdd(doc_, a.data()), 1);
    EXPECT_EQ(FmtFindOrAdd(doc_, b.data()), 2);
    EXPECT_EQ(FmtFindOrAdd(doc_, a.data()), 1);
    EXPECT_EQ(doc_->formatCount, 2);
    // An empty format is no format.
    std::vector<uint8_t> empty(kFormatHeaderSize, 0);
    EXPECT_EQ(FmtFindOrAdd(doc_, empty.data()), 0);
    EXPECT_EQ(FmtFindOrAdd(doc_, nullptr), 0);
    EXPECT_EQ(doc_->formatCount, 2);
    EXPECT_EQ(Entry(doc_, 2), b);
    // Freeing an entry also clears its pointer, while the list keeps its length; the document is
    // later destroyed with that empty entry still in it.
    FmtEntryFree(&formats::FormatEntries(doc_)[1]);
    EXPECT_EQ(formats::FormatEntries(doc_)[1].blob, nullptr);
}

TEST_F(FormatList, CompactingMergesEqualFormatsAndDropsUnusedOnes) {
    Append(doc_, "Upper(Value)");                    // 1: unused
    Append(doc_, "FormatNumber(Value, '0.00')");     // 2
    Append(doc_, "Lower(Value)");                    // 3
    Append(doc_, "FormatNumber(Value, '0.00')");     // 4: equal to 2, stored apart
    // An id joins a kind with a list number. The short date with number 2 is renumbered and keeps
    // its kind, the long date alone has no number to change, and 9 is past the four entries, so it
    // becomes 0.
    objectFormats = {3, 4, 0, kFormatShortDate | 2, kFormatLongDate, 2, 9, kFormatUnchecked};
    // A null target means the document's own list is compacted. With another document as target,
    // the ids are moved to that document's numbers instead.
    FmtCompactFormats(doc_, nullptr);
    // First use numbers: 3 -> 1, 4 -> 2, and 2 (equal to 4) -> 2 as well. A
    // number past the list keeps its kind only.
    EXPECT_EQ(objectFormats,
              (std::vector<uint16_t>{1, 2, 0, kFormatShortDate | 2, kFormatLongDate, 2, 0, kFormatUnchecked}));
    ASSERT_EQ(doc_->formatCount, 2);
    EXPECT_EQ(Entry(doc_, 1), Compiled("Lower(Value)"));
    EXPECT_EQ(Entry(doc_, 2), Compiled("FormatNumber(Value, '0.00')"));
    // No use counts may remain from compacting.
    for (uint16_t i = 0; i < doc_->formatCount; ++i) EXPECT_EQ(formats::FormatEntries(doc_)[i].useCount, 0);
    // The numbers still show the same formats.
    FieldRecord field{};
    field.dataType = kValueNumber;
    const double number = 5;
    char text[32] = {};
    // The second id was 4 and is now 2, yet it still gives two decimals, so the blob moved along
    // with its number.
    FmtFormatValue(text, sizeof text, &number, &field, objectFormats[1]);
    EXPECT_STREQ(text, "5.00");
}

// Neither 0 nor a kind without a number refers to a list entry, so both entries are unused and the
// list itself is released, leaving a null pointer and not an empty block.
TEST_F(FormatList, ADocumentWhoseFormatsNoObjectUsesKeepsNoList) {
    Append(doc_, "Upper(Value)");
    Append(doc_, "Lower(Value)");
    objectFormats = {0, kFormatTime};
    FmtCompactFormats(doc_, nullptr);
    EXPECT_EQ(doc_->formatCount, 0);
    EXPECT_EQ(doc_->formatList, nullptr);
}

TEST_F(FormatList, WithoutTheViewsWalkNothingIsDropped) {
    // Without a walk there is no telling which formats are in use, so an entry that seems unused
    // must stay.
    FmtSetFormatIdWalk(nullptr);
    Append(doc_, "Upper(Value)");
    FmtCompactFormats(doc_, nullptr);
    EXPECT_EQ(doc_->formatCount, 1);
}

TEST_F(FormatList, ObjectsCopiedToAnotherDocumentTakeItsNumbers) {
    DocumentRecord* target = schema::DocCreate("target", 0);
    ASSERT_NE(target, nullptr);
    Append(target, "Lower(Value)");                  // target 1
    Append(doc_, "Upper(Value)");                    // 1: new to the target
    Append(doc_, "Lower(Value)");                    // 2: the target has it
    Append(doc_, "Upper(Value)");                    // 3: equal to 1
    // Traced in order: 2 is found in the target as 1; 1 is new and is appended as 2; 3 equals it
    // and also gets 2. The long date with number 1 becomes number 2 with its kind kept.
    objectFormats = {2, 1, 3, kFormatLongDate | 1, 0};
    FmtCompactFormats(doc_, target);
    EXPECT_EQ(objectFormats, (std::vector<uint16_t>{1, 2, 2, kFormatLongDate | 2, 0}));
    ASSERT_EQ(target->formatCount, 2);
    EXPECT_EQ(Entry(target, 2), Compiled("Upper(Value)"));
    // The source list is left as it was.
    EXPECT_EQ(doc_->formatCount, 3);
    schema::DocDestroy(target, 1);
}

TEST_F(FormatList, TheFormatDialogStoresOnlyAChangedFormat) {
    ASSERT_EQ(FmtFindOrAdd(doc_, Compiled("Upper(Value)").data()), 1);
    struct Case {
        const char* name;
        uint16_t format;
        bool accept;
        const char* answer;
        int changed;
        uint16_t result;
    } cases[] = {
        {"cancelled", 1, false, "Lower(Value)", 0, 0xEEEE},
        {"same format", 1, true, "Upper(Value)", 0, 0xEEEE},
        {"another format", 1, true, "Lower(Value)", 1, 2},
        {"an existing one", 0, true, "Upper(Value)", 1, 1},
        {"emptied", 1, true, "", 1, 0},
        {"still none", 0, true, "", 0, 0xEEEE},
    };
    // The cases build on each other. "another format" appends Lower as number 2, and "an existing
    // one" then finds Upper as number 1, which is why the list ends with two entries.
    for (const Case& c : cases) {
        dialog_.accept = c.accept;
        dialog_.answer = c.answer;
        // 0xEEEE marks a result that was not written: when the function returns 0 the caller's
        // variable has to be left alone. A new mask of 2 for each case shows that the dialog gets
        // the caller's value.
        uint16_t result = 0xEEEE, mask = 2;
        EXPECT_EQ(FmtEditFieldFormat(doc_, &result, c.format, &mask), c.changed) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(dialog_.maskSeen, 2) << c.name;
        // The dialog is given the stored format to start from, or one of length zero when the
        // field has none.
        EXPECT_EQ(dialog_.shownLength, c.format ? bytes::Get16(Entry(doc_, c.format).data()) : 0) << c.name;
    }
    EXPECT_EQ(doc_->formatCount, 2);
}

// The records interface answers with these formats once installed.
TEST_F(FormatList, TheRecordsInterfaceFormatsAndCompacts) {
    // SetUp installs neighbours with a dialog only, so the records interface has to be put in
    // place before it is fetched.
    records::InstallFormatServices();
    app::RecordsServices* services = app::Neighbour().records;
    Append(doc_, "Upper(Value)");
    Append(doc_, "FormatNumber(Value, '0.0')");
    FieldRecord field{};
    field.dataType = kValueNumber;
    const double number = 2;
    char text[16] = {};
    // The return value is the length of the text, three characters for "2.0".
    EXPECT_EQ(services->FmtFormatValue(text, sizeof text, &number, &field, 2), 3);
    EXPECT_STREQ(text, "2.0");
    // Only the second format is in use; compacting drops the first, and the object's id moves from
    // 2 to 1.
    objectFormats = {2};
    services->FmtCompactFormats(doc_);
    EXPECT_EQ(objectFormats, std::vector<uint16_t>{1});
    EXPECT_EQ(doc_->formatCount, 1);
}

}  // namespace

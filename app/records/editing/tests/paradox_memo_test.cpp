// A keyed Paradox table as pxlib writes it, keyed on one field (a Long: a
// record id of four bytes; an Alpha or a Number: wider ids) with a memo: the
// program's own paint and commit paths read and write the memo through the
// engine and the Paradox plug-in, and pxlib reads the saved memo back.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "edit_snapshot.h"
#include "editing.h"
#include "found_set_edits.h"
#include "frame_fixture.h"
#include "joins.h"
#include "linked_engine.h"
#include "neighbours.h"
#include "program_engine.h"
#include "px_values.h"
#include "pxlib_keyed.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "table_open.h"
#include "view_data_state.h"
#include "view_rows.h"

namespace {

constexpr uint16_t kNotes = 1;
constexpr uint32_t kParadoxTypeCode = 2;
// The key field of a case: its pxlib type and width.
struct KeyKind {
    const char* name;
    char type;
    int width;
};

void PrintTo(const KeyKind& key, std::ostream* os) { *os << key.name << " key"; }

// The key of record `n` (1-based) in the key field's stored form. Alpha keys
// share their first four characters, so a record id cut to four bytes
// names another record.
std::string KeyBytes(const KeyKind& key, int n) {
    std::string bytes(static_cast<size_t>(key.width), '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    if (key.type == pxfLong) lqpdx::PutLongField(n * 10, p);
    else if (key.type == pxfNumber) lqpdx::PutNumberField(n * 10.5, p);
    else lqpdx::PutAlphaValue("KEY-" + std::to_string(n), static_cast<size_t>(key.width), false, p);
    return bytes;
}

class ParadoxMemoEditing : public commands_test::FrameFixture, public ::testing::WithParamInterface<KeyKind> {
protected:
    static void SetUpTestSuite() { startStatus_ = schema_test::StartProgramEngine(&host_, &dbaseType_); }
    static void TearDownTestSuite() { schema_test::StopProgramEngine(startStatus_); }

    void SetUp() override {
        ASSERT_EQ(startStatus_, 0);
        for (uint32_t i = 0; i < app::Engine().typeCount; ++i)
            if (app::Engine().types[i].typeCode == kParadoxTypeCode) paradoxType_ = static_cast<int>(i);
        ASSERT_GE(paradoxType_, 0);
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(MakeFrame());
        rows::InstallRowsServices();
        stem_ = root + "/NOTES";
        const KeyKind& key = GetParam();
        const std::vector<KeyedField> fields = {{"ID", key.type, key.width}, {"NAME", pxfAlpha, 10},
                                                {"NOTE", pxfMemoBLOb, 20}};
        noteOffset_ = key.width + 10;
        std::vector<std::string> records;
        for (int id = 1; id <= 3; ++id) {
            std::string r = KeyBytes(key, id) + std::string(30, '\0');
            lqpdx::PutAlphaValue("name " + std::to_string(id), 10, false,
                                 reinterpret_cast<uint8_t*>(r.data()) + key.width);
            records.push_back(r);
        }
        ASSERT_TRUE(WriteKeyedTableWithBlobs(stem_, fields, 1, records, {{0, 2, kPxlibNote}}, true));
        doc_ = schema::DocCreate("notes", 0);
        ASSERT_NE(doc_, nullptr);
        const std::string path = stem_ + ".DB";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(paradoxType_, 0, path.c_str(), &h, &block), 0);
        ASSERT_EQ(h->recordIdSize, static_cast<uint32_t>(key.width));
        ASSERT_EQ(docopen::TblAttach(doc_, kNotes, path.c_str(), h, static_cast<uint32_t>(paradoxType_), nullptr,
                                     nullptr, nullptr, {}, 0),
                  1);
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        app::CurrentView().document = doc_;
        app::CurrentView().view = &viewToken_;
        rows::ViewRowsSetup setup;
        setup.mainTable = kNotes;
        rows::RowsAttachView(&viewToken_, setup);
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kNotes, rows::kMoveFirst), 1);
    }
    void TearDown() override {
        if (doc_) {
            editing::EditSnapshotFreeFor(&viewToken_);
            rows::RowsDetachView(&viewToken_);
            app::RecPosFree(row_);
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        app::InstallNeighbours(app::Neighbours{});
        FrameFixture::TearDown();
    }

    uint32_t Note() const { return MakeFieldId(kNotes, 3); }
    // The record's name as the form paints it (empty when the row holds none).
    std::string Name() {
        const uint8_t* value = editing::RowGetFieldValue(MakeFieldId(kNotes, 2), row_);
        if (!value || (value[0] & 0x80)) return std::string();
        return std::string(reinterpret_cast<const char*>(value + 1));
    }
    // The memo as the form paints it.
    std::string Painted() {
        std::string text;
        EXPECT_TRUE(editing::RowGetLongText(row_, Note(), &text));
        return text;
    }
    int Commit() {
        uint16_t flags = 0;
        return editing::RowCommit(row_, &flags);
    }

    static inline const std::string kPxlibNote = "a note pxlib wrote, longer than the leader";
    static inline HostCallbackTable host_{};
    static inline int startStatus_ = -1;
    static inline int dbaseType_ = -1;
    int paradoxType_ = -1;
    int noteOffset_ = 0;
    std::string stem_;
    DocumentRecord* doc_ = nullptr;
    app::RecPosBuffer* row_ = nullptr;
    int viewToken_ = 0;
};

TEST_P(ParadoxMemoEditing, TheFirstRecordsMemoPaintsAndAnEditIsSaved) {
    EXPECT_EQ(Name(), "name 1");
    EXPECT_EQ(Painted(), kPxlibNote);
    // A memo one byte longer than the program's first guess is kept whole.
    std::string text(8191, 'x');
    text += "!";
    ASSERT_EQ(editing::FldSetTextHandle(Note(), row_, text.c_str(), static_cast<int32_t>(text.size() + 1)), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Painted(), text);
    std::string stored;
    ASSERT_TRUE(PxlibBlobValue(stem_, 0, noteOffset_, 20, &stored));
    EXPECT_EQ(stored, text);
    // The next record, never read before, paints its blank memo.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kNotes, rows::kMoveNext), 1);
    EXPECT_EQ(Name(), "name 2");
    EXPECT_EQ(Painted(), "");
}

// The window's first paint after the open reads the shown record again by
// its record id; every record, stepped to and read again, stays itself.
TEST_P(ParadoxMemoEditing, RecordsReadAgainByTheirIdsPaintThemselves) {
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        if (n > 1) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, kNotes, rows::kMoveNext), 1);
        }
        ASSERT_EQ(rows::RowReload(row_), 1);
        EXPECT_EQ(Name(), "name " + std::to_string(n));
        EXPECT_EQ(Painted(), n == 1 ? kPxlibNote : "");
    }
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kNotes, rows::kMovePrev), 1);
    EXPECT_EQ(Name(), "name 2");
}

// The view's record tree (records changed since the found set was made)
// knows each record by its whole id, and a record fetched again for an edit
// is read by it: Alpha keys "KEY-1" and "KEY-2" share their first four bytes.
TEST_P(ParadoxMemoEditing, TheRecordTreeTellsRecordsWhoseKeysBeginAlikeApart) {
    ASSERT_NE(foundsets::ViewDataStateCreate(&viewToken_, doc_, kNotes, 0), nullptr);
    foundsets::RowTreeAdd(row_, kNotes, 3);
    EXPECT_EQ(foundsets::RowTreeStatus(row_, kNotes), 3);
    for (int n = 2; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kNotes, rows::kMoveNext), 1);
        EXPECT_EQ(foundsets::RowTreeStatus(row_, kNotes), 0);
        // Read again by its whole id, the record stays itself.
        ASSERT_EQ(foundsets::FoundSetFetchRecord(row_, nullptr, kNotes), 1);
        EXPECT_EQ(Name(), "name " + std::to_string(n));
        foundsets::RowTreeAdd(row_, kNotes, 1);
        EXPECT_EQ(foundsets::RowTreeStatus(row_, kNotes), 1);
    }
    EXPECT_EQ(foundsets::CurrentDataState()->tree.count, 3u);
    // The list gives each record back as it was entered.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(foundsets::RowFromTree(row_, kNotes, n == 1 ? 0 : 1), 1);
        EXPECT_EQ(Name(), "name " + std::to_string(n));
    }
    foundsets::RowTreeClear(2);
    EXPECT_TRUE(foundsets::ViewDataStateRelease(&viewToken_));
}

INSTANTIATE_TEST_SUITE_P(Keys, ParadoxMemoEditing,
                         ::testing::Values(KeyKind{"Long", pxfLong, 4}, KeyKind{"Alpha", pxfAlpha, 8},
                                           KeyKind{"Number", pxfNumber, 8}),
                         [](const ::testing::TestParamInfo<KeyKind>& info) { return std::string(info.param.name); });

}  // namespace

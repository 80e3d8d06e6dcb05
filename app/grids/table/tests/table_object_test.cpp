// Table objects: a stored grid definition written before the object's
// common part, each object's own grid when several are sized before they are
// written, reading back and refusing a damaged record, and stored objects
// painted one after the other through the one shared grid window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "archive.h"
#include "doc_file.h"
#include "field_column.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "grid_definition.h"
#include "grid_view_fixture.h"
#include "item_objects.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/vlmrans1.h"
#include "platform/win_com.h"
#include "platform/win_memory.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "screen_units.h"
#include "shapes/text_operations.h"
#include "string_holder.h"
#include "table_object.h"
#include "view_context.h"

using namespace gridtable;

namespace {

using Bytes = std::vector<uint8_t>;

// Field ids are numbered from 1 in the order of the titles, so a column's id is its position plus
// one: Sheet({"NAME", "CITY"}) binds NAME to field 1 and CITY to field 2. The checks on field ids
// further down count on this numbering.
std::unique_ptr<grid::GridSpec> Sheet(std::vector<std::string> titles) {
    std::vector<std::pair<uint32_t, std::string>> columns;
    uint32_t id = 1;
    for (const std::string& t : titles) columns.emplace_back(id++, t);
    return std::make_unique<grid::GridSpec>(columns, grid::ColumnMeasure{});
}

// The cast to GridListPart is unchecked, so this takes the axis of a worksheet and must not be
// given a crosstab's axis. The result has one entry per column, in column order.
std::vector<std::string> Titles(const grid::GridPart* part) {
    std::vector<std::string> titles;
    // A column without a title, or with an empty holder, gives an empty string instead of being
    // left out, so positions in the result still match positions in the axis.
    for (const grid::GridItem* item : static_cast<const grid::GridListPart*>(part)->items)
        titles.push_back(item->GetTitle() && *item->GetTitle() ? **item->GetTitle() : "");
    return titles;
}

// Objects made by a test are kept in slots_ until TearDown sends them OM_DESTROY. A test therefore
// destroys no table object itself, and a live grid given to a slot is not deleted by the test
// either.
class TableObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        // Saved before the replacement and before the assertion below. The test framework runs
        // TearDown even after a failed SetUp, and TearDown puts this value back.
        saved_ = app::App().resources;
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        grid::GridRegisterArchiveClasses();
        InstallTableObject();
    }
    // The order matters: objects are destroyed first, while the shared grid, the registered
    // procedure, the windows and the resources still exist. What they may use is then taken away
    // step by step, with the resource module last.
    void TearDown() override {
        for (views::ObjSlot& s : slots_) views::ObjSend(&s, views::OM_DESTROY);
        TableSharedGridRelease();
        views::ObjRegisterProc(views::kObjTable, nullptr);
        app::CurrentView() = app::CurrentViewContext{};
        platform::ResetWindowManager();
        FreeLibrary(app::App().resources);
        app::App().resources = saved_;
    }
    // Makes a table object that holds a definition but no live grid. Passing nullptr gives an
    // empty object, which the tests use as the target of ReadInto. Checks here are EXPECT and not
    // ASSERT because ASSERT needs a function that returns nothing.
    views::ObjSlot& Stored(std::unique_ptr<grid::GridSpec> definition, views::LRect rect = {0, 0, 6400 * 16, 2400 * 16}) {
        // Later calls append further slots while tests still hold references to earlier ones. A
        // std::list keeps its elements in place, so those references stay valid.
        slots_.emplace_back();
        views::ObjSlot& s = slots_.back();
        views::ObjInitSlot(&s);
        views::ObjGetProc(views::kObjTable, &s);
        // Ownership leaves the unique_ptr here and the object receives the bare pointer. The
        // caller's definition is gone after the call, so a test reads the grid back through
        // TableStoredSpec.
        EXPECT_EQ(views::ObjSend(&s, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(definition.release())), 1);
        // Set after OM_CREATE, so the rectangle a test sees is this one whatever creation did to
        // it. The default is 102400 by 38400 units, that is 6400 and 2400 times 16.
        s.rect = rect;
        return s;
    }
    // What `write` puts into the current record.
    Bytes Written(const std::function<void()>& write) {
        IStream* stream = nullptr;
        // With no memory given and TRUE for the second argument, the stream allocates its own
        // block and frees it on its last release. The bytes must therefore be copied out before
        // Release below.
        EXPECT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        DocFileContext& c = DocContext();
        c.recordStream = stream;
        // Gives the writer a budget of 1048576 bytes, far more than these small grids take. Both
        // the stream and the budget are reset after the call, so a following ReadInto does not
        // find the old stream in the shared context.
        c.remaining = 1 << 20;
        write();
        c.recordStream = nullptr;
        c.remaining = 0;
        HGLOBAL h = nullptr;
        GetHGlobalFromStream(stream, &h);
        // The length comes from the stream and not from the size of the memory block, because the
        // block may be larger than what was written. The flag 1 asks for no name, so there is no
        // string to free.
        STATSTG stat{};
        stream->Stat(&stat, 1);
        const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        Bytes out(p, p + stat.cbSize.QuadPart);
        GlobalUnlock(h);
        stream->Release();
        return out;
    }
    // Reads `bytes` as the current record into a new table object.
    static int& Reports() {
        // One count for the whole program, kept across tests. A test that checks it sets it to 0
        // first. Being reached through a static function, it can be raised from the reporter, a
        // lambda that captures nothing.
        static int reports = 0;
        return reports;
    }
    // Answers what OM_READ answered, 0 for a refused record. The bytes are read where they lie and
    // are not copied first, so they must live until the call returns; a temporary passed as the
    // argument does.
    intptr_t ReadInto(views::ObjSlot& s, const Bytes& bytes, uint32_t version = 0x80000130) {
        // A damaged record is counted here instead of shown to the user.
        DocSetRecordReporter([](int, uint32_t) { ++Reports(); });
        DocFileContext& c = DocContext();
        c.memStart = c.memCursor = bytes.data();
        c.memEnd = bytes.data() + bytes.size();
        // The budget equals the length of the record, so both the end pointer and the remaining
        // count stop the reader at the same byte.
        c.remaining = static_cast<int32_t>(bytes.size());
        views::ObjReadContext context{version};
        const intptr_t result = views::ObjSend(&s, views::OM_READ, 0, reinterpret_cast<LPARAM>(&context));
        // The context is shared by the whole program and would otherwise keep pointing into bytes
        // that the caller is about to drop. The reporter is taken out for the same reason of
        // leaving nothing behind.
        c.memStart = c.memCursor = c.memEnd = nullptr;
        c.remaining = 0;
        DocSetRecordReporter(nullptr);
        return result;
    }

    std::list<views::ObjSlot> slots_;
    HINSTANCE saved_ = nullptr;
};

TEST_F(TableObjectTest, EachObjectSizedBeforeWritingStoresItsOwnGridBeforeItsCommonPart) {
    views::ObjSlot& a = Stored(Sheet({"NAME", "CITY"}));
    views::ObjSlot& b = Stored(Sheet({"AMOUNT"}));
    EXPECT_EQ(views::ObjSend(&a, views::OM_GETTYPE), views::kObjTable);
    // A layout sizes all its objects first, then writes them.
    const intptr_t sizeA = views::ObjSend(&a, views::OM_WRITESIZE);
    // Both sizes are asked before either record is written. The two grids differ in their columns,
    // so a size or a grid remembered from the last sizing alone would give the first object a
    // wrong length or the second object's columns.
    const intptr_t sizeB = views::ObjSend(&b, views::OM_WRITESIZE);
    const Bytes recordA = Written([&] { views::ObjSend(&a, views::OM_WRITE); });
    const Bytes recordB = Written([&] { views::ObjSend(&b, views::OM_WRITE); });
    EXPECT_EQ(static_cast<size_t>(sizeA), recordA.size());
    EXPECT_EQ(static_cast<size_t>(sizeB), recordB.size());
    ASSERT_GE(recordA.size(), 2u);
    // The code is a 16-bit number with its low byte first; the shift binds tighter than the or, so
    // no brackets are needed.
    EXPECT_EQ(recordA[0] | recordA[1] << 8, grid::kCodeListPart) << "the grid's column list comes first, untagged";

    // Made without a definition, so the titles checked below can come only from the record.
    views::ObjSlot& backA = Stored(nullptr);
    views::ObjSlot& backB = Stored(nullptr);
    ASSERT_NE(ReadInto(backA, recordA), 0);
    ASSERT_NE(ReadInto(backB, recordB), 0);
    ASSERT_NE(TableStoredSpec(&backA), nullptr);
    ASSERT_NE(TableStoredSpec(&backB), nullptr);
    EXPECT_EQ(Titles(TableStoredSpec(&backA)->first), (std::vector<std::string>{"NAME", "CITY"}));
    EXPECT_EQ(Titles(TableStoredSpec(&backB)->first), (std::vector<std::string>{"AMOUNT"}));
    EXPECT_EQ(backA.rect.right, a.rect.right) << "the common part follows";
    // Written again, the object gives the same bytes.
    EXPECT_EQ(Written([&] { views::ObjSend(&backA, views::OM_WRITE); }), recordA);
}

TEST_F(TableObjectTest, ADamagedOrOldRecordIsRefusedWithoutHarm) {
    views::ObjSlot& a = Stored(Sheet({"NAME"}));
    // One intact record serves all the cases below; each case damages a copy of it or changes the
    // version it is read with.
    const Bytes record = Written([&] { views::ObjSend(&a, views::OM_WRITE); });
    views::ObjSlot& old = Stored(nullptr);
    // The record itself is whole here, so the version number alone leads to the refusal.
    EXPECT_EQ(ReadInto(old, record, 0x80000026), 0) << "older documents hold no grid";
    // The cuts fall at different depths: one byte is half of the leading 16-bit code, three bytes
    // are the code and one byte more, and half the record ends further on.
    for (size_t cut : {size_t{1}, size_t{3}, record.size() / 2}) {
        // Reset in each round, so that a report from an earlier cut cannot stand in for one
        // missing now.
        Reports() = 0;
        views::ObjSlot& s = Stored(nullptr);
        EXPECT_EQ(ReadInto(s, Bytes(record.begin(), record.begin() + static_cast<long>(cut))), 0) << cut;
        EXPECT_EQ(TableStoredSpec(&s), nullptr) << cut;
        EXPECT_GT(Reports(), 0) << "the short record is reported: " << cut;
    }
    Bytes wrongCode = record;
    // Only the low byte of the leading code changes and the length stays the same, so this refusal
    // cannot come from running out of bytes.
    wrongCode[0] = 0x02;  // names a text, not a part of a grid
    views::ObjSlot& s = Stored(nullptr);
    EXPECT_EQ(ReadInto(s, wrongCode), 0);
}

// Earlier builds stored the grid tagged with its code before the common
// part; their worksheets keep their tables, and write them back untagged.
TEST_F(TableObjectTest, ARecordWithTheGridTaggedAsEarlierBuildsWroteItReadsBack) {
    views::ObjSlot& a = Stored(Sheet({"NAME", "CITY"}));
    const Bytes current = Written([&] { views::ObjSend(&a, views::OM_WRITE); });
    const Bytes tagged = Written([&] {
        {
            // The inner block ends the archive's life before the common part is written. It is
            // also flushed first, so the tagged grid lies ahead of the common part in the record,
            // as the reader expects.
            AArchive archive(true);
            ASSERT_EQ(archive.WriteTagged(TableStoredSpec(&a), grid::kCodeGridSpec), 0);
            ASSERT_EQ(archive.Flush(true), 0);
        }
        // Called directly instead of through the object's own procedure, which would write the
        // grid again, untagged, before the common part.
        views::ObjDefaultProc(&a, views::OM_WRITE, 0, 0);
    });
    // A failed ASSERT inside the lambda above leaves the lambda and not the test, so the bytes are
    // checked again here before they are used.
    ASSERT_GE(tagged.size(), 2u);
    ASSERT_EQ(tagged[0] | tagged[1] << 8, grid::kCodeGridSpec);

    Reports() = 0;
    views::ObjSlot& back = Stored(nullptr);
    ASSERT_NE(ReadInto(back, tagged), 0);
    ASSERT_NE(TableStoredSpec(&back), nullptr);
    EXPECT_EQ(Titles(TableStoredSpec(&back)->first), (std::vector<std::string>{"NAME", "CITY"}));
    EXPECT_EQ(back.rect.right, a.rect.right) << "the common part follows the grid";
    EXPECT_EQ(Reports(), 0);
    EXPECT_EQ(Written([&] { views::ObjSend(&back, views::OM_WRITE); }), current) << "written back untagged";

    // Damaged: cut after the tag, inside the grid, or tagged twice.
    Bytes twice = tagged;
    // Puts a second copy of the two tag bytes in front, giving tag, tag, grid, common part. The
    // grid itself is intact; the reader finds a tag where the grid should begin.
    twice.insert(twice.begin(), tagged.begin(), tagged.begin() + 2);
    const std::vector<Bytes> damaged = {Bytes(tagged.begin(), tagged.begin() + 2),
                                        Bytes(tagged.begin(), tagged.begin() + 3),
                                        Bytes(tagged.begin(), tagged.begin() + static_cast<long>(tagged.size() / 2)),
                                        twice};
    for (size_t i = 0; i < damaged.size(); ++i) {
        views::ObjSlot& s = Stored(nullptr);
        // A refused record must also leave no half-read definition behind, which is why the stored
        // definition is checked after each answer.
        EXPECT_EQ(ReadInto(s, damaged[i]), 0) << i;
        EXPECT_EQ(TableStoredSpec(&s), nullptr) << i;
    }
}

// A renumbering of the document's fields reaches the grid: its columns take
// the new ids (a field that went leaves its column bound to none), the
// formats their new display format ids, and the record stores them.
TEST_F(TableObjectTest, RenumberedFieldsAndFormatsReachTheStoredGrid) {
    auto definition = Sheet({"NAME", "CITY", "AMOUNT"});
    // The columns have fields 1, 2 and 3, and the column part's body format has display format 3.
    // The two mappings below are chosen so that each changes something and the field mapping
    // leaves one id alone.
    definition->first->bodyFormat.displayFormat = 3;
    views::ObjSlot& a = Stored(std::move(definition));
    auto ids = [&](views::ObjSlot& s) {
        std::vector<uint32_t> out;
        for (const grid::GridItem* item : static_cast<const grid::GridListPart*>(TableStoredSpec(&s)->first)->items)
            out.push_back(item->GetFieldId());
        return out;
    };
    // Field 1 becomes 7, field 2 is gone, and field 3 keeps its id, so {1, 2, 3} turns into {7,
    // kNoField, 3}. The lambdas capture nothing, which lets them become plain function pointers
    // that fit into an LPARAM.
    uint32_t (*fields)(uint32_t) = [](uint32_t id) { return id == 1 ? 7u : id == 2 ? grid::kNoField : id; };
    uint16_t (*formats)(uint16_t) = [](uint16_t id) { return static_cast<uint16_t>(id == 3 ? 9 : id); };
    // Message 70 carries the field mapping and message 73 the display format mapping. They are
    // sent apart, and the field ids are checked in between.
    EXPECT_EQ(views::ObjSend(&a, 70, 0, reinterpret_cast<LPARAM>(fields)), 1);
    EXPECT_EQ(ids(a), (std::vector<uint32_t>{7, grid::kNoField, 3}));
    views::ObjSend(&a, 73, 0, reinterpret_cast<LPARAM>(formats));
    EXPECT_EQ(TableStoredSpec(&a)->first->bodyFormat.displayFormat, 9);
    EXPECT_EQ(views::ObjSend(&a, 70, 0, 0), 0) << "no mapping, nothing done";

    // Writing and reading back shows that the mapped ids are in the definition that gets stored,
    // including the column that is bound to no field.
    const Bytes record = Written([&] { views::ObjSend(&a, views::OM_WRITE); });
    views::ObjSlot& back = Stored(nullptr);
    ASSERT_NE(ReadInto(back, record), 0);
    EXPECT_EQ(ids(back), (std::vector<uint32_t>{7, grid::kNoField, 3}));
}

TEST_F(TableObjectTest, StoredObjectsArePaintedOneAfterTheOtherThroughOneSharedGridWindow) {
    views::ObjSlot& a = Stored(Sheet({"NAME", "CITY"}));
    views::ObjSlot& b = Stored(Sheet({"AMOUNT"}));
    HDC screen = GetDC(nullptr);
    // Painting goes to a bitmap in memory, so the test needs no visible window. The bitmap has to
    // be selected before anything is painted, because a new memory device context starts with a
    // bitmap of one pixel.
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 500, 300);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The paint message carries no device context of its own here; it is set in the current view
    // before the message is sent.
    app::CurrentView().drawDC = dc;
    app::CurrentView().paintDC = dc;
    // The shared grid does not exist until a first stored object is painted, and TearDown releases
    // it again.
    EXPECT_EQ(TableSharedGrid(), nullptr);
    views::ObjSend(&a, views::OM_PAINT);
    gridview::GridView* shared = TableSharedGrid();
    ASSERT_NE(shared, nullptr);
    // The column axis is asked for again after each paint rather than kept, since painting another
    // object gives the window another grid.
    EXPECT_EQ(Titles(shared->ColumnAxis()), (std::vector<std::string>{"NAME", "CITY"}));
    views::ObjSend(&b, views::OM_PAINT);
    EXPECT_EQ(TableSharedGrid(), shared) << "the same window";
    EXPECT_EQ(Titles(shared->ColumnAxis()), (std::vector<std::string>{"AMOUNT"})) << "given the second object's grid";
    EXPECT_FALSE(IsWindowVisible(shared->HostWindow())) << "the grid window is never shown";
    EXPECT_EQ(shared->state & gridview::kStateForm, 0);
    // Clears the view's device contexts before they are deleted. The old bitmap is then selected
    // back first, because a bitmap cannot be deleted while it is selected.
    app::CurrentView() = app::CurrentViewContext{};
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// A live grid answers its current column's field and takes a new one, and
// drops its current cell and selection when asked; without a current cell,
// or for a stored grid, there is no field to answer.
TEST_F(TableObjectTest, ALiveGridAnswersAndSetsItsCurrentColumnsFieldAndDropsItsCurrentCell) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TableObjectTestParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // The definition is a temporary that is destroyed at the end of this statement, so the grid
    // cannot go on using it. The test works on the live grid from here on.
    gridview::GridView* grid = gridview::GridHostCreate(parent, *Sheet({"A", "B"}));
    ASSERT_NE(grid, nullptr);
    slots_.emplace_back();
    views::ObjSlot& live = slots_.back();
    views::ObjInitSlot(&live);
    views::ObjGetProc(views::kObjTable, &live);
    // The wParam value tells OM_CREATE that the LPARAM is a live grid. With 0, as in Stored, the
    // same parameter is taken as a definition, so the two must match.
    ASSERT_EQ(views::ObjSend(&live, views::OM_CREATE, kTableGivenGrid, reinterpret_cast<LPARAM>(grid)), 1);

    uint32_t field = 0;
    // Asking and setting use the LPARAM differently: a query writes the field to the address given
    // and answers 1, while a set takes the field id itself and answers that id.
    EXPECT_EQ(views::ObjSend(&live, views::OM_GETFIELD, views::kOmQuery, reinterpret_cast<LPARAM>(&field)), 1);
    EXPECT_EQ(field, 1u) << "the first column's field";
    EXPECT_EQ(views::ObjSend(&live, views::OM_GETFIELD, views::kOmSet, 7), 7);
    auto* columns = static_cast<grid::GridListPart*>(grid->ColumnAxis());
    // No cell was chosen before, so the first column is the current one right after creation and
    // is the one that received the new field.
    EXPECT_EQ(columns->items.front()->GetFieldId(), 7u);
    EXPECT_EQ(Titles(columns), (std::vector<std::string>{"A", "B"})) << "only the field changed";

    EXPECT_EQ(views::ObjSend(&live, 92, 0, 0), 0) << "without the drop bit nothing happens";
    EXPECT_NE(grid->GridBodyPart()->CurrentColumn(), nullptr);
    // Bit 0x10 drops the current cell and the body's selection. Later tests send the same message
    // to reach the state without a current cell.
    EXPECT_EQ(views::ObjSend(&live, 92, 0x10, 0), 1);
    EXPECT_EQ(grid->GridBodyPart()->CurrentColumn(), nullptr);
    EXPECT_EQ(grid->GridBodyPart()->selection[0], nullptr);
    EXPECT_EQ(views::ObjSend(&live, views::OM_GETFIELD, views::kOmQuery, reinterpret_cast<LPARAM>(&field)), 0);

    views::ObjSlot& stored = Stored(Sheet({"A"}));
    EXPECT_EQ(views::ObjSend(&stored, views::OM_GETFIELD, views::kOmQuery, reinterpret_cast<LPARAM>(&field)), 0);
    EXPECT_EQ(views::ObjSend(&stored, 92, 0x10, 0), 0);
}

// A live grid's current column title, its name and its definition's second
// word are asked and given through the object; a stored grid, or a grid
// without a current cell for the title, answers nothing.
TEST_F(TableObjectTest, ALiveGridAnswersAndTakesItsColumnTitleNameAndSecondWord) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TableObjectTestParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    gridview::GridView* grid = gridview::GridHostCreate(parent, *Sheet({"A", "B"}));
    ASSERT_NE(grid, nullptr);
    slots_.emplace_back();
    views::ObjSlot& live = slots_.back();
    views::ObjInitSlot(&live);
    views::ObjGetProc(views::kObjTable, &live);
    ASSERT_EQ(views::ObjSend(&live, views::OM_CREATE, kTableGivenGrid, reinterpret_cast<LPARAM>(grid)), 1);
    // The object gets the address of the holder, both for reading a text and for writing one, so
    // the holder must be alive during the call.
    auto holder = [](app::AStringHolder& h) { return reinterpret_cast<LPARAM>(&h); };

    app::AStringHolder title;
    EXPECT_EQ(views::ObjSend(&live, 63, views::kOmQuery, holder(title)), 1);
    EXPECT_STREQ(title.Text(), "A") << "the current column's title";
    app::AStringHolder renamed("Amount");
    EXPECT_EQ(views::ObjSend(&live, 63, views::kOmSet, holder(renamed)), 1);
    auto* columns = static_cast<grid::GridListPart*>(grid->ColumnAxis());
    // Only the current column, the first, takes the new title.
    EXPECT_EQ(Titles(columns), (std::vector<std::string>{"Amount", "B"}));

    app::AStringHolder name("Orders sheet");
    EXPECT_EQ(views::ObjSend(&live, 99, views::kOmSet, holder(name)), 1);
    app::AStringHolder asked;
    EXPECT_EQ(views::ObjSend(&live, 99, views::kOmQuery, holder(asked)), 1);
    EXPECT_STREQ(asked.Text(), "Orders sheet");
    EXPECT_EQ(grid->Name(), "Orders sheet");

    // Here a set answers 1 and not the word, while the query below gives the word twice: as its
    // answer and at the address passed.
    EXPECT_EQ(views::ObjSend(&live, 98, views::kOmSet, 0x0300), 1);
    uint16_t word = 0;
    EXPECT_EQ(views::ObjSend(&live, 98, views::kOmQuery, reinterpret_cast<LPARAM>(&word)), 0x0300);
    EXPECT_EQ(word, 0x0300);
    // The word and the name are stored with the live grid.
    const Bytes record = Written([&] { views::ObjSend(&live, views::OM_WRITE); });
    views::ObjSlot& back = Stored(nullptr);
    // A live grid is written through the same OM_WRITE as a stored one. Reading the record into an
    // empty object shows what was kept without looking at the live grid.
    ASSERT_NE(ReadInto(back, record), 0);
    EXPECT_EQ(TableLiveGrid(&back), nullptr) << "read back, the grid is a stored definition";
    ASSERT_NE(TableStoredSpec(&back), nullptr);
    EXPECT_EQ(TableStoredSpec(&back)->optionB, 0x0300);
    EXPECT_EQ(TableStoredSpec(&back)->name, "Orders sheet");
    EXPECT_EQ(Titles(TableStoredSpec(&back)->first), (std::vector<std::string>{"Amount", "B"}));

    // With the current cell gone there is no column whose title could be meant. The holder has a
    // text beforehand, so a request that clears it in spite of answering 0 would be noticed.
    views::ObjSend(&live, 92, 0x10, 0);
    app::AStringHolder none("unchanged");
    EXPECT_EQ(views::ObjSend(&live, 63, views::kOmQuery, holder(none)), 0) << "no current cell";
    EXPECT_STREQ(none.Text(), "unchanged");

    views::ObjSlot& stored = Stored(Sheet({"A"}));
    EXPECT_EQ(views::ObjSend(&stored, 99, views::kOmQuery, holder(none)), 0);
    EXPECT_EQ(views::ObjSend(&stored, 98, views::kOmSet, 1), 0);
}

// A live worksheet over ten records whose cells read "field:record".
class LiveTableTest : public TableObjectTest {
protected:
    void SetUp() override {
        // The base comes first, since the table procedure and the resources must be in place
        // before a live object can be made here.
        TableObjectTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "LiveTableTestParent";
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        records_.n = 10;
        // The grid gets pointers to records_ here and to cells_ below. Both are members of the
        // fixture, so they live until after TearDown has destroyed the object. The definition
        // itself is local and ends with SetUp.
        grid::GridSpec definition({{1, "A"}, {2, "B"}}, grid::ColumnMeasure{}, &records_);
        grid = gridview::GridHostCreate(parent_, definition);
        ASSERT_NE(grid, nullptr);
        grid->SetCellTextSource(&cells_);
        slots_.emplace_back();
        live = &slots_.back();
        views::ObjInitSlot(live);
        views::ObjGetProc(views::kObjTable, live);
        ASSERT_EQ(views::ObjSend(live, views::OM_CREATE, kTableGivenGrid, reinterpret_cast<LPARAM>(grid)), 1);
    }
    // The text in a memory block the object handed over (freed here).
    static std::string Taken(intptr_t answer) {
        // A null answer becomes "(none)", which keeps it apart from an empty text. The text must
        // end in a zero byte, and an answer can be taken once only, because its memory is freed
        // here.
        auto memory = reinterpret_cast<HGLOBAL>(answer);
        if (!memory) return "(none)";
        std::string text(static_cast<const char*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        GlobalFree(memory);
        return text;
    }
    gridview_test::TableSource records_;
    gridview_test::TableCells cells_;
    HWND parent_ = nullptr;
    gridview::GridView* grid = nullptr;
    views::ObjSlot* live = nullptr;
};

// The current cell's text: shown, for editing, of another record, from an
// open editor, and through the text request of message 87; nothing for a
// message 15 without the text bit, without a current cell or for a stored grid.
TEST_F(LiveTableTest, TheCurrentCellsTextIsHandedOverInMemory) {
    ASSERT_NE(grid->GridBodyPart()->CurrentRow(), nullptr);
    // With the query bit the object answers whether there is a current cell and hands over no
    // memory, so this answer must not go through Taken.
    EXPECT_EQ(views::ObjSend(live, views::OM_EDIT, 0x40 | views::kOmQuery), 1) << "there is a current cell";
    EXPECT_EQ(views::ObjSend(live, views::OM_EDIT, 0), 0) << "not about the text";
    EXPECT_EQ(Taken(views::ObjSend(live, views::OM_EDIT, 0x40)), "1:0");
    EXPECT_EQ(Taken(views::ObjSend(live, views::OM_EDIT, 0x40 | 0x40000)), "(none)")
        << "the test's cells allow no change: no edit text";
    // Starts at the first record and steps three times, which reaches record 3 when counting from
    // 0; hence the text "1:3". Bit 0x100 makes the object use this position instead of the current
    // row, and the column stays the current one.
    std::unique_ptr<grid::VPos> fourth = grid->RowAxis()->First()->Clone();
    for (int i = 0; i < 3; ++i) fourth->Next();
    EXPECT_EQ(Taken(views::ObjSend(live, views::OM_EDIT, 0x40 | 0x100, reinterpret_cast<LPARAM>(fourth.get()))), "1:3");

    views::TextRequest request;
    EXPECT_EQ(views::ObjSend(live, 87, 0, reinterpret_cast<LPARAM>(&request)), 1);
    // "1:0" has three characters, and the zero byte at the end makes four. The request's memory
    // passes to the caller, and Taken in the next check frees it.
    EXPECT_EQ(request.oldLength, 4) << "the text and its end";
    EXPECT_EQ(Taken(reinterpret_cast<intptr_t>(request.text)), "1:0");

    // An open editor's text goes before the cell's.
    HWND editor = CreateWindowExA(0, "LiveTableTestParent", "typed 12", WS_CHILD, 0, 0, 50, 20, grid->HostWindow(),
                                  nullptr, nullptr, nullptr);
    grid->cellEditor = editor;
    EXPECT_EQ(Taken(views::ObjSend(live, views::OM_EDIT, 0x40)), "typed 12");
    // Taken out of the grid before the window is destroyed, so that the grid does not keep a
    // handle to a window that is gone.
    grid->cellEditor = nullptr;
    DestroyWindow(editor);

    views::ObjSend(live, 92, 0x10, 0);
    EXPECT_EQ(views::ObjSend(live, views::OM_EDIT, 0x40 | views::kOmQuery), 0) << "no current cell";
    EXPECT_EQ(views::ObjSend(live, views::OM_EDIT, 0x40), 0);
    views::ObjSlot& stored = Stored(Sheet({"A"}));
    EXPECT_EQ(views::ObjSend(&stored, views::OM_EDIT, 0x40 | views::kOmQuery), 0);
}

// Colours, font, grid lines and display format of the grid's format:
// set through the object, asked back, and reaching the cells painted.
TEST_F(LiveTableTest, ColoursFontLinesAndDisplayFormatOfTheGrid) {
    // Bit 1 is the fill colour, 2 the line colour and 4 the text or remaining colour selector,
    // each set and asked in turn. The value 0x4000000 given for selector 2 is read back as
    // 0xFF000000. Selector 3 comes last because it overwrites what 1 and 2 had set.
    struct Colour {
        WPARAM which;
        LPARAM given;
        uint32_t wanted;
    } colours[] = {{1, 0x00FF00, 0x00FF00}, {2, 0x4000000, 0xFF000000}, {4, 0x0000C0, 0x0000C0}, {3, 0x123456, 0x123456}};
    for (const Colour& c : colours) {
        EXPECT_EQ(views::ObjSend(live, views::OM_COLORS, views::kOmSet | c.which, c.given), 1);
        EXPECT_EQ(static_cast<uint32_t>(views::ObjSend(live, views::OM_COLORS, views::kOmQuery | c.which)), c.wanted)
            << c.which;
    }
    EXPECT_EQ(grid->ColumnAxis()->bodyFormat.fillColour, 0x123456u) << "fill and line set together";
    EXPECT_EQ(static_cast<uint32_t>(views::ObjSend(live, views::OM_COLORS, views::kOmQuery)), grid::kNoColour)
        << "no colour chosen";

    // The style is 0x2 + 0x40 + 0x380 = 0x3C2. The object's style word and the grid's format hold
    // it differently, so the test compares both: the query must return 0x3C2 unchanged, and the
    // format must have 0x43 under the mask 0x73.
    views::ObjFontPart font{240, 3, static_cast<uint16_t>(0x2 | 0x40 | (7u << 7))};
    EXPECT_EQ(views::ObjSend(live, views::OM_FONT, views::kOmSet, reinterpret_cast<LPARAM>(&font)), 1);
    views::ObjFontPart asked{};
    // A successful query answers 2 while the set answers 1, so a caller should not test this
    // answer against 1.
    EXPECT_EQ(views::ObjSend(live, views::OM_FONT, views::kOmQuery, reinterpret_cast<LPARAM>(&asked)), 2);
    EXPECT_EQ(asked.height, 240);
    EXPECT_EQ(asked.face, 3);
    EXPECT_EQ(asked.style, font.style) << "italic, right-aligned, bold";
    EXPECT_EQ(grid->ColumnAxis()->bodyFormat.fontStyle & 0x73, 0x43) << "bold and italic bits, right alignment";

    EXPECT_EQ(views::ObjSend(live, views::OM_ALIGN, views::kOmSet | 0x5), 1);
    grid::CellFormat copied;
    // The answer is the alignment value, and the same call fills the format given in the LPARAM.
    // The colour and font height found there are those set earlier in this test.
    EXPECT_EQ(views::ObjSend(live, views::OM_ALIGN, views::kOmQuery, reinterpret_cast<LPARAM>(&copied)), 0x5);
    EXPECT_EQ(copied.fillColour, 0x123456u) << "the whole format copied";
    EXPECT_EQ(copied.fontHeight, 240);

    EXPECT_EQ(views::ObjSend(live, 46, views::kOmSet, 0x8123), 1);
    uint16_t display = 0;
    // 0x8123 is set and 0x123 comes back, so the top bit is not part of the display format id that
    // is answered.
    EXPECT_EQ(views::ObjSend(live, 46, views::kOmQuery, reinterpret_cast<LPARAM>(&display)), 0x123);
    EXPECT_EQ(display, 0x123);

    // A cell without formats of its own is drawn with them.
    std::unique_ptr<grid::VPos> column = grid->ColumnAxis()->First()->Clone();
    std::unique_ptr<grid::VPos> row = grid->RowAxis()->First()->Clone();
    grid::StampedCellFormat scratch;
    // The result is a reference that may point into what was passed in, so scratch and the two
    // positions are kept in variables that outlive its use.
    const grid::CellFormat& drawn = grid->EffectiveFormat(*grid->ColumnAxis()->ItemAt(*column),
                                                          *grid->RowAxis()->ItemAt(*row), scratch, column.get(), row.get());
    EXPECT_EQ(drawn.fillColour, 0x123456u);
    EXPECT_EQ(drawn.fontHeight, 240);

    views::ObjSlot& stored = Stored(Sheet({"A"}));
    EXPECT_EQ(views::ObjSend(&stored, views::OM_COLORS, views::kOmSet | 1, 0xFF), 0) << "live grids only";
    EXPECT_EQ(views::ObjSend(&stored, views::OM_FONT, views::kOmQuery, reinterpret_cast<LPARAM>(&asked)), 0);
}

// The part a table object belongs to is the layout's body, or the main
// part's own when the layout places objects by their part; the current
// column's flags are answered.
TEST_F(LiveTableTest, ThePartIsTheLayoutsMainPartAndTheColumnFlagsAreAnswered) {
    views::PartRecord root;
    root.code = 3;
    views::LayoutRecord layout;
    layout.root = &root;
    app::CurrentView().layout = &layout;
    // Both rounds must name root as the part. Without bit 0x10 the code is kPartPanel, and with it
    // the code is root's own, 3.
    for (uint32_t options : {0u, 0x10u}) {
        layout.options = options;
        views::PartRef part;
        EXPECT_EQ(views::ObjSend(live, views::OM_REHOME, 0, reinterpret_cast<LPARAM>(&part)), 1);
        EXPECT_EQ(part.part, &root);
        EXPECT_EQ(part.code, options ? 3 : views::kPartPanel) << options;
    }
    // The layout is a local variable, so the view must let go of it before the test ends; it also
    // sets up the case without a layout.
    app::CurrentView().layout = nullptr;
    views::PartRef none;
    EXPECT_EQ(views::ObjSend(live, views::OM_REHOME, 0, reinterpret_cast<LPARAM>(&none)), 0) << "no layout";

    auto* columns = static_cast<grid::GridListPart*>(grid->ColumnAxis());
    // A value unlike the flags of a new column, so the answer shows that the flags are read from
    // the column itself.
    columns->items.front()->flags = 0x6100;
    EXPECT_EQ(views::ObjSend(live, views::OM_FLAGS, views::kOmQuery), 0x6100);

    // Bit 11 of the selected columns' flags: agreed, differing, the current
    // column's alone, nothing selected.
    EXPECT_EQ(views::ObjSend(live, 72, views::kOmQuery), -1) << "nothing selected";
    std::unique_ptr<grid::VPos> first = columns->First()->Clone(), second = first->Clone();
    second->Next();
    // From here both columns are selected. Bit 11 is 0x0800: with 0x6100 in the first and 0x0800
    // in the second they differ, and once the first has 0x6900, which is 0x6100 + 0x0800, they
    // agree and the answer is 1.
    columns->selection.Set(first.get(), second.get());
    columns->items.back()->flags = 0x0800;
    EXPECT_EQ(views::ObjSend(live, 72, views::kOmQuery), -1) << "they differ";
    columns->items.front()->flags = 0x6900;
    EXPECT_EQ(views::ObjSend(live, 72, views::kOmQuery), 1);
    columns->items.back()->flags = 0;
    // The second column's flags are now 0, so the selection as a whole would differ again. The
    // LPARAM of 1 leaves the selection out and asks the current column, whose bit is still set.
    EXPECT_EQ(views::ObjSend(live, 72, views::kOmQuery, 1), 1) << "the current (first) column only";
}

// The n-th entry (0 the first) of an axis.
std::unique_ptr<grid::VPos> Nth(grid::GridPart* axis, int n) {
    // Works on a clone, so the axis's own first position does not move. There is no range check; n
    // must be less than the number of entries.
    std::unique_ptr<grid::VPos> p = axis->First()->Clone();
    for (int i = 0; i < n; ++i) p->Next();
    return p;
}

// Field 1 holds text, field 2 pictures.
int TestFieldType(uint32_t field) { return field == 1 ? 1 : field == 2 ? 6 : -1; }

// The selection bits (message 92) and the commands they enable, for
// selections of one column, of the picture column, of records, of cells
// and of everything; none for a stored object or an unknown command.
TEST_F(LiveTableTest, CommandsFollowTheSelectionAndTheSelectedFieldsTypes) {
    // The services are shared by the whole program and the base TearDown does not reset them, so
    // the test puts this function back to null at its end.
    grid::FieldServices().fieldType = &TestFieldType;
    grid::GridPart* columns = grid->ColumnAxis();
    grid::GridPart* rows = grid->RowAxis();
    grid::GridBody* body = grid->GridBodyPart();
    // Clears columns, records and body before it selects, so no case inherits anything from the
    // one before. A negative start leaves that axis unselected, and the cells are a fixed block of
    // the first two columns by the first three records.
    auto select = [&](int c0, int c1, int r0, int r1, bool cells) {
        columns->selection.Set(nullptr, nullptr);
        rows->selection.Set(nullptr, nullptr);
        body->SetSelection(nullptr, nullptr, nullptr, nullptr);
        if (c0 >= 0) columns->selection.Set(Nth(columns, c0).get(), Nth(columns, c1).get());
        if (r0 >= 0) rows->selection.Set(Nth(rows, r0).get(), Nth(rows, r1).get());
        if (cells)
            body->SetSelection(Nth(columns, 0).get(), Nth(rows, 0).get(), Nth(columns, 1).get(), Nth(rows, 2).get());
    };
    // The state is a set of bits. One column gives 0x49, records give 0x1A (0x10, 0x8 and 0x2) and
    // cells give 4. Everything gives 31, which is 0x1F and lacks the 0x40 of a column selection,
    // so the bits of the single cases do not simply add up.
    struct Case {
        const char* name;
        int c0, c1, r0, r1;
        bool cells;
        intptr_t state;
        std::vector<std::pair<WPARAM, intptr_t>> commands;
    } cases[] = {
        {"nothing", -1, -1, -1, -1, false, 0, {{4253, 0}, {4202, 0}, {4406, 0}, {4252, 0}, {4425, 0}}},
        {"text column", 0, 0, -1, -1, false, 0x49,
         {{4253, 1}, {4202, 1}, {4252, 1}, {4207, 0}, {4425, 1}, {4439, 0}, {4443, 1}, {4406, 0}, {4609, 1},
          {4614, 1}, {5549, 1}, {4201, 0}, {9999, 0}}},
        {"picture column", 1, 1, -1, -1, false, 0x49,
         {{4207, 1}, {4213, 1}, {4212, 2}, {4252, 0}, {4609, 0}, {4204, 0}}},
        {"both columns", 0, 1, -1, -1, false, 0x49, {{4252, 1}, {4207, 0}, {4212, 0}, {4609, 0}}},
        {"records", -1, -1, 1, 3, false, 0x1A,
         {{4253, 0}, {4406, 1}, {4416, 1}, {4443, 0}, {4439, 0}, {5549, 0}, {4202, 1}}},
        {"cells", -1, -1, -1, -1, true, 4, {{4406, 1}, {4407, 1}, {4253, 0}, {4202, 0}}},
        {"everything", 0, 1, 0, 9, true, 31, {{4439, 1}, {4440, 1}, {4253, 1}, {4425, 1}}},
    };
    for (const Case& c : cases) {
        select(c.c0, c.c1, c.r0, c.r1, c.cells);
        // The same state can be asked with bit 0x40 or with the query bit, and the two must agree
        // for every selection.
        EXPECT_EQ(views::ObjSend(live, 92, 0x40), c.state) << c.name;
        EXPECT_EQ(views::ObjSend(live, 92, views::kOmQuery), c.state) << "as the target's flags: " << c.name;
        for (const auto& [command, wanted] : c.commands)
            EXPECT_EQ(views::ObjSend(live, views::OM_CMDENABLED, command), wanted) << c.name << " " << command;
    }
    // A clear of the target's flags drops the body's selection too.
    select(-1, -1, -1, -1, true);
    ASSERT_NE(body->selection[0], nullptr);
    // Bit 0x1000 clears the selection. It differs from 0x10, which also drops the current cell.
    EXPECT_EQ(views::ObjSend(live, 92, 0x1000, 0), 1);
    EXPECT_EQ(body->selection[0], nullptr);
    EXPECT_EQ(views::ObjSend(live, 92, views::kOmQuery), 0);
    views::ObjSlot& stored = Stored(Sheet({"A"}));
    EXPECT_EQ(views::ObjSend(&stored, views::OM_CMDENABLED, 4253), 0);
    EXPECT_EQ(views::ObjSend(&stored, 92, 0x40), 0);
    grid::FieldServices().fieldType = nullptr;
}

// What the column objects were sent, and the field each stood for.
struct SentToColumn {
    UINT message;
    WPARAM w;
    LPARAM l;
    uint32_t field;
};
// The list lives as long as the program, so a test clears it before it counts. Being reachable
// without a fixture, it can be filled by NotingColumnProc, which is a plain function.
std::vector<SentToColumn>& ColumnMessages() {
    static std::vector<SentToColumn> sent;
    return sent;
}
constexpr intptr_t kColumnAnswer = 7;

// The column object's own procedure, noting the messages for cells and the
// selected columns; it answers a file put into it (45) with 7.
intptr_t NotingColumnProc(views::ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    // The message is compared by its low 16 bits, so flags in the upper half do not hide it. The
    // full value is what gets passed on below.
    const UINT m = message & 0xFFFF;
    if (m == 45 || m == 60 || m == 72 || m == 109 || m == 110) {
        // Field 0 is noted when the object has no field data, so such a message still shows up in
        // the list.
        ColumnMessages().push_back({m, w, l, views::FldData(s) ? views::FldData(s)->field : 0});
        // Message 45 ends here and does not reach the real procedure; the other noted messages go
        // on to it after being recorded.
        if (m == 45) return kColumnAnswer;
    }
    return objects::FieldColumnObjProc(s, message, w, l);
}

// Cells whose records may change only while `changeable`; notes the record
// readied last.
struct ChangeableCells : gridview_test::TableCells {
    bool PrepareChange(uint32_t, const grid::GridRow& record, int) override {
        // Noted before the answer, so readied also changes when the change is refused. It starts
        // at -1 to tell "never asked" from record 0.
        readied = static_cast<int>(record.record);
        return changeable;
    }
    bool changeable = true;
    int readied = -1;
};

// The live grid's columns as field objects: a cell's message reaches its
// column's object on a readied record, flags set through the object come
// back to the column, and the object of the current column is handed out
// and taken back.
class ColumnObjectsTest : public LiveTableTest {
protected:
    void SetUp() override {
        LiveTableTest::SetUp();
        grid::FieldServices().fieldType = [](uint32_t field) { return field == 1 || field == 2 ? 1 : -1; };  // text
        views::InstallFieldObjects();
        views::ObjRegisterProc(views::kObjColumnField, NotingColumnProc);
        // Replaces the cells set by the base SetUp, so each test can decide whether a record may
        // change.
        grid->SetCellTextSource(&changeable_);
        ColumnMessages().clear();
    }
    // The shared item object is released while its procedure is still registered. The services are
    // reset next, and the base then destroys the table object and the rest.
    void TearDown() override {
        ReleaseItemObject();
        views::ObjRegisterProc(views::kObjColumnField, nullptr);
        grid::FieldServices() = grid::GridFieldServices();
        LiveTableTest::TearDown();
    }
    ChangeableCells changeable_;
};

TEST_F(ColumnObjectsTest, ACellsMessageGoesToItsColumnsObjectOnceTheRecordIsReady) {
    // Its address is used as a recognisable LPARAM, to show that the parameters reach the column's
    // object unchanged.
    int text = 0;
    // These four messages are treated alike by the table object: one message in, exactly one
    // message to the current column's object. Only 45 has an answer that is compared, since the
    // noting procedure supplies it.
    for (UINT message : {45u, 60u, 109u, 110u}) {
        ColumnMessages().clear();
        const intptr_t answer = views::ObjSend(live, message, 0x2, reinterpret_cast<LPARAM>(&text));
        ASSERT_EQ(ColumnMessages().size(), 1u) << message;
        EXPECT_EQ(ColumnMessages()[0].message, message);
        EXPECT_EQ(ColumnMessages()[0].w, 0x2u);
        EXPECT_EQ(ColumnMessages()[0].l, reinterpret_cast<LPARAM>(&text));
        EXPECT_EQ(ColumnMessages()[0].field, 1u) << "the current (first) column's field";
        if (message == 45) {
            EXPECT_EQ(answer, kColumnAnswer) << "the object's answer";
        }
    }
    EXPECT_EQ(changeable_.readied, 0) << "the current record was readied";
    // The column's object exists only for the length of the message. An object left in the shared
    // slot would keep its field data after the cell was dealt with.
    EXPECT_EQ(GridItemObjectSlot().typeData, nullptr) << "the object is gone afterwards";

    ColumnMessages().clear();
    changeable_.changeable = false;
    // The record is readied before the column's object is sent anything, so a refusal answers 0
    // and the object hears nothing.
    EXPECT_EQ(views::ObjSend(live, 45, 0x2, 0), 0);
    EXPECT_TRUE(ColumnMessages().empty()) << "a record that may not change";
    // Allowed again, so that the next refusal can come only from the missing current cell.
    changeable_.changeable = true;
    views::ObjSend(live, 92, 0x10, 0);
    EXPECT_EQ(views::ObjSend(live, 45, 0x2, 0), 0);
    EXPECT_TRUE(ColumnMessages().empty()) << "no current cell";
    views::ObjSlot& stored = Stored(Sheet({"A"}));
    EXPECT_EQ(views::ObjSend(&stored, 45, 0x2, 0), 0);
}

TEST_F(ColumnObjectsTest, FlagsSetThroughTheColumnsObjectComeBackToTheColumn) {
    auto* columns = static_cast<grid::GridListPart*>(grid->ColumnAxis());
    grid::GridItem& first = *columns->items.front();
    // A new column already carries list flags. Starting from 0 makes the bits seen afterwards
    // those that the message brought.
    first.flags = 0;
    const intptr_t flags = views::ObjSend(live, views::OM_FLAGS, views::kOmSet, views::kFldListDropDown);
    EXPECT_EQ(flags & views::kFldListDropDown, views::kFldListDropDown) << "the object's flags word";
    // Mask 0x7000 covers the three bits through which a column stores its list kind, so other
    // flags do not affect the check.
    EXPECT_EQ(first.flags & 0x7000, grid::kItemSummaryValue) << "a drop-down list column";
    views::ObjSend(live, views::OM_FLAGS, views::kOmClear, views::kFldListDropDown);
    EXPECT_EQ(first.flags & 0x7000, 0);

    // 72 set reaches every selected column's object.
    std::unique_ptr<grid::VPos> from = columns->First()->Clone(), to = from->Clone();
    to->Next();
    columns->selection.Set(from.get(), to.get());
    ColumnMessages().clear();
    EXPECT_EQ(views::ObjSend(live, 72, views::kOmSet, 1), 1);
    std::vector<uint32_t> reached;
    for (const SentToColumn& sent : ColumnMessages()) reached.push_back(sent.field);
    // Each selected column is reached once and in column order. The messages go to separate
    // objects, told apart by the field each stood for.
    EXPECT_EQ(reached, (std::vector<uint32_t>{1, 2}));
}

TEST_F(ColumnObjectsTest, TheCurrentColumnsObjectIsHandedOutAndTakenBack) {
    // The answer is the address of the column's object itself. The test changes that object and
    // returns the same address with the set bit, which is when the column takes the changes over.
    auto* object = reinterpret_cast<views::ObjSlot*>(views::ObjSend(live, 118, views::kOmQuery));
    ASSERT_NE(object, nullptr);
    ASSERT_NE(views::FldData(object), nullptr);
    EXPECT_EQ(views::FldData(object)->field, 1u);
    // The list bits are cleared before the drop-down bit is set, so no earlier list kind remains
    // mixed in. No entry is a bit of its own and becomes kItemTotal in the column's flags.
    object->flags = static_cast<uint16_t>((object->flags & ~views::kFldListMask) | views::kFldListDropDown |
                                          views::kFldNoEntry);
    EXPECT_EQ(views::ObjSend(live, 118, views::kOmSet, reinterpret_cast<LPARAM>(object)), 1);
    auto* columns = static_cast<grid::GridListPart*>(grid->ColumnAxis());
    EXPECT_EQ(columns->items.front()->flags & 0x7000, grid::kItemSummaryValue | grid::kItemTotal);
    EXPECT_EQ(views::ObjSend(live, 118, views::kOmSet, 0), 0) << "no object given";
    views::ObjSend(live, 92, 0x10, 0);
    EXPECT_EQ(views::ObjSend(live, 118, views::kOmQuery), 0) << "no current cell";
}

// The style block of message 7: the grid's own colours with nothing
// selected, the selected column's once it has its own, and set on the
// selection only; the status text names the selected columns.
TEST_F(LiveTableTest, TheSelectionsColoursAreAskedAndSetAndItsColumnsNamed) {
    auto* columns = static_cast<grid::GridListPart*>(grid->ColumnAxis());
    constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00;
    // The upper half of the wParam says which parts of the block apply; here it is 0x20000, the
    // fill colour alone. A set without such a bit changes nothing and answers 0, as checked
    // further down.
    const auto fillMask = static_cast<WPARAM>(0x2) << 16;
    views::ObjStyleAndFont block;
    block.style.fillColour = kGreen;
    EXPECT_EQ(views::ObjSend(live, views::OM_STYLE, views::kOmSet | fillMask, reinterpret_cast<LPARAM>(&block)), 1);
    EXPECT_EQ(columns->bodyFormat.fillColour, kGreen) << "nothing selected: the grid's format";

    std::unique_ptr<grid::VPos> first = columns->First()->Clone();
    // The same position for both ends selects a single column, so the next set reaches that column
    // and leaves the grid's format green.
    columns->selection.Set(first.get(), first.get());
    block.style.fillColour = kRed;
    EXPECT_EQ(views::ObjSend(live, views::OM_STYLE, views::kOmSet | fillMask, reinterpret_cast<LPARAM>(&block)), 1);
    ASSERT_NE(columns->items.front()->bodyFormat, nullptr);
    EXPECT_EQ(columns->items.front()->bodyFormat->fillColour, kRed);
    // The other column may have no format of its own at all, so this is tested before its fill is
    // looked at.
    EXPECT_TRUE(!columns->items.back()->bodyFormat || columns->items.back()->bodyFormat->fillColour != kRed)
        << "the other column keeps its fill";
    EXPECT_EQ(columns->bodyFormat.fillColour, kGreen);

    views::ObjStyleAndFont asked;
    EXPECT_EQ(views::ObjSend(live, views::OM_STYLE, views::kOmQuery, reinterpret_cast<LPARAM>(&asked)), 1);
    EXPECT_EQ(asked.style.fillColour, kRed);
    // A larger font on the selected column makes the rows taller at once.
    auto* rows = dynamic_cast<grid::GridRecordPart*>(grid->RowAxis());
    ASSERT_NE(rows, nullptr);
    const uint32_t rowHeight = rows->rowItem.Extent();
    // Just the height is marked as common, and the change is limited to the font, so the default
    // cell format passed alongside does not overwrite the column's fill.
    grid::FontMask larger;
    larger.height = 600;
    larger.heightCommon = true;
    EXPECT_TRUE(grid->ApplySelectionFormat(grid::CellFormat{}, larger, grid::kChangeFont));
    EXPECT_EQ(columns->items.front()->bodyFormat->fontHeight, 600);
    // The height is kept in one row item for the whole record axis, so one selected column with a
    // larger font raises it there.
    EXPECT_GT(rows->rowItem.Extent(), rowHeight);
    // With the selection gone, the same question is answered from the grid's own format, which was
    // not touched by the red fill.
    columns->selection.Set(nullptr, nullptr);
    EXPECT_EQ(views::ObjSend(live, views::OM_STYLE, views::kOmQuery, reinterpret_cast<LPARAM>(&asked)), 1);
    EXPECT_EQ(asked.style.fillColour, kGreen);
    EXPECT_EQ(views::ObjSend(live, views::OM_STYLE, views::kOmSet, reinterpret_cast<LPARAM>(&block)), 0)
        << "nothing to change";
    views::ObjSlot& stored = Stored(Sheet({"A"}));
    EXPECT_EQ(views::ObjSend(&stored, views::OM_STYLE, views::kOmQuery, reinterpret_cast<LPARAM>(&asked)), 0);

    // The status text: the columns' field names; nothing for records, for
    // columns and records together, or in preview; cut to 127 characters.
    grid::FieldServices().displayName = [](uint32_t field, std::string& name) {
        name = field == 1 ? "Amount" : std::string(200, 'n');
        return true;
    };
    std::unique_ptr<grid::VPos> second = first->Clone();
    second->Next();
    // Filled beforehand to show that a call answering false empties the text and does not leave
    // the old one standing.
    std::string text = "stale";
    EXPECT_FALSE(grid->StatusText(&text));
    EXPECT_EQ(text, "");
    columns->selection.Set(first.get(), first.get());
    EXPECT_TRUE(grid->StatusText(&text));
    EXPECT_EQ(text, "Amount");
    EXPECT_FALSE(grid->StatusText(&text, true)) << "preview";
    columns->selection.Set(first.get(), second.get());
    EXPECT_TRUE(grid->StatusText(&text));
    // "Amount" takes 6 characters and the separator 2, so 119 of the 200 letters of the second
    // name fit into the 127. Uncut, the text would have 208 characters.
    EXPECT_EQ(text.size(), 127u);
    EXPECT_EQ(text.substr(0, 10), "Amount..nn");
    std::unique_ptr<grid::VPos> row = grid->RowAxis()->First()->Clone();
    grid->RowAxis()->selection.Set(row.get(), row.get());
    EXPECT_FALSE(grid->StatusText(&text)) << "columns and records";
    columns->selection.Set(nullptr, nullptr);
    EXPECT_FALSE(grid->StatusText(&text)) << "records only";
    grid::FieldServices() = grid::GridFieldServices();
}

}  // namespace

namespace {

// Summary fields made for the crosstab below: function 4425 + k over field f
// is field 1000 + 100 * k + f; the headings' first summaries come from
// formulas, numbered from 500.
uint32_t SummaryOf(int function, uint32_t field) { return 1000 + 100 * static_cast<uint32_t>(function - 4425) + field; }
uint32_t FormulaField(const std::string&) {
    // Counts on through the whole program run and ignores the formula, so no id is given twice.
    // The ids start at 500, below the range from 1000 that SummaryOf uses.
    static uint32_t next = 500;
    return next++;
}

// A crosstab on a form: the summary kind of its selected headings is asked
// through message 102 and given to them, with 0x40 a total heading's second
// half of the kinds; a worksheet, or nothing selected, answers nothing.
TEST_F(TableObjectTest, ACrosstabsSelectedHeadingsAnswerAndTakeTheirSummaryKind) {
    // A reference to the shared services, so the functions set here are in force at once. They
    // must be set before the crosstab is built, and the last line of the test puts the defaults
    // back.
    grid::GridFieldServices& fs = grid::FieldServices();
    fs.fieldType = [](uint32_t) { return 0; };
    fs.displayName = [](uint32_t id, std::string& name) {
        name = "F" + std::to_string(id);
        return true;
    };
    fs.functionName = [](int index, std::string& name) {
        name = "Fn" + std::to_string(index);
        return true;
    };
    fs.makeCalculatedField = &FormulaField;
    fs.findOrCreateSummary = &SummaryOf;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "CrosstabTableTestParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // Columns: field 1 with a total; rows: field 2 over the sums of 3 and 4.
    grid::CrosstabAxisSpec columns, rows;
    // One group field and a total: selecting this axis as a whole takes in a heading without a
    // summary kind and a total heading that has one.
    columns.groupFields = {1};
    columns.totals = true;
    columns.totalTitle = "All";
    rows.groupFields = {2};
    rows.summaryFields = {3, 4};
    // One code for each summary field, in the same order. Both are 2, which is the kind the
    // headings answer before anything is set.
    rows.summaryCodes = {2, 2};
    auto definition = grid::GridSpec::InitCrosstab(columns, rows);
    ASSERT_TRUE(definition);
    gridview::GridView* grid = gridview::GridHostCreate(parent, *definition);
    ASSERT_NE(grid, nullptr);
    slots_.emplace_back();
    views::ObjSlot& live = slots_.back();
    views::ObjInitSlot(&live);
    views::ObjGetProc(views::kObjTable, &live);
    ASSERT_EQ(views::ObjSend(&live, views::OM_CREATE, kTableGivenGrid, reinterpret_cast<LPARAM>(grid)), 1);

    // Builds crosstab positions from the axis with an unchecked cast, so it must be given an axis
    // of a crosstab. The worksheet at the end is selected through First and Last instead.
    auto selectWhole = [](grid::GridPart* part) {
        grid::CrosstabPosition first(static_cast<grid::CrosstabAxis*>(part)), last(static_cast<grid::CrosstabAxis*>(part));
        first.GoFirst();
        last.GoLast();
        part->selection.Set(&first, &last);
    };
    auto ask = [&](WPARAM which, intptr_t* kind) {
        *kind = -7;
        // The kind is preset to -7, a value no check expects, so an answer of 1 without a written
        // kind would be noticed. It also differs from -1, which is a real answer for differing
        // headings.
        return views::ObjSend(&live, 102, views::kOmQuery | which, reinterpret_cast<LPARAM>(kind));
    };
    intptr_t kind = 0;
    EXPECT_EQ(ask(0, &kind), 0) << "no heading selected";

    // The summary headings of the rows: both sums.
    selectWhole(grid->RowAxis());
    ASSERT_EQ(ask(0, &kind), 1);
    EXPECT_EQ(kind, 2);
    // The summary headings of the row axis are read at level 0, where item 0 belongs to field 3
    // and item 1 to field 4, in the order of summaryFields.
    auto* summaries = static_cast<grid::CrosstabAxis*>(grid->RowAxis())->Level(0);
    auto heading = [&](size_t i) { return static_cast<grid::CrosstabHeading*>(summaries->ItemAtIndex(static_cast<uint32_t>(i))); };
    // Every function, net present value (the last) included, reads back.
    for (int k : {7, 0, 5}) {
        EXPECT_EQ(views::ObjSend(&live, 102, views::kOmSet, k), 1) << k;
        ASSERT_EQ(ask(0, &kind), 1);
        EXPECT_EQ(kind, k);
        // Each heading changes its function but keeps its own source field. For k = 7 the first
        // heading gets 1000 + 700 + 3 = 1703 and the second 1704.
        EXPECT_EQ(heading(0)->fieldId, SummaryOf(4425 + k, 3)) << k;
        EXPECT_EQ(heading(1)->fieldId, SummaryOf(4425 + k, 4)) << k;
    }
    // Headings that differ answer -1.
    heading(1)->SetSummaryKind(3, false);
    // Both had kind 5 after the loop, and the second now has 3. The request still succeeds with 1;
    // it is the kind written that says the headings disagree.
    ASSERT_EQ(ask(0, &kind), 1);
    EXPECT_EQ(kind, -1);

    // The column total alone: its kind and its half of the kinds.
    grid->RowAxis()->selection.Set(nullptr, nullptr);
    selectWhole(grid->ColumnAxis());
    ASSERT_EQ(ask(0, &kind), 1) << "the group heading does not answer, the total does";
    EXPECT_EQ(kind, 2);
    ASSERT_EQ(ask(0x40, &kind), 1);
    EXPECT_EQ(kind, 0);
    // With 0x40 the value picks the half of the kinds and the function stays: 2 becomes 2 + 8 =
    // 10. Setting 7 without 0x40 then keeps the half and gives 7 + 8 = 15, and going back to half
    // 0 leaves 7.
    EXPECT_EQ(views::ObjSend(&live, 102, views::kOmSet | 0x40, 1), 1);
    ASSERT_EQ(ask(0x40, &kind), 1);
    EXPECT_EQ(kind, 1);
    ASSERT_EQ(ask(0, &kind), 1);
    EXPECT_EQ(kind, 10) << "the second half of the kinds";
    EXPECT_EQ(views::ObjSend(&live, 102, views::kOmSet, 7), 1);
    ASSERT_EQ(ask(0, &kind), 1);
    EXPECT_EQ(kind, 15);
    EXPECT_EQ(views::ObjSend(&live, 102, views::kOmSet | 0x40, 0), 1);
    ASSERT_EQ(ask(0, &kind), 1);
    EXPECT_EQ(kind, 7);

    // A worksheet has no summary headings; a stored crosstab no live grid.
    views::ObjSlot& stored = Stored(grid::GridSpec::InitCrosstab(columns, rows));
    EXPECT_EQ(views::ObjSend(&stored, 102, views::kOmQuery, reinterpret_cast<LPARAM>(&kind)), 0);
    EXPECT_EQ(views::ObjSend(&stored, 102, views::kOmSet, 1), 0);
    gridview::GridView* sheet = gridview::GridHostCreate(parent, *Sheet({"A", "B"}));
    ASSERT_NE(sheet, nullptr);
    slots_.emplace_back();
    views::ObjSlot& worksheet = slots_.back();
    views::ObjInitSlot(&worksheet);
    views::ObjGetProc(views::kObjTable, &worksheet);
    ASSERT_EQ(views::ObjSend(&worksheet, views::OM_CREATE, kTableGivenGrid, reinterpret_cast<LPARAM>(sheet)), 1);
    // Its columns are selected on purpose, so the answer 0 comes from the kind of grid and not
    // from an empty selection.
    sheet->ColumnAxis()->selection.Set(sheet->ColumnAxis()->First(), sheet->ColumnAxis()->Last());
    EXPECT_EQ(views::ObjSend(&worksheet, 102, views::kOmQuery, reinterpret_cast<LPARAM>(&kind)), 0);
    EXPECT_EQ(views::ObjSend(&worksheet, 102, views::kOmSet, 1), 0);
    fs = grid::GridFieldServices();
}

}  // namespace

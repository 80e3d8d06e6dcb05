// Letter bodies: the stored form, the chain of linked controls and the
// pages a letter's text makes exist.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "design_surface.h"
#include "doc_file.h"
#include "layout/layouts.h"
#include "font_choice.h"
#include "layout/units.h"
#include "letter_body.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects_install.h"
#include "platform/vlmrchtx.h"
#include "platform/win_clipboard.h"
#include "platform/win_files.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "rich_text_binding.h"
#include "shapes/object_common.h"
#include "shapes/text_object.h"
#include "shapes/text_operations.h"
#include "text_object_ops.h"
#include "text_document.h"
#include "text_stream.h"
#include "text_stream_codec.h"

namespace objects {
namespace {

using namespace views;

class LetterBodyTest : public DesignSurface {
protected:
    void SetUp() override {
        DesignSurface::SetUp();
        InstallObjects();
        layout.currentPage = 1;
        layout.pageCount = kLetterPages;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "LetterBodyView";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "LetterBodyView", "View", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        app::CurrentView().window = window_;
        // The process id in the name keeps test processes running at the same time off each
        // other's file.
        file_ = (std::filesystem::temp_directory_path() / ("letter_body_" + std::to_string(getpid()) + ".bin")).string();
    }
    void TearDown() override {
        // The objects of pages 5 down to 2, then page 1's with the surface.
        for (uint16_t page = kMaxPages; page >= 2; --page) {
            // A page that has no table and is not current has nothing to free. The current page is
            // let through as well, since its objects are worked on in layout.current.
            if (!layout.pages[page - 1].objects && layout.currentPage != page) continue;
            LayoutSelectPage(&layout, page);
            for (uint16_t i = 1; i < layout.current.capacity; ++i)
                if (layout.current.objects[i].proc) ObjRemoveFromLayout(&layout, i, false, true);
            LayoutPageFreeTable(&layout.current);
            // The freed state is copied back into the page's own entry, so that selecting another
            // page does not bring the old table pointer back.
            layout.pages[page - 1] = layout.current;
        }
        LayoutSelectPage(&layout, 1);
        DesignSurface::TearDown();   // the objects, with their controls, go first
        DestroyWindow(window_);
        RichTextFreeLibrary();
        RichTextUseLibraryPath("");
        std::filesystem::remove(file_);
    }
    void UseTheControlLibrary(bool use) {
        // Only the path is chosen here. With false it names a file that does not exist, so loading
        // fails and the objects work without controls. A test that switches midway also calls
        // RichTextFreeLibrary.
        const char* build = getenv("VLMR_BUILD_DIR");
        RichTextUseLibraryPath(use ? std::string(build ? build : "..") + "/lib/vellomar/vlmrchtx.so"
                                   : "/nonexistent/vlmrchtx.so");
    }
    // A letter-body object on the current page holding `text` (none: the
    // object of a later page). It is made outside the layout, so that a
    // test places each page's object itself.
    uint16_t Add(const char* text) {
        ObjSlot t;
        ObjInitSlot(&t);
        ObjGetProc(kObjRichText, &t);
        ObjCreateParams p;
        p.rect = LRect{0, 0, 40000, 20000};
        app::CurrentView().layout = nullptr;
        EXPECT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        app::CurrentView().layout = &layout;
        const uint16_t i = ObjCreateFromTemplate(&layout, &t, kCreateUnregistered, PartRef{kPartPanel, layout.root});
        ObjSlot& s = layout.current.objects[i];
        // Whatever text block creation left in the slot is freed before the wanted text, or null
        // for a later page, takes its place.
        TypeDataFree(s.typeData);
        s.typeData = text ? TextBlockMake(text) : nullptr;
        return i;
    }
    // The object's page record as written.
    std::vector<uint8_t> Written(ObjSlot* s) {
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // The object answers its size first, because the record header carries the length and is
        // written before the data. Type 99 is arbitrary: ReadRecord reads the type and ignores it.
        const uint32_t size = static_cast<uint32_t>(ObjSend(s, OM_WRITESIZE));
        EXPECT_EQ(DocBeginRecord(size, 99), 0);
        EXPECT_EQ(ObjSend(s, OM_WRITE), 1);
        EXPECT_EQ(DocContext().remaining, 0) << "the size answered is the size written";
        CloseHandle(DocContext().flatFile);
        DocResetContext();
        std::vector<uint8_t> record;
        ReadRecord([&](uint32_t length) {
            record.resize(length);
            EXPECT_EQ(DocReadAll(record.data(), length), 0);
        });
        return record;
    }
    // Writes `record` as a record and reads it into `out` as a letter body.
    void Read(ObjSlot* out, const std::vector<uint8_t>& record) {
        DocResetContext();
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(record.size()), 99), 0);
        // The bytes go out unchecked and unchanged, so a test can pass damaged records; the header
        // still gives their true length.
        ASSERT_EQ(DocWriteBytes(record.data(), static_cast<uint32_t>(record.size())), 0);
        CloseHandle(DocContext().flatFile);
        DocResetContext();
        ReadRecord([&](uint32_t) {
            ObjInitSlot(out);
            ObjGetProc(kObjRichText, out);
            ObjReadContext ctx;
            EXPECT_EQ(ObjSend(out, OM_READ, 0, reinterpret_cast<LPARAM>(&ctx)), 1);
            // Saved here because ReadRecord resets the context before it returns to the test.
            remainingAfterRead_ = DocContext().remaining;
        });
    }
    // Opens the file, reads the record header and calls f with the record's length while the
    // context stands at the first data byte. f must do its reading inside the call, since the file
    // is closed right after it.
    template <typename F>
    void ReadRecord(F f) {
        DocContext().flatFile = CreateFileA(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        uint32_t length = 0;
        uint16_t type = 0;
        ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
        f(length);
        CloseHandle(DocContext().flatFile);
        DocResetContext();
    }
    // A missing block and an empty text give different strings, because later pages have the first
    // and a new letter the second.
    static std::string Text(const ObjSlot& s) { return s.typeData ? TextBlockText(s.typeData) : "<none>"; }

    HWND window_ = nullptr;
    std::string file_;
    // -1 until a read has been done, so a read that did not run cannot pass for one that used up
    // its record.
    int32_t remainingAfterRead_ = -1;
};

TEST_F(LetterBodyTest, TheProgramKnowsTheType) {
    UseTheControlLibrary(false);
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjRichText, &t);
    EXPECT_EQ(t.proc, &RichTextObjProc);
    EXPECT_EQ(ObjSend(&t, OM_GETTYPE), kObjRichText);
    EXPECT_EQ(ObjSend(&t, OM_HANDLES), 1);
    EXPECT_EQ(ObjSend(&t, OM_ISTRANSPARENT), 0);
}

// A new letter: the object created becomes page 1's with an empty text and
// the body; pages 2 to 5 get an object each, without text, all of them
// covering the page inside its margins (the printer cannot reach the sheet's
// edges), white where they had no fill. A page that already holds a letter
// object keeps it.
TEST_F(LetterBodyTest, ANewLetterHasAnObjectOnEachOfItsFivePages) {
    UseTheControlLibrary(true);
    // Starts at one page so that the five found below must come from creating the letter.
    layout.pageCount = 1;
    // The sides lie 4000 inside a sheet that reaches from 960 to 200000 and from 0 to 300000,
    // giving 4960, 4000, 196000 and 296000. The unequal sides would show an edge taken from the
    // wrong one.
    layout.content = LRect{960 + 4000, 4000, 200000 - 4000, 300000 - 4000};
    ASSERT_TRUE(LayoutSelectPage(&layout, 3));
    // Page 3 gets its object before the letter is made, and page 2 is left current, so the test
    // sees both the kept object and the change to page 1.
    const uint16_t kept = Add(nullptr);
    ASSERT_TRUE(LayoutSelectPage(&layout, 2));
    view.currentPage = 2;

    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjRichText, &t);
    t.style.fillColour = kColourNone;
    ObjCreateParams p;
    p.rect = LRect{500, 500, 9000, 9000};
    ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
    // Pages are added and page 1 is selected by OM_CREATE already, before the slot is put into the
    // layout, so the next call places it on page 1.
    EXPECT_EQ(layout.pageCount, kLetterPages);
    EXPECT_EQ(layout.currentPage, 1) << "page 1 is shown";
    const uint16_t first = ObjCreateFromTemplate(&layout, &t, kCreateUnregistered, PartRef{kPartPanel, layout.root});
    ASSERT_NE(first, 0);

    const LRect area = layout.content;
    for (uint16_t page = 1; page <= kLetterPages; ++page) {
        SCOPED_TRACE(page);
        const ObjSlot* s = LetterBodyFind(page);
        ASSERT_NE(s, nullptr);
        if (page == 3) {
            EXPECT_EQ(s, &layout.pages[2].objects[kept]) << "the object the page had";
            continue;
        }
        EXPECT_EQ(s->rect.left, area.left);
        EXPECT_EQ(s->rect.top, area.top);
        EXPECT_EQ(s->rect.right, area.right);
        EXPECT_EQ(s->rect.bottom, area.bottom);
        EXPECT_EQ(s->style.fillColour, 0xFFFFFFu);
        EXPECT_EQ(s->flags, 0);
        if (page == 1) {
            ASSERT_NE(s->typeData, nullptr);
            EXPECT_EQ(TextBlockText(s->typeData), "");
            EXPECT_NE(LetterBodyOf(s), nullptr);
        } else {
            EXPECT_EQ(s->typeData, nullptr) << "the text lives on page 1";
            EXPECT_EQ(LetterBodyOf(s), nullptr);
        }
    }
    for (int page = 1; page <= kLetterControls; ++page) EXPECT_NE(LetterBodyControl(page), nullptr) << page;
    // What page 1 cannot hold shows on page 2, which then exists.
    layout.kind = kKindLetterPages;
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
    SendMessageA(LetterBodyControl(1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lines.c_str()));
    EXPECT_TRUE(FormPageExists(2));
    EXPECT_GE(FormPageCount(), 2);
}

TEST_F(LetterBodyTest, TheTextIsStoredFirstAndReadBackWithItsBody) {
    UseTheControlLibrary(false);
    const uint16_t first = Add("Dear <<#>>,\nthank you.");
    const uint16_t later = Add(nullptr);
    ObjSlot& page1 = layout.current.objects[first];
    page1.rect = LRect{100, 200, 30100, 9200};
    const std::vector<uint8_t> record = Written(&page1);
    const size_t blockSize = TypeDataSize(page1.typeData);
    ASSERT_GT(record.size(), blockSize + 2);
    // The record starts with the block's size in two bytes, low byte first: a block of 300 bytes
    // would be stored as 2C 01, and 0x2C | 0x01 << 8 gives 300. The block itself follows
    // unchanged.
    EXPECT_EQ(record[0] | record[1] << 8, static_cast<int>(blockSize)) << "the text block leads the record";
    EXPECT_EQ(std::memcmp(record.data() + 2, page1.typeData, blockSize), 0);

    ObjSlot back;
    Read(&back, record);
    EXPECT_EQ(remainingAfterRead_, 0);
    EXPECT_EQ(Text(back), "Dear <<#>>,\nthank you.");
    EXPECT_EQ(back.rect.left, 100);
    EXPECT_EQ(back.rect.bottom, 9200);
    EXPECT_NE(LetterBodyOf(&back), nullptr) << "the page-1 object has the body";
    // This slot is in no layout, so nothing else destroys it. It has to go before the next Read,
    // which initialises the slot afresh and would lose its text and body.
    ObjSend(&back, OM_DESTROY);

    const std::vector<uint8_t> empty = Written(&layout.current.objects[later]);
    // Without a text block only a size of 0 is stored, and reading it gives a null block again,
    // not an empty text.
    EXPECT_EQ(empty[0] | empty[1] << 8, 0);
    Read(&back, empty);
    EXPECT_EQ(remainingAfterRead_, 0);
    EXPECT_EQ(back.typeData, nullptr) << "a later page's object keeps no text";
    EXPECT_EQ(LetterBodyOf(&back), nullptr);
    ObjSend(&back, OM_DESTROY);
}

TEST_F(LetterBodyTest, ADamagedRecordIsNotReadPastAndLeavesAnEmptyText) {
    UseTheControlLibrary(false);
    const uint16_t i = Add("Dear reader");
    const std::vector<uint8_t> whole = Written(&layout.current.objects[i]);
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
    };
    std::vector<Case> cases;
    cases.push_back({"a length past the record", whole});
    // FF 7F reads as 0x7FFF, a size of 32767 bytes, more than this short record holds.
    cases.back().record[0] = 0xFF, cases.back().record[1] = 0x7F;
    cases.push_back({"cut inside the text", std::vector<uint8_t>(whole.begin(), whole.begin() + 6)});
    cases.push_back({"only half the length", std::vector<uint8_t>(whole.begin(), whole.begin() + 1)});
    // Static so that the reporter, a lambda that captures nothing, can still reach it.
    static int reports = 0;
    DocSetRecordReporter([](int, uint32_t) { ++reports; });
    for (const Case& c : cases) {
        reports = 0;
        ObjSlot back;
        Read(&back, c.record);
        EXPECT_GT(reports, 0) << c.what << ": the damage is reported";
        // Even a damaged record has to be used up to its end, so that whatever follows it in a
        // file is read from the right place.
        EXPECT_EQ(remainingAfterRead_, 0) << c.what;
        EXPECT_EQ(Text(back), "") << c.what;
        ObjSend(&back, OM_DESTROY);
    }
    DocSetRecordReporter(nullptr);
}

TEST_F(LetterBodyTest, SixLinkedControlsCarryTheTextOverThePages) {
    UseTheControlLibrary(true);
    const uint16_t first = Add("Dear reader");
    LetterBody* body = LetterBodyOf(&layout.current.objects[first]);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->state, kBodyValuesLoaded);
    for (int k = 0; k < kLetterControls; ++k) {
        ASSERT_NE(body->controls[k], nullptr);
        // The ids count down from 11111 for the first page's control, so the sixth has 11106.
        // controls is indexed from 0, LetterBodyControl from 1.
        EXPECT_EQ(GetDlgCtrlID(body->controls[k]), 11111 - k);
        EXPECT_EQ(GetParent(body->controls[k]), window_);
        EXPECT_EQ(LetterBodyControl(k + 1), body->controls[k]);
    }
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\n";
    SendMessageA(body->controls[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lines.c_str()));
    EXPECT_GT(LetterBodyPageTextLength(2), 0) << "what page 1 cannot hold continues on page 2";
    // Page 0 asks for the whole letter and answers one more than the sum of its pages: with 100
    // characters on page 1 and 50 on page 2 it would be 151. Page 7, past the last control,
    // answers 0.
    EXPECT_EQ(LetterBodyPageTextLength(0), 1 + [&] {
        int32_t sum = 0;
        for (int k = 1; k <= kLetterControls; ++k) sum += LetterBodyPageTextLength(k);
        return sum;
    }());
    EXPECT_EQ(LetterBodyPageTextLength(7), 0);
}

// A letter copied through its object script (as layouts and the design
// clipboard copy objects) gets a body and controls of its own: destroying
// either object, in either order, leaves the other's controls standing.
TEST_F(LetterBodyTest, ACopyHasControlsOfItsOwnAndEitherMayGoFirst) {
    UseTheControlLibrary(true);
    for (const bool copyFirst : {true, false}) {
        SCOPED_TRACE(copyFirst ? "the copy destroyed first" : "the original destroyed first");
        ObjSlot original;
        ObjInitSlot(&original);
        ObjGetProc(kObjRichText, &original);
        ObjCreateParams p;
        p.rect = LRect{0, 0, 40000, 20000};
        ASSERT_EQ(ObjSend(&original, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        TypeDataFree(original.typeData);
        original.typeData = TextBlockMake("Dear reader");
        MemBuf script;
        ASSERT_EQ(ObjSend(&original, OM_SAVE, 0, reinterpret_cast<LPARAM>(&script)), 1);
        ObjSlot copy;
        ObjInitSlot(&copy);
        copy.proc = original.proc;
        ASSERT_EQ(ObjSend(&copy, OM_LOAD, 0, reinterpret_cast<LPARAM>(&script)), 1);
        EXPECT_EQ(Text(copy), "Dear reader");

        const LetterBody* bodies[2] = {LetterBodyOf(&original), LetterBodyOf(&copy)};
        ASSERT_NE(bodies[0], nullptr);
        ASSERT_NE(bodies[1], nullptr);
        ASSERT_NE(bodies[0], bodies[1]);
        std::vector<HWND> controls[2];
        // The handles are copied out because a body is gone once its object is destroyed, while
        // its windows still have to be asked about.
        for (int k = 0; k < 2; ++k) controls[k].assign(bodies[k]->controls, bodies[k]->controls + kLetterControls);
        EXPECT_NE(controls[0][0], controls[1][0]);
        // order[1] is the survivor in both rounds. With copyFirst the order is copy, original and
        // the survivor is index 0 in bodies and controls; otherwise the order is swapped and the
        // survivor is index 1, the copy.
        ObjSlot* order[2] = {&copy, &original};
        if (!copyFirst) std::swap(order[0], order[1]);
        const int survivor = copyFirst ? 0 : 1;
        ObjSend(order[0], OM_DESTROY);
        for (HWND c : controls[survivor]) EXPECT_TRUE(IsWindow(c));
        for (HWND c : controls[1 - survivor]) EXPECT_FALSE(IsWindow(c));
        EXPECT_EQ(LetterBodyOf(order[1]), bodies[survivor]);
        ObjSend(order[1], OM_DESTROY);
        for (HWND c : controls[survivor]) EXPECT_FALSE(IsWindow(c));
    }
}

// Editing a letter: the chain shows the display form over its pages, and
// the end of the edit stores one stream for the whole chain, the pages
// joined by line feeds and the references in stored form again.
TEST_F(LetterBodyTest, EditingStoresOneStreamForTheWholeChain) {
    UseTheControlLibrary(true);
    std::snprintf(app::App().textKeywords.date, sizeof app::App().textKeywords.date, "Date");
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
    // In stored form a reference is an id, an instance and a format, separated by tabs. While the
    // letter is edited the controls show the keyword set above in their place.
    text += "dated <<7eee0000\t1\t0>>";
    const uint16_t i = Add(text.c_str());
    ObjSlot* s = &layout.current.objects[i];
    // With 0x1 OM_EDIT starts the edit and answers 1; with 0x4 it ends the edit, stores the text
    // and answers 0.
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x1, reinterpret_cast<LPARAM>(&view)), 1);
    EXPECT_EQ(view.editWindow, LetterBodyControl(1));
    EXPECT_EQ(view.fieldInEdit, i);
    EXPECT_GT(LetterBodyPageTextLength(2), 0) << "the text flows on to page 2";
    std::string shown;
    // Collects the text of all the pages, since the reference at the end may stand on any of them.
    // The buffer is cleared each time, so a page without a control adds nothing.
    for (int k = 1; k <= kLetterControls; ++k) {
        char page[2000] = {};
        if (HWND c = LetterBodyControl(k)) SendMessageA(c, WM_GETTEXT, sizeof page, reinterpret_cast<LPARAM>(page));
        shown += page;
    }
    EXPECT_NE(shown.find("dated <<Date>>"), std::string::npos) << "the display form: " << shown;
    // Typed at the start of page 1, then the date put in after it.
    SendMessageA(LetterBodyControl(1), WM_CHAR, 'A', 0);
    // Message 93 puts the reference in at the caret, which stands after the typed A. Together they
    // are 1 + 8 characters, the 9 compared below.
    ASSERT_EQ(ObjSend(s, 93, kDateFieldId), 1);
    char start[32] = {};
    SendMessageA(LetterBodyControl(1), WM_GETTEXT, sizeof start, reinterpret_cast<LPARAM>(start));
    EXPECT_EQ(std::string(start).substr(0, 9), "A<<Date>>");
    // Any of the chain's controls, asked with 1, answers for the whole chain.
    const auto whole = static_cast<size_t>(SendMessageA(LetterBodyControl(2), kTextGetStreamSize, 1, 0));
    // A wParam of 0 asks for this control's own stream only, which must be shorter than the
    // chain's because the text runs over to page 2.
    EXPECT_GT(whole, static_cast<size_t>(SendMessageA(LetterBodyControl(1), kTextGetStreamSize, 0, 0)));
    std::vector<uint8_t> chain(whole);
    EXPECT_EQ(static_cast<size_t>(SendMessageA(LetterBodyControl(1), kTextGetStream, 1, reinterpret_cast<LPARAM>(chain.data()))), whole);
    EXPECT_EQ(chain, LetterBodyChainStream());
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x4, reinterpret_cast<LPARAM>(&view)), 0) << "the edit ended";
    EXPECT_EQ(view.editWindow, nullptr);
    EXPECT_EQ(view.fieldInEdit, 0);
    ASSERT_NE(s->typeData, nullptr);
    // Byte 2 of the block holds its flags; the stream flag tells that a text stream follows the
    // head instead of plain text.
    EXPECT_TRUE(static_cast<const uint8_t*>(s->typeData)[2] & kTextFlagStream);
    EXPECT_EQ(TextBlockText(s->typeData), "A<<7eee0000\t1\t0>>" + text) << "a second use of the date's format";
    EXPECT_EQ(ObjSend(s, 93, kDateFieldId), 0) << "outside an edit";
    // Without the library's controls nothing is edited.
    EXPECT_EQ(ObjSend(s, OM_EDIT, 0x4, reinterpret_cast<LPARAM>(&view)), 0) << "no edit to end";
}

// A vertical letter turns every page's control while it is shown and
// edited, and stays vertical when the edit ends.
TEST_F(LetterBodyTest, AVerticalLetterStaysVertical) {
    UseTheControlLibrary(true);
    const uint16_t i = Add("Up and down");
    ObjSlot* s = &layout.current.objects[i];
    // The flag is set in the stored block, before the edit starts, because the controls take their
    // direction from it.
    static_cast<uint8_t*>(s->typeData)[2] |= kTextFlagVertical;
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x1, reinterpret_cast<LPARAM>(&view)), 1);
    for (int k = 1; k <= kLetterControls; ++k)
        EXPECT_EQ(SendMessageA(LetterBodyControl(k), kTextGetRotation, 0, 0), 2700) << k;
    SendMessageA(LetterBodyControl(1), WM_CHAR, 'A', 0);
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x4, reinterpret_cast<LPARAM>(&view)), 0) << "the edit ended";
    const auto* b = static_cast<const uint8_t*>(s->typeData);
    // Both bits must be set: the edit writes a new block, so the vertical flag has to be carried
    // over from the old one.
    EXPECT_EQ(b[2] & (kTextFlagVertical | kTextFlagStream), kTextFlagVertical | kTextFlagStream);
    EXPECT_EQ(TextBlockText(s->typeData), "AUp and down");
}

TEST_F(LetterBodyTest, PagesWithoutTextDoNotExistInALetter) {
    UseTheControlLibrary(true);
    const uint16_t i = Add("Dear reader");
    LetterBody* body = LetterBodyOf(&layout.current.objects[i]);
    ASSERT_NE(body, nullptr);
    // The controls are filled directly, so pages 1 and 2 have text whatever would have fitted on
    // page 1; the remaining controls stay empty.
    SendMessageA(body->controls[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("One"));
    SendMessageA(body->controls[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Two"));
    struct Case {
        uint16_t kind;
        std::vector<bool> exists;   // pages 0 to 6
        int count;
    };
    // Text decides only when both bits of the kind are set, 0x110: pages 1 and 2 exist and the
    // count is 2. With either bit alone every page number asked, even 0 and 6, exists and the
    // count is the layout's five.
    const Case cases[] = {
        {0x10 | 0x100, {false, true, true, false, false, false, false}, 2},
        {0x10, {true, true, true, true, true, true, true}, 5},
        {0x100, {true, true, true, true, true, true, true}, 5},
    };
    for (const Case& c : cases) {
        layout.kind = c.kind;
        for (int n = 0; n <= 6; ++n) EXPECT_EQ(FormPageExists(n), c.exists[n]) << c.kind << " page " << n;
        EXPECT_EQ(FormPageCount(), c.count) << c.kind;
    }
}

TEST_F(LetterBodyTest, WithoutABodyOnThePageOnlyPageOneExists) {
    UseTheControlLibrary(false);
    layout.kind = 0x10 | 0x100;
    EXPECT_TRUE(FormPageExists(1));
    EXPECT_FALSE(FormPageExists(2));
    EXPECT_EQ(FormPageCount(), 1);
    // Without the library there are no controls, and the body's text still
    // makes page 1 exist.
    Add("Dear reader");
    EXPECT_EQ(LetterBodyControl(1), nullptr);
    EXPECT_TRUE(FormPageExists(1));
    EXPECT_FALSE(FormPageExists(2));
}

// Dark pixels a page's letter object paints inside its frame, in a
// 400 x 200 picture of its rectangle.
int PaintedInk(ObjSlot* s) {
    s->style = ObjStyleBlock{0xFFFFFF, 0xFFFFFF, 0x000000, kColourNone, 16, 0};   // white on white, black text
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's DC: a new memory DC holds a one-bit bitmap, and a bitmap compatible
    // with it would have no colours.
    HBITMAP picture = CreateCompatibleBitmap(screen, 400, 200);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, picture);
    RECT all{0, 0, 400, 200};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    LRect framed;
    ObjSend(s, OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&framed));
    // Extents have no effect in MM_TEXT, so the mode is set first. The window is right + left
    // wide, which repeats the space before the object's left edge after its right one; that whole
    // span is mapped to 400 x 200 pixels.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, framed.right + framed.left, framed.bottom + framed.top, nullptr);
    SetViewportExtEx(dc, 400, 200, nullptr);
    // OM_PAINT draws on the current view's DC. It is cleared right after, so the view keeps no
    // handle to a DC that is deleted below.
    app::CurrentView().drawDC = dc;
    ObjSend(s, OM_PAINT, 0, 0);
    app::CurrentView().drawDC = nullptr;
    // GetPixel takes logical coordinates, so the mapping has to be one to one again before pixels
    // are counted.
    SetMapMode(dc, MM_TEXT);
    // The low byte of a pixel is its red part, enough to tell black from white. Rows 4 to 195 and
    // columns 4 to 395 are looked at.
    int ink = 0;
    for (int y = 4; y < 196; ++y)   // inside the object's frame
        for (int x = 4; x < 396; ++x) ink += (GetPixel(dc, x, y) & 0xFF) < 0x80;
    SelectObject(dc, old);
    DeleteObject(picture);
    DeleteDC(dc);
    return ink;
}

// Each page's object draws its page's share of the letter: what page 1
// cannot hold shows on page 2; a short letter leaves page 2 as bare as a
// letter without the library, which draws no text and does not fail.
TEST_F(LetterBodyTest, EachPageDrawsItsShareOfTheLetter) {
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "line " + std::to_string(i) + "\n";
    const struct {
        bool library;
        std::string text;
    } cases[] = {{true, longText}, {true, "Dear reader"}, {false, longText}};
    int ink[3][2] = {};
    for (int n = 0; n < 3; ++n) {
        const auto& c = cases[n];
        UseTheControlLibrary(c.library);
        const uint16_t first = Add(c.text.c_str());
        ASSERT_TRUE(LayoutSelectPage(&layout, 2));
        const uint16_t second = Add(nullptr);
        ASSERT_TRUE(LayoutSelectPage(&layout, 1));
        // LayoutSelectPage is given the layout only, so the view's page number is set beside it;
        // the two have to agree when an object is painted.
        view.currentPage = 1;
        ink[n][0] = PaintedInk(&layout.current.objects[first]);
        ASSERT_TRUE(LayoutSelectPage(&layout, 2));
        view.currentPage = 2;
        // layout.current is now page 2's table, so second, an index into that table, is looked up
        // only after the page was selected.
        ink[n][1] = PaintedInk(&layout.current.objects[second]);
        // Page 2 is emptied and its table freed before page 1's object goes. The library is
        // unloaded at the end of each round, so that the case without it does not go on using the
        // one loaded before.
        ObjRemoveFromLayout(&layout, second, false, true);
        LayoutPageFreeTable(&layout.current);
        ASSERT_TRUE(LayoutSelectPage(&layout, 1));
        view.currentPage = 1;
        ObjRemoveFromLayout(&layout, first, false, true);
        RichTextFreeLibrary();
    }
    // The ink of a letter without the library is the measure of an object with no text; the other
    // counts are compared with it and not with 0, so anything else the object draws cancels out.
    const int bare = ink[2][0];
    EXPECT_EQ(ink[2][1], bare);
    EXPECT_GT(ink[0][0], bare + 100) << "page 1 of the long letter";
    EXPECT_GT(ink[0][1], bare + 100) << "page 2 of the long letter";
    EXPECT_GT(ink[1][0], bare + 50) << "page 1 of the short letter";
    EXPECT_EQ(ink[1][1], bare) << "page 2 of the short letter";
    EXPECT_GT(ink[0][0], ink[1][0]) << "page 1 full, not the one line";
}

// What goes through the current page's control: the font of its selection
// set (57) and read back (74), the text colour of a font change, the view's
// zoom followed (18); the rectangle (14) given to one page's object reaches
// every page's. Without the library the control's messages answer 0.
TEST_F(LetterBodyTest, TheCurrentPagesControlTakesTheFontAndFollowsTheZoom) {
    UseTheControlLibrary(true);
    const uint16_t first = Add("Dear reader");
    ASSERT_TRUE(LayoutSelectPage(&layout, 2));
    const uint16_t second = Add(nullptr);
    ASSERT_TRUE(LayoutSelectPage(&layout, 1));
    ObjSlot* s = &layout.current.objects[first];
    view.scale = kScale100;
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x1, reinterpret_cast<LPARAM>(&view)), 1);
    HWND control = LetterBodyControl(1);

    int32_t dear[2] = {0, 4};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(dear));
    FontSpec wanted;
    FontSpecInit(&wanted);
    wanted.faceGiven = 0;
    wanted.font.height = 18 * 20;
    wanted.font.style = 7 << 7 | 0x2;   // bold italic
    // The mask tells which style bits the change covers. 7 << 7 is 0x380 and with 0x2 gives 0x382,
    // while the mask 0x782 also covers bit 0x400, which is thereby set to 0.
    wanted.styleMask = 0x780 | 0x2;
    ASSERT_EQ(ObjSend(s, 57, reinterpret_cast<WPARAM>(&wanted)), 1);
    FontSpec got;
    ASSERT_EQ(ObjSend(s, 74, reinterpret_cast<WPARAM>(&got)), 1);
    EXPECT_EQ(got.font.height, 18 * 20);
    EXPECT_EQ(got.sizeGiven, 1u);
    EXPECT_EQ(got.font.style & 0x782, 7 << 7 | 0x2);
    EXPECT_EQ(got.styleMask & 0x782, 0x782);
    const uint32_t red = 0x0000FF;
    // This FontSpec gives neither face, size nor style, so only the colour changes. 0x0000FF is
    // red because a COLORREF keeps red in its lowest byte.
    RichTextOps::TextSetFont(s, FontSpec{{0, 0xFFFF, 0}, 0, 0, 0, 0, 0}, control, &red);
    uint32_t colour = 0;
    TextGetFont(control, &got, &colour);
    EXPECT_EQ(colour, red);
    EXPECT_EQ(s->style.textColour, red);

    // 0 and -1 select the whole text, where Dear is 18 point bold italic red and the rest is not;
    // a property that differs within the selection is answered as not given.
    int32_t all[2] = {0, -1};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    ASSERT_EQ(ObjSend(s, 74, reinterpret_cast<WPARAM>(&got)), 1);
    EXPECT_EQ(got.sizeGiven, 0u) << "two sizes";
    EXPECT_EQ(got.styleMask & 0x782, 0) << "bold and plain";
    TextGetFont(control, &got, &colour);
    EXPECT_EQ(colour, kColourNone) << "two colours";

    // Twice the zoom: the control zooms and stands over the object again.
    RECT before{}, after{};
    GetWindowRect(control, &before);
    // A smaller scale means a larger picture: half of kScale100 shows the object at 200 %.
    view.scale = kScale100 / 2;
    ASSERT_EQ(ObjSend(s, 18, 0), 1);
    GetWindowRect(control, &after);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(control, "SCL")), kScale100 / 2);
    // 19 / 10 leaves room for rounding and borders: a control 400 pixels wide has to become wider
    // than 760.
    EXPECT_GT(after.right - after.left, (before.right - before.left) * 19 / 10) << "about twice as wide";
    view.options |= kViewOptBlankLayout;
    EXPECT_EQ(ObjSend(s, 18, 0x10), 0) << "not on a blank layout";
    view.options &= ~kViewOptBlankLayout;
    ObjSend(s, OM_EDIT, 0x4, reinterpret_cast<LPARAM>(&view));

    const LRect moved{1000, 2000, 31000, 12000};
    // The message goes to the object of page 2 while page 1 is current, so its slot is reached
    // through layout.pages. Page 1's object has to follow.
    ObjSend(&layout.pages[1].objects[second], OM_SETRECT, 0, reinterpret_cast<LPARAM>(&moved));
    for (const ObjSlot* o : {LetterBodyFind(1), LetterBodyFind(2)}) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->rect.left, moved.left);
        EXPECT_EQ(o->rect.bottom, moved.bottom);
    }

    ASSERT_TRUE(LayoutSelectPage(&layout, 2));
    ObjRemoveFromLayout(&layout, second, false, true);
    ASSERT_TRUE(LayoutSelectPage(&layout, 1));
    ObjRemoveFromLayout(&layout, first, false, true);
    // The objects are gone by now and with them the controls; only then can the library be
    // unloaded, and the next object finds none to load.
    UseTheControlLibrary(false);
    RichTextFreeLibrary();
    const uint16_t plain = Add("Dear reader");
    ObjSlot* bare = &layout.current.objects[plain];
    for (const UINT message : {18u, 57u, 74u})
        EXPECT_EQ(ObjSend(bare, message, reinterpret_cast<WPARAM>(&got)), 0) << message;
    EXPECT_EQ(ObjSend(bare, 24, 5544), 0);
    EXPECT_EQ(ObjSend(bare, 24, 4205), 0);
}

// A format given to a selected date while the letter is edited: the token
// takes the instance of that format, the selection still covers it, and
// the stored text keeps the format; the other date keeps its own.
TEST_F(LetterBodyTest, ASelectedReferenceTakesANewFormat) {
    UseTheControlLibrary(true);
    std::snprintf(app::App().textKeywords.date, sizeof app::App().textKeywords.date, "Date");
    // Both references share instance 1, which has format 0. Once one of them gets format 9 it
    // needs an instance of its own.
    const uint16_t i = Add("A <<7eee0000\t1\t0>> B <<7eee0000\t1\t0>>");
    ObjSlot* s = &layout.current.objects[i];
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x1, reinterpret_cast<LPARAM>(&view)), 1);
    HWND control = LetterBodyControl(1);
    // A and a space are 2 characters and the shown reference is 8, so it runs from 2 to 10.
    int32_t date[2] = {2, 10};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(date));
    uint16_t format = 99;
    EXPECT_EQ(RichTextOps::TextSelectionFieldInfo(control, s, &format), 0x4);
    EXPECT_EQ(format, 0);
    // Format 9 gets the new instance 2. The display form shows an instance only when it is not the
    // first, as a tab and the number, so the token grows from 8 to 10 characters and the selection
    // ends at 12.
    RichTextOps::TextObjUpdateFieldRefs(control, s, 9);
    char shown[64] = {};
    SendMessageA(control, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "A <<Date\t2>> B <<Date>>");
    int32_t selection[2] = {};
    SendMessageA(control, kTextGetSelection, 0, reinterpret_cast<LPARAM>(selection));
    EXPECT_EQ(selection[0], 2);
    EXPECT_EQ(selection[1], 12) << "the selection grew with the token";
    EXPECT_EQ(ObjSend(s, OM_CMDENABLED, 5544, reinterpret_cast<LPARAM>(&view)), 0x4);
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x4, reinterpret_cast<LPARAM>(&view)), 0) << "the edit ended";
    EXPECT_EQ(TextBlockText(s->typeData), "A <<7eee0000\t2\t9>> B <<7eee0000\t1\t0>>");
}

LRESULT CALLBACK NotifiedView(HWND window, UINT message, WPARAM w, LPARAM l) {
    // A WM_COMMAND with a non-zero lParam comes from a control, whose handle it is, with the
    // notification code in the high word of wParam; menu commands have 0 there. What
    // RichTextNotify does not take goes to the default procedure.
    if (message == WM_COMMAND && l && RichTextNotify(window, reinterpret_cast<HWND>(l), HIWORD(w))) return 0;
    return DefWindowProcA(window, message, w, l);
}

// A view window that passes its text controls' notifications on, made the
// current view's.
HWND NotifiedViewWindow() {
    // The fixture's own window ends notifications in DefWindowProcA, so tests of growing and of
    // pasting need this one. The caller has to put window_ back as the view's window and destroy
    // this one.
    WNDCLASSA wc{};
    wc.lpfnWndProc = NotifiedView;
    wc.lpszClassName = "LetterNotifiedView";
    RegisterClassA(&wc);
    HWND notified = CreateWindowExA(0, "LetterNotifiedView", "View", WS_OVERLAPPEDWINDOW, 0, 0, 400, 600, nullptr,
                                    nullptr, nullptr, nullptr);
    app::CurrentView().window = notified;
    return notified;
}

// An in-place editor outgrown by its text grows down and tells the view,
// which makes the object as tall (its top stays). A letter's linked
// controls do not grow.
TEST_F(LetterBodyTest, AnEditorOutgrownByItsTextMakesTheObjectTaller) {
    UseTheControlLibrary(true);
    HWND notified = NotifiedViewWindow();
    ShowWindow(notified, SW_SHOW);
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = TextObjProc;
    ObjCreateParams p;
    p.rect = LRect{0, 0, 30000, 1600};
    p.text = "One";
    ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
    const uint16_t i = ObjCreateFromTemplate(&layout, &t, kCreateUnregistered, PartRef{kPartPanel, layout.root});
    ObjSlot* s = &layout.current.objects[i];
    LRect before, after;
    ObjSend(s, OM_GETRECT, 0, reinterpret_cast<LPARAM>(&before));
    ASSERT_EQ(ObjSend(s, OM_EDIT, 0x1, reinterpret_cast<LPARAM>(&view)), 1);
    HWND editor = view.editWindow;
    RECT shown{}, grown{};
    GetWindowRect(editor, &shown);
    int32_t end[2] = {-1, -1};
    SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(end));
    SendMessageA(editor, kTextReplaceSelection, 0, reinterpret_cast<LPARAM>("\ntwo\nthree\nfour\nfive\nsix"));
    GetWindowRect(editor, &grown);
    EXPECT_GT(grown.bottom - grown.top, shown.bottom - shown.top) << "the editor grew";
    ObjSend(s, OM_GETRECT, 0, reinterpret_cast<LPARAM>(&after));
    EXPECT_EQ(after.top, before.top);
    EXPECT_GT(after.bottom, before.bottom + 3000) << "the object grew with it";
    ObjSend(s, OM_EDIT, 0x4, reinterpret_cast<LPARAM>(&view));

    const uint16_t letter = Add("Dear reader");
    ASSERT_EQ(ObjSend(&layout.current.objects[letter], OM_EDIT, 0x1, reinterpret_cast<LPARAM>(&view)), 1);
    GetWindowRect(LetterBodyControl(1), &shown);
    std::string lines;
    for (int k = 0; k < 60; ++k) lines += "line\n";
    SendMessageA(LetterBodyControl(1), kTextReplaceSelection, 0, reinterpret_cast<LPARAM>(lines.c_str()));
    GetWindowRect(LetterBodyControl(1), &grown);
    EXPECT_EQ(grown.bottom, shown.bottom) << "the text flows on instead";
    ObjSend(&layout.current.objects[letter], OM_EDIT, 0x4, reinterpret_cast<LPARAM>(&view));
    ObjRemoveFromLayout(&layout, letter, false, true);
    ObjRemoveFromLayout(&layout, i, false, true);
    // The objects, whose controls are children of this window, are removed first; the view then
    // gets the fixture's window back before this one is destroyed.
    app::CurrentView().window = window_;
    DestroyWindow(notified);
}

// A plain text edited gets tab stops every half inch, or every centimetre
// when the layout measures in metric units; a tab makes the text a stream
// that keeps them.
TEST_F(LetterBodyTest, AnEditedPlainTextHasTabStopsInTheLayoutsUnit) {
    UseTheControlLibrary(true);
    // A twip is 1/1440 inch: half an inch is 720, and a centimetre is 1440 / 2.54, about 567.
    const struct {
        uint16_t unit;
        int first;   // twips
    } cases[] = {{kUnitInches, 720}, {kUnitMetric, 567}};
    for (const auto& c : cases) {
        layout.unitCode = c.unit;
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = TextObjProc;
        ObjCreateParams p;
        p.rect = LRect{0, 0, 30000, 1600};
        p.text = "A";
        ASSERT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        const uint16_t i = ObjCreateFromTemplate(&layout, &t, kCreateUnregistered, PartRef{kPartPanel, layout.root});
        ObjSlot* s = &layout.current.objects[i];
        ASSERT_EQ(ObjSend(s, OM_EDIT, 0x1, reinterpret_cast<LPARAM>(&view)), 1);
        int32_t end[2] = {-1, -1};
        SendMessageA(view.editWindow, kTextSetSelection, 0, reinterpret_cast<LPARAM>(end));
        SendMessageA(view.editWindow, kTextReplaceSelection, 0, reinterpret_cast<LPARAM>("\tB"));
        ObjSend(s, OM_EDIT, 0x4, reinterpret_cast<LPARAM>(&view));
        const auto* block = static_cast<const uint8_t*>(s->typeData);
        ASSERT_TRUE(block[2] & kTextFlagStream) << c.unit;
        rtext::TextDocument document;
        ASSERT_TRUE(rtext::ReadStream(block + kTextBlockHeadSize, TypeDataSize(block) - kTextBlockHeadSize, &document));
        ASSERT_FALSE(document.paragraphs.empty());
        EXPECT_NEAR(document.paragraphs[0].tabs[0], c.first, 20) << c.unit;
        // The fourteenth stop lies at 14 times the distance, 10080 twips for inches; the allowance
        // grows in step, to 280, because the rounding of each stop adds up.
        EXPECT_NEAR(document.paragraphs[0].tabs[13], 14 * c.first, 20 * 14) << c.unit;
        ObjRemoveFromLayout(&layout, i, false, true);
    }
}

// A paste into page 1 that runs on to page 2 takes the edit to page 2,
// where the pasted text ends (its length counts what flowed on); outside a
// form letter's kind the edit stays.
TEST_F(LetterBodyTest, APasteTakesTheEditToThePageWhereItEnds) {
    UseTheControlLibrary(true);
    HWND notified = NotifiedViewWindow();
    std::string lines;
    // The clipboard's text has CR LF line ends; the stored letter has only LF, as the comparison
    // below shows.
    for (int i = 1; i <= 6; ++i) lines += "line " + std::to_string(i) + "\r\n";
    lines += "the end";
    ASSERT_TRUE(OpenClipboard(notified));
    EmptyClipboard();
    // The clipboard takes movable memory and text with its closing zero, hence the extra byte.
    // After SetClipboardData the block belongs to the system and must not be freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, lines.size() + 1);
    std::memcpy(GlobalLock(block), lines.c_str(), lines.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();

    for (const uint16_t options : {uint16_t{0x10 | 0x100}, uint16_t{0}}) {
        SCOPED_TRACE(options);
        layout.kind = options;
        const uint16_t first = Add("Dear reader");
        ASSERT_TRUE(LayoutSelectPage(&layout, 2));
        const uint16_t second = Add(nullptr);
        ASSERT_TRUE(LayoutSelectPage(&layout, 1));
        view.currentPage = 1;
        ASSERT_EQ(ObjSend(&layout.current.objects[first], OM_EDIT, 0x1, reinterpret_cast<LPARAM>(&view)), 1);
        // The caret is at the start of page 1, so the paste goes in before Dear reader and ends in
        // the middle of the letter; the edit has to follow the end of the paste, not of the text.
        SendMessageA(LetterBodyControl(1), WM_PASTE, 0, 0);
        char page2[400] = {};
        SendMessageA(LetterBodyControl(2), WM_GETTEXT, sizeof page2, reinterpret_cast<LPARAM>(page2));
        ASSERT_NE(std::string(page2).find("the end"), std::string::npos) << "the paste ran on to page 2: " << page2;
        ASSERT_EQ(LetterBodyPageTextLength(3), 0);
        const int wanted = options ? 2 : 1;
        EXPECT_EQ(layout.currentPage, wanted);
        EXPECT_EQ(view.currentPage, wanted);
        EXPECT_EQ(view.editWindow, LetterBodyControl(wanted));
        EXPECT_EQ(view.fieldInEdit, options ? second : first);
        EXPECT_EQ(LetterBodyBlock()->state, kBodyEditing) << "the letter is still in edit";
        // The edit ends from page 2 with the whole letter stored on page 1.
        ObjSend(&layout.current.objects[options ? second : first], OM_EDIT, 0x4, reinterpret_cast<LPARAM>(&view));
        const ObjSlot* stored = LetterBodyFind(1);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(TextBlockText(stored->typeData), "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nthe endDear reader");
        // The objects of page 2 go before the surface's own tear-down.
        ASSERT_TRUE(LayoutSelectPage(&layout, 2));
        ObjRemoveFromLayout(&layout, second, false, true);
        LayoutPageFreeTable(&layout.current);
        ASSERT_TRUE(LayoutSelectPage(&layout, 1));
        ObjRemoveFromLayout(&layout, first, false, true);
    }
    EXPECT_EQ(LetterBodyLandingPage(1 << 30), kLetterPages) << "past the text: the last page";
    app::CurrentView().window = window_;
    DestroyWindow(notified);
}

}  // namespace
}  // namespace objects

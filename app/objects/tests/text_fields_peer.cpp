// A formatted text object with a bold word, an italic word, a tab and two
// field references, printed for three records of a document to the "PDF
// file" printer: pdftotext reads each record's values in order, pdffonts
// names the bold and italic faces; published as rich text, unrtf reads its
// bold and italic words and the record's values.
#include "fields_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "objects_install.h"
#include "pane/view_paint.h"
#include "platform/win_print.h"
#include "objects/publish_items.h"
#include "print/formatted_text_rtf.h"
#include "print/render_pages.h"
#include "printed_pdf_check.h"
#include "rich_text_binding.h"
#include "shapes/install.h"
#include "shapes/object_common.h"
#include "shapes/text_operations.h"
#include "text_document.h"
#include "text_object_ops.h"
#include "text_stream.h"
#include "text_stream_codec.h"

namespace {

using namespace fieldtest;

// Drives real text objects from creation to output and lets external tools judge the result. SetUp
// installs the shape and text objects on top of FieldsTest and makes a main frame. A test then
// creates an object, swaps its block for one from StreamBlock and sends OM_PAINT or OM_HTML. The
// values come from records_, so changing them there between messages stands for moving to another
// record.
class TextFieldsPeer : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        InstallShapeObjects();
        objects::InstallObjects();
        const char* build = getenv("VLMR_BUILD_DIR");
        // Without VLMR_BUILD_DIR the path starts at "..", so it then depends on the directory the
        // test is run from.
        objects::RichTextUseLibraryPath(std::string(build ? build : "..") + "/lib/vellomar/vlmrchtx.so");
        // The converter control lives under the main frame.
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "TextPeerFrame";
        RegisterClassA(&wc);
        frame_ = CreateWindowExA(0, "TextPeerFrame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        app::App().mainWindow = frame_;
    }
    void TearDown() override {
        // Goes before RichTextFreeLibrary because destroying the frame also destroys its child
        // windows, whose code may have to be loaded still.
        if (frame_) DestroyWindow(frame_);
        app::App().mainWindow = nullptr;
        objects::RichTextFreeLibrary();
        objects::RichTextUseLibraryPath("");
        InstallTextObjectOps(nullptr);
        FieldsTest::TearDown();
    }
    // A text block: a stream of `runs`, each {attributes, text}.
    static void* StreamBlock(const std::vector<std::pair<uint16_t, std::string>>& runs) {
        rtext::TextDocument document;
        for (const auto& [attributes, text] : runs) {
            rtext::CharFormat format;
            format.attributes = attributes;
            document.AddRun(format, text);
        }
        const std::vector<uint8_t> stream = rtext::WriteStream(document);
        // The block is a head of kTextBlockHeadSize bytes with the stream right behind it. It has
        // to come from TypeDataAlloc, because it becomes the typeData of a slot.
        auto* b = static_cast<uint8_t*>(TypeDataAlloc(objects::kTextBlockHeadSize + stream.size()));
        b[0] = 1;
        // The flags are fixed, not worked out from `runs`, so callers are expected to pass several
        // formats and at least one field reference.
        b[2] = objects::kTextFlagStream | objects::kTextFlagManyFormats | objects::kTextFlagTab |
               objects::kTextFlagFieldRefs | objects::kTextFlagAnyRefs;
        std::copy(stream.begin(), stream.end(), b + objects::kTextBlockHeadSize);
        return b;
    }
    HWND frame_ = nullptr;
};

TEST_F(TextFieldsPeer, ThreeRecordsPrintedReadBackThroughPdftotextAndPdffonts) {
    // Checked before anything is created, so a skipped run leaves no directory or print job
    // behind.
    if (access("/usr/bin/pdftotext", X_OK) != 0 || access("/usr/bin/pdffonts", X_OK) != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    // mkdtemp writes the final name over the X's, hence a writable array that is copied into `dir`
    // only after the call.
    char pattern[] = "/tmp/objects-text-fields-pdf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, pdf = dir + "/letters.pdf";
    HDC printer = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    // Logical units are screen pixels (96 to the inch), layout units 16 to
    // a pixel at 100 %.
    SetMapMode(printer, MM_ANISOTROPIC);
    // Window and viewport extents count only in a scalable mapping mode, so SetMapMode comes
    // first. On a 600 dpi printer 96 units cover 600 dots, and the object's left edge at 20 pixels
    // falls on dot 125.
    SetWindowExtEx(printer, 96, 96, nullptr);
    SetViewportExtEx(printer, GetDeviceCaps(printer, LOGPIXELSX), GetDeviceCaps(printer, LOGPIXELSY), nullptr);
    ObjDrawing().pixel = 1;
    // The third member is the output path, which sends the job to letters.pdf.
    DOCINFOA info{sizeof info, "Letters", pdf.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &info), 0);
    ObjSlot s;
    ObjInitSlot(&s);
    ObjGetProc(kObjText, &s);
    ObjCreateParams p;
    p.rect = LRect{20 * 16, 20 * 16, 560 * 16, 80 * 16};
    ASSERT_EQ(ObjSend(&s, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
    // OM_CREATE has already given the slot a block of its own; it is released before the pointer
    // is replaced, or it would leak.
    TypeDataFree(s.typeData);
    // A stored reference is the field id in hex, a number and a format, parted by tabs. The tab
    // between the two references is ordinary text, so the first page reads "Dear Ada,", a tab,
    // then "36 years".
    s.typeData = StreamBlock({{rtext::kBold, "Dear "}, {0, "<<10001\t1\t0>>,\t<<10002\t1\t0>> "}, {rtext::kItalic, "years"}});
    s.style = ObjStyleBlock{kColourNone, 0xFFFFFF, 0x000000, kColourNone, 0, 0};
    // Painting draws on the current view's drawDC, so the printer takes its place for the job and
    // the saved handle is put back after it.
    HDC screen = app::CurrentView().drawDC;
    app::CurrentView().drawDC = printer;
    PaintFrame frame;
    frame.record = &row_;
    const struct {
        const char *name, *age;
    } people[] = {{"Ada", "36"}, {"Grace", "85"}, {"Edsger", "72"}};
    for (const auto& person : people) {
        // The frame points at the same row_ for each page; only the values behind it change, so a
        // page shows the right person only if references are resolved at each paint.
        records_.values[kName] = person.name;
        records_.values[kAge] = person.age;
        ASSERT_GT(StartPage(printer), 0);
        ObjSend(&s, OM_PAINT, 0x10 | 0x20, reinterpret_cast<LPARAM>(&frame));
        ASSERT_GT(EndPage(printer), 0);
    }
    // The job has to be ended before the tools read the PDF, as the file is complete only then.
    ASSERT_EQ(EndDoc(printer), 1);
    DeleteDC(printer);
    app::CurrentView().drawDC = screen;
    ObjSend(&s, OM_DESTROY);

    // Becomes Ada, 36, Grace, 85, Edsger, 72. No value repeats, so a page printed with the
    // previous record's values would break the order.
    std::vector<std::string> wanted;
    for (const auto& person : people) wanted.insert(wanted.end(), {person.name, person.age});
    printed_pdf::ExpectInOrderWithBoldAndItalic(pdf, wanted);
    std::filesystem::remove_all(dir);
}

// Published as rich text the object keeps its bold and italic words and
// shows the record's values in place of its references (unrtf writes them
// as HTML); an HTML page gets its plain text.
TEST_F(TextFieldsPeer, PublishedAsRichTextItKeepsItsFormattingAndShowsTheRecordsValues) {
    if (access("/usr/bin/unrtf", X_OK) != 0) GTEST_SKIP() << "unrtf is not installed";
    // Formatted text reaches the publish items through this hook. It is global, so the test clears
    // it with nullptr at the end.
    views::PublishInstallFormattedText(&views::PublishAddFormattedTextItem);
    ObjSlot s;
    ObjInitSlot(&s);
    ObjGetProc(kObjText, &s);
    ObjCreateParams p;
    p.rect = LRect{20 * 16, 20 * 16, 560 * 16, 80 * 16};
    ASSERT_EQ(ObjSend(&s, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
    TypeDataFree(s.typeData);
    s.typeData = StreamBlock({{rtext::kBold, "Dear "}, {0, "<<10001\t1\t0>>, aged <<10002\t1\t0>> "}, {rtext::kItalic, "years"}});
    records_.values[kName] = "Ada";
    records_.values[kAge] = "36";
    // Empties the item list, so that the count of one below belongs to this OM_HTML alone.
    views::PublishResetPage(true);
    views::PublishResetColours();
    ObjSend(&s, OM_HTML, 0, reinterpret_cast<LPARAM>(&row_));
    ASSERT_EQ(views::PublishItems().size(), 1u);
    std::string page;
    views::RtfWritePage(views::PublishItems(), true, &page);
    char pattern[] = "/tmp/objects-text-rtf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, rtf = dir + "/letter.rtf";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // unrtf opens the file.
    std::ofstream(rtf) << views::RtfComplete(page);
    const std::string html = printed_pdf::CommandOutput("unrtf --html " + rtf + " 2>/dev/null");
    // Each word inside its tag pair, the body's text in order.
    const auto inside = [&](const char* open, const char* word, const char* close) {
        // Compares first occurrences: in "<b>Dear </b>" the tag is at 0, the word at 3 and the end
        // tag at 8. If the word or the opening tag is missing, find gives npos and the check
        // fails.
        const size_t at = html.find(word);
        return html.find(open) < at && at != std::string::npos && at < html.find(close, html.find(open));
    };
    EXPECT_TRUE(inside("<b>", "Dear", "</b>")) << html;
    EXPECT_TRUE(inside("<i>", "years", "</i>")) << html;
    std::string body = html.substr(html.find("<body>"));
    // Cuts one tag per round and searches again from the start, since erasing moves the rest
    // forward: "<b>Dear </b>Ada" becomes "Dear </b>Ada", then "Dear Ada".
    for (size_t open = body.find('<'); open != std::string::npos; open = body.find('<'))
        body.erase(open, body.find('>', open) - open + 1);
    // Trims trailing newlines only. For a body of nothing but newlines npos + 1 wraps to 0, which
    // gives an empty string.
    EXPECT_EQ(body.substr(0, body.find_last_not_of('\n') + 1), "Dear Ada, aged 36 years") << html;

    views::PublishResetPage(true);
    // The same object and record again, now with kPublishHtml: the item must carry the values in
    // its plain text and leave `rtf` empty.
    ObjSend(&s, OM_HTML, views::kPublishHtml, reinterpret_cast<LPARAM>(&row_));
    ASSERT_EQ(views::PublishItems().size(), 1u);
    EXPECT_EQ(views::PublishItems()[0].text, "Dear Ada, aged 36 years");
    EXPECT_EQ(views::PublishItems()[0].rtf, "");
    views::PublishResetPage(true);
    views::PublishInstallFormattedText(nullptr);
    ObjSend(&s, OM_DESTROY);
    std::filesystem::remove_all(dir);
}

}  // namespace

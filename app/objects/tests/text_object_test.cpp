// Text objects with the design objects' text operations: blocks read from
// old documents come out current, stored references show as names in
// design mode, formatted texts are painted as text without the control
// library, and message 17 appends a field reference.
#include "text_object_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "doc_file.h"
#include "objects_install.h"
#include "pane/view_paint.h"
#include "platform/vlmrchtx.h"
#include "platform/win_clipboard.h"
#include "platform/win_memory.h"
#include "rich_text_binding.h"
#include "shapes/object_common.h"
#include "shapes/text_operations.h"
#include "fields/field_objects.h"
#include "font_choice.h"
#include "text_object_ops.h"
#include "text_stream.h"
#include "text_tokens.h"

using namespace text_object_test;

namespace {

// ReadText sends the old block through OM_READ, and the slot must then hold a current stream. The
// good stream shows what is converted, the broken one what is left when conversion is refused.
TEST_F(TextObjectOpsTest, AStreamReadFromAnOldDocumentIsMadeCurrent) {
    ObjSlot s;
    ReadText(&s, Stream211("Dear <<12-1-0>>", 0x33), 0x8000001C);
    // Bytes 16 and 17 are read below, so the block must reach past its 16-byte header and version
    // word.
    ASSERT_GE(TypeDataSize(s.typeData), 18u);
    const auto* b = static_cast<const uint8_t*>(s.typeData);
    EXPECT_EQ(b[2] & objects::kTextFlagStream, objects::kTextFlagStream);
    EXPECT_EQ(b[16] | (b[17] << 8), objects::kTextStreamVersion);
    EXPECT_EQ(Text(&s), "Dear <<12\t1\t0>>") << "the separators upgraded inside the stream";
    // The slot is used again for the second stream, and ReadText initialises it without freeing,
    // so the first block has to go here.
    ObjSend(&s, OM_DESTROY);

    // A 211 stream whose size does not add up is an empty text.
    Raw bad = Stream211("lost", 0x13);
    // The size word stands behind the header (16), the version and length (6) and "lost" with its
    // NUL (5). It now claims 19 bytes while 18 follow.
    bad[16 + 6 + 5] = 19;
    ReadText(&s, bad, 0x8000001C);
    EXPECT_EQ(Text(&s), "");
    // 18 bytes is the smallest block, the header and one word, which is how an empty text is
    // stored.
    EXPECT_EQ(TypeDataSize(s.typeData), 18u);
    ObjSend(&s, OM_DESTROY);
}

// The steps are called directly on a hand-made block, without a document. The expected text shows
// their joint work: CR LF becomes a line feed, the date keyword a numbered reference, and dashes
// between the parts of a reference become tabs.
TEST_F(TextObjectOpsTest, OldPlainTextsGetTheirUpgradeSteps) {
    ObjSlot s = Make(kObjText, 0, 0, 200, 50);
    // The low twelve bits are replaced and the upper four kept. The value comes back as the last
    // part of the date reference, "a3".
    s.flags = static_cast<uint16_t>((s.flags & ~0xFFF) | 0x0A3);  // the date format
    const char old[] = "On <<DATE>>\r\n<<12-1-0>>";
    Raw plain(16, 0);
    // sizeof takes in the closing NUL, which a plain text needs behind its 16-byte header.
    plain.insert(plain.end(), old, old + sizeof old);
    TypeDataFree(s.typeData);
    s.typeData = BlockOf(plain);
    // The formats run upwards, and each step works on what the one before has left in the slot.
    for (uint32_t format : {0x80000014u, 0x80000017u, 0x8000004Fu}) TextOps().TextUpgradeStep(&s, format);
    EXPECT_EQ(Text(&s), "On <<7eee0000\t1\ta3>>\n<<12\t1\t0>>");
    const auto* b = static_cast<const uint8_t*>(s.typeData);
    EXPECT_EQ(b[0], 1) << "the first word of an upgraded plain text";
    // The bit 0x10 that Stream301 sets is missing here, so the upgraded text is still a plain one.
    EXPECT_EQ(b[2], 0x22);
    // A missing block becomes an empty text at the separators' step.
    TypeDataFree(s.typeData);
    s.typeData = nullptr;
    TextOps().TextUpgradeStep(&s, 0x8000004F);
    EXPECT_EQ(TypeDataSize(s.typeData), 18u);
    ObjSend(&s, OM_DESTROY);
}

TEST_F(TextObjectOpsTest, ReferencesShowAsNamesAndAFormattedTextIsPaintedWithoutTheControl) {
    // "#" is looked up as the page keyword that SetUp stored, while the unknown "zz" comes through
    // unchanged.
    EXPECT_EQ(objects::RichTextOps::ShownText(nullptr, "p. <<#>> <<zz>>", 0, 0), "p. <<Page>> <<zz>>");
    // A current stream of "WWWW" painted: ink where the text is.
    Raw current = Stream211("WWWW WWWW", 0x10);
    void* block = BlockOf(current);
    // The upgrade gets the address of the pointer and may put another block there, so the slot
    // takes the pointer only afterwards.
    ASSERT_EQ(objects::TextStreamUpgradeOld(&block), objects::kStreamDone);
    ObjSlot s = Make(kObjText, 0, 0, 200, 50);
    TypeDataFree(s.typeData);
    s.typeData = block;
    s.style = Style(kWhite, kWhite);
    Clear(kWhite);
    ObjSend(&s, OM_PAINT, 0, 0);
    EXPECT_GT(Ink(), 20) << "the stream's text is painted";
    // A damaged stream paints nothing and reads as empty.
    static_cast<uint8_t*>(s.typeData)[18] = 3;
    Clear(kWhite);
    ObjSend(&s, OM_PAINT, 0, 0);
    // Byte 18 is the low byte of the text length. It says 3 while nine characters are stored, so
    // the parts behind the text no longer line up and the painter has to give up before drawing
    // anything.
    EXPECT_EQ(Ink(), 0);
    ObjSend(&s, OM_DESTROY);
}

// The text starts out ending in a line feed. The reference goes behind it with a line feed of its
// own, and the field number 0x1A is written in lower-case hex.
TEST_F(TextObjectOpsTest, Message17AppendsAFieldReferenceToAPlainText) {
    ObjCreateParams p;
    p.rect = LRect{0, 0, 3200, 800};
    p.text = "To:\n";
    ObjSlot s = Make(kObjText, 0, 0, 0, 0, &p);
    // The same question is put before and after the append: it answers 0 while the text has no
    // reference and 1 once it has one.
    EXPECT_EQ(ObjSend(&s, 17, 0x4040, 0), 0);
    EXPECT_EQ(ObjSend(&s, 17, 1, 0x1A), 1);
    EXPECT_EQ(Text(&s), "To:\n<<1a\t1\t0>>\n");
    EXPECT_EQ(ObjSend(&s, 17, 0x4040, 0), 1);
    EXPECT_EQ(ObjSend(&s, 17, 0, 0x1A), 0) << "neither adding nor asking";
    ObjSend(&s, OM_DESTROY);
}

// Follows the library through its whole life: not found, loaded, converter made, controls created,
// freed. The order matters, since the first checks need the path that leads nowhere and the last
// ones need a living converter to lose.
TEST_F(TextObjectOpsTest, TheLibraryIsLoadedOnceAndItsConverterMadeOnFirstUse) {
    EXPECT_FALSE(objects::RichTextLoadLibraryAsync()) << "no library where it is looked for";
    EXPECT_EQ(objects::RichTextGetModule(true, true), nullptr);
    // Freeing with nothing loaded is allowed. TearDown relies on that, because this test has
    // already freed the library by then.
    EXPECT_EQ(objects::RichTextFreeLibrary(), 0);
    UseTheControlLibrary();
    EXPECT_TRUE(app::Neighbour().objects->RichTextLibLoad()) << "installed as the start-up service";
    // With both arguments false the call just reports the present converter. Other tests use this
    // form to look at the converter without creating one.
    EXPECT_EQ(objects::RichTextGetModule(false, false), nullptr) << "no converter before first use";
    HWND converter = objects::RichTextGetModule(true, true);
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(GetParent(converter), frame_);
    EXPECT_EQ(GetDlgCtrlID(converter), objects::kConverterControlId);
    EXPECT_EQ(SendMessageA(converter, kTextGetOptions, 0, 0), 65);
    EXPECT_NE(objects::RichTextConverterProc(), nullptr);
    EXPECT_TRUE(objects::RichTextLoadLibraryAsync()) << "at once when the converter exists";
    const RECT r{0, 0, 100, 40};
    HWND made = objects::RichTextCreateControl(frame_, 7, &r, 0);
    EXPECT_NE(made, nullptr);
    // The control was made by the library's code, so it is destroyed before the library is freed
    // below.
    DestroyWindow(made);
    // Without a parent no control can be made. The refusal leaves its reason in the error code
    // checked next.
    EXPECT_EQ(objects::RichTextCreateControl(nullptr, 7, &r, 0), nullptr) << "tried twice, refused twice";
    EXPECT_EQ(objects::RichTextErrorCode(), kTextErrorBadBlock);
    app::Neighbour().objects->RichTextLibFree();
    EXPECT_FALSE(objects::RichTextLibraryLoaded());
    EXPECT_FALSE(IsWindow(converter)) << "the converter goes with the library";
}

// Compares pictures pixel by pixel. The first is taken before the library is available, so it
// shows the plain painter's work; the later ones show the converter's.
TEST_F(TextObjectOpsTest, AFormattedTextIsDrawnThroughTheConverterWithItsReferencesReplaced) {
    const auto plainWithoutControl = Painted(Stream301("WWW 7", false));
    UseTheControlLibrary();
    const auto plain = Painted(Stream301("WWW 7", false));
    const auto bold = Painted(Stream301("WWW 7", true));
    EXPECT_GT(InkOf(plain), 20);
    // The margin of ten pixels keeps a chance difference of a few edge pixels from passing as
    // bold.
    EXPECT_GT(InkOf(bold), InkOf(plain) + 10) << "the bold run is drawn bold";
    EXPECT_NE(plainWithoutControl, plain) << "the converter draws, not the plain painter";
    // The page reference shows the page for a record outside design mode.
    ViewInstance view;
    view.currentPage = 7;
    app::CurrentView().view = &view;
    PaintFrame frame;
    int record = 0;
    frame.record = &record;
    // The stream with "<<#>>" must give the very picture of "WWW 7": the frame carries a record
    // and the view's current page is 7, so the reference is replaced by that number before
    // drawing.
    EXPECT_EQ(Painted(Stream301("WWW <<#>>", false), 0x10, reinterpret_cast<LPARAM>(&frame)), plain);
    // The view is a local of this test, so the global pointer to it is cleared before it goes out
    // of scope.
    app::CurrentView().view = nullptr;
    HWND converter = objects::RichTextGetModule(false, false);
    ASSERT_NE(converter, nullptr);
    // The one converter serves every formatted text in turn, so a drawn text must not stay behind
    // in it.
    EXPECT_EQ(SendMessageA(converter, WM_GETTEXTLENGTH, 0, 0), 0) << "left empty";
}

// The zooms the converter is given.
std::vector<WPARAM> zooms;
// Takes the place of the converter's window procedure. It notes the zoom messages and passes each
// message on to the library's own procedure, so the converter keeps working. A window procedure
// has no room for a test's data, hence the variable outside.
LRESULT CALLBACK ZoomRecorder(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kTextSetZoom) zooms.push_back(w);
    return CallWindowProcA(objects::RichTextConverterProc(), window, message, w, l);
}

// OM_EDIT with 1 opens an editor and with 4 ends the edit and stores the text. Going round several
// times shows when the stored form changes: plain for simple text, a stream once a tab or a
// reference comes in.
TEST_F(TextObjectOpsTest, EditingInPlaceStoresPlainTextUntilATabOrAReferenceNeedsAStream) {
    ObjCreateParams p;
    p.rect = LRect{0, 0, 3200, 800};
    p.text = "Hello";
    ObjSlot s = Make(kObjText, 0, 0, 0, 0, &p);
    ViewInstance view;
    view.mode = kViewModeDesign;
    app::CurrentView().view = &view;
    // The fixture's library path still leads nowhere, so no control can be made. The refusal must
    // leave the text as it was.
    EXPECT_EQ(ObjSend(&s, OM_EDIT, 1, reinterpret_cast<LPARAM>(&view)), 0) << "no editor without the library";
    EXPECT_EQ(Text(&s), "Hello");
    UseTheControlLibrary();
    // The editor becomes a child of the view's window, so this has to be set before the edit
    // begins.
    app::CurrentView().window = frame_;
    // Characters go straight to the editor window, so no keyboard focus is needed. The window is
    // read afresh for each key, which lets the same lambda serve later editors.
    auto type = [&](const char* keys) {
        for (const char* k = keys; *k; ++k) SendMessageA(view.editWindow, WM_CHAR, static_cast<uint8_t>(*k), 0);
    };
    // Reads through the slot on each call, because ending an edit may put a new block there and an
    // old pointer would be stale.
    auto flags = [&] { return static_cast<const uint8_t*>(s.typeData)[2]; };

    ASSERT_EQ(ObjSend(&s, OM_EDIT, 1, reinterpret_cast<LPARAM>(&view)), 1);
    HWND editor = view.editWindow;
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(GetWindowLongA(editor, GWL_STYLE) & WS_VISIBLE) << "shown";
    EXPECT_EQ(GetParent(editor), frame_);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(editor, "SCL")), 16u);
    EXPECT_EQ(ObjSend(&s, OM_EDIT, 1, reinterpret_cast<LPARAM>(&view)), 0) << "one editor at a time";
    type("Dear ");
    // Ending the edit returns the length of the stored text: "Dear " and "Hello" make 10. The
    // typed word comes first because the caret starts at the beginning.
    EXPECT_EQ(ObjSend(&s, OM_EDIT, 4, reinterpret_cast<LPARAM>(&view)), 10);
    EXPECT_EQ(view.editWindow, nullptr);
    EXPECT_FALSE(IsWindow(editor)) << "the editor is destroyed";
    EXPECT_EQ(Text(&s), "Dear Hello");
    EXPECT_EQ(flags() & objects::kTextFlagStream, 0) << "one font, no tab, no reference: plain";

    ASSERT_EQ(ObjSend(&s, OM_EDIT, 1, reinterpret_cast<LPARAM>(&view)), 1);
    type("\t");
    ObjSend(&s, OM_EDIT, 4, reinterpret_cast<LPARAM>(&view));
    EXPECT_EQ(Text(&s), "\tDear Hello");
    // A tab alone is enough to need a stream, though the font is still the same throughout.
    EXPECT_EQ(flags() & (objects::kTextFlagStream | objects::kTextFlagTab), objects::kTextFlagStream | objects::kTextFlagTab);

    // A page reference is edited as its keyword and stored back as "#".
    TextObjReplaceText(&s, "p. <<#>>");
    ASSERT_EQ(ObjSend(&s, OM_EDIT, 1, reinterpret_cast<LPARAM>(&view)), 1);
    char shown[40] = {};
    SendMessageA(view.editWindow, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "p. <<Page>>");
    // Nothing was typed, so this shows that opening and closing an editor turns the keyword back
    // into "#" without loss.
    ObjSend(&s, OM_EDIT, 4, reinterpret_cast<LPARAM>(&view));
    EXPECT_EQ(Text(&s), "p. <<#>>");
    EXPECT_EQ(flags() & 0x32, 0x32) << "a stream with references";

    view.mode = kViewModeData;
    EXPECT_EQ(ObjSend(&s, OM_EDIT, 1, reinterpret_cast<LPARAM>(&view)), 0) << "only in design mode";
    // View and window are cleared before the locals go, so the global state keeps no pointer into
    // this test.
    app::CurrentView().view = nullptr;
    app::CurrentView().window = nullptr;
    ObjSend(&s, OM_DESTROY);
}

// A reference inserted in the editor appears as a keyword and is stored as a number or "#". The
// test also asks for the same commands outside and inside an edit, as the answers depend on it.
TEST_F(TextObjectOpsTest, ReferencesGoInAtTheEditorsSelectionAndCommandsFollowIt) {
    std::snprintf(app::App().textKeywords.date, sizeof app::App().textKeywords.date, "Date");
    std::snprintf(app::App().textKeywords.time, sizeof app::App().textKeywords.time, "Time");
    UseTheControlLibrary();
    app::CurrentView().window = frame_;
    ViewInstance view;
    view.mode = kViewModeDesign;
    app::CurrentView().view = &view;
    ObjCreateParams p;
    p.rect = LRect{0, 0, 3200, 800};
    p.text = "On ";
    ObjSlot s = Make(kObjText, 0, 0, 0, 0, &p);
    // The view's address goes along as the message's last parameter and tells the object which
    // edit is meant. The same question with 0 is answered as for an object that is not being
    // edited.
    const LPARAM record = reinterpret_cast<LPARAM>(&view);
    EXPECT_EQ(ObjSend(&s, 43, 4608), 0) << "nothing to insert into outside an edit";
    // Outside an edit 853 applies and 4609 does not; the table below expects the opposite of both
    // while the editor is open.
    EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, 853, 0), 1);
    EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, 4609, 0), 0);
    ASSERT_EQ(ObjSend(&s, OM_EDIT, 1, record), 1);
    // Equal ends mean a caret without a selection, here behind the three characters of "On ".
    int32_t end[2] = {3, 3};
    SendMessageA(view.editWindow, kTextSetSelection, 0, reinterpret_cast<LPARAM>(end));
    EXPECT_EQ(ObjSend(&s, 43, 4609), 1);
    EXPECT_EQ(ObjSend(&s, 43, 4608), 1);
    EXPECT_EQ(ObjSend(&s, 43, 4614), 1);
    char shown[64] = {};
    SendMessageA(view.editWindow, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    // Each insertion leaves the caret behind itself, so the keywords stand in the order of the
    // calls: 4609, 4608, 4614.
    EXPECT_STREQ(shown, "On <<Date>><<Page>><<Time>>");
    // These answers hold for a caret without a selection, which is why 4203, copy, is still
    // refused here and asked again below.
    const struct {
        WPARAM command;
        LPARAM record;
        intptr_t applies;
    } cases[] = {{853, record, 0}, {854, record, 1}, {855, record, 0}, {4203, record, 0},
                 {4205, record, 1}, {4609, record, 1}, {4610, record, 1}};
    for (const auto& c : cases) EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, c.command, c.record), c.applies) << c.command;
    // An end of -1 stands for the end of the text, so this selects all of it.
    int32_t all[2] = {0, -1};
    SendMessageA(view.editWindow, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    EXPECT_EQ(ObjSend(&s, OM_CMDENABLED, 4203, record), 1) << "copy with a selection";
    ObjSend(&s, OM_EDIT, 4, record);
    // The date's last part is 0 here and was "a3" in the upgrade test, where the object's flags
    // had been set to that format.
    EXPECT_EQ(Text(&s), "On <<7eee0000\t1\t0>><<#>><<7eef0000\t1\t0>>");
    app::CurrentView().view = nullptr;
    app::CurrentView().window = nullptr;
    ObjSend(&s, OM_DESTROY);
}

// Whether a font change fits in the object itself or needs a stream depends on its kind: weight is
// kept in the object's style, justified paragraphs are not. The stream is then read byte by byte
// to see that both settings arrived.
TEST_F(TextObjectOpsTest, BoldKeepsAPlainTextPlainAndJustifyingMakesItAStream) {
    UseTheControlLibrary();
    ObjCreateParams p;
    p.rect = LRect{0, 0, 3200, 800};
    p.text = "Hello";
    ObjSlot s = Make(kObjText, 0, 0, 0, 0, &p);
    auto flags = [&] { return static_cast<const uint8_t*>(s.typeData)[2]; };
    objects::FontSpec bold;
    objects::FontSpecInit(&bold);
    // Size and face are marked as not given, so just the style bits under the mask are changed.
    bold.sizeGiven = bold.faceGiven = 0;
    bold.font.style = 7 << 7;
    // 0x780 covers the four bits from bit 7 upwards, the field that holds the 7 set above. Bits
    // outside the mask keep their value.
    bold.styleMask = 0x780;
    EXPECT_EQ(ObjSend(&s, OM_FONT, kOmSet, reinterpret_cast<LPARAM>(&bold)), 1);
    EXPECT_EQ((s.font.style >> 7) & 0xF, 7);
    EXPECT_EQ(flags() & objects::kTextFlagStream, 0) << "bold is the object's style";
    objects::FontSpec justify = bold;
    justify.font.style = 0x2000;
    // The mask also takes in 0x70 while the style has those bits clear, so they are reset in the
    // same call that sets 0x2000.
    justify.styleMask = 0x2070;
    ObjSend(&s, OM_FONT, kOmSet, reinterpret_cast<LPARAM>(&justify));
    EXPECT_EQ(s.font.style & 0x2070, 0x2000);
    ASSERT_EQ(flags() & objects::kTextFlagStream, objects::kTextFlagStream) << "justified paragraphs need a stream";
    EXPECT_EQ(flags() & objects::kTextFlagParagraphs, objects::kTextFlagParagraphs);
    EXPECT_EQ(Text(&s), "Hello");
    // The stream's paragraph is justified and its run bold.
    const auto* b = static_cast<const uint8_t*>(s.typeData);
    // The stream's size word stands behind the header (16), version and length (6), "Hello" (5)
    // and its NUL, at byte 28. The numbers of runs and fonts follow at 32 and 34.
    const size_t area = 16 + 6 + 5 + 1, runs = b[area + 4], fonts = b[area + 6];
    // Skips the 24-byte head, the 20-byte runs and the 61-byte fonts. With one run and one font
    // the paragraph is at 28 + 24 + 20 + 61 = 133.
    const size_t paragraph = area + 24 + runs * 20 + fonts * 61;
    ASSERT_LE(paragraph + 66, TypeDataSize(s.typeData));
    EXPECT_EQ(b[paragraph + 1], 0xC0);
    // The first run comes right behind the head, and its lowest attribute bit is bold, the bit
    // Stream301 sets for a bold run.
    EXPECT_EQ(b[area + 24] & 1, 1) << "the object's bold went into the stream";
    objects::FontSpec got;
    EXPECT_EQ(ObjSend(&s, OM_FONT, kOmQuery, reinterpret_cast<LPARAM>(&got)), 2);
    EXPECT_EQ(got.font.style & 0x2000, 0x2000);
    EXPECT_EQ(ObjSend(&s, OM_FONT, kOmQuery | 0x400, reinterpret_cast<LPARAM>(&got)), 0);
    ObjSend(&s, OM_DESTROY);
}

// A vertical text is edited turned and stays vertical; the editing
// commands (paste, clear, select all) reach the object's editor.
TEST_F(TextObjectOpsTest, AVerticalTextStaysVerticalAndTheEditingCommandsReachTheEditor) {
    // The frame made here serves three purposes: parent of the converter, window of the view and
    // owner of the clipboard.
    UseTheControlLibrary();
    app::CurrentView().window = frame_;
    ViewInstance view;
    view.mode = kViewModeDesign;
    app::CurrentView().view = &view;
    ObjCreateParams p;
    p.rect = LRect{0, 0, 3200, 800};
    p.text = "Up";
    ObjSlot s = Make(kObjText, 0, 0, 0, 0, &p);
    // The flag is set on the plain block by hand, so the first edit starts from a vertical plain
    // text and the second from the stream that the first one stored.
    static_cast<uint8_t*>(s.typeData)[2] |= objects::kTextFlagVertical;
    auto flags = [&] { return static_cast<const uint8_t*>(s.typeData)[2]; };
    const LPARAM record = reinterpret_cast<LPARAM>(&view);

    ASSERT_EQ(ObjSend(&s, OM_EDIT, 1, record), 1);
    EXPECT_EQ(SendMessageA(view.editWindow, kTextGetRotation, 0, 0), 2700);
    SendMessageA(view.editWindow, WM_CHAR, 'x', 0);
    ObjSend(&s, OM_EDIT, 4, record);
    EXPECT_EQ(Text(&s), "xUp");
    EXPECT_EQ(flags() & (objects::kTextFlagVertical | objects::kTextFlagStream),
              objects::kTextFlagVertical | objects::kTextFlagStream)
        << "still vertical, which needs a stream";
    ASSERT_EQ(ObjSend(&s, OM_EDIT, 1, record), 1);
    EXPECT_EQ(SendMessageA(view.editWindow, kTextGetRotation, 0, 0), 2700) << "a stream turned again";
    ObjSend(&s, OM_EDIT, 4, record);
    EXPECT_EQ(flags() & objects::kTextFlagVertical, objects::kTextFlagVertical);

    // The clipboard's text goes in at the caret; select all and clear empty it.
    ASSERT_TRUE(OpenClipboard(frame_));
    // Emptying makes the frame the clipboard's owner, which it must be before data can be put in.
    EmptyClipboard();
    // Eight bytes hold the seven characters of "pasted " and the NUL. The clipboard asks for
    // movable memory.
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 8);
    std::memcpy(GlobalLock(text), "pasted ", 8);
    GlobalUnlock(text);
    // From here on the memory belongs to the clipboard and must not be freed by the test.
    SetClipboardData(CF_TEXT, text);
    // The clipboard must be closed before the paste, or the editor could not open it.
    CloseClipboard();
    ASSERT_EQ(ObjSend(&s, OM_EDIT, 1, record), 1);
    // 0x302 is WM_PASTE, and 0x303 further down is WM_CLEAR. The object hands them on to its
    // editor.
    EXPECT_EQ(ObjSend(&s, OM_EDITCMD, 0x302), 1);
    EXPECT_EQ(SendMessageA(view.editWindow, kTextGetPasted, 0, 0), 7);
    char shown[40] = {};
    SendMessageA(view.editWindow, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "pasted xUp");
    ObjSend(&s, 24, 4205);
    int32_t selected[2] = {};
    SendMessageA(view.editWindow, kTextGetSelection, 0, reinterpret_cast<LPARAM>(selected));
    // Seven pasted characters and the three of "xUp" make 10. The difference of the ends is
    // compared, so it holds for any start.
    EXPECT_EQ(selected[1] - selected[0], 10) << "everything selected";
    EXPECT_EQ(ObjSend(&s, OM_EDITCMD, 0x303), 1);
    ObjSend(&s, OM_EDIT, 4, record);
    EXPECT_EQ(Text(&s), "");
    app::CurrentView().view = nullptr;
    app::CurrentView().window = nullptr;
    ObjSend(&s, OM_DESTROY);
}

// A vertical stream is drawn turned, running down from the object's right
// edge; the converter is level again afterwards.
TEST_F(TextObjectOpsTest, AVerticalStreamIsDrawnDownFromTheObjectsRightEdge) {
    // Level and turned text are drawn from the same words, so one picture gives the measures for
    // the other and no font size has to be known.
    UseTheControlLibrary();
    Raw vertical = Stream301("WWW", false);
    vertical[2] |= objects::kTextFlagVertical;
    auto inkBox = [](const std::vector<COLORREF>& pixels) {
        // The box starts inside out, so the first dark pixel sets all four sides. Without ink the
        // right side stays -1, which the two assertions below catch. Right and bottom are the last
        // dark pixels themselves, not one beyond as usual in a RECT.
        RECT b{220, 60, -1, -1};
        for (size_t i = 0; i < pixels.size(); ++i)
            if ((pixels[i] & 0xFF) < 0x80) {
                const LONG x = static_cast<LONG>(i % 220), y = static_cast<LONG>(i / 220);
                b = RECT{std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
            }
        return b;
    };
    const RECT level = inkBox(Painted(Stream301("WWW", false))), turned = inkBox(Painted(vertical));
    ASSERT_GE(level.right, 0);
    ASSERT_GE(turned.right, 0);
    EXPECT_GT(level.right - level.left, level.bottom - level.top);
    EXPECT_LT(level.left, 5);
    EXPECT_GT(turned.bottom - turned.top, turned.right - turned.left) << "taller than wide";
    EXPECT_NEAR(turned.bottom - turned.top, level.right - level.left, 3) << "the same line, turned";
    // The object's last column is 199. If the level text starts 4 rows below the top, the turned
    // one must end near column 195.
    EXPECT_NEAR(turned.right, 199 - level.top, 2) << "from the right edge as level text from the top";
    EXPECT_NEAR(turned.top, level.left, 2) << "from the top as level text from the left";
    HWND converter = objects::RichTextGetModule(false, false);
    ASSERT_NE(converter, nullptr);
    // The converter is shared, so a rotation left behind would turn the next level text as well.
    EXPECT_EQ(SendMessageA(converter, kTextGetRotation, 0, 0), 0);
}

// A font chosen while the text is edited goes to the editor's selection;
// the field table the object holds meanwhile is left alone, and the ended
// edit stores the sizes in a stream.
TEST_F(TextObjectOpsTest, AFontChosenWhileEditingChangesTheSelectedText) {
    UseTheControlLibrary();
    app::CurrentView().window = frame_;
    ViewInstance view;
    view.mode = kViewModeDesign;
    app::CurrentView().view = &view;
    ObjCreateParams p;
    p.rect = LRect{0, 0, 3200, 800};
    p.text = "Big <<#>> small";
    ObjSlot s = Make(kObjText, 0, 0, 0, 0, &p);
    const LPARAM record = reinterpret_cast<LPARAM>(&view);
    ASSERT_EQ(ObjSend(&s, OM_EDIT, 1, record), 1);
    // Copies the block after the edit has begun, because at that time the slot holds the field
    // table and not the stored text.
    const std::vector<uint8_t> table(static_cast<const uint8_t*>(s.typeData),
                                     static_cast<const uint8_t*>(s.typeData) + TypeDataSize(s.typeData));
    // Selects the characters 0 to 2, "Big", so the change must stop before the blank.
    int32_t word[2] = {0, 3};
    SendMessageA(view.editWindow, kTextSetSelection, 0, reinterpret_cast<LPARAM>(word));
    objects::FontSpec wanted;
    objects::FontSpecInit(&wanted);
    wanted.faceGiven = 0;
    wanted.sizeGiven = 1;
    // Heights in a FontSpec are twentieths of a point: 18 * 20 = 360, which the editor reports as
    // 18 points below.
    wanted.font.height = 18 * 20;
    wanted.styleMask = 0x780;
    wanted.font.style = 7 << 7;   // bold
    EXPECT_EQ(ObjSend(&s, OM_FONT, kOmSet, reinterpret_cast<LPARAM>(&wanted)), 1);
    EXPECT_EQ(SendMessageA(view.editWindow, kTextGetFont, 0, 0), 18);
    EXPECT_EQ(SendMessageA(view.editWindow, kTextGetAttributes, 0, 0) & kTextAttrBold, kTextAttrBold);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(s.typeData),
                                   static_cast<const uint8_t*>(s.typeData) + TypeDataSize(s.typeData)),
              table)
        << "the field table stays while the edit lasts";
    // The editor shows "<<Page>>" instead of "<<#>>", so positions count in the longer text.
    // Character 10 is well behind "Big" either way.
    int32_t rest[2] = {10, -1};
    SendMessageA(view.editWindow, kTextSetSelection, 0, reinterpret_cast<LPARAM>(rest));
    EXPECT_EQ(SendMessageA(view.editWindow, kTextGetFont, 0, 0), 10) << "the rest keeps its size";
    ObjSend(&s, OM_EDIT, 4, record);
    EXPECT_EQ(Text(&s), "Big <<#>> small");
    EXPECT_TRUE(static_cast<const uint8_t*>(s.typeData)[2] & objects::kTextFlagStream);
    // "Big" now differs from the rest in size and weight, which one font in the object could not
    // hold.
    EXPECT_TRUE(static_cast<const uint8_t*>(s.typeData)[2] & objects::kTextFlagManyFormats);
    app::CurrentView().view = nullptr;
    app::CurrentView().window = nullptr;
    ObjSend(&s, OM_DESTROY);
}

// Stands in for the views' test of changed fields and reports 0x12 as the one that changed. The
// row and the last parameter do not matter to it.
int StaleField12(uint32_t field, const void*, int) { return field == 0x12; }

// Message 21 asks an object whether it shows a stale field. The object finds the references in its
// text and puts each field number to the installed test.
TEST_F(TextObjectOpsTest, ARecordChangeRedrawsTheTextsThatShowTheChangedField) {
    ObjSlot s = Make(kObjText, 0, 0, 200, 50);
    ObjRefreshQuery q;
    int row = 0;
    q.row = &row;
    // In the second text the changed field is the second reference, so the search must go on after
    // 13 is answered with no. Numbers in references are hex: "12" is 0x12.
    const struct {
        Raw block;
        intptr_t shows;
    } cases[] = {
        {Stream211("x", 0), 0},
        {Stream301("No <<13\t1\t0>> <<12\t2\t4>>", false), 1},
        {Stream301("No <<13\t1\t0>> <<#>>", false), 0},
    };
    EXPECT_EQ(ObjSend(&s, 21, 0, reinterpret_cast<LPARAM>(&q)), 0) << "no test installed";
    views::InstallFieldRefreshTest(StaleField12);
    for (const auto& c : cases) {
        TypeDataFree(s.typeData);
        s.typeData = BlockOf(c.block);
        EXPECT_EQ(ObjSend(&s, 21, 0, reinterpret_cast<LPARAM>(&q)), c.shows);
    }
    // Repeats the question for a plain block, whose text lies in another place than a stream's.
    ASSERT_TRUE(objects::TextSetStoredPlain(&s, "plain <<12\t1\t0>>"));
    EXPECT_EQ(ObjSend(&s, 21, 0, reinterpret_cast<LPARAM>(&q)), 1);
    // The test function is installed globally, so it is taken out again for the tests that follow.
    views::InstallFieldRefreshTest(nullptr);
    ObjSend(&s, OM_DESTROY);
}

TEST_F(TextObjectOpsTest, At400PercentTheFontsGrowFourTimesAndTheStoredSizesStay) {
    UseTheControlLibrary();
    // The converter has to exist before its window procedure can be replaced, so it is made here
    // and not left to the first painting.
    HWND converter = objects::RichTextGetModule(true, true);
    ASSERT_NE(converter, nullptr);
    SetWindowLongPtrA(converter, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ZoomRecorder));
    ViewInstance view;
    app::CurrentView().view = &view;
    const Raw stream = Stream301("W", false);
    auto heightAt = [&](uint32_t scale) {
        view.scale = scale;
        // Zooms from an earlier painting are dropped, so the list belongs to the one painting that
        // follows.
        zooms.clear();
        return InkHeight(Painted(stream));
    };
    const int normal = heightAt(16);
    // The heights are compared as ratios, which would mean little for a letter of a few pixels.
    ASSERT_GT(normal, 5);
    const struct {
        uint32_t scale;
        int times;
    } cases[] = {{4, 4}, {8, 2}, {16, 1}};
    for (const auto& c : cases) {
        const int h = heightAt(c.scale);
        // The converter zooms only between 100 % and 400 %, and is set back.
        const std::vector<WPARAM> expected =
            c.scale == 8 ? std::vector<WPARAM>{200, 100} : std::vector<WPARAM>{100};
        // At scale 8 the zoom is set to 200 and back to 100. At scale 4 just the 100 appears, so
        // the fourfold size has to come from scaled fonts in the stream.
        EXPECT_EQ(zooms, expected) << c.scale;
        // Allows a fifth either way, as glyph heights are rounded to whole pixels: for a normal
        // height of 10 and a factor of 4 the result may lie between 32 and 48.
        EXPECT_GE(h * 10, normal * c.times * 8) << c.scale;
        EXPECT_LE(h * 10, normal * c.times * 12) << c.scale;
    }
    // The stored stream keeps its sizes.
    ObjSlot s = Make(kObjText, 0, 0, 200, 50);
    TypeDataFree(s.typeData);
    s.typeData = BlockOf(stream);
    // Scale 4 is the case where the fonts in the stream are enlarged, so this checks that painting
    // leaves the object's own block untouched.
    view.scale = 4;
    ObjSend(&s, OM_PAINT, 0, 0);
    const auto* b = static_cast<const uint8_t*>(s.typeData);
    EXPECT_EQ(Raw(b, b + TypeDataSize(s.typeData)), stream);
    ObjSend(&s, OM_DESTROY);
    app::CurrentView().view = nullptr;
    // Scaling a stream's fonts, and refusing a damaged one.
    Raw scaled = stream;
    ASSERT_TRUE(objects::TextScaleStreamFonts(scaled.data(), scaled.size(), 4, 16));
    // Header 16, version and length 6, "W" with its NUL 2, head 24 and one run 20 lead to byte 68,
    // where the font's height is stored.
    const size_t font = 16 + 6 + 2 + 24 + 20;
    // The stored 24 grows by 16 / 4, to 96.
    EXPECT_EQ(scaled[font], 96);
    // One byte less and the stored size no longer fits the stream, which must be refused.
    scaled.pop_back();
    EXPECT_FALSE(objects::TextScaleStreamFonts(scaled.data(), scaled.size(), 4, 16));
}

}  // namespace

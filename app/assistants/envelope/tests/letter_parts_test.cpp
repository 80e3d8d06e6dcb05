// A form letter written by its parts into one letter object kept in edit:
// the paragraphs, their indents and the field references, read back from
// the letter's own stream and from the stored text once the edit ends; and
// the letter view the form-letter assistant builds from them.
#include "letter_parts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "assistant_fixture.h"
#include "assistant_run.h"
#include "dialog_kit.h"
#include "envelope_assistant.h"
#include "field_edit.h"
#include "fields_fixture.h"
#include "letter_assistant.h"
#include "letter_body.h"
#include "letter_dialog.h"
#include "layout/layouts.h"
#include "measurements.h"
#include "objects/obj_default.h"
#include "objects_install.h"
#include "platform/afx/afxwin.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "rich_text_binding.h"
#include "shapes/install.h"
#include "step_tabs.h"
#include "style_stream.h"
#include "text_document.h"
#include "text_object_ops.h"
#include "text_stream_codec.h"
#include "text_tokens.h"
#include "vlmrexpr.h"
#include "VLMRES_ids.h"

namespace {

using namespace views;

// Records what it is asked to show; with `show`, the layout becomes the
// current one, as the program's view makes it.
class RecordingViewHost : public asst::LetterViewHost {
public:
    void ShowLayoutInDesign(HGLOBAL layout) override {
        asked.push_back(layout);
        if (!show || !layout) return;
        app::CurrentView().layoutHandle = layout;
        app::CurrentView().layout = GlobalLock(layout);
    }
    std::vector<HGLOBAL> asked;
    bool show = false;
};

class LetterPartsTest : public fieldtest::FieldsTest {
protected:
    static constexpr uint32_t kPhoto = 0x00010006;

    void SetUp() override {
        FieldsTest::SetUp();
        InstallShapeObjects();
        objects::InstallObjects();
        const char* build = getenv("VLMR_BUILD_DIR");
        objects::RichTextUseLibraryPath(std::string(build ? build : "..") + "/lib/vellomar/vlmrchtx.so");
        SetFields(schema::DocGetTable(doc_, 1),
                  {{"NAME", schema::kTypeText, 20}, {"AGE", schema::kTypeNumber, 3}, {"BORN", schema::kTypeDate, 8},
                   {"ACTIVE", schema::kTypeBoolean, 1}, {"NOTES", schema::kTypeMemo, 10},
                   {"PHOTO", fields::kTypePicture, 4}});
        std::strcpy(schema::DocGetTable(doc_, 1)->displayName, "people");
        View()->mode = kViewModeDesign;
        asst::AsstSetLetterViewHost(&host_);
    }
    void TearDown() override {
        if (View()->editWindow) ObjEndEdit();
        asst::AsstSetLetterViewHost(nullptr);
        FieldsTest::TearDown();   // the layout goes with the letter's controls
        objects::RichTextFreeLibrary();
        objects::RichTextUseLibraryPath("");
    }
    // The letter object, taking the whole width of the page.
    uint16_t StartLetter(asst::AAssistant& owner) {
        asst::ALetterBodyPartAssistant body(21, &owner, RECT{0, 0, 200000, 200000}, -1);
        return static_cast<uint16_t>(body.PlaceObjects(1, 1));
    }
    static std::vector<std::string> Paragraphs(const rtext::TextDocument& doc) {
        std::vector<std::string> out;
        for (size_t p = 0, at = 0; p < doc.paragraphs.size(); ++p) {
            const size_t length = doc.paragraphs[p].Length();
            out.push_back(doc.Text(at, at + length));
            at += length + 1;
        }
        return out;
    }

    RecordingViewHost host_;
};

// The letter body, then a return address, a salutation and an inside
// address: each a paragraph at its own indents in the one object.
TEST_F(LetterPartsTest, TheLettersPartsWriteParagraphsIntoTheObjectKeptInEdit) {
    asst::AAssistant letter(doc_);
    const uint16_t slot = StartLetter(letter);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(host_.asked.size(), 1u) << "the view was asked to show the layout in design";
    EXPECT_EQ(letter.LetterIndex(), slot);
    EXPECT_EQ(ObjSend(Slot(slot), OM_GETTYPE), kObjRichText);
    EXPECT_EQ(View()->fieldInEdit, slot);
    ASSERT_NE(View()->editWindow, nullptr);
    EXPECT_FALSE(IsWindowVisible(View()->editWindow)) << "the editor stays hidden while the parts write";
    EXPECT_EQ(asst::AsstLetterEditor(&letter), View()->editWindow);

    LRect text{};
    ObjSend(Slot(slot), OM_GETRECT, 2, reinterpret_cast<LPARAM>(&text));
    ASSERT_GT(text.right - text.left, 40000);
    // 900 twips in from the left, 450 from the right.
    const RECT returnAt{text.left + 14400, text.top, text.right - 7200, text.top + 2000};
    asst::AEnvelopeTextPartAssistant returnAddress(12, &letter, returnAt, "Quarn Ltd\r\nMill Lane\r\n", -1);
    EXPECT_EQ(returnAddress.PlaceObjects(1, 1), 0) << "no object of its own";
    // Reaching past both sides of the letter: no indents.
    const RECT salutationAt{text.left - 5000, text.top, text.right + 50000, text.top + 2000};
    asst::ASalutationPartAssistant salutation(13, &letter, salutationAt, kName, kAge, "", ",");
    EXPECT_EQ(salutation.PlaceObjects(1, 1), 0);
    const RECT addressAt{text.left + 1600, text.top, text.right - 3200, text.top + 2000};
    asst::AInsideAddressPartAssistant address(
        15, &letter, addressAt,
        {{kName, 1, "", ""}, {kAge, 1, "(", ")"}, {kPhoto, 2, "", ""}, {kNotes, 2, "", ""}, {kBorn, 3, "born ", ""}},
        -1);
    EXPECT_EQ(address.PlaceObjects(1, 1), 0);
    ASSERT_EQ(Layout()->current.firstObject, slot);
    EXPECT_EQ(Slot(slot)->next, 0) << "nothing but the letter was made";

    const std::vector<uint8_t> stream = objects::LetterBodyChainStream();
    rtext::TextDocument doc;
    ASSERT_TRUE(rtext::ReadStream(stream.data(), stream.size(), &doc));
    const std::vector<std::string> expected = {
        "Quarn Ltd", "Mill Lane", "", "<<people.NAME>> <<people.AGE>>,", "", "<<people.NAME>> (<<people.AGE>>)",
        "<<people.NOTES>>", "born <<people.BORN>>", ""};
    EXPECT_EQ(Paragraphs(doc), expected);
    ASSERT_EQ(doc.paragraphs.size(), expected.size());
    struct Indents {
        size_t paragraph;
        int32_t left, right;
    } indents[] = {{0, 900, 450}, {2, 0, 0}, {4, 100, 200}};
    for (const Indents& i : indents) {
        EXPECT_EQ(doc.paragraphs[i.paragraph].leftIndent, i.left) << "paragraph " << i.paragraph;
        EXPECT_EQ(doc.paragraphs[i.paragraph].rightIndent, i.right) << "paragraph " << i.paragraph;
    }

    // Ending the edit stores the references in their stored form.
    ASSERT_EQ(ObjEndEdit(), 0) << "the letter's edit ends, not refused";
    ASSERT_EQ(View()->fieldInEdit, 0);
    const std::string stored = objects::TextBlockText(Slot(slot)->typeData);
    EXPECT_EQ(stored,
              "Quarn Ltd\nMill Lane\n\n<<10001\t1\t0>> <<10002\t1\t0>>,\n\n<<10001\t1\t0>> (<<10002\t1\t0>>)\n"
              "<<10005\t1\t0>>\nborn <<10003\t1\t0>>\n");
    EXPECT_EQ(asst::AsstLetterEditor(&letter), nullptr) << "no letter to write into once the edit ended";
}

// Without a letter in edit, each part is an object of its own; a letter
// index naming an object that is no letter does not count as one.
TEST_F(LetterPartsTest, OutsideALetterEachPartMakesATextObject) {
    asst::AAssistant owner(doc_);
    asst::AEnvelopeTextPartAssistant returnAddress(12, &owner, RECT{0, 0, 20000, 2000}, "Quarn Ltd", -1);
    const int own = returnAddress.PlaceObjects(1, 1);
    ASSERT_GT(own, 0);
    EXPECT_EQ(objects::TextBlockText(Slot(static_cast<uint16_t>(own))->typeData), "Quarn Ltd");
    owner.SetLetterIndex(own);
    EXPECT_EQ(asst::AsstLetterEditor(&owner), nullptr);
    asst::ASalutationPartAssistant salutation(13, &owner, RECT{0, 4000, 20000, 6000}, kName, asst::kNoFieldId, "Dear", ",");
    const int second = salutation.PlaceObjects(1, 1);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, own);
    EXPECT_EQ(objects::TextBlockText(Slot(static_cast<uint16_t>(second))->typeData), "Dear <<10001\t1\t0>>,");
    // A letter whose edit has ended is written into no more.
    asst::AAssistant letter(doc_);
    const uint16_t slot = StartLetter(letter);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(ObjEndEdit(), 0) << "the letter's edit ends, not refused";
    ASSERT_EQ(View()->fieldInEdit, 0);
    asst::AInsideAddressPartAssistant address(15, &letter, RECT{0, 8000, 20000, 9000}, {{kName, 1, "", ""}}, -1);
    EXPECT_GT(address.PlaceObjects(1, 1), 0);
}

// The letter view: one letter object filling the page, written by the parts
// in order. The date is its own paragraph in the long date format, a blank
// line is an empty paragraph, and the letter ends with a line break while
// it stays in edit with its editor shown. A blank line of an assistant
// that is no form letter writes nothing.
TEST_F(LetterPartsTest, TheLetterViewIsOneLetterObjectWrittenByItsParts) {
    // The date's format is a compiled formula.
    ExpressionSettingsRecord* settings = nullptr;
    ExpressionCallbackTable* callbacks = nullptr;
    ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
    struct ExprEnd {
        ~ExprEnd() {
            ExprExit();
            app::App().textKeywords = app::TextKeywords{};
        }
    } exprEnd;
    std::snprintf(app::App().textKeywords.date, sizeof app::App().textKeywords.date, "Date");
    host_.show = true;
    asst::ALetterAssistant letter(doc_);
    EXPECT_FALSE(letter.m_name.empty()) << "a default form-letter name";
    letter.SetRect(RECT{0, 0, 1000, 1000});
    const RECT line{100, 100, 900, 150};
    letter.Parts().Add(std::make_unique<asst::ALetterBodyPartAssistant>(asst::kLetterBodyPart, &letter,
                                                                        RECT{0, 0, 1000, 1000}, -1));
    letter.Parts().Add(std::make_unique<asst::ALetterDatePartAssistant>(5, &letter, line, 16, -1, -1, -1));
    letter.Parts().Add(std::make_unique<asst::ABlankLinePartAssistant>(asst::kBlankLinePart, &letter, line));
    letter.Parts().Add(std::make_unique<asst::AInsideAddressPartAssistant>(
        15, &letter, line, std::vector<asst::AddressEntry>{{kName, 1, "", ""}, {kBorn, 2, "born ", ""}}, -1));
    letter.Parts().Add(
        std::make_unique<asst::ASalutationPartAssistant>(13, &letter, line, kName, asst::kNoFieldId, "Dear", ","));
    letter.Parts().Add(std::make_unique<asst::ABlankLinePartAssistant>(asst::kBlankLinePart, &letter, line));
    letter.Parts().Add(std::make_unique<asst::AEnvelopeTextPartAssistant>(14, &letter, line, "Yours", -1));
    const uint16_t before = doc_->viewKindCounters[3];

    HGLOBAL handle = letter.BuildView();
    ASSERT_NE(handle, nullptr);
    ASSERT_FALSE(host_.asked.empty());
    EXPECT_EQ(host_.asked.front(), handle) << "the letter is written in the view that shows it";
    EXPECT_EQ(doc_->viewKindCounters[3], before + 1);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
    ASSERT_EQ(ObjCurrentLayout(), l);
    EXPECT_EQ(l->kind & 0xD970, kKindFormLetter);
    EXPECT_EQ(l->root->kind, 256u);
    EXPECT_EQ(l->root->code, 1) << "the main table";
    EXPECT_STREQ(l->name, letter.m_name.c_str());
    const uint16_t slot = l->current.firstObject;
    ASSERT_GT(slot, 0);
    EXPECT_EQ(l->current.objects[slot].next, 0) << "the letter is the layout's only object";
    EXPECT_EQ(ObjSend(&l->current.objects[slot], OM_GETTYPE), kObjRichText);
    EXPECT_EQ(letter.LetterIndex(), slot);
    EXPECT_EQ(View()->fieldInEdit, slot);
    ASSERT_NE(View()->editWindow, nullptr);
    EXPECT_TRUE(IsWindowVisible(View()->editWindow)) << "the editor shows once the letter is written";
    EXPECT_EQ(GetFocus(), View()->editWindow) << "and takes the keys typed next";

    // Outside a form letter a blank line writes nothing, even into a letter.
    asst::AAssistant other(doc_);
    other.SetLetterIndex(slot);
    asst::ABlankLinePartAssistant(asst::kBlankLinePart, &other, line).PlaceObjects(1, 1);

    const std::vector<uint8_t> stream = objects::LetterBodyChainStream();
    rtext::TextDocument text;
    ASSERT_TRUE(rtext::ReadStream(stream.data(), stream.size(), &text));
    const std::vector<std::string> paragraphs = Paragraphs(text);
    ASSERT_EQ(paragraphs.size(), 10u) << ::testing::PrintToString(paragraphs);
    EXPECT_EQ(paragraphs[0], "<<Date>>");
    const std::vector<std::string> rest(paragraphs.begin() + 1, paragraphs.end());
    const std::vector<std::string> expected = {
        "", "", "<<people.NAME>>", "born <<people.BORN>>", "", "Dear <<people.NAME>>,", "", "Yours", ""};
    EXPECT_EQ(rest, expected);

    // Stored, the date keeps the long date format the date object of a
    // view gets.
    const uint16_t format = asst::AsstLongDateFormat(doc_);
    ASSERT_NE(format, 0);
    ASSERT_EQ(ObjEndEdit(), 0) << "the letter's edit ends, not refused";
    ASSERT_EQ(View()->fieldInEdit, 0);
    const std::string stored = objects::TextBlockText(l->current.objects[slot].typeData);
    objects::StoredRef date;
    date.id = objects::kDateFieldId;
    date.instance = 1;
    date.format = format;
    EXPECT_EQ(stored.rfind(objects::FormatStoredRef(date) + "\n", 0), 0u) << stored;
    EXPECT_NE(stored.find("\nYours\n"), std::string::npos) << "the letter ends with a line break: " << stored;
}

// The form-letter assistant's dialog over the same document, run as the
// New Form Letter command runs it.
class LetterDialogTest : public LetterPartsTest {
protected:
    void SetUp() override {
        LetterPartsTest::SetUp();
        if (HasFatalFailure()) return;
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        asst::AsstRegisterLetterAssistant();
        std::snprintf(app::App().textKeywords.date, sizeof app::App().textKeywords.date, "Date");
        host_.show = true;
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        asst::RegisterViewAssistant(asst::kKindFormLetter, nullptr, nullptr);
        app::App().textKeywords = app::TextKeywords{};
        if (View()->editWindow) ObjEndEdit();
        styles::StyleArraysFree(doc_);
        LetterPartsTest::TearDown();
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
    }
    // Forgets the dialogs shown so far; a message box from here on is
    // answered, and noted as shown.
    static void AnswerMessageBoxes() {
        platform::ClearDialogAnswers();
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_OKCANCEL})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    static void Notify(HWND page, int id, int code) {
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
    }
};

// Each run chooses a layout in the list (the other one was remembered),
// puts NAME and AGE into the address and says whether an envelope comes
// along; Create builds the letter in that layout's order of paragraphs,
// the envelope view only when asked for, and remembers the layout. No
// message box comes up on the way.
TEST_F(LetterDialogTest, TheDialogBuildsTheLetterOfItsStepsAndRemembersTheLayout) {
    struct Case {
        int layout;
        bool envelope;
        std::vector<std::string> inOrder;  // paragraphs, in this order
        bool returnAddress;
    } cases[] = {
        {0, true, {"Quarn Ltd", "<<Date>>", "", "<<people.NAME>>", "Sincerely,"}, true},
        {1, false, {"<<Date>>", "", "<<people.NAME>>", "Sincerely,"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        AnswerMessageBoxes();
        host_.asked.clear();
        app::PrefSetInt(asst::kPrefLetterLayout, static_cast<DWORD>(1 - c.layout));
        bool okBefore = true, okAfter = false;
        std::vector<std::string> tabs;
        platform::AnswerDialog(
            asst::kLetterDialogTemplate,
            {platform::DialogStep::Run([&](HWND d) {
                 HWND layouts = assttest::StepPage(d, asst::kLayoutStepType);
                 ::SendDlgItemMessageA(layouts, asst::kIdLayoutList, LB_SETCURSEL, static_cast<WPARAM>(c.layout), 0);
                 Notify(layouts, asst::kIdLayoutList, LBN_SELCHANGE);
                 okBefore = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
                 if (HWND from = assttest::StepPage(d, asst::kReturnAddressStep)) {
                     ::SetDlgItemTextA(from, asst::kIdText, "Quarn Ltd");
                     Notify(from, asst::kIdText, EN_CHANGE);
                 }
                 HWND address = assttest::StepPage(d, asst::kAddressStep);
                 ASSERT_NE(address, nullptr);
                 ::SendDlgItemMessageA(address, asst::kIdAddressFields, LB_SETSEL, FALSE, -1);
                 ::SendDlgItemMessageA(address, asst::kIdAddressFields, LB_SETSEL, TRUE, 0);
                 ::SendDlgItemMessageA(address, asst::kIdAddressFields, LB_SETSEL, TRUE, 1);
                 ::SendMessageA(::GetDlgItem(address, asst::kIdAddAddress), BM_CLICK, 0, 0);
                 okAfter = ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE;
                 // The envelope is the last step: Next up to it, as the user goes.
                 HWND envelope = assttest::StepPage(d, asst::kLetterEnvelopeStep);
                 ASSERT_NE(envelope, nullptr);
                 for (int step = 0; step < 8 && !::IsWindowVisible(envelope); ++step)
                     ::SendMessageA(::GetDlgItem(d, asst::kIdNext), BM_CLICK, 0, 0);
                 ASSERT_TRUE(::IsWindowVisible(envelope));
                 tabs = assttest::StepTabTexts(d);
                 const int choice = c.envelope ? asst::kIdWithText : asst::kIdWithoutText;
                 ::SendMessageA(::GetDlgItem(envelope, choice), BM_CLICK, 0, 0);
             }),
             platform::DialogStep::Press(IDOK)});
        const uint32_t layoutsBefore = DocLayoutCount(doc_);
        assttest::NotingHost host;
        ASSERT_EQ(asst::AsstRunForViewKind(doc_, asst::kKindFormLetter, host), 1);
        EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{"#32669"}) << "no message box on the way";
        EXPECT_FALSE(okBefore) << "no field in the address yet";
        EXPECT_TRUE(okAfter);
        // The last step, where the user now is, is the envelope's.
        ASSERT_FALSE(tabs.empty());
        EXPECT_EQ(tabs.back(), std::to_string(tabs.size()) + ". Envelope") << ::testing::PrintToString(tabs);
        EXPECT_EQ(app::GetPreference(asst::kPrefLetterLayout, 9), static_cast<DWORD>(c.layout));
        EXPECT_EQ(DocLayoutCount(doc_), layoutsBefore + (c.envelope ? 2u : 1u));
        // The letter is shown by the view it is written in, not activated
        // after.
        EXPECT_EQ(host.activated, nullptr);
        ASSERT_FALSE(host_.asked.empty());
        HGLOBAL letterView = host_.asked.front();
        auto* l = static_cast<LayoutRecord*>(GlobalLock(letterView));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->kind & 0xD970, kKindFormLetter);
        const std::string envelopeName = std::string("Envelope for ") + l->name;
        EXPECT_EQ(DocFindLayoutByName(envelopeName.c_str(), doc_) != nullptr, c.envelope) << envelopeName;
        GlobalUnlock(letterView);

        const std::vector<uint8_t> stream = objects::LetterBodyChainStream();
        rtext::TextDocument text;
        ASSERT_TRUE(rtext::ReadStream(stream.data(), stream.size(), &text));
        const std::vector<std::string> paragraphs = Paragraphs(text);
        size_t from = 0;
        for (const std::string& wanted : c.inOrder) {
            const auto at = std::find_if(paragraphs.begin() + static_cast<long>(from), paragraphs.end(),
                                         [&](const std::string& p) { return p.rfind(wanted, 0) == 0; });
            ASSERT_NE(at, paragraphs.end()) << wanted << " in " << ::testing::PrintToString(paragraphs);
            from = static_cast<size_t>(at - paragraphs.begin()) + 1;
        }
        const bool hasReturn = std::find(paragraphs.begin(), paragraphs.end(), "Quarn Ltd") != paragraphs.end();
        EXPECT_EQ(hasReturn, c.returnAddress);
        if (View()->editWindow) ObjEndEdit();
    }
}

}  // namespace

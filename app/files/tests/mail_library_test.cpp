// The mail component's binding, inbox polling and sending, against a
// recording fake of its fourteen entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "core_fixture.h"
#include "doc_info.h"
#include "document_records.h"
#include "mail_library.h"
#include "mail_message.h"
#include "mail_options.h"
#include "mail_text.h"
#include "platform/mail_component.h"
#include "platform/vlmrsup.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace {

using files::MailMessage;
using mailcomp::MailHandle;
using platform::DialogStep;

// The fields are either answers a test sets beforehand or traces it reads afterwards. All statuses
// start at 0, so an untouched fake lets a send go through.
struct Fake {
    std::vector<std::string> calls;
    MailHandle handle{sizeof(MailHandle), 1, 1, 0};
    uint16_t registerStatus = 0;
    uint16_t checkAnswer = 0;
    uint16_t loginStatus = 0;
    uint16_t dialogStatus = 0;
    std::vector<uint16_t> sendStatuses;  // then 0
    // This and the two messages below are copies, because tests read them after the send has
    // returned. They own their memory, and TearDown frees them.
    MailMessage dialogSeen;              // what the mail dialog was given
    MailMessage sent;                    // what the last mailSendEx was given
    MailMessage result;
    mailcomp::SendExResult resolved{nullptr};
    std::string missing;                 // an entry the component lacks
    bool shutDownWhilePolling = false;
};
Fake* fake = nullptr;

void Note(const char* name) { fake->calls.emplace_back(name); }
// Whole names are compared, so counting "mailSendEx" does not pick up "mailSendExFree".
int Count(const char* name) {
    int n = 0;
    for (const std::string& c : fake->calls) n += c == name;
    return n;
}

extern "C" {
uint16_t FakeRegister(MailHandle** h, HWND, const char*) {
    Note("mailRegister");
    *h = &fake->handle;
    // The handle is given out whatever the status is, and it points into the fixture, so
    // unregistering has nothing to release.
    return fake->registerStatus;
}
// The comma expression notes the call first and then yields the 0 that is returned; several
// entries below use the same form.
uint16_t FakeUnregister(MailHandle**) { return Note("mailUnregister"), 0; }
uint16_t FakeCheck(MailHandle*) {
    Note("mailCheck");
    // The shutdown runs while the library's own mailCheck call is still on the stack, which is how
    // a test makes the frame go away in the middle of a poll.
    if (fake->shutDownWhilePolling) files::MailShutdown();
    return fake->checkAnswer;
}
uint16_t FakeRead(MailHandle*) { return Note("mailRead"), 0; }
uint16_t FakeSend(MailHandle*, MailMessage*) { return Note("mailSend"), 0; }
uint16_t FakeSendEx(MailHandle*, MailMessage* m, mailcomp::SendExResult** r) {
    Note("mailSendEx");
    // The copy is made before the status is chosen, so a failed send leaves its message too. Each
    // call replaces the last one, so after several tries `sent` shows the final state of the
    // recipients.
    files::MailParamsCopy(&fake->sent, m);
    if (fake->sendStatuses.empty()) return 0;
    const uint16_t status = fake->sendStatuses.front();
    // Statuses are used up from the front, one for each call, so the list in a test reads as the
    // sequence of answers.
    fake->sendStatuses.erase(fake->sendStatuses.begin());
    // The result block belongs to the fake. The caller only borrows it and has to return it
    // through mailSendExFree, which clears the pointer and frees nothing.
    if (status == mailcomp::kStatusResolved) *r = &fake->resolved;
    return status;
}
uint16_t FakeSendExFree(mailcomp::SendExResult** r) { return Note("mailSendExFree"), *r = nullptr, 0; }
uint16_t FakeVersion() { return 1; }
uint16_t FakeLogin(MailHandle*, uint8_t* block) {
    Note("mailLogin");
    // The name is written even when the login then reports a cancel. The block must have room for
    // 16 bytes from that offset, the terminator included.
    std::strcpy(reinterpret_cast<char*>(block + mailcomp::kLoginNameAt), "ann@example.org");
    return fake->loginStatus;
}
uint16_t FakeLogout(MailHandle*) { return Note("mailLogout"), 0; }
uint16_t FakeSendDlg(MailHandle*, uint8_t*, MailMessage* defaults, MailMessage** result) {
    Note("mailSendDlg");
    // The dialog behaves as if the user changed nothing: the defaults are kept once for the test
    // and once as the result. The result lives in the fake, so the matching free call only leaves
    // a note.
    files::MailParamsCopy(&fake->dialogSeen, defaults);
    files::MailParamsCopy(&fake->result, defaults);
    *result = &fake->result;
    return fake->dialogStatus;
}
uint16_t FakeSendDlgFree(MailHandle*) { return Note("mailSendDlgFree"), 0; }
uint16_t FakeSetDate(MailMessage*) { return 0; }
uint16_t FakeErrorText(char* buffer, int size, MailHandle*) {
    std::strncpy(buffer, "the outbox is full", static_cast<size_t>(size));
    return 0;
}
}

void* FakeSymbol(void*, const char* name) {
    // The withheld name is tested before the table, so one entry can be missing while the other
    // thirteen resolve. An empty `missing` equals none of them.
    if (fake->missing == name) return nullptr;
    // The table holds nothing but function addresses, so one copy can serve every test.
    static const std::map<std::string, void*> entries = {
        {"mailRegister", reinterpret_cast<void*>(&FakeRegister)},
        {"mailUnregister", reinterpret_cast<void*>(&FakeUnregister)},
        {"mailCheck", reinterpret_cast<void*>(&FakeCheck)},
        {"mailRead", reinterpret_cast<void*>(&FakeRead)},
        {"mailSend", reinterpret_cast<void*>(&FakeSend)},
        {"mailSendEx", reinterpret_cast<void*>(&FakeSendEx)},
        {"mailSendExFree", reinterpret_cast<void*>(&FakeSendExFree)},
        {"mailVersion", reinterpret_cast<void*>(&FakeVersion)},
        {"mailLogin", reinterpret_cast<void*>(&FakeLogin)},
        {"mailLogout", reinterpret_cast<void*>(&FakeLogout)},
        {"mailSendDlg", reinterpret_cast<void*>(&FakeSendDlg)},
        {"mailSendDlgFree", reinterpret_cast<void*>(&FakeSendDlgFree)},
        {"mailSetDate", reinterpret_cast<void*>(&FakeSetDate)},
        {"mailErrorText", reinterpret_cast<void*>(&FakeErrorText)},
    };
    const auto it = entries.find(name);
    return it == entries.end() ? nullptr : it->second;
}

// Field references of the record: "<<1>>" becomes the field's value.
struct FieldValues : app::MacroServices {
    std::string value;
    int MacConvertFieldRefs(DocumentRecord*, std::string* text, const void*, int mode) override {
        const size_t at = text->find("<<1>>");
        // Text is changed only in mode 3 and only at the first reference. The 1 tells the caller
        // that something was replaced.
        if (mode != 3 || at == std::string::npos) return 0;
        // The 5 is the length of "<<1>>". In "/home/ann/<<1>>" the reference starts at 10, so the
        // value "report.txt" gives "/home/ann/report.txt".
        text->replace(at, 5, value);
        return 1;
    }
};

// The texts the caption shows while the program works.
struct CaptionTexts : app::DialogKitServices {
    std::vector<std::string> shown;
    int cleared = 0;
    int StatusShowCommandHelp(int, const char* text) override {
        // A std::string cannot be built from a null pointer, so a null text is recorded as an
        // empty one.
        shown.emplace_back(text ? text : "");
        return 1;
    }
    int StatusCaptionHelpClear() override { return ++cleared, 1; }
};

// Events are kept in order, and tests compare the whole list, so an extra or repeated event fails
// them as well as a missing one.
struct RecordingScript : app::ScriptHostServices {
    std::vector<int> events;
    void ScrRaiseApplicationEvent(int event) override { events.push_back(event); }
};

// The routing a saved copy of the document carries.
struct CopiedRoutingState {
    // The document's position is unsigned 16-bit, so -1 cannot come from it and means that no
    // saver ran.
    int current = -1;
    std::string next;
    bool route = false, back = false;
};
// The saver lambdas capture nothing, so they leave what they saw here. Tests clear it before they
// send.
CopiedRoutingState savedRouting;

CopiedRoutingState CopiedRouting(DocumentRecord* doc) {
    // This has to run inside the saver, because the document carries the copy's routing only
    // during the save and has its own back afterwards.
    const files::MailMessage& m = files::DocInfoEnsure(doc)->routing;
    CopiedRoutingState s;
    s.current = m.recipients.current;
    // The position may stand behind the last entry and the list may be absent; `next` then stays
    // empty.
    if (m.recipients.entries && m.recipients.current < m.recipients.count && m.recipients.entries[m.recipients.current].address)
        s.next = m.recipients.entries[m.recipients.current].address;
    s.route = m.routeFlag != 0;
    s.back = m.returnFlag != 0;
    return s;
}

class MailLibrary : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(t, {DialogStep::Key(VK_RETURN)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
        fake = &fake_;
        // Binding state, a failed binding included, lasts until a reset, so without this one
        // test's outcome would decide the next one's.
        files::MailLibraryReset();
        files::MailLibrarySource source;
        // The library handle only has to be non-null, and FakeSymbol ignores it. Closing does
        // nothing because the fixture owns the fake.
        source.open = []() -> void* { return fake; };
        source.symbol = &FakeSymbol;
        source.close = [](void*) {};
        files::MailInstallLibrarySource(source);
        // Services not named here stay null. There is no views service, for example, so no pending
        // field edit is asked about unless a test adds one.
        app::Neighbours n{};
        n.script = &script_;
        n.macros = &values_;
        n.dialogs = &caption_;
        app::InstallNeighbours(n);
        // Polling depends on whether the main window is enabled, so a real window is needed that a
        // test can disable.
        frame_ = CreateWindowExA(0, "STATIC", "frame", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        app::App().mainWindow = frame_;
    }
    void TearDown() override {
        // The library is reset while `fake` still points at the fixture, because the entry points
        // write through that pointer; it is cleared near the end for the same reason.
        files::MailLibraryReset();
        files::MailInstallLibrarySource({});
        for (MailMessage* m : {&fake_.dialogSeen, &fake_.sent, &fake_.result}) files::MailFreeMessage(m);
        // One test fills this address; in the others it is still null here.
        app::MemFree(fake_.resolved.address);
        // The view lets go of the document before the document's info is freed.
        app::CurrentView().document = nullptr;
        files::DocInfoFree(&doc_);
        DestroyWindow(frame_);
        app::App().mainWindow = nullptr;
        fake = nullptr;
        CoreTest::TearDown();
    }

    // A document routed to the recipients, standing at `current`.
    void Routed(std::vector<const char*> addresses, uint16_t current, bool route, bool back) {
        // The routing becomes part of the document's info, which TearDown frees, so lists and
        // texts come from the program's own allocator and not from the test's strings.
        files::DocInfoRecord* info = files::DocInfoEnsure(&doc_);
        files::MailMessage& m = info->routing;
        m.routeFlag = route;
        m.returnFlag = back;
        m.recipients.present = 1;
        m.recipients.count = static_cast<uint16_t>(addresses.size());
        m.recipients.current = current;
        m.recipients.entries =
            static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress) * addresses.size()));
        for (size_t i = 0; i < addresses.size(); ++i)
            m.recipients.entries[i].address = files::MailDupText(addresses[i], 255, 0);
        m.sender.present = 1;
        m.sender.count = 1;
        m.sender.entries = static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress)));
        // The sender has a display name and no address; the name is what the question about
        // returning the document shows.
        m.sender.entries[0].displayName = files::MailDupText("Sam Sender", 255, 0);
        app::CurrentView().document = &doc_;
    }

    Fake fake_;
    RecordingScript script_;
    CaptionTexts caption_;
    FieldValues values_;
    HWND frame_ = nullptr;
    DocumentRecord doc_{};
};

TEST_F(MailLibrary, TheTenthTickPollsAndNewMailIsAnnouncedOnce) {
    // Nine calls return 0 and do not even register with the component, so a program that has just
    // started does not load it.
    for (int tick = 1; tick <= 9; ++tick) EXPECT_EQ(files::MailCheckInbox(files::kMailCmdPoll), 0);
    EXPECT_TRUE(fake_.calls.empty()) << "nine ticks bind nothing";
    fake_.checkAnswer = 1;
    EXPECT_EQ(files::MailCheckInbox(files::kMailCmdPoll), 1);
    EXPECT_EQ(Count("mailCheck"), 1);
    // These ten ticks bring one more poll while mail is still waiting. The check count rises to 2,
    // but the event is not raised again.
    for (int tick = 11; tick <= 20; ++tick) files::MailCheckInbox(files::kMailCmdPoll);
    EXPECT_EQ(Count("mailCheck"), 2);
    EXPECT_EQ(script_.events, std::vector<int>{files::kEventNewMail});
    // The answer is 1 while announced mail is unread and 0 once the read command has run.
    EXPECT_EQ(files::MailTimerRestart(), 1);

    files::MailCheckInbox(files::kMailCmdRead);
    EXPECT_EQ(Count("mailRead"), 1);
    EXPECT_EQ(files::MailTimerRestart(), 0);
    EXPECT_EQ(script_.events, (std::vector<int>{files::kEventNewMail, files::kEventMailRead}));

    // A disabled main window is not polled.
    EnableWindow(frame_, FALSE);
    // Ten ticks would normally bring a poll; with the window disabled the count stays at 2.
    for (int tick = 0; tick < 10; ++tick) files::MailCheckInbox(files::kMailCmdPoll);
    EXPECT_EQ(Count("mailCheck"), 2);

    // The frame going during a poll is reported as an internal error, and
    // no poll runs after the shutdown.
    EnableWindow(frame_, TRUE);
    fake_.shutDownWhilePolling = true;
    // The error counter is not reset by this test, so the checks compare against its value at this
    // point.
    const unsigned long errors = platform::InternalErrorCount();
    for (int tick = 0; tick < 10; ++tick) files::MailCheckInbox(files::kMailCmdPoll);
    EXPECT_EQ(platform::InternalErrorCount(), errors + 1);
    EXPECT_EQ(Count("mailUnregister"), 1);
    // Twenty ticks would be worth two polls. The count of 3 is the two earlier checks plus the one
    // during which the shutdown came.
    for (int tick = 0; tick < 20; ++tick) files::MailCheckInbox(files::kMailCmdPoll);
    EXPECT_EQ(Count("mailCheck"), 3);
    // The component is already gone here, so this also shows that a second shutdown is harmless to
    // the error count.
    files::MailShutdown();
    EXPECT_EQ(platform::InternalErrorCount(), errors + 1) << "a shutdown outside a poll is no error";
}

TEST_F(MailLibrary, AMissingEntryIsNamedAndNeverBoundAgain) {
    // A single absent entry is enough to fail the whole binding, even one that the other tests
    // never look at.
    fake_.missing = "mailSetDate";
    EXPECT_FALSE(files::MailBindLibrary());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, files::kMsgMailEntryMissing);
    EXPECT_EQ(shown[0].args, std::vector<std::string>{"text:mailSetDate"});
    fake_.missing.clear();
    // Every entry could be found now, yet the answer is still no: the failure is remembered until
    // MailLibraryReset, and the user is not told a second time.
    EXPECT_FALSE(files::MailBindLibrary());
    // Without a binding the send returns 0 and reaches no entry point, not even the one that
    // registers.
    EXPECT_EQ(files::MailSendView(nullptr, nullptr, false, files::kMailCmdSend), 0);
    EXPECT_TRUE(fake_.calls.empty());

    // Without the component nothing is said.
    files::MailLibraryReset();
    files::MailLibrarySource none;
    none.open = []() -> void* { return nullptr; };
    files::MailInstallLibrarySource(none);
    EXPECT_FALSE(files::MailBindLibrary());
    // The one message counted is still the earlier one about the missing entry.
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(MailLibrary, SendingResolvesAndAdvancesRecipients) {
    fake_.handle.type = 2;  // another mail system: never the view in the body
    // This makes four calls. The first resolves "bob", so the send is repeated with the full
    // address; the second moves on to "cy"; the third resolves that one; the fourth finds the list
    // empty and gets 0. The two resolved answers account for the two mailSendExFree calls.
    fake_.sendStatuses = {mailcomp::kStatusResolved, mailcomp::kStatusNextRecipient, mailcomp::kStatusResolved};
    fake_.resolved.address = files::MailDupText("bob@mail.example.org", 255, 0);
    MailMessage defined;
    defined.recipients.present = 1;
    defined.recipients.count = 2;
    defined.recipients.entries = static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress) * 2));
    defined.recipients.entries[0].address = files::MailDupText("bob", 255, 0);
    defined.recipients.entries[1].address = files::MailDupText("cy", 255, 0);
    uint32_t flags = files::kMailOptionsChosen | files::kMailViewInBody;
    EXPECT_EQ(files::MailSendView(&flags, &defined, false, files::kMailCmdSend), 0);
    // The caller keeps its definition and frees it itself, whatever the send did with it.
    files::MailFreeMessage(&defined);
    EXPECT_EQ(Count("mailLogin"), 1);
    EXPECT_EQ(Count("mailSendEx"), 4);
    EXPECT_EQ(Count("mailSendExFree"), 2);
    EXPECT_EQ(fake_.dialogSeen.bodyFromClipboard, 0u);
    // The definition has no sender, so the name from the login is filled in before the dialog
    // opens.
    ASSERT_EQ(fake_.dialogSeen.sender.count, 1);
    EXPECT_STREQ(fake_.dialogSeen.sender.entries[0].address, "ann@example.org");
    ASSERT_EQ(fake_.sent.recipients.count, 2);
    EXPECT_STREQ(fake_.sent.recipients.entries[0].address, "bob@mail.example.org");
    // The fake has just one resolved address to give, so "cy" ends up with the same one as "bob".
    EXPECT_STREQ(fake_.sent.recipients.entries[1].address, "bob@mail.example.org");
    EXPECT_EQ(script_.events, std::vector<int>{files::kEventMailSent});
    EXPECT_TRUE(shown.empty()) << "status 33 is not a failure";
    EXPECT_EQ(caption_.shown, std::vector<std::string>{"Sending mail..."});
    EXPECT_EQ(caption_.cleared, 1) << "the caption is given back after the send";

    // A second send logs in no more; a failing one shows the component's text.
    fake_.sendStatuses = {5};
    flags = files::kMailOptionsChosen;
    EXPECT_EQ(files::MailSendView(&flags, nullptr, false, files::kMailCmdSend), 5);
    // The calls were not cleared after the first send, so a total of 1 means that the second
    // reused the login.
    EXPECT_EQ(Count("mailLogin"), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, files::kMsgMailError);
    EXPECT_EQ(shown[0].args, std::vector<std::string>{"text:the outbox is full"});
}

// The view goes on the clipboard, marked as rendering for the message,
// only for a mail system that takes it in the body.
int rendered = 0;
bool RecordingRenderer() {
    // One number answers two questions: 1 means one rendering with the body mark set, while a
    // rendering without the mark adds 100 and cannot pass for it.
    rendered += files::MailViewInBody() ? 1 : 100;
    return true;
}

TEST_F(MailLibrary, TheViewIsRenderedForTheBodyOnlyWhenTheMailSystemTakesIt) {
    rendered = 0;
    files::MailInstallViewRenderer(&RecordingRenderer);
    // Type 2 must come first. The counter is not cleared between the rounds, so after type 1 it
    // would already stand at 1 where 0 is expected.
    for (const uint16_t type : {uint16_t{2}, uint16_t{1}}) {
        fake_.handle.type = type;
        uint32_t flags = files::kMailOptionsChosen | files::kMailViewInBody;
        EXPECT_EQ(files::MailSendView(&flags, nullptr, false, files::kMailCmdSend), 0);
        EXPECT_EQ(fake_.sent.bodyFromClipboard, type == 1 ? 1u : 0u) << type;
        EXPECT_EQ(rendered, type == 1 ? 1 : 0) << type;
    }
    // The mark must be down again after the send, or later renderings would be taken for message
    // bodies.
    EXPECT_FALSE(files::MailViewInBody());
    // The renderer is installed for the whole program and would otherwise stay in place for later
    // tests.
    files::MailInstallViewRenderer(nullptr);
}

// A pending field edit the record refuses ends the send before anything
// goes to the component.
struct RefusingEdit : app::ViewsServices {
    int asked = 0;
    bool ViewRefreshRecord(void*) override { return ++asked, false; }
};

TEST_F(MailLibrary, ARefusedFieldEditEndsTheSend) {
    RefusingEdit views;
    app::Neighbours n{};
    n.script = &script_;
    n.macros = &values_;
    n.dialogs = &caption_;
    n.views = &views;
    app::InstallNeighbours(n);
    uint32_t flags = files::kMailOptionsChosen;
    // The result is 0 here as it is after a finished send, so the test relies on the counts and
    // the missing event to tell the two apart.
    EXPECT_EQ(files::MailSendView(&flags, nullptr, false, files::kMailCmdSend), 0);
    EXPECT_EQ(views.asked, 1);
    EXPECT_EQ(Count("mailSendEx"), 0);
    EXPECT_TRUE(script_.events.empty());
    // `views` is a local object, so the installed table must stop pointing at it before the test
    // returns.
    n.views = nullptr;
    app::InstallNeighbours(n);
}

TEST_F(MailLibrary, CancelsEndTheSendSilently) {
    uint32_t flags = files::kMailOptionsChosen;
    fake_.loginStatus = mailcomp::kStatusCancelled;
    EXPECT_EQ(files::MailSendView(&flags, nullptr, false, files::kMailCmdSend), 0);
    fake_.loginStatus = 0;
    fake_.dialogStatus = mailcomp::kStatusCancelled;
    EXPECT_EQ(files::MailSendView(&flags, nullptr, false, files::kMailCmdSend), 0);
    // A cancelled login is not remembered as done, so the second send asks again. That one gets as
    // far as the dialog, which is why the dialog count is 1.
    EXPECT_EQ(Count("mailLogin"), 2);
    EXPECT_EQ(Count("mailSendDlg"), 1);
    EXPECT_EQ(Count("mailSendEx"), 0);
    // The component may ask its password only when sending; a cancel there
    // is just as silent.
    fake_.dialogStatus = 0;
    fake_.sendStatuses = {mailcomp::kStatusCancelled};
    // A cancel at this stage comes back as the status itself, unlike the two earlier ones, which
    // give 0.
    EXPECT_EQ(files::MailSendView(&flags, nullptr, false, files::kMailCmdSend), mailcomp::kStatusCancelled);
    EXPECT_EQ(Count("mailSendEx"), 1);
    EXPECT_TRUE(shown.empty());
}

TEST_F(MailLibrary, RouteNextOnTheLastRecipientOffersTheSender) {
    // Position 1 of two recipients is the last, and the return flag is set, so the next stop can
    // only be the sender.
    Routed({"ann@example.org", "bob@example.org"}, 1, true, true);
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {DialogStep::Press(IDNO)});
    // No options are marked as chosen, so the routing command has to settle where the message goes
    // by asking.
    uint32_t flags = 0;
    files::MailSendView(&flags, nullptr, false, files::kMailCmdRouteNext);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].id, files::kMsgMailRouteTo);
    EXPECT_EQ(shown[0].args, std::vector<std::string>{"text:Sam Sender"});
    // No: an ordinary message through the mail dialog.
    EXPECT_EQ(Count("mailSendDlg"), 1);
    EXPECT_EQ(fake_.dialogSeen.routingStep, 1u) << "the routing command still advances the message";

    // Cancel stops before anything reaches the component.
    fake_.calls.clear();
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(files::MailSendView(&flags, nullptr, false, files::kMailCmdRouteNext), 0);
    EXPECT_EQ(Count("mailSendDlg"), 0);
    EXPECT_EQ(Count("mailSendEx"), 0);
}

TEST_F(MailLibrary, StartingARoutingAttachesACopyForTheNextRecipient) {
    Routed({"ann@example.org", "bob@example.org"}, 0, true, false);
    // No such folder is expected on the disk: the attachment has to come from the saver, and only
    // the last part of this name is used for it.
    std::strcpy(doc_.name, "/nowhere/ORDERS.VLM");
    // It is static because the lambda below has no captures and could not reach an ordinary local.
    static uint32_t savedMode = 0;
    savedRouting = {};
    files::MailInstallDocumentSaver([](DocumentRecord* doc, const char* target, uint32_t mode) {
        savedMode = mode;
        // The routing is read before the file is written, at the moment a real saver would store
        // it in the copy. The saver answers 0 for success and 1 when the target cannot be opened.
        savedRouting = CopiedRouting(doc);
        std::FILE* f = std::fopen(target, "wb");
        if (!f) return 1;
        std::fputs("copy", f);
        std::fclose(f);
        return 0;
    });
    uint32_t flags = 0;
    EXPECT_EQ(files::MailSendView(&flags, nullptr, false, files::kMailCmdStartRouting), 0);
    files::MailInstallDocumentSaver(nullptr);
    EXPECT_EQ(Count("mailSendDlg"), 0);
    ASSERT_EQ(Count("mailSendEx"), 1);
    for (const ShownMessage& m : shown) EXPECT_NE(m.id, files::kMsgMailRouteTo) << "starting asks nothing";
    EXPECT_EQ(savedMode, 0x4001u);
    // The message has moved from recipient 0 to recipient 1, and the saved copy must agree with
    // it.
    EXPECT_EQ(fake_.sent.recipients.current, 1);
    EXPECT_EQ(fake_.sent.routingStep, 1u);
    ASSERT_EQ(fake_.sent.attachmentCount, 1);
    const std::string path = fake_.sent.attachmentPaths[0];
    EXPECT_STREQ(fake_.sent.attachmentNames[0], "ORDERS.VLM");
    // "/ORDERS.VLM" is 11 characters long; the slash is included to show that the copy keeps the
    // exact file name inside some folder.
    EXPECT_EQ(path.substr(path.size() - 11), "/ORDERS.VLM");
    EXPECT_FALSE(std::filesystem::exists(path)) << "the copy's folder is gone after the send";
    EXPECT_EQ(savedRouting.current, 1) << "the copy tells its recipient where the routing stands";
    EXPECT_EQ(savedRouting.next, "bob@example.org");
    EXPECT_TRUE(savedRouting.route);
    // The advance is made for the copy alone. If it stayed in the open document, starting the
    // routing again would skip a recipient.
    EXPECT_EQ(files::DocInfoEnsure(&doc_)->routing.recipients.current, 0) << "the document keeps its own routing";
}

// The copy going back to the sender carries no pending routing.
TEST_F(MailLibrary, ACopyReturnedToTheSenderEndsTheRouting) {
    // The document stands at its last recipient with the return flag set, so the step after this
    // one leads to the sender.
    Routed({"ann@example.org", "bob@example.org"}, 1, true, true);
    std::strcpy(doc_.name, "/nowhere/ORDERS.VLM");
    savedRouting = {};
    files::MailInstallDocumentSaver([](DocumentRecord* doc, const char* target, uint32_t) {
        savedRouting = CopiedRouting(doc);
        // An empty file is enough, since the test looks at the routing and not at what is
        // attached.
        std::FILE* f = std::fopen(target, "wb");
        if (!f) return 1;
        std::fclose(f);
        return 0;
    });
    uint32_t flags = 0;
    EXPECT_EQ(files::MailSendView(&flags, nullptr, false, files::kMailCmdStartRouting), 0);
    files::MailInstallDocumentSaver(nullptr);
    ASSERT_EQ(Count("mailSendEx"), 1);
    // Both flags must be off in the copy, or the sender would receive a document that still asks
    // to be passed on.
    EXPECT_FALSE(savedRouting.route);
    EXPECT_FALSE(savedRouting.back);
    const files::MailMessage& kept = files::DocInfoEnsure(&doc_)->routing;
    // The open document has its flags and position back after the save, as in the test before.
    EXPECT_TRUE(kept.routeFlag && kept.returnFlag);
    EXPECT_EQ(kept.recipients.current, 1);
}

// A record's value may name the attached file but not reach another folder.
TEST_F(MailLibrary, FieldValuesInAttachmentPathsNameOnlyAFile) {
    app::CurrentView().document = &doc_;
    // Each value takes the place of "<<1>>" in "/home/ann/<<1>>". "../secret" would give
    // "/home/ann/../secret", which leaves the folder. Slash, backslash and colon are each covered,
    // so both path styles are refused.
    const struct {
        const char* value;
        bool sent;
    } cases[] = {{"report.txt", true}, {"../secret", false}, {"/etc/passwd", false}, {"a\\b", false}, {"c:x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        values_.value = c.value;
        fake_.calls.clear();
        shown.clear();
        MailMessage defined;
        defined.attachmentsPresent = 1;
        defined.attachmentCount = 1;
        // Paths, texts and names are parallel arrays with one slot per attachment, so all three
        // need an entry to match the count of 1.
        for (char*** array : {&defined.attachmentPaths, &defined.attachmentTexts, &defined.attachmentNames}) {
            *array = static_cast<char**>(app::MemAllocZeroed(sizeof(char*)));
            (*array)[0] = files::MailDupText("/home/ann/<<1>>", 255, 0);
        }
        uint32_t flags = files::kMailOptionsChosen;
        // The result is ignored on purpose of the table: a case is judged by whether mailSendEx
        // was reached and by the message shown.
        files::MailSendView(&flags, &defined, false, files::kMailCmdSend);
        files::MailFreeMessage(&defined);
        EXPECT_EQ(Count("mailSendEx"), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_STREQ(fake_.sent.attachmentPaths[0], "/home/ann/report.txt");
        } else {
            // A refused value stops the whole send with one message; the mail does not go out
            // without its attachment.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].id, files::kMsgMailFieldRefs);
        }
    }
}

}  // namespace

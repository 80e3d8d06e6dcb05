// The mail component loaded as the program loads it, against an SMTP sink
// of python3-aiosmtpd on 127.0.0.1: a message with the view's rich text
// and an attachment read back by Python's email module, the login asked
// once a run, header injection and unusable servers refused, the send
// dialog and the reader over the sink's own Maildir.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/files/mail/mail_message.h"
#include "mail_dialogs.h"
#include "mail_settings.h"
#include "maildir_inbox.h"
#include "platform/display.h"
#include "platform/mail_component.h"
#include "platform/testing/command_output.h"
#include "platform/testing/test_paths.h"
#include "platform/win_clipboard.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "testing/smtp_sink.h"

namespace {

namespace fs = std::filesystem;
using mail_testing::Received;
using mail_testing::SmtpSink;
using platform::DialogStep;

// Gives each test a temporary folder of its own with the settings file and the inbox below it, and
// loads the component as a module, so the tests reach its exported functions only by name.
class MailComponent : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        // The headless backend lets the dialogs run without a screen; the tests answer them
        // through scripted steps.
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        std::string pattern = (fs::temp_directory_path() / "mailcomp-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "config");
        // The settings are looked up through this variable, so it has to point at the test's
        // folder before a component call reads them.
        setenv("VELLOMAR_CONFIG_DIR", (root_ / "config").c_str(), 1);
        module_ = LoadLibraryA("qrtmc11.dll");
        ASSERT_NE(module_, nullptr);
        Bind(register_, "mailRegister");
        Bind(unregister_, "mailUnregister");
        Bind(sendEx_, "mailSendEx");
        Bind(check_, "mailCheck");
        Bind(read_, "mailRead");
        Bind(login_, "mailLogin");
        Bind(dialog_, "mailSendDlg");
        Bind(dialogFree_, "mailSendDlgFree");
        Bind(error_, "mailErrorText");
        // The frame is null, so the dialogs have no owner window in these tests.
        ASSERT_EQ(register_(&handle_, nullptr, "EN"), 0);
        ASSERT_EQ(handle_->type, 1);
    }
    // This also runs after a failed assertion in SetUp, hence the checks for what was never
    // loaded. Unregistering comes before FreeLibrary because the function pointers lead into the
    // module.
    void TearDown() override {
        platform::ClearDialogAnswers();
        if (unregister_) unregister_(&handle_);
        if (module_) FreeLibrary(module_);
        platform::ResetWindowManager();
        fs::remove_all(root_);
    }
    // The target's type comes from the member it fills, so the call signatures are those of the
    // component's header; a missing export is reported by its name.
    template <typename Fn>
    void Bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(GetProcAddress(module_, name));
        ASSERT_NE(fn, nullptr) << name;
    }

    // Each call replaces the whole file. The stream is a temporary that closes at the end of the
    // statement, so the file is complete before the next component call reads it.
    void Settings(const std::string& lines) {
        std::ofstream(root_ / "config" / mailcomp::kSettingsFile) << "[Mail]\n" << lines;
    }
    // Names the inbox folder as the Maildir too, so what the sink stores there is what the
    // component later shows.
    void ServerSettings(int port, const std::string& more = "") {
        Settings("Server=127.0.0.1\nPort=" + std::to_string(port) + "\nSender=ann@example.org\nMaildir=" +
                 (root_ / "inbox").string() + "\n" + more);
    }
    std::string ErrorText() {
        char text[80] = {};
        // Of the 80 zeroed bytes 79 are offered, so a text longer than 78 characters arrives cut.
        // Tests that compare a whole message need one that fits.
        error_(text, 79, handle_);
        return text;
    }
    // Runs the script on one message file and returns what it printed, so the mail is judged by a
    // parser other than the component's own.
    std::string Python(const std::string& script, const fs::path& file) {
        std::ofstream(root_ / "check.py") << script;
        return test_pictures::CommandOutput("/usr/bin/python3 " + (root_ / "check.py").string() + " " + file.string());
    }
    std::string Sink() const { return test_paths::Path("SMTP_SINK"); }

    fs::path root_;
    HMODULE module_ = nullptr;
    mailcomp::MailHandle* handle_ = nullptr;
    mailcomp::RegisterFn register_ = nullptr;
    mailcomp::UnregisterFn unregister_ = nullptr;
    mailcomp::SendExFn sendEx_ = nullptr;
    mailcomp::CheckFn check_ = nullptr;
    mailcomp::ReadFn read_ = nullptr;
    mailcomp::LoginFn login_ = nullptr;
    mailcomp::SendDlgFn dialog_ = nullptr;
    mailcomp::SendDlgFreeFn dialogFree_ = nullptr;
    mailcomp::ErrorTextFn error_ = nullptr;
};

// A message of fixed texts (the component only reads it).
struct Message {
    // The message points into this object's own arrays, so an instance must stay where it was
    // built and not be copied. The subject and the attachment path are borrowed from the caller.
    // The first recipient has no display name and the second has one, which covers both forms of
    // address.
    files::MailAddress to[2] = {};
    char* body[2] = {const_cast<char*>("Figures attached."), const_cast<char*>("Ann")};
    char* paths[1] = {};
    char* names[1] = {const_cast<char*>("ORDERS.VLM")};
    files::MailMessage m;
    Message(const char* subject, const char* attachment) {
        to[0].address = const_cast<char*>("bob@example.org");
        to[1].address = const_cast<char*>("cy@example.org");
        to[1].displayName = const_cast<char*>("Cy Young");
        m.recipients = {1, 2, 0, to};
        m.firstText = const_cast<char*>(subject);
        m.strings = {1, 2, 0, body};
        // Without an attachment the fields keep their defaults, and the tests pass null for a
        // plain message.
        if (attachment) {
            paths[0] = const_cast<char*>(attachment);
            m.attachmentsPresent = 1;
            m.attachmentCount = 1;
            m.attachmentPaths = paths;
            m.attachmentTexts = names;
            m.attachmentNames = names;
        }
    }
};

void PutOnClipboard(UINT format, const std::string& text) {
    // The extra byte carries the terminator that marks the end of the text. The clipboard must be
    // open; after SetClipboardData it owns the block, so nothing is freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(format, block);
}

// Prints one line with the envelope and the headers, then one line for each part that is not a
// container. X-MailFrom and X-RcptTo carry the SMTP envelope, so it can be compared with the From
// and To headers. The attachment is printed in hex since its bytes are not text; line breaks in
// the other parts become '|' to keep each part on one line.
constexpr char kReadBack[] = R"(
import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print(m['X-MailFrom'], '|', m['X-RcptTo'], '|', m['From'], '|', m['To'], '|', m['Subject'])
for p in m.walk():
    if p.is_multipart():
        continue
    data = p.get_payload(decode=True)
    print(p.get_content_type(), p.get_filename(), data.hex() if p.get_filename() == 'ORDERS.VLM' else data.decode().rstrip('\n').replace('\n', '|'))
)";

TEST_F(MailComponent, AViewAndADocumentCopyReachTheSinkAsPythonsEmailReadsThem) {
    SmtpSink sink(Sink(), root_ / "inbox");
    ASSERT_NE(sink.Port(), 0) << "the SMTP sink did not start";
    ServerSettings(sink.Port());
    const fs::path copy = root_ / "ORDERS.VLM";
    // The length is given because the data holds a zero byte, at which a plain literal would end:
    // 4 bytes, 9 for " document" and 3 more make 16.
    std::ofstream(copy, std::ios::binary) << std::string("\xD0\xCF\x11\xE0 document\0\x01\xFF", 16);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Both formats are offered, as the component reads the rich text and the plain text
    // separately.
    PutOnClipboard(RegisterClipboardFormatA("Rich Text Format"), "{\\rtf1 Orders {\\b 3}}");
    PutOnClipboard(CF_TEXT, "Orders 3");
    CloseClipboard();
    // The subject holds letters outside ASCII, which have to survive the header encoding and come
    // back the same.
    Message message("Quarterly figures: \xC3\xA9t\xC3\xA9", copy.c_str());
    message.m.bodyFromClipboard = 1;
    mailcomp::SendExResult* result = nullptr;
    ASSERT_EQ(sendEx_(handle_, &message.m, &result), 0) << ErrorText();
    const std::vector<fs::path> got = Received(root_ / "inbox");
    ASSERT_EQ(got.size(), 1u);
    // The plain text of the view follows the two body lines after an empty one, which shows as
    // "||". The rich text comes as a part of its own named view.rtf, and the hex has 32 digits for
    // the 16 bytes of the copy.
    EXPECT_EQ(Python(kReadBack, got[0]),
              "ann@example.org | bob@example.org, cy@example.org | ann@example.org | bob@example.org, "
              "Cy Young <cy@example.org> | Quarterly figures: \xC3\xA9t\xC3\xA9\n"
              "text/plain None Figures attached.|Ann||Orders 3\n"
              "text/rtf view.rtf {\\rtf1 Orders {\\b 3}}\n"
              "application/octet-stream ORDERS.VLM d0cf11e020646f63756d656e7400" "01ff\n");

    // The same Maildir is the inbox: its new message is unseen until the
    // reader showed it.
    EXPECT_EQ(check_(handle_), 1);
    std::vector<std::string> shown;
    // The first step reads the text while the dialog is open, and the second closes it; without
    // the second the reader would go on waiting.
    platform::AnswerDialog(mailcomp::kReaderDialogKey, {DialogStep::Run([&](HWND d) {
                                                            char text[512] = {};
                                                            GetDlgItemTextA(d, mailcomp::kReaderText, text, sizeof text);
                                                            shown.push_back(text);
                                                        }),
                                                        DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(read_(handle_), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("From: ann@example.org"), std::string::npos) << shown[0];
    // The body lines arrive with CRLF, the form an edit field needs to break lines.
    EXPECT_NE(shown[0].find("Figures attached.\r\nAnn\r\n"), std::string::npos) << shown[0];
    EXPECT_EQ(check_(handle_), 0);
    // Reading moves the message out of the folder that Received lists, so the list is empty
    // although the file still exists under cur.
    EXPECT_TRUE(Received(root_ / "inbox").empty());
    const fs::directory_iterator cur(root_ / "inbox" / "cur");
    ASSERT_NE(cur, fs::directory_iterator());
    // The name keeps its old beginning and gains only the Maildir suffix, in which S stands for
    // seen. Cutting off the old name's length leaves just that suffix.
    EXPECT_EQ(cur->path().filename().string().substr(got[0].filename().string().size()), ":2,S");
}

TEST_F(MailComponent, ThePasswordIsAskedOnceARunAndAskedAgainWhenRefused) {
    SmtpSink sink(Sink(), root_ / "inbox", "s3cret");
    ASSERT_NE(sink.Port(), 0) << "the SMTP sink did not start";
    // The User entry is what makes the component ask; without one it sends with no login.
    ServerSettings(sink.Port(), "User=ann\n");
    uint8_t block[mailcomp::kLoginBlockSize] = {};
    // A cancelled login reports its own status, yet the sender's name is already in the block.
    platform::AnswerDialog(mailcomp::kLoginDialogKey, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(login_(handle_, block), mailcomp::kStatusCancelled);
    EXPECT_STREQ(reinterpret_cast<const char*>(block + mailcomp::kLoginNameAt), "ann@example.org");

    platform::ClearDialogAnswers();
    platform::AnswerDialog(mailcomp::kLoginDialogKey,
                           {DialogStep::SetText(mailcomp::kLoginPassword, "wrong"), DialogStep::Press(IDOK)});
    // The login succeeds with a wrong password, because it only stores the answer; the server
    // first sees it at the send.
    EXPECT_EQ(login_(handle_, block), 0);
    Message message("Hello", nullptr);
    mailcomp::SendExResult* result = nullptr;
    // The refusal makes the component forget the password, which is what lets the next send ask
    // again.
    EXPECT_EQ(sendEx_(handle_, &message.m, &result), mailcomp::kStatusFailed);
    EXPECT_NE(ErrorText().find("The mail server"), std::string::npos) << ErrorText();
    EXPECT_TRUE(Received(root_ / "inbox").empty());

    platform::ClearDialogAnswers();
    platform::AnswerDialog(mailcomp::kLoginDialogKey,
                           {DialogStep::SetText(mailcomp::kLoginPassword, "s3cret"), DialogStep::Press(IDOK)});
    // The first of these sends opens the dialog and the second uses the stored password. One
    // dialog and two delivered messages prove it.
    EXPECT_EQ(sendEx_(handle_, &message.m, &result), 0) << ErrorText();
    EXPECT_EQ(sendEx_(handle_, &message.m, &result), 0) << ErrorText();
    // The list starts again with ClearDialogAnswers, so the two dialogs from the first half of the
    // test are not in it.
    EXPECT_EQ(platform::DialogsShown().size(), 1u) << "the second send asked again";
    EXPECT_EQ(Received(root_ / "inbox").size(), 2u);
}

TEST_F(MailComponent, HeaderInjectionAndUnusableServersFailWithTheirReason) {
    // The messages refused as bad input never get as far as the connection, so a port without a
    // server is enough for them.
    Settings("Server=127.0.0.1\nPort=1\nSender=ann@example.org\n");  // nothing listens on port 1
    mailcomp::SendExResult* result = nullptr;
    // Written out as it stands, the line break would end the Subject header and start a Bcc header
    // of its own.
    Message subject("Hi\r\nBcc: eve@example.org", nullptr);
    EXPECT_EQ(sendEx_(handle_, &subject.m, &result), mailcomp::kStatusBadInput);
    EXPECT_NE(ErrorText().find("line break"), std::string::npos) << ErrorText();
    Message address("Hi", nullptr);
    address.to[0].address = const_cast<char*>("bob@example.org\nBcc: eve@example.org");
    EXPECT_EQ(sendEx_(handle_, &address.m, &result), mailcomp::kStatusBadInput);
    // This one has no line break. Put between angle brackets it would close the first address and
    // open a second, so brackets in an address have to be refused as well.
    address.to[0].address = const_cast<char*>("bob@example.org> <eve@example.org");
    EXPECT_EQ(sendEx_(handle_, &address.m, &result), mailcomp::kStatusBadInput);
    Message none("Hi", nullptr);
    // An empty recipient list is bad input too, although the rest of the message is usable.
    none.m.recipients = {};
    EXPECT_EQ(sendEx_(handle_, &none.m, &result), mailcomp::kStatusBadInput);
    const std::string gone = (root_ / "gone.VLM").string();
    Message missing("Hi", gone.c_str());
    // An unreadable attachment is a failure and not bad input, and the text names the file without
    // its folder.
    EXPECT_EQ(sendEx_(handle_, &missing.m, &result), mailcomp::kStatusFailed);
    EXPECT_EQ(ErrorText(), "The attachment gone.VLM cannot be read.");

    // The same message is sent under three settings. It is valid, so each failure comes from the
    // server side: no connection, no server named, and a name that does not parse.
    Message fine("Hi", nullptr);
    EXPECT_EQ(sendEx_(handle_, &fine.m, &result), mailcomp::kStatusFailed);
    EXPECT_NE(ErrorText().find("The mail server: "), std::string::npos) << ErrorText();
    // No reload call is needed between the sends, since the component reads the settings each
    // time.
    Settings("Sender=ann@example.org\n");
    EXPECT_EQ(sendEx_(handle_, &fine.m, &result), mailcomp::kStatusFailed);
    EXPECT_EQ(ErrorText(), "No mail server is set (Server in QRTMC11.INI).");
    Settings("Server=smtp://mail.example.org/?x\n");
    EXPECT_EQ(sendEx_(handle_, &fine.m, &result), mailcomp::kStatusFailed);
    EXPECT_EQ(ErrorText(), "The mail server's name is not usable.");
}

// A server of one connection on 127.0.0.1 that answers each line it reads
// with the next of its replies (the first is its greeting), then closes.
class ScriptedServer {
public:
    // The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
    // back. The socket listens before the thread starts, so a client may connect before accept
    // runs. When a step fails the port stays 0, which the test checks.
    explicit ScriptedServer(std::vector<std::string> replies) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // The thread uses this object's members, so the object must not be copied or moved and has
        // to outlive the thread.
        thread_ = std::thread([this, replies = std::move(replies)] {
            const int peer = accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            std::string pending;
            for (size_t i = 0; i < replies.size(); ++i) {
                const std::string line = replies[i] + "\r\n";
                if (write(peer, line.data(), line.size()) < 0) break;
                // After the last reply the connection closes without waiting for another line, so
                // a server with one reply only greets and hangs up.
                if (i + 1 == replies.size()) break;
                char c = 0;
                // Reads byte by byte up to the line feed and discards the command, as the replies
                // depend on its position only. A client that hung up ends the loop too.
                while (read(peer, &c, 1) == 1 && c != '\n') {}
            }
            close(peer);
        });
    }
    ~ScriptedServer() {
        // If no client ever came, the thread is still blocked in accept, and shutdown wakes it so
        // that join can return. The descriptor is closed last, when the thread no longer uses it.
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Servers that refuse or answer garbage end the send at once, with the
// server's reason in the component's text.
TEST_F(MailComponent, AServerThatRefusesOrAnswersGarbageFailsTheSend) {
    // The first server refuses in its greeting and the second does not speak SMTP. The third gets
    // as far as the recipient: its replies answer the connection, EHLO, MAIL, RCPT and QUIT in
    // this order, so the 550 falls on the recipient.
    const std::vector<std::vector<std::string>> servers = {
        {"554 5.3.2 no service here"},
        {"garbage"},
        {"220 sink.test", "250 sink.test", "250 ok", "550 5.1.1 no such user", "221 bye"},
    };
    for (const auto& replies : servers) {
        // Each server takes a single connection on a port of its own, so the settings are written
        // again for each round.
        ScriptedServer server(replies);
        ASSERT_NE(server.Port(), 0);
        ServerSettings(server.Port());
        Message message("Hi", nullptr);
        mailcomp::SendExResult* result = nullptr;
        EXPECT_EQ(sendEx_(handle_, &message.m, &result), mailcomp::kStatusFailed) << replies[0];
        // Finding the prefix at position 0 means that the text starts with it; what follows
        // differs from server to server.
        EXPECT_EQ(ErrorText().rfind("The mail server: ", 0), 0u) << ErrorText();
    }
}

// A message larger than the reader shows is shown by its first part.
TEST_F(MailComponent, TheReaderShowsTheStartOfAHugeMessage) {
    // Reading needs only the Maildir, so no server is set.
    Settings("Maildir=" + (root_ / "inbox").string() + "\n");
    fs::create_directories(root_ / "inbox" / "new");
    // The body is 2 << 20, that is 2097152 bytes, far more than the reader shows. The file is
    // placed under new by hand, as a delivery would leave it.
    std::ofstream(root_ / "inbox" / "new" / "1.host") << "Subject: big\r\n\r\n" << std::string(2u << 20, 'x');
    size_t shown = 0;
    platform::AnswerDialog(mailcomp::kReaderDialogKey, {DialogStep::Run([&](HWND d) {
                                                            shown = static_cast<size_t>(GetWindowTextLengthA(
                                                                GetDlgItem(d, mailcomp::kReaderText)));
                                                        }),
                                                        DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(read_(handle_), 0);
    // The bounds are 204800 and 307200 characters. They hold the cut within a range without fixing
    // its exact place, so a small change of the limit does not break the test.
    EXPECT_GT(shown, 200u << 10);
    EXPECT_LT(shown, 300u << 10);
    // The message counts as seen although only its beginning was shown.
    EXPECT_EQ(check_(handle_), 0);
}

// The reader decodes encoded words in From and Subject.
TEST(MailReader, EncodedWordsInHeadersAreDecoded) {
    // The expected texts are UTF-8 whatever the charset of the word: the byte E9 of ISO-8859-1
    // becomes the two bytes C3 A9. In the Q form an underscore stands for a blank. Some literals
    // are split because a hex escape takes in every hex digit that follows, so \x9F followed
    // directly by e would be read as one number.
    struct Case {
        const char* header;
        const char* shown;
    } const cases[] = {
        {"=?utf-8?B?R3LDvMOfZQ==?=", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"=?ISO-8859-1?Q?Caf=E9_au_lait?=", "Caf\xC3\xA9 au lait"},
        {"=?windows-1252?Q?=80_5?=", "\xE2\x82\xAC 5"},
        {"=?utf-8?q?a?= =?utf-8?q?b?=", "ab"},              // blanks between words dropped
        {"=?utf-8?q?a?=\t  =?utf-8?q?b?=", "ab"},
        {"x =?utf-8?q?a?= y", "x a y"},                     // kept around plain text
        {"=?utf-8*en?Q?Hi?=", "Hi"},                        // a language after the charset
        {"=?utf-8?Q?line=0Abreak?=", "line break"},         // no line breaks in a header
        {"=?no-such-set?Q?abc?=", "=?no-such-set?Q?abc?="},  // unknown charset stands
        {"=?utf-8?X?abc?=", "=?utf-8?X?abc?="},             // unknown encoding stands
        {"=?utf-8?B?YWJj", "=?utf-8?B?YWJj"},               // unclosed word stands
        {"=?utf-8?Q?a b?=", "=?utf-8?Q?a b?="},             // a blank ends no word
        {"plain =? text", "plain =? text"},
        {"", ""},
    };
    // A word that cannot be decoded has to come back unchanged, so a broken header still shows
    // what was received.
    for (const Case& c : cases) EXPECT_EQ(mailcomp::DecodeEncodedWords(c.header), c.shown) << c.header;

    // Headers as Python's email module encodes them decode to its own text.
    const std::string made = test_pictures::CommandOutput(
        "/usr/bin/python3 -c \"from email.header import Header\n"
        "for t, cs in (('Gr\\u00fc\\u00dfe aus K\\u00f6ln und noch viel mehr Text ' * 3, 'utf-8'),"
        " ('Caf\\u00e9 cr\\u00e8me', 'iso-8859-1')):\n"
        "    print(Header(t, cs).encode(maxlinelen=40).replace(chr(10), ''))\"");
    // The script prints one header per line: the first in UTF-8, the second in ISO-8859-1 and
    // still with its line break, which is cut off below. The short line length makes Python split
    // the long text into several encoded words. With the line feeds removed, blanks remain between
    // the words, and the decoder has to drop them.
    const std::string words[] = {made.substr(0, made.find('\n')), made.substr(made.find('\n') + 1)};
    std::string first;
    // Builds the same text as the script, three times over and with its trailing blank.
    for (int i = 0; i < 3; ++i) first += "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln und noch viel mehr Text ";
    EXPECT_EQ(mailcomp::DecodeEncodedWords(words[0]), first) << words[0];
    EXPECT_EQ(mailcomp::DecodeEncodedWords(words[1].substr(0, words[1].find('\n'))), "Caf\xC3\xA9 cr\xC3\xA8me")
        << words[1];

    // Only the name in From is encoded; the address behind it has to pass through as it is.
    const mailcomp::ReaderEntry e =
        mailcomp::ParseMessage("From: =?utf-8?Q?J=C3=B6rg?= <j@example.org>\r\nSubject: =?utf-8?B?w5xiZXI=?=\r\n"
                               "\r\nbody\r\n");
    EXPECT_EQ(e.from, "J\xC3\xB6rg <j@example.org>");
    EXPECT_EQ(e.subject, "\xC3\x9C" "ber");
}

// Credentials cross the network only over TLS; a server of this machine
// may take them in the clear.
TEST(MailSettings, ALoginToAHostOffTheLoopbackRequiresTls) {
    struct Case {
        const char* server;
        int port;
        bool login;
        const char* url;
        mailcomp::TlsDemand demand;
    } cases[] = {
        {"mail.example.org", 0, true, "smtp://mail.example.org:587", mailcomp::TlsDemand::Required},
        {"mail.example.org", 0, false, "smtp://mail.example.org:587", mailcomp::TlsDemand::Offered},
        {"smtps://mail.example.org", 0, true, "smtps://mail.example.org:465", mailcomp::TlsDemand::Implicit},
        {"smtp://mail.example.org:2525", 0, true, "smtp://mail.example.org:2525", mailcomp::TlsDemand::Required},
        {"127.0.0.1", 2525, true, "smtp://127.0.0.1:2525", mailcomp::TlsDemand::Offered},
        {"localhost", 25, true, "smtp://localhost:25", mailcomp::TlsDemand::Offered},
        {"127.0.0.1.example.org", 25, true, "smtp://127.0.0.1.example.org:25", mailcomp::TlsDemand::Required},
        {"128.0.0.1", 25, true, "smtp://128.0.0.1:25", mailcomp::TlsDemand::Required},
    };
    for (const Case& c : cases) {
        mailcomp::MailSettings s;
        s.server = c.server;
        s.port = c.port;
        std::string host;
        // The host comes from the same parse as the URL, so the TLS decision is made for the host
        // that is really contacted.
        const std::string url = mailcomp::ServerUrl(s, &host);
        EXPECT_EQ(url, c.url) << c.server;
        EXPECT_EQ(mailcomp::TlsDemandFor(url, host, c.login), c.demand) << c.server;
    }
}

TEST_F(MailComponent, TheSendDialogCompletesTheMessageWithTheTypedAddresses) {
    // The defaults name no recipient, so the To field starts empty and the dialog cannot be
    // completed as it stands.
    files::MailMessage defaults;
    char* body[1] = {const_cast<char*>("<<Customer>> ordered.")};
    defaults.strings = {1, 1, 0, body};
    defaults.firstText = const_cast<char*>("Orders");
    // Enter with no address keeps the dialog open and says why.
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
    // The Enter brings up the message box, which the answer above closes. The send dialog is then
    // still open, so it takes the cancel to end it.
    platform::AnswerDialog(mailcomp::kSendDialogKey, {DialogStep::Key(VK_RETURN), DialogStep::Press(IDCANCEL)});
    files::MailMessage* result = nullptr;
    EXPECT_EQ(dialog_(handle_, nullptr, &defaults, &result), mailcomp::kStatusCancelled);
    // A cancelled dialog leaves the result null, so there is nothing to free.
    EXPECT_EQ(result, nullptr);
    // The order shows that the message box opened on top of the send dialog.
    EXPECT_EQ(platform::DialogsShown(), (std::vector<std::string>{mailcomp::kSendDialogKey, MESSAGE_BOX_ANSWER_KEY}));

    // The semicolon separates the recipients, while the comma stands inside quotes and belongs to
    // the name. The count below would be 3 if the comma split as well.
    platform::AnswerDialog(mailcomp::kSendDialogKey,
                           {DialogStep::SetText(mailcomp::kSendTo, "bob@example.org; \"Young, Cy\" <cy@example.org>"),
                            DialogStep::SetText(mailcomp::kSendSubject, "Orders of May"), DialogStep::Key(VK_RETURN)});
    ASSERT_EQ(dialog_(handle_, nullptr, &defaults, &result), 0);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->recipients.count, 2);
    EXPECT_STREQ(result->recipients.entries[0].address, "bob@example.org");
    EXPECT_STREQ(result->recipients.entries[1].address, "cy@example.org");
    // The quotes are gone from the name, as they only protect it in the field.
    EXPECT_STREQ(result->recipients.entries[1].displayName, "Young, Cy");
    EXPECT_STREQ(result->firstText, "Orders of May");
    // Comparing the pointers, and not the texts, proves that the unchanged body was taken over
    // without being split and copied.
    EXPECT_EQ(result->strings.strings, body) << "an untouched text stays the program's, field references and all";
    // The result and the texts it points to end with this call, so it comes after the last check
    // on them.
    EXPECT_EQ(dialogFree_(handle_), 0);
}

}  // namespace

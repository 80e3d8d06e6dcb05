// Sending a document by mail on a private Xvfb server with real X input:
// File > Send, the mail options (a copy of the document attached, the view
// put into the message), the mail
// component's send dialog with an address, a subject and a text typed, and
// Enter. An SMTP sink of python3-aiosmtpd on 127.0.0.1 takes the message;
// Python's email module finds its recipient, subject and text, unrtf reads
// the view's rich text, and python3-olefile opens the attached copy. A
// document routed to two recipients, sent by its first, reaches the second
// with a copy whose routing names that second recipient as current.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"
#include "testing/smtp_sink.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kOrdersWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(3):
    t.append((i + 1, 'Customer %d' % (i + 1)))
t.close()
)";
// Recipient, subject, the text part's lines, then the attachment's name
// and whether olefile takes it for a compound file with streams.
constexpr char kReader[] = R"(
import email, email.policy, io, olefile, subprocess, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print(m['X-RcptTo'], '|', m['To'], '|', m['Subject'])
for p in m.walk():
    if p.is_multipart():
        continue
    data = p.get_payload(decode=True)
    if p.get_content_type() == 'text/rtf':
        open(sys.argv[2], 'wb').write(data)
        shown = subprocess.run(['unrtf', '--text', sys.argv[2]], capture_output=True, text=True).stdout
        print('view', p.get_filename(), 'Customer 1' in shown)
    elif p.get_filename():
        ole = olefile.OleFileIO(io.BytesIO(data)) if olefile.isOleFile(io.BytesIO(data)) else None
        print('attached', p.get_filename(), 'ole' if ole and ole.listdir() else 'not ole')
    else:
        print(p.get_content_type(), '|'.join(data.decode().split()))
)";

class MailOnXvfb : public ProgramOnXvfb {
protected:
    MailOnXvfb() : ProgramOnXvfb("mail", 189, "dbf, olefile, aiosmtpd") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        ASSERT_EQ(RunPython("orders.py", kOrdersWriter, (home / "data" / "orders.dbf").string()), 0);
    }

    void Type(const std::string& text) { ASSERT_EQ(x.Tool({"type", "--delay", "5", text}), 0); }
    void Shot(const std::string& name) {
        if (const char* folder = std::getenv("MAIL_SHOTS"))
            Run("DISPLAY=" + server.Display() + " timeout 10 import -window root " + folder + "/" + name + ".png");
    }
    std::string Titles() {
        std::string all;
        for (const std::string& t : x.MappedTitles()) all += "[" + t + "]";
        return all;
    }
};

TEST_F(MailOnXvfb, SendMailTakesTheTypedAddressAndAttachesTheDocument) {
    const fs::path sinkDir = home / "sink";
    mail_testing::SmtpSink sink(test_paths::Path("SMTP_SINK"), sinkDir);
    ASSERT_NE(sink.Port(), 0) << "the SMTP sink did not start";
    std::ofstream(home / "QRTMC11.INI") << "[Mail]\nServer=127.0.0.1\nPort=" << sink.Port()
                                        << "\nSender=ann@example.org\nMaildir=" << (home / "inbox").string() << "\n";

    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-S", (home / "data" / "orders.dbf").string()},
                              Environment()));
    ASSERT_TRUE(program.WaitLine("document open")) << "the table did not open";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    program.Drain();
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_TRUE(program.WaitLine("file menu")) << "the File menu did not open";
    ASSERT_EQ(x.Key("e"), 0);  // Send...

    ASSERT_TRUE(x.AwaitFocus("Mail Options")) << "no mail options: " << Titles();
    ASSERT_EQ(x.Key("alt+a"), 0);  // attach a copy of the document
    ASSERT_EQ(x.Key("alt+v"), 0);  // put the view into the message
    Shot("mail-options");
    ASSERT_EQ(x.Key("Return"), 0);

    ASSERT_TRUE(x.AwaitFocus("Send Mail")) << "no send dialog: " << Titles();
    Type("bob@example.org");
    ASSERT_EQ(x.Key("Tab"), 0);
    Type("Orders of May");
    ASSERT_EQ(x.Key("Tab"), 0);
    Type("Three customers ordered.");
    ASSERT_EQ(x.Key("shift+Tab"), 0);
    Shot("send-mail");
    ASSERT_EQ(x.Key("Return"), 0);

    ASSERT_TRUE(Await([&] { return !mail_testing::Received(sinkDir).empty(); }, std::chrono::seconds(60)))
        << "the sink took no message; windows: " << Titles();
    const std::vector<fs::path> got = mail_testing::Received(sinkDir);
    ASSERT_EQ(got.size(), 1u);
    std::ofstream(home / "reader.py") << kReader;
    const std::string read = Run("/usr/bin/python3 " + (home / "reader.py").string() + " " + got[0].string() + " " +
                                  (home / "view.rtf").string());
    EXPECT_EQ(read,
              "bob@example.org | bob@example.org | Orders of May\n"
              "text/plain Three|customers|ordered.|ID|1|CUSTOMER|Customer|1\n"
              "view view.rtf True\n"
              "attached orders.VLM ole\n")
        << read;
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "a message stood after the send: " << Titles();
    ASSERT_EQ(x.Key("alt+F4"), 0);
    EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "the program did not end well";
}

// The attachment of a message the sink took, written to `target`.
constexpr char kAttachmentSaver[] = R"(
import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print(m['X-RcptTo'])
for p in m.walk():
    if p.get_filename():
        open(sys.argv[2], 'wb').write(p.get_payload(decode=True))
        print(p.get_filename())
)";

TEST_F(MailOnXvfb, ARoutedCopyNamesItsNextRecipient) {
    const fs::path sinkDir = home / "sink";
    mail_testing::SmtpSink sink(test_paths::Path("SMTP_SINK"), sinkDir);
    ASSERT_NE(sink.Port(), 0) << "the SMTP sink did not start";
    std::ofstream(home / "QRTMC11.INI") << "[Mail]\nServer=127.0.0.1\nPort=" << sink.Port()
                                        << "\nSender=ann@example.org\nMaildir=" << (home / "inbox").string() << "\n";
    // A document at the first of its two recipients, ann and bob, going
    // back to its sender after them.
    const fs::path table = home / "data" / "orders.dbf";
    ASSERT_EQ(std::system((test_paths::Path("WRITE_DOCUMENT") + " " + table.string() + " return >/dev/null").c_str()),
              0);
    const fs::path document = home / "data" / "orders.VLM";
    ASSERT_TRUE(fs::exists(document));

    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, Environment()));
    ASSERT_TRUE(program.WaitLine("document open")) << "the document did not open";
    ASSERT_TRUE(x.AwaitFocus(kTitle));
    program.Drain();
    const std::vector<std::string> before = x.MappedTitles();
    ASSERT_EQ(x.Key("alt+f"), 0);
    ASSERT_TRUE(program.WaitLine("file menu")) << "the File menu did not open";
    ASSERT_EQ(x.Key("e"), 0);  // Send...: route to bob?
    ASSERT_TRUE(Await([&] { return x.MappedTitles().size() > before.size(); })) << "no routing question";
    Shot("route-to");
    ASSERT_EQ(x.Key("Return"), 0);  // Yes

    ASSERT_TRUE(Await([&] { return !mail_testing::Received(sinkDir).empty(); }, std::chrono::seconds(60)))
        << "the sink took no message; windows: " << Titles();
    const std::vector<fs::path> got = mail_testing::Received(sinkDir);
    ASSERT_EQ(got.size(), 1u);
    const fs::path copy = home / "routed.VLM";
    std::ofstream(home / "attachment.py") << kAttachmentSaver;
    EXPECT_EQ(Run("/usr/bin/python3 " + (home / "attachment.py").string() + " " + got[0].string() + " " +
                  copy.string()),
              "bob@example.org\norders.VLM\n");
    const std::string routing =
        Run(std::string("/usr/bin/python3 ") + test_paths::Path("DOCINFO_CHECKER") + " check " + copy.string());
    EXPECT_NE(routing.find("route=1 return=1 current=1\n"), std::string::npos) << routing;
    EXPECT_NE(routing.find("recipients=ann@example.org,bob@example.org\n"), std::string::npos) << routing;
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "a message stood after the send: " << Titles();
    ASSERT_EQ(x.Key("alt+F4"), 0);
    // The sender's document keeps its own place in the routing; the
    // program may ask to keep its changes.
    if (!program.Exit(std::chrono::seconds(5))) {
        ASSERT_EQ(x.Key("n"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "the program did not end well";
    }
}

}  // namespace

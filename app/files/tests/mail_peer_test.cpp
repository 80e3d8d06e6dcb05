// Peer: the mail component's inbox is the Maildir python3-aiosmtpd's sink
// writes on 127.0.0.1. Two messages sent there by Python's smtplib are
// found on the tenth tick of the frame's poll timer, announced once, and
// the read command (or a click on the status bar's mail pane) shows them
// and marks them seen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "core_fixture.h"
#include "files_services.h"
#include "mail_library.h"
#include "platform/testing/test_paths.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "mail_dialogs.h"
#include "status_source.h"
#include "testing/smtp_sink.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogStep;

struct RecordingScript : app::ScriptHostServices {
    std::vector<int> events;
    void ScrRaiseApplicationEvent(int event) override { events.push_back(event); }
};

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(folder, ignored)) names.push_back(e.path().filename().string());
    return names;
}

class MailPeer : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(t, {DialogStep::Key(VK_RETURN)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
        inbox_ = fs::path(root_) / "inbox";
        fs::create_directories(fs::path(root_) / "config");
        setenv("VELLOMAR_CONFIG_DIR", (fs::path(root_) / "config").c_str(), 1);
        files::MailLibraryReset();
        files::MailInstallComponentLoader([](int index) -> HMODULE {
            return index == 5 ? LoadLibraryA("qrtmc11.dll") : nullptr;
        });
        app::Neighbours n{};
        n.script = &script_;
        app::InstallNeighbours(n);
        frame_ = CreateWindowExA(0, "STATIC", "frame", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        app::App().mainWindow = frame_;
    }
    void TearDown() override {
        files::MailShutdown();
        files::MailLibraryReset();
        files::MailInstallLibrarySource({});
        platform::ClearDialogAnswers();
        DestroyWindow(frame_);
        app::App().mainWindow = nullptr;
        unsetenv("VELLOMAR_CONFIG_DIR");
        CoreTest::TearDown();
    }

    // Python's smtplib hands the sink a message with an encoded subject.
    void Deliver(int port, const std::string& subject) {
        const std::string script =
            "import smtplib, sys\n"
            "from email.message import EmailMessage\n"
            "m = EmailMessage()\n"
            "m['From'] = 'bob@example.org'\n"
            "m['To'] = 'ann@example.org'\n"
            "m['Subject'] = sys.argv[2]\n"
            "m.set_content('Orders attached.')\n"
            "with smtplib.SMTP('127.0.0.1', int(sys.argv[1])) as s:\n"
            "    s.send_message(m)\n";
        std::ofstream(fs::path(root_) / "deliver.py") << script;
        ASSERT_EQ(std::system(("/usr/bin/python3 " + (fs::path(root_) / "deliver.py").string() + " " +
                               std::to_string(port) + " '" + subject + "'")
                                  .c_str()),
                  0);
    }

    // The reader answered with Cancel; the subjects it listed are kept.
    void AnswerReader(std::vector<std::string>& listed) {
        platform::AnswerDialog(mailcomp::kReaderDialogKey,
                               {DialogStep::Run([&listed](HWND d) {
                                    HWND list = GetDlgItem(d, mailcomp::kReaderList);
                                    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
                                    for (int i = 0; i < count; ++i) {
                                        char text[256] = {};
                                        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                                     reinterpret_cast<LPARAM>(text));
                                        listed.push_back(text);
                                    }
                                }),
                                DialogStep::Press(IDCANCEL)});
    }

    fs::path inbox_;
    RecordingScript script_;
    HWND frame_ = nullptr;
};

TEST_F(MailPeer, TheTenthTickFindsTheSinksMailAndReadingMarksItSeen) {
    mail_testing::SmtpSink sink(test_paths::Path("SMTP_SINK"), inbox_);
    ASSERT_NE(sink.Port(), 0) << "the SMTP sink did not start";
    std::ofstream(fs::path(root_) / "config" / "QRTMC11.INI") << "[Mail]\nMaildir=" << inbox_.string() << "\n";
    Deliver(sink.Port(), "Orders of May");
    Deliver(sink.Port(), "Gr\xC3\xBC\xC3\x9F" "e");
    ASSERT_EQ(Names(inbox_ / "new").size(), 2u);

    // Timer 44's ticks: nothing happens before the tenth.
    for (int tick = 1; tick <= 9; ++tick) EXPECT_EQ(files::MailCheckInbox(files::kMailCmdPoll), 0) << tick;
    EXPECT_TRUE(script_.events.empty());
    EXPECT_EQ(files::MailCheckInbox(files::kMailCmdPoll), 1);
    EXPECT_EQ(script_.events, std::vector<int>{files::kEventNewMail});
    for (int tick = 11; tick <= 20; ++tick) files::MailCheckInbox(files::kMailCmdPoll);
    EXPECT_EQ(script_.events, std::vector<int>{files::kEventNewMail}) << "the same two finds are announced once";

    // Command 1032: the component's reader lists both, decoded, and the
    // mail is seen afterwards.
    std::vector<std::string> listed;
    AnswerReader(listed);
    EXPECT_EQ(files::MailCheckInbox(files::kMailCmdRead), 0);
    ASSERT_EQ(listed.size(), 2u);
    std::string all;
    for (const std::string& line : listed) all += line + "|";
    EXPECT_NE(all.find("Orders of May"), std::string::npos) << all;
    EXPECT_NE(all.find("Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos) << all;
    EXPECT_EQ(script_.events, (std::vector<int>{files::kEventNewMail, files::kEventMailRead}));
    EXPECT_TRUE(Names(inbox_ / "new").empty());
    const std::vector<std::string> seen = Names(inbox_ / "cur");
    ASSERT_EQ(seen.size(), 2u);
    for (const std::string& name : seen) EXPECT_NE(name.find(":2,S"), std::string::npos) << name;

    // Seen mail is no new mail: the next tenth tick finds nothing.
    for (int tick = 1; tick <= 10; ++tick) files::MailCheckInbox(files::kMailCmdPoll);
    EXPECT_EQ(files::MailCheckInbox(files::kMailCmdPoll), 0);
    EXPECT_EQ(script_.events.size(), 2u);
}

// The status bar's mail pane asks through the files interface: its poll
// answers whether new mail waits, and only then does its click read it.
TEST_F(MailPeer, TheMailPaneClickReadsNewMailOnlyWhenItWaits) {
    mail_testing::SmtpSink sink(test_paths::Path("SMTP_SINK"), inbox_);
    ASSERT_NE(sink.Port(), 0) << "the SMTP sink did not start";
    std::ofstream(fs::path(root_) / "config" / "QRTMC11.INI") << "[Mail]\nMaildir=" << inbox_.string() << "\n";
    files::FilesSubsystem files;
    app::Neighbours n{};
    n.script = &script_;
    n.files = &files;
    app::InstallNeighbours(n);
    status::StatusViewSource pane;
    std::vector<std::string> listed;
    AnswerReader(listed);
    // The pane's click: a poll, and a read when the poll says mail waits.
    const auto click = [&pane] {
        if (pane.MailPoll(1033)) pane.MailPoll(1032);
    };

    // An empty inbox: the tenth poll finds nothing and no click reads.
    for (int tick = 1; tick <= 10; ++tick) click();
    EXPECT_FALSE(pane.MailWaiting());
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(script_.events.empty());

    Deliver(sink.Port(), "Orders of June");
    ASSERT_EQ(Names(inbox_ / "new").size(), 1u);
    for (int tick = 1; tick <= 9; ++tick) EXPECT_EQ(pane.MailPoll(1033), 0) << tick;
    EXPECT_EQ(pane.MailPoll(1033), 1) << "the tenth poll finds the mail";
    EXPECT_TRUE(pane.MailWaiting());
    EXPECT_TRUE(listed.empty());

    click();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0].find("Orders of June"), std::string::npos) << listed[0];
    EXPECT_EQ(script_.events, (std::vector<int>{files::kEventNewMail, files::kEventMailRead}));
    EXPECT_FALSE(pane.MailWaiting());
    EXPECT_TRUE(Names(inbox_ / "new").empty());
    ASSERT_EQ(Names(inbox_ / "cur").size(), 1u);

    // Read mail waits no more: a further click reads nothing.
    click();
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(script_.events.size(), 2u);
}

}  // namespace

// The mail component loaded as the program loads it: a message with an
// attachment written to the outbox and read back by Python's email module,
// header injection refused, the Maildir inbox checked and read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/files/mail/mail_message.h"
#include "platform/mail_component.h"
#include "platform/testing/command_output.h"
#include "platform/win_module.h"

namespace {

namespace fs = std::filesystem;

class MailComponent : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mailcomp-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_MAILDIR", (root_ / "Maildir").c_str(), 1);
        setenv("VELLOMAR_MAIL_OUTBOX", (root_ / "out").c_str(), 1);
        setenv("VELLOMAR_MAIL_USER", "ann@example.org", 1);
        module_ = LoadLibraryA("qrtmc11.dll");
        ASSERT_NE(module_, nullptr);
        sendEx_ = reinterpret_cast<mailcomp::SendExFn>(GetProcAddress(module_, "mailSendEx"));
        check_ = reinterpret_cast<mailcomp::CheckFn>(GetProcAddress(module_, "mailCheck"));
        read_ = reinterpret_cast<mailcomp::ReadFn>(GetProcAddress(module_, "mailRead"));
        error_ = reinterpret_cast<mailcomp::ErrorTextFn>(GetProcAddress(module_, "mailErrorText"));
        ASSERT_TRUE(sendEx_ && check_ && read_ && error_);
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
        fs::remove_all(root_);
    }

    std::vector<fs::path> Sent() const {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator it(root_ / "out" / "new", error), end; !error && it != end; it.increment(error))
            files.push_back(it->path());
        return files;
    }

    fs::path root_;
    HMODULE module_ = nullptr;
    mailcomp::SendExFn sendEx_ = nullptr;
    mailcomp::CheckFn check_ = nullptr;
    mailcomp::ReadFn read_ = nullptr;
    mailcomp::ErrorTextFn error_ = nullptr;
};

// A message of fixed texts (the component only reads it).
struct Message {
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

TEST_F(MailComponent, AMessageWithAnAttachmentReadsBackThroughPythonsEmail) {
    const fs::path copy = root_ / "ORDERS.VLM";
    std::string bytes("\xD0\xCF\x11\xE0 document\0\x01\xFF", 16);
    std::ofstream(copy, std::ios::binary) << bytes;
    Message message("Quarterly figures", copy.c_str());
    mailcomp::SendExResult* result = nullptr;
    ASSERT_EQ(sendEx_(nullptr, &message.m, &result), 0);
    const std::vector<fs::path> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const fs::path script = root_ / "check.py";
    std::ofstream(script) << "import email,sys\n"
                             "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                             "print(m['From']); print(m['To']); print(m['Subject'])\n"
                             "parts=[p for p in m.walk() if not p.is_multipart()]\n"
                             "print('|'.join(parts[0].get_payload(decode=True).decode().strip().splitlines()))\n"
                             "print(parts[1].get_filename()); sys.stdout.write(parts[1].get_payload(decode=True).hex())\n";
    const std::string out =
        test_pictures::CommandOutput("/usr/bin/python3 " + script.string() + " " + sent[0].string());
    EXPECT_EQ(out, "ann@example.org\nbob@example.org, \"Cy Young\" <cy@example.org>\nQuarterly figures\n"
                   "Figures attached.|Ann\nORDERS.VLM\nd0cf11e020646f63756d656e7400" "01ff");
}

TEST_F(MailComponent, LineBreaksInHeadersAreRefused) {
    mailcomp::SendExResult* result = nullptr;
    Message subject("Hi\r\nBcc: eve@example.org", nullptr);
    EXPECT_EQ(sendEx_(nullptr, &subject.m, &result), mailcomp::kStatusBadInput);
    Message address("Hi", nullptr);
    address.to[0].address = const_cast<char*>("bob@example.org\nBcc: eve@example.org");
    EXPECT_EQ(sendEx_(nullptr, &address.m, &result), mailcomp::kStatusBadInput);
    char text[80] = {};
    error_(text, 79, nullptr);
    EXPECT_NE(std::string(text).find("line break"), std::string::npos) << text;
    // A missing attachment is a failure too, and nothing is left behind.
    const std::string gone = (root_ / "gone.VLM").string();
    Message missing("Hi", gone.c_str());
    EXPECT_EQ(sendEx_(nullptr, &missing.m, &result), mailcomp::kStatusFailed);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(MailComponent, TheInboxIsAMaildirWhoseNewMailReadingMarksSeen) {
    EXPECT_EQ(check_(nullptr), 0) << "no Maildir yet";
    fs::create_directories(root_ / "Maildir" / "new");
    std::ofstream(root_ / "Maildir" / "new" / "1.host") << "Subject: hello\r\n\r\nhi\r\n";
    EXPECT_EQ(check_(nullptr), 1);
    EXPECT_EQ(read_(nullptr), 0);
    EXPECT_EQ(check_(nullptr), 0);
    EXPECT_TRUE(fs::exists(root_ / "Maildir" / "cur" / "1.host:2,S"));
}

}  // namespace

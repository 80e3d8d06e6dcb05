// The length messages reach the user through the application core's
// ReportError: message -9994 or -9993 with the byte count.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "doc_file.h"
#include "platform/vlmrans1.h"
#include "VLMRES_ids.h"

using namespace app;
using platform::DialogStep;

namespace {

// Each test starts with an empty document in a memory root and with the message boxes already
// scripted, so a length message can be raised and dismissed without a user.
class Report : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(t, {DialogStep::Key(VK_RETURN)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
        // With no record reporter installed, the length messages end up in `shown`, which is the
        // route this test is about.
        DocSetRecordReporter(nullptr);
        DocResetContext();
        ILockBytes* bytes = nullptr;
        ASSERT_EQ(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
        ASSERT_EQ(AnsStgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                  &DocContext().root),
                  S_OK);
        // The storage holds its own reference to the byte array, so the root stays usable after
        // this release.
        bytes->Release();
    }
    void TearDown() override {
        DocResetContext();
        CoreTest::TearDown();
    }
};

// The first record declares 10 bytes and gets 4, so the completeness check reports the missing 6.
// The second declares 1 byte, so a two-byte write is refused and reported with the number 1.
TEST_F(Report, LengthMessagesGoThroughReportError) {
    ASSERT_EQ(DocCreateRootRecordStream("DOCUMENT"), 0);
    ASSERT_EQ(DocBeginRecord(10, docfile::kRecDocInfo), 0);
    ASSERT_EQ(DocWriteU32(1), 0);
    EXPECT_EQ(DocCheckRecordComplete(), kDocLengthError);
    ASSERT_EQ(DocBeginRecord(1, docfile::kRecDocInfo), 0);
    EXPECT_EQ(DocWriteU16(1), kDocLengthError);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, kMsgRecordShort);
    EXPECT_EQ(shown[0].style & 0xF0u, 0x10u);
    EXPECT_EQ(shown[0].args, std::vector<std::string>{"number:6"});
    EXPECT_EQ(shown[1].id, kMsgRecordOverrun);
    EXPECT_EQ(shown[1].args, std::vector<std::string>{"number:1"});
}

}  // namespace

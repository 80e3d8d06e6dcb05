// A damaged table opened through the real query engine and its dBASE
// plug-in, reported by ReportError: the engine's status picks the message,
// which names the table file, and the box shows it.
#include <cstring>
#include <string>

#include "core_fixture.h"
#include "dbf_fixture.h"
#include "dbf_sandbox.h"
#include "error_report.h"
#include "VLMRES_ids.h"

using namespace app;
using platform::DialogStep;

namespace {

class EngineReportTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_EQ(box_.Start(&host_), 0);
        Engine() = EngineLink{nullptr, 0, box_.Get<decltype(&XGetPKProperty)>("XGetPKProperty")};
    }
    void TearDown() override {
        Engine() = EngineLink{};
        CoreTest::TearDown();
    }
    DbfEngineSandbox box_;
    HostCallbackTable host_{};
};

TEST_F(EngineReportTest, TruncatedTableIsReportedWithItsName) {
    DbfImage image;
    image.fields = {{"NAME", 'C', 20}, {"AMOUNT", 'N', 8, 2}, {"WHEN", 'D', 8}};
    image.records = {Record(image, {"Alice", "   12.50", "20240229"})};
    std::vector<uint8_t> bytes = image.Bytes();
    bytes.resize(50);  // cut inside the field descriptors
    TempFolder folder;
    folder.Write("SALES.DBF", bytes);
    const std::string path = folder.File("SALES.DBF");

    const int type = box_.TypeIndex(7);
    ASSERT_GE(type, 0);
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    const int status = box_.Get<decltype(&XOpenTable)>("XOpenTable")(type, 0, path.c_str(), &h, &block);
    ASSERT_LT(status, 0);

    std::string text, caption;
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {DialogStep::Run([&](HWND d) {
                                                    char t[512] = {};
                                                    GetDlgItemTextA(d, IDC_MSGBOX_TEXT, t, sizeof t);
                                                    text = t;
                                                    GetWindowTextA(d, t, sizeof t);
                                                    caption = t;
                                                }),
                                                DialogStep::Press(IDOK)});
    ErrorReportRecord r;
    r.status = status;
    r.msgArg1 = path.c_str();
    r.typeIndex = static_cast<uint32_t>(type);
    EXPECT_EQ(ReportError(&r), IDOK);
    EXPECT_EQ(r.messageId, status);  // the engine's status is a message of its own
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find("damaged"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(status)), std::string::npos) << text;
    EXPECT_EQ(caption, "Quarn Vellomar");
    // The dBASE plug-in has no text of its own for property 27: one box only.
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{"#32611"});
}

}  // namespace

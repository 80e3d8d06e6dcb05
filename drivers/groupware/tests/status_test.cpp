// Client statuses turned into results, with the message box the user sees
// answered by the scripted answers.
#include <cstring>
#include <fstream>

#include "driver_fixture.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace {

using namespace lqvorlo;

// A client whose status texts the test chooses.
uint16_t FakeStatusText(vorlo::Status status, char* buffer, uint16_t size) {
    // The mask drops the top two bits, so 300 and 300 | 0x8000 give the same text. Any other
    // status gives an empty text, which sends the mapping to its fallback wording. The accented
    // letter is two UTF-8 bytes, so the text comes out right only if it has been converted.
    const char* text = (status & 0x3FFF) == 300 ? "Caf\xC3\xA9 is closed" : "";
    std::snprintf(buffer, size, "%s", text);
    return static_cast<uint16_t>(std::strlen(buffer));
}

// Returns the number of bytes written, without a NUL, or 0xFFFF when the converted text is longer
// than the room.
uint16_t FakeConvert(uint16_t, const char* source, uint16_t length, char* destination, uint16_t room) {
    // Only the one accented letter of the test text needs converting.
    std::string out;
    for (uint16_t i = 0; i < length; ++i) {
        // The second half of the test keeps a lead byte at the very end from reading past the
        // source; such a byte is copied as it stands.
        if (static_cast<unsigned char>(source[i]) == 0xC3 && i + 1 < length) {
            // 0xA9 + 0x40 = 0xE9, the single-byte form of the letter; the increment consumes the
            // second source byte.
            out += static_cast<char>(static_cast<unsigned char>(source[++i]) + 0x40);
        } else {
            out += source[i];
        }
    }
    if (out.size() > room) return 0xFFFF;
    std::memcpy(destination, out.data(), out.size());
    return static_cast<uint16_t>(out.size());
}

// Puts a procedure table of its own behind the driver's globals, with just the status text and
// conversion entries filled, so the tests decide what the client says.
class StatusTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        table_ = vorlo::ProcedureTable{};
        table_.entries[vorlo::kSlotStatusText] = reinterpret_cast<vorlo::Procedure>(&FakeStatusText);
        table_.entries[vorlo::kSlotConvertText] = reinterpret_cast<vorlo::Procedure>(&FakeConvert);
        Globals().procedures = &table_;
    }
    void TearDown() override {
        // The table is a member of the fixture, so the global pointer must be dropped before the
        // fixture is destroyed.
        Globals().procedures = nullptr;
        platform::ClearDialogAnswers();
    }

    // Runs the mapping with one box answered; records the box's text and caption.
    int MapShowingBox(uint16_t status, int readFlag) {
        // Emptied first, so that a text left by the previous case cannot pass for this one's.
        shownText_.clear();
        shownCaption_.clear();
        // The answer has to be queued before the mapping runs, because the box opens inside that
        // call. The first step reads the box while it is still up, with 0xFFFF as the id of its
        // text control; the second closes it with OK.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY,
                               {platform::DialogStep::Run([this](HWND d) {
                                    char text[512] = {};
                                    GetDlgItemTextA(d, 0xFFFF, text, sizeof text);
                                    shownText_ = text;
                                    GetWindowTextA(d, text, sizeof text);
                                    shownCaption_ = text;
                                }),
                                platform::DialogStep::Press(IDOK)});
        return MapClientStatus(status, readFlag);
    }

    vorlo::ProcedureTable table_{};
    std::string shownText_, shownCaption_;
};

TEST_F(StatusTest, QuietStatusesMapToEngineCodes) {
    // Small negative statuses come back as signed numbers: -3001 arrives as 62535 and leaves as
    // -3001. The sign bit alone does not decide this: 551 | 0xC000 is 0xC227, also negative as a
    // signed word, yet it gives -1013 just as the plain 549 does. 582 is quiet only with the read
    // flag set.
    struct Case {
        uint16_t status;
        int readFlag;
        int result;
    } cases[] = {
        {0, 0, 0},
        {static_cast<uint16_t>(-3001), 0, -3001},
        {static_cast<uint16_t>(-2000), 0, -2000},
        {static_cast<uint16_t>(-1054), 0, -1054},
        {static_cast<uint16_t>(-1000), 0, -1000},
        {static_cast<uint16_t>(-999), 0, -999},
        {1, 0, 1},
        {259, 0, -1001},
        {259 | 0x4000, 0, -1001},
        {259 | 0x8000, 1, -1001},
        {549, 0, -1013},
        {551 | 0xC000, 0, -1013},
        {582, 1, -1013},
        {1281, 0, -1},
        {2064, 0, -1},
    };
    platform::ClearDialogAnswers();
    for (const Case& c : cases) EXPECT_EQ(MapClientStatus(c.status, c.readFlag), c.result) << c.status;
    // Results alone would not show that a quiet status had opened a box as well.
    EXPECT_TRUE(platform::DialogsShown().empty());
}

TEST_F(StatusTest, OtherStatusesShowTheirTextOnceAndFail) {
    struct Case {
        uint16_t status;
        int readFlag;
        const char* text;
    } cases[] = {
        {582, 0, nullptr},  // a write's 582 is the client's; its text is empty here
        {300, 0, "Caf\xE9 is closed"},
        {300 | 0x8000, 0, "Caf\xE9 is closed"},
        {1234, 0, "Unknown Vorlo Status for Error Code 1234"},
        {0xFFFF, 0, "The Vorlo client reported an error without a description."},
        {42, 0, "The Vorlo client could not find a needed resource."},
    };
    for (const Case& c : cases) {
        // The count of one box below is per case, so the record of the case before must be gone.
        platform::ClearDialogAnswers();
        EXPECT_EQ(MapShowingBox(c.status, c.readFlag), -1) << c.status;
        EXPECT_EQ(platform::DialogsShown().size(), 1u) << c.status;
        // A null text marks the case whose wording is built from the number, because the client
        // has no text for 582.
        const std::string want = c.text ? c.text : "Unknown Vorlo Status for Error Code 582";
        EXPECT_EQ(shownText_, want) << c.status;
        EXPECT_EQ(shownCaption_, "Vorlo");
    }
}

}  // namespace

namespace {

using namespace lqvorlo;

// A damaged database opened through the real client stand-in: its status is
// shown once, with the client's own text, and the file stays as it was.
TEST_F(DriverTest, DamagedDatabaseIsReportedOnceAndLeftAlone) {
    // This call starts the driver with its client, so it must succeed before a client entry is
    // looked up.
    uint32_t number = 1;
    ASSERT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), 0);
    auto open = ClientEntry<vorlo::DbOpenFn>(vorlo::kSlotDbOpen);
    ASSERT_NE(open, nullptr);
    const std::string path = folder_ + "/damaged.vkb";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The bytes follow a fixed pattern (0, 131, 6, ...), so each run opens the same damaged
        // file.
        for (int i = 0; i < 3000; ++i) std::fputc((i * 131) & 0xFF, f);
        std::fclose(f);
    }
    const auto before = std::filesystem::file_size(path);
    vorlo::Handle db = 0;
    const vorlo::Status s = open(path.c_str(), &db);
    EXPECT_EQ(s, vorlo::kStatusNotVorlo);
    std::string shown;
    platform::ClearDialogAnswers();
    // The lambda writes to a local by reference, which holds because the box is answered inside
    // the mapping call below.
    platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Run([&](HWND d) {
                                                        char text[256] = {};
                                                        GetDlgItemTextA(d, 0xFFFF, text, sizeof text);
                                                        shown = text;
                                                    }),
                                                    platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(MapClientStatus(s, 0), -1);
    EXPECT_EQ(shown, "File is not a Vorlo database");
    EXPECT_EQ(platform::DialogsShown().size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(path), before);
    platform::ClearDialogAnswers();
}

}  // namespace

namespace {

using namespace lqvorlo;

TEST_F(DriverTest, AskYesNoDefaultsToNo) {
    // Return presses the box's default button, so a false result in the first case shows that No
    // is the default.
    struct Case {
        std::vector<platform::DialogStep> steps;
        bool yes;
    } cases[] = {
        {{platform::DialogStep::Key(VK_RETURN)}, false},
        {{platform::DialogStep::Press(IDYES)}, true},
    };
    for (Case& c : cases) {
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, c.steps);
        EXPECT_EQ(AskYesNo(), c.yes);
    }
    platform::ClearDialogAnswers();
}

TEST_F(DriverTest, KnownServersAreFetchedOnceAndFreedAtExit) {
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // driver starts.
    std::ofstream(folder_ + "/NVORLO.INI") << "[Servers]\nHarbour=/srv/h\n";
    EXPECT_EQ(KnownServers(), 0u);  // not started
    uint32_t number = 1;
    ASSERT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), 0);
    const uint32_t list = KnownServers();
    ASSERT_NE(list, 0u);
    // A second call gives the same handle, the one kept in the driver's state, instead of fetching
    // a new list.
    EXPECT_EQ(KnownServers(), list);
    EXPECT_EQ(Globals().state->serverListHandle, list);
    std::filesystem::remove(folder_ + "/NVORLO.INI");
}

}  // namespace

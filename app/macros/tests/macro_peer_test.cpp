// Peer: python3-olefile reads the MACRO and SENDKEY sections of a saved
// document through a checker written from the record tables of the file
// format (not from this code); records that checker writes, packed into a
// compound file by gsf, load into the same macros.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "load_fixture.h"
#include "macro_define.h"
#include "macro_model.h"
#include "macro_storage.h"
#include "platform/testing/python_session.h"
#include "platform/testing/test_paths.h"
#include "vlmrexpr.h"

namespace {

using namespace macros;

// Compares how macros and send-keys definitions are stored with what an independent Python checker
// makes of the same file format. Two tests build macros in memory, save the document and compare
// the text lines the checker prints for the saved file. The remaining test goes the other way: the
// checker writes raw records, gsf packs them, the section loaders read them back, and the result
// is saved and checked again. The fixture skips when the olefile module is missing, and its Python
// session runs the checker for each test.
class MacroPeer : public load_test::LoadTest {
protected:
    // The skip leaves SetUp before the sections are installed, and gtest then does not run the
    // test body.
    void SetUp() override {
        LoadTest::SetUp();
        if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile missing";
        MacInstallSections();
    }
    void TearDown() override {
        LoadTest::TearDown();
        MacUninstallSections();
    }
    // Runs the checker script with the given arguments and splits its output into lines. A
    // non-zero exit is recorded as a failure together with the output, but the caller goes on. The
    // status starts at -1, so a run that never sets it also fails.
    std::vector<std::string> Checker(const std::vector<std::string>& args) {
        std::vector<std::string> argv{test_paths::Path("MACRO_CHECKER")};
        argv.insert(argv.end(), args.begin(), args.end());
        int status = -1;
        const std::string out = python_.Run(argv, &status, true);
        EXPECT_EQ(status, 0) << out;
        return debian_python::OutputLines(out);
    }
    debian_python::PythonSession python_;
};

FormulaPtr CompiledFormula(const char* text) {
    uint8_t code[64];
    // length goes in as the size of the buffer and is then used as the number of code bytes, so it
    // must be set before the parse.
    uint32_t length = sizeof code, errorAt = 0;
    EXPECT_EQ(exprParse(text, &length, code, nullptr, nullptr, &errorAt, nullptr), 0);
    return MacFormulaFromCode(code, length);
}

TEST_F(MacroPeer, OlefileReadsAMacroWithEveryStepTypeAsTheRecordTablesGiveIt) {
    DocumentRecord* doc = BuildDocument();
    auto m = std::make_unique<Macro30>();
    m->name = "All";
    m->functionKey = 2;
    std::string expected = "macro All index 0 flags 0x0 key 2: ";
    uint32_t formulaLength = 0;
    // The loop runs up to kLastStepType, so a step type added at the end is covered at once.
    // Without a branch of its own it is expected as its bare number, or as number and text when
    // StepHasValueText accepts it.
    for (int16_t t = kStepEmpty; t <= kLastStepType; ++t) {
        MacStep s(t);
        std::string shown = std::to_string(t);
        // Set before the branches because Replicate and Message carry this text too: their
        // expected parts contain v4 and v15.
        if (StepHasValueText(t)) s.valueText = "v" + std::to_string(t);
        if (t == kStepReplicate) {
            s.optionText = "second";
            shown += ":v4|second";
        } else if (t == kStepMessage) {
            s.optionText = "Value <<10001>>";
            s.message = std::make_unique<MacMessageData>();
            s.message->button1 = "Yes";
            s.message->macro2 = kMessageStopMacro;
            // Shows button1, button2 and the two macro numbers. The empty second button and the -1
            // are defaults the test does not touch; 32558 is kMessageStopMacro.
            shown += ":buttons Yes//-1/32558:v15|Value <<10001>>";
        } else if (t == kStepPrint) {
            s.print = std::make_unique<MacPrintSettings>();
            s.print->copies = 2;
            s.print->deviceNames = {1, 2, 3};
            s.print->customText = "note";
            shown += ":copies 2 mode 0 names 3 custom note";
        } else if (t == kStepRun || t == kStepSet) {
            s.formula = CompiledFormula("2 * 21");
            // The length is taken from the compiled block, so the expected text follows the
            // expression compiler instead of fixing a number here.
            formulaLength = bytes::Get16(s.formula.get() + kFormulaCodeLengthAt);
            if (t == kStepRun) shown += ":macro " + std::to_string(s.Value1()) + " when " + std::to_string(s.option);
            shown += ":formula " + std::to_string(formulaLength);
        } else if (t == kStepRecords) {
            shown += ":option " + std::to_string(s.option);
        } else if (StepHasValueText(t)) {
            shown += ":v" + std::to_string(t);
        }
        expected += (t == kStepEmpty ? "" : " ; ") + shown;
        m->steps.push_back(std::move(s));
    }
    MacArrayEnsure(doc)->Append(std::move(m));
    // The name is the second member, while the checker prints it first: Keys|2nd|{F2}.
    MacSendKeysEnsure(doc)->push_back({"2nd", "Keys", "{F2}"});
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_EQ(Checker({"check", path_}), (std::vector<std::string>{expected, "sendkeys Keys|2nd|{F2}"}));
}

TEST_F(MacroPeer, RecordsWrittenByTheCheckerAndPackedByGsfLoad) {
    if (access("/usr/bin/gsf", X_OK) != 0) GTEST_SKIP() << "gsf is not installed";
    const std::string tree = (dir_ / "tree").string();
    const std::string packed = (dir_ / "PEER.VLM").string();
    Checker({"write", tree});
    // Running gsf from inside the tree makes the shell expand the star to bare entry names, so no
    // directory path is passed for the entries.
    ASSERT_EQ(std::system(("cd '" + tree + "' && /usr/bin/gsf createole '" + packed + "' * >/dev/null").c_str()), 0);
    ASSERT_EQ(DocOpenFile(packed.c_str(), false), 0);
    DocumentRecord* doc = BuildDocument();
    for (const char* section : {docfile::kMacro, docfile::kSendKey}) {
        uint16_t count = 0;
        DocDirectoryEntry* entries = nullptr;
        ASSERT_EQ(DocReadSectionDirectory(section, &count, &entries), 0);
        for (uint16_t i = 0; i < count; ++i) {
            // The record stream must be open before its header is read, and the header supplies
            // the type and length that the macro reader needs.
            ASSERT_EQ(DocOpenRecordStream(entries[i].recordId), 0);
            uint32_t length = 0;
            uint16_t type = 0;
            ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
            EXPECT_EQ(MacReadOwnerRecord(doc, type, length, DocContext().fileVersion), 0);
        }
        // The directory array belongs to the caller once it has been read.
        delete[] entries;
    }
    DocCloseFile(1, nullptr);
    EXPECT_TRUE(load_test::shown.empty());
    ASSERT_EQ(MacGetCount(doc), 1);
    const Macro30& m = *MacArray(doc)->At(0);
    EXPECT_EQ(m.name, "Peer");
    EXPECT_EQ(m.flags, kMacroHiddenFromMenu);
    EXPECT_EQ(m.functionKey, 3);
    ASSERT_EQ(m.steps.size(), 6u);
    EXPECT_EQ(m.steps[0].valueText, "Orders");
    EXPECT_EQ(m.steps[0].option, kViewSwitch);
    ASSERT_NE(m.steps[1].message, nullptr);
    EXPECT_EQ(m.steps[1].message->button2, "Stop");
    EXPECT_EQ(m.steps[1].message->macro2, kMessageStopMacro);
    EXPECT_EQ(m.steps[1].optionText, "Value <<10001>>");
    ASSERT_NE(m.steps[2].print, nullptr);
    EXPECT_EQ(m.steps[2].print->flags, 0x4001u);
    EXPECT_EQ(m.steps[2].print->toPage, 9);
    EXPECT_EQ(m.steps[2].print->copies, 2);
    EXPECT_EQ(m.steps[2].print->deviceMode, (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(m.steps[2].print->customText, "abc");
    EXPECT_EQ(m.steps[3].Value1(), 2);
    EXPECT_EQ(m.steps[3].Value2(), 0xFFFF);
    EXPECT_EQ(m.steps[3].formula, nullptr);
    // This value is checked in memory because the checker line below shows the step as a bare 26.
    EXPECT_EQ(m.steps[4].value, 7u);
    EXPECT_EQ(m.steps[5].valueText, "notes.txt");
    const MacSendKeysArray* keys = MacSendKeysList(doc);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->size(), 2u);
    EXPECT_EQ((*keys)[1].name, "Two");
    // Loading leaves the reference as written; it is not expanded to the keys of the other
    // definition.
    EXPECT_EQ((*keys)[1].keys, "[[One]]");
    // Written again by this program, the checker reads the same macro.
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const std::vector<std::string> lines = Checker({"check", path_});
    // One line for the macro and one for each of the two send-keys definitions.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "macro Peer index 0 flags 0x400 key 3: 11:Orders ; 15:buttons Go/Stop/-1/32558:Title|Value "
                        "<<10001>> ; 19:copies 2 mode 2 names 0 custom abc ; 20:macro 2 when 1 ; 26 ; 17:notes.txt");
}

// A page that writes fixed settings into its step.
class FixedPage final : public MacroStepPage {
public:
    explicit FixedPage(std::function<void(MacStep&)> write) : write_(std::move(write)) {}
    int SaveToStep(MacStep& step) override {
        write_(step);
        return 1;
    }
    void LoadFromStep(const MacStep*) override {}
    void SetMacroContext(int, const std::string&) override {}

private:
    std::function<void(MacStep&)> write_;
};

TEST_F(MacroPeer, AMacroDefinedStepByStepIsSavedAsTheRecordTablesGiveIt) {
    DocumentRecord* doc = BuildDocument();
    // This macro takes index 0, so the one defined below must come out as index 1.
    MacArrayEnsure(doc)->Append(std::make_unique<Macro30>());
    MacArray(doc)->At(0)->name = "First";
    const auto pages = [](int16_t type) -> std::unique_ptr<MacroStepPage> {
        if (type == kStepRecords) return std::make_unique<FixedPage>([](MacStep& s) { s.option = 560; });
        // The macro runs itself again, with return.
        if (type == kStepRun)
            return std::make_unique<FixedPage>([](MacStep& s) {
                // The new macro has no number yet, so the step stores a placeholder. The checker
                // line at the end expects macro 1, which shows that the placeholder was replaced
                // on the way to the file.
                s.SetValueHalves(static_cast<uint16_t>(kMacroBeingDefined), 0);
                s.option = 1;
            });
        return nullptr;
    };
    {
        // The -1 asks for a new macro instead of an existing index. The block ends the definition
        // before the document is saved.
        MacroDefinition def(doc, -1, pages);
        ASSERT_TRUE(def.SetName("Again"));
        def.SetKey(4);
        def.ChooseType(kStepRecords);
        // Moving to the second row makes the next choice a second step instead of changing the
        // Records step.
        ASSERT_TRUE(def.MoveToRow(1));
        def.ChooseType(kStepRun);
        ASSERT_EQ(def.Ok(), 1);
    }
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const std::vector<std::string> lines = Checker({"check", path_});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "macro Again index 1 flags 0x0 key 4: 10:option 560 ; 20:macro 1 when 1");
}

}  // namespace

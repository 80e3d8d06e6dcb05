// MACRO and SENDKEY records: sizes and byte layouts worked out by hand, a
// step of every type written, read and written again, damaged macros left
// out one by one with one message each, the records of versions that are
// skipped, and a document's macros through save and reopen.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "conn_record.h"
#include "damaged_files.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "error_report.h"
#include "files_services.h"
#include "find_section.h"
#include "load_fixture.h"
#include "app_state.h"
#include "macro_connections.h"
#include "macro_model.h"
#include "macro_old_table.h"
#include "macro_services.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"
#include "macro_storage.h"
#include "mail_message.h"
#include "neighbours.h"
#include "platform/storage.h"
#include "qengine_conn.h"
#include "records_schema.h"
#include "schema.h"
#include "transfer_params.h"
#include "vlmrexpr.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace macros;

// A compiled formula as a step keeps it.
FormulaPtr Formula(const char* text) {
    // The length goes in as the room in the buffer and comes back as the size of the compiled
    // code, so the formula is built from the bytes used and not from the whole 256.
    uint8_t code[256];
    uint32_t length = sizeof code, errorAt = 0;
    // The checks in these helpers are EXPECT and not ASSERT because a fatal assertion returns
    // without a value, which a function with a result cannot do.
    EXPECT_EQ(exprParse(text, &length, code, nullptr, nullptr, &errorAt, nullptr), 0);
    return MacFormulaFromCode(code, length);
}

// Builds a list of one numeric sort expression, for example 5 + 6. The list is passed by its
// address to both calls, so the pointer is wrapped in its owner after the last call that could
// change it.
ListPtr SortOn(const char* text) {
    uint8_t code[64];
    uint32_t length = sizeof code, errorAt = 0;
    EXPECT_EQ(exprParse(text, &length, code, nullptr, nullptr, &errorAt, nullptr), 0);
    ExpressionList* list = nullptr;
    EXPECT_EQ(exprCreateS(&list), 0);
    EXPECT_EQ(exprAddS(code, length, kValueNumber, 8, 1, &list), 0);
    return ListPtr(list);
}

// Makes a step with its constructor's defaults and lets the callback change what the test cares
// about. Without a callback the defaults stand, which the Tab case of the layout test relies on.
MacStep Step(int16_t type, std::function<void(MacStep&)> fill = nullptr) {
    MacStep s(type);
    if (fill) fill(s);
    return s;
}

// A macro with one step of every type, each with the data it can own.
Macro30 EveryStepType() {
    // The result is used for a round trip in a bare section and for one through a saved document.
    // Each value set here that is checked later has to differ from the default, or a field that
    // was lost would go unnoticed.
    Macro30 m;
    m.name = "Every";
    m.flags = kMacroHiddenFromMenu;
    m.functionKey = 4;
    // kStepEmpty is -1, so the step of type t ends up at index t + 1 and the macro has
    // kLastStepType + 2 steps. The tests below index the list that way, which holds as long as one
    // step is added for each type in order.
    for (int16_t t = kStepEmpty; t <= kLastStepType; ++t) {
        MacStep s(t);
        // The type number is part of the text, so a text that lands in another step shows up as a
        // difference.
        if (StepHasValueText(t)) s.valueText = "text " + std::to_string(t) + " <<Name>>";
        switch (t) {
            case kStepReplicate: s.optionText = "second db"; break;
            case kStepMessage:
                s.optionText = "Record <<Name>> done";
                s.message = std::make_unique<MacMessageData>();
                s.message->button1 = "Yes";
                s.message->button2 = "No";
                s.message->macro1 = 2;
                s.message->macro2 = kMessageStopMacro;
                break;
            case kStepPrint:
                s.option = 1;
                s.print = std::make_unique<MacPrintSettings>();
                s.print->copies = 3;
                s.print->deviceMode = {1, 2, 3, 4, 5};
                s.print->deviceNames = {9, 8, 7};
                s.print->customText = "custom";
                break;
            case kStepRun:
                // Both 32-bit slots hold two 16-bit halves here. They get different numbers so
                // that a swap would show: the round trip test expects 3 from Value2 and
                // kRunAndReturn from Option2.
                s.SetValueHalves(1, 3);
                s.SetOptionHalves(kRunNoReturn, kRunAndReturn);
                s.formula = Formula("1 < 2");
                break;
            case kStepSet:
                s.value = 0x00010002;
                s.formula = Formula("3 * 4");
                break;
            case kStepSort: s.option = 1; s.list = SortOn("5 + 6"); break;
            case kStepFind: s.SetOptionHalves(kFindRunNamed, 2); s.extra = 4; break;
            case kStepRecords: s.option = 540; s.value = 17; break;
            case kStepTab: s.value = 100; break;
            case kStepNew: s.extra = 272; break;
            default: break;
        }
        // A copied step makes its own copies of the settings it owns, so the step is moved in to
        // hand them over as they are.
        m.steps.push_back(std::move(s));
    }
    return m;
}

// ---- A section in a memory file ----

class MacroRecords : public ::testing::Test {
protected:
    // Prepares a document with no macros, a recorder for the messages and the macro section
    // owners. The order matters to the tests, which count messages and macros from zero.
    void SetUp() override {
        shown_.clear();
        docio::DocIoHooks hooks;
        // The lambda has no capture, so it can reach the list of messages because that list is
        // static. A null text is recorded as an empty string, as std::string may not be built from
        // null.
        hooks.showMessage = [](int id, DocumentRecord*, const char* text, int) {
            shown_.push_back({id, text ? text : ""});
        };
        docio::DocSetIoHooks(&hooks);
        // Answers each preference with the value handed in, so the tests don't depend on the
        // settings of the machine they run on.
        schema::SetPreferenceReader([](int, uint32_t value) { return value; });
        doc_ = schema::DocCreate("macros", 0);
        ASSERT_NE(doc_, nullptr);
        MacInstallSections();
    }
    // The macro lists are found through the document, so they are freed before the document is
    // destroyed. The hooks set in SetUp are taken away last.
    void TearDown() override {
        MacFreeDocumentLists(doc_);
        schema::DocDestroy(doc_, 1);
        MacUninstallSections();
        DocResetContext();
        docio::DocSetIoHooks(nullptr);
        schema::SetPreferenceReader(nullptr);
    }

    // The section `name` of a new memory file of `version`, written by write.
    static Bytes Section(const char* name, const std::function<void()>& write, uint32_t version = docfile::kVersionCurrent) {
        // The version goes into the file's root first, then the section storages are created and
        // the named one is opened. The context gets the same version before the callback runs, so
        // the file and the writers agree on it.
        ILockBytes* file = docfuzz::BeginMemoryFile();
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(DocWriteVersion(DocContext().root, version), 0);
        EXPECT_EQ(CreateSectionStorages(), 0);
        EXPECT_EQ(DocOpenSectionStorage(name), 0);
        DocContext().fileVersion = version;
        write();
        return docfuzz::FinishMemoryFile(file);
    }
    static Bytes MacroSection(const std::vector<const Macro30*>& list, uint32_t version = docfile::kVersionCurrent) {
        // Entry numbers start at 1 because the counter is raised before use. An ASSERT that fails
        // in the lambda leaves just the lambda, which returns nothing; that is why it can be used
        // inside a function that returns bytes.
        return Section(docfile::kMacro, [&] {
            uint16_t i = 0;
            for (const Macro30* m : list) {
                uint32_t id = 0;
                ASSERT_EQ(DocAddDirEntry(&id, ++i), 0);
                ASSERT_EQ(MacWriteRecord(*m), 0);
            }
        }, version);
    }

    // Each record of the section: its whole bytes (header and payload).
    static std::vector<Bytes> Records(const Bytes& file, const char* name) {
        // Walks the section's directory and rebuilds each record from what the header reader
        // returns. Nothing is interpreted, so two sections can be compared byte for byte,
        // including record types and order.
        std::vector<Bytes> out;
        ILockBytes* lock = nullptr;
        IStorage* root = docfuzz::OpenMemoryFile(file.data(), file.size(), &lock);
        EXPECT_NE(root, nullptr);
        DocResetContext();
        DocContext().root = root;
        uint16_t count = 0;
        DocDirectoryEntry* entries = nullptr;
        EXPECT_EQ(DocReadSectionDirectory(name, &count, &entries), 0);
        for (uint16_t i = 0; i < count; ++i) {
            EXPECT_EQ(DocOpenRecordStream(entries[i].recordId), 0);
            uint32_t length = 0;
            uint16_t type = 0;
            EXPECT_EQ(DocReadRecordHeader(&length, &type), 0);
            // A record starts with six bytes: a 32-bit total length and a 16-bit type. The reader
            // returns the payload's length, so six is added again: a payload of 128 is stored with
            // the length 134.
            Bytes r(6 + length);
            bytes::Put32(r.data(), length + 6);
            bytes::Put16(r.data() + 4, type);
            // A record without a payload has no bytes to read, and the address just past its six
            // header bytes must not be used for a read.
            if (length) {
                EXPECT_EQ(DocReadAll(r.data() + 6, length), 0);
            }
            out.push_back(r);
        }
        // The directory reader allocates the array and the caller frees it. The file is closed
        // before the byte array underneath it is released.
        delete[] entries;
        DocCloseFile(1, nullptr);
        if (lock) lock->Release();
        return out;
    }

    // Hands every record of the section to the owner's reader.
    void ReadSection(const Bytes& file, const char* name, uint32_t version = docfile::kVersionCurrent) {
        // Works like Records up to the header, then leaves the payload to the macro reader. The
        // version is given twice, in the context and as an argument, because a test may write a
        // section for an older format.
        ILockBytes* lock = nullptr;
        IStorage* root = docfuzz::OpenMemoryFile(file.data(), file.size(), &lock);
        ASSERT_NE(root, nullptr);
        DocResetContext();
        DocContext().root = root;
        DocContext().fileVersion = version;
        uint16_t count = 0;
        DocDirectoryEntry* entries = nullptr;
        ASSERT_EQ(DocReadSectionDirectory(name, &count, &entries), 0);
        for (uint16_t i = 0; i < count; ++i) {
            ASSERT_EQ(DocOpenRecordStream(entries[i].recordId), 0);
            uint32_t length = 0;
            uint16_t type = 0;
            ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
            // The result is 0 for a damaged macro as well: damage is reported through the message
            // hook and the section goes on. The damage tests therefore look at the recorded
            // messages and not at a return value.
            EXPECT_EQ(MacReadOwnerRecord(doc_, type, length, version), 0);
        }
        delete[] entries;
        DocCloseFile(1, nullptr);
        if (lock) lock->Release();
    }

    struct Shown {
        int id;
        std::string text;
    };
    // Shared by the fixture's tests because the message hook has no object to work with, so SetUp
    // clears it. Tests that loop over cases clear it again for each case.
    static inline std::vector<Shown> shown_;
    DocumentRecord* doc_ = nullptr;
};

// Cuts off the six header bytes. The record has to be at least that long, which holds for what
// Records returns.
Bytes Payload(const Bytes& record) { return Bytes(record.begin() + 6, record.end()); }

// A macro's payload is a head of 126 bytes, a 16-bit step count and then the steps. The expected
// bytes are typed in by hand, so a reader and a writer that are wrong in the same way can't hide
// it from each other.
TEST_F(MacroRecords, DeclaredSizesAndLayoutsMatchTheirHandEncodings) {
    Macro30 empty;
    empty.name = "Go";
    empty.flags = kMacroHiddenFromMenu;
    empty.index = 3;
    empty.functionKey = 5;
    Bytes header(126, 0);
    // Numbers are stored with the low byte first, so the flag 0x0400 appears as 0x00 followed by
    // 0x04.
    header[4] = 0x00, header[5] = 0x04;       // flags
    header[8] = 3;                           // index
    header[14] = 'G', header[15] = 'o';      // name area from offset 14
    header[124] = 5;                         // function key
    // The two bytes added make the step count, which brings the empty macro to 126 + 2 = 128
    // bytes.
    Bytes expectedEmpty = header;
    expectedEmpty.push_back(0), expectedEmpty.push_back(0);  // no steps

    Macro30 sendKeys;
    sendKeys.steps.push_back(Step(kStepSendKeys, [](MacStep& s) { s.valueText = ""; }));
    Macro30 message;
    message.steps.push_back(Step(kStepMessage, [](MacStep& s) {
        s.valueText = "T";
        s.optionText = "Hi";
    }));
    Macro30 tab;
    tab.steps.push_back(Step(kStepTab));
    // A step's head takes 18 bytes: four zero bytes, a 16-bit type, then the 32-bit value, option
    // and extra slots. A text is a 16-bit length and its characters. So Send keys with an empty
    // text takes 18 + 2 = 20 bytes, and the Message step takes 18 + 3 + 4 = 25 for "T" and "Hi".
    // The 1 in the value or option slot says that a text follows, which is how an empty text is
    // told from none.
    struct Case {
        const char* what;
        const Macro30* macro;
        uint32_t payload;
        Bytes tail;  // the payload's last bytes
    } cases[] = {
        {"a macro without steps", &empty, 128, expectedEmpty},
        {"an empty Send keys step", &sendKeys, 128 + 20, {0, 0, 0, 0, 28, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a Message step without button data", &message, 128 + 18 + 3 + 4,
         {0, 0, 0, 0, 15, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 'T', 2, 0, 'H', 'i'}},
        {"a Tab step keeps its default position", &tab, 128 + 18, {0, 0, 0, 0, 26, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The size is worked out before the record is written and declared in its header, so the
        // calculation and the written bytes must agree. The two checks on the record compare them.
        EXPECT_EQ(MacStepListSize(*c.macro), c.payload);
        const std::vector<Bytes> records = Records(MacroSection({c.macro}), docfile::kMacro);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(bytes::Get32(records[0].data()), c.payload + 6);
        EXPECT_EQ(bytes::Get16(records[0].data() + 4), kRecMacro);
        const Bytes payload = Payload(records[0]);
        ASSERT_GE(payload.size(), c.tail.size());
        // The tail of the first case is the whole payload. The other tails cover the step alone,
        // as their heads hold nothing that is new.
        EXPECT_EQ(Bytes(payload.end() - static_cast<std::ptrdiff_t>(c.tail.size()), payload.end()), c.tail);
    }
}

TEST_F(MacroRecords, EveryStepTypeReadsBackAndWritesTheSameBytes) {
    // Compares the steps field by field first, so a difference is reported with its step type, and
    // the bytes at the end, which also catch fields that have no check of their own.
    const Macro30 every = EveryStepType();
    const Bytes file = MacroSection({&every});
    ReadSection(file, docfile::kMacro);
    ASSERT_EQ(MacGetCount(doc_), 1);
    // The macro belongs to the document's list, and the reference holds until the lists are freed.
    // Writing another section does not touch the list.
    const Macro30& back = *MacArray(doc_)->At(0);
    EXPECT_EQ(back.name, "Every");
    EXPECT_EQ(back.flags, kMacroHiddenFromMenu);
    EXPECT_EQ(back.functionKey, 4);
    ASSERT_EQ(back.steps.size(), every.steps.size());
    for (size_t i = 0; i < back.steps.size(); ++i) {
        const MacStep& a = every.steps[i];
        const MacStep& b = back.steps[i];
        SCOPED_TRACE(a.type);
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.valueText, a.valueText);
        EXPECT_EQ(b.optionText, a.optionText);
        EXPECT_EQ(MacStepSize(b), MacStepSize(a));
        // In a step with a text the value slot of the file marks that the text is there, so it
        // says nothing about the value and is not compared.
        if (!StepHasValueText(a.type)) {
            EXPECT_EQ(b.value, a.value);
        }
        EXPECT_EQ(b.formula != nullptr, a.formula != nullptr);
        EXPECT_EQ(b.list != nullptr, a.list != nullptr);
    }
    // Index t + 1 holds the step of type t, because the list starts with type -1.
    const MacStep& msg = back.steps[kStepMessage + 1];
    ASSERT_NE(msg.message, nullptr);
    EXPECT_EQ(msg.message->button2, "No");
    // One button names a macro by number and the other holds a special code, so both kinds of
    // target go through the file.
    EXPECT_EQ(msg.message->macro2, kMessageStopMacro);
    const MacStep& print = back.steps[kStepPrint + 1];
    ASSERT_NE(print.print, nullptr);
    EXPECT_EQ(print.print->deviceMode, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(print.print->customText, "custom");
    EXPECT_EQ(print.print->copies, 3);
    EXPECT_EQ(back.steps[kStepRun + 1].Value2(), 3);
    EXPECT_EQ(back.steps[kStepRun + 1].Option2(), kRunAndReturn);
    EXPECT_EQ(back.steps[kStepFind + 1].extra, 4u);
    // What was read is written again byte for byte.
    EXPECT_EQ(Records(MacroSection({&back}), docfile::kMacro), Records(file, docfile::kMacro));
}

TEST_F(MacroRecords, SendKeysTextsComeBackCutTo199Characters) {
    // The initializer follows the order of the members, in which the name is the second one. In
    // the file the name comes first.
    MacSendKeys k{"second", std::string(250, 'n'), "{TAB}[[other]]"};
    const Bytes file = Section(docfile::kSendKey, [&] {
        uint32_t id = 0;
        ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
        ASSERT_EQ(MacSendKeysWrite(k), 0);
    });
    const std::vector<Bytes> records = Records(file, docfile::kSendKey);
    ASSERT_EQ(records.size(), 1u);
    // Six header bytes, then each text with its 16-bit length: 2 + 250 for the name, 2 + 6 for
    // "second" and 2 + 14 for the keys, 282 in total. The name is stored in full, so the cut to
    // 199 happens on reading.
    EXPECT_EQ(bytes::Get32(records[0].data()), 6u + 252 + 8 + 16);
    EXPECT_EQ(records[0][6], 250);  // the name comes first
    ReadSection(file, docfile::kSendKey);
    const MacSendKeysArray* list = MacSendKeysList(doc_);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].name, std::string(199, 'n'));
    EXPECT_EQ((*list)[0].second, "second");
    EXPECT_EQ((*list)[0].keys, "{TAB}[[other]]");
}

// A payload of a named macro with the given steps' bytes and count.
Bytes RawMacro(const char* name, uint16_t count, const Bytes& steps) {
    // The count is a separate argument and is not worked out from the step bytes, so a test can
    // claim more steps than it stores. The name is copied without its ending zero; the zeroed head
    // supplies it.
    Bytes p(126, 0);
    std::memcpy(p.data() + 14, name, std::strlen(name));
    p.push_back(static_cast<uint8_t>(count));
    p.push_back(static_cast<uint8_t>(count >> 8));
    p.insert(p.end(), steps.begin(), steps.end());
    return p;
}

Bytes StepHead(int16_t type, uint32_t value = 0, uint32_t option = 0, uint32_t extra = 0) {
    // The first four of the 18 bytes stay zero. The type is cast to unsigned to be stored, so -2
    // goes in as 0xFFFE and has to be read back as a signed number.
    Bytes b(18, 0);
    bytes::Put16(b.data() + 4, static_cast<uint16_t>(type));
    bytes::Put32(b.data() + 6, value);
    bytes::Put32(b.data() + 10, option);
    bytes::Put32(b.data() + 14, extra);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    // Joins the parts without lengths or padding between them, so the bytes of a test read in file
    // order.
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(MacroRecords, ADamagedMacroIsLeftOutWithOneMessageAndTheOthersLoad) {
    // Each payload breaks one rule. The first promises 9 steps and holds the 18 bytes of one. The
    // text case claims 200 characters and has one. Types 40 and -2 lie outside the known range on
    // either side. The last payload ends at 60 bytes, inside the head of 126, so that not even the
    // name can be relied on.
    struct Case {
        const char* what;
        Bytes payload;
    } cases[] = {
        {"a step count past the record", RawMacro("Bad", 9, StepHead(kStepBrowse))},
        {"an unknown step type", RawMacro("Bad", 1, StepHead(40))},
        {"a step type below -1", RawMacro("Bad", 1, StepHead(-2))},
        {"a text longer than the record", RawMacro("Bad", 1, Cat({StepHead(kStepView, 1), {200, 0, 'a'}}))},
        {"print device blocks past the record",
         RawMacro("Bad", 1, Cat({StepHead(kStepPrint, 0, 1, 1), {52, 0, 0, 0, 66, 0, 0, 0, 0, 0, 0xFF, 0x7F}, Bytes(44, 0)}))},
        {"a formula longer than the record", RawMacro("Bad", 1, Cat({StepHead(kStepSet, 2, 0, 1), {1, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 1}}))},
        {"a sort block that is not a list", RawMacro("Bad", 1, Cat({StepHead(kStepSort, 0, 1, 1), {1, 0, 0, 0, 12, 0, 0, 0}, Bytes(12, 0xEE)}))},
        {"a header cut short", Bytes(60, 'x')},
    };
    // A good macro on each side of the damaged one shows that what was read before it is kept and
    // that reading goes on after it.
    Macro30 first, last;
    first.name = "First";
    first.steps.push_back(Step(kStepRecords));
    last.name = "Last";
    last.steps.push_back(Step(kStepTab));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages and macros of the case before are dropped, as the checks count both exactly.
        shown_.clear();
        MacFreeDocumentLists(doc_);
        const Bytes file = Section(docfile::kMacro, [&] {
            uint32_t id = 0;
            ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
            ASSERT_EQ(MacWriteRecord(first), 0);
            ASSERT_EQ(DocAddDirEntry(&id, 2), 0);
            // The bad record is put together by hand because the macro writer would produce a
            // valid one. The length in its header is true; the damage lies inside the payload.
            ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(c.payload.size()), kRecMacro), 0);
            ASSERT_EQ(DocWriteBytes(c.payload.data(), static_cast<uint32_t>(c.payload.size())), 0);
            ASSERT_EQ(DocAddDirEntry(&id, 3), 0);
            ASSERT_EQ(MacWriteRecord(last), 0);
        });
        ReadSection(file, docfile::kMacro);
        ASSERT_EQ(MacGetCount(doc_), 2);
        EXPECT_EQ(MacArray(doc_)->At(0)->name, "First");
        EXPECT_EQ(MacArray(doc_)->At(1)->name, "Last");
        // The macro comes from the third record but gets index 1: indexes follow the place in the
        // list, so a macro left out leaves no gap.
        EXPECT_EQ(MacArray(doc_)->At(1)->index, 1);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].id, kMsgMacroUnreadable);
        // The message names the macro when the head and the step count are there, 126 + 2 = 128
        // bytes. The payload of 60 bytes is shorter, so the message gives the record's number,
        // "#2".
        EXPECT_EQ(shown_[0].text, c.payload.size() >= 128 ? "Bad" : "#2");
    }
}

TEST_F(MacroRecords, RecordsOfSkippedVersionsAndOlderMessageStepsReadAsTheirVersionSays) {
    // Macro records of files 0x80000100 to 0x80000102 are skipped.
    Macro30 m;
    // The macro itself is a good one, so the version is what keeps it out. Being skipped is not
    // damage, which is why no message may appear either.
    m.name = "Kept";
    const Bytes file = MacroSection({&m}, 0x80000101u);
    ReadSection(file, docfile::kMacro, 0x80000101u);
    EXPECT_EQ(MacGetCount(doc_), 0);
    EXPECT_TRUE(shown_.empty());
    // Before 0x80000107 a Message step has no button data, whatever its
    // extra slot holds; a current file without data leaves the slot empty.
    for (uint32_t version : {0x80000106u, docfile::kVersionCurrent}) {
        SCOPED_TRACE(version);
        MacFreeDocumentLists(doc_);
        // The value and option slots are 1 because both texts follow. The older file has 7 in the
        // extra slot, which would announce button data if the version were ignored, and the reader
        // would then look for it past the end of the record.
        const Bytes raw = RawMacro("Msg", 1, Cat({StepHead(kStepMessage, 1, 1, version == docfile::kVersionCurrent ? 0 : 7),
                                                  {1, 0, 'T', 2, 0, 'H', 'i'}}));
        const Bytes f = Section(docfile::kMacro, [&] {
            uint32_t id = 0;
            ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
            ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(raw.size()), kRecMacro), 0);
            ASSERT_EQ(DocWriteBytes(raw.data(), static_cast<uint32_t>(raw.size())), 0);
        }, version);
        ReadSection(f, docfile::kMacro, version);
        ASSERT_EQ(MacGetCount(doc_), 1);
        const MacStep& s = MacArray(doc_)->At(0)->steps.at(0);
        EXPECT_EQ(s.message, nullptr);
        // The stray 7 is cleared, so the step is not written later with a mark for data it does
        // not have.
        EXPECT_EQ(s.extra, 0u);
        EXPECT_EQ(s.valueText, "T");
        EXPECT_EQ(s.optionText, "Hi");
    }
}

TEST_F(MacroRecords, OlderRunOptionsBecomeTheirActions) {
    // The stored value is 6 in each case. With bit 0x1 it moves to the second half, the first half
    // becomes 0xFFFF and the second action kRunContinue; bits 0x2 and 0x4 then pick the first
    // action. So 0x1 | 0x2 | 0x4 gives 0xFFFF, 6, kRunAndReturn and kRunContinue. Without 0x1 the
    // 6 stays in the first half, and 0x4 becomes a 1 in the first action.
    struct Case {
        uint32_t option;
        uint16_t thenMacro, elseMacro, elseAction, thenAction;
    } cases[] = {
        {0x1 | 0x2, 0xFFFF, 6, kRunNoReturn, kRunContinue},
        {0x1 | 0x2 | 0x4, 0xFFFF, 6, kRunAndReturn, kRunContinue},
        {0x1, 0xFFFF, 6, 0, kRunContinue},
        {0x4, 6, 0, 1, 0},
        {0x0, 6, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        MacFreeDocumentLists(doc_);
        const Bytes raw = RawMacro("Run", 1, Cat({StepHead(kStepRun, 6, c.option, 0), {0, 0, 0, 0}}));
        const Bytes f = Section(docfile::kMacro, [&] {
            uint32_t id = 0;
            ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
            ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(raw.size()), kRecMacro), 0);
            ASSERT_EQ(DocWriteBytes(raw.data(), static_cast<uint32_t>(raw.size())), 0);
        }, 0x80000044u);
        // The same option bits mean something else in a current file, so the conversion depends on
        // the old version being passed to the reader.
        ReadSection(f, docfile::kMacro, 0x80000044u);
        ASSERT_EQ(MacGetCount(doc_), 1);
        const MacStep& s = MacArray(doc_)->At(0)->steps.at(0);
        EXPECT_EQ(s.Value1(), c.thenMacro);
        EXPECT_EQ(s.Value2(), c.elseMacro);
        EXPECT_EQ(s.Option1(), c.elseAction);
        EXPECT_EQ(s.Option2(), c.thenAction);
    }
}

TEST_F(MacroRecords, StepsAfterStoredExportParametersAreKeptAsReadAndWrittenBack) {
    // An Export step with a parameter record that cannot be taken apart,
    // then two more steps: the rest of the record stays as it was.
    const Bytes params = {0xAB, 0xCD, 0xEF, 0x01};
    // The mark in the extra slot announces parameters, but four bytes are no complete record.
    // Where the next step starts is then unknown, so the reader can't go on to the Tab and Browse
    // steps.
    const Bytes raw = RawMacro("Exp", 3, Cat({StepHead(kStepExport, 0, 1, 1), params, StepHead(kStepTab, 2),
                                              StepHead(kStepBrowse)}));
    const Bytes f = Section(docfile::kMacro, [&] {
        uint32_t id = 0;
        ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
        ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(raw.size()), kRecMacro), 0);
        ASSERT_EQ(DocWriteBytes(raw.data(), static_cast<uint32_t>(raw.size())), 0);
    });
    ReadSection(f, docfile::kMacro);
    ASSERT_EQ(MacGetCount(doc_), 1);
    const Macro30& m = *MacArray(doc_)->At(0);
    // Of the three stored steps one is read and two are counted as kept. The writer has to put 1 +
    // 2 = 3 in the step count again, or the file would lose the steps in the kept bytes.
    ASSERT_EQ(m.steps.size(), 1u);
    EXPECT_EQ(m.steps[0].type, kStepExport);
    EXPECT_EQ(m.keptStepCount, 2);
    const std::vector<Bytes> again = Records(MacroSection({&m}), docfile::kMacro);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(Payload(again[0]), raw);
}

// Export and Import steps keep their settings: read into the step, the
// steps after them steps again, and written back to the same bytes.
TEST_F(MacroRecords, ExportAndImportSettingsAreReadIntoTheirSteps) {
    // The type code of the one data source type installed here. Both steps use it, so that their
    // settings can be matched to an installed type.
    constexpr uint32_t kDelimitedText = 4;
    std::vector<DataSourceTypeRecord> types(1);
    types[0].typeCode = kDelimitedText;
    types[0].libraryKind = kLibraryKindBuiltIn;
    types[0].textFileKind = 2;
    // The stored forms depend on the installed types, reading and writing.
    struct InstalledTypes {
        // The engine gets a pointer into the test's vector and no copy. This object is declared
        // after the vector and so is destroyed first, which takes the pointer away before the
        // vector goes, also when an ASSERT ends the test early.
        explicit InstalledTypes(std::vector<DataSourceTypeRecord>& t) {
            app::Engine().types = t.data();
            app::Engine().typeCount = static_cast<uint32_t>(t.size());
        }
        ~InstalledTypes() {
            app::Engine().types = nullptr;
            app::Engine().typeCount = 0;
        }
    } installed(types);
    Macro30 m;
    m.name = "Out";
    MacStep out(kStepExport);
    // The settings change hands: release gives them up from the creator's result, and reset makes
    // the step their owner.
    out.exported.reset(transfer::ExportParamsCreate().release());
    std::strcpy(out.exported->target->tableSpec.name, "out.csv");
    out.exported->target->typeCode = kDelimitedText;
    // One field mapping, so that the settings have a part of variable length. The entries are
    // allocated apart from the map, and the count has to match what was allocated.
    out.exported->map.count = 1;
    out.exported->map.entries = schemaops::FieldMapAlloc(1);
    out.exported->map.entries[0] = {schemaops::kEntryUsed, MakeFieldId(1, 2), MakeFieldId(1, 1)};
    MacStep in(kStepImport);
    in.imported.reset(transfer::ImportParamsCreate(doc_->segment).release());
    std::strcpy(in.imported->source.tableSpec.name, "in.csv");
    in.imported->source.typeCode = kDelimitedText;
    m.steps.push_back(std::move(out));
    // A plain step after each settings record shows that the reader finds the record's exact end.
    // One byte too many or too few would spoil the type of the next step.
    m.steps.push_back(MacStep(kStepTab));
    m.steps.push_back(std::move(in));
    m.steps.push_back(MacStep(kStepBrowse));
    const Bytes f = MacroSection({&m});
    ReadSection(f, docfile::kMacro);

    ASSERT_EQ(MacGetCount(doc_), 1);
    const Macro30& back = *MacArray(doc_)->At(0);
    ASSERT_EQ(back.steps.size(), 4u);
    // No step and no bytes are left over as unread, in contrast to the test with parameters that
    // can't be taken apart.
    EXPECT_EQ(back.keptStepCount, 0);
    EXPECT_TRUE(back.keptTail.empty());
    ASSERT_NE(back.steps[0].exported, nullptr);
    EXPECT_STREQ(transfer::ExportParamsPath(back.steps[0].exported.get()), "out.csv");
    ASSERT_EQ(back.steps[0].exported->map.count, 1);
    EXPECT_EQ(back.steps[0].exported->map.entries[0].sourceId, MakeFieldId(1, 2));
    EXPECT_EQ(back.steps[1].type, kStepTab);
    ASSERT_NE(back.steps[2].imported, nullptr);
    EXPECT_STREQ(transfer::ImportParamsPath(back.steps[2].imported.get()), "in.csv");
    EXPECT_EQ(back.steps[3].type, kStepBrowse);
    // A copy of the macro owns copies of the settings.
    const Macro30 copy = back;
    ASSERT_NE(copy.steps[0].exported, nullptr);
    // Different addresses show that the settings are not shared. Sharing would free them twice,
    // once for each macro.
    EXPECT_NE(copy.steps[0].exported.get(), back.steps[0].exported.get());
    // Writing the copy instead of the macro that was read checks the copying and the writing
    // together.
    const std::vector<Bytes> first = Records(f, docfile::kMacro), again = Records(MacroSection({&copy}), docfile::kMacro);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(Payload(again[0]), Payload(first[0]));
}

// ---- Mail steps ----

// The stored mail record of one recipient (address only) and a first text,
// encoded by hand from the record's layout.
Bytes StoredMailRecord(const std::string& address, const std::string& firstText) {
    // The record is a 32-bit size, an image of 196 bytes, 48 bytes for the recipient and then the
    // texts, each with a 16-bit length. An address of 15 and a first text of 18 characters give
    // 200 + 48 + 17 + 20 = 285 bytes.
    Bytes r(4 + 196, 0);
    bytes::Put32(r.data(), 196);
    uint8_t* image = r.data() + 4;
    bytes::Put32(image + 4, 1);   // recipients present
    bytes::Put16(image + 8, 1);   // one of them
    bytes::Put32(image + 12, 1);  // their entries follow
    bytes::Put32(image + 32, 1);  // the first text follows
    bytes::Put32(image + 80, 1);  // route on
    Bytes entry(48, 0);
    bytes::Put32(entry.data(), 1);       // kind
    bytes::Put32(entry.data() + 8, 1);   // the address follows
    // The recipient's text comes before the first text, in the order in which the image announces
    // them. The high byte of each length is fixed at 0, so both texts must be shorter than 256
    // characters.
    Bytes texts = {static_cast<uint8_t>(address.size()), 0};
    texts.insert(texts.end(), address.begin(), address.end());
    texts.push_back(static_cast<uint8_t>(firstText.size()));
    texts.push_back(0);
    texts.insert(texts.end(), firstText.begin(), firstText.end());
    return Cat({r, entry, texts});
}

// The Mail steps' records are read through the files interface; the
// default interface stands for a program without the files subsystem.
class MailSteps : public MacroRecords {
protected:
    // The neighbours are remembered after the base has set up and put back after it has torn down,
    // so a test may replace the files interface as often as it likes.
    void SetUp() override {
        MacroRecords::SetUp();
        saved_ = app::Neighbour();
    }
    void TearDown() override {
        MacroRecords::TearDown();
        app::InstallNeighbours(saved_);
    }
    void UseFiles(app::FilesServices* files) {
        // Starts from the saved set each time, so a second call replaces the files interface and
        // leaves the other neighbours as they were.
        app::Neighbours n = saved_;
        n.files = files;
        app::InstallNeighbours(n);
    }
    // Reads one raw MACRO record of `version`.
    const Macro30* ReadRaw(const Bytes& raw, uint32_t version = docfile::kVersionCurrent) {
        // Frees the macros of an earlier call, so a pointer returned before is no longer valid
        // after the next one. The result is null unless exactly one macro was read, which the
        // callers check before they use it.
        MacFreeDocumentLists(doc_);
        const Bytes f = Section(docfile::kMacro, [&] {
            uint32_t id = 0;
            ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
            ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(raw.size()), kRecMacro), 0);
            ASSERT_EQ(DocWriteBytes(raw.data(), static_cast<uint32_t>(raw.size())), 0);
        }, version);
        ReadSection(f, docfile::kMacro, version);
        return MacGetCount(doc_) == 1 ? MacArray(doc_)->At(0) : nullptr;
    }
    // Returns no bytes when the section doesn't hold exactly one record. The comparison with the
    // stored payload then fails by itself.
    Bytes WrittenAgain(const Macro30& m) {
        const std::vector<Bytes> again = Records(MacroSection({&m}), docfile::kMacro);
        return again.size() == 1 ? Payload(again[0]) : Bytes();
    }
    // The installed neighbours point at these members. TearDown puts the saved set back while they
    // still exist.
    files::FilesSubsystem files_;
    app::FilesServices withoutFiles_;
    app::Neighbours saved_{};
};

TEST_F(MailSteps, AMailRecordIsReadIntoItsStepAndWrittenBackAsStored) {
    // Bits are set in both 16-bit halves of the option, so a half that was dropped on the way
    // would show.
    const uint32_t options = 32 | (1u << 16);
    const Bytes mail = StoredMailRecord("ann@example.org", "Orders of <<Name>>");
    const Bytes raw = RawMacro("Send", 3, Cat({StepHead(kStepMail, 0, options, 1), mail, StepHead(kStepTab, 2),
                                               StepHead(kStepBrowse)}));
    // A program without the files subsystem keeps the record and the steps
    // after it as stored.
    UseFiles(&withoutFiles_);
    const Macro30* kept = ReadRaw(raw);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->steps.size(), 1u);
    EXPECT_EQ(kept->keptStepCount, 2);
    // The written bytes must be compared before the next read, which frees this macro.
    EXPECT_EQ(WrittenAgain(*kept), raw);

    UseFiles(&files_);
    const Macro30* m = ReadRaw(raw);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(shown_.empty());
    ASSERT_EQ(m->steps.size(), 3u);
    EXPECT_EQ(m->keptStepCount, 0);
    EXPECT_TRUE(m->keptTail.empty());
    const MacStep& step = m->steps[0];
    EXPECT_EQ(step.option, options);
    ASSERT_NE(step.mail, nullptr);
    ASSERT_EQ(step.mail->recipients.count, 1);
    ASSERT_NE(step.mail->recipients.entries, nullptr);
    EXPECT_STREQ(step.mail->recipients.entries[0].address, "ann@example.org");
    EXPECT_EQ(step.mail->recipients.entries[0].displayName, nullptr);
    EXPECT_STREQ(step.mail->firstText, "Orders of <<Name>>");
    EXPECT_EQ(step.mail->routeFlag, 1u);
    EXPECT_EQ(m->steps[1].type, kStepTab);
    EXPECT_EQ(m->steps[1].value, 2u);
    EXPECT_EQ(m->steps[2].type, kStepBrowse);
    // The head of 18 bytes and the 285 of the mail record make 303. With the 128 in front of the
    // steps and two plain steps of 18 each, the payload comes to 467 bytes, which the next line
    // checks against the stored one.
    EXPECT_EQ(MacStepSize(step), 18u + mail.size());
    EXPECT_EQ(MacStepListSize(*m), raw.size());
    EXPECT_EQ(WrittenAgain(*m), raw);

    // A copied step owns its own record.
    MacStep copy = step;
    // This destroys the macro and the step that was copied, so the checks that follow can succeed
    // only on memory the copy owns.
    MacFreeDocumentLists(doc_);
    ASSERT_NE(copy.mail, nullptr);
    EXPECT_STREQ(copy.mail->firstText, "Orders of <<Name>>");
    EXPECT_STREQ(copy.mail->recipients.entries[0].address, "ann@example.org");
}

TEST_F(MailSteps, ARecordThatCannotBeTakenApartIsKeptWithTheStepsAfterIt) {
    UseFiles(&files_);
    // The size word says 200 where the image has 196 bytes. The bytes after it are unchanged, so
    // the size alone makes the record unreadable.
    Bytes foreign = StoredMailRecord("bob@example.org", "x");
    bytes::Put32(foreign.data(), 200);  // not the image this program writes
    const Bytes good = StoredMailRecord("ann@example.org", "first");
    // The reader stops at the first mail record it can't take apart and counts the steps behind
    // it. In the second case it has read Mail, Browse and the second Mail step, 3 in all, and 1 is
    // kept. In the third the record lacks its last three bytes and no step follows, so 1 is read
    // and 0 are kept.
    struct Case {
        const char* what;
        Bytes raw;
        size_t stepsRead;
        uint16_t stepsKept;
    } cases[] = {
        {"the only Mail step", RawMacro("M", 2, Cat({StepHead(kStepMail, 0, 32, 1), foreign, StepHead(kStepTab, 2)})), 1, 1},
        {"a second Mail step after a readable one",
         RawMacro("M", 4, Cat({StepHead(kStepMail, 0, 32, 1), good, StepHead(kStepBrowse), StepHead(kStepMail, 0, 32, 1),
                               foreign, StepHead(kStepTab, 2)})),
         3, 1},
        {"a record cut short", RawMacro("M", 1, Cat({StepHead(kStepMail, 0, 32, 1), Bytes(good.begin(), good.end() - 3)})), 1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown_.clear();
        const Macro30* m = ReadRaw(c.raw);
        ASSERT_NE(m, nullptr);
        // Unlike a text that runs past its record, an unreadable mail record is not treated as
        // damage: the macro stays and no message appears.
        EXPECT_TRUE(shown_.empty());
        EXPECT_EQ(m->steps.size(), c.stepsRead);
        EXPECT_EQ(m->keptStepCount, c.stepsKept);
        // The last step that was read is the one whose record failed, in each of the cases. It has
        // no mail settings, and its bytes are held in the macro's kept part.
        EXPECT_EQ(m->steps.back().mail, nullptr);
        EXPECT_EQ(WrittenAgain(*m), c.raw);
    }
}

TEST_F(MailSteps, AnOlderFilesMailBlockIsDroppedAndTheStepGetsItsDefaults) {
    // The older block: a presence word, headers of the recipients, of a
    // dropped list, the first text, the strings, three words, three
    // attachment markers and eleven flags; then one recipient's text.
    Bytes block(4 + 8 + 8 + 4 + 8 + 6 + 12 + 22, 0);
    bytes::Put32(block.data(), 1);
    bytes::Put16(block.data() + 4, 1);
    bytes::Put16(block.data() + 6, 1);
    bytes::Put32(block.data() + 8, 1);
    // The block has a fixed part of 72 bytes and then the text "bob" with its length. The reader
    // must work out where it ends even though it throws the contents away, or the Tab step behind
    // it could not be read.
    const Bytes raw = RawMacro("Old", 2, Cat({StepHead(kStepMail, 0, 4, 1), block, {3, 0, 'b', 'o', 'b'},
                                              StepHead(kStepTab, 2)}));
    const uint32_t olderFile = 0x800000F0u;
    UseFiles(&files_);
    const Macro30* m = ReadRaw(raw, olderFile);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(shown_.empty());
    ASSERT_EQ(m->steps.size(), 2u);
    EXPECT_EQ(m->steps[0].type, kStepMail);
    // The stored option was 4. It is dropped together with the block, and the step has what a new
    // Mail step has.
    EXPECT_EQ(m->steps[0].option, MacStep(kStepMail).option);
    EXPECT_EQ(m->steps[0].extra, 0u);
    EXPECT_EQ(m->steps[0].mail, nullptr);
    EXPECT_EQ(m->steps[1].type, kStepTab);
    EXPECT_EQ(m->steps[1].value, 2u);
}

// ---- Older macro tables ----

// An older record of type 14 (126 bytes) with its command list block.
Bytes OlderRecord(const char* name, uint16_t flags, int16_t stored, int16_t alt, int16_t next,
                  const std::vector<uint32_t>& commands) {
    // The name starts at offset 14 and another text at 44, so a name must stay under 30 characters
    // to keep its ending zero. The flags, the macro's own number and its two links to other macros
    // come before the name.
    Bytes r(126, 0);
    bytes::Put16(r.data() + 4, flags);
    bytes::Put16(r.data() + 8, static_cast<uint16_t>(stored));
    bytes::Put16(r.data() + 10, static_cast<uint16_t>(alt));
    bytes::Put16(r.data() + 12, static_cast<uint16_t>(next));
    std::memcpy(r.data() + 14, name, std::strlen(name));
    std::memcpy(r.data() + 44, "Orders", 6);
    if (flags & kOldCommands) {
        // The block is a 32-bit size, the commands and a zero that ends them. The size does not
        // count itself: one command gives a size of 8 and a block of 12 bytes.
        Bytes block(4 + 4 * (commands.size() + 1), 0);
        bytes::Put32(block.data(), static_cast<uint32_t>(4 * (commands.size() + 1)));
        for (size_t i = 0; i < commands.size(); ++i) bytes::Put32(block.data() + 4 + 4 * i, commands[i]);
        r.insert(r.end(), block.begin(), block.end());
    }
    return r;
}

class OlderMacros : public MacroRecords {
protected:
    // The conversion tests need the program's resources, so the bundle of the build tree is loaded
    // for them. Without it SetUp fails and the test body is not run.
    void SetUp() override {
        MacroRecords::SetUp();
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    void TearDown() override {
        app::App().resources = nullptr;
        // The table of older records is found through the document, so it has to go before the
        // base destroys the document. A test that stops before the conversion would otherwise
        // leave it behind.
        MacOldTableFree(doc_);
        MacroRecords::TearDown();
    }
    // Reduces a macro to its step types, so that one comparison checks both which steps there are
    // and their order.
    static std::vector<int16_t> Types(const Macro30& m) {
        std::vector<int16_t> out;
        for (const MacStep& s : m.steps) out.push_back(s.type);
        return out;
    }
};

TEST_F(OlderMacros, FlagsBecomeStepsInTheirOrder) {
    // These records are converted directly, without a file. The conversion returns the number of
    // the new macro, which is 0 for this one and 1 for the next.
    MacOldRecord r;
    std::strcpy(r.name, "Cond");
    // The condition and the other macro share one Run step, so three flags give two steps.
    r.flags = kOldCondition | kOldElseMacro | kOldFind;
    r.altMacro = 300;
    r.findId = -1;
    ASSERT_EQ(MacConvertOldRecord(doc_, r), 0);
    const Macro30& m = *MacArray(doc_)->At(0);
    ASSERT_EQ(Types(m), (std::vector<int16_t>{kStepRun, kStepFind}));
    EXPECT_EQ(m.steps[0].Option2(), kRunContinue);
    EXPECT_EQ(m.steps[0].Option1(), kRunNoReturn);
    EXPECT_EQ(static_cast<int16_t>(m.steps[0].Value2()), kNoMacro) << "300 lies outside 1 to 254";
    // A find id of -1 names no stored find and gives the option 540. The id 3 in the next record
    // gives kFindRunNamed with 3 in the second half.
    EXPECT_EQ(m.steps[1].option, 540u);

    MacOldRecord all;
    std::strcpy(all.name, "All");
    all.flags = kOldView | kOldFind | kOldBackToStart | kOldSet | kOldCommands | kOldNextMacro | kOldHidden;
    all.findId = 3;
    std::strcpy(all.viewName, "Orders");
    all.setTarget = 0x00010002;
    all.nextMacro = 4;
    // Each known command becomes a step in list order: 4409 a Records step, 1017 a Print step and
    // 4351 a Zoom step. 9999 is unknown and leaves nothing behind, without making the conversion
    // fail.
    all.commands = {4409, 1017, 9999, 4351};
    all.functionKey = 2;
    ASSERT_EQ(MacConvertOldRecord(doc_, all), 1);
    const Macro30& a = *MacArray(doc_)->At(1);
    EXPECT_EQ(a.flags, kMacroHiddenFromMenu);
    EXPECT_EQ(a.functionKey, 2);
    // View, find, back to start and set give the first four steps, the three known commands the
    // next three, and the next macro the last: 8 steps. The Run step has to be at the end, as it
    // hands over to another macro. Hidden becomes a flag of the macro and not a step.
    ASSERT_EQ(Types(a), (std::vector<int16_t>{kStepView, kStepFind, kStepRecords, kStepSet, kStepRecords, kStepPrint,
                                              kStepZoom, kStepRun}));
    EXPECT_EQ(a.steps[0].valueText, "Orders");
    EXPECT_EQ(a.steps[1].Option1(), kFindRunNamed);
    EXPECT_EQ(a.steps[1].Option2(), 3);
    // Going back to the start turns into a Records step as well; the option 530 tells it from the
    // 510 that command 4409 gives.
    EXPECT_EQ(a.steps[2].option, 530u);
    EXPECT_EQ(a.steps[3].value, 0x00010002u);
    EXPECT_EQ(a.steps[4].option, 510u);
    EXPECT_EQ(a.steps[5].option, 1u) << "print without the dialog keeps settings";
    ASSERT_NE(a.steps[5].print, nullptr);
    EXPECT_EQ(a.steps[5].print->flags & 1u, 1u);
    EXPECT_EQ(a.steps[6].option, 1u);
    EXPECT_EQ(a.steps[7].Value1(), 4);
    EXPECT_EQ(a.steps[7].option, 0u);
}

TEST_F(OlderMacros, OlderRecordsAreReadRenumberedAndConvertedAfterTheLoad) {
    // Stored numbers 5 and 0: the second record's next macro (5) is the
    // first record, now number 0.
    const uint32_t version = 0x8000000Bu;
    // The blanks around the name are there to be trimmed, and the command 3409 needs the number
    // change that goes with the older version.
    const Bytes a = OlderRecord("  First ", kOldCommands, 5, 0, 0, {3409});
    const Bytes b = OlderRecord("Second", kOldNextMacro, 0, 0, 5, {});
    const Bytes file = Section(docfile::kMacro, [&] {
        uint32_t id = 0;
        uint16_t n = 0;
        for (const Bytes* r : {&a, &b}) {
            ASSERT_EQ(DocAddDirEntry(&id, ++n), 0);
            ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(r->size()), kRecOlderMacro), 0);
            ASSERT_EQ(DocWriteBytes(r->data(), static_cast<uint32_t>(r->size())), 0);
        }
    }, version);
    // Reading just collects the records in a table kept with the document. A link holds a stored
    // number, which can be turned into a place in the list once the places of the records are
    // known.
    ReadSection(file, docfile::kMacro, version);
    ASSERT_NE(MacOldTableOf(doc_), nullptr);
    EXPECT_EQ(MacGetCount(doc_), 0) << "converted only once every record is in";
    ASSERT_EQ(MacFinishLoad(doc_, version), 0);
    EXPECT_EQ(MacOldTableOf(doc_), nullptr);
    ASSERT_EQ(MacGetCount(doc_), 2);
    const Macro30& first = *MacArray(doc_)->At(0);
    EXPECT_EQ(first.name, "First");
    ASSERT_EQ(Types(first), std::vector<int16_t>{kStepRecords}) << "3409 of older files is 4409";
    EXPECT_EQ(first.steps[0].option, 510u);
    const Macro30& second = *MacArray(doc_)->At(1);
    ASSERT_EQ(Types(second), std::vector<int16_t>{kStepRun});
    // The stored link 5 has become 0, the place of the first record. Left as it was, it would
    // point past the two macros there are.
    EXPECT_EQ(second.steps[0].Value1(), 0);
    EXPECT_TRUE(shown_.empty());
    // A record of type 14 in a file of 0x80000101 is skipped.
    MacFreeDocumentLists(doc_);
    // The same record bytes as before, so the file's version alone decides that no table is made.
    const Bytes skipped = Section(docfile::kMacro, [&] {
        uint32_t id = 0;
        ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
        ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(b.size()), kRecOlderMacro), 0);
        ASSERT_EQ(DocWriteBytes(b.data(), static_cast<uint32_t>(b.size())), 0);
    }, 0x80000101u);
    ReadSection(skipped, docfile::kMacro, 0x80000101u);
    EXPECT_EQ(MacOldTableOf(doc_), nullptr);
    EXPECT_EQ(MacGetCount(doc_), 0);
}

TEST_F(OlderMacros, ADamagedOlderRecordIsLeftOutWithOneMessage) {
    const uint32_t version = 0x80000010u;
    // A valid record of 126 + 12 = 138 bytes comes first, and then the size of its command block,
    // at offset 126, is raised to 4000.
    Bytes bad = OlderRecord("Broken", kOldCommands, 1, 0, 0, {4409});
    bytes::Put32(bad.data() + 126, 4000);  // a command block past the record
    const Bytes good = OlderRecord("Good", kOldBackToStart, 0, 0, 0, {});
    const Bytes file = Section(docfile::kMacro, [&] {
        uint32_t id = 0;
        uint16_t n = 0;
        // The cast gives both pointers the same type. One vector is const and the other is not,
        // and a braced list in a range-based for needs a single type.
        for (const Bytes* r : {static_cast<const Bytes*>(&bad), &good}) {
            ASSERT_EQ(DocAddDirEntry(&id, ++n), 0);
            ASSERT_EQ(DocBeginRecord(static_cast<uint32_t>(r->size()), kRecOlderMacro), 0);
            ASSERT_EQ(DocWriteBytes(r->data(), static_cast<uint32_t>(r->size())), 0);
        }
    }, version);
    ReadSection(file, docfile::kMacro, version);
    // The message comes while the records are read and not at the conversion, so the table that is
    // converted holds the good record alone.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].id, kMsgMacroUnreadable);
    EXPECT_EQ(shown_[0].text, "Broken");
    ASSERT_EQ(MacFinishLoad(doc_, version), 0);
    ASSERT_EQ(MacGetCount(doc_), 1);
    EXPECT_EQ(MacArray(doc_)->At(0)->name, "Good");
}

// ---- Through the document file ----

class MacroDocument : public load_test::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        MacInstallSections();
    }
    // The section owners stay installed while the base cleans up, and are removed after that.
    void TearDown() override {
        LoadTest::TearDown();
        MacUninstallSections();
    }
};

TEST_F(MacroDocument, MacrosAndSendKeysSurviveSaveAndReopen) {
    // Goes through the whole document file, so it also covers the installed section owners, which
    // the memory file tests bypass by calling the reader themselves.
    DocumentRecord* doc = BuildDocument();
    AMacroArray* list = MacArrayEnsure(doc);
    list->Append(std::make_unique<Macro30>(EveryStepType()));
    auto open = std::make_unique<Macro30>();
    open->name = "Open";
    open->steps.push_back(Step(kStepMessage, [](MacStep& s) {
        s.valueText = "Hello";
        s.optionText = "<<Name>>";
    }));
    open->steps.push_back(Step(kStepRecords));
    list->Append(std::move(open));
    // The members are in the order second, name, keys, so the entry's name is "Keys".
    MacSendKeysEnsure(doc)->push_back({"2nd", "Keys", "abc{ENTER}"});
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    // The streams are taken before the document is loaded and saved again, because the second save
    // writes to the same path.
    const load_test::Streams first = load_test::FileStreams(path_);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(load_test::shown.empty());
    ASSERT_EQ(MacGetCount(back), 2);
    // The types run from -1 to kLastStepType, which makes kLastStepType + 2 steps.
    EXPECT_EQ(MacArray(back)->At(0)->steps.size(), static_cast<size_t>(kLastStepType + 2));
    // The macro is called "Open" and is found as "open", so the search ignores case. The result is
    // its place in the list.
    EXPECT_EQ(MacFindByName(back, "open"), 1);
    EXPECT_EQ(MacArray(back)->At(1)->steps[0].optionText, "<<Name>>");
    ASSERT_NE(MacSendKeysList(back), nullptr);
    EXPECT_EQ(MacSendKeysList(back)->at(0).keys, "abc{ENTER}");
    // Saved again, the file holds the same streams.
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    load_test::ExpectSameButRevision(first, load_test::FileStreams(path_));
}

// Import and Export steps on server connections through a save and a
// reopen: a connection no table uses is listed after the tables' own, once
// however many steps use it; the steps name their places in the file and
// keep their connections in memory; reopened, each takes the engine's
// connection for its record again (none for a place beyond the list).
TEST_F(MacroDocument, TransferStepsKeepTheirConnectionsThroughSaveAndReopen) {
    constexpr uint32_t kServerType = 14;
    std::vector<DataSourceTypeRecord> types(1);
    types[0].typeCode = kServerType;
    types[0].libraryKind = kLibraryKindBuiltIn;
    // Keeps the neighbours as they were when the object was made, before the macros and the
    // records service are installed. The destructor undoes the whole arrangement, also when an
    // ASSERT ends the test early.
    struct Installed {
        app::Neighbours saved = app::Neighbour();
        explicit Installed(std::vector<DataSourceTypeRecord>& t) {
            app::Engine().types = t.data();
            app::Engine().typeCount = static_cast<uint32_t>(t.size());
        }
        ~Installed() {
            app::Engine().types = nullptr;
            app::Engine().typeCount = 0;
            app::InstallNeighbours(saved);
            // Takes the head of the engine's list each time. The loop ends because each record is
            // unlinked before it is freed, so the next call returns another one, or null when the
            // list is empty.
            while (EngineConnectionRecord* r = GetConnectionList()) {
                RemoveConnect(r);
                FreeConnection(r);
            }
        }
    } installed(types);
    // Static because the neighbours keep its address.
    static schemaops::SchemaRecordsServices<app::RecordsServices> records;
    // The macros are installed first and the set is read afterwards, so that adding the records
    // service does not undo what they put there.
    InstallMacros();
    app::Neighbours n = app::Neighbour();
    n.records = &records;
    app::InstallNeighbours(n);
    EngineConnectionRecord *east = nullptr, *west = nullptr;
    ASSERT_EQ(MakeConnection(kServerType, "east", nullptr, "ann", 0, nullptr, 1, &east), 0);
    ASSERT_EQ(MakeConnection(kServerType, "west", nullptr, "bob", 0, nullptr, 1, &west), 0);

    DocumentRecord* doc = BuildDocument();
    // The tables' connections come first: the first table's, then the
    // second's stored one (the fixture's).
    doc->tables[0]->connection = east;
    auto macro = std::make_unique<Macro30>();
    macro->name = "Move";
    // Four Import steps: west twice, a connection that a table uses too, and one without a
    // connection. The Export step below uses west a third time, and still the file may list it
    // once. The cast gives the null the type of the other entries.
    for (EngineConnectionRecord* c : {west, east, static_cast<EngineConnectionRecord*>(nullptr), west}) {
        MacStep in(kStepImport);
        in.imported.reset(transfer::ImportParamsCreate(doc->segment).release());
        std::strcpy(in.imported->source.tableSpec.name, "orders");
        in.imported->source.typeCode = kServerType;
        in.imported->source.tableSpec.connection = c;
        macro->steps.push_back(std::move(in));
    }
    MacStep out(kStepExport);
    out.exported.reset(transfer::ExportParamsCreate().release());
    std::strcpy(out.exported->target->tableSpec.name, "copy");
    out.exported->target->typeCode = kServerType;
    out.exported->target->tableSpec.connection = west;
    macro->steps.push_back(std::move(out));
    MacArrayEnsure(doc)->Append(std::move(macro));

    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    // The table gives its borrowed connection back. The connections are freed when the body ends,
    // which is before the fixture's TearDown runs.
    doc->tables[0]->connection = nullptr;
    // Three entries for seven users: east from the first table, the second table's stored one, and
    // west from the steps. The step that uses east adds none, because it is already listed.
    ASSERT_EQ(doc->connectionCount, 3);
    const auto* list = static_cast<const docrecords::StoredConnection*>(doc->connectionList);
    EXPECT_EQ(list[0].live, east);
    EXPECT_STREQ(list[1].server, "dsn=orders");
    EXPECT_EQ(list[2].live, west);
    EXPECT_STREQ(list[2].server, "west");
    EXPECT_STREQ(list[2].user, "bob");
    const std::vector<MacStep>& saved = MacArray(doc)->At(0)->steps;
    // Saving must not change the document in memory. A place number left in a step would go stale
    // as soon as the list of connections changed.
    EXPECT_EQ(saved[0].imported->source.tableSpec.connection, west);
    EXPECT_EQ(saved[0].imported->source.storedConnection, 0u) << "the places are the file's only";
    EXPECT_EQ(saved[4].exported->target->storedConnection, 0u);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->connectionCount, 3);
    ASSERT_EQ(MacGetCount(back), 1);
    const std::vector<MacStep>& steps = MacArray(back)->At(0)->steps;
    ASSERT_EQ(steps.size(), 5u);
    // The comparison is by address: a reopened step must hold the engine's existing connection and
    // not a second one with the same server and user.
    const std::vector<EngineConnectionRecord*> wanted = {west, east, nullptr, west};
    for (size_t i = 0; i < wanted.size(); ++i) {
        ASSERT_NE(steps[i].imported, nullptr) << i;
        EXPECT_EQ(steps[i].imported->source.tableSpec.connection, wanted[i]) << i;
        EXPECT_EQ(steps[i].imported->source.storedConnection, 0u) << i;
    }
    ASSERT_NE(steps[4].exported, nullptr);
    EXPECT_EQ(steps[4].exported->target->tableSpec.connection, west);

    // A place beyond the document's list names no connection.
    steps[1].imported->source.storedConnection = 4;
    // The document lists three connections, so place 4 lies past the end. A connection is set
    // beforehand so that the null afterwards can come only from the mapping. The step list is
    // const here, but the settings its steps point to are not.
    steps[1].imported->source.tableSpec.connection = east;
    MacMapStepConnections(back, kStepConnectionsRead);
    EXPECT_EQ(steps[1].imported->source.tableSpec.connection, nullptr);
}

// The reader hands the document to every owner's finish once all records
// are in (the macros convert older tables there).
TEST_F(MacroDocument, OwnersFinishOnceEveryRecordIsIn) {
    // Static so that the lambda can write to them without a capture. They keep their values from
    // one run to the next, which is why the count is set back to 0 before use.
    static int calls = 0;
    static uint32_t version = 0;
    static int macrosThen = -1;
    calls = 0;
    docio::DocSectionOwner probe;
    probe.finish = [](DocumentRecord* d, uint32_t v) {
        ++calls;
        version = v;
        // Counts the macros at the moment of the call. That shows whether the MACRO section had
        // already been read, which the later state of the document could not tell.
        macrosThen = MacGetCount(d);
        return 0;
    };
    // The probe takes the place of the font section's owner. It is a local object, so it is taken
    // out again after the load and before it goes out of scope.
    docio::DocSetSectionOwner(docfile::kFont, &probe);
    DocumentRecord* doc = BuildDocument();
    MacArrayEnsure(doc)->Append(std::make_unique<Macro30>());
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_EQ(calls, 0) << "a save finishes nothing";
    ASSERT_NE(Load(path_), nullptr);
    docio::DocSetSectionOwner(docfile::kFont, nullptr);
    EXPECT_EQ(calls, 1);
    // The version passed on is the file's own. The macros' finish needs it, as the conversion of
    // older tables depends on it.
    EXPECT_EQ(version, docfile::kVersionCurrent);
    EXPECT_EQ(macrosThen, 1) << "the MACRO section was read before";
}

}  // namespace

namespace {

// A document's scripts (the SCRIPT storage, kept by the script host) go
// through a save unchanged when the program has no script host: the save
// used to drop them.
TEST_F(MacroDocument, ScriptsSurviveASaveWithoutTheScriptHost) {
    // A first save creates the file, so that a script can be added to it from outside, as another
    // program would do.
    DocumentRecord* doc = BuildDocument();
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    // The scripts another program wrote into the file.
    IStorage* root = nullptr;
    ASSERT_TRUE(SUCCEEDED(AnsStgOpenStorage(path_.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                            &root)));
    IStorage* script = nullptr;
    IStorage* object = nullptr;
    IStream* text = nullptr;
    // Storages and streams inside a compound file have to be opened for exclusive access; another
    // sharing mode makes the call fail.
    ASSERT_TRUE(SUCCEEDED(root->CreateStorage(docfile::kScriptStorage, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                              0, 0, &script)));
    ASSERT_TRUE(SUCCEEDED(script->CreateStorage("Doc", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &object)));
    ASSERT_TRUE(SUCCEEDED(object->CreateStream("Main", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &text)));
    const std::string body = "Sub Main\r\n  Beep\r\nEnd Sub\r\n";
    ULONG written = 0;
    ASSERT_TRUE(SUCCEEDED(text->Write(body.data(), static_cast<ULONG>(body.size()), &written)));
    // The stream and the inner storages are released from the inside out, then the root is
    // committed. The root was opened for exclusive access, so it has to be released before the
    // file is read again.
    text->Release();
    object->Release();
    script->Release();
    root->Commit(0);
    root->Release();
    const load_test::Streams before = load_test::FileStreams(path_);
    // Makes sure that the script really is in the file before the test starts. Otherwise a later
    // failure could not be blamed on the save.
    ASSERT_EQ(before.count("SCRIPT/Doc/Main"), 1u);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    const load_test::Streams after = load_test::FileStreams(path_);
    ASSERT_EQ(after.count("SCRIPT/Doc/Main"), 1u);
    // Compares the contents and not just the name, as a stream that was created again but left
    // empty would pass the check above.
    EXPECT_EQ(std::string(after.at("SCRIPT/Doc/Main").begin(), after.at("SCRIPT/Doc/Main").end()), body);
    // Saved again, the file is the same.
    ASSERT_EQ(docio::SaveDocument(back, nullptr, nullptr), 0);
    load_test::ExpectSameButRevision(after, load_test::FileStreams(path_));
}

}  // namespace

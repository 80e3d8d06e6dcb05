// A short fixed-seed run of the MACRO and SENDKEY readers' target: the seed
// is a file whose sections hold a macro with a step of every type that
// carries data (a Mail step's record among them) and two send-keys
// definitions; mutations damage the compound file or one of its streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app_state.h"
#include "byte_order.h"
#include "damaged_files.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "macro_model.h"
#include "macro_storage.h"
#include "mail_message.h"
#include "mail_stored.h"
#include "mail_text.h"
#include "vlmrexpr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
namespace macrofuzz {
extern int lastMacros;
extern int lastSendKeys;
extern int macrosRead;
extern int recordsOffered;
}  // namespace macrofuzz

namespace {

using docfuzz::Bytes;
using namespace macros;

FormulaPtr Formula(const char* text) {
    uint8_t code[64];
    uint32_t length = sizeof code, errorAt = 0;
    EXPECT_EQ(exprParse(text, &length, code, nullptr, nullptr, &errorAt, nullptr), 0);
    return MacFormulaFromCode(code, length);
}

Bytes Seed() {
    Macro30 a;
    a.name = "Seed";
    for (int16_t t : {kStepView, kStepReplicate, kStepMessage, kStepPrint, kStepRun, kStepSet, kStepSort, kStepTab}) {
        MacStep s(t);
        if (StepHasValueText(t)) s.valueText = "Orders <<Name>>";
        if (t == kStepReplicate || t == kStepMessage) s.optionText = "second";
        if (t == kStepMessage) {
            s.message = std::make_unique<MacMessageData>();
            s.message->button1 = "OK";
        }
        if (t == kStepPrint) {
            s.print = std::make_unique<MacPrintSettings>();
            s.print->deviceMode = {1, 2, 3};
            s.print->customText = "c";
        }
        if (t == kStepRun || t == kStepSet) s.formula = Formula("1 + 2");
        if (t == kStepSort) {
            uint8_t code[16];
            uint32_t length = sizeof code, errorAt = 0;
            EXPECT_EQ(exprParse("3", &length, code, nullptr, nullptr, &errorAt, nullptr), 0);
            ExpressionList* list = nullptr;
            EXPECT_EQ(exprCreateS(&list), 0);
            EXPECT_EQ(exprAddS(code, length, kValueNumber, 8, 1, &list), 0);
            s.list.reset(list);
        }
        a.steps.push_back(std::move(s));
    }
    // A Mail step with a record of one recipient and a first text, then a
    // step after it.
    MacStep mail(kStepMail);
    files::MailMessage* message = files::MailNewMessage();
    EXPECT_NE(message, nullptr);
    message->recipients.present = 1;
    message->recipients.count = 1;
    message->recipients.entries = static_cast<files::MailAddress*>(app::MemAllocZeroed(sizeof(files::MailAddress)));
    message->recipients.entries[0].address = files::MailDupText("ann@example.org", 255, 0);
    message->firstText = files::MailDupText("Orders <<Name>>", 1022, 0);
    mail.mail.reset(message);
    a.steps.push_back(std::move(mail));
    a.steps.emplace_back(kStepTab);
    Macro30 b;
    b.name = "Second";
    b.steps.emplace_back(kStepRecords);
    ILockBytes* file = docfuzz::BeginMemoryFile();
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(DocWriteVersion(DocContext().root, docfile::kVersionCurrent), 0);
    EXPECT_EQ(CreateSectionStorages(), 0);
    EXPECT_EQ(DocOpenSectionStorage(docfile::kMacro), 0);
    uint32_t id = 0;
    EXPECT_EQ(DocAddDirEntry(&id, 1), 0);
    EXPECT_EQ(MacWriteRecord(a), 0);
    EXPECT_EQ(DocAddDirEntry(&id, 2), 0);
    EXPECT_EQ(MacWriteRecord(b), 0);
    EXPECT_EQ(DocOpenSectionStorage(docfile::kSendKey), 0);
    EXPECT_EQ(DocAddDirEntry(&id, 1), 0);
    EXPECT_EQ(MacSendKeysWrite({"x", "One", "{TAB}"}), 0);
    EXPECT_EQ(DocAddDirEntry(&id, 2), 0);
    EXPECT_EQ(MacSendKeysWrite({"", "Two", "[[One]]"}), 0);
    return docfuzz::FinishMemoryFile(file);
}

// Two records of an older macro table (type 14), each with a condition
// formula and a next macro.
Bytes OlderSeed() {
    ILockBytes* file = docfuzz::BeginMemoryFile();
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(DocWriteVersion(DocContext().root, 0x80000010u), 0);
    EXPECT_EQ(CreateSectionStorages(), 0);
    EXPECT_EQ(DocOpenSectionStorage(docfile::kMacro), 0);
    DocContext().fileVersion = 0x80000010u;
    FormulaPtr condition = Formula("1 < 2");
    for (uint16_t i = 0; i < 2; ++i) {
        Bytes r(126, 0);
        bytes::Put16(r.data() + 4, 0x1 | 0x80);
        bytes::Put16(r.data() + 8, static_cast<uint16_t>(3 - i));
        bytes::Put16(r.data() + 12, 3);
        std::memcpy(r.data() + 14, i ? "Old2" : "Old1", 4);
        uint32_t id = 0;
        EXPECT_EQ(DocAddDirEntry(&id, static_cast<uint16_t>(i + 1)), 0);
        // Files of this age keep a formula as the image of its block.
        const uint16_t image = static_cast<uint16_t>(kFormulaHeadSize + bytes::Get16(condition.get() + kFormulaCodeLengthAt));
        EXPECT_EQ(DocBeginRecord(static_cast<uint32_t>(r.size()) + 2 + image, 14), 0);
        EXPECT_EQ(DocWriteBytes(r.data(), static_cast<uint32_t>(r.size())), 0);
        EXPECT_EQ(DocWriteU16(image), 0);
        EXPECT_EQ(DocWriteBytes(condition.get(), image), 0);
    }
    return docfuzz::FinishMemoryFile(file);
}

TEST(MacroFuzzSmoke, DamagedMacroSectionsGiveStatuses) {
    // The target's first call installs what it reads with (the files
    // subsystem's mail records among it), which the seed is written with.
    LLVMFuzzerTestOneInput(nullptr, 0);
    const std::vector<Bytes> seeds = {Seed(), OlderSeed()};
    ASSERT_FALSE(seeds[0].empty());
    ASSERT_FALSE(seeds[1].empty());
    LLVMFuzzerTestOneInput(seeds[0].data(), seeds[0].size());
    EXPECT_EQ(macrofuzz::lastMacros, 2);
    EXPECT_EQ(macrofuzz::lastSendKeys, 2);
    LLVMFuzzerTestOneInput(seeds[1].data(), seeds[1].size());
    EXPECT_EQ(macrofuzz::lastMacros, 2) << "the older table converted";
    macrofuzz::macrosRead = macrofuzz::recordsOffered = 0;
    docfuzz::RunDamaged(seeds, 3000, 4, &LLVMFuzzerTestOneInput);
    // Most damage lands in the records, not in the file around them.
    EXPECT_GT(macrofuzz::recordsOffered, 3000);
    EXPECT_GT(macrofuzz::macrosRead, 1000);
    std::printf("records offered %d, macros read %d\n", macrofuzz::recordsOffered, macrofuzz::macrosRead);
}

}  // namespace

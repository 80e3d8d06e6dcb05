// Delimited text files opened as tables: the delimiter dialog, the answer it
// starts from, and the copy into a scratch table.
#include "delimited_open.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "error_report.h"
#include "message_box.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "qengine_text.h"
#include "str_helpers.h"
#include "text_file_layout_dialogs.h"
#include "view_context.h"

namespace docopen {
namespace {

constexpr size_t kFirstLineProbe = 4096;
constexpr uint32_t kTextFileDelimited = 2;   // the type record's text-file kind
// Bit 0 of word 0 in the parameter block that OpenDelimitedAsked hands back.
constexpr SlotWord kAnsweredReadOnly = 0x01;
constexpr int32_t kRecordsPerRead = 64;

// The separator the line divides by most often, outside double quotes.
char MostUsedSeparator(const std::string& line) {
    const char candidates[] = {'\t', ';', ','};
    size_t counts[3] = {0, 0, 0};
    bool quoted = false;
    for (char c : line) {
        // A doubled quote inside a quoted field toggles twice and leaves the state as it was. In
        // "a,b";c;d the comma lies between quotes and is not counted, so the semicolon wins by 2
        // to 0.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        for (size_t i = 0; i < 3; ++i)
            if (c == candidates[i]) ++counts[i];
    }
    size_t best = 2;  // comma, also when the line has none of them
    for (size_t i = 0; i < 3; ++i)
        if (counts[i] > counts[best]) best = i;
    return candidates[best];
}

// Copies the values of one text record into a scratch record.
int CopyRecord(TableHandle* text, RecordBuffer* from, TableHandle* copy, std::vector<uint8_t>& work) {
    auto* record = reinterpret_cast<RecordBuffer*>(work.data());
    // The work buffer serves every record in turn and is set up anew each time, so no value of the
    // previous record remains.
    DataBuffInit(copy->fieldCount, copy->recordIdSize, record);
    const uint32_t n = std::min(text->fieldCount, copy->fieldCount);
    for (uint32_t i = 0; i < n; ++i) {
        const void* value = DataBuffGetValuePtr(&text->fields[i], from);
        // A field without a value is skipped and stays as DataBuffInit left it.
        if (!value) continue;
        if (DataBuffSetValue(&copy->fields[i], record, static_cast<uint32_t>(work.size()), value) != 0)
            return kEngineOutOfMemory;
    }
    return XInsertRecord(copy, reinterpret_cast<SlotWord>(record), static_cast<SlotWord>(work.size()));
}

// Reads every record of the text table into the scratch table.
int CopyRecords(TableHandle* text, TableHandle* copy) {
    // Room for a full batch of 64 records. CopyRecords returns 0 only once a read succeeds with no
    // records; any other status from a read or an insert ends the copy at once.
    std::vector<uint8_t> area(static_cast<size_t>(text->recordSize) * kRecordsPerRead + 8);
    std::vector<uint8_t> work(static_cast<size_t>(copy->recordSize) + 64);
    for (bool first = true;; first = false) {
        // Goes in as the number of records wanted and comes back as the number read, so it has to
        // be set again for each batch.
        int32_t count = kRecordsPerRead;
        const SlotWord countAt = reinterpret_cast<SlotWord>(&count);
        const SlotWord space = static_cast<SlotWord>(area.size());
        const SlotWord into = reinterpret_cast<SlotWord>(area.data());
        const int r = first ? XReadFirst(text, 0, countAt, space, into) : XReadNext(text, 0, 0, 0, countAt, space, into);
        if (r != 0) return r;
        if (count <= 0) return 0;
        uint8_t* at = area.data();
        for (int32_t i = 0; i < count; ++i) {
            auto* record = reinterpret_cast<RecordBuffer*>(at);
            if (const int c = CopyRecord(text, record, copy, work)) return c;
            uint32_t used = 0;
            // Each record begins with its own length in 32 bits, which leads to the next: with
            // lengths 40 and 36 the second record starts at 40 and the third at 76. It is copied
            // out because a record need not start on an aligned address.
            std::memcpy(&used, at, sizeof used);
            // A zero length would leave the position where it is and copy the same record again.
            if (used == 0) return kEngineOutOfMemory;
            at += used;
        }
    }
}

// Gives the row in the engine's type list, which is what XCreateTable takes, not the type code; -1
// when the list is absent or has no such row.
int ScratchTypeIndex() {
    const app::EngineLink& link = app::Engine();
    for (uint32_t i = 0; link.types && i < link.typeCount; ++i)
        if (link.types[i].typeCode == kTypeCodeScratch) return static_cast<int>(i);
    return -1;
}

}  // namespace

DelimitedChoice ProposedDelimitedChoice(const std::string& path) {
    DelimitedChoice choice;
    // The extension alone decides here; the file is not read.
    if (strcasecmp(app::UtilFileExtensionText(path.c_str()).c_str(), "tab") == 0) {
        choice.separator = '\t';
        return choice;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line(kFirstLineProbe, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    // Cut to what was really read. A file that cannot be opened gives an empty line, and so the
    // comma.
    line.resize(static_cast<size_t>(in.gcount()));
    const size_t end = line.find_first_of("\r\n");
    // A first line longer than the probe is judged by its first 4096 bytes.
    if (end != std::string::npos) line.resize(end);
    choice.separator = MostUsedSeparator(line);
    return choice;
}

bool FileDelimiterDialog(DelimitedChoice* choice) {
    files::DelimitedTextOptions options;
    options.delimiter = choice->separator;
    options.firstOption = choice->oem ? 1 : 0;
    options.secondOption = choice->namesLine ? 1 : 0;
    // Any result but 1 returns before the choice is written to.
    if (files::FileDelimiterDialog(&options) != 1) return false;
    choice->separator = options.delimiter;
    choice->oem = options.firstOption != 0;
    choice->namesLine = options.secondOption != 0;
    return true;
}

int OpenDelimitedCopy(int typeIndex, const char* path, const DelimitedChoice& choice, TableHandle** copy) {
    *copy = nullptr;
    // Looked up before the file is opened, so this early return has nothing to close.
    const int scratchType = ScratchTypeIndex();
    if (scratchType < 0) return kEngineNotSupported;
    OpenParameterBlock block{};
    SetDelimitedOptions(&block, choice.separator, choice.oem, choice.namesLine);
    TableHandle* text = nullptr;
    int r = XOpenTable(typeIndex, 0, path, &text, &block);
    // Success without a handle is turned into an error, because the steps below read the handle's
    // fields.
    if (r != 0 || !text) return r ? r : kEngineNotFound;
    OpenParameterBlock scratchBlock{};
    scratchBlock.words[1] = kTypeCodeScratch;
    TableHandle* made = nullptr;
    // The new table takes its fields from the open text table, which therefore stays open until
    // the records have been copied.
    r = XCreateTable(scratchType, 0, nullptr, static_cast<SlotWord>(text->fieldCount),
                     reinterpret_cast<SlotWord>(text->fields), &made, &scratchBlock);
    if (r == 0 && made) r = CopyRecords(text, made);
    XCloseTable(text);
    if (r != 0) {
        // A partly filled scratch table is closed and not handed out; *copy is still null then.
        if (made) XCloseTable(made);
        return r;
    }
    *copy = made;
    return 0;
}

bool IsDelimitedTextType(int typeIndex) {
    const app::EngineLink& engine = app::Engine();
    // The index is checked against both ends of the list before the row is read, so -1 simply
    // answers false.
    return typeIndex >= 0 && engine.types && static_cast<uint32_t>(typeIndex) < engine.typeCount &&
           engine.types[typeIndex].textFileKind == kTextFileDelimited;
}

int OpenDelimitedAsked(const char* path, int typeIndex, TableHandle** handle, OpenParameterBlock* block) {
    *handle = nullptr;
    DelimitedChoice choice = ProposedDelimitedChoice(path);
    // Cancelling returns before the file is opened as a table; *handle is null and *block keeps
    // what the caller had in it.
    if (!FileDelimiterDialog(&choice)) return kEngineCancelled;
    app::BeginWaitCursor();
    const int status = OpenDelimitedCopy(typeIndex, path, choice, handle);
    app::EndWaitCursor();
    *block = OpenParameterBlock{};
    // Set whatever the status, so after a failed copy the block reads the same as after a good
    // one.
    block->words[0] = kAnsweredReadOnly;
    return status;
}

}  // namespace docopen

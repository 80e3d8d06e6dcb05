/*
 * Turns the flag-based macro records of older document files into macros made of steps. Records
 * arrive one at a time or as one whole table and gather in a table that hangs on the document
 * until the load finishes. References between records are then changed from stored numbers to
 * positions, the named records of old enough files are converted, and the table is freed.
 * Conversion has to wait until then because a record may refer to one that is read after it.
 * Damage is reported to the user and the load goes on.
 */
#include "macro_old_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "byte_order.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "macro_connections.h"
#include "macro_run.h"
#include "document_io.h"
#include "error_report.h"
#include "find_record.h"
#include "macro_storage.h"
#include "platform/win_memory.h"
#include "platform/win_resources.h"
#include "app_state.h"
#include "str_helpers.h"
#include "vlmrexpr.h"

namespace macros {
namespace {

constexpr uint32_t kVersionWholeTable = 0x80000004u;      // before: the table in one record
constexpr uint32_t kVersionCommandIds = 0x8000000Cu;      // up to: command ids rewritten
constexpr uint32_t kVersionFindStepText = 0x80000119u;  // before: Find steps keep their find's name
constexpr uint32_t kEarliestRecordSize = 140;

// A command list: a global block of u32 ids ended by 0.
int ReadCommands(MacOldRecord* r, uint32_t version) {
    HGLOBAL block = nullptr;
    uint32_t size = 0;
    // A read that succeeds without giving a block means an empty list, not an error.
    if (int s = DocReadGlobalBlock(GMEM_MOVEABLE, &block, &size)) return s;
    if (!block) return kDocOk;
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    // The loop stops at a zero id or after the last whole four bytes, so a list without its end
    // mark still stays inside the block.
    for (uint32_t at = 0; p && at + 4 <= size; at += 4) {
        uint32_t id = bytes::Get32(p + at);
        if (id == 0) break;
        // At exactly 0x8000000C three single ids are exchanged, while files before it have the
        // whole range 3000 to 3999 moved up by 1000, so 3327 becomes 4327. Ids of later versions
        // pass unchanged.
        if (version == kVersionCommandIds) {
            if (id == 4332) id = 4322;
            else if (id == 4334) id = 4349;
            else if (id == 4337) id = 4327;
        } else if (version < kVersionCommandIds && id >= 3000 && id <= 3999) {
            id += 1000;
        }
        r->commands.push_back(id);
    }
    if (p) GlobalUnlock(block);
    GlobalFree(block);
    return kDocOk;
}

int ReadFormula(FormulaPtr* out) {
    uint8_t* block = nullptr;
    const int s = DocReadExpression(&block);
    // The block is handed to its owner before the caller sees the status, so whatever a failed
    // read left behind is released with the record.
    out->reset(block);
    return s;
}

// The blocks that follow a record, as its flags announce them.
int ReadRecordBlocks(MacOldRecord* r, uint32_t version) {
    // These tests follow the order of the blocks in the stream. Swapping two of them, or skipping
    // a block that is announced, would start the next read in the wrong place.
    if (r->flags & kOldCommands) {
        if (int s = ReadCommands(r, version)) return s;
    }
    if (r->flags & kOldCondition) {
        if (int s = ReadFormula(&r->condition)) return s;
    }
    if (r->flags & kOldSet) {
        if (int s = ReadFormula(&r->setFormula)) return s;
    }
    // With kOldNoSort set there is no list in the stream to read; the record then keeps an empty
    // sort beside its kOldSort flag.
    if ((r->flags & kOldSort) && !(r->flags & kOldNoSort)) return MacReadListRecord(&r->sort, version);
    return kDocOk;
}

void CopyName(char* to, size_t size, const uint8_t* from) {
    std::memcpy(to, from, size);
    // The stored text may fill its field without an end mark, so the last byte is given up for
    // one: a 30 byte name keeps at most 29 characters.
    to[size - 1] = 0;
}

// A free slot of the table, grown by one record when none is free.
MacOldRecord* FreeSlot(DocumentRecord* doc, int* status) {
    if (!doc->oldMacroTable) doc->oldMacroTable = new MacOldTable;
    MacOldTable& table = *MacOldTableOf(doc);
    for (MacOldRecord& r : table)
        if (r.IsFree()) return &r;
    // A table of 254 records may still grow by one, so it ends at 255, the same limit
    // MacOldTableReadAll sets for its count.
    if (table.size() > static_cast<size_t>(kMaxOldRecords)) {
        *status = -9;
        return nullptr;
    }
    // Growing can move the records in memory, so a returned slot is valid only until the table
    // grows again.
    table.emplace_back();
    return &table.back();
}

void ReportDamaged(DocumentRecord* doc, const char* name, int status, size_t n) {
    // A record whose name is missing or empty is shown by its number, such as #3.
    const std::string shown = name && *name ? name : "#" + std::to_string(n);
    docio::DocGetIoHooks().showMessage(kMsgMacroUnreadable, doc, shown.c_str(), status);
}

// Reads with the record checks silenced: a damaged record gets one message
// of its own.
template <class F>
int Silenced(F read) {
    // The reporter in force is saved and put back after the read, so the callback must hand a
    // failure back as a status and return normally.
    const DocRecordReporter saved = DocGetRecordReporter();
    DocSetRecordReporter([](int, uint32_t) {});
    const int s = read();
    DocSetRecordReporter(saved);
    return s;
}

// Entries {old command, 870 + type, option} of the conversion table.
bool LoadCommandTable(std::vector<uint16_t>* entries) {
    HMODULE module = app::App().resources;
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCE(kResOldCommands), RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!data) return false;
    const size_t words = SizeofResource(module, found) / 2;
    // Only whole entries of three words are taken. A zero in either of the first two words ends
    // the table, while a zero option is a valid value.
    for (size_t i = 0; i + 2 < words; i += 3) {
        const uint16_t old = bytes::Get16(data + 2 * i), type = bytes::Get16(data + 2 * i + 2);
        if (old == 0 || type == 0) break;
        entries->insert(entries->end(), {old, type, bytes::Get16(data + 2 * i + 4)});
    }
    return true;
}

// A number outside the range turns into kNoMacro. The range belongs to the caller, and the two
// uses differ in whether position 0 is accepted.
int16_t InRange(int16_t n, int low, int high) { return n >= low && n <= high ? n : static_cast<int16_t>(kNoMacro); }

}  // namespace

MacOldTable* MacOldTableOf(const DocumentRecord* doc) {
    return doc ? static_cast<MacOldTable*>(doc->oldMacroTable) : nullptr;
}

void MacOldTableFree(DocumentRecord* doc) {
    if (!doc) return;
    delete MacOldTableOf(doc);
    // Clearing the pointer makes a second call harmless and lets FreeSlot begin a new table.
    doc->oldMacroTable = nullptr;
}

// The record is built in a local and moved into its slot only after all its blocks have been read,
// so the table never holds half a record. A full table is the one case that returns an error;
// damage is reported and answered with success.
int MacOldRecordRead(DocumentRecord* doc, uint16_t type, uint32_t version) {
    int status = 0;
    MacOldRecord* slot = FreeSlot(doc, &status);
    if (!slot) return status;
    // A record of type kRecOldMacro ends before the two bytes of the function key, which then
    // stays 0.
    const uint32_t size = type == kRecOldMacro ? 124 : 126;
    MacOldRecord r;
    const int s = Silenced([&] {
        if (!MacRecordHas(size)) return kDocReadError;
        uint8_t raw[126] = {};
        if (int st = DocReadAll(raw, size)) return st;
        r.setTarget = bytes::Get32(raw);
        r.flags = bytes::Get16(raw + 4);
        r.findId = static_cast<int16_t>(bytes::Get16(raw + 6));
        r.stored = static_cast<int16_t>(bytes::Get16(raw + 8));
        r.altMacro = static_cast<int16_t>(bytes::Get16(raw + 10));
        r.nextMacro = static_cast<int16_t>(bytes::Get16(raw + 12));
        // The texts lie end to end: the name takes 30 bytes from 14, the view name 80 bytes from
        // 44, and the function key follows at 124.
        CopyName(r.name, sizeof r.name, raw + 14);
        CopyName(r.viewName, sizeof r.viewName, raw + 44);
        if (size == 126) r.functionKey = bytes::Get16(raw + 124);
        app::StrTrimBlanks(r.name);
        return ReadRecordBlocks(&r, version);
    });
    if (s != kDocOk) {
        // When a later block fails the name has already been read and identifies the record;
        // otherwise its place, counted from 1, does.
        ReportDamaged(doc, r.name, s, static_cast<size_t>(slot - MacOldTableOf(doc)->data()) + 1);
        *slot = MacOldRecord{};
        // Damage costs this one record, and success is returned so that the load carries on with
        // the next.
        return kDocOk;
    }
    *slot = std::move(r);
    return kDocOk;
}

int MacOldTableReadAll(DocumentRecord* doc, uint16_t count, uint32_t version) {
    // The block stands for the whole table, so anything gathered earlier is dropped.
    MacOldTableFree(doc);
    doc->oldMacroTable = new MacOldTable;
    MacOldTable& table = *MacOldTableOf(doc);
    const int s = Silenced([&] {
        HGLOBAL block = nullptr;
        uint32_t size = 0;
        if (int st = DocReadGlobalBlock(GMEM_MOVEABLE, &block, &size)) return st;
        // The block is read even for a count of 0, which leaves the stream behind it.
        if (count == 0) {
            if (block) GlobalFree(block);
            return static_cast<int>(kDocOk);
        }
        // The block must cover every record the count promises before one is touched: three
        // records need 420 bytes.
        if (!block || size < static_cast<uint32_t>(count) * kEarliestRecordSize || count > kMaxOldRecords + 1) {
            if (block) GlobalFree(block);
            return kDocReadError;
        }
        const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
        for (uint16_t i = 0; p && i < count; ++i) {
            const uint8_t* e = p + static_cast<size_t>(i) * kEarliestRecordSize;
            MacOldRecord r;
            r.setTarget = bytes::Get32(e);
            // The low eight flags are taken as stored, and kOldCommands is derived from a nonzero
            // value at byte 6. Flags of 0x05 with such a value become 0x105.
            const uint16_t flags = bytes::Get16(e + 4) & 0xFF;
            r.flags = static_cast<uint16_t>(bytes::Get32(e + 6) ? flags | kOldCommands : flags);
            r.findId = static_cast<int16_t>(bytes::Get16(e + 18));
            // The place in the block is the record's number here, so renumbering finds nothing to
            // move for these records.
            r.stored = static_cast<int16_t>(i);
            r.altMacro = static_cast<int16_t>(bytes::Get16(e + 26));
            r.nextMacro = static_cast<int16_t>(bytes::Get16(e + 28));
            CopyName(r.name, sizeof r.name, e + 30);
            CopyName(r.viewName, sizeof r.viewName, e + 60);
            table.push_back(std::move(r));
        }
        if (p) GlobalUnlock(block);
        GlobalFree(block);
        // The variable blocks follow the table block, record by record. Unnamed records take part
        // as well, since their flags can announce blocks that must be read past.
        for (MacOldRecord& r : table)
            if (int st = ReadRecordBlocks(&r, version)) return st;
        return static_cast<int>(kDocOk);
    });
    if (s != kDocOk) {
        // The records share one stream: none can be trusted after damage.
        ReportDamaged(doc, nullptr, s, 1);
        MacOldTableFree(doc);
    }
    return kDocOk;
}

void MacOldTableRenumber(MacOldTable* table) {
    if (!table) return;
    // Stored numbers become positions all at once: renumbering record by
    // record would take a reference already moved to a new number for one
    // still to be moved when a stored number equals another's position.
    std::vector<std::pair<int16_t, int16_t>> moves;  // stored -> position
    // Positions are kept as signed 16-bit numbers, which is why the walk stops at 0x7FFF.
    for (size_t i = 0; i < table->size() && i < 0x7FFF; ++i) {
        const MacOldRecord& r = (*table)[i];
        if (!r.IsFree() && r.stored != static_cast<int16_t>(i)) moves.emplace_back(r.stored, static_cast<int16_t>(i));
    }
    // Records stored as 5 and 0 at positions 0 and 1 give the moves 5 to 0 and 0 to 1. A reference
    // to 5 becomes 0 and stops there, without going on to 1. A number without a move is returned
    // unchanged.
    auto moved = [&](int16_t n) {
        for (const auto& [from, to] : moves)
            if (from == n) return to;
        return n;
    };
    for (MacOldRecord& r : *table) {
        if (r.IsFree()) continue;
        r.altMacro = moved(r.altMacro);
        r.nextMacro = moved(r.nextMacro);
    }
}

// Steps are added in a fixed order, the condition first and the next macro last, with the commands
// just before it. The record still belongs to the table, so its formulas and sort list are copied,
// not moved.
int MacConvertOldRecord(DocumentRecord* doc, const MacOldRecord& r) {
    if (r.IsFree()) return -1;
    std::vector<uint16_t> table;
    // The conversion table is loaded before anything is built, so a missing resource leaves no
    // partly converted macro in the document.
    if ((r.flags & kOldCommands) && !LoadCommandTable(&table)) {
        app::ErrorReportRecord report;
        report.messageId = kMsgResourceMissing;
        report.document = doc;
        app::ReportError(&report);
        return 0;
    }
    auto m = std::make_unique<Macro30>();
    m->name = r.name;
    if (m->name.size() > kMacroNameMax) m->name.resize(kMacroNameMax);
    // Only the hidden bit is carried over as a flag.
    m->flags = r.flags & kOldHidden;
    m->functionKey = r.functionKey;
    if (r.flags & kOldCondition) {
        MacStep s(kStepRun);
        const bool orElse = r.flags & kOldElseMacro;
        s.SetValueHalves(static_cast<uint16_t>(kNoMacro),
                         static_cast<uint16_t>(orElse ? InRange(r.altMacro, 1, 254) : kNoMacro));
        s.SetOptionHalves(orElse ? kRunNoReturn : 0, kRunContinue);
        s.formula = CopyFormula(r.condition.get());
        m->steps.push_back(std::move(s));
    }
    if (r.flags & kOldView) {
        MacStep s(kStepView);
        s.valueText = r.viewName;
        m->steps.push_back(std::move(s));
    }
    if (r.flags & kOldFind) {
        MacStep s(kStepFind);
        // Here 0 and -1 are not find numbers but select fixed options; any other number travels in
        // the second half of the option.
        if (r.findId == 0) s.option = 530;
        else if (r.findId == -1) s.option = 540;
        else s.SetOptionHalves(kFindRunNamed, static_cast<uint16_t>(r.findId));
        m->steps.push_back(std::move(s));
    }
    if (r.flags & kOldSort) {
        MacStep s(kStepSort);
        s.option = 1;
        s.list = CopyList(r.sort.get());
        m->steps.push_back(std::move(s));
    }
    if (r.flags & kOldBackToStart) {
        MacStep s(kStepRecords);
        s.option = 530;
        m->steps.push_back(std::move(s));
    }
    if (r.flags & kOldSet) {
        MacStep s(kStepSet);
        s.value = r.setTarget;
        s.formula = CopyFormula(r.setFormula.get());
        m->steps.push_back(std::move(s));
    }
    for (uint32_t command : r.commands) {
        // The first usable entry settles a command: a second word of 872 gives step type 2. Words
        // below 870 are passed over, a type beyond kLastStepType ends the search, and a command
        // without an entry adds no step.
        for (size_t e = 0; e + 2 < table.size(); e += 3) {
            if (table[e] != command || table[e + 1] < kStepCommandBase) continue;
            const auto type = static_cast<int16_t>(table[e + 1] - kStepCommandBase);
            if (type > kLastStepType) break;
            MacStep s(type);
            s.option = table[e + 2];
            // Print option 2 is rewritten as option 1 with print settings of its own. Those flags
            // are the print dialog's, in which 1 is PD_SELECTION.
            if (type == kStepPrint && s.option == 2) {
                s.option = 1;
                s.print = std::make_unique<MacPrintSettings>();
                s.print->flags |= 1;
            }
            m->steps.push_back(std::move(s));
            break;
        }
    }
    if (r.flags & kOldNextMacro) {
        MacStep s(kStepRun);
        s.SetValueHalves(static_cast<uint16_t>(InRange(r.nextMacro, 0, 254)), 0);
        s.option = 0;
        m->steps.push_back(std::move(s));
    }
    return MacArrayEnsure(doc)->Append(std::move(m));
}

int MacFinishLoad(DocumentRecord* doc, uint32_t version) {
    // The Import and Export steps name their connections by the records just read.
    MacMapStepConnections(doc, kStepConnectionsRead);
    MacOldTable* table = MacOldTableOf(doc);
    const bool named = table && std::any_of(table->begin(), table->end(), [](const MacOldRecord& r) { return !r.IsFree(); });
    if (named) {
        // Renumbering has to come before the conversion, which copies the references into the
        // values of the steps.
        MacOldTableRenumber(table);
        if (version < docfile::kVersionOldMacros)
            for (const MacOldRecord& r : *table) MacConvertOldRecord(doc, r);
    }
    MacOldTableFree(doc);
    if (version >= kVersionFindStepText) return kDocOk;
    // Older Find steps kept the name of their find in a text; older Find
    // steps without an inline find become Find steps of the find assistant.
    AMacroArray* list = MacArray(doc);
    for (int i = 0; list && i < list->Count(); ++i) {
        for (MacStep& s : list->At(i)->steps) {
            if (s.type == kStepFind && s.valueText) {
                finds::FindRecord* f = s.Option1() == kFindRunNamed ? finds::FindAt(doc, s.Option2()) : nullptr;
                // An existing name wins over the step's text. The copy is cut to fit the field,
                // and the step's text is dropped whether or not it was used.
                if (f && !f->name[0]) std::snprintf(f->name, sizeof f->name, "%s", s.valueText->c_str());
                s.valueText.reset();
            } else if (s.type == kStepOldFind && !s.list) {
                s.SetType(kStepFind);
                s.option = kFindAssistant;
            }
        }
    }
    return kDocOk;
}

}  // namespace macros

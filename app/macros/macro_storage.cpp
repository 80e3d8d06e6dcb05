/*
 * Stores a document's macros and SendKeys entries as records and reads them back, choosing the
 * reading path by record type and file version. MacInstallSections registers the section owners,
 * whose callbacks lead to MacWriteAll, MacSendKeysWriteAll and MacReadOwnerRecord. A macro record
 * is a fixed header, a step count and the steps, each with an 18-byte head and whatever its type
 * adds. Sizes are computed before writing, so the size and write functions must agree to the byte.
 * Reading draws on the shared document context, whose remaining count limits each read. Parameters
 * that cannot be taken apart are kept as raw bytes, together with all steps behind them, and
 * written back unchanged.
 */
#include "macro_storage.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "doc_file.h"
#include "doc_layout.h"
#include "document_io.h"
#include "find_section.h"
#include "macro_old_table.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "schema.h"
#include "transfer_params.h"
#include "vlmrexpr.h"

namespace macros {
namespace {

// File versions where the records changed.
constexpr uint32_t kVersionOldRunForm = 0x80000044u;    // up to: Run options in the older form
constexpr uint32_t kVersionMailRecord = 0x80000100u;    // from: the current mail record
constexpr uint32_t kVersionMessageData = 0x80000107u;   // from: Message button data
constexpr uint32_t kVersionCurrentLists = 0x800000FFu;  // above: expression lists of the current form
constexpr uint32_t kVersionFindText = 0x80000119u;      // before: Find steps keep a text
// Macro records only are affected: MacReadOwnerRecord passes over 0x80000100 to 0x80000102, so the
// first version read after the gap is 0x80000103.
constexpr uint32_t kVersionSkippedFirst = 0x80000100u;  // macro records of these versions are skipped
constexpr uint32_t kVersionSkippedLast = 0x80000102u;
constexpr uint32_t kVersionWholeOldTable = 0x80000004u;  // before: the older table in one record

constexpr uint32_t kTextKept = 254;       // characters kept of a step's text
constexpr uint32_t kCustomTextMax = 260;  // a Print step's custom text, with its count
constexpr uint32_t kSendKeysKept = 199;
// The header reserves this many bytes for the name from offset 14, which puts the function key at
// offset 14 + 110 = 124.
constexpr uint32_t kNameArea = 110;
constexpr uint32_t kMacroPayloadBase = kMacroHeaderSize + 2;
constexpr int kDamaged = kDocReadError;

// A stored text is a 16-bit count and its characters, so "abc" takes 5 bytes and an absent text
// takes 2, the same as an empty one. WriteText passes on a C string, so a text must hold no NUL
// inside, or the size announced here would exceed what is written.
uint32_t TextSize(const std::optional<std::string>& text) { return 2 + (text ? static_cast<uint32_t>(text->size()) : 0); }
uint32_t TextSize(const std::string& text) { return 2 + static_cast<uint32_t>(text.size()); }

int WriteText(const std::optional<std::string>& text) { return DocWriteString(text ? text->c_str() : ""); }

uint32_t Placeholder(bool present) { return present ? 1u : 0u; }

bool Has(uint32_t n) { return MacRecordHas(n); }

// The remaining length is tested before the read, so a record that is too short ends in kDamaged
// instead of running into the data after it.
int ReadU16(uint16_t* v) { return Has(2) ? DocReadU16(v) : kDamaged; }
int ReadU32(uint32_t* v) { return Has(4) ? DocReadU32(v) : kDamaged; }

// A counted string of which at most `keep` characters are kept.
int ReadText(std::string* out, uint32_t keep) {
    uint16_t n = 0;
    if (int s = ReadU16(&n)) return s;
    // All n characters are consumed even when fewer are kept. With a count of 300 and keep at 254,
    // 300 bytes are read and 46 dropped, which leaves the next field at its right place.
    if (!Has(n)) return kDamaged;
    std::string text(n, '\0');
    if (n) {
        if (int s = DocReadAll(text.data(), n)) return s;
    }
    // A text ends at its first NUL, as the stored string would.
    text.resize(std::min<size_t>(std::strlen(text.c_str()), keep));
    *out = std::move(text);
    return kDocOk;
}

int ReadText(std::optional<std::string>* out, uint32_t keep) {
    std::string text;
    const int s = ReadText(&text, keep);
    // After a successful read the optional holds a value even for an empty text, so a text written
    // as absent comes back as present and empty.
    if (s == kDocOk) *out = std::move(text);
    return s;
}

}  // namespace

// Versions above 0x800000FF hold a list block that finds reads itself. Up to that version there is
// a 32-bit length and a compact form, which is converted after being read whole.
int MacReadListRecord(ListPtr* out, uint32_t version) {
    ExpressionList* list = nullptr;
    if (version > kVersionCurrentLists) {
        const int s = finds::ListBlockRead(&list);
        // The pointer is taken over before the status is returned, so a list handed back along
        // with an error still has an owner.
        out->reset(list);
        return s;
    }
    uint32_t n = 0;
    if (int s = ReadU32(&n)) return s;
    // A length of zero means no list: this counts as success and leaves *out as it was.
    if (n == 0) return kDocOk;
    if (!Has(n)) return kDamaged;
    std::vector<uint8_t> compact(n);
    if (int s = DocReadAll(compact.data(), n)) return s;
    list = exprConvertS_From302(compact.data());
    if (!list) return kDocNoMemory;
    out->reset(list);
    return kDocOk;
}

bool MacRecordHas(uint32_t n) {
    // The sign is tested first because a negative count cast to unsigned would turn into a huge
    // number and let any request through.
    return DocContext().remaining >= 0 && static_cast<uint32_t>(DocContext().remaining) >= n;
}

namespace {

// ---- Print settings ----

uint32_t PrintDataSize(const MacPrintSettings* p) {
    // An absent print record still takes the 4 bytes of its zero word. This sum has to follow
    // WritePrint, where the custom text is the only part that can be left out without a trace in
    // the layout.
    if (!p) return 4;
    return 4 + kPrintBlockSize + static_cast<uint32_t>(p->deviceMode.size() + p->deviceNames.size()) +
           (p->customText ? TextSize(p->customText) : 0);
}

int WritePrint(const MacPrintSettings* p) {
    if (!p) return DocWriteU32(0);
    // The length includes the text's own 2-byte count, so an empty custom text gives 2 and an
    // absent one 0. ReadPrint relies on this difference to know whether a text follows.
    const uint32_t customLength = p->customText ? TextSize(p->customText) : 0;
    // This word doubles as the presence mark: ReadPrint only tests it against zero.
    int s = DocWriteU32(kPrintBlockSize);
    if (s == 0) s = DocWriteU32(66);
    if (s == 0) s = DocWriteU16(0);
    // Both sizes are stored in 16 bits, so neither block may exceed 65535 bytes. They come ahead
    // of the blocks because the reader needs them to split the bytes that follow.
    if (s == 0) s = DocWriteU16(static_cast<uint16_t>(p->deviceMode.size()));
    if (s == 0) s = DocWriteU16(static_cast<uint16_t>(p->deviceNames.size()));
    if (s == 0) s = DocWriteU16(0);
    if (s == 0) s = DocWriteU32(p->flags);
    // The trailing zero fills a word that ReadPrint reads into skip. Dropping it would shift every
    // later field by two bytes.
    for (uint16_t w : {p->fromPage, p->toPage, p->minPage, p->maxPage, p->copies, uint16_t{0}})
        if (s == 0) s = DocWriteU16(w);
    if (s == 0) s = DocWriteU32(customLength);
    for (uint32_t w : p->pointerWords)
        if (s == 0) s = DocWriteU32(w);
    if (s == 0) s = DocWriteU16(0);
    if (s == 0) s = DocWriteU16(0);
    if (s == 0 && !p->deviceMode.empty()) s = DocWriteBytes(p->deviceMode.data(), static_cast<uint32_t>(p->deviceMode.size()));
    if (s == 0 && !p->deviceNames.empty()) s = DocWriteBytes(p->deviceNames.data(), static_cast<uint32_t>(p->deviceNames.size()));
    if (s == 0 && p->customText) s = WriteText(p->customText);
    return s;
}

int ReadBytes(std::vector<uint8_t>* out, uint16_t n) {
    // The check comes before the allocation and the read, so a damaged size fails without touching
    // the output.
    if (!Has(n)) return kDamaged;
    out->assign(n, 0);
    return n ? DocReadAll(out->data(), n) : kDocOk;
}

int ReadPrint(MacStep* step) {
    uint32_t present = 0;
    if (int s = ReadU32(&present)) return s;
    if (present == 0) return kDocOk;
    if (!Has(kPrintBlockSize)) return kDamaged;
    auto p = std::make_unique<MacPrintSettings>();
    uint32_t recordSize = 0, customLength = 0;
    uint16_t skip = 0, modeSize = 0, namesSize = 0;
    int s = ReadU32(&recordSize);  // always taken as 66
    if (s == 0) s = ReadU16(&skip);
    if (s == 0) s = ReadU16(&modeSize);
    if (s == 0) s = ReadU16(&namesSize);
    if (s == 0) s = ReadU16(&skip);
    if (s == 0) s = ReadU32(&p->flags);
    for (uint16_t* w : {&p->fromPage, &p->toPage, &p->minPage, &p->maxPage, &p->copies, &skip})
        if (s == 0) s = ReadU16(w);
    if (s == 0) s = ReadU32(&customLength);
    for (uint32_t& w : p->pointerWords)
        if (s == 0) s = ReadU32(&w);
    if (s == 0) s = ReadU16(&skip);
    if (s == 0) s = ReadU16(&skip);
    if (s == 0) s = ReadBytes(&p->deviceMode, modeSize);
    if (s == 0) s = ReadBytes(&p->deviceNames, namesSize);
    if (s == 0 && customLength) s = ReadText(&p->customText, kCustomTextMax + 1);
    // The settings are attached only once every part has been read. On an error the step keeps no
    // print record and the partial one is freed on return.
    if (s == 0) step->print = std::move(p);
    return s;
}

// ---- Steps ----

bool KeepsParameters(const MacStep& step) {
    // These are the types whose parameters ReadStepData leaves unread. A nonzero extra slot says
    // that a parameter block follows the head, and MacReadBody must then consume or keep it before
    // the next step can be found.
    return (step.type == kStepExport || step.type == kStepImport || step.type == kStepMail) && step.extra != 0;
}

// For step types with a value text the slot only tells whether there is one, 1 or 0, and the text
// itself follows the head.
uint32_t ValueSlot(const MacStep& s) { return StepHasValueText(s.type) ? Placeholder(s.valueText.has_value()) : s.value; }

uint32_t OptionSlot(const MacStep& s) {
    return s.type == kStepReplicate || s.type == kStepMessage ? Placeholder(s.optionText.has_value()) : s.option;
}

uint32_t ExtraSlot(const MacStep& s) {
    // For parts that were read, the slot is derived from the pointer, because reading clears
    // extra. Where a Mail, Export or Import block was kept as bytes, extra still has its stored
    // nonzero value, and writing it back lets the next load expect the block again.
    switch (s.type) {
        case kStepMessage: return Placeholder(s.message != nullptr);
        case kStepPrint: return Placeholder(s.print != nullptr);
        case kStepRun: case kStepSet: return Placeholder(s.formula != nullptr);
        case kStepSort: case kStepOldFind: return Placeholder(s.list != nullptr);
        // A mail record this program could not read keeps its slot as stored.
        case kStepMail: return s.mail ? 1u : s.extra;
        case kStepExport: return s.exported ? 1u : s.extra;
        case kStepImport: return s.imported ? 1u : s.extra;
        default: return s.extra;
    }
}

uint32_t ListStoredSize(const ExpressionList* list) { return list ? finds::ListBlockSize(list) : 0; }

// Older Run steps kept their options as bits.
void ConvertOldRun(MacStep* step) {
    // Bit 1 marks a Run step with an else branch, bit 2 says that the branch has an action and bit
    // 4 picks the returning kind. So 7 gives kRunAndReturn, 3 gives kRunNoReturn and 1 gives no
    // else action. Without bit 1 the option becomes just 1 or 0 from bit 4.
    const uint32_t stored = step->option;
    if (stored & 1) {
        // The else macro is fetched before SetValueHalves puts kNoMacro and this number into the
        // value.
        const uint16_t elseMacro = step->Value1();
        const uint16_t elseAction = (stored & 2) ? ((stored & 4) ? kRunAndReturn : kRunNoReturn) : 0;
        step->SetValueHalves(static_cast<uint16_t>(kNoMacro), elseMacro);
        step->SetOptionHalves(elseAction, kRunContinue);
    } else {
        step->option = (stored & 4) ? 1 : 0;
    }
}

int ReadStepData(MacStep* step, uint32_t version) {
    // Called with the head already read, this consumes what the type adds to it. Mail, Export and
    // Import fall to the default on purpose, as MacReadBody deals with their blocks.
    switch (step->type) {
        case kStepDelete: case kStepView: case kStepOpen: case kStepSave: case kStepSendKeys:
            return ReadText(&step->valueText, kTextKept);
        case kStepMenuSwitch: {
            // A nonzero option is the id of a program text that replaces the stored one. The
            // stored text is then still read and dropped, to move past its bytes. If the id yields
            // an empty text, the stored one is used.
            const std::string named = step->option ? app::UtilLoadText(static_cast<int>(step->option)) : std::string();
            if (named.empty()) return ReadText(&step->valueText, kTextKept);
            std::string dropped;
            step->valueText = named;
            return ReadText(&dropped, kTextKept);
        }
        case kStepFind:
            // MacStepWrite puts no text behind a Find step, so only files before kVersionFindText
            // have one to consume here.
            return version < kVersionFindText ? ReadText(&step->valueText, kTextKept) : kDocOk;
        case kStepMessage: {
            // The slot is examined before it is cleared. Both conditions are needed: in earlier
            // versions a nonzero slot does not announce button data, and reading some would eat
            // into the message text.
            const bool hasData = version >= kVersionMessageData && step->extra != 0;
            step->extra = 0;
            if (hasData) {
                auto data = std::make_unique<MacMessageData>();
                uint16_t m1 = 0, m2 = 0;
                int s = ReadText(&data->button1, kTextKept);
                if (s == 0) s = ReadText(&data->button2, kTextKept);
                if (s == 0) s = ReadU16(&m1);
                if (s == 0) s = ReadU16(&m2);
                if (s != 0) return s;
                // Passing through int16_t keeps negative macro numbers, so a stored 0xFFFF becomes
                // -1.
                data->macro1 = static_cast<int16_t>(m1);
                data->macro2 = static_cast<int16_t>(m2);
                step->message = std::move(data);
            }
            // 0xFFFF is the largest count a stored text can have, so message texts are never
            // shortened, unlike the 254 characters kept elsewhere.
            int s = ReadText(&step->valueText, 0xFFFF);
            return s == 0 ? ReadText(&step->optionText, 0xFFFF) : s;
        }
        case kStepReplicate: {
            const int s = ReadText(&step->valueText, kTextKept);
            return s == 0 ? ReadText(&step->optionText, kTextKept) : s;
        }
        case kStepPrint:
            step->extra = 0;
            return ReadPrint(step);
        case kStepRun: case kStepSet: {
            if (step->type == kStepRun && version <= kVersionOldRunForm) ConvertOldRun(step);
            // The head's extra slot is overwritten by a second presence word. That word decides
            // whether an expression follows, and extra then returns to zero because the formula
            // pointer stands for it.
            if (int s = ReadU32(&step->extra)) return s;
            if (step->extra == 0) return kDocOk;
            step->extra = 0;
            uint8_t* block = nullptr;
            const int s = DocReadExpression(&block);
            // Ownership is taken before the status is returned, so a block delivered with an error
            // is freed along with the step.
            step->formula.reset(block);
            return s;
        }
        case kStepSort: case kStepOldFind: {
            if (int s = ReadU32(&step->extra)) return s;
            if (step->extra == 0) return kDocOk;
            step->extra = 0;
            return MacReadListRecord(&step->list, version);
        }
        default:
            return kDocOk;
    }
}

// An Export or Import step's parameter record taken apart (its owner reads
// it); false when it cannot be, and the step's bytes are then kept as read.
bool ReadTransferParams(MacStep* step, DocumentRecord* doc, uint32_t version) {
    if (step->type == kStepExport) {
        std::unique_ptr<transfer::ExportParams> read;
        const int s = transfer::ExportParamsRead(&read, version);
        if (s != 0) {
            // A failed read can leave a partly filled object, which goes back to its own module's
            // free function. The step is not changed, so its nonzero extra still announces the
            // block.
            if (read) transfer::ExportParamsFree(std::move(read));
            return false;
        }
        step->exported.reset(read.release());
    } else {
        std::unique_ptr<transfer::ImportParams> read;
        const int s = transfer::ImportParamsRead(&read, doc, version);
        if (s != 0) {
            if (read) transfer::ImportParamsFree(std::move(read));
            return false;
        }
        step->imported.reset(read.release());
    }
    // From here on the pointer alone tells ExtraSlot that parameters are present.
    step->extra = 0;
    return true;
}

// The bytes of the record from here on.
int ReadRest(std::vector<uint8_t>* out) {
    const uint32_t n = static_cast<uint32_t>(std::max(DocContext().remaining, 0));
    out->assign(n, 0);
    return n ? DocReadAll(out->data(), n) : kDocOk;
}

// The bytes of the record from here on, kept as they are.
int KeepRest(Macro30* macro, size_t stepsAfter) {
    // The tail has no step boundaries of its own, so the number of steps inside it is kept beside
    // it. MacWriteRecord adds that number to the parsed steps to restore the stored count.
    macro->keptStepCount = static_cast<uint16_t>(stepsAfter);
    return ReadRest(&macro->keptTail);
}

// While it lives, the record's reads come from `bytes` (the rest of the
// record read ahead), so that a part that cannot be read can still be kept
// as it was stored.
class ReadAheadSource {
public:
    // The context is copied before it is redirected. The bytes are not copied, so the vector must
    // outlive this object and must not be resized meanwhile. An empty vector gets the address of a
    // static byte, which keeps start_ usable for Offset.
    explicit ReadAheadSource(const std::vector<uint8_t>& bytes) : context_(DocContext()), saved_(context_) {
        static const uint8_t kNothing = 0;
        start_ = bytes.empty() ? &kNothing : bytes.data();
        context_.memStart = context_.memCursor = start_;
        context_.memEnd = start_ + bytes.size();
        context_.remaining = static_cast<int32_t>(bytes.size());
    }
    ~ReadAheadSource() {
        // Only the four redirected fields are put back; any other change made to the context
        // during the reads stays.
        context_.memStart = saved_.memStart;
        context_.memCursor = saved_.memCursor;
        context_.memEnd = saved_.memEnd;
        context_.remaining = saved_.remaining;
    }
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    // The number of bytes consumed so far, which is also the index in the source vector of the
    // next byte to read.
    size_t Offset() const { return static_cast<size_t>(context_.memCursor - start_); }

private:
    DocFileContext& context_;
    const DocFileContext saved_;
    const uint8_t* start_ = nullptr;
};

// An older file's mail block is read and dropped: the step becomes a plain
// Mail step.
int DropOlderMailBlock(MacStep* step) {
    app::FilesServices* files = app::Neighbour().files;
    files::MailMessage* old = nullptr;
    const int s = files->MailParamsReadOld(&old);
    // The message is released before the status is looked at, so neither outcome leaves it behind.
    files->MailDeleteMessage(old);
    if (s != 0) return s;
    step->SetType(kStepMail);
    return kDocOk;
}

// A record of the current form read into a new macro; the macro's name
// (once read) for the message when it cannot be read.
int ReadMacroRecord(DocumentRecord* doc, uint32_t version) {
    auto macro = std::make_unique<Macro30>();
    // The record checks report into this reader while it reads: a damaged
    // macro gets one message of its own.
    const DocRecordReporter saved = DocGetRecordReporter();
    DocSetRecordReporter([](int, uint32_t) {});
    const int s = MacReadBody(macro.get(), version, doc);
    // The reporter is restored before the message is shown and on both outcomes; otherwise damage
    // in later records would go unreported.
    DocSetRecordReporter(saved);
    if (s != kDocOk) {
        // A macro whose name was not reached is called by its place: with four macros already
        // loaded it is "#5". The damaged macro is not appended, and kDocOk lets the load go on
        // with the next record.
        const std::string name = macro->name.empty() ? "#" + std::to_string(MacGetCount(doc) + 1) : macro->name;
        docio::DocGetIoHooks().showMessage(kMsgMacroUnreadable, doc, name.c_str(), s);
        return kDocOk;
    }
    MacArrayEnsure(doc)->Append(std::move(macro));
    return kDocOk;
}

int ReadSendKeysRecord(DocumentRecord* doc) {
    MacSendKeys keys;
    const DocRecordReporter saved = DocGetRecordReporter();
    DocSetRecordReporter([](int, uint32_t) {});
    // As with macros, a damaged entry costs only itself: it is reported under whatever part of its
    // name was read, and loading continues.
    const int s = MacSendKeysRead(&keys);
    DocSetRecordReporter(saved);
    if (s != kDocOk) {
        docio::DocGetIoHooks().showMessage(kMsgSendKeysUnreadable, doc, keys.name.c_str(), s);
        return kDocOk;
    }
    MacSendKeysEnsure(doc)->push_back(std::move(keys));
    return kDocOk;
}

int WriteOwner(DocumentRecord* doc, bool sectioned) { return MacWriteAll(doc, sectioned); }

int ReadOwner(DocumentRecord* doc, uint16_t type, uint32_t length, uint32_t version, uint32_t, uint32_t) {
    return MacReadOwnerRecord(doc, type, length, version);
}

int WriteSendKeysOwner(DocumentRecord* doc, bool sectioned) { return MacSendKeysWriteAll(doc, sectioned); }

int FinishOwner(DocumentRecord* doc, uint32_t version) { return MacFinishLoad(doc, version); }

void FreeDocumentMacros(DocumentRecord* doc) {
    MacOldTableFree(doc);
    MacFreeDocumentLists(doc);
}

}  // namespace

// ---- Sizes ----

uint32_t MacStepSize(const MacStep& s) {
    // Each case mirrors the one in MacStepWrite, and a new field must be added to both. A Delete
    // step with the text "abc" takes 18 + 2 + 3 = 23 bytes.
    switch (s.type) {
        case kStepDelete: case kStepView: case kStepMenuSwitch: case kStepOpen: case kStepSave: case kStepSendKeys:
            return kStepHeadSize + TextSize(s.valueText);
        case kStepReplicate:
            return kStepHeadSize + TextSize(s.valueText) + TextSize(s.optionText);
        case kStepMessage: {
            uint32_t n = kStepHeadSize + TextSize(s.valueText) + TextSize(s.optionText);
            // The 4 bytes are the two 16-bit macro numbers.
            if (s.message) n += TextSize(s.message->button1) + TextSize(s.message->button2) + 4;
            return n;
        }
        case kStepPrint:
            return kStepHeadSize + PrintDataSize(s.print.get());
        case kStepRun: case kStepSet:
            return kStepHeadSize + 4 + (s.formula ? DocCountedBlockSize(s.formula.get()) : 0);
        case kStepSort: case kStepOldFind:
            return kStepHeadSize + 4 + ListStoredSize(s.list.get());
        case kStepMail:
            // A step whose block was kept raw counts only its head here; the block's bytes are in
            // keptTail, which MacStepListSize adds.
            return kStepHeadSize + (s.mail ? app::Neighbour().files->MailParamsSize(s.mail.get()) : 0);
        case kStepExport:
            return kStepHeadSize + (s.exported ? transfer::ExportParamsStoredSize(s.exported.get()) : 0);
        case kStepImport:
            return kStepHeadSize + (s.imported ? transfer::ImportParamsStoredSize(s.imported.get()) : 0);
        default:
            return kStepHeadSize;
    }
}

uint32_t MacStepListSize(const Macro30& macro) {
    uint32_t n = kMacroPayloadBase;
    for (const MacStep& s : macro.steps) n += MacStepSize(s);
    return n + static_cast<uint32_t>(macro.keptTail.size());
}

uint32_t MacSendKeysSize(const MacSendKeys& k) { return TextSize(k.name) + TextSize(k.second) + TextSize(k.keys); }

// ---- Writing ----

int MacStepWrite(const MacStep& step) {
    // The head is five fields of 4, 2, 4, 4 and 4 bytes, the first of them zero, which MacStepRead
    // reads and ignores.
    int s = DocWriteU32(0);
    if (s == 0) s = DocWriteU16(static_cast<uint16_t>(step.type));
    if (s == 0) s = DocWriteU32(ValueSlot(step));
    if (s == 0) s = DocWriteU32(OptionSlot(step));
    if (s == 0) s = DocWriteU32(ExtraSlot(step));
    if (s != 0) return s;
    switch (step.type) {
        case kStepDelete: case kStepView: case kStepMenuSwitch: case kStepOpen: case kStepSave: case kStepSendKeys:
            return WriteText(step.valueText);
        case kStepReplicate:
            s = WriteText(step.valueText);
            return s == 0 ? WriteText(step.optionText) : s;
        case kStepMessage:
            // Button data goes ahead of the message text because ReadStepData takes it in that
            // order.
            if (step.message) {
                s = DocWriteString(step.message->button1.c_str());
                if (s == 0) s = DocWriteString(step.message->button2.c_str());
                if (s == 0) s = DocWriteU16(static_cast<uint16_t>(step.message->macro1));
                if (s == 0) s = DocWriteU16(static_cast<uint16_t>(step.message->macro2));
            }
            if (s == 0) s = WriteText(step.valueText);
            return s == 0 ? WriteText(step.optionText) : s;
        case kStepPrint:
            return WritePrint(step.print.get());
        case kStepRun: case kStepSet:
            s = DocWriteU32(Placeholder(step.formula != nullptr));
            return s == 0 && step.formula ? DocWriteCountedBlock(step.formula.get()) : s;
        case kStepSort: case kStepOldFind:
            s = DocWriteU32(Placeholder(step.list != nullptr));
            return s == 0 && step.list ? finds::ListBlockWrite(step.list.get()) : s;
        case kStepMail:
            return step.mail ? app::Neighbour().files->MailParamsWrite(step.mail.get()) : kDocOk;
        case kStepExport:
            return step.exported ? transfer::ExportParamsWrite(step.exported.get()) : kDocOk;
        case kStepImport:
            return step.imported ? transfer::ImportParamsWrite(step.imported.get()) : kDocOk;
        default:
            return kDocOk;
    }
}

int MacWriteRecord(const Macro30& macro) {
    // Bytes of the header that are not set below are stored as zero, including the rest of the
    // name area, so that a shorter name ends at a NUL.
    uint8_t header[kMacroHeaderSize] = {};
    std::memcpy(header + 4, &macro.flags, 2);
    std::memcpy(header + 8, &macro.index, 2);
    std::memcpy(header + 14, macro.name.data(), std::min<size_t>(macro.name.size(), kMacroNameMax));
    std::memcpy(header + 14 + kNameArea, &macro.functionKey, 2);
    // Steps in the kept tail count too. With three parsed steps and two in the tail, 5 is stored,
    // as it was read. The limit of the 16-bit field is tested before the record is begun, so a
    // refused macro leaves no partial record.
    const size_t count = macro.steps.size() + macro.keptStepCount;
    if (count > 0xFFFF) return kDocWriteError;
    int s = DocBeginRecord(MacStepListSize(macro), kRecMacro);
    if (s == 0) s = DocWriteBytes(header, sizeof header);
    if (s == 0) s = DocWriteU16(static_cast<uint16_t>(count));
    for (size_t i = 0; s == 0 && i < macro.steps.size(); ++i) s = MacStepWrite(macro.steps[i]);
    // The last parsed step wrote only its head, so the tail, which starts with that step's block,
    // has to follow directly.
    if (s == 0 && !macro.keptTail.empty()) s = DocWriteBytes(macro.keptTail.data(), static_cast<uint32_t>(macro.keptTail.size()));
    return s;
}

int MacSendKeysWrite(const MacSendKeys& k) {
    int s = DocBeginRecord(MacSendKeysSize(k), kRecSendKey);
    if (s == 0) s = DocWriteString(k.name.c_str());
    if (s == 0) s = DocWriteString(k.second.c_str());
    if (s == 0) s = DocWriteString(k.keys.c_str());
    return s;
}

int MacWriteAll(DocumentRecord* doc, bool sectioned) {
    const AMacroArray* list = MacArray(doc);
    for (int i = 0; list && i < list->Count(); ++i) {
        uint32_t id = 0;
        if (sectioned) {
            // Directory entries are numbered from 1 in list order, and each is added before its
            // record is begun.
            if (int s = DocAddDirEntry(&id, static_cast<uint16_t>(i + 1))) return s;
        }
        if (int s = MacWriteRecord(*list->At(i))) return s;
    }
    return kDocOk;
}

int MacSendKeysWriteAll(DocumentRecord* doc, bool sectioned) {
    const MacSendKeysArray* list = MacSendKeysList(doc);
    for (size_t i = 0; list && i < list->size(); ++i) {
        uint32_t id = 0;
        if (sectioned) {
            if (int s = DocAddDirEntry(&id, static_cast<uint16_t>(i + 1))) return s;
        }
        if (int s = MacSendKeysWrite((*list)[i])) return s;
    }
    return kDocOk;
}

// ---- Reading ----

int MacStepRead(MacStep* step, uint32_t version) {
    step->Free();
    step->type = kStepEmpty;
    // Checking the whole head at once refuses a truncated step before any slot is filled.
    if (!Has(kStepHeadSize)) return kDamaged;
    uint32_t reserved = 0;
    uint16_t type = 0;
    int s = ReadU32(&reserved);
    if (s == 0) s = ReadU16(&type);
    if (s == 0) s = ReadU32(&step->value);
    if (s == 0) s = ReadU32(&step->option);
    if (s == 0) s = ReadU32(&step->extra);
    if (s != 0) return s;
    // The type is compared as signed, so a stored 0xFFFF is tested as -1. An unknown type has to
    // stop the macro, since the length of its data cannot be known.
    const auto t = static_cast<int16_t>(type);
    if (t < kStepEmpty || t > kLastStepType) {
        step->Free();
        return kStepTypeUnknown;
    }
    step->type = t;
    // A slot that stood for a text is the text's now.
    if (StepHasValueText(t)) step->value = 0;
    // The extra slot is not cleared here, because ReadStepData still needs it to tell whether a
    // Message step has button data.
    if (t == kStepReplicate || t == kStepMessage) step->option = 0;
    return ReadStepData(step, version);
}

int MacReadBody(Macro30* macro, uint32_t version, DocumentRecord* doc) {
    if (!Has(kMacroHeaderSize + 2)) return kDamaged;
    uint8_t header[kMacroHeaderSize];
    if (int s = DocReadAll(header, sizeof header)) return s;
    std::memcpy(&macro->flags, header + 4, 2);
    std::memcpy(&macro->index, header + 8, 2);
    const char* name = reinterpret_cast<const char*>(header + 14);
    // The search for the end stops at the area's limit, so a name that fills all 110 bytes without
    // a NUL is still read within the header.
    macro->name.assign(name, strnlen(name, kNameArea));
    if (macro->name.size() > kMacroNameMax) macro->name.resize(kMacroNameMax);
    std::memcpy(&macro->functionKey, header + 14 + kNameArea, 2);
    uint16_t count = 0;
    if (int s = ReadU16(&count)) return s;
    // Each step takes at least its 18 bytes: a count past the record is damage.
    if (!Has(static_cast<uint32_t>(count) * kStepHeadSize)) return kDamaged;
    // The count has been checked against the record by now, so a damaged one cannot ask for a huge
    // allocation.
    macro->steps.reserve(count);
    app::FilesServices* files = app::Neighbour().files;
    // After the first mail record the rest of the record is read from a
    // copy: a mail record that cannot be taken apart is kept as stored,
    // with the steps after it.
    std::vector<uint8_t> rest;
    // Declared after rest so that it is destroyed first and the context stops pointing into the
    // vector before that is freed. Once set, it also feeds MacStepRead for the later steps.
    std::optional<ReadAheadSource> ahead;
    for (uint16_t i = 0; i < count; ++i) {
        MacStep step;
        if (int s = MacStepRead(&step, version)) return s;
        const bool keeps = KeepsParameters(step);
        macro->steps.push_back(std::move(step));
        if (!keeps) continue;
        MacStep& last = macro->steps.back();
        // With a count of 5 and a block at i = 2, three steps are parsed and 2 remain for the
        // tail.
        const size_t stepsAfter = count - i - 1u;
        if (last.type == kStepExport || last.type == kStepImport) {
            if (!ahead) {
                if (int s = ReadRest(&rest)) return s;
                ahead.emplace(rest);
            }
            // The position is noted before the attempt, because a failed read has already moved
            // the cursor and the tail must start at the block's first byte.
            const size_t at = ahead->Offset();
            if (ReadTransferParams(&last, doc, version)) continue;
            macro->keptTail.assign(rest.begin() + static_cast<std::ptrdiff_t>(at), rest.end());
            macro->keptStepCount = static_cast<uint16_t>(stepsAfter);
            return kDocOk;
        }
        if (last.type != kStepMail || !files->OffersMailRecords()) {
            // When mail records are not on offer, a block from before kVersionMailRecord fails the
            // whole macro, while a newer one is kept unread with the steps after it.
            if (last.type == kStepMail && version < kVersionMailRecord) return kDamaged;
            return KeepRest(macro, stepsAfter);
        }
        if (version < kVersionMailRecord) {
            if (int s = DropOlderMailBlock(&last)) return s;
            continue;
        }
        if (!ahead) {
            if (int s = ReadRest(&rest)) return s;
            ahead.emplace(rest);
        }
        const size_t at = ahead->Offset();
        files::MailMessage* mail = nullptr;
        if (files->MailParamsRead(&mail) == 0) {
            last.mail.reset(mail);
            // With the record owned by the step, extra is cleared, and the loop goes on to the
            // next step right after the block.
            last.extra = 0;
            continue;
        }
        files->MailDeleteMessage(mail);
        // The tail runs from the block's start to the end of the record, so the remaining steps
        // are kept in their stored form and not parsed.
        macro->keptTail.assign(rest.begin() + static_cast<std::ptrdiff_t>(at), rest.end());
        macro->keptStepCount = static_cast<uint16_t>(stepsAfter);
        return kDocOk;
    }
    return kDocOk;
}

int MacSendKeysRead(MacSendKeys* k) {
    int s = ReadText(&k->name, kSendKeysKept);
    if (s == 0) s = ReadText(&k->second, kSendKeysKept);
    if (s == 0) s = ReadText(&k->keys, kSendKeysKept);
    return s;
}

int MacReadOwnerRecord(DocumentRecord* doc, uint16_t type, uint32_t, uint32_t version) {
    if (!doc) return kDocOk;
    // SendKeys entries are handled ahead of the version tests, so neither the skipped range nor
    // the older macro forms apply to them.
    if (type == kRecSendKey) return ReadSendKeysRecord(doc);
    if (type != kRecMacro && type != kRecOlderMacro && type != kRecOldMacro) return kDocOk;
    if (version >= kVersionSkippedFirst && version <= kVersionSkippedLast) return kDocOk;
    // The order of the tests matters: versions below 0x80000004 are also below kVersionOldMacros
    // and would be taken for single old records if that test came first.
    if (version < kVersionWholeOldTable) return MacOldTableReadAll(doc, doc->oldMacroCount, version);
    if (version < docfile::kVersionOldMacros) return MacOldRecordRead(doc, type, version);
    return ReadMacroRecord(doc, version);
}

void MacInstallSections() {
    // The owners are static because their addresses are handed over and must stay valid after this
    // function returns. The SendKeys owner has no finishing step.
    static const docio::DocSectionOwner macroOwner{&WriteOwner, &ReadOwner, &FinishOwner};
    static const docio::DocSectionOwner sendKeysOwner{&WriteSendKeysOwner, &ReadOwner};
    docio::DocSetSectionOwner(docfile::kMacro, &macroOwner);
    docio::DocSetSectionOwner(docfile::kSendKey, &sendKeysOwner);
    schema::DocSetMacrosFree(&FreeDocumentMacros);
}

void MacUninstallSections() {
    docio::DocSetSectionOwner(docfile::kMacro, nullptr);
    docio::DocSetSectionOwner(docfile::kSendKey, nullptr);
}

}  // namespace macros

/*
 * Turns one fuzz input into byte code, runs TranslateExpression on it and aborts when the outcome
 * is not an accepted one. The first byte sets options; the rest become code, either raw or as
 * indexes into a list of ready-made operations. On the first call Start loads the client library,
 * fills the procedure table and builds a nine-field table, and the same Setup then serves each
 * later input. A formula that translates is compiled by the client as a check.
 */
#include "formula_fuzz_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "expr_types.h"
#include "formula_translation.h"
#include "platform/vorlo_client.h"
#include "platform/win_module.h"
#include "vorlo_driver.h"
#include "vorlo_records.h"

// The translator's one tie to the driver: the client's procedure table.
namespace lqvorlo {
DriverGlobals& Globals() {
    static DriverGlobals globals;
    return globals;
}
}  // namespace lqvorlo

namespace {

using namespace lqvorlo;
using namespace vorlo;

struct FuzzField {
    const char* name;
    uint16_t itemType;
    uint32_t flags;
    const char* formula;
};

// Every kind of field the translator treats apart: texts, numbers, a date
// and a time item, a yes/no number, a list, computed fields, rich text.
const FuzzField kFields[] = {
    {"Name", kTypeText, 0, nullptr},
    {"Amount", kTypeNumber, 0, nullptr},
    {"Due", kTypeTime, 0, nullptr},
    {"At", kTypeTime, 0, nullptr},
    {"Paid", kTypeNumber, 0, nullptr},
    {"Tags", kTypeTextList, 0, nullptr},
    {"Total", kTypeNumber, kFieldComputed, "Amount*2"},
    {"Body", kTypeComposite, 0, nullptr},
    {"Later", kTypeNumber, kFieldComputed | kFieldDefaultOnChange, "Amount+1"},
};
constexpr uint32_t kFieldCount = sizeof kFields / sizeof kFields[0];
// Runs parallel to kFields by index. Due and At share kTypeTime there, so this array is what tells
// the date from the time. A field added to kFields without a value here would silently get 0.
const uint8_t kValueTypes[kFieldCount] = {kValueText,   kValueNumber, kValueDate, kValueTime,  kValueBoolean,
                                          kValueText,   kValueNumber, kValueText, kValueNumber};

// table.fieldInfos points to infos, whose entries point into infoBytes, so a Setup must not be
// copied, nor infoBytes resized, once Start has filled it.
struct Setup {
    ProcedureTable procedures{};
    std::vector<uint8_t> infoBytes = std::vector<uint8_t>(2048);
    VorloFieldInfo* infos[kFieldCount] = {};
    VorloTable table{};
    std::vector<std::vector<uint8_t>> pieces;
};

// Bytes 2 to 5 are the field id, low byte first. No map is passed to the translator, so the id's
// low 16 bits are the field number itself.
std::vector<uint8_t> FieldReference(uint32_t field) {
    return {21, kValueTypes[field], static_cast<uint8_t>(field), 0, 0, 0, 0, 0};
}

std::vector<uint8_t> TextLiteral(const char* text) {
    std::vector<uint8_t> piece{17, static_cast<uint8_t>(std::strlen(text))};
    piece.insert(piece.end(), text, text + std::strlen(text) + 1);
    return piece;
}

// Pieces of real operations the input's bytes choose among: field
// references, literals of each kind, every operator, function calls,
// summary markers and skipped blocks, unknown codes.
void AddPieces(Setup& s) {
    for (uint32_t i = 0; i < kFieldCount; ++i) s.pieces.push_back(FieldReference(i));
    s.pieces.push_back({21, kValueNumber, 1, 0, 0xFD, 0x7F, 0, 0});  // a calculated field
    std::vector<uint8_t> number{16};
    const double value = 3.5;
    number.resize(9);
    std::memcpy(number.data() + 1, &value, 8);
    s.pieces.push_back(number);
    for (const char* text : {"a\"b\\c", "3/4/05", "1:30 pm", "25:61:61 pm", "yes", "1/2/3/4/5", "{x}; REM", "*?[]!"})
        s.pieces.push_back(TextLiteral(text));
    for (uint8_t op = 1; op <= 14; ++op) s.pieces.push_back({op});
    for (uint8_t op : {18, 19, 20, 0xEE, 0}) s.pieces.push_back({op});
    for (uint8_t function : {0, 5, 7, 9, 11, 16, 24, 27, 36, 39, 41, 53, 61, 62, 63, 69, 70, 78, 83})
        for (uint8_t arguments : {0, 1, 2, 3}) s.pieces.push_back({15, function, 0, arguments, 0});
    for (uint8_t marker : {'=', '>', '@', 'Z'}) s.pieces.push_back({22, 1, 0, marker});
    // Claims a block of 0x7FFF (32767) bytes but brings none, so the length normally points beyond
    // the end of the code.
    s.pieces.push_back({22, 0xFF, 0x7F});
}

Setup* Start() {
    auto* s = new Setup();
    HMODULE client = LoadLibraryA("nVorlo.dll");
    using FillFn = int (*)(ProcedureTable*);
    auto fill = client ? reinterpret_cast<FillFn>(GetProcAddress(client, "VorloFillProcedureTable")) : nullptr;
    if (!fill || fill(&s->procedures) != 0) std::abort();
    Globals().procedures = &s->procedures;
    if (auto start = ClientEntry<StartFn>(kSlotStart)) start();
    size_t at = 0;
    for (uint32_t i = 0; i < kFieldCount; ++i) {
        const FuzzField& f = kFields[i];
        s->infos[i] = reinterpret_cast<VorloFieldInfo*>(&s->infoBytes[at]);
        const auto formulaLength = static_cast<uint16_t>(f.formula ? std::strlen(f.formula) : 0);
        at += PackFieldInfo(&s->infoBytes[at], f.itemType, 0, f.flags, f.name, f.formula, formulaLength, nullptr, 0,
                            nullptr, 0);
        // Rounds up to a multiple of 8 so that the next record starts aligned: 50 becomes 57 & ~7
        // = 56.
        at = (at + 7) & ~size_t{7};
    }
    s->table.head.fieldCount = kFieldCount;
    s->table.fieldInfos = s->infos;
    AddPieces(*s);
    return s;
}

// The code of the input: after the first (option) byte, its bytes as they
// are when the option byte is even, else each byte one piece.
std::vector<uint8_t> CodeOf(const Setup& s, const uint8_t* data, size_t size) {
    if (size < 2 || (data[0] & 1) == 0) return std::vector<uint8_t>(data + (size ? 1 : 0), data + size);
    std::vector<uint8_t> code;
    for (size_t i = 1; i < size; ++i) {
        // The list holds 119 pieces, so bytes 9 and 128 (128 - 119) both pick the 0x7FFD
        // reference; beyond 256 pieces the last ones could not be reached.
        const std::vector<uint8_t>& piece = s.pieces[data[i] % s.pieces.size()];
        code.insert(code.end(), piece.begin(), piece.end());
    }
    return code;
}

// Compiles the formula and closes the handle at once, since only the status matters. The 16-bit
// length loses nothing because the output buffers hold at most 4096 bytes.
bool ClientReads(const char* formula) {
    Handle compute = 0;
    if (ClientEntry<ComputeStartFn>(kSlotComputeStart)(0, formula, static_cast<uint16_t>(std::strlen(formula)),
                                                       &compute) != 0)
        return false;
    ClientEntry<ComputeEndFn>(kSlotComputeEnd)(compute);
    return true;
}

}  // namespace

int FuzzFormulaTranslation(const uint8_t* data, size_t size) {
    static Setup* setup = Start();
    const std::vector<uint8_t> code = CodeOf(*setup, data, size);
    // A block of exactly the code's length, so that a read past it is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[code.empty() ? 1 : code.size()]);
    if (!code.empty()) std::memcpy(exact.get(), code.data(), code.size());
    // Option bits: 1 chooses pieces, 2 requires a boolean, 4 shrinks the buffer to 64 bytes so
    // that it fills easily, 8 asks for the summary. 0x0D (8 + 4 + 1) sets all but the boolean.
    const bool boolean = size && (data[0] & 2);
    const size_t room = size && (data[0] & 4) ? 64 : 4096;
    std::unique_ptr<char[]> out(new char[room]);
    VorloSummaryInfo summary{};
    const int r = TranslateExpression(setup->table, exact.get(), code.size(), out.get(), room, boolean,
                                      size && (data[0] & 8) ? &summary : nullptr);
    if (r == 0) {
        // The length is tested first, so the client gets only text that ended inside its buffer.
        if (std::strlen(out.get()) >= room || !ClientReads(out.get())) {
            std::fprintf(stderr, "a formula the client cannot read: %s\n", out.get());
            std::abort();
        }
    } else if (r != kErrNotTranslatable && r != kErrBufferSmall && r != kErrSkippedBlock && r != kErrListField) {
        std::abort();
    }
    return 0;
}

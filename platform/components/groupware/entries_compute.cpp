// Computes: formulas started once and evaluated on open documents.
#include <cstring>
#include <string_view>

#include "client_entries.h"
#include "client_state.h"
#include "platform/win_memory.h"

namespace vorlo {

// Compiles a formula once, keeps it in the shared client state under a new handle, and evaluates
// it through that handle until the handle is ended. The client must be started before a compile,
// and each call holds the client lock. An evaluation reads the note of an open document and
// returns the encoded value in a fresh global memory block.
Status ClientComputeStart(uint16_t, const char* formula, uint16_t length, Handle* compute) {
    if (!formula || !compute) return kStatusBadHandle;
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    if (!c.started) return kStatusNotStarted;
    size_t errorAt = 0;
    std::string error;
    auto compiled = CompiledFormula::Compile(std::string_view(formula, length), errorAt, error);
    if (!compiled) return kStatusBadFormula;
    const Handle h = c.nextHandle++;
    c.computes.emplace(h, std::move(compiled));
    *compute = h;
    return kStatusOk;
}

Status ClientComputeEvaluate(Handle compute, Handle document, void*, void*, uint16_t* selected, uint16_t*,
                             Handle* result, uint32_t* resultLength) {
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    auto found = c.computes.find(compute);
    if (found == c.computes.end()) return kStatusBadHandle;
    // A zero document handle evaluates against an empty note, while a nonzero handle that is not
    // open is an error.
    StoredNote empty;
    const StoredNote* note = &empty;
    if (document) {
        OpenDocument* doc = DocumentOf(document);
        if (!doc) return kStatusBadHandle;
        note = &doc->note;
    }
    bool chosen = true;
    const FormulaValue value = found->second->Evaluate(*note, chosen);
    if (selected) *selected = chosen ? 1 : 0;
    // A caller that wants just the selected flag passes no result, and then no block is allocated.
    if (!result) return kStatusOk;
    const std::vector<uint8_t> bytes = EncodeFormulaValue(value);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!h) return kStatusNoMemory;
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    *result = HandleToU32(h);
    if (resultLength) *resultLength = static_cast<uint32_t>(bytes.size());
    return kStatusOk;
}

Status ClientComputeEnd(Handle compute) {
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    return c.computes.erase(compute) ? kStatusOk : kStatusBadHandle;
}

}  // namespace vorlo

/*
 * Loads the chart engine once, keeps its entries, instance and cursors in one shared state, and
 * answers what the engine asks back. ChartEngineLoad has to succeed first: saving, loading and
 * painting return failure while bound is false. The engine calls ChartEngineCallback, which
 * answers settings and texts itself and passes data requests, with the ChartDataState attached to
 * that chart, to ChartDataRequest. A chart therefore needs ChartEngineAttach before its data can
 * be read. ChartEngineUnload ends the instance, drops cursors and attachments, and allows a new
 * load.
 */
#include "chart_engine_binding.h"

#include <cstring>
#include <map>

#include "message_box.h"
#include "platform/vlmrsup.h"
#include "platform/win_module.h"
#include "platform/win_profile.h"
#include "shared_components.h"

namespace views {

namespace {

constexpr uint16_t kChartReqValuesFlag = 0xFD07;
constexpr uint16_t kChartReqVersion = 0xFFCE;
constexpr intptr_t kEngineVersion = 768;

// The states are borrowed: detach a chart before its state is destroyed, or the callback will use
// a dangling pointer.
std::map<ChartEngineChart*, ChartDataState*>& Attached() {
    static std::map<ChartEngineChart*, ChartDataState*> attached;
    return attached;
}

template <typename F>
bool Look(HMODULE module, int ordinal, F* slot) {
    const char* name = ChartEngineEntryName(ordinal);
    FARPROC proc = name ? GetProcAddress(module, name) : nullptr;
    if (!proc) return false;
    // Copies the pointer's bytes, so F must be a function pointer as large as FARPROC. A failed
    // lookup leaves the slot as it was.
    std::memcpy(slot, &proc, sizeof proc);
    return true;
}

void ShowChartMessage(int id, int, const std::string& text) {
    if (text.empty())
        app::ShowMessageId(id, MB_ICONEXCLAMATION | MB_OK | MB_SYSTEMMODAL, {});
    else
        app::ShowMessageId(id, MB_ICONEXCLAMATION | MB_OK | MB_SYSTEMMODAL, {app::MsgArg(text.c_str())});
}

ChartDataHooks ProgramHooks() {
    ChartDataHooks hooks;
    hooks.message = ShowChartMessage;
    hooks.internalError = [] { VlmrSupInternalError(); };
    return hooks;
}

}  // namespace

ChartEngineState& ChartEngine() {
    static ChartEngineState state;
    return state;
}

bool ChartEngineBind(HMODULE module, ChartEngineEntries* e) {
    if (!module || !e) return false;
    // Stops at the first missing entry with the earlier slots already filled, which is why
    // ChartEngineLoad binds into a local copy.
    return Look(module, 10, &e->start) && Look(module, 11, &e->end) && Look(module, 13, &e->create) &&
           Look(module, 17, &e->realize) && Look(module, 18, &e->paint) && Look(module, 19, &e->setAttribute) &&
           Look(module, 20, &e->getAttribute) && Look(module, 38, &e->destroy) && Look(module, 50, &e->setValue) &&
           Look(module, 51, &e->getValue) && Look(module, 61, &e->classByName) &&
           Look(module, 72, &e->afterRealize) && Look(module, 94, &e->notify) && Look(module, 55, &e->option) &&
           Look(module, 105, &e->createFromData) && Look(module, 106, &e->save);
}

bool ChartEngineLoad() {
    ChartEngineState& engine = ChartEngine();
    if (engine.loadTried) return engine.bound;
    // Set before the work starts, so a failed load is remembered and its message is not repeated
    // on every call.
    engine.loadTried = true;
    // Hooks installed beforehand survive only if they include a message hook; otherwise the whole
    // set is replaced.
    if (!engine.hooks.message) engine.hooks = ProgramHooks();
    engine.module = app::LoadSharedComponent(kChartEngineComponent);
    ChartEngineEntries entries;
    if (engine.module && ChartEngineBind(engine.module, &entries))
        engine.instance = entries.start(ChartEngineCallback, kChartProgramName, 1);
    if (!engine.instance) {
        if (engine.hooks.message) engine.hooks.message(kMsgChartEngineMissing, 1, std::string());
        return false;
    }
    engine.entries = entries;
    entries.option(engine.instance, kChartOptionStart, nullptr);
    // Static because the engine is handed the table's address, which must not die with this call.
    static const ChartStreamFunctions kStreams = {ChartStreamRewind, ChartStreamRead, ChartStreamWrite, ChartStreamSeek,
                                                  [](void*, void*) { return 1; }, [](void*, void*) { return 1; },
                                                  [](void*, void*, void*) { return 1; }};
    entries.option(engine.instance, kChartOptionStreams, &kStreams);
    char device[400] = {};
    GetProfileStringA("windows", "device", "", device, sizeof device);
    engine.printer = ChartPrinterFromDeviceEntry(device);
    engine.bound = true;
    return true;
}

void ChartEngineUnload() {
    ChartEngineState& engine = ChartEngine();
    // Ends the instance while the library is still mapped and the cursors and attachments exist,
    // in case the engine calls back or frees cursors on its way out.
    if (engine.instance && engine.entries.end) engine.entries.end(engine.instance);
    engine.cursors.Clear();
    Attached().clear();
    if (engine.module) FreeLibrary(engine.module);
    engine.module = nullptr;
    // The old entry pointers lead into the freed library, so they are cleared with it.
    engine.entries = ChartEngineEntries();
    engine.instance = nullptr;
    engine.bound = false;
    engine.loadTried = false;
}

void ChartEngineAttach(ChartEngineChart* chart, ChartDataState* state) {
    if (state)
        Attached()[chart] = state;
    else
        Attached().erase(chart);
}

ChartDataState* ChartEngineStateOf(ChartEngineChart* chart) {
    auto it = Attached().find(chart);
    return it == Attached().end() ? nullptr : it->second;
}

intptr_t ChartEngineCallback(intptr_t, ChartEngineChart* chart, uint32_t request, void* p1, uintptr_t p2) {
    ChartEngineState& engine = ChartEngine();
    const uint16_t code = static_cast<uint16_t>(request & 0xFFFF);
    ChartDataState* state = ChartEngineStateOf(chart);
    switch (code) {
    case kChartReqValuesFlag:
        if (!state) return 0;
        // p1 carries a plain number here, not an address; only 1 turns the flag on.
        state->valuesFlag = reinterpret_cast<uintptr_t>(p1) == 1;
        return 1;
    case kChartReqVersion: return kEngineVersion;
    case kChartReqProgramName: return ChartCopyText(static_cast<ChartTextBuffer*>(p1), kChartProgramName);
    case kChartReqRegistryKey: return ChartCopyText(static_cast<ChartTextBuffer*>(p1), kChartRegistryKey);
    case kChartReqPrinter:
        if (!p1) return 0;
        std::memcpy(p1, &engine.printer, sizeof engine.printer);
        return 1;
    case kChartReqErrorText: ChartShowEngineText(engine.hooks, static_cast<const char*>(p1)); return 1;
    default: break;
    }
    // The requests above work without an attached chart, as they may come before one exists; the
    // data requests below need its state.
    if (!state) return 0;
    bool handled = false;
    const intptr_t answer = ChartDataRequest(*state, engine.cursors, engine.hooks, code, p1, p2, &handled);
    return handled ? answer : 0;
}

bool ChartEngineSaveBytes(ChartEngineChart* chart, std::vector<uint8_t>* bytes) {
    ChartEngineState& engine = ChartEngine();
    if (!engine.bound || !chart || !bytes) return false;
    // The counting pass needs no buffer: ChartStreamWrite only advances the position and end, and
    // that end sizes the vector.
    ChartEngineStream counting{nullptr, nullptr, 1, 0, 0, 0, 0};
    if (!engine.entries.save(chart, &counting)) return false;
    bytes->assign(counting.end, 0);
    ChartEngineStream writing{bytes->data(), bytes->data(), 0, 0, 0, 0, counting.end};
    // Both passes must produce the same length. If the second fails or comes out shorter, the
    // partial bytes are dropped.
    if (!engine.entries.save(chart, &writing) || writing.end != counting.end) {
        bytes->clear();
        return false;
    }
    return true;
}

ChartEngineChart* ChartEngineChartFromBytes(const std::vector<uint8_t>& bytes) {
    ChartEngineState& engine = ChartEngine();
    if (!engine.bound || bytes.empty()) return nullptr;
    // The stream takes a writable pointer, so it gets a copy, which lives only until this function
    // returns.
    std::vector<uint8_t> copy = bytes;
    const auto size = static_cast<uint32_t>(copy.size());
    ChartEngineStream reading{copy.data(), copy.data(), 0, size, 0, 0, size};
    return engine.entries.createFromData(engine.instance, &reading);
}

bool ChartEnginePaint(ChartEngineChart* chart, HDC dc, const RECT& box) {
    ChartEngineState& engine = ChartEngine();
    ChartDataState* state = ChartEngineStateOf(chart);
    if (!engine.bound || !chart || !state) return false;
    engine.entries.setValue(chart, kChartIdDrawingDc, reinterpret_cast<intptr_t>(dc));
    // Read ends every cursor at once while this flag is off, so it has to be on before the first
    // phase.
    state->recordBufferLive = true;
    bool painted = true;
    // The paint call stands left of the &&, so all three phases run even after one fails: if phase
    // 1 returns 0, phase 2 is still painted and the result is false.
    for (int phase = 0; phase < 3; ++phase) painted = engine.entries.paint(chart, &box, phase, 0) != 0 && painted;
    state->recordBufferLive = false;
    return painted;
}

}  // namespace views

// The chart engine bound for the whole run: shared component 10 loaded and
// its entries looked up, one engine instance started with the program's
// callback, and the callback itself, which answers the engine's settings
// and text requests here and its data requests through the chart's links.
#pragma once

#include <cstdint>
#include <vector>

#include "chart_links.h"
#include "platform/qrtlsn32.h"
#include "platform/win_types.h"

namespace views {

inline constexpr int kChartEngineComponent = 10;
inline constexpr int kMsgChartEngineMissing = 38004;
inline constexpr char kChartProgramName[] = "Vellomar";
inline constexpr char kChartRegistryKey[] = "Software\\Quarn\\Vellomar\\99.0";
inline constexpr char kChartClassName[] = "QuarnChart";

struct ChartEngineEntries {
    ChartStartFn start = nullptr;
    ChartEndFn end = nullptr;
    ChartCreateFn create = nullptr;
    ChartRealizeFn realize = nullptr;
    ChartPaintFn paint = nullptr;
    ChartSetAttributeFn setAttribute = nullptr;
    ChartGetAttributeFn getAttribute = nullptr;
    ChartDestroyFn destroy = nullptr;
    ChartSetValueFn setValue = nullptr;
    ChartGetValueFn getValue = nullptr;
    ChartClassByNameFn classByName = nullptr;
    ChartAfterRealizeFn afterRealize = nullptr;
    ChartNotifyFn notify = nullptr;
    ChartOptionFn option = nullptr;
    ChartCreateFromDataFn createFromData = nullptr;
    ChartSaveFn save = nullptr;
};

struct ChartEngineState {
    HMODULE module = nullptr;
    ChartEngineEntries entries;
    ChartEngineInstance* instance = nullptr;
    bool bound = false;
    bool loadTried = false;
    ChartPrinterDescription printer{};
    ChartCursorRegistry cursors;
    ChartDataHooks hooks;
};
ChartEngineState& ChartEngine();

// Looks up every entry the program calls; false when one is missing.
bool ChartEngineBind(HMODULE module, ChartEngineEntries* entries);
// Once per run: loads and binds the engine, starts its instance, reads the
// printer description; message 38004 when that fails. The bound flag.
bool ChartEngineLoad();
// Ends the instance and frees the library.
void ChartEngineUnload();

// The chart's data state the callback answers for (not owned); null
// detaches it.
void ChartEngineAttach(ChartEngineChart* chart, ChartDataState* state);
ChartDataState* ChartEngineStateOf(ChartEngineChart* chart);

intptr_t ChartEngineCallback(intptr_t a, ChartEngineChart* chart, uint32_t request, void* p1, uintptr_t p2);

// The engine's bytes of a chart (sized by a counting pass first); false
// when the engine cannot save it.
bool ChartEngineSaveBytes(ChartEngineChart* chart, std::vector<uint8_t>* bytes);
// A chart made from saved bytes; null when they are no chart's (reads stop
// at their end).
ChartEngineChart* ChartEngineChartFromBytes(const std::vector<uint8_t>& bytes);

// Paints a made chart in its three phases with the values readable for
// the while, into `dc` over `box`; false when it is not painted.
bool ChartEnginePaint(ChartEngineChart* chart, HDC dc, const RECT& box);

}  // namespace views

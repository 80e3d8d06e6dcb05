// The program's side of the chart engine's data protocol: each chart's
// table of data links, the cursors the engine reads values through (held
// in one registry of 100 slots), the answers to AM_QUERYDATA, the engine
// data stream and the texts the engine asks for.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "chart_data.h"
#include "platform/qrtlsn32.h"

namespace views {

inline constexpr size_t kChartLinkCount = 250;
inline constexpr uint16_t kChartFreeLink = 0xFFFF;
inline constexpr size_t kChartCursorSlots = 100;
inline constexpr int kChartMaxSeries = 30;
// The error text the engine shows is cut to this buffer.
inline constexpr size_t kChartErrorTextSize = 52;
// The data id the engine asks for as the whole chart's data.
inline constexpr uint16_t kChartWholeDataId = 255;
// The data id that reads numbers while the chart's values flag is set.
inline constexpr uint16_t kChartValuesDataId = 233;
inline constexpr int kMsgChartEngineText = 38001;
inline constexpr int kMsgChartTooManySeries = 38014;

enum ChartOrientation : int32_t { kLinkColumn = 1, kLinkRow = 2, kLinkWhole = 3 };

struct ChartDataLink {
    uint16_t dataId = kChartFreeLink;
    int32_t first = 0;
    int32_t last = 0;
    int32_t orientation = kLinkWhole;
    int32_t fixedIndex = 0;
    int32_t advised = 0;
    int32_t labelKind = 0;  // 0 values, 1 category labels, 2 series labels
};

// What a chart's data protocol needs of the chart.
struct ChartDataState {
    const grid::ChartDataSpec* chartData = nullptr;  // not owned
    std::array<ChartDataLink, kChartLinkCount> links{};
    bool valuesFlag = false;
    int32_t categoryCount = 0;
    int32_t seriesCount = 0;
    bool seriesWarned = false;
    // Values are read only while the chart paints or is active.
    bool recordBufferLive = false;

    ChartDataLink* Find(uint16_t dataId);
    // The first free link gets the id; label kind 0 first frees them all.
    // Null when none is free.
    ChartDataLink* Define(uint16_t dataId, int32_t labelKind);
};

struct ChartDataCursor {
    const grid::ChartDataSpec* chartData = nullptr;
    int32_t position = 0;
    int32_t last = 0;
    int32_t direction = 0;  // 1 through the categories, 2 through the series
    uint32_t rowSteps = 0;
    uint32_t columnSteps = 0;
    int32_t valueKind = 0;  // 0 numbers, 1 series labels, 2 category labels
};

// What the protocol reports outward: a message (id, kind), the support
// library's internal error, the view's pending update area to keep.
struct ChartDataHooks {
    std::function<void(int id, int kind, const std::string& text)> message;
    std::function<void()> internalError;
    std::function<void()> keepPendingUpdate;
};

// The live cursors: a cursor is handed out only while a slot is free, so
// every cursor the engine holds can be freed.
class ChartCursorRegistry {
public:
    ~ChartCursorRegistry();
    ChartDataCursor* Add(const ChartDataCursor& cursor);
    bool Holds(const ChartDataCursor* cursor) const;
    // Deletes a registered cursor; others are left alone.
    void Free(ChartDataCursor* cursor);
    size_t Live() const;
    void Clear();

private:
    std::array<ChartDataCursor*, kChartCursorSlots> slots_{};
};

// Answers one data request of the engine for a chart (the requests of
// ChartRequest but the texts); *handled false when it is none of them.
intptr_t ChartDataRequest(ChartDataState& chart, ChartCursorRegistry& cursors, const ChartDataHooks& hooks,
                          uint16_t request, void* p1, uintptr_t p2, bool* handled);

// The texts the engine asks for, copied into its buffer; 0 when they do
// not fit it.
int ChartCopyText(ChartTextBuffer* buffer, const char* text);
// The engine's error text, cut to the 52-byte buffer, shown as message
// 38001.
void ChartShowEngineText(const ChartDataHooks& hooks, const char* text);
// The printer description from the "device" entry (device, driver, port);
// missing parts are empty, no entry at all is the screen.
ChartPrinterDescription ChartPrinterFromDeviceEntry(const char* entry);

// The seven stream functions the engine saves and loads through.
int32_t ChartStreamRewind(void*, ChartEngineStream* stream, void*);
int32_t ChartStreamRead(void*, ChartEngineStream* stream, void* destination, uint32_t length);
int32_t ChartStreamWrite(void*, ChartEngineStream* stream, const void* source, uint32_t length);
int32_t ChartStreamSeek(void*, ChartEngineStream* stream, int32_t offset, int32_t origin);

}  // namespace views

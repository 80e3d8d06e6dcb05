// The chart engine (shared component 10) and the program: the records they
// exchange through the engine's data callback. Both sides are built here,
// so pointers are held at their native width; every buffer the engine hands
// the program states its size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

// Requests of the data callback (its third argument's low 16 bits).
enum ChartRequest : uint16_t {
    kChartReqHasLink = 0xFFE3,
    kChartReqFreeCursor = 0xFFE4,
    kChartReqFreeData = 0xFFED,    // AM_FREEDATA
    kChartReqLocate = 0xFFEE,      // AM_LOCATE
    kChartReqUnadvise = 0xFFEF,    // AM_UNADVISEDATA
    kChartReqAdvise = 0xFFF0,      // AM_ADVISEDATA
    kChartReqRead = 0xFFF1,
    kChartReqRange = 0xFFF3,
    kChartReqQueryData = 0xFFF4,   // AM_QUERYDATA
    kChartReqDefine = 0xFFF5,
    kChartReqErrorText = 0xFFD1,
    kChartReqPrinter = 0xFFD0,
    kChartReqProgramName = 0xFFCF,
    kChartReqRegistryKey = 0xFFC9,
    kChartReqLanguage = 0xFF8D,
};

// A buffer of the engine the program copies a text into: data that does
// not fit with its NUL is refused.
struct ChartTextBuffer {
    char* text;
    size_t size;
};

// One property of AM_QUERYDATA; a list ends at property 0.
struct ChartQueryProperty {
    uint16_t property;
    uint16_t unused;
    uint16_t status;  // 2 answered, 1 not known
    intptr_t value;
};

// The reply to a cursor read.
struct ChartReadReply {
    uint16_t unused;
    uint16_t flags;  // bit 0: a value is wanted
    uint16_t kind;   // 1 text, 2 number
    const void* value;
};

// A range of a link (request 0xFFF3): r0, r1, r2 (not used), r3, r4.
struct ChartDataRange {
    int32_t r[5];
};

// The stream the engine saves into and loads from. `capacity` is the room
// behind `base`: reads stop at `end`, writes at `capacity`.
struct ChartEngineStream {
    uint8_t* base;
    uint8_t* cursor;
    uint32_t countOnly;
    uint32_t end;
    uint32_t position;
    uint32_t total;
    uint32_t capacity;
};

// The printer description: driver, device and port.
struct ChartPrinterDescription {
    char driver[80];
    char device[32];
    char port[260];
};
static_assert(sizeof(ChartPrinterDescription) == 372);

// An attribute of a chart (entries 19 and 20). Text attributes carry their
// length and a pointer to the text in `value`.
struct ChartAttribute {
    uint16_t id;
    uint16_t length;
    uint16_t unused;
    intptr_t value;
};

inline constexpr uint16_t kChartAttrCurrentElement = 44545;
inline constexpr uint16_t kChartAttrType = 40974;
inline constexpr uint16_t kChartAttrElementText = 18688;
// Identifiers of entries 50 and 51.
inline constexpr uint16_t kChartIdDrawingDc = 0xF00A;
inline constexpr uint16_t kChartIdRectangle = 0xF001;
inline constexpr uint16_t kChartIdSelection = 44546;

struct ChartEngineInstance;
struct ChartEngineChart;
struct ChartEngineClass;

extern "C" {
// The program's callback: (a, chart, request, p1, p2); a is passed on.
using ChartEngineCallbackFn = intptr_t (*)(intptr_t a, ChartEngineChart* chart, uint32_t request, void* p1,
                                           uintptr_t p2);
using ChartStartFn = ChartEngineInstance* (*)(ChartEngineCallbackFn callback, const char* program, int one);  // 10
using ChartEndFn = void (*)(ChartEngineInstance* instance);                                                    // 11
using ChartCreateFn = ChartEngineChart* (*)(ChartEngineInstance* instance, ChartEngineClass* chartClass);      // 13
using ChartRealizeFn = int (*)(ChartEngineChart* chart);                                                       // 17
// 18: phases 0 (read the data), 1 (the plot), 2 (labels); the rectangle in
// the drawing DC's coordinates.
using ChartPaintFn = int (*)(ChartEngineChart* chart, const RECT* rectangle, int phase, int zero);
using ChartSetAttributeFn = int (*)(ChartEngineChart* chart, const ChartAttribute* attribute);          // 19
using ChartGetAttributeFn = int (*)(ChartAttribute* out, ChartEngineChart* chart, const ChartAttribute* in);  // 20
using ChartDestroyFn = void (*)(ChartEngineChart* chart);                                                // 38
using ChartSetValueFn = void (*)(ChartEngineChart* chart, uint16_t id, intptr_t value);                  // 50
using ChartGetValueFn = intptr_t (*)(ChartEngineChart* chart, uint16_t id);                              // 51
using ChartClassByNameFn = ChartEngineClass* (*)(ChartEngineInstance* instance, const char* name);        // 61
using ChartAfterRealizeFn = void (*)(ChartEngineChart* chart);                                           // 72
using ChartNotifyFn = int (*)(ChartEngineChart* chart, int code, const uint32_t* notice);                // 94

// The stream functions handed over with option 4, in this order; the last
// three do nothing and answer 1.
struct ChartStreamFunctions {
    int32_t (*rewind)(void*, ChartEngineStream* stream, void*);
    int32_t (*read)(void*, ChartEngineStream* stream, void* destination, uint32_t length);
    int32_t (*write)(void*, ChartEngineStream* stream, const void* source, uint32_t length);
    int32_t (*seek)(void*, ChartEngineStream* stream, int32_t offset, int32_t origin);
    int32_t (*spare1)(void*, void*);
    int32_t (*spare2)(void*, void*);
    int32_t (*spare3)(void*, void*, void*);
};
inline constexpr int kChartOptionStart = 1;
inline constexpr int kChartOptionStreams = 4;
using ChartOptionFn = int (*)(ChartEngineInstance* instance, int code, const void* argument);          // 55
// 105: a chart made from saved bytes read through the stream; null when
// they are no chart's.
using ChartCreateFromDataFn = ChartEngineChart* (*)(ChartEngineInstance* instance, ChartEngineStream* stream);
// 106: writes the chart's bytes; in count-only mode their size ends in the
// stream's end field. Non-zero on success.
using ChartSaveFn = int (*)(ChartEngineChart* chart, ChartEngineStream* stream);
}

// This platform resolves entries by name only: one exported name per
// ordinal; null for an ordinal the engine does not export.
inline const char* ChartEngineEntryName(int ordinal) {
    switch (ordinal) {
    case 10: return "QrtlStart";
    case 11: return "QrtlEnd";
    case 13: return "QrtlCreate";
    case 17: return "QrtlRealize";
    case 18: return "QrtlPaint";
    case 19: return "QrtlSetAttribute";
    case 20: return "QrtlGetAttribute";
    case 38: return "QrtlDestroy";
    case 50: return "QrtlSetValue";
    case 51: return "QrtlGetValue";
    case 61: return "QrtlClassByName";
    case 72: return "QrtlAfterRealize";
    case 55: return "QrtlOption";
    case 94: return "QrtlNotify";
    case 105: return "QrtlCreateFromData";
    case 106: return "QrtlSave";
    default: return nullptr;
    }
}

// The chart engine (shared component 10) and the program: the records they
// exchange through the engine's data callback. Both sides are built here,
// so pointers are held at their native width; every buffer the engine hands
// the program states its size.
#pragma once

#include <cstddef>
#include <cstdint>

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

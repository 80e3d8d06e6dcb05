/*
 * Answers the chart engine's data requests from a chart's link table and serves the byte streams
 * it saves and loads through. A link, made by Define or DefineRange, ties a data id to a range;
 * Locate turns it into a heap cursor in the registry, and Read steps that cursor until it runs out
 * and frees it. QueryData stores the category and series counts that Locate later uses as limits
 * for label cursors, so the engine should query before it locates labels. Read's results lie in
 * one static buffer shared by all charts.
 */
#include "chart_links.h"

#include <algorithm>
#include <cstring>

namespace views {

namespace {

constexpr int kQueryCategories = 1;
constexpr int kQuerySeries = 2;
constexpr int kQueryThree = 3;
constexpr int kQueryFour = 4;
constexpr int kQueryDataName = 7;
constexpr uint16_t kAnswered = 2;
constexpr uint16_t kNotKnown = 1;
constexpr char kDataName[] = "Data String";
constexpr int kMessageKindNote = 1;
constexpr int kMessageKindWarning = 2;

// What the last read handed the engine; every cursor shares them.
struct ReadValues {
    char text[grid::kChartLabelMax + 1] = {};
    double number = 0;
};
// Read hands out pointers into this object, so a value must be used before the next Read, by
// whichever cursor, overwrites it.
ReadValues& LastRead() {
    static ReadValues values;
    return values;
}

// Requests pack two 16-bit values into one argument: 0x00E900FF gives Low 255 and High 233.
uint16_t Low(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
uint16_t High(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }

ChartDataLink* FirstFree(ChartDataState& chart) {
    for (ChartDataLink& link : chart.links)
        if (link.dataId == kChartFreeLink) return &link;
    return nullptr;
}

// Resets the whole link first, because freeing a link only changes its id and leaves the old range
// behind. A null link, from a full table, passes through.
ChartDataLink* Place(ChartDataLink* link, uint16_t dataId, int32_t labelKind) {
    if (!link) return nullptr;
    *link = ChartDataLink{};
    link->dataId = dataId;
    link->labelKind = labelKind;
    return link;
}

// The low id names an existing link whose label kind is inherited; the high id names the new link.
// An unknown source answers 0, but a full table is reported and still answers 1.
intptr_t DefineRange(ChartDataState& chart, const ChartDataHooks& hooks, const ChartDataRange* range, uintptr_t ids) {
    const ChartDataLink* from = chart.Find(Low(ids));
    if (!from || !range) {
        if (hooks.internalError) hooks.internalError();
        return 0;
    }
    ChartDataLink* link = Place(FirstFree(chart), High(ids), from->labelKind);
    if (!link) {
        if (hooks.internalError) hooks.internalError();
        return 1;
    }
    const int32_t* r = range->r;
    // Equal r[4] and r[1] mean that index is fixed and the range runs from r[3] to r[0]. With r[1]
    // = r[4] = 2, r[3] = 0 and r[0] = 5 the link is a row link over 0 to 5 at fixed index 2. A
    // single cell meets both tests and becomes a row link; a block that meets neither keeps the
    // default whole link.
    if (r[4] == r[1]) {
        link->first = r[3];
        link->last = r[0];
        link->orientation = kLinkRow;
        link->fixedIndex = r[4];
    } else if (r[3] == r[0]) {
        link->first = r[4];
        link->last = r[1];
        link->orientation = kLinkColumn;
        link->fixedIndex = r[3];
    }
    return 1;
}

// Caps the count at 30 and warns once per excess: 31 series warn and answer 30, a following 42
// answers 30 silently, and a later 12 clears the flag so the next excess warns again. A chart
// without data counts as one series.
int32_t SeriesAnswer(ChartDataState& chart, const ChartDataHooks& hooks) {
    const int32_t count = chart.chartData ? static_cast<int32_t>(chart.chartData->EntryCount(true)) : 1;
    if (count <= kChartMaxSeries) {
        chart.seriesWarned = false;
        chart.seriesCount = count;
        return count;
    }
    chart.seriesCount = kChartMaxSeries;
    if (!chart.seriesWarned) {
        chart.seriesWarned = true;
        if (hooks.message) hooks.message(kMsgChartTooManySeries, kMessageKindWarning, std::string());
        if (hooks.keepPendingUpdate) hooks.keepPendingUpdate();
    }
    return kChartMaxSeries;
}

intptr_t QueryData(ChartDataState& chart, const ChartDataHooks& hooks, ChartQueryProperty* properties) {
    // The list ends at the entry whose property is 0. An unknown property gets status 1 and its
    // value is left untouched.
    for (ChartQueryProperty* p = properties; p && p->property != 0; ++p) {
        p->status = kAnswered;
        switch (p->property) {
        case kQueryCategories:
            chart.categoryCount = chart.chartData ? static_cast<int32_t>(chart.chartData->EntryCount(false)) : 1;
            p->value = chart.categoryCount;
            break;
        case kQuerySeries: p->value = SeriesAnswer(chart, hooks); break;
        case kQueryThree: p->value = 1; break;
        case kQueryFour: p->value = 0; break;
        case kQueryDataName: p->value = reinterpret_cast<intptr_t>(kDataName); break;
        default: p->status = kNotKnown; break;
        }
    }
    return 1;
}

// The cursor copies the link's range, so freeing or redefining the link later does not disturb a
// read in progress.
intptr_t Locate(ChartDataState& chart, ChartCursorRegistry& cursors, uint16_t dataId) {
    const ChartDataLink* link = chart.Find(dataId);
    if (!link) return 0;
    ChartDataCursor cursor;
    cursor.chartData = chart.chartData;
    cursor.position = link->first;
    cursor.last = link->last;
    cursor.direction = link->orientation == kLinkRow ? 1 : 2;
    // The two numberings cross: label kind 1 (categories) becomes value kind 2, and label kind 2
    // (series) becomes value kind 1.
    if (link->labelKind == 1) {
        cursor.valueKind = 2;
        // Before any category query the count is 0, so last is -1 and the first Read already
        // reports the end.
        cursor.last = chart.categoryCount - 1;
        cursor.direction = 1;
    } else if (link->labelKind == 2) {
        cursor.valueKind = 1;
        cursor.last = chart.seriesCount - 1;
        cursor.direction = 2;
    }
    // Comes after the label cases so that it overrides their value kind while keeping the limits
    // and direction they set.
    if (dataId == kChartValuesDataId && chart.valuesFlag) cursor.valueKind = 0;
    // Negative indexes are raised to 0 before the cast, which would otherwise turn them into huge
    // unsigned steps.
    const uint32_t start = static_cast<uint32_t>(std::max(cursor.position, 0));
    const uint32_t fixed = static_cast<uint32_t>(std::max(link->fixedIndex, 0));
    // The moving index starts at the range's first entry and the other stays fixed: the row link 0
    // to 5 at index 2 starts at row 0, column 2 and walks down the rows.
    cursor.rowSteps = cursor.direction == 1 ? start : fixed;
    cursor.columnSteps = cursor.direction == 1 ? fixed : start;
    // With every slot taken the cursor is refused rather than handed out
    // beyond the registry, where nothing would ever free it.
    return reinterpret_cast<intptr_t>(cursors.Add(cursor));
}

intptr_t Read(ChartDataState& chart, ChartCursorRegistry& cursors, ChartReadReply* reply, ChartDataCursor* cursor) {
    // Holds compares addresses only, so the engine's pointer is not dereferenced until it is known
    // to be registered.
    if (!cursor || !cursors.Holds(cursor)) return 0;
    // Without flag bit 1 the answer is only that the cursor is live; nothing is read and it does
    // not move.
    if (!reply || !(reply->flags & 1)) return 1;
    ReadValues& values = LastRead();
    // The end is reported once: a cursor over 0 to 5 answers 1 six times, then gives the number 0,
    // answers 0 and is deleted. A later free request for it finds nothing in the registry and is
    // ignored.
    if (!chart.recordBufferLive || cursor->position > cursor->last) {
        values.number = 0;
        reply->kind = 2;
        reply->value = &values.number;
        cursors.Free(cursor);
        return 0;
    }
    if (cursor->valueKind == 0) {
        values.number = cursor->chartData ? cursor->chartData->CellValue(cursor->rowSteps, cursor->columnSteps) : 0;
        reply->kind = 2;
        reply->value = &values.number;
    } else {
        const std::string label =
            cursor->chartData ? cursor->chartData->AxisLabel(cursor->valueKind == 1,
                                                   cursor->valueKind == 1 ? cursor->columnSteps : cursor->rowSteps,
                                                   grid::kChartLabelMax)
                         : std::string();
        const size_t n = std::min(label.size(), sizeof values.text - 1);
        std::memcpy(values.text, label.data(), n);
        values.text[n] = '\0';
        reply->kind = 1;
        reply->value = values.text;
    }
    // The steps index the data while position is compared with last, so both must advance
    // together.
    if (cursor->direction == 1) ++cursor->rowSteps;
    if (cursor->direction == 2) ++cursor->columnSteps;
    ++cursor->position;
    return 1;
}

// The size must be at least 1, as size - 1 would wrap at 0. A 52-byte buffer holds 51 characters
// and the NUL.
void CopyCut(char* out, size_t size, const char* from, size_t length) {
    const size_t n = std::min(length, size - 1);
    std::memcpy(out, from, n);
    out[n] = '\0';
}

}  // namespace

ChartDataLink* ChartDataState::Find(uint16_t dataId) {
    // The free marker is no real id; without this test a lookup of 0xFFFF would return an unused
    // link.
    if (dataId == kChartFreeLink) return nullptr;
    for (ChartDataLink& link : links)
        if (link.dataId == dataId) return &link;
    return nullptr;
}

// With label kind 0 all links are freed first, so it cannot run out of room. Other kinds do not
// check for an existing link with the same id, and Find then returns whichever comes first in the
// table.
ChartDataLink* ChartDataState::Define(uint16_t dataId, int32_t labelKind) {
    if (labelKind == 0)
        for (ChartDataLink& link : links) link.dataId = kChartFreeLink;
    return Place(FirstFree(*this), dataId, labelKind);
}

ChartCursorRegistry::~ChartCursorRegistry() { Clear(); }

ChartDataCursor* ChartCursorRegistry::Add(const ChartDataCursor& cursor) {
    auto slot = std::find(slots_.begin(), slots_.end(), nullptr);
    if (slot == slots_.end()) return nullptr;
    *slot = new ChartDataCursor(cursor);
    return *slot;
}

bool ChartCursorRegistry::Holds(const ChartDataCursor* cursor) const {
    // Empty slots hold null, so a null cursor would match one without the first test.
    return cursor && std::find(slots_.begin(), slots_.end(), cursor) != slots_.end();
}

void ChartCursorRegistry::Free(ChartDataCursor* cursor) {
    auto slot = std::find(slots_.begin(), slots_.end(), cursor);
    if (!cursor || slot == slots_.end()) return;
    delete *slot;
    *slot = nullptr;
}

size_t ChartCursorRegistry::Live() const {
    return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](auto* c) { return c != nullptr; }));
}

void ChartCursorRegistry::Clear() {
    for (ChartDataCursor*& cursor : slots_) {
        delete cursor;
        cursor = nullptr;
    }
}

// Data ids come in the low half of p2, while the free-cursor and read requests use all of p2 as
// the cursor's address.
intptr_t ChartDataRequest(ChartDataState& chart, ChartCursorRegistry& cursors, const ChartDataHooks& hooks,
                          uint16_t request, void* p1, uintptr_t p2, bool* handled) {
    *handled = true;
    switch (request) {
    case kChartReqHasLink:
        if (chart.Find(Low(p2))) return 1;
        if (Low(p2) != kChartWholeDataId) return 0;
        // The whole-data id is defined on demand with label kind 0, which frees the chart's other
        // links.
        if (!chart.Define(kChartWholeDataId, 0) && hooks.internalError) hooks.internalError();
        return 1;
    case kChartReqFreeCursor: cursors.Free(reinterpret_cast<ChartDataCursor*>(p2)); return 0;
    case kChartReqFreeData: {
        ChartDataLink* link = chart.Find(Low(p2));
        if (!link) return 0;
        link->dataId = kChartFreeLink;
        return 1;
    }
    case kChartReqLocate: return Locate(chart, cursors, Low(p2));
    case kChartReqUnadvise:
    case kChartReqAdvise:
        if (ChartDataLink* link = chart.Find(Low(p2))) link->advised = request == kChartReqAdvise ? 1 : 0;
        return 0;
    case kChartReqRead:
        return Read(chart, cursors, static_cast<ChartReadReply*>(p1), reinterpret_cast<ChartDataCursor*>(p2));
    case kChartReqRange: return DefineRange(chart, hooks, static_cast<const ChartDataRange*>(p1), p2);
    case kChartReqQueryData: return QueryData(chart, hooks, static_cast<ChartQueryProperty*>(p1));
    case kChartReqDefine:
        // The high half is the label kind: 0x000200E9 defines id 233 for series labels.
        if (!chart.Define(Low(p2), High(p2)) && hooks.internalError) hooks.internalError();
        return 1;
    default: *handled = false; return 0;
    }
}

int ChartCopyText(ChartTextBuffer* buffer, const char* text) {
    if (!buffer || !buffer->text || !text) return 0;
    const size_t length = std::strlen(text);
    // The text is copied whole or not at all, NUL included: 8 characters need a buffer of 9.
    if (length + 1 > buffer->size) return 0;
    std::memcpy(buffer->text, text, length + 1);
    return 1;
}

void ChartShowEngineText(const ChartDataHooks& hooks, const char* text) {
    char shown[kChartErrorTextSize];
    CopyCut(shown, sizeof shown, text ? text : "", text ? std::strlen(text) : 0);
    if (hooks.message) hooks.message(kMsgChartEngineText, kMessageKindNote, shown);
}

ChartPrinterDescription ChartPrinterFromDeviceEntry(const char* entry) {
    ChartPrinterDescription d{};
    if (!entry || !*entry) {
        std::strcpy(d.driver, "Screen");
        std::strcpy(d.device, "Screen");
        std::strcpy(d.port, "Screen");
        return d;
    }
    // Follows the order of the entry's parts: "Laser,winspool,LPT1:" gives device, driver and port
    // in turn. Without the last part the port keeps its zeros, and anything after a third comma is
    // dropped.
    char* parts[] = {d.device, d.driver, d.port};
    const size_t sizes[] = {sizeof d.device, sizeof d.driver, sizeof d.port};
    const char* at = entry;
    for (size_t i = 0; i < 3 && at; ++i) {
        const char* comma = std::strchr(at, ',');
        const size_t length = comma ? static_cast<size_t>(comma - at) : std::strlen(at);
        CopyCut(parts[i], sizes[i], at, length);
        at = comma ? comma + 1 : nullptr;
    }
    return d;
}

int32_t ChartStreamRewind(void*, ChartEngineStream* s, void*) {
    if (!s) return 0;
    // Clears end but keeps capacity, so Read, which is bounded by capacity, still reaches all the
    // data after a rewind.
    s->position = s->end = s->total = 0;
    s->cursor = s->base;
    return 1;
}

int32_t ChartStreamRead(void*, ChartEngineStream* s, void* destination, uint32_t length) {
    if (!s || !s->cursor || !s->base || !destination) return 0;
    // Reads stop at the end of the data; what lies past it reads as zeros.
    const uint32_t left = s->capacity > s->position ? s->capacity - s->position : 0;
    // With capacity 10 and position 8, a read of 4 copies 2 bytes, zeroes the other 2 and returns
    // 2. The destination must have room for the full length.
    const uint32_t n = std::min(length, left);
    std::memcpy(destination, s->base + s->position, n);
    std::memset(static_cast<uint8_t*>(destination) + n, 0, length - n);
    s->position += n;
    s->cursor = s->base + s->position;
    return static_cast<int32_t>(n);
}

int32_t ChartStreamWrite(void*, ChartEngineStream* s, const void* source, uint32_t length) {
    if (!s) return 0;
    if (!s->countOnly) {
        if (!s->cursor || !s->base || !source) return 0;
        // Subtracting avoids the overflow that position + length could cause, and the first test
        // keeps the subtraction from wrapping. At position 8 of 10, a write of 3 is refused whole.
        if (s->position > s->capacity || length > s->capacity - s->position) return 0;
        std::memcpy(s->base + s->position, source, length);
    }
    s->position += length;
    s->total += length;
    // Holds the furthest point written, so rewriting earlier bytes after a seek back does not
    // shorten the data, whereas total grows with each write.
    s->end = std::max(s->end, s->position);
    if (s->base) s->cursor = s->base + s->position;
    return static_cast<int32_t>(length);
}

int32_t ChartStreamSeek(void*, ChartEngineStream* s, int32_t offset, int32_t origin) {
    if (!s) return 0;
    // Computed in 64 bits so that a sum below zero or past the 32-bit range shows up instead of
    // wrapping. From position 4 an offset of -6 gives -2, and the position stays 4.
    int64_t target = 0;
    switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(s->position) + offset; break;
    case 2: target = static_cast<int64_t>(s->end) + offset; break;
    default: return static_cast<int32_t>(s->position);
    }
    if (target >= 0 && target <= UINT32_MAX) {
        s->position = static_cast<uint32_t>(target);
        if (s->base) s->cursor = s->base + s->position;
    }
    return static_cast<int32_t>(s->position);
}

}  // namespace views

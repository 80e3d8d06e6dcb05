// The chart engine: charts read their numbers and labels from the program
// through the data callback and draw with the platform's drawing calls, so
// a chart reaches a window, a printer and a metafile alike.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/qrtlsn32.h"
#include "platform/win_gdi.h"

// Draws bar, line, area and pie charts from data that it asks the program for. A program starts an
// instance with its callback, creates or loads a chart, realizes it and sets its drawing DC.
// QrtlPaint then works in phases: 0 fills the chart's labels and values through the callback, 1
// draws the shapes from them, and 2 adds the labels and the axis. Two sets hold the live instances
// and charts, and the entry points check handles against them before using what they point to.
// Ending an instance deletes its charts too.
struct ChartEngineInstance {
    ChartEngineCallbackFn callback = nullptr;
    std::string program;
    ChartStreamFunctions streams{};
    bool hasStreams = false;
};

// Serves only as a handle: QrtlClassByName hands out one static object, and QrtlCreate asks no
// more than that it isn't null.
struct ChartEngineClass {
    std::string name;
};

struct ChartEngineChart {
    // Not owned. QrtlEnd deletes an instance's charts before the instance itself, so this doesn't
    // dangle.
    ChartEngineInstance* instance = nullptr;
    // KindOf has no case for 10, so a new chart is drawn as plain bars.
    int type = 10;
    int currentElement = 0;
    HDC dc = nullptr;
    RECT rectangle{};
    bool realized = false;
    std::vector<std::string> categories;
    std::vector<std::string> series;
    // Each row is cut or filled to the number of categories, and the painters index it by category
    // without a check.
    std::vector<std::vector<double>> values;  // [series][category]
};

namespace {

constexpr uint16_t kWholeData = 255;
constexpr uint16_t kCategoryLabels = 1;
constexpr uint16_t kSeriesLabels = 2;
// Series s uses link 10 + s. With at most 30 series the ids run from 10 to 39, clear of the label
// links 1 and 2 and of 255 for the whole data.
constexpr uint16_t kFirstSeriesLink = 10;
constexpr int kMaxSeries = 30;
constexpr int kMaxCategories = 1000;
constexpr char kClassName[] = "QuarnChart";
// A saved chart: the mark, the format's version, the chart type and the
// current element.
constexpr char kSavedMark[4] = {'Q', 'C', 'H', 'T'};
// QrtlCreateFromData accepts only this version, so a change to the saved fields needs a new number
// and a reader for the old one.
constexpr uint16_t kSavedVersion = 1;
constexpr COLORREF kPalette[] = {RGB(31, 119, 180), RGB(255, 127, 14), RGB(44, 160, 44), RGB(214, 39, 40),
                                 RGB(148, 103, 189), RGB(140, 86, 75), RGB(227, 119, 194), RGB(127, 127, 127)};

enum class Kind { kBar, kStackedBar, kLine, kArea, kPie };

std::set<ChartEngineInstance*>& Instances() {
    static std::set<ChartEngineInstance*> instances;
    return instances;
}
std::set<ChartEngineChart*>& Charts() {
    static std::set<ChartEngineChart*> charts;
    return charts;
}
// Compares addresses only and never reads through the pointer, so a chart already destroyed is
// turned away without touching its memory.
ChartEngineChart* Known(ChartEngineChart* chart) { return chart && Charts().count(chart) ? chart : nullptr; }

// Types not listed here are not an error; they are drawn as plain bars.
Kind KindOf(int type) {
    switch (type) {
    case 11: case 16: return Kind::kStackedBar;
    case 15: case 28: return Kind::kLine;
    case 21: case 22: return Kind::kArea;
    case 13: case 14: case 18: case 19: case 41: case 42: case 43: case 44: return Kind::kPie;
    default: return Kind::kBar;
    }
}

intptr_t Ask(ChartEngineChart& chart, uint16_t request, void* p1, uintptr_t p2) {
    // The 0 given without a callback reads as a refusal: ReadData wants 1 for a link, and ReadLink
    // a cursor other than 0.
    return chart.instance->callback ? chart.instance->callback(0, &chart, request, p1, p2) : 0;
}

// Reads a link's cursor to its end: texts or numbers.
template <class Take>
void ReadLink(ChartEngineChart& chart, uint16_t dataId, Take take) {
    const intptr_t cursor = Ask(chart, kChartReqLocate, nullptr, dataId);
    if (!cursor) return;
    // The limit ends the loop even if the program never reports the end of its data.
    for (int guard = 0; guard < kMaxCategories; ++guard) {
        // A fresh reply for each read, so nothing from the previous one shows through. `take` has
        // to copy what it needs, because the reply ends with this pass.
        ChartReadReply reply{0, 1, 0, nullptr};
        if (Ask(chart, kChartReqRead, &reply, static_cast<uintptr_t>(cursor)) != 1) return;
        take(reply);
    }
    Ask(chart, kChartReqFreeCursor, nullptr, static_cast<uintptr_t>(cursor));
}

// The old data is cleared first. If the program then reports no link the chart stays empty, and
// the painters draw nothing.
void ReadData(ChartEngineChart& chart) {
    chart.categories.clear();
    chart.series.clear();
    chart.values.clear();
    if (Ask(chart, kChartReqHasLink, nullptr, kWholeData) != 1) return;
    ChartQueryProperty query[] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}};
    Ask(chart, kChartReqQueryData, query, 0);
    // A count is believed only with status 2 and is held within the limits: 1200 categories become
    // 1000, a negative count 0.
    const int categories = query[0].status == 2 ? static_cast<int>(std::clamp<intptr_t>(query[0].value, 0, kMaxCategories)) : 0;
    const int seriesCount = query[1].status == 2 ? static_cast<int>(std::clamp<intptr_t>(query[1].value, 0, kMaxSeries)) : 0;
    // The shift binds tighter than the bar, so the link id sits in the low word and the 1 in the
    // high word: 1 | 65536 is 65537.
    Ask(chart, kChartReqDefine, nullptr, kCategoryLabels | 1u << 16);
    Ask(chart, kChartReqDefine, nullptr, kSeriesLabels | 2u << 16);
    auto text = [](const ChartReadReply& r) {
        return r.kind == 1 && r.value ? std::string(static_cast<const char*>(r.value)) : std::string();
    };
    ReadLink(chart, kCategoryLabels, [&](const ChartReadReply& r) { chart.categories.push_back(text(r)); });
    ReadLink(chart, kSeriesLabels, [&](const ChartReadReply& r) { chart.series.push_back(text(r)); });
    // The counts from the query decide, not the number of texts read. Missing labels become empty
    // strings and surplus ones are dropped, which keeps the lists in step with the rows below.
    chart.categories.resize(static_cast<size_t>(categories));
    chart.series.resize(static_cast<size_t>(seriesCount));
    for (int s = 0; s < seriesCount; ++s) {
        // One row of the sheet: the series through every category.
        ChartDataRange range{{categories - 1, s, 0, 0, s}};
        const uint16_t id = static_cast<uint16_t>(kFirstSeriesLink + s);
        // The new link's id goes into the high word, over the id of the whole data. The third
        // series has id 12, so the value is 255 + 12 * 65536 = 786687.
        Ask(chart, kChartReqRange, &range, kWholeData | static_cast<uintptr_t>(id) << 16);
        std::vector<double> row;
        ReadLink(chart, id, [&](const ChartReadReply& r) {
            // A cell that isn't a number still adds 0.0, so the values after it keep their
            // categories.
            row.push_back(r.kind == 2 && r.value ? *static_cast<const double*>(r.value) : 0.0);
        });
        // Fills a short row with zeros, because PlotOf and the painters read one value for each
        // category.
        row.resize(static_cast<size_t>(categories));
        chart.values.push_back(row);
        Ask(chart, kChartReqFreeData, nullptr, id);
    }
}

// Draws with a solid brush and pen of one colour, restoring the DC's own.
template <class Draw>
void WithColour(HDC dc, COLORREF colour, Draw draw) {
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    draw();
    // The DC's own objects go back first, since a brush or pen shouldn't be deleted while it is
    // selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// The eight colours repeat, so index 8 has the colour of index 0.
COLORREF Colour(size_t i) { return kPalette[i % (sizeof kPalette / sizeof kPalette[0])]; }

// The drawing area in device units, with the value that reaches its top edge. The scale starts at
// 0, and Y puts negative values on the bottom line.
struct Plot {
    int left, top, right, bottom;
    double top_value;
    int Y(double v) const {
        // With no positive value there is no scale, and the division below would be by zero.
        if (top_value <= 0) return bottom;
        // Device y grows downwards, so the height is taken off the bottom. With top 60, bottom 500
        // and a top value of 40, the value 10 is 110 pixels high and lands at 390.
        return bottom - static_cast<int>(std::lround((bottom - top) * std::max(v, 0.0) / top_value));
    }
};

Plot PlotOf(const ChartEngineChart& chart, bool stacked) {
    const RECT& r = chart.rectangle;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Leaves room round the plot, most of it below for the labels. A rectangle of 1000 by 600 at
    // the origin gives left 100, top 60, right 950 and bottom 500.
    Plot plot{r.left + w / 10, r.top + h / 10, r.right - w / 20, r.bottom - h / 6, 0};
    for (size_t c = 0; c < chart.categories.size(); ++c) {
        double sum = 0;
        for (const auto& row : chart.values) {
            // Stacked bars need the sum of a category and the others its largest value: 10 and 30
            // in one category give a top of 40 when stacked and 30 otherwise. Negative values
            // don't reduce the sum.
            sum += std::max(row[c], 0.0);
            if (!stacked) plot.top_value = std::max(plot.top_value, row[c]);
        }
        if (stacked) plot.top_value = std::max(plot.top_value, sum);
    }
    return plot;
}

void PaintBars(ChartEngineChart& chart, bool stacked) {
    const Plot plot = PlotOf(chart, stacked);
    const int categories = static_cast<int>(chart.categories.size());
    const int series = static_cast<int>(chart.values.size());
    // Has to come before the division by the number of categories.
    if (categories == 0 || series == 0) return;
    const int group = (plot.right - plot.left) / categories;
    // Side by side, the bars leave one bar's width free in each group, half of it on either side.
    // A plot 850 wide with 4 categories has groups of 212; three series then get bars of 53,
    // starting 26 pixels in. A stacked bar takes two thirds of its group, here 141, starting at
    // 35.
    const int bar = stacked ? group * 2 / 3 : group / (series + 1);
    for (int c = 0; c < categories; ++c) {
        double base = 0;
        for (int s = 0; s < series; ++s) {
            const double v = chart.values[static_cast<size_t>(s)][static_cast<size_t>(c)];
            const int x = plot.left + c * group + (stacked ? group / 6 : bar / 2 + s * bar);
            const int y0 = plot.Y(stacked ? base : 0), y1 = plot.Y(stacked ? base + v : v);
            WithColour(chart.dc, Colour(static_cast<size_t>(s)), [&] { Rectangle(chart.dc, x, y1, x + bar, y0); });
            if (stacked) base += std::max(v, 0.0);
        }
    }
}

void PaintLines(ChartEngineChart& chart, bool area) {
    const Plot plot = PlotOf(chart, false);
    const size_t categories = chart.categories.size();
    if (categories == 0) return;
    // Points sit at the ends of the steps, so n categories have n - 1 steps: five over 850 pixels
    // are 212 apart. Counting at least two avoids a division by zero for a single category.
    const int step = (plot.right - plot.left) / static_cast<int>(std::max<size_t>(categories, 2) - 1);
    for (size_t s = 0; s < chart.values.size(); ++s) {
        std::vector<POINT> points;
        for (size_t c = 0; c < categories; ++c)
            points.push_back(POINT{plot.left + static_cast<int>(c) * step, plot.Y(chart.values[s][c])});
        WithColour(chart.dc, Colour(s), [&] {
            if (area) {
                // Takes the outline down to the bottom line under the last point and back to below
                // the first; Polygon closes the remaining side itself. Series are filled in order,
                // so a later one covers an earlier one where they overlap.
                points.push_back(POINT{points.back().x, plot.bottom});
                points.push_back(POINT{points.front().x, plot.bottom});
                Polygon(chart.dc, points.data(), static_cast<int>(points.size()));
            } else {
                Polyline(chart.dc, points.data(), static_cast<int>(points.size()));
            }
        });
    }
}

// The first series as sectors, counter-clockwise from three o'clock.
void PaintPie(ChartEngineChart& chart) {
    if (chart.values.empty()) return;
    const std::vector<double>& row = chart.values.front();
    double total = 0;
    // Negative values count as nothing, here and in the sweep, so the sectors add up to a full
    // circle.
    for (double v : row) total += std::max(v, 0.0);
    if (total <= 0) return;
    const RECT& r = chart.rectangle;
    // Four fifths of the shorter side: a rectangle of 600 by 400 gives a size of 320 and a radius
    // of 160.
    const int size = std::min(r.right - r.left, r.bottom - r.top) * 4 / 5;
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, radius = size / 2;
    double angle = 0;
    for (size_t c = 0; c < row.size(); ++c) {
        // Each value's share of the full circle in radians: 1, 1 and 2 give a quarter, a quarter
        // and a half.
        const double sweep = 2 * M_PI * std::max(row[c], 0.0) / total;
        // A sector without sweep would start and end at the same point, which Pie draws as a whole
        // ellipse. The colour goes by category index, so a skipped category doesn't shift the
        // colours of the others.
        if (sweep <= 0) continue;
        // The sine is subtracted because device y grows downwards; this makes growing angles run
        // counter-clockwise on screen, the direction in which Pie draws by default.
        const POINT from{cx + static_cast<int>(std::lround(radius * std::cos(angle))),
                         cy - static_cast<int>(std::lround(radius * std::sin(angle)))};
        angle += sweep;
        const POINT to{cx + static_cast<int>(std::lround(radius * std::cos(angle))),
                       cy - static_cast<int>(std::lround(radius * std::sin(angle)))};
        WithColour(chart.dc, Colour(c), [&] {
            Pie(chart.dc, cx - radius, cy - radius, cx + radius, cy + radius, from.x, from.y, to.x, to.y);
        });
    }
}

void PaintLabels(ChartEngineChart& chart) {
    // A pie has no axis to label. The test for no categories also protects the division below.
    if (KindOf(chart.type) == Kind::kPie || chart.categories.empty()) return;
    // Only left, right and bottom are used, and these don't depend on the values, so the unstacked
    // plot serves stacked charts too.
    const Plot plot = PlotOf(chart, false);
    const int group = (plot.right - plot.left) / static_cast<int>(chart.categories.size());
    SetBkMode(chart.dc, TRANSPARENT);
    for (size_t c = 0; c < chart.categories.size(); ++c) {
        const std::string& label = chart.categories[c];
        TextOutA(chart.dc, plot.left + static_cast<int>(c) * group, plot.bottom + 4, label.c_str(),
                 static_cast<int>(label.size()));
    }
    MoveToEx(chart.dc, plot.left, plot.bottom, nullptr);
    LineTo(chart.dc, plot.right, plot.bottom);
}

}  // namespace

extern "C" {

PLATFORM_API ChartEngineInstance* QrtlStart(ChartEngineCallbackFn callback, const char* program, int) {
    // A callback is required, as it is the only source of a chart's data.
    if (!callback) return nullptr;
    auto* instance = new ChartEngineInstance{callback, program ? program : ""};
    Instances().insert(instance);
    return instance;
}

PLATFORM_API void QrtlEnd(ChartEngineInstance* instance) {
    // Erasing tells whether the instance was known, so ending it a second time does nothing.
    if (!instance || !Instances().erase(instance)) return;
    // The instance's charts go before the instance. Their handles leave the set as well, so later
    // calls with them are refused by Known.
    for (auto it = Charts().begin(); it != Charts().end();) {
        if ((*it)->instance == instance) {
            delete *it;
            it = Charts().erase(it);
        } else {
            ++it;
        }
    }
    delete instance;
}

PLATFORM_API ChartEngineClass* QrtlClassByName(ChartEngineInstance* instance, const char* name) {
    static ChartEngineClass chartClass{kClassName};
    // The name has to match exactly, case included.
    if (!instance || !Instances().count(instance) || !name || std::strcmp(name, kClassName) != 0) return nullptr;
    return &chartClass;
}

PLATFORM_API ChartEngineChart* QrtlCreate(ChartEngineInstance* instance, ChartEngineClass* chartClass) {
    if (!instance || !Instances().count(instance) || !chartClass) return nullptr;
    // The new chart is neither realized nor given a DC, and QrtlPaint returns 0 until both have
    // happened.
    auto* chart = new ChartEngineChart;
    chart->instance = instance;
    Charts().insert(chart);
    return chart;
}

PLATFORM_API int QrtlRealize(ChartEngineChart* chart) {
    if (!Known(chart)) return 0;
    chart->realized = true;
    return 1;
}

PLATFORM_API void QrtlAfterRealize(ChartEngineChart*) {}

PLATFORM_API int QrtlOption(ChartEngineInstance* instance, int code, const void* argument) {
    if (!instance || !Instances().count(instance)) return 0;
    if (code == kChartOptionStart) return 1;
    if (code != kChartOptionStreams || !argument) return 0;
    // The table is copied, so the program needn't keep its own. The functions it names must stay
    // callable for as long as charts are saved or loaded.
    instance->streams = *static_cast<const ChartStreamFunctions*>(argument);
    // All three functions are required. An incomplete table returns 0 and also turns off saving
    // and loading that worked before.
    instance->hasStreams = instance->streams.read && instance->streams.write && instance->streams.rewind;
    return instance->hasStreams ? 1 : 0;
}

PLATFORM_API int QrtlSave(ChartEngineChart* chart, ChartEngineStream* stream) {
    if (!Known(chart) || !stream || !chart->instance->hasStreams) return 0;
    const ChartStreamFunctions& io = chart->instance->streams;
    const int32_t type = chart->type, element = chart->currentElement;
    // Goes back to the start, so saving again overwrites the earlier record. What follows is 14
    // bytes: the mark 4, the version 2, the type 4 and the element 4. Labels and values are not
    // saved; they come from the callback again at painting.
    io.rewind(nullptr, stream, nullptr);
    // The writes are chained, so the first short one stops the rest and the result is 0. Order and
    // widths must match the reads in QrtlCreateFromData.
    return io.write(nullptr, stream, kSavedMark, sizeof kSavedMark) == sizeof kSavedMark &&
           io.write(nullptr, stream, &kSavedVersion, sizeof kSavedVersion) == sizeof kSavedVersion &&
           io.write(nullptr, stream, &type, sizeof type) == sizeof type &&
           io.write(nullptr, stream, &element, sizeof element) == sizeof element;
}

PLATFORM_API ChartEngineChart* QrtlCreateFromData(ChartEngineInstance* instance, ChartEngineStream* stream) {
    if (!instance || !Instances().count(instance) || !instance->hasStreams || !stream) return nullptr;
    const ChartStreamFunctions& io = instance->streams;
    char mark[4] = {};
    uint16_t version = 0;
    int32_t type = 0, element = 0;
    // Bytes that end early or carry another mark are no chart's.
    if (io.read(nullptr, stream, mark, sizeof mark) != sizeof mark || std::memcmp(mark, kSavedMark, sizeof mark) != 0 ||
        io.read(nullptr, stream, &version, sizeof version) != sizeof version || version != kSavedVersion ||
        io.read(nullptr, stream, &type, sizeof type) != sizeof type ||
        io.read(nullptr, stream, &element, sizeof element) != sizeof element)
        return nullptr;
    // Created only after every field has been read, so a failed load leaves nothing to free. Like
    // a new chart, it still has to be realized and given a DC.
    auto* chart = new ChartEngineChart;
    chart->instance = instance;
    chart->type = type;
    chart->currentElement = element;
    Charts().insert(chart);
    return chart;
}

PLATFORM_API int QrtlPaint(ChartEngineChart* chart, const RECT* rectangle, int phase, int) {
    if (!Known(chart) || !chart->realized || !chart->dc) return 0;
    // Without a rectangle the one set earlier stays in force.
    if (rectangle) chart->rectangle = *rectangle;
    // Phases 1 and 2 draw what the last phase 0 read, so a chart that has never been through phase
    // 0 comes out empty. An unknown phase returns 0.
    switch (phase) {
    case 0: ReadData(*chart); break;
    case 1:
        switch (KindOf(chart->type)) {
        case Kind::kBar: PaintBars(*chart, false); break;
        case Kind::kStackedBar: PaintBars(*chart, true); break;
        case Kind::kLine: PaintLines(*chart, false); break;
        case Kind::kArea: PaintLines(*chart, true); break;
        case Kind::kPie: PaintPie(*chart); break;
        }
        break;
    case 2: PaintLabels(*chart); break;
    default: return 0;
    }
    return 1;
}

PLATFORM_API int QrtlSetAttribute(ChartEngineChart* chart, const ChartAttribute* attribute) {
    if (!Known(chart) || !attribute) return 0;
    switch (attribute->id) {
    // Any number is accepted here; KindOf decides at painting what it is drawn as.
    case kChartAttrType: chart->type = static_cast<int>(attribute->value); return 1;
    case kChartAttrCurrentElement: chart->currentElement = static_cast<int>(attribute->value); return 1;
    default: return 0;
    }
}

PLATFORM_API int QrtlGetAttribute(ChartAttribute* out, ChartEngineChart* chart, const ChartAttribute* in) {
    // All three pointers are checked before `out` is written. For an attribute not known here
    // `out` still receives a copy of the request, but the result is 0.
    if (!out || !Known(chart) || !in) return 0;
    *out = *in;
    switch (in->id) {
    case kChartAttrType: out->value = chart->type; return 1;
    case kChartAttrCurrentElement: out->value = chart->currentElement; return 1;
    default: return 0;
    }
}

PLATFORM_API void QrtlDestroy(ChartEngineChart* chart) {
    if (!Known(chart)) return;
    // The handle leaves the set before the memory is freed, so Known refuses it from then on.
    Charts().erase(chart);
    delete chart;
}

PLATFORM_API void QrtlSetValue(ChartEngineChart* chart, uint16_t id, intptr_t value) {
    if (!Known(chart)) return;
    // The DC is only borrowed: the caller must keep it valid while painting and set a new one
    // afterwards. The rectangle below is copied, so its pointer is needed only during the call.
    if (id == kChartIdDrawingDc) chart->dc = reinterpret_cast<HDC>(value);
    if (id == kChartIdRectangle && value) chart->rectangle = *reinterpret_cast<const RECT*>(value);
}

PLATFORM_API intptr_t QrtlGetValue(ChartEngineChart* chart, uint16_t id) {
    if (!Known(chart)) return 0;
    // No element is selected: kind 0, no indexes.
    if (id == kChartIdSelection) return 0xFFF << 16 | 0xFF << 8;
    return 0;
}

// Changes nothing in the chart. The result only tells whether the chart is known and the code is
// 8.
PLATFORM_API int QrtlNotify(ChartEngineChart* chart, int code, const uint32_t*) {
    // The data changed: the next paint reads it again (phase 0 always does).
    return Known(chart) && code == 8 ? 1 : 0;
}

}  // extern "C"

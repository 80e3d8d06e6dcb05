// What a chart shows: a crosstab-shaped grid whose row axis carries the
// categories (the x-axis fields) and whose column axis carries the series
// (the series fields over the data fields with their summary functions),
// kept beside the same definition as plain field lists, the summary codes
// and the data fields' titles. The lists are what the design clipboard and
// old documents store and what the chart engine's data links and the
// drill-down read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid_definition.h"
#include "grid_parts.h"

class AArchive;

namespace grid {

// At most this many fields in each list.
inline constexpr int kChartMaxFields = 30;
// The stored list block: four counts, four lists of 30 ids, the chart type
// and 30 summary codes.
inline constexpr size_t kChartListBlockSize = 620;
// A title record as stored: the summary code and 25 bytes of title.
inline constexpr size_t kChartTitleRecordSize = 29;
inline constexpr size_t kChartTitleRoom = 25;
// Codes of the summary functions from 8 on are stored as this one.
inline constexpr int kChartStoredHighCode = 62;
// Labels handed to the chart engine are cut to this many bytes.
inline constexpr int kChartLabelMax = 100;
// Document versions that change the old chart record.
inline constexpr uint32_t kChartVersionTitles = 0x80000054;
inline constexpr uint32_t kChartVersionTitleRecords = 0x80000100;
inline constexpr uint32_t kChartVersionCodeEach = 0x80000122;
inline constexpr uint32_t kChartVersionNewRecord = 0x80000127;

struct ChartLists {
    std::vector<uint32_t> rowGroups;      // the categories
    std::vector<uint32_t> rowSummaries;
    std::vector<uint32_t> columnGroups;   // the series
    std::vector<uint32_t> dataFields;     // the values
};

struct ChartTitle {
    int32_t code = 0;
    std::string text;  // at most 24 characters
    bool operator==(const ChartTitle&) const = default;
};

// The numbers a chart draws: the crosstab body's value of the cell where a
// column-axis and a row-axis position stand. The program answers with the
// crosstab values of the view's found set.
class ChartValueSource {
public:
    virtual ~ChartValueSource() = default;
    virtual bool CellValue(const CrosstabPosition& column, const CrosstabPosition& row, double* value) = 0;
};

// One term of a drill-down: the heading's field must equal its text.
struct ChartDrillTerm {
    uint32_t fieldId = 0;
    std::string text;
    bool operator==(const ChartDrillTerm&) const = default;
};

// What an old chart record (documents before the newer chart record) holds.
struct ChartOldRecord {
    ChartLists lists;
    int chartType = 0;
    std::vector<int> summaryCodes;
    std::vector<uint8_t> engineData;
    std::vector<ChartTitle> titles;
};

class ChartDataSpec {
public:
    // The grid of the lists (each cut to 30 fields) with one summary code per
    // data field; titles give the first summary headings their codes and
    // texts. Null when no grid can be made.
    static std::unique_ptr<ChartDataSpec> Make(const ChartLists& lists, int chartType,
                                               const std::vector<int>& summaryCodes,
                                               const std::vector<ChartTitle>& titles = {});
    // Takes over a crosstab grid and derives the lists from its axes; null
    // when the grid is no crosstab.
    static std::unique_ptr<ChartDataSpec> FromGrid(std::unique_ptr<GridSpec> grid, int chartType);
    // Reads a grid definition whose code was read already and derives the
    // lists; null with *status set when the stream does not hold one.
    static std::unique_ptr<ChartDataSpec> FromArchive(AArchive& a, int chartType, int* status);

    const ChartLists& Lists() const { return m_lists; }
    int ChartType() const { return m_chartType; }
    void SetChartType(int type) { m_chartType = type; }
    const std::vector<int>& SummaryCodes() const { return m_summaryCodes; }
    const std::vector<ChartTitle>& Titles() const { return m_titles; }
    GridSpec& Grid() const { return *m_grid; }
    // The fields interleaved by index: row group i, row summary i, column
    // group i, data field i, each while its list has an entry i.
    std::vector<uint32_t> CollectFields() const;

    // The 620-byte list block of the design clipboard.
    std::array<uint8_t, kChartListBlockSize> ListBlock() const;
    // The lists, chart type and codes of a list block; false when it is
    // shorter than a block or a count lies outside 0..30.
    static bool ReadListBlock(const uint8_t* bytes, size_t size, ChartLists* lists, int* chartType,
                              std::vector<int>* codes);
    // Title records in their stored form, one after another.
    std::vector<uint8_t> TitleRecords() const;
    static std::vector<ChartTitle> ReadTitleRecords(const uint8_t* bytes, size_t size, size_t count);

    // The title of the heading at the column axis's first position, cut to
    // `maximum` - 1 characters; empty when there is none.
    std::string FirstDataTitle(int maximum) const;
    // The label of the entry `steps` entries from the start of an axis, the
    // headings' texts from the outermost level inward, cut as the engine's
    // buffer of `maximum` bytes allows.
    std::string AxisLabel(bool columnAxis, uint32_t steps, int maximum = kChartLabelMax) const;
    // The numbers: the source is not owned; null for none.
    void SetValueSource(ChartValueSource* source) { m_values = source; }
    ChartValueSource* ValueSource() const { return m_values; }
    // The value of the cell `category` entries down the row axis and
    // `series` along the column axis; 0 without a source or a value.
    double CellValue(uint32_t category, uint32_t series) const;
    // The number of entries of an axis.
    uint32_t EntryCount(bool columnAxis) const;

    // Drill-down terms of a data point (series index, point index or -1)
    // and of an entry of the series axis (index, second index or -1).
    std::vector<ChartDrillTerm> DrillPoint(int series, int point) const;
    std::vector<ChartDrillTerm> DrillSeriesEntry(int index, int second) const;

private:
    ChartDataSpec() = default;
    CrosstabAxis* Axis(bool columnAxis) const;
    // A position on an axis `steps` entries from its start.
    std::unique_ptr<CrosstabPosition> PositionAt(bool columnAxis, uint32_t steps) const;
    void AddTerms(bool columnAxis, uint32_t steps, int fromLevel, std::vector<ChartDrillTerm>* terms) const;

    ChartLists m_lists;
    int m_chartType = 0;
    std::vector<int> m_summaryCodes;
    std::vector<ChartTitle> m_titles;
    std::unique_ptr<GridSpec> m_grid;
    ChartValueSource* m_values = nullptr;
};

// The old chart record of a document of `version` (below the newer
// record's version), read from `bytes`; false when the record is cut or a
// count is out of range. `used` gets the bytes it took.
bool ChartReadOldRecord(const uint8_t* bytes, size_t size, uint32_t version, ChartOldRecord* out, size_t* used);

}  // namespace grid

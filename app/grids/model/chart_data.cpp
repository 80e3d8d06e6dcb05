/*
 * Describes a chart's data as a crosstab grid with four field lists, summary codes and titles
 * beside it. Make builds the grid from the lists, while FromGrid and FromArchive derive the lists
 * from an existing grid. After that, labels, counts, values and drill terms all come from walking
 * a position along one axis: rows give the categories and columns the series. The remaining
 * functions convert the lists and titles to and from fixed-size byte records and read the older
 * variable-length record.
 */
#include "chart_data.h"

#include <algorithm>
#include <cstring>

#include "archive.h"

namespace grid {

namespace {

constexpr size_t kMax = static_cast<size_t>(kChartMaxFields);
// Offsets in the list block.
constexpr size_t kBlockLists = 16;
constexpr size_t kBlockListBytes = kMax * 4;
// With 30 fields a list takes 120 bytes, so the type stands at 16 + 4 * 120 = 496 and the codes at
// 500, which makes 620 bytes in all.
constexpr size_t kBlockType = kBlockLists + 4 * kBlockListBytes;
constexpr size_t kBlockCodes = kBlockType + 4;
static_assert(kBlockCodes + kMax * 4 == kChartListBlockSize);
// One byte of the title room is kept for the closing zero.
constexpr size_t kTitleChars = kChartTitleRoom - 1;
// Heading flags the lists skip: totals and labels.
constexpr uint16_t kSkippedHeadings = kItemTotal | kItemNoField;

std::vector<uint32_t> Cut(const std::vector<uint32_t>& list) {
    return std::vector<uint32_t>(list.begin(), list.begin() + std::min(list.size(), kMax));
}

int StoredCode(int code) { return code >= 8 ? kChartStoredHighCode : code; }

// Values are put together byte by byte, lowest first, so the stored form does not depend on the
// machine's byte order or on alignment.
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads forward through a record, refusing to pass its end.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    bool U16(uint16_t* v) { return Take(2) && (*v = GetU16(bytes_ + at_ - 2), true); }
    bool U32(uint32_t* v) { return Take(4) && (*v = GetU32(bytes_ + at_ - 4), true); }
    // Hands out a pointer into the record, not a copy; it lasts only as long as the caller's
    // bytes.
    bool Bytes(size_t n, const uint8_t** out) {
        if (!Take(n)) return false;
        *out = bytes_ + at_ - n;
        return true;
    }
    // Makes room for count ids before it reads any, so the caller must limit the count first.
    bool Ids(size_t count, std::vector<uint32_t>* ids) {
        ids->resize(count);
        for (uint32_t& id : *ids)
            if (!U32(&id)) return false;
        return true;
    }
    size_t Used() const { return at_; }

private:
    bool Take(size_t n) {
        // at_ never passes size_, so the subtraction cannot wrap. Testing at_ + n instead could
        // overflow for a huge n.
        if (n > size_ - at_) return false;
        at_ += n;
        return true;
    }
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

// A room with no zero in it gives kTitleChars characters, leaving out its last byte.
std::string TitleText(const uint8_t* room) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(room, 0, kChartTitleRoom));
    return std::string(reinterpret_cast<const char*>(room), end ? static_cast<size_t>(end - room) : kTitleChars);
}

// The heading's text where the position stands at a level: a grouping
// heading's value, a heading's own title, else its field's name.
std::string HeadingText(CrosstabPosition& position, int level) {
    CrosstabHeading* heading = position.HeadingAt(level);
    if (!heading) return std::string();
    if (heading->IsGroupHeading()) {
        // The caption is a field of the heading that is rebuilt for the current step, so it must
        // be refreshed before it is read and is returned as a copy.
        heading->RefreshCaption(static_cast<int32_t>(position.levels[static_cast<size_t>(level)].steps));
        return heading->caption;
    }
    if (heading->title) return *heading->title;
    heading->RefreshCaption(-1);
    return heading->caption;
}

// The field a heading stands for: a summary heading's data field.
uint32_t HeadingField(const CrosstabHeading& heading) {
    return (heading.flags & kItemSummaryValue) ? heading.baseField : heading.fieldId;
}

// The grouping fields of an axis from its outermost level down to `lowest`:
// the first heading of each level that is no total or label.
std::vector<uint32_t> GroupFieldsOf(const CrosstabAxis& axis, int lowest) {
    // One field stands for a level, hence the break at the first usable heading. A level holding
    // nothing but totals and labels adds no entry, so the list can be shorter than the number of
    // levels.
    std::vector<uint32_t> fields;
    for (int level = axis.levelCount - 1; level >= lowest && fields.size() < kMax; --level) {
        for (const GridItem* item : axis.Level(level)->items) {
            const auto* heading = dynamic_cast<const CrosstabHeading*>(item);
            if (heading && !(heading->flags & kSkippedHeadings)) {
                fields.push_back(heading->fieldId);
                break;
            }
        }
    }
    return fields;
}

std::vector<const CrosstabHeading*> SummaryHeadings(const CrosstabAxis& axis) {
    std::vector<const CrosstabHeading*> headings;
    // Level 0 holds summary headings only when the axis has its summary level flag set; otherwise
    // it is an ordinary grouping level and there is nothing to gather.
    if (!axis.summaryLevelFlag || axis.levelCount == 0) return headings;
    for (const GridItem* item : axis.Level(0)->items) {
        if (headings.size() == kMax) break;
        if (const auto* heading = dynamic_cast<const CrosstabHeading*>(item)) headings.push_back(heading);
    }
    return headings;
}

}  // namespace

// Lists and titles are cut to what the stored records can hold before the grid is built, so the
// grid and the lists agree. Null comes back when the grid cannot be built or lacks an axis.
std::unique_ptr<ChartDataSpec> ChartDataSpec::Make(const ChartLists& lists, int chartType,
                                                   const std::vector<int>& summaryCodes,
                                                   const std::vector<ChartTitle>& titles) {
    std::unique_ptr<ChartDataSpec> chartData(new ChartDataSpec);
    chartData->m_lists = ChartLists{Cut(lists.rowGroups), Cut(lists.rowSummaries), Cut(lists.columnGroups),
                               Cut(lists.dataFields)};
    chartData->m_chartType = chartType;
    // One code per data field; a field without one is summed as the grid's
    // default has it.
    chartData->m_summaryCodes.assign(summaryCodes.begin(),
                                summaryCodes.begin() + std::min(summaryCodes.size(), chartData->m_lists.dataFields.size()));
    chartData->m_titles.assign(titles.begin(), titles.begin() + std::min(titles.size(), kMax));
    for (ChartTitle& title : chartData->m_titles)
        if (title.text.size() > kTitleChars) title.text.resize(kTitleChars);
    CrosstabAxisSpec columns, rows;
    columns.groupFields = chartData->m_lists.columnGroups;
    columns.summaryFields = chartData->m_lists.dataFields;
    columns.summaryCodes = chartData->m_summaryCodes;
    rows.groupFields = chartData->m_lists.rowGroups;
    rows.summaryFields = chartData->m_lists.rowSummaries;
    rows.summaryCodes = chartData->m_summaryCodes;
    chartData->m_grid = GridSpec::InitCrosstab(columns, rows);
    if (!chartData->m_grid || !chartData->m_grid->first || !chartData->m_grid->second) return nullptr;
    CrosstabAxis* columnAxis = chartData->Axis(true);
    // Titles go onto the column headings in order, which is possible only now that the grid has
    // made them. An item that is no heading uses up no title, and headings beyond the last title
    // keep what the grid gave them. The title's code also sets the heading's summary kind.
    if (!chartData->m_titles.empty() && columnAxis->summaryLevelFlag && columnAxis->levelCount > 0) {
        size_t i = 0;
        for (GridItem* item : columnAxis->Level(0)->items) {
            if (i == chartData->m_titles.size()) break;
            auto* heading = dynamic_cast<CrosstabHeading*>(item);
            if (!heading) continue;
            heading->SetSummaryKind(chartData->m_titles[i].code, false);
            heading->title = chartData->m_titles[i].text;
            ++i;
        }
    }
    return chartData;
}

// Takes over the grid in every case: when either axis is no crosstab axis, the grid is destroyed
// and null is returned.
std::unique_ptr<ChartDataSpec> ChartDataSpec::FromGrid(std::unique_ptr<GridSpec> grid, int chartType) {
    auto* columns = grid ? dynamic_cast<CrosstabAxis*>(grid->first) : nullptr;
    auto* rows = grid ? dynamic_cast<CrosstabAxis*>(grid->second) : nullptr;
    if (!columns || !rows) return nullptr;
    std::unique_ptr<ChartDataSpec> chartData(new ChartDataSpec);
    chartData->m_chartType = chartType;
    for (const CrosstabHeading* heading : SummaryHeadings(*rows)) chartData->m_lists.rowSummaries.push_back(HeadingField(*heading));
    // Level 0 is passed over when it holds the summary headings, which have just been listed
    // separately.
    chartData->m_lists.rowGroups = GroupFieldsOf(*rows, rows->summaryLevelFlag ? 1 : 0);
    for (const CrosstabHeading* heading : SummaryHeadings(*columns)) {
        chartData->m_lists.dataFields.push_back(HeadingField(*heading));
        // A heading with kind 0xFFFF counts as code 2. StoredCode then folds every code from 8
        // upwards into one stored value.
        const int code = heading->summaryKind == 0xFFFF ? 2 : heading->summaryKind;
        std::string text = heading->title ? *heading->title : std::string();
        if (text.size() > kTitleChars) text.resize(kTitleChars);
        // A heading without a title still adds an entry with empty text, so titles, codes and data
        // fields keep the same index.
        chartData->m_titles.push_back(ChartTitle{StoredCode(code), text});
        chartData->m_summaryCodes.push_back(StoredCode(code));
    }
    chartData->m_lists.columnGroups = GroupFieldsOf(*columns, columns->summaryLevelFlag ? 1 : 0);
    chartData->m_grid = std::move(grid);
    return chartData;
}

std::unique_ptr<ChartDataSpec> ChartDataSpec::FromArchive(AArchive& a, int chartType, int* status) {
    int s = 0;
    std::unique_ptr<ChartDataSpec> chartData = FromGrid(GridTableSpecRead(a, &s), chartType);
    // A grid that was read without error but does not have two crosstab axes is reported as -1; a
    // read error keeps its own status.
    if (!chartData && s == 0) s = -1;
    if (status) *status = s;
    return chartData;
}

// Goes across the lists and not along them: first the first field of each list, then the second of
// each. Row groups {1, 2} with data field {9} give 1, 9, 2. A field found in two lists appears
// twice.
std::vector<uint32_t> ChartDataSpec::CollectFields() const {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < kMax; ++i)
        for (const std::vector<uint32_t>* list :
             {&m_lists.rowGroups, &m_lists.rowSummaries, &m_lists.columnGroups, &m_lists.dataFields})
            if (i < list->size()) out.push_back((*list)[i]);
    return out;
}

std::array<uint8_t, kChartListBlockSize> ChartDataSpec::ListBlock() const {
    // Starts as zeros, so slots beyond a list's count are stored as 0.
    std::array<uint8_t, kChartListBlockSize> block{};
    const std::vector<uint32_t>* lists[] = {&m_lists.rowGroups, &m_lists.rowSummaries, &m_lists.columnGroups,
                                            &m_lists.dataFields};
    for (size_t l = 0; l < 4; ++l) {
        const size_t n = std::min(lists[l]->size(), kMax);
        PutU32(block.data() + 4 * l, static_cast<uint32_t>(n));
        // The second column group, with l = 2 and i = 1, lands at 16 + 2 * 120 + 4 = 260.
        for (size_t i = 0; i < n; ++i) PutU32(block.data() + kBlockLists + l * kBlockListBytes + 4 * i, (*lists[l])[i]);
    }
    PutU32(block.data() + kBlockType, static_cast<uint32_t>(m_chartType));
    for (size_t i = 0; i < std::min(m_summaryCodes.size(), kMax); ++i)
        PutU32(block.data() + kBlockCodes + 4 * i, static_cast<uint32_t>(m_summaryCodes[i]));
    return block;
}

bool ChartDataSpec::ReadListBlock(const uint8_t* bytes, size_t size, ChartLists* lists, int* chartType,
                                  std::vector<int>* codes) {
    if (!bytes || size < kChartListBlockSize) return false;
    std::vector<uint32_t>* out[] = {&lists->rowGroups, &lists->rowSummaries, &lists->columnGroups,
                                    &lists->dataFields};
    for (size_t l = 0; l < 4; ++l) {
        const uint32_t n = GetU32(bytes + 4 * l);
        // The count is checked before the resize and the reads, since a larger one would run into
        // the next list or past the block. After a false return the outputs may be partly
        // overwritten.
        if (n > kMax) return false;
        out[l]->resize(n);
        for (size_t i = 0; i < n; ++i) (*out[l])[i] = GetU32(bytes + kBlockLists + l * kBlockListBytes + 4 * i);
    }
    *chartType = static_cast<int32_t>(GetU32(bytes + kBlockType));
    // The block has no count for the codes; the number of data fields serves as one.
    codes->resize(lists->dataFields.size());
    for (size_t i = 0; i < codes->size(); ++i) (*codes)[i] = static_cast<int32_t>(GetU32(bytes + kBlockCodes + 4 * i));
    return true;
}

std::vector<uint8_t> ChartDataSpec::TitleRecords() const {
    // The zero fill supplies each text's closing zero, as no more than kTitleChars bytes are
    // copied.
    std::vector<uint8_t> bytes(m_titles.size() * kChartTitleRecordSize, 0);
    for (size_t i = 0; i < m_titles.size(); ++i) {
        uint8_t* record = bytes.data() + i * kChartTitleRecordSize;
        PutU32(record, static_cast<uint32_t>(m_titles[i].code));
        std::memcpy(record + 4, m_titles[i].text.data(), std::min(m_titles[i].text.size(), kTitleChars));
    }
    return bytes;
}

std::vector<ChartTitle> ChartDataSpec::ReadTitleRecords(const uint8_t* bytes, size_t size, size_t count) {
    std::vector<ChartTitle> titles;
    // Only whole records are read: a partial one at the end is ignored, and so is any beyond kMax.
    for (size_t i = 0; i < count && i < kMax && (i + 1) * kChartTitleRecordSize <= size; ++i) {
        const uint8_t* record = bytes + i * kChartTitleRecordSize;
        titles.push_back(ChartTitle{static_cast<int32_t>(GetU32(record)), TitleText(record + 4)});
    }
    return titles;
}

// Needs m_grid, which Make and FromGrid set before they return an object. The grid keeps ownership
// of the axis, and the result is null when it is not a crosstab axis.
CrosstabAxis* ChartDataSpec::Axis(bool columnAxis) const {
    return dynamic_cast<CrosstabAxis*>(columnAxis ? m_grid->first : m_grid->second);
}

// Walks from the first entry on every call, so the cost grows with steps. Too many steps give a
// position at the end and not null, so callers test for both.
std::unique_ptr<CrosstabPosition> ChartDataSpec::PositionAt(bool columnAxis, uint32_t steps) const {
    CrosstabAxis* axis = Axis(columnAxis);
    if (!axis) return nullptr;
    auto position = std::make_unique<CrosstabPosition>(axis);
    position->GoFirst();
    for (uint32_t i = 0; i < steps && !position->AtEnd(); ++i) position->Next();
    return position;
}

uint32_t ChartDataSpec::EntryCount(bool columnAxis) const {
    std::unique_ptr<CrosstabPosition> position = PositionAt(columnAxis, 0);
    uint32_t count = 0;
    while (position && !position->AtEnd()) {
        ++count;
        position->Next();
    }
    return count;
}

std::string ChartDataSpec::FirstDataTitle(int maximum) const {
    std::unique_ptr<CrosstabPosition> position = PositionAt(true, 0);
    if (!position || position->AtEnd() || maximum <= 0) return std::string();
    std::string text = HeadingText(*position, 0);
    // maximum counts the closing zero of the caller's buffer: with 10, at most 9 characters are
    // returned.
    if (text.size() >= static_cast<size_t>(maximum)) text.resize(static_cast<size_t>(maximum) - 1);
    return text;
}

std::string ChartDataSpec::AxisLabel(bool columnAxis, uint32_t steps, int maximum) const {
    std::string label;
    std::unique_ptr<CrosstabPosition> position = PositionAt(columnAxis, steps);
    if (!position || position->AtEnd()) return label;
    const CrosstabAxis& axis = *position->Axis();
    int innermost = axis.summaryLevelFlag ? 1 : 0;
    // With several data fields the column label must also name the data field, or the series of
    // one group would read alike. With a single one the summary level is left out.
    if (columnAxis && m_lists.dataFields.size() > 1) innermost = 0;
    const int outermost = axis.levelCount - 1;
    // An axis with nothing but its summary level has no group text to show, so its label is empty.
    if (outermost < innermost) return label;
    const size_t room = maximum > 0 ? static_cast<size_t>(maximum) : 0;
    for (int level = outermost; level >= innermost; --level) {
        position->SetDepth(static_cast<uint16_t>(level));
        const std::string text = HeadingText(*position, level);
        // A level's text is added whole or not at all, and a later, shorter one may still fit.
        // With room 10, "East" and "1994" give "East 1994", 9 characters; "Boston" in place of
        // "1994" would need 11 and is dropped, leaving "East " with its blank.
        if (label.size() + text.size() < room) label += text;
        const bool last = level == innermost && !text.empty();
        if (!last && label.size() + 1 < room) label += ' ';
    }
    position->SetDepth(0);
    return label;
}

// category picks the row and series the column. The result is 0 when there are no values, when
// either position is past its end and when the values give no answer, so callers cannot tell these
// from a real 0.
double ChartDataSpec::CellValue(uint32_t category, uint32_t series) const {
    if (!m_values) return 0;
    std::unique_ptr<CrosstabPosition> row = PositionAt(false, category);
    std::unique_ptr<CrosstabPosition> column = PositionAt(true, series);
    double value = 0;
    if (!row || !column || row->AtEnd() || column->AtEnd()) return 0;
    if (!m_values->CellValue(*column, *row, &value)) return 0;
    return value;
}

void ChartDataSpec::AddTerms(bool columnAxis, uint32_t steps, int fromLevel,
                             std::vector<ChartDrillTerm>* terms) const {
    std::unique_ptr<CrosstabPosition> position = PositionAt(columnAxis, steps);
    if (!position || position->AtEnd()) return;
    // Adds terms from fromLevel outwards to the outermost level. Headings that do not group are
    // passed over, since they have no group value to filter by.
    for (int level = fromLevel; level < position->Axis()->levelCount; ++level) {
        const CrosstabHeading* heading = position->HeadingAt(level);
        if (!heading || !heading->IsGroupHeading()) continue;
        terms->push_back(ChartDrillTerm{heading->fieldId, HeadingText(*position, level)});
    }
}

// A negative series or point leaves its axis out, so the drill covers the whole row or column.
// Column terms start at level 1, above the level whose headings take the data titles.
std::vector<ChartDrillTerm> ChartDataSpec::DrillPoint(int series, int point) const {
    std::vector<ChartDrillTerm> terms;
    if (series >= 0) AddTerms(true, static_cast<uint32_t>(series), 1, &terms);
    if (point >= 0) AddTerms(false, static_cast<uint32_t>(point), 0, &terms);
    return terms;
}

// Here the first index counts along the rows and the second along the columns, and the row terms
// come first, the reverse of DrillPoint.
std::vector<ChartDrillTerm> ChartDataSpec::DrillSeriesEntry(int index, int second) const {
    std::vector<ChartDrillTerm> terms;
    if (index >= 0) AddTerms(false, static_cast<uint32_t>(index), 0, &terms);
    if (second >= 0) AddTerms(true, static_cast<uint32_t>(second), 1, &terms);
    return terms;
}

// Reads in stored order: four counts, the ids of each list, the type, the codes, the engine bytes
// and then the titles. The smallest record, with empty lists, one shared code, no engine bytes and
// no titles, takes 8 + 2 + 2 + 4 = 16 bytes. On false, out may be partly filled and used is left
// alone.
bool ChartReadOldRecord(const uint8_t* bytes, size_t size, uint32_t version, ChartOldRecord* out, size_t* used) {
    if (!bytes || !out) return false;
    Reader r(bytes, size);
    uint16_t counts[4] = {};
    for (uint16_t& count : counts)
        if (!r.U16(&count) || count > kMax) return false;
    ChartLists& lists = out->lists;
    if (!r.Ids(counts[0], &lists.rowGroups) || !r.Ids(counts[1], &lists.rowSummaries) ||
        !r.Ids(counts[2], &lists.columnGroups) || !r.Ids(counts[3], &lists.dataFields))
        return false;
    uint16_t type = 0;
    if (!r.U16(&type)) return false;
    out->chartType = type;
    out->summaryCodes.assign(counts[3], 2);
    // From this version on every data field has its own code, taken as stored. Earlier records
    // have one code for all fields, and a value above 7 is replaced by 2.
    if (version >= kChartVersionCodeEach) {
        for (int& code : out->summaryCodes) {
            uint16_t v = 0;
            if (!r.U16(&v)) return false;
            code = v;
        }
    } else {
        uint16_t shared = 0;
        if (!r.U16(&shared)) return false;
        out->summaryCodes.assign(counts[3], shared > 7 ? 2 : shared);
    }
    uint32_t engineSize = 0;
    const uint8_t* engine = nullptr;
    // The stored size is tested against the bytes that are left, so a size that is too large fails
    // here and not in the copy below.
    if (!r.U32(&engineSize) || !r.Bytes(engineSize, &engine)) return false;
    out->engineData.assign(engine, engine + engineSize);
    // Records from before titles were stored skip the block below, so titles left in a reused out
    // must go first.
    out->titles.clear();
    if (version >= kChartVersionTitles) {
        uint16_t m = 0;
        if (!r.U16(&m)) return false;
        for (uint16_t i = 0; i < m; ++i) {
            ChartTitle title;
            const uint8_t* room = nullptr;
            // Title codes take 32 bits from this version on and 16 before; the text room is the
            // same in both.
            if (version >= kChartVersionTitleRecords) {
                uint32_t code = 0;
                if (!r.U32(&code)) return false;
                title.code = static_cast<int32_t>(code);
            } else {
                uint16_t code = 0;
                if (!r.U16(&code)) return false;
                title.code = code;
            }
            if (!r.Bytes(kChartTitleRoom, &room)) return false;
            title.text = TitleText(room);
            // Titles past the 30 the chart keeps are read over and dropped.
            if (out->titles.size() < kMax) out->titles.push_back(title);
        }
    }
    // Tells the caller where the record ended, which its contents decide.
    if (used) *used = r.Used();
    return true;
}

}  // namespace grid

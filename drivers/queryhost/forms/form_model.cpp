/*
 * Parses a form file into the AKcfForm model and answers lookups on it. Load reads line by line
 * and picks a handler by the first character: ReadTable takes the rows of a table from the same
 * reader, ReadValue stores a single setting. Settings and text tables of details and breaks go to
 * the one opened last, tracked by currentDetail and currentBreak, so the order of records in the
 * file matters. Field positions count from 1.
 */
#include "form_model.h"

#include <algorithm>
#include <fstream>

#include "form_line_reader.h"
#include "form_sort.h"

namespace kldform {
namespace {

// The characters of a fixed field that the line really holds.
FormString FieldAsItStands(const FormString& line, size_t position, size_t width) {
    // Without this test substr would throw for a position well past the end. A line of 15
    // characters gives three for position 13 and width 5.
    if (position > line.Length()) return FormString();
    return FormString(line.Text().substr(position - 1, width));
}

}  // namespace

// Anything but "YES" between blanks, an empty text included, counts as no.
int FormFlagOf(const FormString& text) { return FormTrimmed(text).Text() == "YES" ? 1 : 0; }

FormString FormValueText(const FormString& record) {
    // The record states its value's length in columns 8 to 10 and the value starts at 12: "V 1402
    // 004 NONE" yields "NONE".
    const long length = FormFieldNumber(record, 8, 3);
    if (length <= 0) return FormString();
    return FormTrimmed(FieldAsItStands(record, 12, static_cast<size_t>(length)));
}

int FormTextLine::TextAlignment() const {
    if (position == kTextRight) return 2;
    if (position == kTextCenter) return 1;
    // Left, append and numeric positions all fall here.
    return 0;
}

// Lines with empty text do not count, so 0 means that nothing is to be printed from a numbered
// line; Count relies on this to detect final text.
int FormTextBlock::HighestUsedLine() const {
    int highest = 0;
    for (const auto& line : lines)
        if (!line->text.Empty()) highest = std::max(highest, line->lineNumber);
    return highest;
}

void FormTextBlock::SortByLineNumber() {
    FormSort(lines, [](const auto& a, const auto& b) { return a->lineNumber - b->lineNumber; });
}

FormCalc::FormCalc(const FormString& row) {
    id = static_cast<int>(FormFieldNumber(row, 3, 3));
    width = static_cast<int>(FormFieldNumber(row, 7, 5));
    editCode = FieldAsItStands(row, 13, 5);
    FormString yes = row.Substring(19, 6);
    // Only trailing blanks are trimmed, so unlike in FormFlagOf the word must start exactly in
    // column 19.
    flag = yes.TrimRight().Text() == "YES" ? 1 : 0;
    expression = FieldAsItStands(row, 26, 50);
}

// Stands in for a level that a column uses but the form does not describe; Groups stores it under
// that level.
std::unique_ptr<FormBreak> FormBreak::Default(int level) {
    auto made = std::make_unique<FormBreak>();
    made->level = level;
    made->footing.linesAfter = 1;
    made->number3202 = 1;
    return made;
}

int FormCalcField::KindOfEditCode(const FormString& editCode) {
    switch (editCode.Empty() ? '\0' : editCode.At(1)) {
    // The same letters for which NumberPicture has a picture; keep the two lists in step.
    case 'D': case 'E': case 'I': case 'J': case 'K': case 'L': case 'P': return 1;
    default: return 2;
    }
}

// Returns the first match, or null when there is none; the form keeps ownership.
FormColumn* AKcfForm::ColumnNumbered(long number) const {
    for (const auto& column : columns)
        if (column->number == number) return column.get();
    return nullptr;
}

const FormCalc* AKcfForm::CalcWithId(long id) const {
    for (const auto& calc : calcs)
        if (calc->id == id) return calc.get();
    return nullptr;
}

FormBreak* AKcfForm::BreakAt(int level) const {
    const auto found = breaks.find(level);
    return found == breaks.end() ? nullptr : found->second.get();
}

// Declared inside AKcfForm and completed only here, which lets ReadTable and ReadTextRows take it
// as a parameter.
class AKcfForm::LineReader : public FormLineReader {
public:
    using FormLineReader::FormLineReader;
};

void AKcfForm::Load(const std::string& filePath) {
    path = FormString(filePath);
    std::ifstream in(filePath, std::ios::binary);
    // A file that cannot be opened reads as an empty form.
    if (in) Load(in);
    // Set here as well because the stream version does not run when the file could not be opened.
    loaded = 1;
}

void AKcfForm::Load(std::istream& in) {
    LineReader reader(in);
    FormString line;
    // ReadTable advances this same reader, so the loop goes on behind the rows it took. Nothing is
    // cleared first: columns and calculations are added to those the form already holds.
    while (reader.Next(line)) {
        switch (line.Empty() ? '\0' : line.At(1)) {
        case 'H': headerText = line; break;
        case 'T':
            try {
                // Rows stored before an exception stay in the form.
                ReadTable(reader, line);
            } catch (...) {
                // The record is dropped; its rows are left to this loop.
            }
            break;
        case 'V':
            try {
                ReadValue(line);
            } catch (...) {
            }
            break;
        default: break;  // comments, rows of tables not read, blank lines
        }
    }
    loaded = 1;
}

void AKcfForm::ReadTextRows(LineReader& reader, FormTextBlock& block, long rows) {
    for (long i = 0; i < rows; ++i) {
        FormString row;
        // A row is read before any test can skip it, which keeps the reader in step with the
        // announced row count.
        reader.Next(row);
        // Text begins in column 15, so a shorter row has none.
        if (row.Length() < 15) continue;
        FormString rest = row.From(3);
        if (rest.TrimLeft().Empty()) continue;
        const FormString keyword = row.Substring(8, 6);
        // Continues the line before it. That line's trailing blanks were trimmed, so a gap must
        // come from the front of this row: "TOTAL" and " DUE" make "TOTAL DUE". As the first row
        // of a block it becomes a line of its own.
        if (keyword.Text() == "APPEND" && !block.lines.empty()) {
            block.lines.back()->text = FormString(block.lines.back()->text.Text() + row.From(15).Text());
            continue;
        }
        auto line = std::make_unique<FormTextLine>();
        line->lineNumber = static_cast<int>(FormFieldNumber(row, 3, 4));
        const std::string position = FormTrimmed(keyword).Text();
        if (position == "LEFT") line->position = kTextLeft;
        else if (position == "RIGHT") line->position = kTextRight;
        else if (position == "CENTER") line->position = kTextCenter;
        else if (position == "APPEND") line->position = kTextAppend;
        else line->position = static_cast<int>(row.From(8).ToInteger());
        line->text = row.From(15).TrimRight();
        block.lines.push_back(std::move(line));
    }
}

void AKcfForm::ReadTable(LineReader& reader, const FormString& record) {
    // In "T 1110 005" the table is 1110 and five rows follow.
    const long table = FormFieldNumber(record, 3, 4);
    const long rows = FormFieldNumber(record, 8, 3);
    FormTextBlock* block = nullptr;
    switch (table) {
    case kColumnTable:
        for (long i = 1; i <= rows; ++i) {
            FormString row;
            reader.Next(row);  // past the end of the file: an empty column
            // The number comes from the row's place in the table, not from its text; expressions
            // such as "&3" refer to it.
            columns.push_back(std::make_unique<FormColumn>(static_cast<int>(i), row));
        }
        return;
    case kCalcTable:
        for (long i = 1; i <= rows; ++i) {
            FormString row;
            reader.Next(row);
            calcs.push_back(std::make_unique<FormCalc>(row));
        }
        return;
    case 1210: block = &pageHeading; break;
    case 1310: block = &pageFooting; break;
    case 1410: block = &finalText; break;
    // Without an open detail the block is null and no rows are taken here; Load then passes over
    // them. The break tables below work the same way.
    case 2810: block = currentDetail ? &currentDetail->heading : nullptr; break;
    case 2910: block = currentDetail ? &currentDetail->body : nullptr; break;
    case 3110: block = currentBreak ? &currentBreak->heading : nullptr; break;
    case 3210: block = currentBreak ? &currentBreak->footing : nullptr; break;
    default: return;  // its rows are skipped by the parse loop
    }
    if (block) ReadTextRows(reader, *block, rows);
}

void AKcfForm::ReadValue(const FormString& record) {
    const long id = FormFieldNumber(record, 3, 4);
    const FormString text = FormValueText(record);
    const int number = static_cast<int>(text.ToInteger());
    const int flag = FormFlagOf(text);
    // Both are fetched before the switch. Record 3080 can destroy the break that `level` points to
    // when the same level is opened again, so the second switch on breaks must not handle 3080.
    FormDetail* detail = currentDetail;
    FormBreak* level = currentBreak;
    switch (id) {
    case 1201: pageHeading.linesBefore = number; break;
    case 1202: pageHeading.linesAfter = number; break;
    case 1301: pageFooting.linesBefore = number; break;
    case 1302: pageFooting.linesAfter = number; break;
    case 1401: finalText.flag = flag; break;
    // "NONE" gives 0, which keeps aggregates alone from causing a final summary in Count.
    case 1402: finalSummaryLine = text.Text() == "NONE" ? 0 : number; break;
    case 1403: finalText.linesBefore = number; break;
    case 1501: option1501 = number; break;
    case 1502: flag1502 = flag; break;
    case 1503: flag1503 = flag; break;
    case 1504: usageInGroupHeadings = flag; break;
    case 1505: flag1505 = flag; break;
    case 1506: flag1506 = flag; break;
    case 1507: flag1507 = flag; break;
    case 1508: flag1508 = flag; break;
    case 1509: flag1509 = flag; break;
    case 1510: flag1510 = flag; break;
    case 1511: option1511 = number; break;
    case 1512: flag1512 = flag; break;
    // The negative values mark the two keywords apart from a number given in the file.
    case 1513: option1513 = text.Text() == "DEFAULT" ? -1 : text.Text() == "COLUMNS" ? -2 : number; break;
    case 1514: orderByUsage = flag; break;
    case 1515: option1515 = number; break;
    case 2790: {
        auto made = std::make_unique<FormDetail>();
        made->number = number;
        // The pointer stays valid as `details` grows, because the vector moves only the owning
        // pointers and not the details.
        currentDetail = made.get();
        details.push_back(std::move(made));
        break;
    }
    case 3080: {
        auto made = std::make_unique<FormBreak>();
        made->level = number;
        currentBreak = made.get();
        breaks[number] = std::move(made);  // replaces a break of the same level
        break;
    }
    default: break;
    }
    // Values of the current detail and break; dropped before the first one.
    if (detail) {
        switch (id) {
        case 2791: detail->flag2791 = flag; break;
        case 2805: detail->flag2805 = flag; break;
        case 2901: detail->body.flag = flag; break;
        case 2902: detail->number2902 = number; break;
        case 2904: detail->body.linesAfter = number; break;
        case 2906: detail->flag2906 = flag; break;
        case 2907: detail->flag2907 = flag; break;
        default: break;
        }
    }
    if (level) {
        switch (id) {
        case 3101: level->heading.flag = flag; break;
        case 3102: level->flag3102 = flag; break;
        case 3103: level->heading.linesBefore = number; break;
        case 3104: level->heading.linesAfter = number; break;
        case 3201: level->footing.flag = flag; break;
        case 3202: level->number3202 = number; break;
        case 3203: level->footing.linesBefore = number; break;
        case 3204: level->footing.linesAfter = number; break;
        default: break;
        }
    }
}

}  // namespace kldform

/*
 * Works out the field ids, groups, summaries and layout number of a view from a loaded form.
 * ConvertForm runs the steps in a fixed order: columns are sorted and timestamps split before
 * anything is counted, Dropped judges a column by the totals from Count, and Groups needs the
 * field ids and the acrossSeen mark left by ReportFields. The form itself is changed on the way,
 * and the result keeps plain pointers to columns the form owns, so the form must outlive it.
 */
#include "form_conversion.h"

#include <string>

#include "form_expression.h"
#include "form_sort.h"

namespace kldform {
namespace {

void OrderColumns(AKcfForm& form) {
    if (form.orderByUsage == 1)
        FormSort(form.columns, [](const auto& a, const auto& b) { return a->sortKey - b->sortKey; });
    else
        FormSort(form.columns, [](const auto& a, const auto& b) { return a->sequence - b->sequence; });
}

void Count(const AKcfForm& form, FormConversion& c) {
    for (const auto& column : form.columns) {
        // A break column is counted here and still goes through the usage tests below, which
        // exclude one another. Columns that ReportFields later leaves out are counted too.
        if (column->BreakLevel() > 0) ++c.breakCount;
        if (column->usage.Text() == "ACROSS") ++c.acrossCount;
        else if (column->usage.Text() == "GROUP") ++c.groupCount;
        else if (column->IsAggregate()) ++c.aggregateCount;
    }
    // True for an aggregate with a summary line other than 0, or for final text on a line numbered
    // 1 or higher.
    c.finalSummary = (c.aggregateCount > 0 && form.finalSummaryLine != 0) || form.finalText.HighestUsedLine() > 0;
    c.grouped = c.groupCount > 0;
}

// The column's field id; 0 when its definition does not make a field.
uint32_t FieldIdOf(const AKcfForm& form, FormColumn& column, FormDocumentServices& services) {
    uint32_t id = 0;
    if (!column.definition.Empty()) {
        TranslateFormExpression(form, column.definition, services);
        std::string buffer = column.definition.Text();
        id = services.CalcFromText(buffer, 0, 0);
        if (!id) return 0;
        column.definition = FormString(buffer);
    } else {
        id = FormColumnFieldId(column.number);
    }
    // Applies to calculated and plain columns alike; should the result be 0, the caller leaves the
    // column out.
    if (!column.editCode.Empty() && column.editCode.At(1) == 'P') id = services.PercentOf(id);
    return id;
}

bool Dropped(const FormColumn& column, FormConversion& c) {
    const std::string& u = column.usage.Text();
    if (u == "OMIT") return true;
    if (column.IsBreak() && !u.empty() && u.back() == 'X') return true;
    // With one GROUP and one aggregate column, a column without usage goes; with the GROUP column
    // alone it stays.
    if (u.empty() && ((c.groupCount > 0 && c.aggregateCount > 0) || c.acrossCount > 0)) return true;
    // acrossSeen is set by ReportFields once an ACROSS column is kept, so the first one in column
    // order wins.
    if (u == "ACROSS" && (c.groupCount == 0 || c.aggregateCount == 0 || c.acrossSeen)) return true;
    if (u == "GROUP" && c.aggregateCount == 0) {
        // Clearing this keeps ConvertForm from choosing layout 5.
        c.grouped = 0;
        return true;
    }
    return false;
}

void ReportFields(AKcfForm& form, FormConversion& c, FormDocumentServices& services) {
    for (const auto& owned : form.columns) {
        FormColumn& column = *owned;
        const uint32_t id = FieldIdOf(form, column, services);
        if (!id) continue;  // a definition that makes no field leaves the column out
        // Stored before the drop test because Groups also reads the field id of break columns that
        // Dropped keeps out of the report.
        column.fieldId = static_cast<int>(id);
        if (Dropped(column, c)) continue;
        if (column.usage.Text() == "ACROSS") {
            c.acrossSeen = 1;
            c.crossColumns.push_back(&column);
            c.acrossFieldData.assign(1, {id, 0});
            c.acrossFieldIds.assign(1, id);
        }
        // Usage "SUM" and heading "PRICE" become "SUM PRICE".
        if (form.usageInGroupHeadings == 1 && column.IsAggregate() && c.groupCount > 0)
            column.heading = FormString(column.usage.Text() + " " + column.heading.Text());
        c.reportFieldIds.push_back(id);
        form.reportFields.push_back(&column);
        if (column.IsAggregate()) AddFormSummary(form, column.usage, c.summaries, id, column, services);
    }
}

void Groups(AKcfForm& form, FormConversion& c) {
    if (c.breakCount == 0 && c.groupCount == 0) return;
    for (const auto& owned : form.columns) {
        FormColumn& column = *owned;
        const int level = column.BreakLevel();
        if (level > 0) {
            c.groupColumns.push_back(&column);
            if (const FormBreak* existing = form.BreakAt(level)) {
                if (existing->footing.HighestUsedLine() > 0) c.breakFootingText = 1;
            } else {
                // A level used by a column but not described in the form gets a default break, so
                // each break column's level has an entry afterwards.
                form.breaks[level] = FormBreak::Default(level);
            }
        } else if (column.usage.Text() == "GROUP") {
            c.groupColumns.push_back(&column);
        }
    }
    if (c.groupColumns.size() > 1)
        FormSort(c.groupColumns, [](const FormColumn* a, const FormColumn* b) {
            const int la = a->BreakLevel(), lb = b->BreakLevel();
            return la == 0 || lb == 0 ? 0 : la - lb;  // a "GROUP" column compares equal to any
        });
    for (size_t i = 0; i < c.groupColumns.size(); ++i) {
        FormColumn* column = c.groupColumns[i];
        c.groupFieldData.push_back({static_cast<uint32_t>(column->fieldId), 0});
        if (c.acrossSeen) c.crossRowFieldIds.push_back(static_cast<uint32_t>(column->fieldId));
        // Group indexes count from 1 in the sorted order, while the vectors filled here count from
        // 0.
        column->groupIndex = static_cast<int>(i) + 1;
    }
}

}  // namespace

void SplitTimestampColumns(AKcfForm& form, const std::string& timeSuffix) {
    for (size_t i = 0; i < form.columns.size(); ++i) {
        FormColumn& column = *form.columns[i];
        if (column.dataType != kFormTimestamp) continue;
        // Makes room for the time column's number: when column 3 is split, the old 4 becomes 5 and
        // the time column takes 4.
        for (const auto& other : form.columns)
            if (other->number > column.number) ++other->number;
        const FormString heading(column.heading.Text() + timeSuffix.substr(0, 20));
        // Only "OMIT" is carried over as usage, so a break or aggregate timestamp does not yield a
        // second break or aggregate. The alignments go in as keywords because this constructor
        // takes keywords.
        auto time = std::make_unique<FormColumn>(column.number + 1, heading, kFormTime,
                                                 column.usage.Text() == "OMIT" ? FormString("OMIT") : FormString(),
                                                 column.indent, 10, "TTS.", column.sequence,
                                                 column.HeadingAlignText(), column.DataAlignText(), column.flag);
        // A width of 26 leaves 10 for the date.
        column.width -= 16;
        column.dataType = kFormDate;
        column.editCode = "TDY-";
        form.columns.insert(form.columns.begin() + static_cast<long>(i) + 1, std::move(time));
        // Steps over the time column just inserted.
        ++i;
    }
}

FormConversion ConvertForm(AKcfForm& form, FormDocumentServices& services,
                           const std::function<void(AKcfForm&)>& resolveVariables) {
    FormConversion c;
    if (resolveVariables) resolveVariables(form);
    OrderColumns(form);
    bool hasTimestamp = false;
    for (const auto& column : form.columns) hasTimestamp = hasTimestamp || column->dataType == kFormTimestamp;
    // Done after sorting, so that each time column stands directly behind its date.
    if (hasTimestamp) SplitTimestampColumns(form, services.TimeColumnSuffix());
    Count(form, c);
    ReportFields(form, c, services);
    Groups(form, c);
    c.crosstab = c.acrossCount > 0 && c.groupCount > 0 && c.aggregateCount > 0;
    if (!c.crosstab) {
        // Two aggregates without breaks, groups or final summary fail this test and end as 3; with
        // a final summary they end as 2. A crosstab keeps 0.
        if (c.aggregateCount == 0 && c.breakCount == 0 && !c.finalSummary) c.reportKind = 1;
        else if (c.groupCount > 0 && c.grouped) c.reportKind = 5;
        else if (c.breakCount > 0 || !c.finalSummary) c.reportKind = 3;
        else c.reportKind = 2;
    }
    return c;
}

}  // namespace kldform

// The crosstab assistant: a new crosstab view whose rows and columns are the
// values (or groups) of the chosen row and column fields and whose cells
// summarise the chosen value fields.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document_records.h"
#include "grid_definition.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// At most this many fields per axis and for the values.
inline constexpr int kCrosstabMaxFields = 30;
// The body's style reference: the crosstab style of kind 0.
inline constexpr uint16_t kCrosstabBodyStyle = 120;

// The steps' part types: row fields, column fields, value fields.
inline constexpr int kCrosstabRowsPart = 7, kCrosstabColumnsPart = 8, kCrosstabValuesPart = 20;

// What the row, column and value steps chose:
// field ids with, for each, the grouping option (rows and columns) or the
// summary choice (values).
struct CrosstabChoice {
    std::vector<uint32_t> fields;
    std::vector<int32_t> options;
};
struct CrosstabChoices {
    CrosstabChoice rows, columns, values;
};
CrosstabChoices AsstCrosstabChoices(const APartAssistantList& parts);

class ACrosstabAssistant : public AAssistant {
public:
    // doc null: the current document. The name is the next default crosstab
    // name.
    explicit ACrosstabAssistant(DocumentRecord* doc);
    ACrosstabAssistant(const ACrosstabAssistant& other);
    void Assign(const AAssistant& other) override;
    AAssistant* Clone() const override { return new ACrosstabAssistant(*this); }
    AAssistant* GetCrosstab() override { return this; }
    // The layout step's type flag and option flag; the build does not read
    // them.
    int GetFieldArrangement() const override { return m_layoutType; }
    int SetFieldArrangement(int value) override {
        m_layoutType = value;
        return 1;
    }
    int GetColumnar() const override { return m_layoutOption; }
    int SetColumnar(int value) override {
        m_layoutOption = value;
        return 1;
    }
    // The crosstab layout with its grid; null when the grid cannot be made
    // or the table question was cancelled.
    HGLOBAL BuildView() override;
    // The grid definition of the last build (the layout's table object
    // holds a copy of it); null before.
    const grid::GridSpec* GridDefinition() const { return m_grid.get(); }

private:
    int m_layoutType = 0;
    int m_layoutOption = 0;
    std::shared_ptr<grid::GridSpec> m_grid;
};

// The crosstab grid of the choices: every row and column field grouped by
// its option first (new calculated fields take their place in `choices`),
// the value fields summarised on the columns. Null when no grid can be made.
std::unique_ptr<grid::GridSpec> AsstMakeCrosstabGrid(DocumentRecord* doc, CrosstabChoices& choices);

}  // namespace asst

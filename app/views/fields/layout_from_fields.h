// New views from field lists: field objects placed into a layout's body on
// the grid, and the default form of a document (every field the document
// offers for new layouts, in vertical flow with labels on the left).
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"

struct DocumentRecord;

namespace grid {
class GridSpec;
}

namespace views {

// Message reported when not every field found room (the number placed).
inline constexpr int kMsgFieldsNotPlaced = 33619;
// Part flags of an object placed as a column of a columnar layout.
inline constexpr uint16_t kObjColumnMember = 0x4000;

// What a caller may give for a new view.
struct ViewDefinition {
    uint16_t kind = kKindForm;
    uint16_t partFlags = 0;
    uint16_t mainTable = 0;
    uint16_t columns = 0;
    std::vector<uint32_t> fields;
    // A crosstab's grid (the layout's table object gets a copy).
    const grid::GridSpec* crosstab = nullptr;
};

// Places one object per field into the layout's body (the layout must be the
// current one). `vertical` flows down then into new columns, else across
// then into new rows; `target` (layout units) limits the area. Columnar
// placing puts the fields side by side without labels, each a column as
// wide as its field or its heading, with its heading (a text object) in the
// page header and, for layouts with kind bit 0x1, in the footer too; a
// columnar report widens by whole pages instead of starting a new row.
// Returns the number of fields placed; 33619 is reported once when some
// did not fit.
struct PlaceOptions {
    bool vertical = true;
    bool columnar = false;
    bool deselect = true;
    const LRect* target = nullptr;
    uint16_t fieldFlags = 0x00A0;   // label shown, on the left
    bool labelOffFrame = true;      // the frame holds the value box only
    int32_t gap = 960;
    uint16_t memoWidth = 30;
    uint16_t widestField = 29;
    bool fixedLabels = false;       // columnar headings five pixels high
    // Text lines a memo's value box shows in a form (not in columns): more
    // than one, so that Enter breaks its lines.
    uint8_t memoLines = 4;
};
int LayoutPlaceFields(LayoutRecord* layout, const std::vector<uint32_t>& fields, const PlaceOptions& options);

// Fills the layout (handle) for its kind: worksheets, crosstabs and charts
// through the design objects' builders (1 when the program has none, the
// layout left empty); forms and the other kinds get the default form. 0 on
// success, else a status.
int LayoutBuildFromFields(HGLOBAL layout, uint16_t kind, uint16_t flags, const ViewDefinition* definition,
                          const char* title);

// A new layout of the document filled from its fields (listed in the
// document); null when memory is short.
HGLOBAL ViewCreateLayoutFromFields(DocumentRecord* document, uint16_t kind, const ViewDefinition* definition,
                                   const char* title);

// The form script and part template the assistants read (RCDATA 26500 and
// 26400): the first usable field-area step and its template.
struct FormScriptStep {
    uint16_t code = 0;
    uint16_t params[10] = {};
};
struct FieldAreaTemplate {
    uint16_t kind = 1;
    uint16_t fieldFlags = 0x00A0;
    uint16_t memoWidth = 30;
    uint16_t widestField = 29;
    uint16_t gap = 960;
    uint16_t labelOffFrame = 1;
};
inline constexpr int kRcFormScript = 26500;
inline constexpr int kRcPartTemplates = 26400;
// Parses a step list (22-byte steps; a list ends with step code 0).
std::vector<FormScriptStep> ParseFormScript(const uint8_t* data, size_t size);
// Parses the part templates (u16 count, then six u16 per template).
std::vector<FieldAreaTemplate> ParsePartTemplates(const uint8_t* data, size_t size);
// The placing options the language library's script and templates give
// (the built-in defaults when they are missing).
PlaceOptions DefaultFormOptions();

}  // namespace views

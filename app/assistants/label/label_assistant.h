// The mailing-label assistant: a new label view whose every label shows an
// address made of fields on lines, each with its own texts before and
// after it, centred down the label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "envelope_assistant.h"
#include "label_page.h"
#include "layout/layouts.h"
#include "model/view_records.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// One filled address slot as it is placed: its field, line and texts, and
// the sizes (layout units) the build measured for them.
struct LabelAddressItem {
    uint32_t field = 0;
    int line = 0;
    std::string prefix;
    std::string suffix;
    bool picture = false;
    int32_t fieldWidth = 0;   // the field object's own width
    int32_t prefixWidth = 0;  // the texts' drawn widths
    int32_t suffixWidth = 0;
};

// An object of the planned address: a fixed text or a field.
struct PlannedLabelObject {
    bool isField = false;
    uint32_t field = 0;
    std::string text;
    views::LRect rect{};
};

// The address lines start this far (layout units, 180 twips) right of the
// label's left edge.
inline constexpr int32_t kLabelAddressIndent = 180 * 16;
// A fixed text is this much wider than its drawn text.
inline constexpr int32_t kLabelTextPadding = 2240;

// Where the address's objects stand in `label`: the lines (each rise of
// the line number) centred down the label, `lineHeight` apart; on a line
// the slots left to right, a `charWidth` apart, each field no wider than
// its share of the width still left on its line. Pictures are left out.
std::vector<PlannedLabelObject> AsstPlanLabelAddress(const std::vector<LabelAddressItem>& items,
                                                     const views::LRect& label, int32_t lineHeight, int32_t charWidth);

// The label's definition for a new layout: the page's counts, tractor
// feed, label size, margins, gaps and printer settings.
views::LabelDefinition AsstLabelDefinition(const LabelPageData& page);

class AMailAssistant : public AAssistant {
public:
    // doc null: the current document. The name is the next default name of
    // a mailing-label view.
    explicit AMailAssistant(DocumentRecord* doc);
    AMailAssistant(const AMailAssistant& other) = default;
    void Assign(const AAssistant& other) override;
    AAssistant* Clone() const override { return new AMailAssistant(*this); }
    // The new label layout: its body repeated across, a frame round the
    // label and the address in it; null when the table question was
    // cancelled or no layout could be made.
    HGLOBAL BuildView() override;

    // What the dialog hands over at OK: the label page's data and the
    // filled slots in their walking order.
    LabelPageData m_label;
    std::vector<AddressEntry> m_address;
};

}  // namespace asst

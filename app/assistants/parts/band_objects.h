// What the group, summary and calculated-summary parts share when they
// place bands: a new band of the body, a field object in a band, a band
// grown to hold its object, texts measured for headings, and the column
// headings of a report without a field area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/view_records.h"
#include "platform/win_types.h"

struct DocumentRecord;

namespace asst {

// A band with no colours, line width 320, keyed by `key` (bands take no
// named style yet).
views::BandEntry AsstNewBand(uint32_t flags, uint32_t key);
// The band of the body with `code`; null when it went.
views::BandEntry* AsstBandOf(views::PartRecord* panel, uint16_t code);
// Adds the band to the body; its code, 0 when the body refused it.
uint16_t AsstAddBodyBand(views::LayoutRecord* layout, views::BandEntry band);

// How a field object is made: its label (none when null), frame inset and
// style (-1 none).
struct FieldObjectPlacing {
    uint32_t field = 0;
    int style = -1;
    const char* label = nullptr;
    int32_t inset = 0;
};
// A field object in the band `code` of the body at `rect`; its slot, 0 when
// the layout refused it.
uint16_t AsstCreateBandField(views::LayoutRecord* layout, uint16_t code, const views::LRect& rect,
                             const FieldObjectPlacing& placing);

// The band grows to hold `dimension` (its object's height for a band above
// or below the field area, else its width) by the band-size rule; returns
// how much it grew.
int32_t AsstFitBand(views::LayoutRecord* layout, uint16_t code, int32_t dimension, int32_t origin, int32_t step);

// A text's size in layout units in the view's reference context (a guess
// by characters without one).
SIZE AsstMeasureText(const std::string& text);
// A field's display name; empty for no field.
std::string AsstFieldName(DocumentRecord* doc, uint32_t field);
// The document the layout being built belongs to.
DocumentRecord* AsstBuildDocument(const views::LayoutRecord* layout);

// Column headings in the header of a report without a field area (and in
// the title page's header when the layout has a title page): the header
// takes the part's header style and grows by a line; headings go into the
// new strip over their columns, and the header ends 3200 below the lowest.
class HeaderHeadings {
public:
    HeaderHeadings(views::LayoutRecord* layout, int headerStyle);
    // A heading over the column from `left` to `right`; the heading's right.
    int32_t Put(int32_t left, int32_t right, const std::string& text);
    // Sets the headers' bottoms below the headings.
    void Finish();

private:
    struct Strip {
        int target;
        int32_t top;
        int32_t lowest;
        int32_t previousBottom;
    };
    views::LayoutRecord* m_layout;
    std::vector<Strip> m_strips;
};

}  // namespace asst

// Parts that put one text object into a header, a footer or the body: the
// view's title, the current date, the current time and the page number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "part_placement.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// Language strings: the page number's text ("Page %s").
inline constexpr int kStringPageNumberText = 35999;

// A part whose object goes to a target area (1 to 4, or 16 the body).
class ATargetPartAssistant : public APartAssistant {
public:
    ATargetPartAssistant(int partType, AAssistant* owner, const RECT& rect, int target, int style, int headerStyle,
                         int footerStyle)
        : APartAssistant(partType, owner, rect, style, headerStyle, footerStyle), m_target(target) {}
    int Target() const { return m_target; }

private:
    int m_target;
};

// The title: centred in its target, kept inside it; in a layout whose body
// is a single form body it goes into the body whatever its target. When it
// comes out lower than planned, the parts after it move down.
class ATitlePartAssistant : public ATargetPartAssistant {
public:
    ATitlePartAssistant(int partType, AAssistant* owner, const RECT& rect, std::string text, int target, int style,
                        int headerStyle, int footerStyle)
        : ATargetPartAssistant(partType, owner, rect, target, style, headerStyle, footerStyle), m_text(std::move(text)) {}
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ATitlePartAssistant>(*this); }
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    const std::string& Text() const { return m_text; }

private:
    void ShiftLaterParts(int32_t shift);
    std::string m_text;
};

// The current date in the locale's long date format.
class ADatePartAssistant : public ATargetPartAssistant {
public:
    using ATargetPartAssistant::ATargetPartAssistant;
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ADatePartAssistant>(*this); }
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
};

// The current time in the locale's time style.
class ATimePartAssistant : public ATargetPartAssistant {
public:
    using ATargetPartAssistant::ATargetPartAssistant;
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ATimePartAssistant>(*this); }
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
};

// "Page" and the page number, ending at the part's right edge.
class APageNoPartAssistant : public ATargetPartAssistant {
public:
    using ATargetPartAssistant::ATargetPartAssistant;
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<APageNoPartAssistant>(*this); }
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
};

// The display formats the date and time objects get in `doc` (0 when they
// could not be made: the field's own format then shows).
uint16_t AsstLongDateFormat(DocumentRecord* doc);
uint16_t AsstTimeFormat(DocumentRecord* doc);

}  // namespace asst

// Parts that draw one shape in the body of the current page: lines,
// ellipses, rectangles and rounded rectangles.
#pragma once

#include <cstdint>
#include <memory>

#include "model/view_records.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// A shape kept inside the body (clamped corner by corner, its top-left
// corner on the grid), with the part's named style.
class AObjectPartAssistant : public APartAssistant {
public:
    AObjectPartAssistant(int partType, AAssistant* owner, const RECT& rect, int style)
        : APartAssistant(partType, owner, rect, style, -1, -1) {}
    int PlaceObjects(int32_t xScale, int32_t yScale) override;
    // A created template of the class's shape over `rect` (layout units);
    // false when its object refused the creation.
    virtual bool MakeTemplate(const views::LRect& rect, views::ObjSlot* templ) const = 0;

protected:
    bool MakeShape(uint16_t type, const views::LRect& rect, views::ObjSlot* templ) const;
};

class ALinePartAssistant : public AObjectPartAssistant {
public:
    using AObjectPartAssistant::AObjectPartAssistant;
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ALinePartAssistant>(*this); }
    bool MakeTemplate(const views::LRect& rect, views::ObjSlot* templ) const override {
        return MakeShape(views::kObjLine, rect, templ);
    }
};

class ACirclePartAssistant : public AObjectPartAssistant {
public:
    using AObjectPartAssistant::AObjectPartAssistant;
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ACirclePartAssistant>(*this); }
    bool MakeTemplate(const views::LRect& rect, views::ObjSlot* templ) const override {
        return MakeShape(views::kObjEllipse, rect, templ);
    }
};

// With the proportion flag the rectangle becomes the largest one of width
// to height 5 : 6 at its top-left corner.
class ARectPartAssistant : public AObjectPartAssistant {
public:
    ARectPartAssistant(int partType, AAssistant* owner, const RECT& rect, int style, int proportion)
        : AObjectPartAssistant(partType, owner, rect, style), m_proportion(proportion) {}
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ARectPartAssistant>(*this); }
    bool MakeTemplate(const views::LRect& rect, views::ObjSlot* templ) const override;
    int Proportion() const { return m_proportion; }

private:
    int m_proportion;
};

class ARoundRectPartAssistant : public AObjectPartAssistant {
public:
    using AObjectPartAssistant::AObjectPartAssistant;
    std::unique_ptr<APartAssistant> Clone() const override { return std::make_unique<ARoundRectPartAssistant>(*this); }
    bool MakeTemplate(const views::LRect& rect, views::ObjSlot* templ) const override {
        return MakeShape(views::kObjRoundRect, rect, templ);
    }
};

// The 5 : 6 rectangle of the proportion flag.
views::LRect AsstProportionRect(const views::LRect& rect);

}  // namespace asst

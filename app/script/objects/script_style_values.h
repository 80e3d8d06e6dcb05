// The style values of scripts: Background (31), Border (32), Font (33) and
// LineStyle (34), each one value of an owner (a drawn object's, a
// panel's) named by a selector. A value keeps no copy: it reads the
// owner's value block before every get and method and writes it back
// after every set. Colours of values are Color objects on the same owner.
#pragma once

#include <cstdint>

#include "class_messages.h"
#include "script_object.h"

namespace app::script {

constexpr int kClassBackground = 31;
constexpr int kClassBorder = 32;
constexpr int kClassFont = 33;
constexpr int kClassLineStyle = 34;

// The access bits of the kinds in an owner's value codes, and the fixed
// colour selectors.
constexpr uint16_t kStyleAccessBorder = 0x0400;
constexpr uint16_t kStyleAccessFont = 0x0800;
constexpr uint16_t kStyleAccessLineStyle = 0x1000;
constexpr uint16_t kSelectorBackColor = 2;
constexpr uint16_t kSelectorBorderColor = 4;
constexpr uint16_t kSelectorLineColor = 8;

// Border sides.
constexpr uint16_t kBorderTop = 0x01, kBorderBottom = 0x02, kBorderLeft = 0x04, kBorderRight = 0x08,
                   kBorderBaseline = 0x10, kBorderFourSides = 0x0F;

// The value blocks owners exchange (fields in this order).
struct ScrBorderBlock {
    uint16_t width = 0;  // layout units (320 a point)
    uint16_t sides = 0;
    uint16_t pattern = 0;  // 0 to 8
    int32_t encloseLabel = 0;
};
struct ScrFontBlock {
    uint32_t size = 0;  // twentieths of a point
    uint16_t face = 0;
    uint16_t style = 0;  // bit 1 italic, 2 underline, 3 strikethrough, 7-10 weight, 14 and 15 relief
    uint32_t newSize = 0;
    uint16_t newFace = 0;
    uint16_t mask = 0;  // what a write changes: bit 0 weight, 1 italic, 2 underline, 3 strikethrough, 14-15 relief
};
struct ScrLineStyleBlock {
    uint16_t width = 0;
    uint16_t pattern = 0;  // 0 to 7
};

// Width constants (VlmWidthHairline ...) and layout widths; any width not
// listed reads as the first constant.
int32_t ScrWidthConstant(uint16_t width);
// The layout width of a constant; false for a value that is no width.
bool ScrWidthOfConstant(int32_t constant, uint16_t* width);
// Border patterns: the constant a stored pattern reads as; the pattern a
// constant stores (false for a value outside the border constants).
int32_t ScrBorderPatternConstant(uint16_t pattern);
bool ScrBorderPatternOf(int32_t constant, uint16_t* pattern);
// Line patterns likewise. Patterns 1 and 2 have no constant: they report
// an internal error and read as the solid line.
int32_t ScrLinePatternConstant(uint16_t pattern);
bool ScrLinePatternOf(int32_t constant, uint16_t* pattern);

class AScriptStyleValue : public AScriptObject {
public:
    AScriptStyleValue(int classNumber, AScriptObject* owner, uint16_t selector)
        : classNumber_(classNumber), owner_(owner), selector_(selector) {}
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    int ClassNumber() const override { return classNumber_; }
    ScrIdentity Identity() override;
    AScriptObject* owner() const { return owner_ && ScrWrapperIsLive(owner_) ? owner_ : nullptr; }
    uint16_t selector() const { return selector_; }
    // Operation 29: the value read from its own owner is written into the
    // target owner at `selector` (with its colour first). False when
    // either owner has no such value.
    virtual bool CopyInto(AScriptObject* target, uint16_t selector) = 0;

protected:
    // A get or a set of one of the class's members: false for an id the
    // class does not have (an internal error is reported).
    virtual bool Get(void* context, uint32_t id, scriptengine::ScrValueRecord* record) = 0;
    virtual bool Set(void* context, uint32_t id, const scriptengine::ScrValueRecord& value) = 0;
    // The owner's value of this value's selector and kind; of any code.
    bool Read(uint16_t access, void* block) const;
    bool ReadCode(uint16_t code, void* block) const;
    bool Write(uint16_t access, const void* block) const;
    // Color members: a Color on the owner's colour of `selector`; a set
    // copies the given Color there (Nothing raises 11036).
    void GetColor(uint16_t selector, scriptengine::ScrValueRecord* record) const;
    bool SetColor(void* context, uint16_t selector, const scriptengine::ScrValueRecord& value) const;
    static bool ScrWrapperIsLive(const AScriptObject* wrapper);

private:
    int classNumber_;
    AScriptObject* owner_;
    uint16_t selector_;
};

// A value object of the class on the owner (Color, Background, Border,
// Font, LineStyle), registered; null for another class.
AScriptObject* ScrStyleValueCreate(int classNumber, AScriptObject* owner, uint16_t selector);

// The class procedures of classes 31 to 34 (257 makes nothing).
uint32_t ScrStyleValueClassProc(void* context, uint32_t message, void* slot, void* block);

}  // namespace app::script
